// Creation, start, the log-in of the anonymous user, the options and the
// destruction of the central administrator.
#include <gtest/gtest.h>

#include <cmath>

#include "data/apphistory.h"
#include "data/appresources.h"
#include "foundation/appglobal.h"
#include "platform/gui/gui_application.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_cursor.h"
#include "shell/cvn_modules.h"
#include "ui/appcolors.h"
#include "shell/cvn_services.h"
#include "tests/shell/admin_fixture.h"

namespace shelltest {
namespace {

using AdminStart = AdminTest;

// The tests drive the central administrator from construction to destruction and compare three
// traces of it: the service calls recorded in "calls", the log lines, and the files left in the
// data folder. The first test opens the configuration and builds the administrator by hand. The
// others go through the fixture, where Create stops before the log-in and Start takes an optional
// configuration text. Files and services a test needs at log-in are therefore set up before Start,
// and services replaced later affect only the calls that follow.
TEST_F(AdminStart, FreshDataFolder) {
  // The configuration must be open before the administrator is built on it. release() hands the
  // raw pointer to the global, which DestructionOrder finds null again after Destroy.
  CVNINIT = TCvnDataLocal::OPEN(form).release();
  EXPECT_EQ(ReadData("config.xml"), "<config></config>");
  admin = new TCvnAdmin(form);
  // The constructor sets the global itself, so it is already valid before START runs.
  EXPECT_EQ(CVNADMIN, admin);
  admin->START();
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_EQ(admin->GETLANG3(), "eng");
  EXPECT_EQ(admin->CLIENTID(), "0");
  EXPECT_FALSE(admin->REGISTERED());
  for (const char* entry : {"user.cfg", "user.sync"})
    EXPECT_TRUE(FILEEXISTS_W(data + "users/unreg/" + entry)) << entry;
  for (const char* entry : {"courses", "drills"})
    EXPECT_TRUE(DIREXISTS_W(data + "users/unreg/" + entry)) << entry;

  // Find gives the position of a log line, searching from the second argument on. All later
  // searches start at this log-in, so lines of an earlier phase cannot satisfy them, and comparing
  // positions proves the order.
  const int begin = log->Find("Login begin unreg");
  ASSERT_GE(begin, 0);
  EXPECT_GT(log->Find("Logout begin", begin), begin);
  EXPECT_GT(log->Find("LoadUserTabs begin", begin), begin);
  const int end = log->Find("Login end ", begin);
  EXPECT_GT(end, log->Find("LoadUserTabs end", begin));

  // The sound output is opened with the start-up settings on the default
  // device before the synthesiser is made from the pack's sound font.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "CreateApi");
  EXPECT_EQ(calls[1], "OpenSound 4,on,10,10000,20 -1");
  EXPECT_EQ(calls[2], "CreateSynth @");
  EXPECT_EQ(calls[3], "CreateInstruments");

  // The home tab opened and is the one shown.
  ASSERT_EQ(admin->GETOPENTABCOUNT(), 1);
  // An assertion rather than an expectation, because the next line dereferences the page.
  ASSERT_NE(admin->GETMODULE(0), nullptr);
  EXPECT_TRUE(admin->GETMODULE(0)->Visible());
  EXPECT_EQ(admin->CURRENTTAB(), admin->GETOPENTABS(0));
}

TEST_F(AdminStart, HooksOfTheLowerFolders) {
  // Asked before any administrator exists: the hook has to answer false instead of failing.
  EXPECT_FALSE(ISUSERREGISTERED());
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  EXPECT_TRUE(ISUSERREGISTERED());
  TAppHistory* history = TAppHistory::CREATE(admin, "kxv_profile", "p", 3);
  // rfind with start 0 can match only at the very beginning, so this is a prefix test; the rest of
  // the folder name stays open.
  EXPECT_EQ(history->DIR().rfind(data + "users/u7/history/", 0), 0u) << history->DIR();
  EXPECT_NE(platform::Application().OnDeactivate, nullptr);
  Destroy();
  EXPECT_FALSE(ISUSERREGISTERED());
  // A handler left in the application object could be called after its administrator is gone.
  EXPECT_EQ(platform::Application().OnDeactivate, nullptr);
}

TEST_F(AdminStart, CoursesFromTheCourseTextAndTrainers) {
  Start();
  ASSERT_EQ(admin->FUserCourses->Count(), 9);
  TCvnUserCourse* kxv = admin->FUserCourses->FINDCOURSE("KXV");
  ASSERT_NE(kxv, nullptr);
  EXPECT_EQ(kxv->GETTITLE(), "Pelmora");
  EXPECT_TRUE(kxv->GETCVN3());
  EXPECT_EQ(kxv->VAL("cvn2"), "1");
  TCvnUserCourse* wqn = admin->FUserCourses->FINDCOURSE("WQN");
  ASSERT_NE(wqn, nullptr);
  EXPECT_FALSE(wqn->GETCVN3());
  // The position is checked by node name, so a change in the order in which courses are gathered
  // shows up here.
  EXPECT_EQ(admin->FUserCourses->GETUSERCOURSE(0)->Name, "ZQKT");
  EXPECT_EQ(admin->FTrainers->Count(), 3);
  // The path in VAL descends from the node "WJN" to its child "title".
  EXPECT_EQ(admin->FTrainers->VAL("WJN > title"), "Raskell");
}

TEST_F(AdminStart, MissingServicesSkipTheirStepsWithOneWarning) {
  // The whole table is emptied before Start, because the start is what calls these services.
  CVNSERVICES = {};
  Start();
  const std::string text = log->Text();
  for (const char* service : {"CreateApi", "OpenSound", "CreateSynth", "CreateInstruments"})
    EXPECT_NE(text.find(std::string("WARNING: no service ") + service), std::string::npos)
        << service;
  // Without the service the pointer stays null, and the log-in of the anonymous user still
  // completes.
  EXPECT_EQ(admin->FApi, nullptr);
  EXPECT_EQ(admin->USERKN(), "unreg");
}

// The owned components go newest first: string system, synthesiser,
// drills, web API client, resource pack.
class Probe : public TComponent {
public:
  // Passing the owner on makes the probe die with it. The list is held by reference and must
  // outlive the probe.
  Probe(TComponent* owner, std::vector<std::string>& seen, std::string name)
      : TComponent(owner), seen_(seen), name_(std::move(name)) {}
  ~Probe() override {
    // The globals are read at the moment of destruction, one suffix for each that is still set.
    // "synth pack" thus means that the pack was alive while the strings and the configuration were
    // already gone.
    seen_.push_back(name_ + (THEAPPSTRINGS ? " strings" : "") + (RESOURCES ? " pack" : "") +
                    (CVNINIT ? " config" : ""));
  }

private:
  std::vector<std::string>& seen_;
  std::string name_;
};

TEST_F(AdminStart, DestructionOrder) {
  std::vector<std::string> seen;
  // Both creators are replaced before Start, so the probes take the places of the real components
  // in the owner's list.
  CVNSERVICES.CreateSynth = [&](TComponent* owner, const std::string&) {
    return new Probe(owner, seen, "synth");
  };
  CVNSERVICES.CreateApi = [&](TComponent* owner) { return new Probe(owner, seen, "api"); };
  CVNSERVICES.FreeInstruments = [&]() { seen.push_back(std::string("instruments") + (CVNINIT ? " config" : "")); };
  Start();
  EXPECT_NE(admin->FUserLocal, nullptr);
  Destroy();
  // The instruments are freed first, with no " config" suffix, so CVNINIT was null by then. The
  // synthesiser follows after the strings have gone, and the API client goes while the pack, which
  // is older, still exists.
  EXPECT_EQ(seen, (std::vector<std::string>{"instruments", "synth pack", "api pack"}));
  EXPECT_EQ(THEAPPSTRINGS, nullptr);
  EXPECT_EQ(RESOURCES, nullptr);
  EXPECT_EQ(CVNINIT, nullptr);
  EXPECT_EQ(CVNADMIN, nullptr);
  // "user.cfg" was saved on the way out.
  EXPECT_NE(ReadData("users/unreg/user.cfg").find("Home"), std::string::npos);
}

TEST_F(AdminStart, FontSize) {
  Create("<config><options><font_size>40</font_size></options></config>");
  // The expected size is measured with the program's own function, since it depends on the fonts
  // of the machine; nearbyint rounds it to a whole number.
  const int32_t measured = static_cast<int32_t>(std::nearbyint(ADJUSTEDFONTSIZE(48, "Arial", "Hg")));
  ASSERT_GE(measured, 7);
  // IBETWEEN bounds its middle argument: a measured 36 would give 32, a measured 20 stays 20.
  EXPECT_EQ(admin->FONTSIZE(), IBETWEEN(7, measured, 32));
  EXPECT_NE(ReadData("config.xml").find("<font_size>" + std::to_string(measured) + "</font_size>"),
            std::string::npos);

  // Messages posted during creation are dropped, so the list compared below holds only those of
  // the two APPLYFONT calls.
  form->Posted.clear();
  admin->APPLYFONT(50);
  EXPECT_NE(ReadData("config.xml").find("<font_size>32</font_size>"), std::string::npos);
  EXPECT_EQ(admin->FONTSIZE(), 32);
  // Zero keeps the current size; it is not raised to the lower bound of 7.
  admin->APPLYFONT(0);
  EXPECT_EQ(admin->FONTSIZE(), 32);
  Pump();
  EXPECT_EQ(form->Posted, (std::vector<std::pair<int64_t, int64_t>>{{313, 2}, {313, 2}}));
}

TEST_F(AdminStart, UniqueIdsEventTimesAndUnchangedUserId) {
  Start();
  admin->FUserLocal->SETCLIENTID("12");
  // An id is "c", the client id, "n" and a counter that grows with each call. The counter is saved
  // too, so after two calls the file holds 2 and a restart need not repeat an id.
  EXPECT_EQ(admin->FUserLocal->UNIQUEID(), "c12n1");
  EXPECT_EQ(admin->FUserLocal->UNIQUEID(), "c12n2");
  EXPECT_NE(ReadData("users/unreg/user.cfg").find("<unique_id>2</unique_id>"), std::string::npos);

  TDateTime when = 0;
  ASSERT_TRUE(TRYENCODEDATETIME(2026, 3, 4, 5, 6, 7, 0, when));
  // An event that was never recorded reads as 0.
  EXPECT_EQ(admin->GETEVENTTIME("sync"), 0);
  admin->SETEVENTTIME("sync", when);
  // The time for "sync" is kept under the name with "tab_" in front, below "event_time".
  ASSERT_NE(admin->FUserLocal->FINDNODE("event_time > tab_sync", false), nullptr);
  EXPECT_DOUBLE_EQ(admin->GETEVENTTIME("sync"), when);

  const std::string before = ReadData("config.xml");
  // This change exists only in memory. Setting the user id that is already active must not save
  // the file, otherwise the change would appear in the comparison below.
  CVNINIT->FOCN("options > unsaved")->SETVALUE("1");
  CVNINIT->SETUSERID("unreg");
  EXPECT_EQ(ReadData("config.xml"), before);
}

TEST_F(AdminStart, AffiliateCodeFromTheInstallerFile) {
  Start();
  // The installer file is found relative to the executable: from "inst/bin/cvn3" to
  // "inst/share/corvalen3/installer.cfg".
  SETEXEFILE(tmp.Path() + "inst/bin/cvn3");
  struct Case {
    const char* text;
    const char* code;
  };
  // The results are in lower case and without surrounding blanks: "Setup_X123.txt" gives "x123"
  // and " Ref9 " in the first element gives "ref9". The name with a dash instead of an underscore
  // yields no code.
  for (const Case& c : std::vector<Case>{{"C:\\Downloads\\Setup_X123.txt", "x123"},
                                         {"corvalen3_a77.dmg\n", "77"},
                                         {"corvalen3-123.dmg", ""},
                                         {"setup/", ""},
                                         {"<a> Ref9 </a><a>other</a>", "ref9"}}) {
    // The stored code takes precedence over the file, so it is removed before each case; otherwise
    // a case would get the code of an earlier one.
    CVNINIT->DELETEATTRIBUTE("a");
    tmp.Write("inst/share/corvalen3/installer.cfg", c.text);
    EXPECT_EQ(admin->GETAFFILIATEA(), c.code) << c.text;
  }
  // A code found is kept in "config.xml" and read from there.
  EXPECT_NE(ReadData("config.xml").find("a=\"ref9\""), std::string::npos);
  // The attribute is left in place this time, so the new file with "55" is not consulted.
  tmp.Write("inst/share/corvalen3/installer.cfg", "_a55.dmg");
  EXPECT_EQ(admin->GETAFFILIATEA(), "ref9");
}

TEST_F(AdminStart, LanguageAndTuning) {
  Start();
  admin->SETLANG3("deu");
  EXPECT_EQ(admin->GETLANG3(), "deu");
  // One call updates three places: the program option, the active user's node in the
  // configuration, and the user's "user.sync".
  EXPECT_EQ(CVNINIT->VAL("options > language"), "deu");
  EXPECT_EQ(CVNINIT->USER()->VAL("language"), "deu");
  EXPECT_NE(ReadData("users/unreg/user.sync").find("<language>deu</language>"), std::string::npos);

  std::vector<std::pair<int32_t, int32_t>> tuned;
  // Installed after Start, so a tuning applied during the start is not in the list.
  CVNSERVICES.SetTuning = [&](int32_t s, int32_t c) { tuned.emplace_back(s, c); };
  EXPECT_TRUE(admin->GETTUNINGCONCERTPITCH());
  admin->SETTUNINGSEMITONES(-2);
  admin->SETTUNINGCENT(15);
  admin->APPLYTUNING();
  // Concert pitch overrides the stored values without erasing them: the first APPLYTUNING sends 0
  // and 0, the second sends the -2 and 15 set earlier.
  admin->SETTUNINGCONCERTPITCH(false);
  admin->APPLYTUNING();
  EXPECT_EQ(tuned, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {-2, 15}}));
  EXPECT_NE(ReadData("users/unreg/user.cfg").find("<semitones>-2</semitones>"), std::string::npos);
}

