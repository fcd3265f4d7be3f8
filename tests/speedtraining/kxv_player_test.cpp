// The bar-by-bar player on the recording synthesiser: the golden trace of
// a plain run, holds across bars, bar ranges, curve points, the fret walk,
// fade, restarts, the progress demo, the samples and an empty exercise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "tests/speedtraining/player_fixture.h"

namespace kxvtest {
namespace {

// Plays short exercises through the player on a synthesiser that records instead of sounding, then
// checks the ticks, keys, velocities and callback strings it collected. PLAY queues the opening of
// a run; RunToEnd hands the callback strings back to the player, and "pull" makes it queue the
// next bar, so a run advances only while strings are delivered. Each string starts with its run
// number, as in "1:bar=1"; the expectations on Texts("...") are written without that prefix. Tests
// change the shared curve, tune and host before PLAY, or during play where the effect on a running
// exercise is the point.
int Count(const std::vector<std::string>& list, const std::string& text) {
  return int(std::count(list.begin(), list.end(), text));
}

// Every event and callback string of the run, by tick from the queue start.
std::string Trace(const cvntest::FakeSynth& synth) {
  // The tick stays a number beside its text so that the lines can be sorted by time before they
  // are formatted.
  struct Line {
    int64_t Tick;
    std::string Text;
  };
  std::vector<Line> lines;
  const int64_t base = synth.Synth()->BaseTick;
  const auto events = synth.Events();
  char buf[96];
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    // A note packs its key into the low byte and its velocity above it: 127 * 256 + 48 = 32560
    // prints as key=48 vel=127. A velocity of 0 is the note's end.
    switch (e.Type) {
      case 1: std::snprintf(buf, sizeof(buf), "note ch=%u key=%u vel=%u", e.Channel, e.Param & 0xFF, e.Param >> 8); break;
      case 2: std::snprintf(buf, sizeof(buf), "patch ch=%u %u", e.Channel, e.Param); break;
      case 4: std::snprintf(buf, sizeof(buf), "pitch ch=%u %u", e.Channel, e.Param); break;
      case 12: std::snprintf(buf, sizeof(buf), "vol ch=%u %u", e.Channel, e.Param); break;
      case 62:
        // One line for the tempo of all channels.
        if (e.Channel != 0) continue;
        // The parameter is microseconds per beat, so 600000 prints as 100 bpm. The lower bound of
        // 1 keeps a zero parameter from dividing by zero.
        std::snprintf(buf, sizeof(buf), "tempo %u bpm", 60000000u / std::max(e.Param, 1u));
        break;
      default: std::snprintf(buf, sizeof(buf), "event %u ch=%u %u", e.Type, e.Channel, e.Param); break;
    }
    lines.push_back({int64_t(e.Tick) - base, buf});
  }
  for (const auto& d : synth.Delivered) lines.push_back({int64_t(d.Tick) - base, "cb " + d.Text});
  // The sort must be stable: at equal ticks the events stay ahead of the strings, as they were
  // pushed, and the golden text depends on that order.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.Tick < b.Tick; });
  std::string out;
  for (const Line& l : lines) {
    std::snprintf(buf, sizeof(buf), "%7lld ", static_cast<long long>(l.Tick));
    out += buf + l.Text + "\n";
  }
  return out;
}

// With CVN_UPDATE_GOLDEN=1 this writes the reference and compares nothing. Both ways use binary
// mode, so line ends are compared byte for byte. A failed ASSERT leaves only this function; the
// calling test goes on.
void CompareGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/speedtraining/golden/" + name;
  const char* update = std::getenv("CVN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no reference " << path << " (run with CVN_UPDATE_GOLDEN=1 to write it)";
  std::stringstream ref;
  ref << in.rdbuf();
  EXPECT_EQ(text, ref.str()) << path;
}

// The run is four clicks, the bar, two clicks and the bar again. At 720 ticks a beat and two beats
// a bar that is 2880 + 1440 + 1440 + 1440 = 7200 ticks.
TEST_F(PlayerTest, PlainSixtyWithCountInFourGoldenTrace) {
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  // A second PLAY during a run is refused and leaves the run as it is; the strings below still
  // carry run number 1.
  EXPECT_FALSE(player->PLAY(true, false, 0, 0));
  // A plain tempo is set through the playing speed in hundredths of a percent: 60 bpm is 6000,
  // against tempo events that stay at 100 bpm. The tick positions below therefore don't depend on
  // the chosen tempo.
  EXPECT_EQ(synth->Synth()->Speed, 6000);
  synth->RunToEnd();
  EXPECT_FALSE(player->Playing);
  CompareGolden(Trace(*synth), "player_plain60_cue4.txt");

  const auto texts = synth->Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "1:start");
  EXPECT_EQ(texts[1], "1:loop=1");
  EXPECT_EQ(texts[2], "1:bar=1");
  EXPECT_EQ(texts.back(), "1:end");
  // The marks are cleared just before the end, so nothing stays lit on the fretboard after the
  // run.
  EXPECT_EQ(texts[texts.size() - 2], "1:axe=0[FV=2,E=0]");
  EXPECT_EQ(Count(texts, "1:bar=1"), 2);
  EXPECT_EQ(Count(texts, "1:pull"), 2);
  EXPECT_EQ(Count(texts, "1:cue=0.0"), 2);
  EXPECT_EQ(host.Calls.front(), "page 1101/107");
  EXPECT_EQ(Count(host.Calls, "stop"), 1);
  // Tempo 100 at the start and at every bar.
  int tempi = 0;
  for (const auto& e : synth->Events()) {
    if (e.Type == 62 && e.Channel == 0) {
      EXPECT_EQ(e.Param, 600000u);
      ++tempi;
    }
  }
  // One tempo event at the start and one for each of the two passes of the single bar.
  EXPECT_EQ(tempi, 3);

