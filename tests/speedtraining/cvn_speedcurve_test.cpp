// The speed-curve model: building from corners, the default curve, the
// node's attributes, loading modes, reshaping, the selection, the profile
// fit, the estimated time and the run-time image.
#include <gtest/gtest.h>

#include "audio/appspeedcurve.h"
#include "foundation/appxml.h"
#include "speedtraining/cvn_speedcurve.h"

namespace {

// Exercises the speed-curve model by building curves, loading and storing them through an XML
// node, and reading the results back as tempi, attributes and run-time data. The fixture joins
// each test's fresh model to its own data, but the node stays apart until a test loads it or
// assigns it. A point's tempo is the bottom speed plus its level times the step, both held in
// hundredths of a BPM. A test that sets corner levels by hand calls CALCCURVE before it reads the
// curve again.
std::vector<int> Tempi(const TSpeedCurveModel& m) {
  std::vector<int> t;
  for (int p = 0; p <= 16; ++p) t.push_back(m.GETCURVEMM(p));
  return t;
}

std::vector<int> LevelsOf(const TSpeedCurveModel& m) { return std::vector<int>(m.Levels.begin(), m.Levels.end()); }

class SpeedCurveTest : public ::testing::Test {
protected:
  // No node is attached here, so a test that never loads one runs the model without storage.
  void SetUp() override {
    model.Data = &data;
    model.ShowCueBeats = model.ShowLoopBeats = model.ShowLoops = true;
    model.OnChange = [this] { ++changes; };
  }
  TSpeedCurveData data;
  TSpeedCurveModel model;
  TXMLNode node;
  int changes = 0;
};

TEST_F(SpeedCurveTest, BuildFromCorners) {
  struct Case {
    int L1, L2, L3, P2, P3;
    std::vector<int> Head;  // the levels of points 0..Head.size()-1
    int Corner2, Corner3;
  };
  // Offsets between corners are cut towards zero: from 4 up to 8 over three points gives 4 + 1.33
  // and 4 + 2.67, so 5 and 6, while from 12 down to 8 gives 11 and 10. In the third case corner 2
  // at 14 lies beyond corner 3 at 10 and is pulled back to 9. The last case clamps levels to 0..16
  // and the corner points to 1 and 16.
  const Case cases[] = {{4, 8, 8, 3, 6, {4, 5, 6, 8, 8}, 3, 6},
                        {12, 8, 8, 3, 6, {12, 11, 10, 8, 8}, 3, 6},
                        {4, 12, 8, 14, 10, {4}, 9, 10},
                        {-3, 30, 5, 0, 20, {0, 16, 16, 15}, 1, 16}};
  for (const Case& c : cases) {
    model.BUILDABS(c.L1, c.L2, c.L3, c.P2, c.P3, -1);
    const auto levels = LevelsOf(model);
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + long(c.Head.size())), c.Head);
    EXPECT_EQ(model.CornerN[2], c.Corner2);
    EXPECT_EQ(model.CornerN[3], c.Corner3);
    EXPECT_EQ(model.CornerN[4], 16);
    // The last corner takes corner 3's level, so the curve stays flat from there to point 16.
    EXPECT_EQ(model.CornerM[4], model.CornerM[3]);
    EXPECT_EQ(levels[16], model.CornerM[3]);
  }
  // Level 16 gives 4000 + 16 x 500 = 12000, which reads as 120 BPM.
  model.Step = 500;
  model.BottomSpeed = 4000;
  model.BUILDABS(16, 16, 16, 8, 12, -1);
  EXPECT_EQ(model.GETCURVEMM(16), 120);
  // The step is applied when a tempo is read, not when the curve is built: the same level now
  // gives 4000 + 1600, so 56.
  model.Step = 100;
  EXPECT_EQ(model.GETCURVEMM(16), 56);
}

