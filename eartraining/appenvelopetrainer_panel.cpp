// The edge info panel: layout, painting by mode, and the mouse.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "eartraining/appenvelopetrainer.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_screen.h"
#include "ui/appcolors.h"
#include "ui/appscorepainter.h"

namespace {

// Red sits in the lowest byte, so rgb(255, 0, 0) is 0x0000FF.
constexpr TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

constexpr TColor cYellow = rgb(255, 255, 0), cBlue = rgb(0, 0, 255), cRed = rgb(255, 0, 0),
                 cGreen = rgb(0, 128, 0), cLime = rgb(0, 255, 0), cAqua = rgb(0, 255, 255),
                 cIvory = rgb(255, 255, 240), cSilver = rgb(192, 192, 192),
                 cLightGray = rgb(240, 240, 240), cGray = rgb(128, 128, 128),
                 cAzure = rgb(0, 165, 255), cDarkRed = rgb(224, 0, 0), cDeepRed = rgb(160, 0, 0),
                 cWhite = rgb(255, 255, 255), cBlack = rgb(0, 0, 0);

// Rounds half to even.
int32_t nint(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

int32_t width(const TRect& r) { return r.Right - r.Left; }
int32_t height(const TRect& r) { return r.Bottom - r.Top; }
bool contains(const TRect& r, const TPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}
bool sameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
TPoint centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// ColorToRGB comes first so that a system colour is resolved before its bytes are split; the
// result is fully opaque.
TBGRAPixel pixel(TColor c) {
  const TColor v = ColorToRGB(c);
  return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
          static_cast<uint8_t>((v >> 16) & 0xFF), 255};
}

// Text in the canvas's font, no background.
void text(TCanvas& c, int32_t x, int32_t y, const std::string& s, TColor colour) {
  // The clear brush stays on the canvas afterwards, so a painter that fills a shape next has to
  // set its brush again.
  c.Brush.Style = bsClear;
  c.Font.Color = colour;
  c.TextOut(x, y, s);
}
void textCentred(TCanvas& c, const TRect& r, const std::string& s, TColor colour) {
  // A text wider than the rectangle gives a negative margin and sticks out on both sides about
  // equally.
  text(c, r.Left + (width(r) - c.TextWidth(s)) / 2, r.Top + (height(r) - c.TextHeight(s)) / 2, s,
       colour);
}
void frame(TCanvas& c, int32_t l, int32_t t, int32_t r, int32_t b, TColor colour, int32_t penWidth) {
  c.Pen = TPen{colour, penWidth, psSolid};
  c.Brush.Style = bsClear;
  c.Rectangle(l, t, r, b);
}
void line(TCanvas& c, const TPoint& a, const TPoint& b) { c.Polyline({a, b}); }

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The first word of the text, and the rest trimmed.
void splitAtBlank(const std::string& s, std::string& label, std::string& value) {
  // "Date:  12 Aug" splits into "Date:" and "12 Aug". Without a blank the whole text becomes the
  // label and the value stays empty; a leading blank gives an empty label.
  const size_t blank = s.find(' ');
  label = trim(s.substr(0, blank));
  value = blank == std::string::npos ? std::string() : trim(s.substr(blank + 1));
}

// The convex hull of the square of half-width k around a and the point b.
std::vector<TPoint> wedgeHull(const TPoint& a, int32_t k, const TPoint& b) {
  // The points are sorted by X and then Y because the hull is built as a monotone chain, once from
  // left to right and once back.
  std::vector<TPoint> p{{a.X - k, a.Y - k}, {a.X + k, a.Y - k}, {a.X + k, a.Y + k},
                        {a.X - k, a.Y + k}, b};
  std::sort(p.begin(), p.end(),
            [](const TPoint& l, const TPoint& r) { return l.X < r.X || (l.X == r.X && l.Y < r.Y); });
  auto cross = [](const TPoint& o, const TPoint& u, const TPoint& v) {
    // The products are taken in 64 bits so that large coordinates cannot overflow them. A result
    // of 0 or less means no left turn, and the middle point is dropped, which also removes
    // duplicates and points on a straight side.
    return int64_t(u.X - o.X) * (v.Y - o.Y) - int64_t(u.Y - o.Y) * (v.X - o.X);
  };
  std::vector<TPoint> hull(2 * p.size());
  size_t n = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (n >= 2 && cross(hull[n - 2], hull[n - 1], p[i]) <= 0) --n;
    hull[n++] = p[i];
  }
  // The way back starts at the last but one point, and t keeps it from removing what the first
  // pass has settled.
  for (size_t i = p.size() - 1, t = n + 1; i-- > 0;) {
    while (n >= t && cross(hull[n - 2], hull[n - 1], p[i]) <= 0) --n;
    hull[n++] = p[i];
  }
  // The way back ends on the point the hull began with, so that repeated last point is cut off.
  hull.resize(n > 1 ? n - 1 : n);
  return hull;
}

std::string replaceOne(std::string s, const std::string& what, const std::string& with) {
  const size_t at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
  return s;
}

}  // namespace

// ------------------------------------------------------------ trainer side

TEdgeInfoPanel* TEnvelopeTrainer::NEWINFOPANEL(TComponent* owner) { return new TEdgeInfoPanel(owner); }

// The panel is made once. Later calls only move the same panel to the new parent; they neither
// create another nor set the trainer again.
TEdgeInfoPanel* TEnvelopeTrainer::CREATEINFOPANEL(TControl* parent) {
  if (!InfoPanel) {
    InfoPanel = NEWINFOPANEL(parent);
    if (!InfoPanel) return nullptr;
    InfoPanel->SETTRAINER(this);
  }
  InfoPanel->SetParent(parent);
  return InfoPanel;
}

void TEnvelopeTrainer::INVALIDATEINFOPANEL() {
  if (InfoPanel) InfoPanel->Invalidate();
}

// ------------------------------------------------------------ the panel

TEdgeInfoPanel::TEdgeInfoPanel(TComponent* owner) : TGraphicControl(owner) {
  StreakPainter = new TScorePainter(this);
  StreakPainter->ShrinkTail = true;
  LineInfos.clear();
  Canvas().Font.Name = FontName;
  Canvas().Font.Size = FontSize;
  OnMouseMove = [this](TObject*, TShiftState shift, int32_t x, int32_t y) { onMove(shift, x, y); };
  OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    onDown(button, shift, x, y);
  };
}

// Clears the trainer's pointer only if it names this panel, so that INVALIDATEINFOPANEL does not
// reach a destroyed object and the next CREATEINFOPANEL makes a new one.
TEdgeInfoPanel::~TEdgeInfoPanel() {
  if (Trainer && Trainer->InfoPanel == this) Trainer->InfoPanel = nullptr;
}

// The hover pointers lead to edges and steps of the previous trainer, so they must go before
// anything is painted for the new one. A HoverRect with Left at or below 0 means that nothing is
// framed.
void TEdgeInfoPanel::SETTRAINER(TEnvelopeTrainer* trainer) {
  Trainer = trainer;
  HoverEdge = FlowHoverEdge = nullptr;
  HoverStep = nullptr;
  HoverDay = -1;
  HoverPreset = 0;
  HoverRect = TRect{-1, 0, 0, 0};
  LineInfos.assign(trainer ? static_cast<size_t>(trainer->LINES()->Count()) : 0, TLineInfo{});
}

