// The mixer, offline: levels, resampling, loops, syncs, handles and tempo
// streams, measured on rendered frames.
#include <gtest/gtest.h>

#include "platform/sound/sound.h"
#include "tests/platform/sound_test_util.h"
#include "tests/support/audio_measure.h"

namespace snd = platform::sound;
using cvntest::Render;
using cvntest::Tone;

namespace {

// Drives the mixer by hand and measures the frames it gives. The fixture starts the engine offline
// for a test and closes it afterwards. Play and TempoOver set up a running sound, and the sound
// moves on when the test calls Render(n), which returns n stereo frames as 2n interleaved floats.
// State and position are read between renders, so the order of commands and renders is part of
// what a test checks. Positions are counted in bytes of the 16-bit source, not in output frames.
class SoundEngineTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(snd::EngineInitOffline()); }
  void TearDown() override { snd::EngineFree(); }

  // SampleCreate takes a count of 16-bit values, not of bytes or frames. The 1 after the channel
  // count lets the sample play on one channel at a time, so a second sound needs a second call.
  // The checks are EXPECT because GoogleTest's ASSERT macros need a function that returns void.
  static uint32_t Play(const std::vector<int16_t>& v, int32_t rate, int32_t channels, bool loop,
                       bool autoFree = false) {
    const uint32_t s = snd::SampleCreate(v.data(), v.size(), rate, channels, 1, loop);
    const uint32_t ch = snd::SampleGetChannel(s, loop, autoFree);
    EXPECT_NE(ch, 0u);
    EXPECT_TRUE(snd::ChannelPlay(ch, true));
    return ch;
  }

  // A push stream of the whole tone under a tempo stream.
  static uint32_t TempoOver(const std::vector<int16_t>& v, int32_t rate, int32_t channels,
                            float tempo, bool end) {
    // The push stream is decode-only, since the tempo stream is what pulls its data and plays. The
    // first flag of TempoStreamCreate makes the tempo stream free the push stream with itself.
    const uint32_t push = snd::PushStreamCreate(rate, channels, true, false);
    const uint32_t t = snd::TempoStreamCreate(push, true, false);
    EXPECT_NE(t, 0u);
    EXPECT_TRUE(snd::ChannelSetTempo(t, tempo));
    EXPECT_TRUE(snd::ChannelPlay(t, true));
    // PushStreamPut counts bytes, hence the size times 2. The stream is already started here, but
    // no frame is rendered between the two steps, so it cannot run dry first.
    EXPECT_GE(snd::PushStreamPut(push, v.data(), v.size() * 2, end), 0);
    return t;
  }
};

TEST_F(SoundEngineTest, ConstantMonoSampleSoundsOnBothSidesFromItsFirstFrame) {
  const std::vector<int16_t> v(44100, 16384);
  const uint32_t ch = Play(v, 44100, 1, false);
  // The volume is set after the start but before the first render, so it must hold from frame 0:
  // 16384 / 32768 = 0.5, times 0.25 gives 0.125. A volume that faded in would fail at the first
  // values.
  ASSERT_TRUE(snd::ChannelSetVolume(ch, 0.25f));
  const auto out = Render(1000);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], 0.125f) << i;
}

TEST_F(SoundEngineTest, TheSumIsClamped) {
  // One sample gives 24000 / 32768 = 0.73, so two add up to about 1.46 and must be cut to 1.0. The
  // 4410 frames outlast the 2000 rendered, so no silent tail lowers the RMS.
  const std::vector<int16_t> v(4410 * 2, 24000);
  Play(v, 44100, 2, false);
  Play(v, 44100, 2, false);
  const auto l = cvntest::Levels(Render(2000));
  EXPECT_FLOAT_EQ(l.PeakLeft, 1.0);
  EXPECT_FLOAT_EQ(l.RmsRight, 1.0);
}

