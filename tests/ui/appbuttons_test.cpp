// Graphic buttons: toggling in groups, clicks on the press, position codes,
// the glyph layouts and the painted states.
#include "ui/appbuttons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <string>
#include <vector>

#include "foundation/appdebug.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/button_fixture.h"
#include "ui/appcolors.h"

namespace {

using cvntest::CountBars;
using cvntest::Picture;

std::string Golden(const std::string& name) { return "tests/ui/golden/" + name + ".png"; }

// Counts the repaints asked for.
class CountingButton : public TGraphicButton {
public:
  using TGraphicButton::TGraphicButton;
  int repaints = 0;
  // The count comes before the forwarded call, so the button still behaves as usual. Set-up may
  // ask for repaints too, so a test zeroes the counter once its button is ready.
  void Invalidate() override {
    ++repaints;
    TGraphicButton::Invalidate();
  }
};

class GraphicButtons : public ::testing::Test {
protected:
  // Glyph n of the list shows n + 1 bars, so a bar count in a picture tells which glyph was
  // painted. Valid indexes are 0 to 3.
  GraphicButtons() {
    form.SetBounds(0, 0, 300, 200);
    cvntest::MakeBarGlyphs(list, 16, 4);
  }
  // A button on the form with a click counter.
  TGraphicButton* Make(TControl* parent, int32_t group, int* clicks = nullptr) {
    auto* b = CREATEGRAPHICBUTTON(&form, parent, "Go", nullptr, group);
    // The lambda holds only the counter's address, so the counter must live for as long as the
    // button can be clicked.
    if (clicks) b->OnClick = [clicks](TObject*) { ++*clicks; };
    return b;
  }
  static void Press(TGraphicButton& b, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(b.Widget(), button, {}, QPoint(3, 3));
    QTest::mouseRelease(b.Widget(), button, {}, QPoint(3, 3));
  }

  // Members are destroyed from last to first: the form outlives the list and the pointer, and
  // buttons local to a test body are gone before all three.
  TForm form;
  TImageList list;
  cvntest::FakePointer pointer;
};

}  // namespace

TEST_F(GraphicButtons, ANewButtonHasTheTableDefaults) {
  TGraphicButton b;
  EXPECT_EQ(b.Width(), 80);
  EXPECT_EQ(b.Height(), 25);
  // These arrays are indexed by state, in the order disabled, normal, hot, down. A glyph index of
  // -1 gives the state no glyph of its own, and the normal one stands in if it is set.
  EXPECT_EQ(b.ColorBackground, (std::array<TColor, 4>{0xF6F6F6, 0xF0F0F0, 0xC0C0C0, 0xA0A0A0}));
  EXPECT_EQ(b.ColorText, (std::array<TColor, 4>{0xC0C0C0, 0, 0, 0xFFFFFF}));
  EXPECT_EQ(b.GlyphIndex, (std::array<int32_t, 4>{-1, -1, -1, -1}));
  EXPECT_EQ(b.FontSize, 11);
  EXPECT_EQ(b.GlyphPaddingPct, 12);
  EXPECT_EQ(b.DisabledFade, 90);
  EXPECT_EQ(b.AutoFit, gbaNone);
  EXPECT_FALSE(b.Down);
}

