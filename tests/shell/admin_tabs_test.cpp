// Restoring, opening, showing and closing the user's tabs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "platform/gui/gui_screen.h"
#include "shell/appadmin.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "tests/shell/admin_fixture.h"

namespace shelltest {
namespace {

// Covers the life of the user's tabs, from the records in "user.cfg" to the pages opened for them.
// A record and its page are separate things: a page can fail or be closed while its record stays
// for the next log-in. StartWithTabs writes the records and then starts, TabIds reads the records
// back, and GETMODULE shows which of them have a page. The small classes here provide a page that
// fails to load and an administrator that counts broadcasts.
class ThrowingPage : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  void ONLOAD() override { throw std::runtime_error("page failed"); }
};

class TabsTest : public AdminTest {
protected:
  // User u7 is the stored active user; its "user.cfg" holds the tabs.
  void StartWithTabs(const std::string& tabs) {
    // Written before Start, because the log-in of u7 during the start reads this file.
    WriteData("users/u7/user.cfg", "<user><tabs>" + tabs + "</tabs></user>");
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
  }
  std::vector<std::string> TabIds() {
    std::vector<std::string> ids;
    // Lists records in their order, whether or not a page is open for them.
    for (int32_t i = 0; i < admin->GETOPENTABCOUNT(); ++i) ids.push_back(admin->GETOPENTABS(i)->Name);
    return ids;
  }
  int Count(const std::string& line) {
    int n = 0;
    // Only whole lines count; each equal line adds 1.
    for (const auto& l : log->Lines()) n += l == line;
    return n;
  }
};

TEST_F(TabsTest, StoredUserIsLoggedOutAndInAgain) {
  StartWithTabs("<Home></Home><KXV><TabCaption>Speed</TabCaption></KXV>");
  EXPECT_EQ(admin->USERKN(), "u7");
  EXPECT_TRUE(admin->REGISTERED());
  const int begin = log->Find("Login begin u7");
  ASSERT_GE(begin, 0);
  // The log-out is nested in the log-in: it begins after "Login begin" and ends before "Login
  // end".
  const int logoutEnd = log->Find("Logout end", begin);
  EXPECT_GT(log->Find("Logout begin", begin), begin);
  EXPECT_GT(log->Find("Login end ", begin), logoutEnd);
  EXPECT_EQ(CVNINIT->USER()->GETATTRIBUTE("remember"), "1");
  EXPECT_EQ(TabIds(), (std::vector<std::string>{"Home", "KXV"}));
  ASSERT_NE(admin->GETMODULE(1), nullptr);
  // The stored caption "Speed" loses against the title from the course list.
  EXPECT_EQ(admin->GETMODULE(1)->TABCAPTION(), "Pelmora");  // the course's title
  EXPECT_TRUE(admin->GETMODULE(0)->Visible());
  EXPECT_FALSE(admin->GETMODULE(1)->Visible());
}

TEST_F(TabsTest, HomeComesFirstAndOnce) {
  // "Home" is stored last and twice. It must move to position 0 and lose its duplicate, while KXV
  // and ZQKT keep their relative order.
  StartWithTabs("<KXV></KXV><ZQKT></ZQKT><Home><TabCaption>x</TabCaption></Home><Home></Home>");
  EXPECT_EQ(TabIds(), (std::vector<std::string>{"Home", "KXV", "ZQKT"}));
  EXPECT_EQ(Count("OpenTab begin Home"), 1);
  EXPECT_GE(log->Find("OpenTab#0 Home"), 0);
  // The record that remains carries no stored caption.
  EXPECT_EQ(admin->GETOPENTABS(0)->FINDNODE("TabCaption", false), nullptr);
  EXPECT_EQ(admin->GETMODULE(0), HOME);
}

TEST_F(TabsTest, DrillTabWithoutDrillLeavesAndOthersOpen) {
  StartWithTabs("<Home></Home><DRILL:gone></DRILL:gone><KXV></KXV>");
  EXPECT_EQ(TabIds(), (std::vector<std::string>{"Home", "KXV"}));
  EXPECT_NE(admin->GETMODULE(1), nullptr);
  // The record is removed from the saved file as well, so the next log-in does not try it again.
  EXPECT_EQ(ReadData("users/u7/user.cfg").find("DRILL"), std::string::npos);
}

TEST_F(TabsTest, FailingPageSkipsToTheNext) {
  // The class has to be registered before the start, which creates the pages.
  REGISTERMODULECLASS<ThrowingPage>("CQB");
  StartWithTabs("<Home></Home><CQB></CQB><KXV></KXV>");
  EXPECT_GE(log->Find("EXCEPTION: Exception in LoadUserTabs: CQB[/EX]"), 0);
  // The failed page keeps its record, so there are three records and KXV stays at index 2.
  ASSERT_EQ(admin->GETOPENTABCOUNT(), 3);
  EXPECT_NE(admin->GETMODULE(2), nullptr);
  // Both counters must be back at 0 in spite of the exception, or the program would go on looking
  // busy.
  EXPECT_EQ(admin->BUSY(0), 0);
  EXPECT_EQ(CVNLOADING(0), 0);
}

TEST_F(TabsTest, CloseUserTabsKeepsHome) {
  StartWithTabs("<Home></Home><KXV></KXV><ZQKT></ZQKT>");
  TCvnModule* home = admin->GETMODULE(0);
  std::vector<std::pair<int32_t, int64_t>> ui;
  // Stands in for the user interface and records each notification with its value; the answer is a
  // fixed 1.
  admin->FOnUpdateUI = [&](int32_t code, int64_t value, TObject*) {
    ui.emplace_back(code, value);
    return int64_t{1};
  };
  admin->CLOSEUSERTABS(false);
  // Closing goes from the highest index down to 1, so ZQKT at 2 comes before KXV at 1, and index 0
  // is left alone.
  const int from = log->Find("Close from 2 downto 1");
  ASSERT_GE(from, 0);
  const int zqkt = log->Find("CloseTab begin ZQKT Forget=False CloseUI=False", from);
  EXPECT_GT(log->Find("CloseTab begin KXV Forget=False CloseUI=False", from), zqkt);
  EXPECT_GT(zqkt, from);
  // One notification for each closed tab, with the tab's index as its value.
  EXPECT_EQ(ui, (std::vector<std::pair<int32_t, int64_t>>{{307, 2}, {307, 1}}));
  EXPECT_EQ(admin->GETMODULE(1), nullptr);
  EXPECT_EQ(admin->GETMODULE(2), nullptr);
  EXPECT_EQ(admin->GETMODULE(0), home);
  EXPECT_EQ(TabIds().size(), 3u);  // the records stay for the next login
}

TEST_F(TabsTest, OpenShowAndForget) {
  StartWithTabs("<Home></Home>");
  // With true the new page is shown at once, which hides Home and stores "WQN" as the active tab.
  TCvnModule* page = admin->OPENTAB("WQN", true);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->Visible());
  EXPECT_FALSE(HOME->Visible());
  EXPECT_GE(log->Find("hide: Home"), 0);
  EXPECT_EQ(admin->USERTABS()->GETATTRIBUTE("active"), "WQN");
  // Opening also records a time under the tab's id.
  EXPECT_GT(admin->GETEVENTTIME("WQN"), 0);
  EXPECT_EQ(admin->OPENTAB("WQN", false), page);  // the page that exists

