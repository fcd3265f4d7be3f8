// Painted controls over their own widgets, the mouse, alignment inside a
// parent, controls on a form, lines on the canvas and the pointer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"

namespace {

// Records its mouse input and paints a red square on blue.
class Probe : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  std::vector<std::string> log;
  void MouseDown(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
    // An entry is the kind, the button's number, the shift state as a decimal number and the point
    // within the control.
    log.push_back("down " + std::to_string(b) + " " + std::to_string(s) + " " +
                  std::to_string(x) + "," + std::to_string(y));
  }
  void MouseMove(TShiftState s, int32_t x, int32_t y) override {
    log.push_back("move " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseUp(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
    log.push_back("up " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) +
                  "," + std::to_string(y));
  }
  void MouseLeave() override { log.push_back("leave"); }

protected:
  void Paint() override {
    // TColor keeps blue in the high byte and red in the low one, the reverse of QRgb. This is
    // blue, and 0x0000FF below is red.
    Canvas().Brush.Color = 0xFF0000;
    Canvas().FillRect({0, 0, Width(), Height()});
    Canvas().Brush.Color = 0x0000FF;
    Canvas().FillRect({2, 2, 6, 6});
  }
};

// Forces the alpha byte to FF, so that the colours can be compared as full 32-bit values whatever
// format the image has.
QRgb Pixel(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

}  // namespace

TEST(PaintedControls, AGraphicControlPaintsThroughItsCanvasOnTheParent) {
  TForm form;
  form.SetBounds(0, 0, 100, 60);
  Probe probe(&form);
  probe.SetParent(&form);
  probe.SetBounds(10, 20, 30, 12);
  ASSERT_NE(probe.Widget(), nullptr);
  EXPECT_EQ(probe.Widget()->parentWidget(), form.Widget());
  EXPECT_EQ(probe.Widget()->geometry(), QRect(10, 20, 30, 12));
  // QWidget::grab runs the paint without the form being shown.
  const QImage img = probe.Widget()->grab().toImage();
  ASSERT_EQ(img.size(), QSize(30, 12));
  EXPECT_EQ(Pixel(img, 0, 0), 0xFF0000FFu);  // blue ($FF0000 as TColor)
  EXPECT_EQ(Pixel(img, 3, 3), 0xFFFF0000u);  // red
  EXPECT_EQ(probe.Canvas().Target, nullptr);  // only during the paint
  probe.SetVisible(false);
  // The form is not on the screen, so isVisible would be false in any case. isVisibleTo asks
  // whether the control would show if the form did.
  EXPECT_FALSE(probe.Widget()->isVisibleTo(form.Widget()));
}

TEST(PaintedControls, MouseInputWithShiftStateAndTheImplicitCapture) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  Probe probe(&form);
  probe.SetParent(&form);
  probe.SetBounds(10, 10, 40, 20);
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  QWidget* w = probe.Widget();
  QTest::mousePress(w, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 6));
  QTest::mouseMove(w, QPoint(90, 50));  // outside: still ours while pressed
  QTest::mouseRelease(w, Qt::RightButton, Qt::ShiftModifier, QPoint(90, 50));
  // A lower bound: more moves may be reported between the press and the release. The test
  // therefore looks at the first entry, the last one and searches for the move.
  ASSERT_GE(probe.log.size(), 3u);
  // The state of a press already includes the button that went down, here Shift and right.
  EXPECT_EQ(probe.log.front(),
            "down 1 " + std::to_string(ssShift | ssRight) + " 5,6");
  // On release the button is no longer part of the state, so Shift alone remains.
  EXPECT_EQ(probe.log.back(), "up 1 " + std::to_string(ssShift) + " 90,50");
  // The simulated move carries no keyboard modifiers, so its state is the held button without
  // Shift. The point keeps the control's coordinates although it is outside its 40 x 20 pixels.
  EXPECT_NE(std::find(probe.log.begin(), probe.log.end(),
                      "move " + std::to_string(ssRight) + " 90,50"),
            probe.log.end());
  probe.log.clear();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
  EXPECT_EQ(probe.log, std::vector<std::string>{"leave"});
  // A disabled control takes no input.
  probe.SetEnabled(false);
  // Cleared after the disabling, so whatever that may have logged does not count and the press
  // alone is judged.
  probe.log.clear();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_TRUE(probe.log.empty());
  form.Hide();
}