TEST_F(SoundEngineTest, TwoRendersOfTheSameCommandsAreEqual) {
  // The looping 48000 Hz sample needs resampling, and the tempo stream joins after 5000 frames,
  // which is not a whole number of 256-frame blocks. Both paths carry state from block to block
  // that must come out the same twice.
  auto script = [] {
    const auto a = Tone(48000, 2, 48000, 440.0);
    const auto b = Tone(22050, 1, 22050, 660.0);
    const uint32_t s = snd::SampleCreate(a.data(), a.size(), 48000, 2, 1, true);
    const uint32_t c1 = snd::SampleGetChannel(s, true, false);
    snd::ChannelSetVolume(c1, 0.5f);
    snd::ChannelPlay(c1, true);
    auto first = Render(5000);
    TempoOver(b, 22050, 1, 25.0f, true);
    auto second = Render(30000);
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  const auto one = script();
  // Closing and reopening the engine makes the second run start from nothing, as the first did.
  // Without it the first run's loop would still be sounding.
  snd::EngineFree();
  ASSERT_TRUE(snd::EngineInitOffline());
  const auto two = script();
  ASSERT_EQ(one.size(), two.size());
  EXPECT_TRUE(one == two);
  // Two silent renders would be equal too, so the level is checked as well.
  EXPECT_GT(cvntest::Levels(one).RmsLeft, 0.1);
}

TEST_F(SoundEngineTest, ALoopingSampleWrapsWithNoGap) {
  // 441 frames hold exactly four periods of 400 Hz.
  const auto v = Tone(44100, 1, 441, 400.0);
  Play(v, 44100, 1, true);
  // Five whole passes and 100 frames of a sixth, so the seam is crossed five times. At the
  // engine's own rate the values must come through unresampled, which is why they are compared one
  // by one.
  const auto out = Render(441 * 5 + 100);
  for (size_t i = 0; i < out.size() / 2; ++i)
    ASSERT_FLOAT_EQ(out[i * 2], v[i % 441] / 32768.0f) << "frame " << i;
}

TEST_F(SoundEngineTest, AToneAtAnotherRateKeepsItsLengthAndPitch) {
  const auto v = Tone(48000, 2, 48000, 440.0);
  const uint32_t ch = Play(v, 48000, 2, false);
  // The tone lasts one second, 44100 output frames. Rendering two seconds puts its end inside the
  // buffer.
  const auto out = Render(2 * 44100);
  const auto onsets = cvntest::OnsetFrames(out, 0.01f, 1);
  // Finds the last frame that is clearly audible. The tolerance of 256 frames below is one block.
  int64_t last = 0;
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (std::fabs(out[i * 2]) > 0.01f) last = int64_t(i);
  EXPECT_NEAR(double(last), 44100.0, 256.0);
  EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 2000, 40000), 440.0, 1.0);
  EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 2000, 40000, 1), 440.0, 1.0);
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kStopped);
  EXPECT_EQ(snd::LastError(), snd::kErrorOk);  // ended, not freed
  // The position stays at the end in source bytes: 48000 frames of two channels are 96000 values,
  // or 192000 bytes. Resampling to 44100 Hz does not change it.
  EXPECT_EQ(snd::ChannelGetPosition(ch), int64_t(v.size()) * 2);
  EXPECT_DOUBLE_EQ(snd::ChannelBytes2Seconds(ch, 192000), 1.0);
}

TEST_F(SoundEngineTest, AContinuousSyncFiresOncePerPassAndAOneTimeSyncOnce) {
  // Passes of ten whole blocks, so that ten passes are rendered exactly.
  const auto v = Tone(44100, 2, 2560, 441.0);
  const uint32_t ch = Play(v, 44100, 2, true);
  // The callbacks write these plain ints, and they are read without a lock or a wait, so the test
  // relies on the syncs having run by the time Render returns.
  int continuous = 0, once = 0;
  uint32_t seenChannel = 0;
  // Sync positions are bytes: a stereo 16-bit frame takes 4, so this one lies at frame 100 and the
  // next at frame 2000. Both fall inside the 2560-frame pass.
  ASSERT_NE(snd::ChannelSetPositionSync(ch, 100 * 4, false,
                                        [&](uint32_t, uint32_t c, uint32_t) {
                                          ++continuous;
                                          seenChannel = c;
                                        }),
            0u);
  ASSERT_NE(snd::ChannelSetPositionSync(ch, 2000 * 4, true, [&](uint32_t, uint32_t, uint32_t) { ++once; }), 0u);
  Render(2560 * 10);
  EXPECT_EQ(continuous, 10);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(seenChannel, ch);
  EXPECT_EQ(snd::ChannelGetPosition(ch), 0);  // ten whole passes
}

TEST_F(SoundEngineTest, AnAutoFreeChannelsHandleFailsAfterItEnds) {
  const auto v = Tone(44100, 1, 1000, 440.0);
  const uint32_t ch = Play(v, 44100, 1, false, true);
  // Halfway through the 1000 frames. The next render goes past the end, and the engine then frees
  // the channel itself.
  Render(500);
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kPlaying);
  Render(1000);
  // kStopped is the answer both for a channel that has ended and for a handle that is gone.
  // LastError tells them apart: kErrorHandle here, kErrorOk for an ended channel that was not
  // freed.
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kStopped);
  EXPECT_EQ(snd::LastError(), snd::kErrorHandle);
  EXPECT_FALSE(snd::ChannelFree(ch));
}

