// AppEnvelopeTrainer: the adaptive engine behind every ear-training exercise.
//
// A trainer describes its material as lines of difficulty steps; every
// combination of one step per line is an edge, one exercise type. The edges
// form a requirement graph (an edge opens once the easier edges it requires
// are passed) and carry a level, a branch mask (fork) and a short name
// (nick). Everything lives in the trainer's own node tree, rebuilt from code
// each time a trainer is made; what survives a restart is the answer history
// (TEnvelopeHistory), from which the statuses are replayed.
//
// A trainer is made in two steps, because a constructor cannot reach its
// subclass's hooks: TEnvelopeTrainer::CREATE<T>(id, history) constructs and
// then runs the creation steps; the pointer it answers runs FREE (the
// destruction's steps) before the object goes. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/apphistory.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_controls.h"
#include "platform/system/system_types.h"
#include "shell/cvn_themed.h"

class TAppAdmin;
class TBassSynth2;
class THtmlViewer;
class TEdgeInfoPanel;
class TScorePainter;

class TEnvelopeTrainer;
class TEnvelopeHistory;
class TLine;
class TLines;
class TStep;
class TSteps;
class TEdge;
class TEdges;
class TQuestion;
class TQuestions;

// ------------------------------------------------------------ enumerations

enum TTrainerMode : int32_t {
  tmNone = 0,
  tmGuidelines = 1,
  tmAutomatic = 2,
  tmManual = 3,
  tmNeuralNetwork = 4,
  tmExtra = 5,
  tmUnnamed = 6,
};
// One letter per mode, index = value.
inline constexpr const char* CTRAINERMODECODE = "xiamcts";
// The untranslated display name of a mode; empty for 0 and 6.
std::string TRAINERMODENAME(TTrainerMode mode);

enum TEdgeSortMode : int32_t {
  esmOriginal = 0,  // by generation position
  esmLevel = 1,     // by level
};

// The numbers sent through OnEvent.
enum TTrainerEvent : int32_t {
  teEdgePassed = 3,
  teEdgeFailed = 4,
  teQuestionResult = 5,
};

// A scheduled action of a running trainer.
enum TQuestionAction : int32_t {
  qaNone = 0,
  qaRepeat = 1,
  qaCorrection = 2,
  qaReveal = 3,
  qaNext = 4,
};

// Which rectangle of an edge a hit test uses.
enum TGraphType : int32_t {
  gtFlow = 0,
  gtBlock = 1,
};

// ------------------------------------------------------------ random numbers

// Uniform in 0..n-1 (0 for n below 2): one generator, seeded once from the
// system's entropy unless a seed was set, or a scripted source.
int32_t ETRANDOM(int32_t n);
void SETETRANDOMSEED(uint32_t seed);
// Replaces the draws (tests); an empty function returns to the generator.
void SETETRANDOMSOURCE(std::function<int32_t(int32_t n)> source);

// ------------------------------------------------------------ nodes

// The common base of the trainer's own nodes.
class TETNode : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TETNode"; }
  // ---- virtual operations
  virtual int64_t GETWEIGHT();         // attr "weight"
  virtual std::string GETAXEMARKS();   // child "axe_marks"

  // The owning trainer: the first TEnvelopeTrainer up the parents (cached).
  TEnvelopeTrainer* TRAINER();
  // Child "id"; a node without one first gets a fresh id (ASSIGNID).
  std::string ID();

private:
  TEnvelopeTrainer* trainer_ = nullptr;
};

class TLines : public TETNode {
public:
  std::string CLASSNAME() const override { return "TLines"; }
  TLine* GETLINE(int32_t index) const;
};

class TSteps : public TETNode {
public:
  std::string CLASSNAME() const override { return "TSteps"; }
  TStep* GETSTEP(int32_t index) const;
  TStep* FIRST() const;
  TStep* LAST() const;
};

class TStep : public TETNode {
public:
  std::string CLASSNAME() const override { return "TStep"; }
  // A step without description answers its node name.
  std::string GETDESCRIPTION() override;
  // The title in the interface's language (the stored title is English).
  std::string GETTITLE() override;
  // ---- virtual operations
  virtual std::string TIP() { return std::string(); }