TEST_F(SpeedCurveTest, DefaultCurves) {
  model.DEFAULTCURVE();
  EXPECT_EQ(Tempi(model), (std::vector<int>{60, 65, 70, 75, 80, 85, 90, 95, 100, 95, 90, 85, 80, 80, 80, 80, 80}));
  EXPECT_TRUE(model.ISDEFAULTCURVE());
  EXPECT_FALSE(data.UseCurve);  // no node: metronome mode
  EXPECT_EQ(model.PlainMM, 60);
  // Seventeen points and a closing zero.
  ASSERT_EQ(data.Tempi.size(), 18u);
  EXPECT_EQ(data.Tempi[8], 100);
  EXPECT_EQ(data.Tempi[17], 0);
  // Passing false only asks whether the move is possible; the curve is still the default after
  // recalculating.
  EXPECT_TRUE(model.ALLPOINTSMOVE(+1, false));
  model.CALCCURVE();
  EXPECT_TRUE(model.ISDEFAULTCURVE());
  // Moving a corner is enough to lose the default state, even with the corner levels left as they
  // were.
  model.SETCORNERX(2, 7);
  EXPECT_FALSE(model.ISDEFAULTCURVE());
  model.AudioMode = true;
  model.DEFAULTCURVE();
  EXPECT_EQ(Tempi(model),
            (std::vector<int>{70, 75, 80, 85, 90, 95, 100, 105, 110, 105, 100, 100, 100, 100, 100, 100, 100}));
  EXPECT_EQ(model.PlainMM, 100);
  model.AudioMode = false;
  model.Node = &node;
  model.DEFAULTCURVE();
  EXPECT_TRUE(model.ISDEFAULTCURVE());
  // The shape does not change here. The mark left on the node alone makes the curve count as
  // modified, which is why this part needs a node.
  model.MANUALLYMODIFIED();
  EXPECT_FALSE(model.ISDEFAULTCURVE());
}

TEST_F(SpeedCurveTest, TheNodeInTableOrderAndBack) {
  model.LOAD(&node, 1);
  EXPECT_EQ(node.ATTRIBUTECOUNT(), 0);  // loading writes nothing
  model.NS3 = 3;
  model.Groovy = 2;
  // CHANGED stores the model in the node, calls OnChange and returns true only if something
  // differed.
  ASSERT_TRUE(model.CHANGED());
  EXPECT_EQ(changes, 1);
  std::vector<std::string> names;
  for (int i = 0; i < node.ATTRIBUTECOUNT(); ++i) names.push_back(node.ATTRIBUTENAME(i));
  // The order is part of the stored form. Values at their default are left out, so "loop_m" is
  // missing here and appears only once NS3M is set to 5 below.
  EXPECT_EQ(names, (std::vector<std::string>{"mm", "sc", "m0", "m1", "n1", "m2", "n2", "m3", "n3", "m4", "n4", "step",
                                              "beg", "end", "cue", "cue_m", "lob", "lob_m", "loop", "grv"}));
  EXPECT_EQ(node.GETATTRIBUTE("sc"), "1");
  EXPECT_FALSE(model.CHANGED());  // nothing new
  // Read back by a second model.
  TSpeedCurveData data2;
  TSpeedCurveModel other;
  other.Data = &data2;
  other.ShowCueBeats = other.ShowLoopBeats = other.ShowLoops = true;
  // Mode 0 lets the node decide between curve and metronome, so this also proves that "sc" was
  // stored properly.
  other.LOAD(&node, 0);
  EXPECT_EQ(Tempi(other), Tempi(model));
  EXPECT_EQ(other.NS3, 3);
  EXPECT_EQ(other.Groovy, 2);
  EXPECT_EQ(data2.Tempi, data.Tempi);
  EXPECT_TRUE(data2.UseCurve);
  // Back to the defaults: "loop" and "grv" go; "u" stays.
  model.MANUALLYMODIFIED();
  model.NS3 = 1;
  model.Groovy = 0;
  model.NS3M = 5;
  ASSERT_TRUE(model.CHANGED());
  EXPECT_FALSE(node.HASATTRIBUTE("loop"));
  EXPECT_FALSE(node.HASATTRIBUTE("grv"));
  EXPECT_EQ(node.GETATTRIBUTE("loop_m"), "5");
  EXPECT_EQ(node.GETATTRIBUTE("u"), "1");
  // Cue beats are not written while hidden.
  TXMLNode bare;
  model.ShowCueBeats = false;
  model.LOAD(&bare, 1);
  model.CornerM[2] = 11;
  // CALCCURVE writes to the node by itself; no call to CHANGED is needed for "lob" to appear.
  model.CALCCURVE();
  EXPECT_FALSE(bare.HASATTRIBUTE("cue"));
  EXPECT_TRUE(bare.HASATTRIBUTE("lob"));
}

