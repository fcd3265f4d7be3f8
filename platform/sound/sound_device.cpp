// The output devices: PortAudio over ALSA, and the fake of the tests.
#include <alsa/asoundlib.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include <mutex>

#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_portaudio.h"

namespace platform::sound {

namespace {

// ALSA prints its complaints (missing cards, unknown PCMs) on stderr; the
// program reports its own failures instead.
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

std::mutex gPaMutex;
int gPaUsers = 0;

bool PaAcquire(std::string& error) {
  std::lock_guard<std::mutex> lock(gPaMutex);
  if (gPaUsers == 0) {
    detail::SilenceAlsa();
    const PaError err = Pa_Initialize();
    if (err != paNoError) {
      error = Pa_GetErrorText(err);
      return false;
    }
  }
  ++gPaUsers;
  return true;
}

void PaRelease() {
  std::lock_guard<std::mutex> lock(gPaMutex);
  if (gPaUsers > 0 && --gPaUsers == 0) Pa_Terminate();
}

// Raises the calling thread to real-time scheduling for its lifetime (where
// the system grants it) and restores the thread's own afterwards.
class TRealTimeWhileOpening {
public:
  TRealTimeWhileOpening() {
    if (pthread_getschedparam(pthread_self(), &policy_, &param_) != 0) return;
    if (policy_ == SCHED_FIFO || policy_ == SCHED_RR) return;
    sched_param rt{};
    rt.sched_priority = std::clamp(kDeviceThreadPriority, sched_get_priority_min(SCHED_FIFO),
                                   sched_get_priority_max(SCHED_FIFO));
    raised_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &rt) == 0;
  }
  ~TRealTimeWhileOpening() {
    if (raised_) pthread_setschedparam(pthread_self(), policy_, &param_);
  }
  TRealTimeWhileOpening(const TRealTimeWhileOpening&) = delete;
  TRealTimeWhileOpening& operator=(const TRealTimeWhileOpening&) = delete;

private:
  static constexpr int kDeviceThreadPriority = 9;
  int policy_ = SCHED_OTHER;
  sched_param param_{};
  bool raised_ = false;
};

// Whether an ALSA device's times come from a sound card's clock: a card,
// and ALSA's own plugins over one (plughw, dmix), do; a plugin that hands
// the sound on to a sound server (pulse, pipewire: ALSA's I/O plugins) does
// not. PortAudio names a card's device "… (hw:0,0)"; another name is the
// ALSA device's own, opened for a moment to ask its kind.
bool CardClockOf(const char* name) {
  const std::string pcm = name ? name : "default";
  if (pcm.size() > 1 && pcm.back() == ')' && pcm.rfind("(hw:") != std::string::npos) return true;
  snd_pcm_t* handle = nullptr;
  // One that cannot be opened now is a card held by its one user.
  if (snd_pcm_open(&handle, pcm.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return true;
  const snd_pcm_type_t type = snd_pcm_type(handle);
  snd_pcm_close(handle);
  return type != SND_PCM_TYPE_IOPLUG && type != SND_PCM_TYPE_EXTPLUG;
}

class TPortAudioDevice : public IOutputDevice {
public:
  TPortAudioDevice() { initialised_ = PaAcquire(initError_); }
  ~TPortAudioDevice() override {
    Close();
    if (initialised_) PaRelease();
  }

  std::vector<TDeviceInfo> List() override {
    indexes_.clear();
    if (!initialised_) return {};
    return detail::PaListDevices(false, indexes_);
  }

  bool Open(int32_t device, int32_t rate, int32_t bufferFrames, TPullProc pull, void* context,
            std::string& error) override {
    if (!initialised_) {
      error = initError_;
      return false;
    }
    Close();
    PaDeviceIndex index = paNoDevice;
    if (device < 0) {
      index = Pa_GetDefaultOutputDevice();
    } else {
      (void)List();
      if (device >= 1 && size_t(device) <= indexes_.size()) index = indexes_[size_t(device) - 1];
    }
    if (index == paNoDevice) {
      error = "no such output device";
      return false;
    }
    pull_ = pull;
    context_ = context;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    cardClock_.store(CardClockOf(info ? info->name : nullptr), std::memory_order_relaxed);
    // The threads that open the device starts (the sound server plugin's
    // own, which carries the sound to the server) take the scheduling of
    // the thread that opens it: for the time of the open it is real-time
    // where that is granted, so a busy desktop does not hold them up.
    TRealTimeWhileOpening realTime;
    // The device holds bufferFrames (at least its own low latency) and asks
    // for what its periods take.
    stream_ = detail::PaStartStream(false, index, 2, rate, paFramesPerBufferUnspecified,
                                    &TPortAudioDevice::Callback, this, error,
                                    double(std::max(bufferFrames, 1)) / rate);
    if (!stream_) return false;
    const PaStreamInfo* si = Pa_GetStreamInfo(stream_);
    latencyMs_ = si ? int32_t(si->outputLatency * 1000.0 + 0.5) : 0;
    return true;
  }

  void Close() override { detail::PaEndStream(stream_); }
  bool Pause() override { return stream_ && Pa_AbortStream(stream_) == paNoError; }
  bool Resume(std::string& error) override {
    if (!stream_) {
      error = "the device is not open";
      return false;
    }
    const PaError err = Pa_StartStream(stream_);
    if (err == paNoError) return true;
    error = Pa_GetErrorText(err);
    return false;
  }
  // A stalled device may never play its buffer out: it is dropped.
  void Abort() override { detail::PaEndStream(stream_, true); }

  int32_t LatencyMs() const override { return latencyMs_; }

private:
  // PortAudio's thread: the engine mixes the frames asked for.
  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                      void* self) {
    auto* d = static_cast<TPortAudioDevice*>(self);
    TPullTiming timing;
    if (time) {
      timing.OutputTime = time->outputBufferDacTime;
      timing.Now = time->currentTime;
    }
    timing.Underflow = (flags & paOutputUnderflow) != 0;
    timing.CardClock = d->cardClock_.load(std::memory_order_relaxed);
    d->pull_(d->context_, static_cast<float*>(output), frames, time ? &timing : nullptr);
    return paContinue;
  }

  bool initialised_ = false;
  std::string initError_;
  std::vector<int> indexes_;
  PaStream* stream_ = nullptr;
  TPullProc pull_ = nullptr;
  void* context_ = nullptr;
  int32_t latencyMs_ = 0;
  std::atomic<bool> cardClock_{true};
};

}  // namespace

void detail::SilenceAlsa() { snd_lib_error_set_handler(SilentAlsa); }

bool detail::PaAcquire(std::string& error) { return ::platform::sound::PaAcquire(error); }
void detail::PaRelease() { ::platform::sound::PaRelease(); }

PaStream* detail::PaStartStream(bool input, PaDeviceIndex index, int channels, double rate,
                                unsigned long frames, PaStreamCallback* callback, void* self,
                                std::string& error, double latency) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  PaStreamParameters p{};
  p.device = index;
  p.channelCount = channels;
  p.sampleFormat = paFloat32;
  p.suggestedLatency = std::max(
      latency, info ? (input ? info->defaultLowInputLatency : info->defaultLowOutputLatency) : 0.02);
  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, input ? &p : nullptr, input ? nullptr : &p, rate, frames,
                              paClipOff, callback, self);
  // The callback thread gets real-time scheduling where the system grants
  // it (PortAudio goes on at normal priority where not).
  const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  if (err == paNoError && api && api->type == paALSA) PaAlsa_EnableRealtimeScheduling(stream, 1);
  if (err == paNoError) err = Pa_StartStream(stream);
  if (err != paNoError) {
    error = Pa_GetErrorText(err);
    if (stream) Pa_CloseStream(stream);
    return nullptr;
  }
  return stream;
}

