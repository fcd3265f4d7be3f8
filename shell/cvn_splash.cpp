/*
 * Paints the start-up screen over its owner and refreshes it as progress texts arrive. SPLASH
 * hands a text to DOUPDATE, which fits the panel to the owner and, when something changed,
 * repaints at once and runs the waiting messages; MYPAINT does the drawing. Logos and title size
 * are settled at the first visible paint and kept, while positions are worked out anew at each
 * one.
 */
#include "shell/cvn_splash.h"

#include <cmath>

#include "data/appdistro.h"
#include "data/appstrings_tables.h"
#include "data/cvn_global.h"
#include "data/cvn_vendor.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_userdata.h"
#include "ui/appcolors.h"
#include "ui/cvn_logo.h"

namespace {

TSplash* theSplash = nullptr;

// Ties go to the even number in the default rounding mode: 10.5 gives 10, 11.5 gives 12.
int32_t roundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string SETTINGSLANGUAGETEXT(const std::string& english) {
  return BUILTINTEXT(english, CVNINIT ? CVNINIT->VAL("options > language") : std::string());
}

std::string SETTINGSLANGUAGEVERSION() {
  std::string version = SETTINGSLANGUAGETEXT("Version {1}");
  // A translation may put the mark anywhere in its text; one without it is shown with no number.
  if (const size_t at = version.find("{1}"); at != std::string::npos)
    version.replace(at, 3, GETVERSIONSTR(""));
  return version;
}

TSplash::TSplash(TComponent* owner) : TPanel(owner) {
  if (auto* form = dynamic_cast<TControl*>(owner)) SetParent(form);
  SetCaption("");
  SetParentBackground(false);
  SetParentColor(false);
  SetColor(0x008000);  // the paint always covers it
  Font().SetColor(CLTHEMEFG);
  SetVisible(true);
  Invalidate();
  // SPLASHON sets theSplash only after the constructor returns, so while messages run in here
  // SPLASH does nothing and ISSPLASHING answers false.
  DOUPDATE("CVN engine");
}

TSplash::~TSplash() {
  // Matters when the splash is deleted by another way than SPLASHOFF, which has already cleared
  // the pointer.
  if (theSplash == this) theSplash = nullptr;
}

TForm* TSplash::F() const { return dynamic_cast<TForm*>(Owner()); }

void TSplash::DOUPDATE(const std::string& text) {
  // Hiding keeps the object: later texts are still stored, but MYPAINT returns early while the
  // panel is invisible.
  if (text == "hide") {
    SetVisible(false);
    return;
  }
  const bool differs = !text.empty() && text != FText;
  if (!text.empty()) FText = text;
  const bool moved = REALIGN();
  // The same text at the same place costs nothing. Otherwise the paint is forced, as the start-up
  // steps keep the main thread busy, and other handlers may run before this returns.
  if (differs || moved) {
    Invalidate();
    Repaint();
    Update();
    PROCESSMESSAGES();
  }
}

bool TSplash::REALIGN() {
  bool changed = false;
  // An aligned panel would be placed by its parent, against the bounds set below.
  if (Align() != alNone) {
    SetAlign(alNone);
    changed = true;
  }
  const TControl* owner = dynamic_cast<TControl*>(Owner());
  const int32_t w = owner ? owner->Width() : Width(), h = owner ? owner->Height() : Height();
  if (Left() != 0 || Top() != 0 || Width() != w || Height() != h) {
    SetBounds(0, 0, w, h);
    changed = true;
  }
  // Done on every call, as controls made since the last one may lie in front; it does not count as
  // a change.
  BringToFront();
  return changed;
}

void TSplash::Paint() { MYPAINT(this); }

void TSplash::LOADLOGOS() {
  // Counted before the work, so the early returns below are final: a distributor's logo that is
  // missing at the first paint is not looked for again.
  if (logoLoads_ > 0) return;
  ++logoLoads_;
  // Rounded down to a multiple of 16: 200 gives 192, and anything under 16 gives 0.
  FLogoW = MONITORPERCENTH(18) / 16 * 16;
  FLogoH = FLogoW;
  TLogoMaker maker(nullptr);
  FLogo = maker.MAKEBGRA(3, FLogoW, FLogoH, static_cast<int32_t>(CLTHEMEBG));
  TPortableNetworkGraphic* logo = DISTRO ? DISTRO->LOGO() : nullptr;
  if (!logo || logo->Empty() || FLogoW < 1) return;
  // Fitted into the box with its proportions: to the box's width, then to
  // its height when still too tall.
  int32_t w = FLogoW;
  // The product is taken in 64 bits so that it cannot overflow. With a box of 192, a 400x100 logo
  // becomes 192x48; a 100x200 one first gets a height of 384 and is then cut to 96x192.
  int32_t h = static_cast<int32_t>(static_cast<int64_t>(logo->Height()) * FLogoW / logo->Width());
  if (h > FLogoH) {
    w = static_cast<int32_t>(static_cast<int64_t>(w) * FLogoH / h);
    h = FLogoH;
  }
  // A very flat or very narrow logo can shrink to nothing: 1000x2 in a box of 192 gets height 0
  // and is left out.
  if (w < 1 || h < 1) return;
  TBGRABitmap whole(logo->Width(), logo->Height());
  whole.PutImage(0, 0, *logo, false);
  FDistroLogo = whole.Resample(w, h);
}

void TSplash::MYPAINT(TObject*) {
  if (!Visible()) return;
  TCanvas& c = Canvas();
  const int32_t W = Width(), H = Height();
  // 1. The title area and the logos at the first paint.
  if (FTitleW == 0 && FTitleH == 0) {
    FTitleW = MONITORPERCENTW(50);
    FTitleH = MONITORPERCENTH(15);
  }
  LOADLOGOS();
  // 2.
  c.Brush.Style = bsSolid;
  c.Brush.Color = CLTHEMEBG;
  c.FillRect(TRect{0, 0, W, H});
  c.Brush.Style = bsClear;
  const TColor fg = CLTHEMEFG;
  // 3. The title's size: the first one too wide or too tall, 168 at most.
  const std::string title = "Corvalen 3";
  c.Font.Style = fsBold;
  c.Font.Color = fg;
  // Tries 24, 28 and so on in bold. The limits come from the monitor, not the window, so the size
  // found stays right when the window is resized.
  if (FTitleSize == 0) {
    ++titleSizings_;
    int32_t size = 20;
    while (true) {
      size += 4;
      c.Font.Size = size;
      if (c.TextWidth(title) > FTitleW || c.TextHeight(title) > FTitleH || size > 164) break;
    }
    FTitleSize = size;
  }
  c.Font.Size = FTitleSize;
  // 4.
  const int32_t tw = c.TextWidth(title), th = c.TextHeight(title);
  const int32_t titleTop = H / 2 - th / 2;
  c.TextOut(W / 2 - tw / 2, titleTop, title);
  // 5. The logos half-way between the top and the title, with their lines.
  c.Font.Style = 0;
  if (FLogo) {
    // Two logos stand 0.66 of a box width to either side of the middle: a box of 192 gives a shift
    // of 127, which leaves 62 pixels between the boxes. A single logo is centred.
    const int32_t shift = FDistroLogo ? roundHalfEven(0.66 * FLogoW) : 0;
    const int32_t centreY = titleTop / 2;
    const int32_t boxTop = centreY - FLogoH / 2;
    // Measured from the box, not from the bitmap, so both lines stand level even when the
    // distributor's logo is lower than the box.
    const int32_t lineTop = boxTop + FLogoH + 5;
    c.Font.Size = 11;
    const auto line = [&](int32_t centreX, const std::string& text) {
      if (text.empty()) return;
      c.TextOut(centreX - c.TextWidth(text) / 2, lineTop, text);
    };
    const int32_t productX = W / 2 - shift;
    FLogo->Draw(c, productX - FLogo->Width() / 2, centreY - FLogo->Height() / 2);
    line(productX, CVN_WEB_ADDRESS);
    if (FDistroLogo) {
      const int32_t distroX = W / 2 + shift;
      FDistroLogo->Draw(c, distroX - FDistroLogo->Width() / 2, centreY - FDistroLogo->Height() / 2);
      // The bitmap is a copy kept since the first paint, so DISTRO itself is tested again.
      if (DISTRO) line(distroX, DISTRO->Title());
    }
  }
  // 6. The version half a line under the title.
  c.Font.Size = roundHalfEven(FTitleSize / 2.0);
  const std::string version = SETTINGSLANGUAGEVERSION();
  const int32_t vh = c.TextHeight(version);
  const int32_t versionTop = titleTop + th + vh / 2;
  const int32_t vw = c.TextWidth(version);
  c.TextOut(W / 2 - vw / 2, versionTop, version);
  versionRect_ = TRect{W / 2 - vw / 2, versionTop, W / 2 - vw / 2 + vw, versionTop + vh};
  const int32_t versionBottom = versionTop + vh;
  // 7. The progress text: "caption/detail", or "Loading:" over the text.
  const std::string text = trimmed(FText);
  if (!text.empty()) {
    // The start's own step names and captions in the language; what
    // follows a caption (a tab's caption) is shown as it is.
    std::string caption = SETTINGSLANGUAGETEXT("Loading:"), detail = SETTINGSLANGUAGETEXT(text);
    const size_t slash = text.find('/');
    // "Tabs/Song" gives the translated "Tabs" over "Song" as it is. Only the first slash splits,
    // and a text that starts with one stays whole under "Loading:".
    if (slash != std::string::npos && slash >= 1) {
      caption = SETTINGSLANGUAGETEXT(text.substr(0, slash));
      detail = text.substr(slash + 1);
    }
    const int32_t captionSize = roundHalfEven(0.35 * FTitleSize);
    const int32_t detailSize = roundHalfEven(0.7 * FTitleSize);
    c.Font.Size = captionSize;
    const int32_t ch = c.TextHeight(caption), cw = c.TextWidth(caption);
    c.Font.Size = detailSize;
    const int32_t dh = c.TextHeight(detail), dw = c.TextWidth(detail);
    const int32_t top = versionBottom + (H - versionBottom - (ch + dh)) / 2;
    c.Font.Size = captionSize;
    c.TextOut(W / 2 - cw / 2, top, caption);
    c.Font.Size = detailSize;
    c.TextOut(W / 2 - dw / 2, top + ch, detail);
  }
  // 8.
  ++FPaintCount;
}

void SPLASHON(TForm* form) {
  if (theSplash || !form) return;
  theSplash = new TSplash(form);
}

void SPLASHOFF() {
  // The pointer is cleared before the delete, so code that runs during it finds no splash.
  TSplash* splash = theSplash;
  theSplash = nullptr;
  delete splash;
}

void SPLASH(const std::string& text) {
  if (theSplash) theSplash->DOUPDATE(text);
}

bool ISSPLASHING() { return theSplash && theSplash->Visible(); }

TSplash* THESPLASH() { return theSplash; }