  const uint32_t base = synth->Synth()->BaseTick;
  const auto clicks = Hits(35);
  ASSERT_EQ(clicks.size(), 6u);  // 4 before the first pass, 2 before the second
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(clicks[size_t(j)].Tick, base + 720u * uint32_t(j));
    EXPECT_EQ(clicks[size_t(j)].Note, 76u);
    EXPECT_EQ(clicks[size_t(j)].Velocity, 127u);
  }
  std::map<std::string, uint32_t> at;
  // emplace keeps the first tick of a repeated text, so "1:cue=0.0" and "1:pull", which come
  // twice, are measured in the first pass.
  for (const auto& d : synth->Delivered) at.emplace(d.Text, d.Tick - base);
  // At the cursor for the first 2 beats, then 200 ms (240 ticks at 100) early.
  EXPECT_LE(at["1:cue=1.4"], 8u);
  EXPECT_EQ(at["1:cue=2.4"], 720u);
  // 200 ms at 100 bpm is a third of a beat, 720 / 3 = 240 ticks. The third click at 1440 is thus
  // announced at 1200.
  EXPECT_EQ(at["1:cue=3.4"], 1440u - 240u);
  EXPECT_EQ(at["1:cue=4.4"], 2160u - 240u);
  EXPECT_EQ(at["1:cue=0.0"], 2880u - 240u);
  EXPECT_EQ(at["1:pull"], 2880u - 240u + 1);  // one tick on: two strings never share a tick

  const auto on = Hits(0, true);
  const auto off = Hits(0, false);
  // Eight notes in each of two passes.
  ASSERT_EQ(on.size(), 16u);
  ASSERT_EQ(off.size(), 16u);
  // The first note falls where a fifth click would: 4 * 720 = 2880.
  const uint32_t first = base + 2880;
  const uint32_t notes[] = {48, 50, 52, 53, 55, 57, 59, 60};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(on[size_t(k)].Tick, first + 180u * uint32_t(k));
    EXPECT_EQ(on[size_t(k)].Note, notes[k]);
    EXPECT_EQ(on[size_t(k)].Velocity, 127u);
    // A note ends one tick before the next sixteenth. The first one runs from 2880 to 3059 and the
    // second starts at 3060, so an end and a start don't meet on one tick.
    EXPECT_EQ(off[size_t(k)].Tick, first + 180u * uint32_t(k + 1) - 1);
    EXPECT_EQ(off[size_t(k)].Note, notes[k]);
  }
  const auto beats = Hits(33);
  // Two beat clicks a bar, two passes; they sound with the notes on channel 33, while the count-in
  // clicks use channel 35.
  ASSERT_EQ(beats.size(), 4u);
  EXPECT_EQ(beats[0].Tick, first);
  EXPECT_EQ(beats[1].Tick, first + 720);
  EXPECT_EQ(Count(texts, "1:beat=0"), 4);
  // The second pass: two clicks, then the bar again.
  EXPECT_EQ(clicks[4].Tick, first + 1440);
  // The first 1440 is the bar itself, the second the two count-in clicks before its repeat.
  EXPECT_EQ(on[8].Tick, first + 1440 + 1440);
  // The count-in marks: every note of the range, faint.
  EXPECT_EQ(texts[3], "1:axe=P5x3#A160P5x5#A160P4x2#A160P4x3#A160P4x5#A160P3x2#A160P3x4#A160P3x5#A160[FV=2,E=0]");
  // While a note sounds, its own mark stands last without an A value and the other seven carry
  // A80. The string for the first note comes once in each pass, hence two.
  EXPECT_EQ(Count(texts, "1:axe=P5x5#A80P4x2#A80P4x3#A80P4x5#A80P3x2#A80P3x4#A80P3x5#A80P5x3#"), 2);
}

