// The speed-curve editor frame: controls, layout, painting, mouse, taps and
// the settling of the plain tempo. The model (cvn_speedcurve.cpp) keeps the
// curve; the frame forwards to it and mirrors it in its controls.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "audio/appspeedcurve.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "speedtraining/cvn_speedcurve.h"
#include "ui/appcolors.h"
#include "ui/appmouseleave.h"
#include "ui/cvn_paintnumber.h"

namespace {

// "#RRGGBB" as the toolkit's colour value.
constexpr TColor RGB(uint32_t r, uint32_t g, uint32_t b) { return TColor(r | (g << 8) | (b << 16)); }

constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kYellow = RGB(255, 255, 0);
constexpr TColor kGrey80 = RGB(0x80, 0x80, 0x80);
constexpr TColor kGreyC0 = RGB(0xC0, 0xC0, 0xC0);
constexpr TColor kGreyD0 = RGB(0xD0, 0xD0, 0xD0);
constexpr TColor kGreyE0 = RGB(0xE0, 0xE0, 0xE0);

// Nearest integer, halves to even.
int32_t roundEven(double v) { return int32_t(std::nearbyint(v)); }

// The left and top edges count as inside, the right and bottom edges do not, so areas that share
// an edge never both claim a point. For a corner's hit area from x - 6 to x + 6, the column x - 6
// hits and x + 6 misses.
bool inside(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The callers treat r and b as just past the last pixel: a grid line is filled from y to y + 1 and
// comes out one pixel high. The brush is left solid with colour c afterwards.
void fill(TCanvas& cv, int32_t l, int32_t t, int32_t r, int32_t b, TColor c) {
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = c;
  cv.FillRect(TRect{l, t, r, b});
}

// The tag pictures of every editor, by text.
std::map<std::string, std::unique_ptr<TBitmap>>* tagCache = nullptr;

// A picture is drawn once per text and then reused. The reference stays good when further tags are
// added, because the map holds pointers and moves none of the bitmaps; PBGRIDPAINT relies on this
// when it holds the tempo tag while asking for the loop tag. It ends with CVN_SPEEDCURVE_DONE.
const TBitmap& tagPicture(const std::string& text) {
  if (!tagCache) tagCache = new std::map<std::string, std::unique_ptr<TBitmap>>();
  auto& slot = (*tagCache)[text];
  if (!slot) {
    slot = std::make_unique<TBitmap>();
    // The bitmap's size depends on the text, so a canvas of its own measures first, and its font
    // is then copied so that the text is drawn exactly as it was measured.
    TCanvas measure;
    measure.Font.Name = "Arial";
    measure.Font.Size = 10;
    measure.Font.Style = fsBold;
    // The extra 12 and 8 pixels are twice the text's offset (6, 4) below: across, a red border of
    // 3 pixels and a white gap of 3 on either side of the text.
    const int32_t w = measure.TextWidth(text) + 12, h = measure.TextHeight(text) + 8;
    slot->SetSize(w, h);
    TCanvas& cv = slot->Canvas();
    cv.Font = measure.Font;
    cv.Font.Color = kBlack;
    fill(cv, 0, 0, w, h, kRed);
    fill(cv, 3, 3, w - 3, h - 3, kWhite);
    cv.Brush.Style = bsClear;
    cv.TextOut(6, 4, text);
    cv.Brush.Style = bsSolid;
  }
  return *slot;
}

}  // namespace

// Call it after the last paint, since references from tagPicture die here. The pointer goes back
// to null, so a second call does nothing and a later tag would start a new cache.
void CVN_SPEEDCURVE_DONE() {
  delete tagCache;
  tagCache = nullptr;
}

size_t CVN_SPEEDCURVE_TAGCOUNT() { return tagCache ? tagCache->size() : 0; }

// ------------------------------------------------------------ creation

TfrSpeedCurve::TfrSpeedCurve(TComponent* owner, TSpeedCurveData* image) : TFrame(owner) {
  SetName("frSpeedCurve");
  SetVisible(false);
  // The controls' change events do nothing until the frame is complete.
  ++Model.Tag;
  if (image) {
    imageHandle_ = image->Handle();
    if (!image->Owner()) image->SetOwner(this);
    // The handler captures this frame, and the image may outlive it, so the destructor has to take
    // the handler off again.
    image->OnChange = [this](TObject* sender) { RT_ONCHANGE(sender); };
  }

  pnlBG = new TPanel(this);
  pnlBG->SetName("pnlBG");
  pnlBG->SetParent(this);
  pnlBG->SetAlign(alClient);
  pnlBG->SetParentBackground(false);
  pnlBG->SetColor(kWhite);
  pnlBG->SetBevelOuter(TPanelBevel::bvNone);
  pnlBG->SetBorderWidth(1);
  pnlBG->SetDoubleBuffered(true);

  // The frame owns the button while the panel is its visual parent: the owner governs its
  // lifetime, the parent its place and clipping. The paint boxes, the slider and the spinners are
  // set up in the same way.
  auto button = [this](const char* name) {
    auto* b = new TSpeedButton(this);
    b->SetName(name);
    b->SetShowHint(true);
    b->SetParent(pnlBG);
    return b;
  };
  btnMetronome = button("btnMetronome");
  btnSpeedCurve = button("btnSpeedCurve");
  btnUp = button("btnUp");
  btnDown = button("btnDown");
  btnPlus = button("btnPlus");
  btnMinus = button("btnMinus");
  btnMetronome->OnClick = [this](TObject* s) { ONSELECTMMORSC(s); };
  btnSpeedCurve->OnClick = [this](TObject* s) { ONSELECTMMORSC(s); };
  for (TSpeedButton* b : {btnUp, btnDown, btnPlus, btnMinus})
    b->OnClick = [this](TObject* s) { shapeButton(s); };

  pbGrid = new TPaintBox(this);
  pbGrid->SetName("pbGrid");
  pbGrid->SetParent(pnlBG);
  pbGrid->Canvas().Font.Name = "Tahoma";
  pbGrid->Canvas().Font.Style = fsBold;
  pbGrid->Canvas().Font.Size = 9;
  pbGrid->OnPaint = [this](TObject* s) { PBGRIDPAINT(s); };
  pbGrid->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    PBGRIDMOUSEDOWN(s, b, sh, x, y);
  };
  pbGrid->OnMouseMove = [this](TObject* s, TShiftState sh, int32_t x, int32_t y) { PBGRIDMOUSEMOVE(s, sh, x, y); };
  pbGrid->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    PBGRIDMOUSEUP(s, b, sh, x, y);
  };
  if (image) image->Control = pbGrid;

  lbEstTime = new TLabel(this);
  lbEstTime->SetName("lbEstTime");
  lbEstTime->SetParent(pnlBG);
  lbEstTime->SetShowHint(true);
  lbEstTime->SetAlignment(taRightJustify);
  lbEstTime->SetCaption("00:00");

  TapMM = new TPaintBox(this);
  TapMM->SetName("TapMM");
  TapMM->SetParent(pnlBG);
  TapMM->OnPaint = [this](TObject* s) { TAPMMPAINT(s); };
  TapMM->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    ONTAPMM(s, b, sh, x, y);
  };

  slMM = new TSlider(this);
  slMM->SetName("slMM");
  slMM->SetParent(pnlBG);
  slMM->SETSMOOTH(true);
  slMM->SETDECIMALS(0);
  // SETINT takes an index first: 2 is the lower limit, 1 the upper limit and 0 the position, as
  // syncControls uses them.
  slMM->SETINT(2, 20);
  slMM->SETINT(1, 300);
  slMM->SETPYRAMI2(true);
  slMM->OnSlideChange = [this](TObject*, int32_t position, TSlideMode) { slideChanged(position); };

  // The limits 0..4 and 0..100 are the ranges the model keeps for these values, so a number read
  // back from a spinner needs no further clamping. The six spinners share one change handler.
  auto spinner = [this](const char* name, int32_t max) {
    auto* n = new TNumberSpinner(this);
    n->SetName(name);
    n->SetParent(pnlBG);
    n->SetShowHint(true);
    n->SETNUMBERMIN(0);
    n->SETNUMBERMAX(max);
    n->OnChange = [this](TObject* s) { spinnerChanged(s); };
    return n;
  };
  ns1 = spinner("ns1", 4);
  ns2 = spinner("ns2", 4);
  ns3 = spinner("ns3", 100);
  ns1m = spinner("ns1m", 4);
  ns2m = spinner("ns2m", 4);
  ns3m = spinner("ns3m", 100);
  CAPTIONS();
  // Only the loop spinners put words in place of a number: 0 reads as endless repetition and 1 as
  // a single loop. For 2 and above the text passed in is left as it is.
  for (TNumberSpinner* n : {ns3, ns3m})
    n->OnCustomWrite = [](TObject* sender, std::string& text) {
      const int32_t v = static_cast<TNumberSpinner*>(sender)->Number();
      if (v == 0) text = _S("Non-stop");
      else if (v == 1) text = _S("1 Loop");
    };

  auto trackbar = [this](const char* name, const char* hint) {
    auto* t = new TTrackBar(this);
    t->SetName(name);
    t->SetParent(pnlBG);
    t->SetRange(0, 4);
    t->SetHint(hint);
    t->SetVisible(false);
    // t is captured by value because the local variable is gone when the event fires. The handler
    // tells the two trackbars apart by comparing t with the member, which is assigned before any
    // event gets past the counter.
    t->OnChange = [this, t](TObject*) {
      if (Model.Tag > 0) return;
      (t == tbScGroovyere6 ? Model.Groovy : Model.Blur) = t->Position();
      CHANGED();
    };
    return t;
  };
  tbScGroovyere6 = trackbar("tbScGroovyere6", "Groovyere control");
  tbScBlurAhead = trackbar("tbScBlurAhead", "Blur next notes");

  // The hooks are attached only now because they reach into the grid, the label, the slider and
  // the spinners, which must exist by then. Layout and refresh are forced, so they also work when
  // the model calls them while its update counter is above zero.
  Model.OnLayout = [this] { POSITIONCONTROLS(true); };
  Model.OnRefresh = [this](bool) {
    syncControls();
    UPDATEUI(true);
  };
  Model.OnRepaint = [this] { pbGrid->Invalidate(); };
  Model.OnHitAreas = [this] { CALCBEGENDX(); };
  Model.OnChange = [this] { fireChange(); };
  Model.OnEstTime = [this] { syncEstTime(); };

  Model.MMMin = 30;
  Model.MMMax = 240;
  Model.MMMaxAudio = 150;
  ButtonsTop = 8;
  BottomPadding = 8;
  CurrentPoint = -1;
  IMAGE();
  DEFAULTCURVE();
  // The counter is still raised here, so layout and refresh need force; without it both would
  // return at once and the frame would start with no layout.
  POSITIONCONTROLS(true);
  FIXNS();
  SINGLEBUTTON(true);
  syncControls();
  UPDATEUI(true);
  // From here on the controls' change events reach the model. It balances the increment at the top
  // of the constructor; an early return between the two would leave the frame deaf to its
  // controls.
  --Model.Tag;
}

