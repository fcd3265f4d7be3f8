// The envelope trainer's control loop: which edge is asked next, scheduled
// actions and the idle stop, link and key commands, manual presets and the
// status line.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "data/apppages.h"
#include "data/appstrings.h"
#include "eartraining/appenvelopetrainer.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_modules.h"
#include "ui/apphtml.h"
#include "ui/appxml_hv.h"

namespace {

// Searching backwards from position 0 can match only at the very start, so a long text is not
// scanned for a prefix further in.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Accepts exactly p1 to p4. Link text and file values pass this test before they are used as node
// names. The same four names are written out in PRESETS and counted in LOADMANUAL, so a change in
// their number has to be made in all three places.
bool isPresetName(const std::string& name) {
  return name.size() == 2 && name[0] == 'p' && name[1] >= '1' && name[1] <= '4';
}

// Opens the highlight for the selected step or preset; whoever uses it must add the closing span
// tag.
const char* kSelectedSpan = "<span style=\"background-color:#1E90FF; color:white; weight:bold;\">";

}  // namespace

// ------------------------------------------------------------ edges: rotation

int32_t TEdge::EDGEROTATION() {
  // Questions per rotation fall from 20 at level 0 to 15 at level 5, and higher levels stay at 15.
  // Level 3, for example, gives 17.
  int32_t rotation = 20 - static_cast<int32_t>(std::min<int64_t>(5, LEVEL()));
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer) {
    // A limit of zero or less is switched off. The maximum is applied last, so it wins if the two
    // limits conflict: 17 with a minimum of 18 and a maximum of 10 becomes 18 and then 10.
    if (trainer->MinRotation > 0 && trainer->MinRotation > rotation)
      rotation = trainer->MinRotation;
    if (trainer->MaxRotation > 0 && trainer->MaxRotation < rotation)
      rotation = trainer->MaxRotation;
  }
  return rotation;
}

// Tells INTERNALNEXTEDGE whether to stay on this edge: true while the recent history holds fewer
// entries than the rotation allows.
bool TEdge::CONTINUENEXTQUESTION() {
  const int32_t rotation = EDGEROTATION();
  return rotation > 0 && static_cast<int32_t>(RECENTHISTORY(true, false, true).size()) < rotation;
}

// Puts a "^" in front of the recent history to mark the start of a rotation. A text that already
// begins with the mark is left alone, so calling this both when an edge is dropped and when it is
// chosen again adds only one. Manual mode leaves the history untouched.
void TEdge::NEWROTATION() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer && trainer->MANUALMODE()) return;
  const std::string recent = GETRECENT();
  if (startsWith(recent, "^")) return;
  FOCN("recent")->SETVALUE("^" + recent);
}

// Handles the commands that TEnvelopeTrainer::DOCMD passes on to the current edge. The result says
// whether the command was recognised, not whether it had an effect: next_question returns true
// even without a trainer.
bool TEdge::DOCMD(const std::string& cmd) {
  TEnvelopeTrainer* trainer = TRAINER();
  if (cmd == "next_question") {
    if (trainer) trainer->NEXTQUESTION();
    return true;
  }
  if (cmd == "restart_question") {
    if (TQuestion* question = CURRENTQUESTION()) question->RESTART();
    PLAYQUESTION();
    return true;
  }
  if (cmd == "play_question" || cmd == "test_play_question") {
    PLAYQUESTION();
    return true;
  }
  // The test commands move on at once through NEXTQUESTION instead of waiting for the trainer's
  // scheduled delay.
  if (cmd == "test_answer_right" || cmd == "test_answer_wrong") {
    PROCESSANSWER(cmd == "test_answer_right" ? "Y_TEST" : "X_TEST", asTest);
    if (trainer) trainer->NEXTQUESTION();
    return true;
  }
  return false;
}

