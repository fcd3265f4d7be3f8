/*
 * Runs TMacVideo twice over: against a scripted fake player whose clock the test moves, and
 * against the real backend on the real clock. In the fake tests a player factory, a tick source
 * and a message hook are installed globally before the video object is made, so an open that waits
 * for its player makes time pass by pumping messages. After the open, time moves in small steps
 * together with the manual timers, which is how section ends, loops and tempo curves come about.
 * Callbacks collect log lines, UI codes and statuses for comparison. The real tests allow
 * tolerances, and the playback test skips itself where the machine cannot play video.
 */
#include "audio/appmacvideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/video/video_player.h"
#include "platform/video/video_player_fake.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::TFakeVideoPlayer;

// ------------------------------------------------------------ time records

struct CMTimeCase {
  TCMTime time;
  int64_t ms;
};

// GoogleTest finds this overload through the type's namespace and prints the fields in a failure
// message instead of raw bytes, so it has to stay in the same namespace as the struct.
void PrintTo(const CMTimeCase& c, std::ostream* os) {
  *os << "(" << c.time.value << ", " << c.time.timescale << ", flags " << c.time.flags << ", epoch "
      << c.time.epoch << ")";
}

class CMTimeToMsec : public ::testing::TestWithParam<CMTimeCase> {};

// The result is value x 1000 / timescale, rounded down: 90000 / 90000 gives 1000 ms and 1 / 3
// gives 333 ms. Records with an epoch, extra flags or a timescale of zero or less answer 0 instead
// of failing.
TEST_P(CMTimeToMsec, Converts) { EXPECT_EQ(CMTIME2MSEC(GetParam().time), GetParam().ms); }

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, CMTimeToMsec,
    ::testing::Values(CMTimeCase{{90000, 90000, 1, 0}, 1000},
                      CMTimeCase{{600, 600, 1, 0}, 1000},  // any timescale, not only 1000s
                      CMTimeCase{{1500, 1000, 1, 0}, 1500},
                      CMTimeCase{{1500, 1000, 0, 0}, 1500},
                      CMTimeCase{{1, 3, 1, 0}, 333},  // truncated
                      CMTimeCase{{1500, 1000, 1, 1}, 0},   // an epoch
                      CMTimeCase{{1500, 1000, 3, 0}, 0},   // flags other than valid
                      CMTimeCase{{1500, 0, 1, 0}, 0},      // no timescale
                      CMTimeCase{{1500, -600, 1, 0}, 0},
                      // No overflow on the way (value x 1000 would not fit in 64 bits).
                      CMTimeCase{{kMax / 100, 90000, 1, 0},
                                 static_cast<int64_t>(static_cast<__int128>(kMax / 100) * 1000 / 90000)},
                      CMTimeCase{{kMax, 1, 1, 0}, kMax}));  // beyond 64 bits: the largest

// The way back uses a fixed timescale of 1000, so the value is the millisecond count itself.
TEST(CMTime, FromMsecAndTraceText) {
  const TCMTime t = MSEC2CMTIME(2500);
  EXPECT_EQ(t.value, 2500);
  EXPECT_EQ(t.timescale, 1000);
  EXPECT_EQ(t.flags, 1u);
  EXPECT_EQ(t.epoch, 0);
  // Called for its side effect: the conversion leaves a trace text that the next line reads, so no
  // other conversion may come between them.
  CMTIME2MSEC(TCMTime{600, 600, 1, 0});
  const std::string text = LASTCMTIMETEXT();
  // A search from the end limited to position 0 is a "starts with" test. What follows "Step=" is
  // left open, as only the part from CMTime.value on is compared.
  EXPECT_EQ(text.rfind("Step=", 0), 0u) << text;
  EXPECT_NE(text.find(" CMTime.value=600 timescale=600 epoch=0 flags=x01 MSec=1000"), std::string::npos)
      << text;
}

