// The envelope trainer's questions: asking, playing, answering and scoring,
// the markers the synthesiser hands back while a question plays, and the
// bridge to the on-screen keyboard.
#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/appbassmidi.h"
#include "eartraining/appenvelopetrainer.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"

namespace {

// Searching backwards from position 0 can match at the very start alone, so the rest of the text
// is never scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A marker's number of milliseconds; a text that is no number counts 0.
int64_t markerMs(const std::string& marker, const std::string& value) {
  // INT64_MIN is the fallback, which lets a real "0" pass without a warning.
  const int64_t ms = STRTOINT64(value, INT64_MIN);
  if (ms == INT64_MIN) {
    _WARNING("Synthesiser marker without a number: " + marker);
    return 0;
  }
  return ms;
}

}  // namespace

// ------------------------------------------------------------ TQuestion

std::string TQuestion::CALCRESULT() {
  // Just four answers are scored here; with other text the stored result and status stay as they
  // were and that result is returned. The whole text is compared, which is why PROCESSANSWER
  // empties the answer before it adds a forced one.
  const std::string answer = LOWERCASEA(VAL("answer"));
  if (answer == "y_test" || answer == "force_hit") {
    SETRES("Y");
    SETSTATUS(qsPerfect);
  } else if (answer == LOWERCASEA("X_TEST") || answer == "force_miss") {
    SETRES("X");
    SETSTATUS(qsMiss);
  }
  return GETRES();
}

// The phrase holds one note per byte. The cast through uint8_t keeps notes above 127 from turning
// negative where char is signed; 0 stands for an empty phrase.
int32_t TQuestion::LASTNOTE() {
  const std::string phrase = PHRASE();
  return phrase.empty() ? 0 : static_cast<uint8_t>(phrase.back());
}

// With setStatus false the synthesiser is silenced but the question keeps its status.
void TQuestion::STOP(bool setStatus) {
  if (setStatus) SETSTATUS(qsStopped);
  if (TEnvelopeTrainer* trainer = TRAINER())
    if (TBassSynth2* synth = trainer->SYNTH()) synth->STOP();
}

// A question sits two levels below its edge, under the "qq" node. Archiving renames the question
// without moving it, so this path still works afterwards. The result is null for a detached
// question.
TEdge* TQuestion::EDGE() const { return Parent ? dynamic_cast<TEdge*>(Parent->Parent) : nullptr; }

TEnvelopeTrainer* TQuestion::TRAINER() const {
  TEdge* edge = EDGE();
  return edge ? edge->TRAINER() : nullptr;
}

int32_t TQuestion::GETKEY() { return IVAL("key", 0); }
void TQuestion::SETKEY(int32_t key) { FOCN("key")->SETIVALUE(key); }
std::string TQuestion::GETRES() { return VAL("result"); }
void TQuestion::SETRES(const std::string& result) { FOCN("result")->SETVALUE(result); }

// Reading has a side effect: a stored qsNew becomes qsAsked. Some callers call this for that
// alone. The node is written directly, not through SETSTATUS, so a read does not trigger UPDATEUI.
int32_t TQuestion::GETSTATUS() {
  const int32_t status = IVAL("status", 0);
  if (status != qsNew) return status;
  FOCN("status")->SETIVALUE(qsAsked);
  return qsAsked;
}

// The value is stored before the refresh, so the interface sees the new status.
void TQuestion::SETSTATUS(int32_t status) {
  FOCN("status")->SETIVALUE(status);
  if (TEnvelopeTrainer* trainer = TRAINER()) trainer->UPDATEUI();
}

std::string TQuestion::GETSTATE() { return VAL("state"); }

void TQuestion::SETSTATE(const std::string& state) {
  FOCN("state")->SETVALUE(state);
  if (TEnvelopeTrainer* trainer = TRAINER()) trainer->UPDATEUI();
}

