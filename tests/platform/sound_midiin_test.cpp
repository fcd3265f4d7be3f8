// MIDI input ports: stable names and order, callbacks, refusals, and RtMidi
// itself when the machine has an ALSA sequencer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <rtmidi/RtMidi.h>

#include "platform/sound/sound_midiin.h"
#include "tests/platform/sound_test_util.h"

namespace snd = platform::sound;

namespace {

// Checks MIDI input against a fake side that supplies the port list, opens ports and sends bytes;
// the last test uses RtMidi instead. The library owns the fake, while the fixture keeps a plain
// pointer to steer it, valid until TearDown puts the side back. A port goes through init, start,
// stop and free. The library is given the port's place in the sorted list of clean names, but the
// fake is addressed by the raw name with its numbers.
class SoundMidiInTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto f = std::make_unique<snd::TFakeMidiInSide>();
    fake = f.get();
    // Deliberately out of order, so that sorting shows: Alpha Pad becomes port 0, Midi Through 1
    // and Zeta Keys 2.
    fake->Names = {"Zeta Keys:Zeta Keys MIDI 1 28:0", "Midi Through:Midi Through Port-0 14:0",
                   "Alpha Pad:Alpha Pad MIDI 1 24:0"};
    snd::MidiInSetSide(std::move(f));
  }
  void TearDown() override { snd::MidiInSetSide(nullptr); }
  snd::TFakeMidiInSide* fake = nullptr;
};

// An ending made of a space, a number, a colon and a number is cut. A number without the colon, or
// a colon with nothing after it, stays, and so does a name that is nothing but the pair.
TEST(SoundMidiInName, ClientAndPortNumbersAreDropped) {
  const struct {
    const char* raw;
    const char* clean;
  } cases[] = {
      {"Keyboard:Keyboard MIDI 1 24:0", "Keyboard:Keyboard MIDI 1"},
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"Plain name", "Plain name"},
      {"Ends in 12", "Ends in 12"},
      {"Odd 3:", "Odd 3:"},
      {"24:0", "24:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(snd::MidiInCleanName(c.raw), c.clean) << c.raw;
}

TEST_F(SoundMidiInTest, PortsAreSortedByName) {
  const std::vector<std::string> expected{"Alpha Pad:Alpha Pad MIDI 1",
                                          "Midi Through:Midi Through Port-0",
                                          "Zeta Keys:Zeta Keys MIDI 1"};
  EXPECT_EQ(snd::MidiInPortNames(), expected);
  // A replug changes the numbers and the sequencer's order, not ours.
  fake->Names = {"Alpha Pad:Alpha Pad MIDI 1 32:0", "Zeta Keys:Zeta Keys MIDI 1 28:0",
                 "Midi Through:Midi Through Port-0 14:0"};
  EXPECT_EQ(snd::MidiInPortNames(), expected);
}

TEST_F(SoundMidiInTest, AStartedPortDeliversUntilStopped) {
  // Guards got, since the callback may run on another thread. Both are captured by reference, so
  // the port must be freed before they go out of scope.
  std::mutex lock;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> got;
  ASSERT_TRUE(snd::MidiInInit(2, [&](int32_t port, int64_t ms, const uint8_t* d, size_t n) {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_GE(ms, 0);
    got.emplace_back(port, std::vector<uint8_t>(d, d + n));
  }));
  // A port that is already open is refused a second time.
  EXPECT_FALSE(snd::MidiInInit(2, nullptr));
  const std::string zeta = "Zeta Keys:Zeta Keys MIDI 1 28:0";
  fake->Send(zeta, {0x90, 60, 100});  // open, not started: dropped
  ASSERT_TRUE(snd::MidiInStart(2));
  // Sends from a second thread, as a MIDI library would. The join before MidiInStop makes sure the
  // message was handed over while the port was still started.
  std::thread library([&] { fake->Send(zeta, {0x90, 61, 100}); });
  library.join();
  ASSERT_TRUE(snd::MidiInStop(2));
  fake->Send(zeta, {0x80, 61, 0});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 2);
  EXPECT_EQ(got[0].second, (std::vector<uint8_t>{0x90, 61, 100}));
  ASSERT_TRUE(snd::MidiInFree(2));
  // Send returns false here because the freed port is no longer open in the fake.
  EXPECT_FALSE(fake->Send(zeta, {0x90, 62, 1}));
  EXPECT_FALSE(snd::MidiInStart(2));
}

