// The engine with a device: the fake device of the tests (a default that
// cannot be opened, a device that stops pulling) and PortAudio on ALSA's
// null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "tests/support/picky_device.h"
#include "tests/platform/sound_test_util.h"

namespace snd = platform::sound;
using cvntest::Tone;

namespace {

int Count(const std::vector<std::string>& lines, const std::string& text) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Pumps the main thread's queue for ms milliseconds.
void Pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(SoundDevice, ADefaultDeviceThatCannotOpenGoesOnWithNoSound) {
  cvntest::SoundLog log;
  auto fake = std::make_unique<snd::TFakeOutputDevice>();
  fake->RefuseOpen = true;
  ASSERT_TRUE(snd::EngineInitWithDevice(std::move(fake), -1));
  EXPECT_EQ(snd::CurrentDevice(), 0);
  EXPECT_FALSE(snd::IsStarted());
  EXPECT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(Count(log.Lines, "the default device cannot be opened"), 1);
  // Channels still work, paced by the clock.
  const auto v = Tone(44100, 1, 44100, 440.0);
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
  const uint32_t ch = snd::SampleGetChannel(s, false, false);
  EXPECT_TRUE(snd::ChannelPlay(ch, true));
  snd::EngineFree();

  auto other = std::make_unique<snd::TFakeOutputDevice>();
  other->RefuseOpen = true;
  EXPECT_FALSE(snd::EngineInitWithDevice(std::move(other), 1));
  EXPECT_FALSE(snd::EngineRunning());
}

// Pulls from the fake for up to ms milliseconds as a sound card would;
// answers the peak heard.
double PullFor(snd::TFakeOutputDevice* fake, int ms, double enough = 2.0) {
  double peak = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until && peak < enough) {
    for (float f : fake->Pull(256)) peak = std::max(peak, double(std::fabs(f)));
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return peak;
}

// What a wait for the engine's worker allows: it ends with the event, and a
// machine busy on every core meets it.
constexpr int kEventMs = 30000;

// Pumps until a line holding text was logged (at most ms).
bool WaitForLine(cvntest::SoundLog& log, const std::string& text, int ms) {
  for (int i = 0; i < ms / 10 && Count(log.Lines, text) == 0; ++i) Pump(10);
  return Count(log.Lines, text) > 0;
}

TEST(SoundDevice, ADeviceThatStopsIsOpenedAgainAndSoundComesBack) {
  cvntest::SoundLog log;
  const auto v = Tone(44100, 1, 44100 * 60, 440.0);
  auto owned = std::make_unique<cvntest::PickyDevice>();
  cvntest::PickyDevice* fake = owned.get();
  ASSERT_TRUE(snd::EngineInitWithDevice(std::move(owned), -1));
  EXPECT_EQ(snd::CurrentDevice(), 1);
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
  const uint32_t ch = snd::SampleGetChannel(s, false, false);
  ASSERT_TRUE(snd::ChannelPlay(ch, true));
  EXPECT_GT(PullFor(fake, kEventMs, 0.4), 0.4);
  EXPECT_TRUE(snd::IsStarted());
  // The device stops taking sound: it is opened again; while nothing takes
  // sound the engine runs without and its time goes on.
  fake->Refused = -1;
  ASSERT_TRUE(WaitForLine(log, "the default device takes no sound; opening it again", kEventMs));
  ASSERT_TRUE(WaitForLine(log, "the default device cannot be opened (refused)", kEventMs));
  ASSERT_TRUE(WaitForLine(log, "no device takes sound", kEventMs));
  EXPECT_FALSE(snd::IsStarted());
  EXPECT_EQ(snd::CurrentDevice(), 0);
  const int64_t p1 = snd::ChannelGetPosition(ch);
  Pump(300);
  EXPECT_GT(snd::ChannelGetPosition(ch), p1);
  // It keeps trying every few seconds; once the device opens and takes
  // sound, the channel is heard again, and the status says so.
  fake->Refused = -100;
  ASSERT_TRUE(WaitForLine(log, "the default device opened again", 3 * snd::kRetryMs + kEventMs));
  EXPECT_GT(PullFor(fake, 600), 0.4);
  ASSERT_TRUE(WaitForLine(log, "sound reaches device 1 again", kEventMs));
  EXPECT_TRUE(snd::IsStarted());
  EXPECT_EQ(snd::CurrentDevice(), 1);
  EXPECT_EQ(Count(log.Lines, "no device takes sound"), 1);
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kPlaying);
  EXPECT_TRUE(snd::ChannelFree(ch));
  snd::EngineFree();
}

