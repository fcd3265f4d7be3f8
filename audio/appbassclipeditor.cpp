/*
 * Draws an audio or video clip as one or two horizontal tracks under a row of buttons, and turns
 * mouse and timer events into play, stop, seek and loop calls on that clip. CALCMETRICS sets the
 * rectangles, UPDATEMOUSEPOS turns the pointer into HoverAction and track offsets, runAction
 * carries out a click, and MYPAINT draws from that shared state. Painting also feeds back: it
 * records HoverPos, which SYNCHOVERVIDEO uses to move a paused video. Layout has to come before
 * hit tests and position mapping, because both read the rectangles.
 */
#include "audio/appbassclipeditor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "audio/appmacvideo.h"
#include "audio/appspeedcurve.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"

namespace {

// #RRGGBB as the canvas's $00BBGGRR.
constexpr TColor C(int32_t rgb) {
  // Swaps the red and blue bytes and leaves green in place: kOrange 0xFFA500 becomes 0x00A5FF.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
// Colours are kept as RGB and pass through C() when they reach the canvas. kNoBackground is -1,
// outside the 24-bit range, so it can mark "no fill"; it must be tested for before C() is called.
constexpr int32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x808080, kSilver = 0xC0C0C0,
                  kGreen = 0x008000, kLime = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000,
                  kBandYellow = 0xF5F500, kOrange = 0xFFA500, kDarkGreen = 0x004500,
                  kLightGrey = 0xF0F0F0, kNoBackground = -1;

// Left and top are inside, right and bottom are not, so touching rectangles never share a pixel
// and an empty rectangle contains no point. The layout relies on this to switch off buttons it has
// not placed.
bool Inside(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}
int32_t W(const TRect& r) { return r.Right - r.Left; }
// Integer halving rounds down: a track from 40 to 115 has its centre at 40 + 37 = 77.
int32_t Centre(const TRect& r) { return r.Top + (r.Bottom - r.Top) / 2; }
bool CtrlHeld() { return platform::KeyboardModifiers().Ctrl; }
bool ShiftHeld() { return platform::KeyboardModifiers().Shift; }
// Pads to at least two digits without cutting longer values: 7 gives "07", 123 gives "123". The
// buffer holds the longest 64-bit number with its sign.
std::string Pad2(int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
  return b;
}

}  // namespace

// ------------------------------------------------------------ action objects

TActionObject::TActionObject(TBassClipEditor* owner) : TComponent(owner) {}

// The cast is unchecked. It holds because the constructor takes a TBassClipEditor and passes it on
// as the owner.
TBassClipEditor* TActionObject::EDITOR() const { return static_cast<TBassClipEditor*>(Owner()); }

// CALCMETRICS empties every rectangle before it places buttons, so the size test keeps unplaced
// actions off the canvas. Ordinals 62 to 64 are never drawn as buttons, even when visible.
bool TActionObject::PAINTABLE() {
  const int32_t a = ACTION();
  return VISIBLE() && W(Rect) >= 5 && Rect.Bottom > Rect.Top && (a < 62 || a > 64);
}

// An enabled button in this ordinal range is drawn as a white outline without fill until the
// pointer is over it; see PAINTBUTTON.
bool TActionObject::FLAT() {
  const int32_t a = ACTION();
  return a >= 36 && a <= 61;
}

// Without a clip nothing is visible, and so nothing can be hit or enabled either, since HIT and
// ENABLED both ask here first.
bool TActionObject::VISIBLE() {
  TBassClipEditor* e = EDITOR();
  TAudioClip* clip = e->CLIP();
  if (!clip) return false;
  // The clip-only view is the only one built (see SETCLIPONLY).
  switch (ACTION()) {
    case caMenu: return clip->ISVIDEO();
    case caPlayAll: case caPlaySection: case caPlayLoop: case caPlaySpeedCurve: case caStop:
    case caFullTrack: return true;
    case caSectionTrack: return e->TwinClip;
    default: return false;
  }
}

bool TActionObject::ENABLED() {
  TBassClipEditor* e = EDITOR();
  // ISOPEN is true only with a loaded clip, so the clip pointer below can be used without a null
  // test.
  if (!e->ISOPEN() || !VISIBLE()) return false;
  TAudioClip* clip = e->CLIP();
  switch (ACTION()) {
    case caMenu: return true;
    case caPlayAll: return clip->ISLOADED();
    case caPlaySection: case caPlayLoop: case caPlaySpeedCurve: return clip->HAST1T2();
    case caStop: return clip->GETPLAYING();
    case caFullTrack: case caSectionTrack: return true;
    default: return false;
  }
}

std::string TActionObject::CAPTION() { return ""; }

std::string TActionObject::TOOLTIP() {
  TAudioClip* clip = EDITOR()->CLIP();
  switch (ACTION()) {
    case caMenu: return clip && clip->ISVIDEO() ? _S("Reopen list of media files") : "";
    case caPlayAll: return _S("Play the whole track");
    case caPlaySection: return _S("Play the selection");
    case caPlayLoop: return _S("Play the selection in a loop");
    case caPlaySpeedCurve: return _S("Play the selection with the Speed Curve Trainer");
    case caStop: return _S("Stop");
    default: return "";
  }
}

std::string TActionObject::HELP() { return ""; }

// Searches the editor's array for this object, so an action stores no number of its own. The array
// position therefore decides what a button does, and 0 is also the answer for an object not in the
// array.
int32_t TActionObject::ACTION() {
  TBassClipEditor* e = EDITOR();
  // The ordinal is the place in the editor's array, whatever the clip.
  for (int32_t i = 0; i < CLIPEDITORACTIONS; ++i)
    if (e->Actions[size_t(i)] == this) return i;
  return 0;
}

// Returns 0 for a miss, 1 for a usable action and 2 for a disabled one that still has a tooltip.
// Over Stop while nothing plays the result is 2: CALCMOUSEPOS then shows the tip but leaves the
// action unhovered, so a click does not run it.
int32_t TActionObject::HIT(const TPoint& p) {
  if (!VISIBLE() || !Inside(Rect, p.X, p.Y)) return 0;
  if (ENABLED()) return 1;
  return TOOLTIP().empty() ? 0 : 2;
}

// Takes over the other action's size and position, moved by dx and dy; the other action is left
// unchanged.
void TActionObject::COPYRECT(const TActionObject* other, int32_t dx, int32_t dy) {
  Rect = {other->Rect.Left + dx, other->Rect.Top + dy, other->Rect.Right + dx, other->Rect.Bottom + dy};
}

void TActionObject::PAINT() {
  if (PAINTABLE()) PAINTBUTTON();
}

// Draws the frame first, then the symbol, then the tooltip. The starting colours are those of a
// disabled button: grey outline, grey symbol, no fill.
void TActionObject::PAINTBUTTON() {
  TBassClipEditor* e = EDITOR();
  TCanvas& cv = e->Canvas();
  const int32_t a = ACTION();
  const bool enabled = ENABLED();
  const bool hovered = e->HoverAction == a;
  int32_t fill = kNoBackground, outline = kGrey, textColour = kGrey, penWidth = 1;
  if (enabled) {
    fill = kSilver;
    textColour = kBlack;
    if (hovered) {
      outline = kRed;
      penWidth = 2;
      // PressDeadline is non-zero from the mouse press until TIMERTICK clears it, so the hovered
      // button flashes yellow after a click and is white otherwise.
      fill = e->PressDeadline != 0 ? kYellow : kWhite;
    } else if (FLAT()) {
      fill = kNoBackground;
      outline = kWhite;
      textColour = kWhite;
    }
  }
  cv.Pen.Style = psSolid;
  cv.Pen.Color = C(outline);
  cv.Pen.Width = penWidth;
  cv.Brush.Style = fill == kNoBackground ? bsClear : bsSolid;
  // The marker -1 is replaced by 0 here because C() would turn it into a real colour.
  cv.Brush.Color = C(fill == kNoBackground ? 0 : fill);
  cv.RoundRect(Rect, 10, 10);

  // The symbol, in the text colour.
  const TRect& r = Rect;
  const int32_t w = W(r), h = r.Bottom - r.Top;
  const int32_t cx = r.Left + w / 2, cy = r.Top + h / 2;
  cv.Pen.Width = 1;
  cv.Pen.Color = C(textColour);
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = C(textColour);
  auto bar = [&](int32_t x1, int32_t x2, int32_t y, int32_t thick) { cv.FillRect({x1, y, x2, y + thick}); };
  auto play = [&](int32_t dy) {
    // The triangle is half the button height. With h = 24, s is 6 and it runs from cy - 6 to cy +
    // 6; dy = -2 lifts it to leave room for the line below.
    const int32_t s = h / 4;
    cv.Polygon({{cx - s / 2 - 1, cy - s + dy}, {cx + s / 2 + 2, cy + dy}, {cx - s / 2 - 1, cy + s + dy}});
  };
  switch (a) {
    case caMenu:
      for (int32_t dy : {-h / 4, 0, h / 4}) bar(r.Left + w / 5, r.Right - w / 5, cy + dy - 1, 2);
      break;
    case caPlayAll: case caPlaySection: {
      play(-2);
      const int32_t y = r.Bottom - 5, x1 = r.Left + 5, x2 = r.Right - 5;
      bar(x1, x2, y, 1);
      // The two ticks mark the part that will be played: at the ends of the line for the whole
      // track, a quarter of the width further in for the section. With Left = 0 and w = 36 they
      // stand at 5 and 30, or at 14 and 21.
      const int32_t t1 = a == caPlayAll ? x1 : x1 + w / 4, t2 = a == caPlayAll ? x2 - 1 : x2 - 1 - w / 4;
      cv.FillRect({t1, y - 2, t1 + 1, y + 3});
      cv.FillRect({t2, y - 2, t2 + 1, y + 3});
      break;
    }
    case caPlayLoop: {
      play(-2);
      const int32_t y = r.Bottom - 6, x1 = r.Left + 6, x2 = r.Right - 6;
      cv.Brush.Style = bsClear;
      // The first line draws the open loop under the triangle and the second its arrowhead, both
      // in the pen colour set above. The brush is cleared so that only lines appear.
      cv.Polyline({{x1 + 3, y - 3}, {x1, y}, {x1, y + 2}, {x2, y + 2}, {x2, y - 2}, {cx + 2, y - 2}});
      cv.Polyline({{cx + 4, y - 4}, {cx + 2, y - 2}, {cx + 4, y}});
      break;
    }
    case caPlaySpeedCurve: {
      cv.Pen.Width = 2;
      cv.Brush.Style = bsClear;
      const int32_t x0 = r.Left + 6, y0 = r.Bottom - 6, span = w - 12;
      cv.Polyline({{x0, y0}, {x0 + span / 3, r.Top + 5}, {x0 + span * 2 / 3, cy}, {x0 + span, cy}});
      cv.Pen.Width = 1;
      break;
    }
    case caStop: {
      const int32_t s = h / 4;
      cv.FillRect({cx - s, r.Top + s, cx + s, r.Bottom - s});
      break;
    }
    default: {
      // CAPTION returns an empty string in this class, so an action without a symbol shows just
      // its frame.
      const std::string cap = CAPTION();
      if (!cap.empty()) {
        const int32_t tw = e->textWidth(cap, 12), th = e->textHeight(cap, 12);
        e->text(cx - tw / 2, cy - th / 2, cap, 12, textColour, kNoBackground);
      }
    }
  }

  // The tooltip below the button.
  const std::string tip = TOOLTIP();
  // TooltipAction is tested as well as hover, because a disabled button sets only TooltipAction.
  // The box hangs below the button and can cover the track, which works because MYPAINT draws the
  // buttons after the tracks.
  if (!tip.empty() && (hovered || e->TooltipAction == a)) {
    const int32_t tw = e->textWidth(tip, 10), th = e->textHeight(tip, 10);
    const TRect box{r.Left, r.Bottom + 1, r.Left + tw + 8, r.Bottom + th + 8};
    cv.Pen.Color = C(enabled ? 0x404040 : 0xE0E0E0);
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = C(enabled ? 0xE0E0E0 : 0x404040);
    cv.Rectangle(box);
    e->text(box.Left + 3, box.Top + 3, tip, 10, enabled ? kBlack : 0xE0E0E0, kNoBackground);
  }
}

// ------------------------------------------------------------ editor

TBassClipEditor::TBassClipEditor(TComponent* owner) : TCustomControl(owner) {
  // The index passed here has to match the array position, since ACTION derives the ordinal from
  // that position.
  for (int32_t i = 0; i < CLIPEDITORACTIONS; ++i) Actions[size_t(i)] = CREATEACTIONOBJECT(i);
  Timer = new TTimer(this);
  // A tick every 75 ms moves the play cursor, ends the press highlight and drives the delayed
  // video seek. CLOSE and LMUSER switch the timer off; loading or starting playback switches it on
  // again.
  Timer->SetInterval(75);
  Timer->OnTimer = [this](TObject*) { TIMERTICK(); };
  Timer->SetEnabled(true);
}

TBassClipEditor::~TBassClipEditor() {
  // The handler captured a raw this pointer, so it is removed before the editor goes away; a late
  // tick would otherwise run on a destroyed object.
  Timer->OnTimer = nullptr;
}

TActionObject* TBassClipEditor::CREATEACTIONOBJECT(int32_t) { return new TActionObject(this); }

// The clip is kept as a handle and looked up on each call. The result is null when the handle does
// not lead to a TAudioClip, so callers test it, and look it up again after anything that may run
// other code.
TAudioClip* TBassClipEditor::CLIP() const {
  return dynamic_cast<TAudioClip*>(TObject::FromHandle(ClipHandle));
}
TMacVideo* TBassClipEditor::VIDEOPLAYER() const {
  return dynamic_cast<TMacVideo*>(TObject::FromHandle(VideoPlayerHandle));
}
void TBassClipEditor::SETVIDEOPLAYER(TMacVideo* player) { VideoPlayerHandle = player ? player->Handle() : 0; }
TSpeedCurveData* TBassClipEditor::SPEEDCURVEDATA() const {
  return dynamic_cast<TSpeedCurveData*>(TObject::FromHandle(SpeedCurveDataHandle));
}

// Sends a code and a value to the host. Without a handler the answer is 0.
int64_t TBassClipEditor::updateUI(int64_t code, int64_t value) {
  return OnUpdateUI ? OnUpdateUI(this, code, value) : 0;
}

// ------------------------------------------------------------ queries

bool TBassClipEditor::ISOPEN() { return ISLOADED(); }
bool TBassClipEditor::ISLOADED() {
  TAudioClip* c = CLIP();
  return c && c->ISLOADED();
}
bool TBassClipEditor::ISPLAYING() {
  TAudioClip* c = CLIP();
  return c && c->GETPLAYING();
}
bool TBassClipEditor::ISSTOPPED() {
  TAudioClip* c = CLIP();
  return c && c->GETSTOPPED();
}
bool TBassClipEditor::ISMISSINGFILE() {
  TAudioClip* c = CLIP();
  return c && c->ISMISSINGFILE();
}
bool TBassClipEditor::ISVIDEO() {
  TAudioClip* c = CLIP();
  return c && c->ISVIDEO();
}
// Cuts off fractions of a millisecond: 1.2349 seconds gives 1234. Without a clip the position is
// 0.
int64_t TBassClipEditor::MSECNOW(bool absolute) {
  TAudioClip* c = CLIP();
  return c ? int64_t(c->SECNOW(absolute) * 1000) : 0;
}

// ------------------------------------------------------------ operations

bool TBassClipEditor::START(TClipPlayMode mode, bool stopFirst) {
  bool ok = false;
  if (TAudioClip* c = CLIP(); c && ISOPEN()) {
    // The volume is set before PLAY so that the first sound already has the editor's level;
    // SETVOL100 does not pass it to a clip that is not playing.
    c->SETVOL100(Volume);
    ok = c->PLAY(mode, stopFirst, 0.0f);
    if (ok) Timer->SetEnabled(true);
  }
  // Sent after a failed start too, so that the host can bring its own controls in line with the
  // real state.
  updateUI(0, 0);
  return ok;
}

// Returns whether the clip was playing before the call, so the state is read before the clip is
// stopped. Without a clip it still resets the menu mode, repaints and notifies the host.
bool TBassClipEditor::STOP() {
  TAudioClip* c = CLIP();
  const bool was = c && c->GETPLAYING();
  if (c) c->STOP();
  if (MenuMode != mmMain) MenuMode = mmMain;
  Invalidate();
  updateUI(0, 0);
  return was;
}

// Null means "use the data set earlier", which is how the button calls it; a non-null argument
// replaces the stored handle, even if playing is then refused.
bool TBassClipEditor::PLAYSPEEDCURVE(TSpeedCurveData* data) {
  if (data) SpeedCurveDataHandle = data->Handle();
  TAudioClip* c = CLIP();
  // The section must last at least a second: 999 ms is refused, 1000 ms is accepted. A refusal
  // returns without notifying the host.
  if (!c || !ISOPEN() || !c->HAST1T2() || c->MSECCLIPLEN() <= 999) return false;
  const bool ok = c->PLAYSPEEDCURVE(SPEEDCURVEDATA());
  if (ok) Timer->SetEnabled(true);
  updateUI(0, 0);
  return ok;
}

void TBassClipEditor::SETSPEEDCURVEDATA(TSpeedCurveData* data) {
  // Here null clears the stored data, whereas PLAYSPEEDCURVE treats null as "keep what is there".
  SpeedCurveDataHandle = data ? data->Handle() : 0;
  if (TAudioClip* c = CLIP()) c->SETSPEEDCURVEDATA(data);
}

void TBassClipEditor::SETVOL100(int32_t v) {
  // Limits the value to 0 to 100 and stores it in every case. Only a playing clip hears it at
  // once; START and trackClick apply the stored value when they begin playback.
  Volume = v < 0 ? 0 : v > 100 ? 100 : v;
  if (TAudioClip* c = CLIP(); c && c->GETPLAYING()) c->SETVOL100(Volume);
}

void TBassClipEditor::SETCLIPONLY(bool on) {
  if (!on && !warnedFullMode_) {
    // The full editing mode's rows and panel are not built: the editor keeps
    // the clip-only view.
    warnedFullMode_ = true;
    _WARNING("TBassClipEditor: the full editing mode is not available; the clip-only view stays");
  }
  // ClipOnly is stored and repainted on a change, but the visible actions do not depend on it. The
  // warning above appears once per editor.
  if (on == ClipOnly) return;
  ClipOnly = on;
  Invalidate();
}

void TBassClipEditor::SETTWINCLIP(bool on) {
  if (on == TwinClip) return;
  // The new layout is worked out by the next paint, which also adjusts the height when AutoHeight
  // is on.
  TwinClip = on;
  Invalidate();
}

void TBassClipEditor::SETMODALMESSAGE(const std::string& text) {
  if (text == ModalMessage) return;
  ModalMessage = text;
  Invalidate();
  // Shown at once: the message stands during a long decode.
  Repaint();
}

// Takes the pointer's position from the system instead of from an event, for use after the layout
// or the clip has changed under a resting mouse. Outside the control it passes -1, -1, which
// clears the hover state.
void TBassClipEditor::refreshMouse() {
  TPoint p;
  if (platform::CursorPos(p)) {
    const TPoint q = ScreenToClient(p);
    if (q.X >= 0 && q.Y >= 0 && q.X < Width() && q.Y < Height()) {
      UPDATEMOUSEPOS(q.X, q.Y);
      return;
    }
  }
  UPDATEMOUSEPOS(-1, -1);
}

void TBassClipEditor::ADJUSTHEIGHT() {
  if (NeededHeight == 0) CALCMETRICS();
  // MYPAINT ends with a call to this method, and a resize causes another paint. Leaving when the
  // height already fits is what ends that cycle.
  if (NeededHeight == Height()) return;
  // A form that is itself docked at the top gets the same height, so that it encloses the editor
  // exactly; other parents keep their size.
  if (auto* form = dynamic_cast<TForm*>(Parent()); form && form->Align() == alTop)
    form->SetHeight(NeededHeight);
  SetHeight(NeededHeight);
  SetAlign(alTop);
  refreshMouse();
  Invalidate();
}

void TBassClipEditor::CONTROLTOGGLE(uint16_t key) {
  // Key 17 is the Ctrl key. Pressing or releasing it changes the selection band and the mouse hint
  // without any mouse movement, so a repaint has to be asked for here.
  if (key == 17 && Visible() && Parent() && Parent()->Visible()) Invalidate();
}

void TBassClipEditor::loadStep(TAudioClip* clip, bool reload) {
  // Code 1010 goes out with 1 before the load and with 0 after it, so the host can bracket a long
  // decode. A clip that is already loaded skips this unless reload is set, and only gets the timer
  // started.
  if (reload || !clip->ISLOADED()) {
    updateUI(1010, 1);
    updateUI(1585, 1117);
    clip->LOAD(clip->FILENAME());
    Invalidate();
    updateUI(1010, 0);
  }
  Timer->SetEnabled(true);
}

// Makes the given clip the current one. A different clip first closes the old one, then stores the
// new handle, loads, adjusts the height and notifies the host. Null is allowed: the old clip is
// closed and the editor stays empty, with OnLoadClip still called.
void TBassClipEditor::LOADCLIP(TAudioClip* clip, bool reload) {
  if (clip && VIDEOPLAYER()) clip->SETVIDEOPLAYER(VIDEOPLAYER());
  Invalidate();
  TAudioClip* old = CLIP();
  // The clip already shown is not closed first; it is loaded only if it has no data yet.
  if (clip == old) {
    if (!clip || clip->ISLOADED()) return;
    loadStep(clip, reload);
    if (OnLoadClip) OnLoadClip(this);
    return;
  }
  if (old) {
    // While this flag is set, CLOSE neither calls OnClose nor changes the height, so a change of
    // clip does not look like a closed editor to the host and the control does not jump between
    // two sizes.
    switching_ = true;
    CLOSE();
    switching_ = false;
  }
  // Stored before loadStep, so handlers called during the load already find the new clip through
  // CLIP().
  ClipHandle = clip ? clip->Handle() : 0;
  if (clip) {
    // The callback captures nothing and only writes to the debug log, so it does not depend on the
    // editor's lifetime.
    clip->OnSync = [](int32_t kind, uint32_t sync, uint32_t channel, uint32_t data) {
      _DEBUG("SyncCallback " + std::to_string(kind) + "," + std::to_string(sync) + "," +
             std::to_string(channel) + "," + std::to_string(data));
    };
    loadStep(clip, reload);
  }
  if (AutoHeight) ADJUSTHEIGHT();
  refreshMouse();
  updateUI(0, 0);
  Invalidate();
  if (OnLoadClip) OnLoadClip(this);
}

// Stops playback before unloading, and looks the clip up again because STOP calls the host. The
// handle is cleared before refreshMouse, which then finds no open clip and drops the hover.
void TBassClipEditor::CLOSE() {
  STOP();
  if (TAudioClip* c = CLIP()) {
    c->UNLOAD(false);
    c->OnSync = nullptr;
  }
  ClipHandle = 0;
  refreshMouse();
  Timer->SetEnabled(false);
  if (!switching_) {
    if (OnClose) OnClose(this);
    if (AutoHeight) ADJUSTHEIGHT();
  }
  Invalidate();
}

void TBassClipEditor::LMUSER(int64_t code, int64_t) {
  // Either code stops playback and the timer but keeps the clip loaded; START can resume from
  // there. Other codes are ignored.
  if (code != 10 && code != 20) return;
  if (TAudioClip* c = CLIP()) c->STOP();
  Invalidate();
  Timer->SetEnabled(false);
}

// ------------------------------------------------------------ mapping

int64_t TBassClipEditor::TRACKDX2SAMPLE(int32_t track, int32_t dx) {
  TAudioClip* c = CLIP();
  if (!c) return 0;
  // Scales a pixel offset to a sample position by proportion: with a range of 441000 samples on
  // 900 pixels, dx 300 lies 147000 samples after DispStart. MulDiv multiplies in 64 bits, so the
  // product does not overflow.
  if (track == caFullTrack) return c->DispStart + MulDiv(int32_t(c->DISPSAMPLERANGE()), dx, W(FullRect));
  return c->WorkStart + MulDiv(int32_t(c->WORKSAMPLERANGE()), dx, W(WorkRect));
}

int64_t TBassClipEditor::TRACKDX2MSEC(int32_t track, int32_t dx) {
  TAudioClip* c = CLIP();
  if (!c) return 0;
  // The full track starts at 0 ms and the section track at VideoWinStart. For a video of 180000 ms
  // on 900 pixels, dx 450 on the full track gives 90000.
  if (track == caFullTrack) return MulDiv(int32_t(c->LengthMsec), dx, W(FullRect));
  return c->VideoWinStart + MulDiv(int32_t(c->WORKMSECRANGE()), dx, W(WorkRect));
}

// The reverse of TRACKDX2SAMPLE on the full track: sample 147000 in a range of 441000 that starts
// at 0 falls on pixel 300 of 900. An empty range gives 0 and avoids a division by zero.
int32_t TBassClipEditor::SAMPLE2DX(int64_t sample) {
  TAudioClip* c = CLIP();
  if (!c || c->DISPSAMPLERANGE() <= 0) return 0;
  return MulDiv(W(FullRect), int32_t(sample - c->DispStart), int32_t(c->DISPSAMPLERANGE()));
}
int32_t TBassClipEditor::SAMPLE2X(int64_t sample) { return FullRect.Left + SAMPLE2DX(sample); }

// Same mapping for the section track, measured from WorkStart. Positions outside the shown range
// give offsets below 0 or beyond the width, which the drawing code has to clip.
int32_t TBassClipEditor::WORK2DX(int64_t sample) {
  TAudioClip* c = CLIP();
  if (!c || c->WORKSAMPLERANGE() <= 0) return 0;
  return MulDiv(W(WorkRect), int32_t(sample - c->WorkStart), int32_t(c->WORKSAMPLERANGE()));
}
int32_t TBassClipEditor::WORK2X(int64_t sample) { return WorkRect.Left + WORK2DX(sample); }

// Returns -1 for the upper half, 1 for the lower half and 0 elsewhere. For a track from 40 to 115
// the upper half is y 41 to 77 and the lower 78 to 113; the centre row counts as upper because it
// is tested first, and the border rows 40 and 114 count as neither.
int32_t TBassClipEditor::TRACKUPDN(const TRect& t, int32_t x, int32_t y) {
  const bool inX = x >= t.Left && x < t.Right;
  const int32_t c = Centre(t);
  if (inX && t.Top < y && y <= c) return -1;
  if (inX && c <= y && y < t.Bottom - 1) return 1;
  return 0;
}

std::string TBassClipEditor::FMTMSEC(int64_t ms, bool tenths) {
  if (tenths) {
    // Works on the tenths as digits and puts the point before the last one: 1234 ms gives "12" and
    // then "1.2". The padding supplies the leading zero, so 700 ms gives "0.7". The sign is added
    // at the end.
    std::string d = std::to_string(std::llabs(ms) / 100);
    while (d.size() < 2) d = "0" + d;
    d.insert(d.size() - 1, ".");
    return (ms < 0 ? "-" : "") + d;
  }
  // Cuts to whole seconds: 125900 ms gives "2:05".
  return std::to_string(ms / 60000) + ":" + Pad2((ms / 1000) % 60);
}

std::string TBassClipEditor::FMTTIME(int64_t sample, bool tenths) {
  TAudioClip* c = CLIP();
  return FMTMSEC(c ? c->SAMPLE2MSEC(sample) : 0, tenths);
}

// The longer the section, the coarser the label: 2500 ms gives "2.500", 45300 gives "45s" and
// 75000 gives "1:15". Below one second it is empty and paintTrack draws no label.
std::string TBassClipEditor::SECTIONLABEL(int64_t ms) {
  if (ms < 1000) return "";
  char b[32];
  if (ms <= 9999) {
    std::snprintf(b, sizeof b, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    return b;
  }
  if (ms >= 60000) return std::to_string(ms / 60000) + ":" + Pad2((ms / 1000) % 60);
  return std::to_string(ms / 1000) + "s";
}

std::string TBassClipEditor::TOTALLABEL(double seconds) {
  // Rounds to whole seconds before splitting into minutes, so 119.6 seconds reads "2:00" and can
  // never become "1:60".
  const int64_t s = int64_t(std::nearbyint(seconds));
  return " " + std::to_string(s / 60) + ":" + Pad2(s % 60);
}

// Counts the full minutes in the track, up to 61: 150000 ms gives 2. A track of exactly 120000 ms
// also gives 2, and paintTrack then drops the line that would fall on the right edge.
int32_t TBassClipEditor::MINUTELINES(int64_t lengthMsec) {
  int32_t n = 0;
  for (int32_t m = 1; m <= 61 && lengthMsec >= int64_t(m) * 60000; ++m) n = m;
  return n;
}

// ------------------------------------------------------------ text

int32_t TBassClipEditor::textWidth(const std::string& s, int32_t size) {
  // Measuring uses the canvas's current font, so the font is set first and stays set afterwards.
  // Name, size and style must match those in text(), or centred and fitted strings would be
  // misplaced.
  Canvas().Font.Name = CVN_FONT;
  Canvas().Font.Size = size;
  Canvas().Font.Style = 0;
  return Canvas().TextWidth(s);
}

int32_t TBassClipEditor::textHeight(const std::string& s, int32_t size) {
  Canvas().Font.Name = CVN_FONT;
  Canvas().Font.Size = size;
  Canvas().Font.Style = 0;
  return Canvas().TextHeight(s);
}

void TBassClipEditor::text(int32_t x, int32_t y, const std::string& s, int32_t size, int32_t rgb, int32_t bg) {
  TCanvas& cv = Canvas();
  cv.Font.Name = CVN_FONT;
  cv.Font.Size = size;
  cv.Font.Style = 0;
  cv.Font.Color = C(rgb);
  // A clear brush lets the text stand on what is already painted. The brush stays changed after
  // the call, so code that fills an area afterwards sets its own.
  cv.Brush.Style = bg == kNoBackground ? bsClear : bsSolid;
  if (bg != kNoBackground) cv.Brush.Color = C(bg);
  cv.TextOut(x, y, s);
}

// Shortens the title one step at a time until it fits together with its dots, counting with the
// UTF-8 helpers because a byte count could split a character. The loop ends at two characters, and
// the dots are added only above three, so in a very narrow space the result can still be wider
// than asked.
std::string TBassClipEditor::FITTITLE(const std::string& title, int32_t width) {
  if (textWidth(title, TitleFontSize) <= width) return title;
  size_t n = UTF8LENGTH(title);
  std::string t = title;
  while (n > 2 && textWidth(t + "...", TitleFontSize) > width) t = UTF8COPY(title, --n);
  return n > 3 ? t + "..." : t;
}

// Falls back from the clip's title to its file name and then to "Untitled". The result is empty
// only when there is no clip.
std::string TBassClipEditor::TITLETEXT() {
  TAudioClip* c = CLIP();
  if (!c) return "";
  std::string t = c->GETTITLE();
  if (t.empty()) t = EXTRACTFILENAME_W(c->FILENAME());
  if (t.empty()) t = "Untitled";
  return t;
}

// ------------------------------------------------------------ layout

void TBassClipEditor::CALCMETRICS() {
  // Emptied first, so that a button not placed below, such as the menu for an audio clip, can be
  // neither hit nor painted.
  for (TActionObject* a : Actions) a->Rect = {};
  TAudioClip* clip = CLIP();
  // "Hg" gives a full line height even with an empty title, and the clip's own title is included
  // in case its characters are taller.
  const int32_t th = int32_t(std::nearbyint(textHeight("Hg" + (clip ? clip->GETTITLE() : ""), TitleFontSize) * 1.1));
  TitleRect = {Margin, Margin, Width() - Margin, Margin + th};
  const int32_t bw = int32_t(std::nearbyint(1.5 * th));
  auto place = [&](int32_t a) {
    Actions[size_t(a)]->Rect = {TitleRect.Left, TitleRect.Top, TitleRect.Left + bw, TitleRect.Bottom};
    // Each button takes its space from the left of TitleRect, so what remains after the last one
    // is the room for the title. With th = 22 a button is 33 wide and moves the title by 37.
    TitleRect.Left += bw + 4;
  };
  if (clip && clip->ISVIDEO()) place(caMenu);
  for (int32_t a : {caPlayAll, caPlaySection, caPlayLoop, caPlaySpeedCurve, caStop}) place(a);
  const int32_t tb = Margin + th;
  FullRect = {Margin, tb + Margin, Width() - Margin, tb + Margin + 75};
  int32_t bottom = FullRect.Bottom;
  if (TwinClip) {
    const int32_t h = FullRect.Bottom - FullRect.Top;
    // The section track lies one margin below the full track at the same height. With Margin 4 and
    // th 22 the tracks span 30 to 105 and 109 to 184, and NeededHeight is 188; without the second
    // track it is 109.
    WorkRect = {FullRect.Left, FullRect.Top + h + Margin, FullRect.Right, FullRect.Bottom + h + Margin};
    // Without a section the track keeps its height but has no width. The mouse cannot hit it,
    // while the height still leaves room for the help text drawn there.
    if (!clip || !clip->HAST1T2()) WorkRect.Right = WorkRect.Left;
    bottom = std::max(bottom, WorkRect.Bottom);
  } else {
    WorkRect = {};
  }
  FineRect = {};
  NeededHeight = bottom + Margin;
  // The reduced arrays follow the widths (the mapping reads their ranges).
  if (clip && ISOPEN() && !clip->ISVIDEO()) {
    clip->LOADDISPSAMPLES(W(FullRect), false);
    if (TwinClip) clip->LOADWORKSAMPLES(W(WorkRect), false);
  }
}

// ------------------------------------------------------------ mouse

void TBassClipEditor::CALCMOUSEPOS(int32_t x, int32_t y) {
  if (!ISOPEN()) {
    HoverAction = 0;
    return;
  }
  for (int32_t i = 0; i < CLIPEDITORACTIONS; ++i) {
    const int32_t h = Actions[size_t(i)]->HIT({x, y});
    if (h == 1) {
      HoverAction = i;
      TooltipAction = i;
      return;
    }
    if (h == 2) {
      // UPDATEMOUSEPOS repaints only for changes of hover or track position, and a disabled button
      // changes neither, so the new tooltip has to ask for its own repaint.
      if (TooltipAction != i) Invalidate();
      TooltipAction = i;
      HoverAction = 0;
      return;
    }
  }
  TooltipAction = 0;
  if (Inside(FullRect, x, y)) HoverAction = caFullTrack;
  else if (TwinClip && Inside(WorkRect, x, y)) HoverAction = caSectionTrack;
  else if (Inside(FineRect, x, y)) HoverAction = caFinePanel;
  else HoverAction = 0;
}

void TBassClipEditor::UPDATEMOUSEPOS(int32_t x, int32_t y) {
  const int32_t oldHover = HoverAction;
  CALCMOUSEPOS(x, y);
  const int32_t fu = TRACKUPDN(FullRect, x, y), wu = TRACKUPDN(WorkRect, x, y);
  // The offset is -1 unless the pointer is really over that track; the painting code takes this as
  // "draw no mouse line and no band".
  const int32_t fd = HoverAction == caFullTrack ? x - FullRect.Left : -1;
  const int32_t wd = HoverAction == caSectionTrack ? x - WorkRect.Left : -1;
  // Repaints only when something visible has changed, so moving the mouse over empty areas costs
  // nothing.
  if (fu != FullUpDn || wu != WorkUpDn || fd != FullMouseDx || wd != WorkMouseDx) Invalidate();
  FullUpDn = fu;
  WorkUpDn = wu;
  FullMouseDx = fd;
  WorkMouseDx = wd;
  if (HoverAction != oldHover) Invalidate();
}

void TBassClipEditor::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  UPDATEMOUSEPOS(x, y);
  if (PressDeadline != 0) PressDeadline = GETTICKCOUNT64() + 10000;
}

void TBassClipEditor::MouseLeave() {
  TCustomControl::MouseLeave();
  UPDATEMOUSEPOS(-1, -1);
}

void TBassClipEditor::DoExit() {
  TCustomControl::DoExit();
  UPDATEMOUSEPOS(-1, -1);
}

void TBassClipEditor::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button == mbLeft) MYMOUSEDOWN(x, y);
}

