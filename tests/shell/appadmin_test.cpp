// The module administrator: its data files and their deferred save, options,
// ratings and the page-visit log, the timer and its actions, the command
// grammar with the forwarding to the page, and damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "shell/appadmin.h"
#include "shell/appnavigation.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

namespace {

// A module administrator whose files lie in a folder of the test.
class TzqktAdmin : public TAppAdmin {
public:
  // An empty folder is allowed and means an administrator without data files.
  TzqktAdmin(TComponent* owner, std::string folder) : TAppAdmin(owner), folder_(std::move(folder)) {}
  using TAppAdmin::ONCMD;
  std::string DATAFILENAME(const std::string& kind) override {
    if (folder_.empty()) return std::string();
    return folder_ + (kind == "sync" ? "zqktadmin.sync" : "zqktadmin.cfg");
  }
  // Notes the call before the base acts on it, so the list keeps the order of calls even if the
  // base calls UPDATEUI again.
  void UPDATEUI(int32_t code, int64_t value) override {
    ui.emplace_back(code, value);
    TAppAdmin::UPDATEUI(code, value);
  }
  void UPDATEOPTIONSPAGE() override { ++optionsPages; }
  // Records the commands that got as far as the numeric form, including those the base then
  // refuses. An override of one ONCMD hides the other, which is why the using declaration above is
  // needed.
  bool ONCMD(int32_t code, int64_t a, int64_t b) override {
    numeric.push_back(std::to_string(code) + "," + std::to_string(a) + "," + std::to_string(b));
    return TAppAdmin::ONCMD(code, a, b);
  }
  // Keeps the name and not the action itself, so nothing here depends on how long the action
  // lives.
  void TIMERACTIONDO(TTimerAction* action) override { done.push_back(action->Name); }
  // Looks at the timer before the base runs. When a test calls this without a timer,
  // detachedInTick stays false.
  void ONTIMER(TObject* sender) override {
    ++ticks;
    detachedInTick = fTimer && !fTimer->OnTimer;
    TAppAdmin::ONTIMER(sender);
  }
  // A null node is recorded as "nil", so a test could tell it from an empty document.
  void ONAPI(TXMLNode* node) override { api.push_back(node ? node->GETSOURCE() : "nil"); }

  std::vector<std::pair<int32_t, int64_t>> ui;
  int optionsPages = 0;
  std::vector<std::string> numeric;
  std::vector<std::string> done;
  std::vector<std::string> api;
  int ticks = 0;
  bool detachedInTick = false;

private:
  std::string folder_;
};

// A module page that asks its administrator first, as the pages do.
class FakePage : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  // Asks the administrator first, which is the way a command could run in circles: the
  // administrator forwards to the page and the page asks the administrator again. The guard is
  // noted before that second call.
  bool DOCMD(const std::string& command) override {
    TAppAdmin* admin = nullptr;
    for (int i = 0; i < ComponentCount() && !admin; ++i)
      admin = dynamic_cast<TAppAdmin*>(Components(i));
    commands.push_back(command);
    // -1 stands for no administrator among the components, a value the tests do not expect from
    // the guard itself.
    guards.push_back(admin ? admin->fForwardGuard : -1);
    if (admin) admin->ONCMD(command);
    return answer;
  }
  std::vector<std::string> commands;
  std::vector<int32_t> guards;
  bool answer = true;
};

// Time stands still unless a test moves clock, so deadlines can be checked to the millisecond
// without waiting.
class AppAdminTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = tmp.Sub("courses");
    log = std::make_unique<shelltest::TestLog>(tmp.Sub("logs"));
    SETTICKCOUNTSOURCE([this] { return clock; });
    // The repaint deadline is shared by all administrators and would carry over from the test
    // before.
    TAppAdmin::SETREPAINTDEADLINE(0);
    CVNSERVICES = {};
    owner = std::make_unique<TComponent>();
  }
  void TearDown() override {
    // Freed while the test clock is still in place, since freeing can write a pending save. The
    // tick source refers to this fixture and is removed afterwards.
    if (admin) admin->FREE();
    admin = nullptr;
    owner.reset();
    CVNSERVICES = {};
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
  }
  // A test that makes a second administrator has to free the first itself, since admin holds the
  // latest.
  TzqktAdmin* Make(TComponent* on = nullptr) {
    admin = TAppAdmin::CREATE<TzqktAdmin>(on ? on : owner.get(), folder);
    return admin;
  }
  std::string Cfg() const { return folder + "zqktadmin.cfg"; }
  std::string Sync() const { return folder + "zqktadmin.sync"; }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : log->Lines()) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

  cvntest::TempDir tmp;
  std::string folder;
  std::unique_ptr<shelltest::TestLog> log;
  int64_t clock = 1000000;
  std::unique_ptr<TComponent> owner;
  TzqktAdmin* admin = nullptr;
};

