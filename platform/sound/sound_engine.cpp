// The engine: the mixer, its thread, the handle registry and the calls of
// sound.h on channels, samples and streams.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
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
constexpr int kOverflow = 4096;
constexpr int kMaxStretch = 1024;
// A stalled device counts as playing again once it took this much.
constexpr int64_t kBackAfterMs = 100;
constexpr int64_t kUnderrunReportMs = 1000;
// The worker sleeps until it is woken (a command, something the mix hands
// over, a tempo stream to stretch) or until its next deadline. While tempo
// streams are stretched it comes back every kWorkerRestMs; with no sound it
// mixes by the clock at least kPaceMs at a time; otherwise it looks at the
// device every kWatchMs. kIdleApplyMs: how long the device may leave the
// mix alone before the worker applies the commands itself.
constexpr int kWorkerRestMs = 2;
constexpr int64_t kPaceMs = 10;
constexpr int64_t kWatchMs = 250;
constexpr int64_t kIdleApplyMs = 20;
// How long a device started again after a rest takes to play steadily.
constexpr int64_t kStartingMs = 100;
// The worker asks for real-time scheduling below the device's callback
// thread (PortAudio's), which mixes.
constexpr int kWorkerPriority = 7;
// The device's clock (TDeviceClock): reports taken together, and the pace
// at which it may drift from the steady clock.
constexpr int kAnchorWindow = 6;
constexpr double kAnchorSlewPerS = 0.0002;
// A measured dropout shorter than this is taken for the reports' own noise.
constexpr double kLeastDropoutS = 0.001;
// After a dropout of a device without a card's clock, how much longer than
// the steady clock's least it may be taken to have gone on without sound.
constexpr double kServerRestartSlackS = 0.002;
// A device that drops out twice within kGrowWindowMs (dropouts closer than
// kDropoutBurstMs are one) gets a longer buffer, at most once in
// kGrowEveryMs.
constexpr int64_t kGrowWindowMs = 10000;
constexpr int64_t kDropoutBurstMs = 200;
constexpr int64_t kGrowEveryMs = 2000;

thread_local int32_t tError = kErrorOk;

// Which side of the engine the calling thread is on: the main thread, the
// mix (the device's callback or whoever holds the mix) or the worker.
enum TRole : int { kRoleMain = 0, kRoleMix = 1, kRoleWorker = 2 };
thread_local int tRole = kRoleMain;

class TRoleScope {
public:
  explicit TRoleScope(int role) : old_(tRole) { tRole = role; }
  ~TRoleScope() { tRole = old_; }
  TRoleScope(const TRoleScope&) = delete;
  TRoleScope& operator=(const TRoleScope&) = delete;

private:
  int old_;
};

TEngineSettings gSettings;
TLogHook gLogHook;
uint32_t gNextHandle = 1;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the mix hands to the worker: a sync it passed, or an object it is
// done with.
struct TNote {
  TSync* Sync = nullptr;
  TReleasable* Object = nullptr;
};

// The device's clock as its callbacks report it (the mix's side). Each
// steady call tells when the frames written so far would be heard, taken as
// the least of the last kAnchorWindow such reports (a report that comes out
// late for one call is no dropout). Where the device dropped out (it says
// so) or was opened again, the reports after it are measured against those
// before it: the rise is the time the device went on without sound, and the
// frames of it are answered once the device plays steadily again. Between
// such events slower changes are the device's clock going its own pace and
// are followed at up to kAnchorSlewPerS.
// A sound server's plugin restarted after a dropout reports times that are
// off by up to tens of milliseconds, and stay so: there the dropout is
// measured on the steady clock, from when what was written before it ran
// out to the call after it, and the reports are taken only within
// kServerRestartSlackS of that.
class TDeviceClock {
public:
  void Reset() {
    count_ = 0;
    written_ = 0;
    haveLevel_ = false;
    measuring_ = false;
  }
  // minQueue: the least the device holds ahead while it plays steadily; a
  // call with less (the burst that fills the buffer after a start, when the
  // device does not yet count what it holds) tells nothing. underflow: the
  // event is a dropout (not the device opened again).
  int64_t Update(const TPullTiming& t, unsigned long frames, int32_t rate, double minQueue,
                 bool event, bool underflow) {
    const double anchor = t.OutputTime - double(written_) / rate;
    if (event && haveLevel_ && !measuring_) {
      // It cannot have gone on for longer than it left the mix alone, and
      // what it held.
      bound_ = t.Now - lastSteadyNow_ + 2.0 * minQueue + 0.005;
      // Nor for less than the time since what was written ran out, on the
      // clock of the last steady reports.
      least_ = std::max(0.0, t.Now - (Low() + double(written_) / rate));
      steadyClock_ = underflow && !t.CardClock;
      measuring_ = true;
      count_ = 0;
    } else if (event && measuring_) {
      steadyClock_ = false;  // more than one dropout in one measure
    }
    written_ += int64_t(frames);
    const bool steady = t.OutputTime - t.Now >= minQueue;
    if (!steady) return 0;
    lastSteadyNow_ = t.Now;
    window_[count_ % kAnchorWindow] = anchor;
    ++count_;
    if (count_ < kAnchorWindow) return 0;
    const double low = Low();
    if (!haveLevel_) {
      haveLevel_ = true;
      level_ = low;
      return 0;
    }
    if (measuring_) {
      measuring_ = false;
      double step = std::min(low - level_, bound_);
      if (steadyClock_) step = std::clamp(step, least_, least_ + kServerRestartSlackS);
      level_ = low;
      return step >= kLeastDropoutS ? int64_t(step * rate + 0.5) : 0;
    }
    const double slew = kAnchorSlewPerS * double(frames) / rate;
    level_ += std::clamp(low - level_, -slew, slew);
    return 0;
  }

private:
  // The least of the reports in the window (the level before the first).
  double Low() const {
    const int64_t n = std::min<int64_t>(count_, kAnchorWindow);
    if (n == 0) return level_;
    double low = window_[0];
    for (int64_t i = 1; i < n; ++i) low = std::min(low, window_[i]);
    return low;
  }

