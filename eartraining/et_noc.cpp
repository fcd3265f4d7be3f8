/*
 * Builds, plays and grades ear-training questions in which a triad sounds against a note.
 * GENERATEQUESTION walks the edge's steps and writes root, chord, interval, note and phrase into
 * named child nodes of the question, and TNocQuestion::PLAY reads those nodes back to queue synth
 * events. Marker texts queued among the notes return through ONSYNTHCALLBACKS, which sets the
 * show_ nodes that GETAXEMARKS turns into marks. CALCRESULT compares pitch classes, and a right
 * answer after a miss asks the trainer for a correction, which PLAY hands to CORRECTION. The chord
 * step has to come before the interval step, because the note is computed from the root and third
 * it stored.
 */
#include "eartraining/et_noc.h"

#include <algorithm>
#include <cstdlib>

#include "audio/appbassmidi.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "shell/appadmin.h"

// Both rows are permutations of 0..11, so a prefix of any length holds distinct intervals. The
// first three entries are the triad's own tones, such as 0, 4, 7 for major.
const int32_t CNOCMAJORORDER[12] = {0, 4, 7, 11, 10, 2, 9, 8, 6, 5, 1, 3};
const int32_t CNOCMINORORDER[12] = {0, 3, 7, 10, 2, 5, 9, 6, 8, 1, 11, 4};

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
// The cast through uint8_t keeps codes above 127 positive on platforms where char is signed.
int32_t Code(char c) { return static_cast<uint8_t>(c); }
// Gives a string of exactly one byte, also for code 0, since the length is passed explicitly.
std::string Ch(int32_t code) { return std::string(1, static_cast<char>(static_cast<uint8_t>(code))); }
// The letter 'x', code 120, falls just above this range. That is how a phrase string can mix note
// codes with 'x' for "keep holding".
bool IsNote(char c) { return Code(c) >= 11 && Code(c) <= 119; }
bool IsHoldOrRest(char c) { return !IsNote(c); }

// Step ids that do not begin with "S" are stored with one in front ("Rf0"
// becomes "SRf0"): the id as the lines table wrote it.
std::string TableId(const std::string& id) { return id.rfind("SR", 0) == 0 ? id.substr(1) : id; }

const char* const kIntervalShort[12] = {"Root", "m2", "M2", "m3", "M3", "P4", "#4", "P5", "m6", "M6", "m7", "M7"};
const char* const kIntervalLong[12] = {"Root",        "Min 2nd (b9)", "Maj 2nd (9)",  "Min 3rd",
                                       "Maj 3rd",     "Perf 4th (11)", "#4th / b5th", "Perf 5th",
                                       "Min 6th (#5)", "Maj 6th (13)", "Min 7th",      "Maj 7th"};

// The remainder in C++ takes the sign of the dividend, so 12 is added before the second division:
// -1 becomes 11.
int32_t Mod12(int64_t v) { return static_cast<int32_t>(((v % 12) + 12) % 12); }

// One draw among the entries that qualify (the same distribution as
// drawing again until one does); the whole list when none does.
template <class Pred>
int32_t DrawAmong(const std::vector<int32_t>& list, Pred ok) {
  std::vector<int32_t> qualifying;
  for (int32_t v : list)
    if (ok(v)) qualifying.push_back(v);
  const std::vector<int32_t>& from = qualifying.empty() ? list : qualifying;
  // Callers use the result as a value, not as an index, so an empty list yields 0 without a draw
  // from zero entries.
  if (from.empty()) return 0;
  return from[static_cast<size_t>(ETRANDOM(static_cast<int32_t>(from.size())))];
}

}  // namespace

// ------------------------------------------------------------ steps

std::string TNocStep::TIP() {
  const std::string id = TableId(ID());
  static const std::pair<const char*, const char*> kTips[] = {
      {"Sa1", "Notes over C major chord."},
      {"Sa2", "Notes over all major chords."},
      {"Sa3", "Notes over C minor chord."},
      {"Sa4", "Notes over all minor chords."},
      {"Ss0", "Play questions slowly."},
      {"Ss2", "Play questions fast."},
      {"St0", "Use piano sounds."},
      {"St1", "Use multiple instruments sounds."},
      {"Sp0", "Questions are single notes."},
      {"Sp1", "Questions are notes within phrases."},
      {"Rf0", "Play chord, then note/phrase."},
      {"Rf1", "Play note/phrase before chord."},
  };
  for (const auto& [key, tip] : kTips)
    if (id == key) return _S(tip);
  // Interval steps share one text with the number filled in: "Si5" puts "5" in place of {1}.
  if (StartsWith(id, "Si")) return _S("Practice with {1} intervals", TSInserts{id.substr(2)});
  return std::string();
}