TfrSpeedCurve::~TfrSpeedCurve() {
  // The callback registered by updateHover captures this frame, so it must be withdrawn before the
  // frame goes.
  UNREGISTERMOUSELEAVE(this);
  if (TSpeedCurveData* image = IMAGE()) {
    image->OnChange = nullptr;
    // The image may meanwhile have been pointed at another control, so its reference is cleared
    // only if it is still this frame's grid.
    if (image->Control == pbGrid) image->Control = nullptr;
    image->Tempi.clear();
  }
  Model.Data = nullptr;
  // The hooks capture this frame and touch its controls, so they are cut before either is taken
  // down.
  Model.OnLayout = nullptr;
  Model.OnRefresh = nullptr;
  Model.OnRepaint = nullptr;
  Model.OnHitAreas = nullptr;
  Model.OnChange = nullptr;
  Model.OnEstTime = nullptr;
}

// Looks the image up by handle and refreshes Model.Data on the way, giving null if the image is
// gone, if the frame was built without one, or if the handle belongs to another type. Methods that
// let the model work on the image call this first, so that the model does not follow a stale
// pointer. Fetch the result anew in each call instead of storing it.
TSpeedCurveData* TfrSpeedCurve::IMAGE() {
  Model.Data = imageHandle_ ? dynamic_cast<TSpeedCurveData*>(TObject::FromHandle(imageHandle_)) : nullptr;
  return Model.Data;
}

void TfrSpeedCurve::FIXNS() {
  for (TNumberSpinner* n : {ns1, ns2, ns3, ns1m, ns2m, ns3m}) n->SETLEFTMARGIN(8);
}

// Takes the two mode buttons out of any group and leaves them unpressed, so they act as plain push
// buttons. The mode is not read from their down state: ONSELECTMMORSC goes by the sender. Passing
// false changes nothing.
void TfrSpeedCurve::SINGLEBUTTON(bool on) {
  if (!on) return;
  for (TSpeedButton* b : {btnMetronome, btnSpeedCurve}) {
    b->SetGroupIndex(0);
    b->SetAllowAllUp(true);
    b->SetDown(false);
  }
}

// ------------------------------------------------------------ forwarding

void TfrSpeedCurve::CAPTIONS() {
  // {1} is the place of the number; SPINNERNEED puts the largest value there to measure the
  // caption. New captions therefore count towards the row width at the next POSITIONCONTROLS.
  for (TNumberSpinner* n : {ns1, ns1m})
    if (n) n->SetCaption(_S("{1} cue beats (initial)"));
  for (TNumberSpinner* n : {ns2, ns2m})
    if (n) n->SetCaption(_S("{1} cue beats (loop)"));
  for (TNumberSpinner* n : {ns3, ns3m})
    if (n) n->SetCaption(_S("{1} loops"));
  // The table holds the untranslated keys and _S is applied at each call, so calling CAPTIONS
  // again after a change of language renews the hints.
  const std::pair<TControl*, const char*> hints[] = {
      {btnMetronome, "Use standard metronome"},
      {btnSpeedCurve, "Use speed curve"},
      {btnUp, "Faster -- shift speed points up"},
      {btnDown, "Slower -- shift speed points down"},
      {btnPlus, "Increase distance between speed points"},
      {btnMinus, "Decrease distance between speed points"},
      {lbEstTime, "Duration of speed curve drill with current settings"},
      {ns1, "Initial cue beats"},
      {ns2, "Loop cue beats"},
      {ns3, "Loops at every speed point"},
      {ns1m, "Initial cue beats"},
      {ns2m, "Cue beats before each repetition"},
      {ns3m, "Repetitions"}};
  for (const auto& [control, hint] : hints)
    if (control) control->SetHint(_S(hint));
}