  double window_[kAnchorWindow] = {};
  int64_t count_ = 0;
  int64_t written_ = 0;
  double level_ = 0.0;
  double lastSteadyNow_ = 0.0;
  double bound_ = 0.0;
  double least_ = 0.0;
  bool haveLevel_ = false;
  bool measuring_ = false;
  bool steadyClock_ = false;
};

struct TEngine {
  explicit TEngine(int32_t rate) : Rate(rate) { sem_init(&WakeSignal, 0, 0); }
  ~TEngine() { sem_destroy(&WakeSignal); }
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  const int32_t Rate;
  bool Offline = false;
  // Main thread to the mix.
  TSpscQueue<TCommand> Commands{16384};
  // The mix to the worker, and what did not fit (the mix's side).
  TSpscQueue<TNote> Notes{65536};
  TNote NoteOverflow[kOverflow] = {};
  int NoteOverflowCount = 0;
  // The worker to the main thread, and what did not fit (the worker's side).
  TSpscQueue<TReleasable*> Released{65536};
  std::vector<TReleasable*> ReleasedOverflow;
  // Main thread to the worker: tempo streams to stretch; the worker's list.
  TSpscQueue<TTempoStream*> StretchAdds{4096};
  TTempoStream* Stretch[kMaxStretch] = {};
  int StretchCount = 0;

  // The mix's side.
  TChannel* List[kMaxEngineChannels] = {};
  int Count = 0;
  float Mix[kBlockFrames * 2] = {};
  float Tmp[kBlockFrames * 2] = {};
  float Scratch[kSourceChunk * 2] = {};
  TDeviceClock Clock;
  uint32_t ClockSeen = 0;
  uint32_t ReopenSeen = 0;
  // Offline: the rest of the last block.
  float Pending[kBlockFrames * 2] = {};
  int PendingAt = kBlockFrames;
  int64_t HoldLeft = 0;
  // Whoever mixes holds this (never waited for: a callback that finds it
  // taken answers silence and the frames are skipped later).
  std::atomic<bool> MixBusy{false};
  // The timeline, and the part of it skipped for dropouts.
  std::atomic<int64_t> Frames{0};
  std::atomic<int64_t> Skipped{0};
  // Frames the device took while the mix could not be made: skipped next.
  std::atomic<int64_t> Missed{0};
  // Channels playing after the last mix.
  std::atomic<int32_t> Playing{0};
  // The timeline's frame after the last block that had something to play
  // (a channel playing that does not rest, or a command).
  std::atomic<int64_t> LoudUntil{0};
  // The device rests (see kDeviceRestAfterMs): the worker mixes by the
  // clock, commands left to the device once it runs again.
  std::atomic<bool> DeviceResting{false};
  // The test hook.
  std::atomic<int64_t> HoldAt{-1};
  std::atomic<int32_t> HoldMs{0};
  std::atomic<bool> HoldLate{false};
  // Dropouts up to this timeline frame come from the hook.
  std::atomic<int64_t> HookUntil{-1};
  // A device started again after a rest: up to this timeline frame what it
  // calls a dropout is its start (it had nothing yet to play).
  std::atomic<int64_t> StartingUntil{-1};

  // Device. While the worker runs it alone changes Device, IdleDevice and
  // the device state, under DeviceMutex; the main thread reads them under it.
  std::mutex DeviceMutex;
  std::unique_ptr<IOutputDevice> Device;
  // The device side while no device is open after a switch to "no sound".
  std::unique_ptr<IOutputDevice> IdleDevice;
  std::atomic<int32_t> DeviceNumber{0};
  // The device asked for (-1 the default, n the n-th; 0 none): what a
  // stalled device is opened again as.
  int32_t Wanted = 0;
  // What the open device was opened as (-1 the default, n the n-th).
  int32_t OpenedAs = 0;
  std::atomic<int32_t> BufferMs{0};
  // Bumped at each open: the mix starts the device's clock afresh; or, for
  // an open that keeps the clock, measures the time the device was closed.
  std::atomic<uint32_t> ClockGeneration{0};
  std::atomic<uint32_t> ClockReopened{0};
  std::atomic<uint64_t> Calls{0};
  // The device's calls before it was opened: the calls it makes from its
  // open on, also before the worker first looks (on a busy machine the
  // worker may start after them), count as its first.
  uint64_t CallsBeforeOpen = 0;
  std::atomic<uint64_t> Taken{0};
  std::atomic<uint64_t> Underruns{0};
  // Dropouts that may grow the buffer (not the hook's).
  std::atomic<uint64_t> GrowDropouts{0};
  std::atomic<bool> Stop{false};
  // The open device takes no sound (waiting for it, or going on without).
  std::atomic<bool> Stalled{false};
  // No device takes sound: the mix runs by the clock.
  std::atomic<bool> NoSound{false};
  std::atomic<bool> RealTime{false};
  std::atomic<bool> RealTimeKnown{false};
  std::thread Thread;
  // What wakes the worker: posted at most once until the worker takes it
  // (sem_post neither waits nor allocates: the mix may post it).
  sem_t WakeSignal;
  std::atomic<bool> WakePending{false};
  // The worker's rounds since the engine started.
  std::atomic<uint64_t> WorkerRounds{0};
  // The worker: the recovery's place in its list of devices to try.
  size_t RecoverStep = 0;
  // The worker: the device was seen to call back since it was opened.
  bool Watching = false;
  // The worker: the open device cannot pause.
  bool CannotRest = false;