TEST_F(AppAdminTest, CreationRunsTheSubclassSteps) {
  Make();
  EXPECT_EQ(admin->fState, asIdle);
  // Creation reports to the interface once, with code 0 and value 0.
  EXPECT_EQ(admin->ui, (std::vector<std::pair<int32_t, int64_t>>{{0, 0}}));
  EXPECT_EQ(admin->fLastPage, "home");  // the default UPDATEUI loads "home"
  ASSERT_NE(admin->fData, nullptr);
  EXPECT_EQ(admin->fData->Name, "app_data_local");
  EXPECT_TRUE(admin->fData->AutoSave);
  EXPECT_EQ(admin->fData->FileName, Cfg());
  EXPECT_EQ(admin->fDataSync->Name, "app_data_sync");
  EXPECT_FALSE(admin->fDataSync->AutoSave);
  EXPECT_EQ(admin->fDataSync->FileName, Sync());
  EXPECT_EQ(admin->COURSEID(), "zqkt_course");
  EXPECT_EQ(admin->COURSECODE(), "ZQKT");
  // Any node of the file finds its administrator.
  EXPECT_EQ(appadmin::MYADMIN2(admin->GETDATA()->FOCN("a > b")), admin);
  auto loose = TXMLNode::CREATE("x");
  EXPECT_EQ(appadmin::MYADMIN2(loose.get()), nullptr);
}

TEST_F(AppAdminTest, OnlyAFrameOrAFormGetsTheResizeHook) {
  TPaintBox box;
  Make(&box);
  EXPECT_FALSE(box.OnResize);
  // Freed while the box still exists, and before admin is overwritten by the next Make.
  admin->FREE();
  TForm form;
  Make(&form);
  EXPECT_TRUE(form.OnResize);
  EXPECT_TRUE(form.OnCloseQuery);
  admin->FREE();
  admin = nullptr;
  // Handlers left behind on the form would call an administrator that is gone.
  EXPECT_FALSE(form.OnResize);  // taken away with the administrator
  EXPECT_FALSE(form.OnCloseQuery);
}

TEST_F(AppAdminTest, BurstOfChangesSavesTheSyncFileOnce) {
  Make();
  // The ten changes fall at 1000000, 1000100 and so on up to 1000900. The save is due 1300 after
  // the latest one, at 1002200, so earlier changes do not bring it forward.
  for (int i = 0; i < 10; ++i) {
    admin->OPTIONSETI("n", i);
    clock += 100;
  }
  clock -= 100;  // the time of the last change
  const int64_t last = clock;
  EXPECT_TRUE(FILEEXISTS_W(Cfg()));  // the local file saves itself
  // One millisecond before the deadline nothing may be written; at the deadline itself the file
  // has to be there.
  clock = last + 1299;
  admin->ONTIMER(nullptr);
  EXPECT_FALSE(FILEEXISTS_W(Sync()));
  clock = last + 1300;
  admin->ONTIMER(nullptr);
  EXPECT_TRUE(FILEEXISTS_W(Sync()));
  EXPECT_EQ(admin->fSaveDue, 0u);
  // With the file deleted, a second write would show as a new file, even long after the deadline.
  ASSERT_TRUE(DELETEFILE_W(Sync()));
  clock += 5000;
  admin->ONTIMER(nullptr);
  EXPECT_FALSE(FILEEXISTS_W(Sync()));  // written once
}

TEST_F(AppAdminTest, ForcedSaveWritesBothFiles) {
  Make();
  // Creation alone writes neither file. The forced save then writes both although nothing has
  // changed, and leaves no save pending.
  EXPECT_FALSE(FILEEXISTS_W(Cfg()));
  EXPECT_FALSE(FILEEXISTS_W(Sync()));
  admin->DATASAVE(true);
  EXPECT_TRUE(FILEEXISTS_W(Cfg()));
  EXPECT_TRUE(FILEEXISTS_W(Sync()));
  EXPECT_EQ(admin->fSaveDue, 0u);
}