TEST(PlayerStatus, Names) {
  EXPECT_EQ(PLAYERSTATUSNAME(psNone), "None");
  EXPECT_EQ(PLAYERSTATUSNAME(psLoadingPaused), "Loading paused");
  EXPECT_EQ(PLAYERSTATUSNAME(psPreSeek), "PreSeek");
  EXPECT_EQ(PLAYERSTATUSNAME(psDestroy), "Destroy");
  // Numbers without a name, above the range or below it, still give a readable text with the
  // number in it.
  EXPECT_EQ(PLAYERSTATUSNAME(12), "Status #12");
  EXPECT_EQ(PLAYERSTATUSNAME(-1), "Status #-1");
}

// ------------------------------------------------------------ the fake player

// A video over the scripted player, its clock the test's: the waits of an
// open move it on 50 ms per message round, and Advance moves it and the
// manual timers together in 10 ms steps.
class FakeVideo : public ::testing::Test {
protected:
  // The global hooks go in before the video object is made. They capture this fixture and read its
  // members when called, so a test can still change script or onPump after SetUp, as long as it
  // does so before the open.
  void SetUp() override {
    TTimer::SETMANUALMODE(true);
    SETTICKCOUNTSOURCE([this]() { return now; });
    // Without this step a wait on the tick count would never end, since nothing else moves the
    // clock during an open. The clock moves first, so onPump already sees the new time.
    SETPROCESSMESSAGESHOOK([this]() {
      now += 50;
      if (onPump) onPump();
    });
    platform::SETVIDEOPLAYERFACTORY([this]() -> std::unique_ptr<platform::TVideoPlayer> {
      return std::make_unique<TFakeVideoPlayer>(script, [this]() { return now; });
    });
    host.SetBounds(0, 0, 320, 240);
    video = new TMacVideo(&host);
    video->OnLog = [this](const std::string& text) { log.push_back(text); };
    video->OnUpdateUI = [this](TObject* sender, int32_t code, int64_t argument) -> int64_t {
      EXPECT_EQ(sender, video);
      ui.emplace_back(code, argument);
      return 0;
    };
    // Stores the status as it reads at the moment of the event, so the field must be set before
    // the event is raised.
    video->OnStatusChange = [this](TObject*) { statuses.push_back(video->Status); };
    script.Duration = 20000;
    // Tempi are indexed by curve point. All 18 start at 0, and each curve test fills in just the
    // points it plays.
    curve.Tempi.assign(18, 0);
  }

  // The video goes first, while the clock and hooks it may still use are in place. The hooks are
  // then reset because they hold a pointer to this fixture, which ends with the test. Tests that
  // freed the video themselves set the pointer to null, which makes the delete do nothing.
  void TearDown() override {
    delete video;
    platform::SETVIDEOPLAYERFACTORY(nullptr);
    SETPROCESSMESSAGESHOOK(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
  }

  bool open(int32_t mode = 1) { return video->OPEN2("clip.mp4", mode, TRect{}); }
  // Null while no fake player is alive, which the tests use to check that a player was really
  // freed.
  TFakeVideoPlayer* fake() const { return TFakeVideoPlayer::CURRENT(); }
  // The clock moves before the timers, so a tick reads the time it is due at. A span that is not a
  // multiple of 10 is rounded up: 25 would move 30 ms.
  void advance(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) {
      now += 10;
      TTimer::ADVANCE(10);
    }
  }
  bool logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  size_t count(int32_t code) const {
    return static_cast<size_t>(std::count_if(ui.begin(), ui.end(), [code](auto& c) { return c.first == code; }));
  }

  int64_t now = 100000;
  std::function<void()> onPump;
  TFakeVideoPlayer::TScript script;
  TPanel host;
  TMacVideo* video = nullptr;  // owned by the host; freed first
  TSpeedCurveData curve;
  std::vector<std::string> log;
  std::vector<std::pair<int32_t, int64_t>> ui;
  std::vector<TPlayerStatus> statuses;
};

using UI = std::vector<std::pair<int32_t, int64_t>>;