  // Main side.
  std::unordered_map<uint32_t, TObject*> Registry;
  std::unordered_set<TReleasable*> FreedPending;  // freed, not yet handed back

  bool EnterMix() {
    bool expected = false;
    return MixBusy.compare_exchange_strong(expected, true, std::memory_order_acquire);
  }
  void LeaveMix() { MixBusy.store(false, std::memory_order_release); }

  // The mix.
  // Answers whether there was any.
  bool ApplyCommands();
  // commands: the commands sent are applied first.
  void MixBlock(float* out, int frames, bool commands = true);
  void MixInto(float* out, int64_t frames);
  void SkipFrames(int64_t frames);
  void Pull(float* out, unsigned long frames, const TPullTiming* timing);
  void Note(const TNote& note);
  void RemoveFromList(int index);
  void ReleaseChannel(TChannel* ch);
  // Any thread: the worker has something to do.
  void Wake() {
    if (!Offline && !WakePending.exchange(true, std::memory_order_acq_rel)) sem_post(&WakeSignal);
  }
  // The worker: sleeps until woken or until the steady clock reaches untilMs.
  void Rest(int64_t untilMs);
  // The worker (offline: the caller).
  void TakeStretchAdds();
  void Produce();
  void TakeNotes();
  void HandBack(TReleasable* object);
  void ThreadMain();
  void Recover();
  bool Reopen(int32_t device, int32_t bufferMs);
  void Grow();
};

TEngine* gEngine = nullptr;

// Main side: the values of push chunks done with, kept for the next buffer
// (a new one of some megabytes costs more in first touches of its pages than
// filling it does). The largest two are kept until the engine closes.
constexpr size_t kSpareBuffers = 2;
std::vector<std::vector<int16_t>> gSpareValues;

void TEngine::Note(const TNote& note) {
  if (NoteOverflowCount == 0 && Notes.Push(note)) {
    Wake();
    return;
  }
  if (NoteOverflowCount < kOverflow) NoteOverflow[NoteOverflowCount++] = note;
  // Beyond that a released object stays with the engine until it closes.
}

void TEngine::RemoveFromList(int index) {
  for (int i = index; i + 1 < Count; ++i) List[i] = List[i + 1];
  --Count;
}

void TEngine::ReleaseChannel(TChannel* ch) {
  ch->Released = true;
  ch->Gone.store(true, std::memory_order_release);
  Note({nullptr, ch});
}