// Both cases start the first note with its mark alone, with no faint marks of the other notes
// around it. They differ in id and in fingering together, so this test doesn't tell which of the
// two decides the count-in marks.
TEST_F(PlayerTest, MarksWithoutBackground) {
  curve->InitialCueBeats = 1;
  curve->LoopsPerPoint = 1;
  for (const auto& [id, fingering, countIn, firstNote] :
       {std::tuple{3701, false, "axe=0[FV=2,E=0]", "axe=P5x3#"},
        std::tuple{1011, true, "axe=P5x3#A160P5x5#A160P4x2#A160P4x3#A160P4x5#A160P3x2#A160P3x4#A160P3x5#A160[FV=2,E=0]",
                   "axe=P5x3#"}}) {
    Load(CMajor(), id);
    host.Fingering = fingering;
    // The recording of the case before has to go, or axes[0] would still be that run's first mark.
    // The second case also plays under a higher run number, which the prefix-free texts hide.
    synth->Clear();
    ASSERT_TRUE(player->PLAY(true, false, 0, 0));
    synth->RunToEnd();
    const auto axes = Texts("axe=");
    ASSERT_GE(axes.size(), 2u);
    EXPECT_EQ(axes[0], countIn) << id;
    EXPECT_EQ(axes[1], firstNote) << id;
  }
}

// The second bar is the scale with its first note replaced by a hold. A hold would lengthen the
// note before it, but here that note lies in the bar before, so the slot stays silent.
TEST_F(PlayerTest, AHoldOpeningABarDoesNotContinueTheLastNote) {
  std::vector<std::string> lines = CMajor();
  lines.push_back("-");
  lines.insert(lines.end(), CMajor().begin() + 1, CMajor().end());
  Load(lines);
  curve->InitialCueBeats = 0;
  curve->LoopsPerPoint = 1;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd();
  const uint32_t base = synth->Synth()->BaseTick;
  const auto on = Hits(0, true);
  const auto off = Hits(0, false);
  // Eight notes in the first bar and seven in the second, whose first sixteenth is the hold.
  ASSERT_EQ(on.size(), 15u);
  EXPECT_EQ(off[7].Tick, base + 1439);  // the bar's last note ends with the bar
  // The second bar starts at 1440 and its first sounding note one sixteenth later, at 1620.
  EXPECT_EQ(on[8].Tick, base + 1440 + 180);
  EXPECT_EQ(Texts("bar="), (std::vector<std::string>{"bar=1", "bar=2"}));
  // The run clears the marks once; the silent slot sends no clearing string of its own.
  EXPECT_EQ(Count(Texts("axe="), "axe=0[FV=2,E=0]"), 1);
}

