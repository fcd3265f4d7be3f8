// Recording through the fake device: the delivery thread, the level, a
// refused device and a lost one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui/gui_application.h"
#include "platform/sound/sound_record.h"
#include "tests/platform/sound_test_util.h"

namespace snd = platform::sound;

namespace {

// What the recording's callback received, and on which thread.
struct Received {
  // Guards the fields below, which the delivery thread writes while the test polls Size().
  std::mutex Lock;
  std::vector<float> Samples;
  std::thread::id Thread;
  size_t Size() {
    std::lock_guard<std::mutex> g(Lock);
    return Samples.size();
  }
  // The callback holds a pointer to this object, so a Received must outlive the recording it is
  // given to.
  snd::TRecordProc Proc() {
    return [this](const float* s, size_t n) {
      std::lock_guard<std::mutex> g(Lock);
      Samples.insert(Samples.end(), s, s + n);
      Thread = std::this_thread::get_id();
    };
  }
};

// Waits (generously) until the callback has count samples.
bool WaitFor(Received& r, size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Size() takes the lock for a moment at a time, so the callback can add samples between two
  // looks.
  while (r.Size() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Puts a fake device in place of the sound card. The library owns it; the plain pointer lets a
// test push samples, refuse the opening or lose the device, and is valid until TearDown.
class SoundRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto fake = std::make_unique<snd::TFakeRecordDevice>();
    device = fake.get();
    snd::RecordSetDeviceSide(std::move(fake));
  }
  void TearDown() override { snd::RecordSetDeviceSide(nullptr); }
  snd::TFakeRecordDevice* device = nullptr;
};

TEST_F(SoundRecordTest, DevicesAreListedByNumber) {
  snd::TDeviceInfo info;
  ASSERT_TRUE(snd::RecordGetDeviceInfo(1, info));
  EXPECT_EQ(info.Name, "Fake line in");
  EXPECT_FALSE(snd::RecordGetDeviceInfo(2, info));
  EXPECT_FALSE(snd::RecordGetDeviceInfo(-1, info));
  // The fake has devices 0 and 1. A failed init leaves nothing selected, which the level reports
  // as -1. The number -1 has no device info, yet RecordInit accepts it.
  EXPECT_FALSE(snd::RecordInit(2));
  EXPECT_EQ(snd::RecordGetLevel(), -1.0f);
  EXPECT_TRUE(snd::RecordInit(-1));
  EXPECT_EQ(snd::RecordGetLevel(), 1.0f);
}

TEST_F(SoundRecordTest, SamplesArriveInOrderOnTheDeliveryThread) {
  ASSERT_TRUE(snd::RecordInit(1));
  Received got;
  // Just the rate and channel count of the third call, 44100 Hz mono, are accepted; the two others
  // give handle 0.
  EXPECT_EQ(snd::RecordStart(22050, 1, got.Proc()), 0u);
  EXPECT_EQ(snd::RecordStart(44100, 2, got.Proc()), 0u);
  const uint32_t h = snd::RecordStart(44100, 1, got.Proc());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(device->OpenedDevice, 1);
  EXPECT_EQ(device->OpenedRate, 44100);
  // The ramp's values all differ, so a lost, repeated or swapped block would show in the
  // comparison.
  std::vector<float> ramp(3000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 3000.0f;
  // The device's own thread pushes, as PortAudio's would.
  std::thread card([&] {
    for (size_t at = 0; at < ramp.size(); at += 100) device->Push(ramp.data() + at, 100);
  });
  card.join();
  // Push does not wait for the callback, so the samples must be seen to arrive before the
  // recording is stopped.
  ASSERT_TRUE(WaitFor(got, ramp.size()));
  EXPECT_TRUE(snd::RecordStop(h));
  EXPECT_EQ(got.Samples, ramp);
  EXPECT_NE(got.Thread, std::this_thread::get_id());
  // Once stopped, nothing more arrives.
  EXPECT_FALSE(device->Push(ramp.data(), 10));
  EXPECT_EQ(got.Size(), ramp.size());
  EXPECT_FALSE(snd::RecordStop(h));
}

TEST_F(SoundRecordTest, TheLevelScalesAndTheSwitchSilences) {
  ASSERT_TRUE(snd::RecordInit(-1));
  // A level above 1 is cut to 1.0.
  ASSERT_TRUE(snd::RecordSetLevel(true, 1.7f));
  EXPECT_EQ(snd::RecordGetLevel(), 1.0f);
  ASSERT_TRUE(snd::RecordSetLevel(true, 0.25f));
  Received got;
  ASSERT_NE(snd::RecordStart(44100, 1, got.Proc()), 0u);
  const std::vector<float> half(64, 0.5f);
  device->Push(half.data(), half.size());
  // Waits for the first 64 samples before the switch goes off, so that the new level cannot reach
  // them. Sample 10 is then 0.5 * 0.25 = 0.125, and sample 100, from the second push, is 0.
  ASSERT_TRUE(WaitFor(got, 64));
  ASSERT_TRUE(snd::RecordSetLevel(false, 0.25f));
  EXPECT_EQ(snd::RecordGetLevel(), 0.0f);
  device->Push(half.data(), half.size());
  ASSERT_TRUE(WaitFor(got, 128));
  snd::RecordFree();
  EXPECT_FLOAT_EQ(got.Samples[10], 0.125f);
  EXPECT_FLOAT_EQ(got.Samples[100], 0.0f);
  // After RecordFree there is no device left whose level could be set.
  EXPECT_FALSE(snd::RecordSetLevel(true, 1.0f));
}

TEST_F(SoundRecordTest, ARefusedDeviceIsLogged) {
  cvntest::SoundLog log;
  device->RefuseOpen = true;
  // Choosing the device succeeds even though it will refuse: it is opened by RecordStart, and that
  // is where the failure shows.
  ASSERT_TRUE(snd::RecordInit(0));
  Received got;
  EXPECT_EQ(snd::RecordStart(44100, 1, got.Proc()), 0u);
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_NE(log.Lines[0].find("Fake microphone"), std::string::npos);
  EXPECT_NE(log.Lines[0].find("busy"), std::string::npos);
}

TEST_F(SoundRecordTest, ALostDeviceGivesZerosAndOneLogLine) {
  cvntest::SoundLog log;
  ASSERT_TRUE(snd::RecordInit(0));
  Received got;
  const uint32_t h = snd::RecordStart(44100, 1, got.Proc());
  ASSERT_NE(h, 0u);
  const std::vector<float> ones(100, 1.0f);
  device->Push(ones.data(), ones.size());
  ASSERT_TRUE(WaitFor(got, 100));
  device->Lose();
  // Zeros keep coming at about the recording's rate.
  ASSERT_TRUE(WaitFor(got, 100 + 2000));
  // Gives messages queued for this thread their turn before the log is read.
  for (int i = 0; i < 20; ++i) platform::Application().ProcessMessages();
  snd::RecordStop(h);
  {
    std::lock_guard<std::mutex> g(got.Lock);
    EXPECT_EQ(got.Samples[99], 1.0f);
    // The zeros must follow directly on the last real sample, at index 99, with nothing else in
    // between.
    for (size_t i = 100; i < got.Samples.size(); ++i) ASSERT_EQ(got.Samples[i], 0.0f) << i;
  }
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0], "audio input lost: Fake microphone");
}

}  // namespace
