// The master volume and the channel register, on the offline engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/appbass.h"
#include "platform/sound/sound.h"
#include "tests/support/audio_measure.h"

namespace snd = platform::sound;

namespace {

// Checks how a master volume and a per-channel volume combine through a 0 to 100 curve, and how
// the register keeps one record per handle as the master moves. Tests in the fixture start with an
// engine already opened through an injected opener, then act through the BASS calls and read
// results back from the channel, the rendered frames or the register. The master, the register and
// the opener outlive a single test object, so each test must shut down and reset the opener. Tests
// that need a failing or fake output do without the fixture, because its SetUp already opens one.
class AppBassTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must be set before BASSOPEN, which calls it.
    appbass::SETENGINEOPENER([this](int32_t device) {
      opened.push_back(device);
      return snd::EngineInitOffline();
    });
    BASSOPEN(-1);
    ASSERT_TRUE(BASSRUNNING());
  }
  void TearDown() override {
    appbass::SHUTDOWN();
    // The opener captures this, so it must not stay installed once the fixture is gone.
    appbass::SETENGINEOPENER(nullptr);
  }

  // A channel playing a constant value.
  static uint32_t Constant(int16_t value) {
    const std::vector<int16_t> v(44100, value);
    const uint32_t s = snd::SampleCreate(v.data(), v.size(), 44100, 1, 1, true);
    const uint32_t ch = snd::SampleGetChannel(s, true, false);
    snd::ChannelPlay(ch, true);
    return ch;
  }
  static float Volume(uint32_t ch) {
    // Starts at -1, which no expected volume equals, so a read that leaves v untouched fails the
    // comparison.
    float v = -1;
    snd::ChannelGetVolume(ch, v);
    return v;
  }

  std::vector<int32_t> opened;
};

TEST_F(AppBassTest, AFreshStartIsAt70AndTheCurveHoldsItsValues) {
  EXPECT_EQ(BASSGETMASTERVOL100(), 70);
  const auto& c = appbass::VOLUMECURVE();
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[100], 1.0f);
  // The values fit (i/100)^2.7, for example 0.5^2.7 = 0.1539.
  EXPECT_NEAR(c[10], 0.001995, 1e-6);
  EXPECT_NEAR(c[50], 0.1539, 1e-4);
  EXPECT_NEAR(c[70], 0.3817, 1e-4);
  EXPECT_NEAR(c[90], 0.7524, 1e-4);
}

TEST_F(AppBassTest, ARegisteredChannelRendersAtTheCurveFromItsFirstFrame) {
  const uint32_t ch = Constant(16384);
  BASSSETCHANNELVOL100(ch, 100, true);
  std::vector<float> out(2 * 2048);
  snd::EngineRender(2048, out.data());
  // 16384 is 0.5 of full scale, and own volume 100 under master 70 gives index 70, so both sides
  // hold about 0.1909 with no ramp at the start.
  for (float f : out) ASSERT_NEAR(f, 0.5 * 0.3817, 1e-4);
}

TEST_F(AppBassTest, TheMasterIsReappliedOnlyWhenItMovedByTwo) {
  const uint32_t ch = Constant(1000);
  BASSSETCHANNELVOL100(ch, 100, true);
  const float at70 = appbass::VOLUMECURVE()[70];
  EXPECT_EQ(BASSSETMASTERVOL100(71), 0);
  EXPECT_EQ(Volume(ch), at70);
  // The distance is taken from the record's applied master, 70, not from the last master set: 72
  // is only 1 above 71 but 2 above 70.
  BASSSETMASTERVOL100(72);
  EXPECT_EQ(Volume(ch), appbass::VOLUMECURVE()[72]);
  EXPECT_EQ(appbass::REGISTER()[0].appliedMaster, 72);
}

TEST_F(AppBassTest, TheIndexIsClampedIntoTheCurve) {
  struct Case {
    int32_t master, own;
    float factor;
  };
  const uint32_t ch = Constant(1000);
  for (const Case c : {Case{150, 100, 1.0f}, Case{100, 130, 1.0f}, Case{70, -0, 0.0f},
                       Case{-50, 100, 0.0f}, Case{0, 100, 0.0f}}) {
    // The master goes first because the channel call combines the own volume with the master in
    // force. For 100 and 130 the index 100 * 130 / 100 = 130 is held at 100.
    BASSSETMASTERVOL100(c.master);
    BASSSETCHANNELVOL100(ch, c.own, false);
    EXPECT_EQ(Volume(ch), c.factor) << c.master << " " << c.own;
  }
  // A negative product, registered: also 0.
  BASSSETMASTERVOL100(-10);
  BASSSETCHANNELVOL100(ch, 50, true);
  EXPECT_EQ(Volume(ch), 0.0f);
}

