/*
 * Paints a button and turns mouse input into clicks and group changes. Input handlers and setters
 * don't draw: they change fields and call Invalidate, and the next MYPAINT computes State, fills
 * the background, places the glyph and then the caption. State therefore holds what was last
 * painted, and CHECKOVER compares it with a fresh CALCSTATE to decide whether the pointer's
 * movement needs a repaint. Down is shared across a group through SETDOWN, which releases the
 * siblings on the same parent.
 */
#include "ui/appbuttons.h"

#include <algorithm>
#include <cmath>

#include "foundation/appdebug.h"
#include "platform/gui/gui_screen.h"
#include "ui/appcolors.h"
#include "ui/appgraphics.h"

namespace {

// Rounded to the nearest integer, halves to the even neighbour.
int32_t nearest(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// Rounded towards zero to an even number.
int32_t evenTowardsZero(int32_t v) { return v / 2 * 2; }

// Inverted rectangles count as empty too, since shrinking a rectangle from both sides can make its
// edges cross.
bool emptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

}  // namespace

// The handlers are installed as lambdas on the control's own event fields, so assigning OnPaint,
// OnMouseDown or OnMouseMove from outside replaces the button's behaviour. OnClick stays free for
// the user of the button.
TGraphicButton::TGraphicButton(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(Left(), Top(), 80, 25);
  OnPaint = [this](TObject* sender) { MYPAINT(sender); };
  OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    onMouseDown(button, shift, x, y);
  };
  OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) { CHECKOVER(); };
}

TGraphicButton::~TGraphicButton() = default;

// An equal value returns early, so setting the same property repeatedly causes no repaints.
template <class T>
void TGraphicButton::store(T& field, const T& value) {
  if (field == value) return;
  field = value;
  Invalidate();
}

// ------------------------------------------------------------ properties

void TGraphicButton::SETALLOWALLUP(bool value) { AllowAllUp = value; }
void TGraphicButton::SETALLOWDOWNCLICK(bool value) { AllowDownClick = value; }
void TGraphicButton::SETAUTOFIT(TGraphicButtonAutoFit value) { store(AutoFit, value); }
void TGraphicButton::SETGLYPHPADDINGPCT(int32_t value) { store(GlyphPaddingPct, value); }
void TGraphicButton::SETMARGIN(int32_t value) { store(Margin, value); }
void TGraphicButton::SETGROUPINDEX(int32_t value) { store(GroupIndex, value); }
// The comparison is by pointer, so changing images inside the list already set does not repaint
// through this setter. Painting reads the list, so it must stay alive while it is set here.
void TGraphicButton::SETIMAGELIST(TImageList* value) { store(ImageList, value); }

// The state is used directly as an array index, so the order of TGraphicButtonState must match the
// order of the per-state arrays and of the lists in AUTOCOLOR.
void TGraphicButton::SETCOLORBACKGROUND(TGraphicButtonState state, TGraphicsColor color) {
  store(ColorBackground[state], color);
}

void TGraphicButton::SETGLYPHINDEX(TGraphicButtonState state, int32_t index) {
  store(GlyphIndex[state], index);
}

int32_t TGraphicButton::GETGLYPHINDEX(TGraphicButtonState state) const { return GlyphIndex[state]; }

void TGraphicButton::SETBOLD(TGraphicButtonState state, bool value) { store(Bold[state], value); }
void TGraphicButton::SETTEXTPOSITIONX(int32_t value) { store(TextPositionX, value); }
void TGraphicButton::SETTEXTPOSITIONY(int32_t value) { store(TextPositionY, value); }
void TGraphicButton::SETGLYPHPOSITIONX(int32_t value) { store(GlyphPositionX, value); }
void TGraphicButton::SETGLYPHPOSITIONY(int32_t value) { store(GlyphPositionY, value); }

void TGraphicButton::SETDOWN(bool value) {
  // Without a group the requested value is ignored: a button still marked down is released, and
  // true has no other effect.
  if (GroupIndex == 0) {
    if (Down) {
      Invalidate();
      Down = false;
    }
    return;
  }
  if (value == Down) return;
  Down = value;
  // Each sibling gets SETDOWN(false), which never reaches this loop, so the calls go one level
  // deep. A button without a parent releases nobody.
  if (value && Parent())
    for (TControl* c : Parent()->ChildControls())
      if (auto* other = dynamic_cast<TGraphicButton*>(c);
          other && other != this && other->GroupIndex == GroupIndex)
        other->SETDOWN(false);
  Invalidate();
}