// BarFrom and BarTo count from 0 and include both ends, while the strings count from 1: the range
// 2 to 3 is reported as bar=3 and bar=4.
TEST_F(PlayerTest, TheBarRangeAndItsNarrowingInPlay) {
  std::vector<std::string> five;
  for (int b = 0; b < 5; ++b) five.insert(five.end(), CMajor().begin(), CMajor().end());
  Load(five);
  curve->InitialCueBeats = 0;
  curve->LoopCueBeats = 0;
  tune.BarFrom = 2;
  tune.BarTo = 3;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd();
  EXPECT_EQ(Texts("bar="), (std::vector<std::string>{"bar=3", "bar=4", "bar=3", "bar=4"}));
  // Narrowed while the first bar plays (its "pull" has queued bar 2): the
  // next bar queued starts a pass at 3.
  tune.BarFrom = 0;
  tune.BarTo = 4;
  synth->Clear();
  // The strings are then delivered one step at a time until the first "bar=" arrives, so that the
  // range changes at a known point. The assertion in that loop ends it if nothing is left to
  // deliver.
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  while (Texts("bar=").empty()) ASSERT_GT(synth->RunToEnd(1), 0);
  tune.BarFrom = 2;
  tune.BarTo = 3;
  synth->RunToEnd();
  // Bar 2 was queued already and still plays. The jump to bar 3 counts as the start of the second
  // pass, so the run ends after bar 4 and doesn't repeat 3 and 4.
  EXPECT_EQ(Texts("bar="), (std::vector<std::string>{"bar=1", "bar=2", "bar=3", "bar=4"}));
  // A range beyond the exercise is clamped into it.
  tune.BarFrom = 3;
  tune.BarTo = 40;
  curve->LoopsPerPoint = 1;
  synth->Clear();
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd();
  // Five bars have the last index 4, so BarTo 40 becomes 4 and the run is bars 4 and 5.
  EXPECT_EQ(Texts("bar="), (std::vector<std::string>{"bar=4", "bar=5"}));
  EXPECT_EQ(Texts("end"), std::vector<std::string>{"end"});
}

// On a curve the tempo comes from the point: 60 + 5 * 5 = 85 at point 5 and 90 at point 6. It
// travels in the tempo events, so the playing speed stays at 10000, the opposite of a plain run.
TEST_F(PlayerTest, CurvePointsAndLoopsPerPoint) {
  curve->UseCurve = true;
  curve->BeginPoint = 5;
  curve->EndPoint = 6;
  curve->LoopsPerPoint = 2;
  curve->InitialCueBeats = 0;
  curve->LoopCueBeats = 0;
  curve->Tempi.assign(18, 0);
  for (int p = 0; p <= 16; ++p) curve->Tempi[size_t(p)] = 60 + 5 * p;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  EXPECT_EQ(synth->Synth()->Speed, 10000);
  synth->RunToEnd();
  std::vector<std::string> flow;
  for (const std::string& t : Texts())
    if (t.rfind("speed_curve_x=", 0) == 0 || t.rfind("loop=", 0) == 0 || t == "end" || t == "axe=0[FV=2,E=0]")
      flow.push_back(t);
  // The loop count starts again at 1 for each point. The first point is announced twice before its
  // first loop, the later one once.
  EXPECT_EQ(flow, (std::vector<std::string>{"speed_curve_x=5", "speed_curve_x=5", "loop=1", "loop=2",
                                             "speed_curve_x=6", "loop=1", "loop=2", "axe=0[FV=2,E=0]", "end"}));
  std::vector<uint32_t> tempi;
  for (const auto& e : synth->Events())
    if (e.Type == 62 && e.Channel == 0) tempi.push_back(60000000u / e.Param);
  // One tempo at the start, then one for each of the four passes. The division truncates: a
  // parameter of 666666 reads as 90, while 666667 would read as 89.
  EXPECT_EQ(tempi, (std::vector<uint32_t>{85, 85, 85, 90, 90}));
  EXPECT_EQ(curve->ActiveLoop, 2);
}