TEST_F(FakeVideo, OpenShowsThePictureAndLogs) {
  ASSERT_TRUE(open(2));
  EXPECT_EQ(video->STATUSNAME(), "Loaded");
  EXPECT_TRUE(video->ISLOADED());
  EXPECT_TRUE(video->ISPAUSE());
  EXPECT_FALSE(video->ISPLAY());
  EXPECT_EQ(video->LENGTHMSEC(), 20000);
  EXPECT_EQ(video->ViewMode, 2);
  EXPECT_EQ(video->FileName, "clip.mp4");
  EXPECT_EQ(fake()->Opened(), "clip.mp4");
  EXPECT_EQ(fake()->Host(), &host);
  // The view mode decides the border: mode 2 has one, and the second open below, with mode 1, has
  // none.
  EXPECT_TRUE(fake()->Border());
  EXPECT_EQ(std::make_pair(fake()->Width(), fake()->Height()), std::make_pair(320, 240));
  EXPECT_DOUBLE_EQ(fake()->Volume(), 0.6);
  for (const char* line : {"Debug info follows", "AVplayer status: ready to play", "Frame Height: 240",
                           "Frame Width  : 320", "Timescale: 1000", "Duration: 20000", "MM:SS: 0:20",
                           "LengthMsec: 20000", "Use volume: 0.6",
                           "Video gravity: AVLayerVideoGravityResizeAspect",
                           "PlayerLayer: Ready for display"})
    EXPECT_TRUE(logged(line)) << line;
  EXPECT_EQ(ui, (UI{{1580, 2018}}));

  // Opening again needs no CLEAR before it; the loaded video is replaced.
  ASSERT_TRUE(open(1));
  EXPECT_FALSE(fake()->Border());
  EXPECT_TRUE(logged("Control style: 1"));
  // The rectangle is given by its edges, so the size is 110 - 10 by 60 - 10, that is 100 x 50.
  video->RESIZE(TRect{10, 10, 110, 60});
  EXPECT_EQ(std::make_pair(fake()->Width(), fake()->Height()), std::make_pair(100, 50));
}

// DOPLAY has to refuse before it stores anything: the loop flag keeps its 7, no timer is made and
// no event goes out. The same refusal holds after an open followed by CLEAR.
TEST_F(FakeVideo, PlayOnAClearedPlayerChangesNothing) {
  video->LoopFlag = 7;
  EXPECT_FALSE(video->DOPLAY(0, 1000, 100, 1));
  EXPECT_EQ(video->LoopFlag, 7);
  EXPECT_EQ(video->Status, psNone);
  EXPECT_EQ(video->Timer, nullptr);
  EXPECT_TRUE(ui.empty());
  ASSERT_TRUE(open());
  video->CLEAR();
  EXPECT_FALSE(video->DOPLAY(0, 1000, 100, 1));
  EXPECT_EQ(video->Player, nullptr);
  EXPECT_EQ(video->STATUSNAME(), "None");
}

TEST_F(FakeVideo, SectionLoopReturnsToItsStartAndPlaysOn) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(video->DOPLAY(10000, 12000, 100, 1));
  EXPECT_TRUE(fake()->Playing());
  EXPECT_EQ(video->GETPOSITION(), 10000);
  // The first seek is the jump to 10,000 made by DOPLAY, so a count of 2 means the loop went back.
  // The 5000 ms bound keeps a loop that never returns from hanging the test.
  const int64_t start = now;
  while (fake()->SeekCount() < 2 && now - start < 5000) advance(10);
  // The first tick that saw 12,000 or more went back.
  EXPECT_GE(now - start, 2000);
  // The section lasts 12,000 - 10,000 = 2000 ms at tempo 100. The end is noticed by a timer tick,
  // so up to 40 ms of delay is accepted, here and in the tests below.
  EXPECT_LE(now - start, 2000 + 40);
  EXPECT_EQ(video->GETPOSITION(), 10000);
  EXPECT_TRUE(video->ISPLAY());
  EXPECT_TRUE(fake()->Playing());
  advance(500);
  EXPECT_EQ(video->GETPOSITION(), 10500);
}

// With a last argument of 0 the section is played a single time. The 600 ms cover its 500 ms plus
// the tick delay, and afterwards the timer must be off, or it would go on checking a paused
// player.
TEST_F(FakeVideo, SectionOnceEndsPaused) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(video->DOPLAY(1000, 1500, 100, 0));
  advance(600);
  EXPECT_EQ(video->Status, psPaused);
  EXPECT_FALSE(fake()->Playing());
  EXPECT_GE(video->GETPOSITION(), 1500);
  EXPECT_LT(video->GETPOSITION(), 1500 + 40);
  EXPECT_FALSE(video->Timer->Enabled());
}

