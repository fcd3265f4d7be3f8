// The engine's inner objects, shared by the mix and the channel kinds.
// Main thread: creates objects, owns them through the handle registry and
// deletes them once the engine handed them back. The mix (the device's
// callback, or whichever thread holds the mix at the time): renders the
// channels in its list, never allocates, never frees, never waits. The
// worker thread: runs the tempo streams' time-stretch ahead, calls the
// syncs the mix passed and hands released objects on to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/sound_ring.h"

namespace platform::sound::detail {

// Anything the engine hands back to the main thread to be freed.
struct TReleasable {
  virtual ~TReleasable() = default;
};

enum class TObjectKind { Channel, Sample, Sync };

// Every channel, sample and sync counts itself while it exists (what
// LiveObjectCount answers, also once the engine is closed).
struct TObject : TReleasable {
  TObject();
  ~TObject() override;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  uint32_t Handle = 0;
  TObjectKind Kind = TObjectKind::Channel;
};
// Layer objects alive now.
size_t ObjectsAlive();

struct TSync : TObject {
  uint32_t Channel = 0;
  int64_t Frame = 0;  // source frame at which it fires
  bool OneTime = false;
  bool Done = false;  // the mix's side
  TSyncProc Proc;
};

constexpr int kMaxSyncsPerChannel = 16;
constexpr int kSourceChunk = 2048;  // source frames a channel reads at once

// A channel: a source of frames at its own rate and channel count, which the
// mixer resamples to the mix rate, maps onto two sides and scales by volume.
class TChannel : public TObject {
public:
  TChannel(int32_t rate, int32_t channels);
  ~TChannel() override;

  // The mix: renders up to frames (at most kSourceChunk) stereo frames at
  // outRate into out (added to nothing: out is overwritten), updates the
  // status and the position, and answers the frames made. Fewer frames
  // than asked: the source ran dry (stalled) or ended.
  int Render(float* out, int frames, int32_t outRate);
  // The mix: goes on by frames frames at outRate with no sound (the device
  // dropped out); scratch holds 2 x frames values.
  void Skip(float* scratch, int frames, int32_t outRate);
  // The mix: rewinds the source (play with restart).
  void Restart();
  // The mix: the syncs passed by the last Render are handed to the worker.
  void FireSyncs(int64_t fromFrame, int64_t toFrame);

  // Source side, the mix: reads up to frames frames of interleaved float
  // at the source's rate and channel count.
  virtual int ReadSource(float* out, int frames) = 0;
  // The mix: goes on by frames frames with no sound where the source can
  // do so without rendering them (answers false where it cannot: the
  // frames are rendered and dropped).
  virtual bool SkipSource(int frames) { return false; }
  virtual void RewindSource() {}
  // No more data will come.
  virtual bool SourceEnded() const = 0;
  // Frames of the source heard so far, since the last rewind.
  virtual int64_t SourceHeard() const { return read_; }
  // Length of one pass of a loop in frames (0: no loop).
  virtual int64_t LoopLength() const { return 0; }
  // Whether the mixer plays it (decode-only sources are not).
  virtual bool Playable() const { return true; }
  // The mix: it gives silence until a command reaches it, and nothing it
  // holds waits for time to pass (a synthesiser at rest with no event to
  // come); the device may rest meanwhile.
  virtual bool Resting() const { return false; }
  // Main thread: a play with restart was sent (positions read as 0 now).
  virtual void RestartRequested() {}
  // The mix: a command of the channel's own kind (payload may be
  // null; the channel hands it back with ReleaseFromEngine when done).
  virtual void Command(int32_t kind, TReleasable* payload, int64_t value) {}

  const int32_t Rate;
  const int32_t Channels;
  bool AutoFree = false;
  std::atomic<int32_t> Status{kStopped};
  std::atomic<float> Volume{1.0f};
  std::atomic<float> Tempo{0.0f};
  std::atomic<int64_t> PositionFrames{0};
  // Set by the engine when it handed the channel back (it ended and frees
  // itself, or it was freed).
  std::atomic<bool> Gone{false};
  // Set by the engine once it took the channel off the mixer (Detach).
  std::atomic<bool> Detached{false};

  // The mix's side.
  bool InEngine = false;
  bool Released = false;
  TSync* Syncs[kMaxSyncsPerChannel] = {};
  int SyncCount = 0;

  // Main side.
  bool FreeRequested = false;
  uint32_t SampleHandle = 0;  // the sample it plays, if any
  TChannel* Owner = nullptr;  // a tempo stream reading this source

  // Main side: the syncs set on it, freed with it (by its destructor).
  std::vector<TSync*> MainSyncs;

protected:
  int64_t read_ = 0;  // frames read from the source since the last rewind

private:
  int RenderDirect(float* out, int frames);
  int RenderResampled(float* out, int frames, int32_t outRate);
  void ToStereo(const float* src, int frames, float* out) const;
  int64_t HeardPosition() const;

  // Source frames read but not yet passed (the resampler's look-ahead).
  std::unique_ptr<float[]> buf_;
  int bufLen_ = 0;
  double pos_ = 0.0;  // read head inside buf_, in source frames
};

// Commands from the main thread, applied before the mix's next frames.
struct TCommand {
  enum Kind : int32_t { Add, Play, Stop, Free, AddSync, Detach, Own } Type = Add;
  TChannel* Channel = nullptr;
  TSync* Sync = nullptr;
  bool Restart = false;
  TReleasable* Payload = nullptr;  // Own
  int32_t OwnKind = 0;             // Own
  int64_t Value = 0;               // Own
};

// Main thread: sends a command to the engine.
void SendCommand(const TCommand& command);
// Main thread: takes a channel off the mixer and answers once the engine
// let go of it (offline: at once); false when no engine runs.
bool DetachChannel(TChannel* channel);
// Main thread: puts a detached channel back on the mixer.
void AttachChannel(TChannel* channel);
// Main thread: finds a live channel by handle (sets the thread's error).
TChannel* FindChannel(uint32_t handle);
// Main thread: a new handle.
uint32_t NewObjectHandle();
// Main thread: the values of a push chunk that is done with, kept for
// TakeSpareValues (a few of the largest; the rest are freed).
void KeepSpareValues(std::vector<int16_t>&& values);

// Adds a channel made by another part of the layer (the MIDI stream) to the
// registry and the engine; answers its handle, 0 when no engine runs.
uint32_t RegisterChannel(std::unique_ptr<TChannel> channel);
// Hands an object back to the main thread from the mix or the worker.
void ReleaseFromEngine(TReleasable* object);
// The mix: a sync passed (its proc is called on the worker thread).
void SyncPassed(TSync* sync);
class TTempoStream;
// Main thread: the worker runs the tempo stream's time-stretch from now on
// (until the mix hands it back).
void StartStretching(TTempoStream* stream);
// Sends a message to the log on the main thread (any thread).
void PostLog(TLogLevel level, const std::string& line);
// Logs at once (main thread).
void Log(TLogLevel level, const std::string& line);
void SetError(int32_t code);
// Keeps ALSA's own messages off stderr (once per process).
void SilenceAlsa();
// PortAudio, initialised while anyone (output or recording) uses it.
bool PaAcquire(std::string& error);
void PaRelease();
// PortAudio's output (or input) devices, and their PortAudio indexes.
std::vector<TDeviceInfo> PaListDevices(bool input, std::vector<int>& indexes);

}  // namespace platform::sound::detail