// The shift starts at the root, climbs a fret at a time by at most Auto, then walks back down to
// the root and turns again. In the second case fret 23 leaves room for one step only, as a shift
// of 2 would need fret 25. With Auto 0 it stays at the root.
TEST_F(PlayerTest, TheFretShiftWalk) {
  struct Case {
    std::vector<std::string> Lines;
    int Root, Auto;
    std::vector<int> Shifts;
  };
  const Case cases[] = {{{"5-5", "5-0"}, 0, 2, {0, 1, 2, 1, 0, 1}},
                        {{"5-23"}, 0, 2, {0, 1, 0, 1}},
                        {{"5-5"}, 3, 0, {3, 3}}};
  for (const Case& c : cases) {
    Load(c.Lines);
    player->SETSHIFTROOT(c.Root);
    player->SETSHIFTAUTO(c.Auto);
    // One player serves all the cases. A direction of 0 makes the next call return the root
    // itself; one left over from the case before would take a step first.
    player->ShiftDir = 0;
    std::vector<int> shifts;
    for (size_t k = 0; k < c.Shifts.size(); ++k) {
      player->CALCNEXTSHIFTOFFSET();
      shifts.push_back(player->Shift);
    }
    EXPECT_EQ(shifts, c.Shifts) << c.Lines[0];
  }
  // The shift moves the sounding notes and the marks' frets.
  curve->InitialCueBeats = 0;
  curve->LoopsPerPoint = 1;
  Load({"5-3 [FV=2,F1F=3,E=1]"});
  ASSERT_TRUE(player->PLAY(true, false, 2, 0));
  synth->RunToEnd();
  ASSERT_EQ(Hits(0).size(), 1u);
  // Fret 3 on string 5 is key 48, and the shift of 2 makes it 50. In the mark both the fret and
  // the finger's F1F go from 3 to 5, while FV and E stay.
  EXPECT_EQ(Hits(0)[0].Note, 50u);
  EXPECT_EQ(Texts("axe=P")[0], "axe=P5x5#[FV=2,F1F=5,E=1]");
}

// A fade of 50 halves both scales with truncation: velocity 127 * 50 / 100 = 63 and alpha 255 * 50
// / 100 = 127. Note 1 has a bracketed code and note 4 has none, which covers both forms of the
// mark.
TEST_F(PlayerTest, FadeLowersVelocityAndAlpha) {
  std::vector<std::string> lines = CMajor();
  lines[1] += " [FV=2,E=1]";
  Load(lines);
  tune.Notes[1].Fade = 50;
  tune.Notes[4].Fade = 50;
  curve->InitialCueBeats = 0;
  curve->LoopsPerPoint = 1;
  host.Fingering = true;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd();
  const auto on = Hits(0);
  EXPECT_EQ(on[0].Velocity, 127u);
  EXPECT_EQ(on[1].Velocity, 63u);
  // Note 4 is the fifth sixteenth and so opens the second beat; that beat's click fades with it.
  EXPECT_EQ(Hits(33)[1].Velocity, 63u);  // the beat click of note 4
  const auto axes = Texts("axe=P");
  EXPECT_EQ(axes[0], "axe=P5x3#");
  // The alpha goes in twice, after the mark and as ALPHA inside the brackets, ahead of E. The
  // unfaded note before it gets neither.
  EXPECT_EQ(axes[1], "axe=P5x5#A127[FV=2,ALPHA=127,E=1]");
  EXPECT_EQ(axes[4], "axe=P4x5#A127");
}

