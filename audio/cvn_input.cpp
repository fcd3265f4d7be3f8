// The note-input panel (see cvn_input.h).
#include "audio/cvn_input.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "audio/appbassmidi.h"
#include "data/appembedded.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "instruments/appmusic.h"
#include "platform/gui/gui_messages.h"
#include "shell/cvn_userdata.h"
#include "ui/appsvg.h"

namespace {

// The queue lock of every panel's MIDI text queue.
std::mutex& QUEUELOCK() {
  // Built on the first call; the language guarantees a single construction even when two threads
  // arrive together.
  static std::mutex lock;
  return lock;
}

std::string EMBEDDEDTEXT(const char* name) {
  // The table ends at the entry whose Name is null. An unknown name gives an empty string.
  for (const TEmbeddedResource* r = EMBEDDEDRESOURCES(); r->Name; ++r)
    if (std::string(r->Name) == name)
      return std::string(reinterpret_cast<const char*>(r->Bytes), r->Size);
  return std::string();
}

// The number between <tag> and </tag>; 0 when missing or not a number.
int32_t TAGNUMBER(const std::string& text, const std::string& tag) {
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  const size_t a = text.find(open);
  if (a == std::string::npos) return 0;
  const size_t from = a + open.size();
  const size_t b = text.find(close, from);
  if (b == std::string::npos) return 0;
  const std::string n = text.substr(from, b - from);
  // Nine digits at most keep the value within int32_t, the largest being 999999999. A sign or a
  // space also makes the result 0, while "<midi>60</midi>" gives 60 for the tag "midi".
  if (n.empty() || n.size() > 9) return 0;
  int32_t v = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool INRECT(const TRect& r, const TPoint& p) {
  // The right and bottom edges are excluded, so boxes that touch, such as FAutoBox and FStartArea,
  // share no point.
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

TRect SHRINK(const TRect& r, int32_t by) {
  return TRect{r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
}

// The square of a box's width, centred vertically in it, shrunk by 3.
TRect ICONSQUARE(const TRect& box) {
  // Example: the box 2, 2, 38, 102 is 36 wide and 100 high, so the square starts at 2 + (100 - 36)
  // / 2 = 34 and ends at 70; shrinking leaves 5, 37, 35, 67.
  const int32_t w = box.Right - box.Left;
  const int32_t top = box.Top + (box.Bottom - box.Top - w) / 2;
  return SHRINK(TRect{box.Left, top, box.Right, top + w}, 3);
}

enum { kAbove = 0, kBelow = 1, kMiddle = 2 };

}  // namespace

TfrNoteInput::TfrNoteInput(TComponent* owner, const std::string& moduleName)
    : TFrame(owner), FModuleName(moduleName) {
  SetColor(0x000000);
  PB = new TPaintBox(this);
  PB->SetParent(this);
  PB->SetAlign(alClient);
  PB->OnPaint = [this](TObject* s) { PBPAINT(s); };
  PB->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    PBMOUSEDOWN(s, b, sh, x, y);
  };
  PB->OnMouseMove = [this](TObject* s, TShiftState sh, int32_t x, int32_t y) {
    PBMOUSEMOVE(s, sh, x, y);
  };
  PB->OnMouseLeave = [this](TObject* s) { PBMOUSELEAVE(s); };
  // Starts disabled. START enables it only while recognising, when the waveform must be redrawn
  // although no event arrives.
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(250);
  Timer1->OnTimer = [this](TObject*) { PB->Invalidate(); };
  gear = EMBEDDEDTEXT("icons/gear.svg");
  mike = EMBEDDEDTEXT("icons/mike.svg");
  midi = EMBEDDEDTEXT("icons/midi.svg");
  if (CVNINIT) FSettings = CVNINIT->FOCN("options > note_input");
}

TfrNoteInput::~TfrNoteInput() {
  // STOP must come first: it ends the input that holds a callback to this panel, and it takes the
  // queue lock itself. That lock is not recursive, so calling STOP under the guard below would
  // hang.
  STOP();
  std::lock_guard<std::mutex> g(QUEUELOCK());
  FMidiQueue.clear();
  FMidiDevices.clear();
}

void TfrNoteInput::Resize() {
  PB->SetBounds(0, 0, Width(), Height());
  TFrame::Resize();
}

// ------------------------------------------------------------ devices

std::string TfrNoteInput::SELDEVICEPR() {
  // Empty means that this panel has no pitch recognition to offer; a stored name that
  // PITCHRECVALID rejects is replaced by "default".
  if (!FSettings || !FUsePR) return std::string();
  const std::string name = FSettings->VAL("input_wave");
  return PITCHRECVALID(name) ? name : "default";
}

std::string TfrNoteInput::SELDEVICEMIDI() {
  if (!FSettings || !FUseMidi) return std::string();
  // The list is read anew on each call, so a stored device that is no longer present gives way to
  // the first one listed, or to an empty name when there is none.
  FMidiDevices = GETMIDIINLIST();
  const std::string name = FSettings->VAL("input_midi");
  if (std::find(FMidiDevices.begin(), FMidiDevices.end(), name) != FMidiDevices.end()) return name;
  return FMidiDevices.empty() ? std::string() : FMidiDevices.front();
}

std::string TfrNoteInput::SELDEVICE() {
  // Pitch recognition takes precedence; MIDI is considered only when SELDEVICEPR returns an empty
  // name.
  const std::string pr = SELDEVICEPR();
  return pr.empty() ? SELDEVICEMIDI() : pr;
}

// The checksum of the selected device's name in hexadecimal. GETAUTO and SETAUTO end their key
// with it, so the auto-start flag is kept per module and per device, and selecting another device
// can change the flag that is read.
std::string TfrNoteInput::DEVICECRC() {
  uint32_t crc = 0;
  CALCSTRINGCRC32(SELDEVICE(), crc);
  char text[16];
  std::snprintf(text, sizeof text, "%X", crc);
  return text;
}

bool TfrNoteInput::GETAUTO() {
  if (!FSettings) return false;
  return FSettings->BVAL("auto_" + FModuleName + "_" + DEVICECRC(), false);
}

void TfrNoteInput::SETAUTO(bool on) {
  if (!FSettings) return;
  FSettings->FOCN("auto_" + FModuleName + "_" + DEVICECRC())->SETBVALUE(on);
  SAVESETTINGS();
}

void TfrNoteInput::SAVESETTINGS() {
  if (CVNINIT) CVNINIT->SAVE("\t");
}

// ------------------------------------------------------------ running

TPRStatus TfrNoteInput::STATUS() const {
  if (!RUNNING()) return prsIdle;
  // The low two bits of the run code give the kind of input: a code of 5 leaves 1 and means
  // recognising, a code of 7 leaves 3 and means MIDI.
  if ((FRunCode & 3) == 1) return prsRecognising;
  if ((FRunCode & 3) == 3) return prsMidi;
  return prsIdle;
}

void TfrNoteInput::START() {
  if (RUNNING()) return;
  const std::string device = SELDEVICE();
  if (device.empty()) return;
  {
    // Old texts are dropped before the input starts, since afterwards the MIDI thread may already
    // be adding new ones.
    std::lock_guard<std::mutex> g(QUEUELOCK());
    FMidiQueue.clear();
  }
  FCurrentNote = 0;
  FError = false;
  FErrorDevice.clear();
  const int32_t code =
      PITCHRECSTART(device, PB->Width(), PB->Height(),
                    [this](int32_t e, int32_t n, const std::string& t) { MYPR(e, n, t); });
  FRunCode = code > 0 ? code : 0;
  if (code <= 0) {
    // The device refused (the engine has logged it): the error state.
    FError = true;
    FErrorDevice = device;
  }
  Timer1->SetEnabled(STATUS() == prsRecognising);
  PB->Invalidate();
}

void TfrNoteInput::STOP() {
  // Cleared before the running test, so that the mark also goes when an auto-start failed to open
  // its device and nothing is running.
  FAutoStarted = false;
  if (!RUNNING()) return;
  FCurrentNote = 0;
  // Zeroed before the engine is stopped, so STATUS already reads idle for whatever happens during
  // PITCHRECSTOP.
  FRunCode = 0;
  {
    // The lock is held for the clearing only. PITCHRECSTOP can still call MYPR, which takes the
    // same lock for MIDI texts.
    std::lock_guard<std::mutex> g(QUEUELOCK());
    FMidiQueue.clear();
  }
  Timer1->SetEnabled(false);
  PITCHRECSTOP(0);
  // A note ended by the stop reached MYPR already; no note is held.
  FCurrentNote = 0;
  PB->Invalidate();
}

void TfrNoteInput::AUTOSTART() {
  // An input already started by hand is not marked as auto-started, so AUTOSTOP leaves it running.
  if (RUNNING()) return;
  FAutoStarted = true;
  START();
}

void TfrNoteInput::AUTOSTOP() {
  if (FAutoStarted) STOP();
}

// ------------------------------------------------------------ set-up

void TfrNoteInput::OPENSETUP() {
  if (!FSettings) return;
  // Event 20 tells the page about the set-up: 1 before it opens, 3 after it, and 2 from
  // ONSELDEVICE when a valid recognition device is selected.
  if (ONPITCHREC) ONPITCHREC(20, 1, std::string());
  // A bit set: 1 for Ctrl held, 2 for pitch recognition, 4 for MIDI. A panel offering both, opened
  // without Ctrl, passes 6.
  TInputSetupOptions options = 0;
  if (platform::KeyboardModifiers().Ctrl) options |= 1;
  if (FUsePR) options |= 2;
  if (FUseMidi) options |= 4;
  const TPoint topLeft = PB->ClientToScreen(TPoint{0, 0});
  const TRect onScreen{topLeft.X, topLeft.Y, topLeft.X + PB->Width(), topLeft.Y + PB->Height()};
  INPUTSETUP(FSettings, [this] { ONSELDEVICE(); }, onScreen, options);
  SAVESETTINGS();
  PB->Invalidate();
  if (ONPITCHREC) ONPITCHREC(20, 3, std::string());
}

void TfrNoteInput::ONSELDEVICE() {
  FError = false;
  FErrorDevice.clear();
  if (ISVALIDSELDEVICEPR() && ONPITCHREC) ONPITCHREC(20, 2, std::string());
  if (RUNNING()) {
    // STOP clears FAutoStarted, so the mark is carried across the restart; otherwise AUTOSTOP
    // would no longer end this run.
    const bool autoStarted = FAutoStarted;
    STOP();
    START();
    FAutoStarted = autoStarted;
  }
  PB->Invalidate();
}

// ------------------------------------------------------------ events

void TfrNoteInput::MYPR(int32_t event, int32_t note, const std::string& text) {
  // Takes the engine's events. FCurrentNote changes at once for the painting, but ONPITCHREC is
  // not called here: each event is posted and reaches the page through LMUSER, with codes 1 and 3
  // for a recognised note's start and end, 4 and 6 for a MIDI note's.
  switch (event) {
    case PR_EVENT_NOTE_ON:
      FCurrentNote = note;
      platform::PostUserMessage(this, 1, note);
      PB->Invalidate();
      break;
    case PR_EVENT_NOTEOFF:
      FCurrentNote = 0;
      platform::PostUserMessage(this, 3, note);
      PB->Invalidate();
      break;
    case PR_EVENT_XML: {
      // The MIDI thread: read, queue and post only.
      const int32_t m = TAGNUMBER(text, "midi");
      // A volume of 0 or a missing one counts as the note's end: midi 60 with vol 0 clears
      // FCurrentNote and posts code 6 with 60. A text without a midi number is only queued.
      if (m > 0) {
        const int32_t v = TAGNUMBER(text, "vol");
        FCurrentNote = v > 0 ? m : 0;
        platform::PostUserMessage(this, v > 0 ? 4 : 6, m);
      }
      {
        // Queued before the post, so that the handler of code 10 finds the text. Each text gets
        // one message and each message takes one text, which keeps their order.
        std::lock_guard<std::mutex> g(QUEUELOCK());
        FMidiQueue.push_back(text);
      }
      platform::PostUserMessage(this, 10, 0);
      break;
    }
    default:
      break;
  }
}

void TfrNoteInput::LMUSER(int64_t code, int64_t value) {
  switch (code) {
    case 1:
    case 3:
    case 4:
    case 6:
      if (ONPITCHREC) ONPITCHREC(int32_t(code), int32_t(value), std::string());
      break;
    case 10: {
      std::string text;
      bool had = false;
      {
        std::lock_guard<std::mutex> g(QUEUELOCK());
        // The queue can be empty here, because START and STOP clear it while messages already
        // posted are still on their way.
        if (!FMidiQueue.empty()) {
          text = std::move(FMidiQueue.front());
          FMidiQueue.pop_front();
          had = true;
        }
      }
      // The page is called after the lock is released, since it may call STOP, which takes the
      // same lock.
      if (had) {
        if (ONPITCHREC) ONPITCHREC(10, 0, text);
        PB->Invalidate();
      }
      break;
    }
    default:
      break;
  }
}

// ------------------------------------------------------------ mouse

void TfrNoteInput::CALCMETRICS() {
  // Run before each paint and mouse event, so the boxes follow the current size. A panel of 200 x
  // 60 gives the auto box x 2 to 38, the start area 38 to 162 and the gear box 162 to 198.
  FRect = TRect{0, 0, PB->Width(), PB->Height()};
  const TRect r = SHRINK(FRect, 2);
  FGearBox = TRect{r.Right - 36, r.Top, r.Right, r.Bottom};
  FAutoBox = TRect{r.Left, r.Top, r.Left + 36, r.Bottom};
  FGearIcon = ICONSQUARE(FGearBox);
  FAutoIcon = ICONSQUARE(FAutoBox);
  FStartArea = TRect{FAutoBox.Right, r.Top, FGearBox.Left, r.Bottom};
  FStopArea = FStartArea;
  TPoint p;
  // Read from the real cursor because a start or stop changes the zone under a mouse that has not
  // moved.
  if (platform::CursorPos(p)) FMousePos = CALCMOUSEPOS(PB->ScreenToClient(p));
}

TPRMousePos TfrNoteInput::CALCMOUSEPOS(const TPoint& p) {
  // The first match wins. Start and stop share one area, and RUNNING decides between them; without
  // a valid device the auto box and the start area count as plain inside.
  if (INRECT(FAutoBox, p) && ISVALIDSELDEVICE()) return prmAuto;
  if (INRECT(FGearBox, p)) return prmGear;
  if (INRECT(FStartArea, p) && !RUNNING() && ISVALIDSELDEVICE()) return prmStart;
  if (INRECT(FStopArea, p) && RUNNING()) return prmStop;
  if (INRECT(FRect, p)) return prmInside;
  return prmOutside;
}

void TfrNoteInput::PBMOUSEMOVE(TObject*, TShiftState, int32_t x, int32_t y) {
  CALCMETRICS();
  const TPRMousePos zone = CALCMOUSEPOS(TPoint{x, y});
  if (zone != FMousePos) {
    FMousePos = zone;
    PB->Invalidate();
  }
}

void TfrNoteInput::PBMOUSELEAVE(TObject* sender) { PBMOUSEMOVE(sender, 0, -1, -1); }

void TfrNoteInput::PBMOUSEDOWN(TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
  CALCMETRICS();
  const TPoint p{x, y};
  // Tests the boxes themselves and not FMousePos, so the gear and auto boxes also respond while
  // the input runs and their icons are not drawn. Any other point, the margin included, starts or
  // stops the input.
  if (INRECT(FGearBox, p)) {
    OPENSETUP();
  } else if (INRECT(FAutoBox, p)) {
    TOGGLE();
    PB->Invalidate();
  } else if (RUNNING()) {
    STOP();
  } else {
    START();
  }
}

// ------------------------------------------------------------ painting

void TfrNoteInput::HIGHLIGHT(const TRect& r) {
  TCanvas& c = PB->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = 0xFF0000;
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Pen.Color = 0x00FFFF;
  c.RoundRect(r, 8, 8);
}

void TfrNoteInput::TEXTAT(int32_t where, const std::string& text, TColor colour, bool bold, bool name) {
  TCanvas& c = PB->Canvas();
  c.Font.Name = "Helvetica";
  c.Font.Size = 11;
  c.Font.Style = bold ? fsBold : 0;
  c.Font.Color = colour;
  c.Brush.Style = bsClear;
  const int32_t H = PB->Height();
  const int32_t minLeft = FAutoBox.Right + 5;
  std::vector<std::string> lines{text};
  if (name) {
    // A device's name: cut at its end when it is wider than the room.
    std::string& t = lines.front();
    // Cutting begins only when the centred name would start left of minLeft. In a panel 200 wide,
    // a name of 120 would start at 40, before 43, and is shortened towards 108. Names of ten bytes
    // or fewer stay whole.
    if ((PB->Width() - c.TextWidth(t)) / 2 < minLeft) {
      const int32_t space = FGearBox.Left - FAutoBox.Right - 16;
      bool cut = false;
      while (t.size() >= 11 && c.TextWidth(t) > space) {
        t.pop_back();
        while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
        cut = true;
      }
      if (cut) t += "...";
    }
  } else {
    // The panel's own words are shown whole: smaller, then on two lines,
    // between the two icons.
    const int32_t room = std::max(10, FGearBox.Left - minLeft - 5);
    // Above and below each get half the height less the 3 pixels kept from the middle: 27 of 60,
    // against 56 for a text in the middle.
    const int32_t height = where == kMiddle ? H - 4 : H / 2 - 3;
    // The first size that fits in both height and width wins. When none does, the lines wrapped at
    // size 7 are drawn anyway.
    for (int32_t size = 11; size >= 7; --size) {
      c.Font.Size = size;
      lines = c.TextWidth(text) <= room ? std::vector<std::string>{text} : c.WrapText(text, room);
      bool fits = int32_t(lines.size()) * c.TextHeight("Hg") <= height;
      for (const std::string& l : lines) fits = fits && c.TextWidth(l) <= room;
      if (fits) break;
    }
  }
  // Measured after the size is settled, because the line height depends on the font left by the
  // loop above.
  const int32_t lineH = c.TextHeight("Hg");
  const int32_t th = int32_t(lines.size()) * lineH;
  int32_t y = H / 2 - th / 2;
  if (where == kAbove) y = H / 2 - 3 - th;
  if (where == kBelow) y = H / 2 + 3;
  for (const std::string& l : lines) {
    int32_t x = (PB->Width() - c.TextWidth(l)) / 2;
    // A line too wide to be centred starts 5 pixels right of the auto box instead of running over
    // its icon.
    if (x < minLeft) x = name ? minLeft : std::max(minLeft, (minLeft + FGearBox.Left - 5 - c.TextWidth(l)) / 2);
    c.TextOut(x, y, l);
    y += lineH;
  }
  c.Brush.Style = bsSolid;
}

// Draws from back to front, so the order of the steps matters. Running state and status are read
// once, which keeps the steps in agreement with each other.
void TfrNoteInput::PBPAINT(TObject*) {
  CALCMETRICS();
  TCanvas& c = PB->Canvas();
  const int32_t W = PB->Width(), H = PB->Height();
  const TColor panel = Color();
  const bool running = RUNNING();
  const TPRStatus status = STATUS();
  // 1. the background and the border
  c.Brush.Style = bsSolid;
  c.Brush.Color = panel;
  c.FillRect(FRect);
  c.Brush.Style = bsClear;
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Pen.Color = running ? FBorderRunning : FBorderIdle;
  c.Rectangle(FRect);
  c.Brush.Style = bsSolid;
  // 2. the waveform
  if (status == prsRecognising) {
    const std::string wave = PITCHRECWAVEFORMSTRING(W, H);
    const int32_t n = int32_t(wave.size());
    std::vector<TPoint> line{{0, H / 2}};
    // A byte of 100 lies on the middle line: with H 60 it gives y 30, and 120 gives 50, further
    // down. The unsigned cast keeps bytes above 127 from turning negative.
    for (int32_t j = 1; j <= n; ++j)
      line.push_back({j, H / 2 - 100 + static_cast<unsigned char>(wave[size_t(j - 1)])});
    // A waveform shorter than the panel returns to the middle line, and the rest of the width is
    // drawn flat in white.
    if (n < W) line.push_back({n + 1, H / 2});
    c.Pen.Color = 0x00FF00;
    c.Polyline(line);
    if (n < W) {
      c.Pen.Color = 0xFFFFFF;
      c.Polyline({{n + 1, H / 2}, {W - 1, H / 2}});
    }
  }
  // 3. the stop area
  if (running && FMousePos == prmStop && FCurrentNote == 0) {
    // Shown only while no note is held, leaving the panel to the note's name in step 6.
    HIGHLIGHT(FStopArea);
    TEXTAT(kMiddle, _S("Manual stop"), 0xFFFFFF, true);
  }
  // 4. the idle texts
  if (!running) {
    const bool autoOn = GETAUTO();
    // The first match wins: the hints for the auto box and the gear show even over an error, and
    // an error hides the device name until START or ONSELDEVICE clears it.
    if (FMousePos == prmAuto) {
      TEXTAT(kAbove, autoOn ? _S("Auto-start ON") : _S("Auto-start is OFF"), 0x00FFFF, false);
      TEXTAT(kBelow, autoOn ? _S("Click to turn OFF") : _S("Click to turn ON"), 0x00FFFF, false);
    } else if (FMousePos == prmGear) {
      TEXTAT(kMiddle, _S("Open settings"), 0x0000FF, true);
    } else if (FError) {
      TEXTAT(kAbove, _S("Error"), 0x0000FF, false);
      TEXTAT(kBelow, FErrorDevice, 0x0000FF, false, true);
    } else if (ISVALIDSELDEVICE()) {
      if (FMousePos == prmStart) {
        HIGHLIGHT(FStartArea);
        TEXTAT(kMiddle, _S("Manual start"), 0xFFFFFF, true);
      } else {
        TEXTAT(kBelow, SELDEVICE(), 0xFFFFFF, false, true);
        TEXTAT(kAbove, autoOn ? _S("Auto-start ON") : _S("Auto-start OFF"), 0xFFFFFF, false);
      }
    } else {
      TEXTAT(kAbove, _S("Note input tool"), 0x0000FF, false);
      TEXTAT(kBelow, _S("Click gear for settings"), 0x0000FF, false);
    }
  }
  // 5. MIDI input
  if (status == prsMidi) {
    // A box of 60 x 27 at the left edge, centred in height: with H 60 it spans 16 to 43.
    const TRect r{0, (H - 27) / 2, 60, (H - 27) / 2 + 27};
    DRAWSVG(midi, c, r, panel, 0xFFFFFF);
    if (FCurrentNote == 0) TEXTAT(kMiddle, _S("MIDI-IN ACTIVE"), 0x00FF00, true);
  }
  // 6. the note held
  if (running && FCurrentNote > 10) {
    const std::string name = "  " + GETNOTENAME(FCurrentNote, true, true) + "  ";
    c.Font.Name = "Helvetica";
    c.Font.Style = fsBold;
    // The search runs only while FNoteFontSize is 0, and its result is kept for later notes. The
    // size grows from 14 in steps of 2 until the text is taller than nine tenths of the panel, 54
    // pixels for H 60, or reaches 400.
    if (FNoteFontSize == 0) {
      int32_t size = 14;
      c.Font.Size = size;
      while (size < 400 && c.TextHeight(name + "S5g") <= 0.9 * H) {
        size += 2;
        c.Font.Size = size;
      }
      FNoteFontSize = size;
    }
    c.Font.Size = FNoteFontSize;
    c.Font.Color = 0x0000FF;
    c.Brush.Style = bsClear;
    c.TextOut((W - c.TextWidth(name)) / 2, (H - c.TextHeight(name)) / 2 - 1, name);
    c.Brush.Style = bsSolid;
  }
  // 7. the icons
  if (!running) {
    const bool onGear = FMousePos == prmGear;
    if (onGear) HIGHLIGHT(FGearBox);
    DRAWSVG(gear, c, FGearIcon, onGear ? 0xFF0000 : panel, onGear ? 0x00FFFF : 0xFFFFFF);
    const bool onAuto = FMousePos == prmAuto;
    if (onAuto) HIGHLIGHT(FAutoBox);
    DRAWSVG(mike, c, FAutoIcon, onAuto ? 0xFF0000 : panel, onAuto ? 0x00FFFF : 0xFFFFFF);
    if (!GETAUTO()) {
      // Auto-start off is shown by a stroke across the microphone: a thin black line over a wider
      // white one, so that it stands out from both the icon and the background.
      const TPoint a{FAutoIcon.Left, FAutoIcon.Bottom - 1}, b{FAutoIcon.Right - 1, FAutoIcon.Top};
      c.Pen.Color = 0xFFFFFF;
      c.Pen.Width = 3;
      c.Polyline({a, b});
      c.Pen.Color = 0x000000;
      c.Pen.Width = 1;
      c.Polyline({a, b});
    }
  }
}
