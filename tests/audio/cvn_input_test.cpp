// The note-input panel and the input set-up, through the fake recording
// device and the fake MIDI input: events, settings, pictures.
#include "audio/cvn_input.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_screen.h"
#include "platform/sound/sound_midiin.h"
#include "platform/sound/sound_record.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/shell_log.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;

namespace {

const std::string kKeys = "USB Keys 24:0";

struct Event {
  int32_t Code, Note;
  bool operator==(const Event&) const = default;
};

// The fixture swaps process-wide pieces (recording device, MIDI side, cursor source, settings) for
// fakes in SetUp and puts them back in TearDown, so a test that skipped the base calls would leak
// its fakes into the next one. Tests build the panel through Make, drive it or the fakes, call
// Process where events may be queued, and then compare the events list.
class NoteInputTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    auto rec = std::make_unique<snd::TFakeRecordDevice>();
    // The raw pointer is taken before the unique_ptr moves into the sound layer. It owns nothing
    // and is there so that a test can steer the fake, for instance to refuse opening.
    recorder = rec.get();
    snd::RecordSetDeviceSide(std::move(rec));
    auto midi = std::make_unique<snd::TFakeMidiInSide>();
    midiSide = midi.get();
    midiSide->Names = {kKeys};
    snd::MidiInSetSide(std::move(midi));
    // Returning false leaves the point unset, so the machine's real mouse position doesn't feed
    // into the hover pictures.
    platform::SetCursorPosForTests([](TPoint&) { return false; });
    // The global is a plain pointer, so ownership is released here and taken back in TearDown by
    // wrapping the pointer in a TXmlFilePtr.
    CVNINIT = TCvnDataLocal::OPEN(nullptr, tmp.Path() + "/config.xml").release();
  }
  void TearDown() override {
    // The panel goes first, while the settings and the fake devices it works with still exist.
    panel.reset();
    PITCHRECSTOP(0);
    platform::SetModalRunnerForTests(nullptr);
    platform::SetCursorPosForTests(nullptr);
    snd::RecordSetDeviceSide(nullptr);
    snd::MidiInSetSide(nullptr);
    TXmlFilePtr<TCvnDataLocal>(CVNINIT).reset();
    CVNINIT = nullptr;
    log.reset();
  }
  // The panel is made anew on each call, and the old one is destroyed once its successor is built,
  // so a reference from an earlier call dangles. The events and texts lists carry on across calls.
  TfrNoteInput& Make(const std::string& module = "TEarPage", bool pr = true, bool midi = false) {
    panel = std::make_unique<TfrNoteInput>(nullptr, module);
    panel->SETUSEPR(pr);
    panel->FUseMidi = midi;
    panel->SetBounds(0, 0, 260, 48);
    panel->ONPITCHREC = [this](int32_t e, int32_t n, const std::string& t) {
      events.push_back({e, n});
      // Texts are kept for code 10 alone, so texts[i] belongs to the i-th event with code 10 and
      // not to the i-th event.
      if (e == 10) texts.push_back(t);
    };
    return *panel;
  }
  QImage Picture() {
    QImage picture(panel->PB->Width(), panel->PB->Height(), QImage::Format_ARGB32);
    panel->PB->PaintTo(picture);
    return picture;
  }
  void Golden(const std::string& name) {
    EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/noteinput_" + name + ".png",
                                       cvntest::ImageTolerance{64, 0.02}));
  }
  void Hover(int32_t x, int32_t y) { panel->PBMOUSEMOVE(nullptr, 0, x, y); }
  void Process() {
    // Three rounds, so that something a handler posts during one round can still be delivered in
    // the next.
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
  }
  std::string Setting(const std::string& key) { return panel->FSettings->VAL(key); }

  std::unique_ptr<shelltest::TestLog> log;
  snd::TFakeRecordDevice* recorder = nullptr;
  snd::TFakeMidiInSide* midiSide = nullptr;
  std::unique_ptr<TfrNoteInput> panel;
  std::vector<Event> events;
  std::vector<std::string> texts;
};

}  // namespace