bool TEngine::ApplyCommands() {
  TCommand c;
  bool any = false;
  while (Commands.Pop(c)) {
    any = true;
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
        if (!ch->Released) ReleaseChannel(ch);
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
  return any;
}

bool Audible(const TChannel* ch) {
  const int32_t status = ch->Status.load(std::memory_order_acquire);
  return (status == kPlaying || status == kStalled) && ch->Playable();
}

void TEngine::MixBlock(float* out, int frames, bool commands) {
  while (NoteOverflowCount > 0 && Notes.Push(NoteOverflow[0])) {
    for (int i = 1; i < NoteOverflowCount; ++i) NoteOverflow[i - 1] = NoteOverflow[i];
    --NoteOverflowCount;
    Wake();
  }
  bool loud = commands && ApplyCommands();
  std::memset(Mix, 0, sizeof(float) * 2 * size_t(frames));
  int32_t playing = 0;
  for (int i = 0; i < Count;) {
    TChannel* ch = List[i];
    if (!Audible(ch)) {
      ++i;
      continue;
    }
    ++playing;
    loud = loud || !ch->Resting();
    const int made = ch->Render(Tmp, frames, Rate);
    const float vol = ch->Volume.load(std::memory_order_relaxed);
    for (int k = 0; k < made * 2; ++k) Mix[k] += Tmp[k] * vol;
    if (ch->AutoFree && ch->Status.load(std::memory_order_relaxed) == kStopped) {
      RemoveFromList(i);
      ReleaseChannel(ch);
      continue;
    }
    ++i;
  }
  if (out) {
    for (int k = 0; k < frames * 2; ++k) out[k] = std::clamp(Mix[k], -1.0f, 1.0f);
  }
  Playing.store(playing, std::memory_order_relaxed);
  const int64_t end = Frames.fetch_add(frames, std::memory_order_release) + frames;
  if (loud) LoudUntil.store(end, std::memory_order_relaxed);
}

void TEngine::MixInto(float* out, int64_t frames) {
  for (int64_t done = 0; done < frames;) {
    const int n = int(std::min<int64_t>(frames - done, kBlockFrames));
    MixBlock(out ? out + done * 2 : nullptr, n);
    done += n;
  }
}

// The timeline goes on with no sound: every playing channel skips.
void TEngine::SkipFrames(int64_t frames) {
  for (int64_t done = 0; done < frames;) {
    const int n = int(std::min<int64_t>(frames - done, kSourceChunk));
    ApplyCommands();
    for (int i = 0; i < Count;) {
      TChannel* ch = List[i];
      if (!Audible(ch)) {
        ++i;
        continue;
      }
      ch->Skip(Scratch, n, Rate);
      if (ch->AutoFree && ch->Status.load(std::memory_order_relaxed) == kStopped) {
        RemoveFromList(i);
        ReleaseChannel(ch);
        continue;
      }
      ++i;
    }
    Frames.fetch_add(n, std::memory_order_release);
    Skipped.fetch_add(n, std::memory_order_relaxed);
    done += n;
  }
}

// The device's callback (its own thread): mixes exactly the frames asked
// for, after skipping what the device went on without.
void TEngine::Pull(float* out, unsigned long frames, const TPullTiming* timing) {
  Calls.fetch_add(1, std::memory_order_relaxed);
  Taken.fetch_add(frames, std::memory_order_relaxed);
  if (!EnterMix()) {
    std::memset(out, 0, sizeof(float) * 2 * frames);
    Missed.fetch_add(int64_t(frames), std::memory_order_relaxed);
    return;
  }
  TRoleScope role(kRoleMix);
  if (!RealTimeKnown.load(std::memory_order_relaxed)) {
    int policy = SCHED_OTHER;
    sched_param sp{};
    if (pthread_getschedparam(pthread_self(), &policy, &sp) == 0)
      RealTime.store(policy == SCHED_FIFO || policy == SCHED_RR, std::memory_order_relaxed);
    RealTimeKnown.store(true, std::memory_order_release);
    Wake();  // the worker tells the device's set-up
  }
  int64_t skip = Missed.exchange(0, std::memory_order_relaxed);
  const int64_t now = Frames.load(std::memory_order_relaxed);
  const bool hook = now <= HookUntil.load(std::memory_order_relaxed);
  if (timing) {
    const uint32_t generation = ClockGeneration.load(std::memory_order_acquire);
    if (generation != ClockSeen) {
      ClockSeen = generation;
      Clock.Reset();
    }
    const uint32_t reopened = ClockReopened.load(std::memory_order_acquire);
    const bool underflow = timing->Underflow && now > StartingUntil.load(std::memory_order_relaxed);
    const bool event = underflow || reopened != ReopenSeen;
    ReopenSeen = reopened;
    const double minQueue = 0.5e-3 * BufferMs.load(std::memory_order_relaxed);
    skip += Clock.Update(*timing, frames, Rate, minQueue, event, underflow);
    if (underflow) {
      Underruns.fetch_add(1, std::memory_order_relaxed);
      if (!hook) GrowDropouts.fetch_add(1, std::memory_order_relaxed);
      Wake();
    }
  }
  const int64_t at = HoldAt.load(std::memory_order_acquire);
  if (at >= 0 && now >= at) {
    HoldAt.store(-1, std::memory_order_relaxed);
    const int32_t ms = HoldMs.load(std::memory_order_relaxed);
    HookUntil.store(now + int64_t(ms + 1000) * Rate / 1000, std::memory_order_relaxed);
    if (HoldLate.load(std::memory_order_relaxed) && timing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));  // the test hook only
    } else {
      HoldLeft = int64_t(ms) * Rate / 1000;
    }
  }
  if (skip > 0) SkipFrames(skip);
  unsigned long done = 0;
  if (HoldLeft > 0) {
    done = (unsigned long)std::min<int64_t>(HoldLeft, int64_t(frames));
    std::memset(out, 0, sizeof(float) * 2 * done);
    SkipFrames(int64_t(done));
    HoldLeft -= int64_t(done);
  }
  MixInto(out + done * 2, int64_t(frames - done));
  LeaveMix();
}

void PullFromEngine(void* context, float* out, unsigned long frames, const TPullTiming* timing) {
  static_cast<TEngine*>(context)->Pull(out, frames, timing);
}

// The worker: objects go on to the main thread in the order they came.
void TEngine::HandBack(TReleasable* object) {
  if (ReleasedOverflow.empty() && Released.Push(object)) return;
  ReleasedOverflow.push_back(object);
}

void TEngine::TakeStretchAdds() {
  TTempoStream* t = nullptr;
  while (StretchAdds.Pop(t)) {
    if (StretchCount < kMaxStretch) Stretch[StretchCount++] = t;
  }
}

void TEngine::Produce() {
  TakeStretchAdds();
  for (int i = 0; i < StretchCount; ++i) Stretch[i]->Produce();
}

void TEngine::TakeNotes() {
  while (!ReleasedOverflow.empty() && Released.Push(ReleasedOverflow.front()))
    ReleasedOverflow.erase(ReleasedOverflow.begin());
  TNote n;
  while (Notes.Pop(n)) {
    if (n.Sync) {
      if (n.Sync->Proc) n.Sync->Proc(n.Sync->Handle, n.Sync->Channel, 0);
      continue;
    }
    if (auto* t = dynamic_cast<TTempoStream*>(n.Object)) {
      // No longer stretched: the main thread may free it.
      TakeStretchAdds();
      for (int i = 0; i < StretchCount; ++i) {
        if (Stretch[i] == t) {
          Stretch[i] = Stretch[--StretchCount];
          break;
        }
      }
    }
    HandBack(n.Object);
  }
}

// The device buffer asked for at first: the setting.
int32_t InitialBufferMs() { return std::clamp(gSettings.BufferMs, 1, kMaxDeviceBufferMs); }

// The worker asks for real-time scheduling; where the system does not grant
// it, it goes on at normal priority.
bool AskRealTime() {
  sched_param sp{};
  sp.sched_priority = std::clamp(kWorkerPriority, sched_get_priority_min(SCHED_FIFO),
                                 sched_get_priority_max(SCHED_FIFO));
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
}

std::string DeviceName(int32_t device) {
  return device < 0 ? std::string("the default device") : "device " + std::to_string(device);
}

