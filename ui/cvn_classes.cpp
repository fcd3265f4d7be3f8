/*
 * Runs a master volume button with a bar that opens to its left, and a list grid with its own
 * colours and sizes. The volume itself lives in the audio interface; button and bar read it from
 * there each time they paint. A press or drag on the bar goes through X2VOL to the button's
 * SETVOL100, which sets the audio, stores the value, repaints and tells the listeners. TICK has to
 * be called regularly, since it closes a bar left unused and releases the button.
 */
#include "ui/cvn_classes.h"

#include <algorithm>
#include <cmath>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "data/appstrings.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"
#include "ui/appcolors.h"
#include "ui/appgraphics.h"

TMasterVolume* MASTERVOLUME = nullptr;

namespace {

// ------------------------------------------------------------ neighbours

// Keeps the last value until the audio layer installs its own.
class StandInAudio : public IMasterVolumeAudio {
public:
  int32_t BASSGETMASTERVOL100() override { return volume_; }
  void BASSSETMASTERVOL100(int32_t volume) override { volume_ = volume; }

private:
  int32_t volume_ = 100;
};

// Built on first use, like the two holders below, so code that runs during static initialisation
// can already call it.
StandInAudio& standIn() {
  static StandInAudio a;
  return a;
}

IMasterVolumeAudio*& installedAudio() {
  static IMasterVolumeAudio* a = nullptr;
  return a;
}

std::function<TXmlDataFile*()>& cvnInitHook() {
  static std::function<TXmlDataFile*()> h;
  return h;
}

// Without a hook there is no data file: the volume then starts at its default and changes are not
// stored.
TXmlDataFile* cvnInit() { return cvnInitHook() ? cvnInitHook()() : nullptr; }

constexpr int32_t kDefaultVolume = 65;
constexpr int32_t kTrack = 200;         // the track's width in pixels
constexpr uint64_t kIdleMs = 10000;     // the bar hides after this long unused
constexpr TColor kMarker = 0x0000FF;    // red
constexpr TColor kText = 0xFFFFFF;      // white

int32_t clampVolume(int32_t v) { return std::clamp(v, 0, 100); }

uint64_t now() { return static_cast<uint64_t>(GETTICKCOUNT64()); }

}  // namespace

void SETMASTERVOLUMEAUDIO(IMasterVolumeAudio* audio) { installedAudio() = audio; }

IMasterVolumeAudio& MASTERVOLUMEAUDIO() {
  return installedAudio() ? *installedAudio() : static_cast<IMasterVolumeAudio&>(standIn());
}

void SETCVNINITHOOK(std::function<TXmlDataFile*()> hook) { cvnInitHook() = std::move(hook); }

// ------------------------------------------------------------ TCvnVolumeBar

TCvnVolumeBar::TCvnVolumeBar(TMasterVolume* owner) : TCustomControl(owner) {
  SetVisible(false);
  OnPaint = [this](TObject* sender) { MYPAINT(sender); };
}

TCvnVolumeBar::~TCvnVolumeBar() = default;

// The constructor takes a TMasterVolume as the owner, which is what the unchecked cast relies on.
TMasterVolume* TCvnVolumeBar::MASTERVOLUME() const { return static_cast<TMasterVolume*>(Owner()); }

// The point is the button's top left corner in the form's coordinates, and the bar's right edge is
// put there. A height of 30 gives a margin of 4 (4.2 rounded), a width of 208 and a BarHeight of
// 22.
void TCvnVolumeBar::SHOWME(int32_t height, TPoint at) {
  const int32_t m = static_cast<int32_t>(std::nearbyint(height * 0.14));
  MarginX = MarginY = m;
  const int32_t width = 2 * m + kTrack;
  BarHeight = height - 2 * m;
  FullRect = {0, 0, width, height};
  BarRect = {m, m, m + kTrack, m + BarHeight};
  SetBounds(at.X - width, at.Y, width, height);
  SetVisible(true);
  BringToFront();
  LastUse = now();
}

