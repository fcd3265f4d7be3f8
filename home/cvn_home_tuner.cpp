/*
 * Sets the tuning offset and plays reference notes to tune by. The mode buttons and track bars
 * report to ONTUNINGCHANGE, which stores the values in CVNADMIN, has them applied and lets
 * UPDATEUI recompute the captions. A key press fills Queue and sets NextNoteTime, and Timer1 then
 * ends each note and starts the next until the queue is empty; the A4 button sounds its note
 * without the timer. Both call STOP first, which ends whatever was sounding. FLoading is raised
 * while code sets the controls, so that their events are not taken for the user's input.
 */
#include "home/cvn_home_tuner.h"

#include <algorithm>

#include <cmath>

#include "audio/appbassmidi.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_admin.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_spin5.h"
#include "ui/cvn_utils.h"

namespace {

constexpr int32_t kChannel = 15;
constexpr int32_t kVelocity = 80;
// The MIDI number of the A at 440 Hz in standard tuning.
constexpr int32_t kA4 = 69;
constexpr int64_t kNoteMs = 5000;
// Shorter than kNoteMs, so the mark goes out 600 ms before the note ends and a repeat of the same
// key shows as a new mark.
constexpr int64_t kMarkMs = 4400;
constexpr int32_t kMarkRed = 6;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kBlack = 0x000000;

// A semitone, ten cents and one cent as frequency factors.
constexpr long double kSemitone = 1.059463094L;
// These are 2^(10/1200) and 2^(1/1200), rounded to nine decimals.
constexpr long double kTenCents = 1.005792941L;
constexpr long double kCent = 1.000577789L;

// The number of a stored option that holds one; def otherwise.
int32_t optionNumber(const std::string& name, int32_t def) {
  if (!CVNADMIN || !CVNADMIN->FUserLocal) return def;
  int32_t value = 0;
  return TRYSTRTOINT32(CVNADMIN->FUserLocal->GETOPTION(name), value) ? value : def;
}

std::string optionText(const std::string& name) {
  if (!CVNADMIN || !CVNADMIN->FUserLocal) return std::string();
  return CVNADMIN->FUserLocal->GETOPTION(name);
}

void setOption(const std::string& name, const std::string& value) {
  if (!CVNADMIN || !CVNADMIN->FUserLocal) return;
  CVNADMIN->FUserLocal->SETOPTION(name, value);
  // Saved at once, so the option does not depend on a later save.
  CVNADMIN->FUserLocal->SAVE("\t");
}

// "+" before a positive position.
std::string signedText(int32_t n) { return n > 0 ? "+" + std::to_string(n) : std::to_string(n); }

// The template with its "%s" replaced by text.
std::string formatted(const std::string& pattern, const std::string& text) {
  std::string out = pattern;
  // Plain replacement of the first "%s" instead of a printf call: a translation without the
  // placeholder, or with other percent signs, passes through unchanged.
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

void setLabel(TLabel* label, const std::string& text) {
  if (label->Caption() != text) label->SetCaption(text);
}

}  // namespace

TCvnHomeTuner* TCvnHomeTuner::CREATE2(TComponent* owner) {
  return TCvnFrame::CREATE<TCvnHomeTuner>(owner);
}

TCvnHomeTuner::TCvnHomeTuner(TComponent* owner) : TCvnModule(owner) {}

TCvnHomeTuner::~TCvnHomeTuner() = default;

// ------------------------------------------------------------ the form

void TCvnHomeTuner::BUILDFORM() {
  auto label = [](TControl* parent, const std::string& caption, int32_t x, int32_t y, int32_t w) {
    auto* l = new TLabel(parent);
    l->SetParent(parent);
    l->SetBounds(x, y, w, 22);
    l->SetCaption(caption);
    return l;
  };
  auto button = [](TControl* parent, const std::string& caption, int32_t x, int32_t y,
                   int32_t w) {
    auto* b = new TButton(parent);
    b->SetParent(parent);
    b->SetBounds(x, y, w, 30);
    b->SetCaption(caption);
    return b;
  };
  auto trackBar = [](TControl* parent, int32_t low, int32_t high, int32_t x, int32_t y) {
    auto* t = new TTrackBar(parent);
    t->SetParent(parent);
    t->SetBounds(x, y, 330, 30);
    t->SetRange(low, high);
    t->SetPageSize(1);
    t->SetPosition(0);
    return t;
  };
  // One handler serves both mode buttons and both track bars; it tells them apart by the sender.
  auto change = [this](TObject* sender) { ONTUNINGCHANGE(sender); };

  gbTuningSettings = new TGroupBox(this);
  gbTuningSettings->SetParent(this);
  gbTuningSettings->SetBounds(0, 0, 760, 190);
  gbTuningSettings->SetAlign(alTop);

  cbxTunerModeCP = new TRadioButton(gbTuningSettings);
  cbxTunerModeCP->SetParent(gbTuningSettings);
  cbxTunerModeCP->SetBounds(16, 30, 300, 24);
  // Checked before the handlers are attached. An event at this point would reach UPDATEUI, which
  // uses labels and track bars that do not exist yet.
  cbxTunerModeCP->SetChecked(true);
  cbxTunerModeUser = new TRadioButton(gbTuningSettings);
  cbxTunerModeUser->SetParent(gbTuningSettings);
  cbxTunerModeUser->SetBounds(16, 58, 300, 24);
  cbxTunerModeCP->OnClick = change;
  cbxTunerModeUser->OnClick = change;

  lbSemitonesTitle = label(gbTuningSettings, "", 16, 100, 100);
  // With the cents bar below, the offset reaches 550 cents either way.
  tbSemitones = trackBar(gbTuningSettings, -5, 5, 120, 96);
  tbSemitones->OnChange = change;
  lbSemitonesValue = label(gbTuningSettings, "0", 460, 100, 50);
  lbCentsTitle = label(gbTuningSettings, "", 16, 142, 100);
  tbCents = trackBar(gbTuningSettings, -50, 50, 120, 138);
  tbCents->SetFrequency(10);
  tbCents->OnChange = change;
  lbCentsValue = label(gbTuningSettings, "0", 460, 142, 50);
  // Their colours say whether the offset applies; the colour scheme leaves
  // them alone.
  for (TLabel* l : {lbSemitonesTitle, lbSemitonesValue, lbCentsTitle, lbCentsValue})
    IGNORECOLORSCHEME(l, 2);

  btnA4 = button(gbTuningSettings, "440 Hz", 540, 30, 180);
  btnA4->OnClick = [this](TObject* sender) { BTNA4CLICK(sender); };
  btnUtStop = button(gbTuningSettings, "", 540, 70, 180);
  btnUtStop->OnClick = [this](TObject* sender) { BTNUTSTOPCLICK(sender); };

  // Below the settings: aligned controls stack in the order they are placed.
  gbTuningHelper = new TGroupBox(this);
  gbTuningHelper->SetParent(this);
  gbTuningHelper->SetBounds(0, 190, 760, 210);
  gbTuningHelper->SetAlign(alTop);

  Panel5 = new TPanel(gbTuningHelper);
  Panel5->SetParent(gbTuningHelper);
  Panel5->SetBounds(12, 28, 736, 110);
  Panel5->SetBevelOuter(TPanelBevel::bvNone);

  AutoRep = new TNumberSpinner(gbTuningHelper);
  AutoRep->SetParent(gbTuningHelper);
  AutoRep->SetBounds(240, 150, 280, 30);
  AutoRep->SETNUMBERMIN(0);
  AutoRep->SETNUMBERMAX(10);
  AutoRep->OnChange = [this](TObject* sender) { AUTOREPCHANGE(sender); };

  btnTunerStopRound = button(gbTuningHelper, "", 640, 150, 100);
  btnTunerStopRound->OnClick = [this](TObject* sender) { BTNTUNERSTOPROUNDCLICK(sender); };

  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  // The timer only polls; when a note is due is decided by the tick count. A note can therefore
  // start roughly 55 ms after its time.
  Timer1->SetInterval(55);
  Timer1->OnTimer = [this](TObject* sender) { TIMER1TIMER(sender); };
  CAPTIONS();
}

void TCvnHomeTuner::CAPTIONS() {
  gbTuningSettings->SetCaption(_S("Tuning Settings"));
  cbxTunerModeCP->SetCaption(_S("Concert Pitch: 440 Hz"));
  lbSemitonesTitle->SetCaption(_S("Semitones"));
  lbCentsTitle->SetCaption(_S("Cents"));
  btnUtStop->SetCaption(_S("Stop"));
  gbTuningHelper->SetCaption(_S("Tuning Helper"));
  // The leading blank stays outside the translated words.
  AutoRep->SetCaption(" " + _S("Repeat notes {1} times"));
  btnTunerStopRound->SetCaption(_S("Stop"));
  // Kept with its "%s", which UPDATEUI fills with the frequency. After a language change UPDATEUI
  // must therefore follow CAPTIONS, as in ONLANGUAGE.
  UserCaptionTemplate = _S("Custom: %s Hz");
}

void TCvnHomeTuner::ONLANGUAGE() {
  CAPTIONS();
  UPDATEUI();
  TCvnModule::ONLANGUAGE();
}

void TCvnHomeTuner::MAKEKEYBOARD() {
  TControl* made = CREATEVK(Panel5, 21, 100);
  // The cast gives null both when the base made nothing and when it made another kind of control;
  // either way the page makes its own keyboard below.
  Keyboard = dynamic_cast<TVKeyboard2*>(made);
  if (!Keyboard) {
    // The page base hosts no keyboard of its own: the page makes it.
    Keyboard = new TVKeyboard2(Panel5);
    Keyboard->SetParent(Panel5);
    Keyboard->SetAlign(alClient);
    Keyboard->SETKEYLOW(21);
    Keyboard->SETKEYHIGH(100);
    Keyboard->SetVisible(true);
    // The handlers keep the page's handle instead of a pointer and look the page up at each event,
    // so an event that finds no page is dropped.
    const uint64_t self = Handle();
    auto alive = [self]() { return dynamic_cast<TCvnHomeTuner*>(TObject::FromHandle(self)); };
    Keyboard->OnKeyDown = [alive](TObject* sender, TMouseButton button, int32_t key) {
      if (TCvnHomeTuner* page = alive()) {
        TOwnCall call(page);
        page->ONVKEY(sender, button, key);
      }
    };
    Keyboard->OnKeyOver = [alive](TObject* sender, TMouseButton button, int32_t key) {
      if (TCvnHomeTuner* page = alive()) page->ONVKEYOVER(sender, button, key);
    };
    // The inherited pointer is set too, so that the base works with the same keyboard.
    FKeyboard = Keyboard;
  }
  Keyboard->Hover = true;
}

// ------------------------------------------------------------ page hooks

void TCvnHomeTuner::ONCREATE() {
  BUILDFORM();
  MAKEKEYBOARD();
  CREATEMYHV();
  FHV->SetAlign(alClient);
  // The view fills the page behind the two areas.
  gbTuningSettings->BringToFront();
  gbTuningHelper->BringToFront();
  AutoRep->SETCANDISABLE(true);
  // Without this, moving the semitones bar would run ONTUNINGCHANGE, which also stores the mode.
  // The concert button is still checked from BUILDFORM, so a stored custom mode would be
  // overwritten before it is read below.
  ++FLoading;
  if (CVNADMIN) {
    tbSemitones->SetPosition(CVNADMIN->GETTUNINGSEMITONES());
    tbCents->SetPosition(CVNADMIN->GETTUNINGCENT());
    const bool concert = CVNADMIN->GETTUNINGCONCERTPITCH();
    cbxTunerModeCP->SetChecked(concert);
    cbxTunerModeUser->SetChecked(!concert);
  }
  UPDATEUI();
  // Repeating is on only if "1" is stored; a missing option leaves it off.
  AutoRep->SETDISABLED(optionText("TuningRep") != "1");
  const int32_t reps = optionNumber("TuningReps", 0);
  // A missing count, 0 or 1 shows as 3, so that switching the repeats on does repeat.
  AutoRep->SETNUMBER(reps > 1 ? reps : 3);
  --FLoading;
  TCvnModule::ONCREATE();
}

void TCvnHomeTuner::ONDESTROY() {
  // Takes back the setting made in BUILDFORM while the labels still exist; the null test covers a
  // page whose form was never built.
  for (TLabel* l : {lbSemitonesTitle, lbSemitonesValue, lbCentsTitle, lbCentsValue})
    if (l) IGNORECOLORSCHEME(l, 0);
  TCvnModule::ONDESTROY();
}

void TCvnHomeTuner::ONACTIVATE() {
  TCvnModule::ONACTIVATE();
  // The text size may have changed while another page showed.
  ONRESIZED();
}

void TCvnHomeTuner::FITCAPTIONS() {
  // A resize may come before BUILDFORM has made the controls.
  if (!lbSemitonesTitle || !lbCentsTitle || !tbSemitones || !tbCents || !btnA4) return;
  // The titles' column takes the wider title in its language and text size;
  // the track bars, their values and the buttons move along with it.
  constexpr int32_t kLeft = 16, kGap = 8;
  // With titles up to 92 wide the column stays at 100, the bars at 120, the values at 460 and the
  // buttons at 540, as BUILDFORM places them. A title 130 wide makes the column 138, the bars
  // start at 158, the values at 498, and the buttons move to at least 568.
  const int32_t titles = std::max({100, lbSemitonesTitle->TextWidth(lbSemitonesTitle->Caption()) + kGap,
                                   lbCentsTitle->TextWidth(lbCentsTitle->Caption()) + kGap});
  const int32_t bars = kLeft + titles + 4;
  for (TLabel* l : {lbSemitonesTitle, lbCentsTitle}) l->SetWidth(titles);
  for (TTrackBar* t : {tbSemitones, tbCents}) t->SetLeft(bars);
  const int32_t values = bars + tbSemitones->Width() + 10;
  // Measured on a fixed sample instead of the current value, so the columns do not shift while a
  // track bar moves.
  const int32_t valueWidth =
      std::max({50, lbSemitonesValue->TextWidth("+50") + kGap, lbCentsValue->TextWidth("+50") + kGap});
  for (TLabel* l : {lbSemitonesValue, lbCentsValue}) {
    l->SetLeft(values);
    l->SetWidth(valueWidth);
  }
  int32_t right = values + valueWidth;
  for (TRadioButton* r : {cbxTunerModeCP, cbxTunerModeUser}) {
    // The custom button's caption contains the frequency, so its width can change with the offset.
    // 300 is the least width.
    r->SetWidth(std::max(300, r->PreferredWidth()));
    right = std::max(right, r->Left() + r->Width());
  }
  for (TButton* b : {btnA4, btnUtStop}) b->SetLeft(std::max(540, right + 20));
}

void TCvnHomeTuner::ONRESIZED() {
  TCvnModule::ONRESIZED();
  FITCAPTIONS();
  if (!AutoRep || !gbTuningHelper) return;
  // For a box 760 wide and a spinner 280 wide this gives 240, and the Stop button stays at 640.
  AutoRep->SetLeft((gbTuningHelper->Width() - AutoRep->Width()) / 2);
  // The round's Stop button keeps its place beside the spinner, never on it.
  if (btnTunerStopRound)
    btnTunerStopRound->SetLeft(std::max(640, AutoRep->Left() + AutoRep->Width() + 8));
}

bool TCvnHomeTuner::STOP() {
  bool was = false;
  if (THESYNTH) {
    // Read before the stop, which ends the playing.
    was = THESYNTH->Playing;
    THESYNTH->STOP();
  }
  // Also runs without a synthesiser, so the queue, the timer and the marks are cleared in any
  // case.
  STOPROUND();
  SHOWTUNERNOTES();
  return was;
}

void TCvnHomeTuner::ONVKEY(TObject*, TMouseButton, int32_t key) {
  // A press beside the keys reports no note.
  if (key < 1 || key > 127) return;
  // Must come before the queue is filled, since STOPROUND empties it and switches the timer off.
  STOP();
  if (THESYNTH) THESYNTH->START(false, false, 10000);
  SETPATCH();
  // The first note is always queued and the repeats fill up to the spinner's number: 3 gives three
  // entries, while 0, 1 or a disabled spinner gives one.
  Queue.assign(1, uint8_t(key));
  if (!AutoRep->Disabled())
    while (int32_t(Queue.size()) < AutoRep->Number()) Queue.push_back(uint8_t(key));
  // Not zero, which would mean no note due, but long past, so the timer's next tick plays the
  // first note.
  NextNoteTime = 1;
  Timer1->SetEnabled(true);
  SHOWTUNERNOTES();
}

// ------------------------------------------------------------ the form's events

void TCvnHomeTuner::ONTUNINGCHANGE(TObject* sender) {
  // A call without a sender is a direct request by code and goes through even while loading.
  if (ISLOADING() && sender) return;
  if (CVNADMIN) {
    if (sender == tbSemitones) CVNADMIN->SETTUNINGSEMITONES(tbSemitones->Position());
    if (sender == tbCents) CVNADMIN->SETTUNINGCENT(tbCents->Position());
    // Stored whichever control reported, so the mode always matches the button.
    CVNADMIN->SETTUNINGCONCERTPITCH(cbxTunerModeCP->Checked());
  }
  // A cents change lets the sound go on, so that the change is heard.
  if (sender == tbSemitones || sender == cbxTunerModeCP || sender == cbxTunerModeUser || !sender)
    STOP();
  // Comes after the new values are stored, because APPLYTUNING is handed none.
  if (CVNADMIN) CVNADMIN->APPLYTUNING();
  UPDATEUI();
}

void TCvnHomeTuner::AUTOREPCHANGE(TObject*) {
  // In ONCREATE the spinner is enabled or disabled before "TuningReps" is read; an event from that
  // could otherwise store the spinner's initial number over the saved one.
  if (ISLOADING()) return;
  setOption("TuningRep", AutoRep->Disabled() ? "0" : "1");
  setOption("TuningReps", std::to_string(AutoRep->Number()));
}

void TCvnHomeTuner::BTNA4CLICK(TObject*) {
  STOP();
  Queue.clear();
  // Set after STOP, which resets it. NextNoteTime stays 0 and the timer stays off, so A4 sounds
  // until the next STOP.
  CurrentNote = kA4;
  if (THESYNTH) {
    THESYNTH->STOP();
    THESYNTH->START(false, false, 10000);
    // After the restart: what the stream got before it is dropped.
    SETPATCH();
    cursorNow();
    THESYNTH->NOTE(kChannel, kA4, kVelocity);
    THESYNTH->FLUSH();
  }
  SHOWTUNERNOTES();
}

void TCvnHomeTuner::BTNUTSTOPCLICK(TObject*) { STOP(); }

void TCvnHomeTuner::BTNTUNERSTOPROUNDCLICK(TObject*) { STOP(); }

void TCvnHomeTuner::TIMER1TIMER(TObject*) {
  const int64_t now = GETTICKCOUNT64();
  // Handled before the early return below, as the mark expires while the next note is not yet due.
  if (MarkClearTime != 0 && now >= MarkClearTime) {
    MarkClearTime = 0;
    if (Keyboard) Keyboard->CLEARMARKS();
  }
  if (NextNoteTime == 0 || NextNoteTime > now) return;
  NextNoteTime = 0;
  // Ends the previous note: a note with velocity 0 is MIDI's note-off. It must happen before
  // CurrentNote is overwritten, or the old key would be lost and go on sounding.
  if (CurrentNote != 0 && THESYNTH) {
    cursorNow();
    THESYNTH->NOTE(kChannel, CurrentNote, 0);
    THESYNTH->FLUSH();
  }
  CurrentNote = 0;
  // The tick after the last note ends here with NextNoteTime at 0. Three repeats start at about 0,
  // 5 and 10 seconds, and the tick at 15 seconds ends the last one.
  if (Queue.empty()) return;
  CurrentNote = Queue.front();
  Queue.pop_front();
  if (THESYNTH) {
    cursorNow();
    THESYNTH->NOTE(kChannel, CurrentNote, kVelocity);
    THESYNTH->FLUSH();
  }
  if (Keyboard) {
    Keyboard->SETMARK(CurrentNote, kMarkRed);
    Keyboard->Invalidate();
  }
  // Counted from this tick, not from the time the note was due, so a late tick delays the
  // following notes instead of shortening this one.
  NextNoteTime = now + kNoteMs;
  MarkClearTime = now + kMarkMs;
}

// ------------------------------------------------------------ the rest

void TCvnHomeTuner::STOPROUND() {
  NextNoteTime = 0;
  MarkClearTime = 0;
  if (Timer1) Timer1->SetEnabled(false);
  // Queue and NextNoteTime are cleared together, so no tick can start another note of the old
  // round.
  Queue.clear();
  if (THESYNTH) {
    cursorNow();
    THESYNTH->SILENCE(kChannel, 0, 0);
  }
  if (CurrentNote != 0) {
    if (Keyboard) Keyboard->CLEARMARKS();
    CurrentNote = 0;
  }
  // Sends the silence queued above.
  if (THESYNTH) THESYNTH->FLUSH();
}

void TCvnHomeTuner::SETPATCH() {
  if (!THESYNTH) return;
  THESYNTH->PATCH(kChannel, 0);
  THESYNTH->VOL100(kChannel, 90);
  THESYNTH->FLUSH();
}

void TCvnHomeTuner::SHOWTUNERNOTES() {
  // Only clears marks; the timer sets one when a note of the round starts.
  if (Keyboard) Keyboard->CLEARMARKS();
}

std::string TCvnHomeTuner::A4TEXT(int32_t semitones, int32_t cents) {
  // The offset in cents, worked off in steps of 100, 10 and 1. For -1 semitone and +50 cents it is
  // -50: one semitone down gives 415.30 Hz with 50 left, and five steps of ten cents lead to
  // "427.47".
  int32_t total = semitones * 100 + cents;
  double f = 440.0;
  // Each step multiplies in long double and rounds to double, so the order and number of steps are
  // part of the result.
  auto step = [&f](long double factor, bool divide) {
    f = double(divide ? (long double)f / factor : (long double)f * factor);
  };
  // Leaves a total from 0 to 99, so the finer steps below only need to go up.
  while (total < 0) {
    step(kSemitone, true);
    total += 100;
  }
  while (total >= 100) {
    step(kSemitone, false);
    total -= 100;
  }
  while (total > 9) {
    step(kTenCents, false);
    total -= 10;
  }
  while (total > 0) {
    step(kCent, false);
    total -= 1;
  }
  // Nearest, ties to the even neighbour.
  const auto hundredths = int64_t(std::nearbyint((long double)f * 100));
  std::string digits = std::to_string(hundredths);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  // "42747" becomes "427.47"; the padding above ensures a digit before the point.
  digits.insert(digits.size() - 2, ".");
  return digits;
}

void TCvnHomeTuner::UPDATEUI() {
  const bool concert = cbxTunerModeCP->Checked();
  const TColor colour = concert ? kSilver : kBlack;
  // The labels are switched off with their track bars: silver is how they
  // say so, and an inactive control is not asked to read at text contrast.
  for (TLabel* l : {lbSemitonesTitle, lbCentsTitle, lbSemitonesValue, lbCentsValue}) {
    l->Font().SetColor(colour);
    l->SetEnabled(!concert);
  }
  tbSemitones->SetEnabled(!concert);
  tbCents->SetEnabled(!concert);
  setLabel(lbSemitonesValue, signedText(tbSemitones->Position()));
  setLabel(lbCentsValue, signedText(tbCents->Position()));
  const int32_t total = tbSemitones->Position() * 100 + tbCents->Position();
  const std::string a4 = A4TEXT(tbSemitones->Position(), tbCents->Position());
  // Keeps an event raised by the new caption from being taken as a click on the mode button.
  ++FLoading;
  cbxTunerModeUser->SetCaption(formatted(UserCaptionTemplate, a4));
  --FLoading;
  // In concert mode the button says 440 Hz whatever the track bars hold, while the custom caption
  // above goes on showing their frequency.
  btnA4->SetCaption(concert || total == 0 ? "440 Hz" : a4 + " Hz");
  // The new captions may need other widths, so the columns are placed again.
  ONRESIZED();
}

void TCvnHomeTuner::cursorNow() {
  // Called before notes and silence are queued, so that they take effect at the present position
  // of the stream and not where the cursor last stood.
  if (THESYNTH) THESYNTH->QSTART(THESYNTH->GETTICK(0), 0, 0);
}