// Returns the first edge that has, for each line named in the preset, the step chosen there. The
// edge may have further steps the preset does not mention. A preset without children matches the
// first edge, while a child with an empty step attribute matches none.
TEdge* TEdges::FINDMANUALPRESET(TXMLNode* preset) {
  if (!preset) return nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    TEdge* edge = GETEDGE(i);
    if (!edge) continue;
    bool all = true;
    for (TXMLNode* want : preset->Children()) {
      const std::string stepId = want->GETATTRIBUTE("step");
      bool found = false;
      for (int32_t k = 0; k < edge->STEPCOUNT() && !found && !stepId.empty(); ++k) {
        TStep* step = edge->GETSTEP(k);
        TLine* line = step ? step->LINE() : nullptr;
        found = line && line->Name == want->Name && step->Name == stepId;
      }
      if (!found) {
        all = false;
        break;
      }
    }
    if (all) return edge;
  }
  return nullptr;
}

// ------------------------------------------------------------ choosing the next edge

TEdge* TEnvelopeTrainer::SELECTNEXTEDGE() {
  // Sorts the open list itself, lowest _index first; equal values keep their order and a missing
  // _index counts as 0.
  if (OpenEdges.empty()) return nullptr;
  std::stable_sort(OpenEdges.begin(), OpenEdges.end(), [](TXMLNode* a, TXMLNode* b) {
    return a->I64VAL("_index", 0) < b->I64VAL("_index", 0);
  });
  TXMLNode* chosen = OpenEdges[0];
  // With five or more open edges, a draw below 20 takes the second edge instead, so the order is
  // not fully predictable.
  if (OpenEdges.size() > 4 && ETRANDOM(100) < 20) chosen = OpenEdges[1];
  // Moving the chosen edge back by 3 lets the others catch up. With indexes 0, 1 and 2 the first
  // edge goes to 3, and if nothing else changes them the next call takes the edge with 1.
  chosen->FOCN("_index")->SETI64VALUE(chosen->I64VAL("_index", 0) + 3);
  return dynamic_cast<TEdge*>(chosen);
}

// Picks an edge for review when no edge is open, by a random draw from the top of a list sorted by
// level. Returns null when there are too few edges.
TEdge* TEnvelopeTrainer::RECYCLENEXTEDGE() {
  TEdges* edges = EDGES();
  std::vector<TEdge*> candidates;
  for (int32_t i = edges->Count() - 1; i >= 0; --i)
    if (TEdge* edge = edges->GETEDGE(i)) candidates.push_back(edge);
  // Highest level first; of equal levels the later edge first (the list was
  // taken from the end, and the sort keeps that order).
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](TEdge* a, TEdge* b) { return a->LEVEL() > b->LEVEL(); });
  const int32_t count = static_cast<int32_t>(candidates.size());
  // The draw covers the top quarter, or the top half if a quarter is fewer than six edges. 24
  // edges give 6, 23 give 11 and 4 give 2; with 3 the half is only 1 and nothing is recycled.
  int32_t b = count / 4;
  if (b < 6) b = count / 2;
  if (b < 2) return nullptr;
  // The last edge in OLDEDGES is taken out of the draw, and the range shrinks by one with it. With
  // four edges that leaves a range of 1, so the highest remaining edge is taken without a draw.
  if (TEdge* last = OLDEDGES()->LASTEDGE()) {
    for (int32_t i = count - 1; i >= 0; --i)
      if (candidates[i] == last) {
        candidates.erase(candidates.begin() + i);
        --b;
        break;
      }
  }
  const int32_t index = b > 1 ? ETRANDOM(b) : 0;
  return index < static_cast<int32_t>(candidates.size()) ? candidates[index] : nullptr;
}

