/*
 * Checks the table of audio services that the shell calls through CVNSERVICES.
 * INSTALLAUDIOSERVICES fills the table and hooks up the master volume; the tests then call the
 * entries as the program would, for the sound device, the synthesiser, a sound font profile and
 * the note input panel. Table and volume hook are global, so the tests put them back at their end.
 */
#include "audio/cvn_audioservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appsoundfontprofiler.h"
#include "audio/cvn_input.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_frames.h"
#include "platform/sound/sound.h"
#include "shell/cvn_services.h"
#include "ui/cvn_classes.h"

namespace snd = platform::sound;

TEST(AudioServices, OpenSoundAppliesTheSettingsThenOpensTheDevice) {
  std::vector<int32_t> opened;
  snd::TEngineSettings seen;
  // Replaces the opening of a real device with the offline mixer. The settings are copied inside
  // the opener, which shows that they were applied before the device was opened.
  appbass::SETENGINEOPENER([&](int32_t device) {
    seen = snd::EngineSettings();
    opened.push_back(device);
    return snd::EngineInitOffline();
  });
  INSTALLAUDIOSERVICES();
  ASSERT_TRUE(CVNSERVICES.OpenSound);
  TCvnSoundSetup setup;
  setup.UpdatePeriodMs = 7;
  setup.DeviceBufferMs = 30;
  EXPECT_TRUE(CVNSERVICES.OpenSound(setup, -1));
  EXPECT_EQ(opened, std::vector<int32_t>{-1});
  EXPECT_EQ(seen.UpdateThreads, 4);
  EXPECT_TRUE(seen.FollowDefaultDevice);
  EXPECT_EQ(seen.PeriodMs, 7);
  EXPECT_EQ(seen.StreamVolume, 10000);
  EXPECT_EQ(seen.BufferMs, 30);
  EXPECT_TRUE(BASSRUNNING());
  // The offline mixer has no device to move to.
  ASSERT_TRUE(CVNSERVICES.SetSoundDevice);
  EXPECT_FALSE(CVNSERVICES.SetSoundDevice(1));
  EXPECT_TRUE(BASSRUNNING());
  // Open once per run.
  EXPECT_TRUE(CVNSERVICES.OpenSound(setup, 2));
  // The second call answers true without calling the opener again, although it names another
  // device.
  EXPECT_EQ(opened.size(), 1u);
  // The synthesiser, once, owned by the given owner; tuning reaches it.
  ASSERT_TRUE(CVNSERVICES.CreateSynth && CVNSERVICES.SetTuning);
  {
    TComponent owner;
    TComponent* synth = CVNSERVICES.CreateSynth(&owner, "/usr/share/sounds/sf2/TimGM6mb.sf2");
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth, THESYNTH);
    EXPECT_EQ(synth->Owner(), &owner);
    // A second request gives back the existing synthesiser and makes no new one.
    EXPECT_EQ(CVNSERVICES.CreateSynth(&owner, ""), synth);
    CVNSERVICES.SetTuning(-2, 30);
    EXPECT_EQ(THESYNTH->Coarse, -2);
    EXPECT_EQ(THESYNTH->Fine, 30);
  }
  // The owner has left its scope and freed the synthesiser, which also clears the global pointer.
  // This comes before the shutdown of the sound output.
  EXPECT_EQ(THESYNTH, nullptr);
  appbass::SHUTDOWN();
  appbass::SETENGINEOPENER(nullptr);
  CVNSERVICES = TCvnServices{};
}

TEST(AudioServices, SoundFontProfileOfAModule) {
  INSTALLAUDIOSERVICES();
  ASSERT_TRUE(CVNSERVICES.CreateSoundFontProfile);
  TXmlFilePtr<TXmlDataFile> profile = CVNSERVICES.CreateSoundFontProfile(nullptr);
  auto* sfp = dynamic_cast<TSoundFontProfile*>(profile.get());
  ASSERT_NE(sfp, nullptr);
  EXPECT_EQ(sfp->Name, "sfp");
  EXPECT_EQ(sfp->Synth, nullptr);
  SETMASTERVOLUMEAUDIO(nullptr);
  CVNSERVICES = TCvnServices{};
}

TEST(AudioServices, ThePaintedControlsGetTheOutputsMasterVolume) {
  // The volume is shared by the whole process, so it is kept here and put back at the end.
  const int32_t before = BASSGETMASTERVOL100();
  INSTALLAUDIOSERVICES();
  // Set through one side and read through the other, in both directions, to show that both use the
  // same value.
  MASTERVOLUMEAUDIO().BASSSETMASTERVOL100(42);
  EXPECT_EQ(BASSGETMASTERVOL100(), 42);
  BASSSETMASTERVOL100(43);
  EXPECT_EQ(MASTERVOLUMEAUDIO().BASSGETMASTERVOL100(), 43);
  SETMASTERVOLUMEAUDIO(nullptr);
  BASSSETMASTERVOL100(before);
  CVNSERVICES = TCvnServices{};
}

namespace {
// A page that records the notes its panel hands over.
class NotePage : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  void ONPITCHREC(int32_t event, int32_t note, const std::string& text) override {
    seen.push_back(std::to_string(event) + " " + std::to_string(note) + " " + text);
  }
  std::vector<std::string> seen;
};
}  // namespace

TEST(AudioServices, ThePagesNoteInputPanelHandsItsNotesToThePage) {
  INSTALLAUDIOSERVICES();
  ASSERT_TRUE(CVNSERVICES.CreateNoteInput);
  TForm form;
  auto* page = TCvnFrame::CREATE<NotePage>(&form);
  auto* panel = dynamic_cast<TfrNoteInput*>(CVNSERVICES.CreateNoteInput(page, page, "TCvnZQKT"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Owner(), page);
  EXPECT_EQ(panel->Parent(), page);
  EXPECT_EQ(panel->FModuleName, "TCvnZQKT");
  ASSERT_TRUE(panel->ONPITCHREC);
  // Fires the panel's event by hand; the service must have connected it to the page's method of
  // the same name.
  panel->ONPITCHREC(1, 60, "C4");
  EXPECT_EQ(page->seen, (std::vector<std::string>{"1 60 C4"}));
  RELEASEFRAME(page);
  SETMASTERVOLUMEAUDIO(nullptr);
  CVNSERVICES = TCvnServices{};
}
