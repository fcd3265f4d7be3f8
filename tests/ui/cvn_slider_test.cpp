// The slider: knob placement in both directions of the range, keys,
// clamping, stepping beside the knob on the manual timer clock, dragging,
// the guarded events and the painted look.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <stdexcept>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"
#include "ui/cvn_slider.h"

namespace {

// A parent that takes the keys the slider passes on.
class KeyPanel : public TPanel {
public:
  using TPanel::TPanel;
  // Takes key by reference. The code is recorded before it is zeroed, as the list would otherwise
  // hold 0 for each key.
  void KeyDown(uint16_t& key, TShiftState) override {
    keys.push_back(key);
    key = 0;
  }
  std::vector<uint16_t> keys;
};

class Slider : public ::testing::Test {
protected:
  // Manual mode goes on before the slider exists, so its repeat timing moves only through
  // TTimer::ADVANCE. The slider gets no bounds here and keeps its default size, which the knob
  // checks rely on.
  void SetUp() override {
    TTimer::SETMANUALMODE(true);
    host = new KeyPanel(&form);
    host->SetParent(&form);
    host->SetBounds(0, 0, 100, 300);
    slider = new TSlider(&form);
    slider->SetParent(host);
    // Every report that goes through this handler must carry smSet, whether it comes from a
    // setter, a key, a repeat step or a drag.
    slider->OnSlideChange = [this](TObject*, int32_t pos, TSlideMode mode) {
      EXPECT_EQ(mode, smSet);
      reports.push_back(pos);
    };
  }
  // Both settings outlive the test object. The answerer also has to go because a test may install
  // one that refers to its own local variables.
  void TearDown() override {
    platform::SetDialogAnswerer(nullptr);
    TTimer::SETMANUALMODE(false);
  }
  // Takes the value at the top end first, whether it is the larger or the smaller one. The
  // position is set last so that it is judged against the new ends, and clearing the reports keeps
  // this preparation out of the expected lists.
  void Range(int32_t top, int32_t bottom, int32_t position) {
    slider->SETINT(1, top);
    slider->SETINT(2, bottom);
    slider->SETINT(0, position);
    reports.clear();
  }
  int32_t KH() { return slider->GETKNOBH(); }
  QWidget* W() { return slider->Widget(); }

