// The sound that arrives: the program's own engine plays through PortAudio
// and ALSA's pulse plugin into a private PulseAudio server's null sink
// (pulse_session.sh starts it), the sink's monitor is recorded with parec,
// and the recording is judged: a tone's pitch and level at two master
// volumes, the count-in's and the metronome's beats, beats that stay on
// their grid across a gap in the mix, ten seconds without a hole, the
// latency of a live note, sound back after the sink was suspended, and a
// note that goes on through a device switch. Without the server every test
// skips, saying why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "audio/cvn_audioservices.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "shell/cvn_services.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"
#include "tests/soundserver/monitor_recorder.h"
#include "tests/speedtraining/player_fixture.h"

namespace snd = platform::sound;
using soundtest::Clock;
using soundtest::MonitorRecorder;

namespace {

constexpr int32_t kRate = 44100;
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// How well the engine measures a dropout of the device on its clock.
constexpr double kMeasuredDropoutMs = 12.0;

void Pump(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<int16_t> Sine(double seconds, double hz, double amplitude) {
  std::vector<int16_t> v(size_t(seconds * kRate));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * double(i) / kRate)));
  return v;
}

class SoundServer : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* why = std::getenv("CVN_PULSE_SKIP")) GTEST_SKIP() << why;
    if (!std::getenv("CVN_PULSE_MONITOR"))
      GTEST_SKIP() << "no private sound server: run through tests/soundserver/pulse_session.sh";
    monitor = std::getenv("CVN_PULSE_MONITOR");
    // Opened as the program opens it, with its settings.
    appbass::SETENGINEOPENER(nullptr);
    INSTALLAUDIOSERVICES();
    TCvnSoundSetup setup;
    CVNSERVICES.OpenSound(setup, -1);
    snd::SetLogHook([this](snd::TLogLevel, const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(snd::EngineRunning());
    ASSERT_GE(snd::CurrentDevice(), 1) << Lines();
    // Sound flows (0.3 s mixed and taken) before a test plays.
    const int64_t start = snd::EngineFramesRendered();
    for (int i = 0; i < 500 && !(snd::IsStarted() && snd::EngineFramesRendered() - start > kRate * 3 / 10);
         ++i)
      Pump(10);
    ASSERT_TRUE(snd::IsStarted()) << Lines();
  }
  void TearDown() override {
    appbass::SHUTDOWN();
    snd::SetLogHook(nullptr);
  }
  std::string Lines() const {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  void Record(MonitorRecorder& r, const std::string& source) {
    std::string error;
    ASSERT_TRUE(r.Start(source, error)) << error;
    Pump(300);  // parec is connected and the sink runs
  }
  // Plays a tone sample at own volume 100 (the master as set); its channel.
  uint32_t PlayTone(double seconds, double hz, double amplitude) {
    const auto v = Sine(seconds, hz, amplitude);
    sample = snd::SampleCreate(v.data(), v.size(), kRate, 1, 1, false);
    const uint32_t ch = snd::SampleGetChannel(sample, false, true);
    BASSSETCHANNELVOL100(ch, 100, true);
    snd::ChannelPlay(ch, true);
    return ch;
  }

  std::string monitor;
  std::vector<std::string> lines;
  uint32_t sample = 0;
};

TEST_F(SoundServer, AToneArrivesInTuneAtTheLevelOfTheMasterVolume) {
  struct Case {
    int32_t master;
  };
  for (const Case c : {Case{70}, Case{40}}) {
    SCOPED_TRACE(c.master);
    BASSSETMASTERVOL100(c.master);
    // A take in which the device dropped out by itself (the mix then skips
    // what it missed), or that has a hole the server let in (a busy
    // machine), is played again, up to three takes; holes as such are the
    // ten-second test's.
    std::vector<float> s;
    size_t first = 0, last = 0;
    for (int take = 0; take < 3; ++take) {
      MonitorRecorder rec;
      Record(rec, monitor);
      const uint64_t dropouts = snd::UnderrunCount();
      const int64_t skipped = snd::EngineFramesSkipped();
      PlayTone(1.0, 440.0, 0.5);
      Pump(1600);
      rec.Stop();
      snd::SampleFree(sample);
      s = rec.Samples();
      first = soundtest::FirstAbove(s, 1e-3f, 0, s.size());
      last = soundtest::LastAbove(s, 1e-3f, 0, s.size());
      const bool holes =
          last > first && !soundtest::Holes(s, 1e-3f, kRate / 1000, first, last).empty();
      if (snd::UnderrunCount() == dropouts && snd::EngineFramesSkipped() == skipped && !holes) break;
    }
    ASSERT_GT(last, first + kRate / 2) << "no tone arrived\n" << Lines();
    EXPECT_NEAR(double(last - first), double(kRate), kRate * 0.02);
    const size_t from = first + kRate / 5, to = last - kRate / 5;
    EXPECT_NEAR(soundtest::ZeroCrossingHz(s, from, to, kRate), 440.0, 0.2);
    const double expected = 20.0 * std::log10(0.5 * appbass::VOLUMECURVE()[size_t(c.master)]);
    EXPECT_NEAR(soundtest::PeakDb(s, from, to), expected, 0.5);
  }
}

// The speed trainer's player on the real output: four count-in clicks,
// then the metronome on every beat, all 60/112 s apart.
TEST_F(SoundServer, TheCountInAndTheMetronomeKeepTheirBeats) {
  BASSSETMASTERVOL100(100);
  TComponent owner;
  appbassmidi::INITIALIZE(&owner, kFont);
  ASSERT_TRUE(THESYNTH && THESYNTH->HMidiFont);
  TSpeedCurveData curve;
  curve.UseCurve = false;
  curve.PlainMM = 112;
  curve.InitialCueBeats = 4;
  curve.LoopCueBeats = 0;
  curve.LoopsPerPoint = 100;
  curve.PlainLoopLimit = 0;
  kxvtest::FakeHost host;
  host.Curve = &curve;
  host.Lead = 0;  // the exercise's notes silent: every onset is a click
  host.MM = 100;
  TKxvTune tune;
  std::vector<std::string> bar = kxvtest::CMajor();
  ASSERT_TRUE(tune.STRINGLISTTODATA(bar, 1011, nullptr));
  TKxvPlayer player;
  host.Player = &player;
  player.Tune = &tune;
  player.CurveData = &curve;
  player.Synth = THESYNTH;
  player.Host = &host;
  // A hole the server lets in on a busy machine delays what follows it: the
  // beats are judged by their median, each within a hole's length. A take
  // with a longer hole (the machine's, as the server's other players meet
  // it too) is played again, up to three takes.
  const double beat = 60.0 / 112.0 * kRate;
  std::vector<double> intervals;
  for (int take = 0; take < 3; ++take) {
    MonitorRecorder rec;
    Record(rec, monitor);
    ASSERT_TRUE(player.PLAY(true, false, 0, 0));
    Pump(4800);
    player.STOP();
    Pump(200);
    rec.Stop();
    const auto s = rec.Samples();
    const double peak = std::pow(10.0, soundtest::PeakDb(s, 0, s.size()) / 20.0);
    ASSERT_GT(peak, 1e-3) << "no click arrived\n" << Lines();
    const auto onsets = soundtest::Onsets(s, float(peak * 0.1), kRate / 5);
    ASSERT_GE(onsets.size(), 8u) << Lines();
    intervals.clear();
    bool spoiled = false;
    for (size_t j = 1; j < 8; ++j) {
      intervals.push_back(double(onsets[j] - onsets[j - 1]));
      spoiled = spoiled || std::fabs(intervals.back() - beat) > 0.040 * kRate;
    }
    if (!spoiled) break;
    Pump(500);
  }
  for (size_t j = 0; j < intervals.size(); ++j)
    EXPECT_NEAR(intervals[j], beat, 0.040 * kRate) << "beat " << j + 1;
  std::sort(intervals.begin(), intervals.end());
  EXPECT_NEAR(intervals[3], beat, 0.002 * kRate);
}

// Ten seconds of a tone with no hole of silence in what arrives. A machine
// busy with other work may hold up any player: the same tone played at the
// same moment by aplay into another sink, with a buffer as long as the
// engine's output latency, is the yardstick. While aplay plays without a
// hole (the machine is idle enough for its buffer) the engine has none
// either; on a busier machine it has no more than aplay.
TEST_F(SoundServer, TenSecondsArriveWithoutAHole) {
  BASSSETMASTERVOL100(100);
  const std::string other = std::string(std::getenv("CVN_PULSE_THIRD_SINK"));
  const std::string wav = std::string(std::getenv("HOME")) + "/tone.wav";
  ASSERT_TRUE(soundtest::WriteWav(wav, Sine(10.0, 440.0, 0.5), kRate));
  snd::TOutputInfo info;
  ASSERT_TRUE(snd::GetOutputInfo(info));
  const std::string bufferUs = std::to_string(std::max<uint32_t>(info.Latency, 5) * 1000);
  struct Take {
    std::vector<size_t> holes;
    size_t yHoles = 0, first = 0, last = 0;
  };
  const auto take = [&] {
    Take t;
    MonitorRecorder rec, yardRec;
    Record(rec, monitor);
    Record(yardRec, other + ".monitor");
    std::thread yardstick([&] {
      soundtest::RunCommand({"aplay", "-q", "-D", other, "--buffer-time=" + bufferUs, wav});
    });
    PlayTone(10.0, 440.0, 0.5);
    Pump(10600);
    yardstick.join();
    rec.Stop();
    yardRec.Stop();
    const auto s = rec.Samples();
    t.first = soundtest::FirstAbove(s, 1e-3f, 0, s.size());
    t.last = soundtest::LastAbove(s, 1e-3f, 0, s.size());
    // A sine is never silent for 1 ms: any such run is a hole.
    if (t.last > t.first + kRate) t.holes = soundtest::Holes(s, 1e-3f, kRate / 1000, t.first, t.last);
    const auto y = yardRec.Samples();
    const size_t yFirst = soundtest::FirstAbove(y, 1e-3f, 0, y.size());
    const size_t yLast = soundtest::LastAbove(y, 1e-3f, 0, y.size());
    t.yHoles = yLast > yFirst ? soundtest::Holes(y, 1e-3f, kRate / 1000, yFirst, yLast).size() : 0;
    std::printf("holes in 10 s: the engine %zu%s, aplay at %s us %zu\n", t.holes.size(),
                t.holes.empty() ? "" : (" (the first at " + std::to_string(double(t.holes[0] - t.first) / kRate) + " s)").c_str(),
                bufferUs.c_str(), t.yHoles);
    return t;
  };
  // A hiccup of the machine can hit the engine's thread and spare aplay's
  // in one take: up to three takes, and the engine must do as well as
  // aplay in one of them (a fault of the engine's spoils every take).
  Take t;
  for (int i = 0; i < 3; ++i) {
    t = take();
    ASSERT_GT(t.last, t.first + kRate) << "no tone arrived\n" << Lines();
    if (t.holes.size() <= t.yHoles) break;
    Pump(500);
  }
  EXPECT_LE(t.holes.size(), t.yHoles) << "the first at "
                                      << (t.holes.empty() ? 0.0 : double(t.holes[0] - t.first) / kRate)
                                      << " s\n"
                                      << Lines();
  // Nothing lost: the tone is as long as it was (less what holes cost).
  if (t.holes.empty()) {
    EXPECT_NEAR(double(t.last - t.first), 10.0 * kRate, 0.01 * kRate);
  }
}

// A note sent at the stream's current tick, as a key of the keyboard or of
// a MIDI keyboard sends it, is heard within 40 ms.
TEST_F(SoundServer, ALiveNoteIsHeardWithin40Ms) {
  BASSSETMASTERVOL100(100);
  TComponent owner;
  appbassmidi::INITIALIZE(&owner, kFont);
  ASSERT_TRUE(THESYNTH && THESYNTH->HMidiFont);
  THESYNTH->START(false, false, 10000);
  THESYNTH->PATCH(0, 0);
  // A take in which the device dropped out by itself (a busy machine, which
  // also makes it grow its buffer) is played again, up to three takes. The
  // buffer stays grown for the rest of the run, and a note waits for it:
  // what it grew by is allowed beside the 40 ms.
  const int32_t firstBuffer = snd::EngineDeviceBufferMs();
  std::vector<double> late;
  double bound = 40.0;
  for (int take = 0; take < 3; ++take) {
    late.clear();
    MonitorRecorder rec;
    Record(rec, monitor);
    const uint64_t dropouts = snd::UnderrunCount();
    const int32_t buffer = snd::EngineDeviceBufferMs();
    std::vector<Clock::time_point> sent;
    for (int i = 0; i < 6; ++i) {
      sent.push_back(Clock::now());
      THESYNTH->QSTART(THESYNTH->GETTICK(0), 0, 0);
      THESYNTH->NOTE(0, 72, 120, 0, 0);
      THESYNTH->FLUSH();
      Pump(300);
      THESYNTH->SILENCE(0);
      THESYNTH->FLUSH();
      Pump(600);  // the tail dies away before the next
    }
    rec.Stop();
    const auto s = rec.Samples();
    for (const auto& t0 : sent) {
      size_t from = rec.FirstArrivedAfter(t0 - std::chrono::milliseconds(100));
      while (from < s.size() && rec.HeardAt(from) < t0) from += 32;
      const size_t onset = soundtest::FirstAbove(s, 0.02f, from, s.size());
      ASSERT_LT(onset, s.size()) << "a note was not heard\n" << Lines();
      late.push_back(Ms(rec.HeardAt(onset) - t0));
    }
    bound = 40.0 + std::max(0, snd::EngineDeviceBufferMs() - firstBuffer);
    if (snd::UnderrunCount() == dropouts && snd::EngineDeviceBufferMs() == buffer) break;
  }
  std::string all;
  for (double v : late) all += std::to_string(int(v)) + " ";
  for (double v : late)
    EXPECT_LT(v, bound) << "heard after (ms): " << all << " (device buffer " << snd::EngineDeviceBufferMs()
                        << " ms, at first " << firstBuffer << " ms)\n"
                        << Lines();
}

// With nothing to play the device rests (the synthesiser at rest too); a
// note sent then starts it again and is still heard within 40 ms.
TEST_F(SoundServer, ALiveNoteAfterTheDeviceRestedIsHeardWithin40Ms) {
  BASSSETMASTERVOL100(100);
  TComponent owner;
  appbassmidi::INITIALIZE(&owner, kFont);
  ASSERT_TRUE(THESYNTH && THESYNTH->HMidiFont);
  THESYNTH->START(false, false, 10000);
  THESYNTH->PATCH(0, 0);
  std::vector<double> late;
  for (int take = 0; take < 3; ++take) {
    late.clear();
    MonitorRecorder rec;
    Record(rec, monitor);
    const uint64_t dropouts = snd::UnderrunCount();
    std::vector<Clock::time_point> sent;
    for (int i = 0; i < 3; ++i) {
      for (int w = 0; w < 1500 && !snd::EngineDeviceResting(); ++w) Pump(10);
      ASSERT_TRUE(snd::EngineDeviceResting()) << Lines();
      sent.push_back(Clock::now());
      THESYNTH->QSTART(THESYNTH->GETTICK(0), 0, 0);
      THESYNTH->NOTE(0, 72, 120, 0, 0);
      THESYNTH->FLUSH();
      Pump(300);
      THESYNTH->SILENCE(0);
      THESYNTH->FLUSH();
    }
    Pump(300);
    rec.Stop();
    const auto s = rec.Samples();
    for (const auto& t0 : sent) {
      size_t from = rec.FirstArrivedAfter(t0 - std::chrono::milliseconds(100));
      while (from < s.size() && rec.HeardAt(from) < t0) from += 32;
      const size_t onset = soundtest::FirstAbove(s, 0.02f, from, s.size());
      ASSERT_LT(onset, s.size()) << "a note was not heard\n" << Lines();
      late.push_back(Ms(rec.HeardAt(onset) - t0));
    }
    if (snd::UnderrunCount() == dropouts) break;
  }
  std::string all;
  for (double v : late) all += std::to_string(int(v)) + " ";
  std::printf("notes after the device rested, heard after (ms): %s\n%s", all.c_str(), Lines().c_str());
  for (double v : late) EXPECT_LT(v, 40.0) << "heard after (ms): " << all << "\n" << Lines();
}

// A metronome on the synthesiser, 120 beats a minute, on a drum channel.
// Half-way through its fifth beat the mix is held back for 100 ms (the
// engine's test hook): the callback answers silence, or it comes so late
// that the device drops out. The gap costs sound, never time: every beat
// after it comes on the grid of the beats before it. Where the callback
// answered silence the engine knows the gap to the frame; a dropout it
// measures to some milliseconds: on the device's clock where that is a
// sound card's, on the steady clock where a sound server's plugin (as here)
// reports times that are off after it started again.
TEST_F(SoundServer, BeatsStayOnTheirGridAcrossAGapInTheMix) {
  struct Case {
    const char* name;
    bool late;
    double toleranceMs;
  };
  BASSSETMASTERVOL100(100);
  // One take: what is wrong with it, empty when nothing; spoilt: the device
  // dropped out by itself too (a busy machine), besides the gap.
  const auto take = [&](const Case& c, bool& spoilt) -> std::string {
    const uint64_t dropouts = snd::UnderrunCount();
    spoilt = false;
    TComponent owner;
    appbassmidi::INITIALIZE(&owner, kFont);
    if (!THESYNTH || !THESYNTH->HMidiFont) return "no synthesiser";
    MonitorRecorder rec;
    Record(rec, monitor);
    THESYNTH->START(false, false, 10000);
    const uint32_t base = THESYNTH->GETTICK(300);  // at the stream's first tempo, 60
    THESYNTH->QSTART(base, 0, 0);
    THESYNTH->QTEMPO(120, 0);
    constexpr int kBeats = 10;
    for (int k = 0; k < kBeats; ++k) THESYNTH->NOTELEN(33, 76, 127, k, 0, 0, 180);
    THESYNTH->FLUSH();
    Pump(50);
    // The frame at which the stream reaches beat 4 and a half: ticks before
    // the base go at 60 beats a minute, after it at 120.
    const uint32_t tick = snd::MidiStreamGetTick(THESYNTH->HMidiStream);
    const int64_t frame = snd::EngineFramesRendered();
    if (tick >= base) return "the stream passed the base before the hold was set";
    const double perTick60 = kRate / 720.0, perTick120 = kRate / 1440.0;
    const uint32_t target = THESYNTH->BC2T(4, 360);
    const int64_t at = frame + int64_t(double(base - tick) * perTick60 +
                                       double(target - base) * perTick120);
    const int64_t skipped = snd::EngineFramesSkipped();
    snd::EngineHoldMixAt(at, 100, c.late);
    Pump(300 + kBeats * 500 + 300);
    THESYNTH->STOP();
    rec.Stop();
    spoilt = snd::UnderrunCount() - dropouts > (c.late ? 1u : 0u);
    std::string wrong;
    // The engine went on by the gap (less what the device's buffer held).
    const int64_t held = c.late ? 30 + snd::EngineDeviceBufferMs() : 0;
    if (snd::EngineFramesSkipped() - skipped < int64_t(kRate) * std::max<int64_t>(0, 100 - held) / 1000)
      wrong += "the gap was not skipped; ";
    const auto s = rec.Samples();
    const double peak = std::pow(10.0, soundtest::PeakDb(s, 0, s.size()) / 20.0);
    if (peak < 1e-2) return "no click arrived";
    const auto onsets = soundtest::Onsets(s, float(peak * 0.1), kRate / 5);
    if (onsets.size() != size_t(kBeats)) wrong += std::to_string(onsets.size()) + " clicks; ";
    std::string offs;
    for (size_t j = 1; j < onsets.size(); ++j) {
      const double off = (double(onsets[j]) - double(onsets[0]) - double(j) * kRate / 2.0) * 1000.0 / kRate;
      offs += " " + std::to_string(off);
      if (std::fabs(off) > c.toleranceMs) wrong += "beat " + std::to_string(j) + " off; ";
    }
    return wrong.empty() ? wrong : wrong + "off (ms):" + offs;
  };
  for (const Case c : {Case{"the mix answers silence", false, 2.0},
                       Case{"the callback comes late", true, kMeasuredDropoutMs}}) {
    SCOPED_TRACE(c.name);
    // A take that goes wrong is played again, up to three takes; one that a
    // busy machine's own dropouts spoilt does not count, up to eight in all.
    std::string wrong;
    int judged = 0;
    for (int t = 0; t < 8 && judged < 3; ++t) {
      bool spoilt = false;
      wrong = take(c, spoilt);
      if (wrong.empty()) break;
      if (spoilt) {
        std::printf("a take with dropouts of its own: %s\n", wrong.c_str());
        wrong = "every take had dropouts of its own; the last: " + wrong;
      } else {
        ++judged;
      }
    }
    EXPECT_EQ(wrong, "") << Lines();
  }
}

TEST_F(SoundServer, SoundComesBackAfterTheSinkWasSuspended) {
  BASSSETMASTERVOL100(100);
  const std::string sink = std::getenv("CVN_PULSE_SINK");
  MonitorRecorder rec;
  Record(rec, monitor);
  PlayTone(12.0, 440.0, 0.5);
  Pump(1000);
  ASSERT_EQ(soundtest::RunCommand({"pactl", "suspend-sink", sink, "1"}), 0);
  Pump(2000);
  ASSERT_EQ(soundtest::RunCommand({"pactl", "suspend-sink", sink, "0"}), 0);
  const auto resumed = Clock::now();
  Pump(4000);
  rec.Stop();
  const auto s = rec.Samples();
  ASSERT_GT(soundtest::PeakDb(s, 0, kRate), -20.0) << "no tone before the suspend\n" << Lines();
  const size_t after = rec.FirstArrivedAfter(resumed);
  const size_t back = soundtest::FirstAbove(s, 1e-2f, after, s.size());
  ASSERT_LT(back, s.size()) << "no sound after the sink ran again\n" << Lines();
  EXPECT_LT(Ms(rec.ArrivalOf(back) - resumed), 2000.0) << Lines();
  // From then on the tone plays on.
  const size_t end = s.size() - kRate / 20;
  ASSERT_GT(end, back + kRate) << Lines();
  EXPECT_TRUE(soundtest::Holes(s, 1e-3f, kRate / 10, back, end).empty()) << Lines();
  EXPECT_TRUE(BASSRUNNING()) << Lines();
  EXPECT_TRUE(BASSOUTPUTDEVICEOPEN());
}

// A note plays while the output moves to another sink: the old sink falls
// silent and the note goes on in the new one.
TEST_F(SoundServer, ANoteGoesOnThroughADeviceSwitch) {
  BASSSETMASTERVOL100(100);
  const std::string other = std::string(std::getenv("CVN_PULSE_OTHER_SINK"));
  int32_t target = 0;
  std::string name;
  bool enabled = false;
  for (int32_t n = 1; BASSGETDEVICEINFO(n, name, enabled); ++n)
    if (name.find(other) != std::string::npos) target = n;
  ASSERT_GT(target, 0) << "no output device for " << other;
  MonitorRecorder oldRec, newRec;
  Record(oldRec, monitor);
  Record(newRec, other + ".monitor");
  PlayTone(6.0, 440.0, 0.5);
  Pump(1500);
  const auto switched = Clock::now();
  ASSERT_TRUE(BASSSETDEVICE(target)) << Lines();
  EXPECT_EQ(snd::CurrentDevice(), target);
  Pump(2500);
  oldRec.Stop();
  newRec.Stop();
  const auto a = oldRec.Samples();
  const auto b = newRec.Samples();
  const size_t lastOld = soundtest::LastAbove(a, 1e-2f, 0, a.size());
  ASSERT_GT(lastOld, size_t(kRate / 2)) << "no tone before the switch\n" << Lines();
  const size_t firstNew = soundtest::FirstAbove(b, 1e-2f, 0, b.size());
  ASSERT_LT(firstNew, b.size()) << "no tone after the switch\n" << Lines();
  // The old sink falls silent at the switch; the new one takes over at once.
  EXPECT_LT(Ms(oldRec.ArrivalOf(lastOld) - switched), 500.0);
  EXPECT_LT(Ms(newRec.ArrivalOf(firstNew) - switched), 500.0);
  EXPECT_LT(std::fabs(Ms(newRec.ArrivalOf(firstNew) - oldRec.ArrivalOf(lastOld))), 300.0);
  const size_t end = b.size() - kRate / 20;
  ASSERT_GT(end, firstNew + kRate);
  // It plays on (a busy machine's server may let in a hole of some
  // milliseconds, never a gap).
  EXPECT_TRUE(soundtest::Holes(b, 1e-3f, kRate / 10, firstNew, end).empty());
  EXPECT_GT(soundtest::PeakDb(b, firstNew, end), -7.0);
}

}  // namespace
