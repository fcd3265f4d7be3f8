// Graphic controls: their widget, paint canvas and mouse events; the
// canvas's rectangles; client and screen points; the pointer readings.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"

namespace {

// Exercises graphic controls, the canvas and the pointer functions, mostly by reading back pixels
// and recorded calls. `Recorder` overrides the paint and mouse methods: it paints a small square
// and turns mouse calls into strings that a test compares in order. Painting goes through
// `Canvas()`, whose `Target` is set only during a paint or between `BeginDirectDraw` and
// `EndDirectDraw`. Colours given to the canvas hold red in the lowest byte, whereas `qRgb` takes
// red first, so 0x0000FF is read back as `qRgb(255, 0, 0)`.
struct Recorder : TGraphicControl {
  std::vector<std::string> events;
  void Paint() override {
    Canvas().Brush.Color = 0x0000FF;
    Canvas().FillRect(TRect{0, 0, 2, 2});
  }
  void MouseDown(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
    events.push_back("down " + std::to_string(b) + " " + std::to_string(s) + " " +
                     std::to_string(x) + "," + std::to_string(y));
  }
  void MouseMove(TShiftState s, int32_t x, int32_t y) override {
    events.push_back("move " + std::to_string(s) + " " + std::to_string(x) + "," +
                     std::to_string(y));
  }
  void MouseUp(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
    events.push_back("up " + std::to_string(b) + " " + std::to_string(s));
  }
};

}  // namespace