TEST(PaintedControls, ACustomControlPaintsAndTakesTheMouse) {
  TForm form;
  form.SetBounds(0, 0, 100, 60);
  TCustomControl c(&form);
  int downs = 0;
  c.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    EXPECT_EQ(x, 3);
    ++downs;
  };
  c.OnPaint = [&](TObject*) {
    c.Canvas().Brush.Color = 0x00FF00;
    c.Canvas().FillRect({0, 0, c.Width(), c.Height()});
  };
  c.SetParent(&form);
  c.SetBounds(5, 5, 8, 8);
  EXPECT_EQ(c.Widget()->parentWidget(), form.Widget());
  EXPECT_EQ(Pixel(c.Widget()->grab().toImage(), 4, 4), 0xFF00FF00u);
  QTest::mousePress(c.Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(downs, 1);
  // Losing the keyboard focus reaches DoExit and OnExit.
  int exits = 0;
  c.OnExit = [&](TObject* sender) {
    EXPECT_EQ(sender, &c);
    ++exits;
  };
  // The event is sent by hand because the form is not shown and the control does not hold the real
  // focus.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(c.Widget(), &out);
  EXPECT_EQ(exits, 1);
}

TEST(PaintedControls, AlignedControlsShareTheParentInOrder) {
  // Declared before its children and so destroyed after them.
  TPanel parent;
  parent.SetBounds(0, 0, 300, 100);
  TPanel top(&parent), right(&parent), right2(&parent), client(&parent);
  // The order of this loop is the order of alignment: right gets the edge before right2.
  for (TPanel* p : {&top, &right, &right2, &client}) p->SetParent(&parent);
  top.SetHeight(20);
  top.SetAlign(alTop);
  right.SetWidth(30);
  // The spacing lies outside the control's own 30 pixels: 2 at the right puts it at 268 to 298,
  // and 2 and 4 turn the free height of 20 to 100 into 22 to 96.
  right.SetBorderSpacing({.Top = 2, .Right = 2, .Bottom = 4});
  right.SetAlign(alRight);
  right2.SetWidth(10);
  right2.SetAlign(alRight);
  client.SetAlign(alClient);
  EXPECT_EQ(top.BoundsRect(), (TRect{0, 0, 300, 20}));
  EXPECT_EQ(right.BoundsRect(), (TRect{268, 22, 298, 96}));
  EXPECT_EQ(right2.BoundsRect(), (TRect{258, 20, 268, 100}));
  // The client ends where right2 begins: 300 - 2 - 30 - 10 = 258.
  EXPECT_EQ(client.BoundsRect(), (TRect{0, 20, 258, 100}));
  // The parent's new size places them again; the own width stays.
  parent.SetBounds(0, 0, 200, 60);
  // The same sum from the new width: 200 - 2 = 198 and 198 - 30 = 168, with the bottom at 60 - 4 =
  // 56.
  EXPECT_EQ(right.BoundsRect(), (TRect{168, 22, 198, 56}));
  EXPECT_EQ(client.BoundsRect(), (TRect{0, 20, 158, 60}));
  // An aligned control asks for a width; the parent places it.
  right.SetBounds(0, 0, 40, 5);
  EXPECT_EQ(right.BoundsRect(), (TRect{158, 22, 198, 56}));
  EXPECT_EQ(client.BoundsRect(), (TRect{0, 20, 148, 60}));
  // A hidden one takes no room.
  right2.SetVisible(false);
  // The 10 pixels of right2 go back to the client, 148 + 10 = 158, although right2 itself lies
  // between it and the edge.
  EXPECT_EQ(client.BoundsRect(), (TRect{0, 20, 158, 60}));
}

TEST(PaintedControls, AResizeHandlerMayChangeAnAlignedControl) {
  TForm form;
  form.SetBounds(0, 0, 400, 30);
  TGraphicControl square(&form);
  int resized = 0;
  square.OnResize = [&](TObject*) {
    ++resized;
    // The handler changes the width while the control is being placed, so placing has to cope with
    // being called again from within. It settles once the width equals the parent's height: 30
    // gives 370 to 400, and 50 gives 450 to 500.
    square.SetWidth(square.Parent()->Height());  // keeps it square with the parent
  };
  square.SetParent(&form);
  square.SetAlign(alRight);
  EXPECT_EQ(square.BoundsRect(), (TRect{370, 0, 400, 30}));
  form.SetBounds(0, 0, 500, 50);
  EXPECT_EQ(square.BoundsRect(), (TRect{450, 0, 500, 50}));
  // How often the handler runs depends on the passes needed, so the test asks just that it ran.
  EXPECT_GT(resized, 0);
  // The widget must end at the final bounds and not at those from before the handler's change.
  EXPECT_EQ(square.Widget()->geometry(), QRect(450, 0, 50, 50));
}