TEST(SoundDevice, AStalledDeviceThatWillNotOpenGivesWayToTheDefault) {
  cvntest::SoundLog log;
  const auto v = Tone(44100, 1, 44100 * 60, 440.0);
  auto owned = std::make_unique<cvntest::PickyDevice>();
  cvntest::PickyDevice* fake = owned.get();
  fake->Devices = {{"One", "fake", snd::kDeviceEnabled | snd::kDeviceDefault},
                   {"Two", "fake", snd::kDeviceEnabled}};
  ASSERT_TRUE(snd::EngineInitWithDevice(std::move(owned), 2));
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
  const uint32_t ch = snd::SampleGetChannel(s, false, false);
  ASSERT_TRUE(snd::ChannelPlay(ch, true));
  EXPECT_GT(PullFor(fake, kEventMs, 0.4), 0.4);
  // Device 2 stops and cannot be opened again: the default is.
  const int64_t stopped = snd::ChannelGetPosition(ch);
  fake->Refused = 2;
  ASSERT_TRUE(WaitForLine(log, "device 2 takes no sound; opening it again", kEventMs));
  ASSERT_TRUE(WaitForLine(log, "the default device opened again", kEventMs));
  EXPECT_EQ(Count(log.Lines, "device 2 cannot be opened (refused)"), 1);
  EXPECT_EQ(fake->OpenedDevice, -1);
  // The mix held while it waited (at least the stall's time): the channel
  // goes on where it stood, not where the clock would have taken it.
  EXPECT_LT(snd::ChannelGetPosition(ch) - stopped, int64_t(44100) * 2 * snd::kStallMs / 2000);
  EXPECT_GT(PullFor(fake, 600), 0.4);
  ASSERT_TRUE(WaitForLine(log, "sound reaches device 1 again", kEventMs));
  EXPECT_TRUE(snd::IsStarted());
  EXPECT_EQ(snd::CurrentDevice(), 1);
  EXPECT_EQ(Count(log.Lines, "no device takes sound"), 0);
  EXPECT_TRUE(snd::ChannelFree(ch));
  snd::EngineFree();
}

using cvntest::PickyDevice;

