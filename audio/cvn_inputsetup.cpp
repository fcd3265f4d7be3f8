// The input set-up window (see cvn_input.h).
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/appbassmidi.h"
#include "audio/cvn_input.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "instruments/appmusic.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/sound/sound_record.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"

namespace {

// Handles the waiting events for about ms milliseconds.
void PROCESSFOR(int32_t ms, int32_t step) {
  // The steady clock keeps the wait right if the system time is changed. The events handled here
  // can call back into this form, so callers guard themselves with Loading or KeyTag. A slow event
  // handler makes the wait longer than ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
  }
}

void SAVECONFIG() {
  // Does nothing while there is no configuration object.
  if (CVNINIT) CVNINIT->SAVE("\t");
}

// A control of class T on parent, in r.
template <class T>
T* PLACED(TComponent* owner, TControl* parent, TRect r) {
  // r holds edges while SetBounds takes a width and a height: {612, 32, 812, 62} gives a control
  // of 200 by 30.
  auto* c = new T(owner);
  c->SetParent(parent);
  c->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  return c;
}

TLabel* NEWLABEL(TComponent* owner, TControl* parent, const std::string& caption, TRect r) {
  auto* l = PLACED<TLabel>(owner, parent, r);
  l->SetCaption(caption);
  return l;
}

TButton* NEWBUTTON(TComponent* owner, TControl* parent, const std::string& caption, TRect r) {
  auto* b = PLACED<TButton>(owner, parent, r);
  b->SetCaption(caption);
  return b;
}

}  // namespace

TfmInputSetup::TfmInputSetup() : TForm(nullptr) {
  SetCaption(_S("CVN Input"));
  SetPosition(poMainFormCenter);
  SetBounds(Left(), Top(), 832, 405);
  // While this is above 0, APPLYMOUSEOVER ignores the track bar's own changes and TIMER1TIMER does
  // nothing, so building the controls can't store a setting.
  Loading = 1;  // until FORMCREATE has run

  pnBottom = new TPanel(this);
  pnBottom->SetParent(this);
  pnBottom->SetAlign(alBottom);
  pnBottom->SetHeight(44);
  Button1 = NEWBUTTON(this, pnBottom, _S("Close"), TRect{832 - 110, 8, 832 - 10, 36});
  Button1->OnClick = [this](TObject*) {
    // Ends a wait still running in TESTKEY before the window goes.
    FORMCLOSEQUERY();
    Hide();
  };

  PC = new TPageControl(this);
  PC->SetParent(this);
  PC->SetAlign(alClient);
  tsLine = new TTabSheet(this, PC);
  // The tabs' and the title's blanks stay outside the translated words.
  tsLine->SetCaption("  " + _S("Mic / Line in devices") + "  ");
  tsMIDI = new TTabSheet(this, PC);
  tsMIDI->SetCaption(" " + _S("MIDI-IN devices"));
  tsMouse = new TTabSheet(this, PC);
  tsMouse->SetCaption(_S("Mouse-over-key automation"));

  lbTitle = NEWLABEL(this, tsLine, " " + _S("Waveform input sources"), TRect{8, 8, 600, 28});
  lbLine = PLACED<TListBox>(this, tsLine, TRect{8, 32, 600, 290});
  btnUseLine = NEWBUTTON(this, tsLine, _S("Use selected"), TRect{612, 32, 812, 62});
  btnASIO1 = NEWBUTTON(this, tsLine, _S("Reload"), TRect{612, 70, 812, 100});
  btnASIO = NEWBUTTON(this, tsLine, "ASIO", TRect{612, 108, 812, 138});
  btnASIO->SetVisible(false);  // never shown
  lbPreferredLine = NEWLABEL(this, tsLine, "", TRect{612, 146, 812, 166});
  btnUseLine->OnClick = [this](TObject*) { BTNUSELINECLICK(); };
  btnASIO1->OnClick = [this](TObject*) { LOADLINE(); };
  lbLine->OnClick = [this](TObject*) { LISTCLICK(lbLine); };

  lbTitleMidi = NEWLABEL(this, tsMIDI, _S("MIDI-IN device(s) detected"), TRect{8, 8, 600, 28});
  lbMIDI = PLACED<TListBox>(this, tsMIDI, TRect{8, 32, 600, 290});
  btnUseMIDI = NEWBUTTON(this, tsMIDI, _S("Use selected"), TRect{612, 32, 812, 62});
  lbPreferredMidi = NEWLABEL(this, tsMIDI, "", TRect{612, 70, 812, 90});
  btnUseMIDI->OnClick = [this](TObject*) { BTNUSEMIDICLICK(); };
  lbMIDI->OnClick = [this](TObject*) { LISTCLICK(lbMIDI); };

  tbMouseOverPlay = PLACED<TTrackBar>(this, tsMouse, TRect{8, 8, 308, 40});
  // The positions are the indexes of the names in APPLYMOUSEOVER; a wider range needs more names
  // there.
  tbMouseOverPlay->SetRange(0, 3);
  tbMouseOverPlay->OnChange = [this](TObject* s) { APPLYMOUSEOVER(s); };
  lbMouseOverPlay = NEWLABEL(this, tsMouse, "", TRect{316, 12, 600, 32});
  stMouseRest = PLACED<TStaticText>(this, tsMouse, TRect{8, 48, 808, 96});
  lbKey = NEWLABEL(this, tsMouse, "", TRect{8, 104, 800, 136});
  Keyboard = new TVKeyboard2(this);

  Timer1 = new TTimer(this);
  Timer1->SetInterval(800);
  Timer1->OnTimer = [this](TObject*) { TIMER1TIMER(); };

  FORMCREATE();
}