// The order matters: the image is looked up before the model uses it, the controls take the loaded
// values next, and the forced refresh then decides from the new state which of them are visible.
void TfrSpeedCurve::LOAD(TXMLNode* node, int32_t mode) {
  IMAGE();
  Model.LOAD(node, mode);
  syncControls();
  UPDATEUI(true);
  pbGrid->Invalidate();
}
void TfrSpeedCurve::LOADDATANODE() {
  IMAGE();
  Model.LOADDATANODE();
  syncControls();
}
bool TfrSpeedCurve::SAVEDATANODE(bool saveFile) {
  IMAGE();
  return Model.SAVEDATANODE(saveFile);
}
bool TfrSpeedCurve::CHANGED() {
  IMAGE();
  return Model.CHANGED();
}
void TfrSpeedCurve::MANUALLYMODIFIED() { Model.MANUALLYMODIFIED(); }
// The forwarders follow one pattern: refresh the image pointer, let the model act, then sync the
// controls if a value they show may have changed, or repaint the grid if the curve may have.
void TfrSpeedCurve::DEFAULTCURVE() {
  IMAGE();
  Model.DEFAULTCURVE();
  syncControls();
  pbGrid->Invalidate();
}
void TfrSpeedCurve::DEFAULTCURVESHAPE(bool audio) {
  IMAGE();
  Model.DEFAULTCURVESHAPE(audio);
  pbGrid->Invalidate();
}
bool TfrSpeedCurve::ISDEFAULTCURVE() { return Model.ISDEFAULTCURVE(); }
void TfrSpeedCurve::BUILDABS(int32_t level1, int32_t level2, int32_t level3, int32_t point2, int32_t point3,
                             int32_t dragged) {
  IMAGE();
  Model.BUILDABS(level1, level2, level3, point2, point3, dragged);
  pbGrid->Invalidate();
}
void TfrSpeedCurve::CALCCURVE() {
  IMAGE();
  Model.CALCCURVE();
  pbGrid->Invalidate();
}
void TfrSpeedCurve::SETCORNERX(int32_t corner, int32_t value) {
  IMAGE();
  Model.SETCORNERX(corner, value);
}
void TfrSpeedCurve::SETCORNERY(int32_t corner, int32_t value) {
  IMAGE();
  Model.SETCORNERY(corner, value);
}
void TfrSpeedCurve::SETBOTTOMSPEED(int32_t value) {
  IMAGE();
  Model.SETBOTTOMSPEED(value);
}
void TfrSpeedCurve::SETSTEPSIZE(int32_t value) { Model.SETSTEPSIZE(value); }
bool TfrSpeedCurve::ALLPOINTSMOVE(int32_t delta, bool testOnly) { return Model.ALLPOINTSMOVE(delta, testOnly); }
void TfrSpeedCurve::CENTERVERTICALLY() {
  IMAGE();
  Model.CENTERVERTICALLY();
  pbGrid->Invalidate();
}
void TfrSpeedCurve::CONVERTCURVE(int32_t oldStep, int32_t newStep) {
  IMAGE();
  Model.CONVERTCURVE(oldStep, newStep);
}
void TfrSpeedCurve::SETPOSITION(int32_t begin, int32_t end) {
  IMAGE();
  Model.SETPOSITION(begin, end);
  pbGrid->Invalidate();
}
// -1 stands for the end that the caller does not give. Going through the frame's SETPOSITION adds
// the repaint.
void TfrSpeedCurve::SETPOSITIONBEG(int32_t begin) { SETPOSITION(begin, -1); }
void TfrSpeedCurve::SETPOSITIONEND(int32_t end) { SETPOSITION(-1, end); }
void TfrSpeedCurve::POSITIONVALIDATE(bool beginGiven, bool endGiven) {
  IMAGE();
  Model.POSITIONVALIDATE(beginGiven, endGiven);
}
void TfrSpeedCurve::LOADPROFILE(int64_t tempo1, int64_t tempo2, bool fit) {
  IMAGE();
  Model.LOADPROFILE(tempo1, tempo2, fit);
}
// The controls are synced from Model.PlainMM and not from the argument, so the slider shows the
// value the model has accepted.
void TfrSpeedCurve::SETPLAINMM(int32_t tempo) {
  Model.SETPLAINMM(tempo);
  syncControls();
}
void TfrSpeedCurve::SETCUEBEATS(int32_t n) {
  IMAGE();
  Model.SETCUEBEATS(n);
  syncControls();
}
void TfrSpeedCurve::SETLOOPBEATS(int32_t n) {
  IMAGE();
  Model.SETLOOPBEATS(n);
  syncControls();
}
void TfrSpeedCurve::SETLOOPCOUNT(int32_t n) {
  IMAGE();
  Model.SETLOOPCOUNT(n);
  syncControls();
}
void TfrSpeedCurve::SETSELBEATCOUNT(int32_t beats) {
  IMAGE();
  Model.SETSELBEATCOUNT(beats);
}
void TfrSpeedCurve::SETSELAUDIOMSEC(int64_t ms) {
  IMAGE();
  Model.SETSELAUDIOMSEC(ms);
}
void TfrSpeedCurve::UPDATEESTTIME() {
  IMAGE();
  Model.UPDATEESTTIME();
}
void TfrSpeedCurve::UPDATESPEEDCURVEDATA() {
  // Without an image there is nothing to fill and the call does nothing. With one, the grid is
  // entered again as its control before the model writes the data.
  if (TSpeedCurveData* image = IMAGE()) {
    image->Control = pbGrid;
    Model.UPDATESPEEDCURVEDATA();
  }
}
bool TfrSpeedCurve::USESPEEDCURVE() {
  IMAGE();
  return Model.USESPEEDCURVE();
}

void TfrSpeedCurve::fireChange() {
  if (!OnChange) return;
  // An exception from the host's handler is logged and stops here, so that it cannot unwind
  // through the model, which calls this by way of its OnChange hook.
  try {
    OnChange(this);
  } catch (...) {
    _EXCEPT("TfrSpeedCurve.OnChange");
  }
}

// The controls take the model's values inside the bracket, so that their
// change events do nothing.
void TfrSpeedCurve::syncControls() {
  // The bracket is a counter and not a flag, so it nests: called from the constructor it goes from
  // 1 to 2 and back to 1, and the controls stay muted until the outermost bracket closes.
  ++Model.Tag;
  slMM->SETINT(2, 20);
  // The limits are set before the position, so that the position meets the limits of the present
  // mode and not those of the previous one.
  slMM->SETINT(1, Model.AudioMode ? 150 : 300);
  slMM->SETINT(0, Model.PlainMM);
  ns1->SETNUMBER(Model.NS1);
  ns2->SETNUMBER(Model.NS2);
  ns3->SETNUMBER(Model.NS3);
  ns1m->SETNUMBER(Model.NS1M);
  ns2m->SETNUMBER(Model.NS2M);
  ns3m->SETNUMBER(Model.NS3M);
  tbScGroovyere6->SetPosition(Model.Groovy);
  tbScBlurAhead->SetPosition(Model.Blur);
  --Model.Tag;
}

void TfrSpeedCurve::syncEstTime() {
  // An unchanged caption is left alone, as the model calls this after every recomputation. In
  // metronome mode UPDATEUI hides the label itself.
  if (lbEstTime->Caption() != Model.EstTimeText) lbEstTime->SetCaption(Model.EstTimeText);
  lbEstTime->SetVisible(Model.EstTimeVisible);
}

void TfrSpeedCurve::spinnerChanged(TObject*) {
  // A raised counter means the value came from the model by way of syncControls; copying it back
  // then could overwrite fields whose spinners have not been synced yet.
  if (Model.Tag > 0) return;
  IMAGE();
  // All six values are read whichever spinner changed. The others already match the model through
  // syncControls, so copying them again changes nothing.
  Model.NS1 = ns1->Number();
  Model.NS2 = ns2->Number();
  Model.NS3 = ns3->Number();
  Model.NS1M = ns1m->Number();
  Model.NS2M = ns2m->Number();
  Model.NS3M = ns3m->Number();
  Model.CHANGED();
  Model.UPDATEESTTIME();
}

// ------------------------------------------------------------ layout

void TfrSpeedCurve::CALCMETRICS() {
  // The host's CellSize comes first. With AutoWidth the width follows from the cells, so it cannot
  // also determine them, and 8 is used. Otherwise a cell is 1/26 of the width, at least 8.
  // Example: 400 wide and 600 high, not aligned to the top, gives w = min(400, 300) = 300 and c =
  // 11; then R = 14, T = 22, B = 34, and the grid is 176 pixels square.
  int32_t c;
  if (CellSize >= 1) {
    c = CellSize;
  } else if (AutoWidth) {
    c = 8;
  } else {
    int32_t w = Width();
    if (Align() != alTop) w = std::min(Width(), Height() / 2);
    c = std::max(8, w / 26);
  }
  C = c;
  L = 22;
  // Halves go to the even number: c = 10 gives 12.5 and so R = 12. T leaves 8 pixels beyond the
  // tab, of which 4 lie above it, because CALCBEGENDX starts the tabs at y = 4.
  R = roundEven(1.25 * c);
  T = R + 8;
  B = 3 * c + 1;
  GridRect = TRect{L, T, L + 16 * c, T + 16 * c};
}