TTrainerMode TEdgeInfoPanel::MODE() { return Trainer ? Trainer->GETMODE() : tmNone; }

// A hovered edge takes precedence over the running one, so LAYOUT, the line values and the red
// block frame all follow the mouse while it rests on a block.
TEdge* TEdgeInfoPanel::SEL() {
  if (HoverEdge) return HoverEdge;
  return Trainer ? Trainer->CurrentEdge : nullptr;
}

// The painters use these fields, not the theme's colours directly, so a changed theme needs this
// call to show. SelectedColor is left as it is.
void TEdgeInfoPanel::APPLYTHEME() {
  BackgroundColor = CLTHEMEBG;
  ForegroundColor = CLTHEMEFG;
  GrayColor = CLTHEMEGRAY80;
  TextGrayColor = CLTHEMEGRAYA0;
  ButtonBackground = CLTHEMEBTNBG;
  ButtonForeground = CLTHEMEBTNFG;
  Invalidate();
}

void TEdgeInfoPanel::TICK() {
  if (StreakPainter) StreakPainter->TICK();
}

// Edge and day exclude each other: setting one drops the other, while clearing one leaves the
// other alone. An unchanged value returns early and so causes no repaint on each mouse move.
void TEdgeInfoPanel::SETHOVEREDGE(TEdge* edge) {
  if (edge == HoverEdge) return;
  HoverEdge = edge;
  if (edge) HoverDay = -1;
  Invalidate();
}

void TEdgeInfoPanel::SETHOVERDAY(int32_t day) {
  if (day == HoverDay) return;
  HoverDay = day;
  if (day >= 0) HoverEdge = nullptr;
  Invalidate();
}

void TEdgeInfoPanel::HOVERCLEAR() {
  if (APPCLOSING(false)) return;
  // Returns without a repaint when there is nothing to clear. HoverDay is neither tested nor reset
  // here; SETHOVERDAY and SETHOVEREDGE look after it.
  if (HoverRect.Left <= 0 && !HoverEdge && !FlowHoverEdge && !HoverStep && HoverPreset == 0) return;
  HoverRect = TRect{-1, 0, 0, 0};
  HoverEdge = FlowHoverEdge = nullptr;
  HoverStep = nullptr;
  HoverPreset = 0;
  Invalidate();
}

void TEdgeInfoPanel::MouseLeave() {
  if (APPSTARTING(false)) return;
  TGraphicControl::MouseLeave();
  SETHOVEREDGE(nullptr);
}

// A selected button grows by one pixel at the top and bottom. The bold bit is left as the last
// button set it, which is why callers reset the font style after each call.
void TEdgeInfoPanel::PAINTBLUEBTN(bool selected, const TRect& rect, const std::string& caption) {
  TCanvas& c = Canvas();
  c.Pen = TPen{GrayColor, 1, psSolid};
  c.Brush.Style = bsSolid;
  TRect r = rect;
  if (selected) {
    c.Brush.Color = SelectedColor;
    c.Font.Style |= fsBold;
    r = TRect{r.Left, r.Top - 1, r.Right, r.Bottom + 1};
  } else {
    c.Brush.Color = ButtonBackground;
    c.Font.Style &= static_cast<TFontStyles>(~fsBold);
  }
  c.Rectangle(r);
  textCentred(c, r, caption, selected ? cWhite : ButtonForeground);
}

// For w = 300 and 40 days a column is 296 / 40 = 7 wide and the pen min(5, 4) = 4. With 500 days
// the division gives 0, so column and pen are both raised to 1; with few days the column stops at
// 12.
void TEdgeInfoPanel::CHARTCOLUMNS(int32_t w, int32_t days, int32_t& column, int32_t& pen) {
  column = days > 0 ? (w - 4) / days : 1;
  column = std::clamp(column, 1, 12);
  pen = std::max(1, std::min(column - 2, column / 2 + 1));
}

// ------------------------------------------------------------ layout

