/*
 * Builds a phrase from the chosen difficulty steps, plays it on the synth and grades the user's
 * answer note by note. GENERATEQUESTION stores the phrase in the question node, PLAYQUESTION
 * queues it with callbacks that mark its progress, and CALCRESULT moves the question's status as
 * notes arrive. TICK watches for silence and for wrong notes; both lead to REVEALANSWER, which
 * replays with help until a callback sets the status to qsRetry. Status is the shared state behind
 * all of this, and CueNote carries the restart decision from generation to the marks.
 */
#include "eartraining/et_iet.h"

#include <algorithm>
#include <cstdlib>

#include "audio/appbassmidi.h"
#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The detour through uint8_t keeps codes above 127 from turning negative.
int32_t Code(char c) { return static_cast<uint8_t>(c); }

std::string Ch(int32_t code) { return std::string(1, static_cast<char>(static_cast<uint8_t>(code))); }

// Skips the two-letter prefix: "Sl3" gives 3. The min keeps the pointer inside a shorter id, which
// then gives 0.
int32_t Number(const std::string& id) { return static_cast<int32_t>(std::atoi(id.c_str() + std::min<size_t>(2, id.size()))); }

// Lower codes can stand inside a played string without sounding: PLAYQUESTION turns them into a
// rest and HELPMARKS stops at them.
bool IsNote(char c) { return Code(c) > 10; }

}  // namespace

int32_t IETMAXSEMITONES(int32_t n) {
  // From 2 to 9 the table holds the major or perfect interval of that number, so 3 gives 4 and 5
  // gives 7. Numbers outside the table give 15.
  if (n < 0) return 15;
  static const int32_t kTable[] = {2, 2, 2, 4, 5, 7, 9, 11, 12, 14};
  return n <= 9 ? kTable[n] : 15;
}

bool FULLOCTAVEANSWER(TAnswerSource source) { return source >= 1 && source <= 6; }

// ------------------------------------------------------------ TIetStep

std::string TIetStep::TIP() {
  // "Si" and "Sl" are matched by prefix because a number follows; an id that matches nothing gets
  // an empty tip.
  const std::string id = ID();
  if (id == "Ssb") return _S("Use only the C major scale (easiest).");
  if (id == "Ssd") return _S("Create phrases using major/minor scales (easier).");
  if (id == "Ssc") return _S("Create phrases using the chromatic scale (harder).");
  if (id == "Sj0") return _S("Start new phrase from the last note of the previous phrase (easier).");
  if (id == "Sj1") return _S("Start new phrase from new notes (harder).");
  if (StartsWith(id, "Si")) return _S("Select max interval used in phrases (larger intervals = harder).");
  if (StartsWith(id, "Sl")) return _S("Number of notes in the phrase (longer phrases = harder).");
  return std::string();
}

std::string TIetStep::GETTITLE() {
  const std::string id = ID();
  if (id == "Ssb") return _S("C major");
  if (id == "Ssd") return _S("All keys");
  if (id == "Ssc") return _S("Chromatic");
  return TStep::GETTITLE();
}

// ------------------------------------------------------------ TIetQuestion

std::string TIetQuestion::CALCRESULT() {
  TQuestion::CALCRESULT();
  if (HASRESULT()) {
    // Once there is a result, the stored answer is replaced by the phrase itself.
    FOCN("answer")->SETVALUE(PHRASE());
    return GETRES();
  }
  // Each call compares again from the first note. A correct answer that is still too short returns
  // inside the loop, with the status left at one of the partly values.
  const std::string phrase = PHRASE();
  const std::string answer = VAL("answer");
  for (size_t i = 0; i < phrase.size(); ++i) {
    if (answer.size() < i + 1) return GETRES();
    const int32_t status = GETSTATUS();
    // Only the pitch class counts: 48 answers 60, since both leave 0 when divided by 12.
    if (Code(answer[i]) % 12 == Code(phrase[i]) % 12) {
      if (status == qsAsked) SETSTATUS(qsPartly);
      else if (status == qsRetry) SETSTATUS(qsPartlyRetry);
      continue;
    }
    // The retry statuses have their own error value, so a later reader can tell a first attempt
    // from a repeated one. A status that is already an error stays.
    if (status == qsAsked || status == qsPartly) SETSTATUS(qsError);
    else if (status == qsRetry || status == qsPartlyRetry) SETSTATUS(qsErrorRetry);
    const std::string result = GETRES();
    // The same wrong answer may be graded more than once, so "R" is added just once.
    if (result.find('R') == std::string::npos) SETRES(result + "R");
    return GETRES();
  }
  // The status is read afresh because the loop has changed it: a one-note phrase goes from qsAsked
  // to qsPartly and from there to qsPerfect in a single call.
  const int32_t status = GETSTATUS();
  if (status == qsAsked || status == qsPartly) {
    SETSTATUS(qsPerfect);
    SETRES(GETRES() + "Y");
  } else {
    SETSTATUS(qsRightAfterRetry);
    SETRES(GETRES() + "X");
  }
  return GETRES();
}