// Adds nothing to its base; its dynamic type alone shows that a node came from the service.
class InstrumentList : public TXMLNode {};

TEST_F(AdminStart, UserSyncNodesAndColourScheme) {
  // Null for any other name leaves the node to the default creation, which the "tunings" check
  // below relies on.
  CVNSERVICES.InstrumentNode = [](const std::string& name) -> std::unique_ptr<TXMLNode> {
    if (name == "instruments") return TXMLNode::CREATE<InstrumentList>();
    return nullptr;
  };
  // "tunings" stands before "instruments" so that the sorting becomes visible, and "xx" is no
  // known scheme, which must read as black on white.
  WriteData("users/unreg/user.sync",
            "<user><tunings></tunings><options><color_scheme>xx</color_scheme></options>"
            "<instruments></instruments></user>");
  Start();
  TCvnUserDataSync* sync = admin->FUserSync.get();
  EXPECT_NE(dynamic_cast<InstrumentList*>(sync->INSTRUMENTS()), nullptr);
  EXPECT_EQ(sync->INSTRUMENTS()->Name, "instruments");
  EXPECT_EQ(sync->TUNINGS()->Name, "tunings");
  EXPECT_EQ(sync->Items(0)->Name, "instruments");  // sorted by name at log-in
  EXPECT_EQ(sync->GETCOLORSCHEME(), csBlackOnWhite);
  // Each step differs from the scheme before it. Black on white comes last because the file is
  // searched for its code "bw" afterwards.
  for (TColorScheme scheme : {csBlackOnGray, csBlackOnBeige, csWhiteOnBlack, csBeigeOnBlack,
                              csCustom, csBlackOnWhite}) {
    sync->SETCOLORSCHEME(scheme);
    EXPECT_EQ(sync->GETCOLORSCHEME(), scheme);
  }
  EXPECT_NE(ReadData("users/unreg/user.sync").find("<color_scheme>bw</color_scheme>"),
            std::string::npos);
}