TEST_F(FakeVideo, OnePointCurveRunStopsPausedAtTheSectionEnd) {
  curve.UseCurve = true;
  curve.Tempi[3] = 80;
  // One point with one loop makes a run of a single repetition, so the first section end is also
  // the end of the run.
  curve.BeginPoint = curve.EndPoint = 3;
  curve.LoopsPerPoint = 1;
  ASSERT_TRUE(open());
  // Drops the report of the open, so that the list compared at the end starts with the play.
  ui.clear();
  ASSERT_TRUE(video->PLAYSPEEDCURVE(&curve, 1000, 3000));
  EXPECT_DOUBLE_EQ(fake()->Rate(), 0.8);  // tempo 80
  EXPECT_TRUE(logged("SetRate 0.8"));
  EXPECT_EQ(video->LoopFlag, -123);
  advance(3000);  // the 2 s section takes 2.5 s at 0.8
  EXPECT_FALSE(curve.RtRunning);
  EXPECT_EQ(video->Status, psPaused);
  EXPECT_FALSE(fake()->Playing());
  EXPECT_GE(video->GETPOSITION(), 3000);
  EXPECT_LT(video->GETPOSITION(), 3000 + 40);
  // The order matters: the status reports for playing and for paused come first, then one 1575 and
  // one 1107 for the finished repetition.
  EXPECT_EQ(ui, (UI{{1580, 2018}, {1580, 2018}, {1575, 2003}, {1107, 0}}));
}

TEST_F(FakeVideo, CurveRunPlaysTheSectionAgainAtTheNextTempo) {
  curve.UseCurve = true;
  curve.Tempi[2] = 100;
  curve.Tempi[3] = 50;
  curve.BeginPoint = 2;
  curve.EndPoint = 3;
  curve.LoopsPerPoint = 1;
  ASSERT_TRUE(open());
  ASSERT_TRUE(video->PLAYSPEEDCURVE(&curve, 1000, 2000));
  EXPECT_DOUBLE_EQ(fake()->Rate(), 1.0);
  // At tempo 100 the 1000 ms section takes 1000 ms, and 40 ms are added for the tick. The run has
  // then moved to point 3, halved the rate and gone back to the section start without pausing.
  advance(1040);
  EXPECT_TRUE(curve.RtRunning);
  EXPECT_EQ(curve.RtPoint, 3);
  EXPECT_DOUBLE_EQ(fake()->Rate(), 0.5);
  EXPECT_TRUE(fake()->Playing());
  EXPECT_LT(video->GETPOSITION(), 1000 + 40);
  EXPECT_EQ(count(1575), 1u);
  // At tempo 50 the same section takes 2000 ms, again plus 40. It was the last point, so the run
  // ends paused, and 1575 and 1107 have each come once per repetition.
  advance(2040);
  EXPECT_FALSE(curve.RtRunning);
  EXPECT_EQ(video->Status, psPaused);
  EXPECT_EQ(count(1575), 2u);
  EXPECT_EQ(count(1107), 2u);
}

TEST_F(FakeVideo, PlainTempoChangeDuringAPlainRunSetsTheRate) {
  curve.UseCurve = false;
  curve.PlainMM = 80;
  ASSERT_TRUE(open());
  ASSERT_TRUE(video->PLAYSPEEDCURVE(&curve, 1000, 3000));
  EXPECT_DOUBLE_EQ(fake()->Rate(), 0.8);
  advance(400);
  // The curve data calls the listener that the player registered when the run started, and the new
  // tempo reaches the running player as rate 0.9 without a restart.
  curve.PLAINMMCHANGED(90);
  EXPECT_DOUBLE_EQ(fake()->Rate(), 0.9);
  EXPECT_TRUE(fake()->Playing());
  // A plain run has no limit here: it repeats the section until stopped.
  advance(6000);
  EXPECT_TRUE(curve.RtRunning);
  EXPECT_TRUE(video->ISPLAY());
  // About 320 ms were played at 0.8 and 5400 ms at 0.9, some 5700 ms in all, which is more than
  // two passes of the 2000 ms section.
  EXPECT_GE(curve.RtLoop, 2);
  video->CLEAR();
  curve.PLAINMMCHANGED(70);  // the cleared player no longer listens
}

