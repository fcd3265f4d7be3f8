// Speed buttons in groups, group boxes, radio groups, the track bar's page
// size, ticks (their colour), click and moves, the list's row count and the
// focus flags.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <set>

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_qtcolor.h"
#include "platform/gui/gui_winctrls.h"

namespace {

TEST(SpeedButtonGroup, OneDownAndAllUpOnlyWhenAllowed) {
  TForm form;
  TPanel panel(&form);
  panel.SetParent(&form);
  auto* a = new TSpeedButton(&form);
  auto* b = new TSpeedButton(&form);
  a->SetParent(&panel);
  b->SetParent(&panel);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->Click();
  EXPECT_TRUE(a->Down());
  b->Click();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  b->Click();
  EXPECT_TRUE(b->Down());  // the down one stays down
  b->SetAllowAllUp(true);
  b->Click();
  EXPECT_FALSE(b->Down());
  // Outside a group Down is a plain state.
  auto* c = new TSpeedButton(&form);
  c->SetParent(&panel);
  c->SetDown(true);
  c->SetDown(false);
  EXPECT_FALSE(c->Down());
  c->SetLayout(blGlyphTop);
  c->SetMargin(-5);
  EXPECT_EQ(c->Margin(), -1);
}

TEST(RadioGroup, ItemsColumnsAndClicks) {
  TForm form;
  TRadioGroup group(&form);
  group.SetParent(&form);
  group.SetBounds(0, 0, 300, 80);
  int clicks = 0;
  group.OnClick = [&](TObject*) { ++clicks; };
  group.SetColumns(2);
  group.SetItems({"a", "b", "c", "d"});
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(group.Item(2), "c");
  // Row by row: item 1 beside item 0, item 2 below it.
  EXPECT_GT(group.Button(1)->x(), group.Button(0)->x());
  EXPECT_EQ(group.Button(2)->x(), group.Button(0)->x());
  EXPECT_GT(group.Button(2)->y(), group.Button(0)->y());
  group.SetItemIndex(2);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(group.Button(2)->isChecked());
  group.SetItemIndex(2);
  EXPECT_EQ(clicks, 1);
  group.Button(3)->click();
  EXPECT_EQ(group.ItemIndex(), 3);
  EXPECT_EQ(clicks, 2);
  group.SetItemIndex(9);
  EXPECT_EQ(group.ItemIndex(), -1);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(group.Button(i)->isChecked());
  // The client area below the caption.
  group.SetClientHeight(40);
  EXPECT_EQ(group.ClientRect().Bottom - group.ClientRect().Top, 40);
}

TEST(TrackBar, PageSizeTicksClickAndMoves) {
  TForm form;
  TTrackBar bar(&form);
  bar.SetParent(&form);
  bar.SetBounds(0, 0, 200, 30);
  bar.SetRange(-10, 10);
  bar.SetPageSize(1);
  bar.SetTicksBelow(true);
  EXPECT_EQ(bar.PageSize(), 1);
  EXPECT_TRUE(bar.TicksBelow());
  int moves = 0, clicks = 0;
  bar.OnMouseMove = [&](TObject*, TShiftState, int32_t, int32_t) { ++moves; };
  bar.OnClick = [&](TObject*) { ++clicks; };
  QTest::mouseMove(bar.Widget(), QPoint(50, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 10), QPointF(60, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar.Widget(), &move);
  EXPECT_GE(moves, 1);
  QTest::mouseClick(bar.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(180, 10));
  EXPECT_EQ(clicks, 1);
}

double contrast(QRgb a, QRgb b) { return platform::ContrastRatio(QColor(a), QColor(b)); }

// The colours of the tick marks: what the bottom rows show besides the
// ground.
std::set<QRgb> tickColours(const QImage& img, QRgb ground) {
  std::set<QRgb> found;
  for (int y = img.height() - 5; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) | 0xFF000000u) != ground) found.insert(img.pixel(x, y) | 0xFF000000u);
  return found;
}

// The ticks are drawn in one colour that stands out from the ground at
// 3 : 1, on a light and on a dark ground, at the first paint and at every
// later one (the toolkit's own ticks take their colour from whatever its
// picture cache held).
TEST(TrackBar, TicksReadOnTheirGroundAtEveryPaint) {
  for (const TColor ground : {TColor(0xF0F0F0), TColor(0x404040)}) {
    TForm form;
    TPanel panel(&form);
    panel.SetParent(&form);
    panel.SetBounds(0, 0, 400, 100);
    panel.SetParentBackground(false);
    panel.SetColor(ground);
    if (ground == 0x404040) panel.Font().SetColor(0xFFFFFF);
    TTrackBar bar(&form);
    bar.SetParent(&panel);
    // A size of its own, which no picture cache holds yet.
    bar.SetBounds(10, 10, 211 + int(ground & 7), 33);
    bar.SetRange(-5, 5);
    bar.SetTicksBelow(true);
    form.Show();
    const QRgb g =
        0xFF000000u | ((ground & 0xFF) << 16) | (ground & 0xFF00) | ((ground >> 16) & 0xFF);
    const std::set<QRgb> first = tickColours(bar.Widget()->grab().toImage(), g);
    const std::set<QRgb> later = tickColours(bar.Widget()->grab().toImage(), g);
    SCOPED_TRACE(ground == 0xF0F0F0 ? "light ground" : "dark ground");
    ASSERT_EQ(first.size(), 1u) << "the ticks in more than one colour, or none";
    EXPECT_EQ(first, later) << "the ticks change their colour from one paint to the next";
    EXPECT_GE(contrast(*first.begin(), g), 3.0) << std::hex << *first.begin();
  }
}

TEST(WinControlFocus, ControlsTakeTheFocusOnlyWhenAllowedAndListsKeepTheirRows) {
  TForm form;
  TPanel panel(&form);
  panel.SetParent(&form);
  form.Show();
  panel.SetAcceptsFocus(false);
  EXPECT_FALSE(panel.CanFocus());
  panel.SetAcceptsFocus(true);
  EXPECT_TRUE(panel.CanFocus());
  EXPECT_FALSE(panel.Focused());
  TComboBox list(&form);
  list.SetDropDownCount(16);
  EXPECT_EQ(list.DropDownCount(), 16);
  TLabel label(&form);
  label.SetAlignment(taRightJustify);
  EXPECT_EQ(label.Alignment(), taRightJustify);
}

}  // namespace