TEST_F(SoundMidiInTest, RefusalsAndMissingPortsOpenNothing) {
  cvntest::SoundLog log;
  // Three ports have the numbers 0 to 2, so 3 is just past the end. These two refusals log
  // nothing: the single line found below belongs to the busy port.
  EXPECT_FALSE(snd::MidiInInit(3, nullptr));
  EXPECT_FALSE(snd::MidiInInit(-1, nullptr));
  fake->RefuseOpen = true;
  EXPECT_FALSE(snd::MidiInInit(0, nullptr));
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0], "MIDI input: the port Alpha Pad:Alpha Pad MIDI 1 cannot be opened "
                          "(the port is busy)");
  fake->RefuseOpen = false;
  fake->Names.clear();
  EXPECT_FALSE(snd::MidiInInit(0, nullptr));
  EXPECT_EQ(fake->OpenCount, 0);
}

TEST_F(SoundMidiInTest, NoSequencerMeansNoPortsAndOneLogLine) {
  cvntest::SoundLog log;
  // Three calls meet the missing sequencer, but it is logged once, so a caller that polls the list
  // does not fill the log.
  fake->NoSequencer = true;
  EXPECT_TRUE(snd::MidiInPortNames().empty());
  EXPECT_TRUE(snd::MidiInPortNames().empty());
  EXPECT_FALSE(snd::MidiInInit(0, nullptr));
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0], "MIDI input: no sequencer (cannot open the sequencer)");
}

// RtMidi itself: a virtual output port of this process is listed and its
// bytes arrive (filtered) through the real side.
TEST(SoundMidiInRtMidi, AVirtualPortsBytesArrive) {
  struct stat st {};
  if (stat("/dev/snd/seq", &st) != 0) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) here";
  // A null side selects the real one, whatever an earlier test had set.
  snd::MidiInSetSide(nullptr);
  std::unique_ptr<RtMidiOut> out;
  try {
    out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Corvalen 3 test");
    out->openVirtualPort("test keys");
  } catch (const RtMidiError& e) {
    GTEST_SKIP() << "the sequencer refused a virtual port: " << e.getMessage();
  }
  const auto names = snd::MidiInPortNames();
  int32_t port = -1;
  // The machine may have other ports, so ours is searched for by name and not assumed to have a
  // fixed number.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].find("test keys") != std::string::npos) port = int32_t(i);
  ASSERT_GE(port, 0);
  // Cleaning a listed name again must change nothing, which shows that the list already holds
  // clean names.
  EXPECT_EQ(names[size_t(port)], snd::MidiInCleanName(names[size_t(port)]));
  std::mutex lock;
  std::vector<uint8_t> got;
  ASSERT_TRUE(snd::MidiInInit(port, [&](int32_t, int64_t, const uint8_t* d, size_t n) {
    std::lock_guard<std::mutex> g(lock);
    got.insert(got.end(), d, d + n);
  }));
  ASSERT_TRUE(snd::MidiInStart(port));
  // 0xF8 is the MIDI timing clock, which the input filters out. It is sent first, so if it got
  // through it would stand before the note's three bytes.
  std::vector<unsigned char> clock{0xF8}, note{0x90, 60, 100};
  out->sendMessage(&clock);
  out->sendMessage(&note);
  // Bytes arrive on RtMidi's own thread, so the test polls for them. After five seconds it gives
  // up and lets the comparison below fail.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (got.size() >= 3 || std::chrono::steady_clock::now() > until) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Freed before got is compared, as the comparison takes no lock.
  snd::MidiInFree(port);
  EXPECT_EQ(got, (std::vector<uint8_t>{0x90, 60, 100}));
}

}  // namespace
