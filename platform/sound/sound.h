// The sound layer: one output device (or none), channels with handles and
// attributes, position syncs, plain samples, push streams, tempo streams and
// decoding of audio files from memory.
//
// The device's request drives the mix: the output device's callback mixes
// every playing channel (the MIDI streams, samples, push and tempo streams,
// each at its volume) at the mix rate, stereo float, for exactly the frames
// it asks for. Nothing in the callback waits: it takes no lock another
// thread holds, allocates nothing and touches no file. The calls below are
// made on the main thread (the thread that initialised the engine); they
// never wait for the mix: their commands reach it through a lock-free queue
// and are applied before the next frames are mixed. The engine's worker
// thread runs the time-stretch of tempo streams ahead into buffers the mix
// reads, calls the position syncs, hands back what the mix is done with and
// watches the device. With device 0 ("no sound"), or while no device takes
// sound, the worker mixes by the clock with no output. Offline
// (EngineInitOffline) the same mix runs with no thread and no device, and
// EngineRender pulls its frames into memory.
//
// The timeline (the MIDI streams' ticks, the channels' positions) is the
// frames the device took: when the device drops out (it played silence
// because a callback came late) the mix skips the frames it missed, so a
// gap costs sound, never time.
//
// Handles are 32-bit, 0 means failure, and no handle is given out twice in a
// run. A call on a freed or unknown handle fails and sets LastError() to
// kErrorHandle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::sound {

constexpr int32_t kMixRate = 44100;
constexpr int32_t kBlockFrames = 256;

// LastError() codes.
enum TSoundError : int32_t {
  kErrorOk = 0,
  kErrorMemory = 1,
  kErrorHandle = 5,
  kErrorFormat = 6,
  kErrorInit = 8,
  kErrorAlready = 14,
  kErrorNoChannel = 18,
  kErrorParam = 20,
  kErrorDevice = 23,
  kErrorDecode = 38,
  kErrorEnded = 45,
};
// The error of the calling thread's last call (kErrorOk after a success).
int32_t LastError();

// The engine's settings, set before EngineInit. The buffer is what the
// output device holds at first (never under the device's own low latency);
// where the device drops out it grows, by half each time up to
// kMaxDeviceBufferMs, with a log line. The other four are kept for the
// report only.
constexpr int32_t kMaxDeviceBufferMs = 100;
struct TEngineSettings {
  int32_t UpdateThreads = 1;
  bool FollowDefaultDevice = false;
  int32_t PeriodMs = 10;
  int32_t StreamVolume = 10000;
  int32_t BufferMs = 20;
};
void SetEngineSettings(const TEngineSettings& settings);
TEngineSettings EngineSettings();

// Where the layer's log lines go; they are always handed over on the main
// thread. Without a hook they are dropped.
enum class TLogLevel { Info, Warning, Error };
using TLogHook = std::function<void(TLogLevel level, const std::string& line)>;
void SetLogHook(TLogHook hook);

// ------------------------------------------------------------ output devices
constexpr uint32_t kDeviceEnabled = 1;
constexpr uint32_t kDeviceDefault = 2;
constexpr uint32_t kDeviceInit = 4;

struct TDeviceInfo {
  std::string Name;
  std::string Driver;
  uint32_t Flags = 0;
};

// What a device knows of the frames it asks for: the time (seconds on the
// device's clock) at which the first of them will be heard and the time
// now, and whether it played silence since the last call because the call
// came too late. CardClock: the times come from a sound card's own clock.
// A sound server's plugin's do not: once it started again after a dropout,
// its reports are off by up to tens of milliseconds.
struct TPullTiming {
  double OutputTime = 0.0;
  double Now = 0.0;
  bool Underflow = false;
  bool CardClock = true;
};
// Called by the device on its own thread to fill frames of stereo float;
// timing is null when the device keeps no clock.
using TPullProc = void (*)(void* context, float* out, unsigned long frames,
                           const TPullTiming* timing);

// The device side of the engine: PortAudio, or a fake in tests. Devices are
// numbered from 1 in the order of List; -1 opens the system's default.
class IOutputDevice {
public:
  virtual ~IOutputDevice() = default;
  virtual std::vector<TDeviceInfo> List() = 0;
  virtual bool Open(int32_t device, int32_t rate, int32_t bufferFrames, TPullProc pull,
                    void* context, std::string& error) = 0;
  virtual void Close() = 0;
  // Closes a device that stopped playing, dropping what it holds.
  virtual void Abort() { Close(); }
  // Stops calling back, dropping what it holds, and starts again, the
  // device kept open; false where it cannot (it stays as it was).
  virtual bool Pause() { return false; }
  virtual bool Resume(std::string& error) {
    error = "the device cannot pause";
    return false;
  }
  // The device's own latency in milliseconds (0 unknown).
  virtual int32_t LatencyMs() const = 0;
};

// PortAudio's output devices (over ALSA, whose error messages are silenced).
std::unique_ptr<IOutputDevice> MakePortAudioDevice();