TEST_F(SpeedCurveTest, LoadingModesByAttributeCount) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> Attrs;
    int Mode;
    bool Curve;
    int Bottom;
  };
  // The number of attributes decides how much is believed. With four, "m0" is ignored and the
  // bottom stays 4000; with five it is read as 9000, though "sc" = 0 still gives the curve. With
  // nine, mode 0 follows "sc", while 1 forces the curve and -1 the metronome whatever "sc" says. A
  // bottom of 100 is raised to 3000.
  const Case cases[] = {
      {{{"sc", "0"}, {"m0", "9000"}, {"step", "200"}, {"mm", "77"}}, 0, true, 4000},       // default curve
      {{{"sc", "0"}, {"m0", "9000"}, {"step", "200"}, {"mm", "77"}, {"beg", "2"}}, 0, true, 9000},
      {{{"sc", "0"}, {"m0", "9000"}, {"step", "200"}, {"mm", "77"}, {"beg", "2"}, {"end", "9"}, {"m1", "1"},
        {"m2", "5"}, {"m3", "3"}},
       0, false, 9000},
      {{{"sc", "0"}, {"m0", "9000"}, {"step", "200"}, {"mm", "77"}, {"beg", "2"}, {"end", "9"}, {"m1", "1"},
        {"m2", "5"}, {"m3", "3"}},
       1, true, 9000},
      {{{"sc", "1"}, {"m0", "100"}, {"step", "333"}, {"mm", "999"}, {"beg", "15"}, {"end", "9"}, {"m1", "1"},
        {"m2", "5"}, {"m3", "3"}},
       -1, false, 3000},
  };
  for (const Case& c : cases) {
    TXMLNode n;
    for (const auto& [k, v] : c.Attrs) n.SETATTRIBUTE(k, v);
    // The attribute text is compared as a whole, so loading may neither add, reorder nor correct
    // anything in the node, even for values it clamps.
    const std::string before = n.ATTRIBUTES();
    model.LOAD(&n, c.Mode);
    EXPECT_EQ(n.ATTRIBUTES(), before) << c.Attrs.size();
    EXPECT_EQ(data.UseCurve, c.Curve) << c.Attrs.size();
    EXPECT_EQ(model.BottomSpeed, c.Bottom) << c.Attrs.size();
  }
  // The last one, clamped: the step kept (200), tempo 300, begin 15 read
  // first as 13, then end 9 pulls it to 6.
  EXPECT_EQ(model.Step, 200);
  EXPECT_EQ(model.PlainMM, 300);
  EXPECT_EQ(model.BeginPoint, 6);
  EXPECT_EQ(model.EndPoint, 9);
}

