// The engine: the mixer, its thread, the handle registry and the calls of
// sound.h on channels, samples and streams.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "platform/gui/gui_application.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_streams.h"

namespace platform::sound {

namespace detail {

namespace {

constexpr int kMaxEngineChannels = 4096;
constexpr int kRingFrames = 16384;
constexpr int kOverflow = 4096;
// The device counts as stalled when the ring has not drained for kStallMs
// and for this many rounds of the engine thread (a thread that was not given
// the processor for a while does not take that for a stalled device).
constexpr int kStallRounds = 8;
// A stalled device counts as playing again once it took this much.
constexpr int64_t kBackAfterMs = 100;
constexpr int64_t kUnderrunReportMs = 1000;
// The engine thread's real-time priority: below the device's callback
// thread (PortAudio's), which only copies out of the ring.
constexpr int kMixerPriority = 8;

thread_local int32_t tError = kErrorOk;

TEngineSettings gSettings;
TLogHook gLogHook;
uint32_t gNextHandle = 1;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TEngine {
  explicit TEngine(int32_t rate) : Rate(rate) {}

  const int32_t Rate;
  bool Offline = false;
  TSpscQueue<TCommand> Commands{16384};
  TSpscQueue<TReleasable*> Released{65536};
  TReleasable* Overflow[kOverflow] = {};
  int OverflowCount = 0;
  TChannel* List[kMaxEngineChannels] = {};
  int Count = 0;
  float Mix[kBlockFrames * 2] = {};
  float Tmp[kBlockFrames * 2] = {};
  std::atomic<int64_t> Frames{0};

  // Offline: the rest of the last block.
  float Pending[kBlockFrames * 2] = {};
  int PendingAt = kBlockFrames;

  // Thread and device. While the thread runs it alone changes Device,
  // IdleDevice and the device state, under DeviceMutex; the main thread
  // reads them under it.
  std::mutex DeviceMutex;
  std::unique_ptr<IOutputDevice> Device;
  // The device side while no device is open after a switch to "no sound".
  std::unique_ptr<IOutputDevice> IdleDevice;
  std::atomic<int32_t> DeviceNumber{0};
  // The device asked for (-1 the default, n the n-th; 0 none): what a
  // stalled device is opened again as.
  int32_t Wanted = 0;
  TFrameRing Ring{kRingFrames};
  std::atomic<uint64_t> Underruns{0};
  std::atomic<bool> Stop{false};
  // The open device takes no sound (waiting for it, or going on without).
  std::atomic<bool> Stalled{false};
  // No device takes sound: the mixer runs by the clock.
  std::atomic<bool> NoSound{false};
  std::atomic<bool> RealTime{false};
  std::atomic<int32_t> PlaybackFrames{0};
  std::thread Thread;
  // Engine thread: the recovery's place in its list of devices to try.
  size_t RecoverStep = 0;
  // Engine thread: the device was seen to call back since it was opened.
  bool Watching = false;

  // Main side.
  std::unordered_map<uint32_t, TObject*> Registry;
  std::unordered_set<TReleasable*> FreedPending;  // freed, not yet handed back

  void ApplyCommands();
  void RenderBlock(float* out);
  void Release(TReleasable* object);
  void RemoveFromList(int index);
  void ThreadMain();
  void Recover(int64_t now);
  bool Reopen(int32_t device);
};

TEngine* gEngine = nullptr;

// Main side: the values of push chunks done with, kept for the next buffer
// (a new one of some megabytes costs more in first touches of its pages than
// filling it does). The largest two are kept until the engine closes.
constexpr size_t kSpareBuffers = 2;
std::vector<std::vector<int16_t>> gSpareValues;

void TEngine::Release(TReleasable* object) {
  if (OverflowCount == 0 && Released.Push(object)) return;
  if (OverflowCount < kOverflow) Overflow[OverflowCount++] = object;
  // Beyond that the object stays with the engine until it is freed.
}

void TEngine::RemoveFromList(int index) {
  for (int i = index; i + 1 < Count; ++i) List[i] = List[i + 1];
  --Count;
}

void TEngine::ApplyCommands() {
  TCommand c;
  while (Commands.Pop(c)) {
    TChannel* ch = c.Channel;
    switch (c.Type) {
      case TCommand::Add:
        if (Count < kMaxEngineChannels) {
          List[Count++] = ch;
          ch->InEngine = true;
        } else {
          ch->Status.store(kStopped);
        }
        break;
      case TCommand::Play:
        // An ended channel plays again from its start.
        if (c.Restart || ch->SourceEnded()) ch->Restart();
        ch->Status.store(kPlaying, std::memory_order_release);
        break;
      case TCommand::Stop:
        ch->Status.store(kStopped, std::memory_order_release);
        break;
      case TCommand::Free:
        for (int i = 0; i < Count; ++i) {
          if (List[i] == ch) {
            RemoveFromList(i);
            break;
          }
        }
        if (!ch->Released) {
          ch->Released = true;
          ch->Gone.store(true, std::memory_order_release);
          Release(ch);
        }
        break;
      case TCommand::Detach:
        for (int i = 0; i < Count; ++i) {
          if (List[i] == ch) {
            RemoveFromList(i);
            break;
          }
        }
        ch->InEngine = false;
        ch->Detached.store(true, std::memory_order_release);
        break;
      case TCommand::Own:
        ch->Command(c.OwnKind, c.Payload, c.Value);
        break;
      case TCommand::AddSync:
        if (ch->Released || ch->SyncCount >= kMaxSyncsPerChannel) break;  // freed with its channel
        ch->Syncs[ch->SyncCount++] = c.Sync;
        break;
    }
  }
}

void TEngine::RenderBlock(float* out) {
  while (OverflowCount > 0 && Released.Push(Overflow[OverflowCount - 1])) --OverflowCount;
  ApplyCommands();
  std::memset(Mix, 0, sizeof(Mix));
  for (int i = 0; i < Count;) {
    TChannel* ch = List[i];
    const int32_t status = ch->Status.load(std::memory_order_acquire);
    if ((status != kPlaying && status != kStalled) || !ch->Playable()) {
      ++i;
      continue;
    }
    const float tempo = ch->Tempo.load(std::memory_order_relaxed);
    if (tempo != ch->AppliedTempo) {
      ch->ApplyTempo(tempo);
      ch->AppliedTempo = tempo;
    }
    const int made = ch->Render(Tmp, kBlockFrames, Rate);
    const float vol = ch->Volume.load(std::memory_order_relaxed);
    for (int k = 0; k < made * 2; ++k) Mix[k] += Tmp[k] * vol;
    if (ch->AutoFree && ch->Status.load(std::memory_order_relaxed) == kStopped) {
      RemoveFromList(i);
      ch->Released = true;
      ch->Gone.store(true, std::memory_order_release);
      Release(ch);
      continue;
    }
    ++i;
  }
  for (int k = 0; k < kBlockFrames * 2; ++k) out[k] = std::clamp(Mix[k], -1.0f, 1.0f);
  Frames.fetch_add(kBlockFrames, std::memory_order_release);
}

// The device's callback: copies out of the ring, silence when it is empty.
void PullFromRing(void* context, float* out, unsigned long frames) {
  auto* e = static_cast<TEngine*>(context);
  const size_t got = e->Ring.Read(out, frames);
  if (got < frames) {
    std::memset(out + got * 2, 0, sizeof(float) * 2 * (frames - got));
    e->Underruns.fetch_add(1, std::memory_order_relaxed);
  }
}

// The device buffer: the setting, but never under kMinDeviceBufferMs.
int32_t DeviceBufferMs() { return std::max(gSettings.BufferMs, kMinDeviceBufferMs); }

// The engine thread asks for real-time scheduling; where the system does
// not grant it, it goes on at normal priority with a longer playback buffer.
bool AskRealTime() {
  sched_param sp{};
  sp.sched_priority = std::clamp(kMixerPriority, sched_get_priority_min(SCHED_FIFO),
                                 sched_get_priority_max(SCHED_FIFO));
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
}

// The frames kept ahead of the device: whole blocks, at least two, and at
// least half the device's buffer (after a hiccup a device takes that much in
// one burst of callbacks, with no time for the mixer between them).
int32_t PlaybackTarget(int32_t rate, bool realTime) {
  int32_t ms = gSettings.PlaybackMs;
  if (ms <= 0) ms = realTime ? kPlaybackMsRealTime : kPlaybackMsNormal;
  const int64_t frames =
      std::max(int64_t(ms) * rate / 1000, int64_t(DeviceBufferMs()) * rate / 2000);
  return int32_t(std::clamp<int64_t>((frames + kBlockFrames - 1) / kBlockFrames * kBlockFrames,
                                     2 * kBlockFrames, kRingFrames - kBlockFrames));
}

std::string DeviceName(int32_t device) {
  return device < 0 ? std::string("the default device") : "device " + std::to_string(device);
}

// Engine thread: opens device on the device side, closing what is open;
// one log line either way.
bool TEngine::Reopen(int32_t device) {
  std::string error;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex);
    std::unique_ptr<IOutputDevice> side = Device ? std::move(Device) : std::move(IdleDevice);
    if (!side) side = MakePortAudioDevice();
    side->Abort();
    const int32_t frames = std::max(kBlockFrames, DeviceBufferMs() * Rate / 1000);
    ok = side->Open(device, Rate, frames, PullFromRing, this, error);
    if (ok) {
      int32_t number = device;
      if (device < 0) {
        number = 1;
        const auto list = side->List();
        for (size_t i = 0; i < list.size(); ++i) {
          if (list[i].Flags & kDeviceDefault) number = int32_t(i) + 1;
        }
      }
      DeviceNumber.store(number, std::memory_order_release);
      Device = std::move(side);
    } else {
      IdleDevice = std::move(side);
    }
  }
  PostLog(ok ? TLogLevel::Warning : TLogLevel::Error,
          ok ? "audio output: " + DeviceName(device) + " opened again"
             : "audio output: " + DeviceName(device) + " cannot be opened (" + error + ")");
  return ok;
}

// Engine thread: the next step of the recovery of a stalled or lost device:
// the device asked for, then the system's default; after both, no sound
// (and from the start again after kRetryMs).
void TEngine::Recover(int64_t now) {
  std::vector<int32_t> order{Wanted};
  if (Wanted != -1) order.push_back(-1);
  Watching = true;  // a device opened again is watched from its first moment
  while (RecoverStep < order.size()) {
    if (Reopen(order[RecoverStep++])) return;
  }
  RecoverStep = 0;
  if (!NoSound.load(std::memory_order_relaxed)) {
    NoSound.store(true, std::memory_order_release);
    PostLog(TLogLevel::Error, "audio output: no device takes sound; the program goes on without "
                              "sound and tries again every " +
                                  std::to_string(kRetryMs / 1000) + " s");
  }
  (void)now;
}

void TEngine::ThreadMain() {
  RealTime.store(AskRealTime(), std::memory_order_release);
  const int32_t target = PlaybackTarget(Rate, RealTime.load());
  PlaybackFrames.store(target, std::memory_order_release);
  PostLog(TLogLevel::Info, std::string("audio mixer: ") +
                               (RealTime.load() ? "real-time scheduling"
                                                : "normal priority (real-time scheduling not granted)") +
                               ", " + std::to_string(target) + " frames ahead of the device");
  const int32_t targetMs = std::max(1, int32_t(int64_t(target) * 1000 / Rate));
  const int sleepMs = std::clamp(std::min(gSettings.PeriodMs, targetMs / 4), 1, 100);
  float block[kBlockFrames * 2];
  uint64_t lastRead = Ring.ReadCount();
  uint64_t readAtStall = lastRead;
  int64_t lastDrain = NowMs();
  int stillRounds = 0;
  int64_t paceStart = NowMs();
  int64_t paceFrames = Frames.load();
  int64_t nextRetry = 0;
  uint64_t reportedUnderruns = Underruns.load();
  int64_t lastUnderrunReport = NowMs();
  while (!Stop.load(std::memory_order_acquire)) {
    const int64_t now = NowMs();
    const bool noSound = NoSound.load(std::memory_order_relaxed);
    bool rendered = false;
    if (Device && !noSound) {
      // At most a buffer's worth a round: a device that drains without
      // pacing (ALSA's null device) does not make the mixer race ahead.
      // A stalled device takes nothing: the mixer holds where it stands.
      for (int64_t n = 0; n < target && int64_t(Ring.Fill()) < target; n += kBlockFrames) {
        RenderBlock(block);
        Ring.Write(block, kBlockFrames);
        rendered = true;
      }
    } else {
      // No device takes sound: the mixer keeps time by the steady clock, at
      // most a second behind; an open device still gets what fits.
      int64_t due = paceFrames + (now - paceStart) * Rate / 1000;
      if (due - Frames.load() > Rate) {
        paceFrames = Frames.load();
        paceStart = now;
        due = paceFrames;
      }
      while (Frames.load(std::memory_order_relaxed) + kBlockFrames <= due) {
        RenderBlock(block);
        if (Device) Ring.Write(block, kBlockFrames);
        rendered = true;
      }
    }
    // Commands reach the channels also while the mixer holds.
    if (!rendered) ApplyCommands();
    if (Device) {
      const uint64_t read = Ring.ReadCount();
      if (read != lastRead) {
        lastRead = read;
        lastDrain = now;
        stillRounds = 0;
        Watching = true;
        if (Stalled.load(std::memory_order_relaxed) &&
            int64_t(read - readAtStall) >= kBackAfterMs * Rate / 1000) {
          // Sound reaches the device again.
          Stalled.store(false, std::memory_order_release);
          NoSound.store(false, std::memory_order_release);
          RecoverStep = 0;
          PostLog(TLogLevel::Warning,
                  "audio output: sound reaches " + DeviceName(DeviceNumber.load()) + " again");
        }
      } else if (Watching && ++stillRounds >= kStallRounds && now - lastDrain > kStallMs &&
                 (!NoSound.load(std::memory_order_relaxed) || now >= nextRetry)) {
        if (!Stalled.load(std::memory_order_relaxed)) {
          Stalled.store(true, std::memory_order_release);
          PostLog(TLogLevel::Error, "audio output: " + DeviceName(Wanted) +
                                        " takes no sound; opening it again");
        }
        Recover(now);
        if (NoSound.load(std::memory_order_relaxed)) {
          paceStart = now;
          paceFrames = Frames.load();
          nextRetry = now + kRetryMs;
        }
        lastRead = readAtStall = Ring.ReadCount();
        lastDrain = NowMs();
        stillRounds = 0;
      }
      const uint64_t under = Underruns.load(std::memory_order_relaxed);
      if (!Stalled.load(std::memory_order_relaxed) && under != reportedUnderruns &&
          now - lastUnderrunReport >= kUnderrunReportMs) {
        PostLog(TLogLevel::Warning, "audio output underruns: " + std::to_string(under));
        reportedUnderruns = under;
        lastUnderrunReport = now;
      }
    } else if (NoSound.load(std::memory_order_relaxed) && Wanted != 0 && now >= nextRetry) {
      // Every device failed to open: try again.
      Recover(now);
      nextRetry = now + kRetryMs;
      lastRead = readAtStall = Ring.ReadCount();
      lastDrain = NowMs();
      stillRounds = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  }
}

// Frees a channel object (main thread). Its syncs go with it, and a tempo
// stream takes the source it owns along; a source it does not own is free to
// be read again.
void DeleteChannel(TEngine* e, TChannel* ch) {
  if (auto* t = dynamic_cast<TTempoStream*>(ch)) {
    TPushStream* src = t->Source;
    if (t->OwnsSource()) {
      auto it = e->Registry.find(src->Handle);
      if (it != e->Registry.end() && it->second == src) e->Registry.erase(it);
    } else {
      src->Owner = nullptr;
    }
  }
  delete ch;
}

// Takes back what the engine released and frees it (main thread).
void Drain(TEngine* e) {
  TReleasable* r = nullptr;
  while (e->Released.Pop(r)) {
    e->FreedPending.erase(r);
    if (auto* ch = dynamic_cast<TChannel*>(r)) {
      auto it = e->Registry.find(ch->Handle);
      if (it != e->Registry.end() && it->second == ch) e->Registry.erase(it);
      DeleteChannel(e, ch);
    } else {
      // A push chunk the engine used up: its values may serve the next one.
      if (auto* chunk = dynamic_cast<TPushChunk*>(r)) KeepSpareValues(std::move(chunk->Values));
      delete r;
    }
  }
}

void Send(TEngine* e, const TCommand& c) {
  while (!e->Commands.Push(c)) {
    if (e->Offline) {
      e->ApplyCommands();
    } else {
      std::this_thread::yield();
    }
  }
}

template <typename T>
T* Find(uint32_t handle) {
  if (!gEngine) {
    tError = kErrorInit;
    return nullptr;
  }
  Drain(gEngine);
  auto it = gEngine->Registry.find(handle);
  if (it == gEngine->Registry.end()) {
    tError = kErrorHandle;
    return nullptr;
  }
  T* t = dynamic_cast<T*>(it->second);
  if (!t) {
    tError = kErrorHandle;
    return nullptr;
  }
  if constexpr (std::is_base_of_v<TChannel, T>) {
    if (t->Gone.load(std::memory_order_acquire)) {
      tError = kErrorHandle;
      return nullptr;
    }
  }
  tError = kErrorOk;
  return t;
}

uint32_t NewHandle() { return gNextHandle++; }

uint32_t AddChannel(TChannel* ch) {
  ch->Handle = NewHandle();
  gEngine->Registry[ch->Handle] = ch;
  if (ch->Playable()) Send(gEngine, {TCommand::Add, ch, nullptr, false});
  tError = kErrorOk;
  return ch->Handle;
}

void FreeChannel(TChannel* ch) {
  TEngine* e = gEngine;
  e->Registry.erase(ch->Handle);
  if (ch->Playable()) {
    ch->FreeRequested = true;
    e->FreedPending.insert(ch);
    Send(e, {TCommand::Free, ch, nullptr, false});
  } else if (ch->Owner) {
    ch->FreeRequested = true;  // freed with the tempo stream that reads it
    if (auto* t = dynamic_cast<TTempoStream*>(ch->Owner)) t->TakeSource();
  } else {
    DeleteChannel(e, ch);
  }
}

bool ValidFormat(int32_t rate, int32_t channels) {
  return rate >= 8000 && rate <= 192000 && channels >= 1 && channels <= 8;
}

bool StartEngine(std::unique_ptr<IOutputDevice> output, int32_t device, int32_t rate,
                 bool offline) {
  if (gEngine) {
    tError = kErrorAlready;
    return false;
  }
  if (rate < 8000 || rate > 192000 || device < -1) {
    tError = kErrorParam;
    return false;
  }
  auto* e = new (std::nothrow) TEngine(rate);
  if (!e) {
    tError = kErrorMemory;
    return false;
  }
  e->Offline = offline;
  if (!offline && device != 0 && output) {
    // The ring is filled before the device starts pulling.
    float block[kBlockFrames * 2];
    const int prefill = std::max(1, DeviceBufferMs() * rate / 1000 / kBlockFrames + 1);
    for (int i = 0; i < prefill; ++i) {
      e->RenderBlock(block);
      e->Ring.Write(block, kBlockFrames);
    }
    std::string error;
    const int32_t frames = std::max(kBlockFrames, DeviceBufferMs() * rate / 1000);
    e->Wanted = device;
    if (output->Open(device, rate, frames, PullFromRing, e, error)) {
      e->Device = std::move(output);
      e->DeviceNumber = device;
      if (device < 0) {
        // The default device: its number in the list.
        int32_t number = 1;
        const auto list = e->Device->List();
        for (size_t i = 0; i < list.size(); ++i) {
          if (list[i].Flags & kDeviceDefault) number = int32_t(i) + 1;
        }
        e->DeviceNumber = number;
      }
    } else if (device < 0) {
      Log(TLogLevel::Error, "audio output: the default device cannot be opened (" + error +
                                "); the program goes on without sound");
      e->DeviceNumber = 0;
      e->Wanted = 0;
    } else {
      Log(TLogLevel::Error, "audio output: device " + std::to_string(device) +
                                " cannot be opened (" + error + ")");
      delete e;
      tError = kErrorDevice;
      return false;
    }
  }
  gEngine = e;
  if (!offline) e->Thread = std::thread([e] { e->ThreadMain(); });
  tError = kErrorOk;
  return true;
}

}  // namespace

// ------------------------------------------------------------ detail helpers
void KeepSpareValues(std::vector<int16_t>&& values) {
  if (values.capacity() == 0) return;
  gSpareValues.push_back(std::move(values));
  std::sort(gSpareValues.begin(), gSpareValues.end(),
            [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
  if (gSpareValues.size() > kSpareBuffers) gSpareValues.erase(gSpareValues.begin());
}

void SetError(int32_t code) { tError = code; }

void Log(TLogLevel level, const std::string& line) {
  if (gLogHook) gLogHook(level, line);
}

void PostLog(TLogLevel level, const std::string& line) {
  platform::Application().QueueCall([level, line] { Log(level, line); });
}

void ReleaseFromEngine(TReleasable* object) {
  if (gEngine) gEngine->Release(object);
}

void SendCommand(const TCommand& command) {
  if (gEngine) Send(gEngine, command);
}

bool DetachChannel(TChannel* channel) {
  TEngine* e = gEngine;
  if (!e) return false;
  channel->Detached.store(false, std::memory_order_release);
  Send(e, {TCommand::Detach, channel, nullptr, false});
  if (e->Offline) {
    e->ApplyCommands();
  } else {
    while (!channel->Detached.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  return true;
}

void AttachChannel(TChannel* channel) {
  if (gEngine) Send(gEngine, {TCommand::Add, channel, nullptr, false});
}

TChannel* FindChannel(uint32_t handle) { return Find<TChannel>(handle); }

uint32_t NewObjectHandle() { return NewHandle(); }

uint32_t RegisterChannel(std::unique_ptr<TChannel> channel) {
  if (!gEngine) {
    tError = kErrorInit;
    return 0;
  }
  Drain(gEngine);
  return AddChannel(channel.release());
}

}  // namespace detail

using namespace detail;

int32_t LastError() { return tError; }

void SetEngineSettings(const TEngineSettings& settings) { gSettings = settings; }
TEngineSettings EngineSettings() { return gSettings; }
void SetLogHook(TLogHook hook) { gLogHook = std::move(hook); }

bool EngineInit(int32_t device, int32_t rate) {
  if (gEngine) {
    tError = kErrorAlready;
    return false;
  }
  return StartEngine(device == 0 ? nullptr : MakePortAudioDevice(), device, rate, false);
}

bool EngineInitWithDevice(std::unique_ptr<IOutputDevice> output, int32_t device, int32_t rate) {
  return StartEngine(std::move(output), device, rate, false);
}

bool EngineInitOffline(int32_t rate) { return StartEngine(nullptr, 0, rate, true); }

bool EngineRunning() { return gEngine != nullptr; }
bool EngineOffline() { return gEngine && gEngine->Offline; }

void EngineFree() {
  TEngine* e = gEngine;
  if (!e) return;
  e->Stop.store(true, std::memory_order_release);
  if (e->Thread.joinable()) e->Thread.join();
  if (e->Device) {
    // A stalled device may never play its buffer out.
    if (e->Stalled.load()) {
      e->Device->Abort();
    } else {
      e->Device->Close();
    }
  }
  e->Device.reset();
  gEngine = nullptr;
  // Everything is on this thread now.
  // Commands never applied: what they carry (a batch of MIDI events) is freed
  // with the rest.
  std::unordered_set<TReleasable*> doomed(e->FreedPending.begin(), e->FreedPending.end());
  TCommand c;
  while (e->Commands.Pop(c)) {
    if (c.Type == TCommand::Own && c.Payload) doomed.insert(c.Payload);
  }
  TReleasable* r = nullptr;
  while (e->Released.Pop(r)) doomed.insert(r);
  for (int i = 0; i < e->OverflowCount; ++i) doomed.insert(e->Overflow[i]);
  for (auto& [handle, object] : e->Registry) doomed.insert(object);
  // A source owned by a tempo stream goes with it (also when its own handle
  // is already gone: freed while the tempo stream still read it).
  std::vector<TReleasable*> owned;
  for (TReleasable* d : doomed) {
    if (auto* t = dynamic_cast<TTempoStream*>(d); t && t->OwnsSource()) owned.push_back(t->Source);
  }
  for (TReleasable* d : owned) doomed.erase(d);
  for (TReleasable* d : doomed) delete d;
  delete e;
  gSpareValues.clear();
}

uint32_t EngineRender(uint32_t frames, float* out) {
  TEngine* e = gEngine;
  if (!e || !e->Offline || !out) {
    tError = e ? kErrorParam : kErrorInit;
    return 0;
  }
  uint32_t done = 0;
  while (done < frames) {
    if (e->PendingAt >= kBlockFrames) {
      e->RenderBlock(e->Pending);
      e->PendingAt = 0;
    }
    const uint32_t n = std::min<uint32_t>(frames - done, uint32_t(kBlockFrames - e->PendingAt));
    std::memcpy(out + done * 2, e->Pending + e->PendingAt * 2, sizeof(float) * 2 * n);
    e->PendingAt += int(n);
    done += n;
  }
  Drain(e);
  tError = kErrorOk;
  return done;
}

int64_t EngineFramesRendered() {
  if (!gEngine) return 0;
  const int64_t f = gEngine->Frames.load(std::memory_order_acquire);
  return gEngine->Offline ? f - (kBlockFrames - gEngine->PendingAt) : f;
}

int32_t CurrentDevice() {
  if (!gEngine) return -1;
  return gEngine->NoSound.load(std::memory_order_acquire) ? 0 : gEngine->DeviceNumber.load();
}

bool GetDeviceInfo(int32_t device, TDeviceInfo& info) {
  if (device == 0) {
    info = {"No sound", "", kDeviceEnabled | (CurrentDevice() == 0 ? kDeviceInit : 0u)};
    tError = kErrorOk;
    return true;
  }
  if (device < 0) {
    tError = kErrorDevice;
    return false;
  }
  std::vector<TDeviceInfo> list;
  if (gEngine && !gEngine->Offline) {
    std::lock_guard<std::mutex> lock(gEngine->DeviceMutex);
    if (gEngine->Device) {
      list = gEngine->Device->List();
    } else if (gEngine->IdleDevice) {
      list = gEngine->IdleDevice->List();
    } else {
      list = MakePortAudioDevice()->List();
    }
  } else if (!gEngine) {
    list = MakePortAudioDevice()->List();
  }
  if (size_t(device) > list.size()) {
    tError = kErrorDevice;
    return false;
  }
  info = list[size_t(device) - 1];
  if (gEngine && CurrentDevice() == device) info.Flags |= kDeviceInit;
  tError = kErrorOk;
  return true;
}

namespace {

// Opens device on the engine's device side; for the default (-1) the number
// kept is the default's place in the list.
bool OpenOn(TEngine* e, IOutputDevice* output, int32_t device, std::string& error) {
  const int32_t frames = std::max(kBlockFrames, DeviceBufferMs() * e->Rate / 1000);
  if (!output->Open(device, e->Rate, frames, PullFromRing, e, error)) return false;
  e->DeviceNumber = device;
  if (device < 0) {
    int32_t number = 1;
    const auto list = output->List();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].Flags & kDeviceDefault) number = int32_t(i) + 1;
    }
    e->DeviceNumber = number;
  }
  return true;
}

}  // namespace

bool EngineSetDevice(int32_t device) {
  TEngine* e = gEngine;
  if (!e || e->Offline) {
    tError = e ? kErrorParam : kErrorInit;
    return false;
  }
  if (device < -1) {
    tError = kErrorParam;
    return false;
  }
  // The engine thread rests while the device changes; the mixer's channels,
  // samples and streams stay as they are.
  e->Stop.store(true, std::memory_order_release);
  if (e->Thread.joinable()) e->Thread.join();
  // A device found stalled is opened again as the one asked for.
  const int32_t old = e->Device ? (e->Stalled.load() ? e->Wanted : e->DeviceNumber.load()) : 0;
  std::unique_ptr<IOutputDevice> output = e->Device ? std::move(e->Device) : std::move(e->IdleDevice);
  if (e->Stalled.load() && output) {
    output->Abort();
  } else if (old != 0) {
    output->Close();
  }
  if (!output) output = MakePortAudioDevice();
  bool ok = true;
  std::string error;
  if (device == 0) {
    e->DeviceNumber = 0;
  } else if (OpenOn(e, output.get(), device, error)) {
    e->Device = std::move(output);
  } else {
    ok = false;
    std::string back;
    if (old != 0 && OpenOn(e, output.get(), old, back)) {
      e->Device = std::move(output);
      Log(TLogLevel::Error, "audio output: device " + std::to_string(device) +
                                " cannot be opened (" + error + "); device " +
                                std::to_string(old) + " stays");
    } else {
      e->DeviceNumber = 0;
      Log(TLogLevel::Error, "audio output: device " + std::to_string(device) +
                                " cannot be opened (" + error + "); the program goes on without sound");
    }
  }
  if (!e->Device) e->IdleDevice = std::move(output);
  e->Wanted = e->Device ? (ok ? device : old) : 0;
  e->Stalled.store(false, std::memory_order_release);
  e->NoSound.store(false, std::memory_order_release);
  e->RecoverStep = 0;
  e->Watching = false;
  e->Stop.store(false, std::memory_order_release);
  e->Thread = std::thread([e] { e->ThreadMain(); });
  tError = ok ? kErrorOk : kErrorDevice;
  return ok;
}

bool IsStarted() {
  if (!gEngine || gEngine->Offline) return false;
  std::lock_guard<std::mutex> lock(gEngine->DeviceMutex);
  return gEngine->Device && !gEngine->Stalled.load(std::memory_order_acquire) &&
         !gEngine->NoSound.load(std::memory_order_acquire);
}

bool EngineRealTime() { return gEngine && gEngine->RealTime.load(std::memory_order_acquire); }

int32_t EnginePlaybackFrames() {
  return gEngine ? gEngine->PlaybackFrames.load(std::memory_order_acquire) : 0;
}

float OutputVolume() { return 1.0f; }

uint64_t UnderrunCount() { return gEngine ? gEngine->Underruns.load() : 0; }

bool GetOutputInfo(TOutputInfo& info) {
  if (!gEngine) {
    tError = kErrorInit;
    return false;
  }
  info = TOutputInfo{};
  info.MinRate = info.MaxRate = info.Freq = uint32_t(gEngine->Rate);
  info.MinBuf = uint32_t(DeviceBufferMs());
  info.InitFlags = 0x100;
  // What a note sent now waits for: the playback buffer ahead of the device
  // (it stands between one block less and full), then the device's own.
  int32_t device = 0;
  {
    std::lock_guard<std::mutex> lock(gEngine->DeviceMutex);
    device = gEngine->Device ? gEngine->Device->LatencyMs() : 0;
  }
  const int32_t playback = gEngine->PlaybackFrames.load() - kBlockFrames / 2;
  info.Latency = uint32_t(std::max(0, playback) * 1000 / gEngine->Rate) + uint32_t(device);
  tError = kErrorOk;
  return true;
}

// ------------------------------------------------------------ channels
bool ChannelPlay(uint32_t channel, bool restart) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return false;
  if (!ch->Playable()) {
    tError = kErrorDecode;
    return false;
  }
  if (restart) {
    ch->PositionFrames.store(0);
    ch->RestartRequested();
  }
  ch->Status.store(kPlaying, std::memory_order_release);
  Send(gEngine, {TCommand::Play, ch, nullptr, restart});
  return true;
}

