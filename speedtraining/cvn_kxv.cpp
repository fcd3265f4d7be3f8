// The speed-trainer page: its controls, the administrator's notifications,
// the views, the playback buttons, the keys and the score following.
#include "speedtraining/cvn_kxv.h"

#include <algorithm>
#include <cmath>

#include "audio/appbassclipeditor.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "data/appresources.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_input.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_fonts.h"
#include "shell/cvn_main.h"
#include "shell/cvn_raised.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "speedtraining/cvn_speedcurve.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_drills.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/kxv_tune.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/appgraphics.h"
#include "ui/appsvg.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_utils.h"
#include "ui/cvn_volumeknob.h"

namespace {

// The page's accent: red 212.
constexpr TColor kAccent = 212;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kDisabledCaption = 0xC0C0C0;

// Tags of the button-bar controls.
constexpr int32_t kTagPlay = 15, kTagStop = 16, kTagHold = 17, kTagNext = 18;
// The width of a bar button, and the least it narrows to in a short bar.
constexpr int32_t kButtonWidth = 90, kMinButton = 64;

// The glyph picture of each view and playback button, from the pack.
struct TGlyphOf {
  const char* Button;
  const char* File;
};

}  // namespace

TCvnKXV::TCvnKXV(TComponent* owner) : TCvnModule(owner) {
  // The form: the button bar, the sidebar, the client area and the two
  // score marks.
  pnlButtons = new TPanel(this);
  pnlButtons->SetName("pnlButtons");
  pnlButtons->SetParent(this);
  pnlButtons->SetBevelOuter(TPanelBevel::bvNone);
  pnlButtons->SetParentBackground(false);
  pnlButtons->SetColor(kWhite);
  pnlButtons->SetBounds(0, 0, 1317, 64);
  pnlButtons->SetAlign(alTop);

  pbLogo = new TPaintBox(this);
  pbLogo->SetName("pbLogo");
  pbLogo->SetParent(pnlButtons);
  pbLogo->SetBounds(0, 0, 272, 64);
  pbLogo->OnPaint = [this](TObject* sender) { paintLogo(sender); };

  btnCourse = newButton("btnCourse", 1);
  btnProfile = newButton("btnProfile", 2);
  btnDrills = newButton("btnDrills", 3);
  btnSolo = newButton("btnSolo", 4);
  btnASC = newButton("btnASC", 5);
  Sep1 = newSeparator("Sep1", 13);
  btnPlay = newButton("btnPlay", kTagPlay);
  btnStop = newButton("btnStop", kTagStop);
  btnHold = newButton("btnHold", kTagHold);
  btnNext = newButton("btnNext", kTagNext);
  btnBack = newButton("btnBack", 0);
  btnSetup = newButton("btnSetup", 0);
  btnHelp = newButton("btnHelp", 0);
  btnMixer = newButton("btnMixer", 0);
  btnStats = newButton("btnStats", 0);
  Sep2 = newSeparator("Sep2", 15);

  ActiveDot = new TShape(this);
  ActiveDot->SetName("ActiveDot");
  ActiveDot->SetParent(pnlButtons);
  ActiveDot->SetBounds(0, 61, 37, 2);
  TBrush dot;
  dot.Color = kRed;
  ActiveDot->SetBrush(dot);
  TPen none;
  none.Style = psClear;
  ActiveDot->SetPen(none);

  btnSettings = new TSpeedButton(this);
  btnSettings->SetName("btnSettings");
  btnSettings->SetParent(pnlButtons);
  btnSettings->SetBounds(1317 - 10 - 43, 4, 43, 41);
  btnSettings->SetAnchors(akTop | akRight);
  btnSettings->SetGroupIndex(10);
  btnSettings->SetAllowAllUp(true);
  btnSettings->SetFaceColor(kWhite);
  btnSettings->OnClick = [this](TObject*) {
    if (Tag > 0) return;
    if (Settings && Settings->Visible())
      HIDESETTINGS();
    else
      SHOWSETTINGS();
  };

  pnlSideBar = new TPanel(this);
  pnlSideBar->SetName("pnlSideBar");
  pnlSideBar->SetParent(this);
  pnlSideBar->SetBevelOuter(TPanelBevel::bvNone);
  pnlSideBar->SetParentBackground(false);
  pnlSideBar->SetColor(kAccent);
  pnlSideBar->SetDoubleBuffered(true);
  pnlSideBar->SetBounds(0, 64, 272, 322);
  pnlSideBar->SetAlign(alLeft);

  pnlClient = new TPanel(this);
  pnlClient->SetName("pnlClient");
  pnlClient->SetParent(this);
  pnlClient->SetBevelOuter(TPanelBevel::bvNone);
  pnlClient->SetAlign(alClient);

  pnlCue = new TPanel(this);
  pnlCue->SetName("pnlCue");
  pnlCue->SetParent(pnlClient);
  pnlCue->SetBounds(0, 0, 32, 30);
  pnlCue->SetCaption("3");
  pnlCue->SetParentBackground(false);
  pnlCue->SetColor(kRed);
  pnlCue->Font().SetColor(kWhite);
  pnlCue->Canvas().Font.Style = fsBold;
  pnlCue->Canvas().Font.Size = 14;  // 19 pixels high
  pnlCue->SetVisible(false);

  pnlHiBar = new TPanel(this);
  pnlHiBar->SetName("pnlHiBar");
  pnlHiBar->SetParent(pnlClient);
  pnlHiBar->SetBounds(0, 0, 170, 5);
  pnlHiBar->SetParentBackground(false);
  pnlHiBar->SetColor(kRed);
  pnlHiBar->SetVisible(false);
}

TCvnKXV::~TCvnKXV() {
  // The view goes with the components, after the trainer's own members: its
  // last page's panels must no longer reach the demo charts' list.
  if (FHV) {
    FHV->OnPanelCreate = nullptr;
    FHV->OnPanelDestroy = nullptr;
  }
}

TSpeedButton* TCvnKXV::newButton(const char* name, int32_t tag) {
  auto* b = new TSpeedButton(this);
  b->SetName(name);
  b->SetParent(pnlButtons);
  b->Tag = tag;
  b->SetBounds(0, 0, 90, 64);
  return b;
}

TPaintBox* TCvnKXV::newSeparator(const char* name, int32_t width) {
  auto* box = new TPaintBox(this);
  box->SetName(name);
  box->SetParent(pnlButtons);
  box->SetBounds(0, 0, width, 64);
  box->OnPaint = [this](TObject* sender) { paintSep(sender); };
  return box;
}

// ------------------------------------------------------------ creation