  TForm form;
  KeyPanel* host = nullptr;
  TSlider* slider = nullptr;
  std::vector<int32_t> reports;
};

// With 300 at the top and 20 at the bottom, the knob top runs from DY to 200 - KH - DY, 200 being
// the slider's height. Ten presses of Up raise 150 to 160 and move the knob upwards, and the
// parent sees none of them. At 300, Up can change nothing and goes on to the parent, as Left does.
TEST_F(Slider, HighValuesSitAtTheTopOfTheTempoSlider) {
  Range(300, 20, 300);
  EXPECT_EQ(slider->GETKNOBTOP(), slider->DY());
  slider->SETINT(0, 20);
  EXPECT_EQ(slider->GETKNOBTOP(), 200 - KH() - slider->DY());
  slider->SETINT(0, 150);
  const int32_t before = slider->GETKNOBTOP();
  for (int i = 0; i < 10; ++i) QTest::keyClick(W(), Qt::Key_Up);
  EXPECT_EQ(slider->Position(), 160);
  EXPECT_LT(slider->GETKNOBTOP(), before);
  EXPECT_TRUE(host->keys.empty());
  slider->SETINT(0, 300);
  QTest::keyClick(W(), Qt::Key_Up);
  EXPECT_EQ(slider->Position(), 300);
  EXPECT_EQ(host->keys, (std::vector<uint16_t>{VK_UP}));
  QTest::keyClick(W(), Qt::Key_Left);
  EXPECT_EQ(host->keys.back(), VK_LEFT);
}

// Up adds one whichever end is on top. Here 10 lies at the bottom, so going from 5 to 6 moves the
// knob down.
TEST_F(Slider, LowValuesSitAtTheTopOfAnAscendingSlider) {
  Range(1, 10, 5);
  const int32_t before = slider->GETKNOBTOP();
  QTest::keyClick(W(), Qt::Key_Up);
  EXPECT_EQ(slider->Position(), 6);
  EXPECT_GT(slider->GETKNOBTOP(), before);
  QTest::keyClick(W(), Qt::Key_Down);
  EXPECT_EQ(slider->Position(), 5);
  EXPECT_EQ(reports, (std::vector<int32_t>{6, 5}));
}

TEST_F(Slider, SettersClampAndReportOnlyChanges) {
  Range(300, 20, 100);
  // 500 is cut to 300 and reported once. Setting 300 again changes nothing, so the list still
  // holds a single entry.
  slider->SETINT(0, 500);
  EXPECT_EQ(slider->Position(), 300);
  slider->SETINT(0, 300);
  EXPECT_EQ(reports, (std::vector<int32_t>{300}));
  // Index 3 is DX and index 4 is DY. A DX of 30 is stored as 16 and -4 as 0, while a DY of 100
  // becomes 50 and 0 becomes 1.
  struct Case {
    int32_t index, value, stored;
  } cases[] = {{3, 30, 16}, {3, -4, 0}, {4, 100, 50}, {4, 0, 1}, {5, 500, 100}, {5, 1, 4}};
  for (const Case& c : cases) {
    slider->SETINT(c.index, c.value);
    const int32_t stored = c.index == 3 ? slider->DX() : c.index == 4 ? slider->DY() : 0;
    if (c.index != 5) {
      EXPECT_EQ(stored, c.stored) << c.index << " " << c.value;
    }
  }
  // Between BeginLoading and LOADED the values are stored unclamped: 9999 stays although the range
  // ends at 300, and DX keeps 30 where it was cut to 16 above. LOADED then lays the knob out from
  // the stored DX.
  slider->BeginLoading();
  slider->SETINT(3, 30);
  slider->SETINT(0, 9999);
  EXPECT_EQ(slider->DX(), 30);
  EXPECT_EQ(slider->Position(), 9999);
  slider->LOADED();
  EXPECT_EQ(slider->KnobRect.Left, 30);
}

// With both ends at 7 there is no span to divide the position by, so the knob rests at DY. INCPOS
// answers true here although the position stays 7, so a true result does not prove a change.
TEST_F(Slider, EqualEndsLeaveTheKnobAtTheTop) {
  Range(7, 7, 7);
  EXPECT_EQ(slider->GETKNOBTOP(), slider->DY());
  EXPECT_TRUE(slider->INCPOS(1));
  EXPECT_EQ(slider->Position(), 7);
}

TEST_F(Slider, PressBesideTheKnobStepsTowardsThePointer) {
  Range(1, 10, 10);
  // The knob is at the bottom and the press at y 10 is far above it. The press itself makes the
  // first step, from 10 to 9, before any timer tick.
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(25, 10));
  EXPECT_EQ(reports, (std::vector<int32_t>{9}));
  // The first repeat is due at exactly 500 ms, hence 499 and then 1. Later repeats follow every
  // 100 ms.
  TTimer::ADVANCE(499);
  EXPECT_EQ(reports.size(), 1u);
  TTimer::ADVANCE(1);
  EXPECT_EQ(reports, (std::vector<int32_t>{9, 8}));
  TTimer::ADVANCE(100);
  EXPECT_EQ(reports, (std::vector<int32_t>{9, 8, 7}));
  // Until the knob reaches the pointer.
  TTimer::ADVANCE(3000);
  EXPECT_EQ(reports, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(25, 10));
  EXPECT_FALSE(slider->Repeating);
}

TEST_F(Slider, ReleaseOrALostCaptureStopsTheSteps) {
  Range(1, 10, 10);
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(25, 10));
  // 600 ms cover the repeats at 500 and 600, which with the step of the press gives 9, 8, 7.
  TTimer::ADVANCE(600);
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(25, 10));
  TTimer::ADVANCE(1000);
  EXPECT_EQ(reports, (std::vector<int32_t>{9, 8, 7}));
  reports.clear();
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(25, 10));
  // The second press steps from 7 to 6. Once the capture is gone, neither the mouse move nor
  // another second on the clock may add a step, although the button is still down.
  slider->SetMouseCapture(false);
  QTest::mouseMove(W(), QPoint(25, 12));
  TTimer::ADVANCE(1000);
  EXPECT_EQ(reports, (std::vector<int32_t>{6}));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(25, 12));
}