void TBassClipEditor::MYMOUSEDOWN(int32_t x, int32_t y) {
  if (!ISOPEN()) return;
  HoverChanged = false;
  // The layout is brought up to date before the hit test, because the clip or the width may have
  // changed since the last paint.
  CALCMETRICS();
  UPDATEMOUSEPOS(x, y);
  // Starts the press highlight. TIMERTICK ends it at its first tick after the 60 ms, so it lasts
  // slightly longer than that.
  if (HoverAction > 1 && HoverAction != caFinePanel) PressDeadline = GETTICKCOUNT64() + 60;
  runAction(HoverAction, x, y);
}

void TBassClipEditor::runAction(int32_t action, int32_t x, int32_t y) {
  // The clip is used below without a null test; MYMOUSEDOWN has already left if no loaded clip is
  // present.
  TAudioClip* clip = CLIP();
  switch (action) {
    case caMenu:
      if (clip->ISVIDEO()) updateUI(2005, 1);
      break;
    case caPlayAll: START(cpmWhole, true); break;
    case caPlaySection:
      if (clip->HAST1T2()) START(cpmSection, true);
      break;
    case caPlayLoop:
      if (clip->HAST1T2()) START(cpmSectionLoop, true);
      break;
    case caPlaySpeedCurve: PLAYSPEEDCURVE(nullptr); break;
    case caStop: STOP(); break;
    case caFullTrack: case caSectionTrack: trackClick(action, x, y); break;
    default: return;
  }
  Invalidate();
}

