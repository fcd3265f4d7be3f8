// The painted panel's frames, the speed button's press and release, key
// codes passed on through the parents, the canvas's shapes and the fake key
// state.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <vector>

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"

namespace {

// Qt hands out a pixel as 0xAARRGGBB, while TColor holds red in its lowest byte. The bytes are put
// round and the alpha dropped, so a pure red pixel reads 0x0000FF and a pure blue one 0xFF0000,
// the same order as the colours written in these tests.
TColor At(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  return static_cast<TColor>(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

// Three rings lie one inside the other, each one pixel wide here: the raised outer bevel, the
// border in the panel's own colour, and the lowered inner bevel. On the 20 x 12 panel the inner
// bevel's last pixel is (20 - 1 - 2, 12 - 1 - 2) = (17, 9), and the plain face begins at (3, 3).
TEST(Panel, FramesInsetTheRectangleInTurn) {
  TPanel panel;
  panel.SetBounds(0, 0, 20, 12);
  panel.SetBevelOuter(TPanelBevel::bvRaised);
  panel.SetBorderWidth(1);
  panel.SetBevelInner(TPanelBevel::bvLowered);
  panel.SetParentBackground(false);
  panel.SetColor(0x00FF00);
  const QImage img = panel.Widget()->grab().toImage();
  const TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
  // With equal colours the cases below could not tell a raised bevel from a lowered one, so the
  // test stops here.
  ASSERT_NE(light, dark);
  // A raised bevel is light at the top and left and dark at the bottom and right; a lowered one is
  // the reverse, hence dark at (2, 2) and light at (17, 9).
  struct Case {
    int x, y;
    TColor colour;
  } cases[] = {{0, 0, light},    {0, 10, light},   {19, 0, dark},    {10, 11, dark},
               {1, 1, 0x00FF00}, {18, 10, 0x00FF00}, {2, 2, dark},   {17, 9, light},
               {3, 3, 0x00FF00}, {10, 6, 0x00FF00}};
  for (const Case& c : cases) EXPECT_EQ(At(img, c.x, c.y), c.colour) << c.x << "," << c.y;
}

// A panel of a shown window paints at once on Repaint; Update paints only
// what waits.
TEST(Panel, RepaintPaintsNowAndUpdatePaintsWhatWaits) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 50, 40);
  form.Show();
  // Showing the window causes paints of its own. They have to be over before the count is taken,
  // or they would be added to the ones counted below.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  QCoreApplication::processEvents();
  const int32_t before = panel->PaintCount();
  panel->Repaint();
  EXPECT_EQ(panel->PaintCount(), before + 1);
  // Repaint has left nothing waiting, so this adds no paint. After Invalidate the same call adds
  // one.
  panel->Update();
  EXPECT_EQ(panel->PaintCount(), before + 1);
  panel->Invalidate();
  panel->Update();
  EXPECT_EQ(panel->PaintCount(), before + 2);
}

TEST(Controls, FontSizeGoesToTheWidget) {
  TPanel panel;
  // 0 stands for a size that was not set.
  EXPECT_EQ(panel.FontSize(), 0);
  panel.SetFontSize(17);
  EXPECT_EQ(panel.FontSize(), 17);
  EXPECT_EQ(panel.Widget()->font().pointSize(), 17);
  TControl plain;
  plain.SetFontSize(9);
  EXPECT_EQ(plain.FontSize(), 9);
}

class TAnswering : public TPanel {
public:
  // Answers one code with the value plus one, so 15 gives 16, and all other codes with 0.
  int64_t LMUSERSENT(int64_t code, int64_t value) override { return code == 1123 ? value + 1 : 0; }
};

class TPostedOnly : public TPanel {
public:
  // Packs both arguments into one number, code 3 and value 4 into 3004, which can be told apart
  // while the value stays from 0 to 999.
  void LMUSER(int64_t code, int64_t value) override { got = code * 1000 + value; }
  int64_t got = 0;
};

TEST(Messages, SentMessagesAnswerAtOnce) {
  TAnswering answering;
  EXPECT_EQ(platform::SendUserMessage(&answering, 1123, 15), 16);
  EXPECT_EQ(platform::SendUserMessage(&answering, 7, 15), 0);
  // The base hands a sent message to the posted messages' handler.
  TPostedOnly posted;
  // LMUSER returns nothing, so the answer is 0 and the stored number is the proof that the call
  // arrived. It is read with no event loop in between, which shows that the handler ran inside the
  // call.
  EXPECT_EQ(platform::SendUserMessage(&posted, 3, 4), 0);
  EXPECT_EQ(posted.got, 3004);
  EXPECT_EQ(platform::SendUserMessage(nullptr, 1, 1), 0);
}

TEST(Form, KeyUpWithAndWithoutKeyPreview) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 50, 40);
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  std::vector<uint16_t> keys;
  form.OnKeyUp = [&](TObject* sender, uint16_t& key, TShiftState) {
    // The key goes to the panel's widget, yet the handler is told the form as sender.
    EXPECT_EQ(sender, &form);
    keys.push_back(key);
  };
  panel->Widget()->setFocus();
  QTest::keyRelease(panel->Widget(), Qt::Key_Escape);
  EXPECT_TRUE(keys.empty());  // the panel has the focus
  form.SetKeyPreview(true);
  QTest::keyRelease(panel->Widget(), Qt::Key_Escape);
  QTest::keyRelease(panel->Widget(), Qt::Key_Space);
  // The first Escape is missing from the list because it was released before the preview was
  // switched on.
  EXPECT_EQ(keys, (std::vector<uint16_t>{VK_ESCAPE, VK_SPACE}));
}