void TCvnKXV::ONCREATE() {
  TRaised tag(Tag);
  // Accent colour and the colour-scheme exclusions.
  FThemeColor = kAccent;
  pnlSideBar->SetColor(kAccent);
  pnlHiBar->SetColor(kAccent);
  pnlCue->SetColor(kAccent);
  TBrush dot = ActiveDot->Brush();
  dot.Color = kAccent;
  ActiveDot->SetBrush(dot);
  for (TControl* c : {static_cast<TControl*>(pnlSideBar), static_cast<TControl*>(pnlHiBar),
                      static_cast<TControl*>(pnlCue), static_cast<TControl*>(ActiveDot)})
    IGNORECOLORSCHEME(c, 2);
  CVNKXV = this;
  INITKXVADMIN(this);
  if (KXVADMIN)
    KXVADMIN->OnPageCallbacks = [this](const std::string& text) { return CALLBACKS(text); };
  // The fretboard: the default guitar of 24 frets under the button bar.
  CREATEMYINSTRUMENT();
  if (auto* instrument = dynamic_cast<TCvnInstrument*>(INSTRUMENT())) instrument->DEFAULTGUITAR(24);
  Axe = dynamic_cast<TAxe*>(CREATEAXE(this, true));
  if (Axe) {
    if (auto* instrument = dynamic_cast<TCvnInstrument*>(INSTRUMENT()))
      Axe->LOADINSTRUMENT(instrument);
    Axe->WoodName = "dark01";
    Axe->FrontBand.Height = 0;
    const TColor32 white = C32WHITE, theme = TCOLOR2COLOR32(FThemeColor);
    for (TAxeBorder* b : {&Axe->TopBorder, &Axe->BottomBorder}) {
      b->Height = 15;
      b->ShadowDepth = 15;
      b->Color = white;
      b->ShadowColor = DARKEN32(white, 30);
    }
    for (TAxeBorderSide* s : {&Axe->TopSide, &Axe->BottomSide}) {
      s->Shadow1 = theme;
      s->Shadow2 = DARKEN32(theme, 30);
      s->Width = pnlSideBar->Width();
    }
  }
  MediaBar = new TPanel(this);
  MediaBar->SetName("pnlMediaBar");
  MediaBar->SetParent(this);
  MediaBar->SetBevelOuter(TPanelBevel::bvNone);
  MediaBar->SetParentBackground(false);
  MediaBar->SetColor(0);
  MediaBar->SetBounds(0, 0, Width(), 1);
  MediaBar->SetAlign(alTop);
  MediaBar->SetVisible(false);
  // The button bar, the course list, the knobs.
  INITBUTTONSSTUFF();
  DG_CREATECOURSE(pnlSideBar, true);
  CREATEKNOBS();
  // The main view and the solo view.
  CREATEMYHV();
  FHV->SetParent(pnlClient);
  FHV->SetAlign(alClient);
  FHV->OnPanelCreate = [this](TObject* sender, const std::string& name, const std::string& type,
                              const std::string& src,
                              THtmlPanel* panel) { panelCreate(sender, name, type, src, panel); };
  FHV->OnPanelDestroy = [this](TObject* sender, THtmlPanel* panel) { panelDestroy(sender, panel); };
  SoloHV = CREATEHV();
  SoloHV->SetParent(pnlClient);
  SoloHV->SetAlign(alClient);
  SoloHV->SetVisible(false);
  CREATESPEEDCURVE();
  CREATESETTINGS();
  CREATEGP();
  CREATEASC();
  FIXGLYPHS();
  TCvnModule::ONCREATE();
  ONRESIZED();
}

void TCvnKXV::INITBUTTONSSTUFF() {
  BarControls = {btnCourse, btnProfile, btnDrills, btnSolo, btnASC,
                 Sep1,      btnPlay,    btnStop,   btnHold, btnNext};
  static const TGlyphOf glyphs[] = {
      {"btnCourse", "course"}, {"btnProfile", "profile"}, {"btnDrills", "drills"},
      {"btnSolo", "solo"},     {"btnASC", "media"},       {"btnPlay", "play"},
      {"btnStop", "stop"},     {"btnHold", "hold"},       {"btnNext", "next"}};
  for (TControl* c : BarControls) {
    auto* b = dynamic_cast<TSpeedButton*>(c);
    if (!b) continue;
    b->SetBounds(b->Left(), 0, 90, pnlButtons->Height());
    b->SetLayout(blGlyphTop);
    b->SetMargin(-1);
    b->SetSpacing(0);
    b->Font().SetColor(0);
    b->SetFaceColor(kWhite);
    b->OnClick = [this](TObject* sender) { BTNCLICK(sender); };
    for (const TGlyphOf& g : glyphs) {
      if (b->Name() != g.Button) continue;
      const std::string svg =
          RESOURCES ? RESOURCES->GETSTRINGA(std::string("kxv/glyphs/") + g.File + ".svg") : "";
      if (svg.empty()) break;
      // Two pictures side by side: black while enabled, grey while disabled.
      b->Glyph().SetSize(64, 32);
      TCanvas& canvas = b->Glyph().Canvas();
      DRAWSVG(svg, canvas, {0, 0, 32, 32}, kWhite, 0);
      DRAWSVG(svg, canvas, {32, 0, 64, 32}, kWhite, 0x808080);
      b->SetNumGlyphs(2);
      b->GlyphChanged();
    }
  }
  for (TControl* c : {static_cast<TControl*>(btnBack), static_cast<TControl*>(Sep2),
                      static_cast<TControl*>(btnSetup), static_cast<TControl*>(btnStats),
                      static_cast<TControl*>(btnHelp), static_cast<TControl*>(btnMixer)})
    c->SetVisible(false);
  ALIGNBUTTONS();
}

void TCvnKXV::ALIGNBUTTONS() {
  int32_t x = pbLogo->Left() + pbLogo->Width() + 1;
  // The buttons are 90 wide; where the bar is too short for them beside the
  // knobs (a narrow window), all of them narrow alike, down to kMinButton,
  // so that none lies under the knobs.
  int32_t fixed = 0, buttons = 0;
  barParts(fixed, buttons);
  const int32_t end = KnobLead ? KnobLead->Left() - 4 : pnlButtons->Width();
  int32_t width = kButtonWidth;
  if (buttons > 0 && x + fixed + buttons * kButtonWidth > end)
    width = std::max(kMinButton, (end - x - fixed) / buttons);
  for (TControl* c : BarControls)
    if (dynamic_cast<TSpeedButton*>(c) && c->Width() != width) c->SetWidth(width);
  for (TControl* c : BarControls) {
    c->SetLeft(x);
    // Stop shares Play's place, Next Hold's.
    if (c == btnPlay || c == btnHold) continue;
    x += c->Width();
  }
  ActiveDot->BringToFront();
}

void TCvnKXV::barParts(int32_t& fixed, int32_t& buttons) const {
  fixed = buttons = 0;
  for (TControl* c : BarControls) {
    if (c == btnPlay || c == btnHold) continue;
    if (dynamic_cast<TSpeedButton*>(c))
      ++buttons;
    else
      fixed += c->Width();
  }
}

void TCvnKXV::CLAIMLEASTSIZE() {
  // Across: the logo, the bar's buttons at their least and the knobs with
  // the settings button. Down: the bar, the board and the tallest of the
  // sidebar's editor and the progress screen.
  int32_t fixed = 0, buttons = 0;
  barParts(fixed, buttons);
  const int32_t knobs = KnobLead ? pnlButtons->Width() - KnobLead->Left() + 4 : 0;
  const int32_t width = pbLogo->Width() + 1 + fixed + buttons * kMinButton + knobs;
  int32_t client = SpeedCurve ? 10 + SpeedCurve->Height() + 10 : 0;
  // The progress screen's help wraps in the room the page gives it now (the
  // claim is made again at every resize): at the bar's least width it would
  // take lines a wider window never shows, and a German or Japanese help
  // would claim more height than a 700-pixel screen has.
  if (Chart) client = std::max(client, Chart->LEASTHEIGHT(std::max(width, Width()) - pnlSideBar->Width()));
  const int32_t board = Axe ? Axe->Height() : 0;
  SETPAGEMINSIZE(this, width, pnlButtons->Height() + board + client);
}

