// The master-volume button and its volume bar: the stored volume, the
// listeners, the glyph steps, the bar's geometry, mouse and idle timeout.
#include "ui/cvn_classes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_application.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/button_fixture.h"
#include "ui/appcolors.h"

namespace {

using cvntest::CountBars;
using cvntest::Picture;

// A TColor has red in its low byte and blue in its third, the reverse of QRgb: 0x0000FF becomes
// qRgb(255, 0, 0).
QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The audio layer's side, recorded.
class RecordingAudio : public IMasterVolumeAudio {
public:
  int32_t BASSGETMASTERVOL100() override { return volume; }
  void BASSSETMASTERVOL100(int32_t v) override {
    volume = v;
    sets.push_back(v);
  }
  // Differs from 65, the volume a button starts with when none is stored, so a button that merely
  // took over the audio's value would be noticed.
  int32_t volume = 70;
  std::vector<int32_t> sets;
};

// Holds a button in a 36 pixel high strip on a form, with audio, clock, pointer and configuration
// all under the test's control. A test calls MakeConfig, if it needs a file, before Make, because
// the button reads the stored volume while it is constructed.
class MasterVolume : public cvntest::TempDirTest {
protected:
  MasterVolume() {
    APPSTARTING(true);
    CLTHEMEINIT("bright");
    SETMASTERVOLUMEAUDIO(&audio);
    // The time stands still unless a test changes clock, so the idle timeout can be checked to the
    // millisecond.
    SETTICKCOUNTSOURCE([this] { return clock; });
    form.SetBounds(0, 0, 600, 300);
    platform::Application().SetMainForm(&form);
    strip.SetParent(&form);
    strip.SetBounds(0, 0, 400, 36);
    // Glyphs 0 to 16 are needed, since volume 0 shows number 16. Its 17 bars end at x = 4 + 5 * 16
    // = 84, within the 96 pixels, so none is cut off and the count identifies the glyph.
    cvntest::MakeBarGlyphs(list, 96, 17);
  }
  ~MasterVolume() override {
    // The button goes while its strip, audio and clock are still in place; the members are
    // destroyed only after this body. A test that deletes it earlier must set the pointer to null,
    // or it would be deleted twice.
    delete button;
    platform::Application().SetMainForm(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    SETMASTERVOLUMEAUDIO(nullptr);
    SETCVNINITHOOK(nullptr);
  }
  // "config.xml" with its automatic save on, holding the text if given.
  void MakeConfig(const std::string& stored) {
    config = TXmlFile::CREATEFROMFILE<TXmlDataFile>(tmp.Path() + "config.xml", true);
    if (!stored.empty()) config->FOCN("options > master_volume")->SETVALUE(stored);
    // The file is written once before automatic saving starts, so any later change in its bytes
    // comes from the code under test.
    config->SAVE("\t");
    config->AutoSave = true;
    SETCVNINITHOOK([this]() -> TXmlDataFile* { return config.get(); });
  }
  std::string ConfigBytes() const { return cvntest::ReadBytes(tmp.Path() + "config.xml"); }
  int32_t StoredVolume() {
    // Reads the file afresh instead of asking config, which proves that the value reached the
    // disk; -1 means that none is stored.
    auto again = TXmlFile::CREATEFROMFILE<TXmlDataFile>(tmp.Path() + "config.xml", false);
    return again->IVAL("options > master_volume", -1);
  }
  TMasterVolume* Make(TControl* parent = nullptr) {
    // The constructor already sends the starting volume to the audio, so tests that look at
    // audio.sets afterwards clear it first.
    button = new TMasterVolume(parent ? parent : &strip);
    button->ImageList = &list;
    // The base of the volume glyphs: the steps for volumes above 0 show 12 to 15.
    button->GlyphIndex[gbsNormal] = 12;
    MASTERVOLUME = button;
    return button;
  }
  static void Click(TControl& c, int x, int y) {
    QTest::mousePress(c.Widget(), Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseRelease(c.Widget(), Qt::LeftButton, {}, QPoint(x, y));
  }

  RecordingAudio audio;
  int64_t clock = 1000;
  TForm form;
  TPanel strip{&form};
  TImageList list;
  cvntest::FakePointer pointer;
  TXmlFilePtr<TXmlDataFile> config;
  TMasterVolume* button = nullptr;
};

}  // namespace

TEST_F(MasterVolume, ASquareButtonAtTheRightOfItsParent) {
  TMasterVolume* mv = Make();
  EXPECT_EQ(mv->Parent(), &strip);
  EXPECT_EQ(mv->Hint(), "Master volume");
  EXPECT_TRUE(mv->ShowHint());
  EXPECT_TRUE(mv->AllowAllUp);
  EXPECT_EQ(mv->GroupIndex, 1);
  EXPECT_EQ(mv->Align(), alRight);
  // The button is as wide as the strip is high, 36, and ends 2 pixels before the right edge: 400 -
  // 2 - 36 = 362. Its height is the strip's less 2 above and 4 below, so 30.
  EXPECT_EQ(mv->BoundsRect(), (TRect{362, 2, 398, 32}));
  strip.SetBounds(0, 0, 500, 50);  // stays square with the strip
  EXPECT_EQ(mv->BoundsRect(), (TRect{448, 2, 498, 46}));
}

TEST_F(MasterVolume, TheStoredVolumeStartsTheAudioAndNothingIsWritten) {
  struct Case {
    bool file;
    const char* stored;
    int32_t expected;
  };
  // Without a file or a stored value the volume is 65; stored values are limited to 0 to 100.
  const std::vector<Case> cases = {
      {false, "", 65}, {true, "", 65}, {true, "150", 100}, {true, "-3", 0}, {true, "40", 40},
  };
  for (const Case& k : cases) {
    SETCVNINITHOOK(nullptr);
    if (k.file) MakeConfig(k.stored);
    const std::string before = k.file ? ConfigBytes() : "";
    audio.sets.clear();
    TMasterVolume* mv = Make();
    // Exactly one call is expected, with the limited value, so the audio never sees 150 or -3.
    EXPECT_EQ(audio.sets, std::vector<int32_t>{k.expected}) << k.stored;
    EXPECT_EQ(mv->Caption(), std::to_string(k.expected));
    if (k.file) {
      // The limited value is not written back: a file with 150 keeps it until the volume is really
      // changed.
      EXPECT_EQ(ConfigBytes(), before) << k.stored;
      if (!*k.stored) {
        // Reading a missing setting must not create its node, which the next save would put in the
        // file.
        EXPECT_EQ(config->FINDNODE("options", false), nullptr);
      }
    }
    delete button;
    button = nullptr;
    EXPECT_EQ(MASTERVOLUME, nullptr);  // a late caller finds none
  }
}

TEST_F(MasterVolume, SettingTheVolumeStoresItAndTellsTheListenersInOrder) {
  MakeConfig("");
  TMasterVolume* mv = Make();
  std::vector<std::string> told;
  mv->REGISTERNOTIFICATION("A", [&](TObject* s) {
    EXPECT_EQ(s, mv);
    told.push_back("A");
  });
  mv->REGISTERNOTIFICATION("B", [&](TObject*) { told.push_back("B"); });
  audio.sets.clear();
  mv->SETVOL100(40);
  EXPECT_EQ(audio.sets, std::vector<int32_t>{40});
  EXPECT_EQ(StoredVolume(), 40);
  EXPECT_EQ(mv->Caption(), "40");
  EXPECT_EQ(told, (std::vector<std::string>{"A", "B"}));
  const std::string bytes = ConfigBytes();
  // Setting the volume it already has does nothing: no audio call, no listener, no write.
  mv->SETVOL100(40);
  EXPECT_EQ(audio.sets.size(), 1u);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(ConfigBytes(), bytes);
  mv->SETVOL100(250);
  EXPECT_EQ(audio.sets.back(), 100);
  EXPECT_EQ(StoredVolume(), 100);
}

TEST_F(MasterVolume, ListenersAreKeptByName) {
  TMasterVolume* mv = Make();
  std::string told;
  mv->REGISTERNOTIFICATION("A", [&](TObject*) { told += "a"; });
  mv->REGISTERNOTIFICATION("B", [&](TObject*) { told += "b"; });
  // A known name replaces the handler in its old place, so A is still told before B; an empty
  // name, as in the next call, is ignored.
  mv->REGISTERNOTIFICATION("A", [&](TObject*) { told += "A"; });
  mv->REGISTERNOTIFICATION("", [&](TObject*) { told += "?"; });
  ASSERT_EQ(mv->Notifications.size(), 2u);
  mv->NOTIFYEVERYONE();
  EXPECT_EQ(told, "Ab");
  // A null handler removes the listener by clearing its name; the entry stays as a free slot. C
  // then takes that slot, so it is told before B although it was registered later.
  mv->REGISTERNOTIFICATION("A", nullptr);
  EXPECT_TRUE(mv->Notifications[0].Name.empty());
  mv->REGISTERNOTIFICATION("C", [&](TObject*) { told += "c"; });
  ASSERT_EQ(mv->Notifications.size(), 2u);
  EXPECT_EQ(mv->Notifications[0].Name, "C");
  told.clear();
  mv->NOTIFYEVERYONE();
  EXPECT_EQ(told, "cb");
}

TEST_F(MasterVolume, AListenerMayRegisterOthersWhileBeingTold) {
  TMasterVolume* mv = Make();
  std::string told;
  mv->REGISTERNOTIFICATION("A", [&](TObject*) {
    told += "a";
    // The list grows from 1 to 21 entries while it is being walked, and A then clears its own
    // entry while its handler is still running. The walk must therefore not depend on references
    // into the list, nor on its new length.
    for (int i = 0; i < 20; ++i)
      mv->REGISTERNOTIFICATION("N" + std::to_string(i), [&](TObject*) { told += "n"; });
    mv->REGISTERNOTIFICATION("A", nullptr);
  });
  mv->NOTIFYEVERYONE();
  EXPECT_EQ(told, "a");  // the new ones wait for the next time
  mv->NOTIFYEVERYONE();
  EXPECT_EQ(told, "a" + std::string(20, 'n'));
}

TEST_F(MasterVolume, AFailingListenerIsLoggedOncePerRun) {
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  TMasterVolume* mv = Make();
  int others = 0;
  mv->REGISTERNOTIFICATION("X", [](TObject*) { throw std::runtime_error("broken"); });
  mv->REGISTERNOTIFICATION("Y", [&](TObject*) { ++others; });
  // Both calls change the volume, from 65 to 10 and then to 20, so the listeners are told twice. Y
  // is counted both times because the exception from X is caught for each listener separately.
  mv->SETVOL100(10);
  mv->SETVOL100(20);
  delete DebugMonitor;
  EXPECT_EQ(others, 2);
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("ERROR: Master volume notification crashed by X"), std::string::npos) << log;
}

TEST_F(MasterVolume, TheGlyphShowsTheVolumeInFiveSteps) {
  TPanel tall(&form);
  tall.SetParent(&form);
  tall.SetBounds(0, 100, 400, 106);  // a button of 106 x 100: a square of 96
  TMasterVolume* mv = Make(&tall);
  ASSERT_EQ(mv->BoundsRect(), (TRect{292, 2, 398, 102}));
  struct Case {
    int32_t volume, glyph;
  };
  // The values sit on both sides of the limits: 0 has a glyph of its own, then the steps change at
  // 10, 40 and 70.
  const std::vector<Case> cases = {{0, 16},  {5, 12},  {10, 13}, {39, 13},
                                   {40, 14}, {69, 14}, {70, 15}, {100, 15}};
  for (const Case& k : cases) {
    mv->SETVOL100(k.volume);
    const QImage img = Picture(*mv);
    // The 96 pixel glyph is centred in the 106 pixel width, (106 - 96) / 2 = 5, and so fills
    // columns 5 to 100 unscaled. Glyph g has g + 1 bars: volume 40 shows glyph 14 and 15 bars.
    EXPECT_EQ(CountBars(img, 50, 5, 101), k.glyph + 1) << k.volume;
    EXPECT_EQ(img.pixel(1, 50), qRgb(255, 255, 255));  // CLTHEMEBG, no border while up
  }
  delete button;  // before its owner goes
  button = nullptr;
}

TEST_F(MasterVolume, WithoutItsImageListTheButtonShowsNoGlyphAndSaysSo) {
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  TMasterVolume* mv = Make();
  mv->ImageList = nullptr;
  const QImage img = Picture(*mv);
  // Painted a second time to show that the error is logged once and not with each paint.
  Picture(*mv);
  delete DebugMonitor;
  EXPECT_EQ(CountBars(img, 15, 0, img.width()), 0);
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("ERROR: Master volume: no image list \"png_128\""), std::string::npos) << log;
}