TEST(GraphicControl, WidgetFollowsParentBoundsAndPaints) {
  TPanel panel;
  Recorder r;
  r.SetParent(&panel);
  r.SetBounds(5, 6, 30, 20);
  ASSERT_NE(r.Widget(), nullptr);
  EXPECT_EQ(r.Widget()->parentWidget(), panel.Widget());
  EXPECT_EQ(r.Widget()->geometry(), QRect(5, 6, 30, 20));
  QImage picture(30, 20, QImage::Format_ARGB32);
  // Only pixels 0 and 1 in each direction are filled, as the right and bottom edges of `TRect{0,
  // 0, 2, 2}` are excluded; (1, 1) is the last red pixel.
  r.PaintTo(picture);
  EXPECT_EQ(picture.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(qAlpha(picture.pixel(2, 2)), 0);  // unpainted stays transparent
  EXPECT_EQ(r.Canvas().Target, nullptr);       // only during the paint
  // The mask drops the alpha byte, so just the red, green and blue parts are compared.
  EXPECT_EQ(r.Widget()->grab().toImage().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST(GraphicControl, MouseEventsCarryButtonsAndKeys) {
  TForm form;
  Recorder r;
  r.SetParent(&form);
  r.SetBounds(0, 0, 50, 50);
  // Shift is held for the press alone. The move therefore reports the left button by itself, and
  // the release reports an empty state because the button is already up.
  QTest::mousePress(r.Widget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 4));
  QTest::mouseMove(r.Widget(), QPoint(7, 8));
  QTest::mouseRelease(r.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0], "down 0 " + std::to_string(ssShift | ssLeft) + " 3,4");
  const std::string move = "move " + std::to_string(ssLeft) + " ";
  // Compares the button state only; the coordinates after the prefix are left out of the check.
  EXPECT_EQ(r.events[1].substr(0, move.size()), move);
  EXPECT_EQ(r.events[2], "up 0 0");
}

TEST(GraphicControl, CursorAndPaintBoxEvent) {
  TPaintBox box;
  box.SetCursor(crSizeWE);
  EXPECT_EQ(box.Cursor(), crSizeWE);
  EXPECT_EQ(box.Widget()->cursor().shape(), Qt::SizeHorCursor);
  int paints = 0;
  box.OnPaint = [&](TObject* sender) {
    EXPECT_EQ(sender, &box);
    EXPECT_NE(box.Canvas().Target, nullptr);
    ++paints;
  };
  box.SetBounds(0, 0, 4, 4);
  box.Invalidate();
  // The counter holds requests not yet painted: one after `Invalidate`, and zero again once
  // `PaintTo` has run the handler.
  EXPECT_EQ(box.Invalidations(), 1);
  QImage picture(4, 4, QImage::Format_ARGB32);
  box.PaintTo(picture);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(box.Invalidations(), 0);
}

TEST(GraphicControl, ClientAndScreenPoints) {
  TForm form;
  form.SetBounds(100, 50, 300, 200);
  TPanel panel;
  panel.SetParent(&form);
  panel.SetBounds(10, 20, 100, 100);
  TPaintBox box;
  box.SetParent(&panel);
  box.SetBounds(3, 4, 10, 10);
  // The offsets of all three levels add up: x is 100 + 10 + 3 + 1 = 114 and y is 50 + 20 + 4 + 2 =
  // 76. The next check takes the same sum back.
  EXPECT_EQ(box.ClientToScreen(TPoint{1, 2}), (TPoint{114, 76}));
  EXPECT_EQ(box.ScreenToClient(TPoint{114, 76}), (TPoint{1, 2}));
}

TEST(Canvas, RectanglesExcludeTheirRightAndBottom) {
  TBitmap b;
  b.SetSize(20, 20);
  TCanvas& c = b.Canvas();
  c.Brush.Color = 0x00FF00;
  c.Pen.Color = 0x000000;
  // Covers columns 2 to 7 and rows 2 to 5. The pen draws the outermost pixels inside that area, so
  // (7, 5) is black while (8, 3) and (4, 6) stay untouched.
  c.Rectangle(2, 2, 8, 6);
  auto at = [&](int x, int y) { return b.Image().pixel(x, y); };
  EXPECT_EQ(at(2, 2), qRgb(0, 0, 0));
  EXPECT_EQ(at(7, 5), qRgb(0, 0, 0));
  EXPECT_EQ(at(4, 3), qRgb(0, 255, 0));
  EXPECT_EQ(at(8, 3), 0u);
  EXPECT_EQ(at(4, 6), 0u);
  // A clear pen leaves the fill alone, over the whole rectangle.
  c.Pen.Style = psClear;
  c.Brush.Color = 0xFF0000;
  // With no outline the fill reaches the edge pixels too, columns 10 to 13 and rows 10 to 11;
  // 0xFF0000 is blue in this byte order.
  c.Rectangle(10, 10, 14, 12);
  EXPECT_EQ(at(10, 10), qRgb(0, 0, 255));
  EXPECT_EQ(at(13, 11), qRgb(0, 0, 255));
  EXPECT_EQ(at(14, 11), 0u);
  // Rounded corners cut the corner pixel.
  c.Pen.Style = psSolid;
  c.RoundRect(0, 12, 12, 20, 6, 6);
  EXPECT_EQ(at(0, 12), 0u);
  EXPECT_EQ(at(6, 12), qRgb(0, 0, 0));
  EXPECT_EQ(at(6, 19), qRgb(0, 0, 0));
}

TEST(Canvas, EllipseIsInscribedInItsRectangle) {
  TBitmap b;
  b.SetSize(20, 20);
  TCanvas& c = b.Canvas();
  c.Brush.Color = 0x00FF00;
  c.Pen.Color = 0x000000;
  // Right and bottom are excluded here as well, so the lowest outline pixel lies in row 11 and
  // column 12 stays empty.
  c.Ellipse(TRect{2, 2, 12, 12});
  auto at = [&](int x, int y) { return b.Image().pixel(x, y); };
  EXPECT_EQ(at(7, 7), qRgb(0, 255, 0));
  EXPECT_EQ(at(2, 7), qRgb(0, 0, 0));   // the outline touches the sides
  EXPECT_EQ(at(7, 11), qRgb(0, 0, 0));
  EXPECT_EQ(at(2, 2), 0u);               // corners stay outside
  EXPECT_EQ(at(12, 7), 0u);
}

TEST(GraphicControl, DrawingOutsideThePaintGoesToTheBackBuffer) {
  TForm form;
  form.SetBounds(0, 0, 100, 80);
  form.Show();
  TPaintBox box(&form);
  box.SetParent(&form);
  box.SetBounds(0, 0, 40, 30);
  int paints = 0;
  box.OnPaint = [&](TObject*) {
    ++paints;
    box.Canvas().Brush.Color = 0xFFFFFF;
    box.Canvas().FillRect(TRect{0, 0, 40, 30});
    // Inside a paint the canvas has its target: no direct drawing.
    EXPECT_FALSE(box.BeginDirectDraw());
  };
  // Grabbing the widget forces the first paint, which fills the back buffer with white. The direct
  // drawing below needs that content to draw over.
  box.Widget()->grab();
  ASSERT_EQ(paints, 1);
  EXPECT_EQ(box.BackBuffer()->pixel(5, 5), qRgb(255, 255, 255));
  ASSERT_TRUE(box.BeginDirectDraw());
  box.Canvas().Brush.Color = 0x0000FF;
  box.Canvas().FillRect(TRect{4, 4, 8, 8});
  // Ends the drawing begun above and names the changed area. The canvas loses its target again,
  // and no repaint request is left behind.
  box.EndDirectDraw(TRect{4, 4, 8, 8});
  EXPECT_EQ(box.Canvas().Target, nullptr);
  EXPECT_EQ(box.BackBuffer()->pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(box.BackBuffer()->pixel(20, 20), qRgb(255, 255, 255));
  EXPECT_EQ(box.Invalidations(), 0);
  // The screen shows the drawing without a paint of the owner.
  const QImage shown = box.Widget()->grab().toImage();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(shown.pixel(5, 5), qRgb(255, 0, 0));
  // A request to repaint paints the whole box anew.
  box.Invalidate();
  // The owner's handler runs this time and fills the whole box white, so the red square drawn
  // directly is gone. Direct drawing lasts only until the next real paint.
  box.Widget()->grab();
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(box.BackBuffer()->pixel(5, 5), qRgb(255, 255, 255));
}

TEST(GraphicControl, PaintBoxAlignsToTheBottomAndLabelFonts) {
  TForm form;
  form.SetBounds(0, 0, 100, 80);
  TPaintBox box(&form);
  box.SetParent(&form);
  box.SetBounds(5, 5, 30, 20);
  box.SetAlign(alBottom);
  EXPECT_EQ(box.Left(), 0);
  // Bottom alignment keeps the height of 20 and replaces the left, top and width: in a form 80
  // high the box starts at 60.
  EXPECT_EQ(box.Top(), form.Height() - 20);
  EXPECT_EQ(box.Width(), form.Width());
  EXPECT_EQ(box.Height(), 20);
  TLabel label(&form);
  label.SetTextFont(24, true);
  EXPECT_EQ(label.TextPixelHeight(), 24);
  EXPECT_TRUE(label.TextBold());
  EXPECT_EQ(static_cast<int>(mbExtra1), 3);
}

TEST(Pointer, ReadingsAndMovesCanBeScripted) {
  std::vector<TPoint> moves;
  // The recorder receives the coordinates passed to `SetMousePos`, so the test can check the move
  // without reading the real pointer.
  platform::SetMousePosRecorderForTests([&](int32_t x, int32_t y) { moves.push_back({x, y}); });
  platform::SetMousePos(7, 9);
  EXPECT_EQ(moves, (std::vector<TPoint>{{7, 9}}));
  platform::SetMousePosRecorderForTests(nullptr);
  // The replacement both fills the point and reports success. Returning false, as the later one
  // does, makes `CursorPos` return false too.
  platform::SetCursorPosForTests([](TPoint& p) {
    p = TPoint{3, 4};
    return true;
  });
  TPoint p;
  EXPECT_TRUE(platform::CursorPos(p));
  EXPECT_EQ(p, (TPoint{3, 4}));
  platform::SetCursorPosForTests([](TPoint&) { return false; });
  EXPECT_FALSE(platform::CursorPos(p));
  platform::SetCursorPosForTests(nullptr);
}