// The inherited title is the plain number given in CREATELINES, and it is read as a position in
// the difficulty order. Title "4" means position 3, which is 11 or "M7" on a major chord and 10 or
// "m7" on a minor one.
std::string TIntervalStep::GETTITLE() {
  const int32_t n = std::atoi(TStep::GETTITLE().c_str());
  // Has to run before STemp is read below, because it updates that field on the interval line.
  if (auto* trainer = dynamic_cast<TEtNoteOnChord*>(TRAINER())) trainer->FOLLOWCHORD();
  TLine* line = LINE();
  const bool minor = line && line->STemp == "minor";
  // A title that is not a number makes n 0, which wraps to position 11 and so still stays inside
  // the table.
  const int32_t position = Mod12(n - 1);
  const int32_t interval = Mod12(minor ? CNOCMINORORDER[position] : CNOCMAJORORDER[position]);
  // The interval symbols are written so in every language; "Root" is a word.
  return interval == 0 ? _S(kIntervalShort[0]) : std::string(kIntervalShort[interval]);
}

// ------------------------------------------------------------ question

bool TNocQuestion::N2C() { return BVAL("n2c", false); }

int32_t TNocQuestion::VOLCHORD128() {
  auto* trainer = dynamic_cast<TEtNoteOnChord*>(TRAINER());
  return trainer ? trainer->VOLCHORD128() : 0;
}

int32_t TNocQuestion::VOLNOTE128() {
  auto* trainer = dynamic_cast<TEtNoteOnChord*>(TRAINER());
  return trainer ? trainer->VOLNOTE128() : 0;
}

// Grades one answer by pitch class, so any octave counts: target 64 and answer 52 both reduce to 4
// and match. A result already there, or no answer yet, leaves everything as it is. The status is
// read before it is changed, because it tells a first try from a retry.
std::string TNocQuestion::CALCRESULT() {
  TQuestion::CALCRESULT();
  if (HASRESULT()) return GETRES();
  const char a = ANSWERCHAR();
  if (a == 0) return GETRES();
  STOP(false);
  // In note-first mode the user looks for the chord's root, otherwise for the question note.
  const int32_t target = N2C() ? static_cast<int32_t>(IVAL("root", 0)) : static_cast<int32_t>(IVAL("note", 0));
  const int32_t status = GETSTATUS();
  if (Mod12(target) == Mod12(Code(a))) {
    if (status == qsAsked || status == qsPartly) {
      SETSTATUS(qsPerfect);
      SETRES(GETRES() + "Y");
    } else {
      // A right answer after a miss ends in "X" rather than "Y" and schedules the corrective
      // playback.
      SETSTATUS(qsRightAfterRetry);
      SETRES(GETRES() + "X");
      if (TEnvelopeTrainer* trainer = TRAINER()) trainer->DONEXT(qaCorrection, 350);
    }
    return GETRES();
  }
  if (status == qsAsked || status == qsPartly) SETSTATUS(qsError);
  else if (status == qsRetry || status == qsPartlyRetry) SETSTATUS(qsErrorRetry);
  // The "R" is added once however many misses follow, so starting from an empty string two misses
  // and a hit give "RX".
  if (GETRES().find('R') == std::string::npos) SETRES(GETRES() + "R");
  return GETRES();
}

// Builds a byte string of marks, with x first and then the chord tones. With root 0, chord 60, 64,
// 67 and x = 0 it gives 4 6 60, 4 10 64, 4 10 67. With alone set, the chord part is left out.
std::string TNocQuestion::CHORDMARKS(int32_t x, bool alone) {
  std::string marks;
  if (x > 0) marks = Ch(8) + Ch(x);
  if (alone) return marks;
  const int32_t root = Mod12(IVAL("root", 0));
  for (char c : VAL("chord")) {
    // A chord tone on the same key as x is skipped, so that key is not marked twice.
    if (Code(c) == x) continue;
    marks += Ch(4) + Ch(Mod12(Code(c)) == root ? 6 : 10) + c;
  }
  return marks;
}

namespace {

// Question playback uses channel 0 for the chord and 1 for the note, and the correction uses 2 and
// 3 in the same roles. Both pairs must get the same volumes, or the correction would sound
// balanced differently from the question.
void QueueVolumes(TBassSynth2* synth, int32_t chord, int32_t note) {
  synth->QVOL128(0, chord, 0);
  synth->QVOL128(2, chord, 0);
  synth->QVOL128(1, note, 0);
  synth->QVOL128(3, note, 0);
}

}  // namespace