TEST_F(PlayerTest, StopAndPlayAgainDropsTheOldRun) {
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd(3);
  EXPECT_TRUE(player->STOP());
  EXPECT_FALSE(player->STOP());
  EXPECT_EQ(Count(host.Calls, "stop"), 1);
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  // The first run was number 1. The number moves on by two across the stop and the new start,
  // which is how late strings of the old run are told apart.
  EXPECT_EQ(player->RunNumber, 3);
  synth->Clear();
  // Strings of run 1 arriving late are accepted but have no effect: the old "pull" queues no bar
  // and the old "end" doesn't stop the new run.
  EXPECT_TRUE(player->CALLBACKS("1:pull", 0));
  EXPECT_TRUE(player->CALLBACKS("1:end", 0));
  EXPECT_TRUE(synth->Batches.empty());
  EXPECT_TRUE(player->Playing);
  // Clear dropped what was recorded, not what is still queued, so the new run plays to its own
  // end.
  synth->RunToEnd();
  for (const std::string& t : synth->Texts()) EXPECT_EQ(t.rfind("3:", 0), 0u) << t;
  EXPECT_EQ(synth->Texts().back(), "3:end");
}

// Holding can be switched on only during play; the first call, before PLAY, is ignored. A tempo
// change takes effect at once, as 90 bpm becomes speed 9000.
TEST_F(PlayerTest, HoldingTempoAndVolumesWhilePlaying) {
  player->SETHOLDING(true);
  EXPECT_FALSE(player->GETHOLDING());
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  player->SETHOLDING(true);
  EXPECT_TRUE(player->GETHOLDING());
  EXPECT_TRUE(curve->Hold);
  curve->PlainMM = 90;
  player->UPDATEMM();
  EXPECT_EQ(synth->Synth()->Speed, 9000);
  synth->Clear();
  host.Lead = 50;
  host.MM = 70;
  player->UPDATEVOL();
  ASSERT_EQ(synth->Batches.size(), 1u);
  std::vector<std::pair<uint32_t, uint32_t>> vols;
  for (const auto& e : synth->Batches[0]) vols.emplace_back(e.Channel, e.Param);
  // Channels 0 and 15 follow the lead volume and 33 and 35 the metronome's. Percent becomes 0 to
  // 127 with truncation: 50 gives 63 and 70 gives 88. After the stop an update queues nothing.
  EXPECT_EQ(vols, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 63}, {15, 63}, {33, 88}, {35, 88}}));
  player->SETHOLDING(false);
  EXPECT_FALSE(curve->Hold);
  player->STOP();
  player->UPDATEVOL();
  EXPECT_EQ(synth->Batches.size(), 1u);
}

// A tempo of 3 would be speed 300; below 4 the player uses 10000 instead.
TEST_F(PlayerTest, PlainTempoBelowFourPlaysAtNormalSpeed) {
  curve->PlainMM = 3;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  EXPECT_EQ(synth->Synth()->Speed, 10000);
}

