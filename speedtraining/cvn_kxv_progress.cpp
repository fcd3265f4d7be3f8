#include "speedtraining/cvn_kxv_progress.h"

#include <algorithm>

#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_profile.h"
#include "ui/appcolors.h"

namespace {

// The least step of a chart on a low control: its speed labels, one every
// two steps, stay apart, and the page with the chart and its help (wrapped
// in German or Japanese) still fits a window of a 1024 x 700 screen.
constexpr int32_t kLeastStep = 5;

bool contains(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The text of a column's clean and play-along speeds from the hovered
// point, else from the current profile of the class.
void columnSpeeds(TXMLNode* node, TXMLNode* hover, int32_t cls, int32_t& clean,
                  int32_t& playAlong) {
  clean = playAlong = 0;
  const std::string c = "c" + std::to_string(cls);
  if (hover && !hover->GETATTRIBUTE("hover_id").empty()) {
    clean = int32_t(hover->GETATTRIBUTEINT(c + "m1"));
    playAlong = int32_t(hover->GETATTRIBUTEINT(c + "m2"));
    return;
  }
  TXMLNode* current = node->FINDCHILD("~current");
  TXMLNode* value = current ? current->FINDCHILD("C" + std::to_string(cls)) : nullptr;
  if (value) READPROFILEMM(value->GETVALUE(), clean, playAlong);
}

}  // namespace

TKxvProgress::TKxvProgress(TComponent* owner) : TCustomControl(owner) {}

TKxvProgress::~TKxvProgress() { freePictures(); }

void TKxvProgress::freePictures() {
  Backdrop.reset();
  backdropKey_.clear();
  ChartPicture.reset();
  for (auto& p : ColumnPictures) p.reset();
  for (auto& k : ColumnKeys) k.clear();
}

TXMLNode* TKxvProgress::HOVERNODE() const {
  return hover_ && Node ? Node->FINDCHILD("~hover") : nullptr;
}

bool TKxvProgress::DEMO() const { return Node && Node->GETATTRIBUTE("demo") == "1"; }

TXMLNode* TKxvProgress::CLICKEDDAY() const {
  if (TXMLNode* hover = HOVERNODE(); hover && !hover->GETATTRIBUTE("hover_id").empty()) return hover;
  TXMLNode* metrics = Node ? Node->FINDCHILD("~metrics") : nullptr;
  TXMLNode* points = metrics ? metrics->FINDCHILD("XX") : nullptr;
  return points && points->Count() > 0 ? points->GETNODE(points->Count() - 1) : nullptr;
}

void TKxvProgress::CALCMETRICS() {
  const int32_t W = Width(), H = Height();
  // 1.
  SpeedSteps = 34;
  int32_t c = 0;
  if (DEMO()) {
    // 2.
    StepH = std::max(0, (H - 2) / 34);
    c = StepH * 36;
    Header = {0, 0, 0, (H - c) / 2};
    ColumnWidth = 25;
    ColumnGap = 5;
  } else {
    // 3. A control too low for the chart of 9-pixel steps and the help
    // lines below it (a small window) takes smaller steps, down to 5.
    ColumnWidth = 75;
    ColumnGap = 12;
    const int32_t d = (ColumnWidth + ColumnGap) * 5 + 10;
    const int32_t help = HELPHEIGHT(W - d - 12);
    StepH = 9;
    while (StepH > kLeastStep && 50 + 36 * StepH + StepH / 2 + help > H) --StepH;
    Header = {0, 0, W, 50};
    c = 36 * StepH;  // 34 steps and a step's margin above and below
  }
  // 4 - 6.
  const int32_t d = (ColumnWidth + ColumnGap) * 5 + 10;
  ColumnsArea = {0, Header.Bottom, d, Header.Bottom + c};
  const int32_t down = StepH / 2;
  ChartArea = {d, Header.Bottom + down, std::max(d, W), Header.Bottom + c + down};
  // 7.
  LineTop = ChartArea.Top + StepH / 2;
  LineBottom = LineTop + 34 * StepH;
  // 8. Class 5 next to the chart, class 1 leftmost.
  TRect r{ChartArea.Left - ColumnGap - ColumnWidth, ColumnsArea.Top, ChartArea.Left - ColumnGap,
          ColumnsArea.Bottom};
  for (int32_t cls = 5; cls >= 1; --cls) {
    Columns[size_t(cls)] = r;
    r.Left -= ColumnWidth + ColumnGap;
    r.Right -= ColumnWidth + ColumnGap;
  }
}

std::vector<std::string> TKxvProgress::HELPLINES(int32_t width) const {
  const std::string save = _S("- Save to image file:") + " " + _S("5 profiles (F5)") + " - " +
                           _S("Progress chart (F6)") + " - " + _S("Everything (F7)");
  TCanvas measure;
  measure.Font.Size = 10;
  measure.Font.Style = 0;
  std::vector<std::string> lines;
  for (const std::string& text :
       {_S("- Click a speed class on the left to measure it now."),
        _S("- Mouse over the progress history above to view old profiles."),
        _S("- Right-click the progress history above to view/hide red lines."), save}) {
    // A line wider than the room is broken where a line may break: at
    // blanks, and between Japanese or Chinese characters (a word longer than
    // the room stays whole).
    if (width <= 0) {
      lines.push_back(text);
      continue;
    }
    for (std::string& line : measure.WrapText(text, width)) lines.push_back(std::move(line));
  }
  return lines;
}

int32_t TKxvProgress::HELPHEIGHT(int32_t width) const {
  TCanvas measure;
  measure.Font.Size = 10;
  int32_t h = 0;
  for (const std::string& line : HELPLINES(width)) h += measure.TextHeight(line);
  return h;
}

int32_t TKxvProgress::LEASTHEIGHT(int32_t width) const {
  const int32_t d = (75 + 12) * 5 + 10;
  return 50 + 36 * kLeastStep + kLeastStep / 2 + HELPHEIGHT(width - d - 12);
}

void TKxvProgress::ENSUREB5() {
  if (!Node) return;
  TXMLNode* hover = HOVERNODE();
  for (int32_t cls = 1; cls <= 5; ++cls) {
    int32_t clean = 0, playAlong = 0;
    // 1.
    columnSpeeds(Node, hover, cls, clean, playAlong);
    // 2.
    playAlong = std::max(playAlong, clean);
    // 3.
    const std::string key = std::to_string(clean) + "x" + std::to_string(playAlong);
    auto& picture = ColumnPictures[size_t(cls)];
    if (picture && ColumnKeys[size_t(cls)] == key) continue;
    // 4.
    picture = kxv_images::PAINTPROFILE2(ColumnWidth, StepH, clean, playAlong, 0, DEMO() ? 2 : 1);
    ColumnKeys[size_t(cls)] = key;
  }
}

void TKxvProgress::ENSUREB2() {
  if (!Node) return;
  const int32_t w = ChartArea.Right - ChartArea.Left, h = ChartArea.Bottom - ChartArea.Top;
  // No room: nothing to paint (and nothing to log about).
  if (w <= 0 || h <= 0) return;
  const int32_t margin = StepH / 2;
  const bool stale = !ChartPicture ||
                     Node->GETATTRIBUTE("id") != Node->GETATTRIBUTE("painted_id") ||
                     Node->GETATTRIBUTEINT("step_h") != StepH ||
                     Node->GETATTRIBUTEINT("width") != ChartPicture->Width() ||
                     Node->GETATTRIBUTEINT("height") != ChartPicture->Height() ||
                     Node->GETATTRIBUTEINT("margin") != margin ||
                     Node->GETATTRIBUTEINT("paint_red") != Node->GETATTRIBUTEINT("painted_red") ||
                     ChartPicture->Width() != w || ChartPicture->Height() != h;
  if (!stale) return;
  Node->SETATTRIBUTEINT("step_h", StepH);
  Node->SETATTRIBUTEINT("width", w);
  Node->SETATTRIBUTEINT("height", h);
  Node->SETATTRIBUTEINT("margin", margin);
  Node->SETATTRIBUTE("painted_id", Node->GETATTRIBUTE("id"));
  ChartPicture = kxv_images::PAINTPROGRESSCHART(Node);
  ++ChartRedraws;
  hover_ = false;
}

void TKxvProgress::ensureBackdrop() {
  const int32_t parentSize = Parent() && Parent()->FontSize() > 0 ? Parent()->FontSize() : 10;
  const bool chart = Node != nullptr, demo = DEMO();
  const std::string key = std::to_string(Width()) + "x" + std::to_string(Height()) + "/" +
                          std::to_string(parentSize) + "/" + (chart ? "c" : "-") +
                          (demo ? "d" : "-") + "/" + std::to_string(CLTHEMEBG) + "/" +
                          std::to_string(CLTHEMEFG);
  if (Backdrop && key == backdropKey_) return;
  backdropKey_ = key;
  nameHeights_.fill(0);
  Backdrop = std::make_unique<TBitmap>();
  Backdrop->SetSize(std::max(1, Width()), std::max(1, Height()));
  TCanvas& canvas = Backdrop->Canvas();
  // 1.
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = CLTHEMEBG;
  canvas.FillRect({0, 0, Width(), Height()});
  canvas.Font.Size = parentSize + 2;
  canvas.Font.Style = fsBold;
  // Green (#008000), lightened only as far as reading on the dark theme's
  // ground asks (AA); on white it is that green.
  canvas.Font.Color = READABLECOLOR(32768, CLTHEMEBG);
  canvas.Brush.Style = bsClear;
  // A demo's columns begin half a step below its top, where they would
  // cover the title: the page around a demo gives its own heading.
  if (!demo) canvas.TextOut(20, 5, _S("Speed Profiles"));
  canvas.Brush.Style = bsSolid;
  if (!chart || demo) return;
  // 3. The class names under the columns and the help lines.
  CALCMETRICS();
  if (StepH <= 0) return;
  canvas.Font.Size = 10;
  canvas.Font.Style = 0;
  canvas.Font.Color = CLTHEMEFG;
  canvas.Brush.Style = bsClear;
  for (int32_t cls = 1; cls <= 5; ++cls) {
    const TRect& r = Columns[size_t(cls)];
    const std::string name = PROFILECLASSNAME(cls);
    const int32_t tw = canvas.TextWidth(name), th = canvas.TextHeight(name);
    canvas.TextOut(std::max(std::min(r.Right - tw, r.Left + 12), r.Left), r.Bottom, name);
    nameHeights_[size_t(cls)] = th + 5;
  }
  // Below the chart's picture, which is drawn over the backdrop: the
  // lines begin at its bottom edge, so that the picture's margin under the
  // axis does not cut the first of them; each is broken to the chart's
  // width.
  int32_t y = ChartArea.Bottom;
  for (const std::string& line : HELPLINES(ChartArea.Right - ChartArea.Left - 12)) {
    canvas.TextOut(ChartArea.Left + 6, y, line);
    y += canvas.TextHeight(line);
  }
  canvas.Brush.Style = bsSolid;
}

void TKxvProgress::PAINT(TCanvas& canvas) {
  // 1. (3.) The backdrop: background, title, class names and help lines.
  ensureBackdrop();
  canvas.Draw(0, 0, *Backdrop);
  if (!Node) return;
  // 2.
  CALCMETRICS();
  // A chart too low for one step shows its title only.
  if (StepH <= 0) return;
  ENSUREB5();
  for (int32_t cls = 1; cls <= 5; ++cls)
    if (const auto& p = ColumnPictures[size_t(cls)])
      canvas.Draw(Columns[size_t(cls)].Left, Columns[size_t(cls)].Top, *p);
  // Hovering a class name picks the column too.
  for (int32_t cls = 1; cls <= 5; ++cls) Columns[size_t(cls)].Bottom += nameHeights_[size_t(cls)];
  // 4.
  ENSUREB2();
  if (ChartPicture) canvas.Draw(ChartArea.Left, ChartArea.Top, *ChartPicture);
  // 5.
  if (TXMLNode* hover = HOVERNODE(); hover && !hover->GETATTRIBUTE("hover_id").empty()) {
    const int32_t x = ChartArea.Left + int32_t(hover->GETATTRIBUTEINT("xm"));
    canvas.Pen.Color = 255;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    canvas.Polyline({{x, LineTop}, {x, LineBottom}});
  }
  // 6.
  if (HoveredColumn > 0) {
    const TRect& r = Columns[size_t(HoveredColumn)];
    canvas.Pen.Color = 255;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(r);
    canvas.Rectangle(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
    canvas.Brush.Style = bsSolid;
  }
}

void TKxvProgress::Paint() {
  if (!Visible() || !Parent() || APPCLOSING(false)) return;
  PAINT(Canvas());
  TCustomControl::Paint();
}

void TKxvProgress::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  if (!Node) return;
  CALCMETRICS();
  for (int32_t cls = 1; cls <= 5; ++cls) Columns[size_t(cls)].Bottom += nameHeights_[size_t(cls)];
  if (!DEMO()) {
    int32_t column = 0;
    for (int32_t cls = 1; cls <= 5; ++cls)
      if (contains(Columns[size_t(cls)], x, y)) column = cls;
    if (column != HoveredColumn) {
      HoveredColumn = column;
      Invalidate();
    }
  }
  kxv_images::HOVERPROGRESSCHART(Node, x - ChartArea.Left, y - ChartArea.Top);
  hover_ = true;
  if (TXMLNode* hover = HOVERNODE(); hover && hover->GETATTRIBUTE("changed") == "1") Invalidate();
}

void TKxvProgress::MouseLeave() {
  TCustomControl::MouseLeave();
  MouseMove(0, -1, -1);
}

void TKxvProgress::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!Node) return;
  TCustomControl::MouseDown(button, shift, x, y);
  if (button == mbLeft) {
    Click();
  } else if (button == mbRight) {
    const bool hover = hover_;
    Node->SETATTRIBUTEINT("paint_red", Node->GETATTRIBUTEINT("paint_red") + 1);
    CALCMETRICS();
    ENSUREB2();
    hover_ = hover;
    Invalidate();
  }
}

