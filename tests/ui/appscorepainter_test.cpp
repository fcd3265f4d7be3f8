// The score streak: cells, sizes, symbols, the delayed first symbol and the
// invalidation rules.
#include <gtest/gtest.h>

#include <QImage>

#include "foundation/apputils.h"
#include "platform/gui/gui_paintbox.h"
#include "tests/support/image_compare.h"
#include "tests/ui/picture_checks.h"
#include "ui/appscorepainter.h"

namespace {

using cvntest::Blank;

int64_t Now = 1000000;

// A paint box that paints the streak into a rectangle from its paint event.
struct StreakHost {
  TPaintBox box;
  TScorePainter painter;
  TRect rect;
  StreakHost(int32_t w, int32_t h, TRect r) : rect(r) {
    box.SetBounds(0, 0, w, h);
    box.OnPaint = [this](TObject*) { painter.PAINT(&box, rect); };
    SETTICKCOUNTSOURCE([] { return Now; });
  }
  ~StreakHost() { SETTICKCOUNTSOURCE(nullptr); }
  QImage Picture() {
    QImage picture(box.Width(), box.Height(), QImage::Format_ARGB32);
    box.PaintTo(picture);
    return picture;
  }
  // A streak whose first symbol shows at once.
  void Show(const std::string& streak) {
    painter.SETSTREAK(streak);
    painter.NewResult = false;
  }
};

constexpr QRgb Black = 0xFF000000u;
constexpr QRgb Green = 0xFF00FF00u;
constexpr QRgb Red = 0xFFFF0000u;

}  // namespace

TEST(ScorePainter, ThreeFullCellsInAWidthOfHundred) {
  StreakHost h(130, 30, TRect{10, 3, 110, 27});  // 24 high: size 12
  h.Show("11111");
  const QImage p = h.Picture();
  const int y = 15;
  // Cells of 31 pixels start at 13, 44 and 75; the first black column is
  // Rect.Left + 4.
  EXPECT_EQ(p.pixel(13, y), 0u);
  EXPECT_EQ(p.pixel(14, y), Black);
  for (int cx : {26, 57, 88}) {
    EXPECT_EQ(p.pixel(cx, y - 11), Green) << cx;  // inside the upright bar
    EXPECT_EQ(p.pixel(cx - 12, y), Black) << cx;  // left end of the bar across
    EXPECT_EQ(p.pixel(cx + 12, y), Black) << cx;
  }
  // No fourth symbol.
  for (int x = 101; x < 130; ++x) EXPECT_EQ(qAlpha(p.pixel(x, y)), 0) << x;
}

TEST(ScorePainter, ShrinkingTailPicture) {
  StreakHost h(260, 24, TRect{0, 0, 260, 24});
  h.painter.ShrinkTail = true;
  h.Show("1010101010");
  EXPECT_TRUE(cvntest::MatchesGolden(h.Picture(), "tests/ui/golden/scorestreak_shrink.png"));
}

TEST(ScorePainter, ShrinkingSizesRunDownToHalf) {
  // Cell ends of sizes 12, 11, ..., 6, 6: a size-6 symbol's cell is 17 wide.
  StreakHost h(400, 24, TRect{0, 0, 400, 24});
  h.painter.ShrinkTail = true;
  h.Show("111111111");
  const QImage p = h.Picture();
  // Widths 31, 28, 26, 24, 21, 19, 17, 17, 17 make 200; the row starts at
  // (400 - 200) / 2 = 100.
  int x = 100, d = 12;
  for (int i = 0; i < 9; ++i) {
    const int cx = x + d + 1;
    EXPECT_EQ(p.pixel(cx - d, 12), Black) << i;
    EXPECT_EQ(qAlpha(p.pixel(cx - d - 1, 12)), 0) << i;
    x += 2 * d + d / 3 + 3;
    if (d > 6) --d;
  }
}

TEST(ScorePainter, OtherCharactersTakeNoRoom) {
  StreakHost h(100, 24, TRect{0, 0, 100, 24});
  h.Show("1x0");
  const QImage p = h.Picture();
  // Two cells of 31: the row starts at 19; a plus at 32, a minus at 63.
  EXPECT_EQ(p.pixel(32, 2), Green);   // the plus reaches up
  EXPECT_EQ(p.pixel(63, 12), Red);    // the minus is a bar ...
  EXPECT_EQ(qAlpha(p.pixel(63, 2)), 0);  // ... with nothing above it
  EXPECT_EQ(p.pixel(63 - 12, 12), Black);
}

TEST(ScorePainter, NewSymbolShowsAQuarterSecondLater) {
  StreakHost h(100, 24, TRect{0, 0, 100, 24});
  h.painter.ADDSTREAK('1');
  QImage p = h.Picture();
  EXPECT_TRUE(Blank(p));  // the first cell waits
  EXPECT_EQ(h.painter.ShowAt, Now + 250);
  const int32_t before = h.box.Invalidations();
  Now += 249;
  h.painter.TICK();
  EXPECT_EQ(h.box.Invalidations(), before);
  Now += 2;
  h.painter.TICK();
  EXPECT_EQ(h.box.Invalidations(), before + 1);
  EXPECT_EQ(h.painter.ShowAt, 0);
  p = h.Picture();
  EXPECT_EQ(p.pixel(50, 2), Green);
}

TEST(ScorePainter, EmptyOrUnchangedStreak) {
  StreakHost h(100, 24, TRect{0, 0, 100, 24});
  EXPECT_TRUE(Blank(h.Picture()));
  h.Show("10");
  h.Picture();  // the painter now knows the box
  const int32_t before = h.box.Invalidations();
  h.painter.SETSTREAK("10");
  EXPECT_EQ(h.box.Invalidations(), before);
  EXPECT_FALSE(h.painter.NewResult);
  // A batch holds invalidation back; its end does not repaint.
  h.painter.BEGINUPDATE();
  h.painter.SETSTREAK("01");
  h.painter.ENDUPDATE();
  EXPECT_EQ(h.box.Invalidations(), before);
}

TEST(ScorePainter, GoneOrCanvasLessControls) {
  StreakHost h(100, 24, TRect{0, 0, 100, 24});
  h.Show("1");
  {
    TPaintBox gone;
    gone.SetBounds(0, 0, 100, 24);
    // Outside a paint event there is no canvas: nothing is painted.
    h.painter.PAINT(&gone, TRect{0, 0, 100, 24});
    EXPECT_EQ(h.painter.PaintControl, gone.Handle());
    h.painter.ADDSTREAK('0');
    Now += 1000;
  }
  h.painter.ShowAt = Now - 1;
  h.painter.TICK();  // the control is gone: nothing to invalidate
  h.painter.INVALIDATE();
  TControl plain;
  h.painter.PAINT(&plain, TRect{0, 0, 100, 24});
  EXPECT_EQ(h.painter.PaintControl, plain.Handle());
}
