/*
 * Checks the tempo curve data that drives repeated playing of a section. A run is started, stepped
 * once per repetition and stopped by its caller; each step advances the loop count and, when a
 * point has had its loops, the point. The same object also has a plain mode with one tempo, an
 * optional loop limit and a listener for tempo changes. The tests follow point and loop through
 * both modes, count the change events, and check the time estimates and the answers for input out
 * of range.
 */
#include "audio/appspeedcurve.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/gui/gui_winctrls.h"

namespace {

// A curve as the editor leaves it: 18 tempi, points 0..16 at 100 + 10 x point.
struct Curve : ::testing::Test {
  TSpeedCurveData data;
  int changes = 0;

  void SetUp() override {
    data.Tempi.assign(18, 0);
    // Gives point 2 tempo 120 and point 16 tempo 260. The last entry, index 17, stays 0.
    for (int p = 0; p <= 16; ++p) data.Tempi[p] = 100 + 10 * p;
    data.UseCurve = true;
    data.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &data);
      ++changes;
    };
  }

  // The points a run plays, one per repetition, until RT_GONEXT refuses
  // (at most limit repetitions).
  std::vector<int> run(int limit = 100) {
    std::vector<int> points;
    // Forced, so the helper also works while an earlier run is still active.
    EXPECT_TRUE(data.RT_START(true, nullptr));
    points.push_back(data.RtPoint);
    while (static_cast<int>(points.size()) < limit && data.RT_GONEXT()) points.push_back(data.RtPoint);
    return points;
  }
};

TEST_F(Curve, RunPlaysEveryPointItsLoopsAndStops) {
  data.BeginPoint = 2;
  data.EndPoint = 4;
  data.LoopsPerPoint = 3;
  // Three points of three loops make nine repetitions, that is the start and eight steps.
  EXPECT_EQ(run(), (std::vector<int>{2, 2, 2, 3, 3, 3, 4, 4, 4}));
  EXPECT_FALSE(data.RT_CANNEXT());
  EXPECT_TRUE(data.RtRunning);  // the player stops the run
  EXPECT_EQ(data.RT_MM(), 140);
  EXPECT_EQ(changes, 1 + 8);  // the start and every step
}

TEST_F(Curve, HoldKeepsThePointAndNeverEnds) {
  data.BeginPoint = 2;
  data.EndPoint = 4;
  data.LoopsPerPoint = 1;
  data.Hold = true;
  // With Hold set a step is always granted and the point stays, so only the limit of 20 ends the
  // helper's loop.
  EXPECT_EQ(run(20), std::vector<int>(20, 2));
  data.Hold = false;
  ASSERT_TRUE(data.RT_GONEXT());
  ASSERT_TRUE(data.RT_GONEXT());
  ASSERT_EQ(data.RtPoint, 4);
  EXPECT_FALSE(data.RT_CANNEXT());  // the end point's last loop
  data.Hold = true;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(data.RT_GONEXT());
  EXPECT_EQ(data.RtPoint, 4);
}

TEST_F(Curve, StartDuringARunOnlyWhenForced) {
  data.BeginPoint = 1;
  data.EndPoint = 5;
  data.LoopsPerPoint = 2;
  ASSERT_TRUE(data.RT_START(false, nullptr));
  data.RT_GONEXT();
  data.RT_GONEXT();
  data.RT_GONEXT();
  // From point 1, loop 0, the three steps lead to 1/1, 2/0 and 2/1.
  ASSERT_EQ(std::make_pair(data.RtPoint, data.RtLoop), std::make_pair(2, 1));
  const int before = changes;
  EXPECT_FALSE(data.RT_START(false, nullptr));
  EXPECT_EQ(std::make_pair(data.RtPoint, data.RtLoop), std::make_pair(2, 1));
  EXPECT_EQ(changes, before);
  EXPECT_TRUE(data.RT_START(true, nullptr));
  EXPECT_EQ(std::make_pair(data.RtPoint, data.RtLoop), std::make_pair(1, 0));
}