// Decides which edge is asked next and makes it current, or leaves no current edge if there is
// nothing to ask. It relies on an up-to-date open list and override, which NEXTQUESTION prepares
// just before the call.
TEdge* TEnvelopeTrainer::INTERNALNEXTEDGE() {
  TEdge* previous = CurrentEdge;
  // Remembered before step 1 can clear CurrentEdge, so that replacing a dropped edge does not
  // count as a restart below.
  const bool hadCurrent = CurrentEdge != nullptr;
  // 1. A current edge that left the open list is dropped.
  if (CurrentEdge && CurrentEdge != NextEdgeOverride &&
      std::find(OpenEdges.begin(), OpenEdges.end(), CurrentEdge) == OpenEdges.end()) {
    CurrentEdge->DELETENODE("axe_marks");
    CurrentEdge->NEWROTATION();
    CurrentEdge = nullptr;
  }
  // 2. The candidate.
  TEdge* candidate = NextEdgeOverride;
  // An override beats everything. A single open edge is asked whatever its rotation says; with
  // several, the current edge goes on until its rotation is used up.
  if (!candidate) {
    if (OpenEdges.empty())
      candidate = RECYCLENEXTEDGE();
    else if (OpenEdges.size() == 1)
      candidate = dynamic_cast<TEdge*>(OpenEdges[0]);
    else if (CurrentEdge && CurrentEdge->CONTINUENEXTQUESTION())
      candidate = CurrentEdge;
    else
      candidate = SELECTNEXTEDGE();
  }
  // 3.
  if (CurrentEdge) CurrentEdge->DELETENODE("first_q");
  // 6. Nothing to ask.
  if (!candidate) {
    if (previous) OLDEDGES()->ADDE(previous);
    CurrentEdge = nullptr;
    return nullptr;
  }
  // 4.
  if (candidate == CurrentEdge) return candidate;
  // 5. The edge asked before goes to the sequence, also when it was just
  // dropped (a finished trainer must not review it again at once).
  if (previous) OLDEDGES()->ADDE(previous);
  // The restart flag is true only if no edge was current on entry, as with the first question
  // after STOP.
  candidate->FOCN("restart")->SETBVALUE(!hadCurrent);
  candidate->FOCN("first_q")->SETVALUE("1");
  CurrentEdge = candidate;
  candidate->NEWROTATION();
  INVALIDATEINFOPANEL();
  return candidate;
}

// The order matters: the old question is archived while its edge is still current, and the open
// list and the manual override must be settled before INTERNALNEXTEDGE reads them. If no edge is
// found, only the screen is refreshed.
void TEnvelopeTrainer::NEXTQUESTION() {
  LOGUSERINPUT();
  if (History) History->ACTIVITY("default", 60, false);
  ARCHIVEQUESTION(nullptr);
  UPDATEOPENEDGELIST();
  MANUALQUESTION();
  INTERNALNEXTEDGE();
  if (CurrentEdge) CurrentEdge->NEXTQUESTION();
  UPDATEUI();
}

// Starts the trainer on a given edge, but only while it is idle. The override outlives the first
// question, so the same edge keeps being asked until STOP clears it. In manual mode MANUALQUESTION
// replaces it with the edge for the preset.
void TEnvelopeTrainer::FORCERUN(TEdge* edge) {
  if (CurrentEdge) return;
  NextEdgeOverride = edge;
  NEXTQUESTION();
}

// ------------------------------------------------------------ answers and actions

void TEnvelopeTrainer::PROCESSANSWER(const std::string& answer, TAnswerSource source) {
  if (CurrentEdge) CurrentEdge->PROCESSANSWER(answer, source);
}

// Reports a result to the listener first, then schedules what follows. An error leads to a repeat,
// even over an action already waiting. Without a result, or while busy, only the screen is
// updated; otherwise the next question is scheduled.
void TEnvelopeTrainer::ONANSWERED(TQuestion* question) {
  if (!question) return;
  if (question->HASRESULT() && OnEvent) OnEvent(this, teQuestionResult, question);
  if (question->ISERROR())
    DONEXT(qaRepeat, RepeatDelay);
  else if (!question->HASRESULT() || ISBUSY())
    UPDATEUI();
  else
    DONEXT(qaNext, NextDelay);
}

// There is a single slot for a scheduled action, so a new one replaces the one waiting. TICK
// carries it out once the time has passed. For qaNext the axe marks go now, not when the action
// falls due.
void TEnvelopeTrainer::DONEXT(TQuestionAction action, int64_t delayMs) {
  ActionDue = GETTICKCOUNT64() + delayMs;
  Action = action;
  if (action == qaNext && CurrentEdge) CurrentEdge->DELETENODE("axe_marks");
}

// Busy means the question is being revealed or corrected, or an action is waiting in ActionDue.
// Without a current question a waiting action does not count.
bool TEnvelopeTrainer::ISBUSY() {
  if (!CurrentEdge) return false;
  TQuestion* question = CurrentEdge->CURRENTQUESTION();
  return question && (question->ISREVEALINGORCORRECTING() || ActionDue > 0);
}