bool ChannelStop(uint32_t channel) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return false;
  ch->Status.store(kStopped, std::memory_order_release);
  if (ch->Playable()) Send(gEngine, {TCommand::Stop, ch, nullptr, false});
  return true;
}

bool ChannelFree(uint32_t channel) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return false;
  FreeChannel(ch);
  return true;
}

int32_t ChannelIsActive(uint32_t channel) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return kStopped;
  return ch->Status.load(std::memory_order_acquire);
}

bool ChannelSetVolume(uint32_t channel, float volume) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return false;
  if (!(volume >= 0.0f)) volume = 0.0f;  // also NaN
  ch->Volume.store(std::min(volume, 1.0f), std::memory_order_relaxed);
  return true;
}

bool ChannelGetVolume(uint32_t channel, float& volume) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return false;
  volume = ch->Volume.load(std::memory_order_relaxed);
  return true;
}

bool ChannelSetTempo(uint32_t channel, float percent) {
  auto* ch = Find<TTempoStream>(channel);
  if (!ch) return false;
  if (!(percent >= -95.0f && percent <= 5000.0f)) {
    tError = kErrorParam;
    return false;
  }
  ch->Tempo.store(percent, std::memory_order_relaxed);
  return true;
}

int64_t ChannelGetPosition(uint32_t channel) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return -1;
  return ch->PositionFrames.load(std::memory_order_acquire) * ch->Channels * 2;
}