void TfrSpeedCurve::POSITIONCONTROLS(bool force) {
  if (Model.Tag > 0 && !force) return;
  // SetHeight and SetWidth below can lead to Resize, which lays out only when the counter is 0.
  // Without this bracket the layout could start itself again.
  ++Model.Tag;
  CALCMETRICS();
  const int32_t gridLeft = 1;
  const int32_t x0 = gridLeft + L;
  for (TSpeedButton* b : {btnMetronome, btnSpeedCurve, btnUp, btnDown, btnPlus, btnMinus}) {
    b->SetLayout(blGlyphTop);
    b->SetCaption("");
    b->SetMargin(-1);
    b->SetColor(kWhite);
  }
  // Both mode buttons get the same place, since UPDATEUI shows at most one of them.
  btnMetronome->SetBounds(x0, ButtonsTop, B, B);
  btnSpeedCurve->SetBounds(x0, ButtonsTop, B, B);
  // The four shape buttons are stacked from the right and end 3 pixels past the grid's last line.
  // With C = 8 and B = 25, right is 154 and they start at 54, 79, 104 and 129, clear of the mode
  // button at 23 to 48.
  const int32_t right = x0 + 16 * C + 3;
  btnUp->SetBounds(right - 4 * B, ButtonsTop, B, B);
  btnDown->SetBounds(right - 3 * B, ButtonsTop, B, B);
  btnPlus->SetBounds(right - 2 * B, ButtonsTop, B, B);
  btnMinus->SetBounds(right - B, ButtonsTop, B, B);

  // The 4 extra pixels on the right and below make room for the last line itself and the 3 pixels
  // by which a point's square sticks out beyond it.
  pbGrid->SetBounds(gridLeft, ButtonsTop + B + 4, L + 16 * C + 4, T + 16 * C + 4);
  const int32_t gridRight = gridLeft + L + 16 * C;
  const int32_t labelH = std::max(16, lbEstTime->Height());
  lbEstTime->SetBounds(gridRight - 16 * C, pbGrid->Top() + pbGrid->Height(), 16 * C, labelH);
  // The slider covers exactly the square of the grid and the tap area covers the shape buttons.
  // UPDATEUI shows one set or the other according to the mode, so each pair can share its place.
  slMM->SetBounds(x0, pbGrid->Top() + T, 16 * C, 16 * C);
  TapMM->SetBounds(btnUp->Left(), ButtonsTop, slMM->Left() + slMM->Width() - btnUp->Left(), B);

  int32_t y = lbEstTime->Top() + lbEstTime->Height() + 4;
  const std::array<std::pair<TNumberSpinner*, TNumberSpinner*>, 3> rows = {
      std::pair{ns1, ns1m}, std::pair{ns2, ns2m}, std::pair{ns3, ns3m}};
  const std::array<bool, 3> shown = {Model.CueShown(), Model.LoopBeatsShown(), Model.LoopsShown()};
  // The spinners are as wide as the grid, or wider where a caption needs
  // more beside its minus and plus buttons (small cells): first into the
  // tempo labels' margin on the left, then past the grid on the right, as
  // far as the parent has room.
  const int32_t gridWidth = pbGrid->Left() + L + pbGrid->Width() - 2;
  int32_t rowWidth = 16 * C;
  for (TNumberSpinner* n : {ns1, ns2, ns3, ns1m, ns2m, ns3m})
    rowWidth = std::max(rowWidth, SPINNERNEED(n));
  // Example with C = 8, where x0 = 23 and gridWidth = 175: a need of 200 against a grid of 128
  // would start at -49, so rowLeft becomes 3. A parent 180 wide then limits the row to 180 - 6 - 4
  // = 170. The row never gets narrower than the grid, and a parent no wider than gridWidth sets no
  // limit.
  const int32_t rowLeft = std::max(gridLeft + 2, x0 - (rowWidth - 16 * C));
  if (TControl* parent = Parent(); parent && parent->Width() > gridWidth)
    rowWidth = std::max(16 * C, std::min(rowWidth, parent->Width() - 2 * rowLeft - 4));
  for (size_t i = 0; i < rows.size(); ++i) {
    TNumberSpinner* n = rows[i].first;
    const int32_t h = n->Height();
    // The curve and the metronome spinner of a row share one place, as only the one of the present
    // mode is visible. A hidden row does not advance y, so the next row moves up into its place
    // and AutoHeight leaves no gap.
    n->SetBounds(rowLeft, y, rowWidth, h);
    rows[i].second->SetBounds(rowLeft, y, rowWidth, h);
    if (shown[i]) y += h + 4;
  }
  if (AutoHeight) SetHeight(BottomPadding + y);
  if (AutoWidth) SetWidth(std::max(gridWidth, rowLeft + rowWidth + 2));
  // The hit areas depend on C, L and GridRect, so they are rebuilt after any change of the
  // metrics.
  CALCBEGENDX();
  // A glyph takes 0.7 of the button: B = 34 gives 23.8, so 24 pixels. The pictures are drawn again
  // only when this size changes, which keeps repeated layouts cheap.
  const int32_t glyph = roundEven((B + B) * 0.35);
  if (glyph != GlyphSize) {
    GlyphSize = glyph;
    drawGlyphs();
  }
  --Model.Tag;
}

int32_t TfrSpeedCurve::SPINNERNEED(TNumberSpinner* n) {
  if (!n) return 0;
  // The caption at its widest value, after the spinner's left margin and
  // before its two buttons.
  std::string caption = n->Caption();
  if (const size_t at = caption.find("{1}"); at != std::string::npos)
    caption.replace(at, 3, std::to_string(n->NumberMax()));
  // The plural mark is measured in its longer form, with the s.
  if (const size_t at = caption.find("((s))"); at != std::string::npos) caption.replace(at, 5, "s");
  // The text as it stands now is measured as well, because it may be wider than the caption with
  // the largest number in it. Without this the row could cut it off.
  const int32_t text = std::max(n->Canvas().TextWidth(caption), n->Canvas().TextWidth(n->RESOLVECAPTION()));
  return n->LeftMargin() + text + 2 * n->ButtonWidth() + 2;
}

void TfrSpeedCurve::CALCBEGENDX() {
  // Example with C = 8, L = 22 and the selection 0..16: h = 3, the begin tab spans x 22 to 32, the
  // end tab 140 to 150, and the begin strip 19 to 26. The tabs point inwards; they stay apart
  // because the selection is at least 3 points wide, 24 pixels here, against 20 for the two tabs.
  const int32_t h = std::max(3, C / 4);
  const int32_t xb = COLX(Model.BeginPoint), xe = COLX(Model.EndPoint);
  BeginTab = TRect{xb, 4, xb + R, 4 + R};
  EndTab = TRect{xe - R, 4, xe, 4 + R};
  BeginStrip = TRect{xb - h, GridRect.Top, xb + h + 1, GridRect.Bottom + 1};
  EndStrip = TRect{xe - h, GridRect.Top, xe + h + 1, GridRect.Bottom + 1};
  for (int k = 1; k <= 3; ++k) {
    // The corner's speed point is clamped before it is used as an index. Corner 4 gets no area, so
    // it cannot be dragged.
    const int32_t p = std::clamp(Model.CornerN[size_t(k)], 0, 16);
    const int32_t x = COLX(p), y = ROWY(Model.GETPOINTS(p));
    // The hit area keeps its 12 pixels at every cell size, so that a corner stays easy to catch;
    // only the highlight around it grows with C.
    CornerHit[size_t(k)] = TRect{x - 6, y - 6, x + 6, y + 6};
    const int32_t i = C / 4;
    CornerHighlight[size_t(k)] = TRect{x - 6 - i, y - 6 - i, x + 6 + i, y + 6 + i};
  }
}

void TfrSpeedCurve::Resize() {
  // While the counter is raised a layout is already running or the frame is still being built, so
  // a change of size is then left to that layout.
  if (Model.Tag == 0) POSITIONCONTROLS(false);
  TFrame::Resize();
}

