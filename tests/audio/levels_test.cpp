// The levels a musician hears, rendered offline at the same master volume
// (70, the program's start): the check tone (a 440 Hz sine at half scale),
// a mezzo-forte note of the tuning page's reference piano, a bundled note
// sample of the ear trainers at their default answer volume, and the
// count-in's click. The notes peak within 6 dB of the tone, and a chord
// of four with the click stays under full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "platform/sound/sound.h"

namespace snd = platform::sound;

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int32_t kMaster = 70;

double PeakDb(const std::vector<float>& v) {
  float peak = 0;
  for (float f : v) peak = std::max(peak, std::fabs(f));
  return 20.0 * std::log10(std::max(double(peak), 1e-9));
}

class Levels : public ::testing::Test {
protected:
  void SetUp() override {
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    BASSSETMASTERVOL100(kMaster);
  }
  void TearDown() override {
    owner.reset();
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  std::vector<float> Render(double seconds) {
    std::vector<float> out(size_t(seconds * 44100) * 2);
    snd::EngineRender(uint32_t(out.size() / 2), out.data());
    return out;
  }
  // The check tone of cvnsoundcheck.
  double ToneDb() {
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0)));
    const uint32_t s = snd::SampleCreate(tone.data(), tone.size(), 44100, 1, 1, false);
    const uint32_t ch = snd::SampleGetChannel(s, false, true);
    BASSSETCHANNELVOL100(ch, 100, true);
    snd::ChannelPlay(ch, true);
    const double db = PeakDb(Render(1.2));
    snd::SampleFree(s);
    return db;
  }
  TBassSynth2* Synth() {
    if (!owner) {
      owner = std::make_unique<TComponent>();
      appbassmidi::INITIALIZE(owner.get(), kFont);
      THESYNTH->START(false, false, 10000);
      Render(0.1);
    }
    return THESYNTH;
  }
  std::unique_ptr<TComponent> owner;
};

TEST_F(Levels, NotesPeakNearTheCheckToneAndAChordWithTheClickDoesNotClip) {
  const double tone = ToneDb();
  // The tuning page's reference: piano, channel volume 90, velocity 80.
  TBassSynth2* s = Synth();
  ASSERT_TRUE(s && s->HMidiFont);
  s->PATCH(15, 0);
  s->VOL100(15, 90);
  s->NOTE(15, 69, 80);
  s->FLUSH();
  const double piano = PeakDb(Render(2.0));
  s->NOTE(15, 69, 0);
  s->FLUSH();
  Render(2.0);
  // The count-in's click as the speed trainer plays it: drum channel 35 at
  // its default volume (78), the default note 76, velocity 127.
  s->VOL100(35, 78);
  s->NOTE(35, 76, 127);
  s->FLUSH();
  const double click = PeakDb(Render(1.0));
  s->NOTE(35, 76, 0);
  s->FLUSH();
  Render(2.0);
  // A mezzo-forte chord of four with the click.
  for (int32_t n : {57, 60, 64, 69}) s->NOTE(15, n, 80);
  s->NOTE(35, 76, 127);
  s->FLUSH();
  const double chord = PeakDb(Render(2.0));
  for (int32_t n : {57, 60, 64, 69}) s->NOTE(15, n, 0);
  s->FLUSH();
  // A bundled note of the ear trainers at their default answer volume (65).
  double note = -200;
  std::ifstream in(std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/notes/A4.mp3",
                   std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  snd::TDecodedAudio audio;
  std::string reason;
  ASSERT_TRUE(snd::DecodeAudio(bytes.data(), bytes.size(), audio, reason)) << reason;
  const uint32_t sample =
      snd::SampleCreate(audio.Pcm.data(), audio.Pcm.size(), audio.Rate, audio.Channels, 1, false);
  const uint32_t ch = snd::SampleGetChannel(sample, false, true);
  BASSSETCHANNELVOL100(ch, 65, true);
  snd::ChannelPlay(ch, true);
  note = PeakDb(Render(2.2));
  snd::SampleFree(sample);
  std::printf("dBFS peaks at master %d: check tone %.1f, reference piano %.1f, ear-trainer note %.1f, "
              "metronome click %.1f, chord with click %.1f\n",
              kMaster, tone, piano, note, click, chord);
  EXPECT_NEAR(piano, tone, 6.0);
  EXPECT_NEAR(note, tone, 6.0);
  EXPECT_LT(chord, -0.1);
}

}  // namespace