double ChannelBytes2Seconds(uint32_t channel, int64_t bytes) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return -1.0;
  if (bytes < 0) {
    tError = kErrorParam;
    return -1.0;
  }
  return double(bytes) / (double(ch->Rate) * ch->Channels * 2.0);
}

bool ChannelGetInfo(uint32_t channel, TChannelInfo& info) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return false;
  info.Rate = ch->Rate;
  info.Channels = ch->Channels;
  return true;
}

uint32_t ChannelSetPositionSync(uint32_t channel, int64_t bytes, bool oneTime, TSyncProc proc) {
  TChannel* ch = Find<TChannel>(channel);
  if (!ch) return 0;
  if (bytes < 0 || ch->MainSyncs.size() >= size_t(kMaxSyncsPerChannel)) {
    tError = bytes < 0 ? kErrorParam : kErrorMemory;
    return 0;
  }
  auto* s = new (std::nothrow) TSync;
  if (!s) {
    tError = kErrorMemory;
    return 0;
  }
  s->Kind = TObjectKind::Sync;
  s->Handle = NewHandle();
  s->Channel = channel;
  s->Frame = bytes / (ch->Channels * 2);
  s->OneTime = oneTime;
  s->Proc = std::move(proc);
  ch->MainSyncs.push_back(s);
  if (ch->Playable()) {
    Send(gEngine, {TCommand::AddSync, ch, s, false});
  } else {
    // A source read through a tempo stream: its syncs are never passed.
    ch->Syncs[ch->SyncCount++] = s;
  }
  tError = kErrorOk;
  return s->Handle;
}