TEST_F(MasterVolume, ThePressPopsUpTheBarBesideTheButton) {
  TMasterVolume* mv = Make();
  Click(*mv, 5, 5);
  EXPECT_TRUE(mv->Down);
  TCvnVolumeBar* bar = mv->VolumeBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Owner(), mv);
  EXPECT_EQ(bar->Parent(), &form);
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(bar->MarginX, 4);
  EXPECT_EQ(bar->BarHeight, 22);
  EXPECT_EQ(bar->BarRect, (TRect{4, 4, 204, 26}));
  // The track of 200 pixels with a margin of 4 at each end makes the bar 208 wide, so it starts at
  // 362 - 208 = 154. Its height, 4 + 22 + 4 = 30, equals the button's.
  EXPECT_EQ(bar->BoundsRect(), (TRect{154, 2, 362, 32}));  // its right edge on the button
  EXPECT_EQ(bar->LastUse, 1000u);
  // Pressed while down: the button pops up and the bar goes.
  const QImage down = Picture(*mv);
  EXPECT_EQ(down.pixel(35, 0), Rgb(mv->MYBORDERCOLOR()));  // the border, right side closed
  EXPECT_EQ(down.pixel(35, 29), Rgb(mv->MYBORDERCOLOR()));
  EXPECT_EQ(down.pixel(0, 10), Rgb(mv->VOLBARBG()));  // left side open
  Click(*mv, 5, 5);
  EXPECT_FALSE(mv->Down);
  // The bar is only hidden, not deleted, so the pointer taken above may still be used.
  EXPECT_FALSE(bar->Visible());
}