int64_t TQuestion::GETTIMEQ() { return I64VAL("time_q", 0); }
void TQuestion::SETTIMEQ(int64_t tick) { FOCN("time_q")->SETI64VALUE(tick); }
int64_t TQuestion::GETTIMEA() { return I64VAL("time_a", 0); }
void TQuestion::SETTIMEA(int64_t tick) { FOCN("time_a")->SETI64VALUE(tick); }

TAnswerSource TQuestion::GETANSWERSOURCE() {
  const std::string letter = VAL("a_src");
  if (letter.size() != 1) return asNone;
  // The letter's position in the code string is the enum value, so the string and the enum must
  // keep the same order. strchr also matches the closing zero byte, and the test of *found rejects
  // that match.
  const char* found = std::strchr(CANSWERSOURCECODE, letter[0]);
  return found && *found ? static_cast<TAnswerSource>(found - CANSWERSOURCECODE) : asNone;
}

void TQuestion::SETANSWERSOURCE(TAnswerSource source) {
  // The range test keeps the index inside the table; a source outside 0 to 9 is written as "n".
  const int32_t index = static_cast<int32_t>(source);
  FOCN("a_src")->SETVALUE(index >= 0 && index < 10 ? std::string(1, CANSWERSOURCECODE[index])
                                                   : "n");
}

void TQuestion::INCPLAYCOUNT() { INCREMENT("play_count", 1); }
int32_t TQuestion::PLAYCOUNT() { return IVAL("play_count", 0); }
void TQuestion::INCHELPLEVEL() { INCREMENT("help_level", 1); }
int32_t TQuestion::HELPLEVEL() { return IVAL("help_level", 0); }
std::string TQuestion::PHRASE() { return VAL("phrase"); }
std::string TQuestion::PHRASE2() { return VAL("phrase2"); }
std::string TQuestion::CHORD() { return VAL("chord"); }

// PROCESSANSWER appends to the answer, so the last character belongs to the latest input: "ce"
// gives 'e'. No answer gives a zero character.
char TQuestion::ANSWERCHAR() {
  const std::string answer = VAL("answer");
  return answer.empty() ? '\0' : answer.back();
}

// A single space means not scored yet. Anything other than "Y" counts as "N", including the "X"
// that CALCRESULT stores for a miss.
std::string TQuestion::YESORNO() {
  const std::string result = GETRES();
  if (result.empty()) return " ";
  return result == "Y" ? "Y" : "N";
}

bool TQuestion::HASRESULT() {
  const int32_t s = GETSTATUS();
  return s == qsPerfect || s == qsRightAfterRetry || s == qsMiss || s == qsReviewed;
}
bool TQuestion::ISERROR() {
  const int32_t s = GETSTATUS();
  return s == qsError || s == qsErrorRetry;
}
bool TQuestion::ISREVEALINGORCORRECTING() {
  const int32_t s = GETSTATUS();
  return s == qsRevealing || s == qsCorrecting;
}
bool TQuestion::ISREVEALING() { return GETSTATUS() == qsRevealing; }
bool TQuestion::ISCORRECTING() { return GETSTATUS() == qsCorrecting; }
bool TQuestion::PERFECT() { return GETSTATUS() == qsPerfect; }

// A forced answer is accepted in any state that has no result yet. A normal one must wait, while
// the status is qsAsked, for the "can_answer" value that ONSYNTHCALLBACKS stores; the retry and
// partly states don't need it.
bool TQuestion::CANANSWER(bool force) {
  const int32_t s = GETSTATUS();
  if (force && !HASRESULT()) return true;
  if (s == qsAsked && BVAL("can_answer", false)) return true;
  return s == qsRetry || s == qsPartly || s == qsPartlyRetry;
}

void TQuestion::ARCHIVEANSWER() {
  // Finds the first free number: with answer1 and answer2 present, the current answer becomes
  // answer3.
  int32_t n = 1;
  while (FINDCHILD("answer" + std::to_string(n))) ++n;
  // FOCN creates the node if there is none, so a round without an answer still leaves an empty
  // numbered entry. EMPTYANSWERS relies on that. After the renaming, the next FOCN("answer")
  // starts a blank one.
  TXMLNode* answer = FOCN("answer");
  answer->Name = "answer" + std::to_string(n);
  answer->MARKEDITED();
}