void TEdgeInfoPanel::LAYOUT() {
  // Trainer must be set, since it is used without a test. The font must already be the panel's,
  // because most sizes below are measured with it; PAINT and SHOWNPARTS see to both before
  // calling.
  TCanvas& c = Canvas();
  const int32_t W = Width(), H = Height();
  const TTrainerMode mode = MODE();
  TEdges* edges = Trainer->EDGES();
  TEdge* sel = SEL();
  TEdge* first = edges->GETEDGE(0);
  // 1.
  TEdge* shown = mode == tmAutomatic && sel ? sel : first;
  // In automatic mode the selected edge decides the number of rows. With none selected, and in the
  // other modes, the first edge of the list does; without any edge there are no rows.
  const int32_t L = shown ? shown->STEPCOUNT() : 0;
  // Each line's row holds two lines of values in the panel's size: the
  // rows' band with the margins above and below it.
  const int32_t d = nint(L * c.TextHeight("1gqf") * 2.2) + 2 * c.TextHeight("10Hgqf");
  // 2. Centred on the main form when the panel is on one.
  int32_t middle = W / 2;
  if (TForm* form = platform::Application().MainForm()) {
    bool onForm = false;
    // Inside this loop c is a control and hides the canvas of the same name.
    for (const TControl* c = Parent(); c && !onForm; c = c->Parent()) onForm = c == form;
    if (onForm) {
      int32_t left = 0, right = 0;
      CALCMARGINS(this, form, left, right);
      // Takes the middle of the form in the panel's own coordinates. With W = 900, left = 200 and
      // right = 100 it is 600 - 200 = 400, not the panel's own middle of 450.
      middle = (left + W + right) / 2 - left;
    }
  }
  StreakRect = TRect{middle - 100, 2, middle + 100, 20};
  // 3.
  const int32_t h = std::clamp(H - 2, 350, 900);
  // The height is split here: for H = 702, h is 700 and s is 420, so lines and blocks end at 420
  // and the texts, pie and chart lie below. Since h is at least 350, the lower part of a lower
  // panel is cut off.
  const int32_t s = nint(h * 0.6);
  // The automatic mode's line names and values are shown whole: the lines'
  // column is at least as wide as the widest name (bold), a short row of
  // cells and the widest value need.
  int32_t titleW = 0, valueW = 0;
  if (mode == tmAutomatic && shown) {
    const TFontStyles style = c.Font.Style;
    for (int32_t i = 0; i < L; ++i) {
      TStep* step = shown->GETSTEP(i);
      TLine* line = step ? step->LINE() : nullptr;
      if (!line) continue;
      c.Font.Style = fsBold;
      titleW = std::max(titleW, c.TextWidth(line->GETTITLE()));
      c.Font.Style = 0;
      // Measures every step of the line, not just the chosen one, so that the column's width does
      // not depend on which value is being shown.
      if (TSteps* steps = line->STEPS())
        for (int32_t k = 0; k < steps->Count(); ++k)
          if (TStep* v = steps->GETSTEP(k)) valueW = std::max(valueW, c.TextWidth(v->GETTITLE()));
    }
    c.Font.Style = style;
  }
  // The mode's heading at the top left, in its own font (PAINT's): the
  // lines' rows start below it (the block view stands right of it).
  const TFont font = c.Font;
  c.Font.Size = nint(FontSize * 1.4);
  c.Font.Style = fsBold;
  const std::string heading = TRAINERMODENAME(mode);
  // The 20 is the Y of CaptionOrigin, and the font set above must be the one PAINT uses for the
  // heading. If either changes alone, the rows can run into the heading.
  const int32_t headingBottom = heading.empty() ? 2 : 20 + c.TextHeight(heading) + 4;
  c.Font = font;
  // 4.
  int32_t e = nint(W * 0.2);
  // For W = 1000, titleW = 90 and valueW = 60 the sum is 5 + 96 + 8 + 60 + 64 + 10 = 243, which
  // replaces the fifth of 200. The cap at W / 2 leaves the other half to the blocks.
  if (mode == tmAutomatic) e = std::max(e, std::min(W / 2, 5 + (titleW + 6) + 8 + 60 + (valueW + 4) + 10));
  LinesRect = TRect{5, 2, e - 10, s};
  // Centres the rows in their band: with s = 420 and d = 200 the height is 418, cut is 109, and
  // the rows run from 111 to 311. Rows that need more than the band get all of it.
  if (height(LinesRect) > d + 2) {
    const int32_t cut = (height(LinesRect) - d) / 2;
    LinesRect.Top += cut;
    LinesRect.Bottom = LinesRect.Top + d;
  }
  // Never up into the heading: moved down below it, within the band (the
  // rows closer together where the band is short).
  if (LinesRect.Top < headingBottom) {
    // Bottom has to be moved first because it needs the old Top. With Top 20, Bottom 400, the
    // heading ending at 60 and s = 420, Bottom becomes 420 and Top 60, so the rows lose 20 pixels.
    LinesRect.Bottom = std::min(s, LinesRect.Bottom + headingBottom - LinesRect.Top);
    LinesRect.Top = std::min(headingBottom, LinesRect.Bottom);
  }
  BlocksRect = TRect{e, 2, W - 30, s};
  // The pie keeps its fifth of the width below a widened lines' column.
  const int32_t e0 = nint(W * 0.2);
  PieRect = TRect{0, s, e0 - 10, h};
  const int32_t pw = width(PieRect) / 10, ph = height(PieRect) / 10;
  PieRect = TRect{PieRect.Left + pw, PieRect.Top + ph, PieRect.Right - pw, PieRect.Bottom - ph};
  // 5.
  const int32_t dayWidth = c.TextWidth("Date:  12 Aug 2000 x x x 12 Aug 2000 x x x");
  DayTextRect = TRect{PieRect.Left, s, PieRect.Left + dayWidth, h};
  const int32_t pieWidth = width(PieRect);
  PieRect.Left = DayTextRect.Right + 20;
  PieRect.Right = PieRect.Left + pieWidth;
  ChartRect = TRect{PieRect.Right + 20, s, W - 30, h - 2};
  // 6.
  CaptionOrigin = TPoint{20, 20};
  const int32_t m = c.TextHeight("10Hgqf");
  // The entries are rebuilt on each layout, so a reference or pointer into LineInfos must not be
  // kept across a call.
  LineInfos.assign(static_cast<size_t>(std::max(0, L)), TLineInfo{});
  if (mode == tmAutomatic) {
    // 7.
    const TRect area{LinesRect.Left, LinesRect.Top + m, LinesRect.Right, LinesRect.Bottom - m};
    for (int32_t i = 0; i < L; ++i) {
      const TRect row{area.Left, area.Top + height(area) * i / L, area.Right,
                      area.Top + height(area) * (i + 1) / L - 1};
      LineInfos[static_cast<size_t>(i)].CALCLINEMETRICSAUTO(shown->GETSTEP(i), row, titleW + 6, valueW + 4);
    }
  } else if (mode == tmManual) {
    // 8.
    const int32_t b = nint(m * 1.65);
    // Bold is set before the names are measured and stays on for CALCLINEMETRICSMANUAL and the
    // preset buttons. The saved style is put back at the end of this branch.
    const TFontStyles style = c.Font.Style;
    c.Font.Style |= fsBold;
    TLines* lines = Trainer->LINES();
    const int32_t count = lines->Count();
    int32_t widest = c.TextWidth("Presets ");
    for (int32_t i = 0; i < count; ++i)
      if (TLine* ln = lines->GETLINE(i)) widest = std::max(widest, c.TextWidth(ln->GETTITLE()));
    TRect cell{30, 3 * m + 20, 30 + widest + 25, 3 * m + 20 + b};
    TXMLNode* preset = Trainer->MANUALPRESET();
    LineInfos.assign(static_cast<size_t>(count), TLineInfo{});
    for (int32_t i = 0; i < count; ++i) {
      TLine* ln = lines->GETLINE(i);
      // The preset keeps one child per line, named after the line, with the chosen step in its
      // "step" attribute. If either is absent the string is empty and the line's first step is
      // selected.
      TXMLNode* lineNode = preset && ln ? preset->FINDCHILD(ln->Name) : nullptr;
      const std::string step = lineNode ? lineNode->GETATTRIBUTE("step") : std::string();
      LineInfos[static_cast<size_t>(i)].CALCLINEMETRICSMANUAL(ln, step, cell, &c);
      // With m = 20 the cell is 33 high and move is 47, leaving a gap of 14 between rows. Top and
      // Bottom move by the same amount, so the height stays the same, and a null line still takes
      // up its row.
      const int32_t move = nint(height(cell) * 1.42);
      cell.Top += move;
      cell.Bottom += move;
    }
    const int32_t top = cell.Top + nint(height(cell) * 1.3);
    PresetRects[0] = TRect{0, top, cell.Right - 8, top + height(cell)};
    int32_t x = cell.Right + 8;
    // The preset buttons line up with the first line's cells. The default before it is the same X
    // at which CALCLINEMETRICSMANUAL starts its cells, so both cases agree. PresetRects[0] holds
    // the caption, 1 to 4 the buttons.
    if (!LineInfos.empty() && !LineInfos[0].Steps.empty()) x = LineInfos[0].Steps[0].R.Left;
    const int32_t bw = c.TextWidth("---#4---");
    for (int32_t k = 1; k <= 4; ++k) {
      PresetRects[k] = TRect{x, top, x + bw, top + height(cell)};
      x += bw + 20;
    }
    c.Font.Style = style;
  }
}

// ------------------------------------------------------------ painting