// The return value tells PLAY whether to stop there: false lets the normal question play. Without
// a synth it still returns true, so the question is not replayed in place of its correction.
bool TNocQuestion::CORRECTION() {
  const int32_t status = GETSTATUS();
  if (status != qsRevealing && status != qsCorrecting) return false;
  TEnvelopeTrainer* trainer = TRAINER();
  TBassSynth2* synth = trainer ? trainer->SYNTH() : nullptr;
  if (!synth) return true;
  // This node outlives the status change at the end of the correction, and GETAXEMARKS then keeps
  // leaving out the question's own marks.
  FOCN("corrected")->SETVALUE("1");
  const std::string chord = VAL("chord");
  const int32_t r = Mod12(IVAL("root", 0));
  const int32_t b = static_cast<int32_t>(IVAL("note", 0));
  const bool n2c = N2C();
  QueueVolumes(synth, VOLCHORD128(), VOLNOTE128());
  synth->QCALLBACKS("axe_marks=", 0);
  synth->QADVANCE(1, 2);
  // The root alone.
  int32_t rootNote = 0;
  // The root is found by pitch class, as folding into one octave can put it anywhere in the chord:
  // F major is stored as 65, 57, 60, with the root on top.
  for (char c : chord)
    if (Mod12(Code(c)) == r) {
      rootNote = Code(c);
      break;
    }
  if (rootNote > 0) {
    synth->QCALLBACKS("axe_marks=" + Ch(6) + Ch(4) + Ch(rootNote), 0);
    synth->QNOTE(2, rootNote, 125, 0);
    synth->QADVANCE(1);
    synth->QNOTE(2, rootNote, 0, 0);
  }
  // The chord.
  synth->QCALLBACKS("axe_marks=" + CHORDMARKS(0, false), 0);
  synth->QCHORD(chord, 2, 125);
  synth->QADVANCE(1, 3, 2);
  synth->QCHORD(chord, 2, 0);
  synth->QADVANCE(1);
  // The note against the chord.
  auto against = [&](int32_t note, bool firstPass) {
    // Keeps the order the user heard in the question: note then chord in note-first mode, chord
    // then note otherwise.
    if (n2c) {
      synth->QNOTE(3, note, 125, 0);
      // On the first pass firstPass is handed on as alone, so the chord is not marked before it
      // sounds. Later passes show it from the start.
      synth->QCALLBACKS("axe_marks=" + CHORDMARKS(note, firstPass), 0);
      if (firstPass) synth->QADVANCE(1, 3, 2);
      else synth->QADVANCE(1);
      synth->QCHORD(chord, 2, 125);
      synth->QCALLBACKS("axe_marks=" + CHORDMARKS(note, false), 0);
    } else {
      synth->QCALLBACKS("axe_marks=" + CHORDMARKS(0, false), 0);
      synth->QCHORD(chord, 2, 125);
      if (firstPass) synth->QADVANCE(1, 3, 2);
      else synth->QADVANCE(1);
      synth->QCALLBACKS("axe_marks=" + CHORDMARKS(note, false), 0);
      synth->QNOTE(3, note, 125, 0);
    }
    synth->QADVANCE(3);
    synth->QCHORD(chord, 2, 0);
    synth->QNOTE(3, note, 0, 0);
    synth->QCALLBACKS("axe_marks=", 0);
  };
  against(b, true);
  const int32_t loops = trainer->GETCORRECTIONLOOPS();
  // Repeats the comparison in every octave from 36 to 89. For note 60 these are 36, 48, 60, 72 and
  // 84, which with two loops makes ten passes after the first one.
  for (int32_t loop = 0; loop < loops; ++loop)
    for (int32_t k = 36; k <= 89; ++k) {
      if (Mod12(k) != Mod12(b)) continue;
      synth->QADVANCE(1);
      against(k, false);
    }
  synth->QADVANCE(1);
  // Queued behind the last note, so ONSYNTHCALLBACKS marks the question reviewed and moves on when
  // the playback has run through.
  synth->QCALLBACKS("end_reveal", 0);
  synth->FLUSH();
  return true;
}

