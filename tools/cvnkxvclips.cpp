// cvnkxvclips: renders the speed-trainer course's example sounds at build
// time through the program's own playback path: the bar-by-bar player on the
// synthesiser with the General MIDI font, rendered offline, mixed to mono
// 44,100 Hz, the last 20 ms faded out, and written as MP3 at 96 kbit/s:
//
//   phrase_60.mp3    the demo phrase (1011) at 60 beats a minute: a count-in
//                    of 4, two passes with a cue of 2 between them (10 beats)
//   phrase_120.mp3   the same at 120
//   speed_curve.mp3  the demo phrase over the speed points 60, 70, 80, 90,
//                    100, one pass each with a cue of 2 (about 15.5 s)
//
// The player's host answers as the speed trainer does, with its default
// settings: patch 25, lead volume 80, metronome volume 50 and key 76.
//
// Each clip begins 10 ms before its first click and ends half a second
// after its last bar, as the plan places it.
//
//   cvnkxvclips <font.sf2> <output folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"

namespace snd = platform::sound;

namespace {

constexpr int32_t kRate = 44100;
constexpr uint32_t kBlock = 256;
constexpr int32_t kBitRate = 96000;
constexpr int64_t kFadeFrames = kRate * 20 / 1000;
// Kept after the end of the last bar, for the last notes' decay.
constexpr int64_t kDecayFrames = kRate / 2;
// Rendered on after the player's end, which it reports a little early.
constexpr int64_t kTailFrames = kRate;
// Silence kept before the first click; the player's start delay goes.
constexpr int64_t kLeadFrames = kRate * 10 / 1000;
// The level that marks the first click.
constexpr float kClickLevel = 0.01f;

class ClipHost : public IKxvPlayerHost {
public:
  TSpeedCurveData* Curve = nullptr;
  bool Stopped = false;

  int32_t GETMMNOTE() override { return 76; }
  int32_t GETAXEPATCH() override { return 25; }
  int32_t GETTUNINGCENTS() override { return 0; }
  int32_t GETTUNINGSEMITONES() override { return 0; }
  int32_t GETVOLLEAD() override { return 80; }
  int32_t GETVOLMM() override { return 50; }
  bool GETDRILLFINGERING() override { return true; }
  void PLAYINFO(int32_t loop, int32_t& tempo, bool& advance, bool& finished) override {
    advance = false;
    finished = false;
    if (Curve->UseCurve) {
      tempo = 60;
      advance = loop > Curve->LoopsPerPoint && !Curve->Hold;
    } else {
      tempo = Curve->PlainMM;
      finished = Curve->PlainLoopLimit > 0 && loop > Curve->LoopsPerPoint;
    }
  }
  bool CALLBACKS(const std::string&) override { return false; }
  void PAGECALLBACK(int32_t, int32_t) override {}
  bool STOP() override {
    Stopped = true;
    return false;
  }
};

struct TClipPlan {
  const char* Name;
  bool Curve;
  int32_t Tempo;    // plain mode
  int32_t CountIn;  // beats before the first pass
  int32_t Cue;      // beats before each further pass
  int32_t Passes;   // plain mode; one a point in curve mode
};

// The clip's frames, mono 16-bit; empty when the player would not play.
std::vector<int16_t> Render(const TClipPlan& plan) {
  TKxvTune tune;
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 1011, 0);
  std::string error;
  if (!tune.STRINGLISTTODATA(lines, 1011, &error) || tune.BarCount < 1) {
    std::fprintf(stderr, "cvnkxvclips: the demo phrase does not load: %s\n", error.c_str());
    return {};
  }
  TSpeedCurveData curve;
  curve.UseCurve = plan.Curve;
  curve.PlainMM = plan.Tempo;
  curve.InitialCueBeats = plan.CountIn;
  curve.LoopCueBeats = plan.Cue;
  if (plan.Curve) {
    curve.LoopsPerPoint = 1;
    curve.Tempi.assign(18, 0);
    for (int32_t p = 0; p < 5; ++p) curve.Tempi[size_t(p)] = 60 + 10 * p;
    curve.BeginPoint = 0;
    curve.EndPoint = 4;
  } else {
    curve.LoopsPerPoint = plan.Passes;
    curve.PlainLoopLimit = 1;
  }
  ClipHost host;
  host.Curve = &curve;
  TKxvPlayer player;
  player.Tune = &tune;
  player.CurveData = &curve;
  player.Synth = THESYNTH;
  player.Host = &host;
  if (!player.PLAY(true, false, 0, 0)) {
    std::fprintf(stderr, "cvnkxvclips: the player refused %s\n", plan.Name);
    return {};
  }