TEST_F(GraphicButtons, WithoutAGroupAButtonIsNeverDownAndClicksOnEveryPress) {
  int clicks = 0;
  TGraphicButton* b = Make(&form, 0, &clicks);
  // Group 0 means no group, and there SETDOWN(true) has no effect.
  b->SETDOWN(true);
  EXPECT_FALSE(b->Down);
  QTest::mousePress(b->Widget(), Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicks, 1);  // on the press, any button
  QTest::mouseRelease(b->Widget(), Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicks, 1);
  // A double click: press, release, the second press, release.
  QTest::mousePress(b->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(b->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  // On a widget, mouseDClick sends just the double-click event, so the first press and release are
  // sent by hand. The button has to treat that event as one more press: 1 right click + 2 = 3.
  QTest::mouseDClick(b->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(b->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicks, 3);  // both presses
}

// Presses a group button twice; the first press always puts it down with one click. The second
// does nothing without flags, clicks again and leaves it down with allowDownClick, and clicks and
// lets it up with allowAllUp.
TEST_F(GraphicButtons, ADownGroupButtonAndItsFlags) {
  struct Case {
    bool allowAllUp, allowDownClick;
    // Clicks of the second press alone; the check below subtracts the first one.
    int clicks;
    bool down;
  };
  const std::vector<Case> cases = {
      {false, false, 0, true},
      {false, true, 1, true},
      {true, false, 1, false},
  };
  for (const Case& k : cases) {
    int clicks = 0;
    TGraphicButton* b = Make(&form, 1, &clicks);
    b->SETALLOWALLUP(k.allowAllUp);
    b->SETALLOWDOWNCLICK(k.allowDownClick);
    Press(*b);
    ASSERT_TRUE(b->Down);
    ASSERT_EQ(clicks, 1);
    Press(*b);
    EXPECT_EQ(clicks - 1, k.clicks) << k.allowAllUp << k.allowDownClick;
    EXPECT_EQ(b->Down, k.down) << k.allowAllUp << k.allowDownClick;
    // A button left over from one case would share group 1 on the same form with the next case's
    // button.
    delete b;
  }
}

TEST_F(GraphicButtons, APressReleasesItsGroupOnItsOwnParentOnly) {
  TPanel left(&form), right(&form);
  left.SetParent(&form);
  right.SetParent(&form);
  TGraphicButton* a1 = Make(&left, 1);
  TGraphicButton* a2 = Make(&left, 1);
  TGraphicButton* other = Make(&left, 2);
  TGraphicButton* b1 = Make(&right, 1);
  b1->SETDOWN(true);
  other->SETDOWN(true);
  // a1 has to be down before a2 is pressed, or its being up afterwards would prove nothing. The
  // group number and the parent together decide which buttons release each other.
  a1->SETDOWN(true);
  Press(*a2);
  EXPECT_TRUE(a2->Down);
  EXPECT_FALSE(a1->Down);
  EXPECT_TRUE(other->Down);  // another group
  EXPECT_TRUE(b1->Down);     // another parent
}

// Codes below 1000 are plain offsets, with 0 for centred and negatives counted from the far edge:
// 100 - 10 - 2 = 88. 1000 to 1100 give a percentage of the free space (1050: half of 80 = 40), and
// 2000 upwards puts the centre at a percentage of the total (2025: 25 - 10 = 15). 3000 falls back
// to centred. Half of the extra is taken off at the end: 7 - 2 = 5, 88 - 3 = 85.
TEST_F(GraphicButtons, PositionCodes) {
  struct Case {
    int32_t pos, size, total, extra, expected;
  };
  const std::vector<Case> cases = {
      {0, 20, 100, 0, 40},    {1050, 20, 100, 0, 40}, {2050, 20, 100, 0, 40},
      {-2, 10, 100, 0, 88},   {3000, 20, 100, 0, 40}, {7, 20, 100, 4, 5},
      {1000, 20, 100, 0, 0},  {1100, 20, 100, 0, 80}, {2025, 20, 100, 0, 15},
      {-2, 10, 100, 6, 85},
  };
  for (const Case& k : cases)
    EXPECT_EQ(TGraphicButton::CALCXY(k.pos, k.size, k.total, k.extra), k.expected) << k.pos;
}

TEST_F(GraphicButtons, GlyphRectanglesOfTheLayouts) {
  struct Case {
    TGraphicButtonAutoFit fit;
    int32_t w, h, listW, listH, posX, posY;
    TRect expected;
  };
  // The automatic layouts may enlarge a glyph, keeping its proportions: 32 x 16 becomes 48 x 24 in
  // the fifth case, and 16 x 16 becomes 28 x 28 in the sixth. In the third, y starts at 20 - 20 -
  // 4 = -4; cutting 4 from each side gives (24, 0, 36, 12), and the padding of 4 leaves (28, 4,
  // 32, 8).
  const std::vector<Case> cases = {
      // Centred, no fitting needed: the padding (12 % of (80 + 25) / 2 = 6).
      {gbaNone, 80, 25, 16, 16, 0, 0, {38, 10, 42, 14}},
      // Wider than the control, moved off the left edge, kept in proportion.
      {gbaNone, 30, 30, 40, 20, 0, 0, {3, 8, 27, 22}},
      // Above the top edge: it reaches 0 first, the sides in proportion.
      {gbaNone, 60, 20, 20, 20, 0, -4, {28, 4, 32, 8}},
      {gbaGlyphLeft, 80, 25, 16, 16, 0, 0, {4, 4, 20, 20}},
      {gbaGlyphLeftCentred, 100, 30, 32, 16, 0, 0, {4, 3, 52, 27}},
      {gbaGlyphTop, 60, 50, 16, 16, 0, 0, {16, 6, 44, 34}},
  };
  for (const Case& k : cases) {
    TImageList l;
    l.SetSize(k.listW, k.listH);
    TGraphicButton b(&form);
    b.SetParent(&form);
    b.SetBounds(0, 0, k.w, k.h);
    b.ImageList = &l;
    b.AutoFit = k.fit;
    b.GlyphPositionX = k.posX;
    b.GlyphPositionY = k.posY;
    // The image is dropped, as the rectangle is what counts and it is read after a paint. It is
    // worked out even though every glyph index is still -1.
    Picture(b);
    EXPECT_EQ(b.GlyphRect, k.expected) << k.fit << " " << k.w << "x" << k.h;
  }
}

TEST_F(GraphicButtons, RepaintsOnlyOnAChangedStateOrProperty) {
  CountingButton b(&form);
  b.SetParent(&form);
  Picture(b);
  b.repaints = 0;
  // These four setters pass the values the button already has, and the pointer is not over it, so
  // none may ask for a repaint.
  b.SETMARGIN(0);
  b.SETAUTOFIT(gbaNone);
  b.SETCOLORBACKGROUND(gbsHot, 0xC0C0C0);
  b.SETBOLD(gbsNormal, false);
  b.CHECKOVER();
  EXPECT_EQ(b.repaints, 0);
  b.SETMARGIN(3);
  b.SETGLYPHINDEX(gbsDown, 2);
  EXPECT_EQ(b.repaints, 2);
  // Moving the pointer asks for nothing by itself; CHECKOVER notices the change and requests the
  // repaint. Once the hot state is painted, a further CHECKOVER finds nothing new.
  pointer.Over(b);
  b.CHECKOVER();
  EXPECT_EQ(b.repaints, 3);
  Picture(b);
  EXPECT_EQ(b.State, gbsHot);
  b.CHECKOVER();
  EXPECT_EQ(b.repaints, 3);
}

TEST_F(GraphicButtons, AutoColorAndAutoHeight) {
  TGraphicButton b(&form);
  // The hot background keeps 60 % of the white, 255 × 0.6 = 153 per channel. The disabled text
  // keeps 60 % of the black, which gives 102.
  b.AUTOCOLOR(0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF);
  EXPECT_EQ(b.ColorBackground[gbsDisabled], 0xFFFFFF);
  EXPECT_EQ(b.ColorBackground[gbsHot], MIXCOLORS(0xFFFFFF, 0x000000, 0.6));
  EXPECT_EQ(b.ColorBackground[gbsDown], 0x000000);
  EXPECT_EQ(b.ColorText[gbsDisabled], MIXCOLORS(0x000000, 0xFFFFFF, 0.6));
  EXPECT_EQ(b.ColorText[gbsHot], 0x000000);
  EXPECT_EQ(b.ColorText[gbsDown], 0xFFFFFF);
  std::string measured;
  // The measurer is global and writes to a local by reference, so it must be taken out again
  // before the test returns.
  platform::SetTextMeasurerForTests([&](const std::string&, int32_t, const std::string& s) {
    measured = s;
    return 21;
  });
  b.SetCaption("Play");
  b.AUTOHEIGHT(1.5);  // 31.5: the even neighbour
  EXPECT_EQ(b.Height(), 32);
  b.AUTOHEIGHT(0.5);  // 10.5
  EXPECT_EQ(b.Height(), 10);
  platform::SetTextMeasurerForTests(nullptr);
  // Tall and descending letters are put before the caption, so the measured height does not hang
  // on which letters the caption happens to have.
  EXPECT_EQ(measured, "1qgfIHgPlay");
}

TEST_F(GraphicButtons, TheFourStatesAsPictures) {
  // A new QImage has undefined pixels, so the four pictures must cover it completely: 4 × 25 = 100
  // rows.
  QImage all(80, 100, QImage::Format_ARGB32);
  QPainter painter(&all);
  for (int s = 0; s < 4; ++s) {
    TGraphicButton b(&form);
    b.SetParent(&form);
    b.SetCaption("Tempo");
    b.ImageList = &list;
    b.AutoFit = gbaGlyphLeft;
    b.GlyphIndex[gbsNormal] = 1;
    b.GlyphIndex[gbsDown] = 2;
    b.Bold[gbsDown] = true;
    // Without a group the SETDOWN below would be ignored and the down state never reached.
    b.GroupIndex = 1;
    // The fake pointer is shared by all rounds and would otherwise stay where an earlier one put
    // it.
    pointer.Away();
    if (s == gbsDisabled) b.SetEnabled(false);
    if (s == gbsHot) pointer.Over(b);
    if (s == gbsDown) b.SETDOWN(true);
    const QImage img = Picture(b);
    EXPECT_EQ(b.State, s);
    // Row 12 from x = 4 to 20 crosses the middle of the glyph. The hot state has no glyph of its
    // own and shows the normal one with 2 bars; the disabled one is faded too far for its bars to
    // count.
    EXPECT_EQ(CountBars(img, 12, 4, 20), s == gbsDown ? 3 : s == gbsDisabled ? 0 : 2) << s;
    painter.drawImage(0, 25 * s, img);
  }
  // The painter has to finish before the image is compared.
  painter.end();
  EXPECT_TRUE(cvntest::MatchesGolden(all, Golden("gbutton_states"), cvntest::kTextTolerance));
}

// For a button that a press can let up, hot wins over down while the pointer is on it. With
// AllowAllUp off, the same button shows as down again at the next paint.
TEST_F(GraphicButtons, ADownAllowAllUpButtonUnderThePointerIsHot) {
  TGraphicButton* b = Make(&form, 1);
  b->SETALLOWALLUP(true);
  b->SETDOWN(true);
  pointer.Over(*b);
  const QImage img = Picture(*b);
  EXPECT_EQ(b->State, gbsHot);
  EXPECT_EQ(img.pixel(1, 1), qRgb(0xC0, 0xC0, 0xC0));
  b->SETALLOWALLUP(false);
  Picture(*b);
  EXPECT_EQ(b->State, gbsDown);
}

TEST_F(GraphicButtons, TheEarTrainersPlacement) {
  TImageList big;
  cvntest::MakeBarGlyphs(big, 64, 4, 2);
  TGraphicButton b(&form);
  b.SetParent(&form);
  b.SetBounds(0, 0, 120, 90);
  b.SetCaption("Start");
  b.ImageList = &big;
  b.GlyphIndex[gbsNormal] = 3;
  b.GlyphPositionX = 0;
  b.GlyphPositionY = 2040;
  b.TextPositionX = 0;
  b.TextPositionY = -2;
  // Vertically, 40 % of 90 is 36, so the 64 high glyph spans 4 to 68 and the padding leaves 16 to
  // 56.
  const QImage img = Picture(b);
  // Centred at 40 % of the height, less the padding of 12 on each side.
  EXPECT_EQ(b.GlyphRect, (TRect{40, 16, 80, 56}));
  EXPECT_EQ(CountBars(img, 36, 40, 80), 4);
  EXPECT_TRUE(cvntest::MatchesGolden(img, Golden("gbutton_eartrainer"), cvntest::kTextTolerance));
}

// A disabled button without a disabled glyph borrows the normal one and fades it by DisabledFade:
// 90 % of 255, cut to 229.
TEST_F(GraphicButtons, ADisabledButtonFadesItsGlyphIntoTheBackground) {
  TGraphicButton b(&form);
  b.SetParent(&form);
  b.ImageList = &list;
  b.GlyphIndex[gbsNormal] = 0;
  b.GlyphPaddingPct = 0;  // the glyph at its own size: (32, 4, 48, 20)
  b.SetEnabled(false);
  QImage img = Picture(b);
  EXPECT_EQ(b.GlyphRect, (TRect{32, 4, 48, 20}));
  // Black faded by 229 of 255 towards $F6: 246 × 229 / 256 = 220.
  EXPECT_EQ(img.pixel(35, 10), qRgb(220, 220, 220));
  EXPECT_EQ(img.pixel(1, 1), qRgb(0xF6, 0xF6, 0xF6));
  EXPECT_TRUE(cvntest::MatchesGolden(img, Golden("gbutton_disabled")));
  // A disabled glyph of its own is not faded.
  b.GlyphIndex[gbsDisabled] = 0;
  img = Picture(b);
  EXPECT_EQ(img.pixel(35, 10), qRgb(0, 0, 0));
  // Fully faded: no glyph at all.
  b.GlyphIndex[gbsDisabled] = -1;
  b.DisabledFade = 100;
  img = Picture(b);
  // ASSERT stops at the first wrong pixel instead of reporting up to 2000 of them.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      ASSERT_EQ(img.pixel(x, y), qRgb(0xF6, 0xF6, 0xF6)) << x << "," << y;
}

TEST_F(GraphicButtons, AnEmptyCaptionDrawsNoTextInAnyLayout) {
  for (TGraphicButtonAutoFit fit : {gbaNone, gbaGlyphLeft, gbaGlyphLeftCentred, gbaGlyphTop}) {
    TGraphicButton b(&form);
    b.SetParent(&form);
    b.AutoFit = fit;
    const QImage img = Picture(b);  // no list: no glyph either
    // Each pixel must have the normal background colour, so this also rules out a frame.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        ASSERT_EQ(img.pixel(x, y), qRgb(0xF0, 0xF0, 0xF0)) << fit << " " << x << "," << y;
  }
}

TEST_F(GraphicButtons, CaptionPlacesWithoutAList) {
  // Without a list the automatic layouts place the caption as beside a
  // square glyph.
  for (TGraphicButtonAutoFit fit : {gbaGlyphLeft, gbaGlyphLeftCentred, gbaGlyphTop}) {
    TGraphicButton b(&form);
    b.SetParent(&form);
    b.SetBounds(0, 0, 100, 40);
    b.AutoFit = fit;
    b.SetCaption("Go");
    const QImage img = Picture(b);
    bool text = false;
    // Both loops end at the first pixel that differs from the background; the test asks whether
    // the caption shows, not where.
    for (int y = 0; y < img.height() && !text; ++y)
      for (int x = 0; x < img.width() && !text; ++x) text = img.pixel(x, y) != qRgb(0xF0, 0xF0, 0xF0);
    EXPECT_TRUE(text) << fit;
  }
}

TEST_F(GraphicButtons, BadGlyphsDrawNothing) {
  cvntest::TempDir tmp;
  // With no owner given, the monitor is deleted by hand below, after the buttons are gone and
  // before the log is read.
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  {
    // An index past the list: nothing, one warning per button.
    TGraphicButton b(&form);
    b.SetParent(&form);
    b.ImageList = &list;
    b.GlyphIndex[gbsNormal] = 4;
    Picture(b);
    Picture(b);
    // A list of no size counts as none.
    TImageList flat;
    flat.SetSize(0, 16);
    b.ImageList = &flat;
    b.GlyphIndex[gbsNormal] = 0;
    Picture(b);
    // A button too small for its glyph with the padding.
    TGraphicButton tiny(&form);
    tiny.SetParent(&form);
    tiny.SetBounds(0, 0, 10, 10);
    tiny.ImageList = &list;
    tiny.GlyphIndex[gbsNormal] = 0;
    tiny.GlyphPaddingPct = 50;
    const QImage img = Picture(tiny);
    // The padding is 50 % of 10 = 5 on each side, which leaves an empty rectangle.
    EXPECT_EQ(tiny.GlyphRect, (TRect{5, 5, 5, 5}));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(img.pixel(x, y), qRgb(0xF0, 0xF0, 0xF0));
  }
  delete DebugMonitor;
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  // One line in all: the second paint, the list of no size and the tiny button add no warning.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("WARNING: Graphic button \"\": glyph 4 is not in its image list of 4"),
            std::string::npos)
      << log;
}