  TLine* LINE();
  TStep* NEXT() const;  // the next sibling when it is a step
  int64_t LEVEL();
  int64_t EXTRAWEIGHT();
  int64_t GETFORK();
  // The explicit lists when they exist, else the implicit chain of
  // siblings (previous / next step).
  int32_t REQUIRESCOUNT();
  TStep* GETREQUIRESSTEP(int32_t index);
  int32_t REQUIREDBYCOUNT();
  TStep* GETREQUIREDBYSTEP(int32_t index);

  // The levels of the successors below this step (one pass of FIXLEVELS).
  void FIXLEVELS2(int64_t standardWeight, int32_t a, int32_t depth = 0);
  void FIXFORKS2(int64_t& mask, int64_t& counter, int32_t depth = 0);

private:
  TStep* resolve(TXMLNode* ref);
};

class TLine : public TETNode {
public:
  std::string CLASSNAME() const override { return "TLine"; }
  // The title in the interface's language (the stored title is English).
  std::string GETTITLE() override;
  TSteps* STEPS();
  TStep* ROOT();
  int32_t STEPCOUNT();
  TStep* ADDSTEP(const std::string& id, const std::string& title, const std::string& data,
                 const std::string& requiresList, int32_t extraWeight);
  TStep* ADDSTEP(const std::string& id, const std::string& title, const std::string& requiresList,
                 int32_t extraWeight);
  TStep* ADDSTEP(const std::string& id, const std::string& title, int32_t extraWeight);
  TStep* FINDSTEP(const std::string& id);
  std::string NORMALIZESTEPID(const std::string& id);
  void FIXLEVELS2(int64_t standardWeight, int32_t a);
};

// The answer source of a question, one letter each (index = value).
enum TAnswerSource : int32_t {
  asNone = 0,
  asMidiKeyboardFull = 5,
  asTest = 8,
};
inline constexpr const char* CANSWERSOURCECODE = "ncglomrbhd";

// The states of a question.
enum TQuestionStatus : int32_t {
  qsNew = 0,
  qsAsked = 1,
  qsRetry = 2,
  qsPartly = 3,
  qsPartlyRetry = 4,
  qsRevealing = 5,
  qsCorrecting = 6,
  qsError = 7,
  qsErrorRetry = 8,
  qsPerfect = 9,
  qsRightAfterRetry = 10,
  qsMiss = 11,
  qsReviewed = 13,
  qsStopped = 15,
};

// One question of an edge: node "q" under the edge's "qq" ("a" once archived).
// Phrases, chords and keys are byte texts whose codes are MIDI note numbers.
class TQuestion : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TQuestion"; }
  // ---- virtual operations, in slot order
  virtual std::string CALCRESULT();
  virtual bool REPEATNEEDED() { return false; }
  virtual bool TIMEOUT() { return false; }
  virtual void TICK() {}
  virtual int32_t LASTNOTE();
  virtual void PLAY() {}
  // Status 15 when setStatus, and the synthesiser stopped.
  virtual void STOP(bool setStatus);

  TEdge* EDGE() const;  // the edge whose "qq" holds the question
  TEnvelopeTrainer* TRAINER() const;

  int32_t GETKEY();
  void SETKEY(int32_t key);
  std::string GETRES();
  void SETRES(const std::string& result);
  // Status 0 reads as 1 (and is stored so).
  int32_t GETSTATUS();
  void SETSTATUS(int32_t status);  // refreshes the trainer's screen
  std::string GETSTATE();
  void SETSTATE(const std::string& state);  // refreshes the trainer's screen
  int64_t GETTIMEQ();
  void SETTIMEQ(int64_t tick);
  int64_t GETTIMEA();
  void SETTIMEA(int64_t tick);
  TAnswerSource GETANSWERSOURCE();
  void SETANSWERSOURCE(TAnswerSource source);
  void INCPLAYCOUNT();
  int32_t PLAYCOUNT();
  void INCHELPLEVEL();
  int32_t HELPLEVEL();
  std::string PHRASE();
  std::string PHRASE2();
  std::string CHORD();
  // The last character of "answer"; 0 when empty.
  char ANSWERCHAR();
  // "Y" for the result "Y", "N" for another result, " " without one.
  std::string YESORNO();

  bool HASRESULT();
  bool ISERROR();
  bool ISREVEALINGORCORRECTING();
  bool ISREVEALING();
  bool ISCORRECTING();
  bool PERFECT();
  bool CANANSWER(bool force);
  // "answer" becomes "answer" + the lowest free n; RESTART also sets status 2.
  void ARCHIVEANSWER();
  void RESTART();
  // The trailing run of empty texts in "answer1", "answer2", ...
  int32_t EMPTYANSWERS();
  // A count-in of count clicks on channel 36 at volume, queued on the
  // synthesiser between the markers "baton=1" and "baton=0".
  void BATON(int32_t count, int32_t volume);
};