// A device for tests: nothing plays; Pull calls the engine's callback as the
// sound card would. Stopping pulling is a device that stopped mid-stream.
class TFakeOutputDevice : public IOutputDevice {
public:
  std::vector<TDeviceInfo> List() override { return Devices; }
  bool Open(int32_t device, int32_t rate, int32_t bufferFrames, TPullProc pull, void* context,
            std::string& error) override;
  void Close() override;
  bool Pause() override;
  bool Resume(std::string& error) override;
  int32_t LatencyMs() const override { return 0; }
  // Pulls frames through the engine's callback (any thread); empty when
  // closed or paused.
  std::vector<float> Pull(unsigned long frames, const TPullTiming* timing = nullptr);

  std::vector<TDeviceInfo> Devices{{"Fake output", "fake", kDeviceEnabled | kDeviceDefault}};
  bool RefuseOpen = false;
  int32_t OpenedDevice = 0;
  // Whether Pause works, and whether the device is paused.
  bool CanPause = false;
  std::atomic<bool> Paused{false};

private:
  TPullProc pull_ = nullptr;
  void* context_ = nullptr;
};

// ------------------------------------------------------------ the engine
// Opens device (-1 the default, 0 no sound, n the n-th output device) and
// starts the engine's worker thread. When the default device cannot be opened the
// engine runs with device 0 and logs one line; another device that cannot be
// opened answers false. A second call while running answers false
// (kErrorAlready).
bool EngineInit(int32_t device, int32_t rate = kMixRate);
// The same with a given device side (tests).
bool EngineInitWithDevice(std::unique_ptr<IOutputDevice> output, int32_t device,
                          int32_t rate = kMixRate);
// The mixer with no thread and no device; its clock is the frames rendered.
bool EngineInitOffline(int32_t rate = kMixRate);
bool EngineRunning();
bool EngineOffline();
// Stops the worker thread, closes the device and frees every channel,
// sample and stream.
void EngineFree();
// Offline only: renders frames of interleaved stereo float into out (2 ×
// frames values); answers the frames rendered (0 when not offline).
uint32_t EngineRender(uint32_t frames, float* out);
// The timeline: frames the mix went through since it started (mixed, or
// skipped where the device dropped out).
int64_t EngineFramesRendered();

// Moves the running engine to another output device (-1 the default, 0 no
// sound, n the n-th); the mixer's channels, samples and streams go on. When
// the new device cannot be opened the old one is opened again, one line is
// logged and the answer is false. Offline or before EngineInit: false.
bool EngineSetDevice(int32_t device);
// The device in use: -1 before EngineInit, 0 no sound, n a device.
int32_t CurrentDevice();
// Device 0 is "No sound"; 1.. are the output devices.
bool GetDeviceInfo(int32_t device, TDeviceInfo& info);
// Whether frames are reaching a device: false with device 0, and while the
// device has stopped taking them. A device that takes nothing for kStallMs
// while there is sound to give is closed and opened again, then the
// system's default, each with a log line; while neither takes sound the
// engine runs as device 0 (the mix paced by the clock) and tries again
// every kRetryMs. Until it goes on without sound the mix holds: what plays
// resumes where it stood.
constexpr int32_t kStallMs = 1000;
constexpr int32_t kRetryMs = 2000;
bool IsStarted();
// With nothing to play (every channel stopped, or a synthesiser at rest with
// no event to come) for kDeviceRestAfterMs, the device rests: it stops
// calling back, staying open, and the mix goes on by the clock as with no
// sound; the next command starts it again before it is mixed. Whether the
// device rests now.
constexpr int32_t kDeviceRestAfterMs = 2000;
bool EngineDeviceResting();
// Whether the device's callback runs with real-time scheduling (known once
// it was called).
bool EngineRealTime();
// The buffer the output device holds now, in milliseconds (0 without one).
int32_t EngineDeviceBufferMs();
// The output volume the layer applies to everything (it applies none: 1).
float OutputVolume();
// The device's dropouts since the engine started: the times it played
// silence because the mix came too late.
uint64_t UnderrunCount();
// The rounds the engine's worker thread went through since the engine
// started: it wakes for work (a command, what the mix hands over, a tempo
// stream to stretch, the clock's pace with no sound) and otherwise only to
// look at the device now and then.
uint64_t EngineWorkerRounds();
// The frames the timeline skipped for the device's dropouts.
int64_t EngineFramesSkipped();
// A test hook: once the timeline reaches frame, the mix is held back for
// ms milliseconds of the device's time. With late, the device's callback
// itself waits that long (the device drops out); without, the callback
// answers silence for that long. Either way the timeline goes on.
void EngineHoldMixAt(int64_t frame, int32_t ms, bool late);

struct TOutputInfo {
  uint32_t Flags = 0;
  uint32_t HwSize = 0;
  uint32_t HwFree = 0;
  uint32_t FreeSam = 0;
  uint32_t Free3d = 0;
  uint32_t MinRate = 0;
  uint32_t MaxRate = 0;
  uint32_t MinBuf = 0;    // milliseconds
  uint32_t DsVer = 0;
  uint32_t Latency = 0;   // milliseconds
  uint32_t InitFlags = 0;
  uint32_t Speakers = 2;
  uint32_t Freq = 0;
};
bool GetOutputInfo(TOutputInfo& info);