// The button glyphs, white being transparent.
void TfrSpeedCurve::drawGlyphs() {
  const int32_t g = GlyphSize;
  // Below 4 pixels the margins would leave nothing to draw, so the buttons keep the glyphs they
  // have.
  if (g < 4) return;
  const TColor green = RGB(0, 0xA0, 0);
  auto start = [g](TSpeedButton* b) -> TCanvas& {
    b->Glyph().SetSize(g, g);
    TCanvas& cv = b->Glyph().Canvas();
    fill(cv, 0, 0, g, g, kWhite);
    return cv;
  };
  // Example with g = 24: t = 4, m = 4 and mid = 12, so the minus bar spans x 4 to 20 and y 10 to
  // 14, and the plus adds the same bar upright.
  const int32_t t = std::max(2, g / 6);   // the thickness of the signs
  const int32_t m = std::max(1, g / 6);   // the margin
  const int32_t mid = g / 2;
  {
    TCanvas& cv = start(btnPlus);
    fill(cv, m, mid - t / 2, g - m, mid - t / 2 + t, green);
    fill(cv, mid - t / 2, m, mid - t / 2 + t, g - m, green);
  }
  {
    TCanvas& cv = start(btnMinus);
    fill(cv, m, mid - t / 2, g - m, mid - t / 2 + t, green);
  }
  auto triangle = [&](TSpeedButton* b, bool up) {
    TCanvas& cv = start(b);
    cv.Pen.Color = green;
    cv.Pen.Width = 1;
    cv.Pen.Style = psSolid;
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = green;
    const int32_t top = g / 4, bottom = g - 1 - g / 4;
    if (up) cv.Polygon({TPoint{mid, top}, TPoint{g - 1 - m, bottom}, TPoint{m, bottom}});
    else cv.Polygon({TPoint{m, top}, TPoint{g - 1 - m, top}, TPoint{mid, bottom}});
  };
  triangle(btnUp, true);
  triangle(btnDown, false);
  {
    TCanvas& cv = start(btnSpeedCurve);
    cv.Pen.Color = kBlack;
    cv.Pen.Style = psSolid;
    cv.Pen.Width = g <= 16 ? 1 : g <= 25 ? 2 : 3;
    const int32_t lo = g - 1 - m, hi = m + g / 8;
    cv.Polyline({TPoint{m, lo}, TPoint{g / 2, hi}, TPoint{g * 5 / 8, hi + g / 6}, TPoint{g - 1 - m, hi + g / 6}});
  }
  {
    TCanvas& cv = start(btnMetronome);
    const TColor indianRed = RGB(0xCD, 0x5C, 0x5C), brown = RGB(0xA5, 0x2A, 0x2A), grey = RGB(0x80, 0x80, 0x80);
    cv.Pen.Color = brown;
    cv.Pen.Width = 1;
    cv.Pen.Style = psSolid;
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = indianRed;
    const int32_t top = m, bottom = g - 1 - m;
    cv.Polygon({TPoint{mid - g / 8, top}, TPoint{mid + g / 8, top}, TPoint{g - 1 - m - g / 16, bottom},
                TPoint{m + g / 16, bottom}});
    fill(cv, m + g / 16, bottom - g / 6, g - m - g / 16, bottom + 1, brown);
    cv.Pen.Color = grey;
    cv.Pen.Width = g <= 16 ? 1 : 2;
    cv.Polyline({TPoint{mid, bottom - g / 6}, TPoint{g - 1 - m, top + g / 8}});
  }
  // The drawing goes straight onto the glyphs' canvases, so the buttons are told once, after all
  // six pictures are complete.
  for (TSpeedButton* b : {btnMetronome, btnSpeedCurve, btnUp, btnDown, btnPlus, btnMinus}) b->GlyphChanged();
}

// ------------------------------------------------------------ control states

void TfrSpeedCurve::UPDATEUI(bool force) {
  // Inside a bracket an unforced call does nothing, so whoever holds the bracket must refresh
  // after closing it, or pass force.
  if (Model.Tag > 0 && !force) return;
  IMAGE();
  ++Model.Tag;
  slMM->SETINT(2, 20);
  slMM->SETINT(1, Model.AudioMode ? 150 : 300);
  const bool node = Model.Node != nullptr;
  const bool curve = Model.USESPEEDCURVE();
  if (!node || Model.HoverMode) {
    for (TSpeedButton* b : {btnMetronome, btnSpeedCurve, btnUp, btnDown, btnPlus, btnMinus}) b->SetVisible(false);
  } else {
    // The mode button on show is the one that leads to the other mode: the metronome button while
    // the curve is in use, and the curve button otherwise.
    btnMetronome->SetVisible(curve);
    btnSpeedCurve->SetVisible(!curve);
    for (TSpeedButton* b : {btnUp, btnDown, btnPlus, btnMinus}) b->SetVisible(curve);
    // The tests are strict, so a button goes off as soon as its limit is reached. For the step the
    // limits are the ends of STEPSIZES: at 1000 there is no coarser step, at 100 no finer one.
    btnUp->SetEnabled(Model.BottomSpeed + Model.MAXDM() < Model.MMSPEEDMAX());
    btnDown->SetEnabled(Model.MMSPEEDMIN() < Model.BottomSpeed + Model.MINDM());
    btnPlus->SetEnabled(Model.Step < 1000);
    btnMinus->SetEnabled(Model.Step > 100);
  }
  if (curve) {
    TapMM->SetVisible(false);
    slMM->SetVisible(false);
    pbGrid->SetVisible(true);
    pbGrid->Invalidate();
    Model.UPDATEESTTIME();
  } else {
    lbEstTime->SetVisible(false);
    pbGrid->SetVisible(false);
    slMM->SetVisible(true);
    // The slider also shows without a node, but the tap area needs one.
    TapMM->SetVisible(node);
    slMM->Invalidate();
    TapMM->Invalidate();
  }
  const std::array<bool, 3> shown = {Model.CueShown(), Model.LoopBeatsShown(), Model.LoopsShown()};
  const std::array<TNumberSpinner*, 3> curveSpinners = {ns1, ns2, ns3}, plainSpinners = {ns1m, ns2m, ns3m};
  for (size_t i = 0; i < 3; ++i) {
    for (int modeIndex = 0; modeIndex < 2; ++modeIndex) {
      TNumberSpinner* n = modeIndex == 0 ? curveSpinners[i] : plainSpinners[i];
      n->SETLEFTMARGIN(5);
      n->SETNUMBERPADDING(0);
      // A spinner is enabled only in its own mode and when its Show condition holds. HoverMode
      // merely hides it and leaves the enabled state as it is.
      const bool enabled = (modeIndex == 0 ? curve : !curve) && shown[i];
      n->SETENABLED2(enabled);
      n->SetVisible(enabled && !Model.HoverMode);
    }
  }
  ns3->Invalidate();
  ns3m->Invalidate();
  --Model.Tag;
}

void TfrSpeedCurve::SETHOVERMODE(bool on) {
  if (Model.HoverMode == on) return;
  Model.HoverMode = on;
  UPDATEUI(false);
}

void TfrSpeedCurve::SETAUDIOMODE(bool on) {
  if (Model.AudioMode == on) return;
  Model.AudioMode = on;
  UPDATEUI(false);
}

// ------------------------------------------------------------ the run-time image

void TfrSpeedCurve::POSITIONTO(int32_t point, int32_t loop) {
  // The run-time image may report the same place many times; returning here spares those repaints.
  if (point == CurrentPoint && loop == CurrentLoop) return;
  TSpeedCurveData* image = IMAGE();
  // Any point outside 0..16 is stored as -1, which the paint code takes as no marker and no tag.
  if (point < 0 || point > 16) {
    CurrentPoint = -1;
    CurrentMM = 0;
  } else {
    CurrentPoint = point;
    // The image's tempo comes first, since it is the image that the players step through. The
    // model's curve serves only when there is no image.
    CurrentMM = image ? image->CURRENTMM(point) : Model.GETCURVEMM(point);
  }
  CurrentLoop = loop;
  pbGrid->Invalidate();
}

void TfrSpeedCurve::RT_ONCHANGE(TObject*) {
  TSpeedCurveData* image = IMAGE();
  // The marker is shown only while the image runs and the curve is in use; in any other case -1
  // takes it away.
  if (image && Model.USESPEEDCURVE() && image->RtRunning) POSITIONTO(image->RtPoint, image->RtLoop);
  else POSITIONTO(-1, -1);
}

// ------------------------------------------------------------ painting