// With checkOnly set this only tells whether a replay is possible and plays nothing.
// DOREVEALANSWER works the same way, and both refuse once the question has a result.
bool TEnvelopeTrainer::DOREPLAYQUESTION(bool checkOnly) {
  TQuestion* question = CurrentEdge ? CurrentEdge->CURRENTQUESTION() : nullptr;
  if (!question || question->ISREVEALINGORCORRECTING() || question->HASRESULT()) return false;
  if (!checkOnly) question->PLAY();
  return true;
}

bool TEnvelopeTrainer::DOREVEALANSWER(bool checkOnly) {
  TQuestion* question = CurrentEdge ? CurrentEdge->CURRENTQUESTION() : nullptr;
  if (!question || question->ISREVEALINGORCORRECTING() || question->HASRESULT()) return false;
  if (!checkOnly) CurrentEdge->REVEALANSWER();
  return true;
}

bool TEnvelopeTrainer::ONSPACE() { return CurrentEdge && CurrentEdge->ONSPACE(); }
bool TEnvelopeTrainer::ISSPACEREPLAYQ() { return CurrentEdge && CurrentEdge->ISSPACEREPLAYQ(); }
bool TEnvelopeTrainer::ISSPACEREVEAL() { return CurrentEdge && CurrentEdge->ISSPACEREVEAL(); }
bool TEnvelopeTrainer::ISSPACENEXT() { return CurrentEdge && CurrentEdge->ISSPACENEXT(); }
bool TEnvelopeTrainer::CANANSWER(bool force) {
  return CurrentEdge && CurrentEdge->CANANSWER(force);
}
bool TEnvelopeTrainer::CANHOVERAI() { return GETMODE() == tmAutomatic && !CurrentEdge; }
bool TEnvelopeTrainer::CANHOVERHISTORY() { return GETMODE() == tmAutomatic; }

void TEnvelopeTrainer::LOGUSERINPUT() { LastUserInput = GETTICKCOUNT64(); }

// Checks the idle stop first, because STOP also clears a waiting action; a trainer that has timed
// out therefore does not go on to another question.
void TEnvelopeTrainer::TICK() {
  if (APPCLOSING(false)) return;
  CHECKTIMEOUT();
  const int64_t now = GETTICKCOUNT64();
  if (ActionDue > 0 && now > ActionDue) {
    // Cleared before the action runs, since the action may schedule a new one through DONEXT,
    // which clearing afterwards would wipe out. A due action is dropped if there is no current
    // question.
    ActionDue = 0;
    if (CurrentEdge && CurrentEdge->CURRENTQUESTION()) switch (Action) {
        case qaRepeat:
          CurrentEdge->REPEATQUESTION();
          break;
        case qaCorrection:
          CurrentEdge->DOCORRECTION();
          break;
        case qaReveal:
          CurrentEdge->REVEALANSWER();
          break;
        case qaNext:
          NEXTQUESTION();
          break;
        default:
          break;
      }
    return;
  }
  if (CurrentEdge) CurrentEdge->TICK();
  if (InfoPanel) InfoPanel->TICK();
  CHECKTIMEOUT();
}

// IdleTimeout is in seconds and the tick count in milliseconds: 60 stops the trainer once more
// than 60000 ms have passed. Zero or less turns the idle stop off. NEXTQUESTION also resets the
// clock, even when TICK starts it.
void TEnvelopeTrainer::CHECKTIMEOUT() {
  if (IdleTimeout > 0 && CurrentEdge &&
      LastUserInput + int64_t(IdleTimeout) * 1000 < GETTICKCOUNT64())
    STOP();
}

// The waiting action, the override and the axe marks are cleared even when no edge is running; the
// result is then false. CurrentEdge is emptied before UPDATEUI so that the status line offers
// START again.
bool TEnvelopeTrainer::STOP() {
  ActionDue = 0;
  NextEdgeOverride = nullptr;
  CLEARAXEMARKS();
  if (!CurrentEdge) return false;
  const bool result = CurrentEdge->STOP();
  CurrentEdge = nullptr;
  AXE()->INVALIDATE();
  UPDATEUI();
  INVALIDATEINFOPANEL();
  return result;
}