// ------------------------------------------------------------ samples
namespace {
struct TSample : TObject {
  std::shared_ptr<const std::vector<int16_t>> Data;
  int32_t Rate = 0;
  int32_t Channels = 0;
  int32_t Max = 1;
  bool Loop = false;
  std::vector<uint32_t> Playing;  // channel handles

  void Prune() {
    std::erase_if(Playing, [](uint32_t h) {
      auto it = gEngine->Registry.find(h);
      return it == gEngine->Registry.end() ||
             static_cast<TChannel*>(it->second)->Gone.load(std::memory_order_acquire);
    });
  }
};
}  // namespace

namespace {
// Registers a sample over data (checked by the caller).
uint32_t AddSample(std::shared_ptr<const std::vector<int16_t>> data, int32_t rate,
                   int32_t channels, int32_t maxPlaybacks, bool loop) {
  auto* s = new (std::nothrow) TSample;
  if (!s) {
    tError = kErrorMemory;
    return 0;
  }
  s->Data = std::move(data);
  s->Kind = TObjectKind::Sample;
  s->Handle = NewHandle();
  s->Rate = rate;
  s->Channels = channels;
  s->Max = maxPlaybacks;
  s->Loop = loop;
  gEngine->Registry[s->Handle] = s;
  tError = kErrorOk;
  return s->Handle;
}

bool SampleArgsValid(const int16_t* values, size_t count, int32_t rate, int32_t channels,
                     int32_t maxPlaybacks) {
  if (!gEngine) {
    tError = kErrorInit;
    return false;
  }
  Drain(gEngine);
  if (!ValidFormat(rate, channels) || maxPlaybacks < 1 || !values || count < size_t(channels) ||
      count % size_t(channels) != 0) {
    tError = kErrorParam;
    return false;
  }
  return true;
}
}  // namespace

