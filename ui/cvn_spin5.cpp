#include "ui/cvn_spin5.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_colors.h"

namespace {

TMidiToNoteNameHook& noteNamer() {
  static TMidiToNoteNameHook hook;
  return hook;
}

constexpr uint32_t kFirstRepeat = 500;  // ms after the press
constexpr uint32_t kNextRepeat = 150;   // ms between repeats

bool inRect(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

void SETMIDITONOTENAMEHOOK(TMidiToNoteNameHook hook) { noteNamer() = std::move(hook); }

// ------------------------------------------------------------ TTimerSpeedBtn

TTimerSpeedBtn::TTimerSpeedBtn(TComponent* owner) : TSpeedButton(owner) {}
TTimerSpeedBtn::~TTimerSpeedBtn() = default;

void TTimerSpeedBtn::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TSpeedButton::MouseDown(button, shift, x, y);
  if (!(TimeBtnState & tbAllowTimer)) return;
  if (!RepeatTimer) {
    RepeatTimer = new TTimer(this);
    RepeatTimer->SetEnabled(false);
  }
  RepeatTimer->OnTimer = [this](TObject* sender) { TIMEREXPIRED(sender); };
  RepeatTimer->SetInterval(kFirstRepeat);
  RepeatTimer->SetEnabled(true);
}

void TTimerSpeedBtn::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (RepeatTimer) RepeatTimer->SetEnabled(false);
  TSpeedButton::MouseUp(button, shift, x, y);
}

void TTimerSpeedBtn::TIMEREXPIRED(TObject*) {
  RepeatTimer->SetInterval(kNextRepeat);
  if (!IsDown() || !MouseCapture()) return;
  try {
    Click();
  } catch (const std::exception& e) {
    RepeatTimer->SetEnabled(false);
    _EXCEPT(std::string("TTimerSpeedBtn repeat: ") + e.what());
  } catch (...) {
    RepeatTimer->SetEnabled(false);
    _EXCEPT("TTimerSpeedBtn repeat");
  }
}

// ------------------------------------------------------------ TCustomNumberSpinner

TCustomNumberSpinner::TCustomNumberSpinner(TComponent* owner) : TPanel(owner) {
  SetBevelOuter(TPanelBevel::bvNone);
  SetBevelInner(TPanelBevel::bvNone);
  SetAlignment(taLeftJustify);
  SetColor(0xA0FFFF);
  Font().SetColor(0x101010);
  SetDoubleBuffered(true);
  SetCaption("");
  const auto makeButton = [this](const char* name, int tag) {
    auto* b = new TTimerSpeedBtn(this);
    b->SetName(name);
    b->Tag = tag;
    b->TimeBtnState = tbAllowTimer;
    b->SetNumGlyphs(2);
    b->OnClick = [this](TObject* sender) { DOBUTTONCLICK(sender); };
    b->SetParent(this);
    return b;
  };
  PlusButton = makeButton("Plus", 1);
  MinusButton = makeButton("Minus", -1);
  SetBounds(Left(), Top(), 80, 20);
  APPOBJECTSADD(this);
}

TCustomNumberSpinner::~TCustomNumberSpinner() { APPOBJECTSDEL(this); }

std::string TCustomNumberSpinner::NUMBERTOTEXT() {
  std::string s = std::to_string(std::llabs(static_cast<long long>(FNumber)));
  if (FComma > 0) {
    while (static_cast<int32_t>(s.size()) <= FComma) s.insert(s.begin(), '0');
    s.insert(s.size() - static_cast<size_t>(FComma), ".");
  }
  if (FNumber < 0)
    s.insert(s.begin(), '-');
  else if (FPlusIfPositive)
    s.insert(s.begin(), '+');
  if (FNumberPadding > 0 && static_cast<int32_t>(s.size()) < FNumberPadding)
    s.insert(0, static_cast<size_t>(FNumberPadding) - s.size(), ' ');
  return s;
}

int32_t TCustomNumberSpinner::GETMULTI() {
  const bool ctrl = CTRLPRESSED(), shift = SHIFTPRESSED();
  if (ctrl && shift) return 3;
  if (ctrl) return 2;
  if (shift) return 1;
  return 0;
}

void TCustomNumberSpinner::DOBUTTONCLICK(TObject* sender) {
  if (OnButtonClick) {
    bool aborted = false;
    OnButtonClick(this, sender, aborted);
    if (aborted) return;
  }
  if (sender == PlusButton)
    INCNUMBER(GETMULTI());
  else if (sender == MinusButton)
    DECNUMBER(GETMULTI());
}