TEST(PaintedControls, AFormHoldsItsControlsAndTheyOutliveIt) {
  // On the heap, so that the form can be freed while the two controls, which have no owner, live
  // on.
  auto* form = new TForm;
  TPanel panel;
  TGraphicControl graphic;
  panel.SetParent(form);
  graphic.SetParent(form);
  EXPECT_EQ(panel.Widget()->parentWidget(), form->Widget());
  EXPECT_EQ(form->ChildControls(), (std::vector<TControl*>{&panel, &graphic}));
  // The last child is the front one, so raising the panel moves it to the end of the list.
  panel.BringToFront();
  EXPECT_EQ(form->ChildControls(), (std::vector<TControl*>{&graphic, &panel}));
  delete form;
  EXPECT_EQ(panel.Parent(), nullptr);
  // A widget still attached would be deleted by Qt together with the form's widget, leaving the
  // control with a dangling pointer.
  EXPECT_EQ(panel.Widget()->parentWidget(), nullptr);
  EXPECT_EQ(graphic.Widget()->parentWidget(), nullptr);
}

TEST(PaintedControls, ClientAndScreenPointsAndTheHint) {
  TForm form;
  form.SetBounds(100, 50, 200, 100);
  TPanel panel(&form);
  panel.SetParent(&form);
  panel.SetBounds(20, 10, 50, 50);
  TGraphicControl g(&panel);
  g.SetParent(&panel);
  g.SetBounds(5, 6, 10, 10);
  const TPoint s = g.ClientToScreen({1, 2});
  const TPoint f = form.ClientToScreen({0, 0});
  // Taking the form's origin away makes the result independent of where the window stands: 20 + 5
  // + 1 = 26 and 10 + 6 + 2 = 18.
  EXPECT_EQ((TPoint{s.X - f.X, s.Y - f.Y}), (TPoint{26, 18}));
  EXPECT_EQ(g.ScreenToClient(s), (TPoint{1, 2}));
  TControl plain;  // no widget: through the parent
  plain.SetParent(&panel);
  plain.SetBounds(3, 4, 1, 1);
  EXPECT_EQ(plain.ClientToScreen({0, 0}), panel.ClientToScreen({3, 4}));
  g.SetHint("Tip");
  // The text alone is not enough; it reaches the widget once showing hints is turned on.
  EXPECT_TRUE(g.Widget()->toolTip().isEmpty());
  g.SetShowHint(true);
  EXPECT_EQ(g.Widget()->toolTip().toStdString(), "Tip");
}

TEST(PaintedControls, PolylineDrawsEveryPixelWithBothEnds) {
  TBitmap b;
  b.SetSize(6, 5);
  TCanvas& c = b.Canvas();
  c.Brush.Color = 0xFFFFFF;
  c.FillRect({0, 0, 6, 5});
  c.Pen.Color = 0x0000FF;
  // The line starts and ends at x = 6, one past the last column of a bitmap 6 wide. The part
  // outside is cut off and columns 0 to 5 are still filled, the corners included.
  c.Polyline({{6, 0}, {0, 0}, {0, 4}, {6, 4}});
  std::string rows;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) rows += c.GetPixel(x, y) == 0x0000FF ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows, "######\n#.....\n#.....\n#.....\n######\n");
}

TEST(PaintedControls, CursorPosFollowsTheFake) {
  platform::SetCursorPosForTests([](TPoint& p) {
    p = {7, 8};
    return true;
  });
  TPoint p;
  EXPECT_TRUE(platform::CursorPos(p));
  EXPECT_EQ(p, (TPoint{7, 8}));
  // A fake that fails must come through as a failure, not as the point of the earlier one.
  platform::SetCursorPosForTests([](TPoint&) { return false; });
  EXPECT_FALSE(platform::CursorPos(p));
  // The fake is shared by the whole process, so null puts the real pointer back for later tests as
  // well as for the next line.
  platform::SetCursorPosForTests(nullptr);
  EXPECT_TRUE(platform::CursorPos(p));  // the offscreen window system has a pointer
}