TEST_F(SoundEngineTest, HandlesAreNeverReusedAndUnknownOnesFail) {
  EXPECT_FALSE(snd::ChannelPlay(987654, false));
  EXPECT_EQ(snd::LastError(), snd::kErrorHandle);
  // Failure is -1, since 0 is a valid position.
  EXPECT_EQ(snd::ChannelGetPosition(987654), -1);
  const auto v = Tone(44100, 1, 1000, 440.0);
  const uint32_t a = Play(v, 44100, 1, false);
  ASSERT_TRUE(snd::ChannelFree(a));
  EXPECT_EQ(snd::ChannelIsActive(a), snd::kStopped);
  EXPECT_EQ(snd::LastError(), snd::kErrorHandle);
  const uint32_t b = Play(v, 44100, 1, false);
  EXPECT_GT(b, a);
  // A sample plays at most its number of channels at a time.
  const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, false);
  EXPECT_NE(snd::SampleGetChannel(s, false, false), 0u);
  // The first channel was not even started, yet it takes the sample's single place.
  EXPECT_EQ(snd::SampleGetChannel(s, false, false), 0u);
  EXPECT_EQ(snd::LastError(), snd::kErrorNoChannel);
  // Formats outside the layer's range are refused.
  EXPECT_EQ(snd::SampleCreate(v.data(), v.size(), 7999, 1, 1, false), 0u);
  EXPECT_EQ(snd::PushStreamCreate(44100, 9, false, false), 0u);
}

TEST_F(SoundEngineTest, TenSecondsAtPlus25PercentPlayInEightSecondsAtTheirPitch) {
  const auto v = Tone(44100, 2, 441000, 440.0);
  const uint32_t t = TempoOver(v, 44100, 2, 25.0f, true);
  std::vector<float> all;
  int64_t frames = 0;
  // The limit of 12 seconds ends the loop if the stream fails to stop by itself; 441000 frames at
  // 1.25 times the speed should take 8.
  while (snd::ChannelIsActive(t) == snd::kPlaying && frames < 12 * 44100) {
    const auto part = Render(4410);
    all.insert(all.end(), part.begin(), part.end());
    frames += 4410;
  }
  int64_t last = 0;
  for (size_t i = 0; i < all.size() / 2; ++i)
    if (std::fabs(all[i * 2]) > 0.01f) last = int64_t(i);
  EXPECT_NEAR(double(last) / 44100.0, 8.0, 0.05);
  // Measured from second 1 to second 3, within 1 percent. Speeding up by plain resampling would
  // raise the tone to 550 Hz.
  EXPECT_NEAR(cvntest::PitchEstimate(all, 44100, 44100, 3 * 44100), 440.0, 4.4);
  EXPECT_EQ(snd::ChannelGetPosition(t), int64_t(v.size()) * 2);
  EXPECT_EQ(snd::ChannelIsActive(t), snd::kStopped);
}

TEST_F(SoundEngineTest, WithoutTheEndMarkATempoStreamStopsShortAndStays) {
  const auto v = Tone(44100, 2, 44100, 440.0);
  const uint32_t t = TempoOver(v, 44100, 2, 25.0f, false);
  Render(2 * 44100);
  const int64_t p = snd::ChannelGetPosition(t);
  // Without the end mark more data may follow, so the stream stalls rather than stops. It has
  // taken more than 80 percent of the 176400 bytes but not the last of them.
  EXPECT_EQ(snd::ChannelIsActive(t), snd::kStalled);
  EXPECT_GT(p, int64_t(v.size()) * 2 * 8 / 10);
  EXPECT_LT(p, int64_t(v.size()) * 2);
  Render(44100);
  EXPECT_EQ(snd::ChannelGetPosition(t), p);
  EXPECT_FLOAT_EQ(snd::TempoGetRateRatio(t), 1.0f);
}

TEST_F(SoundEngineTest, APushStreamStallsUntilDataComes) {
  const uint32_t p = snd::PushStreamCreate(44100, 1, false, false);
  ASSERT_TRUE(snd::ChannelPlay(p, false));
  const auto v = Tone(44100, 1, 1000, 440.0);
  EXPECT_EQ(snd::PushStreamPut(p, v.data(), v.size() * 2, false), 2000);
  // The 2000 bytes are 1000 mono frames, so this render runs past them. The position then waits at
  // 2000 and goes on from there after the second put.
  Render(2000);
  EXPECT_EQ(snd::ChannelIsActive(p), snd::kStalled);
  EXPECT_EQ(snd::ChannelGetPosition(p), 2000);
  EXPECT_EQ(snd::PushStreamPut(p, v.data(), v.size() * 2, true), 2000);
  Render(2000);
  EXPECT_EQ(snd::ChannelIsActive(p), snd::kStopped);
  EXPECT_EQ(snd::ChannelGetPosition(p), 4000);
  // A decode-only stream does not play on its own.
  const uint32_t d = snd::PushStreamCreate(44100, 1, true, false);
  EXPECT_FALSE(snd::ChannelPlay(d, false));
  EXPECT_EQ(snd::LastError(), snd::kErrorDecode);
}