TEST_F(Curve, StopWhenIdleAnswersFalseSilently) {
  EXPECT_FALSE(data.RT_STOP());
  EXPECT_EQ(changes, 0);
  data.RT_START(true, nullptr);
  EXPECT_TRUE(data.RT_STOP());
  // One event for the start and one for the stop that had a run to end; the refused stop above
  // adds none.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(std::make_pair(data.RtPoint, data.RtLoop), std::make_pair(0, 0));
  EXPECT_FALSE(data.RT_GONEXT());
}

TEST_F(Curve, SingleRepetitionCannotGoOn) {
  data.BeginPoint = data.EndPoint = 5;
  data.LoopsPerPoint = 1;
  data.RT_START(true, nullptr);
  EXPECT_FALSE(data.RT_CANNEXT());
}

TEST_F(Curve, PlainModeLimit) {
  data.UseCurve = false;
  data.PlainMM = 90;
  data.PlainLoopLimit = 1;
  data.RT_START(true, nullptr);
  EXPECT_FALSE(data.RT_CANNEXT());
  EXPECT_EQ(data.RT_MM(), 90);
  // A limit of 0 means no limit, while the 1 above allowed no second repetition.
  data.PlainLoopLimit = 0;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(data.RT_GONEXT());
  EXPECT_EQ(data.RtLoop, 50);
  EXPECT_EQ(changes, 1);  // plain steps signal nothing
}

TEST_F(Curve, PlainTempoListenerOnlyInAPlainRun) {
  int heard = 0;
  const TNotifyEvent listener = [&](TObject* sender) {
    EXPECT_EQ(sender, &data);
    ++heard;
  };
  data.RT_START(true, listener);  // curve run: not kept
  data.PLAINMMCHANGED(70);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(data.PlainMM, 70);
  data.UseCurve = false;
  data.RT_START(true, listener);
  data.PLAINMMCHANGED(75);
  EXPECT_EQ(heard, 1);
  data.RT_STOP();  // clears it
  data.RT_START(true, nullptr);
  data.PLAINMMCHANGED(80);
  EXPECT_EQ(heard, 1);
}

TEST_F(Curve, HoldOrLoopText) {
  data.LoopsPerPoint = 4;
  data.SETACTIVELOOP(2);
  EXPECT_EQ(data.GETHOLDORLOOPTEXT(), "");  // no curve run yet
  data.RT_START(true, nullptr);
  // The loop set before the start is still there afterwards, so the text is the active loop over
  // the loops per point.
  EXPECT_EQ(data.GETHOLDORLOOPTEXT(), "2/4");
  data.LoopsPerPoint = 1;
  // With a single loop per point there is nothing to count, so the text is empty.
  EXPECT_EQ(data.GETHOLDORLOOPTEXT(), "");
  data.Hold = true;
  EXPECT_EQ(data.GETHOLDORLOOPTEXT(), "HOLD");
  data.UseCurve = false;
  data.LoopsPerPoint = 4;
  data.RT_START(true, nullptr);
  EXPECT_EQ(data.GETHOLDORLOOPTEXT(), "HOLD");
  data.Hold = false;
  EXPECT_EQ(data.GETHOLDORLOOPTEXT(), "");
}