void TEdgeInfoPanel::PAINT() {
  if (!Visible()) return;
  TCanvas& c = Canvas();
  c.Font.Name = FontName;
  c.Font.Size = FontSize;
  c.Font.Style = 0;
  c.Brush = TBrush{BackgroundColor, bsSolid};
  c.FillRect(TRect{0, 0, Width(), Height()});
  if (!Trainer || Trainer->EDGES()->Count() == 0) return;
  // Runs on every paint, after the font is set and the edges are known to exist. Between paints
  // the mouse handlers test against the rectangles this call leaves behind.
  LAYOUT();
  const TTrainerMode mode = MODE();
  c.Font.Size = nint(FontSize * 1.4);
  c.Font.Style = fsBold;
  text(c, CaptionOrigin.X, CaptionOrigin.Y, TRAINERMODENAME(mode), ForegroundColor);
  c.Font.Size = FontSize;
  c.Font.Style = 0;
  switch (mode) {
    case tmAutomatic:
      paintLines();
      paintBlocks();
      // Comes before the pie and the day texts because it calls CALCDAILYSTATS on the history
      // whose daily stats those two then read.
      paintChart();
      paintPie();
      paintDayTexts();
      paintHoverFrame();
      paintStreak();
      break;
    case tmManual:
      paintLines();
      paintPresets();
      paintHoverFrame();
      paintHoverText();
      paintStreak();
      break;
    case tmNeuralNetwork:
      paintFlow();
      paintHoverFrame();
      break;
    case tmExtra:
      paintHoverFrame();
      break;
    default:
      break;
  }
  c.Font.Size = FontSize;
  c.Font.Style = 0;
  if (OnPaint) OnPaint(this);
}

void TEdgeInfoPanel::paintLines() {
  TCanvas& c = Canvas();
  const bool manual = MODE() == tmManual;
  TEdge* sel = SEL();
  // Tells the running edge from one that is merely hovered: the chosen cells are filled with
  // SelectedColor for the first and with gray for the second.
  const bool running = sel && sel == Trainer->CurrentEdge;
  for (TLineInfo& li : LineInfos) {
    if (!li.Line) continue;
    c.Font.Style = fsBold;
    const std::string title = li.Line->GETTITLE();
    const TRect& tr = manual ? li.R : li.LeftR;
    text(c, tr.Right - 3 - c.TextWidth(title), tr.Top + (height(tr) - c.TextHeight(title)) / 2,
         title, ForegroundColor);
    c.Font.Style = 0;
    if (manual) {
      for (TStepInfo& cell : li.Steps) {
        PAINTBLUEBTN(cell.Selected, cell.R, cell.Caption);
        c.Font.Style = 0;
      }
      continue;
    }
    for (TStepInfo& cell : li.Steps) {
      c.Pen = TPen{GrayColor, 1, psSolid};
      // With nothing selected LAYOUT still lays out the first edge and marks its steps, so sel has
      // to be tested here or that edge's cells would be filled as if chosen.
      if (sel && cell.Selected) {
        c.Brush = TBrush{running ? SelectedColor : GrayColor, bsSolid};
      } else {
        c.Brush.Style = bsClear;
      }
      c.Rectangle(cell.R);
    }
    const TRect& vr = li.RightR;
    if (sel) {
      const std::string value = li.Step ? li.Step->GETTITLE() : std::string();
      text(c, vr.Left, vr.Top + (height(vr) - c.TextHeight(value)) / 2, value, ForegroundColor);
    } else {
      TSteps* steps = li.Line->STEPS();
      const std::string a = steps->FIRST() ? steps->FIRST()->GETTITLE() : std::string();
      const std::string b = steps->LAST() ? steps->LAST()->GETTITLE() : std::string();
      // The first and the last value, one above the other, in the panel's
      // size unless the row is too low for two lines of it.
      const int32_t size = c.Font.Size;
      // Shrinks the font until two lines fit into the row, but not below 7. The previous size is
      // put back once both values are drawn.
      c.Font.Size = FontSize;
      while (c.Font.Size > 7 && 2 * c.TextHeight("Hg") > height(vr) + 2) --c.Font.Size;
      const int32_t mid = (vr.Top + vr.Bottom) / 2;
      c.Font.Style = fsUnderline;
      text(c, vr.Left, mid - c.TextHeight(a), a, TextGrayColor);
      c.Font.Style = 0;
      text(c, vr.Left, mid, b, TextGrayColor);
      c.Font.Size = size;
    }
  }
  c.Font.Style = 0;
}

// The inset of 4 pixels leaves room inside BlocksRect for the three frame lines that paintBlocks
// draws around the outermost blocks.
void TEdgeInfoPanel::fitBlocks() {
  Trainer->EDGES()->FITBLOCKR(TRect{BlocksRect.Left + 4, BlocksRect.Top + 4, BlocksRect.Right - 4,
                                    BlocksRect.Bottom - 4});
}

// Sets the same font and runs the same LAYOUT as PAINT, so the parts match what is drawn even if
// the panel has not been painted yet. Modes other than automatic and manual give an empty list.
std::vector<TShownPart> TEdgeInfoPanel::SHOWNPARTS() {
  std::vector<TShownPart> parts;
  if (!Trainer || Trainer->EDGES()->Count() == 0) return parts;
  TCanvas& c = Canvas();
  c.Font.Name = FontName;
  c.Font.Size = FontSize;
  c.Font.Style = 0;
  LAYOUT();
  const TTrainerMode mode = MODE();
  if (mode != tmAutomatic && mode != tmManual) return parts;
  // The heading, in its font.
  {
    const TFont font = c.Font;
    c.Font.Size = nint(FontSize * 1.4);
    c.Font.Style = fsBold;
    const std::string heading = TRAINERMODENAME(mode);
    if (!heading.empty())
      parts.push_back({TRect{CaptionOrigin.X, CaptionOrigin.Y, CaptionOrigin.X + c.TextWidth(heading),
                             CaptionOrigin.Y + c.TextHeight(heading)},
                       kPartWeight});
    c.Font = font;
  }
  for (const TLineInfo& li : LineInfos) {
    parts.push_back({li.R, kPartWeight});
    for (const TStepInfo& cell : li.Steps) parts.push_back({cell.R, kPartWeight});
  }
  if (Trainer->CurrentEdge) parts.push_back({StreakRect, kPartWeight});
  if (mode == tmManual) {
    for (const TRect& r : PresetRects) parts.push_back({r, kPartWeight});
    return parts;
  }
  // The graph: every block with the frame the current one gets, the current
  // one with room around it.
  fitBlocks();
  TEdges* edges = Trainer->EDGES();
  for (int32_t i = 0; i < edges->Count(); ++i)
    if (TEdge* edge = edges->GETEDGE(i); edge && width(edge->BlockRect) > 0) {
      const TRect& b = edge->BlockRect;
      // The 3 pixels equal the outermost of the frame lines in paintBlocks, so the two have to be
      // changed together.
      parts.push_back({TRect{b.Left - 3, b.Top - 3, b.Right + 3, b.Bottom + 3}, kBlockWeight});
    }
  if (TEdge* current = Trainer->CurrentEdge ? Trainer->CurrentEdge : SEL();
      current && width(current->BlockRect) > 0) {
    // The running edge counts here before the hovered one, the reverse of SEL. Its block is listed
    // twice, once in the loop above and once with this wider margin.
    const TRect& b = current->BlockRect;
    parts.push_back({TRect{b.Left - 12, b.Top - 12, b.Right + 12, b.Bottom + 12}, kCurrentBlockWeight});
  }
  parts.push_back({PieRect, kPartWeight});
  TDailyStats* stats = Trainer->History ? Trainer->History->DailyStats : nullptr;
  if (stats && stats->Count() > 0) parts.push_back({DayTextRect, kPartWeight});
  parts.push_back({ChartRect, kPartWeight});
  return parts;
}