// The number a device opened as -1 (the default) has in the list.
int32_t NumberOf(IOutputDevice* side, int32_t device) {
  if (device >= 0) return device;
  int32_t number = 1;
  const auto list = side->List();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Flags & kDeviceDefault) number = int32_t(i) + 1;
  }
  return number;
}

// Opens device on the device side with a buffer of bufferMs. With
// freshClock the device's clock starts afresh (what the device did before
// is not measured against it: a device found stalled holds the music where
// it stood); without, the time the device was closed is measured as a
// dropout and skipped.
bool OpenSide(TEngine* e, IOutputDevice* side, int32_t device, int32_t bufferMs,
              std::string& error, bool freshClock = true) {
  if (freshClock) {
    e->ClockGeneration.fetch_add(1, std::memory_order_release);
  } else {
    e->ClockReopened.fetch_add(1, std::memory_order_release);
  }
  e->RealTimeKnown.store(false, std::memory_order_relaxed);
  const int32_t frames = std::max(1, bufferMs * e->Rate / 1000);
  if (!side->Open(device, e->Rate, frames, PullFromEngine, e, error)) return false;
  e->OpenedAs = device;
  e->DeviceResting.store(false, std::memory_order_release);
  e->CannotRest = false;
  e->BufferMs.store(bufferMs, std::memory_order_relaxed);
  e->DeviceNumber.store(NumberOf(side, device), std::memory_order_release);
  return true;
}

// The worker: opens device on the device side, closing what is open; one
// log line either way.
bool TEngine::Reopen(int32_t device, int32_t bufferMs) {
  std::string error;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex);
    std::unique_ptr<IOutputDevice> side = Device ? std::move(Device) : std::move(IdleDevice);
    if (!side) side = MakePortAudioDevice();
    side->Abort();
    ok = OpenSide(this, side.get(), device, bufferMs, error);
    if (ok) {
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

// The worker: the next step of the recovery of a stalled or lost device:
// the device asked for, then the system's default; after both, no sound
// (and from the start again after kRetryMs).
void TEngine::Recover() {
  std::vector<int32_t> order{Wanted};
  if (Wanted != -1) order.push_back(-1);
  Watching = true;  // a device opened again is watched from its first moment
  while (RecoverStep < order.size()) {
    if (Reopen(order[RecoverStep++], BufferMs.load(std::memory_order_relaxed))) return;
  }
  RecoverStep = 0;
  if (!NoSound.load(std::memory_order_relaxed)) {
    NoSound.store(true, std::memory_order_release);
    PostLog(TLogLevel::Error, "audio output: no device takes sound; the program goes on without "
                              "sound and tries again every " +
                                  std::to_string(kRetryMs / 1000) + " s");
  }
}

// The worker: the device dropped out; it is opened again with a longer
// buffer. Its clock goes on: the time it spent closed is a dropout like any
// other, skipped so that the music stays on time.
void TEngine::Grow() {
  const int32_t old = BufferMs.load(std::memory_order_relaxed);
  const int32_t grown = std::min(kMaxDeviceBufferMs, std::max(old + 1, old * 3 / 2));
  std::string error;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (!Device) return;
    Device->Abort();
    ok = OpenSide(this, Device.get(), OpenedAs, grown, error, false);
    if (!ok) ok = OpenSide(this, Device.get(), OpenedAs, old, error, false);
  }
  if (ok) {
    PostLog(TLogLevel::Warning, "audio output: the device dropped out; its buffer grows to " +
                                    std::to_string(BufferMs.load()) + " ms");
  } else {
    PostLog(TLogLevel::Error, "audio output: " + DeviceName(OpenedAs) +
                                  " cannot be opened again (" + error + ")");
  }
}