TEST_F(NoteInputTest, AQuickMidiKeyGivesFourTenSixTen) {
  TfrNoteInput& p = Make("TEarPage", false, true);
  EXPECT_EQ(p.SELDEVICE(), "USB Keys");
  p.START();
  ASSERT_EQ(p.STATUS(), prsMidi);
  EXPECT_FALSE(p.Timer1->Enabled());
  // 0x90 is a note-on with key 0x3C = 60 and velocity 0x64 = 100; the next message, 0x80, releases
  // the same key. The press gives {4, 60} and the release {6, 60}, each followed by a code 10
  // event that carries text.
  midiSide->Send(kKeys, {0x90, 0x3C, 0x64});
  midiSide->Send(kKeys, {0x80, 0x3C, 0x40});
  Process();
  EXPECT_EQ(events, (std::vector<Event>{{4, 60}, {10, 0}, {6, 60}, {10, 0}}));
  ASSERT_EQ(texts.size(), 2u);
  // Key and velocity arrive in decimal inside the text, 0x3C as 60 and 0x64 as 100.
  EXPECT_NE(texts[0].find("<midi>60</midi><vol>100</vol>"), std::string::npos);
}

TEST_F(NoteInputTest, TextsQueuedBeforeStopBringNothing) {
  TfrNoteInput& p = Make("TEarPage", false, true);
  p.START();
  midiSide->Send(kKeys, {0x90, 0x3C, 0x64});
  // Stopping comes before the messages are processed, so the text of this key press is still
  // waiting. It must be dropped then, or a stopped panel would go on reporting to its page.
  p.STOP();
  Process();
  EXPECT_EQ(events, (std::vector<Event>{{4, 60}}));  // the note message only
  EXPECT_FALSE(p.RUNNING());
  EXPECT_EQ(p.STATUS(), prsIdle);
}

TEST_F(NoteInputTest, RecognisedNotesReachThePage) {
  TfrNoteInput& p = Make();
  p.START();
  ASSERT_EQ(p.STATUS(), prsRecognising);
  EXPECT_TRUE(p.Timer1->Enabled());
  EXPECT_EQ(p.Timer1->Interval(), 250u);
  // MYPR stands in for the recogniser: codes 1 and 3 are passed on to the page with their note,
  // while 7 is swallowed.
  p.MYPR(1, 69, "");
  EXPECT_EQ(p.FCurrentNote, 69);
  p.MYPR(3, 69, "");
  p.MYPR(7, 1, "");  // other events: nothing
  Process();
  EXPECT_EQ(events, (std::vector<Event>{{1, 69}, {3, 69}}));
  p.STOP();
  EXPECT_FALSE(p.Timer1->Enabled());
}

TEST_F(NoteInputTest, TheAutoKeyIsPerPageClassAndDevice) {
  TfrNoteInput& a = Make("TEarPage");
  EXPECT_EQ(a.SELDEVICE(), "default");
  uint32_t crc = 0;
  ASSERT_TRUE(CALCSTRINGCRC32("default", crc));
  // A 32-bit value needs at most eight hex digits and the terminator. %X writes upper case without
  // leading zeros, which is the form the setting's key must match.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", crc);
  EXPECT_EQ(a.DEVICECRC(), hex);
  EXPECT_FALSE(a.GETAUTO());
  a.TOGGLE();
  EXPECT_TRUE(a.GETAUTO());
  // The key is put together as auto_, the page class, an underscore and the checksum of the
  // selected device's name.
  EXPECT_FALSE(Setting(std::string("auto_TEarPage_") + hex).empty());
  // Choosing another device changes the checksum and with it the key that is looked up. The flag
  // stored for "default" isn't touched.
  a.FSettings->FOCN("input_wave")->SETVALUE("Fake microphone");
  EXPECT_FALSE(a.GETAUTO());  // another device
  auto other = std::make_unique<TfrNoteInput>(nullptr, "TSpeedPage");
  // The device is set back to "default", so that the page class is the one part of the key that
  // differs from the flag switched on above.
  other->FSettings->FOCN("input_wave")->SETVALUE("default");
  EXPECT_FALSE(other->GETAUTO());  // the same device on another page
  // Saved with config.xml.
  EXPECT_NE(cvntest::ReadBytes(tmp.Path() + "/config.xml").find("auto_TEarPage_"),
            std::string::npos);
}