void detail::PaEndStream(PaStream*& stream, bool abort) {
  if (!stream) return;
  if (abort) {
    Pa_AbortStream(stream);
  } else {
    Pa_StopStream(stream);
  }
  Pa_CloseStream(stream);
  stream = nullptr;
}

std::vector<TDeviceInfo> detail::PaListDevices(bool input, std::vector<int>& indexes) {
  std::vector<TDeviceInfo> out;
  indexes.clear();
  const PaDeviceIndex def = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  const int n = Pa_GetDeviceCount();
  for (int i = 0; i < n; ++i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    if (!d || (input ? d->maxInputChannels : d->maxOutputChannels) < 1) continue;
    TDeviceInfo info;
    info.Name = d->name ? d->name : "";
    const PaHostApiInfo* api = Pa_GetHostApiInfo(d->hostApi);
    info.Driver = api && api->name ? api->name : "";
    info.Flags = kDeviceEnabled | (i == def ? kDeviceDefault : 0u);
    out.push_back(info);
    indexes.push_back(i);
  }
  return out;
}

std::unique_ptr<IOutputDevice> MakePortAudioDevice() { return std::make_unique<TPortAudioDevice>(); }

bool TFakeOutputDevice::Open(int32_t device, int32_t, int32_t, TPullProc pull, void* context,
                             std::string& error) {
  if (RefuseOpen) {
    error = "the device is busy";
    return false;
  }
  OpenedDevice = device;
  pull_ = pull;
  context_ = context;
  return true;
}

void TFakeOutputDevice::Close() {
  pull_ = nullptr;
  context_ = nullptr;
  Paused = false;
}

bool TFakeOutputDevice::Pause() {
  if (!CanPause || !pull_) return false;
  Paused = true;
  return true;
}

bool TFakeOutputDevice::Resume(std::string& error) {
  if (!pull_) {
    error = "the device is not open";
    return false;
  }
  Paused = false;
  return true;
}

std::vector<float> TFakeOutputDevice::Pull(unsigned long frames, const TPullTiming* timing) {
  std::vector<float> out;
  if (!pull_ || Paused) return out;
  out.resize(frames * 2);
  pull_(context_, out.data(), frames, timing);
  return out;
}

}  // namespace platform::sound