void TQuestion::RESTART() {
  ARCHIVEANSWER();
  SETSTATUS(qsRetry);
}

int32_t TQuestion::EMPTYANSWERS() {
  // Counts the run of empty answers at the end, not the total: "", "c", "", "" takes the count
  // through 1, 0, 1, 2 and returns 2. The numbering must have no gaps, as the loop ends at the
  // first missing number.
  int32_t count = 0;
  for (int32_t n = 1;; ++n) {
    TXMLNode* answer = FINDCHILD("answer" + std::to_string(n));
    if (!answer) break;
    count = answer->GETVALUE().empty() ? count + 1 : 0;
  }
  return count;
}

void TQuestion::BATON(int32_t count, int32_t volume) {
  TEnvelopeTrainer* trainer = TRAINER();
  TBassSynth2* synth = trainer ? trainer->SYNTH() : nullptr;
  if (!synth) return;
  // The two baton markers bracket the beats. They come back through ONSYNTHCALLBACKS, which stores
  // the value on the edge and refreshes the keyboard. A count of 0 queues the markers without
  // notes.
  synth->QCALLBACKS("baton=1", 0);
  synth->QADVANCE(1, 2);
  synth->QVOL128(36, volume, 0);
  for (int32_t i = 0; i < count; ++i) {
    synth->QNOTE(36, 76, 90, 0);
    synth->QADVANCE(1, 3);
  }
  synth->QADVANCE(1);
  synth->QCALLBACKS("baton=0", 0);
}

// ------------------------------------------------------------ archives

void TOldQuestions::ADDQ(TQuestion* question) {
  // The check covers the newest entry alone, so archiving the same question twice in a row adds
  // one entry, while an older question can be added again.
  if (!question || LASTQUESTION() == question) return;
  // The handle text is what a reader trusts; the object slot is a shortcut.
  TXMLNode* entry = ADDNEWNODE("a", question->MYINSTANCE());
  if (entry) entry->Obj = question;
}

TQuestion* TOldQuestions::GETQ(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  // The handle is resolved on each call, and one that does not lead to a TQuestion gives null.
  // Callers must check for null even when the index is valid.
  return dynamic_cast<TQuestion*>(STR2XMLNODE(Items(index)->GETVALUE()));
}

TQuestion* TOldQuestions::LASTQUESTION() { return GETQ(Count() - 1); }

// Newest question first, at most n bytes; entries that no longer resolve are skipped and don't use
// up a place.
std::string TOldQuestions::RECENTKEYS(int32_t n) {
  std::string keys;
  for (int32_t i = Count() - 1; i >= 0 && static_cast<int32_t>(keys.size()) < n; --i) {
    TQuestion* question = GETQ(i);
    if (!question) continue;
    // Adding 120 marks a question that was not perfect: key 60 is stored as 60 when perfect and as
    // 180 otherwise. Keys from 0 to 119 keep the two groups apart within one byte.
    const int32_t key = question->GETKEY() + (question->PERFECT() ? 0 : 120);
    keys += static_cast<char>(static_cast<uint8_t>(key));
  }
  return keys;
}

void TOldEdges::ADDE(TEdge* edge) {
  if (!edge || LASTEDGE() == edge) return;
  TXMLNode* entry = ADDNEWNODE(edge->Name, edge->MYINSTANCE());
  if (entry) entry->Obj = edge;
}

TEdge* TOldEdges::LASTEDGE() {
  if (Count() == 0) return nullptr;
  return dynamic_cast<TEdge*>(STR2XMLNODE(Items(Count() - 1)->GETVALUE()));
}

// ------------------------------------------------------------ TAxeInterface