  std::vector<float> stereo;
  std::vector<float> block(kBlock * 2);
  // At most a minute; the player ends long before.
  bool ended = false;
  int64_t tail = 0;
  while (stereo.size() < size_t(kRate) * 2 * 60) {
    snd::EngineRender(kBlock, block.data());
    stereo.insert(stereo.end(), block.begin(), block.end());
    THESYNTH->DELIVERYSTEP();
    if (!ended && !player.Playing) {
      ended = true;
      tail = kTailFrames;
    }
    if (ended && (tail -= kBlock) <= 0) break;
  }
  THESYNTH->STOP();
  // Whatever still sounds is cut off: let the next clip start in silence.
  for (int i = 0; i < 40; ++i) snd::EngineRender(kBlock, block.data());
  if (!ended) {
    std::fprintf(stderr, "cvnkxvclips: %s did not end (%d)\n", plan.Name, int(player.Playing));
    return {};
  }

  int64_t first = 0;
  while (size_t(2 * first + 1) < stereo.size() &&
         std::fabs(stereo[size_t(2 * first)]) < kClickLevel &&
         std::fabs(stereo[size_t(2 * first + 1)]) < kClickLevel)
    ++first;
  // The plan's beats: the count-in, the passes and the cues between them.
  const int32_t beats = (tune.NoteCount + std::max<int32_t>(tune.BeatDiv, 1) - 1) /
                        std::max<int32_t>(tune.BeatDiv, 1);
  double seconds = 0;
  if (plan.Curve) {
    for (int32_t p = curve.BeginPoint; p <= curve.EndPoint; ++p)
      seconds += (curve.InitialCueBeats + beats) * 60.0 / curve.Tempi[size_t(p)];
  } else {
    seconds =
        (plan.CountIn + plan.Passes * beats + (plan.Passes - 1) * plan.Cue) * 60.0 / plan.Tempo;
  }
  const int64_t start = std::max<int64_t>(0, first - kLeadFrames);
  const int64_t end = std::min<int64_t>(
      int64_t(stereo.size() / 2), first + int64_t(std::lround(seconds * kRate)) + kDecayFrames);
  const int64_t frames = end - start;
  std::vector<int16_t> mono(size_t(std::max<int64_t>(frames, 0)));
  for (int64_t i = 0; i < frames; ++i) {
    const size_t at = size_t(2 * (i + start));
    double v = (double(stereo[at]) + stereo[at + 1]) / 2.0;
    const int64_t left = frames - i;
    if (left <= kFadeFrames) v *= double(left - 1) / double(kFadeFrames);
    mono[size_t(i)] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return mono;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cvnkxvclips <font.sf2> <output folder>\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::Application().Initialize(argc, argv);
  appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
  BASSOPEN(-1);
  BASSSETMASTERVOL100(100);
  auto owner = std::make_unique<TComponent>();
  appbassmidi::INITIALIZE(owner.get(), argv[1]);
  int status = 0;
  if (!THESYNTH) {
    std::fprintf(stderr, "cvnkxvclips: no synthesiser with %s\n", argv[1]);
    status = 1;
  }
  const std::filesystem::path folder(argv[2]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const TClipPlan plans[] = {
      {"phrase_60", false, 60, 4, 2, 2},
      {"phrase_120", false, 120, 4, 2, 2},
      {"speed_curve", true, 0, 2, 2, 1},
  };
  for (const TClipPlan& plan : plans) {
    if (status) break;
    const std::vector<int16_t> mono = Render(plan);
    std::string error;
    const std::string path = (folder / (std::string(plan.Name) + ".mp3")).string();
    if (mono.empty() || !snd::EncodeAudio(path, "mp3", mono, kRate, 1, kBitRate, error)) {
      std::fprintf(stderr, "cvnkxvclips: %s not written %s\n", plan.Name, error.c_str());
      status = 1;
    }
  }
  owner.reset();
  appbass::SHUTDOWN();
  appbass::SETENGINEOPENER(nullptr);
  platform::Application().Finalize();
  return status;
}