// A plain click plays from the clicked position; with Ctrl it sets a loop point, the start in the
// upper half and the end in the lower half.
void TBassClipEditor::trackClick(int32_t track, int32_t x, int32_t y) {
  const TRect r = track == caFullTrack ? FullRect : WorkRect;
  if (x < r.Left || x >= r.Right) return;
  TAudioClip* clip = CLIP();
  // The unit depends on the clip: milliseconds for video, samples for audio. SETTX and
  // PLAYFROMHERE receive it unchanged, so both paths must use the same unit.
  const int64_t pos = clip->ISVIDEO() ? TRACKDX2MSEC(track, x - r.Left) : TRACKDX2SAMPLE(track, x - r.Left);
  if (CtrlHeld()) {
    const int32_t half = TRACKUPDN(r, x, y);
    // Point 31 is the loop start and 32 the loop end. On the track's top or bottom border row
    // TRACKUPDN gives 0 and no point is set.
    if (half == -1) clip->SETTX(31, pos);
    else if (half == 1) clip->SETTX(32, pos);
  } else if (ShiftHeld()) {
    // Loop points: full editing mode only.
  } else {
    if (clip->GETPLAYING()) {
      clip->STOP();
      // The pump may close the editor, load another clip or free this one:
      // the click goes on only with everything as it was.
      const uint64_t self = Handle(), held = ClipHandle;
      const bool waited = DELAY(20);
      // Has to come before any use of a member: if the handle no longer leads to this object, the
      // editor itself is gone.
      if (TObject::FromHandle(self) != this) return;
      if (!waited || ClipHandle != held || !CLIP() || !CLIP()->ISLOADED()) {
        updateUI(0, 0);
        return;
      }
      // The pointer from before the wait is replaced by a new lookup, which the test above has
      // just shown to be a loaded clip.
      clip = CLIP();
    }
    clip->SETVOL100(Volume);
    clip->PLAYFROMHERE(pos);
  }
  updateUI(0, 0);
}

