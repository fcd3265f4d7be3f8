// Starting and ending a synchronisation, the web API brackets and the
// online-busy count, with the home folder's services faked.
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/apputils.h"
#include "shell/cvn_services.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/admin_fixture.h"

namespace shelltest {
namespace {

// Runs synchronisations with recording services, so that order and nesting can be read from
// "calls". SetUp starts the administrator with the anonymous user active and replaces the services
// afterwards. Tests that need an account log in "u7" themselves. The online count ties the cases
// together: it decides about the home menu and the tab strip, and it outlasts the transfer until
// ENDSYNC.
class AdminSync : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    // The language is given to the anonymous user only; the test with "u7" later finds it in that
    // user's synchronised options.
    Start("<config><users active=\"unreg\"><unreg><language>deu</language></unreg></users></config>");
    CVNSERVICES.ShowSyncProgress = [this](bool show) {
      // Recorded before the throw, so a failing call still shows up in the list.
      calls.push_back(std::string("ShowSyncProgress ") + (show ? "1" : "0"));
      if (failShow) throw std::runtime_error("no page");
    };
    CVNSERVICES.ApiClear = [this] { calls.push_back("ApiClear"); };
    CVNSERVICES.ApiUrl = [] { return std::string("https://api.corvalen.example/c/?q7api=1"); };
    // The nested DOSYNC must be refused. If it were accepted, this service would call itself again
    // and the recorded steps would repeat.
    CVNSERVICES.SyncDir = [this](const std::string& url, const std::string& id,
                                 const std::string& folder, const std::string& mask,
                                 const std::string& backup) {
      calls.push_back("SyncDir " + url + " " + id + " " + folder + " " + mask + " " + backup);
      admin->DOSYNC();  // a click while the worker runs
    };
    CVNSERVICES.SetHomeMenuEnabled = [this](bool on) {
      calls.push_back(std::string("HomeMenu ") + (on ? "1" : "0"));
    };
    // Drops what the start recorded, so each test begins with an empty list.
    calls.clear();
  }
  bool failShow = false;
};

TEST_F(AdminSync, TheAnonymousUserIsNeverSynchronised) {
  admin->DOSYNC();
  EXPECT_EQ(calls, std::vector<std::string>{});
  EXPECT_EQ(admin->FOnlineBusy, 0);
}

TEST_F(AdminSync, ASynchronisationRunsItsStepsInOrder) {
  // The test keeps ownership of the node and passes only the pointer, so the node lives until the
  // test ends.
  auto user = TXMLNode::CREATE("u7");
  ASSERT_TRUE(admin->LOGIN(user.get()));
  calls.clear();
  admin->DOSYNC();
  const std::string folder = admin->DIRUSER();
  // A single "SyncDir" shows that the nested call did nothing. The last menu entry is still 0
  // because the count ends at 1.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "HomeMenu 0", "ShowSyncProgress 1", "HomeMenu 0", "ApiClear",
                       "SyncDir https://api.corvalen.example/c/?q7api=1 u7 " + folder +
                           " *.sync " + folder + "sync_backup/",
                       "HomeMenu 0"}));
  EXPECT_EQ(admin->FUserSync->VAL("options > language"), "deu");
  EXPECT_NE(ReadData("users/u7/user.sync").find("deu"), std::string::npos);
  EXPECT_EQ(admin->FOnlineBusy, 1);  // the progress page keeps it up
  EXPECT_FALSE(admin->FApiBusy);
  // Adding 0 reads the busy counter without changing it.
  EXPECT_EQ(admin->BUSY(0), 0);

  calls.clear();
  // The page service now throws while the page is being closed. The error is logged, and the count
  // must still drop and the menu return, or the program would stay online for good.
  failShow = true;
  admin->ENDSYNC();
  EXPECT_EQ(calls, (std::vector<std::string>{"ShowSyncProgress 0", "HomeMenu 1"}));
  EXPECT_GE(log->Find("ERROR: EndSync 1"), 0);
  EXPECT_EQ(admin->FOnlineBusy, 0);
}

TEST_F(AdminSync, TheOnlineCountStopsAtZero) {
  // Lowering an idle count keeps it at 0 and returns false, yet the menu is still switched on.
  EXPECT_FALSE(admin->ONLINEBUSY(-1));
  EXPECT_EQ(admin->FOnlineBusy, 0);
  EXPECT_EQ(calls, std::vector<std::string>{"HomeMenu 1"});
  EXPECT_TRUE(admin->ONLINEBUSY(1));
  // The bracket raises the busy counter and the API flag; closing it returns the online count to
  // the 1 set before.
  admin->APIBEGIN();
  EXPECT_TRUE(admin->FApiBusy);
  EXPECT_EQ(admin->BUSY(0), 1);
  admin->APIEND();
  EXPECT_EQ(admin->BUSY(0), 0);
  EXPECT_EQ(admin->FOnlineBusy, 1);
}

TEST_F(AdminSync, TheStripIsDisabledAndStepsAsideForTheProgressPageWhileOnline) {
  TCvnTabs strip(form);
  strip.SETVISIBLE(true);
  // Captured by reference, so the loop can change the service's answer between rounds.
  bool pageExists = false;
  CVNSERVICES.SyncProgressExists = [&] { return pageExists; };
  struct Case {
    int32_t delta;
    bool page;
    bool enabled, visible;
  };
  // The count runs 1, 2, 1, 0, 0. The strip is hidden only while the count is above 0 and the page
  // exists.
  const Case cases[] = {
      {1, false, false, true},   // online, no progress page: shown but disabled
      {1, true, false, false},   // the page exists: the strip steps aside
      {-1, true, false, false},  // still online
      {-1, true, true, true},    // idle again: shown and enabled
      {-1, false, true, true},   // below 0 stays idle
  };
  for (const Case& c : cases) {
    // Set before ONLINEBUSY, since the strip is updated inside that call.
    pageExists = c.page;
    admin->ONLINEBUSY(c.delta);
    EXPECT_EQ(strip.Tabs()->Enabled(), c.enabled) << admin->FOnlineBusy;
    EXPECT_EQ(strip.Tabs()->Visible(), c.visible) << admin->FOnlineBusy;
  }
  // The lambda refers to a local variable and must not stay installed after the test.
  CVNSERVICES.SyncProgressExists = nullptr;
}

}  // namespace
}  // namespace shelltest