void TEdgeInfoPanel::paintBlocks() {
  TCanvas& c = Canvas();
  TEdges* edges = Trainer->EDGES();
  fitBlocks();
  for (int32_t i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GETEDGE(i);
    if (!edge) continue;
    // The first state that holds decides the colour: redo, failed, open, then passed; silver
    // remains if none does. paintFlow asks in another order, with failed last, so an edge in
    // several states may differ between the two views.
    TColor fill = cSilver;
    if (edge->ISREDO())
      fill = cAqua;
    else if (edge->ISFAILED())
      fill = cRed;
    else if (edge->ISOPEN())
      fill = cIvory;
    else if (edge->ISPASSED())
      fill = cLime;
    c.Pen = TPen{GrayColor, 1, psSolid};
    c.Brush = TBrush{fill, bsSolid};
    c.Rectangle(edge->BlockRect);
  }
  // Drawn after all blocks, because the frame lies outside its own block and later neighbours
  // would paint over it.
  if (TEdge* sel = SEL()) {
    const TRect& r = sel->BlockRect;
    for (int32_t d = 1; d <= 3; ++d) frame(c, r.Left - d, r.Top - d, r.Right + d, r.Bottom + d, cRed, 1);
  }
}

void TEdgeInfoPanel::paintPie() {
  TEdges* edges = Trainer->EDGES();
  const TRect area{PieRect.Left + 5, PieRect.Top, PieRect.Right - 5, PieRect.Bottom};
  const int32_t side = std::min(width(area), height(area));
  // At a side of 8 the radius below, side / 2 - 4, is already 0, so there would be no disc to
  // draw.
  if (side <= 8) return;
  const int32_t x = area.Left + (width(area) - side) / 2, y = area.Top + (height(area) - side) / 2;
  TBGRABitmap pie(side, side);
  pie.Fill(pixel(BackgroundColor));
  const double mid = (side - 1) / 2.0, radius = side / 2.0 - 4;
  pie.EllipseAntialias(mid, mid, radius, radius, pixel(ForegroundColor), 2, pixel(cSilver));
  const int32_t n = edges->Count();
  int64_t p = 0;
  TDailyStats* stats = Trainer->History ? Trainer->History->DailyStats : nullptr;
  if (HoverDay >= 0 && stats && HoverDay < stats->Count()) {
    // A hovered day replaces the count of edges passed now with the number stored for that day,
    // while the total n stays today's.
    p = stats->Items(HoverDay)->GETATTRIBUTEINT("pass");
  } else {
    for (int32_t i = 0; i < n; ++i)
      if (TEdge* edge = edges->GETEDGE(i); edge && edge->ISPASSED()) ++p;
  }
  if (n >= 2 && p > 0) {
    // 30 passed of 120 edges give 90 degrees, a slice from 0 to 90. The division drops fractions,
    // so 1 of 400 gives 0 degrees. The slice's radius is one pixel smaller to leave the outline
    // visible.
    const int64_t degrees = p * 360 / n;
    const double toRad = M_PI / 180.0;
    pie.FillPieAntialias(mid, mid, radius - 1, radius - 1, (90.0 - double(degrees)) * toRad,
                         90.0 * toRad, pixel(cLime));
  }
  pie.CopyToCanvas(Canvas(), x, y);
}

void TEdgeInfoPanel::paintChart() {
  TCanvas& c = Canvas();
  const TRect& R = ChartRect;
  TEnvelopeHistory* history = Trainer->History;
  TDailyStats* stats = history ? history->DailyStats : nullptr;
  // Has to run before the days are counted. The width passed is the one CHARTCOLUMNS divides among
  // the days, four pixels less than the chart.
  if (history) history->CALCDAILYSTATS(width(R) - 4);
  const int32_t days = stats ? stats->Count() : 0;
  if (days <= 1) {
    c.Font.Style = 0;
    // The notice in lines of the chart's width.
    const int32_t lh = c.TextHeight("Hg");
    int32_t y = R.Top + height(R) / 3;
    for (const std::string& line : c.WrapText(_S("Not enough data yet for daily progress chart"),
                                              std::max(40, width(R) - 30))) {
      text(c, R.Left + 30, y, line, ForegroundColor);
      y += lh;
    }
    return;
  }
  int32_t w = 1, pen = 1;
  CHARTCOLUMNS(width(R), days, w, pen);
  const int32_t x0 = R.Left + w / 2;
  int64_t maxTime = 0, maxTest = 0, maxPass = 0, total = 0;
  for (int32_t i = 0; i < days; ++i) {
    TXMLNode* day = stats->Items(i);
    const int32_t x = x0 + i * w;
    // Stored for FINDHISTDAY and for the highlight below. With R.Left = 500 and w = 7 the first
    // day covers 500 to 507 and the second starts at 507, so no point falls into two days.
    day->SETATTRIBUTEINT("x1", x - w / 2);
    day->SETATTRIBUTEINT("x2", x - w / 2 + w);
    maxTime = std::max(maxTime, day->GETATTRIBUTEINT("time"));
    maxTest = std::max(maxTest, day->GETATTRIBUTEINT("test"));
    maxPass = std::max(maxPass, day->GETATTRIBUTEINT("pass"));
    total += day->GETATTRIBUTEINT("test");
  }
  // Painted before the bars and curves so that they stay visible on top of the yellow, and after
  // the loop that sets x1 and x2.
  if (HoverDay >= 0 && HoverDay < days) {
    TXMLNode* day = stats->Items(HoverDay);
    c.Brush = TBrush{cYellow, bsSolid};
    c.FillRect(TRect{int32_t(day->GETATTRIBUTEINT("x1")), R.Top, int32_t(day->GETATTRIBUTEINT("x2")),
                     R.Bottom});
  }
  const int32_t y = R.Bottom - 8;
  // The base line y is 8 above the bottom and t is 10 less than the height, so a full-height value
  // ends 2 pixels below the top edge.
  const int64_t t = height(R) - 10;
  // A largest value of 0 draws no bar and a flat line.
  auto scaled = [t](int64_t v, int64_t largest, int64_t k) -> int32_t {
    // With t = 290, v = 60, largest = 120 and k = 3 the result is 17400 / 360 = 48. The factor 3
    // limits each bar to a third of t, so blue and red stacked fill at most two thirds.
    return largest > 0 ? static_cast<int32_t>(t * v / (k * largest)) : 0;
  };
  for (int32_t i = 0; i < days; ++i) {
    TXMLNode* day = stats->Items(i);
    const int32_t x = x0 + i * w;
    const int32_t blue = scaled(day->GETATTRIBUTEINT("time"), maxTime, 3);
    const int32_t red = scaled(day->GETATTRIBUTEINT("test"), maxTest, 3);
    if (blue > 0) {
      c.Pen = TPen{cBlue, pen, psSolid};
      line(c, {x, y}, {x, y - blue});
    }
    if (red > 0) {
      c.Pen = TPen{cRed, pen, psSolid};
      line(c, {x, y - blue}, {x, y - blue - red});
    }
  }
  // Both curves start on the base line, so they rise vertically to the first day's value. The
  // tests are summed up and reach full height on the last day; the passes are each day's own
  // number against the largest.
  std::vector<TPoint> tests{{x0, y}}, passes{{x0, y}};
  int64_t running = 0;
  for (int32_t i = 0; i < days; ++i) {
    TXMLNode* day = stats->Items(i);
    const int32_t x = x0 + i * w;
    running += day->GETATTRIBUTEINT("test");
    tests.push_back({x, y - scaled(running, total, 1)});
    passes.push_back({x, y - scaled(day->GETATTRIBUTEINT("pass"), maxPass, 1)});
  }
  c.Pen = TPen{cRed, 2, psSolid};
  c.Polyline(tests);
  c.Pen = TPen{cGreen, 2, psSolid};
  c.Polyline(passes);
}