// ------------------------------------------------------------ timer and video

void TBassClipEditor::TIMERTICK() {
  TAudioClip* clip = CLIP();
  const bool playing = clip && clip->GETPLAYING();
  // A playing clip is repainted on each tick so that the cursor moves. wasPlaying_ gives one more
  // repaint after it has stopped, which removes the cursor.
  if (playing) Invalidate();
  else if (wasPlaying_ && ISSTOPPED()) Invalidate();
  wasPlaying_ = playing;
  const int64_t now = GETTICKCOUNT64();
  if (PressDeadline != 0 && now >= PressDeadline) {
    PressDeadline = 0;
    Invalidate();
  }
  if (clip) {
    SYNCHOVERVIDEO(true);
    // Syncing the video calls into the player and the debug log, so the clip is looked up again
    // and ticked only if it is still the same one.
    if (CLIP() == clip) clip->TICK();
  }
  if (OnTick) OnTick(this);
}

// Makes a paused video follow the mouse without seeking at every pixel. A new HoverPos starts a
// wait of HoverDelay, and the seek follows only if the position is still the same at the end. With
// a delay of 300, a pointer resting from time 1000 leads to a seek at the first call from 1300 on.
void TBassClipEditor::SYNCHOVERVIDEO(bool active) {
  TAudioClip* clip = CLIP();
  if (!clip || !clip->ISVIDEO()) return;
  TMacVideo* player = clip->VIDEOPLAYER();
  if (!player) return;
  // While the video plays or no track is hovered, the pending seek is dropped. Position 0 counts
  // as not hovered, since MYPAINT resets HoverPos to 0 before it draws the tracks.
  if (!active || player->ISPLAY() || HoverPos <= 0) {
    SeekPending = -1;
    SeekDue = -1;
    HoverPos = -1;
    return;
  }
  const int64_t now = GETTICKCOUNT64();
  if (HoverPos != SeekPending) {
    SeekPending = HoverPos;
    SeekDue = now + HoverDelay;
    HoverChanged = true;
    Invalidate();
    _DEBUG("SV.Changed[" + player->STATUSNAME() + "]", SeekPending);
  } else if (SeekDue >= 0 && now >= SeekDue && now > NextSeekAllowed) {
    // Cleared before the player's state is tested, so a position is tried once; another attempt
    // needs a new position. The next seek has to wait more than 600 ms, and one that falls due
    // earlier stays pending until a later call.
    SeekDue = -1;
    NextSeekAllowed = now + 600;
    _DEBUG("SV.SeekPos[" + player->STATUSNAME() + "]", SeekPending);
    if (!APPCLOSING(false) && SeekPending >= 0 && (player->ISPLAY() || player->ISPAUSE()) &&
        int32_t(player->Status) != 9) {
      player->SEEKPOS(SeekPending);
      Invalidate();
    }
  }
}