void TEngine::Rest(int64_t untilMs) {
  WorkerRounds.fetch_add(1, std::memory_order_relaxed);
  // A wake posted since this round began ends the rest at once.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  if (untilMs <= nowMs || Stop.load(std::memory_order_acquire)) return;
  // The steady clock is CLOCK_MONOTONIC.
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() +
                     (untilMs - nowMs) * 1000000;
  timespec until{};
  until.tv_sec = time_t(ns / 1000000000);
  until.tv_nsec = long(ns % 1000000000);
  while (sem_clockwait(&WakeSignal, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
  }
}

void TEngine::ThreadMain() {
  TRoleScope role(kRoleWorker);
  const bool workerRealTime = AskRealTime();
  float paced[kBlockFrames * 2];
  int64_t lastCallAt = NowMs();
  uint64_t lastCalls = CallsBeforeOpen;
  uint64_t takenAtStall = Taken.load();
  int64_t paceStart = NowMs();
  int64_t paceFrames = Frames.load();
  int64_t nextRetry = 0;
  uint64_t reportedUnderruns = Underruns.load();
  int64_t lastUnderrunReport = NowMs();
  uint64_t grownFor = GrowDropouts.load();
  int64_t lastGrow = 0;
  int64_t lastDropoutAt = 0, firstRecentAt = 0;
  int recentDropouts = 0;
  uint32_t reportedGeneration = ClockGeneration.load() - 1;
  while (!Stop.load(std::memory_order_acquire)) {
    // What woke it is taken now: whatever comes after wakes the next rest.
    WakePending.exchange(false, std::memory_order_acq_rel);
    const int64_t now = NowMs();
    // The next deadline of this round's duties.
    int64_t wakeAt = now + kWatchMs;
    const auto soon = [&wakeAt](int64_t at) { wakeAt = std::min(wakeAt, at); };
    Produce();
    TakeNotes();
    if (StretchCount > 0 || !ReleasedOverflow.empty()) soon(now + kWorkerRestMs);
    const bool noSound = NoSound.load(std::memory_order_relaxed);
    const uint64_t calls = Calls.load(std::memory_order_relaxed);
    const bool called = calls != lastCalls;
    if (called) {
      lastCalls = calls;
      lastCallAt = now;
    }
    // A resting device starts again for a command (before the command is
    // mixed) or a tempo stream; its clock starts afresh.
    if (DeviceResting.load(std::memory_order_relaxed) && (!Commands.Empty() || StretchCount > 0)) {
      std::string error;
      bool ok = false;
      {
        std::lock_guard<std::mutex> lock(DeviceMutex);
        ClockGeneration.fetch_add(1, std::memory_order_release);
        RealTimeKnown.store(false, std::memory_order_relaxed);
        StartingUntil.store(Frames.load() + Rate * kStartingMs / 1000, std::memory_order_relaxed);
        ok = Device && Device->Resume(error);
      }
      reportedGeneration = ClockGeneration.load();  // told when it was opened
      // The quiet starts again from here: the device runs at least as long
      // before it may rest again.
      LoudUntil.store(Frames.load(), std::memory_order_relaxed);
      DeviceResting.store(false, std::memory_order_release);
      // The commands are the device's to apply: it is given the time it
      // takes to start before the worker applies them itself.
      lastCallAt = NowMs() + kStartingMs;
      lastCalls = Calls.load();
      if (!ok) {
        Stalled.store(true, std::memory_order_release);
        PostLog(TLogLevel::Error, "audio output: " + DeviceName(Wanted) +
                                      " does not start again (" + error + "); opening it again");
        Recover();
        if (NoSound.load(std::memory_order_relaxed)) nextRetry = NowMs() + kRetryMs;
        lastCallAt = NowMs();
        lastCalls = Calls.load();
        takenAtStall = Taken.load();
      }
      soon(NowMs() + kPaceMs);
    }
    const bool resting = DeviceResting.load(std::memory_order_relaxed);
    // No device takes sound (or a device opened again has not called yet),
    // or the device rests: the mix keeps time by the steady clock, at most a
    // second behind.
    if (!Device || resting || (noSound && now - lastCallAt > kIdleApplyMs)) {
      int64_t due = paceFrames + (now - paceStart) * Rate / 1000;
      if (due - Frames.load() > Rate) {
        paceFrames = Frames.load();
        paceStart = now;
        due = paceFrames;
      }
      // With nothing to play and no command the timeline rests too.
      const bool work = Playing.load(std::memory_order_relaxed) > 0 || !Commands.Empty();
      if (!work) {
        paceStart = now;
        paceFrames = Frames.load();
      } else if (Frames.load(std::memory_order_relaxed) + kBlockFrames <= due && EnterMix()) {
        {
          TRoleScope mixing(kRoleMix);
          while (Frames.load(std::memory_order_relaxed) + kBlockFrames <= due)
            MixBlock(paced, kBlockFrames, !resting);
        }
        LeaveMix();
      }
      if (Playing.load(std::memory_order_relaxed) > 0 || !Commands.Empty()) {
        const int64_t next = paceStart + (Frames.load() + kBlockFrames - paceFrames) * 1000 / Rate + 1;
        soon(std::max(next, now + kPaceMs));
      }
    } else {
      if (noSound) soon(lastCallAt + kIdleApplyMs + 1);  // then paced by the clock
      if (!Commands.Empty()) soon(lastCallAt + kIdleApplyMs + 1);
      paceStart = now;
      paceFrames = Frames.load();
      if (now - lastCallAt > kIdleApplyMs && !Commands.Empty() && EnterMix()) {
        // The device leaves the mix alone: commands still reach the channels.
        {
          TRoleScope mixing(kRoleMix);
          if (ApplyCommands()) LoudUntil.store(Frames.load(), std::memory_order_relaxed);
          int32_t playing = 0;
          for (int i = 0; i < Count; ++i) playing += Audible(List[i]) ? 1 : 0;
          Playing.store(playing, std::memory_order_relaxed);
        }
        LeaveMix();
      }
    }
    if (Device) {
      const uint32_t generation = ClockGeneration.load(std::memory_order_relaxed);
      if (generation != reportedGeneration && RealTimeKnown.load(std::memory_order_acquire)) {
        reportedGeneration = generation;
        PostLog(TLogLevel::Info,
                "audio output: " + std::to_string(BufferMs.load()) + " ms device buffer, the mix in the device's callback at " +
                    (RealTime.load() ? "real-time scheduling" : "normal priority (real-time scheduling not granted)") +
                    (workerRealTime ? "" : ", its worker at normal priority"));
      }
      if (called) {
        Watching = true;
        if (Stalled.load(std::memory_order_relaxed) &&
            int64_t(Taken.load() - takenAtStall) >= kBackAfterMs * Rate / 1000) {
          // Sound reaches the device again.
          Stalled.store(false, std::memory_order_release);
          NoSound.store(false, std::memory_order_release);
          RecoverStep = 0;
          PostLog(TLogLevel::Warning,
                  "audio output: sound reaches " + DeviceName(DeviceNumber.load()) + " again");
        }
      }
      const bool sound = Playing.load(std::memory_order_relaxed) > 0 || !Commands.Empty();
      // Nothing to play for a while: the device rests.
      const int64_t quietMs = (Frames.load() - LoudUntil.load(std::memory_order_relaxed)) * 1000 / Rate;
      if (!resting && !CannotRest && Watching && called && !noSound &&
          !Stalled.load(std::memory_order_relaxed) && StretchCount == 0 && Commands.Empty()) {
        if (quietMs >= kDeviceRestAfterMs) {
          bool paused = false;
          {
            std::lock_guard<std::mutex> lock(DeviceMutex);
            paused = Device->Pause();
          }
          if (paused) {
            DeviceResting.store(true, std::memory_order_release);
            paceStart = NowMs();
            paceFrames = Frames.load();
            soon(paceStart + kPaceMs);
          } else {
            CannotRest = true;
          }
        } else {
          soon(now + kDeviceRestAfterMs - quietMs);
        }
      }
      if (!DeviceResting.load(std::memory_order_relaxed) && Watching &&
          now - lastCallAt >= kStallMs && (sound || Stalled.load()) &&
          (!noSound || now >= nextRetry)) {
        if (!Stalled.load(std::memory_order_relaxed)) {
          Stalled.store(true, std::memory_order_release);
          PostLog(TLogLevel::Error, "audio output: " + DeviceName(Wanted) +
                                        " takes no sound; opening it again");
        }
        Recover();
        if (NoSound.load(std::memory_order_relaxed)) nextRetry = NowMs() + kRetryMs;
        lastCallAt = NowMs();
        lastCalls = Calls.load();
        takenAtStall = Taken.load();
        soon(NowMs());
      }
      // A stalled device is watched closely until sound reaches it again.
      if (Stalled.load(std::memory_order_relaxed)) soon(now + kPaceMs);
      if (noSound) soon(nextRetry);
      const uint64_t grow = GrowDropouts.load(std::memory_order_relaxed);
      if (grow != grownFor) {
        // Dropouts one after another (a hiccup's burst counts once).
        if (now - lastDropoutAt > kDropoutBurstMs) ++recentDropouts;
        if (now - firstRecentAt > kGrowWindowMs) {
          firstRecentAt = now;
          recentDropouts = 1;
        }
        lastDropoutAt = now;
        grownFor = grow;
      }
      if (recentDropouts >= 2) soon(lastGrow + kGrowEveryMs);
      // A resting device plays nothing: it grows once it runs again.
      if (recentDropouts >= 2 && !Stalled.load(std::memory_order_relaxed) &&
          !DeviceResting.load(std::memory_order_relaxed) && now - lastGrow >= kGrowEveryMs) {
        recentDropouts = 0;
        if (BufferMs.load(std::memory_order_relaxed) < kMaxDeviceBufferMs) {
          Grow();
          lastGrow = NowMs();
          lastCallAt = lastGrow;
        }
      }
      const uint64_t under = Underruns.load(std::memory_order_relaxed);
      if (!Stalled.load(std::memory_order_relaxed) && under != reportedUnderruns &&
          now - lastUnderrunReport >= kUnderrunReportMs) {
        PostLog(TLogLevel::Warning, "audio output underruns: " + std::to_string(under));
        reportedUnderruns = under;
        lastUnderrunReport = now;
      }
      if (under != reportedUnderruns) soon(lastUnderrunReport + kUnderrunReportMs);
    } else if (NoSound.load(std::memory_order_relaxed) && Wanted != 0 && now >= nextRetry) {
      // Every device failed to open: try again.
      Recover();
      nextRetry = NowMs() + kRetryMs;
      lastCallAt = NowMs();
      lastCalls = Calls.load();
      takenAtStall = Taken.load();
      soon(NowMs());
    } else if (NoSound.load(std::memory_order_relaxed) && Wanted != 0) {
      soon(nextRetry);
    }
    Rest(wakeAt);
  }
  // What the mix handed over last goes on to the main thread.
  Produce();
  TakeNotes();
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

// Offline, on the caller's thread: the commands sent are applied and what
// the mix released goes on to the main side.
void OfflinePass(TEngine* e) {
  {
    TRoleScope mixing(kRoleMix);
    e->ApplyCommands();
  }
  TRoleScope working(kRoleWorker);
  e->TakeNotes();
}

void Send(TEngine* e, const TCommand& c) {
  while (!e->Commands.Push(c)) {
    if (e->Offline) {
      OfflinePass(e);
    } else {
      e->Wake();
      std::this_thread::yield();
    }
  }
  // The device applies it in its next call; where the device leaves the
  // mix alone, the worker does.
  e->Wake();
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
  e->BufferMs.store(InitialBufferMs());
  if (!offline && device != 0 && output) {
    std::string error;
    e->Wanted = device;
    if (OpenSide(e, output.get(), device, InitialBufferMs(), error)) {
      e->Device = std::move(output);
    } else if (device < 0) {
      Log(TLogLevel::Error, "audio output: the default device cannot be opened (" + error +
                                "); the program goes on without sound");
      e->DeviceNumber = 0;
      e->Wanted = 0;
      e->IdleDevice = std::move(output);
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
  TEngine* e = gEngine;
  if (!e) return;
  if (tRole == kRoleMix) {
    e->Note({nullptr, object});
  } else {
    e->HandBack(object);  // the worker (a tempo stream's source)
  }
}

void SyncPassed(TSync* sync) {
  if (gEngine) gEngine->Note({sync, nullptr});
}

void StartStretching(TTempoStream* stream) {
  TEngine* e = gEngine;
  if (!e) return;
  while (!e->StretchAdds.Push(stream)) {
    if (e->Offline) {
      TRoleScope working(kRoleWorker);
      e->TakeStretchAdds();
    } else {
      e->Wake();
      std::this_thread::yield();
    }
  }
  e->Wake();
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
    OfflinePass(e);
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
  e->Wake();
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
  for (TReleasable* o : e->ReleasedOverflow) doomed.insert(o);
  // What the mix handed over after the worker's last round.
  TNote n;
  while (e->Notes.Pop(n)) {
    if (n.Object) doomed.insert(n.Object);
  }
  for (int i = 0; i < e->NoteOverflowCount; ++i) {
    if (e->NoteOverflow[i].Object) doomed.insert(e->NoteOverflow[i].Object);
  }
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
  // The worker's part and the mix take turns on this thread, a block at a
  // time: the tempo streams are stretched ahead before every block.
  uint32_t done = 0;
  while (done < frames) {
    if (e->PendingAt >= kBlockFrames) {
      {
        TRoleScope working(kRoleWorker);
        e->Produce();
      }
      TRoleScope mixing(kRoleMix);
      const int64_t hold = e->HoldAt.load();
      if (hold >= 0 && e->Frames.load() >= hold) {
        e->HoldAt.store(-1);
        e->HoldLeft = int64_t(e->HoldMs.load()) * e->Rate / 1000;
      }
      const int h = int(std::min<int64_t>(e->HoldLeft, kBlockFrames));
      if (h > 0) {
        std::memset(e->Pending, 0, sizeof(float) * 2 * size_t(h));
        e->SkipFrames(h);
        e->HoldLeft -= h;
      }
      if (h < kBlockFrames) e->MixBlock(e->Pending + size_t(h) * 2, kBlockFrames - h);
      e->PendingAt = 0;
    }
    const uint32_t n = std::min<uint32_t>(frames - done, uint32_t(kBlockFrames - e->PendingAt));
    std::memcpy(out + size_t(done) * 2, e->Pending + size_t(e->PendingAt) * 2, sizeof(float) * 2 * n);
    e->PendingAt += int(n);
    done += n;
  }
  {
    TRoleScope working(kRoleWorker);
    e->TakeNotes();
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

int64_t EngineFramesSkipped() {
  return gEngine ? gEngine->Skipped.load(std::memory_order_relaxed) : 0;
}

void EngineHoldMixAt(int64_t frame, int32_t ms, bool late) {
  TEngine* e = gEngine;
  if (!e) return;
  e->HoldMs.store(std::max(0, ms), std::memory_order_relaxed);
  e->HoldLate.store(late, std::memory_order_relaxed);
  e->HoldAt.store(std::max<int64_t>(0, frame), std::memory_order_release);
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

// Opens device on the engine's device side with the buffer in use.
bool OpenOn(TEngine* e, IOutputDevice* output, int32_t device, std::string& error) {
  return OpenSide(e, output, device, e->BufferMs.load(), error, false);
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
  // The worker rests while the device changes; the mix's channels, samples
  // and streams stay as they are, and the device's clock goes on, so that
  // the time the switch takes is skipped.
  e->Stop.store(true, std::memory_order_release);
  e->Wake();
  if (e->Thread.joinable()) e->Thread.join();
  e->CallsBeforeOpen = e->Calls.load();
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
  e->DeviceResting.store(false, std::memory_order_release);
  e->CannotRest = false;
  e->Stop.store(false, std::memory_order_release);
  e->Thread = std::thread([e] { e->ThreadMain(); });
  tError = ok ? kErrorOk : kErrorDevice;
  return ok;
}

bool EngineDeviceResting() {
  return gEngine && !gEngine->Offline && gEngine->DeviceResting.load(std::memory_order_acquire);
}

bool IsStarted() {
  if (!gEngine || gEngine->Offline) return false;
  std::lock_guard<std::mutex> lock(gEngine->DeviceMutex);
  return gEngine->Device && !gEngine->Stalled.load(std::memory_order_acquire) &&
         !gEngine->NoSound.load(std::memory_order_acquire);
}

bool EngineRealTime() { return gEngine && gEngine->RealTime.load(std::memory_order_acquire); }

int32_t EngineDeviceBufferMs() {
  if (!gEngine || gEngine->Offline) return 0;
  std::lock_guard<std::mutex> lock(gEngine->DeviceMutex);
  return gEngine->Device ? gEngine->BufferMs.load() : 0;
}

float OutputVolume() { return 1.0f; }

uint64_t UnderrunCount() { return gEngine ? gEngine->Underruns.load() : 0; }

uint64_t EngineWorkerRounds() {
  return gEngine ? gEngine->WorkerRounds.load(std::memory_order_relaxed) : 0;
}

bool GetOutputInfo(TOutputInfo& info) {
  if (!gEngine) {
    tError = kErrorInit;
    return false;
  }
  info = TOutputInfo{};
  info.MinRate = info.MaxRate = info.Freq = uint32_t(gEngine->Rate);
  info.MinBuf = uint32_t(gEngine->BufferMs.load());
  info.InitFlags = 0x100;
  // What a note sent now waits for: the device's own latency (the mix is
  // made in its callback).
  int32_t device = 0;
  {
    std::lock_guard<std::mutex> lock(gEngine->DeviceMutex);
    device = gEngine->Device ? gEngine->Device->LatencyMs() : 0;
  }
  info.Latency = uint32_t(device);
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
  // A tempo stream's source: the worker stretches what came.
  if (p->Owner && gEngine) gEngine->Wake();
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
    if (gEngine->Offline) OfflinePass(gEngine);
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
  const uint32_t h = AddChannel(t);
  StartStretching(t);
  return h;
}

float TempoGetRateRatio(uint32_t stream) {
  auto* t = Find<TTempoStream>(stream);
  if (!t) return 0.0f;
  return 1.0f;
}

}  // namespace platform::sound