// ------------------------------------------------------------ channels
enum TActive : int32_t { kStopped = 0, kPlaying = 1, kStalled = 2, kPaused = 3 };

bool ChannelPlay(uint32_t channel, bool restart);
bool ChannelStop(uint32_t channel);
bool ChannelFree(uint32_t channel);
// kStopped also for an unknown handle (then LastError() is kErrorHandle).
int32_t ChannelIsActive(uint32_t channel);
// Volume 0..1 (values outside are clamped).
bool ChannelSetVolume(uint32_t channel, float volume);
bool ChannelGetVolume(uint32_t channel, float& volume);
// Tempo streams: the tempo change in percent (+25 plays 25 % faster).
bool ChannelSetTempo(uint32_t channel, float percent);
// The position in bytes of the channel's 16-bit format (tempo streams: of
// their source); -1 on failure.
int64_t ChannelGetPosition(uint32_t channel);
// Seconds of bytes in the channel's format; negative on failure.
double ChannelBytes2Seconds(uint32_t channel, int64_t bytes);

struct TChannelInfo {
  int32_t Rate = 0;
  int32_t Channels = 0;
};
bool ChannelGetInfo(uint32_t channel, TChannelInfo& info);

// A position sync: proc runs on the engine's worker thread (offline: inside
// EngineRender) soon after the channel's position passed bytes; a continuous sync
// fires on every pass of a loop, a one-time sync once. Answers the sync's
// handle, 0 on failure.
using TSyncProc = std::function<void(uint32_t sync, uint32_t channel, uint32_t data)>;
uint32_t ChannelSetPositionSync(uint32_t channel, int64_t bytes, bool oneTime, TSyncProc proc);

// ------------------------------------------------------------ plain samples
// 16-bit interleaved values at rate (8,000..192,000) with 1..8 channels; at
// most maxPlaybacks channels of it at a time.
uint32_t SampleCreate(const int16_t* values, size_t count, int32_t rate, int32_t channels,
                      int32_t maxPlaybacks, bool loop);
// A channel playing the sample; autoFree frees the channel when it ends.
uint32_t SampleGetChannel(uint32_t sample, bool loop, bool autoFree);
bool SampleStop(uint32_t sample);
// Frees the sample and its channels.
bool SampleFree(uint32_t sample);

// ------------------------------------------------------------ streams
// A stream of pushed 16-bit data. decodeOnly: a source for a tempo stream,
// not played on its own.
uint32_t PushStreamCreate(int32_t rate, int32_t channels, bool decodeOnly, bool autoFree);
// Appends bytes (a whole number of frames) and with endOfData marks the end:
// once the data is used up the stream ends instead of stalling. Answers the
// bytes queued and not yet used, -1 on failure.
int64_t PushStreamPut(uint32_t stream, const void* data, size_t bytes, bool endOfData);

// A tempo stream over a push stream (SoundTouch: tempo without pitch change).
// freeSource frees the push stream with it.
uint32_t TempoStreamCreate(uint32_t source, bool freeSource, bool autoFree);
// The ratio of the rate the tempo stream plays to its source's rate (this
// layer changes tempo only: 1); 0 on failure.
float TempoGetRateRatio(uint32_t stream);

// ------------------------------------------------------------ decoding
struct TDecodedAudio {
  int32_t Rate = 0;
  int32_t Channels = 0;
  std::vector<int16_t> Pcm;  // interleaved
  // Refused because the file holds more values than the limit; Rate and
  // Channels then tell its format.
  bool OverLimit = false;
};
// Decodes a whole file image (WAV, AIFF, MP3, FLAC, Ogg, AAC, M4A, WMA ...),
// reading it to its end. A refusal answers false with its reason, which is
// also logged. The file's 1..8 channels are kept as they are, or with
// foldToStereo mixed down to two (by the file's layout where it can be
// mixed, else by a plain matrix: no valid layout is refused). More than
// maxValues values are refused as soon as the decoding passes them.
bool DecodeAudio(const void* data, size_t size, TDecodedAudio& out, std::string& reason,
                 size_t maxValues = size_t(1) << 31, bool foldToStereo = false);


// ------------------------------------------------------------ moved buffers
// SampleCreate over values the layer takes over (no copy is made).
uint32_t SampleCreateFrom(std::vector<int16_t>&& values, int32_t rate, int32_t channels,
                          int32_t maxPlaybacks, bool loop);
// PushStreamPut of values the layer takes over (a whole number of frames).
int64_t PushStreamPutValues(uint32_t stream, std::vector<int16_t>&& values, bool endOfData);
// Channels, samples and syncs alive in the layer, also after the engine
// closed (what the engine handed back is freed first; offline, the commands
// sent are applied first, so a channel just freed no longer counts).
size_t LiveObjectCount();
// An empty vector, with the room of the values of a push chunk used up or
// freed before when there is one (filling it touches no new pages), for the
// next PushStreamPutValues or SampleCreateFrom.
std::vector<int16_t> TakeSpareValues();

}  // namespace platform::sound