TEST_F(MasterVolume, TheBarSetsTheVolumeByPressAndDrag) {
  TMasterVolume* mv = Make();
  Click(*mv, 5, 5);
  TCvnVolumeBar* bar = mv->VolumeBar;
  ASSERT_NE(bar, nullptr);
  const int left = bar->BarRect.Left;
  // Within the margins beside the track a press still counts and is limited to the nearer end: 3
  // pixels before it gives 0, 4 past it gives 100.
  Click(*bar, left - 3, 10);
  EXPECT_EQ(mv->GETVOL100(), 0);
  Click(*bar, left + 204, 10);
  EXPECT_EQ(mv->GETVOL100(), 100);
  // Above the track a press is ignored; had it counted, the volume would now be 25.
  Click(*bar, left + 50, bar->MarginY - 1);  // above the track
  EXPECT_EQ(mv->GETVOL100(), 100);
  audio.sets.clear();
  QTest::mousePress(bar->Widget(), Qt::LeftButton, {}, QPoint(left + 50, 10));
  EXPECT_TRUE(bar->Dragging);
  QTest::mouseMove(bar->Widget(), QPoint(left + 100, 10));
  // Two pixels of the track make one step: 50 / 200 is 25 and 100 / 200 is 50. Each mouse event
  // sets the volume at once, without waiting for the release.
  EXPECT_EQ(audio.sets, (std::vector<int32_t>{25, 50}));
  EXPECT_EQ(bar->HoverX, left + 100);
  QTest::mouseMove(bar->Widget(), QPoint(left + 350, 10));  // past the end, still dragging
  EXPECT_EQ(mv->GETVOL100(), 100);
  // The volume follows a drag past the end, but the marker does not: -100 stands for no marker.
  EXPECT_EQ(bar->HoverX, -100);
  QTest::mouseMove(bar->Widget(), QPoint(left + 100, 10));
  QTest::mouseRelease(bar->Widget(), Qt::LeftButton, {}, QPoint(left + 100, 10));
  EXPECT_FALSE(bar->Dragging);
  EXPECT_EQ(mv->GETVOL100(), 50);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(*bar), "tests/ui/golden/volumebar_50.png",
                                     cvntest::kTextTolerance));
  // A leave with the pointer still over the bar changes nothing; one
  // outside removes the marker and keeps the volume.
  pointer.Over(*bar, {20, 10});
  // The same event is sent twice, and only the pointer's place differs. The bar thus goes by the
  // cursor position and not by the event alone; the marker stays at the last move, not at the
  // pointer's 20.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(bar->Widget(), &leave);
  EXPECT_EQ(bar->HoverX, left + 100);
  pointer.Away();
  QCoreApplication::sendEvent(bar->Widget(), &leave);
  EXPECT_EQ(bar->HoverX, -100);
  EXPECT_EQ(mv->GETVOL100(), 50);
}