bool TIetQuestion::REPEATNEEDED() {
  // All limits must hold together: no result, at most three playings, four seconds since the
  // question and six since the answer time.
  const int64_t now = static_cast<int64_t>(GETTICKCOUNT64());
  if (HASRESULT() || PLAYCOUNT() > 3 || now - GETTIMEQ() < 4000) return false;
  return now - GETTIMEA() >= 6000;
}

int32_t TIetQuestion::LASTNOTE() {
  const std::string answer = VAL("answer");
  // The answer's octave is used only when its source supplies one; otherwise the base class
  // decides.
  if (FULLOCTAVEANSWER(GETANSWERSOURCE()) && !answer.empty() && Code(answer.back()) > 23) {
    // Shifts by octaves into 36 to 84, the range GENERATEQUESTION uses for its scales: 30 becomes
    // 42 and 96 becomes 84.
    int32_t note = Code(answer.back());
    while (note < 36) note += 12;
    while (note > 84) note -= 12;
    return note;
  }
  return TQuestion::LASTNOTE();
}

// ------------------------------------------------------------ TIetEdge

int32_t TIetEdge::LASTNOTEORCUE() {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* last = trainer ? trainer->LASTQ() : nullptr;
  // A cue outranks the last question. Without an earlier question the result is CueNote, even when
  // that is 0.
  if (CueNote > 0 || !last) return CueNote;
  return last->LASTNOTE();
}