// Sets tempo, volumes, pan and patches first, as both the question and its correction rely on
// them. Then it queues either the correction, a phrase or a single note against the chord.
void TNocQuestion::PLAY() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer) return;
  // A missing speed node counts as fast, since only "0" means slow.
  const bool fast = VAL("speed") != "0";
  trainer->OPENSYNTH(EDGE());
  TBassSynth2* synth = trainer->SYNTH();
  if (!synth) return;
  synth->QTEMPO(static_cast<int32_t>(IVAL("MM", 90)), 0);
  QueueVolumes(synth, VOLCHORD128(), VOLNOTE128());
  synth->QPAN100(0, -30);
  synth->QPAN100(1, 30);
  synth->QPATCH(0, static_cast<int32_t>(IVAL("patch_chord", 1)), 0);
  synth->QPATCH(1, static_cast<int32_t>(IVAL("patch_note", 0)), 1);
  // The correction channels keep patch 0 whatever timbre the question drew for channels 0 and 1.
  synth->QPATCH(2, 0, 0);
  synth->QPATCH(3, 0, 0);
  // The node is removed as it is used, so a replay of the same question does not enter this branch
  // again.
  if (TEdge* edge = EDGE(); edge && edge->FINDCHILD("first_q")) {
    edge->DELETENODE("first_q");
    BATON(2, VOLNOTE128());
  }
  if (CORRECTION()) return;
  const std::string chord = VAL("chord");
  const int32_t note = static_cast<int32_t>(IVAL("note", 0));
  const std::string phrase = VAL("phrase");
  const bool n2c = N2C();
  if (!phrase.empty()) {
    // One phrase character lasts one such step, so the hold characters lengthen the note before
    // them.
    auto step = [&] { synth->QADVANCE(1, fast ? 4 : 2); };
    int32_t sounding = 0;
    auto play = [&](char c) {
      // The phrase is a single voice: the previous note is released before the next starts, and 0
      // means nothing sounds yet.
      if (sounding) synth->QNOTE(1, sounding, 0, 0);
      sounding = Code(c);
      synth->QNOTE(1, sounding, 125, 0);
    };
    if (!n2c) {
      synth->QCHORD(chord, 0, 125);
      synth->QCALLBACKS("show_chord", 0);
      synth->QADVANCE(1);
      for (char c : phrase) {
        if (IsNote(c)) play(c);
        else synth->QCALLBACKS("can_answer=1", 0);
        step();
      }
    } else {
      // Both positions start at npos, which no index equals, so nothing is triggered until the
      // held note is found.
      size_t chordAt = std::string::npos, canAt = std::string::npos;
      for (size_t i = 0; i < phrase.size(); ++i) {
        const char c = phrase[i];
        if (i == chordAt) synth->QCHORD(chord, 0, 125);
        if (i == canAt) synth->QCALLBACKS("can_answer=1", 0);
        // A note followed by a hold is the question note. If it stands at index 1, the chord
        // enters at index 3 and answers open at 4, so the note is heard alone for two steps.
        if (IsNote(c) && i + 1 < phrase.size() && IsHoldOrRest(phrase[i + 1])) {
          synth->QCALLBACKS("show_note", 0);
          chordAt = i + 2;
          canAt = i + 3;
        }
        // The first note after the hold releases the chord, so the tail of the phrase is played
        // without it.
        if (IsNote(c) && i > 0 && IsHoldOrRest(phrase[i - 1])) synth->QCHORD(chord, 0, 0);
        if (IsNote(c)) play(c);
        step();
      }
    }
    // Needed in chord-first mode, where the chord has been held under the whole phrase.
    synth->QCHORD(chord, 0, 0);
    if (sounding) synth->QNOTE(1, sounding, 0, 0);
  } else {
    if (!n2c) {
      synth->QCHORD(chord, 0, 125);
      synth->QCALLBACKS("show_chord", 0);
      synth->QADVANCE(1);
      synth->QNOTE(1, note, 125, 0);
    } else {
      synth->QNOTE(1, note, 125, 0);
      synth->QCALLBACKS("show_note", 0);
      synth->QADVANCE(1);
      synth->QCHORD(chord, 0, 125);
    }
    synth->QADVANCE(1);
    // Queued before the extra wait of the slow speed, so the user can answer while the sounds
    // still ring.
    synth->QCALLBACKS("can_answer=1", 0);
    if (!fast) synth->QADVANCE(3);
    synth->QNOTE(1, note, 0, 0);
    synth->QCHORD(chord, 0, 0);
  }
  synth->FLUSH();
}

// ------------------------------------------------------------ edge

bool TNocEdge::N2C() {
  TQuestion* question = CURRENTQUESTION();
  return question && question->BVAL("n2c", false);
}

// Returns the first n intervals, followed by repeats of the newest ones to raise their odds in a
// draw. For 5 and "maj" the list is 0, 4, 7, 11, 10, 10, 11, so 10 and 11 each hold two of seven
// places. A third other than "maj" selects the minor row.
std::vector<int32_t> TNocEdge::INTERVALLIST(int32_t n, const std::string& third) {
  const int32_t* row = third == "maj" ? CNOCMAJORORDER : CNOCMINORORDER;
  std::vector<int32_t> list;
  // Sizes above 12 are cut to the table length, and zero or less gives an empty list.
  for (int32_t i = 0; i < std::min(12, n); ++i) list.push_back(row[i]);
  const int32_t m = static_cast<int32_t>(list.size());
  auto entry = [&](int32_t position) { return row[position - 1]; };
  std::vector<int32_t> extra;
  // Up to three intervals there is no weighting. From nine on the newest three count three times
  // and the two before them twice, so n = 12 gives 20 entries.
  if (m == 4) extra = {entry(4)};
  else if (m == 5) extra = {entry(5), entry(4)};
  else if (m >= 6 && m <= 8) extra = {entry(m), entry(m - 1), entry(m - 2)};
  else if (m >= 9)
    extra = {entry(m), entry(m - 1), entry(m - 2), entry(m), entry(m - 1), entry(m - 2), entry(m - 3), entry(m - 4)};
  list.insert(list.end(), extra.begin(), extra.end());
  return list;
}