void TAxeInterface::SETKEYBOARD(TObject* keyboard, TAxeKeyboardOps ops) {
  // The keyboard is kept as handle text and looked up at each use, so KEYBOARD can return null and
  // its callers test for that. Passing null detaches the keyboard.
  KeyboardHandle = keyboard ? OBJ2STR(keyboard) : std::string();
  Ops = std::move(ops);
}

TObject* TAxeInterface::KEYBOARD() const {
  return KeyboardHandle.empty() ? nullptr : STR2OBJ(KeyboardHandle);
}

TEnvelopeTrainer* TAxeInterface::TRAINER() const { return dynamic_cast<TEnvelopeTrainer*>(Parent); }

void TAxeInterface::SETMARKS(const std::string& marks) {
  TObject* keyboard = KEYBOARD();
  TEnvelopeTrainer* trainer = TRAINER();
  if (!keyboard || !trainer || !trainer->CurrentEdge) return;
  // The marks are compared first so that an unchanged text is not set again.
  const std::string current = Ops.Marks ? Ops.Marks(keyboard) : std::string();
  if (current != marks && Ops.SetMarks2) Ops.SetMarks2(keyboard, marks);
}

void TAxeInterface::UPDATEKEYSPRESSED(const std::string& keys) {
  TObject* keyboard = KEYBOARD();
  if (!keyboard) return;
  if (Ops.LowKey && Ops.HighKey && Ops.Highlight) {
    const int32_t low = Ops.LowKey(keyboard), high = Ops.HighKey(keyboard);
    // The whole key range is visited, not just the pressed keys, so released keys lose their
    // highlight.
    for (int32_t k = low; k <= high; ++k) {
      // Without the range test the cast would wrap, and key 316 would light up whenever note 60 is
      // pressed.
      const bool on = k >= 0 && k < 256 &&
                      keys.find(static_cast<char>(static_cast<uint8_t>(k))) != std::string::npos;
      Ops.Highlight(keyboard, k, on);
    }
  }
  if (Ops.Repaint) Ops.Repaint(keyboard);
}

void TAxeInterface::INVALIDATE() {
  TEnvelopeTrainer* trainer = TRAINER();
  // Marks are brought up to date before the repaint, so the repaint can show them.
  if (trainer) SETMARKS(trainer->AXEMARKS());
  if (TObject* keyboard = KEYBOARD(); keyboard && Ops.Repaint) Ops.Repaint(keyboard);
}

// ------------------------------------------------------------ TEdge: questions

TQuestions* TEdge::QUESTIONS() { return dynamic_cast<TQuestions*>(FOCN("qq")); }

TQuestion* TEdge::CURRENTQUESTION() {
  // FINDCHILD is used so that asking for the current question never creates one. The live question
  // is the child named "q"; archived ones are renamed "a" and no longer match.
  TXMLNode* qq = FINDCHILD("qq");
  return qq ? dynamic_cast<TQuestion*>(qq->FINDCHILD("q")) : nullptr;
}

// With fresh set, the old question is renamed first, which frees the name "q" and makes the FOCN
// below create a new node. Otherwise the existing question is returned, or created if absent.
TQuestion* TEdge::QUESTION(bool fresh) {
  if (fresh)
    if (TQuestion* old = CURRENTQUESTION()) {
      if (TEnvelopeTrainer* trainer = TRAINER())
        trainer->ARCHIVEQUESTION(old);
      else {
        // With no trainer there is no archive list to add to, so the old question is just renamed.
        old->Name = "a";
        old->MARKEDITED();
      }
    }
  TQuestions* qq = QUESTIONS();
  auto* question = qq ? dynamic_cast<TQuestion*>(qq->FOCN("q")) : nullptr;
  if (question) question->GETSTATUS();
  return question;
}

// The create flag covers the answer node alone; without a current question the result is null
// either way.
TXMLNode* TEdge::ANSWER(bool create) {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return nullptr;
  return create ? question->FOCN("answer") : question->FINDCHILD("answer");
}

