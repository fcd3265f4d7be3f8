// The ear-training administrator: its settings with defaults and clamps, the
// velocities, the deferred save, the synthesiser callbacks it lets through
// and its 100 ms timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "audio/appbassmidi.h"
#include "eartraining/et_clip_player.h"
#include "eartraining/zqkt_admin.h"
#include "eartraining/zqkt_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_timer.h"
#include "shell/cvn_modules.h"
#include "tests/support/fake_synth.h"
#include "tests/support/temp_dir.h"

namespace {

// The administrator with its file in the test's folder, counting saves and
// the commands that reach it.
class TTestZqktAdmin : public TzqktAdmin {
public:
  // File names are appended directly to the folder, so it must end with a separator.
  TTestZqktAdmin(TComponent* owner, std::string folder) : TzqktAdmin(owner), folder_(std::move(folder)) {}
  std::string DATAFILENAME(const std::string& kind) override {
    return folder_ + (kind == "sync" ? "zqktadmin.sync" : "zqktadmin.cfg");
  }
  using TzqktAdmin::ONCMD;
  bool ONCMD(const std::string& command) override {
    // The base class is not called: a command is noted and reported as handled, but not carried
    // out.
    commands.push_back(command);
    return true;
  }
  std::vector<std::string> commands;

private:
  std::string folder_;
};

// The page: records the update calls and its ticks.
class FakeZqktPage : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) override {
    updates.push_back({sender, code, value});
    return 0;
  }
  void TICK() override { ++ticks; }
  struct Update {
    TObject* Sender;
    int32_t Code;
    int64_t Value;
  };
  std::vector<Update> updates;
  int ticks = 0;
};

class ZqktAdminTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    // Manual timers and the test's clock are set up before the administrator is made, so its
    // timers move only when Advance is called.
    TTimer::SETMANUALMODE(true);
    SETTICKCOUNTSOURCE([this] { return Ms; });
    page = std::make_unique<FakeZqktPage>(nullptr);
  }
  void TearDown() override {
    // The administrator goes before the page that owns it. A test that frees it early must also
    // set the pointer to null, or it would be freed twice here.
    if (admin) admin->FREE();
    admin = nullptr;
    page.reset();
    CVNZQKT = nullptr;
    // The clock source captures the fixture, so it has to be removed before the fixture is
    // destroyed.
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
  }
  TTestZqktAdmin* Make() {
    // The page is the owner and the fixture keeps only a plain pointer. The file in the test's
    // folder supplies the stored values, so Write has to come first when a test needs some.
    admin = TAppAdmin::CREATE<TTestZqktAdmin>(page.get(), tmp.Path());
    return admin;
  }
  std::string File() const { return cvntest::ReadBytes(tmp.Path() + "zqktadmin.cfg"); }
  void Write(const std::string& body) {
    STRINGTOFILE("<app_data_local>" + body + "</app_data_local>", tmp.Path() + "zqktadmin.cfg");
  }
  // Moves the clock and the manual timers on.
  void Advance(int64_t ms) {
    // The clock moves before the timers in each step, so a timer that fires reads the time of its
    // own step. Times are rounded up to whole steps: 25 moves on by 30.
    for (int64_t step = 0; step < ms; step += 10) {
      Ms += 10;
      TTimer::ADVANCE(10);
    }
  }

  int64_t Ms = 100000;
  std::unique_ptr<FakeZqktPage> page;
  TTestZqktAdmin* admin = nullptr;
};

}  // namespace

TEST_F(ZqktAdminTest, FreshUserDefaults) {
  // No file has been written, so what follows are the built-in defaults.
  Make();
  EXPECT_EQ(ZQKTADMIN, admin);
  EXPECT_EQ(admin->GETACTIVEMODULE(), ZQKT_None);
  EXPECT_EQ(admin->GETVOLQ(), 65);
  EXPECT_EQ(admin->GETVOLA(), 65);
  EXPECT_EQ(admin->GETBALNOC(), 15);
  // The numbers fit a volume of 65 scaled to 127 and cut to 82. The chord then gets 85 percent
  // because of the balance of 15: 69.7, rounded to 70.
  EXPECT_EQ(admin->GETINT(1101), 82);
  EXPECT_EQ(admin->GETINT(1102), 70);
  EXPECT_EQ(admin->GETINT(1103), 0);
  EXPECT_FALSE(admin->START());
  EXPECT_FALSE(admin->STOP());
  EXPECT_FALSE(admin->ISPLAYING());
  EXPECT_EQ(admin->GETRESOLVECALC("anything"), "");
}