// A seek to 0 is refused and never reaches the player. A seek to 500 also sets a short section of
// 100 ms, from 500 to 600.
TEST_F(FakeVideo, SeekPosShowsAFrame) {
  ASSERT_TRUE(open());
  EXPECT_FALSE(video->SEEKPOS(0));
  EXPECT_EQ(fake()->SeekCount(), 0);
  EXPECT_TRUE(video->SEEKPOS(500));
  EXPECT_EQ(video->StartPos, 500);
  EXPECT_EQ(video->EndPos, 600);
  EXPECT_EQ(video->GETPOSITION(), 500);
  video->SETPOSITION(25000);  // beyond the length: ignored
  EXPECT_EQ(fake()->SeekCount(), 1);
}

TEST_F(FakeVideo, VolumeReachesThePlayer) {
  ASSERT_TRUE(open());
  video->SETVOL100(60);
  EXPECT_DOUBLE_EQ(fake()->Volume(), 0.6);
  video->SETVOL100(150);
  EXPECT_DOUBLE_EQ(fake()->Volume(), 1.0);
  // Changes the player behind the video object's back, so that the next call has something to
  // restore: ONMASTERVOL sends the stored volume again.
  fake()->SetVolume(0.1);
  video->ONMASTERVOL();
  EXPECT_DOUBLE_EQ(fake()->Volume(), 1.0);
  // Only the volume is given here. It arrives as a fraction and is kept as a percentage, so 0.35
  // becomes 35 in Volume and goes to the player as 0.35.
  video->PLAYAT(-1, -1, 0.35, false);
  EXPECT_EQ(video->Volume, 35);
  EXPECT_TRUE(logged("Assign volume: 0.35"));
  EXPECT_TRUE(logged("myPlayer.Play forced"));
  EXPECT_DOUBLE_EQ(fake()->Volume(), 0.35);
}

TEST_F(FakeVideo, EachStatusChangeReportsOnce) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(video->DOPLAY(0, 0, 100, 0));
  EXPECT_TRUE(video->STOP());
  EXPECT_FALSE(video->DOPAUSE());  // already paused: no change
  video->CLEAR();
  EXPECT_EQ(statuses, (std::vector<TPlayerStatus>{psLoaded, psPlaying, psPaused, psNone}));
  // Four equal pairs, one for each of the four status changes above. The refused DOPAUSE adds
  // none.
  EXPECT_EQ(ui, (UI(4, {1580, 2018})));
}

TEST_F(FakeVideo, PlayerThatNeverGetsReadyFailsAfterTenSeconds) {
  // A negative time means the fake never reports ready. The open then waits out its ten seconds,
  // which are 200 message rounds of 50 ms, and the 500 ms of slack allow for ten rounds more.
  script.ReadyAfter = -1;
  const int64_t start = now;
  EXPECT_FALSE(open());
  EXPECT_GE(now - start, 10000);
  EXPECT_LT(now - start, 10000 + 500);
  EXPECT_TRUE(logged("Error: video did not open in time"));
  // A failed open leaves nothing half set: no player, no status and no file name.
  EXPECT_EQ(video->Player, nullptr);
  EXPECT_EQ(video->Status, psNone);
  EXPECT_TRUE(video->FileName.empty());
}

// One way for an open to fail: the first fields script the fake player, and line is the exact log
// entry expected.
struct FailCase {
  const char* name;
  bool available;
  int64_t readyAfter;
  const char* failText;
  int64_t duration;
  const char* file;
  const char* line;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// in Test a second time.
class FakeVideoFails : public FakeVideo, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FakeVideoFails, AtOnceWithTheReason) {
  const FailCase& c = GetParam();
  script.Available = c.available;
  script.ReadyAfter = c.readyAfter;
  script.FailText = c.failText;
  script.Duration = c.duration;
  const int64_t start = now;
  EXPECT_FALSE(video->OPEN2(c.file, 1, TRect{}));
  // Far below the ten second limit, so a known failure must end the wait instead of running it
  // out. The backend error comes after 200 ms, about four message rounds.
  EXPECT_LT(now - start, 1000);
  EXPECT_TRUE(logged(c.line)) << (log.empty() ? "" : log.back());
  EXPECT_EQ(video->Player, nullptr);
  EXPECT_EQ(video->Status, psNone);
  EXPECT_FALSE(video->ISLOADED());
}