void TCvnKXV::CREATEKNOBS() {
  auto knob = [this](const char* caption, int32_t value) {
    auto* k = new TVolumeKnob(this);
    k->SetName(std::string("Knob") + caption);
    k->SetParent(pnlButtons);
    k->SetBounds(0, 4, int32_t(std::lround(56 * 0.9)), 56);
    k->SetAnchors(akTop | akRight);
    k->SetColor(clNone);
    k->SetMarginPercent(4);
    k->SetLabelHeightPercent(25);
    k->SetMax1(100);
    k->SetColor1(0xE0E0E0);
    k->SetColorBorder(0x404040);
    k->SetCaption(_S(caption));
    k->SetPosition1(value);
    k->OnChange = [this](TObject* sender) { knobChanged(sender); };
    return k;
  };
  TkxvAdmin* admin = KXVADMIN;
  KnobMedia = knob("Media", admin ? admin->GETVOLAUDIO() : 55);
  KnobMM = knob("MM", admin ? admin->GETVOLMM() : 50);
  KnobLead = knob("Lead", admin ? admin->GETVOLLEAD() : 80);
  placeKnobs();
}

void TCvnKXV::placeKnobs() {
  const int32_t w = pnlButtons->Width(), h = pnlButtons->Height();
  btnSettings->SetBounds(w - 10 - btnSettings->Width(), 4, btnSettings->Width(), h - 8);
  int32_t right = btnSettings->Left();
  for (TVolumeKnob* k : {KnobMedia, KnobMM, KnobLead}) {
    if (!k) continue;
    k->SetBounds(right - 8 - k->Width(), 4, k->Width(), k->Height());
    right = k->Left();
  }
}

void TCvnKXV::knobChanged(TObject* sender) {
  if (Tag > 0 || !KXVADMIN) return;
  if (sender == KnobLead)
    KXVADMIN->SETVOLLEAD(KnobLead->Position1());
  else if (sender == KnobMM)
    KXVADMIN->SETVOLMM(KnobMM->Position1());
  else if (sender == KnobMedia)
    MediaVolumeDue = uint64_t(GETTICKCOUNT64()) + 50;
  if (KXVADMIN->fPlayer) KXVADMIN->fPlayer->UPDATEVOL();
}

void TCvnKXV::APPLYMEDIAVOL() {
  MediaVolumeDue = 0;
  if (!KXVADMIN || !KnobMedia) return;
  const int32_t volume = std::max(2, KnobMedia->Position1());
  KXVADMIN->SETVOLAUDIO(volume);
  if (ASC) ASC->SETVOL100(volume);
}

void TCvnKXV::CREATESPEEDCURVE() {
  TkxvAdmin* admin = KXVADMIN;
  if (!admin || !admin->fCurveData) return;
  admin->fCurveData->UseCurve = true;
  SpeedCurve = new TfrSpeedCurve(this, admin->fCurveData);
  SpeedCurve->Model.MMMin = 30;
  SpeedCurve->Model.MMMax = 200;
  SpeedCurve->SetParent(pnlSideBar);
  SpeedCurve->SetVisible(false);
  SpeedCurve->AutoWidth = true;
  SpeedCurve->AutoHeight = true;
  SpeedCurve->SetBounds(10, 10, SpeedCurve->Width(), 600);
  SpeedCurve->SETSHOWCUEBEATS(true);
  SpeedCurve->SETSHOWLOOPBEATS(true);
  SpeedCurve->SETSHOWLOOPS(true);
  SpeedCurve->OnChange = [this](TObject* sender) { speedCurveChanged(sender); };
  SpeedCurve->OnMMChange = [](TObject*) {
    if (KXVADMIN && KXVADMIN->fPlayer) KXVADMIN->fPlayer->UPDATEMM();
  };
}

void TCvnKXV::speedCurveChanged(TObject*) {
  if (!KXVADMIN) return;
  if (ISDRILLPAGE() || ISSOLOPAGE() || ISSPEEDCURVEDEMO()) KXVADMIN->DRILLS()->SAVECURVE();
}

void TCvnKXV::CREATESETTINGS() {
  Settings = new TfrKxvSettings(this);
  Settings->SetParent(this);
  Settings->SetVisible(false);
  Settings->Host = KXVADMIN;
  REGISTERFONTSIZEPERCENT(Settings, fsmObject, 80, [this](TObject* sender) {
    if (Settings) Settings->FITTOSIZE(sender);
  });
  IGNORECOLORSCHEME(Settings, 2);
  Settings->LOAD(Axe);
}

void TCvnKXV::CREATEGP() {
  Chart = new TKxvProgress(this);
  Chart->SetName("gpProfile");
  Chart->SetParent(pnlClient);
  Chart->SetVisible(false);
  Chart->SetAlign(alClient);
  if (KXVADMIN) {
    TKxvProfile* profile = KXVADMIN->PROFILE();
    Chart->Node = profile->CHART();
    Chart->Node->SETATTRIBUTE("w1", "520");
    profile->UPDATECHART();
  }
  Chart->OnClick = [this](TObject*) {
    if (KXVADMIN && Chart->HoveredColumn > 0)
      KXVADMIN->PROFILE()->ONCMD("kxv:profile_ready=" + std::to_string(Chart->HoveredColumn));
  };
}

void TCvnKXV::CREATEASC() {
  TkxvAdmin* admin = KXVADMIN;
  // The page owns it; it fills the client area beside the sidebar, where
  // the HTML views and the chart take turns with it.
  ASC = new TfrAudioSpeedCurve(this, pnlClient, admin ? admin->fClips.get() : nullptr);
  ASC->SetName("frAudioSpeedCurve");
  ASC->SetAlign(alClient);
  ASC->SetVisible(false);
  ASC->LOADSPEEDCURVE(SpeedCurve);
  if (SpeedCurve) ASC->SETSPEEDCURVEDATA(SpeedCurve->IMAGE());
  ASC->OnHostUpdateUI = [this](TObject* sender, int32_t code, int64_t sub) -> int64_t {
    return UPDATEUI(sender, code, sub);
  };
  ASC->SETAXE(Axe);
  if (admin) ASC->SETVOL100(admin->GETVOLAUDIO());
}

void TCvnKXV::FIXGLYPHS() {
  const int32_t w = btnSettings->Width(), h = btnSettings->Height();
  const int32_t s = std::max(1, int32_t(std::min(w, h) * 0.8));
  TBitmap& glyph = btnSettings->Glyph();
  glyph.SetSize(s, s);
  TCanvas& canvas = glyph.Canvas();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = kWhite;
  canvas.FillRect({0, 0, s, s});
  const int32_t x1 = s / 12, x2 = s * 11 / 12, len = x2 - x1;
  const int32_t r = std::max(3, len / 10);
  const double at[3] = {0.7, 0.3, 0.6};
  const int32_t cy = s / 2, dy = int32_t(std::lround(s * 0.3));
  const int32_t ys[3] = {cy - dy, cy, cy + dy};
  for (int i = 0; i < 3; ++i) {
    canvas.Brush.Color = 0;
    canvas.FillRect({x1, ys[i] - 1, x2, ys[i] + 2});
    const int32_t kx = x1 + int32_t(std::lround(len * at[i]));
    // The ring interrupts the line: white inside, which the button shows
    // as transparent.
    canvas.Brush.Color = kWhite;
    canvas.Pen.Color = 0;
    canvas.Pen.Width = 2;
    canvas.Pen.Style = psSolid;
    canvas.Ellipse(kx - r, ys[i] - r, kx + r + 1, ys[i] + r + 1);
  }
  btnSettings->SetNumGlyphs(1);
  btnSettings->GlyphChanged();
}

// ------------------------------------------------------------ painting

void TCvnKXV::paintLogo(TObject*) {
  TCanvas& canvas = pbLogo->Canvas();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = pnlSideBar->Color();
  canvas.FillRect({0, 0, pbLogo->Width(), pbLogo->Height()});
  const std::string title = "Pelmora";
  canvas.Font.Style = fsBold;
  canvas.Font.Color = kWhite;
  if (pbLogo->Tag <= 0) {
    int32_t size = 60;
    for (; size > 2; size -= 2) {
      canvas.Font.Size = size;
      if (canvas.TextWidth(title) < pbLogo->Width() * 0.9 &&
          canvas.TextHeight(title) < pbLogo->Height() * 0.9)
        break;
    }
    pbLogo->Tag = size;
  }
  canvas.Font.Size = pbLogo->Tag;
  canvas.Brush.Style = bsClear;
  canvas.TextOut((pbLogo->Width() - canvas.TextWidth(title)) / 2,
                 (pbLogo->Height() - canvas.TextHeight(title)) / 2, title);
  canvas.Brush.Style = bsSolid;
}