TEST_F(NoteInputTest, AutoStopStopsOnlyWhatAutoStartStarted) {
  TfrNoteInput& p = Make();
  p.START();
  // This run was started by hand, so the automatic stop must leave it alone. After AUTOSTART
  // below, the same call does end the run.
  p.AUTOSTOP();
  EXPECT_TRUE(p.RUNNING());
  p.STOP();
  p.AUTOSTART();
  EXPECT_TRUE(p.RUNNING());
  p.AUTOSTOP();
  EXPECT_FALSE(p.RUNNING());
}

TEST_F(NoteInputTest, WithoutADeviceAPressDoesNothing) {
  // With an empty port list and recognition off, the panel has no device it could select.
  midiSide->Names.clear();
  TfrNoteInput& p = Make("TEarPage", false, true);
  EXPECT_FALSE(p.ISVALIDSELDEVICE());
  p.CALCMETRICS();
  p.PBMOUSEDOWN(nullptr, mbLeft, 0, 130, 24);
  EXPECT_FALSE(p.RUNNING());
  EXPECT_EQ(p.CALCMOUSEPOS({130, 24}), prmInside);
  // At x = 10 a panel with a device answers prmAuto, and at x = 130 prmStart. Both become
  // prmInside here, while the gear stays reachable so that a device can still be chosen.
  EXPECT_EQ(p.CALCMOUSEPOS({10, 24}), prmInside);  // no auto box without a device
  EXPECT_EQ(p.CALCMOUSEPOS({240, 24}), prmGear);
  EXPECT_EQ(p.CALCMOUSEPOS({-1, -1}), prmOutside);
  Golden("nodevice");
}

TEST_F(NoteInputTest, StoredDevicesFallBack) {
  TfrNoteInput& p = Make("TEarPage", true, true);
  // Neither stored name is among the fakes' devices. Recognition then falls back to "default" and
  // MIDI to the port that is present, shown without its "24:0" ending.
  p.FSettings->FOCN("input_wave")->SETVALUE("Gone card");
  p.FSettings->FOCN("input_midi")->SETVALUE("Gone keys");
  EXPECT_EQ(p.SELDEVICEPR(), "default");
  EXPECT_EQ(p.SELDEVICEMIDI(), "USB Keys");
  EXPECT_EQ(p.SELDEVICE(), "default");  // recognition first
}

TEST_F(NoteInputTest, MouseZonesAndPressesFollowTheState) {
  TfrNoteInput& p = Make();
  // The zones are asked for before anything has painted the panel, so the metrics are worked out
  // by hand first.
  p.CALCMETRICS();
  EXPECT_EQ(p.CALCMOUSEPOS({10, 24}), prmAuto);
  EXPECT_EQ(p.CALCMOUSEPOS({130, 24}), prmStart);
  p.PBMOUSEDOWN(nullptr, mbLeft, 0, 130, 24);
  ASSERT_TRUE(p.RUNNING());
  EXPECT_EQ(p.CALCMOUSEPOS({130, 24}), prmStop);
  // The same point that started the run now stops it, because the zone depends on the state as
  // well as on the position.
  p.PBMOUSEDOWN(nullptr, mbLeft, 0, 130, 24);
  EXPECT_FALSE(p.RUNNING());
  // A press on the auto box while idle changes the flag and must not start a run.
  p.PBMOUSEDOWN(nullptr, mbLeft, 0, 10, 24);
  EXPECT_TRUE(p.GETAUTO());
  EXPECT_FALSE(p.RUNNING());
}

TEST_F(NoteInputTest, ARefusedDeviceShowsTheErrorUntilTheNextStart) {
  recorder->RefuseOpen = true;
  TfrNoteInput& p = Make();
  p.START();
  EXPECT_FALSE(p.RUNNING());
  EXPECT_EQ(p.STATUS(), prsIdle);
  // The error outlives the failed start, together with the device's name, so that the panel can
  // draw it; the next successful start clears it.
  EXPECT_TRUE(p.FError);
  EXPECT_EQ(p.FErrorDevice, "default");
  EXPECT_NE(log->Text().find("pitch recognition: the recording device"), std::string::npos);
  Golden("error");
  recorder->RefuseOpen = false;
  p.START();  // a press tries again
  EXPECT_TRUE(p.RUNNING());
  EXPECT_FALSE(p.FError);
}

// ------------------------------------------------------------ pictures