TEST_F(AppAdminTest, ChangeJustBeforeTheEndReachesTheSyncFile) {
  Make();
  admin->GETDATASYNC()->FOCN("level")->SETVALUE("7");
  // Announces the change made directly on the node. 500 milliseconds later the save is not yet
  // due, so it is the freeing that has to write it.
  admin->WILLSAVE();
  clock += 500;
  admin->FREE();
  admin = nullptr;
  EXPECT_NE(FILETOSTRING(Sync()).find("<level>7</level>"), std::string::npos);
}

TEST_F(AppAdminTest, OptionToggle) {
  Make();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "1"}, {"1", "0"}, {"abc", "0"}, {"0", "1"}};
  for (const auto& [before, after] : cases) {
    // The empty case stands for an option that is not there, so the node is deleted and not set to
    // an empty text.
    if (before.empty())
      admin->DATAOPTIONS()->DELETENODE("t");
    else
      admin->OPTIONSETS("t", before);
    // A missing option and "0" become "1". Any other text counts as on, so "abc" becomes "0".
    admin->OPTIONTOGGLE("t");
    EXPECT_EQ(admin->OPTIONGETS("t"), after) << before;
  }
}

TEST_F(AppAdminTest, NamedOptionsAndTheirDefaults) {
  Make();
  EXPECT_EQ(admin->GETMETRONOME(), 60);
  admin->SETMETRONOME(90);
  EXPECT_EQ(admin->GETMETRONOME(), 90);
  // Text that is not a number must give the default of 60 and not 0.
  admin->OPTIONSETS("metronome", "fast");
  EXPECT_EQ(admin->GETMETRONOME(), 60);  // not a number: the default
  EXPECT_FALSE(admin->GETWANTSCREENON());
  admin->SETWANTSCREENON(true);
  EXPECT_TRUE(admin->GETWANTSCREENON());
  // The default counts as long as no instrument has been selected, and a selection then takes its
  // place.
  admin->fDefaultInstrument = "piano";
  EXPECT_EQ(admin->GETSELECTEDINSTRUMENT(), "piano");
  admin->SETSELECTEDINSTRUMENT("guitar");
  EXPECT_EQ(admin->GETSELECTEDINSTRUMENT(), "guitar");
  admin->TOGGLEMIDISYNC();
  EXPECT_EQ(admin->GETMIDISYNC(), 1);
  admin->TOGGLEMIDISYNC();
  EXPECT_EQ(admin->GETMIDISYNC(), 0);
}

TEST_F(AppAdminTest, PageVisitLog) {
  Make();
  for (int page : {5, 6, 5}) admin->LOGCOURSEPAGE(page);
  // Entries stay in the order of the first visit, each with its count: page 5 was seen twice and
  // page 6 once. book_pid holds the latest.
  EXPECT_EQ(admin->OPTIONGETS("book_log"), "P005=2,P006=1");
  EXPECT_EQ(admin->OPTIONGETS("book_pid"), "P005");
  admin->LOGCOURSEPAGE(5);
  EXPECT_EQ(admin->OPTIONGETS("book_log"), "P005=2,P006=1");  // the same page twice: once
}

TEST_F(AppAdminTest, MenuPathKeepsTheAnchorApart) {
  Make();
  EXPECT_EQ(admin->GETMENUPATH(), "");
  admin->SETMENUPATH("drills#top");
  TXMLNode* node = admin->DATAOPTIONS()->FINDCHILD("menu_path");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GETVALUE(), "drills");
  EXPECT_EQ(node->GETATTRIBUTE("pos"), "top");
  EXPECT_NE(admin->fSaveDue, 0u);
  // Cleared by hand, so that any save asked for by the next call would show.
  admin->fSaveDue = 0;
  // A path that begins with "~" is current but is not stored: the node keeps "drills" and no save
  // becomes due.
  admin->SETMENUPATH("~x");
  EXPECT_EQ(admin->GETMENUPATH(), "~x");
  EXPECT_EQ(node->GETVALUE(), "drills");
  EXPECT_EQ(admin->fSaveDue, 0u);
}

