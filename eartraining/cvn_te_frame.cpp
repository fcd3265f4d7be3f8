/*
 * Connects an envelope trainer with its keyboard, guide viewer, info panel, sound clips and timer.
 * Key clicks, MIDI notes, messages and answer links all end in the trainer's PROCESSANSWER, with
 * notes passed as a single character. Text commands go through DOCMD, and changes come back to the
 * screen through UPDATEUI. The trainer may be absent, so the methods test for it before using it.
 * A timer that fires once a second drives the trainer and silences clips when a deadline has
 * passed.
 */
#include "eartraining/cvn_te_frame.h"

#include "audio/appbasspr.h"
#include "audio/cvn_input.h"
#include "data/cvn_global.h"
#include "eartraining/et_clip_player.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "ui/cvn_hv.h"

namespace {

constexpr TAnswerSource kLeftClick = static_cast<TAnswerSource>(3);   // "l"
constexpr TAnswerSource kOtherClick = static_cast<TAnswerSource>(4);  // "o"
constexpr TAnswerSource kMidiKey = static_cast<TAnswerSource>(5);     // "m"
constexpr TAnswerSource kMessage = static_cast<TAnswerSource>(6);     // "r"
constexpr TAnswerSource kLink = static_cast<TAnswerSource>(8);        // "h"

// The note number itself becomes the character code, so note 60 is sent as "<".
std::string noteChar(int64_t note) {
  return std::string(1, static_cast<char>(static_cast<uint8_t>(note)));
}

// Takes the primary monitor, else the first one listed, else 768.
int32_t screenHeight() {
  for (const TMonitor& m : platform::Monitors())
    if (m.Primary) return m.BoundsRect.Bottom - m.BoundsRect.Top;
  const std::vector<TMonitor> all = platform::Monitors();
  return all.empty() ? 768 : all[0].BoundsRect.Bottom - all[0].BoundsRect.Top;
}

// Gives null for a null object or another class, which the callbacks below turn into a neutral
// value or no action.
TVKeyboard2* asKeyboard(TObject* o) { return dynamic_cast<TVKeyboard2*>(o); }

}  // namespace

// These callbacks let the axe work the keyboard through a plain TObject pointer, without depending
// on the keyboard's class.
TAxeKeyboardOps TfrTrainingEnvelope::KEYBOARDOPS() {
  TAxeKeyboardOps ops;
  ops.Marks = [](TObject* k) { return asKeyboard(k) ? asKeyboard(k)->LastMarks2 : std::string(); };
  ops.SetMarks2 = [](TObject* k, const std::string& marks) {
    if (TVKeyboard2* kb = asKeyboard(k)) kb->SETMARKS2(marks);
  };
  ops.LowKey = [](TObject* k) { return asKeyboard(k) ? asKeyboard(k)->KeyLow : 0; };
  ops.HighKey = [](TObject* k) { return asKeyboard(k) ? asKeyboard(k)->KeyHigh : 0; };
  ops.Highlight = [](TObject* k, int32_t key, bool on) {
    if (TVKeyboard2* kb = asKeyboard(k)) kb->SETHIGHLIGHT(key, on);
  };
  ops.Repaint = [](TObject* k) {
    if (TVKeyboard2* kb = asKeyboard(k)) kb->Invalidate();
  };
  return ops;
}