// Turns the edge's steps into question nodes in step order. The phrase is built after the loop,
// because it needs both the note and the speed, whichever step comes first.
void TNocEdge::GENERATEQUESTION() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  std::string mode = "0";
  for (int32_t i = 0; i < STEPCOUNT(); ++i) {
    TStep* step = GETSTEP(i);
    if (!step) break;
    const std::string id = TableId(step->ID());
    const std::string kind = id.substr(0, 2);
    const std::string d = id.size() > 2 ? id.substr(2, 1) : std::string();
    if (kind == "Sa") {
      question->FOCN("chord_mode")->SETVALUE(d);
      int32_t root = 0;
      const bool minor = d == "3" || d == "4";
      if (d == "2" || d == "4") {
        question->FOCN("random_root")->SETVALUE("1");
        std::vector<int32_t> roots;
        for (int32_t r = 0; r < 12; ++r) roots.push_back(r);
        // Excludes the last two roots, which leaves at least ten of the twelve, so the draw does
        // not need its fallback list.
        root = DrawAmong(roots, [&](int32_t r) { return r != LastRoot && r != PrevRoot; });
        PrevRoot = LastRoot;
        LastRoot = root;
      }
      root = Mod12(root);
      question->FOCN("root")->SETVALUE(std::to_string(root));
      question->FOCN("third")->SETVALUE(minor ? "min" : "maj");
      std::string chord;
      // Tones above 67 drop an octave, which keeps the triad within 56..67 for every root. G
      // major, root 7, starts as 67, 71, 74 and is stored as 67, 59, 62.
      for (int32_t n : {60 + root, 60 + root + (minor ? 3 : 4), 67 + root}) {
        while (n > 67) n -= 12;
        chord += Ch(n);
      }
      question->FOCN("chord")->SETVALUE(chord);
    } else if (kind == "Ss") {
      question->FOCN("speed")->SETVALUE(d);
    } else if (kind == "St") {
      // For "0" no patch is stored, and PLAY falls back to its defaults.
      if (d != "0") {
        question->FOCN("patch_chord")->SETVALUE(std::to_string(ETRANDOM(4)));
        question->FOCN("patch_note")->SETVALUE(std::to_string(24 + ETRANDOM(4)));
      }
    } else if (kind == "Sp") {
      mode = d;
    } else if (kind == "Rf") {
      question->FOCN("n2c")->SETVALUE(d == "1" ? "1" : "0");
    } else if (kind == "Si") {
      // Reads the whole number after "Si", as the single character in d would turn "Si12" into 1.
      const int32_t n = std::atoi(id.c_str() + 2);
      const std::vector<int32_t> list = INTERVALLIST(n, question->VAL("third"));
      // With three intervals just the last one is excluded. Barring the last two as well would
      // leave a single choice and make the sequence predictable.
      const int32_t interval = DrawAmong(
          list, [&](int32_t v) { return v != LastInterval && (n <= 3 || v != PrevInterval); });
      PrevInterval = LastInterval;
      LastInterval = interval;
      question->FOCN("interval")->SETVALUE(std::to_string(interval));
      // The question note: far enough from the last question note and the
      // last single answer; the rules give way one by one when nothing fits.
      const int32_t pc = Mod12(question->IVAL("root", 0) + interval);
      std::vector<int32_t> all;
      // The range spans four octaves, so this list holds at least four notes and the final draw
      // below has something to choose from.
      for (int32_t k = 36; k <= 84; ++k)
        if (Mod12(k) == pc) all.push_back(k);
      // After question note 60, pitch class 0 keeps 36 and 84, because 48 and 72 are exactly 12
      // away and the distance must exceed 12. LastNote starts at 0, so the first question is not
      // limited by it.
      auto pick = [&](bool farFromNote, bool farFromAnswer) {
        std::vector<int32_t> c;
        for (int32_t k : all)
          if ((!farFromNote || std::abs(k - LastNote) > 12) && (!farFromAnswer || std::abs(k - LastAnswerChar) > 5))
            c.push_back(k);
        return c;
      };
      std::vector<int32_t> candidates = pick(true, true);
      if (candidates.empty()) {
        _DEBUG("Note-on-chord: no note far from the last ones, the distance rules relaxed");
        // The distance to the last answer is given up first and the distance to the last question
        // note after it.
        candidates = pick(true, false);
        if (candidates.empty()) candidates = all;
      }
      const int32_t note = candidates[static_cast<size_t>(ETRANDOM(static_cast<int32_t>(candidates.size())))];
      question->FOCN("note")->SETVALUE(std::to_string(note));
      LastNote = note;
    }
  }
  if (mode == "0") return;
  const int32_t e = static_cast<int32_t>(question->IVAL("note", 0));
  if (e <= 0) return;
  const bool slow = question->VAL("speed") == "0";
  // The total length of the question note in steps, its own character included: the slow phrase
  // has seven hold characters, the fast one five.
  const size_t held = slow ? 8 : 6;
  const std::string heldNote = Ch(e) + std::string(held - 1, 'x');
  // Neighbours up to four semitones away, without e itself. Together with the erase in take, this
  // means no pitch occurs twice and e appears just once in the phrase.
  std::vector<int32_t> pool = {e + 1, e - 1, e + 2, e - 2, e + 3, e - 3, e + 4, e - 4};
  auto take = [&] {
    const size_t at = static_cast<size_t>(ETRANDOM(static_cast<int32_t>(pool.size())));
    const int32_t v = pool[at];
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    return Ch(v);
  };
  // Drawn in its own statement, since two take() calls inside one sum would have no fixed order.
  const std::string front = take();
  std::string phrase = front + heldNote + take();
  const size_t f = static_cast<size_t>(ETRANDOM(3));
  // The phrase ends with f + 3 neighbours, three to five in all, so the pool of eight does not run
  // out. Fast with f = 1 gives 6 + 1 + 3 = 10 characters. The other neighbours go to the front or
  // the back with equal odds.
  while (phrase.size() < held + f + 3 && !pool.empty()) {
    if (ETRANDOM(8) > 3) phrase = take() + phrase;
    else phrase += take();
  }
  question->FOCN("phrase")->SETVALUE(phrase);
}