// Works in index positions of a scale, not in notes: it finds a start position, draws moves up and
// down from it, and translates to notes at the end. Both random searches have a fixed number of
// attempts, so it ends even if no draw fits.
void TIetEdge::GENERATEQUESTION() {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* question = CURRENTQUESTION();
  if (!trainer || !question) return;

  // 1. The steps.
  bool cMajor = false, allKeys = false, chromatic = false;
  int32_t notes = 1, jump = 0, maxInt = 2;
  for (int32_t i = 0; i < STEPCOUNT(); ++i) {
    TStep* step = GETSTEP(i);
    if (!step) break;
    const std::string id = step->ID();
    if (id == "Ssb") cMajor = true;
    else if (id == "Ssd") allKeys = true;
    else if (id == "Ssc") chromatic = true;
    else if (StartsWith(id, "Sl")) notes = Number(id);
    else if (StartsWith(id, "Sj")) jump = Number(id);
    else if (StartsWith(id, "Si")) maxInt = Number(id);
  }
  // At least one note is needed, because p[1] and the phrase's first character are used below.
  notes = std::clamp(notes, 1, 5);

  // 2. Restart test.
  CueNote = 0;
  // The 1 is a placeholder meaning "restart"; step 4 replaces it with a real note. A first
  // question, a failed or missed one, or a "restart" node sets it.
  TQuestion* last = trainer->LASTQ();
  if (!last) CueNote = 1;
  else if (const int32_t s = last->GETSTATUS(); s == qsError || s == qsErrorRetry || s == qsMiss)
    CueNote = 1;
  if (FINDNODE("restart", false)) CueNote = 1;
  // Removed at once so that one request causes one restart.
  DELETENODE("restart");
  const bool restart = CueNote > 0;

  // 3. Key and scale.
  int32_t key = 60;
  std::string scale;
  // Looks for a scale that holds the previous note, so the new phrase can go on from it. If all
  // tries fail, the last key drawn stays and step 4 takes the nearest note.
  for (int32_t attempt = 0; attempt < 101; ++attempt) {
    if (cMajor) key = 60;
    else if (chromatic) key = 12;
    else if (allKeys) {
      std::vector<int32_t> candidates;
      for (int32_t k = 60; k <= 71; ++k) candidates.push_back(k);
      // Recently used keys leave the pool until eight of the twelve remain.
      for (char c : trainer->OLDQUESTIONS()->RECENTKEYS(100)) {
        if (candidates.size() <= 8) break;
        int32_t k = Code(c);
        // Codes above 120 are brought down first: 183 counts as key 63.
        if (k > 120) k -= 120;
        if (k <= 12) continue;
        candidates.erase(std::remove(candidates.begin(), candidates.end(), k), candidates.end());
      }
      if (restart) {
        // One draw among the keys that hold a C.
        std::vector<int32_t> withC;
        for (int32_t k : candidates)
          if (k == 60 || k == 61 || k == 63 || k == 65 || k == 68 || k == 70) withC.push_back(k);
        // A restart begins on a C, so the draw narrows to these keys. At most four of the twelve
        // were dropped, so at least two of the six listed are left.
        if (!withC.empty()) candidates = withC;
      }
      key = candidates[static_cast<size_t>(ETRANDOM(static_cast<int32_t>(candidates.size())))];
    }
    scale = TEnvelopeTrainer::BUILDSCALE(key, 36, 84);
    if (restart || cMajor) break;
    const int32_t previous = LASTNOTEORCUE();
    if (previous > 0 && previous < 256 && scale.find(static_cast<char>(previous)) != std::string::npos) break;
  }
  question->SETKEY(key);
  if (scale.empty()) return;
  const int32_t length = static_cast<int32_t>(scale.size());

  // 4. The start note (1-based index).
  auto nearest = [&](int32_t target, bool onlyC) {
    // Gives the 1-based index of the closest scale note, or 1 when no note qualifies, so the
    // result can be used as an index either way.
    int32_t best = 0, bestDistance = INT32_MAX;
    for (int32_t i = 1; i <= length; ++i) {
      const int32_t note = Code(scale[i - 1]);
      if (onlyC && note % 12 != 0) continue;
      const int32_t distance = std::abs(note - target);
      if (distance < bestDistance) {  // ascending: the lower wins a tie
        best = i;
        bestDistance = distance;
      }
    }
    return best > 0 ? best : 1;
  };
  int32_t start;
  if (restart) {
    // Starts from the middle of the scale. If C major runs from 36 to 84 it has 29 notes; the 14th
    // is 59, and the nearest C is 60.
    start = nearest(Code(scale[std::max(1, length / 2) - 1]), true);
    // From here on CueNote is a real note, which the marks and the one-note phrase2 rely on.
    CueNote = Code(scale[start - 1]);
  } else {
    start = nearest(last ? last->LASTNOTE() : 60, false);
  }

  // 5. The shape.
  const bool before = CueNote == 0 && (jump > 0 || notes == 1);

  // 6. Chromatic scale: the interval in semitones.
  int32_t k = maxInt;
  // An interval number counts both ends, so the largest move is k - 1 positions. On a chromatic
  // scale a position is a semitone, so k is recalculated: a third gives 4 + 1 = 5, a move of up to
  // four semitones.
  if (length >= 4 && Code(scale[1]) == Code(scale[0]) + 1 && Code(scale[2]) == Code(scale[1]) + 1 &&
      Code(scale[3]) == Code(scale[2]) + 1)
    k = IETMAXSEMITONES(maxInt) + 1;

  // The start's place in the scale in percent. A low start goes down in 34 of 100 draws and a high
  // one in 66, so phrases lean towards the lower end from above the middle and away from it below.
  const int32_t r = length > 1 ? (start - 1) * 100 / (length - 1) : 50;
  const int32_t downPercent = r < 20 ? 34 : r < 35 ? 42 : r <= 65 ? 50 : r <= 80 ? 58 : 66;

  // 7. and 8. Positions.
  std::vector<int32_t> p;
  // Draws whole phrases until one passes the shape checks; after 101 attempts the last one is
  // kept.
  for (int32_t attempt = 0; attempt < 101; ++attempt) {
    p.assign(static_cast<size_t>(notes) + 1, 0);
    int32_t first = 1;
    if (before) p[0] = start;
    else {
      p[1] = start;
      first = 2;
    }
    for (int32_t i = first; i <= notes; ++i) {
      int32_t d = k - 1;
      if (i == 1 && before) {
        // The move from the previous note into the phrase gets a smaller limit than the moves
        // inside it: 4 becomes 3, and 8 becomes 6.
        if (k - 1 == 4) d = 3;
        else if (k - 1 >= 5) d = k - 3;
      }
      int32_t next = 0;
      for (int32_t draw = 0; draw < 1000 && next == 0; ++draw) {
        // A move is at least one position, so a successful draw differs from the note before it.
        const int32_t s = k <= 2 ? 1 : 1 + ETRANDOM(std::max(1, d));
        const bool down = ETRANDOM(100) < downPercent;
        const int32_t candidate = p[i - 1] + (down ? -s : s);
        if (candidate >= 1 && candidate <= length) next = candidate;
      }
      // If no draw landed inside the scale, the previous position is repeated.
      if (next == 0) next = std::clamp(p[i - 1], 1, length);
      p[i] = next;
    }
    if (notes < 3) break;
    bool valid = true;
    // Rejects a phrase that returns to the note two places back, such as C D C.
    for (int32_t i = 3; i <= notes; ++i)
      if (p[i] == p[i - 2]) valid = false;
    if (valid && k >= 3) {
      // c[j] counts the moves of size k - j, so c[1] counts the largest allowed ones.
      int32_t c[6] = {0, 0, 0, 0, 0, 0};
      for (int32_t i = 2; i <= notes; ++i) {
        const int32_t size = std::abs(p[i] - p[i - 1]);
        for (int32_t j = 1; j <= 5; ++j)
          if (size == k - j) ++c[j];
      }
      // The phrase must contain its largest interval, or the chosen step would not be exercised,
      // while wide moves are kept few. With k = 5, moves of 4, 2 and 1 pass; 4, 4 and 1 fail
      // because c[1] is 2.
      switch (k) {
        case 3: valid = c[1] >= 1; break;
        case 4: valid = c[1] >= 1 && c[1] <= std::max(2, notes / 2); break;
        case 5: valid = c[1] == 1 && c[2] < 2; break;
        case 6: valid = c[1] == 1 && c[2] < 2 && c[3] < 2; break;
        case 7: valid = c[1] == 1 && c[2] + c[3] < 2 && c[4] < 2; break;
        default: valid = c[1] == 1 && c[2] + c[3] < 2 && c[4] + c[5] < 2; break;
      }
    }
    if (valid) break;
  }

  // 9. The phrase.
  std::string phrase;
  for (int32_t i = 1; i <= notes; ++i) phrase += scale[static_cast<size_t>(p[i] - 1)];
  question->FOCN("phrase")->SETVALUE(phrase);
  // A single note gives no interval to hear, so phrase2 puts the cue or previous note and a rest
  // before it: after 60, the phrase 64 becomes 60, 1, 64.
  question->FOCN("phrase2")->SETVALUE(notes == 1 ? Ch(LASTNOTEORCUE()) + Ch(1) + phrase : phrase);
  question->FOCN("chord")->SETVALUE(phrase.substr(0, 1));
}