TfmInputSetup::~TfmInputSetup() { Timer1->SetEnabled(false); }

void TfmInputSetup::FORMCREATE() {
  // The test keyboard along the bottom of the mouse-over tab, its key shown
  // just above it.
  Keyboard->SetParent(tsMouse);
  Keyboard->SetAlign(alBottom);
  Keyboard->SETKEYLOW(48);
  Keyboard->SETKEYHIGH(71);
  // Rounded first, then halved as an integer: a tab 800 wide gives 440 and a height of 220.
  const int32_t height = static_cast<int32_t>(std::lround(0.55 * tsMouse->Width())) / 2;
  Keyboard->SetBounds(0, tsMouse->Height() - height, tsMouse->Width(), height);
  Keyboard->Hover = true;
  Keyboard->OnKeyDown = [this](TObject* s, TMouseButton b, int32_t k) { TESTKEY(s, b, k); };
  // Hovering and clicking share one handler; TESTKEY tells them apart by the button number, where
  // 3 is the automatic play.
  Keyboard->OnMoveOver = Keyboard->OnKeyDown;
  lbKey->SetTextFont(24, true);
  lbKey->SetBounds(8, Keyboard->Top() - 32, tsMouse->Width() - 16, 32);
  // Set while Loading is still 1, so that a change event from this line doesn't write the value
  // back.
  tbMouseOverPlay->SetPosition(CVNADMIN ? CVNADMIN->GETMOUSEOVERPLAY() : 0);
  stMouseRest->SetCaption(
      _S("Move the mouse over a key, without clicking, and the note is played automatically "
         "after a brief interval.") +
      " " + _S("Recommended for advanced users."));
  Loading = 0;
  // A null sender only refreshes the label; nothing is stored.
  APPLYMOUSEOVER(nullptr);
}

void TfmInputSetup::LOADALL() {
  // Loading is a counter, not a flag, because the loaders raise it again for themselves; each ++
  // needs its --.
  ++Loading;
  tsLine->SetTabVisible((Options & 2) != 0);
  tsMIDI->SetTabVisible((Options & 4) != 0);
  tsMouse->SetTabVisible((Options & 8) != 0);
  // The first visible tab in this order becomes the active one: options 12 (4 + 8) hide the line
  // tab and open on the MIDI one.
  for (TTabSheet* page : {tsLine, tsMIDI, tsMouse})
    if (page->TabVisible()) {
      PC->SetActivePage(page);
      break;
    }
  --Loading;
  if (tsLine->TabVisible()) LOADLINE();
  if (tsMIDI->TabVisible()) LOADMIDI(false);
}