// The last argument names each test after its case, so the names must be unique and made of
// characters valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeVideoFails,
    ::testing::Values(
        FailCase{"NoBackend", false, 0, "", 2000, "clip.mp4",
                 "Error: Video playback is not available: no multimedia backend"},
        FailCase{"BackendError", true, 200, "Could not determine type of stream.", 2000, "clip.mp4",
                 "Error: Could not determine type of stream."},
        FailCase{"NoDuration", true, 0, "", 0, "clip.mp4", "Error: Invalid source, duration = 0"},
        FailCase{"NoName", true, 0, "", 2000, "", "URL creation failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeVideo, ClearDuringTheOpenEndsIt) {
  // Keeps the open waiting for about 40 message rounds, so the CLEAR falls in the middle of it.
  script.ReadyAfter = 2000;
  onPump = [this]() {
    // A round may come before the player exists, and clearing then would not test the wait.
    if (fake()) video->CLEAR();
  };
  EXPECT_FALSE(open());
  EXPECT_EQ(video->Player, nullptr);
  // The open has to notice that its player is gone and give up quietly, neither reporting a
  // timeout nor going on to the debug info.
  EXPECT_FALSE(logged("Error: video did not open in time"));
  EXPECT_FALSE(logged("Debug info follows"));
}

// Deletes the object while its own OPEN2 is still on the stack, as a message handler could. After
// each message round OPEN2 must therefore find out whether the object still exists before it
// touches a member.
TEST_F(FakeVideo, FreedDuringTheOpen) {
  script.ReadyAfter = 2000;
  onPump = [this]() {
    if (!fake()) return;
    delete video;
    video = nullptr;
  };
  // Serves only to start the call. The object is gone when OPEN2 returns, so nothing may be read
  // through this pointer afterwards.
  TMacVideo* v = video;
  EXPECT_FALSE(v->OPEN2("clip.mp4", 1, TRect{}));
  EXPECT_EQ(fake(), nullptr);
}

// Freeing a playing video raises no events, unlike CLEAR, which reports the change to psNone. The
// lists are emptied just before, so anything found in them comes from the destructor.
TEST_F(FakeVideo, DestructionIsSilent) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(video->DOPLAY(0, 5000, 100, 1));
  ui.clear();
  statuses.clear();
  delete video;
  video = nullptr;
  EXPECT_TRUE(ui.empty());
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(fake(), nullptr);
}

// ------------------------------------------------------------ the real player

// The tiny test video over the real backend, offscreen, on the real clock.
class RealVideo : public ::testing::Test {
protected:
  void SetUp() override {
    SETPROCESSMESSAGESHOOK([]() { platform::Application().ProcessMessages(); });
    // The backend starts once per process (in the tests' fresh home folder
    // it first builds its plug-in registry); the timings below leave that out.
    std::string reason;
    // Made and dropped at once; only the start of the backend matters here, not the answer.
    platform::NEWVIDEOPLAYER()->Available(reason);
    host.SetBounds(0, 0, 320, 240);
    video = new TMacVideo(&host);
    video->OnLog = [this](const std::string& text) { log.push_back(text); };
  }
  void TearDown() override {
    delete video;
    SETPROCESSMESSAGESHOOK(nullptr);
  }
  // Searches from the newest entry back. The URL message is matched by its whole text because it
  // has no "Error: " prefix.
  std::string lastError() const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->rfind("Error: ", 0) == 0 || *it == "URL creation failed") return *it;
    return {};
  }

  cvntest::TempDir tmp;
  TPanel host;
  TMacVideo* video = nullptr;
  std::vector<std::string> log;
};