void TfrSpeedCurve::PBGRIDPAINT(TObject*) {
  TSpeedCurveData* image = IMAGE();
  if (!Model.USESPEEDCURVE()) return;
  TCanvas& cv = pbGrid->Canvas();
  const bool node = Model.Node != nullptr;
  const int32_t b = Model.BeginPoint, e = Model.EndPoint;
  const int32_t top = GridRect.Top, bottom = GridRect.Bottom, left = GridRect.Left, right = GridRect.Right;
  const int32_t xb = COLX(b), xe = COLX(e);

  // 1. hit rectangles
  CALCBEGENDX();

  // 2. background, bands, hover
  fill(cv, 0, 0, pbGrid->Width(), pbGrid->Height(), kWhite);
  if (node && Model.ProfileSpeed1 > 0) {
    // Finds the highest level whose tempo does not exceed the given one, or -1 if even level 0 is
    // above it. With a bottom speed of 4000 and a step of 500, 6200 gives row 4, whose tempo is
    // 6000.
    auto highestRow = [this](int64_t tempo) {
      int32_t row = -1;
      for (int32_t i = 0; i <= 16; ++i)
        if (int64_t(i) * Model.Step + Model.BottomSpeed <= tempo) row = i;
      return row;
    };
    const int32_t r1 = highestRow(Model.ProfileSpeed1);
    // The second row is never below the first, so the yellow band cannot turn upside down; a
    // second speed of 0 just leaves it empty. With C = 8 and a bottom line at 146, rows 4 and 8
    // give y1 = 114 and y2 = 82: green below 114, yellow between the two, red above 82.
    const int32_t r2 = std::max(r1, highestRow(Model.ProfileSpeed2));
    const int32_t y1 = r1 < 0 ? bottom : ROWY(r1), y2 = r2 < 0 ? bottom : ROWY(r2);
    fill(cv, xb, y1, xe + 1, bottom + 1, LIGHTEN(RGB(0, 255, 0), 70));
    fill(cv, xb, y2, xe + 1, y1, LIGHTEN(RGB(255, 255, 0), 70));
    fill(cv, xb, top, xe + 1, y2, LIGHTEN(RGB(255, 0, 0), 85));
  }
  if (DragTarget == 0) {
    if (MouseOverObject == mooBeginTab || MouseOverObject == mooBeginStrip) {
      fill(cv, BeginTab.Left, BeginTab.Top, BeginTab.Right, BeginTab.Bottom, kYellow);
      fill(cv, BeginStrip.Left, BeginStrip.Top, BeginStrip.Right, BeginStrip.Bottom, kYellow);
    } else if (MouseOverObject == mooEndTab || MouseOverObject == mooEndStrip) {
      fill(cv, EndTab.Left, EndTab.Top, EndTab.Right, EndTab.Bottom, kYellow);
      fill(cv, EndStrip.Left, EndStrip.Top, EndStrip.Right, EndStrip.Bottom, kYellow);
    }
  }
  if (MouseOverObject >= mooCorner1 && MouseOverObject <= mooCorner3) {
    // The corner targets are numbered 7 to 9, so subtracting 6 gives the corner's index 1 to 3.
    const TRect& h = CornerHighlight[size_t(MouseOverObject - 6)];
    fill(cv, h.Left, h.Top, h.Right, h.Bottom, DragTarget > 0 ? kRed : RGB(0, 0xA5, 0xFF));
  }

  // 3. grid lines
  for (int32_t i = 0; i <= 16; ++i) {
    const int32_t y = ROWY(i);
    if (!node) {
      fill(cv, left, y, right + 1, y + 1, kGreyC0);
      continue;
    }
    // The light line runs across the whole grid, and the darker one is laid over it between the
    // begin and end points. This order makes the selection stand out.
    fill(cv, left, y, right + 1, y + 1, kGreyE0);
    fill(cv, xb, y, xe + 1, y + 1, kGrey80);
  }
  if (Model.AudioMode && Model.Step > 0) {
    // Tempi are in hundredths, so 10000 is the 100% line. With a bottom speed of 5000 and a step
    // of 500 it falls on row 10; outside the 17 rows it is not drawn.
    const int32_t row = (10000 - Model.BottomSpeed) / Model.Step;
    if (row >= 0 && row <= 16) fill(cv, left, ROWY(row), right + 1, ROWY(row) + 1, RGB(48, 32, 16));
  }
  for (int32_t j = 0; j <= 16; ++j) {
    const TColor c = !node ? kGreyC0 : Model.POSITIONSELECTED(j) ? kGrey80 : kGreyE0;
    fill(cv, COLX(j), top, COLX(j) + 1, bottom + 2, c);
  }

  // 4. small squares on the bottom and top lines
  for (int32_t j = 0; j <= 16; j += 4) {
    const TColor c = Model.POSITIONSELECTED(j) ? kGrey80 : kGreyE0;
    const int32_t x = COLX(j);
    fill(cv, x - 1, bottom - 1, x + 2, bottom + 2, c);
    fill(cv, x - 1, top - 1, x + 2, top + 2, c);
  }

  // 5. tempo scale
  for (int32_t i = 0; i <= 16; ++i) {
    // A label goes to tempi that are multiples of twice the step, which is every other row. The
    // test uses the tempo and not the row: with step 500, a bottom speed of 4000 labels rows 0, 2,
    // 4 with 40, 50, 60, while 4500 labels rows 1, 3, 5 with 50, 60, 70.
    const int32_t t = i * Model.Step + Model.BottomSpeed;
    bool label;
    switch (Model.Step) {
      case 100: label = t % 200 == 0; break;
      case 200: label = t % 400 == 0; break;
      case 500: label = t % 1000 == 0; break;
      case 1000: label = t % 2000 == 0; break;
      default: label = Model.Step > 0 && (t / Model.Step) % 2 == 0; break;
    }
    if (!label) continue;
    const int32_t y = ROWY(i);
    PAINTNUMBERTOPRIGHT(cv, t / 100, left - 5, y - 3, kBlack);
    fill(cv, left - 1, y - 1, left + 2, y + 2, Model.POSITIONSELECTED(0) ? kGrey80 : kGreyE0);
    fill(cv, right - 1, y - 1, right + 2, y + 2, Model.POSITIONSELECTED(16) ? kGrey80 : kGreyE0);
  }

  // 6. begin and end flags
  if (!(Model.HoverMode && b == 0 && e == 16)) {
    auto flag = [&](const TRect& tab, int32_t pole, bool dragged) {
      const TColor c = dragged ? RGB(0xA0, 0, 0) : RGB(0x40, 0x40, 0x40);
      fill(cv, tab.Left, tab.Top + 1, tab.Right + 1, tab.Top + 3, c);
      fill(cv, pole - 1, tab.Top + 1, pole + 2, tab.Bottom, c);
    };
    flag(BeginTab, xb, DragTarget == -1);
    flag(EndTab, xe, DragTarget == -2);
  }

  // 7. play marker
  if (CurrentPoint >= 0 && CurrentPoint <= 16) {
    // The marker is painted before the curve and the points so that they stay visible on top of
    // its red lines.
    const int32_t x = COLX(CurrentPoint), y = ROWY(Model.GETPOINTS(CurrentPoint));
    fill(cv, x - 5, y - 5, x + 6, y + 6, kRed);
    fill(cv, x - 1, top, x + 2, bottom + 1, kRed);
    fill(cv, left, y - 1, right + 1, y + 2, kRed);
  }

  // 8. curve and points
  cv.Pen.Style = psSolid;
  cv.Pen.Width = 1;
  for (int32_t i = 0; i < 16; ++i) {
    // A segment belongs to the selection only if both of its ends do. For a selection 4..8 these
    // are the segments starting at 4, 5, 6 and 7.
    cv.Pen.Color = b <= i && i < e ? kBlack : kGreyD0;
    cv.Polyline({TPoint{COLX(i), ROWY(Model.GETPOINTS(i))}, TPoint{COLX(i + 1), ROWY(Model.GETPOINTS(i + 1))}});
  }
  for (int32_t p = 0; p <= 16; ++p) {
    bool corner = false;
    for (int k = 1; k <= 4; ++k) corner = corner || Model.CornerN[size_t(k)] == p;
    const TColor c = corner ? kBlue : Model.POSITIONSELECTED(p) ? kBlack : kGreyD0;
    const int32_t x = COLX(p), y = ROWY(Model.GETPOINTS(p));
    if (corner || p == 16) {
      fill(cv, x - 3, y - 3, x + 4, y + 4, c);
    } else {
      // Two crossing rectangles make a 5 by 5 dot without its four corner pixels, which sets plain
      // points apart from the 7 by 7 squares of the corners.
      fill(cv, x - 2, y - 1, x + 3, y + 2, c);
      fill(cv, x - 1, y - 2, x + 2, y + 3, c);
    }
  }

  // 9. tempo tag and the loop tag beside it
  if (CurrentPoint >= 0 && CurrentPoint <= 16 && CurrentMM > 9) {
    const TBitmap& tag = tagPicture(std::to_string(CurrentMM) + (Model.AudioMode ? "%" : ""));
    const int32_t w = tag.Width(), h = tag.Height();
    // The tag goes to the side away from the marker: for points 0 to 8 it stands at the right
    // edge, so it does not hide the place being played.
    const bool atRight = CurrentPoint <= 8;
    const int32_t x = atRight ? right - 3 - w : left + 3;
    int32_t y = ROWY(Model.GETPOINTS(CurrentPoint)) - h / 2;
    // A tag for a low point is pushed up until its last pixel row lies at bottom + 1. With a
    // height of 24 and a bottom line at 146, y is at most 124.
    if (y + h - 1 > bottom + 1) y = bottom + 1 - (h - 1);
    cv.Draw(x, y, tag);
    const std::string loopText = image ? image->GETHOLDORLOOPTEXT() : std::string();
    if (!loopText.empty()) {
      const TBitmap& second = tagPicture(loopText);
      // The loop tag goes on the inner side of the tempo tag, 4 pixels away and centred on it in
      // height, so it does not run over the near edge of the grid.
      const int32_t x2 = atRight ? x - 4 - second.Width() : x + w + 4;
      cv.Draw(x2, y + h / 2 - second.Height() / 2, second);
    }
  }
}