uint32_t SampleCreate(const int16_t* values, size_t count, int32_t rate, int32_t channels,
                      int32_t maxPlaybacks, bool loop) {
  if (!SampleArgsValid(values, count, rate, channels, maxPlaybacks)) return 0;
  std::shared_ptr<const std::vector<int16_t>> data;
  try {
    data = std::make_shared<const std::vector<int16_t>>(values, values + count);
  } catch (const std::bad_alloc&) {
    tError = kErrorMemory;
    return 0;
  }
  return AddSample(std::move(data), rate, channels, maxPlaybacks, loop);
}

uint32_t SampleCreateFrom(std::vector<int16_t>&& values, int32_t rate, int32_t channels,
                          int32_t maxPlaybacks, bool loop) {
  if (!SampleArgsValid(values.data(), values.size(), rate, channels, maxPlaybacks)) return 0;
  std::shared_ptr<const std::vector<int16_t>> data;
  try {
    data = std::make_shared<const std::vector<int16_t>>(std::move(values));
  } catch (const std::bad_alloc&) {
    tError = kErrorMemory;
    return 0;
  }
  return AddSample(std::move(data), rate, channels, maxPlaybacks, loop);
}

uint32_t SampleGetChannel(uint32_t sample, bool loop, bool autoFree) {
  auto* s = Find<TSample>(sample);
  if (!s) return 0;
  s->Prune();
  if (int32_t(s->Playing.size()) >= s->Max) {
    tError = kErrorNoChannel;
    return 0;
  }
  auto* ch = new (std::nothrow) TSampleChannel(s->Data, s->Rate, s->Channels, loop);
  if (!ch) {
    tError = kErrorMemory;
    return 0;
  }
  ch->AutoFree = autoFree;
  ch->SampleHandle = sample;
  const uint32_t h = AddChannel(ch);
  s->Playing.push_back(h);
  return h;
}

