// Recording: the PortAudio input device, the fake of the tests, and the
// delivery thread between the device's ring and the recording's callback.
#include "platform/sound/sound_record.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_portaudio.h"

namespace platform::sound {

namespace {

using detail::Log;
using detail::PostLog;
using detail::SetError;

// The steady clock keeps the loss test and the count of zeros free from changes of the system
// time.
int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A device that delivered nothing for this long counts as lost.
constexpr int64_t kSilentDeviceMs = 1000;

class TPortAudioRecordDevice : public IRecordDevice {
public:
  // A failure is kept in initError_ instead of raised: List then answers with nothing and Open
  // reports the text.
  TPortAudioRecordDevice() { initialised_ = detail::PaAcquire(initError_); }
  ~TPortAudioRecordDevice() override {
    // The stream is ended before this object's hold on PortAudio is released.
    Close();
    if (initialised_) detail::PaRelease();
  }

  std::vector<TDeviceInfo> List() override {
    // Rebuilt with each listing: the position in the returned list is the device number of this
    // layer, and indexes_ translates it to PortAudio's index.
    indexes_.clear();
    if (!initialised_) return {};
    return detail::PaListDevices(true, indexes_);
  }

  bool Open(int32_t device, int32_t rate, TRecordPush push, void* context,
            std::string& error) override {
    if (!initialised_) {
      error = initError_;
      return false;
    }
    Close();
    PaDeviceIndex index = paNoDevice;
    // Any negative number means the system's default input. An unknown number leaves index at
    // paNoDevice, which also stands for a missing default.
    if (device < 0) {
      index = Pa_GetDefaultInputDevice();
    } else {
      (void)List();
      if (size_t(device) < indexes_.size()) index = indexes_[size_t(device)];
    }
    if (index == paNoDevice) {
      error = "no such recording device";
      return false;
    }
    // Set before the stream starts, as the callback may run before PaStartStream returns.
    push_ = push;
    context_ = context;
    // Counts as a first callback, so a device that is slow to begin has the full kSilentDeviceMs
    // before Alive calls it lost.
    lastCallback_.store(SteadyMs());
    stream_ = detail::PaStartStream(true, index, 1, rate, paFramesPerBufferUnspecified,
                                    &TPortAudioRecordDevice::Callback, this, error);
    return stream_ != nullptr;
  }

  void Close() override { detail::PaEndStream(stream_); }

  bool Alive() override {
    if (!stream_) return false;
    if (Pa_IsStreamActive(stream_) != 1) return false;
    // PortAudio may report a stream as active though no data comes any more, hence the age test:
    // 999 ms after the last callback still counts as alive, 1000 ms does not.
    return SteadyMs() - lastCallback_.load() < kSilentDeviceMs;
  }

private:
  // PortAudio's thread: only the copy into the layer's ring.
  static int Callback(const void* input, void*, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    auto* d = static_cast<TPortAudioRecordDevice*>(self);
    d->lastCallback_.store(SteadyMs(), std::memory_order_relaxed);
    // A callback without input still renews the time stamp but adds no samples.
    if (input) d->push_(d->context_, static_cast<const float*>(input), frames);
    return paContinue;
  }