void TfrSpeedCurve::TAPMMPAINT(TObject*) {
  TCanvas& cv = TapMM->Canvas();
  const int32_t w = TapMM->Width(), h = TapMM->Height();
  // The second fill leaves one pixel of the first one standing all round, which serves as the
  // border.
  fill(cv, 0, 0, w, h, RGB(0xDA, 0xDE, 0xDA));
  fill(cv, 1, 1, w - 1, h - 1, RGB(0xF0, 0xF0, 0xF0));
  cv.Font.Name = "Arial";
  cv.Font.Size = 11;
  cv.Font.Style = 0;
  cv.Font.Color = kBlack;
  const std::string text = "TAP MM";
  cv.Brush.Style = bsClear;
  cv.TextOut((w - cv.TextWidth(text)) / 2, (h - cv.TextHeight(text)) / 2, text);
  cv.Brush.Style = bsSolid;
}

// ------------------------------------------------------------ mouse

int32_t TfrSpeedCurve::GETMOUSEOVEROBJECT(int32_t x, int32_t y) {
  // During a drag the target stays the dragged part, whatever the pointer crosses. Otherwise
  // highlight and cursor would jump when the pointer passes another corner or strip.
  if (DragTarget == -1) return mooBeginDrag;
  if (DragTarget == -2) return mooEndDrag;
  if (DragTarget >= 1 && DragTarget <= 3) return 6 + DragTarget;
  CALCBEGENDX();
  // The areas overlap, so the order decides: corners before tabs, tabs before strips.
  // PBGRIDMOUSEDOWN must favour corners in the same way, or a click would take hold of something
  // other than what is highlighted.
  for (int k = 1; k <= 3; ++k)
    if (inside(CornerHit[size_t(k)], x, y)) return 6 + k;
  if (inside(BeginTab, x, y)) return mooBeginTab;
  if (inside(EndTab, x, y)) return mooEndTab;
  if (inside(BeginStrip, x, y)) return mooBeginStrip;
  if (inside(EndStrip, x, y)) return mooEndStrip;
  return mooNone;
}

void TfrSpeedCurve::updateCursor() {
  TCursor cursor = crDefault;
  // Targets 1 to 6 are tabs, strips and their drags, which move sideways only. From 7 on they are
  // corners, shown by a hand, or by the drag cursor while one is held.
  if (MouseOverObject >= 1 && MouseOverObject <= 6) cursor = crSizeWE;
  else if (MouseOverObject >= 7) cursor = DragTarget > 0 ? crDrag : crHandPoint;
  else if (DragTarget < 0) cursor = crSizeWE;
  pbGrid->SetCursor(cursor);
}

void TfrSpeedCurve::updateHover(int32_t x, int32_t y) {
  if (!Model.USESPEEDCURVE()) return;
  const int32_t target = GETMOUSEOVEROBJECT(x, y);
  if (target != MouseOverObject) {
    MouseOverObject = target;
    // When the pointer leaves the frame no further mouse move arrives to clear the highlight, so
    // this callback does it.
    REGISTERMOUSELEAVE(this, 1, [this](TObject*) {
      if (MouseOverObject == mooNone) return;
      MouseOverObject = mooNone;
      updateCursor();
      pbGrid->Invalidate();
    });
    pbGrid->Invalidate();
  }
  updateCursor();
}

void TfrSpeedCurve::PBGRIDMOUSEDOWN(TObject*, TMouseButton, TShiftState shift, int32_t x, int32_t y) {
  if (!Model.Node) return;
  IMAGE();
  // A double click centres the curve and returns before any drag target is set, so the second
  // press does not take hold of a corner. The refresh follows because moving the curve can change
  // which of the up and down buttons are enabled.
  if (shift & ssDouble) {
    Model.CENTERVERTICALLY();
    UPDATEUI(false);
    pbGrid->Invalidate();
    return;
  }
  CALCBEGENDX();
  MouseDownPoint = TPoint{x, y};
  // The corners are tried first, as for the hover target: corner 1 sits on
  // the begin strip whenever the selection starts at point 0.
  bool beginOrEnd = false;
  for (int k = 1; k <= 3 && DragTarget == 0; ++k)
    if (inside(CornerHit[size_t(k)], x, y)) {
      DragTarget = k;
      // Half a cell is added so that the division gives the nearest column: with L = 22 and C = 8,
      // x = 60 gives 42 / 8 = 5, whose line is at 62. The clamp covers the part of a hit area that
      // lies outside the grid.
      Model.DraggedPoint = std::clamp((x - L + C / 2) / std::max(1, C), 0, 16);
    }
  if (DragTarget == 0 && (inside(BeginTab, x, y) || inside(BeginStrip, x, y))) {
    DragTarget = -1;
    // The target is set directly here, so only the cursor needs an update below; a corner goes
    // through updateHover, which finds it by way of DragTarget.
    MouseOverObject = mooBeginDrag;
    beginOrEnd = true;
  } else if (DragTarget == 0 && (inside(EndTab, x, y) || inside(EndStrip, x, y))) {
    DragTarget = -2;
    MouseOverObject = mooEndDrag;
    beginOrEnd = true;
  }
  pbGrid->Invalidate();
  if (!beginOrEnd) updateHover(x, y);
  else updateCursor();
}

void TfrSpeedCurve::PBGRIDMOUSEMOVE(TObject*, TShiftState, int32_t x, int32_t y) {
  if (!Model.Node) return;
  IMAGE();
  if (DragTarget >= 1 && DragTarget <= 3) {
    const int32_t k = DragTarget;
    int32_t level = 16;
    // Rows are tried from the bottom up, and the first whose line lies less than half a cell above
    // the pointer, or below it, wins. With C = 8 and a bottom line at 146, y = 112 gives level 4,
    // drawn at 114. Below the grid this yields 0, and above row 15's reach it stays 16.
    for (int32_t i = 0; i <= 15; ++i)
      if (ROWY(i) - C / 2 < y) {
        level = i;
        break;
      }
    // The column stays -1 when the pointer is more than half a cell left or right of the grid.
    // Halfway between two lines the left one wins.
    int32_t column = -1;
    for (int32_t j = 0; j <= 16; ++j)
      if (std::abs(COLX(j) - x) <= C / 2) {
        column = j;
        break;
      }
    // One save for the whole step of the drag.
    ++Model.Tag;
    // This must be worked out before the setters below, which change the very fields it compares.
    // Corner 1 is compared, and moved, only in height; corners 2 and 3 also move sideways.
    const bool moved = level != Model.CornerM[size_t(k)] ||
                       (k >= 2 && column >= 0 && column != Model.CornerN[size_t(k)]);
    if (moved) Model.MANUALLYMODIFIED();
    Model.SETCORNERY(k, level);
    if (k >= 2) {
      Model.SETCORNERX(k, column);
      if (column >= 0) Model.DraggedPoint = column;
    }
    // The bracket closes before the estimate and CHANGED, which then run once for level and column
    // together.
    --Model.Tag;
    Model.UPDATEESTTIME();
    Model.CHANGED();
    pbGrid->Invalidate();
  } else if (DragTarget == -1 || DragTarget == -2) {
    const bool begin = DragTarget == -1;
    int32_t value;
    if (begin) {
      // The begin line stays to the left of the pointer, so the tab is held from inside: with L =
      // 22 and C = 8, x = 50 gives point 3, drawn at 46. The limit 13 leaves 3 points up to point
      // 16.
      value = 13;
      for (int32_t j = 0; j <= 13; ++j)
        if (COLX(j + 1) >= x) {
          value = j;
          break;
        }
    } else {
      // The mirror case: the end line stays to the right of the pointer, so x = 100 gives point
      // 10, drawn at 102. It never goes below 3, which leaves room for a begin at 0.
      value = 3;
      for (int32_t j = 15; j >= 2; --j)
        if (COLX(j) <= x) {
          value = std::max(3, j + 1);
          break;
        }
    }
    if (value != (begin ? Model.BeginPoint : Model.EndPoint)) {
      ++Model.Tag;
      if (begin) Model.SETPOSITIONBEG(value);
      else Model.SETPOSITIONEND(value);
      --Model.Tag;
      // The model may settle on another point than the one asked for. Only a move that was taken
      // as asked counts as the user's change.
      if ((begin ? Model.BeginPoint : Model.EndPoint) == value) {
        Model.MANUALLYMODIFIED();
        UPDATEUI(false);
      }
      Model.UPDATEESTTIME();
      Model.CHANGED();
      pbGrid->Invalidate();
    }
  }
  updateHover(x, y);
}