void TGraphicButton::AUTOCOLOR(TGraphicsColor background, TGraphicsColor downBackground,
                               TGraphicsColor text, TGraphicsColor downText) {
  // Both lists run disabled, normal, hot, down. Disabled and normal share a background, and normal
  // and hot share a text colour.
  ColorBackground = {background, background, MIXCOLORS(background, downBackground, 0.6),
                     downBackground};
  ColorText = {MIXCOLORS(text, background, 0.6), text, text, downText};
  Invalidate();
}

// The sample letters reach above and below the line, so even an empty caption gives a usable
// height. A text height of 15 with factor 1.5 gives 22.5, which becomes 22.
void TGraphicButton::AUTOHEIGHT(double factor) {
  SetHeight(nearest(Canvas().TextHeight("1qgfIHg" + Caption()) * factor));
}

// ------------------------------------------------------------ state and input

bool TGraphicButton::ISOVER() const {
  // The test is purely geometric, with right and bottom edges excluded: an 80 x 25 button covers x
  // 0 to 79 and y 0 to 24. An unavailable pointer position counts as not over.
  TPoint p;
  if (!platform::CursorPos(p)) return false;
  p = ScreenToClient(p);
  return p.X >= 0 && p.X < Width() && p.Y >= 0 && p.Y < Height();
}

TGraphicButtonState TGraphicButton::CALCSTATE() const {
  if (!Enabled()) return gbsDisabled;
  // With AllowAllUp a down button shows as hot while the pointer is on it, so the down colours
  // appear only once the pointer leaves.
  if (Down) return AllowAllUp && ISOVER() ? gbsHot : gbsDown;
  return ISOVER() ? gbsHot : gbsNormal;
}

void TGraphicButton::CHECKOVER() {
  if (CALCSTATE() != State) Invalidate();
}

void TGraphicButton::CMMOUSELEAVE() {
  CHECKOVER();
  TGraphicControl::MouseLeave();
}

void TGraphicButton::MouseLeave() { CMMOUSELEAVE(); }

void TGraphicButton::MYCLICK() {
  if (OnClick) OnClick(this);
}

void TGraphicButton::onMouseDown(TMouseButton, TShiftState, int32_t, int32_t) {
  // Any button of the mouse; the click is reported on the press.
  if (GroupIndex == 0) {
    MYCLICK();
    return;
  }
  // With AllowAllUp each press toggles the button. Otherwise a press can only push it down, and a
  // button already down reports the click only with AllowDownClick, without changing. SETDOWN runs
  // before MYCLICK, so the click handler sees the new Down.
  if (AllowAllUp || !Down || AllowDownClick) {
    if (AllowAllUp || !Down) SETDOWN(!Down);
    MYCLICK();
  }
}

// ------------------------------------------------------------ painting

int32_t TGraphicButton::CALCXY(int32_t pos, int32_t size, int32_t total, int32_t extra) {
  // Examples use size 20 in a total of 100. Code 0 centres the object at 40, and -5 gives 75,
  // leaving 5 free at the far end.
  if (pos == 0 || pos >= 3000) return (total - size) / 2;
  if (pos < 0) return total + pos - size - extra / 2;
  // Codes 1 to 999 are plain offsets from the near edge. As 0 means centred, 1000 is the code for
  // flush with that edge.
  if (pos < 1000) return pos - extra / 2;
  // Codes 1000 to 1999 give a percentage of the free room: 1050 yields 80 * 50 / 100 = 40, and
  // 1100 yields 80, flush with the far edge.
  if (pos < 2000) return (total - size) * (pos % 1000) / 100;
  // Codes from 2000 place the object's centre at a percentage of the total: 2025 yields 25 - 10 =
  // 15.
  return total * (pos % 2000) / 100 - size / 2;
}

bool TGraphicButton::hasList() const {
  return ImageList && ImageList->Width() > 0 && ImageList->Height() > 0;
}

void TGraphicButton::PAINTBACKGROUND() {
  TCanvas& c = Canvas();
  // MYPAINT switches the brush to bsClear for the caption, so the solid style is set anew on every
  // paint.
  c.Brush.Style = bsSolid;
  c.Brush.Color = ColorBackground[State];
  c.FillRect(TRect{0, 0, Width(), Height()});
}