TEST_F(NoteInputTest, IdlePictures) {
  recorder->Devices[0].Name = "Fake microphone with a very long name on a long card";
  TfrNoteInput& p = Make();
  // The setting must equal the fake's new name, or the panel would treat the device as gone and
  // draw "default" instead of the long name.
  p.FSettings->FOCN("input_wave")->SETVALUE(recorder->Devices[0].Name);
  Golden("idle_longname");
  Hover(130, 24);
  Golden("manualstart");
  Hover(240, 24);
  Golden("gear");
  Hover(10, 24);
  Golden("auto");
}

TEST_F(NoteInputTest, RunningPictures) {
  TfrNoteInput& p = Make();
  p.START();
  // A fixture tone through the fake device, until the ring holds it.
  std::vector<float> tone(8192);
  // At 44100 samples a second, 8192 samples last about 0.19 s and hold roughly 82 periods of 440
  // Hz.
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = float(0.4 * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0));
  ASSERT_TRUE(recorder->Push(tone.data(), tone.size()));
  // The wait ends after about two seconds at the latest (400 times 5 ms). The lock is held just
  // for the look at the counter and let go before the sleep, so that the recording side can get
  // on.
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard<std::recursive_mutex> g(appbasspr::LOCK());
      if (appbasspr::STATE().Recorded >= 8192) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::lock_guard<std::recursive_mutex> g(appbasspr::LOCK());
    appbasspr::STATE().WaveWidth = 0;  // rebuilt at the next paint
  }
  p.MYPR(1, 69, "");
  Golden("recognising");
  p.STOP();
  // This replaces the panel, so p must not be used from here on.
  Make("TEarPage", false, true).START();
  Golden("midi");
}

// ------------------------------------------------------------ set-up

TEST_F(NoteInputTest, AMidiOnlyPanelsSetUpShowsOnlyMidi) {
  TfrNoteInput& p = Make("TEarPage", false, true);
  // The checks sit inside the callback, so without this flag the test would pass even if the form
  // never opened.
  bool shown = false;
  platform::SetModalRunnerForTests([&](TForm& form) {
    auto& f = dynamic_cast<TfmInputSetup&>(form);
    shown = true;
    EXPECT_EQ(f.Caption(), "CVN Input");
    EXPECT_EQ(f.Width(), 832);
    EXPECT_EQ(f.Height(), 405);
    EXPECT_FALSE(f.tsLine->TabVisible());
    EXPECT_TRUE(f.tsMIDI->TabVisible());
    EXPECT_FALSE(f.tsMouse->TabVisible());
    EXPECT_EQ(f.PC->ActivePage(), f.tsMIDI);
    EXPECT_EQ(f.lbPreferredMidi->Caption(), "Use: Default");
  });
  p.OPENSETUP();
  EXPECT_TRUE(shown);
  // The page is told about the set-up by two events of code 20, first with 1 and then with 3.
  EXPECT_EQ(events, (std::vector<Event>{{20, 1}, {20, 3}}));
}

TEST_F(NoteInputTest, TheMouseOverTabHasATestKeyboard) {
  TfmInputSetup f;
  TVKeyboard2* kb = f.Keyboard;
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->Parent(), f.tsMouse);
  EXPECT_EQ(kb->KeyLow, 48);
  EXPECT_EQ(kb->KeyHigh, 71);
  EXPECT_EQ(kb->SelLow, 48);
  EXPECT_EQ(kb->SelHigh, 71);
  EXPECT_TRUE(kb->Hover);
  EXPECT_EQ(kb->Align(), alBottom);
  EXPECT_EQ(kb->Width(), f.tsMouse->Width());
  // The rounding comes before the whole-number halving: a width of 801 gives 440.55, then 441,
  // then 220.
  EXPECT_EQ(kb->Height(), static_cast<int32_t>(std::lround(0.55 * f.tsMouse->Width())) / 2);
  EXPECT_EQ(kb->Top() + kb->Height(), f.tsMouse->Height());
  EXPECT_EQ(f.lbKey->Top() + f.lbKey->Height(), kb->Top());
  EXPECT_TRUE(f.lbKey->TextBold());
  EXPECT_EQ(f.lbKey->TextPixelHeight(), 24);
  // A play shows the key with its button while the test waits, then clears.
  struct Case {
    bool moveOver;
    TMouseButton button;
    std::string text;
  } cases[] = {{true, mbExtra1, "C4 3 (automatic)"}, {false, mbLeft, "C#4 0   (manual)"}};
  for (const Case& c : cases) {
    std::string seen;
    // The play handler keeps the event loop running while it waits, so this timer fires in the
    // middle of the call and reads the caption before it is cleared. A wait shorter than 60 ms
    // would leave nothing to see.
    QTimer::singleShot(60, [&] { seen = f.lbKey->Caption(); });
    const int32_t key = c.button == mbExtra1 ? 60 : 61;
    if (c.moveOver)
      kb->OnMoveOver(kb, c.button, key);
    else
      kb->OnKeyDown(kb, c.button, key);
    EXPECT_EQ(seen, c.text);
    EXPECT_EQ(f.lbKey->Caption(), "");
  }
}