bool SampleStop(uint32_t sample) {
  auto* s = Find<TSample>(sample);
  if (!s) return false;
  s->Prune();
  for (uint32_t h : s->Playing) ChannelStop(h);
  tError = kErrorOk;
  return true;
}

bool SampleFree(uint32_t sample) {
  auto* s = Find<TSample>(sample);
  if (!s) return false;
  s->Prune();
  for (uint32_t h : s->Playing) ChannelFree(h);
  gEngine->Registry.erase(s->Handle);
  delete s;
  tError = kErrorOk;
  return true;
}

// ------------------------------------------------------------ streams
uint32_t PushStreamCreate(int32_t rate, int32_t channels, bool decodeOnly, bool autoFree) {
  if (!gEngine) {
    tError = kErrorInit;
    return 0;
  }
  Drain(gEngine);
  if (!ValidFormat(rate, channels)) {
    tError = kErrorParam;
    return 0;
  }
  auto* p = new (std::nothrow) TPushStream(rate, channels, decodeOnly);
  if (!p) {
    tError = kErrorMemory;
    return 0;
  }
  p->AutoFree = autoFree;
  return AddChannel(p);
}

namespace {
// Hands a chunk (null: none) to a push stream whose frames were checked.
int64_t PutChunk(TPushStream* p, std::unique_ptr<TPushChunk> chunk, bool endOfData) {
  if (!p->Put(std::move(chunk), endOfData)) {
    tError = kErrorMemory;
    return -1;
  }
  tError = kErrorOk;
  return p->Queued();
}
}  // namespace