// The meaning of anchor depends on the layout: for gbaGlyphLeftCentred it is the x of the
// caption's centre, for gbaGlyphTop the glyph's bottom edge, and for gbaNone it stays 0.
void TGraphicButton::placeGlyph(int32_t W, int32_t H, int32_t& anchor) {
  // Without a list the automatic layouts place the caption as for a square
  // glyph.
  const int32_t lw = hasList() ? ImageList->Width() : 4;
  const int32_t lh = hasList() ? ImageList->Height() : 4;
  anchor = 0;
  TRect& R = GlyphRect;
  switch (AutoFit) {
    case gbaNone: {
      const int32_t x = CALCXY(GlyphPositionX, lw, W, 0);
      const int32_t y = CALCXY(GlyphPositionY, lh, H, 0);
      R = {x, y, x + lw, y + lh};
      // Fitted into the control, keeping the proportions; a rectangle that
      // shrinks to nothing stays empty.
      auto rw = [&] { return R.Right - R.Left; };
      auto rh = [&] { return R.Bottom - R.Top; };
      // The overhang is taken off both sides, so the glyph shrinks around its centre. A 40 x 20
      // glyph at x = -10 has d = -10 and v = 5, and becomes 20 x 10 starting at x = 0.
      if (R.Left < 0) {
        const int32_t d = R.Left, v = -(d * rh() / rw());
        R = {R.Left - d, R.Top + v, R.Right + d, R.Bottom - v};
      }
      // These checks also protect the following steps, which divide by the rectangle's width or
      // height.
      if (emptyRect(R)) return;
      if (R.Top < 0) {
        const int32_t d = R.Top, h = -(d * rw() / rh());
        R = {R.Left + h, R.Top - d, R.Right - h, R.Bottom + d};
      }
      if (emptyRect(R)) return;
      if (rw() > W) {
        // Half the excess is rounded up so the result surely fits: width 83 in 80 gives s = 2 and
        // a new width of 79.
        const int32_t s = (rw() + 1 - W) / 2, v = s * rh() / rw();
        R = {R.Left + s, R.Top + v, R.Right - s, R.Bottom - v};
      }
      if (emptyRect(R)) return;
      if (rh() > H) {
        const int32_t s = (rh() + 1 - H) / 2, h = s * rw() / rh();
        R = {R.Left + h, R.Top + s, R.Right - h, R.Bottom - s};
      }
      if (emptyRect(R)) return;
      // The padding is a percentage of the mean of width and height: 12 % on 80 x 25 gives 6 at
      // left and right, with v scaled to the proportions.
      const int32_t p = GlyphPaddingPct * (W + H) / 200, v = p * rh() / rw();
      R = {R.Left + p, R.Top + v, R.Right - p, R.Bottom - v};
      return;
    }
    case gbaGlyphLeft:
    case gbaGlyphLeftCentred: {
      // With H = 25, padding 12 and a square glyph, p = 3, v = hw = 8 and cx = 12, so the glyph
      // fills 4 to 20 both ways. For W = 80 the centred layout then has anchor (20 + 80 - 3 - 3) /
      // 2 = 47.
      const int32_t c = H / 2, p = GlyphPaddingPct * H / 100;
      const int32_t v = evenTowardsZero(c - p);
      const int32_t hw = v * lw / lh;
      const int32_t cx = p + hw + nearest(H * 0.04);
      R = {cx - hw, c - v, cx + hw, c + v};
      anchor = AutoFit == gbaGlyphLeft ? R.Right + p : (R.Right + W - p - 3) / 2;
      return;
    }
    case gbaGlyphTop: {
      // The glyph is centred at 40 % of the height. For H = 60 and padding 12, g = 24, p = 7 and v
      // = 16, so it spans 8 to 40 and the caption is centred in the 20 below.
      const int32_t g = nearest(H * 0.4), p = GlyphPaddingPct * H / 100;
      const int32_t v = evenTowardsZero(g - p);
      const int32_t hw = v * lw / lh;
      R = {W / 2 - hw, g - v, W / 2 + hw, g + v};
      anchor = R.Bottom;
      return;
    }
  }
}