namespace {
int32_t stepOf(const TCustomNumberSpinner& s, int32_t kind) {
  switch (kind) {
    case 1: return s.IncrementPage;
    case 2: return s.IncrementPage2;
    case 3: return s.IncrementPage3;
    default: return s.IncSize;
  }
}
}  // namespace

void TCustomNumberSpinner::INCNUMBER(int32_t kind) {
  FLastInc = 1;
  const bool bounded = FNumberMin < FNumberMax;
  if (FNumber >= FNumberMax && Loop && bounded) {
    SETNUMBER(FNumberMin);
    return;
  }
  if (FNumber >= FNumberMax && bounded) return;
  SETNUMBER(FNumber + stepOf(*this, kind));
}

void TCustomNumberSpinner::DECNUMBER(int32_t kind) {
  FLastInc = -1;
  const bool bounded = FNumberMin < FNumberMax;
  if (FNumber == FNumberMin && Loop && bounded) {
    SETNUMBER(FNumberMax);
    return;
  }
  if (FNumber <= FNumberMin && bounded) return;
  SETNUMBER(FNumber - stepOf(*this, kind));
}

void TCustomNumberSpinner::VALIDATENUMBER() {
  if (FNumberMin < FNumberMax) FNumber = std::clamp(FNumber, FNumberMin, FNumberMax);
}

void TCustomNumberSpinner::SETNUMBER(int32_t v) {
  FNumber = v;
  VALIDATENUMBER();
  if (ComponentState() & csLoading) return;
  Invalidate();
  CHANGE();
}

void TCustomNumberSpinner::SETNUMBERMIN(int32_t v) {
  FNumberMin = v;
  VALIDATENUMBER();
  Invalidate();
}

void TCustomNumberSpinner::SETNUMBERMAX(int32_t v) {
  FNumberMax = v;
  VALIDATENUMBER();
  Invalidate();
}

void TCustomNumberSpinner::SETNUMBERPADDING(int32_t v) {
  FNumberPadding = std::clamp(v, 0, 20);
  Invalidate();
}

void TCustomNumberSpinner::SETCOMMA(int32_t v) {
  FComma = v;
  Invalidate();
}
void TCustomNumberSpinner::SETPLUSIFPOSITIVE(bool v) {
  FPlusIfPositive = v;
  Invalidate();
}
void TCustomNumberSpinner::SETBORDERLINEENABLED(TColor v) {
  FBorderLineEnabled = v;
  Invalidate();
}
void TCustomNumberSpinner::SETBORDERLINEDISABLED(TColor v) {
  FBorderLineDisabled = v;
  Invalidate();
}
void TCustomNumberSpinner::SETLEFTMARGIN(int32_t v) {
  FLeftMargin = v;
  Invalidate();
}
void TCustomNumberSpinner::SETCANDISABLE(bool v) {
  FCanDisable = v;
  Invalidate();
}

void TCustomNumberSpinner::SETBUTTONWIDTH(int32_t v) {
  FButtonWidth = v;
  POSITIONBUTTONS();
}
void TCustomNumberSpinner::SETSQUAREBUTTONS(bool v) {
  FSquareButtons = v;
  POSITIONBUTTONS();
  Invalidate();
}
void TCustomNumberSpinner::SETLEFTY(bool v) {
  FLefty = v;
  POSITIONBUTTONS();
  Invalidate();
}
void TCustomNumberSpinner::SETBORDERLINE(bool v) {
  FBorderLine = v;
  POSITIONBUTTONS();
  Invalidate();
}

void TCustomNumberSpinner::SETDISABLED(bool v) {
  if (v == FDisabled) return;
  FDisabled = v;
  if (OnChange) OnChange(this);
  UPDATECOLORSANDBUTTONS();
  if (FCanDisable) Invalidate();
}

void TCustomNumberSpinner::SETENABLED2(bool v) { SetEnabled(v); }

void TCustomNumberSpinner::SetEnabled(bool enabled) {
  TPanel::SetEnabled(enabled);
  if (!PlusButton || !MinusButton) return;
  UPDATECOLORSANDBUTTONS();
  Invalidate();
}

void TCustomNumberSpinner::UPDATECOLORSANDBUTTONS() {
  const bool on = Enabled() && !(FDisabled && FCanDisable);
  PlusButton->SetEnabled(on);
  MinusButton->SetEnabled(on);
  Font().SetColor(on ? 0x000000 : clGrayText);
}