// Text that is not a number falls back to the default, while a number out of range is clamped:
// volumes to 0 to 100, the balance to -50 to 50. A positive balance lowers only the chord and a
// negative one only the note, so -50 at full volume halves 127 to 63.5, expected as 64. The module
// name is read in either case.
TEST_F(ZqktAdminTest, StoredValuesReadWithFallbacksAndClamps) {
  struct Case {
    const char* Body;
    TZqktModule Module;
    int32_t Q, A, B;
    int64_t Note, Chord;
  } cases[] = {
      {"<active_module>course</active_module>", ZQKT_Course, 65, 65, 15, 82, 70},
      {"<active_module>YesNo</active_module>", ZQKT_YesNo, 65, 65, 15, 82, 70},
      {"<active_module>NOC</active_module><vol_q>150</vol_q>", ZQKT_NOC, 100, 65, 15, 127, 108},
      {"<active_module></active_module><vol_q>100</vol_q><bal_noc>0</bal_noc>", ZQKT_None, 100, 65,
       0, 127, 127},
      {"<vol_q>100</vol_q><bal_noc>-50</bal_noc>", ZQKT_None, 100, 65, -50, 64, 127},
      {"<vol_q>x1</vol_q><vol_a>soft</vol_a><bal_noc>80</bal_noc>", ZQKT_None, 65, 65, 50, 82, 41},
      {"<vol_q>-3</vol_q><vol_a>101</vol_a><bal_noc>-99</bal_noc>", ZQKT_None, 0, 100, -50, 0, 0},
  };
  for (const Case& c : cases) {
    Write(c.Body);
    // Each case gets a new administrator, which reads the file just written.
    Make();
    EXPECT_EQ(admin->GETACTIVEMODULE(), c.Module) << c.Body;
    EXPECT_EQ(admin->GETVOLQ(), c.Q) << c.Body;
    EXPECT_EQ(admin->GETVOLA(), c.A) << c.Body;
    EXPECT_EQ(admin->GETBALNOC(), c.B) << c.Body;
    EXPECT_EQ(admin->GETINT(1101), c.Note) << c.Body;
    EXPECT_EQ(admin->GETINT(1102), c.Chord) << c.Body;
    admin->FREE();
    // Cleared in every round so that TearDown does not free the last one again.
    admin = nullptr;
  }
}

// The file is read straight after the setter, with no time passing, so this setting must not wait
// for the deferred save that the volumes use.
TEST_F(ZqktAdminTest, ActiveModuleIsOnDiskAtOnce) {
  Make();
  admin->SETACTIVEMODULE(ZQKT_Line);
  EXPECT_NE(File().find("<active_module>Line</active_module>"), std::string::npos) << File();
  admin->SETACTIVEMODULE(ZQKT_Course);
  EXPECT_NE(File().find("<active_module>Course</active_module>"), std::string::npos);
  EXPECT_EQ(admin->GETACTIVEMODULE(), ZQKT_Course);
}

TEST_F(ZqktAdminTest, ThreeVolumeChangesGiveOneSaveHalfASecondAfterTheFirst) {
  Make();
  // Writes the file once, so that there is a known content to compare with.
  admin->SETACTIVEMODULE(ZQKT_Line);
  const std::string before = File();
  int saves = 0;
  std::string last = before;
  // Counts changes of the file's content, not writes: saving the same bytes again would go
  // unnoticed.
  auto check = [&] {
    if (File() != last) {
      ++saves;
      last = File();
    }
  };
  admin->SETVOLQ(10);
  check();
  Advance(200);
  admin->SETVOLQ(20);
  check();
  Advance(200);
  admin->SETVOLQ(150);  // stored as given
  check();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(File(), before);
  // The changes came at 0, 200 and 400 ms. A save between 490 and 510 ms shows that later changes
  // do not restart the wait; otherwise it would come at about 900.
  Advance(90);  // 490 ms after the first change
  check();
  EXPECT_EQ(saves, 0);
  Advance(20);
  check();
  EXPECT_EQ(saves, 1);
  // The last value is the one saved, and it is saved unclamped. Only reading it back limits it to
  // 100, as the end of the test shows.
  EXPECT_NE(File().find("<vol_q>150</vol_q>"), std::string::npos) << File();
  Advance(1000);
  check();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(admin->GETVOLQ(), 100);
}

TEST_F(ZqktAdminTest, AnswerVolumeReachesTheSamplesAndBalanceTellsThePage) {
  // The player must exist before the volume is set, since the setter passes the new value on to
  // it.
  CREATECLIPPLAYER();
  ASSERT_NE(CLIPPLAYER, nullptr);
  Make();
  admin->SETVOLA(40);
  EXPECT_EQ(CLIPPLAYER->Volume, 40);
  // Drops earlier updates so that exactly one, from the balance, is expected.
  page->updates.clear();
  admin->SETBALNOC(-30);
  ASSERT_EQ(page->updates.size(), 1u);
  EXPECT_EQ(page->updates[0].Sender, admin);
  EXPECT_EQ(page->updates[0].Code, 2127);
  EXPECT_EQ(page->updates[0].Value, 1103);
  EXPECT_EQ(admin->GETBALNOC(), -30);
  FREECLIPPLAYER();
}

