// Geometry of the envelope trainer's pictures: where every edge sits in the
// flow and block views, what lies under the mouse, and the row of step
// cells of one line. Rectangles and texts only; the info panel paints.
#include <algorithm>
#include <vector>

#include "eartraining/appenvelopetrainer.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"

namespace {

// Left and top belong to the rectangle, right and bottom do not, so one without width or height
// contains no point.
bool contains(const TRect& r, const TPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

// Needs two passes: a node's row height depends on how many edges share its level, which is known
// only after all are counted. Edges whose level lies outside 0 to levels - 1 get no new FlowRect
// and are missing from the per-level counts, but Count() in the caption includes them.
std::string TEdges::FITFLOWR(const TRect& rect) {
  const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  const int32_t levels = static_cast<int32_t>(std::max<int64_t>(0, LEVELS()));
  std::vector<int32_t> count(static_cast<size_t>(levels), 0);
  for (int32_t i = 0; i < Count(); ++i)
    if (TEdge* edge = GETEDGE(i); edge && edge->LEVEL() >= 0 && edge->LEVEL() < levels)
      ++count[edge->LEVEL()];
  // Starts at 1 because the height is divided by it even when no edge has a usable level.
  int32_t most = 1;
  for (int32_t c : count) most = std::max(most, c);

  if (levels >= 1) {
    // s is half a node's side. With w = 800, h = 600, 4 levels and at most 5 edges in one, it is
    // min(50, 40) = 40: nodes of 80 in columns of 200 and rows of 120.
    const int32_t s = std::min(w / (4 * levels), h / (3 * most));
    std::vector<int32_t> placed(static_cast<size_t>(levels), 0);
    for (int32_t i = 0; i < Count(); ++i) {
      TEdge* edge = GETEDGE(i);
      if (!edge || edge->LEVEL() < 0 || edge->LEVEL() >= levels) continue;
      const int32_t v = static_cast<int32_t>(edge->LEVEL());
      const int32_t p = placed[v]++;
      // The middle of column v: for w = 800 and 4 levels, column 1 runs from 200 to 400 and its
      // centre is 300.
      const int32_t x = rect.Left + (MulDiv(w, v, levels) + MulDiv(w, v + 1, levels)) / 2;
      const int32_t y = rect.Top + (MulDiv(h, p, count[v]) + MulDiv(h, p + 1, count[v])) / 2;
      edge->FlowRect = {x - s, y - s, x + s, y + s};
    }
  }

  TEnvelopeTrainer* trainer = TRAINER();
  const std::string requireCount = trainer ? trainer->VAL("~count_requires") : std::string();
  const std::string redundant = trainer ? trainer->VAL("~count_redundant") : std::string();
  const std::string timeCrr = trainer ? trainer->VAL("~time_crr") : std::string();
  const int32_t mode = GETSORTMODE();
  const std::string modeName = mode == esmOriginal ? "original" : mode == esmLevel ? "level" : "";
  std::string caption =
      std::to_string(Count()) + " edges" + ", (sorted by " + modeName + ")" + ", " + requireCount;
  if (!redundant.empty()) caption += " (-" + redundant + ")";
  caption += " links [" + timeCrr + "msec], " + std::to_string(levels) + " levels:";
  for (size_t v = 0; v < count.size(); ++v)
    caption += (v == 0 ? " " : ", ") + std::to_string(count[v]);
  return caption;
}

void TEdges::FITBLOCKR(const TRect& rect) {
  const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  const int32_t levels = static_cast<int32_t>(std::max<int64_t>(0, LEVELS()));
  if (levels < 1) return;
  std::vector<int32_t> count(static_cast<size_t>(levels), 0);
  int32_t most = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TEdge* edge = GETEDGE(i);
    if (!edge || edge->LEVEL() < 0 || edge->LEVEL() >= levels) continue;
    const int32_t v = static_cast<int32_t>(edge->LEVEL());
    most = std::max(most, ++count[v]);
    // Neighbouring columns share one border pixel: for w = 101 and 4 levels, column 0 spans 0 to
    // 26 and column 1 starts at 25. The first pass also completes the counts that the heights
    // below need.
    edge->BlockRect.Left = rect.Left + MulDiv(w - 1, v, levels);
    edge->BlockRect.Right = rect.Left + MulDiv(w - 1, v + 1, levels) + 1;
  }
  std::vector<int32_t> placed(static_cast<size_t>(levels), 0);
  for (int32_t i = 0; i < Count(); ++i) {
    TEdge* edge = GETEDGE(i);
    if (!edge || edge->LEVEL() < 0 || edge->LEVEL() >= levels) continue;
    const int32_t v = static_cast<int32_t>(edge->LEVEL());
    const int32_t p = placed[v]++;
    // A column is as tall as its share of the fullest one, and centred. For h = 101, most = 5 and
    // 2 edges, o is 40 and t is 30 below the top, giving blocks 30 to 51 and 50 to 71.
    const int32_t o = MulDiv(h - 1, count[v], most);
    const int32_t t = rect.Top + (h - o - 1) / 2;
    edge->BlockRect.Top = t + MulDiv(o, p, count[v]);
    edge->BlockRect.Bottom = t + MulDiv(o, p + 1, count[v]) + 1;
  }
}

// Tests the rectangles stored by the last fitting. On a border pixel shared by two blocks the edge
// earlier in the list wins.
TEdge* TEnvelopeTrainer::FINDEDGE(const TPoint& point, TGraphType graphType) {
  if (graphType != gtFlow && graphType != gtBlock) return nullptr;
  TEdges* edges = EDGES();
  for (int32_t i = 0; i < edges->Count(); ++i)
    if (TEdge* edge = edges->GETEDGE(i))
      if (contains(graphType == gtFlow ? edge->FlowRect : edge->BlockRect, point)) return edge;
  return nullptr;
}

// Reads the x1 and x2 that the panel's paintChart writes into each day, so the answer fits the
// columns as last drawn. Points on the rectangle's border count as outside.
int32_t TEnvelopeTrainer::FINDHISTDAY(const TRect& rect, const TPoint& point) {
  if (!(rect.Left < point.X && point.X < rect.Right && rect.Top < point.Y && point.Y < rect.Bottom))
    return -1;
  TDailyStats* stats = History ? History->DailyStats : nullptr;
  if (!stats || stats->Count() == 0) return -1;
  for (int32_t i = 0; i < stats->Count(); ++i) {
    TXMLNode* day = stats->Items(i);
    if (day->GETATTRIBUTEINT("x1") <= point.X && point.X < day->GETATTRIBUTEINT("x2")) return i;
  }
  return -1;
}

void TLineInfo::CALCLINEMETRICSAUTO(TStep* step, const TRect& rect, int32_t leftWidth, int32_t rightWidth) {
  Step = step;
  Line = step ? step->LINE() : nullptr;
  R = rect;
  const int32_t third = (rect.Right - rect.Left) / 3;
  LeftR = {rect.Left, rect.Top, rect.Left + (leftWidth >= 0 ? leftWidth : third), rect.Bottom};
  RightR = {rect.Right - (rightWidth >= 0 ? rightWidth : third), rect.Top, rect.Right, rect.Bottom};
  Count = 0;
  CenterIndex = 0;
  Steps.clear();
  if (!step) return;
  // The chain through the step: its first requirements back, its first
  // successors on (a step list is short; the bound only guards a cycle).
  constexpr int32_t kMaxChain = 1000;
  // For a chain A-B-C-D and step C, the walk back gives Count 3 and CenterIndex 2; the walk on
  // then raises Count to 4.
  for (TStep* s = step; s && Count < kMaxChain; s = s->GETREQUIRESSTEP(0)) {
    ++Count;
    if (s != step) ++CenterIndex;
  }
  for (TStep* s = step->GETREQUIREDBYSTEP(0); s && Count < 2 * kMaxChain;
       s = s->GETREQUIREDBYSTEP(0))
    ++Count;

  const TRect area{LeftR.Right + 8, rect.Top, RightR.Left, rect.Bottom};
  const int32_t width = area.Right - area.Left;
  TSteps* steps = Line ? Line->STEPS() : nullptr;
  Steps.resize(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) {
    TStepInfo& cell = Steps[static_cast<size_t>(i)];
    // Multiplying before dividing spreads the rounding: a width of 100 in 3 cells gives 0 to 32,
    // 33 to 65 and 66 to 99.
    cell.R = {area.Left + width * i / Count, area.Top, area.Left + width * (i + 1) / Count - 1,
              area.Bottom};
    cell.Step = steps ? steps->GETSTEP(i) : nullptr;
    cell.Caption = cell.Step ? cell.Step->GETTITLE() : std::string();
    cell.Selected = cell.Step == step;
  }
}

void TLineInfo::CALCLINEMETRICSMANUAL(TLine* line, const std::string& selectedStepId,
                                      const TRect& rect, TCanvas* canvas) {
  Line = line;
  R = rect;
  Step = nullptr;
  Steps.clear();
  Count = 0;
  CenterIndex = 0;
  if (!line || !canvas) return;
  // Widths are measured in bold, the wider style a selected button is painted in. The style is
  // left on the canvas; LAYOUT restores it.
  canvas->Font.Style |= fsBold;
  const int32_t m = canvas->TextWidth("m");
  int32_t x = rect.Right + 8;
  TSteps* steps = line->STEPS();
  for (int32_t i = 0; i < steps->Count(); ++i) {
    TStep* step = steps->GETSTEP(i);
    if (!step) continue;
    TStepInfo cell;
    cell.Step = step;
    cell.Caption = step->GETTITLE();
    cell.R.Left = x;
    x += canvas->TextWidth(cell.Caption) + 2 * m;
    cell.R.Right = x;
    cell.R.Top = rect.Top;
    cell.R.Bottom = rect.Bottom;
    // Without a stored id the first cell is selected. An id that matches no step is handled after
    // the loop, which also falls back to the first cell.
    cell.Selected = selectedStepId.empty() ? Steps.empty() : step->Name == selectedStepId;
    if (cell.Selected && !Step) Step = step;
    x += m;
    Steps.push_back(cell);
  }
  Count = static_cast<int32_t>(Steps.size());
  if (!Step && !Steps.empty()) {
    Steps[0].Selected = true;
    Step = Steps[0].Step;
  }
}
