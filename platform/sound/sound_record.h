// Recording: one input device at a time, 44,100 Hz mono float.
//
// The device's own callback (PortAudio's thread, or the fake's caller) only
// writes into a lock-free ring; the layer's delivery thread takes the
// samples out, applies the input level and hands them in blocks to the
// recording's callback. The callback may therefore take locks and do some
// work; it never runs on the device's thread. A device that is lost while
// recording (unplugged, or its stream ended) delivers zeros at the
// recording's rate until the recording is stopped; the main thread logs
// that once.
//
// The calls below are made on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace platform::sound {

constexpr int32_t kRecordRate = 44100;

// The recording's callback, on the layer's delivery thread: count mono
// float samples.
using TRecordProc = std::function<void(const float* samples, size_t count)>;

// Called by a recording device on its own thread with mono float samples.
using TRecordPush = void (*)(void* context, const float* samples, unsigned long count);

// The device side of recording: PortAudio, or a fake in tests. Devices are
// numbered from 0 in the order of List; -1 opens the system's default.
class IRecordDevice {
public:
  virtual ~IRecordDevice() = default;
  virtual std::vector<TDeviceInfo> List() = 0;
  virtual bool Open(int32_t device, int32_t rate, TRecordPush push, void* context,
                    std::string& error) = 0;
  virtual void Close() = 0;
  // False once an open device stopped delivering (unplugged, stream ended).
  virtual bool Alive() = 0;
};

// PortAudio's input devices (over ALSA, whose messages are silenced).
std::unique_ptr<IRecordDevice> MakePortAudioRecordDevice();

// A device for tests: Push hands samples to the layer as a sound card
// would (any thread); Lose makes it a device that was unplugged.
class TFakeRecordDevice : public IRecordDevice {
public:
  std::vector<TDeviceInfo> List() override { return Devices; }
  bool Open(int32_t device, int32_t rate, TRecordPush push, void* context,
            std::string& error) override;
  void Close() override;
  bool Alive() override { return !lost_.load(); }
  // Answers false when the device is not open.
  bool Push(const float* samples, size_t count);
  void Lose() { lost_.store(true); }

  std::vector<TDeviceInfo> Devices{{"Fake microphone", "fake", kDeviceEnabled | kDeviceDefault},
                                   {"Fake line in", "fake", kDeviceEnabled}};
  bool RefuseOpen = false;
  int32_t OpenedDevice = -2;  // -2: never opened
  int32_t OpenedRate = 0;

private:
  std::atomic<TRecordPush> push_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<bool> lost_{false};
};

// Replaces the device side (tests; nullptr brings back PortAudio). A
// recording that runs is freed first.
void RecordSetDeviceSide(std::unique_ptr<IRecordDevice> side);

// Recording device n (0..); false past the last one.
bool RecordGetDeviceInfo(int32_t device, TDeviceInfo& info);
// Chooses the recording device (-1 the default); false (kErrorDevice) when
// there is no such device. Frees a recording that runs; the input is then
// switched on at level 1.
bool RecordInit(int32_t device);
// The device that RecordInit chose (-2 when none).
int32_t RecordDevice();
// The input's switch and level (0..1, clamped), applied to the samples
// before they are delivered; off delivers silence. False without RecordInit.
bool RecordSetLevel(bool on, float level);
// The input's level, 0 while switched off; -1 without RecordInit.
float RecordGetLevel();
// Starts recording on the chosen device: rate must be 44,100 and channels
// 1. Answers the recording's handle, 0 on failure (logged with the device
// and the reason).
uint32_t RecordStart(int32_t rate, int32_t channels, TRecordProc proc);
// Stops the recording; once it answers, its callback does not run again.
bool RecordStop(uint32_t handle);
// Stops a recording and forgets the chosen device.
bool RecordFree();
// Samples that did not fit into the ring since the recording started.
uint64_t RecordOverruns();

}  // namespace platform::sound