// Shows what the user may know at this moment. In note-first mode the note appears once its marker
// has arrived, and the chord waits for a result. In chord-first mode the chord appears with its
// marker, and the note is marked just through the user's answer.
std::string TNocEdge::GETAXEMARKS() {
  TQuestion* question = CURRENTQUESTION();
  if (!question || BVAL("baton", false)) return std::string();
  const int32_t status = question->GETSTATUS();
  if (status == qsReviewed) return std::string();
  std::string marks = TETNode::GETAXEMARKS();
  // While the correction runs, and after it, the inherited marks are returned unchanged, without
  // the question's marks mixed in.
  if (question->BVAL("corrected", false) || status == qsRevealing || status == qsCorrecting) return marks;
  const int32_t a = Code(question->ANSWERCHAR());
  int32_t colour;
  bool chordShown;
  if (question->BVAL("n2c", false)) {
    if (question->BVAL("show_note", false)) marks += Ch(8) + Ch(static_cast<int32_t>(question->IVAL("note", 0)));
    colour = 6;
    chordShown = question->HASRESULT();
  } else {
    colour = 8;
    chordShown = question->BVAL("show_chord", false);
  }
  if (a != 0) {
    if (status == qsPerfect || status == qsRightAfterRetry) marks += Ch(colour) + Ch(a);
    else marks += Ch(10) + Ch(5) + Ch(a);
  }
  if (chordShown) {
    const int32_t root = Mod12(question->IVAL("root", 0));
    for (char c : question->VAL("chord"))
      if (Code(c) != a) marks += Ch(Mod12(Code(c)) == root ? 6 : 7) + Ch(4) + c;
  }
  return marks;
}

bool TNocEdge::ISSPACENEXT() {
  const int32_t s = QUESTIONSTATUS();
  return CURRENTQUESTION() && (s == qsRevealing || s == qsCorrecting || s == qsReviewed);
}

bool TNocEdge::ISSPACEREPLAYQ() {
  TQuestion* question = CURRENTQUESTION();
  return question && question->CANANSWER(false) && !question->HASRESULT();
}

// Cuts a correction short. The playback is stopped and the status leaves revealing and correcting,
// so an end_reveal marker that still arrives is ignored and does not ask for the next question a
// second time.
void TNocEdge::STOPREVEALGONEXT() {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* question = CURRENTQUESTION();
  if (trainer) trainer->CLEARAXEMARKS();
  DELETENODE("axe_marks");
  if (question) {
    question->STOP(false);
    question->SETSTATUS(qsRightAfterRetry);
  }
  if (trainer) trainer->DONEXT(qaNext, 500);
}

bool TNocEdge::ONSPACE() {
  // Skipping ahead is tested before replaying, so during a correction the space key moves on.
  if (ISSPACENEXT()) {
    STOPREVEALGONEXT();
    return true;
  }
  if (ISSPACEREPLAYQ()) {
    PLAYQUESTION();
    return true;
  }
  return false;
}