TEST_F(AdminStart, ThemeAndCaptionOptions) {
  Start();
  CVNINIT->SETTHEME("dark");
  EXPECT_EQ(CVNINIT->GETTHEME(), "dark");
  CVNINIT->APPLYTHEME(true);
  EXPECT_TRUE(CLTHEMEDARK());
  ASSERT_NE(HOME, nullptr);
  // The page already open must have taken the new background, not just pages opened later.
  EXPECT_EQ(HOME->Color(), CLTHEMEBG);
  CVNINIT->SETTHEME("");
  CVNINIT->APPLYTHEME(false);
  EXPECT_FALSE(CLTHEMEDARK());
  EXPECT_FALSE(CVNINIT->GETDISTROINCAPTION());
  CVNINIT->SETDISTROINCAPTION(true);
  EXPECT_TRUE(CVNINIT->GETDISTROINCAPTION());
  EXPECT_NE(ReadData("config.xml").find("<distro_caption>1</distro_caption>"), std::string::npos);
}

TEST_F(AdminStart, BusyCounterAndHourglass) {
  Create();
  // BUSY adds its argument and returns the new total. Nested calls count 1, 2, 1, 0, and the
  // hourglass goes only at 0.
  EXPECT_EQ(admin->BUSY(1), 1);
  EXPECT_EQ(platform::ScreenCursor(), crHourGlass);
  EXPECT_EQ(admin->BUSY(1), 2);
  EXPECT_EQ(admin->BUSY(-1), 1);
  EXPECT_EQ(platform::ScreenCursor(), crHourGlass);
  EXPECT_TRUE(admin->ISBUSY());
  EXPECT_EQ(admin->BUSY(-1), 0);
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
  EXPECT_FALSE(admin->ISBUSY());
  // A step of 100 lifts the counter to where ISCLOSING answers true; the same amount is taken off
  // again below.
  admin->BUSY(100);
  EXPECT_TRUE(admin->ISCLOSING());
  admin->BUSY(-100);
  // The counter is never written.
  CVNINIT->SAVE("\t");
  // The explicit save just before ensures that the file reflects the current state, so the missing
  // text proves something.
  EXPECT_EQ(ReadData("config.xml").find("busy"), std::string::npos);
}

}  // namespace
}  // namespace shelltest
