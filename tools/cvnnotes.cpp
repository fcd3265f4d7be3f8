// cvnnotes: renders the bundled note samples at build time. Each note of
// General MIDI program 0 from C1 (24) to B6 (95) is played through the
// sound layer's MIDI event stream, offline, at velocity 100 and held 1.5 s;
// 2.0 s are kept, the last 20 ms faded out, mixed to mono 44,100 Hz,
// levelled to peak at kNotePeakDb (every note of the trainers as loud as
// the next, and as loud as the check tone at the same volume) and written
// as MP3 named by pitch ("C1.mp3", "C#1.mp3" ... "B6.mp3"). The font's
// copyright file goes beside them as "copyright".
//
//   cvnnotes <font.sf2> <copyright file> <output folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "platform/sound/sound_midi.h"

namespace snd = platform::sound;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kTicksPerBeat = 480;  // at the stream's 120 beats a minute: 960 a second
constexpr int64_t kFrames = kRate * 2;  // 2.0 s
constexpr int64_t kFadeFrames = kRate * 20 / 1000;
constexpr int32_t kBitRate = 64000;
// Room left for the encoder's overshoot.
constexpr double kNotePeakDb = -1.0;

std::string NoteName(int32_t note) {
  static const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

// The note rendered to mono 16-bit values; empty on failure.
std::vector<int16_t> Render(int32_t note) {
  const uint32_t held = kTicksPerBeat * 3;  // 1.5 s
  const snd::TMidiEvent events[] = {
      {snd::kMidiEventProgram, 0, 0, 0, 0},
      {snd::kMidiEventNote, uint32_t(100 * 256 + note), 0, 0, 0},
      {snd::kMidiEventNote, uint32_t(note), 0, held, 0},
  };
  const uint32_t stream = snd::MidiStreamCreate(events, 3, kTicksPerBeat);
  if (!stream || !snd::ChannelPlay(stream, true)) return {};
  std::vector<float> stereo(static_cast<size_t>(2 * kFrames));
  snd::EngineRender(uint32_t(kFrames), stereo.data());
  snd::ChannelFree(stream);
  std::vector<double> v(static_cast<size_t>(kFrames));
  double peak = 0;
  for (int64_t i = 0; i < kFrames; ++i) {
    v[size_t(i)] = (double(stereo[size_t(2 * i)]) + stereo[size_t(2 * i + 1)]) / 2.0;
    peak = std::max(peak, std::fabs(v[size_t(i)]));
  }
  if (peak <= 0) return {};
  const double gain = std::pow(10.0, kNotePeakDb / 20.0) / peak;
  std::vector<int16_t> mono(static_cast<size_t>(kFrames));
  for (int64_t i = 0; i < kFrames; ++i) {
    double x = v[size_t(i)] * gain;
    const int64_t left = kFrames - i;
    if (left <= kFadeFrames) x *= double(left - 1) / double(kFadeFrames);
    mono[size_t(i)] = int16_t(std::lround(std::clamp(x, -1.0, 1.0) * 32767.0));
  }
  return mono;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cvnnotes <font.sf2> <copyright file> <output folder>\n");
    return 2;
  }
  const std::filesystem::path out = argv[3];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (!snd::EngineInitOffline(kRate)) {
    std::fprintf(stderr, "cvnnotes: the sound layer did not start\n");
    return 1;
  }
  const uint32_t font = snd::MidiFontLoad(argv[1]);
  if (!font || !snd::MidiSetDefaultFont(font)) {
    std::fprintf(stderr, "cvnnotes: cannot load %s\n", argv[1]);
    snd::EngineFree();
    return 1;
  }
  int failures = 0;
  for (int32_t note = 24; note <= 95; ++note) {
    const std::vector<int16_t> values = Render(note);
    std::string error = values.empty() ? "rendering failed" : std::string();
    const std::string file = (out / (NoteName(note) + ".mp3")).string();
    if (values.empty() || !snd::EncodeAudio(file, "mp3", values, kRate, 1, kBitRate, error)) {
      std::fprintf(stderr, "cvnnotes: %s: %s\n", file.c_str(), error.c_str());
      ++failures;
    }
  }
  snd::MidiFontFree(font);
  snd::EngineFree();
  std::filesystem::copy_file(argv[2], out / "copyright",
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "cvnnotes: cannot copy %s: %s\n", argv[2], ec.message().c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