// Walks back from position a and collects each note once, revealing more with every playing:
// position i counts only if it is below playCount. For 60 64 67 with a = 3 and playCount = 3 it
// collects 64, then 60.
std::string TIetEdge::HELPMARKS(const std::string& played, int32_t a, int32_t playCount) {
  std::string collected;
  for (int32_t i = static_cast<int32_t>(played.size()); i >= 1; --i) {
    if ((a > 0 && i > a) || i > playCount - 1) continue;
    const char c = played[static_cast<size_t>(i - 1)];
    if (!IsNote(c)) break;
    if (collected.find(c) == std::string::npos) collected += c;
  }
  std::string marks;
  for (size_t j = 0; j < collected.size(); ++j)
    marks += (j == 0 && a > 0) ? Ch(7) + collected[j] : Ch(7) + Ch(4) + collected[j];
  return marks;
}

void TIetEdge::PLAYQUESTION() {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* question = CURRENTQUESTION();
  if (!trainer || !question) return;
  LastPlayTick = GETTICKCOUNT64();
  // Each playing restarts the clock that CHECKTIMEOUT uses while there is no answer.
  question->SETTIMEQ(static_cast<int64_t>(GETTICKCOUNT64()));
  question->INCPLAYCOUNT();
  // Read from the help level and status, so callers must set those before calling.
  const bool help = question->HELPLEVEL() > 0 || question->GETSTATUS() == qsRevealing;
  const std::string played = help ? question->PHRASE2() : question->PHRASE();
  question->SETSTATE(question->GETSTATE() + (help ? "[play2]" : "[play]"));
  trainer->OPENSYNTH(this);
  TBassSynth2* synth = trainer->SYNTH();
  if (!synth) return;
  synth->QTEMPO(90, 0);
  synth->QCALLBACKS("question_playing=1", 0);
  synth->QADVANCE(1, 4);
  const int32_t playCount = question->PLAYCOUNT();
  for (size_t i = 0; i < played.size(); ++i) {
    const int32_t a = static_cast<int32_t>(i) + 1;
    // Queued ahead of its note, so the marks change as that note begins.
    if (help) synth->QCALLBACKS("axe_marks=" + HELPMARKS(played, a, playCount), 10);
    const char c = played[i];
    if (IsNote(c)) {
      synth->QNOTE(0, Code(c), 90, 0);
      synth->QADVANCE(1);
      synth->QNOTE(0, Code(c), 0, 0);
    } else {
      synth->QADVANCE(1);
    }
    // Answering opens after the first note, so the user need not wait for the end of the phrase.
    if (i == 0) synth->QCALLBACKS("can_answer=1", 0);
  }
  synth->QCALLBACKS("question_playing=0", 0);
  if (help) {
    synth->QCALLBACKS("axe_marks=" + HELPMARKS(played, 0, playCount), 0);
    // Comes last, because on its arrival ONSYNTHCALLBACKS ends the revealing state.
    synth->QCALLBACKS("can_answer_again=1", 0);
  }
  synth->FLUSH();
  trainer->AXE()->INVALIDATE();
}