// ------------------------------------------------------------ commands and links

bool TEnvelopeTrainer::DOCMD(const std::string& command) {
  // Commands starting with "manual:" count as handled even if they are malformed or there are no
  // presets, so they never reach the current edge.
  if (startsWith(command, "manual:")) {
    TXMLNode* presets = PRESETS();
    if (command.find(":preset=") != std::string::npos) {
      const std::string name = command.substr(command.find('=') + 1);
      if (!isPresetName(name)) {
        _WARNING("Manual preset command ignored: " + command);
        return true;
      }
      if (!presets) return true;
      TXMLNode* old = MANUALPRESET();
      presets->SETATTRIBUTE("preset", name);
      TXMLNode* selected = MANUALPRESET();
      // Choosing the preset already in use changes nothing worth saving. With Control held, the
      // values of the old preset are copied over the newly selected one.
      if (selected == old) return true;
      if (CTRLPRESSED() && selected && old) selected->COPYFROM(old);
      presets->PARENTSAVEFILE();
    } else if (command.find(":step@") != std::string::npos) {
      const std::string rest = command.substr(command.find('@') + 1);
      const size_t eq = rest.find('=');
      const std::string path = rest.substr(0, eq);
      const std::string step = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
      const size_t dot = path.find('.');
      const std::string preset = path.substr(0, dot);
      const std::string line = dot == std::string::npos ? std::string() : path.substr(dot + 1);
      TLine* target = line.empty() ? nullptr : FINDLINE(line);
      // The line must exist under exactly this name, because it becomes a node name in the
      // presets. The step is not checked; LOADMANUAL shows the first step if the stored one is
      // unknown.
      if (eq == std::string::npos || !isPresetName(preset) || !target || target->Name != line) {
        _WARNING("Manual step command ignored: " + command);
        return true;
      }
      if (!presets) return true;
      presets->FOCN(preset)->FOCN(line)->SETATTRIBUTE("step", step);
      presets->PARENTSAVEFILE();
    }
    return true;
  }
  std::string cmd = command;
  // A key press resets the idle clock even if nothing handles it. Apart from 27 and 32, the key
  // text itself goes on as the command.
  if (startsWith(cmd, "onkey=")) {
    LOGUSERINPUT();
    const std::string key = cmd.substr(6);
    if (key == "27" && CurrentEdge) {
      STOP();
      return true;
    }
    if (key == "32") {
      // Space belongs to the current edge while one is running and starts the trainer otherwise.
      if (CurrentEdge) {
        if (History) History->ACTIVITY("default", 60, false);
        return CurrentEdge->ONSPACE();
      }
      NEXTQUESTION();
      return true;
    }
    cmd = key;
  }
  if (cmd == "start" && !CurrentEdge) {
    NEXTQUESTION();
    return true;
  }
  if (cmd == "stop") {
    STOP();
    return true;
  }
  if (!CurrentEdge) return false;
  const bool done = CurrentEdge->DOCMD(cmd);
  // Only commands the edge recognised count as user input here.
  if (done) {
    LOGUSERINPUT();
    if (History) History->ACTIVITY("default", 60, false);
  }
  return done;
}

std::string TEnvelopeTrainer::HREF(const std::string& command) const {
  // Handles are counted from 1; the link reader wants at least three
  // characters before the "=", so short ones get leading zeros.
  return "envtrn:" + ZFILL(MYINSTANCE(), 3) + "=" + command;
}

std::string TEnvelopeTrainer::LINK(const std::string& command, const std::string& caption) const {
  return "<a href=\"" + HREF(command) + "\">" + caption + "</a>";
}