void TfmInputSetup::LOADLINE() {
  ++Loading;
  lbLine->Clear();
  // Row 0 is not a device, so device n stands in row n + 1.
  lbLine->AddItem("Default");
  // Lets the window paint the emptied list before the devices are asked for. Loading is up
  // meanwhile, so the timer and list clicks have no effect.
  PROCESSFOR(100, 10);
  LineMatched = false;
  if (Options & 2) {
    const std::string wanted = LOWERCASEA(Settings ? Settings->VAL("input_wave") : "");
    int32_t selected = -1;
    platform::sound::TDeviceInfo info;
    for (int32_t n = 0; platform::sound::RecordGetDeviceInfo(n, info); ++n) {
      lbLine->AddItem(info.Name);
      // The first device whose name matches, whatever its case, wins; later ones of the same name
      // are only listed.
      if (selected < 0 && LOWERCASEA(info.Name) == wanted) selected = lbLine->Count() - 1;
    }
    // A stored "default" falls back to row 0 only when no device bears that name. A stored device
    // that is absent leaves -1, thus no selection and a disabled button.
    if (selected < 0 && wanted == "default") selected = 0;
    LineMatched = selected >= 0;
    lbLine->SetItemIndex(selected);
  } else {
    lbLine->SetItemIndex(0);
  }
  --Loading;
  btnUseLine->SetEnabled(lbLine->ItemIndex() >= 0);
  UPDATEPREFERRED();
}

void TfmInputSetup::LOADMIDI(bool refresh) {
  const std::vector<std::string> names = GETMIDIINLIST();
  // The timer's path: an unchanged list is left alone, so the row the user has picked but not yet
  // confirmed stays selected. A changed list is rebuilt below, and the selection returns to the
  // stored device.
  if (refresh) {
    bool same = int32_t(names.size()) == lbMIDI->Count();
    // The equal counts checked above keep the index within names.
    for (int32_t i = 0; same && i < lbMIDI->Count(); ++i) same = lbMIDI->Items(i) == names[size_t(i)];
    if (same) {
      btnUseMIDI->SetEnabled(lbMIDI->ItemIndex() >= 0);
      UPDATEPREFERRED();
      return;
    }
  }
  ++Loading;
  lbMIDI->Clear();
  const std::string wanted = LOWERCASEA(Settings ? Settings->VAL("input_midi") : "");
  int32_t selected = -1;
  for (const std::string& name : names) {
    lbMIDI->AddItem(name);
    if (selected < 0 && LOWERCASEA(name) == wanted) selected = lbMIDI->Count() - 1;
  }
  MidiMatched = selected >= 0;
  lbMIDI->SetItemIndex(selected);
  --Loading;
  btnUseMIDI->SetEnabled(lbMIDI->ItemIndex() >= 0);
  UPDATEPREFERRED();
}

void TfmInputSetup::UPDATEPREFERRED() {
  const auto label = [](const std::string& value, bool matched) {
    if (value.empty()) return _S("Use: Default");
    // "Use: " means the stored device is in the list, "Prefer: " that it is stored but was not
    // found at the last load.
    return (matched ? _S("Use: ") : _S("Prefer: ")) + value;
  };
  lbPreferredLine->SetCaption(label(Settings ? Settings->VAL("input_wave") : "", LineMatched));
  lbPreferredMidi->SetCaption(label(Settings ? Settings->VAL("input_midi") : "", MidiMatched));
}

namespace {
// Stores the list's selected row under key when it differs; true when it did.
bool USESELECTED(TXMLNode* settings, TListBox* list, const std::string& key) {
  // False also covers a missing settings node and an empty selection, so the callers then neither
  // mark a match nor report a new device.
  if (!settings || list->ItemIndex() < 0) return false;
  const std::string row = list->Items(list->ItemIndex());
  // Compares the exact text, unlike the loaders: with "usb mic" stored, the row "USB Mic" is
  // selected on loading, yet using it stores the new spelling and counts as a change.
  if (row == settings->VAL(key)) return false;
  settings->FOCN(key)->SETVALUE(row);
  SAVECONFIG();
  return true;
}
}  // namespace