TEST_F(AppBassTest, OneHandleHasOneRecordAndMinusOneRemovesItButNotTheChannel) {
  const uint32_t ch = Constant(1000);
  BASSSETCHANNELVOL100(ch, 40, true);
  BASSSETCHANNELVOL100(ch, 60, true);
  ASSERT_EQ(appbass::REGISTER().size(), 1u);
  EXPECT_EQ(appbass::REGISTER()[0].ownVolume, 60);
  // Direct mode updates the record's own volume, not its applied master.
  BASSSETMASTERVOL100(80);  // re-applied: moved by 10
  BASSSETCHANNELVOL100(ch, 30, false);
  EXPECT_EQ(appbass::REGISTER()[0].ownVolume, 30);
  EXPECT_EQ(appbass::REGISTER()[0].appliedMaster, 80);
  EXPECT_TRUE(BASSSETCHANNELVOL100(ch, -1, false));
  // Removal empties the slot by setting its handle to 0; the entry itself stays in place.
  EXPECT_EQ(appbass::REGISTER()[0].handle, 0u);
  EXPECT_EQ(snd::ChannelIsActive(ch), snd::kPlaying);
}

TEST_F(AppBassTest, AFreedChannelsRecordGoesAtTheNextMasterChangeAndIsReused) {
  const uint32_t a = Constant(1000);
  const uint32_t b = Constant(1000);
  BASSSETCHANNELVOL100(a, 100, true);
  BASSSETCHANNELVOL100(b, 100, true);
  ASSERT_TRUE(snd::ChannelFree(a));
  snd::ChannelStop(b);  // merely stopped: keeps its record
  BASSSETMASTERVOL100(50);
  ASSERT_EQ(appbass::REGISTER().size(), 2u);
  // The freed channel's slot is emptied, not erased, so b keeps index 1.
  EXPECT_EQ(appbass::REGISTER()[0].handle, 0u);
  EXPECT_EQ(appbass::REGISTER()[1].handle, b);
  const uint32_t c = Constant(1000);
  // The new channel takes the empty slot 0 instead of growing the register, and records the
  // current master, 50.
  BASSSETCHANNELVOL100(c, 100, true);
  ASSERT_EQ(appbass::REGISTER().size(), 2u);
  EXPECT_EQ(appbass::REGISTER()[0].handle, c);
  EXPECT_EQ(appbass::REGISTER()[0].appliedMaster, 50);
}

TEST_F(AppBassTest, ASecondOpenChangesNothing) {
  BASSOPEN(3);
  // A second call to the opener would have added 3 to the list.
  EXPECT_EQ(opened, std::vector<int32_t>{-1});
  EXPECT_TRUE(BASSRUNNING());
}

TEST(AppBassOpen, AFailedOpenLeavesTheFlagFalseAndMayBeRepeated) {
  int calls = 0;
  // Fails on the first call and succeeds on the second; the running flag follows this result
  // alone, as no engine is started here.
  appbass::SETENGINEOPENER([&](int32_t) { return ++calls == 2; });
  BASSOPEN(-1);
  EXPECT_FALSE(BASSRUNNING());
  BASSOPEN(-1);
  EXPECT_TRUE(BASSRUNNING());
  appbass::SHUTDOWN();
  EXPECT_FALSE(BASSRUNNING());
  appbass::SETENGINEOPENER(nullptr);
}

TEST(AppBassDevices, TheListCountsFromOneAndTheSwitchNeedsAnOpenOutput) {
  std::string name = "x";
  bool enabled = true;
  EXPECT_FALSE(BASSSETDEVICE(1));  // nothing open yet
  appbass::SETENGINEOPENER([](int32_t device) {
    auto output = std::make_unique<snd::TFakeOutputDevice>();
    // Filled before the move below, which gives the device to the engine. Number 1 is entry 0 of
    // this list.
    output->Devices = {{"One", "fake", snd::kDeviceEnabled | snd::kDeviceDefault},
                       {"Two", "fake", 0}};
    return snd::EngineInitWithDevice(std::move(output), device);
  });
  BASSOPEN(-1);
  ASSERT_TRUE(BASSRUNNING());
  struct Case {
    int32_t n;
    bool found;
    const char* name;
    bool enabled;
  };
  for (const Case& c : {Case{1, true, "One", true}, Case{2, true, "Two", false},
                        Case{3, false, "", false}, Case{0, false, "", false},
                        Case{-1, false, "", false}, Case{1001, false, "", false}}) {
    name.clear();
    enabled = false;
    EXPECT_EQ(BASSGETDEVICEINFO(c.n, name, enabled), c.found) << c.n;
    if (!c.found) continue;
    EXPECT_EQ(name, c.name) << c.n;
    EXPECT_EQ(enabled, c.enabled) << c.n;
  }
  // Two lacks the enabled flag, yet it can still be selected.
  EXPECT_TRUE(BASSSETDEVICE(2));
  EXPECT_EQ(snd::CurrentDevice(), 2);
  // Here -1 picks the device flagged as default, which is number 1, while BASSGETDEVICEINFO finds
  // nothing for -1.
  EXPECT_TRUE(BASSSETDEVICE(-1));
  EXPECT_EQ(snd::CurrentDevice(), 1);
  appbass::SHUTDOWN();
  appbass::SETENGINEOPENER(nullptr);
}

}  // namespace