std::unique_ptr<TBitmap> TKxvProgress::VK2BMP(uint16_t key) {
  if (!Node || key < 116 || key > 118) return nullptr;
  CALCMETRICS();
  // 1.
  TRect source{0, 0, 0, ColumnsArea.Bottom};
  if (key == 116) {
    source.Left = ColumnsArea.Left;
    source.Right = ColumnsArea.Right;
  } else if (key == 117) {
    source.Left = ChartArea.Left;
    source.Right = ChartArea.Right;
  } else {
    source.Left = ColumnsArea.Left;
    source.Right = ChartArea.Right;
  }
  if (source.Right <= source.Left || source.Bottom <= 0 || Width() <= 0 || Height() <= 0)
    return nullptr;
  // 2. The screen as it shows, then the part copied into a picture without
  // alpha (24 bits: the toolkit's BMP writer drops the alpha channel).
  TBitmap screen;
  screen.SetSize(Width(), Height());
  PAINT(screen.Canvas());
  TBitmap part;
  screen.Canvas().ReadRect(source, part);
  auto out = std::make_unique<TBitmap>();
  if (!out->LoadFromBytesAs(part.SaveToBytes("BMP"), "bmp")) return nullptr;
  // 3.
  TCanvas& canvas = out->Canvas();
  const std::string stamp = YYYYMMDDHHMM("- :", NOW());
  canvas.Font.Size = 10;
  canvas.Font.Style = fsBold;
  canvas.Font.Color = CLTHEMEFG;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = CLTHEMEGRAYC0;
  canvas.TextOut((out->Width() - canvas.TextWidth(stamp)) / 2, 0, stamp);
  return out;
}

void TKxvProgress::ONTHEME() {
  freePictures();
  Invalidate();
}