TEST_F(NoteInputTest, UseSelectedStoresSavesAndRestarts) {
  midiSide->Names = {kKeys, "Vox Keys 28:0"};
  TfrNoteInput& p = Make("TEarPage", false, true);
  p.START();
  // Remembered because RUNNING alone can't tell a restarted run from one that was never
  // interrupted.
  const int32_t firstRun = p.FRunCode;
  platform::SetModalRunnerForTests([&](TForm& form) {
    auto& f = dynamic_cast<TfmInputSetup&>(form);
    // A failed ASSERT in here leaves just the callback; the body of the test carries on after
    // OPENSETUP.
    ASSERT_EQ(f.lbMIDI->Count(), 2);
    f.lbMIDI->SetItemIndex(1);
    f.btnUseMIDI->Click();
    EXPECT_EQ(f.lbPreferredMidi->Caption(), "Use: Vox Keys");
  });
  p.OPENSETUP();
  // The port is stored by name without its "28:0" ending, so the setting doesn't depend on those
  // numbers.
  EXPECT_EQ(Setting("input_midi"), "Vox Keys");
  EXPECT_NE(cvntest::ReadBytes(tmp.Path() + "/config.xml").find("Vox Keys"), std::string::npos);
  EXPECT_TRUE(p.RUNNING());
  EXPECT_NE(p.FRunCode, firstRun);  // restarted on the new port
  EXPECT_EQ(p.SELDEVICE(), "Vox Keys");
}

TEST_F(NoteInputTest, PreferredLabelsAndTheRefresh) {
  TfrNoteInput& p = Make("TEarPage", true, true);
  p.FSettings->FOCN("input_wave")->SETVALUE("Fake microphone");
  p.FSettings->FOCN("input_midi")->SETVALUE("Wide Keys");
  // Manual mode belongs to the timer class, not to one timer, so it has to be switched off again
  // at the end or later tests would find their timers standing still.
  TTimer::SETMANUALMODE(true);
  platform::SetModalRunnerForTests([&](TForm& form) {
    auto& f = dynamic_cast<TfmInputSetup&>(form);
    EXPECT_EQ(f.lbPreferredLine->Caption(), "Use: Fake microphone");
    EXPECT_EQ(f.lbLine->Items(0), "Default");
    EXPECT_EQ(f.lbLine->Items(f.lbLine->ItemIndex()), "Fake microphone");
    // "Prefer" marks a stored device that isn't in the list at present; once it turns up the label
    // says "Use".
    EXPECT_EQ(f.lbPreferredMidi->Caption(), "Prefer: Wide Keys");
    EXPECT_EQ(f.lbMIDI->Count(), 1);
    midiSide->Names.push_back("Wide Keys 32:0");  // plugged in
    // Moving the clock by hand lets the form's refresh run at once. It finds the new port and
    // selects it, because it is the stored one.
    TTimer::ADVANCE(800);
    EXPECT_EQ(f.lbMIDI->Count(), 2);
    EXPECT_EQ(f.lbMIDI->ItemIndex(), 1);
    EXPECT_EQ(f.lbPreferredMidi->Caption(), "Use: Wide Keys");
    EXPECT_FALSE(f.btnASIO->Visible());
    EXPECT_EQ(f.lbMouseOverPlay->Caption(), "Disabled");
  });
  p.OPENSETUP();
  TTimer::SETMANUALMODE(false);
}