TEST_F(AppAdminTest, RatingsCarryTheirTime) {
  Make();
  EXPECT_EQ(admin->GETRATING("song"), 0);
  admin->SETRATING("song", 4);
  EXPECT_EQ(admin->GETRATING("song"), 4);
  const std::string utc = admin->RATINGNODE("song")->GETATTRIBUTE("utc");
  // A date of 10 characters, a space and a time of 8 make 19.
  ASSERT_EQ(utc.size(), 19u) << utc;
  EXPECT_EQ(utc[4], '-');
  EXPECT_EQ(utc[10], ' ');
  EXPECT_EQ(utc[13], ':');
}

TEST_F(AppAdminTest, StatesAndStop) {
  Make();
  // STOP tells whether there was something to stop, so it is false while idle and true after
  // playing.
  EXPECT_FALSE(admin->STOP());  // idle
  EXPECT_TRUE(admin->START());
  EXPECT_TRUE(admin->ISPLAYING());
  admin->PAUSE();
  EXPECT_EQ(admin->fState, asPaused);
  admin->RESUME();
  EXPECT_EQ(admin->fState, asPlaying);
  EXPECT_TRUE(admin->STOP());
  EXPECT_EQ(admin->fState, asStopped);
  // RESUME leads back from paused alone; after a stop it changes nothing.
  admin->RESUME();
  EXPECT_EQ(admin->fState, asStopped);
}

TEST_F(AppAdminTest, IdleTickTouchesOnlyTheDeadlineAndTheSave) {
  TForm form;
  auto* view = new TPaintBox(&form);
  Make(&form);
  admin->fGV = view;
  const int32_t before = view->Invalidations();
  // A save is pending but not due, so that the first tick could be caught touching it.
  admin->WILLSAVE();
  const uint64_t due = admin->fSaveDue;
  admin->ONTIMER(nullptr);
  // The first idle tick sets a deadline 5000 ahead and repaints nothing.
  EXPECT_EQ(TAppAdmin::REPAINTDEADLINE(), static_cast<uint64_t>(clock) + 5000);
  EXPECT_EQ(admin->fSaveDue, due);
  EXPECT_TRUE(admin->done.empty());
  EXPECT_EQ(view->Invalidations(), before);
  EXPECT_FALSE(FILEEXISTS_W(Sync()));
  // Past both deadlines, 5000 for the repaint and 1300 for the save. One tick then does both and
  // clears the repaint deadline.
  clock += 5001;
  admin->ONTIMER(nullptr);
  EXPECT_EQ(view->Invalidations(), before + 1);
  EXPECT_EQ(TAppAdmin::REPAINTDEADLINE(), 0u);
  EXPECT_TRUE(FILEEXISTS_W(Sync()));
  // The form is a local object and owns the administrator, so that is freed before the form goes.
  admin->FREE();
  admin = nullptr;
}

TEST_F(AppAdminTest, TimerActionsRunOnePerTickInDueOrder) {
  Make();
  auto action = [](const std::string& name, int64_t due) {
    auto a = TXMLNode::CREATE<TTimerAction>(name);
    // Tag holds the time from which the action may run.
    a->Tag = due;
    return a;
  };
  // Added out of order: "a" is the oldest and goes first, while "b" and "c" are due at the same
  // time and keep the order in which they were added.
  admin->TIMERACTIONADD(action("b", clock - 5));
  admin->TIMERACTIONADD(action("a", clock - 10));
  admin->TIMERACTIONADD(action("c", clock - 5));
  admin->TIMERACTIONADD(action("later", clock + 100));
  admin->ONTIMER(nullptr);
  EXPECT_EQ(admin->done, (std::vector<std::string>{"a"}));
  admin->ONTIMER(nullptr);
  admin->ONTIMER(nullptr);
  // The fourth tick finds nothing due, since "later" lies 100 ahead.
  admin->ONTIMER(nullptr);
  EXPECT_EQ(admin->done, (std::vector<std::string>{"a", "b", "c"}));
  // An action whose time is exactly now counts as due.
  clock += 100;
  admin->ONTIMER(nullptr);
  EXPECT_EQ(admin->done.back(), "later");
  admin->TIMERACTIONADD(action("x", 1));
  admin->TIMERACTIONADD(action("y", 2));
  // The function chooses what is removed, here "x", and the rest stays in the list.
  admin->TIMERACTIONSCLEAR([](TObject*, TTimerAction* a) { return a->Name == "x"; });
  ASSERT_EQ(admin->fTimerActions.size(), 1u);
  EXPECT_EQ(admin->fTimerActions[0]->Name, "y");
}