TEST_F(SpeedCurveTest, ReshapingKeepsTheTempi) {
  model.LOAD(&node, 1);
  // Coarser steps need new levels for the same tempi. Corners 4, 12 and 8 on 4000 with step 500
  // become 3, 7 and 5 on 3000 with step 1000, which still gives 60, 100 and 80.
  model.STEPPLUSMINUS(true);
  EXPECT_EQ(model.Step, 1000);
  EXPECT_EQ(model.BottomSpeed, 3000);
  EXPECT_EQ((std::vector<int>{model.CornerM[1], model.CornerM[2], model.CornerM[3], model.CornerM[4]}),
            (std::vector<int>{3, 7, 5, 5}));
  EXPECT_EQ(model.GETCURVEMM(0), 60);
  EXPECT_EQ(model.GETCURVEMM(8), 100);
  EXPECT_EQ(model.GETCURVEMM(16), 80);
  EXPECT_EQ(node.GETATTRIBUTE("u"), "1");
  model.STEPPLUSMINUS(true);  // the coarsest already
  EXPECT_EQ(model.Step, 1000);
  const auto before = Tempi(model);
  // One move shifts the whole curve by a step, here 1000 or 10 BPM.
  model.FASTERSLOWER(+1);
  const auto after = Tempi(model);
  for (int p = 0; p <= 16; ++p) EXPECT_EQ(after[size_t(p)], before[size_t(p)] + 10) << p;
  // Re-centring trades levels for bottom speed.
  model.CornerM = {0, 12, 16, 14, 14};
  model.CALCCURVE();
  const auto high = Tempi(model);
  model.CENTERVERTICALLY();
  EXPECT_EQ(Tempi(model), high);
  EXPECT_LT(model.CornerM[2], 16);
}

TEST_F(SpeedCurveTest, SelectionRules) {
  struct Case {
    int Begin0, End0, Begin, End, WantBegin, WantEnd;
  };
  // An end given as -1 is left to the rule. A selection spans at least three steps: an end at 2
  // becomes 3, a begin at 14 becomes 13. A begin at 9 pushes the end from 10 to 12, and an end at
  // 6 pulls the begin from 5 to 3. When both are given too close, as 15 and 15, the end stays and
  // the begin gives way.
  for (const Case& c : {Case{0, 16, 12, -1, 12, 16}, Case{0, 16, -1, 2, 0, 3}, Case{0, 16, 14, -1, 13, 16},
                        Case{5, 10, 9, -1, 9, 12}, Case{5, 10, -1, 6, 3, 6}, Case{0, 16, 15, 15, 12, 15}}) {
    model.BeginPoint = c.Begin0;
    model.EndPoint = c.End0;
    model.SETPOSITION(c.Begin, c.End);
    EXPECT_EQ(model.BeginPoint, c.WantBegin) << c.Begin << "," << c.End;
    EXPECT_EQ(model.EndPoint, c.WantEnd) << c.Begin << "," << c.End;
    EXPECT_EQ(model.POSITIONSELECTED(c.WantBegin), true);
    EXPECT_EQ(model.POSITIONSELECTED(c.WantEnd + 1), false);
  }
}

TEST_F(SpeedCurveTest, ProfileFit) {
  model.LOAD(&node, 1);
  // The default shape is kept and only the bottom moves: 9000 with levels 4, 12 and 8 at step 500
  // gives 110, 150 and 130, so the curve starts 10 BPM under the first speed and peaks 10 over the
  // second.
  model.LOADPROFILE(120, 140, true);
  EXPECT_EQ(model.BottomSpeed, 9000);
  EXPECT_EQ(model.GETCURVEMM(0), 110);
  EXPECT_EQ(model.GETCURVEMM(8), 150);
  EXPECT_EQ(model.GETCURVEMM(16), 130);
  EXPECT_EQ(model.ProfileSpeed1, 12000);
  EXPECT_EQ(model.ProfileSpeed2, 14000);
  // Bands only: no profile, reversed, or beyond the range (no overflow).
  model.LOAD(&node, 1);
  const int bottom = model.BottomSpeed;
  // The pairs are 64-bit because the speeds are stored times 100, and 4000000000 becomes
  // 400000000000, far beyond 32 bits.
  for (const auto& [t1, t2] : {std::pair<int64_t, int64_t>{0, 50}, {90, 80}, {3000000000LL, 4000000000LL}}) {
    model.LOADPROFILE(t1, t2, true);
    EXPECT_EQ(model.BottomSpeed, bottom);
  }
  EXPECT_EQ(model.ProfileSpeed2, 400000000000LL);
  model.LOADPROFILE(90, 80, false);
  EXPECT_EQ(model.ProfileSpeed1, 0);
}

