// The volume knob: its layout, painting, value rules and dragging; the radius
// line's arrays.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <vector>

#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"
#include "ui/cvn_volumeknob.h"

namespace {

// A knob as the training pages make it, 50 x 56, on a coloured panel.
struct PageKnob {
  // Members are destroyed in reverse order, so the knob goes before the panel that is its parent.
  // Keep this declaration order.
  TPanel panel;
  TVolumeKnob knob;
  PageKnob() {
    panel.SetBounds(0, 0, 200, 100);
    // Colours hold red in the lowest byte: 0xF0E8E0 is red E0, green E8, blue F0, which the pixel
    // checks below spell qRgb(0xE0, 0xE8, 0xF0).
    panel.SetColor(0xF0E8E0);
    knob.SetParent(&panel);
    knob.SetBounds(10, 20, 50, 56);
    knob.SetColor(clNone);
    knob.SetMarginPercent(4);
    knob.SetLabelHeightPercent(25);
    knob.SetColor1(0xE0E0E0);
    knob.SetColorBorder(0x404040);
  }
  QImage Picture() {
    // QImage leaves new pixels uninitialised, so the background checks rely on PaintTo filling the
    // whole picture.
    QImage picture(knob.Width(), knob.Height(), QImage::Format_ARGB32);
    knob.PaintTo(picture);
    return picture;
  }
};

// Records where the pointer was sent.
struct MouseRecorder {
  std::vector<TPoint> moves;
  MouseRecorder() {
    platform::SetMousePosRecorderForTests([this](int32_t x, int32_t y) { moves.push_back({x, y}); });
  }
  // The recorder is global and holds this object's address, so it must be removed before the
  // object goes.
  ~MouseRecorder() { platform::SetMousePosRecorderForTests(nullptr); }
};

QPoint Q(int x, int y) { return QPoint(x, y); }

}  // namespace

// Later tests build on these defaults: drags start from 70, and a Radius2 of 0 keeps sideways
// dragging off.
TEST(VolumeKnob, DefaultsAfterCreate) {
  TVolumeKnob k;
  EXPECT_EQ(k.Position1(), 70);
  EXPECT_EQ(k.Min1(), 0);
  EXPECT_EQ(k.Max1(), 100);
  EXPECT_EQ(k.Position2(), 0);
  EXPECT_EQ(k.Min2(), -100);
  EXPECT_EQ(k.Max2(), 100);
  EXPECT_EQ(k.Radius1(), 16);
  EXPECT_EQ(k.Radius2(), 0);
  EXPECT_EQ(k.Color(), 0xFFFFFF);
  EXPECT_EQ(k.Color1(), 0x00FFFF);
  EXPECT_EQ(k.ColorBorder(), 0x000000);
  EXPECT_EQ(k.LabelHeightPercent(), 30);
  EXPECT_EQ(k.MarginPercent(), 5);
  EXPECT_EQ(k.Width(), 36);
  EXPECT_EQ(k.Height(), 38);
  EXPECT_EQ(k.Cursor(), crHandPoint);
}

TEST(VolumeKnob, LayoutOfThePagesKnob) {
  PageKnob p;
  p.knob.SetPosition1(0);
  const TKnobLayout k = p.knob.LAYOUT();
  EXPECT_EQ(k.M, 2);
  // 25 percent of the height 56 is 14, so the label box starts at 56 - 14 = 42.
  EXPECT_EQ(k.L, (TRect{2, 42, 48, 55}));
  EXPECT_EQ(k.K, (TRect{5, 2, 44, 41}));
  EXPECT_EQ(k.C, (TPoint{24, 21}));
  EXPECT_EQ(k.r, 19);
  // (20.5, 24) to (11.5, 33.5) in half pixels.
  EXPECT_EQ(k.S, (TPoint{41, 48}));
  EXPECT_EQ(k.P, (TPoint{23, 67}));
}

TEST(VolumeKnob, IndicatorEndsAcrossTheArc) {
  PageKnob p;
  struct Case {
    int32_t position;
    TPoint p;
  };
  // Half of the maximum points straight up, the maximum to the lower right.
  for (const Case& c : {Case{50, {48, 6}}, Case{100, {73, 67}}}) {
    p.knob.SetPosition1(c.position);
    // The centre (24, 21) is (48, 42) in half pixels. The ends lie at (-25, +25) from it for 0,
    // (0, -36) for 50 and (+25, +25) for 100: an arc of 270 degrees, open at the bottom.
    EXPECT_EQ(p.knob.LAYOUT().P, c.p) << c.position;
  }
}