TEST_F(AppAdminTest, TimerDetachesItsHandlerWhileItRuns) {
  // In manual mode the timer moves by ADVANCE alone, so the number of ticks is exact: 100 gives
  // one and 200 more give three in all. Teardown switches it off again.
  TTimer::SETMANUALMODE(true);
  TForm form;
  Make(&form);
  admin->CREATETIMER(100);
  ASSERT_NE(admin->fTimer, nullptr);
  EXPECT_EQ(admin->fTimer->Owner(), &form);
  TTimer::ADVANCE(100);
  EXPECT_EQ(admin->ticks, 1);
  // The handler is off during the tick, so a slow tick cannot be entered a second time, and it is
  // back on afterwards.
  EXPECT_TRUE(admin->detachedInTick);
  EXPECT_TRUE(admin->fTimer->OnTimer);
  TTimer::ADVANCE(200);
  EXPECT_EQ(admin->ticks, 3);
  // The form owns the timer, so it outlives the administrator. Freeing has to take the handler
  // away, or the next tick would call a dead object.
  TTimer* timer = admin->fTimer;
  admin->FREE();
  admin = nullptr;
  EXPECT_FALSE(timer->OnTimer);
  TTimer::ADVANCE(100);  // nothing left to call
}

TEST_F(AppAdminTest, CommandsOfTheBase) {
  Make();
  EXPECT_FALSE(admin->ONCMD(""));
  // Spaces around the equals sign are dropped from both the name and the value.
  EXPECT_TRUE(admin->ONCMD("options:metronome = 72"));
  EXPECT_EQ(admin->OPTIONGETS("metronome"), "72");
  EXPECT_EQ(admin->optionsPages, 1);
  // Dots separate the levels of the path, and missing nodes are made on the way.
  EXPECT_TRUE(admin->ONCMD("data:a.b.c=5"));
  EXPECT_EQ(admin->GETDATA()->VAL("a > b > c"), "5");
  EXPECT_TRUE(admin->ONCMD("history:day1=ok"));
  EXPECT_EQ(admin->DATAHISTORY()->VAL("day1"), "ok");
  admin->ui.clear();
  // Code 8101 passes its two numbers on to UPDATEUI.
  EXPECT_TRUE(admin->ONCMD("cmd:8101=7,9"));
  EXPECT_EQ(admin->ui, (std::vector<std::pair<int32_t, int64_t>>{{7, 9}}));
  // An argument that is not given counts as 0, and a negative code is still a number. Both reach
  // the numeric form, which does not know them.
  EXPECT_FALSE(admin->ONCMD("cmd:12=3"));
  EXPECT_EQ(admin->numeric.back(), "12,3,0");
  EXPECT_FALSE(admin->ONCMD("cmd:-4"));
  EXPECT_EQ(admin->numeric.back(), "-4,0,0");
  const size_t numericCalls = admin->numeric.size();
  // These three are not numeric commands: a value that is no number, a word given a value it does
  // not take, and a lone minus. The numeric form must not see them.
  EXPECT_FALSE(admin->ONCMD("cmd:12=x"));
  EXPECT_FALSE(admin->ONCMD("cmd:start=1"));
  EXPECT_FALSE(admin->ONCMD("cmd:-=1"));
  EXPECT_EQ(admin->numeric.size(), numericCalls);
  EXPECT_TRUE(admin->ONCMD("cmd:start"));
  EXPECT_TRUE(admin->ISPLAYING());
  EXPECT_TRUE(admin->ONCMD("cmd:stop"));
  EXPECT_EQ(admin->fState, asStopped);
  // A rating name that begins with a digit and a value that is no number are both taken as
  // handled, yet store nothing.
  EXPECT_TRUE(admin->ONCMD("cmd:rating.1abc=4"));
  EXPECT_TRUE(admin->ONCMD("cmd:rating.song=x"));
  EXPECT_EQ(admin->RATINGS()->Count(), 0);
  EXPECT_TRUE(admin->ONCMD("cmd:rating.song=3"));
  EXPECT_EQ(admin->GETRATING("song"), 3);
  EXPECT_TRUE(admin->ONCMD("cmd:toggle_option=loop"));
  EXPECT_EQ(admin->OPTIONGETS("loop"), "1");
  // The option is stored under the part of the name before the dot.
  EXPECT_TRUE(admin->ONCMD("cmd:instr_handed.home=left"));
  EXPECT_EQ(admin->OPTIONGETS("instr_handed"), "left");
  EXPECT_FALSE(admin->ONCMD("kxv:anything=1"));
}