class TQuestions : public TETNode {
public:
  std::string CLASSNAME() const override { return "TQuestions"; }
};

// The archive of asked questions: one child "a" per question, object = it.
class TOldQuestions : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TOldQuestions"; }
  void ADDQ(TQuestion* question);
  TQuestion* GETQ(int32_t index);
  TQuestion* LASTQUESTION();
  // Newest first until n characters: the key of a perfect question, else
  // the key + 120.
  std::string RECENTKEYS(int32_t n);
};

class TOldEdges : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TOldEdges"; }
  void ADDE(TEdge* edge);
  TEdge* LASTEDGE();
};

// What the trainer needs of the on-screen keyboard. The keyboard itself is
// kept as a handle text and resolved at each use; the host that attaches it
// fills these operations for its class.
struct TAxeKeyboardOps {
  std::function<std::string(TObject* keyboard)> Marks;  // the current mark text
  std::function<void(TObject* keyboard, const std::string& marks)> SetMarks2;
  std::function<int32_t(TObject* keyboard)> LowKey;
  std::function<int32_t(TObject* keyboard)> HighKey;
  std::function<void(TObject* keyboard, int32_t key, bool on)> Highlight;
  std::function<void(TObject* keyboard)> Repaint;
};

// Node "axe": the bridge to the on-screen keyboard.
class TAxeInterface : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TAxeInterface"; }
  std::string KeyboardHandle;  // OBJ2STR of the keyboard; empty for none
  TAxeKeyboardOps Ops;

  void SETKEYBOARD(TObject* keyboard, TAxeKeyboardOps ops);
  // The live keyboard, or nullptr.
  TObject* KEYBOARD() const;
  TEnvelopeTrainer* TRAINER() const;
  void SETMARKS(const std::string& marks);
  void UPDATEKEYSPRESSED(const std::string& keys);
  void INVALIDATE();
};

class TEdge : public TETNode {
public:
  std::string CLASSNAME() const override { return "TEdge"; }

  // In memory besides the node.
  std::string LastAnswer;        // the last answer text given to the edge
  int32_t LastAnswerChar = 0;    // its character code for a one-character answer
  TRect BlockRect{};             // display rectangle of the block view
  TRect FlowRect{};              // display rectangle of the flow view
  int64_t LastPlayTick = 0;      // when the question was last played

  // ---- virtual operations, in slot order
  virtual bool ISSPACEREPLAYQ() { return false; }
  virtual bool ISSPACEREVEAL() { return false; }
  virtual bool ISSPACENEXT() { return false; }
  virtual bool ONSPACE() { return false; }
  virtual bool CANANSWER(bool force);
  virtual bool ISPASSED();
  virtual bool ISOPEN();
  virtual bool ISREDO();
  virtual bool ISFAILED();
  virtual bool ISFAILED1ST();
  virtual bool MULTIPLEANSWERS() { return false; }
  virtual std::string DESCRIPTION();
  virtual void ONLOADHV(std::vector<std::string>& lines);
  // Base: true exactly for the empty answer.
  virtual bool IGNOREANSWER(const std::string& answer, TAnswerSource source) { return answer.empty(); }
  virtual bool PROCESSANSWER(const std::string& answer, TAnswerSource source);
  virtual bool DOCMD(const std::string& cmd);
  virtual bool CONTINUENEXTQUESTION();
  virtual std::string CALCNEWSTATUS();
  virtual bool STOP();
  virtual void GENERATEQUESTION() {}
  virtual void PLAYQUESTION();
  virtual void REPEATQUESTION();
  virtual int32_t EDGEROTATION();
  virtual void REVEALANSWER();
  virtual void DOCORRECTION();
  virtual void NEXTQUESTION();
  // A marker of the synthesiser's stream; lateMs is how late it arrived.
  virtual bool ONSYNTHCALLBACKS(const std::string& text, int64_t lateMs);
  virtual void CHECKTIMEOUT() {}
  virtual void CHECKERROR() {}
  virtual void TICK();