// The demo writes its own settings into the shared curve, a limit of one pass and no curve, and
// they are still there after the run.
TEST_F(PlayerTest, ProgressDemoPlaysOncePlainWithoutCountIn) {
  player->PLAYPROGRESSDEMO(80);
  EXPECT_TRUE(player->Playing);
  EXPECT_EQ(synth->Synth()->Speed, 8000);
  synth->RunToEnd();
  EXPECT_FALSE(player->Playing);
  EXPECT_TRUE(Texts("cue=").empty());
  EXPECT_TRUE(Hits(35).empty());
  EXPECT_EQ(Texts("bar="), std::vector<std::string>{"bar=1"});
  // "end" goes 200 ms early, the last note's strings (inside the first two
  // beats) at their cursor: it comes before them.
  EXPECT_EQ(Count(Texts(), "end"), 1);
  // The end, though delivered first, doesn't drop the strings of the last note, whose index is 7.
  EXPECT_EQ(Count(Texts(), "note=7"), 1);
  EXPECT_EQ(curve->PlainLoopLimit, 1);
  EXPECT_FALSE(curve->UseCurve);
}

// Each sample is one note of seven beats at 60 bpm, so seven seconds, at normal speed. The lead
// sample follows the transposition, 60 - 2 = 58, while the tuning note is 40 + 12 = 52 without it.
TEST_F(PlayerTest, SettingsSamples) {
  host.Semitones = -2;
  host.MM = 30;
  host.Lead = 20;
  struct Case {
    // A plain function pointer, so the lambdas in the table can't capture anything and get the
    // player as an argument.
    void (*Play)(TKxvPlayer&);
    uint32_t Channel, Note;
  };
  const Case cases[] = {{[](TKxvPlayer& p) { p.PLAYTUNINGNOTE(40, 12, 5); }, 11, 52},
                        {[](TKxvPlayer& p) { p.PLAYSAMPLELEAD(); }, 15, 58},
                        {[](TKxvPlayer& p) { p.PLAYSAMPLEMM(); }, 35, 76}};
  for (const Case& c : cases) {
    synth->Clear();
    c.Play(*player);
    EXPECT_EQ(synth->Synth()->Speed, 10000);
    const auto on = Hits(c.Channel, true);
    const auto off = Hits(c.Channel, false);
    ASSERT_EQ(on.size(), 1u) << c.Channel;
    ASSERT_EQ(off.size(), 1u) << c.Channel;
    EXPECT_EQ(on[0].Note, c.Note);
    EXPECT_EQ(on[0].Velocity, 120u);
    EXPECT_EQ(off[0].Tick - on[0].Tick, 7u * 720u);
    bool tempo60 = false;
    for (const auto& e : synth->Events()) tempo60 |= e.Type == 62 && e.Param == 1000000u;
    EXPECT_TRUE(tempo60);
  }
  // The metronome sample's volume: at least 40.
  bool vol40 = false;
  // The recording holds only the last case, so the metronome sample must stay last in the table.
  // Its volume of 30 is raised to 40, which is 40 * 127 / 100 = 50 in the event.
  for (const auto& e : synth->Events()) vol40 |= e.Type == 12 && e.Channel == 35 && e.Param == 40 * 127 / 100;
  EXPECT_TRUE(vol40);
}

// The refusal comes before anything is changed: no batch, no call to the host, no running flag,
// and one line in the log. A text that fails to parse leaves the tune just as unplayable.
TEST_F(PlayerTest, AnExerciseWithoutBarsIsNotPlayed) {
  std::vector<std::string> none = {"# nothing to play"};
  ASSERT_TRUE(tune.STRINGLISTTODATA(none, 5, nullptr));
  const size_t lines = log->Lines().size();
  EXPECT_FALSE(player->PLAY(true, false, 0, 0));
  EXPECT_FALSE(player->Playing);
  EXPECT_TRUE(synth->Batches.empty());
  EXPECT_FALSE(curve->RtRunning);
  EXPECT_TRUE(host.Calls.empty());
  EXPECT_EQ(log->Lines().size(), lines + 1);
  std::vector<std::string> bad = {"5-3", "5-x"};
  EXPECT_FALSE(tune.STRINGLISTTODATA(bad, 6, nullptr));
  EXPECT_FALSE(player->PLAY(true, false, 0, 0));
}

}  // namespace
}  // namespace kxvtest