void TGraphicButton::drawGlyph(const TRect& R, int32_t index, TGraphicsColor glyphColor,
                               int32_t fade, TGraphicsColor tint) {
  if (!hasList() || index < 0 || emptyRect(R)) return;
  if (index >= ImageList->Count()) {
    if (!warnedIndex_)
      _WARNING("Graphic button \"" + Caption() + "\": glyph " + std::to_string(index) +
               " is not in its image list of " + std::to_string(ImageList->Count()));
    warnedIndex_ = true;
    return;
  }
  DRAWBGRA(Canvas(), R, 0x000000, glyphColor, fade, tint, *ImageList, index);
}

void TGraphicButton::MYPAINT(TObject*) {
  if (!Visible()) return;
  const int32_t W = Width(), H = Height();
  // This must precede PAINTBACKGROUND, which picks its colour by State, and it is also the value
  // CHECKOVER compares against later.
  State = CALCSTATE();
  PAINTBACKGROUND();
  int32_t anchor = 0;
  placeGlyph(W, H, anchor);

  // The glyph: the state's own, else the normal one; a disabled button
  // without its own fades the normal glyph into the background.
  int32_t index = GlyphIndex[State];
  if (index < 0) index = GlyphIndex[gbsNormal];
  int32_t fade = 0;
  bool drawIt = true;
  if (State == gbsDisabled && GlyphIndex[gbsDisabled] < 0) {
    // A fade of 100 or more skips the glyph altogether; below that the percentage is scaled to
    // 255, so the default 90 becomes 229.
    if (DisabledFade >= 100)
      drawIt = false;
    else
      fade = DisabledFade <= 0 ? 0 : DisabledFade * 255 / 100;
  }
  if (drawIt) drawGlyph(GlyphRect, index, GlyphColor, fade, ColorBackground[State]);

  const std::string& text = Caption();
  if (text.empty()) return;
  TCanvas& c = Canvas();
  // A disabled caption is mixed from the normal text colour and the disabled background.
  c.Font.Color = State == gbsDisabled ? MIXCOLORS(ColorBackground[gbsDisabled],
                                                  ColorText[gbsNormal], DisabledFade / 100.0)
                                      : ColorText[State];
  c.Font.Size = FontSize;
  c.Font.Style = Bold[State] ? fsBold : 0;
  c.Brush.Style = bsClear;
  // The caption fits the button: a text wider than its room is drawn
  // smaller (down to 60 % of the size) rather than cut at the edges.
  int32_t room = W - 4;
  if (AutoFit == gbaGlyphLeft) room = W - (Margin + nearest(H * 1.1)) - 2;
  // The caption is centred on Margin + anchor, so its room is twice the distance to the nearer
  // edge: with anchor 47, W = 80 and no margin, 2 * 33 - 2 = 64.
  if (AutoFit == gbaGlyphLeftCentred) room = 2 * std::min(Margin + anchor, W - Margin - anchor) - 2;
  if (c.TextWidth(text) > room) c.Font.Size = c.FitFontSize(text, room, std::max(6, FontSize * 6 / 10));
  // Measured after any shrinking, so the placement below uses the size that is really drawn.
  const int32_t tw = c.TextWidth(text), th = c.TextHeight(text);
  int32_t x = 0, y = 0;
  switch (AutoFit) {
    case gbaNone:
      x = CALCXY(TextPositionX, tw, W, 0);
      y = CALCXY(TextPositionY, th, H, 0);
      break;
    case gbaGlyphLeft:
      x = Margin + nearest(H * 1.1);
      y = H / 2 - th / 2;
      break;
    case gbaGlyphLeftCentred:
      x = Margin + anchor - tw / 2;
      y = H / 2 - th / 2;
      break;
    case gbaGlyphTop:
      x = (W - tw) / 2;
      y = Margin + anchor + nearest((H - anchor) * 0.5) - th / 2;
      break;
  }
  c.TextOut(x, y, text);
}

TGraphicButton* CREATEGRAPHICBUTTON(TComponent* owner, TControl* parent, const std::string& caption,
                                    TNotifyEvent onClick, int32_t groupIndex) {
  auto* b = new TGraphicButton(owner);
  b->SetParent(parent);
  b->SetCaption(caption);
  // The field is set directly, which is enough here: a new button is not down, so no sibling needs
  // releasing.
  b->GroupIndex = groupIndex;
  b->OnClick = std::move(onClick);
  return b;
}