// ------------------------------------------------------------ painting

void TBassClipEditor::Paint() {
  TCustomControl::Paint();
  MYPAINT();
}

void TBassClipEditor::MYPAINT() {
  if (!Visible()) return;
  TCanvas& cv = Canvas();
  CALCMETRICS();
  // Reset on every paint; paintMouseLine fills it again if the pointer is over a track.
  // SYNCHOVERVIDEO therefore runs after the tracks are drawn.
  HoverPos = 0;
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = C(kBlack);
  cv.FillRect({0, 0, Width(), Height()});
  auto centred = [&](const std::string& s) {
    const int32_t tw = textWidth(s, 24), th = textHeight(s, 24);
    text((Width() - tw) / 2, (Height() - th) / 2, s, 24, kWhite, kNoBackground);
  };
  // A modal message replaces the whole view, buttons included, until it is set to an empty string.
  if (!ModalMessage.empty()) {
    centred(ModalMessage);
    return;
  }
  TAudioClip* clip = CLIP();
  if (!ISOPEN()) {
    if (clip && clip->ISMISSINGFILE()) centred(_S("Media file not found: ") + clip->FILENAME());
    else if (clip && !clip->FILENAME().empty() && !clip->LOADERROR().empty()) centred(clip->LOADERROR());
    return;
  }

  // Positions and the Ctrl preview band.
  clip->LOADDISPSAMPLES(W(FullRect), false);
  if (TwinClip) clip->LOADWORKSAMPLES(W(WorkRect), false);
  if (clip->ISVIDEO()) {
    // Brings the section track's time window up to date before wx uses its start and range.
    clip->CALCMSECWINDOW();
    const int64_t len = clip->LengthMsec, t1 = clip->GETTX(31), t2 = clip->GETTX(32);
    auto fx = [&](int64_t ms) { return FullRect.Left + MulDiv(W(FullRect), int32_t(ms), int32_t(len)); };
    auto wx = [&](int64_t ms) {
      return WorkRect.Left + MulDiv(W(WorkRect), int32_t(ms - clip->VideoWinStart), int32_t(clip->WORKMSECRANGE()));
    };
    // A video has just a start and an end, so each is entered twice. The stretches between points
    // 0 and 1 and between 2 and 3 are then empty, and the same drawing code serves both kinds of
    // clip.
    fullP_ = {fx(t1), fx(t1), fx(t2), fx(t2)};
    workP_ = {wx(t1), wx(t1), wx(t2), wx(t2)};
  } else {
    const int64_t p[4] = {clip->SAMPLECLIPP1(), clip->SAMPLECLIPP2(), clip->SAMPLECLIPP3(), clip->SAMPLECLIPP4()};
    for (size_t i = 0; i < 4; ++i) {
      fullP_[i] = SAMPLE2X(p[i]);
      workP_[i] = WORK2X(p[i]);
    }
  }
  hasBand_ = false;
  if (CtrlHeld()) {
    auto bandOf = [&](const TRect& r, int32_t dx, int32_t half, const std::array<int32_t, 4>& P, bool full) {
      // Half is 0 outside a track and dx is -1 when the pointer is not over this one, so no band
      // is prepared.
      if (half == 0 || dx < 0) return;
      const int32_t mx = r.Left + dx;
      int32_t x1, x2;
      if (half < 0) {
        x1 = mx;
        // Previews the loop that a click would leave. With the loop from 200 to 400, the upper
        // half at 250 shows 250 to 400; at 450 the start would lie past the end, so the band runs
        // to the right edge.
        x2 = mx > P[2] ? r.Right : P[2];
      } else {
        // The mirror case for the loop end: with the loop starting at 200, the lower half at 150
        // shows a band from the left edge to 150.
        x1 = mx < P[1] ? r.Left : P[1];
        x2 = mx;
      }
      band_ = {std::min(x1, x2), r.Top + 7, std::max(x1, x2), r.Bottom - 7};
      bandFull_ = full;
      hasBand_ = true;
    };
    bandOf(FullRect, FullMouseDx, FullUpDn, fullP_, true);
    if (TwinClip) bandOf(WorkRect, WorkMouseDx, WorkUpDn, workP_, false);
  }

  titleCleared_ = false;
  paintTrack(true, clip);
  if (TwinClip && clip->ISLOADED()) paintTrack(false, clip);
  // paintMouseLine sets the flag when it has written the time and the hint into the title's place;
  // drawing the title too would put one text over the other.
  if (!titleCleared_) {
    const std::string t = FITTITLE(TITLETEXT(), W(TitleRect) - 5);
    const int32_t th = textHeight(t, TitleFontSize);
    text(TitleRect.Left + 5, TitleRect.Top + (TitleRect.Bottom - TitleRect.Top - th) / 2, t, TitleFontSize,
         kWhite, kNoBackground);
  }
  for (TActionObject* a : Actions) a->PAINT();
  SYNCHOVERVIDEO(true);
  // Comes last because it may resize the control; by then this paint no longer needs the old
  // rectangles.
  if (AutoHeight) ADJUSTHEIGHT();
}