TfrTrainingEnvelope::TfrTrainingEnvelope(TComponent* owner, TControl* parent, TrainerPtr trainer,
                                         TBassSynth2* synth, TVKeyboard2* keyboard,
                                         TfrNoteInput* noteInput)
    : TFrame(owner) {
  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
  // 1.
  SetParent(parent);
  SetAlign(alClient);
  SetVisible(true);
  SetName("EtFrame" + OBJ2STR(this));
  // 2.
  NoteInput = noteInput;
  // 3.
  HV = CREATEHV(
      this, this,
      [this](TObject* sender, const std::string& url, bool& handled) { HVCLICK(sender, url, handled); },
      nullptr);
  if (HV) {
    HV->SetMarginWidth(30);
    HV->SetVisible(false);
  }
  // 4.
  Keyboard = keyboard;
  // A keyboard is built only when the caller gives none. Only that one gets the click handler
  // here; a given keyboard keeps its own.
  if (!Keyboard) {
    Keyboard = new TVKeyboard2(this);
    Keyboard->SetParent(this);
    Keyboard->SetAlign(alTop);
    Keyboard->SetBounds(0, 0, Width(), screenHeight() / 5);
    Keyboard->SetVisible(true);
    Keyboard->Hover = true;
    Keyboard->SETKEYLOW(24);
    Keyboard->SETKEYHIGH(93);
    Keyboard->OnKeyDown = [this](TObject* sender, TMouseButton button, int32_t key) {
      ONVKEY(sender, button, key);
    };
  }
  // 5.
  Trainer = std::move(trainer);
  // Without a trainer the frame is left with just its keyboard, viewer and timer.
  if (!Trainer) return;
  Trainer->AXE()->SETKEYBOARD(Keyboard, KEYBOARDOPS());
  Trainer->GuideViewer = HV;
  Trainer->Synth = synth;
  Trainer->REBUILD(false);
  // 6.
  Trainer->OnEvent = [this](TEnvelopeTrainer* t, TTrainerEvent event, TObject* object) {
    ONTRAINEREVENT(t, event, object);
  };
  // 7.
  InfoPanel = Trainer->CREATEINFOPANEL(this);
  if (InfoPanel) {
    InfoPanel->SetAlign(alClient);
    InfoPanel->APPLYTHEME();
    InfoPanel->FlowLabelNick = true;
    ADDTHEMEDOBJECT(InfoPanel, true);
  }
  // 8.
  Trainer->UPDATEUI();
  // A handler that is already set is kept, and the call just above runs before this one is
  // attached.
  if (!Trainer->OnUpdateUI)
    Trainer->OnUpdateUI = [this](TObject* sender, int64_t code, int64_t value) {
      UPDATEUI(sender, code, value);
    };
}

// The timer is unhooked first so that no tick meets a half-destroyed frame. The panel leaves the
// theme list before the trainer that created it is released.
TfrTrainingEnvelope::~TfrTrainingEnvelope() {
  if (Timer1) Timer1->OnTimer = nullptr;
  if (InfoPanel) ADDTHEMEDOBJECT(InfoPanel, false);
  Trainer.reset();
  InfoPanel = nullptr;
}

bool TfrTrainingEnvelope::ACTIVE() { return Trainer && Trainer->CurrentEdge; }

bool TfrTrainingEnvelope::CANSTART() {
  if (!Trainer) return false;
  const TTrainerMode mode = Trainer->GETMODE();
  return mode == tmAutomatic || mode == tmManual;
}

// Refuses when an edge is already running, so a second start doesn't skip the current question.
bool TfrTrainingEnvelope::START() {
  if (!Trainer || Trainer->CurrentEdge) return false;
  SILENCECLIPS();
  Trainer->NEXTQUESTION();
  UPDATEUI(0, 0);
  return true;
}

bool TfrTrainingEnvelope::STOP() {
  if (!Trainer) return false;
  // Read before the trainer stops, because the cleanup and the return value depend on the state
  // until now.
  const bool wasRunning = Trainer->CurrentEdge != nullptr;
  Trainer->STOP();
  if (wasRunning) {
    if (NoteInput) NoteInput->STOP();
    SILENCECLIPS();
    if (Keyboard) Keyboard->CLEARMARKS();
    UPDATEUI(0, 0);
  }
  Trainer->INVALIDATE();
  if (InfoPanel) InfoPanel->Invalidate();
  return wasRunning;
}

// Offers the command to the trainer first, then to the general trainer commands, and handles its
// own last. False means that nobody knew it.
bool TfrTrainingEnvelope::DOCMD(const std::string& command) {
  if (!Trainer) return false;
  if (Trainer->DOCMD(command)) {
    UPDATEUI(0, 0);
    return true;
  }
  if (ENVELOPETRAINERCMD(command)) {
    UPDATEUI(0, 0);
    return true;
  }
  if (command == "reset") {
    Trainer->RESETHISTORY();
    UPDATEUI(0, 0);
    return true;
  }
  if (command == "start") {
    START();
    return true;
  }
  if (command == "stop") {
    STOP();
    return true;
  }
  if (command.find("cmd:answer") != std::string::npos) {
    // "cmd:answer=abc" answers "abc". Without "=" the whole command is the answer, and either is
    // cut to 100 characters.
    const size_t eq = command.find('=');
    const std::string answer =
        (eq == std::string::npos ? command : command.substr(eq + 1)).substr(0, 100);
    Trainer->PROCESSANSWER(answer, kLink);
    Trainer->NEXTQUESTION();
    // The deadline is checked only by the timer, so the clips stop at the first tick after the 300
    // ms and not exactly then.
    SilenceDeadline = GETTICKCOUNT64() + 300;
    UPDATEUI(0, 0);
    return true;
  }
  return false;
}