TEST(VolumeKnob, PaintedAtZeroHalfAndFull) {
  PageKnob p;
  p.knob.SetCaption("Bass");
  // Anti-aliased text: a few pixels may differ with the font's rendering.
  const cvntest::ImageTolerance text{48, 0.02};
  for (int32_t position : {0, 50, 100}) {
    p.knob.SetPosition1(position);
    const QImage picture = p.Picture();
    EXPECT_TRUE(cvntest::MatchesGolden(
        picture, "tests/ui/golden/volumeknob_" + std::to_string(position) + ".png", text))
        << position;
    // The parent's colour shows for the colour none.
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0xE0, 0xE8, 0xF0));
  }
}

TEST(VolumeKnob, ZeroMaximumRestsAtTheStartWithOneWarning) {
  cvntest::LogCapture log;
  PageKnob p;
  p.knob.SetPosition1(0);
  const TPoint atStart = p.knob.LAYOUT().P;
  // With both bounds 0 there is no share of the maximum to turn into an angle. The position is
  // already 0, so the end must stay where it was.
  p.knob.SetMax1(0);
  p.knob.SetMin1(0);
  EXPECT_EQ(p.knob.LAYOUT().P, atStart);
  // Painting twice after the LAYOUT call shows that the warning comes once, not with each use of
  // the layout.
  p.Picture();
  p.Picture();
  EXPECT_EQ(log.Count("WARNING: "), 1);
}

TEST(VolumeKnob, PositionIsClampedAndAnnouncedOnChange) {
  TVolumeKnob k;
  int changes = 0;
  k.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &k);
    ++changes;
  };
  const int32_t before = k.Invalidations();
  k.SetPosition1(150);
  EXPECT_EQ(k.Position1(), 100);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(k.Invalidations(), before + 1);
  // Setting the value it already has stays silent, so a handler that writes the same value back
  // does not call itself again.
  k.SetPosition1(100);
  EXPECT_EQ(changes, 1);

  k.SetPosition1(20);
  // The range is 100 to 100 until the next line makes it 50 to 100. Had the 20 been raised to 100
  // here, it would stay 100; the expected 50 shows that it is still 20 when the second bound
  // arrives.
  k.SetMin1(100);
  k.SetMax1(50);
  EXPECT_EQ(k.Position1(), 50);  // either bound may be the larger

  k.SetPosition2(-500);
  EXPECT_EQ(k.Position2(), -100);
}

TEST(VolumeKnob, DragUpRaisesTheValueAndReturnsThePointer) {
  MouseRecorder mouse;
  TForm form;
  form.SetBounds(100, 200, 300, 200);
  TVolumeKnob k;
  k.SetParent(&form);
  k.SetBounds(10, 20, 50, 56);
  QWidget* w = k.Widget();
  ASSERT_NE(w, nullptr);

  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, Q(25, 30));
  EXPECT_TRUE(k.Dragging());
  EXPECT_EQ(platform::ScreenCursor(), crSizeNS);
  // 10 pixels up at the default scale add 10 to the starting 70.
  QTest::mouseMove(w, Q(25, 20));
  EXPECT_EQ(k.Position1(), 80);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, Q(25, 20));
  EXPECT_FALSE(k.Dragging());
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
  ASSERT_EQ(mouse.moves.size(), 1u);
  // The pointer goes to the middle of the knob, (25, 28) in a 50 x 56 box, not to the pressed
  // point (25, 30): form, knob and middle add up to (135, 248).
  EXPECT_EQ(mouse.moves[0], (TPoint{100 + 10 + 25, 200 + 20 + 28}));
}

TEST(VolumeKnob, ShiftDragsSidewaysOnlyWithASecondRadius) {
  MouseRecorder mouse;
  TForm form;
  TVolumeKnob k;
  k.SetParent(&form);
  k.SetBounds(0, 0, 50, 56);
  QWidget* w = k.Widget();
  ASSERT_NE(w, nullptr);

  // Radius2 0: Shift drags Position1 up and down as ever.
  QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, Q(25, 30));
  EXPECT_EQ(platform::ScreenCursor(), crSizeNS);
  // 5 pixels up give 70 + 5 = 75; the 10 pixels to the right count for nothing.
  QTest::mouseMove(w, Q(35, 25));
  EXPECT_EQ(k.Position1(), 75);
  EXPECT_EQ(k.Position2(), 0);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::ShiftModifier, Q(35, 25));

  k.SetRadius2(20);
  k.ScaleX = 2.0;
  QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, Q(25, 30));
  EXPECT_EQ(platform::ScreenCursor(), crSizeWE);
  // 10 pixels right times ScaleX 2 give 20. The 20 pixels upward are ignored, so Position1 keeps
  // its 75.
  QTest::mouseMove(w, Q(35, 10));
  EXPECT_EQ(k.Position2(), 20);
  EXPECT_EQ(k.Position1(), 75);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::ShiftModifier, Q(35, 10));
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
}