int32_t TEdge::QUESTIONSTATUS() {
  TQuestion* question = CURRENTQUESTION();
  return question ? question->GETSTATUS() : 0;
}

bool TEdge::CANANSWER(bool force) {
  TQuestion* question = CURRENTQUESTION();
  return question && question->CANANSWER(force);
}

void TEdge::SETQUESTIONPLAYING(bool on) {
  if (on) {
    // The presence of the "~qp" node is the flag, so switching off deletes it instead of storing a
    // zero.
    TXMLNode* node = FOCN("~qp");
    node->SETVALUE("1");
    node->Tag = 1;
  } else {
    DELETENODE("~qp");
  }
  if (TEnvelopeTrainer* trainer = TRAINER()) trainer->UPDATEUI(2124, 0);
}

TAxeInterface* TEdge::AXE() {
  TEnvelopeTrainer* trainer = TRAINER();
  return trainer ? trainer->AXE() : nullptr;
}

// The order matters: old marks go first, the previous question is archived, and the new one is
// generated before it is played.
void TEdge::NEXTQUESTION() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer) trainer->CLEARAXEMARKS();
  TQuestion* question = QUESTION(true);
  if (question) question->SETTIMESTAMP("now");
  GENERATEQUESTION();
  PLAYQUESTION();
  if (trainer) trainer->UPDATEUI();
}

void TEdge::PLAYQUESTION() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  question->GETSTATUS();
  LastPlayTick = GETTICKCOUNT64();
  question->PLAY();
}

void TEdge::REPEATQUESTION() {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* question = CURRENTQUESTION();
  if (!trainer || trainer->CurrentEdge != this || !question) return;
  // Repeats without an answer are limited. The first four in a row see counts of 0, 1, 2 and 3 and
  // play again; the fifth sees 4 and stops the trainer. An archived answer with text in it resets
  // the count.
  if (question->EMPTYANSWERS() < 4) {
    question->ARCHIVEANSWER();
    question->SETSTATUS(qsRetry);
    question->PLAY();
  } else {
    trainer->STOP();
  }
}

void TEdge::REVEALANSWER() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  // A correction already under way keeps its status, and DOCORRECTION likewise leaves a reveal
  // alone. The marker that ends the playback accepts either status.
  if (question->GETSTATUS() != qsCorrecting) question->SETSTATUS(qsRevealing);
  PLAYQUESTION();
}

void TEdge::DOCORRECTION() {
  TQuestion* question = CURRENTQUESTION();
  if (!question) return;
  if (question->GETSTATUS() != qsRevealing) question->SETSTATUS(qsCorrecting);
  PLAYQUESTION();
}

bool TEdge::STOP() {
  DELETENODE("axe_marks");
  // The question's own STOP already silences the synthesiser; the call below covers an edge
  // without a current question.
  if (TQuestion* question = CURRENTQUESTION()) question->STOP(true);
  if (TEnvelopeTrainer* trainer = TRAINER())
    if (TBassSynth2* synth = trainer->SYNTH()) synth->STOP();
  return true;
}

void TEdge::TICK() {
  CHECKTIMEOUT();
  CHECKERROR();
  // The question is looked up after both checks, so a change they make to it is picked up here.
  if (TQuestion* question = CURRENTQUESTION()) question->TICK();
}