void TfrTrainingEnvelope::HVCLICK(TObject*, const std::string& url, bool& handled) {
  // Each click is reported as handled, even if DOCMD doesn't know the url.
  handled = true;
  DOCMD(url);
}

void TfrTrainingEnvelope::UPDATEUI(TObject*, int64_t code, int64_t value) {
  if (Trainer) {
    Trainer->INVALIDATE();
    Trainer->LOADHV();
  }
  // The frame reports itself as the sender, not the object that called it.
  if (OnUpdateUI) OnUpdateUI(this, static_cast<int32_t>(code), value);
}

void TfrTrainingEnvelope::ONVKEY(TObject*, TMouseButton button, int32_t key) {
  if (key <= 12 || !Trainer) return;
  // Earlier clips are silenced so that the clicked note sounds alone.
  SILENCECLIPS();
  PLAYCLIP(key);
  Trainer->PROCESSANSWER(noteChar(key), button == mbLeft ? kLeftClick : kOtherClick);
}

// Note-on plays and answers, note-off only silences. Values up to 9 are dropped before anything is
// logged.
void TfrTrainingEnvelope::ONPITCHREC(int32_t event, int32_t value, const std::string& text) {
  if (value <= 9) return;
  _DEBUG("OnPitchRec Event=" + std::to_string(event) + " Data=" + std::to_string(value));
  if (event == PR_EVENT_MIDI_ON) {
    _DEBUG("MIDI ON " + std::to_string(value));
    PLAYCLIP(value);
    if (Trainer) Trainer->PROCESSANSWER(noteChar(value), kMidiKey);
  } else if (event == PR_EVENT_MIDI_OFF) {
    SILENCECLIP(value);
    _DEBUG("MIDI OFF " + std::to_string(value));
  } else {
    _DEBUG("Unhandled MIDI event", event, value);
  }
  std::string clean = text;
  for (char& ch : clean)
    if (static_cast<uint8_t>(ch) < 32) ch = ' ';
  _DEBUG(PITCHRECEVENTNAME(event) + " " + std::to_string(value) + " " + clean);
}

// Code 4 plays the note and answers with it, code 6 silences it, and other codes do nothing.
void TfrTrainingEnvelope::LMUSER(int64_t code, int64_t value) {
  if (value <= 0) return;
  if (code == 4) {
    PLAYCLIP(static_cast<int32_t>(value));
    if (Trainer) Trainer->PROCESSANSWER(noteChar(value), kMessage);
  } else if (code == 6) {
    SILENCECLIP(static_cast<int32_t>(value));
  }
}

void TfrTrainingEnvelope::Timer1Timer(TObject*) {
  // 1.
  if (APPCLOSING(false)) {
    if (Timer1) Timer1->SetEnabled(false);
    return;
  }
  // 2. A pumped message loop cannot run it again meanwhile.
  TNotifyEvent handler;
  if (Timer1) {
    // The handler is kept in a local variable for the length of the tick. It is cleared explicitly
    // because a moved-from function needn't be empty.
    handler = std::move(Timer1->OnTimer);
    Timer1->OnTimer = nullptr;
  }
  // 3.
  if (SilenceDeadline != 0 && GETTICKCOUNT64() > SilenceDeadline) {
    SilenceDeadline = 0;
    SILENCECLIPS();
    if (Trainer) Trainer->INVALIDATE();
  }
  // 4.
  if (Trainer) Trainer->TICK();
  // 5.
  if (Timer1 && handler) Timer1->OnTimer = std::move(handler);
}