TEST(SoundDevice, SwitchingTheDeviceKeepsTheMixerPlaying) {
  cvntest::SoundLog log;
  const auto v = Tone(44100, 1, 44100 * 60, 440.0);
  auto owned = std::make_unique<PickyDevice>();
  PickyDevice* fake = owned.get();
  fake->Devices = {{"One", "fake", snd::kDeviceEnabled | snd::kDeviceDefault},
                   {"Two", "fake", snd::kDeviceEnabled}};
  ASSERT_TRUE(snd::EngineInitWithDevice(std::move(owned), -1));
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
  const uint32_t ch = snd::SampleGetChannel(s, false, false);
  ASSERT_TRUE(snd::ChannelPlay(ch, true));
  ASSERT_TRUE(snd::EngineSetDevice(2));
  EXPECT_EQ(fake->OpenedDevice, 2);
  EXPECT_EQ(snd::CurrentDevice(), 2);
  snd::TDeviceInfo info;
  ASSERT_TRUE(snd::GetDeviceInfo(2, info));
  EXPECT_TRUE(info.Flags & snd::kDeviceInit);
  // The channel plays on through the new device.
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kPlaying);
  double peak = 0;
  for (int i = 0; i < 600 && peak < 0.4; ++i) {
    for (float f : fake->Pull(256)) peak = std::max(peak, double(std::fabs(f)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(peak, 0.4);
  EXPECT_TRUE(snd::IsStarted());
  // A device that cannot be opened: the old one stays, one line.
  fake->Refused = 1;
  EXPECT_FALSE(snd::EngineSetDevice(1));
  EXPECT_EQ(snd::LastError(), snd::kErrorDevice);
  EXPECT_EQ(Count(log.Lines, "device 1 cannot be opened"), 1);
  EXPECT_EQ(snd::CurrentDevice(), 2);
  EXPECT_EQ(fake->OpenedDevice, 2);
  EXPECT_TRUE(snd::IsStarted());
  // Refused on the way back too: nothing is open, the mixer goes on.
  fake->RefuseOpen = true;
  EXPECT_FALSE(snd::EngineSetDevice(1));
  EXPECT_EQ(snd::CurrentDevice(), 0);
  fake->RefuseOpen = false;
  fake->Refused = -100;
  // Then a device again: the device side was kept.
  ASSERT_TRUE(snd::EngineSetDevice(1));
  EXPECT_EQ(snd::CurrentDevice(), 1);
  ASSERT_TRUE(snd::EngineSetDevice(0));
  EXPECT_EQ(snd::CurrentDevice(), 0);
  EXPECT_FALSE(snd::IsStarted());
  ASSERT_TRUE(snd::GetDeviceInfo(2, info));
  EXPECT_EQ(info.Name, "Two");
  ASSERT_TRUE(snd::EngineSetDevice(-1));
  EXPECT_EQ(snd::CurrentDevice(), 1);
  EXPECT_EQ(fake->OpenedDevice, -1);
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kPlaying);
  EXPECT_FALSE(snd::EngineSetDevice(-2));
  EXPECT_TRUE(snd::ChannelFree(ch));
  snd::EngineFree();
  EXPECT_FALSE(snd::EngineSetDevice(1));
  ASSERT_TRUE(snd::EngineInitOffline());
  EXPECT_FALSE(snd::EngineSetDevice(1));
  snd::EngineFree();
}

TEST(SoundDevice, DeviceZeroIsNoSound) {
  ASSERT_TRUE(snd::EngineInit(0));
  EXPECT_EQ(snd::CurrentDevice(), 0);
  snd::TDeviceInfo info;
  ASSERT_TRUE(snd::GetDeviceInfo(0, info));
  EXPECT_EQ(info.Name, "No sound");
  EXPECT_EQ(info.Flags, snd::kDeviceEnabled | snd::kDeviceInit);
  EXPECT_FALSE(snd::EngineInit(0));
  EXPECT_EQ(snd::LastError(), snd::kErrorAlready);
  snd::EngineFree();
}

// With nothing to play the worker sleeps: over a second it wakes only to
// look at the device now and then (it used to come round every 2 ms), with a
// device that calls back as a sound card does and with no sound. Work still
// wakes it at once: a channel played is heard (or, with no sound, goes on by
// the clock) and its position sync is called.
TEST(SoundDevice, AnIdleWorkerSleepsUntilThereIsWork) {
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "a device" : "no sound");
    snd::TFakeOutputDevice* fake = nullptr;
    if (device) {
      auto owned = std::make_unique<snd::TFakeOutputDevice>();
      fake = owned.get();
      ASSERT_TRUE(snd::EngineInitWithDevice(std::move(owned), -1));
    } else {
      ASSERT_TRUE(snd::EngineInit(0));
    }
    const auto idle = [fake](int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < until) {
        if (fake) fake->Pull(220);
        platform::Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    idle(300);  // the device's first calls told
    const uint64_t before = snd::EngineWorkerRounds();
    idle(1000);
    EXPECT_LE(snd::EngineWorkerRounds() - before, 20u);

    const auto v = Tone(44100, 1, 44100 * 2, 440.0);
    const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
    const uint32_t ch = snd::SampleGetChannel(s, false, false);
    std::atomic<int> synced{0};
    ASSERT_NE(snd::ChannelSetPositionSync(ch, 4410 * 2, true, [&synced](uint32_t, uint32_t, uint32_t) { ++synced; }), 0u);
    ASSERT_TRUE(snd::ChannelPlay(ch, true));
    if (fake) EXPECT_GT(PullFor(fake, 3000, 0.4), 0.4);
    for (int i = 0; i < 300 && synced == 0; ++i) idle(10);
    EXPECT_EQ(synced, 1);
    EXPECT_GT(snd::ChannelGetPosition(ch), 4410 * 2);
    EXPECT_TRUE(snd::SampleFree(s));
    snd::EngineFree();
  }
}