bool TEdge::PROCESSANSWER(const std::string& answer, TAnswerSource source) {
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer) {
    // Input is logged before any test, so refused answers count as user activity too.
    trainer->LOGUSERINPUT();
    if (trainer->History) trainer->History->ACTIVITY("default", 60, false);
  }
  if (answer.empty() || IGNOREANSWER(answer, source)) return false;
  LastAnswer = answer;
  // Holds a value for single-character answers; longer ones such as "force_hit" give 0.
  LastAnswerChar = answer.size() == 1 ? static_cast<uint8_t>(answer[0]) : 0;
  const bool force = startsWith(answer, "force_");
  TQuestion* question = CURRENTQUESTION();
  if (!question || !question->CANANSWER(force)) return false;
  TXMLNode* given = question->FOCN("answer");
  if (force) given->SETVALUE("");
  // An edge takes one answer per round unless MULTIPLEANSWERS allows more, in which case inputs
  // are joined: "c" then "e" becomes "ce".
  if (!given->GETVALUE().empty() && !MULTIPLEANSWERS()) return false;
  given->SETVALUE(given->GETVALUE() + answer);
  // Time and source are stored before scoring, because a status change in CALCRESULT refreshes the
  // interface.
  question->SETTIMEA(GETTICKCOUNT64());
  question->SETANSWERSOURCE(source);
  question->CALCRESULT();
  RECORDRESULT(question);
  if (trainer) {
    trainer->ONANSWERED(question);
    trainer->AXE()->INVALIDATE();
  }
  return true;
}

bool TEdge::ONSYNTHCALLBACKS(const std::string& text, int64_t lateMs) {
  TEnvelopeTrainer* trainer = TRAINER();
  TQuestion* question = CURRENTQUESTION();
  // True means the marker is dealt with. With no question or trainer, or while the application
  // closes, it is dropped; false is left for texts that match no known prefix.
  if (!question || !trainer || APPCLOSING(false)) return true;
  const size_t eq = text.find('=');
  const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);
  const bool current = trainer->CurrentEdge == this;
  if (startsWith(text, "question_playing=")) {
    trainer->SETQUESTIONPLAYING(text.find("=1") != std::string::npos);
    return true;
  }
  if (startsWith(text, "end_reveal_next_question=")) {
    // An end marker may arrive after the user has moved to another edge or stopped the question.
    // STOP sets qsStopped, so such a marker no longer brings up the next question.
    if (current && question->ISREVEALINGORCORRECTING()) {
      question->FOCN("status")->SETVALUE(question->VAL("next_status"));
      DELETENODE("axe_marks");
      // "end_reveal_next_question=1500" passes 1500 to DONEXT; a value that is no number passes 0.
      trainer->DONEXT(qaNext, markerMs(text, value));
    }
    return true;
  }
  if (startsWith(text, "baton=")) {
    FOCN("baton")->SETVALUE(value);
    trainer->AXE()->INVALIDATE();
    return true;
  }
  if (startsWith(text, "can_answer=")) {
    // This opens or closes normal answering in CANANSWER, and markers for an edge that is not
    // current leave it unchanged.
    if (current) question->FOCN("can_answer")->SETVALUE(value);
    return true;
  }
  if (startsWith(text, "next_question=")) {
    trainer->DONEXT(qaNext, markerMs(text, value));
    return true;
  }
  if (startsWith(text, "axe_marks=")) {
    FOCN("axe_marks")->SETVALUE(value);
    trainer->AXE()->SETMARKS(value);
    return true;
  }
  return false;
}

// ------------------------------------------------------------ TEnvelopeTrainer: questions

void TEnvelopeTrainer::ARCHIVEQUESTION(TQuestion* question) {
  // Null stands for the current edge's current question; if there is none, nothing happens.
  if (!question) {
    if (!CurrentEdge) return;
    question = CurrentEdge->CURRENTQUESTION();
    if (!question) return;
  }
  // The node stays where it is in the tree, and the archive list gets a handle to it. Deleting the
  // node would leave an entry that GETQ cannot resolve.
  question->Name = "a";
  question->MARKEDITED();
  OLDQUESTIONS()->ADDQ(question);
}

// The trainer's own synthesiser takes precedence over the shared one. Both may be null, so callers
// check the result.
TBassSynth2* TEnvelopeTrainer::SYNTH() const { return Synth ? Synth : THESYNTH; }