  bool initialised_ = false;
  std::string initError_;
  std::vector<int> indexes_;
  PaStream* stream_ = nullptr;
  TRecordPush push_ = nullptr;
  void* context_ = nullptr;
  std::atomic<int64_t> lastCallback_{0};
};

constexpr size_t kRingSamples = 1 << 17;  // about 3 s
// Also the largest count the recording's callback gets in one call.
constexpr size_t kBlockMax = 4096;
constexpr int kDeliveryPeriodMs = 5;

// One running recording.
struct TRecording {
  uint32_t Handle = 0;
  TRecordProc Proc;
  TSampleRing Ring{kRingSamples};
  // Samples dropped because the ring was full; added on the device's thread and read from others.
  std::atomic<uint64_t> Overruns{0};
  std::thread Thread;
  std::mutex StopLock;
  std::condition_variable StopSignal;
  bool Stop = false;  // under StopLock
  std::string DeviceName;
};

struct TRecordState {
  std::unique_ptr<IRecordDevice> Side;
  // -2 before a successful RecordInit, -1 for the default device, otherwise a position in the
  // device list.
  int32_t Device = -2;
  // On and Level are atomic because the delivery thread reads them while the main thread may set
  // them.
  std::atomic<bool> On{true};
  std::atomic<float> Level{1.0f};
  std::unique_ptr<TRecording> Recording;
  uint32_t NextHandle = 1;
  uint64_t LastOverruns = 0;
  // At process exit a recording still running is ended before its ring goes.
  ~TRecordState() {
    if (Recording) {
      {
        std::lock_guard<std::mutex> lock(Recording->StopLock);
        Recording->Stop = true;
      }
      Recording->StopSignal.notify_all();
      // The thread is joined before the side closes because it calls Alive on the device; the side
      // closes before the ring goes because the device writes into it.
      if (Recording->Thread.joinable()) Recording->Thread.join();
    }
    if (Side) Side->Close();
  }
};

TRecordState& State() {
  static TRecordState s;
  return s;
}

IRecordDevice& Side() {
  TRecordState& s = State();
  if (!s.Side) s.Side = MakePortAudioRecordDevice();
  return *s.Side;
}

void PushToRing(void* context, const float* samples, unsigned long count) {
  auto* r = static_cast<TRecording*>(context);
  const size_t written = r->Ring.Write(samples, count);
  // The device's thread never waits for room. If 400 of 512 samples fit, the remaining 112 are
  // lost and counted.
  if (written < count) r->Overruns.fetch_add(count - written, std::memory_order_relaxed);
}

void Deliver(TRecording& r, float* block, size_t count) {
  TRecordState& s = State();
  // Read once per block, so a change of level takes effect from the next block. Switched off, the
  // recording still gets its blocks, as silence, and its timing goes on.
  const float gain = s.On.load() ? s.Level.load() : 0.0f;
  if (gain != 1.0f)
    for (size_t i = 0; i < count; ++i) block[i] *= gain;
  if (r.Proc) r.Proc(block, count);
}

// The delivery thread: the ring's samples, then zeros once the device is
// lost.
void DeliveryLoop(TRecording* r, IRecordDevice* device) {
  std::vector<float> block(kBlockMax);
  bool lost = false;
  int64_t lostSince = 0;
  int64_t zerosGiven = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(r->StopLock);
      // Wakes after the period at the latest, or at once on a stop. The predicate also catches a
      // stop set before the wait began.
      r->StopSignal.wait_for(lock, std::chrono::milliseconds(kDeliveryPeriodMs),
                             [r] { return r->Stop; });
      // Samples still in the ring at this point are not delivered.
      if (r->Stop) return;
    }
    for (;;) {
      // Reads until the ring is empty, so a late wake-up catches up: 10,000 waiting samples go out
      // as 4096, 4096 and 1808.
      const size_t n = r->Ring.Read(block.data(), kBlockMax);
      if (n == 0) break;
      Deliver(*r, block.data(), n);
    }
    // Tested after the ring was emptied, so recorded sound goes out ahead of the zeros. The loss
    // is final for this recording and logged once.
    if (!lost && !device->Alive()) {
      lost = true;
      lostSince = SteadyMs();
      PostLog(TLogLevel::Error, "audio input lost: " + r->DeviceName);
    }
    if (lost) {
      // Counted from the moment of loss, not per round, so rounding and late wake-ups do not add
      // up. At a rate of 44,100, for instance, 10 ms give 441 zeros; at 15 ms the total is 661 and
      // 220 are due.
      int64_t due = (SteadyMs() - lostSince) * kRecordRate / 1000 - zerosGiven;
      while (due > 0) {
        const size_t n = size_t(std::min<int64_t>(due, int64_t(kBlockMax)));
        std::fill(block.begin(), block.begin() + ptrdiff_t(n), 0.0f);
        Deliver(*r, block.data(), n);
        due -= int64_t(n);
        zerosGiven += int64_t(n);
      }
    }
  }
}

// Does nothing without a recording. It must not run in the recording's own callback, since the
// delivery thread would then join itself.
void StopRecording() {
  TRecordState& s = State();
  if (!s.Recording) return;
  TRecording& r = *s.Recording;
  {
    std::lock_guard<std::mutex> lock(r.StopLock);
    r.Stop = true;
  }
  r.StopSignal.notify_all();
  if (r.Thread.joinable()) r.Thread.join();
  if (s.Side) s.Side->Close();
  // Read after the device closed, when no more samples can be dropped, and kept for RecordOverruns
  // once the recording is gone.
  s.LastOverruns = r.Overruns.load();
  s.Recording.reset();
}

}  // namespace

std::unique_ptr<IRecordDevice> MakePortAudioRecordDevice() {
  return std::make_unique<TPortAudioRecordDevice>();
}

bool TFakeRecordDevice::Open(int32_t device, int32_t rate, TRecordPush push, void* context,
                             std::string& error) {
  if (RefuseOpen) {
    error = "the device is busy";
    return false;
  }
  OpenedDevice = device;
  OpenedRate = rate;
  lost_.store(false);
  // Stored ahead of push_: Push looks at push_ first, so on finding it set it also finds the
  // context that belongs to it.
  context_.store(context);
  push_.store(push);
  return true;
}

void TFakeRecordDevice::Close() {
  push_.store(nullptr);
  context_.store(nullptr);
}