bool TIetEdge::IGNOREANSWER(const std::string& answer, TAnswerSource) {
  if (answer.empty()) return true;
  TQuestion* question = CURRENTQUESTION();
  if (!question) return false;
  const std::string given = question->VAL("answer");
  // Drops a single note that repeats the last one given. Codes are compared exactly, so the same
  // pitch class in another octave passes.
  return !given.empty() && given.back() == answer.back() && answer.size() == 1;
}

std::string TIetEdge::GETAXEMARKS() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return std::string();
  // The answered notes once each, at their last occurrence.
  const std::string answer = question->VAL("answer");
  // Keeping last occurrences leaves the newest note at the end: C E C becomes E C. The cases below
  // give that last note its own mark.
  std::string unique;
  for (size_t i = 0; i < answer.size(); ++i)
    if (answer.find(answer[i], i + 1) == std::string::npos) unique += answer[i];
  std::string marks;
  switch (question->GETSTATUS()) {
    case qsAsked:
      marks = Ch(4) + Ch(6) + Ch(LASTNOTEORCUE());
      break;
    case qsRetry:
    case qsRevealing:
    case qsReviewed:
      marks = TETNode::GETAXEMARKS();
      break;
    case qsPartly:
    case qsPartlyRetry:
      DELETENODE("axe_marks");
      for (size_t i = 0; i < unique.size(); ++i)
        marks += (i + 1 < unique.size() ? Ch(8) + Ch(4) : Ch(8)) + unique[i];
      break;
    case qsError:
    case qsErrorRetry:
    case qsMiss:
      for (size_t i = 0; i < unique.size(); ++i)
        marks += (i + 1 < unique.size() ? Ch(4) + Ch(8) : Ch(6) + Ch(5)) + unique[i];
      break;
    case qsPerfect:
    case qsRightAfterRetry:
      if (!unique.empty()) marks = Ch(8) + unique.back();
      break;
    default:
      break;
  }
  return marks;
}