void TEnvelopeTrainer::OPENSYNTH(TEdge* edge) {
  TBassSynth2* synth = SYNTH();
  if (!synth) return;
  synth->STOP();
  if (!synth->START(false, false, 10000)) return;
  synth->QSTART(synth->GETTICK(10), 0, 0);
  synth->QTEMPO(60, 0);
  synth->QPATCH(0, 0, 0);
  // Channel 36, which BATON uses, is among these; BATON sets its own volume again before its
  // notes.
  for (int32_t channel = 0; channel <= 39; ++channel) synth->QVOL128(channel, 127, 0);
  if (!edge) return;
  // The callback captures the handle text, not the edge pointer, and resolves it for each marker.
  // If it no longer leads to a TEdge, the callback returns false.
  const std::string handle = edge->MYINSTANCE();
  synth->SETONCALLBACKS([handle](const std::string& text, int64_t lateMs) {
    auto* target = dynamic_cast<TEdge*>(STR2XMLNODE(handle));
    return target ? target->ONSYNTHCALLBACKS(text, lateMs) : false;
  });
}

// The kind picks an interval table and the shift transposes it. Kind 62 is major shifted by 2, so
// from 60 to 72 the notes are 61, 62, 64, 66, 67, 69 and 71. A kind outside the ranges gives the
// full chromatic scale.
std::string TEnvelopeTrainer::BUILDSCALE(int32_t kind, int32_t low, int32_t high) {
  static const std::vector<int32_t> kOctatonic{0, 1, 3, 4, 6, 7, 9, 10};
  static const std::vector<int32_t> kWholeTone{0, 2, 4, 6, 8, 10};
  static const std::vector<int32_t> kMelodicMinor{0, 2, 3, 5, 7, 9, 11};
  static const std::vector<int32_t> kHarmonicMinor{0, 2, 3, 5, 7, 8, 11};
  static const std::vector<int32_t> kMajor{0, 2, 4, 5, 7, 9, 11};
  const std::vector<int32_t>* intervals = nullptr;
  int32_t shift = 0;
  // The octatonic pattern repeats every 3 semitones, so three shifts cover it; the whole-tone
  // pattern needs two.
  if (kind >= 1 && kind <= 3) {
    intervals = &kOctatonic;
    shift = kind - 1;
  } else if (kind >= 8 && kind <= 10) {
    intervals = &kOctatonic;
    shift = kind - 8;
  } else if (kind >= 6 && kind <= 7) {
    intervals = &kWholeTone;
    shift = kind - 6;
  } else if (kind >= 36 && kind <= 47) {
    intervals = &kMelodicMinor;
    shift = kind - 36;
  } else if (kind >= 48 && kind <= 59) {
    intervals = &kHarmonicMinor;
    shift = kind - 48;
  } else if (kind >= 60 && kind <= 71) {
    intervals = &kMajor;
    shift = kind - 60;
  }
  bool inScale[12] = {};
  if (intervals)
    for (int32_t i : *intervals) inScale[(i + shift) % 12] = true;
  else
    std::fill(std::begin(inScale), std::end(inScale), true);
  std::string notes;
  // The limits keep n % 12 a valid index and let each note fit in one byte. If low is above high,
  // the text is empty.
  for (int32_t n = std::max(low, 0); n <= std::min(high, 255); ++n)
    if (inScale[n % 12]) notes += static_cast<char>(static_cast<uint8_t>(n));
  return notes;
}

void TEnvelopeTrainer::CLEARAXEMARKS() {
  std::function<void(TXMLNode*)> clear = [&](TXMLNode* node) {
    // Runs backwards because deleting a child moves the later ones down.
    for (int32_t i = node->Count() - 1; i >= 0; --i) {
      TXMLNode* child = node->Items(i);
      if (child->Name == "axe_marks")
        node->DELETENODE(i);
      else
        clear(child);
    }
  };
  if (TXMLNode* edges = FINDCHILD("edges")) clear(edges);
}

std::string TEnvelopeTrainer::AXEMARKS() {
  return CurrentEdge ? CurrentEdge->GETAXEMARKS() : std::string();
}

// This is the newest archived question, not the one being asked; it is null when the archive is
// empty.
TQuestion* TEnvelopeTrainer::LASTQ() { return OLDQUESTIONS()->LASTQUESTION(); }