// Draws one track from back to front: frame, section, band, minute lines, clip picture, labels,
// play cursor and mouse line. The order matters, because each layer covers the ones before it.
void TBassClipEditor::paintTrack(bool full, TAudioClip* clip) {
  TCanvas& cv = Canvas();
  const TRect r = full ? FullRect : WorkRect;
  const std::array<int32_t, 4>& P = full ? fullP_ : workP_;
  const int32_t c = Centre(r), h = r.Bottom - r.Top;
  const bool section = clip->HAST1T2();
  auto fill = [&](const TRect& box, int32_t rgb) {
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = C(rgb);
    cv.FillRect(box);
  };
  auto vline = [&](int32_t x, int32_t y1, int32_t y2, int32_t rgb) { fill({x, y1, x + 1, y2}, rgb); };

  if (!full && !section) {
    // Help instead of the section track.
    const char* lines[] = {"Keep [Ctrl] pressed and use the mouse over the track to set your practice loop:",
                           "Mouse in the upper half of the track (yellow) = select loop starting position",
                           "Mouse in the lower half of the track (orange) = select loop ending position",
                           "Ctrl-click = save position"};
    // One line's height serves as the step for all four, so the lines are evenly spaced.
    const int32_t lh = textHeight(_S(lines[1]), 8);
    int32_t y = r.Top + 10;
    for (const char* l : lines) {
      const std::string s = _S(l);
      // Centred on the span the track has with a section (its own width is
      // 0 without one).
      text(FullRect.Left + W(FullRect) / 2 - textWidth(s, 8) / 2, y, s, 8, kLightGrey, kNoBackground);
      y += lh;
    }
    return;
  }

  // Frame.
  cv.Pen.Style = psSolid;
  cv.Pen.Width = 1;
  cv.Pen.Color = C(kGrey);
  cv.Brush.Style = bsClear;
  cv.Rectangle(r);
  if (section) fill({P[0], r.Top + 1, P[3], r.Bottom - 1}, kGreen);
  const bool band = hasBand_ && bandFull_ == full;
  if (band) {
    fill({band_.Left, band_.Top, band_.Right, c}, kBandYellow);
    fill({band_.Left, c, band_.Right, band_.Bottom}, kOrange);
  }
  if (full) {
    const int32_t n = MINUTELINES(clip->LengthMsec);
    for (int32_t m = 1; m <= n; ++m) {
      const int32_t x = clip->ISVIDEO()
                            ? r.Left + MulDiv(W(r), m * 60000, int32_t(clip->LengthMsec))
                            : SAMPLE2X(clip->MSEC2SAMPLE(int64_t(m) * 60000));
      // The lines go from left to right, so the first one at or past the edge ends the loop. One
      // on the left border is only skipped, because later ones may still be visible.
      if (x >= r.Right) break;
      if (x <= r.Left) continue;
      vline(x, r.Top, r.Bottom, kGrey);
    }
  }
  // Picks a column's colour from the section points: silver outside, yellow between the outer and
  // inner points, lime inside. The preview band comes first and uses dark green, which stays
  // readable on its yellow and orange.
  auto colourAt = [&](int32_t x) {
    if (band && x >= band_.Left && x < band_.Right) return kDarkGreen;
    if (x < P[0]) return kSilver;
    if (x < P[1]) return kYellow;
    if (x < P[2]) return kLime;
    if (x < P[3]) return kYellow;
    return kSilver;
  };
  if (clip->ISVIDEO()) {
    // The unit for the video picture: a height of 75 gives 3 pixels on the full track and 6 on the
    // section track. A track lower than 20 pixels gives 0, and the tests for a > 0 avoid a
    // division by zero.
    const int32_t k = full ? 1 : 2, a = (h / 20) * k;
    const int32_t stretch[6] = {r.Left, P[0], P[1], P[2], P[3], r.Right};
    const int32_t colours[5] = {kSilver, kYellow, kLime, kYellow, kSilver};
    for (int32_t s = 0; s < 5; ++s) {
      // Each stretch is cut to the track, since section points can lie outside the shown window;
      // empty stretches are skipped.
      const int32_t x1 = std::max(r.Left, stretch[s]), x2 = std::min(r.Right, stretch[s + 1]);
      if (x2 <= x1) continue;
      fill({x1, c - 4 * a - a / 2, x2, c - 4 * a}, colours[s]);
      fill({x1, c - 3 * a, x2, c + 3 * a}, colours[s]);
      fill({x1, c + 4 * a, x2, c + 4 * a + a / 2}, colours[s]);
      for (int32_t x = x1; x < x2; ++x)
        if (a > 0 && (x - r.Left) % (2 * a) < a) {
          vline(x, c - 4 * a, c - 3 * a, colours[s]);
          vline(x, c + 3 * a, c + 4 * a, colours[s]);
        }
    }
  } else {
    const std::vector<int8_t>& v = full ? clip->DispSamples : clip->WorkSamples;
    const int32_t n = int32_t(v.size());
    // Entry i belongs to pixel column i. The first and last entries are left out so that the frame
    // stays visible.
    for (int32_t i = 1; i <= n - 2; ++i) {
      const int32_t x = r.Left + i;
      // Scales a sample to half the track height: 127 at a height of 75 gives 37 pixels above and
      // below the centre.
      const int32_t hh = int32_t(std::nearbyint(double(v[size_t(i)]) * h / 256.0));
      vline(x, c - hh, c + hh, colourAt(x));
    }
  }
  if (full) {
    const std::string total = TOTALLABEL(clip->LengthSec);
    text(r.Right - 2 - textWidth(total, 12), r.Top + 1, total, 12, kLightGrey, kBlack);
    const std::string sec = SECTIONLABEL(clip->MSECCLIPLEN());
    if (!sec.empty()) {
      const int32_t tw = textWidth(sec, 12), th = textHeight(sec, 12);
      int32_t x = (P[1] + P[2]) / 2 - tw / 2;
      // Keeps the label inside the track when the loop lies near an edge. The left limit is
      // applied last, so it wins if the label is wider than the track.
      x = std::max(r.Left, std::min(x, r.Right - tw));
      // On its own black box, so that it reads over the loop's bright green.
      text(x, c - th / 2, sec, 12, kWhite, kBlack);
    }
  }
  // Play cursor.
  if (clip->GETPLAYING()) {
    int32_t x;
    int64_t ms = 0;
    TMacVideo* player = clip->VIDEOPLAYER();
    if (clip->ISVIDEO() && player) {
      // With a video player the cursor follows the player's own position in milliseconds;
      // otherwise it follows the clip's sample position.
      ms = player->GETPOSITION();
      x = full ? r.Left + MulDiv(int32_t(ms), W(r), int32_t(clip->LengthMsec))
               : r.Left + MulDiv(int32_t(ms - clip->VideoWinStart), W(r), int32_t(clip->WORKMSECRANGE()));
    } else {
      x = full ? SAMPLE2X(clip->SAMPLENOW()) : WORK2X(clip->SAMPLENOW());
    }
    // The section track shows just a part of the clip, so the cursor may lie outside it. The 8
    // pixels are half the width of the marker, which therefore never sticks out at the sides.
    if (full || (x >= r.Left + 8 && x <= r.Right - 8)) {
      cv.Pen.Color = C(kWhite);
      cv.Brush.Style = bsSolid;
      cv.Brush.Color = C(kLime);
      cv.Polygon({{x, r.Top}, {x - 8, r.Top - 8}, {x + 8, r.Top - 8}});
      if (full && !clip->ISSPEEDCURVEPLAYING()) {
        const std::string t = clip->ISVIDEO() ? FMTMSEC(ms, false) : FMTTIME(clip->SAMPLENOW(), false);
        text(x + 10, r.Top, t, 12, kLime, kBlack);
      }
    }
  }
  const int32_t dx = full ? FullMouseDx : WorkMouseDx;
  // Offset 0, the frame's own column, gets no line and leaves HoverPos at 0.
  if (dx > 0) paintMouseLine(full, clip, r, dx);
}