void TIetEdge::CHECKTIMEOUT() {
  TQuestion* question = CURRENTQUESTION();
  if (APPCLOSING(false) || !question || !question->CANANSWER(false)) return;
  // Four or more playings wait as long as two or three.
  const int64_t limit = question->PLAYCOUNT() <= 1 ? 7000 : 10000;
  const bool answered = !question->VAL("answer").empty();
  // After a note the wait runs from that note, otherwise from the start of the latest playing.
  const int64_t since = answered ? question->GETTIMEA() : question->GETTIMEQ();
  if (static_cast<int64_t>(GETTICKCOUNT64()) < since + limit) return;
  question->SETSTATE(question->GETSTATE() + "[timeout]");
  question->ARCHIVEANSWER();
  REVEALANSWER();
}

void TIetEdge::CHECKERROR() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  const int32_t status = question->GETSTATUS();
  if (status != qsError && status != qsErrorRetry) return;
  // Leaves the wrong note's marks up for a second before the replay replaces them.
  if (static_cast<int64_t>(GETTICKCOUNT64()) - question->GETTIMEA() <= 1000) return;
  question->SETSTATE(question->GETSTATE() + "[error]");
  question->ARCHIVEANSWER();
  REVEALANSWER();
}

void TIetEdge::REVEALANSWER() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  // After four unanswered attempts the training stops instead of replaying on. The status is set
  // before PLAYQUESTION, which reads it to choose the help version.
  if (question->EMPTYANSWERS() < 4) {
    question->SETSTATUS(qsRevealing);
    PLAYQUESTION();
    return;
  }
  if (TEnvelopeTrainer* trainer = TRAINER()) trainer->STOP();
}

void TIetEdge::TICK() {
  // A timeout that starts a replay leaves the status at qsRevealing, so CHECKERROR does nothing in
  // the same tick.
  CHECKTIMEOUT();
  CHECKERROR();
}

bool TIetEdge::MUSTREPEATQUESTION() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return false;
  const int32_t status = question->GETSTATUS();
  // Only failed questions become retries; an asked or partly answered one keeps its status. The
  // help level must rise before playing, as it selects the marked replay.
  if (status == qsError || status == qsErrorRetry || status == qsMiss) question->SETSTATUS(qsRetry);
  question->INCHELPLEVEL();
  PLAYQUESTION();
  return true;
}

bool TIetEdge::ONSPACE() { return MUSTREPEATQUESTION(); }

bool TIetEdge::ONSYNTHCALLBACKS(const std::string& text, int64_t lateMs) {
  if (TEdge::ONSYNTHCALLBACKS(text, lateMs)) return true;
  TQuestion* question = CURRENTQUESTION();
  // The status is checked again because the callback arrives later, when the question may have
  // moved on.
  if (question && !question->HASRESULT() && text == "can_answer_again=1" &&
      question->GETSTATUS() == qsRevealing)
    question->SETSTATUS(qsRetry);
  return true;
}