TEST_F(AppAdminTest, RefusedCommandsChangeNothing) {
  Make();
  // Saved once beforehand, so the bytes can be compared with a second save after the commands.
  admin->DATASAVE(true);
  const std::string before = FILETOSTRING(Cfg());
  // The first three hold numbers out of range, such as 3000000000, which is above the 32-bit limit
  // of 2147483647. The others have names with a space, an empty part, a ">" or a leading "~".
  const std::vector<std::string> refused = {
      "cmd:99999999999=1",     "cmd:1=99999999999999999999", "cmd:rating.x=3000000000",
      "data:a b=1",            "data:a..b=1",                "data:.a=1",
      "history:x>y=1",         "options:~temp=1",            "cmd:toggle_option=a b",
      "cmd:rating.a b=2"};
  for (const std::string& command : refused) {
    const int warnings = Count("WARNING: ");
    EXPECT_FALSE(admin->ONCMD(command)) << command;
    // One warning for each command: silence would hide the refusal, and two would mean it was
    // looked at twice.
    EXPECT_EQ(Count("WARNING: "), warnings + 1) << command;
  }
  EXPECT_EQ(admin->numeric.size(), 0u);
  EXPECT_EQ(admin->optionsPages, 0);
  admin->DATASAVE(true);
  EXPECT_EQ(FILETOSTRING(Cfg()), before);
  auto reread = TXmlFile::CREATEFROMFILE(Cfg(), false);
  EXPECT_FALSE(reread->LoadFailed);
}

TEST_F(AppAdminTest, ACommandNobodyTakesGoesToThePageOnce) {
  TForm form;
  platform::Application().SetMainForm(&form);
  auto* page = TCvnFrame::CREATE<FakePage>(&form);
  Make(page);
  // The administrator does not know "plain" and forwards it to the page, which asks the
  // administrator again. The raised guard, seen as 1000, stops a second forwarding, so the page
  // gets the command once and its answer is the result.
  EXPECT_TRUE(admin->ONCMD("plain"));
  EXPECT_EQ(page->commands, (std::vector<std::string>{"plain"}));
  EXPECT_EQ(page->guards, (std::vector<int32_t>{1000}));
  EXPECT_EQ(admin->fForwardGuard, 0);
  // The result of a forwarded command is the answer of the page, here false.
  page->answer = false;
  EXPECT_FALSE(admin->ONCMD("Hover@cvn:x"));
  EXPECT_EQ(page->commands.size(), 2u);
  // Once there is a navigation, the administrator handles its commands itself and the page hears
  // nothing of them.
  admin->CREATENAVIGATION();
  EXPECT_TRUE(admin->ONCMD("navigation:back"));
  EXPECT_EQ(page->commands.size(), 2u);
  admin = nullptr;  // the page frees it
  RELEASEFRAME(page);
  platform::Application().SetMainForm(nullptr);
}

TEST_F(AppAdminTest, LanguageSelection) {
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de,it", 0);
  Make();
  admin->SETMENUPATH("drills");
  admin->ui.clear();
  // Choosing a language reports code 3001 and loads the current menu page again in the new
  // language.
  EXPECT_TRUE(admin->ONCMD("languages:select=deu"));
  EXPECT_EQ(_S_LANGUAGE_GET(""), "deu");
  EXPECT_EQ(admin->ui, (std::vector<std::pair<int32_t, int64_t>>{{3001, 0}}));
  EXPECT_EQ(admin->fLastPage, "drills");
  admin->ui.clear();
  // A digit in front of the language code is taken off and passed on as the value, so "1ita"
  // selects ita and reports 1.
  EXPECT_TRUE(admin->ONCMD("languages:select=1ita"));
  EXPECT_EQ(admin->ui, (std::vector<std::pair<int32_t, int64_t>>{{3001, 1}}));
  EXPECT_TRUE(admin->ONCMD("options:ui_language=eng"));
  EXPECT_EQ(_S_LANGUAGE_GET(""), "eng");
  // This fixture does not take down the string table, so the test does it.
  delete THEAPPSTRINGS;
}