// Takes apart links built by HREF: "envtrn:007=start" gives the handle "007" and the command
// "start". Only the first "=" separates them, so a command such as "onkey=32" arrives whole. A
// handle that is not a trainer gives false, as does an exception, which is logged and goes no
// further.
bool ENVELOPETRAINERCMD(const std::string& link) {
  if (!startsWith(link, "envtrn:")) return false;
  try {
    const std::string rest = link.substr(link.find(':') + 1);
    const size_t eq = rest.find('=');
    // The handle takes at least three characters.
    if (eq == std::string::npos || eq < 3) return false;
    auto* trainer = dynamic_cast<TEnvelopeTrainer*>(STR2XMLNODE(rest.substr(0, eq)));
    if (!trainer) return false;
    return trainer->DOCMD(rest.substr(eq + 1));
  } catch (...) {
    _EXCEPT("ENVELOPETRAINERCMD");
    return false;
  }
}

// ------------------------------------------------------------ the screen

void TEnvelopeTrainer::ONLOADHV(std::vector<std::string>& lines) {
  if (CurrentEdge) {
    CurrentEdge->ONLOADHV(lines);
    lines.push_back("<p>" + LINK("stop", "STOP"));
  } else {
    // An empty open list reads as complete, yet START is still offered, because INTERNALNEXTEDGE
    // can then recycle edges for review.
    lines.push_back(OpenEdges.empty() ? "<p>Envelope Trainer complete."
                                      : "<p>Envelope Trainer ready.");
    lines.push_back("<p>" + LINK("start", "START"));
  }
}

void TEnvelopeTrainer::LOADHV() {
  if (!StatusViewer) return;
  std::vector<std::string> lines;
  ONLOADHV(lines);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  appxml::HVLOADFROMSTRING(StatusViewer, text);
}

void TEnvelopeTrainer::UPDATEUI() {
  if (GETMODE() == tmGuidelines) {
    if (GuideViewer) {
      if (InfoPanel) InfoPanel->SetVisible(false);
      GuideViewer->SetVisible(true);
      // The tag marks the guide page as loaded, so later refreshes do not load it again. It is set
      // before loading, so a missing page is warned about once and leaves the viewer with an empty
      // page.
      if (GuideViewer->Tag != 123) {
        GuideViewer->Tag = 123;
        TPageLines body;
        _S_PAGE_BODY(AdminCourseId, GuidePage, body, TTextFmtOptions());
        // A page that does not exist leaves fewer than two lines.
        if (body.size() < 2) {
          _WARNING("The guide page \"" + GuidePage + "\" of \"" + AdminCourseId + "\" is missing");
          body.clear();
        }
        std::string text = HTMLHEAD("");
        for (const TPageLine& line : body) text += line.Text + "\n";
        text += "</body></html>";
        appxml::HVLOADFROMSTRING(GuideViewer, text);
      }
    }
  } else {
    if (GuideViewer) GuideViewer->SetVisible(false);
    if (InfoPanel) InfoPanel->SetVisible(true);
  }
  UPDATEUI(0, 0);
}

// Refreshes the status line, axe and info panel before telling the listener. The version without
// arguments sends 0 for both values.
void TEnvelopeTrainer::UPDATEUI(int64_t code, int64_t value) {
  LOADHV();
  AXE()->INVALIDATE();
  INVALIDATEINFOPANEL();
  if (OnUpdateUI) OnUpdateUI(this, code, value);
}

void TEnvelopeTrainer::SETQUESTIONPLAYING(bool on) {
  if (CurrentEdge)
    CurrentEdge->SETQUESTIONPLAYING(on);
  else
    UPDATEUI(2124, 0);
}

// ------------------------------------------------------------ modes and presets

TXMLNode* TEnvelopeTrainer::OPTIONSNODE() {
  return AdminData ? AdminData->FOCN("options")->FOCN(MYID()) : nullptr;
}

// The stored letter's position in CTRAINERMODECODE is the mode's number, so the order of that
// string must match TTrainerMode. A missing, longer or unknown value means automatic.
TTrainerMode TEnvelopeTrainer::GETMODE() {
  TXMLNode* options = OPTIONSNODE();
  const std::string letter = options ? options->VAL("mode") : std::string();
  if (letter.size() != 1) return tmAutomatic;
  const char* found = std::strchr(CTRAINERMODECODE, letter[0]);
  // strchr also finds the terminating zero, so the character found is tested as well; otherwise a
  // zero letter would give a number past the last code.
  return found && *found ? static_cast<TTrainerMode>(found - CTRAINERMODECODE) : tmAutomatic;
}