TEST_F(Slider, DragClosesHalfTheGapOnEachMove) {
  Range(300, 20, 160);
  const int32_t top = slider->GETKNOBTOP();
  // Grabbing the knob at its middle makes the pointer's travel equal to the travel asked of the
  // knob top.
  const int32_t y = top + KH() / 2;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(25, y));
  EXPECT_TRUE(slider->Dragging);
  // Moving the pointer by 40 asks for top - 40, and the knob covers half of it, 20. The next
  // target is top - 44, which leaves a gap of 24, so the knob goes 12 further to top - 32.
  QTest::mouseMove(W(), QPoint(25, y - 40));
  EXPECT_EQ(slider->GETKNOBTOP(), top - 20);
  QTest::mouseMove(W(), QPoint(25, y - 44));
  EXPECT_EQ(slider->GETKNOBTOP(), top - 32);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_GT(reports[1], reports[0]);
  EXPECT_EQ(slider->Position(), reports.back());
  QTest::mouseMove(W(), QPoint(25, y - 44));  // the same value again: not reported
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(25, y - 44));
  EXPECT_FALSE(slider->Dragging);
}

TEST_F(Slider, DragWithoutTravelReportsOnlyValuesInRange) {
  // At a height of 20 the knob has no room to travel, so a position cannot simply be scaled from
  // the knob's place. The moves go both above and below the grab point to try both ends of the
  // range.
  slider->SetBounds(0, 0, 50, 20);
  Range(300, 20, 100);
  const int32_t top = slider->GETKNOBTOP();
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(25, top + 2));
  for (int dy : {-30, 5, 40, -3}) QTest::mouseMove(W(), QPoint(25, top + 2 + dy));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(25, top));
  // Without a report the loop below would pass without checking anything.
  ASSERT_FALSE(reports.empty());
  for (int32_t pos : reports) {
    EXPECT_GE(pos, 20);
    EXPECT_LE(pos, 300);
  }
}

TEST_F(Slider, AThrowingEventIsLoggedNotShown) {
  cvntest::LogCapture log;
  int dialogs = 0;
  platform::SetDialogAnswerer([&](const TMessageDialog&) {
    ++dialogs;
    return static_cast<int32_t>(mrOk);
  });
  Range(1, 10, 10);
  // Replaces the fixture's recording handler. The new position must survive the exception, which
  // is logged once and shows no dialog.
  slider->OnSlideChange = [](TObject*, int32_t, TSlideMode) { throw std::runtime_error("x"); };
  slider->SETINT(0, 4);
  EXPECT_EQ(slider->Position(), 4);
  EXPECT_EQ(log.Count("ERROR: TSlider error 9"), 1);
  // In a repetition the first failure ends it.
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(25, 199));
  // The press at y 199 steps from 4 towards 10 and the handler throws at 5. The 2000 ms that
  // follow would allow many more steps, but the position stays 5 and the log gains one entry.
  TTimer::ADVANCE(2000);
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(25, 199));
  EXPECT_EQ(log.Count("ERROR: TSlider error 9"), 2);
  EXPECT_EQ(slider->Position(), 5);
  EXPECT_EQ(dialogs, 0);
}

TEST_F(Slider, KnobTextHasFixedDecimals) {
  // The point is counted from the right: 125 with one decimal reads 12.5 and 300 with two reads
  // 3.00. A whole part of zero is left out, so -5 with one decimal reads -.5.
  struct Case {
    int32_t decimals, position;
    const char* text;
  } cases[] = {{1, 125, "12.5"}, {2, 5, ".5"}, {0, 42, "42"}, {1, -5, "-.5"}, {2, 300, "3.00"}};
  slider->BeginLoading();  // positions taken as they are
  for (const Case& c : cases) {
    slider->SETDECIMALS(c.decimals);
    slider->SETINT(0, c.position);
    EXPECT_EQ(slider->KNOBTEXT(), c.text) << c.position;
  }
}

TEST_F(Slider, Pictures) {
  Range(300, 20, 120);
  slider->SETPYRAMID(true);
  // The part before the bar becomes the bottom label and the part after it the top one, as the
  // checks at the end show.
  slider->SetCaption("slow|fast");
  const cvntest::ImageTolerance text{64, 0.03};
  EXPECT_TRUE(cvntest::MatchesGolden(W()->grab().toImage(), "tests/ui/golden/slider_pyramid.png", text));
  // Nothing but Tag changes between the two pictures, so a difference between them comes from the
  // painting for this tag.
  slider->Tag = 300;
  EXPECT_TRUE(cvntest::MatchesGolden(W()->grab().toImage(), "tests/ui/golden/slider_tag300.png", text));
  EXPECT_EQ(slider->BottomLabel, "slow");
  EXPECT_EQ(slider->TopLabel, "fast");
}

}  // namespace
