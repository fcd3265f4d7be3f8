/*
 * Keeps one master volume and a register of channel handles, and turns a channel's own volume into
 * a playback factor through a precomputed curve. Setting a channel's volume applies it at once and
 * can record it; setting the master later walks the records and re-applies those it moved far
 * enough. Handles whose channel has ended are found during these walks, and their records become
 * free for reuse.
 */
#include "audio/appbass.h"

#include <algorithm>
#include <cmath>

#include "foundation/appdebug.h"
#include "platform/sound/sound.h"

namespace snd = platform::sound;

namespace {

// The end points are set outright, so silence and full volume are exact; between them the curve
// rises slowly, with entry 50 at about 0.154.
std::array<float, 101> MakeCurve() {
  std::array<float, 101> c{};
  c[0] = 0.0f;
  for (int i = 1; i < 100; ++i) c[size_t(i)] = float(std::pow(double(i) / 100.0, 2.7));
  c[100] = 1.0f;
  return c;
}

const std::array<float, 101> gCurve = MakeCurve();
int32_t gMaster = 70;
bool gRunning = false;
std::vector<TRegChannel> gRegister;
std::function<bool(int32_t)> gOpener;

void LogSound(snd::TLogLevel level, const std::string& line) {
  switch (level) {
    case snd::TLogLevel::Error: _ERROR(line); break;
    case snd::TLogLevel::Warning: _WARNING(line); break;
    case snd::TLogLevel::Info: _LOG(line); break;
  }
}

void Apply(uint32_t handle, int32_t own) {
  // Multiplied in 64 bits so that large volumes cannot overflow, then clamped to a valid curve
  // index. Own volume 80 under master 70 gives index 56, a factor of about 0.209.
  const int64_t index = std::clamp<int64_t>(int64_t(own) * gMaster / 100, 0, 100);
  snd::ChannelSetVolume(handle, gCurve[size_t(index)]);
}

// Not active with an error: the handle is no longer valid.
bool Ended(uint32_t handle) {
  return snd::ChannelIsActive(handle) == snd::kStopped && snd::LastError() != snd::kErrorOk;
}

}  // namespace

void BASSOPEN(int32_t device) {
  if (gRunning) return;
  snd::SetLogHook(LogSound);
  gRunning = gOpener ? gOpener(device) : snd::EngineInit(device, 44100);
}

// An engine that plays in real time counts only while sound reaches its
// device; the offline mixer of the tests has no device to reach.
bool BASSRUNNING() {
  // When an installed opener succeeded without starting the engine, gRunning alone decides.
  return gRunning && (!snd::EngineRunning() || snd::EngineOffline() || snd::IsStarted());
}

bool BASSOUTPUTDEVICEOPEN() {
  return gRunning && snd::EngineRunning() && !snd::EngineOffline() && snd::IsStarted();
}

bool BASSGETDEVICEINFO(int32_t n, std::string& name, bool& enabled) {
  if (n < 1 || n > 1000) return false;
  snd::TDeviceInfo info;
  if (!snd::GetDeviceInfo(n, info)) return false;
  name = info.Name;
  enabled = (info.Flags & snd::kDeviceEnabled) != 0;
  return true;
}

bool BASSSETDEVICE(int32_t device) {
  if (!gRunning || !snd::EngineRunning()) {
    _WARNING("audio output: no output is open to move to device " + std::to_string(device));
    return false;
  }
  return snd::EngineSetDevice(device);
}

int32_t BASSGETMASTERVOL100() { return gMaster; }

int32_t BASSSETMASTERVOL100(int32_t volume) {
  gMaster = volume;
  for (TRegChannel& r : gRegister) {
    if (r.handle == 0) continue;
    if (Ended(r.handle)) {
      r.handle = 0;
      continue;
    }
    // Measured from the master last applied, not the previous one, so single steps add up: from
    // 70, 71 changes nothing and 72 is applied.
    if (std::abs(int64_t(gMaster) - r.appliedMaster) >= 2) {
      Apply(r.handle, r.ownVolume);
      r.appliedMaster = gMaster;
    }
  }
  return 0;
}

bool BASSSETCHANNELVOL100(uint32_t handle, int32_t volume, bool registerIt) {
  if (!registerIt && volume >= 0) {
    Apply(handle, volume);
    // A channel registered earlier keeps its record in step, or the next master change would bring
    // back its old volume.
    for (TRegChannel& r : gRegister)
      if (r.handle == handle && handle != 0) r.ownVolume = volume;
    return true;
  }
  for (TRegChannel& r : gRegister) {
    if (r.handle == 0) continue;
    if (Ended(r.handle)) {
      r.handle = 0;
      continue;
    }
    if (r.handle != handle) continue;
    if (volume < 0) {
      // Only the record is freed; the channel goes on at its present volume.
      r.handle = 0;
    } else {
      Apply(handle, volume);
      r.ownVolume = volume;
      r.appliedMaster = gMaster;
    }
    return true;
  }
  if (volume < 0) return true;
  Apply(handle, volume);
  auto freeRecord = std::find_if(gRegister.begin(), gRegister.end(),
                                 [](const TRegChannel& r) { return r.handle == 0; });
  // The insertion's own iterator is used, as growing the vector invalidates older ones.
  if (freeRecord == gRegister.end()) freeRecord = gRegister.insert(gRegister.end(), TRegChannel{});
  *freeRecord = TRegChannel{handle, volume, gMaster};
  return true;
}

namespace appbass {

const std::array<float, 101>& VOLUMECURVE() { return gCurve; }
const std::vector<TRegChannel>& REGISTER() { return gRegister; }
void SETENGINEOPENER(std::function<bool(int32_t)> opener) { gOpener = std::move(opener); }

void SHUTDOWN() {
  // The master volume and the opener survive, so a later BASSOPEN can start again with them.
  gRegister.clear();
  snd::EngineFree();
  gRunning = false;
}

}  // namespace appbass