// Minutes may grow past two digits: 65432 ms gives "01:05.432" and 6000000 ms gives "100:00.000".
std::string TBassClipEditor::MOUSETIMELABEL(int64_t ms) {
  char b[48];
  std::snprintf(b, sizeof b, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>((ms / 1000) % 60), static_cast<long long>(ms % 1000));
  return b;
}

std::string TBassClipEditor::MOUSEHINT(bool ctrl) {
  return ctrl ? " - " + _S("Mouse in upper half (yellow) = loop start. Lower half (orange) = loop end. Click to save.")
              : "  -  " + _S("Click to play from here") + "  -  " + _S("Keep [Ctrl] pressed and use mouse to select loop");
}

void TBassClipEditor::paintMouseLine(bool full, TAudioClip* clip, const TRect& r, int32_t dx) {
  const int32_t track = full ? caFullTrack : caSectionTrack;
  // Both kinds of clip end up in milliseconds here, since the label and HoverPos use that unit.
  const int64_t ms = clip->ISVIDEO() ? TRACKDX2MSEC(track, dx) : clip->SAMPLE2MSEC(TRACKDX2SAMPLE(track, dx));
  HoverPos = ms;
  Canvas().Brush.Style = bsSolid;
  Canvas().Brush.Color = C(kRed);
  Canvas().FillRect({r.Left + dx, r.Top, r.Left + dx + 1, r.Bottom});
  titleCleared_ = true;
  const std::string b = MOUSETIMELABEL(ms);
  const int32_t th = textHeight(b, 12);
  const int32_t y = TitleRect.Top + (TitleRect.Bottom - TitleRect.Top - th) / 2;
  const int32_t x = TitleRect.Left + 5;
  text(x, y, b, 12, kRed, kNoBackground);
  const std::string hint = MOUSEHINT(CtrlHeld());
  // The hint has a smaller font than the time, so it is centred in the title row by its own height
  // and starts where the time ends.
  const int32_t hh = textHeight(hint, 10);
  text(x + textWidth(b, 12), TitleRect.Top + (TitleRect.Bottom - TitleRect.Top - hh) / 2, hint, 10, kWhite,
       kNoBackground);
}