bool TFakeRecordDevice::Push(const float* samples, size_t count) {
  const TRecordPush push = push_.load();
  if (!push || lost_.load()) return false;
  // Runs on the caller's thread, so the samples are in the ring, or counted as overrun, when this
  // returns.
  push(context_.load(), samples, count);
  return true;
}

void RecordSetDeviceSide(std::unique_ptr<IRecordDevice> side) {
  // Comes first, as the delivery thread holds a plain pointer to the side that is replaced below.
  StopRecording();
  // A device number means nothing to another side, so RecordInit is needed again.
  State().Device = -2;
  State().Side = std::move(side);
}

bool RecordGetDeviceInfo(int32_t device, TDeviceInfo& info) {
  // The default device (-1) has no entry of its own and is refused too.
  if (device < 0) return false;
  const std::vector<TDeviceInfo> list = Side().List();
  if (size_t(device) >= list.size()) return false;
  info = list[size_t(device)];
  return true;
}

bool RecordInit(int32_t device) {
  StopRecording();
  TRecordState& s = State();
  // A failed call thus leaves no device chosen, even if one was before.
  s.Device = -2;
  const std::vector<TDeviceInfo> list = Side().List();
  // The default is accepted only when at least one device is listed.
  const bool known = device == -1 ? !list.empty() : device >= 0 && size_t(device) < list.size();
  if (!known) {
    SetError(kErrorDevice);
    return false;
  }
  s.Device = device;
  s.On.store(true);
  s.Level.store(1.0f);
  SetError(kErrorOk);
  return true;
}

int32_t RecordDevice() { return State().Device; }

bool RecordSetLevel(bool on, float level) {
  TRecordState& s = State();
  if (s.Device < -1) {
    SetError(kErrorInit);
    return false;
  }
  s.On.store(on);
  // The level is kept while on is false, though RecordGetLevel then answers 0. A level of 1.5 is
  // stored as 1.
  s.Level.store(std::clamp(level, 0.0f, 1.0f));
  SetError(kErrorOk);
  return true;
}

float RecordGetLevel() {
  const TRecordState& s = State();
  if (s.Device < -1) return -1.0f;
  return s.On.load() ? s.Level.load() : 0.0f;
}

uint32_t RecordStart(int32_t rate, int32_t channels, TRecordProc proc) {
  TRecordState& s = State();
  // Ends the running recording before the checks, so a start that fails for its format or device
  // has stopped it as well.
  StopRecording();
  if (s.Device < -1) {
    SetError(kErrorInit);
    return 0;
  }
  if (rate != kRecordRate || channels != 1) {
    SetError(kErrorFormat);
    return 0;
  }
  auto r = std::make_unique<TRecording>();
  r->Proc = std::move(proc);
  const std::vector<TDeviceInfo> list = Side().List();
  if (s.Device == -1) {
    // The name serves the log messages only; it stays "default" when no listed device carries the
    // default flag.
    r->DeviceName = "default";
    for (const TDeviceInfo& d : list)
      if (d.Flags & kDeviceDefault) r->DeviceName = d.Name;
  } else if (size_t(s.Device) < list.size()) {
    r->DeviceName = list[size_t(s.Device)].Name;
  }
  std::string error;
  // The device opens before the delivery thread exists; samples arriving meanwhile wait in the
  // ring. The context is the object behind r, whose address survives the move into s.Recording.
  if (!Side().Open(s.Device, rate, &PushToRing, r.get(), error)) {
    Log(TLogLevel::Error, "recording: the device " + r->DeviceName + " cannot be opened (" +
                              error + ")");
    SetError(kErrorDevice);
    return 0;
  }
  // Numbers start at 1 and are used up by successful starts, which leaves 0 free to mean failure.
  r->Handle = s.NextHandle++;
  r->Thread = std::thread(DeliveryLoop, r.get(), &Side());
  s.Recording = std::move(r);
  SetError(kErrorOk);
  return s.Recording->Handle;
}

bool RecordStop(uint32_t handle) {
  TRecordState& s = State();
  // A handle from an earlier recording is refused, so a late stop cannot end its successor.
  if (!s.Recording || s.Recording->Handle != handle) {
    SetError(kErrorHandle);
    return false;
  }
  StopRecording();
  SetError(kErrorOk);
  return true;
}

bool RecordFree() {
  StopRecording();
  // True for the default device too; a second call in a row finds -2 and reports kErrorInit.
  const bool had = State().Device >= -1;
  State().Device = -2;
  SetError(had ? kErrorOk : kErrorInit);
  return had;
}

uint64_t RecordOverruns() {
  const TRecordState& s = State();
  // While a recording runs this is its live count, afterwards the final count of the one that
  // ended last.
  return s.Recording ? s.Recording->Overruns.load() : s.LastOverruns;
}

}  // namespace platform::sound