TEST_F(AppAdminTest, DamagedLocalFileIsCopiedAside) {
  const std::string damaged = "<app_data_local><options><a>1</a><b>";
  // Written before the administrator is made, because the file is read at creation.
  ASSERT_TRUE(STRINGTOFILE(damaged, Cfg()));
  Make();
  std::vector<std::string> copies;
  for (const std::string& line : log->Lines())
    if (line.starts_with("ERROR: Could not read")) copies.push_back(line);
  ASSERT_EQ(copies.size(), 1u) << log->Text();
  // The log line ends with the name of the copy, so everything from here on is that name, and the
  // folder is put in front.
  const size_t at = copies[0].find("zqktadmin.cfg.");
  ASSERT_NE(at, std::string::npos) << copies[0];
  const std::string copy = folder + copies[0].substr(at);
  EXPECT_TRUE(copy.ends_with(".damaged"));
  EXPECT_EQ(FILETOSTRING(copy), damaged);
  // The damaged bytes are in the copy, so the file may be written over. The option saves itself,
  // and the file reads back in order.
  admin->OPTIONSETS("c", "3");
  auto reread = TXmlFile::CREATEFROMFILE(Cfg(), false);
  EXPECT_FALSE(reread->LoadFailed);
  EXPECT_EQ(reread->VAL("options > c"), "3");
}

TEST_F(AppAdminTest, BrokenSyncFileIsCopiedAsideAndWrittenAgain) {
  const std::string broken = "<app_data_sync><x>";
  ASSERT_TRUE(STRINGTOFILE(broken, Sync()));
  Make();
  // What was read of the broken file is discarded: the administrator starts with an empty root
  // under its proper name.
  EXPECT_EQ(admin->fDataSync->Count(), 0);
  EXPECT_EQ(admin->fDataSync->Name, "app_data_sync");
  // Its bytes are kept aside, with one line naming the copy.
  const std::vector<std::string> copies = MAKEFILELIST(folder, "", "zqktadmin.sync.*.damaged", 0, 0);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(FILETOSTRING(copies[0]), broken);
  EXPECT_EQ(Count("ERROR: Could not read zqktadmin.sync, copied aside as "), 1) << log->Text();
  // From then on the file is written as usual.
  admin->fDataSync->FOCN("y")->SETVALUE("1");
  admin->DATASAVE(true);
  auto reread = TXmlFile::CREATEFROMFILE(Sync(), false);
  EXPECT_FALSE(reread->LoadFailed);
  EXPECT_EQ(reread->VAL("y"), "1");
  // A failed read must not leave the file barred from saving for the rest of the session.
  EXPECT_EQ(log->Text().find("Not saved, the file could not be read"), std::string::npos);
  EXPECT_TRUE(FILEEXISTS_W(Cfg()));
}

TEST_F(AppAdminTest, WithoutFileNamesNothingIsWritten) {
  // An empty folder gives empty file names. Options then live in memory alone, and even a forced
  // save writes nothing.
  admin = TAppAdmin::CREATE<TzqktAdmin>(owner.get(), std::string());
  admin->OPTIONSETS("a", "1");
  EXPECT_EQ(admin->OPTIONGETS("a"), "1");
  admin->DATASAVE(true);
  EXPECT_FALSE(FILEEXISTS_W(Cfg()));
  EXPECT_FALSE(FILEEXISTS_W(Sync()));
}

TEST_F(AppAdminTest, ApiAnswers) {
  Make();
  // An answer is passed on if its root is named api; this one is dropped.
  admin->ONHTTPRESULTDATA("<other/>");
  EXPECT_TRUE(admin->api.empty());
  admin->ONHTTPRESULTDATA("<api><r>1</r></api>");
  ASSERT_EQ(admin->api.size(), 1u);
  EXPECT_NE(admin->api[0].find("<r>1</r>"), std::string::npos);
  // A broken answer still reaches ONAPI, but without the part that was read, and the text is
  // logged.
  admin->ONHTTPRESULTDATA("<api><r>");
  ASSERT_EQ(admin->api.size(), 2u);
  EXPECT_EQ(admin->api[1].find("<r>"), std::string::npos);
  EXPECT_GE(log->Find("EXCEPTION: OnHttpResultData <api><r>[/EX]"), 0) << log->Text();
}