void TfmInputSetup::BTNUSELINECLICK() {
  if (USESELECTED(Settings, lbLine, "input_wave")) {
    LineMatched = true;
    // Called after the setting is stored and saved, so the listener can read the new device from
    // the settings.
    if (OnSelDevice) OnSelDevice();
  }
  UPDATEPREFERRED();
}

void TfmInputSetup::BTNUSEMIDICLICK() {
  if (USESELECTED(Settings, lbMIDI, "input_midi")) {
    MidiMatched = true;
    if (OnSelDevice) OnSelDevice();
  }
  UPDATEPREFERRED();
}

void TfmInputSetup::LISTCLICK(TListBox* list) {
  // Rows selected by the loaders are no user's choice; the loaders set the button's state
  // themselves.
  if (Loading > 0) return;
  TButton* button = list == lbLine ? btnUseLine : btnUseMIDI;
  if (list->ItemIndex() >= 0) button->SetEnabled(true);
}

void TfmInputSetup::TIMER1TIMER() {
  if (Loading > 0) return;
  // The handler is taken off during the refresh, so that a tick arriving meanwhile can't start a
  // second one, and is put back after it.
  TNotifyEvent handler = std::move(Timer1->OnTimer);
  Timer1->OnTimer = nullptr;
  if (tsMIDI->TabVisible()) LOADMIDI(true);
  Timer1->OnTimer = std::move(handler);
}

void TfmInputSetup::APPLYMOUSEOVER(TObject* sender) {
  // Changes made by the form itself during loading must not reach the stored setting.
  if (Loading > 0 && sender) return;
  const int32_t position = tbMouseOverPlay->Position();
  if (sender && CVNADMIN) CVNADMIN->SETMOUSEOVERPLAY(position);
  static const char* names[] = {"Disabled", "Slow", "Medium", "Fast"};
  lbMouseOverPlay->SetCaption(position >= 0 && position <= 3 ? _S(names[position]) : "");
}

void TfmInputSetup::TESTKEY(TObject*, int32_t button, int32_t key) {
  // Keys below 10 count as no key: the text goes, and the zero tag ends a wait still running
  // further up the stack.
  if (key < 10) {
    lbKey->SetCaption("");
    KeyTag = 0;
    return;
  }
  lbKey->SetCaption(GETNOTENAME(key, true, true) + " " + std::to_string(button) +
                    (button == 3 ? " (automatic)" : "   (manual)"));
  KeyTag = key;
  // Shows the key for about 360 ms, in 12 rounds of 30 ms (waited runs from 0 to 330). The events
  // handled in between may enter TESTKEY again for another key, which then owns the tag and the
  // label.
  for (int32_t waited = 0; waited < 350 && KeyTag > 0; waited += 30) PROCESSFOR(30, 10);
  // After such a nested call the tag is already 0 or another key's, so the older call leaves the
  // label alone.
  if (KeyTag == key) {
    lbKey->SetCaption("");
    KeyTag = 0;
  }
}

// TESTKEY's loop sees the zero after its current round and returns without touching the label.
void TfmInputSetup::FORMCLOSEQUERY() { KeyTag = 0; }

void INPUTSETUP(TXMLNode* settings, TOnSelDevice onSelect, const TRect&,
                TInputSetupOptions options) {
  TfmInputSetup form;
  form.Options = options;
  form.Settings = settings;
  form.OnSelDevice = std::move(onSelect);
  // Must follow the three assignments: it reads Options and Settings, which the constructor can't
  // know. settings has to outlive the modal window.
  form.LOADALL();
  platform::ShowModal(form);
  // Repeated here for a window closed by other means than its Close button.
  form.FORMCLOSEQUERY();
}