// The track has two pixels per percent: x = 131 gives 65. Positions beyond the ends, which a drag
// can deliver, are clamped, so 205 gives 100.
void TCvnVolumeBar::X2VOL(int32_t x) {
  const int32_t vol = clampVolume(x / 2);
  TMasterVolume* button = MASTERVOLUME();
  if (vol == button->GETVOL100()) return;
  button->SETVOL100(vol);
  Invalidate();
}

bool TCvnVolumeBar::IDLEOFF() {
  // A LastUse of 0 means that no idle time is running. True is answered once per closing, which
  // lets the caller release the button at that moment.
  if (!Visible() || LastUse == 0 || !(LastUse + kIdleMs < now())) return false;
  SetVisible(false);
  LastUse = 0;
  return true;
}

void TCvnVolumeBar::MYPAINT(TObject*) {
  TCanvas& c = Canvas();
  TMasterVolume* button = MASTERVOLUME();
  const int32_t v = button->GETVOL100();
  const int32_t width = FullRect.Right, height = FullRect.Bottom;
  c.Brush.Style = bsSolid;
  c.Brush.Color = button->VOLBARBG();
  c.FillRect(FullRect);
  // Top, left and bottom: the right side stays open towards the button.
  c.Pen.Color = button->MYBORDERCOLOR();
  c.Pen.Width = 1;
  c.Polyline({{width, 0}, {0, 0}, {0, height - 1}, {width, height - 1}});
  // With a left edge of 4 and a volume of 65 the filled part ends at 134. At 0 and at 100 one of
  // the two parts is empty and is skipped.
  const int32_t split = BarRect.Left + 2 * v;
  c.Brush.Color = CLTHEMEGRAY60;
  if (split > BarRect.Left) c.FillRect({BarRect.Left, BarRect.Top, split, BarRect.Bottom});
  c.Brush.Color = CLTHEMEGRAYA0;
  if (BarRect.Right > split) c.FillRect({split, BarRect.Top, BarRect.Right, BarRect.Bottom});
  // A negative HoverX means that there is no marker; setHover(-100) switches it off.
  if (HoverX >= 0) {
    c.Brush.Color = kMarker;
    c.FillRect({HoverX - 1, FullRect.Top + 1, HoverX + 2, FullRect.Bottom});
  }
  const std::string text = std::to_string(v) + "%";
  c.Font.Style = fsBold;
  c.Font.Color = kText;
  c.Brush.Style = bsClear;
  // Takes the largest size from 24 down whose digits are lower than the bar, but does not go below
  // 10.
  c.Font.Size = 24;
  while (c.Font.Size > 10 && c.TextHeight("15") >= BarHeight) --c.Font.Size;
  const int32_t cx = (BarRect.Left + BarRect.Right) / 2, cy = (BarRect.Top + BarRect.Bottom) / 2;
  // Centred by the width of "50%" instead of the real text, so the digits keep their left edge
  // while the volume changes.
  c.TextOut(cx - c.TextWidth("50%") / 2, cy - c.TextHeight(text) / 2, text);
}

void TCvnVolumeBar::setHover(int32_t x) {
  if (x == HoverX) return;
  HoverX = x;
  Invalidate();
}

void TCvnVolumeBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  LastUse = now();
  const int32_t dx = x - BarRect.Left;
  // Five extra pixels at either end make 0 and 100 easy to hit; X2VOL clamps what lies outside the
  // track.
  if (dx >= -5 && dx <= kTrack + 5 && y >= MarginY && y <= MarginY + BarHeight + 1) {
    Dragging = true;
    X2VOL(dx);
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCvnVolumeBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  LastUse = now();
  const int32_t dx = x - BarRect.Left;
  // Once a drag has begun the height of the pointer no longer matters, and the volume follows it
  // past the ends of the track.
  if (Dragging) X2VOL(dx);
  if (dx < -5 || dx > kTrack + 5)
    setHover(-100);
  else
    setHover(BarRect.Left + std::clamp(dx, 0, kTrack));
  TCustomControl::MouseMove(shift, x, y);
}

void TCvnVolumeBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (Dragging) {
    Dragging = false;
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCvnVolumeBar::CMMOUSELEAVE() {
  // Only a pointer really outside the bar; the marker goes and the volume
  // stays (a drag that left the bar already clamped it).
  TPoint p;
  // When the pointer's position cannot be read it counts as outside and the marker goes.
  if (platform::CursorPos(p)) {
    p = ScreenToClient(p);
    if (p.X >= 0 && p.X < Width() && p.Y >= 0 && p.Y < Height()) return;
  }
  setHover(-100);
}

void TCvnVolumeBar::MouseLeave() {
  CMMOUSELEAVE();
  TCustomControl::MouseLeave();
}

// ------------------------------------------------------------ TMasterVolume

TMasterVolume::TMasterVolume(TComponent* owner) : TGraphicButton(owner) {
  ONLANGUAGE();
  SetShowHint(true);
  AllowAllUp = true;
  GroupIndex = 1;  // a toggle button on its own
  auto* parent = dynamic_cast<TControl*>(owner);
  SetParent(parent);
  SetAlign(alRight);
  // As wide as the parent is high; MYRESIZE keeps it so.
  if (parent) SetWidth(parent->Height());
  SetBorderSpacing({.Top = 2, .Right = 2, .Bottom = 4});
  ReportCrash = true;
  // The stored volume, read without touching the file.
  int32_t vol = kDefaultVolume;
  if (TXmlDataFile* ini = cvnInit())
    if (TXMLNode* options = ini->FINDNODE("options", false))
      vol = options->IVAL("master_volume", kDefaultVolume);
  vol = clampVolume(vol);
  // Set directly in the audio and not through SETVOL100, so starting up writes nothing back to the
  // file and calls no listener.
  MASTERVOLUMEAUDIO().BASSSETMASTERVOL100(vol);
  SetCaption(std::to_string(vol));
  OnResize = [this](TObject* sender) { MYRESIZE(sender); };
  OnClick = [this](TObject* sender) { MYCLICK2(sender); };
}

void TMasterVolume::ONLANGUAGE() { SetHint(_S("Master volume")); }

TMasterVolume::~TMasterVolume() {
  // The global may already name another button, which must stay registered.
  if (::MASTERVOLUME == this) ::MASTERVOLUME = nullptr;
}

int32_t TMasterVolume::GETVOL100() { return MASTERVOLUMEAUDIO().BASSGETMASTERVOL100(); }

// Listeners come last, so GETVOL100 already gives them the new value. The early return for an
// unchanged volume also ends the circle when a listener sets the same volume again.
void TMasterVolume::SETVOL100(int32_t vol) {
  vol = clampVolume(vol);
  if (vol == GETVOL100()) return;
  MASTERVOLUMEAUDIO().BASSSETMASTERVOL100(vol);
  if (TXmlDataFile* ini = cvnInit()) ini->FOCN("options > master_volume")->SETIVALUE(vol);
  SetCaption(std::to_string(vol));
  Invalidate();
  NOTIFYEVERYONE();
}

// Keeps one event per name: a second registration replaces the first, and an empty event removes
// it. Removal blanks the record instead of erasing it, so the indices of a running NOTIFYEVERYONE
// stay valid; a later registration fills the blank slot.
void TMasterVolume::REGISTERNOTIFICATION(const std::string& name, TNotifyEvent event) {
  if (name.empty() || APPCLOSING(false)) return;
  if (!event) {
    for (TNotifyRecord& r : Notifications)
      if (r.Name == name) r = TNotifyRecord{};
    return;
  }
  for (TNotifyRecord& r : Notifications)
    if (r.Name == name) {
      r.Event = std::move(event);
      return;
    }
  for (TNotifyRecord& r : Notifications)
    if (r.Name.empty()) {
      r = TNotifyRecord{name, std::move(event)};
      return;
    }
  Notifications.push_back(TNotifyRecord{name, std::move(event)});
}

void TMasterVolume::NOTIFYEVERYONE() {
  if (APPCLOSING(false)) return;
  // Listeners may register or remove others meanwhile: the walk goes by
  // index up to the count at its start and calls copies.
  const size_t count = Notifications.size();
  // The count taken at the start leaves out records appended during the walk; the second bound
  // guards against a list that became shorter.
  for (size_t i = 0; i < count && i < Notifications.size(); ++i) {
    const std::string name = Notifications[i].Name;
    const TNotifyEvent event = Notifications[i].Event;
    if (name.empty() || !event) continue;
    try {
      event(this);
    } catch (...) {
      // The flag is cleared at the first crash, so a listener that fails at each change does not
      // fill the log. The walk goes on to the next listener.
      if (ReportCrash) {
        ReportCrash = false;
        _ERROR("Master volume notification crashed by " + name);
      }
    }
  }
}

// Hiding keeps the bar, so it is created once, at the first showing. The button owns it, but its
// parent is the main form, because it lies outside the button's own area.
void TMasterVolume::SHOWVOLUMEPANEL(bool show) {
  if (!show) {
    if (VolumeBar) VolumeBar->SetVisible(false);
    return;
  }
  TForm* form = platform::Application().MainForm();
  if (!form) return;  // nowhere to show it
  if (!VolumeBar) {
    VolumeBar = new TCvnVolumeBar(this);
    VolumeBar->SetParent(form);
  }
  VolumeBar->SHOWME(Height(), form->ScreenToClient(ClientToScreen(TPoint{0, 0})));
}

void TMasterVolume::TICK() {
  if (APPSTARTING(false) || APPCLOSING(false) || !VolumeBar) return;
  // The bar has just hidden itself; without releasing the button here it would still look pressed
  // with no bar beside it.
  if (VolumeBar->IDLEOFF()) SETDOWN(false);
}

TGraphicsColor TMasterVolume::VOLBARBG() { return CLTHEMEGRAYF0; }
TGraphicsColor TMasterVolume::MYBORDERCOLOR() { return CLTHEMEGRAY80; }
TGraphicsColor TMasterVolume::MASTERVOLBGOVER() { return CLTHEMECOLOR(0x4040FF); }

void TMasterVolume::MYPAINT(TObject*) {
  if (!Visible()) return;
  const int32_t W = Width(), H = Height();
  State = CALCSTATE();
  TCanvas& c = Canvas();
  TGraphicsColor glyph;
  c.Brush.Style = bsSolid;
  // The pointer over the button wins over the pressed state, so a pressed button also shows the
  // hover colours.
  if (Enabled() && ISOVER()) {
    c.Brush.Color = MASTERVOLBGOVER();
    glyph = CLTHEMEBLACK;
  } else if (Down) {
    c.Brush.Color = VOLBARBG();
    glyph = CLTHEMEGRAY80;
  } else {
    c.Brush.Color = CLTHEMEBG;
    glyph = CLTHEMEFG;
  }
  c.FillRect({0, 0, W, H});
  if (Down) {
    // The left side stays open towards the bar.
    c.Pen.Color = MYBORDERCOLOR();
    c.Pen.Width = 1;
    c.Polyline({{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {-1, H - 1}});
  }
  if (!hasList()) {
    // Logged once per button, since this point is reached again with each paint.
    if (!reportedNoList_) _ERROR("Master volume: no image list \"png_128\" for its glyphs");
    reportedNoList_ = true;
    return;
  }
  if (GlyphIndex[gbsNormal] < 0) return;
  const int32_t v = GETVOL100();
  // Five glyphs stand in a row from the normal one: 0 takes the fifth, 1 to 9 the first, 10 to 39
  // the second, 40 to 69 the third and 70 upwards the fourth.
  const int32_t step = v <= 0 ? 4 : v < 10 ? 0 : v < 40 ? 1 : v < 70 ? 2 : 3;
  // The largest square centred in the control inset by 2.
  const int32_t iw = W - 4, ih = H - 4, s = std::min(iw, ih);
  if (s <= 0) return;
  // With W = 30 and H = 24 the inset area is 26 by 20, so s = 20, x = 5 and y = 2.
  const int32_t x = 2 + (iw - s) / 2, y = 2 + (ih - s) / 2;
  drawGlyph({x, y, x + s, y + s}, GlyphIndex[gbsNormal] + step, glyph, 0, 0);
}

void TMasterVolume::MYCLICK2(TObject*) { SHOWVOLUMEPANEL(Down); }

void TMasterVolume::MYRESIZE(TObject*) {
  if (APPCLOSING(false)) return;
  if (Parent()) SetWidth(Parent()->Height());
}

// ------------------------------------------------------------ the list grid

TCvnDrawGrid::TCvnDrawGrid(TComponent* owner) : TAppDrawGrid(owner) { WheelStep = 8; }

TCvnDrawGrid::~TCvnDrawGrid() = default;

// StaticRows has to hold the row numbers with a comma on both sides, as in ",3,13,". The commas in
// the search keep row 3 from matching inside 13.
bool TCvnDrawGrid::ISSTATIC(int32_t row) {
  return StaticRows.find("," + std::to_string(row) + ",") != std::string::npos;
}

// Both ends of the range are included; a first above last answers false.
bool TCvnDrawGrid::HASSTATIC(int32_t first, int32_t last) {
  for (int32_t row = first; row <= last; ++row)
    if (ISSTATIC(row)) return true;
  return false;
}

// The row equal to GETII gets fixed colours and bold text, whatever the flags and the scheme say.
// For other rows bit 1 of the flags picks the tinted background and bit 2 grey text, and both can
// act together: flags 3 with csWhiteOnBlack gives 0x803030 and 0x808080. An unknown scheme takes
// the control's colour as background, leaves the foreground as the caller set it and ignores the
// flags.
void TCvnDrawGrid::SELECTCOLORS(TGraphicsColor& background, TGraphicsColor& foreground,
                                int32_t flags, TColorScheme scheme) {
  if (GETII() == DrawRow) {
    background = 0xFF0000;
    foreground = 0xFFFFFF;
    DRAWBOLD(true);
    return;
  }
  DRAWBOLD(false);
  background = Color();
  TGraphicsColor tinted = background;
  switch (scheme) {
    case csBlackOnWhite:
      background = 0xFFFFFF;
      foreground = 0x000000;
      tinted = 0xFFE7E7;
      break;
    case csBlackOnBeige:
      background = 0xF5F5DC;
      foreground = 0x000000;
      tinted = 0xFFF5F5;
      break;
    case csWhiteOnBlack:
      background = 0x303030;
      foreground = 0xFFFFFF;
      tinted = 0x803030;
      break;
    case csBeigeOnBlack:
      background = 0x303030;
      foreground = 0xF5F5DC;
      tinted = 0x803030;
      break;
    default:
      return;
  }
  if (flags & 1) background = tinted;
  if (flags & 2) foreground = 0x808080;
}

void TCvnDrawGrid::APPLYFONTSIZE(int32_t size) {
  if (SizeMode == 1 || SizeMode == 2) {
    // Whole-number arithmetic cuts the fraction off: a size of 11 becomes 13. The font has to be
    // set before the text height below is measured.
    SETFONTSIZE(size * 125 / 100);
    // Halves to even, as the rounding of the program does.
    const auto h = static_cast<int32_t>(std::nearbyint(1.2 * Canvas().TextHeight("Hg" + WidestText)));
    SETITEMHEIGHT(h);
    // Mode 1 makes the grid just high enough for its rows; mode 2 leaves its height alone.
    if (SizeMode == 1) SetHeight(h * GETCOUNT());
  }
  if (WidestText.empty() && LeastWidth <= 0) return;
  int32_t w = LeastWidth;
  if (!WidestText.empty()) {
    // Measured in bold, because SELECTCOLORS draws one row bold and the text needs more room
    // there.
    Canvas().Font.Style |= fsBold;
    w = std::max(w, Canvas().TextWidth(WidestText));
  }
  // A grid aligned left or right sets its own width. With the other alignments handled here the
  // parent decides the width, so the parent is resized instead, provided that it is itself aligned
  // left or right.
  const TAlign a = Align();
  if (a == alLeft || a == alRight) {
    SetWidth(w);
  } else if (a == alTop || a == alBottom || a == alClient) {
    TControl* p = Parent();
    if (p && (p->Align() == alLeft || p->Align() == alRight)) p->SetWidth(w);
  }
}