TEST_F(MasterVolume, TheBarHidesTenSecondsAfterItsLastUse) {
  TMasterVolume* mv = Make();
  mv->TICK();  // before a bar exists: nothing
  clock = 1000;
  Click(*mv, 5, 5);
  TCvnVolumeBar* bar = mv->VolumeBar;
  ASSERT_NE(bar, nullptr);
  // The last tick comes at 11000, exactly 10000 after the click at 1000, and the bar still shows:
  // it hides only when more than ten seconds have passed, here at 12000.
  for (clock = 2000; clock <= 11000; clock += 1000) mv->TICK();
  EXPECT_TRUE(bar->Visible());
  EXPECT_TRUE(mv->Down);
  clock = 12000;
  mv->TICK();
  EXPECT_FALSE(bar->Visible());
  EXPECT_FALSE(mv->Down);
  EXPECT_EQ(bar->LastUse, 0u);

  // The clock may be set back because hiding has cleared LastUse and the new click sets it again.
  clock = 1000;
  Click(*mv, 5, 5);
  clock = 5000;
  // A mere move over the bar counts as use and restarts the wait at 5000, so the tick at 15000
  // leaves it visible and the one at 16000 hides it.
  bar->MouseMove(0, 30, 10);
  for (clock = 6000; clock <= 15000; clock += 1000) mv->TICK();
  EXPECT_TRUE(bar->Visible());
  clock = 16000;
  mv->TICK();
  EXPECT_FALSE(bar->Visible());
  EXPECT_FALSE(mv->Down);
}