  admin->SHOWMODULE(0);
  EXPECT_TRUE(HOME->Visible());
  EXPECT_FALSE(page->Visible());
  EXPECT_EQ(admin->USERTABS()->GETATTRIBUTE("active"), "Home");

  // With Forget set, the record goes together with the page, unlike in CLOSEUSERTABS(false).
  admin->CLOSETAB(1, true);
  EXPECT_EQ(TabIds(), (std::vector<std::string>{"Home"}));
  EXPECT_GE(log->Find("Forget (DeleteNode)"), 0);
  admin->CLOSETAB(0, true);  // the home record is never forgotten
  EXPECT_EQ(TabIds(), (std::vector<std::string>{"Home"}));
  EXPECT_FALSE(admin->GONEXTTAB(false));
}

// Counts how often a broadcast reaches it. The counter belongs to the test and must outlive the
// object.
class CountingAdmin : public TCvnAppAdmin {
public:
  CountingAdmin(TComponent* owner, int& count) : TCvnAppAdmin(owner), count_(count) {}
  void ONRELOADRESOURCES() override { ++count_; }

private:
  int& count_;
};

TEST_F(TabsTest, BroadcastsMovesAndTheDiagnostic) {
  StartWithTabs("<Home></Home><KXV></KXV>");
  int reloads = 0;
  // Owned by the page of KXV, which makes it the administrator that ADMIN() finds for that page.
  auto* moduleAdmin = new CountingAdmin(admin->GETMODULE(1), reloads);
  new CountingAdmin(moduleAdmin, reloads);  // inside an administrator: not walked
  admin->RELOADRESOURCES();
  // 1 and not 2: the walk reaches the administrator in the page but does not descend into it.
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(admin->GETMODULE(1)->ADMIN(), moduleAdmin);

  int64_t activeIndex = 1;
  std::vector<std::pair<int32_t, int64_t>> ui;
  // Code 312 is answered with the active index, which the test changes between calls; other codes
  // get 1.
  admin->FOnUpdateUI = [&](int32_t code, int64_t value, TObject*) {
    ui.emplace_back(code, value);
    return code == 312 ? activeIndex : int64_t{1};
  };
  // GOHOME asks for the active index first. At 1 it sends 305 with 0 and returns true; at 0 it
  // sends nothing more and returns false.
  EXPECT_TRUE(admin->GOHOME());
  activeIndex = 0;
  EXPECT_FALSE(admin->GOHOME());
  EXPECT_TRUE(admin->GONEXTTAB(true));
  EXPECT_EQ(ui, (std::vector<std::pair<int32_t, int64_t>>{{312, 0}, {305, 0}, {312, 0}, {315, -1}}));
  EXPECT_EQ(admin->TOOLBARWIDTH(), 384);  // 20 % of 1920

  std::string shown;
  // Keeps the dialog's text and answers it at once, so the test does not wait for a user.
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    shown = d.Text();
    return int32_t{mrOk};
  });
  admin->GETMODULE(0)->SetVisible(true);
  admin->SHOWSHOWING();
  // Removed again because the lambda writes to a local variable.
  platform::SetDialogAnswerer(nullptr);
  const std::string home = HOME->Name() + "[TCvnModule]";
  EXPECT_NE(shown.find(home), std::string::npos) << shown;
}