int64_t PushStreamPut(uint32_t stream, const void* data, size_t bytes, bool endOfData) {
  auto* p = Find<TPushStream>(stream);
  if (!p) return -1;
  const size_t frameBytes = size_t(p->Channels) * 2;
  if (bytes % frameBytes != 0 || (bytes > 0 && !data)) {
    tError = kErrorParam;
    return -1;
  }
  std::unique_ptr<TPushChunk> chunk;
  if (bytes > 0) {
    chunk.reset(new (std::nothrow) TPushChunk);
    if (!chunk) {
      tError = kErrorMemory;
      return -1;
    }
    try {
      const auto* v = static_cast<const int16_t*>(data);
      chunk->Values.assign(v, v + bytes / 2);
    } catch (const std::bad_alloc&) {
      tError = kErrorMemory;
      return -1;
    }
  }
  return PutChunk(p, std::move(chunk), endOfData);
}

int64_t PushStreamPutValues(uint32_t stream, std::vector<int16_t>&& values, bool endOfData) {
  auto* p = Find<TPushStream>(stream);
  if (!p) return -1;
  if (values.size() % size_t(p->Channels) != 0) {
    tError = kErrorParam;
    return -1;
  }
  std::unique_ptr<TPushChunk> chunk;
  if (!values.empty()) {
    chunk.reset(new (std::nothrow) TPushChunk);
    if (!chunk) {
      tError = kErrorMemory;
      return -1;
    }
    chunk->Values = std::move(values);
  }
  return PutChunk(p, std::move(chunk), endOfData);
}