void TEdgeInfoPanel::paintDayTexts() {
  TCanvas& c = Canvas();
  TDailyStats* stats = Trainer->History ? Trainer->History->DailyStats : nullptr;
  if (!stats || stats->Count() == 0) return;
  auto split = [](const std::vector<std::string>& lines, std::vector<std::string>& labels,
                  std::vector<std::string>& values) {
    for (const std::string& l : lines) {
      std::string a, b;
      splitAtBlank(l, a, b);
      labels.push_back(a);
      values.push_back(b);
    }
  };
  std::vector<std::string> today = stats->DAYTOSTRINGS(stats->Count() - 1);
  if (!today.empty()) {
    std::string a, b;
    // Only the label of the first line is kept; its value gives way to the word for today. An
    // empty list is left as it is.
    splitAtBlank(today[0], a, b);
    today[0] = a + " " + _S("Today");
  }
  std::vector<std::string> labels, values;
  split(today, labels, values);
  int32_t widest = 0, lh = 0, valueWidth = 0;
  c.Font.Style = fsBold;
  for (size_t i = 0; i < labels.size(); ++i) {
    widest = std::max(widest, c.TextWidth(labels[i]));
    // "Hg" is added so that an empty label, or one without tall or hanging letters, still counts
    // with a full line's height.
    lh = std::max(lh, c.TextHeight(labels[i] + "Hg"));
  }
  c.Font.Style = 0;
  for (const std::string& v : values) {
    valueWidth = std::max(valueWidth, c.TextWidth(v));
    lh = std::max(lh, c.TextHeight(v + "Hg"));
  }
  // A minimum width keeps the hovered day's column from shifting when today's values are short.
  valueWidth = std::max(valueWidth, c.TextWidth("99 Test/min "));
  const int32_t n = static_cast<int32_t>(labels.size());
  const int32_t top = DayTextRect.Top + (height(DayTextRect) - n * lh) / 2;
  const int32_t valueX = DayTextRect.Left + widest + 15;
  for (int32_t i = 0; i < n; ++i) {
    c.Font.Style = fsBold;
    text(c, DayTextRect.Left, top + i * lh, labels[static_cast<size_t>(i)], ForegroundColor);
    c.Font.Style = 0;
    text(c, valueX, top + i * lh, values[static_cast<size_t>(i)], ForegroundColor);
  }
  // Only the values of the hovered day are drawn. They share the labels on the left by row number,
  // so both days' lists have to keep the same order of lines.
  if (HoverDay >= 0 && HoverDay < stats->Count()) {
    std::vector<std::string> l2, v2;
    split(stats->DAYTOSTRINGS(HoverDay), l2, v2);
    const int32_t x = valueX + valueWidth + 15;
    for (size_t i = 0; i < v2.size(); ++i)
      text(c, x, top + static_cast<int32_t>(i) * lh, v2[i], ForegroundColor);
  }
}

void TEdgeInfoPanel::paintHoverFrame() {
  // In this mode the frame is worked out at paint time. It has to follow paintFlow, which refits
  // the nodes and widens them for their labels.
  if (MODE() == tmNeuralNetwork)
    HoverRect = FlowHoverEdge ? FlowHoverEdge->FlowRect : TRect{-1, 0, 0, 0};
  if (HoverRect.Left <= 0) return;
  TCanvas& c = Canvas();
  const TRect& r = HoverRect;
  for (int32_t i = 0; i < 3; ++i)
    frame(c, r.Left - 3 - i, r.Top - 3 - i, r.Right + 2 + i, r.Bottom + 2 + i, cRed, 1);
}

void TEdgeInfoPanel::paintHoverText() {
  TCanvas& c = Canvas();
  c.Font.Style = 0;
  // A hovered preset wins over a hovered step. Its hint stands below the preset row, a step's tip
  // below the last line's cells.
  if (HoverPreset > 0) {
    const std::string s =
        replaceOne(_S("Load preset {1}."), "{1}", std::to_string(HoverPreset)) + " (" +
        _S("CTRL-click to copy values") + ")";
    text(c, PresetRects[1].Left, PresetRects[1].Bottom + 10, s, TextGrayColor);
  } else if (HoverStep && !LineInfos.empty() && !LineInfos.back().Steps.empty()) {
    const TRect& r = LineInfos.back().Steps[0].R;
    text(c, r.Left, r.Bottom + 10, HoverStep->TIP(), TextGrayColor);
  }
}

void TEdgeInfoPanel::paintStreak() {
  TEdge* edge = Trainer->CurrentEdge;
  if (!edge || !StreakPainter) return;
  // Keeps just the four result marks and drops all other characters, so "1-0 Y" would become
  // "10Y".
  std::string streak;
  for (char ch : edge->RECENTHISTORY(true, true, true))
    if (ch == '0' || ch == '1' || ch == 'N' || ch == 'Y') streak += ch;
  StreakPainter->BEGINUPDATE();
  StreakPainter->SETSTREAK(streak);
  StreakPainter->ENDUPDATE();
  StreakPainter->PAINT(this, StreakRect);
}

void TEdgeInfoPanel::paintPresets() {
  TCanvas& c = Canvas();
  TXMLNode* preset = Trainer->MANUALPRESET();
  // Only the names p1 to p4 choose a button, so "p3" gives 3; a missing preset or any other name
  // shows button 1.
  int32_t selected = 1;
  if (preset && preset->Name.size() == 2 && preset->Name[0] == 'p' && preset->Name[1] >= '1' &&
      preset->Name[1] <= '4')
    selected = preset->Name[1] - '0';
  // PresetCount may hide buttons but cannot add any beyond the four that LAYOUT places.
  for (int32_t k = 1; k <= PresetCount && k <= 4; ++k) {
    PAINTBLUEBTN(k == selected, PresetRects[k], std::to_string(k));
    c.Font.Style = 0;
  }
  c.Font.Style = fsBold;
  const std::string caption = _S("Presets");
  const TRect& r = PresetRects[0];
  text(c, r.Right - c.TextWidth(caption), r.Top + (height(r) - c.TextHeight(caption)) / 2, caption,
       ForegroundColor);
  c.Font.Style = 0;
}