bool TCustomNumberSpinner::USEBORDERLINE() const {
  return FBorderLine && BevelOuter() == TPanelBevel::bvNone &&
         BevelInner() == TPanelBevel::bvNone && BorderStyle() == bsNone;
}

void TCustomNumberSpinner::POSITIONBUTTONS() {
  if (!Parent() || !PlusButton || !MinusButton) return;
  const int32_t b = BorderWidth() + (BevelOuter() != TPanelBevel::bvNone ? 1 : 0) +
                    (BevelInner() != TPanelBevel::bvNone ? 1 : 0) + (USEBORDERLINE() ? 1 : 0);
  const int32_t h = Height() - 2 * b;
  if (FSquareButtons) FButtonWidth = h;
  const int32_t w = FButtonWidth;
  if (!FLefty) {
    PlusButton->SetBounds(Width() - b - w, b, w, h);
    MinusButton->SetBounds(PlusButton->Left() - w, b, w, h);
    FTextLeft = b;
    FTextRight = MinusButton->Left() - b;
  } else {
    MinusButton->SetBounds(b, b, w, h);
    PlusButton->SetBounds(MinusButton->Left() + w, b, w, h);
    FTextLeft = PlusButton->Left() + w + b;
    FTextRight = Width() - b;
  }
  RECREATEGLYPH();
}

void TCustomNumberSpinner::RECREATEGLYPH() {
  const int32_t side = std::min(MinusButton->Width(), MinusButton->Height());
  const int32_t c = 2 * static_cast<int32_t>(std::nearbyint(0.25 * std::max(side, 0)));
  int32_t t = c / 4;
  t -= t % 2;
  for (TTimerSpeedBtn* button : {MinusButton, PlusButton}) {
    TBitmap& g = button->Glyph();
    if (c <= 0) {
      // Too small for a glyph: the button shows none.
      g.SetSize(0, 0);
      button->GlyphChanged();
      continue;
    }
    g.SetSize(2 * c, c);
    TCanvas& cv = g.Canvas();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = 0xFFFFFF;
    cv.FillRect(TRect{0, 0, 2 * c, c});
    for (int half = 0; half < 2; ++half) {
      const int32_t dx = half * c;
      cv.Brush.Color = half == 0 ? 0x000000 : clGrayText;
      cv.FillRect(TRect{dx, c / 2 - t / 2, dx + c, c / 2 + t / 2});
      if (button == PlusButton) cv.FillRect(TRect{dx + c / 2 - t / 2, 0, dx + c / 2 + t / 2, c});
    }
    button->GlyphChanged();
  }
}

std::string TCustomNumberSpinner::RESOLVECAPTION() {
  const std::string& caption = Caption();
  std::string text;
  const size_t at = caption.find("{1}");
  if (at != std::string::npos) {
    std::u16string rest = UTF8TOWIDE(std::string_view(caption).substr(at + 3));
    if (rest.size() > 100) {
      rest.resize(100);
      // A pair cut in two loses its first half too.
      if (rest.back() >= 0xD800 && rest.back() <= 0xDBFF) rest.pop_back();
    }
    text = caption.substr(0, at) + NUMBERTOTEXT() + WIDETOUTF8(rest);
  } else {
    text = NUMBERTOTEXT();
  }
  if (OnCustomWrite) OnCustomWrite(this, text);
  const size_t p = LOWERCASEA(text).find("((s))");
  if (p != std::string::npos) {
    if (FNumber == 1)
      text.erase(p, 5);
    else
      text.replace(p, 5, 1, text[p + 2]);
  }
  return text;
}

void TCustomNumberSpinner::CHANGE() {
  if (OnChange) OnChange(this);
}