  // ---- questions
  TQuestions* QUESTIONS();
  // With fresh, the question there is archived first; status 0 becomes 1.
  TQuestion* QUESTION(bool fresh);
  // The question "q" when there is one (never created).
  TQuestion* CURRENTQUESTION();
  TXMLNode* ANSWER(bool create);
  int32_t QUESTIONSTATUS();
  void SETQUESTIONPLAYING(bool on);
  TAxeInterface* AXE();
  // Prefixes "^" to "recent" (not twice, not in manual mode).
  void NEWROTATION();

  // ---- steps and requirements
  int32_t STEPCOUNT();
  TStep* GETSTEP(int32_t index);
  int32_t REQUIRESCOUNT();
  TEdge* GETREQUIRES(int32_t index);
  int32_t REQUIREDBYCOUNT();
  TEdge* GETREQUIREDBY(int32_t index);
  // The index-th requirement with attr "forced"; nullptr when there is none.
  TEdge* GETFORCEDREQUIRES(int32_t index);
  int64_t LEVEL() const;
  int64_t ORIGPOS() const;
  int64_t FORK();
  int64_t EXTRAWEIGHT();
  std::string NICK();
  std::string SHORTNAME() const;
  bool PUREMANUAL() const { return Name == "e_manual"; }

  // ---- build
  void SORTSTEPSANDRENAME();
  void CALCREQUIRES();

  // ---- status and history
  std::string GETSTATUS();
  void SETSTATUS(const std::string& status);
  void REDO();
  void SETLAST(bool force);
  std::string GETRECENT();
  // Prefixes text to "recent"; a result beginning "^^" is not stored.
  void ADDRECENT(const std::string& text);
  std::string RECENTHISTORY(bool stopAtOtherEdge, bool lastHourOnly, bool stopAtStatus);
  int32_t GETLEVELUPHIT();
  int32_t GETLEVELUPTOT();
  int32_t GETLEVELDNERR();
  int32_t GETLEVELDNTOT();
  // Records the question's result once (its "saved"), when it holds "Y" or
  // "X": "last", the history line and the new status.
  void RECORDRESULT(TQuestion* question);

private:
  TEdge* resolveEdge(TXMLNode* ref);
  TStep* resolveStep(TXMLNode* ref);
};

class TEdges : public TETNode {
public:
  std::string CLASSNAME() const override { return "TEdges"; }
  TEdge* GETEDGE(int32_t index) const;
  int64_t LEVELS() const { return GETATTRIBUTEINT("levels"); }
  int64_t MAXGROUP() const { return GETATTRIBUTEINT("max_group"); }

  void REBUILD();
  TEdge* FINDEDGE(const std::string& id);
  // The edge of that node name (through the name index).
  TEdge* FINDEDGENAME(const std::string& name);
  std::string NORMALIZEEDGEID(const std::string& id);
  bool SETEDGEREQUIREMENT(TEdge* a, TEdge* b);
  // Positive: the path length from a up to b along "required_by"; negative:
  // from b up to a; 0: not connected within maxDepth links.
  int32_t EDGESCONNECTION(TEdge* a, TEdge* b, int32_t maxDepth);
  void APPLYADDITIONALREQUIRES();
  void FIXFORKS();
  void FIXLEVELS();
  void FIXNICKS();
  void SORTEDGES(int32_t mode);
  void SETSORTMODE(int32_t mode);
  int32_t GETSORTMODE();
  void CALCSTATS();
  void LOADSTATUSFROMHISTORY();
  // The first edge whose steps match every line of the preset; nullptr for
  // no preset or no match (an empty "step" never matches).
  TEdge* FINDMANUALPRESET(TXMLNode* preset);