void TEdgeInfoPanel::paintFlow() {
  TCanvas& c = Canvas();
  const int32_t size = c.Font.Size;
  c.Font.Size = 12;
  c.Font.Style = 0;
  TRect area{0, 0, Width(), Height()};
  area.Top += c.TextHeight("Xg");
  TEdges* edges = Trainer->EDGES();
  // Refits the nodes on every paint. The label step further down writes widened rectangles back
  // into FlowRect, and this call starts again from the plain squares.
  const std::string info = edges->FITFLOWR(area);
  edges->OPTIMIZER();
  text(c, area.Left, area.Bottom - c.TextHeight(info), info, cBlack);

  std::vector<TEdge*> related;
  if (TEdge* h = FlowHoverEdge) {
    for (int32_t i = 0; i < h->REQUIRESCOUNT(); ++i)
      if (TEdge* r = h->GETREQUIRES(i)) related.push_back(r);
    for (int32_t i = 0; i < h->REQUIREDBYCOUNT(); ++i)
      if (TEdge* r = h->GETREQUIREDBY(i)) related.push_back(r);
  }
  auto isRelated = [&related](TEdge* e) {
    return std::find(related.begin(), related.end(), e) != related.end();
  };

  // Links: a wedge from the required node's square to this node's centre,
  // filled as the hull of the square and the far centre; gathered by colour
  // so that each colour is drawn at once.
  std::vector<std::pair<TColor, std::vector<std::vector<TPoint>>>> wedges;
  // The returned reference points into wedges and may become invalid when a new colour is added,
  // so it is used at once and not kept.
  auto wedgesOf = [&wedges](TColor colour) -> std::vector<std::vector<TPoint>>& {
    for (auto& w : wedges)
      if (w.first == colour) return w.second;
    wedges.push_back({colour, {}});
    return wedges.back().second;
  };
  std::vector<std::pair<TPoint, TPoint>> dashed;
  std::vector<TColor> dashedColours;
  for (int32_t i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GETEDGE(i);
    TXMLNode* list = edge ? edge->FINDNODE("requires", false) : nullptr;
    if (!list) continue;
    for (int32_t j = 0; j < list->Count(); ++j) {
      TXMLNode* entry = list->Items(j);
      // The entry and the required edge are matched by the same index j: the attributes come from
      // the list's node, the edge from GETREQUIRES. Both have to stay in the same order.
      TEdge* required = edge->GETREQUIRES(j);
      if (!required) continue;
      const bool forced = !entry->GETATTRIBUTE("forced").empty();
      const bool redundant = !entry->GETATTRIBUTE("redundant").empty();
      if (redundant && !forced && !FlowLabelRedundant) continue;
      // k is half the width of the wedge's thick end: 4 for a plain link, 6 for a forced one. 0
      // marks a redundant link, which becomes a dashed line; forced wins when both are set.
      int32_t k = 4;
      TColor colour = cBlack;
      if (forced) {
        k = 6;
        colour = cRed;
      } else if (redundant) {
        k = 0;
        colour = cGreen;
      }
      // Hovering changes only the colour, never k, so a redundant link stays dashed. Links
      // touching the hovered node come first, then those touching one of its direct neighbours.
      if (FlowHoverEdge && (edge == FlowHoverEdge || required == FlowHoverEdge))
        colour = cDarkRed;
      else if (FlowHoverEdge && (isRelated(edge) || isRelated(required)))
        colour = cDeepRed;
      const TPoint from = centre(required->FlowRect), to = centre(edge->FlowRect);
      if (k == 0) {
        dashed.push_back({from, to});
        dashedColours.push_back(colour);
        continue;
      }
      wedgesOf(colour).push_back(wedgeHull(from, k, to));
    }
  }
  // All links are drawn before the nodes, so the ellipses cover the ends that run to their
  // centres.
  for (auto& [colour, polygons] : wedges) {
    c.Pen = TPen{colour, 1, psSolid};
    c.Brush = TBrush{colour, bsSolid};
    c.Polygons(polygons);
  }
  for (size_t i = 0; i < dashed.size(); ++i) {
    c.Pen = TPen{dashedColours[i], 1, psDash};
    line(c, dashed[i].first, dashed[i].second);
  }

  // Nodes.
  for (int32_t i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GETEDGE(i);
    if (!edge) continue;
    TRect r = edge->FlowRect;
    TColor fill = cSilver;
    TPen pen{cBlack, edge == FlowHoverEdge ? 4 : 1, psSolid};
    if (edge == FlowHoverEdge)
      fill = cAzure;
    else if (isRelated(edge))
      fill = cYellow;
    else if (edge->ISREDO())
      fill = cAqua;
    else if (edge->ISOPEN())
      fill = cIvory;
    else if (edge->ISPASSED())
      fill = cLime;
    else if (edge->ISFAILED())
      fill = cRed;
    else
      pen = TPen{cGray, 1, psDot};
    // The options are tried in a fixed order and the first that yields a text wins. The raw level
    // text contains at least "@", so it always ends the search.
    std::string label;
    if (FlowLabelRawLevel) label = edge->Name + "@" + edge->GETATTRIBUTE("raw_level");
    if (label.empty() && FlowLabelNick) label = edge->NICK();
    if (label.empty() && FlowLabelFork) label = std::to_string(edge->FORK());
    if (label.empty() && FlowLabelOpt) label = edge->GETATTRIBUTE("opt");
    if (label.empty() && FlowLabelName) label = edge->Name;
    if (!label.empty()) {
      const int32_t tw = c.TextWidth(label) + 4, th = c.TextHeight(label) + 2;
      const TPoint m = centre(r);
      // The node only ever grows to hold its label: one from 260 to 340 with tw = 120 becomes 240
      // to 360. Storing it back lets FINDEDGE and the hover frame match the ellipse as drawn.
      r.Left = std::min(r.Left, m.X - tw / 2);
      r.Right = std::max(r.Right, m.X - tw / 2 + tw);
      r.Top = std::min(r.Top, m.Y - th / 2);
      r.Bottom = std::max(r.Bottom, m.Y - th / 2 + th);
      edge->FlowRect = r;
    }
    c.Pen = pen;
    c.Brush = TBrush{fill, bsSolid};
    c.Ellipse(r);
    // Drawn before the label, so that the text stays readable on top of the mark.
    if (edge == Trainer->NextEdgeOverride) {
      const int32_t ms = std::max(2, width(r) / 4);
      const TPoint m = centre(r);
      c.Pen = TPen{cBlack, std::max(4, width(r) / 16), psSolid};
      c.Brush = TBrush{cWhite, bsSolid};
      c.Ellipse(m.X - ms, m.Y - ms, m.X + ms, m.Y + ms);
      c.Brush = TBrush{cBlack, bsSolid};
      c.FillRect(TRect{m.X - ms / 3, m.Y - ms / 3, m.X + ms / 3, m.Y + ms / 3});
    }
    if (!label.empty()) textCentred(c, r, label, cBlack);
    if (edge == Trainer->CurrentEdge) {
      c.Pen = TPen{cRed, 3, psSolid};
      c.Brush.Style = bsClear;
      c.Ellipse(r.Left - 10, r.Top - 10, r.Right + 10, r.Bottom + 10);
    }
  }

  // The info box of the hovered node.
  if (TEdge* h = FlowHoverEdge) {
    const int32_t lh = c.TextHeight("Xq") + 3;
    const int32_t bw = Width() / 4, bh = 10 * lh;
    TRect box{area.Left + 10, area.Top + 30, area.Left + 10 + bw, area.Top + 30 + bh};
    // Moves the box to the right side when the node's upper left corner lies within the box or
    // less than 30 pixels past it, as the box would then cover the node. It is drawn last, above
    // all nodes.
    if (h->FlowRect.Left < box.Right + 30 && h->FlowRect.Top < box.Bottom + 30)
      box = TRect{area.Right - 10 - bw, box.Top, area.Right - 10, box.Bottom};
    c.Pen = TPen{cGray, 2, psSolid};
    c.Brush = TBrush{cLightGray, bsSolid};
    c.RoundRect(box, 40, 40);
    std::vector<std::pair<std::string, bool>> lines;
    lines.push_back({h->Name + " (S" + h->GETSTATUS() + ")", true});
    lines.push_back({h->RECENTHISTORY(true, false, true), false});
    lines.push_back({h->GETTITLE() + " (Lev" + std::to_string(h->LEVEL()) + " Fork" +
                         std::to_string(h->FORK()) + " Wt" + std::to_string(h->GETWEIGHT()) + ")",
                     false});
    for (int32_t i = 0; i < h->STEPCOUNT(); ++i)
      if (TStep* s = h->GETSTEP(i))
        lines.push_back({" - " + s->GETTITLE() + " (Wt" + std::to_string(s->GETWEIGHT()) +
                             " Fork" + std::to_string(s->GETFORK()) + ")",
                         false});
    int32_t y = box.Top + 15;
    for (const auto& [s, bold] : lines) {
      // With lh = 20 the box is 200 high, the text starts at 15 and must end by 195, so nine lines
      // fit; further steps are left out.
      if (y + lh > box.Bottom - 5) break;
      c.Font.Style = bold ? fsBold : 0;
      text(c, box.Left + 15, y, s, cBlack);
      y += lh;
    }
    c.Font.Style = 0;
  }
  c.Font.Size = size;
}