bool TNocEdge::PROCESSANSWER(const std::string& answer, TAnswerSource source) {
  TQuestion* question = CURRENTQUESTION();
  // Input during the correction counts as "go on" and is not graded. It is reported as handled, so
  // the inherited method does not see it.
  if (question && (question->GETSTATUS() == qsRevealing || question->GETSTATUS() == qsCorrecting)) {
    TEnvelopeTrainer* trainer = TRAINER();
    if (trainer) trainer->CLEARAXEMARKS();
    DELETENODE("axe_marks");
    question->SETSTATUS(qsReviewed);
    if (trainer) trainer->DONEXT(qaNext, 500);
    return true;
  }
  return TEdge::PROCESSANSWER(answer, source);
}

// Receives the marker texts queued by PLAY and CORRECTION. Those not handled here, such as
// "can_answer=1", go to the inherited method.
bool TNocEdge::ONSYNTHCALLBACKS(const std::string& text, int64_t lateMs) {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* question = CURRENTQUESTION();
  if (text == "end_reveal") {
    // The marker may come late, after the user has skipped ahead or another edge has taken over.
    // It then changes nothing but still counts as handled.
    if (question && trainer && trainer->CurrentEdge == this &&
        (question->GETSTATUS() == qsRevealing || question->GETSTATUS() == qsCorrecting)) {
      question->SETSTATUS(qsReviewed);
      trainer->DONEXT(qaNext, 500);
    }
    return true;
  }
  if (StartsWith(text, "show_")) {
    // The marker text doubles as the node name, so "show_chord" sets the node that GETAXEMARKS
    // reads.
    if (question) question->FOCN(text)->SETVALUE("1");
    if (trainer) trainer->AXE()->INVALIDATE();
    return true;
  }
  return TEdge::ONSYNTHCALLBACKS(text, lateMs);
}

std::string TNocEdge::INTERVALNAME() {
  TQuestion* question = CURRENTQUESTION();
  return kIntervalLong[Mod12(question ? question->IVAL("interval", 0) : 0)];
}

std::string TNocEdge::CHORDNAME() {
  TQuestion* question = CURRENTQUESTION();
  return question ? question->VAL("third") : std::string();
}

void TNocEdge::ONLOADHV(std::vector<std::string>& lines) {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  lines.push_back("<center>");
  const int32_t status = question->GETSTATUS();
  // Until the correction starts, the page names just the given element and what to click. The
  // interval is named in the review.
  if (status != qsRevealing && status != qsCorrecting) {
    if (question->BVAL("n2c", false)) {
      lines.push_back("<p>The note is " + GETNOTENAME(static_cast<int32_t>(question->IVAL("note", 0)), true, false));
      lines.push_back("<p>Click the root of the chord");
    } else {
      lines.push_back("<p>The chord is " + GETNOTENAME(static_cast<int32_t>(question->IVAL("root", 0)), true, false) +
                      question->VAL("third"));
      lines.push_back("<p>Click the note");
    }
    lines.push_back("Edge: " + ID() + " (" + NICK() + ")");
    lines.push_back("<p>" + INDENTEDTEXT());
    return;
  }
  lines.push_back("<h2>");
  lines.push_back(_S("Review:"));
  lines.push_back(INTERVALNAME() + " on " + CHORDNAME());
  lines.push_back("<p>" + _S("SPACE = Next question now"));
  lines.push_back("</h2>");
}

// ------------------------------------------------------------ trainer

std::unique_ptr<TEdge> TEtNoteOnChord::CREATEEDGE(const std::string& name) { return TXMLNode::CREATE<TNocEdge>(name); }

std::unique_ptr<TStep> TEtNoteOnChord::CREATESTEP(const std::string& lineId, const std::string& name) {
  // The interval line needs its own step class because its titles depend on the current chord.
  if (lineId == "L5") return TXMLNode::CREATE<TIntervalStep>(name);
  return TXMLNode::CREATE<TNocStep>(name);
}

std::unique_ptr<TQuestion> TEtNoteOnChord::CREATEQUESTION(const std::string& name) {
  return TXMLNode::CREATE<TNocQuestion>(name);
}

void TEtNoteOnChord::CREATELINES() {
  TLine* chords = ADDLINE("L1", "Chords");
  chords->ADDSTEP("Sa1", "C major", 0);
  chords->ADDSTEP("Sa2", "All maj", "Sa1", 20);
  chords->ADDSTEP("Sa3", "C minor", "#0", 0);
  chords->ADDSTEP("Sa4", "All min ", "Sa3", 20);
  TLine* speed = ADDLINE("L2", "Speed");
  speed->ADDSTEP("Ss0", "Slow", 0);
  speed->ADDSTEP("Ss2", "Fast", 0);
  TLine* timbre = ADDLINE("L3", "Timbre");
  timbre->ADDSTEP("St0", "Piano", 0);
  timbre->ADDSTEP("St1", "Mix", 0);
  TLine* phrase = ADDLINE("L4", "Phrase");
  phrase->ADDSTEP("Sp0", "Note", 0);
  phrase->ADDSTEP("Sp1", "Phrase", 70);
  TLine* intervals = ADDLINE("L5", "Intervals");
  // The second argument must stay a plain number, as TIntervalStep::GETTITLE parses it to find the
  // interval. Counting starts at 3, the triad's own tones.
  for (int32_t n = 3; n <= 12; ++n) intervals->ADDSTEP("Si" + std::to_string(n), std::to_string(n), n >= 8 ? 10 : 0);
  intervals->SETATTRIBUTE("inclusive", "1");
  TLine* reference = ADDLINE("L6", "Reference");
  reference->ADDSTEP("Rf0", "Chord", 0);
  reference->ADDSTEP("Rf1", "Note", 100);
  SETLEVELUP(12, 15, 6, 10);
  MinRotation = 20;
}