  // ---- layout of the two graph views
  // Places every edge's flow rectangle in rect; answers the view's caption.
  std::string FITFLOWR(const TRect& rect);
  void FITBLOCKR(const TRect& rect);
  void OPTIMIZER() {}

private:
  void fixLevelsPass(int32_t a);
  void reindex();
  std::unordered_map<std::string, int32_t> index_;  // node name -> position
};

// ------------------------------------------------------------ daily statistics

class TDailyStats : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TDailyStats"; }
  int32_t Points = -1;        // the points of the last computation
  int32_t RecordCount = -1;   // the history's record count it was made from

  void COMPRESSPOINTS(int32_t points);
  void CALCCUMULATIVEPROGRESS();
  static std::string NAMETODATESTR(const std::string& name);
  std::vector<std::string> DAYTOSTRINGS(TXMLNode* day);
  std::vector<std::string> DAYTOSTRINGS(int32_t index);
};

// ------------------------------------------------------------ line metrics

class TCanvas;

// One cell of a line's row of steps.
struct TStepInfo {
  TStep* Step = nullptr;
  TRect R{};
  std::string Caption;
  bool Selected = false;
};

// A line's steps laid out as a row of cells, around a step (automatic mode)
// or as clickable captions (manual mode).
struct TLineInfo {
  TStep* Step = nullptr;  // the centre step, or the selected one
  TLine* Line = nullptr;
  TRect R{};
  TRect LeftR{}, RightR{};
  int32_t Count = 0;
  int32_t CenterIndex = 0;
  std::vector<TStepInfo> Steps;

  // The line's name in LeftR and its value in RightR, each a third of the
  // row, or (widths of 0 or more) as wide as given.
  void CALCLINEMETRICSAUTO(TStep* step, const TRect& rect, int32_t leftWidth = -1, int32_t rightWidth = -1);
  void CALCLINEMETRICSMANUAL(TLine* line, const std::string& selectedStepId, const TRect& rect,
                             TCanvas* canvas);
};

// ------------------------------------------------------------ the history

class TEnvelopeHistory : public TAppHistory {
public:
  using TAppHistory::TAppHistory;
  ~TEnvelopeHistory() override;

  TEnvelopeTrainer* Trainer = nullptr;  // the back link, set by the trainer
  TDailyStats* DailyStats = nullptr;    // owned
  // Every record line in the order written: the lines at ONLOAD, then each
  // new line, repeats kept. The readers of the statuses walk this list.
  std::vector<std::string> Records;

  void ONCREATE() override;
  void ONDESTROY() override;
  void ONLOAD() override;
  std::vector<std::string> GETFROMDAY(TXMLNode* day) override;
  void ADDTODAY(const std::string& line, TXMLNode* day) override;
  std::string DIR() override;

  // Replaces the numbers of short-cut edge codes by their short names.
  static void DECOMPRESSDATA(std::vector<std::string>& lines, TXMLNode* shortcuts);
  void CALCDAILYSTATS(int32_t points);
};

// ------------------------------------------------------------ the trainer

class TEnvelopeTrainer : public TXMLNode {
public:
  TEnvelopeTrainer();
  ~TEnvelopeTrainer() override;
  std::string CLASSNAME() const override { return "TEnvelopeTrainer"; }

  struct Deleter {
    void operator()(TEnvelopeTrainer* trainer) const;
  };
  template <class T>
  using Ptr = std::unique_ptr<T, Deleter>;

  // Constructs a T named id and runs the creation steps; history may be
  // nullptr (the trainer then makes its own).
  template <class T = TEnvelopeTrainer>
  static Ptr<T> CREATE(const std::string& id, TEnvelopeHistory* history) {
    Ptr<T> trainer(new T());
    trainer->Name = id;
    trainer->CREATE(history);
    return trainer;
  }
  // The destruction's steps: no current edge, ONDESTROY, the history freed
  // when it has no owner, the open list emptied, the tree cleared.
  void FREE();