void TEnvelopeTrainer::SETMODE(TTrainerMode mode) {
  TXMLNode* options = OPTIONSNODE();
  // This check must come before the mode is used as an index into the code string.
  if (mode < tmNone || mode > tmUnnamed) return;
  const std::string letter(1, CTRAINERMODECODE[mode]);
  // Saves and refreshes only on a real change. Without admin data nothing is stored, and GETMODE
  // goes on returning automatic.
  if (options && options->VAL("mode") != letter) {
    options->FOCN("mode")->SETVALUE(letter);
    options->PARENTSAVEFILE();
    UPDATEUI();
  }
  if (InfoPanel) {
    InfoPanel->HOVERCLEAR();
    InfoPanel->Invalidate();
  }
}

bool TEnvelopeTrainer::MANUALMODE() { return GETMODE() == tmManual; }

// Presets are kept per trainer, under its Name. An empty node gets the four presets in order, so
// p1 is the first child that MANUALPRESET falls back on.
TXMLNode* TEnvelopeTrainer::PRESETS() {
  if (!AdminData) return nullptr;
  TXMLNode* presets = AdminData->FOCN("presets")->FOCN(Name);
  if (presets->Count() == 0)
    for (const char* name : {"p1", "p2", "p3", "p4"}) presets->FOCN(name);
  return presets;
}

TXMLNode* TEnvelopeTrainer::MANUALPRESET() {
  TXMLNode* presets = PRESETS();
  if (!presets) return nullptr;
  std::string name = presets->GETATTRIBUTE("preset");
  if (name.empty()) name = "p1";
  // Only the four preset names become nodes; anything else in the file
  // selects the first preset.
  if (isPresetName(name)) return presets->FOCN(name);
  return presets->Count() > 0 ? presets->Items(0) : nullptr;
}

// The manual edge is created on first use and found by name from then on, so there is one per
// trainer.
TEdge* TEnvelopeTrainer::MANUALEDGE() {
  if (auto* edge = dynamic_cast<TEdge*>(FINDCHILD("e_manual"))) return edge;
  return dynamic_cast<TEdge*>(ADDNODE(CREATEEDGE("e_manual")));
}

// In manual mode the override is set anew for each question, so a changed preset takes effect at
// the next one. An edge matching the preset is preferred to the separate manual edge. In other
// modes only the manual edge is removed, so one set by FORCERUN stays.
void TEnvelopeTrainer::MANUALQUESTION() {
  if (MANUALMODE()) {
    NextEdgeOverride = EDGES()->FINDMANUALPRESET(MANUALPRESET());
    if (!NextEdgeOverride) NextEdgeOverride = MANUALEDGE();
  } else if (NextEdgeOverride && NextEdgeOverride == FINDCHILD("e_manual")) {
    NextEdgeOverride = nullptr;
  }
}