void TEtNoteOnChord::ONLANGUAGE() {
  SETTITLE(_S("Note On Chord Trainer"));
  if (TLine* line = FINDLINE("L4"))
    line->SETDESCRIPTION(_S("When a musical phrase is played, the question note is the longest note of the phrase."));
  if (TLine* line = FINDLINE("L5"))
    line->SETDESCRIPTION(_S("Intervals are added in order of difficulty relative to the chord type (maj or min)."));
  if (TLine* line = FINDLINE("L6"))
    line->SETDESCRIPTION(_S("Play the chords first (easier) or the notes first (harder)."));
}

void TEtNoteOnChord::LOADMANUAL(std::vector<std::string>& lines) {
  std::string chordStep;
  if (TXMLNode* preset = MANUALPRESET())
    if (TXMLNode* line = preset->FINDNODE("L1", false)) chordStep = line->GETATTRIBUTE("step");
  if (TLine* line = FINDLINE("L5")) {
    // A preset without a chord step counts as major here, whereas FOLLOWCHORD would leave the old
    // value.
    line->STemp = chordStep == "Sa3" || chordStep == "Sa4" ? "minor" : "major";
    line->SETATTRIBUTE("manual_prefix", " <b>Root + Third + </b>");
  }
  // While the inherited method writes the page, step titles call TITLECHORDSTEP, which must then
  // answer from the preset and not from the running edge. The flag is cleared right afterwards.
  manualPage_ = true;
  TCvnEnvelopeTrainer::LOADMANUAL(lines);
  manualPage_ = false;
}

std::string TEtNoteOnChord::TITLECHORDSTEP() {
  if (manualPage_ || MANUALMODE()) {
    TXMLNode* preset = MANUALPRESET();
    TXMLNode* line = preset ? preset->FINDNODE("L1", false) : nullptr;
    return line ? line->GETATTRIBUTE("step") : std::string();
  }
  // With an info panel, its selection decides even when it is null. The loop then does not run and
  // the result is empty.
  TEdge* edge = InfoPanel ? InfoPanel->SEL() : CurrentEdge;
  for (int32_t i = 0; edge && i < edge->STEPCOUNT(); ++i) {
    TStep* step = edge->GETSTEP(i);
    TLine* line = step ? step->LINE() : nullptr;
    if (line && line->Name == "L1") return step->Name;
  }
  return std::string();
}

void TEtNoteOnChord::FOLLOWCHORD() {
  const std::string chordStep = TITLECHORDSTEP();
  if (chordStep.empty()) return;
  if (TLine* line = FINDLINE("L5")) line->STemp = chordStep == "Sa3" || chordStep == "Sa4" ? "minor" : "major";
}

bool TEtNoteOnChord::CANNEXTNOW() {
  const int32_t s = CurrentEdge ? CurrentEdge->QUESTIONSTATUS() : 0;
  return CurrentEdge && CurrentEdge->CURRENTQUESTION() && (s == qsRevealing || s == qsCorrecting || s == qsReviewed);
}

// TzqktAdmin::GETINT answers 1102 with the chord volume and 1101 with the note volume, the balance
// already applied.
int32_t TEtNoteOnChord::VOLCHORD128() { return Admin ? static_cast<int32_t>(Admin->GETINT(1102)) : 0; }

int32_t TEtNoteOnChord::VOLNOTE128() { return Admin ? static_cast<int32_t>(Admin->GETINT(1101)) : 0; }

// Applies changed settings to a running synth, with the same channel pairs as QueueVolumes. The
// early return stands before the first DEBUGLEVEL call, so the +1 and -1 stay paired.
void TEtNoteOnChord::UPDATESYNTHVOLUME() {
  TBassSynth2* synth = SYNTH();
  if (!synth) return;
  DEBUGLEVEL(+1);
  const int32_t chord = VOLCHORD128(), note = VOLNOTE128();
  synth->VOL128(0, chord);
  synth->VOL128(2, chord);
  synth->VOL128(1, note);
  synth->VOL128(3, note);
  DEBUGLEVEL(-1);
  synth->FLUSH();
}