void TCustomNumberSpinner::Paint() {
  TCanvas& cv = Canvas();
  TRect r{0, 0, Width(), Height()};
  DrawFrames(r);
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = 0xF0FFFF;
  cv.FillRect(r);
  const int32_t H = Height();
  const int32_t a = std::max(2, H / 8);
  if (FCanDisable) {
    TRect t{0, 0, H, H};
    int32_t shrink = a + (FBorderLine ? 1 : 0);
    if (BevelOuter() != TPanelBevel::bvNone) shrink += BevelWidth();
    if (BevelInner() != TPanelBevel::bvNone) shrink += BevelWidth();
    t = TRect{t.Left + shrink, t.Top + shrink, t.Right - shrink, t.Bottom - shrink};
    FToggleRect = t;
    const TColor line = Enabled() ? 0x000000 : 0x808080;
    cv.Brush.Color = 0xFFFFFF;
    cv.Pen.Color = line;
    cv.Pen.Width = 1;
    cv.Rectangle(t);
    if (!FDisabled) {
      cv.Pen.Width = 3;
      cv.Polyline({{t.Left + 3, (t.Top + t.Bottom) / 2 - 1},
                   {(t.Left + t.Right) / 2 - 2, t.Bottom - 4},
                   {t.Right - 4, t.Top + 4}});
      cv.Pen.Width = 1;
    }
  } else {
    FToggleRect = TRect{};
  }
  cv.Brush.Style = bsClear;
  const int32_t band = cv.TextHeight("W");
  const int32_t bandTop = r.Top + (r.Bottom - r.Top - band) / 2;
  const int32_t x = FCanDisable ? FLeftMargin + FToggleRect.Right + a : FTextLeft + FLeftMargin;
  const std::string text = RESOLVECAPTION();
  // A caption wider than its room beside the buttons is drawn smaller, down
  // to four fifths of the font's size (and no smaller than 7 points).
  const int32_t size = cv.Font.Size;
  const int32_t room = FTextRight - x;
  if (room > 0 && size > 0 && cv.TextWidth(text) > room)
    cv.Font.Size = cv.FitFontSize(text, room, std::max(7, size * 4 / 5));
  cv.TextOut(x, bandTop + (band - cv.TextHeight(text)) / 2, text);
  cv.Font.Size = size;
  if (USEBORDERLINE()) {
    cv.Pen.Color = Enabled() ? FBorderLineEnabled : FBorderLineDisabled;
    cv.Pen.Width = 1;
    cv.Rectangle(0, 0, Width(), Height());
  }
  cv.Brush.Style = bsSolid;
}

void TCustomNumberSpinner::Resize() {
  TPanel::Resize();
  POSITIONBUTTONS();
}

void TCustomNumberSpinner::SetParent(TControl* parent) {
  TPanel::SetParent(parent);
  POSITIONBUTTONS();
}

void TCustomNumberSpinner::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (FCanDisable && inRect(FToggleRect, x, y)) {
    SETDISABLED(!FDisabled);
    return;
  }
  TPanel::MouseDown(button, shift, x, y);
}

void TCustomNumberSpinner::LOADED() {
  TPanel::LOADED();
  POSITIONBUTTONS();
  APPOBJECTSLOAD(this);
}

// ------------------------------------------------------------ TNoteSpinner

std::string TNoteSpinner::NUMBERTOTEXT() {
  const int32_t n = Number();
  std::string name;
  if (n < 0) {
    // The namer takes notes of 0 and above only.
    if (!FWarnedBelowZero) _WARNING("TNoteSpinner: note below 0: " + std::to_string(n));
    FWarnedBelowZero = true;
    name = std::to_string(n);
  } else if (noteNamer()) {
    name = noteNamer()(n, FSharp, false, FNoteType);
  } else {
    name = std::to_string(n);
  }
  if (FShowOctave) name += std::to_string(GETOCTAVE());
  return name;
}

void TNoteSpinner::INCNUMBER(int32_t) {
  FSharp = true;
  TCustomNumberSpinner::INCNUMBER(0);
}

void TNoteSpinner::DECNUMBER(int32_t) {
  FSharp = false;
  TCustomNumberSpinner::DECNUMBER(0);
}

void TNoteSpinner::SETSHOWOCTAVE(bool v) {
  FShowOctave = v;
  Invalidate();
}
void TNoteSpinner::SETOCTAVEOFFSET(int32_t v) {
  FOctaveOffset = v;
  Invalidate();
}
void TNoteSpinner::SETNOTETYPE(TNoteType v) {
  FNoteType = v;
  Invalidate();
}
void TNoteSpinner::SETSHARP(bool v) {
  FSharp = v;
  Invalidate();
}

bool TNoteSpinner::GETSHARP() const {
  switch (Number() % 12) {
    case 0:
    case 2:
    case 4:
    case 7:
    case 9:
    case 11: return true;
    case 5: return false;
    default: return FSharp;
  }
}

int32_t TNoteSpinner::GETOCTAVE() const { return Number() / 12 - 1 + FOctaveOffset; }
