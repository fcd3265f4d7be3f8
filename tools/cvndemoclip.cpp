// cvndemoclip: renders the media trainer's demo clip at build time, offline
// through the sound layer's MIDI event stream with the General MIDI font,
// stereo 44,100 Hz, written as MP3:
//
//   At 660,000 us a beat (90.9 beats a minute) a two-bar phrase in A minor
//   pentatonic on program 25 (steel-string guitar), eighth notes
//   A3 C4 D4 E4 G4 E4 D4 C4 | A3 C4 D4 E4 D4 C4 A3 (a quarter), with closed
//   hi-hat quarters on the drum channel, played three times from 1.340 s.
//
// A pass lasts 232,848 frames, so the passes begin at frames 59,094, 291,942
// and 524,790: the demo's practice section (stereo values 583,884 to
// 1,049,580) holds exactly the middle pass and loops without a seam.
//
//   cvndemoclip <font.sf2> <output file>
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
constexpr int32_t kTicksPerBeat = 720;
constexpr uint32_t kTempo = 660000;     // microseconds a beat
constexpr int64_t kLeadFrames = 59094;  // 1.340 s before the first pass
constexpr int64_t kTailFrames = 36000;  // the last notes' decay
constexpr int64_t kFadeFrames = kRate * 20 / 1000;
constexpr int32_t kPasses = 3;
constexpr int32_t kBitRate = 128000;
constexpr uint32_t kGuitar = 0, kDrums = 9;
constexpr uint32_t kHiHat = 42;

struct TPhraseNote {
  uint32_t Note;
  uint32_t Eighths;
};

// The phrase: two bars of eight eighths.
constexpr TPhraseNote kPhrase[] = {{57, 1}, {60, 1}, {62, 1}, {64, 1}, {67, 1},
                                   {64, 1}, {62, 1}, {60, 1}, {57, 1}, {60, 1},
                                   {62, 1}, {64, 1}, {62, 1}, {60, 1}, {57, 2}};
constexpr uint32_t kPhraseTicks = 8 * kTicksPerBeat;

snd::TMidiEvent Event(uint32_t type, uint32_t param, uint32_t channel, uint32_t tick) {
  return {type, param, channel, tick, 0};
}

std::vector<snd::TMidiEvent> Events() {
  std::vector<snd::TMidiEvent> events = {
      Event(snd::kMidiEventTempo, kTempo, 0, 0),
      Event(snd::kMidiEventProgram, 25, kGuitar, 0),
      Event(snd::kMidiEventDrums, 1, kDrums, 0),
  };
  const uint32_t eighth = kTicksPerBeat / 2;
  for (int32_t pass = 0; pass < kPasses; ++pass) {
    const uint32_t start = uint32_t(pass) * kPhraseTicks;
    uint32_t at = start;
    for (const TPhraseNote& n : kPhrase) {
      const uint32_t length = n.Eighths * eighth;
      events.push_back(Event(snd::kMidiEventNote, 100 * 256 + n.Note, kGuitar, at));
      events.push_back(Event(snd::kMidiEventNote, n.Note, kGuitar, at + length - 20));
      at += length;
    }
    for (uint32_t beat = 0; beat < 8; ++beat) {
      const uint32_t tick = start + beat * kTicksPerBeat;
      events.push_back(Event(snd::kMidiEventNote, 70 * 256 + kHiHat, kDrums, tick));
      events.push_back(Event(snd::kMidiEventNote, kHiHat, kDrums, tick + eighth));
    }
  }
  events.push_back(
      Event(snd::kMidiEventEnd, 0, 0, uint32_t(kPasses) * kPhraseTicks + kTicksPerBeat));
  return events;
}

// The clip's interleaved stereo values; empty on failure.
std::vector<int16_t> Render() {
  const std::vector<snd::TMidiEvent> events = Events();
  const uint32_t stream = snd::MidiStreamCreate(events.data(), events.size(), kTicksPerBeat);
  if (!stream || !snd::ChannelPlay(stream, true)) return {};
  const int64_t music = int64_t(std::llround(kPasses * 8 * (kTempo / 1e6) * kRate));
  const int64_t rendered = music + kTailFrames;
  std::vector<float> stereo(size_t(2 * rendered));
  snd::EngineRender(uint32_t(rendered), stereo.data());
  snd::ChannelFree(stream);
  const int64_t frames = kLeadFrames + rendered;
  std::vector<int16_t> values(size_t(2 * frames), 0);
  for (int64_t i = 0; i < rendered; ++i) {
    const int64_t left = rendered - i;
    const double fade = left <= kFadeFrames ? double(left - 1) / double(kFadeFrames) : 1.0;
    for (int64_t c = 0; c < 2; ++c) {
      const double v = std::clamp(double(stereo[size_t(2 * i + c)]) * fade, -1.0, 1.0);
      values[size_t(2 * (kLeadFrames + i) + c)] = int16_t(std::lround(v * 32767.0));
    }
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cvndemoclip <font.sf2> <output file>\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  std::error_code ec;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  if (!snd::EngineInitOffline(kRate)) {
    std::fprintf(stderr, "cvndemoclip: the sound layer did not start\n");
    return 1;
  }
  const uint32_t font = snd::MidiFontLoad(argv[1]);
  if (!font || !snd::MidiSetDefaultFont(font)) {
    std::fprintf(stderr, "cvndemoclip: cannot load %s\n", argv[1]);
    snd::EngineFree();
    return 1;
  }
  const std::vector<int16_t> values = Render();
  std::string error = values.empty() ? "rendering failed" : std::string();
  const bool ok =
      !values.empty() && snd::EncodeAudio(out.string(), "mp3", values, kRate, 2, kBitRate, error);
  if (!ok) std::fprintf(stderr, "cvndemoclip: %s: %s\n", out.string().c_str(), error.c_str());
  snd::MidiFontFree(font);
  snd::EngineFree();
  return ok ? 0 : 1;
}
