// The module factory: one home page, registered page classes, plain pages
// for the other ids, none for drills; and the tab records' handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "tests/shell/admin_fixture.h"

namespace {

using shelltest::AdminTest;

// The factory makes the pages itself, so a test cannot hand them a list. FakeKxv writes through
// this pointer without a check: it must be set before a page of that class is made.
std::vector<std::string>* seen = nullptr;

class FakeKxv : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  void ONCREATE() override {
    TCvnModule::ONCREATE();
    seen->push_back("create");
  }
  void ONTHEME() override { seen->push_back("theme"); }
  void ONLANGUAGE() override { seen->push_back("language"); }
};

class FactoryTest : public AdminTest {
protected:
  // The user's file is written first because Start already logs in the active user u7 and opens
  // the tabs stored there.
  void StartWithTabs(const std::string& tabs) {
    WriteData("users/u7/user.cfg", "<user><tabs>" + tabs + "</tabs></user>");
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
  }
  void TearDown() override {
    // The vector lived in the test body and is gone by now, so the pointer is dropped before the
    // base class tears the shell down.
    seen = nullptr;
    AdminTest::TearDown();
  }
};

TEST_F(FactoryTest, OneHomePageLinkedToEachUsersRecord) {
  StartWithTabs("<Home></Home>");
  TCvnModule* home = HOME;
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->ClassName(), "TCvnModule");  // no home class registered
  EXPECT_EQ(admin->OPENTAB("Home", false), home);
  EXPECT_EQ(FINDORCREATEMODULE(admin->GETOPENTABS(0)), home);

  TXMLNode* user = CVNINIT->USER();
  admin->LOGOUT(false, true);
  EXPECT_EQ(HOME, home);  // the home page outlives its record
  EXPECT_EQ(home->GETTABINFO(), nullptr);
  // Logging in again links the surviving page to the new record of tab 0; no second home page is
  // made.
  ASSERT_TRUE(admin->LOGIN(user));
  EXPECT_EQ(HOME, home);
  EXPECT_EQ(home->GETTABINFO(), admin->GETOPENTABS(0));
  EXPECT_EQ(admin->GETMODULE(0), home);
}

TEST_F(FactoryTest, RegisteredClassGetsItsHooksInOrder) {
  std::vector<std::string> hooks;
  seen = &hooks;
  // Registration has to come before the start, which already creates the pages for the stored
  // tabs. A refused id such as "ABC" still gets a page, but one of the plain class.
  EXPECT_TRUE(REGISTERMODULECLASS<FakeKxv>("KXV"));
  EXPECT_FALSE(REGISTERMODULECLASS<FakeKxv>("ABC"));  // not a page class of the table
  StartWithTabs("<Home></Home><KXV></KXV><ABC><TabCaption>Abc</TabCaption></ABC>");
  ASSERT_NE(dynamic_cast<FakeKxv*>(admin->GETMODULE(1)), nullptr);
  EXPECT_EQ(hooks, (std::vector<std::string>{"create", "theme", "language"}));
  TCvnModule* plain = admin->GETMODULE(2);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->ClassName(), "TCvnModule");
  EXPECT_EQ(plain->TABCAPTION(), "Abc");
  EXPECT_GE(log->Find("FindOrCreateModule: create begin: ABC"), 0);
  EXPECT_GE(log->Find("FindOrCreateModule: create end: ABC"), 0);
}

TEST_F(FactoryTest, DrillRecordGetsNoPage) {
  StartWithTabs("<Home></Home>");
  auto drill = TXMLNode::CREATE<TTabInfo>("DRILL:x");
  EXPECT_EQ(FINDORCREATEMODULE(drill.get()), nullptr);
  CVNLOADING(-1);
  EXPECT_EQ(drill->MODULE(), nullptr);
}

TEST_F(FactoryTest, PageAfterStartUpRaisesTheLoadingCountOnce) {
  StartWithTabs("<Home></Home>");
  APPSTARTING(true);  // start-up is over
  ASSERT_EQ(CVNLOADING(0), 0);
  TTabInfo* tab = dynamic_cast<TTabInfo*>(admin->USERTABS()->FOCN("WQN"));
  ASSERT_NE(tab, nullptr);
  // Called directly, the factory leaves the loading count raised to 1 and the caller has to lower
  // it, as the test does below. OPENTAB pairs both steps itself, so the count is back at 0 after
  // it.
  TCvnModule* page = FINDORCREATEMODULE(tab);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(tab->MODULE(), page);
  EXPECT_EQ(CVNLOADING(0), 1);
  CVNLOADING(-1);
  EXPECT_EQ(admin->OPENTAB("YWQ", false)->GETTABINFO()->Name, "YWQ");
  EXPECT_EQ(CVNLOADING(0), 0);  // OPENTAB lowers it again
}

// A freed record's address may be given to a new one, so an address cannot prove that a link still
// holds. The page's link must therefore end with the old record, even if a new one with the same
// name lies in its place.
TEST(TabRecords, RecordMadeWhereAFreedOneLayIsNotTakenForIt) {
  auto owner = std::make_unique<TComponent>();
  TCvnModule* page = TCvnFrame::CREATE<TCvnModule>(owner.get());
  auto first = TXMLNode::CREATE<TTabInfo>("KXV");
  page->LINKTOTAB(first.get());
  const void* place = first.get();
  const uint64_t handle = first->Handle();
  first.reset();
  // Try until the allocator hands out the same place again.
  std::vector<std::unique_ptr<TTabInfo>> made;
  TTabInfo* same = nullptr;
  for (int i = 0; i < 64 && !same; ++i) {
    // The misses stay alive in the vector, so the allocator cannot offer the same wrong place
    // again.
    made.push_back(TXMLNode::CREATE<TTabInfo>("KXV"));
    if (made.back().get() == place) same = made.back().get();
  }
  // Getting the place back is up to the allocator, so this check is conditional; the ones below
  // hold either way.
  if (same) EXPECT_NE(same->Handle(), handle);
  EXPECT_FALSE(TABINFOOK(handle));
  EXPECT_EQ(page->GETTABINFO(), nullptr);
  EXPECT_EQ(FINDFRAME(made.front().get()), nullptr);
  delete page;
}

}  // namespace