TEST_F(SpeedCurveTest, EstimatedTime) {
  EXPECT_EQ(TSpeedCurveModel::FORMATESTTIME(136), "02:16");
  EXPECT_EQ(TSpeedCurveModel::FORMATESTTIME(3723), "1:02:03");
  EXPECT_EQ(TSpeedCurveModel::FORMATESTTIME(0), "00:00");
  EXPECT_EQ(TSpeedCurveModel::FORMATESTTIME(600), "10:00");
  model.UPDATEESTTIME();
  EXPECT_FALSE(model.EstTimeVisible);  // no node
  model.LOAD(&node, 1);
  model.BottomSpeed = 6000;
  // A flat curve at level 0 holds 60 BPM: 17 points of 8 beats are 136 beats, so 136 seconds or
  // 02:16.
  model.BUILDABS(0, 0, 0, 8, 12, -1);
  model.NS1 = model.NS2 = 0;
  model.NS3 = 1;
  // Setting the beat count refreshes the text by itself, with no call to UPDATEESTTIME.
  model.SETSELBEATCOUNT(8);
  EXPECT_EQ(model.EstTimeText, "02:16");
  EXPECT_TRUE(model.EstTimeVisible);
  // Metronome mode: cue and repetitions.
  data.UseCurve = false;
  model.PlainMM = 120;
  model.NS1M = 4;
  model.NS2M = 2;
  model.NS3M = 3;
  model.UPDATEESTTIME();
  EXPECT_EQ(model.EstTimeText, "00:16");  // (4 + 8) / 2 + 2 x (2 + 8) / 2
  model.HoverMode = true;
  model.UPDATEESTTIME();
  EXPECT_FALSE(model.EstTimeVisible);
}

TEST_F(SpeedCurveTest, TheImageTakesTheVisibleSpinners) {
  model.LOAD(&node, 1);
  // The two sets of spinners hold different numbers, so a value copied from the wrong set shows
  // up.
  model.NS1 = 3;
  model.NS2 = 1;
  model.NS3 = 4;
  model.NS1M = 2;
  model.NS2M = 0;
  model.NS3M = 7;
  model.UPDATESPEEDCURVEDATA();
  EXPECT_EQ(data.InitialCueBeats, 3);
  EXPECT_EQ(data.LoopCueBeats, 1);
  EXPECT_EQ(data.LoopsPerPoint, 4);
  data.UseCurve = false;
  model.UPDATESPEEDCURVEDATA();
  EXPECT_EQ(data.InitialCueBeats, 2);
  EXPECT_EQ(data.LoopsPerPoint, 7);
  // While hovering the spinners are ignored: no cue, one loop per point and the whole range of
  // points.
  model.HoverMode = true;
  model.UPDATESPEEDCURVEDATA();
  EXPECT_EQ(data.InitialCueBeats, 0);
  EXPECT_EQ(data.LoopsPerPoint, 1);
  EXPECT_EQ(data.BeginPoint, 0);
  EXPECT_EQ(data.EndPoint, 16);
}

TEST_F(SpeedCurveTest, Identifier) {
  EXPECT_EQ(model.GETID(), "");
  // A name made of "C" and a number gives the number. For other names the "id" attribute is used,
  // and with that gone, STemp.
  node.Name = "C1011";
  model.Node = &node;
  EXPECT_EQ(model.GETID(), "1011");
  node.Name = "curve";
  node.SETATTRIBUTE("id", "abc");
  EXPECT_EQ(model.GETID(), "abc");
  node.DELETEATTRIBUTE("id");
  node.STemp = "sorted";
  EXPECT_EQ(model.GETID(), "sorted");
}

}  // namespace