// A text passes when it contains the module's prefix, even in the middle, and is handed on whole:
// the leading letter of the last one is kept. Other texts, the empty one included, are dropped.
TEST_F(ZqktAdminTest, OnlyCallbacksWithModuleCommandsBecomeCommands) {
  Make();
  admin->ONSYNTH(nullptr, 0, 0, 0, "next_question=500");
  admin->ONSYNTH(nullptr, 0, 0, 0, "");
  admin->ONSYNTH(nullptr, 0, 0, 0, "question_playing=1");
  EXPECT_TRUE(admin->commands.empty());
  admin->ONSYNTH(nullptr, 0, 0, 0, "zqkt:x");
  admin->ONSYNTH(nullptr, 0, 0, 0, "a zqkt:x");
  EXPECT_EQ(admin->commands, (std::vector<std::string>{"zqkt:x", "a zqkt:x"}));
}

TEST_F(ZqktAdminTest, CourseTemplateAnswersTheCoursePageForEveryName) {
  Make();
  std::vector<std::string> a, b;
  admin->ONLOADHV("home", a);
  admin->ONLOADHV("", b);
  EXPECT_EQ(a, b);
  // Starts as true so that the check proves the call itself sets it to false.
  bool handled = true;
  admin->ONBACK(handled);
  EXPECT_FALSE(handled);
}

TEST_F(ZqktAdminTest, TimerPumpsTheSynthesiserAndTicksThePage) {
  cvntest::FakeSynth synth;
  std::vector<std::string> delivered;
  synth.Synth()->SETONCALLBACKS([&](const std::string& text, int64_t) {
    delivered.push_back(text);
    return true;
  });
  synth.Synth()->ADDCALLBACKS("due=1", 0);
  Make();
  admin->fSynth = synth.Synth();
  // The module's timer reaches the page through this global, so it must be set before time moves
  // on.
  CVNZQKT = page.get();
  const int before = page->ticks;
  // The callback timer of the synthesiser stays off: only the module's
  // timer delivers.
  if (synth.Synth()->CallbackTimer) synth.Synth()->CallbackTimer->SetEnabled(false);
  // One full period of the timer, hence one delivery and exactly one tick.
  Advance(100);
  EXPECT_EQ(delivered, (std::vector<std::string>{"due=1"}));
  EXPECT_EQ(page->ticks, before + 1);
  admin->FREE();  // before the synthesiser goes
  admin = nullptr;
}

TEST_F(ZqktAdminTest, DestroyStopsTheSynthesiserAndClearsTheGlobal) {
  cvntest::FakeSynth synth;
  Make();
  admin->fSynth = synth.Synth();
  // Set playing first, so that the check at the end shows that freeing the administrator stopped
  // it. The synthesiser is not owned by the administrator and can still be read afterwards.
  synth.Synth()->START(false, false, 0);
  admin->FREE();
  admin = nullptr;
  EXPECT_EQ(ZQKTADMIN, nullptr);
  EXPECT_FALSE(synth.Synth()->Playing);
}

TEST_F(ZqktAdminTest, InitMakesOneAdministratorForThePage) {
  TCvnModule owner(nullptr);
  INITZQKTADMIN(&owner);
  TzqktAdmin* first = ZQKTADMIN;
  ASSERT_NE(first, nullptr);
  // A second call must keep the existing administrator instead of replacing it.
  INITZQKTADMIN(&owner);
  EXPECT_EQ(ZQKTADMIN, first);
  // Freed by hand while its owner still exists. The fixture's own pointer stays null, so TearDown
  // leaves it alone.
  first->FREE();
  EXPECT_EQ(ZQKTADMIN, nullptr);
}

// Checks the course file in the source tree as plain text, without a parser, so the order of
// attributes matters.
TEST(ZqktCoursePages, NoTemplateDirectivesAndTheGuidePagesStayOutOfTheList) {
  const std::string text =
      cvntest::ReadBytes(std::string(CVN_SOURCE_DIR) + "/resources/pack/zqkt/zqkt_course.pxml");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("<calc"), std::string::npos);
  for (const char* page : {"info_line_trainer", "info_noc_trainer"}) {
    const size_t at = text.find(std::string("id=\"") + page + "\"");
    ASSERT_NE(at, std::string::npos) << page;
    // Only the rest of the tag after the id is searched, so the marking attribute must follow the
    // id within the same tag.
    EXPECT_NE(text.substr(at, text.find('>', at) - at).find("o=\"D\""), std::string::npos) << page;
  }
  // Only the two trainers that exist are spoken of.
  for (const char* other : {"Interval Trainer", "Scale Trainer", "The Chord Trainer"})
    EXPECT_EQ(text.find(other), std::string::npos) << other;
}