// The estimate adds up length x 100 / tempo for every repetition, and cuts to whole seconds only
// at the end: 30 + 37.5 = 67.5 gives 67. A tempo of 9 or a bad point range gives 0 for the whole
// estimate.
TEST_F(Curve, EstimatedSeconds) {
  data.Tempi[0] = data.Tempi[1] = 100;
  data.BeginPoint = 0;
  data.EndPoint = 1;
  data.LoopsPerPoint = 1;
  EXPECT_EQ(data.AUDIOESTSEC(10000), 20);
  data.LoopsPerPoint = 0;  // counts as 1
  EXPECT_EQ(data.AUDIOESTSEC(10000), 20);
  data.LoopsPerPoint = 3;
  data.Tempi[1] = 80;  // 3 x 10 s + 3 x 12.5 s
  EXPECT_EQ(data.AUDIOESTSEC(10000), 67);
  data.Tempi[1] = 9;
  EXPECT_EQ(data.AUDIOESTSEC(10000), 0);
  data.Tempi[1] = 100;
  data.BeginPoint = 3;  // end below begin
  EXPECT_EQ(data.AUDIOESTSEC(10000), 0);
  data.BeginPoint = 0;
  data.EndPoint = 18;  // outside the array
  EXPECT_EQ(data.AUDIOESTSEC(10000), 0);

  data.UseCurve = false;
  data.PlainMM = 9;
  EXPECT_EQ(data.AUDIOESTSEC(10000), 0);
  data.PlainMM = 80;
  EXPECT_EQ(data.AUDIOESTSEC(10000), 12);
  data.PlainLoopLimit = 3;
  // 3 x 12.5 = 37.5 gives 37; cutting each repetition first would give 36.
  EXPECT_EQ(data.AUDIOESTSEC(10000), 37);
}

TEST_F(Curve, TempoReadsAndVolume) {
  data.BeginPoint = 3;
  EXPECT_EQ(data.RT_MM(), 0);  // idle
  EXPECT_EQ(data.CURRENTMM(3), 130);
  EXPECT_EQ(data.GETFIRSTMM(), 130);
  EXPECT_EQ(data.CURRENTMM(-1), 0);
  EXPECT_EQ(data.CURRENTMM(18), 0);
  data.UseCurve = false;
  data.PlainMM = 85;
  // In plain mode the point is ignored, so even an index outside the array gives the plain tempo.
  EXPECT_EQ(data.CURRENTMM(40), 85);

  data.SETAUDIOVOL100(150);
  EXPECT_EQ(data.AudioVol100, 100);
  data.SETAUDIOVOL100(-5);
  EXPECT_EQ(data.AudioVol100, 0);
  data.SETAUDIOVOL100(45);
  EXPECT_FLOAT_EQ(data.AUDIOVOL1(), 0.45f);
}

TEST(SpeedCurveData, FreshObjectWithUseCurveAnswersZero) {
  TSpeedCurveData data;  // the tempo array is still empty
  data.UseCurve = true;
  data.BeginPoint = 2;
  data.EndPoint = 4;
  data.LoopsPerPoint = 2;
  EXPECT_EQ(data.CURRENTMM(0), 0);
  EXPECT_EQ(data.GETFIRSTMM(), 0);
  EXPECT_EQ(data.AUDIOESTSEC(10000), 0);
  // A run may start without any tempi. It steps as usual, and the tempo reads 0 instead of
  // reaching outside the empty array.
  EXPECT_TRUE(data.RT_START(true, nullptr));
  EXPECT_EQ(data.RT_MM(), 0);
  EXPECT_TRUE(data.RT_GONEXT());
}

// An exception from OnChange or from the plain tempo listener must not leave the data object: the
// run still visits every repetition, and the new tempo is stored.
TEST_F(Curve, ThrowingListenersDoNotStopStepping) {
  TPanel view;
  data.Control = &view;
  data.OnChange = [](TObject*) { throw std::runtime_error("listener"); };
  data.BeginPoint = 0;
  data.EndPoint = 1;
  data.LoopsPerPoint = 2;
  EXPECT_EQ(run(), (std::vector<int>{0, 0, 1, 1}));
  data.UseCurve = false;
  data.RT_START(true, [](TObject*) { throw std::runtime_error("plain"); });
  data.PLAINMMCHANGED(60);
  EXPECT_EQ(data.PlainMM, 60);
  EXPECT_TRUE(data.RT_GONEXT());
}

}  // namespace