TEST_F(AppAdminTest, SoundFontProfileLoadsOrBinds) {
  Make();
  // Four cases: no name gives a bare profile, a new name is remembered without writing a file, an
  // existing file is loaded, and a name in a missing folder leaves the profile as it was.
  admin->CREATESFP("");
  ASSERT_NE(admin->fSFP, nullptr);
  EXPECT_EQ(admin->fSFP->Name, "sfp");
  EXPECT_TRUE(admin->fSFP->FileName.empty());
  admin->CREATESFP(folder + "new.sfp");
  EXPECT_EQ(admin->fSFP->FileName, folder + "new.sfp");
  EXPECT_FALSE(FILEEXISTS_W(folder + "new.sfp"));
  ASSERT_TRUE(STRINGTOFILE("<sfp><presets/></sfp>", folder + "old.sfp"));
  admin->CREATESFP(folder + "old.sfp");
  EXPECT_NE(admin->fSFP->FINDCHILD("presets"), nullptr);
  admin->CREATESFP(folder + "missing/none.sfp");
  EXPECT_EQ(admin->fSFP->FileName, folder + "old.sfp");
}

TEST_F(AppAdminTest, PaintBoxMouseAndMessages) {
  TForm form;
  auto* view = new TPaintBox(&form);
  Make(&form);
  admin->fGV = view;
  const int32_t before = view->Invalidations();
  // No painted views: no command, the graphic view repainted.
  EXPECT_EQ(admin->ONTOUCH(view, 3, 4, 1, ""), "");
  admin->ONMOUSEDOWN(view, mbLeft, 0, 3, 4);
  admin->ONMOUSEMOVE(view, 0, 5, 6);
  admin->ONMOUSEUP(view, mbLeft, 0, 5, 6);
  // One repaint for each of the four mouse calls, the touch included.
  EXPECT_EQ(view->Invalidations(), before + 4);
  std::string shown;
  // Stands in for the user, who would otherwise have to close the dialog. It is removed right
  // after the message.
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    shown = d.Text();
    return int32_t{mrOk};
  });
  admin->SHOWMESSAGE("Saved.");
  platform::SetDialogAnswerer(nullptr);
  EXPECT_EQ(shown, "Saved.");
  bool handled = false;
  admin->HVCLICK(nullptr, "cmd:start", handled);
  EXPECT_TRUE(handled);
  // The assignment resets the flag and passes the same variable on, so the true below comes from
  // this call. Even an unknown link counts as handled.
  admin->HVCLICK2(nullptr, "nothing", handled = false);
  EXPECT_TRUE(handled);
  admin->FREE();
  admin = nullptr;
}

// A list that takes "instruments:" commands.
class FakeInstruments : public IPlayableInstruments {
public:
  // The calls go into a list of the test, because the object itself is handed over to the
  // administrator.
  explicit FakeInstruments(std::vector<std::string>& calls) : calls_(calls) {}
  void LOADX(bool k, bool f, bool c) override {
    // The three flags are written as digits, so true, false, true reads 101.
    calls_.push_back(std::string("LOADX ") + (k ? "1" : "0") + (f ? "1" : "0") + (c ? "1" : "0"));
  }
  void SETDEFAULTID(const std::string& id) override { calls_.push_back("SETDEFAULTID " + id); }
  std::string GETSELECTEDID() override { return std::string(); }
  bool PROCESSCMD(const std::string& command) override {
    return command.starts_with("instruments:");
  }
  int32_t COUNT() override { return 0; }
  std::string NAME(int32_t) override { return std::string(); }
  std::string ID(int32_t) override { return std::string(); }

private:
  std::vector<std::string>& calls_;
};

TEST_F(AppAdminTest, PlayableInstrumentsComeFromTheService) {
  Make();
  // Without a service there is nothing to create, and "instruments:" commands find nobody to take
  // them.
  admin->LOADINSTRUMENTS(true, false, true, "piano");
  EXPECT_EQ(admin->fInstruments, nullptr);
  EXPECT_FALSE(admin->ONCMD("instruments:select=piano"));
  std::vector<std::string> calls;
  TAppAdmin* attached = nullptr;
  // The service is given the administrator it is to work for, and hands back an object that the
  // administrator then owns.
  CVNSERVICES.CreatePlayableInstruments = [&](TAppAdmin* a) {
    attached = a;
    return std::make_unique<FakeInstruments>(calls);
  };
  admin->LOADINSTRUMENTS(true, false, true, "piano");
  EXPECT_EQ(attached, admin);
  // The list is loaded before the default is set.
  EXPECT_EQ(calls, (std::vector<std::string>{"LOADX 101", "SETDEFAULTID piano"}));
  EXPECT_TRUE(admin->ONCMD("instruments:select=piano"));
}

}  // namespace