void TEnvelopeTrainer::LOADMANUAL(std::vector<std::string>& lines) {
  TXMLNode* preset = MANUALPRESET();
  const std::string presetName = preset ? preset->Name : std::string("p1");
  lines.push_back("<h1>" + GETTITLE() + " - " + _S("Manual mode") + "</h1>");
  lines.push_back("<table cellspacing=0 cellpadding=0>");
  TLines* all = LINES();
  for (int32_t n = 0; n < all->Count(); ++n) {
    TLine* line = all->GETLINE(n);
    if (!line || line->STEPCOUNT() == 0) continue;
    if (n > 0) lines.push_back("<tr height=20><td colspan=4 height=20></td></tr>");
    const std::string lineId = line->Name;
    TXMLNode* choice = preset ? preset->FINDCHILD(lineId) : nullptr;
    const std::string wanted = choice ? choice->GETATTRIBUTE("step") : std::string();
    TSteps* steps = line->STEPS();
    TStep* selected = nullptr;
    for (int32_t i = 0; i < steps->Count() && !selected; ++i)
      if (TStep* step = steps->GETSTEP(i); step && !wanted.empty() && step->Name == wanted)
        selected = step;
    // A missing or unknown choice is shown as the first step, but this is not written back to the
    // preset.
    if (!selected) selected = steps->FIRST();
    const bool inclusive = line->GETATTRIBUTE("inclusive") == "1";
    lines.push_back(
        "<tr valign=top style=\"font-size:120%; margin-top:0.4em; margin-bottom:0.8em;\">");
    lines.push_back("<td width=30></td>");
    lines.push_back("<td align=right><span style=\"color:#303030;\"><b>" + line->GETTITLE() +
                    "</b>:</td><td width=20></td>");
    lines.push_back("<td>");
    std::string row = line->GETATTRIBUTE("manual_prefix");
    bool beforeSelected = true;
    for (int32_t i = 0; i < steps->Count(); ++i) {
      TStep* step = steps->GETSTEP(i);
      if (!step) continue;
      if (i > 0) row += inclusive ? " + " : " &middot; ";
      std::string text = "&nbsp;" + step->GETTITLE() + "&nbsp;";
      if (step == selected) {
        row += kSelectedSpan + text + "</span>";
        beforeSelected = false;
        continue;
      }
      // On an inclusive line the steps before the selected one are shaded as included too. With A,
      // B and C and B selected, A is a shaded link, B is highlighted and C is a plain link.
      if (inclusive && beforeSelected)
        text = "<span style=\"background-color:#D0E0FF;\">" + text + "</span>";
      // This is the form TEnvelopeTrainer::DOCMD takes apart. The selected step gets no link.
      row += "<a href=\"manual:step@" + presetName + "." + lineId + "=" + step->Name + "\">" +
             text + "</a>";
    }
    lines.push_back(row);
    const std::string description = line->VAL("description");
    if (!description.empty()) lines.push_back("<br><font size=-1>" + description + "</font>");
    lines.push_back("</td></tr>");
  }
  lines.push_back("</table>");
  lines.push_back("<br><h1>" + _S("Presets") + "</h1>");
  lines.push_back("<table cellspacing=0 cellpadding=0><tr><td width=30></td><td>");
  std::string row;
  for (int32_t k = 1; k <= 4; ++k) {
    if (k > 1) row += " &middot; ";
    const std::string text = "&nbsp;Preset&nbsp;" + std::to_string(k) + "&nbsp;";
    if (presetName == "p" + std::to_string(k))
      row += kSelectedSpan + text + "</span>";
    else
      row += "<a href=\"manual:preset=p" + std::to_string(k) + "\">" + text + "</a>";
  }
  lines.push_back(row);
  lines.push_back("<p>&bull; " + _S("Click to select a manual preset."));
  lines.push_back("<br>&bull; " + _S("Control-click to copy current values to that preset."));
  lines.push_back("</td></tr>");
  lines.push_back("</table>");
}

// ------------------------------------------------------------ note input

void TEnvelopeTrainer::ONPITCHREC(int32_t event, int32_t value, const std::string& data) {
  switch (event) {
    case 4:
      // The low eight bits of the value become a one-character answer, so 60 is sent as the byte
      // 0x3C. A value of 0 still gives a string of length one.
      PROCESSANSWER(std::string(1, static_cast<char>(static_cast<uint8_t>(value))),
                    asMidiKeyboardFull);
      break;
    case 10: {
      // Read into a scratch node first: a text that does not parse leaves
      // the last state as it was.
      std::unique_ptr<TXMLNode> state = GETXMLNODE("midi_in");
      std::string error;
      if (!state->SETSOURCE(data, error)) {
        _WARNING("MIDI input state does not parse: " + error);
        break;
      }
      TXMLNode* midiIn = FOCN("midi_in");
      midiIn->COPYFROM(state.get());
      AXE()->UPDATEKEYSPRESSED(HEX2STR(midiIn->VAL("active")));
      break;
    }
    case 20:
      ONSETUP(value);
      break;
    default:
      break;
  }
}

// Acts only on the value 1: it climbs from the info panel through its parents and stops the
// nearest enclosing module, leaving any further out alone.
void TEnvelopeTrainer::ONSETUP(int32_t value) {
  if (value != 1 || !InfoPanel) return;
  for (TControl* c = InfoPanel->Parent(); c; c = c->Parent())
    if (auto* module = dynamic_cast<TCvnModule*>(c)) {
      module->STOP();
      return;
    }
}