TEST_F(TabsTest, UserTranslationsOfAnAccountUser) {
  WriteData("users/u7/translations/translations_eng.sync",
            "<translations_eng><translations><s sha1=\"ab\" ok=\"3\">x</s></translations>"
            "</translations_eng>");
  StartWithTabs("<Home></Home>");
  ASSERT_NE(THEAPPSTRINGS, nullptr);
  EXPECT_NE(THEAPPSTRINGS->UserTranslations, nullptr);
  EXPECT_EQ(admin->FUserTranslations->TRANSLATIONSCOUNT(), 1);
  // Leaving the account must also clear the pointer in the global strings, or they would go on
  // using the translations of a user no longer logged in.
  admin->LOGIN(nullptr);
  EXPECT_EQ(THEAPPSTRINGS->UserTranslations, nullptr);
}

TEST_F(TabsTest, TabIdsThatUserCfgCannotKeepOpenNothing) {
  StartWithTabs("<Home></Home>");
  // The id becomes an element name in "user.cfg", so blanks, angle brackets and an empty id are
  // refused.
  for (const char* id : {"a b", "a<b", "x>y", "", "DRILL :x"}) {
    EXPECT_EQ(admin->OPENTAB(id, false), nullptr) << id;
  }
  EXPECT_EQ(TabIds(), (std::vector<std::string>{"Home"}));
  // Letters, digits, underscore, dot, colon and dash are all accepted in one id.
  EXPECT_NE(admin->OPENTAB("Mod_1.x:2-3", false), nullptr);
  EXPECT_EQ(TabIds().size(), 2u);
  // The saved file loads again with every tab.
  admin->FREEUSERXML();
  // Opened afresh from disk, so the check sees what was written and not the records in memory.
  auto cfg = TCvnUserDataLocal::OPEN(data + "users/u7/user.cfg");
  EXPECT_FALSE(cfg->LoadFailed);
  // Home and the tab just opened.
  EXPECT_EQ(cfg->FOCN("tabs")->Count(), 2);
}

}  // namespace
}  // namespace shelltest