// The press takes the mouse capture, which lasts until the release even when the pointer leaves.
// Leaving only lets the button come up, and a release outside is no click.
TEST(SpeedButton, ClicksOnReleaseOverIt) {
  TSpeedButton button;
  button.SetBounds(0, 0, 20, 20);
  int clicks = 0;
  button.OnClick = [&](TObject*) { ++clicks; };
  QWidget* w = button.Widget();
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button.IsDown());
  EXPECT_TRUE(button.MouseCapture());
  // x = 30 lies outside the button, which is 20 wide.
  QTest::mouseMove(w, QPoint(30, 5));
  EXPECT_FALSE(button.IsDown());
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(30, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button.MouseCapture());
  button.SetEnabled(false);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
}

// The 8 x 4 bitmap holds two 4 x 4 pictures side by side, the enabled one with a red square and
// the disabled one with a blue square. Centred on the 10 x 10 button a picture starts at (10 - 4)
// / 2 = 3, so button pixel (4, 4) shows picture pixel (1, 1).
TEST(SpeedButton, ShowsTheDisabledHalfOfTwoGlyphsWithWhiteTransparent) {
  TSpeedButton button;
  button.SetBounds(0, 0, 10, 10);
  button.SetNumGlyphs(2);
  TBitmap& g = button.Glyph();
  g.SetSize(8, 4);
  g.Canvas().Brush.Color = 0xFFFFFF;
  g.Canvas().FillRect(TRect{0, 0, 8, 4});
  g.Canvas().Brush.Color = 0x0000FF;
  // The right and bottom edges are left out, so this fills the pixels 1 and 2 each way. The blue
  // square below stands 4 further right, at the same place within its own half.
  g.Canvas().FillRect(TRect{1, 1, 3, 3});
  g.Canvas().Brush.Color = 0xFF0000;
  g.Canvas().FillRect(TRect{5, 1, 7, 3});
  QImage img = button.Widget()->grab().toImage();
  // The glyph's 4 x 4 picture sits at (3, 3); its white lets the face show.
  EXPECT_EQ(At(img, 4, 4), 0x0000FF);
  EXPECT_EQ(At(img, 3, 3), ColorToRGB(static_cast<TColor>(0x8000000Fu)));
  button.SetEnabled(false);
  img = button.Widget()->grab().toImage();
  EXPECT_EQ(At(img, 4, 4), 0xFF0000);
}

class KeyTaker : public TPanel {
public:
  using TPanel::TPanel;
  // The key is noted before it is set to 0, so a taken key still shows in this panel's list though
  // not in its parent's.
  void KeyDown(uint16_t& key, TShiftState shift) override {
    keys.push_back(key);
    shifts.push_back(shift);
    if (key == VK_DOWN) key = 0;  // taken here; others go further up
    TPanel::KeyDown(key, shift);
  }
  std::vector<uint16_t> keys;
  std::vector<TShiftState> shifts;
};

TEST(Controls, KeysLeftOverGoToTheParents) {
  // Locals are destroyed in reverse order, so the child goes before middle and middle before top,
  // and each parent outlives what hangs on it.
  KeyTaker top, middle;
  TPanel child;
  middle.SetParent(&top);
  child.SetParent(&middle);
  QTest::keyClick(child.Widget(), Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(child.Widget(), Qt::Key_Down);
  QTest::keyClick(child.Widget(), Qt::Key_A);
  EXPECT_EQ(middle.keys, (std::vector<uint16_t>{VK_UP, VK_DOWN, 'A'}));
  EXPECT_EQ(middle.shifts[0], ssShift);
  EXPECT_EQ(top.keys, (std::vector<uint16_t>{VK_UP, 'A'}));
}

TEST(Canvas, RectangleRoundRectAndPolyline) {
  QImage img(12, 12, QImage::Format_ARGB32);
  img.fill(Qt::white);
  TCanvas cv;
  cv.Target = &img;
  cv.Pen.Color = 0x0000FF;
  cv.Brush.Color = 0x00FF00;
  // The right and bottom bounds are left out: the frame runs from pixel 1 to 5 and (6, 6) stays
  // white.
  cv.Rectangle(1, 1, 6, 6);
  EXPECT_EQ(At(img, 1, 1), 0x0000FF);
  EXPECT_EQ(At(img, 5, 5), 0x0000FF);
  EXPECT_EQ(At(img, 3, 3), 0x00FF00);
  EXPECT_EQ(At(img, 6, 6), 0xFFFFFF);
  cv.Brush.Style = bsClear;
  cv.RoundRect(0, 6, 12, 12, 4, 4);
  EXPECT_EQ(At(img, 0, 6), 0xFFFFFF);  // the corner is rounded off
  EXPECT_EQ(At(img, 6, 6), 0x0000FF);
  EXPECT_EQ(At(img, 6, 9), 0xFFFFFF);  // clear brush
  cv.Pen.Color = 0;
  cv.Pen.Width = 3;
  cv.Polyline({{8, 1}, {8, 4}, {11, 4}});
  // (9, 3) lies one pixel off the middle lines x = 8 and y = 4, so it is black only because the
  // pen is 3 wide.
  EXPECT_EQ(At(img, 8, 2), 0);
  EXPECT_EQ(At(img, 9, 3), 0);
}

TEST(Input, FakeKeyState) {
  platform::SetKeyboardModifiersForTests([]() {
    platform::TShiftKeys k;
    k.Ctrl = true;
    return k;
  });
  EXPECT_TRUE(platform::KeyboardModifiers().Ctrl);
  EXPECT_FALSE(platform::KeyboardModifiers().Shift);
  // The fake outlives the test unless it is taken away here, and later tests would see Ctrl held
  // down.
  platform::SetKeyboardModifiersForTests(nullptr);
}

}  // namespace