// ------------------------------------------------------------ the mouse

void TEdgeInfoPanel::CHECKHOVERRECT(const TPoint& point, THoverKind kind, TShiftState shift) {
  // The rectangles tested below are laid out for manual mode alone, so in the other modes this
  // only clears the hover state.
  if (MODE() != tmManual || !Trainer) {
    HOVERCLEAR();
    return;
  }
  TStep* step = nullptr;
  TLine* stepLine = nullptr;
  int32_t preset = 0;
  TRect hit{-1, 0, 0, 0};
  bool found = false;
  for (TLineInfo& li : LineInfos) {
    for (TStepInfo& cell : li.Steps)
      if (contains(cell.R, point)) {
        step = cell.Step;
        stepLine = li.Line;
        hit = cell.R;
        found = true;
        break;
      }
    if (found) break;
  }
  for (int32_t k = 1; k <= 4 && !found; ++k)
    if (contains(PresetRects[k], point)) {
      preset = k;
      hit = PresetRects[k];
      found = true;
    }
  if (!found) {
    HOVERCLEAR();
    return;
  }
  if (kind == hkMove) {
    // Comparing rectangles rather than steps covers cells and presets alike, and moving within the
    // same one causes no repaint.
    if (!sameRect(hit, HoverRect)) {
      HoverStep = step;
      HoverRect = hit;
      HoverPreset = preset;
      Invalidate();
    }
    return;
  }
  // A Left of 0 hides the frame after a click. It also makes the rectangle differ from the cell's,
  // so the next mouse move over the same cell brings the frame back.
  HoverRect.Left = 0;
  Invalidate();
  TXMLNode* presets = Trainer->PRESETS();
  TXMLNode* current = Trainer->MANUALPRESET();
  if (!presets || !current) return;
  if (step && stepLine) {
    // Changes the preset in use at once and then saves. LAYOUT reads this attribute on the repaint
    // requested above.
    current->FOCN(stepLine->Name)->SETATTRIBUTE("step", step->ID());
    presets->PARENTSAVEFILE();
  } else if (preset > 0) {
    const std::string name = "p" + std::to_string(preset);
    // A click on the preset already in use changes and saves nothing, even with CTRL held.
    if (current->Name == name) return;
    presets->SETATTRIBUTE("preset", name);
    // Asked again after the attribute has changed, while current still points to the preset in use
    // before the click. That one is the source of the copy, and the comparison prevents copying a
    // preset onto itself.
    TXMLNode* selected = Trainer->MANUALPRESET();
    if ((shift & ssCtrl) && selected && selected != current) selected->COPYFROM(current);
    presets->PARENTSAVEFILE();
  }
}

void TEdgeInfoPanel::onMove(TShiftState shift, int32_t x, int32_t y) {
  if (APPSTARTING(false) || !Trainer) return;
  const TPoint p{x, y};
  // Has to come first: outside manual mode it clears the hovered edges, which the branches below
  // then determine anew for this point.
  CHECKHOVERRECT(p, hkMove, shift);
  const TTrainerMode mode = MODE();
  if (mode == tmAutomatic) {
    // A block takes precedence over a day: the chart is searched only if no edge is hovered. When
    // hovering is not allowed, null and -1 are passed on, which clears any earlier hover.
    SETHOVEREDGE(Trainer->CANHOVERAI() ? Trainer->FINDEDGE(p, gtBlock) : nullptr);
    int32_t day = -1;
    if (!HoverEdge && Trainer->CANHOVERHISTORY()) day = Trainer->FINDHISTDAY(ChartRect, p);
    SETHOVERDAY(day);
  } else if (mode == tmNeuralNetwork) {
    TEdge* edge = Trainer->FINDEDGE(p, gtFlow);
    if (edge != FlowHoverEdge) {
      FlowHoverEdge = edge;
      Invalidate();
    }
  }
}

void TEdgeInfoPanel::onDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (APPSTARTING(false) || !Trainer) return;
  const TPoint p{x, y};
  CHECKHOVERRECT(p, hkClick, shift);
  const TTrainerMode mode = MODE();
  // The button is not tested, so any one with CTRL held starts the block under the mouse. A click
  // beside the blocks does nothing.
  if (mode == tmAutomatic && (shift & ssCtrl)) {
    if (TEdge* edge = Trainer->FINDEDGE(p, gtBlock)) Trainer->FORCERUN(edge);
  } else if (mode == tmNeuralNetwork && button == mbRight) {
    TEdges* edges = Trainer->EDGES();
    // A right click switches between modes 0 and 1; any other mode goes to 0. The repaint fits the
    // nodes again, since their order in the list decides their rows.
    edges->SETSORTMODE(edges->GETSORTMODE() == 0 ? 1 : 0);
    Invalidate();
  }
}