void TCvnKXV::paintSep(TObject* sender) {
  PAINTBUTTONSEPARATOR(sender, pnlButtons->Color(), 8);
}

// ------------------------------------------------------------ page slots

void TCvnKXV::HVOVER(TObject*, const std::string& url) {
  if (!ISDRILLSPAGE()) return;
  const std::string head = "kxv:drills.Drill:";
  std::string id;
  const size_t at = url.find(head);
  if (at != std::string::npos) {
    const std::string digits = url.substr(at + head.size(), 4);
    bool ok = digits.size() == 4;
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    if (ok && digits[1] >= '1' && digits[1] <= '6') id = digits;
  }
  HoverDrill = id;
  LOADSPEEDCURVE();
}

void TCvnKXV::HVIMAGEDOWN(TObject*, const std::string& src, TMouseButton button, TShiftState shift,
                          int32_t x, int32_t) {
  if (!KXVADMIN || KXVADMIN->GETGV() != gvSolo || x <= 0) return;
  const size_t at = src.find("Bar:");
  if (at == std::string::npos) return;
  const size_t end = src.find(';', at + 4);
  if (end == std::string::npos) return;
  const std::string bar = src.substr(at + 4, end - at - 4);
  if (bar.empty() || bar.size() > 5 ||
      !std::all_of(bar.begin(), bar.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  const bool plain = button == mbLeft && (shift & (ssCtrl | ssShift | ssMeta | ssAlt)) == 0;
  const int32_t position = SoloHV ? SoloHV->VScrollBarPosition() : 0;
  KXVADMIN->ONCMD(std::string("kxv:bar_click_") + (plain ? "left" : "right") + "=" + bar);
  if (SoloHV) SoloHV->SetVScrollBarPosition(position);
}

void TCvnKXV::LOADHV(THtmlViewer* viewer, appxml::THvOptions options) {
  if (KXVADMIN && KXVADMIN->GETGV() == gvSolo && SoloHV) viewer = SoloHV;
  TCvnModule::LOADHV(viewer, options);
  // A score page still wider than its view (a word of its text longer than
  // the column beside the score has room for): the next layout, at the
  // next pass. The layouts end in one bar a row with the text below.
  THtmlViewer* shown = viewer ? viewer : FHV;
  if (!KXVADMIN || !shown || !(ISDRILLPAGE() || ISSOLOPAGE())) return;
  if (shown->HScrollBarRange() > 0 && KXVADMIN->NARROWERSCORE()) RELOADHV(1);
}

bool TCvnKXV::ONDN() { return ISCOURSEOPEN() && ONCOURSEDN(); }
bool TCvnKXV::ONUP() { return ISCOURSEOPEN() && ONCOURSEUP(); }
bool TCvnKXV::ONPAGEDN() { return ISCOURSEOPEN() && DG_PAGEDN(); }
bool TCvnKXV::ONPAGEUP() { return ISCOURSEOPEN() && DG_PAGEUP(); }

bool TCvnKXV::DOCMD(const std::string& name, const std::string& value) {
  // The media trainer's links, also from the course pages.
  if (name == "asc" && ASC) return ASC->ONCMD(name + ":" + value);
  return TCvnModule::DOCMD(name, value);
}

bool TCvnKXV::ISCOURSEOPEN() { return KXVADMIN && KXVADMIN->GETGV() == gvCourse; }

std::string TCvnKXV::SAVEPROFILEPICTURE(uint16_t key) {
  if (!Chart) return std::string();
  std::unique_ptr<TBitmap> picture = Chart->VK2BMP(key);
  if (!picture) return std::string();
  const std::string shots = DIRSCREENSHOTS();
  if (shots.empty()) return std::string();
  const std::string folder = shots + "Speed profiles/";
  FORCEDIRECTORIES_W(folder);
  // The stamp: the date and the time of day joined by "-" (20240315-101500).
  const TDateTime now = NOW();
  const std::string stamp = YYYYMMDD("", now) + "-" + YYYYMMDDHHMMSS("", now).substr(8);
  const std::string file = FREESTAMPFILENAME(folder, stamp, ".png");
  if (!BMP2PNG(*picture, file)) return std::string();
  EXPLOREFOLDER_W(folder, "", false, false);
  return file;
}

bool TCvnKXV::ONKEY(uint16_t key, bool keyUp) {
  if (keyUp) {
    if (key == 'H' && clickIfLive(btnHold)) return false;
    if (key == 'N' && clickIfLive(btnNext)) return false;
  }
  if (ASC && ASC->Editor) ASC->Editor->CONTROLTOGGLE(key);
  if (keyUp && KXVADMIN && KXVADMIN->GETGV() == gvProfile) SAVEPROFILEPICTURE(key);
  return false;
}

void TCvnKXV::ONLANGUAGE() {
  static const std::pair<TSpeedButton * TCvnKXV::*, const char*> captions[] = {
      {&TCvnKXV::btnCourse, "Course"}, {&TCvnKXV::btnProfile, "Profile"},
      {&TCvnKXV::btnDrills, "Drills"}, {&TCvnKXV::btnSolo, "Solo"},
      {&TCvnKXV::btnASC, "Media"},     {&TCvnKXV::btnPlay, "Play"},
      {&TCvnKXV::btnHold, "Hold"},     {&TCvnKXV::btnNext, "Next"},
      {&TCvnKXV::btnBack, "Back"},     {&TCvnKXV::btnSetup, "Setup"},
      {&TCvnKXV::btnHelp, "Help"},     {&TCvnKXV::btnMixer, "Mixer"},
      {&TCvnKXV::btnStop, "Stop"}};
  for (const auto& [member, text] : captions)
    if (TSpeedButton* b = this->*member) b->SetCaption(_S(text));
  static const std::pair<TVolumeKnob * TCvnKXV::*, const char*> knobs[] = {
      {&TCvnKXV::KnobLead, "Lead"}, {&TCvnKXV::KnobMM, "MM"}, {&TCvnKXV::KnobMedia, "Media"}};
  for (const auto& [member, text] : knobs)
    if (TVolumeKnob* k = this->*member) k->SetCaption(_S(text));
  if (SpeedCurve) SpeedCurve->CAPTIONS();
  if (Settings) Settings->CAPTIONS();
  if (KXVADMIN) KXVADMIN->RETRANSLATEDRILLPAGE();
  TCvnModule::ONLANGUAGE();
}

void TCvnKXV::ONDESTROY() {
  // (The master volume tells no page yet: there is nothing to remove.)
  STOP();
  if (Settings) UNREGISTERFONTSIZE(Settings, fsmObject);
  if (Chart) Chart->Node = nullptr;
  for (auto& [panel, chart] : DemoCharts) chart->Node = nullptr;
  SETPAGEMINSIZE(this, 0, 0);
  if (KXVADMIN) KXVADMIN->OnPageCallbacks = nullptr;
  if (CVNKXV == this) CVNKXV = nullptr;
  TCvnModule::ONDESTROY();
}

void TCvnKXV::ONACTIVATE() {
  TCvnModule::ONACTIVATE();
  if (MediaVolumeDue) APPLYMEDIAVOL();
}

int32_t TCvnKXV::SIDEBARWIDTH() {
  TMonitor monitor;
  const int32_t w =
      PRIMARYMONITOR(monitor) ? monitor.BoundsRect.Right - monitor.BoundsRect.Left : 0;
  return std::max(200, w / 5);
}

int32_t TCvnKXV::SPEEDCURVECELL(int32_t sidebarWidth) {
  if (sidebarWidth <= 200) return 8;
  return std::min(16, 8 + (sidebarWidth - 200) / 26);
}

void TCvnKXV::ONRESIZED() {
  TCvnModule::ONRESIZED();
  TRaised loading(FLoading);
  const int32_t side = SIDEBARWIDTH();
  pnlSideBar->SetWidth(side);
  pbLogo->SetWidth(side);
  placeKnobs();
  ALIGNBUTTONS();
  RESIZESPEEDCURVE();
  if (Axe) {
    Axe->TopSide.Width = side;
    Axe->BottomSide.Width = side;
    TMonitor monitor;
    const int32_t mh =
        PRIMARYMONITOR(monitor) ? monitor.BoundsRect.Bottom - monitor.BoundsRect.Top : 0;
    const int32_t h = std::max(160, int32_t(std::lround(mh * 0.22)));
    if (Axe->Height() != h) Axe->SetHeight(h);
    Axe->INVALIDATEME();
  }
  UPDATEUI(this, 1101, 106);
  UPDATEUI(this, 1101, 105);
  CLAIMLEASTSIZE();
  // The score's rows follow the view's width: a drill or the solo shown
  // is laid out again when its layout changes with it.
  if (KXVADMIN && FHV && KXVADMIN->SETSCOREROOM(FHV->PageWidth(pnlClient->Width())) &&
      (ISDRILLPAGE() || ISSOLOPAGE()))
    RELOADHV(1);
}

void TCvnKXV::RESIZESPEEDCURVE() {
  if (APPCLOSING(false) || !SpeedCurve) return;
  const int32_t cell = SPEEDCURVECELL(pnlSideBar->Width());
  SpeedCurve->CellSize = cell;
  SpeedCurve->ButtonsTop = cell + 2;
  SpeedCurve->BottomPadding = cell + 2;
  SpeedCurve->POSITIONCONTROLS(true);
  TControl* parent = SpeedCurve->Parent();
  const int32_t pw = parent ? parent->Width() : pnlSideBar->Width();
  SpeedCurve->SetBounds((pw - SpeedCurve->Width()) / 2, 10, SpeedCurve->Width(),
                        SpeedCurve->Height());
}

void TCvnKXV::UPDATEFBSELBEATCOUNT() {
  if (!SpeedCurve || !KXVADMIN) return;
  SpeedCurve->SETSELBEATCOUNT((KXVADMIN->GETFBBARTO() - KXVADMIN->GETFBBARFROM() + 1) * 2);
}

bool TCvnKXV::PROCESSSHORTCUT(uint16_t key, TShiftState shift) {
  if (KXVADMIN && KXVADMIN->GETGV() == gvSolo) {
    std::string command;
    const std::string sign = (shift & ssShift) ? "-" : "";
    if (key == VK_F2)
      command = "kxv:bar_click_@" + sign + "2";
    else if (key == VK_F4)
      command = "kxv:bar_click_@" + sign + "4";
    else if (key == VK_F8)
      command = "kxv:bar_click_@" + sign + "8";
    else if (key == VK_F10)
      command = "kxv:bar_click_OFF";
    if (!command.empty() && KXVADMIN->ONCMD(command)) return true;
  }
  return TCvnModule::PROCESSSHORTCUT(key, shift);
}

bool TCvnKXV::clickIfLive(TSpeedButton* button) {
  if (!button || !button->Visible() || !button->Enabled()) return false;
  button->Click();
  return true;
}

bool TCvnKXV::ONESCAPE() {
  bool handled = ASC && ASC->STOP(false);
  if (KXVADMIN && KXVADMIN->ONESCAPE()) handled = true;
  if (Settings && Settings->Visible()) {
    HIDESETTINGS();
    handled = true;
  }
  if (clickIfLive(btnStop)) handled = true;
  if (!handled && KXVADMIN) handled = KXVADMIN->GODRILLSHOME();
  ENABLEBUTTONS();
  return handled;
}

bool TCvnKXV::ONENTER() {
  const bool handled = KXVADMIN && KXVADMIN->ONENTER();
  ENABLEBUTTONS();
  return handled;
}

bool TCvnKXV::ONSPACE() {
  if (!KXVADMIN) return false;
  switch (KXVADMIN->GETGV()) {
    case gvCourse:
      return clickIfLive(btnHold) || clickIfLive(btnNext) || ONCOURSESPACE() || KXVADMIN->ONSPACE();
    case gvDrills:
    case gvSolo:
    case gvMedia:
      return clickIfLive(btnPlay) || clickIfLive(btnHold) || clickIfLive(btnNext) ||
             clickIfLive(btnStop) || KXVADMIN->ONSPACE();
    default:
      return KXVADMIN->ONSPACE();
  }
}

bool TCvnKXV::STOP() {
  bool stopped = KXVADMIN && KXVADMIN->STOP();
  if (ASC && ASC->STOP(false)) stopped = true;
  UPDATEUI(this, 1101, 109);
  REMOVEHIGHLIGHTS();
  return stopped;
}

bool TCvnKXV::ISPLAYING() {
  return (KXVADMIN && KXVADMIN->ISPLAYING()) || (ASC && ASC->Editor && ASC->Editor->ISPLAYING());
}

void TCvnKXV::ONLOAD() {
  TCvnModule::ONLOAD();
  TRaised tag(Tag);
  if (FCourseList && KXVADMIN) {
    const int32_t page = KXVADMIN->GETCOURSEPAGE();
    FCourseList->BEGINUPDATE();
    FCourseList->SETII(page);
    FCourseList->ENDUPDATE();
    FCourseList->Tag = page + 1;
  }
  DOSHOW(KXVADMIN ? KXVADMIN->GETGV() : gvCourse, true);
  ONRESIZED();
}

void TCvnKXV::ONTHEME() {
  // The scores first: the page is reloaded by the base.
  if (KXVADMIN) KXVADMIN->RETHEMEDRILLPAGES();
  TCvnModule::ONTHEME();
  // The speed-curve demonstration's ground, made once in the theme of then.
  if (DemoPanel) DemoPanel->SetColor(CLTHEMEBG);
  if (!Axe) return;
  const TColor32 bg = TCOLOR2COLOR32(CLTHEMEBG);
  Axe->BottomBorder.Color = bg;
  Axe->BottomBorder.ShadowColor = DARKEN32(bg, 30);
  Axe->INVALIDATEME();
  if (Chart) Chart->ONTHEME();
  for (auto& [panel, chart] : DemoCharts) chart->ONTHEME();
}

void TCvnKXV::TICK() {
  TCvnModule::TICK();
  if (MediaVolumeDue && uint64_t(GETTICKCOUNT64()) >= MediaVolumeDue) APPLYMEDIAVOL();
  if (Settings && Settings->Visible()) {
    Settings->TICK();
    if (Settings->INACTIVE()) HIDESETTINGS();
  }
}

int64_t TCvnKXV::ONMESSAGE(int32_t code, int64_t value) {
  if (code == 107) {
    ENABLEBUTTONS();
    return 0;
  }
  // A stop posted by the media trainer resets the page as a stop here does.
  if (code == 109) {
    UPDATEUI(this, 1101, 109);
    return 0;
  }
  return TCvnModule::ONMESSAGE(code, value);
}

// ------------------------------------------------------------ notifications

int64_t TCvnKXV::UPDATEUI(TObject*, int32_t code, int64_t value) {
  TOwnCall call(this);
  TkxvAdmin* admin = KXVADMIN;
  if (code == 1120) {
    if (value == 1570 && admin) {
      admin->TOGGLETRAINERAXE();
      SHOWMEDIAAXE();
    }
    return 0;
  }
  // A click in the course list: the index of the page clicked, whatever
  // sub-code it equals, runs the full update.
  if (code == 2130) {
    fullUpdate(0);
    return 0;
  }
  const int32_t sub = int32_t(value);
  switch (sub) {
    case 6:
      if (Tag <= 0) RELOADHV(0);
      break;
    case 101:
      if (admin && admin->GETGV() == gvProfile) {
        const bool home = admin->PROFILE()->ISHOME();
        if (Chart) {
          Chart->SetVisible(home);
          if (home) Chart->Invalidate();
        }
        if (FHV) FHV->SetVisible(!home);
      } else if (Chart) {
        Chart->SetVisible(false);
      }
      break;
    case 103:
    case 104:
      if (ISDRILLPAGE()) HoverDrill.clear();
      LOADSPEEDCURVE();
      break;
    case 105:
      if (Settings) Settings->UPDATEUI();
      break;
    case 107:
      ENABLEBUTTONS();
      break;
    case 108:
      if (SpeedCurve && SpeedCurve->pbGrid) SpeedCurve->pbGrid->Invalidate();
      break;
    case 109:
      if (SpeedCurve) SpeedCurve->POSITIONTO(-1, -1);
      if (Settings) Settings->SILENCE();
      if (Axe) Axe->CLEARMARKS("*", false, false);
      if (admin)
        if (auto* synth = dynamic_cast<TBassSynth2*>(admin->GETSYNTH())) synth->STOP();
      ENABLEBUTTONS();
      KEEPBARINVIEW(-2, 0, false);
      break;
    case 110:
      if (ASC) ASC->PLAYSPEEDCURVE();
      break;
    case 112:
      if (SpeedCurve) SpeedCurve->UPDATESPEEDCURVEDATA();
      break;
    case 114:
      STOP();
      break;
    case 120:
    case 121:
    case 123:
    case 124: {
      if (Tag > 0) break;
      TRaised tag(Tag);
      LOADHV(sub == 121);
      if (!admin) break;
      if (sub == 123 && admin->fCurrentBar >= 0) KEEPBARINVIEW(admin->fCurrentBar, 0, true);
      if (sub == 124) KEEPBARINVIEW(admin->fCurrentBar, admin->fCueSpan, true);
      break;
    }
    case 125:
      UPDATEFBSELBEATCOUNT();
      break;
    case 127:
      if (SpeedCurve && admin) {
        SpeedCurve->DEFAULTCURVE();
        if (admin->fCurveData) admin->fCurveData->UseCurve = true;
        SpeedCurve->SETCUEBEATS(0);
        SpeedCurve->SETLOOPBEATS(0);
        SpeedCurve->SETLOOPCOUNT(1);
        SpeedCurve->UPDATESPEEDCURVEDATA();
        SpeedCurve->UPDATEUI(true);
        speedCurveChanged(SpeedCurve);
      }
      break;
    case 1021:
      DG_LOAD();
      break;
    case 2130:
      SHOWSPEEDCURVEDEMO();
      break;
    default:
      fullUpdate(sub);
      break;
  }
  return 0;
}

void TCvnKXV::fullUpdate(int32_t subCode) {
  TkxvAdmin* admin = KXVADMIN;
  // 1.
  LOADSPEEDCURVE();
  // 2. The marker under the active view's button.
  const int32_t view = admin ? int32_t(admin->GETGV()) : 0;
  for (TControl* c : BarControls) {
    if (!c->Visible() || c->Tag != view) continue;
    ActiveDot->SetBounds(c->Left() + (c->Width() - ActiveDot->Width()) / 2,
                         c->Top() + c->Height() - ActiveDot->Height() - 1, ActiveDot->Width(),
                         ActiveDot->Height());
    ActiveDot->BringToFront();
    break;
  }
  // 3.
  if (subCode == 106) return;
  // 4.
  SHOWSPEEDCURVEDEMO();
  SHOWMEDIAAXE();
  // 5.
  const bool home = admin && admin->PROFILE()->ISHOME();
  auto show = [](auto* c, bool on) {
    if (c) c->SetVisible(on);
  };
  auto editor = [this](bool on) {
    if (!SpeedCurve) return;
    SpeedCurve->SetVisible(on);
    if (on) SpeedCurve->UPDATEUI(true);
  };
  switch (view) {
    case gvCourse:
      show(ASC, false);
      show(SoloHV, false);
      show(FCourseList, true);
      show(Chart, false);
      if (SpeedCurve) SpeedCurve->SetVisible(ISSPEEDCURVEDEMO());
      show(FHV, true);
      break;
    case gvProfile:
      show(ASC, false);
      show(SoloHV, false);
      show(FCourseList, false);
      show(Chart, home);
      if (home && Chart) Chart->Invalidate();
      editor(false);
      show(FHV, !home);
      break;
    case gvDrills:
      show(ASC, false);
      show(SoloHV, false);
      show(FCourseList, false);
      show(Chart, false);
      editor(true);
      show(FHV, true);
      break;
    case gvSolo:
      show(ASC, false);
      show(SoloHV, true);
      show(FCourseList, false);
      show(Chart, false);
      editor(true);
      show(FHV, false);
      break;
    case gvMedia:
      show(SoloHV, false);
      show(FCourseList, false);
      show(Chart, false);
      if (SpeedCurve) SpeedCurve->SetVisible(true);
      show(FHV, false);
      if (ASC) {
        ASC->SetVisible(true);
        ASC->LOADSPEEDCURVE(SpeedCurve);
      }
      break;
    default:
      if (SpeedCurve) SpeedCurve->SetVisible(false);
      break;
  }
  // 6.
  ENABLEBUTTONS();
  ONRESIZED();
}

bool TCvnKXV::CALLBACKS(const std::string& text) {
  if (text.find(":axe=") != std::string::npos) {
    if (!Axe) return true;
    if (text.find("axe=0") != std::string::npos) {
      Axe->CLEARMARKS("*", false, false);
    } else {
      std::string marks = text.substr(text.find('=') + 1, 1000);
      if (KXVADMIN) marks = KXVADMIN->VALIDATEAXEMARKS(marks);
      Axe->SETMARKS(marks, true);
    }
    return true;
  }
  if (text.find(":end") != std::string::npos) {
    if (Axe) Axe->CLEARMARKS("*", false, false);
    STOP();
    return true;
  }
  if (const size_t at = text.find("speed_curve_x="); at != std::string::npos) {
    const std::string point = text.substr(text.find('=') + 1, 2);
    int32_t n = -1;
    if (!point.empty() &&
        std::all_of(point.begin(), point.end(), [](char c) { return c >= '0' && c <= '9'; }))
      n = std::stoi(point);
    if (n < 0 || n > 16) {
      _WARNING("KXV: speed curve point out of range: " + point);
      return true;
    }
    if (SpeedCurve) SpeedCurve->POSITIONTO(n, 0);
    return true;
  }
  return false;
}

// ------------------------------------------------------------ views

bool TCvnKXV::ISDRILLSPAGE() {
  return KXVADMIN && KXVADMIN->GETGV() == gvDrills && KXVADMIN->fCurrentDrill == 0;
}
bool TCvnKXV::ISDRILLPAGE() {
  return KXVADMIN && KXVADMIN->GETGV() == gvDrills && KXVADMIN->fCurrentDrill > 0;
}
bool TCvnKXV::ISSOLOPAGE() { return KXVADMIN && KXVADMIN->GETGV() == gvSolo; }

void TCvnKXV::DOSHOW(int32_t view, bool force) {
  TkxvAdmin* admin = KXVADMIN;
  if (!admin) return;
  TOwnCall call(this);
  // A forced show puts the active view up again as it stands (the tab
  // opened again from the course list, the menu or a link): its drill stays
  // open, nothing is stopped and the profile keeps its step. Only a press of
  // a view button changes the view's state.
  const bool press = !force;
  // 1. Drills on an open drill: back to the catalogue, the view stays.
  if (press && view == gvDrills && admin->GETGV() == gvDrills && admin->fCurrentDrill >= 3001 &&
      admin->fCurrentDrill <= 3999) {
    STOP();
    admin->GODRILLSHOME();
    REMOVEHIGHLIGHTS();
    return;
  }
  // 2.
  {
    TRaised tag(Tag);
    const int32_t current = int32_t(admin->GETGV());
    if (view != current || force) {
      if (view != current && view == gvDrills && admin->fCurrentDrill >= 3001) {
        STOP();
        REMOVEHIGHLIGHTS();
      }
      // 3.
      if (view != current) {
        if (ASC) ASC->STOP(true);
        if (FHV) FHV->LoadFromString("");
      }
      // 4.
      admin->SETGV(TKxvView(view));
      UPDATEUI(this, 0, 0);
      RELOADHV(0);
      REMOVEHIGHLIGHTS();
    }
  }
  // 5.
  if (press && view == gvProfile) admin->PROFILE()->GOHOME();
}

void TCvnKXV::BTNCLICK(TObject* sender) {
  auto* button = dynamic_cast<TControl*>(sender);
  if (!button || !KXVADMIN) return;
  TOwnCall call(this);
  if (button == btnDrills && KXVADMIN->GODRILLSHOME()) return;
  HIDESETTINGS();
  switch (button->Tag) {
    case kTagPlay:
      KXVADMIN->START();
      break;
    case kTagStop:
      STOP();
      break;
    case kTagHold:
      SETHOLDING(true);
      break;
    case kTagNext:
      SETHOLDING(false);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      DOSHOW(button->Tag, false);
      break;
    default:
      break;
  }
}

void TCvnKXV::ENABLEBUTTONS() {
  TkxvAdmin* admin = KXVADMIN;
  if (!admin) return;
  const bool curve = admin->fCurveData && admin->fCurveData->UseCurve;
  if (ISPLAYING()) {
    btnPlay->SetVisible(false);
    btnStop->SetVisible(true);
    btnStop->SetEnabled(true);
    const bool holding = GETHOLDING();
    btnHold->SetVisible(!holding);
    btnNext->SetVisible(holding);
    (holding ? btnNext : btnHold)->SetEnabled(curve);
  } else {
    btnStop->SetVisible(false);
    btnNext->SetVisible(false);
    btnHold->SetVisible(true);
    btnHold->SetEnabled(false);
    btnPlay->SetVisible(true);
    btnPlay->SetEnabled(admin->CANPLAY());
  }
  for (TControl* c : BarControls)
    if (auto* b = dynamic_cast<TSpeedButton*>(c))
      b->Font().SetColor(b->Enabled() ? TColor(0) : kDisabledCaption);
}

bool TCvnKXV::GETHOLDING() {
  if (!KXVADMIN) return false;
  if (KXVADMIN->GETGV() == gvMedia) return ASC && ASC->GETHOLDING();
  return KXVADMIN->GETHOLDING();
}

void TCvnKXV::SETHOLDING(bool on) {
  if (KXVADMIN) {
    if (KXVADMIN->GETGV() != gvMedia)
      KXVADMIN->SETHOLDING(on);
    else if (ASC)
      ASC->SETHOLDING(on);
  }
  ENABLEBUTTONS();
  if (SpeedCurve && SpeedCurve->pbGrid) SpeedCurve->pbGrid->Invalidate();
}

THtmlViewer* TCvnKXV::scoreView() {
  if (ISSOLOPAGE()) return SoloHV;
  return FHV;
}

void TCvnKXV::KEEPBARINVIEW(int32_t bar, int32_t cueSpan, bool highlight) {
  if (!(ISDRILLPAGE() || ISSOLOPAGE()) || !THETUNE) return;
  THtmlViewer* view = scoreView();
  if (!view) return;
  // 1.
  if (cueSpan < 1) pnlCue->SetVisible(false);
  if (bar < -1) highlight = false;
  if (!highlight) REMOVEHIGHLIGHTS();
  // 2.
  if (bar > 0) --bar;
  if (bar < 0) bar = THETUNE->BarFrom;
  // 3. The bar's row in view.
  // The bars a row of the score as the page shows it (the rows follow the
  // view's width); bars not painted yet (no height) move nothing.
  const int32_t lineSize = std::max<int32_t>(1, KXVADMIN ? KXVADMIN->SCOREROWBARS() : THETUNE->LineSize);
  const int32_t barH = THETUNE->GETBARIMGH();
  if (barH <= 0) return;
  const int32_t rowTop = (bar / lineSize) * barH + view->MarginHeight();
  const int32_t position = view->VScrollBarPosition();
  // What the view shows of the page: less its scroll bars.
  const int32_t shownH = view->ViewportHeight() > 0 ? view->ViewportHeight() : view->Height();
  if (rowTop < position || rowTop + barH > position + shownH)
    view->SetVScrollBarPosition(std::min(rowTop, view->VScrollBarRange()));
  // A row wider than the view (a narrow window): the bar is scrolled into
  // view across as well, its left edge at the view's margin.
  int32_t x = view->MarginWidth() + BARPADDINGWIDTH;
  for (int32_t b = bar - bar % lineSize; b < bar; ++b) x += THETUNE->GETBARIMGW(b);
  if (bar >= 0 && bar < THETUNE->BarCount) {
    const int32_t across = view->HScrollBarPosition();
    const int32_t shownW = view->ViewportWidth() > 0 ? view->ViewportWidth() : view->Width();
    if (x < across || x + THETUNE->GETBARIMGW(bar) > across + shownW)
      view->SetHScrollBarPosition(x - view->MarginWidth());
  }
  // 4.
  if (!highlight && cueSpan <= 0) return;
  if (bar < 0 || bar >= THETUNE->BarCount) {
    REMOVEHIGHLIGHTS();
    return;
  }
  const int32_t top = rowTop - view->VScrollBarPosition();
  TControl* parent = view->Parent();
  const int32_t left = view->Left() + x - view->HScrollBarPosition(), rowY = view->Top() + top;
  if (highlight) {
    pnlHiBar->SetParent(parent);
    pnlHiBar->SetBounds(left, rowY + barH - pnlHiBar->Height(), THETUNE->GETBARIMGW(bar),
                        pnlHiBar->Height());
    pnlHiBar->SetVisible(true);
    pnlHiBar->BringToFront();
  } else if (!pnlHiBar->Visible()) {
    pnlHiBar->SetTop(-100);
  }
  if (cueSpan > 0) {
    const int32_t side = pnlCue->Canvas().TextHeight("13");
    pnlCue->SetParent(parent);
    pnlCue->SetCaption(std::to_string(cueSpan));
    pnlCue->SetBounds(left, rowY, side, side);
    pnlCue->SetVisible(true);
    pnlCue->BringToFront();
  }
}

void TCvnKXV::REMOVEHIGHLIGHTS() {
  pnlCue->SetVisible(false);
  pnlHiBar->SetVisible(false);
  pnlCue->SetLeft(-1000);
  pnlHiBar->SetLeft(-1000);
}

void TCvnKXV::LOADSPEEDCURVE() {
  TkxvAdmin* admin = KXVADMIN;
  if (!admin || !SpeedCurve) return;
  std::string id;
  // 1.
  switch (admin->GETGV()) {
    case gvCourse:
      SpeedCurve->SETHOVERMODE(false);
      SpeedCurve->SETAUDIOMODE(false);
      id = "1011";
      SpeedCurve->SETSELBEATCOUNT(2);
      break;
    case gvDrills:
      SpeedCurve->SETAUDIOMODE(false);
      SpeedCurve->SETHOVERMODE(admin->fCurrentDrill == 0);
      id = HoverDrill;
      if (admin->fCurrentDrill > 0) {
        id = std::to_string(admin->fCurrentDrill);
        // An exercise without a bar size has no beats to count.
        const int32_t barSize = THETUNE ? THETUNE->BarSize : 0;
        SpeedCurve->SETSELBEATCOUNT(barSize > 0 ? THETUNE->BarCount / barSize : 0);
      } else {
        if (admin->fCurveData) admin->fCurveData->UseCurve = true;
        SpeedCurve->SETSELBEATCOUNT(0);
      }
      break;
    case gvSolo:
      SpeedCurve->SETAUDIOMODE(false);
      SpeedCurve->SETHOVERMODE(false);
      UPDATEFBSELBEATCOUNT();
      id = "4000";
      break;
    case gvMedia:
      SpeedCurve->SETHOVERMODE(false);
      if (ASC) ASC->LOADSPEEDCURVE(SpeedCurve);
      return;
    default:
      break;
  }
  // 2.
  if (!SpeedCurve->Visible() || SpeedCurve->GETID() == id) return;
  const bool numeric = id.size() == 4 && std::all_of(id.begin(), id.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) {
    SpeedCurve->LOAD(nullptr, 1);
    return;
  }
  TXMLNode* node = admin->DRILLS()->SPEEDCURVENODE(std::stoi(id));
  SpeedCurve->LOAD(node, 1);
  int32_t first = 0, second = 0;
  if (id[0] == '3' && id[1] >= '1' && id[1] <= '6') {
    const int32_t cls = id[1] == '6' ? 5 : id[1] - '0';
    const std::string profile = admin->PROFILE()->PROFILESTRING(cls);
    if (profile.starts_with("M")) READPROFILEMM(profile, first, second);
  }
  SpeedCurve->LOADPROFILE(first, second, true);
  if (admin->GETGV() == gvCourse && node && node->GETATTRIBUTE("u") != "1") {
    SpeedCurve->Model.NS1 = 0;
    SpeedCurve->Model.NS2 = 0;
    SpeedCurve->Model.NS3 = 1;
    SpeedCurve->Model.NS1M = 4;
    SpeedCurve->Model.NS2M = 2;
    SpeedCurve->Model.NS3M = 0;
    SpeedCurve->UPDATEUI(true);
    SpeedCurve->SAVEDATANODE(false);
    admin->DRILLS()->SAVECURVE();
  }
}

// ------------------------------------------------------------ panels

void TCvnKXV::SHOWSETTINGS() {
  if (!Settings) return;
  STOP();
  {
    TRaised tag(Tag);
    Settings->SetParent(this);
    Settings->SetAlign(alNone);
    Settings->SetAnchors(akTop | akRight);
    const int32_t top = (Axe ? Axe->Top() : pnlButtons->Height()) + 0 + 15;
    Settings->SetBounds(Width() - 500, top, 500, Settings->Height());
    Settings->FITTOSIZE(Settings);
    Settings->SetVisible(true);
    Settings->BringToFront();
    Settings->ACTIVITY();
    PROCESSMESSAGES();
    if (RELEASED()) return;
    Settings->FITTOSIZE(Settings);
    btnSettings->SetDown(true);
  }
}

void TCvnKXV::HIDESETTINGS() {
  if (Settings) Settings->SetVisible(false);
  btnSettings->SetDown(false);
}

bool TCvnKXV::ISSPEEDCURVEDEMO() const {
  return DemoPanel && DemoPanel->Visible() && SpeedCurve && SpeedCurve->Parent() == DemoPanel;
}

void TCvnKXV::SHOWSPEEDCURVEDEMO() {
  TkxvAdmin* admin = KXVADMIN;
  if (!admin || !SpeedCurve) return;
  const bool wanted = admin->GETGV() == gvCourse && admin->PAGEOPTION("1");
  if (!wanted) {
    if (DemoPanel && DemoPanel->Visible()) {
      DemoPanel->SetVisible(false);
      SpeedCurve->SetVisible(false);
      SpeedCurve->SetParent(pnlSideBar);
      RESIZESPEEDCURVE();
    }
    return;
  }
  if (!DemoPanel) {
    DemoPanel = new TPanel(this);
    DemoPanel->SetName("pnlSpeedCurveDemo");
    DemoPanel->SetParent(FHV ? FHV->Parent() : pnlClient);
    DemoPanel->SetVisible(false);
    DemoPanel->SetParentBackground(false);
    DemoPanel->SetColor(CLTHEMEBG);
    DemoPanel->SetCaption("");
    DemoPanel->SetBevelInner(TPanelBevel::bvNone);
    DemoPanel->SetBevelOuter(TPanelBevel::bvNone);
    DemoPanel->SetAlign(alLeft);
  }
  DemoPanel->SetWidth(SpeedCurve->Width() + 20);
  admin->LOADSPEEDCURVEDEMO();
  const bool inPanel = SpeedCurve->Parent() == DemoPanel;
  SpeedCurve->SetParent(DemoPanel);
  SpeedCurve->SetBounds(10, 10, SpeedCurve->Width(), SpeedCurve->Height());
  SpeedCurve->SetVisible(true);
  if (!(inPanel && SpeedCurve->GETID() == "1011")) LOADSPEEDCURVE();
  SpeedCurve->UPDATESPEEDCURVEDATA();
  SpeedCurve->UPDATEUI(true);
  DemoPanel->SetLeft(pnlSideBar->Left() + pnlSideBar->Width());
  DemoPanel->SetVisible(true);
}

void TCvnKXV::SHOWMEDIAAXE() {
  const bool hide = KXVADMIN && KXVADMIN->MEDIATRAINERHIDEAXE();
  if (Axe) Axe->SetVisible(!hide);
  if (MediaBar) MediaBar->SetVisible(hide);
}

void TCvnKXV::panelCreate(TObject*, const std::string& name, const std::string&, const std::string&,
                          THtmlPanel* panel) {
  if (!panel || !KXVADMIN || !name.starts_with("demo")) return;
  auto* chart = new TKxvProgress(this);
  chart->SetName("gp_" + name);
  chart->SetParent(panel);
  chart->SetBounds(0, 0, panel->Width(), panel->Height());
  chart->Node = KXVADMIN->PROFILE()->DEMOCHART(name);
  chart->SetVisible(true);
  const uint64_t handle = chart->Handle();
  // A click plays the demo at the clean Pattern tempo ("c5m1") of the day
  // under the mouse, or of the last day when the mouse is over no day.
  chart->OnClick = [handle](TObject*) {
    auto* c = dynamic_cast<TKxvProgress*>(TObject::FromHandle(handle));
    if (c && c->Node && KXVADMIN) KXVADMIN->PLAYPROGRESSDEMO(c->CLICKEDDAY());
  };
  DemoCharts.emplace_back(panel, chart);
}

void TCvnKXV::panelDestroy(TObject*, THtmlPanel* panel) {
  for (auto it = DemoCharts.begin(); it != DemoCharts.end();) {
    if (it->first == panel) {
      delete it->second;
      it = DemoCharts.erase(it);
    } else {
      ++it;
    }
  }
}

void REGISTERCVNKXV() { REGISTERMODULECLASS<TCvnKXV>("KXV"); }