// A push stream read through a tempo stream goes exactly once, whichever of
// the two handles is freed and whether or not the engine took the free before
// it closed; what the tempo stream does not own stays readable.
TEST(SoundEngineStreams, EveryStreamIsFreedOnceWhicheverWayItGoes) {
  struct Case {
    const char* name;
    bool freeSource;      // the tempo stream frees its source
    bool freeTempo;       // the tempo stream's handle is freed
    bool freePush;        // the push stream's handle is freed
    size_t aliveAfterFree;  // objects before the close
  };
  for (const Case c : {Case{"both freed", true, true, true, 0},
                       Case{"tempo freed, it frees its source", true, true, false, 0},
                       Case{"tempo freed, its source stays", false, true, false, 1},
                       Case{"source freed while read", false, false, true, 3},
                       Case{"nothing freed", false, false, false, 3}}) {
    ASSERT_TRUE(snd::EngineInitOffline());
    const auto v = Tone(44100, 1, 44100, 440.0);
    const uint32_t push = snd::PushStreamCreate(44100, 1, true, false);
    const uint32_t t = snd::TempoStreamCreate(push, c.freeSource, false);
    ASSERT_NE(snd::ChannelSetPositionSync(t, 1000, true, [](uint32_t, uint32_t, uint32_t) {}), 0u);
    ASSERT_TRUE(snd::ChannelPlay(t, true));
    ASSERT_GE(snd::PushStreamPut(push, v.data(), v.size() * 2, true), 0);
    Render(4410);
    if (c.freeTempo) EXPECT_TRUE(snd::ChannelFree(t)) << c.name;
    // When the tempo stream owns its source, its free has been asked for just above. The source's
    // own handle must still accept a free.
    if (c.freePush) EXPECT_TRUE(snd::ChannelFree(push)) << c.name;
    // Closed at once: the engine never applied the frees.
    snd::EngineFree();
    EXPECT_EQ(snd::LiveObjectCount(), 0u) << c.name;

    ASSERT_TRUE(snd::EngineInitOffline());
    const uint32_t push2 = snd::PushStreamCreate(44100, 1, true, false);
    const uint32_t t2 = snd::TempoStreamCreate(push2, c.freeSource, false);
    // Nothing is played in this half, so the one-time sync is still waiting when the objects are
    // counted. It must go with its tempo stream.
    ASSERT_NE(snd::ChannelSetPositionSync(t2, 1000, true, [](uint32_t, uint32_t, uint32_t) {}), 0u);
    if (c.freeTempo) snd::ChannelFree(t2);
    if (c.freePush) snd::ChannelFree(push2);
    EXPECT_EQ(snd::LiveObjectCount(), c.aliveAfterFree) << c.name;
    // A source left over is read again by a new tempo stream.
    if (c.freeTempo && !c.freeSource) EXPECT_NE(snd::TempoStreamCreate(push2, true, false), 0u);
    snd::EngineFree();
    EXPECT_EQ(snd::LiveObjectCount(), 0u) << c.name;
  }
}

// The values of a push chunk the engine used up serve the next buffer, so
// that filling it touches no new pages.
TEST_F(SoundEngineTest, AUsedUpPushBufferServesTheNextOne) {
  std::vector<int16_t> v = Tone(44100, 1, 4410, 440.0);
  // The address is kept before the move, so that the spare can be shown to be the same allocation
  // and not a copy.
  const int16_t* values = v.data();
  const uint32_t p = snd::PushStreamCreate(44100, 1, false, true);
  ASSERT_TRUE(snd::ChannelPlay(p, true));
  ASSERT_GE(snd::PushStreamPutValues(p, std::move(v), true), 0);
  EXPECT_EQ(snd::TakeSpareValues().capacity(), 0u);  // still being played
  Render(8820);
  std::vector<int16_t> spare = snd::TakeSpareValues();
  // The spare comes back empty but with its capacity. Taking it hands it over, so the second
  // request below gets a vector without memory.
  EXPECT_TRUE(spare.empty());
  EXPECT_EQ(spare.data(), values);
  EXPECT_GE(spare.capacity(), 4410u);
  EXPECT_EQ(snd::TakeSpareValues().capacity(), 0u);
}

}  // namespace