// With nothing to play for kDeviceRestAfterMs the device rests: it stops
// calling back (it stays open and the engine started). The next sound
// starts it again before its first frames are mixed: they are the first
// frames the device gets. Once that sound ended the device rests again.
TEST(SoundDevice, ADeviceWithNothingToPlayRestsAndStartsAgainForTheNextSound) {
  auto owned = std::make_unique<snd::TFakeOutputDevice>();
  snd::TFakeOutputDevice* fake = owned.get();
  fake->CanPause = true;
  ASSERT_TRUE(snd::EngineInitWithDevice(std::move(owned), -1));
  // Pulls as a sound card does until the device rests (at most ms); the
  // milliseconds that took.
  const auto untilResting = [fake](int ms) {
    const auto start = std::chrono::steady_clock::now();
    while (!snd::EngineDeviceResting() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
      fake->Pull(256);
      platform::Application().ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  untilResting(10000);
  ASSERT_TRUE(snd::EngineDeviceResting());
  // Not before the device took that long of quiet.
  EXPECT_GE(snd::EngineFramesRendered(), int64_t(snd::kDeviceRestAfterMs) * 44100 / 1000);
  EXPECT_TRUE(fake->Paused);
  EXPECT_TRUE(snd::IsStarted());
  EXPECT_EQ(snd::CurrentDevice(), 1);
  const auto v = Tone(44100, 1, 22050, 440.0);
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
  const uint32_t ch = snd::SampleGetChannel(s, false, false);
  ASSERT_TRUE(snd::ChannelPlay(ch, true));
  for (int i = 0; i < 2000 && fake->Paused; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(fake->Paused);
  EXPECT_FALSE(snd::EngineDeviceResting());
  double peak = 0;
  for (float f : fake->Pull(256)) peak = std::max(peak, double(std::fabs(f)));
  EXPECT_GT(peak, 0.4);
  // Half a second of tone, then quiet again.
  EXPECT_LT(untilResting(10000), 10000.0);
  EXPECT_TRUE(snd::EngineDeviceResting());
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kStopped);
  EXPECT_TRUE(snd::SampleFree(s));
  snd::EngineFree();
}

// A device that drops out: its callback comes 100 ms after the last, and
// the reports after it tell how long it went on without sound. The engine
// skips that much of its timeline, so that what plays after stays on time:
// a sound card's reports are taken (within what the time allows); a sound
// server's plugin's are off after it started again, so there the time
// since what was written ran out holds, and its reports only within 2 ms.
TEST(SoundDevice, ADropoutIsSkippedAsTheDevicesClockOrTheSteadyClockTellsIt) {
  struct Case {
    const char* name;
    bool cardClock;
    double reportedMs;  // the rise of the reports after the dropout
    double skippedMs;   // what the engine skips
  };
  constexpr double kRate = 44100.0, kHeldMs = 22.0, kGapMs = 100.0;
  constexpr unsigned long kFrames = 256;
  // What was written ran out kHeldMs after the last steady call, and its
  // own frames after that: the device had nothing for the rest of the gap.
  constexpr double kSilentMs = kGapMs - kHeldMs - 1000.0 * double(kFrames) / kRate;
  for (const Case c : {Case{"a card, as it says", true, 90.0, 90.0},
                       Case{"a sound server, as it says", false, kSilentMs + 1.5, kSilentMs + 1.5},
                       Case{"a sound server that says far more", false, 150.0, kSilentMs + 2.0},
                       Case{"a sound server that says less", false, 60.0, kSilentMs}}) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<snd::TFakeOutputDevice>();
    snd::TFakeOutputDevice* fake = owned.get();
    ASSERT_TRUE(snd::EngineInitWithDevice(std::move(owned), -1));
    const auto v = Tone(44100, 1, 44100 * 10, 440.0);
    const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
    ASSERT_TRUE(snd::ChannelPlay(snd::SampleGetChannel(s, false, false), true));
    ASSERT_LE(snd::EngineDeviceBufferMs(), 2 * kHeldMs);  // the calls count as steady
    PullFor(fake, 300, 2.0);  // the device plays (it keeps no clock yet)
    double now = 1000.0;
    int64_t written = 0;
    // One call: the device holds ahead seconds; a burst's calls come at one
    // time.
    const auto call = [&](unsigned long frames, double ahead, bool underflow, bool burst) {
      snd::TPullTiming t;
      t.Now = now;
      t.OutputTime = now + ahead;
      t.Underflow = underflow;
      t.CardClock = c.cardClock;
      fake->Pull(frames, &t);
      written += int64_t(frames);
      if (!burst) now += double(frames) / kRate;
    };
    // Half a second steadily, kHeldMs ahead.
    for (int i = 0; i < 90; ++i) call(kFrames, kHeldMs / 1000.0, false, false);
    const int64_t skipped = snd::EngineFramesSkipped();
    now += (kGapMs - 1000.0 * double(kFrames) / kRate) / 1000.0;
    call(kFrames, 0.002, true, false);  // the device started again, holding little yet
    // Its reports then rise by what it says: it fills its buffer in a burst
    // (which it does not count yet), or says it holds more.
    const double lagMs = (now - double(written) / kRate - 1000.0) * 1000.0;
    for (int64_t burst = std::llround((lagMs - c.reportedMs) / 1000.0 * kRate); burst > 0;) {
      const auto n = (unsigned long)std::min<int64_t>(burst, int64_t(kFrames));
      call(n, 0.002, false, true);
      burst -= int64_t(n);
    }
    const double moreMs = std::max(0.0, c.reportedMs - lagMs);
    for (int i = 0; i < 20; ++i) call(kFrames, (kHeldMs + moreMs) / 1000.0, false, false);
    EXPECT_NEAR(double(snd::EngineFramesSkipped() - skipped) * 1000.0 / kRate, c.skippedMs, 0.1);
    snd::EngineFree();
  }
}

// Runs with HOME pointing at a folder whose .asoundrc makes ALSA's default
// device the null device (see CMakeLists.txt).
TEST(SoundAlsaNull, PortAudioOpensPlaysAndFrees) {
  cvntest::SoundLog log;
  ASSERT_TRUE(snd::EngineInit(-1));
  EXPECT_GE(snd::CurrentDevice(), 1) << (log.Lines.empty() ? "" : log.Lines[0]);
  snd::TDeviceInfo info;
  EXPECT_TRUE(snd::GetDeviceInfo(snd::CurrentDevice(), info));
  EXPECT_TRUE(info.Flags & snd::kDeviceInit);
  const auto v = Tone(44100, 2, 4410, 440.0);
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 2, 1, true);
  const uint32_t ch = snd::SampleGetChannel(s, true, false);
  ASSERT_TRUE(snd::ChannelPlay(ch, true));
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kPlaying);
  EXPECT_TRUE(snd::ChannelFree(ch));
  EXPECT_TRUE(snd::SampleFree(s));
  snd::EngineFree();
  EXPECT_FALSE(snd::EngineRunning());
}

TEST(QueueCall, CallsFromOtherThreadsRunOnTheMainThread) {
  const auto mainId = std::this_thread::get_id();
  std::atomic<int> ran{0}, offMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        platform::Application().QueueCall([&] {
          ++ran;
          if (std::this_thread::get_id() != mainId) ++offMain;
        });
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 200 && ran < 200; ++i) Pump(5);
  EXPECT_EQ(ran, 200);
  EXPECT_EQ(offMain, 0);
}

}  // namespace