TEST_F(RealVideo, TinyVideoOpensPlaysAndSeeks) {
  const std::string file = CVN_TINY_VIDEO;
  if (file.empty()) GTEST_SKIP() << "no test video (gst-launch-1.0 missing at configure time)";
  const int64_t start = GETTICKCOUNT64();
  // A refused open does not fail the test by itself, but it must end within the ten second wait
  // plus two seconds and must have logged a reason, which becomes the skip text.
  if (!video->OPEN2(file, 1, TRect{})) {
    // A machine that cannot play video headless: a failed open, its reason
    // logged, and no hang.
    EXPECT_LT(GETTICKCOUNT64() - start, 10000 + 2000);
    ASSERT_FALSE(lastError().empty());
    GTEST_SKIP() << lastError();
  }
  EXPECT_EQ(video->STATUSNAME(), "Loaded");
  EXPECT_NEAR(static_cast<double>(video->LENGTHMSEC()), 2000, 40);

  ASSERT_TRUE(video->DOPLAY(0, 0, 80, 0));
  video->SETVOL100(60);
  // The backend may take a while to start the first time (its plug-in
  // registry is built in the tests' fresh home folder).
  const int64_t playStart = GETTICKCOUNT64();
  while (video->GETPOSITION() == 0 && GETTICKCOUNT64() - playStart < 5000) DELAY(20);
  EXPECT_GT(video->GETPOSITION(), 0);
  EXPECT_TRUE(video->Player->ReadyForDisplay());  // frames reach the picture
  EXPECT_NEAR(video->Player->Rate(), 0.8, 1e-6);
  EXPECT_NEAR(video->Player->Volume(), 0.6, 1e-3);

  video->PAUSE();
  video->SETPOSITION(1000);
  DELAY(400);
  // The player is paused, so the 400 ms give the seek time to finish without moving the position
  // on. The 120 ms allow for a backend that lands near the target.
  EXPECT_NEAR(static_cast<double>(video->GETPOSITION()), 1000, 120);
  // It plays on from there.
  video->PLAYAT(0.8, -1, -1, false);
  DELAY(300);
  EXPECT_GT(video->GETPOSITION(), 1000);
  // At 0.8 the 300 ms play about 240 ms, so the upper limit is the seek tolerance plus the full
  // waiting time. A start from the beginning would fall below 1000.
  EXPECT_LT(video->GETPOSITION(), 1000 + 120 + 300);
}

TEST_F(RealVideo, TextFileNamedAsVideoFailsAtOnce) {
  const std::string file = tmp.Write("not-a-video.mp4", "This is a text file, not a video.\n");
  const int64_t start = GETTICKCOUNT64();
  EXPECT_FALSE(video->OPEN2(file, 1, TRect{}));
  // The backend's own error, not the end of the wait.
  EXPECT_LT(GETTICKCOUNT64() - start, 8000);
  EXPECT_FALSE(lastError().empty());
  EXPECT_NE(lastError(), "Error: video did not open in time");
  EXPECT_EQ(video->Player, nullptr);
  EXPECT_EQ(video->Status, psNone);
}

TEST_F(RealVideo, MissingFileFailsAtOnce) {
  const int64_t start = GETTICKCOUNT64();
  EXPECT_FALSE(video->OPEN2(tmp.Path() + "missing.avi", 1, TRect{}));
  EXPECT_LT(GETTICKCOUNT64() - start, 1000);
  // Only the beginning is compared; the rest of the message is left open.
  EXPECT_EQ(lastError().rfind("Error: The file cannot be read: ", 0), 0u) << lastError();
}

TEST_F(RealVideo, PictureFillsAndFollowsTheHost) {
  host.Show();
  std::unique_ptr<platform::TVideoPlayer> player = platform::NEWVIDEOPLAYER();
  player->Place(&host, true);
  EXPECT_EQ(std::make_pair(player->Width(), player->Height()), std::make_pair(320, 240));
  // From here on the picture is 120 x 140 smaller than its host. It keeps that difference when the
  // host changes: 200 + 80 by 100 + 60 gives 280 x 160.
  player->Resize(200, 100);
  host.SetBounds(0, 0, 400, 300);  // 80 x 60 more
  platform::Application().ProcessMessages();
  EXPECT_EQ(std::make_pair(player->Width(), player->Height()), std::make_pair(280, 160));
  player->Hide();
  // The host outlives the player, so its next resize must not reach a picture that has been freed.
  player.reset();  // takes its picture out of the host
  host.SetBounds(0, 0, 100, 100);
}

}  // namespace