TEST(VolumeKnob, DisabledKnobIgnoresPresses) {
  TForm form;
  TVolumeKnob k;
  k.SetParent(&form);
  k.SetBounds(0, 0, 50, 56);
  k.SETENABLED(false);
  EXPECT_EQ(k.Cursor(), crDefault);
  // The direct call tests the knob's own handler; the press after it takes the way through the Qt
  // widget.
  k.MouseDown(mbLeft, ssLeft, 25, 30);
  QTest::mousePress(k.Widget(), Qt::LeftButton, Qt::NoModifier, Q(25, 30));
  EXPECT_FALSE(k.Dragging());
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
  k.SETENABLED(true);
  EXPECT_EQ(k.Cursor(), crHandPoint);
}

TEST(VolumeKnob, FreedWhileDraggingRestoresTheScreenCursor) {
  auto* k = new TVolumeKnob;
  k->MouseDown(mbLeft, ssLeft, 10, 10);
  EXPECT_EQ(platform::ScreenCursor(), crSizeNS);
  // No release ever comes, so the destructor has to end the drag. The screen cursor is global and
  // would otherwise stay changed for the tests that follow.
  delete k;
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
}

TEST(VolumeKnob, CaptionIsFittedAndCutAtItsEnd) {
  // Text 1 pixel higher than its size; 7 pixels per character.
  platform::SetTextMeasurerForTests([](const std::string&, int32_t size, const std::string&) {
    return size + 1;
  });
  platform::SetTextWidthMeasurerForTests(
      [](const std::string&, int32_t, const std::string& text) {
        // Counts wide characters rather than UTF-8 bytes, so an accented letter is also 7 pixels
        // wide.
        return static_cast<int32_t>(UTF8TOWIDE(text).size()) * 7;
      });
  TVolumeKnob k;
  k.SetCaption("Metronome");  // 63 pixels
  int32_t size = 0;
  std::string text;
  // The box is 46 x 13. Size 12 is 13 pixels high and just fits; six characters take 42 pixels,
  // and a seventh would make 49.
  k.FITCAPTION(TRect{2, 42, 48, 55}, size, text);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(text, "Metron");
  // Never below 6.
  k.FITCAPTION(TRect{0, 0, 100, 3}, size, text);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(text, "Metronome");
  // The measurers are global, so both are reset here. An ASSERT that fails above would return
  // early and leave them in place.
  platform::SetTextMeasurerForTests(nullptr);
  platform::SetTextWidthMeasurerForTests(nullptr);
}

TEST(VolumeKnob, EmptyCaptionDrawsNothing) {
  PageKnob p;
  const QImage picture = p.Picture();
  // The ring's box ends at 41 and the label box is (2, 42, 48, 55), so the scan covers rows 42 to
  // 54 and columns 2 to 47.
  const TKnobLayout k = p.knob.LAYOUT();
  // Below the ring, the caption box holds the background only.
  for (int y = k.K.Bottom + 1; y < k.L.Bottom; ++y)
    for (int x = k.L.Left; x < k.L.Right; ++x)
      ASSERT_EQ(picture.pixel(x, y), qRgb(0xE0, 0xE8, 0xF0)) << x << "," << y;
}

TEST(RadiusLine, ArraysFromTheBuiltInProfiles) {
  ASSERT_NE(RADIUSLINE, nullptr);
  const TRadiusLine& r = *RADIUSLINE;
  EXPECT_EQ(r.SampleCount, 17);
  EXPECT_TRUE(r.Items.empty());
  ASSERT_EQ(r.ColorProfile1.size(), 51u);
  ASSERT_EQ(r.CoverageProfile1.size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.Coverage1[i], 1.0) << i;
  // Where char is signed, byte 255 would read as -1 and give slightly more than 1, so the 0.0 also
  // shows that the bytes are taken as unsigned.
  EXPECT_EQ(r.Coverage1[16], 0.0);  // byte 255
  EXPECT_EQ(r.Coverage1[17], 0.0);  // after the last sample
  EXPECT_EQ(r.Coverage2[15], 1.0);
  // The fifteenth triple tells the profiles apart.
  EXPECT_EQ(r.Colors1[14 * 3], 0xF3);
  EXPECT_EQ(r.Colors2[14 * 3], 0x46);
  EXPECT_EQ(r.Colors1[12 * 3], 0xE3);
  EXPECT_EQ(r.Colors2[13 * 3 + 2], 0xB4);
  EXPECT_EQ(r.Colors1[50], 0xFF);
  EXPECT_EQ(r.Colors1[51], 0);

  // Any other coverage byte b gives 1 - b / 255.
  TRadiusLine own;
  own.CoverageProfile1[3] = static_cast<char>(51);
  // Coverage1 is worked out from the profile, so a changed profile byte counts only after this
  // call: 1 - 51 / 255 = 0.8.
  own.INITARRAYS();
  EXPECT_DOUBLE_EQ(own.Coverage1[3], 0.8);
}