void TfrSpeedCurve::PBGRIDMOUSEUP(TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
  if (!Model.Node) return;
  IMAGE();
  // The drag ends before updateHover runs, so the highlight is judged by the pointer's position
  // again and not by the part just released.
  DragTarget = 0;
  Model.DraggedPoint = -1;
  Model.CHANGED();
  pbGrid->Invalidate();
  updateHover(x, y);
}

// ------------------------------------------------------------ buttons

void TfrSpeedCurve::shapeButton(TObject* sender) {
  if (!Model.Node) return;
  IMAGE();
  if (sender == btnUp) Model.FASTERSLOWER(+1);
  else if (sender == btnDown) Model.FASTERSLOWER(-1);
  else if (sender == btnPlus) Model.STEPPLUSMINUS(true);
  else if (sender == btnMinus) Model.STEPPLUSMINUS(false);
  // A step can bring the curve to one of its limits, so the buttons' enabled states are worked out
  // anew.
  UPDATEUI(false);
  pbGrid->Invalidate();
}

void TfrSpeedCurve::ONSELECTMMORSC(TObject* sender) {
  if (Model.Tag > 0) return;
  TSpeedCurveData* image = IMAGE();
  if (!image) return;
  // The choice of mode is kept in the image and not in a field of the model, so without an image
  // the click has no effect. The controls are switched over before the change is reported.
  image->UseCurve = sender == btnSpeedCurve;
  UPDATEUI(false);
  Model.CHANGED();
}

// ------------------------------------------------------------ plain tempo

void TfrSpeedCurve::slideChanged(int32_t position) {
  if (Model.Tag > 0) return;
  IMAGE();
  Model.PlainMM = position;
  if (!Model.Node) return;
  // The deadline runs from the first change and later ones do not push it back, so during a long
  // drag the tempo is passed on about every 120 ms. A change at 1000 sets 1120; one at 1100 leaves
  // that, and the tick at 1120 or later takes the newest PlainMM.
  if (SettleDeadline == 0) SettleDeadline = uint64_t(std::max<int64_t>(0, GETTICKCOUNT64())) + 120;
  if (!SettleTimer) {
    SettleTimer = new TTimer(this);
    SettleTimer->SetInterval(1);
    SettleTimer->OnTimer = [this](TObject* s) { SETTLETICK(s); };
  }
  Model.CHANGED();
}

void TfrSpeedCurve::SETTLETICK(TObject*) {
  // While the counter is raised the deadline is kept, so a later tick does the work.
  if (Model.Tag > 0 || SettleDeadline == 0) return;
  if (uint64_t(std::max<int64_t>(0, GETTICKCOUNT64())) < SettleDeadline) return;
  // It is cleared before the calls below, so that a tempo change made inside them can set a new
  // deadline instead of being lost.
  SettleDeadline = 0;
  if (TSpeedCurveData* image = IMAGE()) image->PLAINMMCHANGED(Model.PlainMM);
  if (OnMMChange) {
    try {
      OnMMChange(this);
    } catch (...) {
      _EXCEPT("TfrSpeedCurve.OnMMChange");
    }
  }
  // The timer cannot be freed within its own event, so a posted message brings LMUSER to do it
  // once this call has returned.
  platform::PostUserMessage(this, 1, 0);
}

void TfrSpeedCurve::LMUSER(int64_t code, int64_t value) {
  if (code == 1) {
    // A change after the tick set a new deadline: the timer stays for it.
    if (SettleDeadline == 0 && SettleTimer) {
      SettleTimer->Release();
      SettleTimer = nullptr;
    }
    return;
  }
  TFrame::LMUSER(code, value);
}

int64_t TfrSpeedCurve::LMUSERSENT(int64_t code, int64_t value) {
  if (code == 1123) return 1;
  return TFrame::LMUSERSENT(code, value);
}

void TfrSpeedCurve::ONTAPMM(TObject*, TMouseButton, TShiftState shift, int32_t, int32_t) {
  DOTAPMM(uint64_t(std::max<int64_t>(0, GETTICKCOUNT64())), (shift & ssCtrl) != 0);
}

void TfrSpeedCurve::DOTAPMM(uint64_t now, bool ctrl) {
  // Taps[0] becomes the new tap and Taps[1] the one before it; the oldest drops out.
  for (size_t i = Taps.size() - 1; i > 0; --i) Taps[i] = Taps[i - 1];
  Taps[0] = now;
  // The gap is at least 1, so the divisions below cannot meet a zero, even for two taps on the
  // same tick or a clock that steps back.
  uint64_t gap = now > Taps[1] ? now - Taps[1] : 1;
  gap = std::max<uint64_t>(1, gap);
  // After a pause of more than 1800 ms the count starts over, but this tap stays in Taps[0] as the
  // start of the next gap.
  if (gap > 1800) {
    TapCount = 0;
    return;
  }
  // TapCount counts gaps, not taps. It stops at 4, so an average reaches back over five taps at
  // most.
  TapCount = std::min(TapCount + 1, 4);
  // Earlier gaps are compared with the newest one and the run ends at the first that differs by
  // more than 15%. After gaps of 500, 500 and 800 the ratio is 0.625 at j = 1, so only the newest
  // gap counts.
  for (int32_t j = 1; j <= TapCount - 1; ++j) {
    const double ratio = double(int64_t(Taps[size_t(j)]) - int64_t(Taps[size_t(j + 1)])) / double(gap);
    if (ratio < 0.85 || ratio > 1.15) {
      TapCount = j;
      break;
    }
  }
  // Without Ctrl only the newest gap sets the tempo; with it the run is averaged. Taps at 10000,
  // 10510, 11000 and 11520 give a span of 1520 over 3 gaps, so 506 ms and a tempo of 118; the last
  // gap of 520 ms alone would give 115.
  if (ctrl && TapCount > 1) {
    const uint64_t span = now > Taps[size_t(TapCount)] ? now - Taps[size_t(TapCount)] : 0;
    gap = std::max<uint64_t>(1, span / uint64_t(TapCount));
  }
  const int64_t tempo = int64_t(60000 / gap);
  // The slider's own limits decide, so the range follows the mode. A tempo outside them is dropped
  // and the run starts over.
  if (tempo >= slMM->POSMIN() && tempo <= slMM->POSMAX()) {
    // The slider is set outside any bracket so that its change event takes the normal way through
    // slideChanged, which stores PlainMM and starts the settling. The image is filled after that,
    // with the new tempo.
    slMM->SETINT(0, int32_t(tempo));
    UPDATESPEEDCURVEDATA();
    const TPoint p = TapMM->ClientToScreen(TPoint{TapMM->Width() / 2, TapMM->Height() / 3});
    platform::SetMousePos(p.X, p.Y);
  } else {
    TapCount = 0;
  }
}