size_t LiveObjectCount() {
  if (gEngine) {
    // Offline nothing applies the commands sent until the next block: a
    // channel already freed is handed back first.
    if (gEngine->Offline) gEngine->ApplyCommands();
    Drain(gEngine);
  }
  return ObjectsAlive();
}

std::vector<int16_t> TakeSpareValues() {
  if (gEngine) Drain(gEngine);
  if (gSpareValues.empty()) return {};
  std::vector<int16_t> v = std::move(gSpareValues.back());
  gSpareValues.pop_back();
  v.clear();
  return v;
}

uint32_t TempoStreamCreate(uint32_t source, bool freeSource, bool autoFree) {
  auto* p = Find<TPushStream>(source);
  if (!p) return 0;
  if (!p->decodeOnly_ || p->Owner) {
    tError = kErrorDecode;
    return 0;
  }
  TTempoStream* t = nullptr;
  try {
    t = new TTempoStream(p, freeSource);
  } catch (const std::bad_alloc&) {
    tError = kErrorMemory;
    return 0;
  }
  t->AutoFree = autoFree;
  p->Owner = t;
  return AddChannel(t);
}

float TempoGetRateRatio(uint32_t stream) {
  auto* t = Find<TTempoStream>(stream);
  if (!t) return 0.0f;
  return 1.0f;
}

}  // namespace platform::sound