void TIetEdge::ONLOADHV(std::vector<std::string>& lines) {
  TEnvelopeTrainer* trainer = TRAINER();
  lines.push_back("Edge: " + ID() + " / " + NICK());
  lines.push_back("<br>" + DESCRIPTION());
  TQuestion* question = CURRENTQUESTION();
  if (!question) {
    lines.push_back("Missing question!");
    lines.push_back("<p>" + INDENTEDTEXT());
    return;
  }
  switch (question->GETSTATUS()) {
    case qsAsked:
    case qsRetry:
      lines.push_back("<p>Play it on the keyboard...");
      break;
    case qsPartly:
    case qsPartlyRetry:
      lines.push_back("<p>Good, go on...");
      break;
    case qsError:
    case qsErrorRetry:
      if (trainer) {
        lines.push_back("<p>" + trainer->LINK("restart_question", "TRY AGAIN"));
        lines.push_back("<p>" + trainer->LINK("next_question", "NEXT"));
      }
      break;
    case qsPerfect:
    case qsRightAfterRetry:
      lines.push_back("<p>YES!!");
      break;
    default:
      break;
  }
  lines.push_back("<p>" + INDENTEDTEXT());
  if (trainer)
    for (const auto& [command, caption] :
         {std::pair{"test_play_question", "TEST PLAY QUESTION"}, {"test_answer_right", "TEST ANSWER RIGHT"},
          {"test_answer_wrong", "TEST ANSWER WRONG"}})
      lines.push_back("<p>" + trainer->LINK(command, caption));
}

// ------------------------------------------------------------ TETInteractiveEarTrainer

std::unique_ptr<TEdge> TETInteractiveEarTrainer::CREATEEDGE(const std::string& name) {
  return TXMLNode::CREATE<TIetEdge>(name);
}

// The line id is ignored: steps of all four lines share one type, which tells them apart by their
// own ids.
std::unique_ptr<TStep> TETInteractiveEarTrainer::CREATESTEP(const std::string&, const std::string& name) {
  return TXMLNode::CREATE<TIetStep>(name);
}

std::unique_ptr<TQuestion> TETInteractiveEarTrainer::CREATEQUESTION(const std::string& name) {
  return TXMLNode::CREATE<TIetQuestion>(name);
}

void TETInteractiveEarTrainer::ONCREATE() {
  TCvnEnvelopeTrainer::ONCREATE();
  NextDelay = 800;
  RepeatDelay = 800;
  SETSTANDARDWEIGHT(10);
}

// The step ids are a contract with GENERATEQUESTION, which matches their prefixes and reads the
// number after them; renaming one here without changing it there would silently bring back a
// default.
void TETInteractiveEarTrainer::CREATELINES() {
  SETSTANDARDWEIGHT(10);
  TLine* scale = ADDLINE("L1", "Scale");
  scale->ADDSTEP("Ssb", "C major", 0);
  scale->ADDSTEP("Ssd", "All keys", 0);
  scale->ADDSTEP("Ssc", "Chromatic", 10);
  TLine* notes = ADDLINE("L2", "Notes");
  static const int32_t kNoteWeights[] = {0, 0, 0, 20, 30};
  for (int32_t n = 1; n <= 5; ++n) notes->ADDSTEP("Sl" + std::to_string(n), std::to_string(n), kNoteWeights[n - 1]);
  TLine* jump = ADDLINE("L3", "Jump");
  jump->ADDSTEP("Sj0", "No", 0);
  jump->ADDSTEP("Sj1", "Yes", 20);
  TLine* interval = ADDLINE("L4", "Max int");
  // The weight grows with the interval, from 10 for "Si2" to 45 for "Si9".
  for (int32_t n = 2; n <= 9; ++n) interval->ADDSTEP("Si" + std::to_string(n), _S_ORDINAL(n), 5 * n);
  interval->SETATTRIBUTE("inclusive", "1");
  ADDREQUIREMENT("e_i4_j0_l3_sd", "e_i2_j0_l1_sc");
  SETLEVELUP(8, 10, 6, 10);
}

void TETInteractiveEarTrainer::ONLANGUAGE() {
  SETTITLE(_S("Melodic Line Trainer"));
  // Lines are found by the ids given in CREATELINES, and one that is absent is skipped.
  if (TLine* line = FINDLINE("L3"))
    line->SETDESCRIPTION(
        _S("Start new phrases from the last note (no jump, easier) or from a new one (harder)"));
  if (TLine* line = FINDLINE("L4"))
    line->SETDESCRIPTION(_S("Maximum interval from one note to the next"));
}

void TETInteractiveEarTrainer::LOADMANUAL(std::vector<std::string>& lines) {
  if (TLine* line = FINDLINE("L4")) line->SETATTRIBUTE("inclusive", "1");
  TCvnEnvelopeTrainer::LOADMANUAL(lines);
}
