// The empty pages of the courses without content: each tab makes its page
// once, empty and under the course's title, and closing the tab frees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "home/cvn_cqb.h"
#include "home/cvn_fjz.h"
#include "home/cvn_qdw.h"
#include "home/cvn_vkj.h"
#include "home/cvn_wqn.h"
#include "home/cvn_ywq.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "tests/shell/admin_fixture.h"

namespace hometest {
namespace {

// Checks creation and release of the six course modules by watching the global FRAMES list, whose
// size shows whether a page was made, reused or freed. SetUp registers the classes before a test
// starts the application, so they are known when stored tabs are restored. StartWithTabs then
// writes the user's tab list and starts, after which the tests work through admin's tab calls.
class CoursePages : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    REGISTERCVNVKJ();
    REGISTERCVNWQN();
    REGISTERCVNCQB();
    REGISTERCVNYWQ();
    REGISTERCVNFJZ();
    REGISTERCVNQDW();
  }
  // The tab list must be on disk before Start, which takes u7 as the active user and restores that
  // user's tabs.
  void StartWithTabs(const std::string& tabs) {
    WriteData("users/u7/user.cfg", "<user><tabs>" + tabs + "</tabs></user>");
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
  }
};

TEST_F(CoursePages, EachOpensOnceEmptyUnderItsTitleAndClosesCleanly) {
  StartWithTabs("<Home></Home>");
  const struct {
    const char* id;
    const char* cls;
    const char* title;
  } cases[] = {{"VKJ", "TCvnVKJ", "Dunvik"},   {"WQN", "TCvnWQN", "Sorvane"},
               {"CQB", "TCvnCQB", "Tollery"},  {"YWQ", "TCvnYWQ", "Marbeck"},
               {"FJZ", "TCvnFJZ", "Kelvane"},  {"QDW", "TCvnQDW", "Zorkett"}};
  for (const auto& c : cases) {
    const size_t pages = FRAMES.size();
    TCvnModule* page = admin->OPENTAB(c.id, true);
    ASSERT_NE(page, nullptr) << c.id;
    EXPECT_EQ(page->ClassName(), c.cls);
    EXPECT_EQ(FRAMES.size(), pages + 1) << c.id;
    EXPECT_EQ(admin->OPENTAB(c.id, true), page) << c.id;
    EXPECT_EQ(FRAMES.size(), pages + 1) << c.id;
    EXPECT_TRUE(page->Visible());
    EXPECT_EQ(page->ControlCount(), 0) << c.id;
    EXPECT_EQ(page->ADMIN(), nullptr);
    EXPECT_EQ(page->TABCAPTION(), c.title);

    // Home and the new page make two tabs, so the course sits at index 1; the ASSERT stops before
    // a wrong tab is closed.
    ASSERT_EQ(admin->GETOPENTABCOUNT(), 2);
    admin->CLOSETAB(1, true);
    Pump();
    EXPECT_EQ(admin->GETOPENTABCOUNT(), 1) << c.id;
    EXPECT_EQ(FRAMES.size(), pages) << c.id;
    // Only the pointer's value is compared, because the page may already be freed and must not be
    // dereferenced.
    EXPECT_EQ(std::find(FRAMES.begin(), FRAMES.end(), page), FRAMES.end());
  }
}

TEST_F(CoursePages, StoredTabsReopenTheirPages) {
  StartWithTabs("<Home></Home><QDW></QDW><VKJ></VKJ>");
  // Home holds index 0, so the stored order puts QDW at 1 and VKJ at 2.
  ASSERT_EQ(admin->GETOPENTABCOUNT(), 3);
  ASSERT_NE(admin->GETMODULE(1), nullptr);
  ASSERT_NE(admin->GETMODULE(2), nullptr);
  EXPECT_EQ(admin->GETMODULE(1)->ClassName(), "TCvnQDW");
  EXPECT_EQ(admin->GETMODULE(2)->ClassName(), "TCvnVKJ");
  EXPECT_FALSE(admin->GETMODULE(1)->Visible());
}

}  // namespace
}  // namespace hometest