  // ---- fields
  TAppAdmin* Admin = nullptr;
  TEdge* NextEdgeOverride = nullptr;
  int32_t LevelUpHit = 0, LevelUpTot = 0, LevelDnErr = 0, LevelDnTot = 0;
  TEnvelopeHistory* History = nullptr;
  std::vector<TXMLNode*> OpenEdges;  // not owning
  int32_t StandardWeight = 10;
  int64_t LastUserInput = 0;
  int32_t MinRotation = 0, MaxRotation = 0;
  int64_t ActionDue = 0;
  TQuestionAction Action = qaNone;
  int64_t NextDelay = 1000, RepeatDelay = 1000;
  std::function<void(const std::string& text)> OnDump;
  std::function<void(TObject* sender, int64_t a, int64_t b)> OnUpdateUI;
  std::string GuidePage;
  TEdge* CurrentEdge = nullptr;
  int32_t IdleTimeout = 120;
  std::function<void(TEnvelopeTrainer* trainer, TTrainerEvent event, TObject* object)> OnEvent;
  TEdgeInfoPanel* InfoPanel = nullptr;
  THtmlViewer* GuideViewer = nullptr;
  THtmlViewer* StatusViewer = nullptr;
  TBassSynth2* Synth = nullptr;  // nullptr: THESYNTH
  // Filled by the module's administrator: its data tree (holding "options"
  // and "presets") and its course id (of the guideline page).
  TXMLNode* AdminData = nullptr;
  std::string AdminCourseId;

  // The class of every node made in the trainer's tree.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;

  // ---- virtual operations, in slot order
  virtual TEdge* SELECTNEXTEDGE();
  virtual TEdge* RECYCLENEXTEDGE();
  virtual std::unique_ptr<TEdge> CREATEEDGE(const std::string& name);
  virtual std::unique_ptr<TStep> CREATESTEP(const std::string& lineId, const std::string& name);
  virtual std::unique_ptr<TAxeInterface> CREATEAXE();
  virtual std::unique_ptr<TQuestion> CREATEQUESTION(const std::string& name);
  virtual std::string HISTORYDIR() { return std::string(); }
  virtual int32_t GETCORRECTIONLOOPS() { return 1; }
  virtual void SETMODE(TTrainerMode mode);
  virtual bool DOREPLAYQUESTION(bool checkOnly);
  virtual bool DOREVEALANSWER(bool checkOnly);
  virtual std::string MYID() { return CLASSNAME(); }
  virtual void CREATE(TEnvelopeHistory* history);
  virtual void ONCREATE() {}
  virtual void CREATEHISTORY(TEnvelopeHistory* history);
  virtual void CREATELINES() {}
  virtual void ONDESTROY() {}
  virtual std::string HISTORYMODULEID() { return Name; }
  virtual std::string HISTORYCLIENTID();
  virtual void ONLANGUAGE() {}
  // The module data's "presets" > trainer id (p1..p4 made when empty);
  // nullptr without module data.
  virtual TXMLNode* PRESETS();
  virtual void MANUALQUESTION();
  virtual void LOADMANUAL(std::vector<std::string>& lines);
  virtual void DUMP(const std::string& text);
  virtual bool ONSPACE();
  virtual void ONANSWERED(TQuestion* question);
  virtual void NEXTQUESTION();
  virtual void ONLOADHV(std::vector<std::string>& lines);
  virtual bool DOCMD(const std::string& cmd);
  virtual bool STOP();
  virtual bool ISSPACEREPLAYQ();
  virtual bool ISSPACEREVEAL();
  virtual bool ISSPACENEXT();
  bool CANREPLAYQUESTION() { return DOREPLAYQUESTION(true); }
  void REPLAYQUESTION() { DOREPLAYQUESTION(false); }
  bool CANREVEALANSWER() { return DOREVEALANSWER(true); }
  virtual bool CANNEXTNOW() { return false; }
  void REVEALANSWER() { DOREVEALANSWER(false); }
  // Events of the note input: 4 a MIDI key (value = note), 10 the MIDI
  // input state (data = its markup), 20 a set-up change.
  virtual void ONPITCHREC(int32_t event, int32_t value, const std::string& data);
  virtual void TICK();
  bool CANHOVERAI();
  bool CANHOVERHISTORY();
  virtual bool CANANSWER(bool force);
  bool ISSUPPORTED(TTrainerMode mode) const { return mode >= tmGuidelines && mode <= tmManual; }
  // A new panel for the trainer, owned by owner.
  virtual TEdgeInfoPanel* NEWINFOPANEL(TComponent* owner);
  virtual void UPDATESYNTHVOLUME() {}
  virtual bool ISMIDI() { return false; }

  // ---- control
  void PROCESSANSWER(const std::string& answer, TAnswerSource source);
  void DONEXT(TQuestionAction action, int64_t delayMs);
  bool ISBUSY();
  void FORCERUN(TEdge* edge);
  void LOGUSERINPUT();
  void CHECKTIMEOUT();
  TQuestion* LASTQ();
  std::string AXEMARKS();
  void INVALIDATE() {}
  // Value 1 stops the module page that holds the info panel.
  void ONSETUP(int32_t value);
  // The panel made once (NEWINFOPANEL) with the trainer, placed on parent
  // at every call.
  TEdgeInfoPanel* CREATEINFOPANEL(TControl* parent);
  // Repaints the info panel, when there is one.
  void INVALIDATEINFOPANEL();
  // "envtrn:" + the trainer's handle + "=" + command, and its link.
  std::string HREF(const std::string& command) const;
  std::string LINK(const std::string& command, const std::string& caption) const;
  void LOADHV();
  void UPDATEUI();
  void UPDATEUI(int64_t code, int64_t value);
  void SETQUESTIONPLAYING(bool on);

  // ---- modes and presets
  TTrainerMode GETMODE();
  // The module data's "options" > MYID; nullptr without module data.
  TXMLNode* OPTIONSNODE();
  TXMLNode* MANUALPRESET();
  TEdge* MANUALEDGE();
  bool MANUALMODE();

  // ---- questions and the synthesiser
  void ARCHIVEQUESTION(TQuestion* question);
  // Stops and restarts the synthesiser with a fresh queue; its markers go
  // to edge (looked up by handle at each delivery).
  void OPENSYNTH(TEdge* edge);
  TBassSynth2* SYNTH() const;
  // The notes low..high whose pitch class lies in the scale kind.
  static std::string BUILDSCALE(int32_t kind, int32_t low, int32_t high);
  void CLEARAXEMARKS();

  // ---- layout
  TEdge* FINDEDGE(const TPoint& point, TGraphType graphType);
  int32_t FINDHISTDAY(const TRect& rect, const TPoint& point);

  // ---- construction and configuration
  TLine* ADDLINE(const std::string& id, const std::string& title);
  void ADDREQUIREMENT(const std::string& a, const std::string& b);
  void SETLEVELUP(int32_t upHit, int32_t upTot, int32_t dnErr, int32_t dnTot);
  void SETSTANDARDWEIGHT(int32_t weight);
  void REBUILD(bool force);

  // ---- lookup
  TLines* LINES();
  TEdges* EDGES();
  TAxeInterface* AXE();
  TOldQuestions* OLDQUESTIONS();
  TOldEdges* OLDEDGES();
  TLine* FINDLINE(const std::string& id);
  TStep* FINDSTEP(const std::string& id);
  TETNode* FINDID(const std::string& id);
  TEdge* FINDEDGE(const std::string& id);
  // A fresh id: prefix and the first number from 1001 that FINDID misses.
  std::string ASSIGNID(const std::string& prefix);
  bool SETEDGEREQUIREMENT(const std::string& a, const std::string& b);

  // ---- open list and status
  void UPDATEOPENEDGELIST();
  void RESETHISTORY();
  void FIREEVENT(TTrainerEvent event, TObject* object);

private:
  TEdge* INTERNALNEXTEDGE();
  bool freed_ = false;
};

// The link routine of "envtrn:" + handle + "=" + command: false for any
// other link or a handle that names no live trainer.
bool ENVELOPETRAINERCMD(const std::string& link);

// ------------------------------------------------------------ the info panel

// The panel under the training view that shows a trainer at work: by the
// trainer's mode, the lines with the current (or hovered) edge's steps, the
// block view, the pie of passed edges, the daily chart and the streak
// (Automatic); the step buttons and presets (Manual); the requirement graph
// with its info box (Neural Network); or just the mode's name. It turns the
// mouse into hover feedback, manual selections, preset changes, a forced
// edge and the edge order. Main thread only.
// A part of what the info panel shows and how much it matters to keep it in
// sight while the trainer runs: covering one of its pixels costs Weight.
struct TShownPart {
  TRect R;
  int32_t Weight = 1;
};

class TEdgeInfoPanel : public TGraphicControl, public IThemed {
public:
  explicit TEdgeInfoPanel(TComponent* owner = nullptr);
  ~TEdgeInfoPanel() override;

  // ---- fields
  TEnvelopeTrainer* Trainer = nullptr;
  TColor BackgroundColor = 0xFFFFFF, ForegroundColor = 0x000000, GrayColor = 0x808080;
  TColor ButtonBackground = 0xF0F0F0, ButtonForeground = 0x000000;
  TColor SelectedColor = 0x006699;  // (153, 102, 0)
  // Grey text that still reads on the background (4.5 : 1 and more).
  TColor TextGrayColor = 0x5F5F5F;
  TScorePainter* StreakPainter = nullptr;  // owned as a component
  std::vector<TLineInfo> LineInfos;
  int32_t PresetCount = 4;
  TRect PresetRects[5]{};  // 0 the caption cell, 1..4 the buttons
  TEdge* HoverEdge = nullptr;
  int32_t HoverDay = -1;
  TEdge* FlowHoverEdge = nullptr;
  TRect HoverRect{-1, 0, 0, 0};  // left <= 0: none
  TStep* HoverStep = nullptr;
  int32_t HoverPreset = 0;
  // The node labels of the flow view.
  bool FlowLabelRedundant = false, FlowLabelOpt = false, FlowLabelFork = false;
  bool FlowLabelName = false, FlowLabelNick = false, FlowLabelRawLevel = false;
  // The regions of the last layout.
  TPoint CaptionOrigin{20, 20};
  TRect StreakRect{}, LinesRect{}, BlocksRect{}, PieRect{}, DayTextRect{}, ChartRect{};
  // The font of the panel's texts.
  std::string FontName = "DejaVu Sans";
  int32_t FontSize = 9;

  void SETTRAINER(TEnvelopeTrainer* trainer);
  TTrainerMode MODE();
  bool MANUALMODE() { return MODE() == tmManual; }
  // The hovered edge, else the running one.
  TEdge* SEL();
  void APPLYTHEME() override;
  void TICK();
  void SETHOVEREDGE(TEdge* edge);
  void SETHOVERDAY(int32_t day);
  void HOVERCLEAR();
  void PAINTBLUEBTN(bool selected, const TRect& rect, const std::string& caption);
  void PAINT();
  // The layout of the regions for the control's size.
  void LAYOUT();
  // What the panel shows in its mode, laid out for its size, in its own
  // coordinates: the block graph's blocks (kBlockWeight) and, weighing most,
  // the current one (kCurrentBlockWeight); the heading, the lines' rows, the
  // streak, the presets, the pie, the day's figures and the daily chart
  // (kPartWeight each: a pad rather shrinks than covers them).
  std::vector<TShownPart> SHOWNPARTS();
  static constexpr int32_t kPartWeight = 20;
  static constexpr int32_t kBlockWeight = 100;
  static constexpr int32_t kCurrentBlockWeight = 1000;
  // The chart's column width and pen width for days points in width pixels.
  static void CHARTCOLUMNS(int32_t width, int32_t days, int32_t& column, int32_t& pen);

  enum THoverKind { hkMove = 0, hkClick = 1 };
  void CHECKHOVERRECT(const TPoint& point, THoverKind kind, TShiftState shift = 0);
  void MouseLeave() override;

protected:
  void Paint() override { PAINT(); }

private:
  // The edges' block rectangles in the block view's region.
  void fitBlocks();
  void onMove(TShiftState shift, int32_t x, int32_t y);
  void onDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void paintLines();
  void paintBlocks();
  void paintPie();
  void paintChart();
  void paintDayTexts();
  void paintHoverFrame();
  void paintHoverText();
  void paintStreak();
  void paintPresets();
  void paintFlow();
};
