// The synchronisation's progress page: its document source in each state
// (compared with goldens), the automatic return on a fake clock, the keys
// and the links.
#include "home/cvn_sync_progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QImage>

#include "data/appresources.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_timer.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "tests/home/golden_text.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/temp_dir.h"

namespace hometest {
namespace {

class SyncPage : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    Start();
    SETTICKCOUNTSOURCE([this] { return now; });
    SHOWSYNCPROGRESS(true);
    page = FR_SYNC_PROGRESS;
    ASSERT_NE(page, nullptr);
  }
  void TearDown() override {
    SHOWSYNCPROGRESS(false);
    SETTICKCOUNTSOURCE(nullptr);
    AdminTest::TearDown();
  }
  std::string Source() {
    std::vector<std::string> lines;
    page->ONLOADHV(lines);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
  void ExpectGolden(const std::string& name) { ExpectGoldenText(name, Source()); }
  int Returns() {
    Pump();
    int n = 0;
    for (auto [code, value] : form->Posted) n += code == 321;
    return n;
  }

  Tfr_sync_progress* page = nullptr;
  int64_t now = 1000;
};

TEST_F(SyncPage, RunningShowsTheWaitImageAndTheCounters) {
  page->INCREMENT("LocalFiles");
  page->INCREMENT("Updated");
  page->INCREMENT("LocalFiles");
  page->INCREMENT("Committed");
  ExpectGolden("sync_progress_running.html");
  EXPECT_FALSE(page->ONESCAPE());
  EXPECT_FALSE(page->ONENTER());
  EXPECT_EQ(page->Deadline, 0);
  EXPECT_EQ(Returns(), 0);
}

TEST_F(SyncPage, CompletedReturnsAfterTenSeconds) {
  page->INCREMENT("Unchanged");
  page->COMPLETE();
  ExpectGolden("sync_progress_completed.html");
  EXPECT_EQ(page->Deadline, 11000);
  now = 10999;
  page->TIMER1TIMER();
  EXPECT_EQ(Returns(), 0);
  now = 5000;
  page->INCREMENT("Reload");  // a rebuild keeps the deadline
  EXPECT_EQ(page->Deadline, 11000);
  // The page's own 100 ms timer returns once the deadline has come.
  TTimer::SETMANUALMODE(true);
  page->INCREMENT("Reload");  // enables the timer anew on the manual clock
  TTimer::ADVANCE(100);
  EXPECT_EQ(Returns(), 0);
  now = 11000;
  TTimer::ADVANCE(100);
  TTimer::SETMANUALMODE(false);
  EXPECT_EQ(Returns(), 1);
  EXPECT_EQ(page->Deadline, 0);
  EXPECT_EQ(page->Timer1->Interval(), 100u);
}

TEST_F(SyncPage, ErrorsComeFirstAsTextAndKeepThePageAMinute) {
  page->INCREMENT("Updated");
  page->ERROR("");
  EXPECT_FALSE(page->ERRORS());
  page->ERROR("Server error 2");
  page->ERROR(XMLENCODE_HTML("<b>x</b>"));
  page->COMPLETE();
  ExpectGolden("sync_progress_errors.html");
  EXPECT_EQ(page->Info()->Items(0)->Name, "Error");
  EXPECT_EQ(page->Deadline, now + 60000);
  EXPECT_TRUE(page->ONESCAPE());
  EXPECT_EQ(Returns(), 1);
}

TEST_F(SyncPage, TwelveCountsAndTheLinks) {
  for (int i = 0; i < 12; ++i) page->INCREMENT("NewFiles");
  EXPECT_NE(Source().find("<b>12</b>"), std::string::npos);
  EXPECT_EQ(page->GETFIELDCAPTION("Reload"), "Reload");
  EXPECT_EQ(page->GETFIELDCAPTION("NewFiles"), "New files received");
  page->COMPLETE();
  EXPECT_TRUE(page->DOCMD("cmd:end_sync"));
  EXPECT_EQ(Returns(), 1);
  EXPECT_TRUE(page->DOCMD("cmd:retry_sync"));
  Pump();
  EXPECT_EQ(form->Posted.back().first, 322);
  EXPECT_EQ(page->Deadline, 0);
  EXPECT_FALSE(page->DOCMD("cmd:other"));
  EXPECT_EQ(Source().find("retry_sync"), std::string::npos);
}

// The keys come through the central administrator's page walk, as the
// keyboard hooks hand them over: before completion they pass on, after it
// Escape, Return and Backspace each return.
TEST_F(SyncPage, KeysReachThePageThroughTheAdministrator) {
  form->Show();
  ASSERT_TRUE(page->ISSHOWING());
  for (uint16_t key : {27, 13, 8}) EXPECT_FALSE(admin->ONKEY(key, false)) << key;
  EXPECT_EQ(Returns(), 0);
  page->INCREMENT("Unchanged");
  page->COMPLETE();
  int returns = 0;
  for (uint16_t key : {27, 13, 8}) {
    page->STARTTIMER(false);
    EXPECT_TRUE(admin->ONKEY(key, false)) << key;
    EXPECT_EQ(Returns(), ++returns) << key;
  }
  // A key going up is not a return.
  page->STARTTIMER(false);
  EXPECT_FALSE(admin->ONKEY(27, true));
  EXPECT_EQ(Returns(), returns);
}

TEST_F(SyncPage, TheServicesShowAndFreeThePage) {
  INSTALLSYNCSERVICES();
  EXPECT_TRUE(CVNSERVICES.SyncProgressExists());
  EXPECT_TRUE(page->Visible());
  CVNSERVICES.ShowSyncProgress(false);
  Pump();
  EXPECT_FALSE(CVNSERVICES.SyncProgressExists());
  EXPECT_EQ(FR_SYNC_PROGRESS, nullptr);
}

TEST_F(SyncPage, BothPicturesDecodeFromThePack) {
  ASSERT_NE(RESOURCES, nullptr);
  for (const char* name : {"img/misc/cloud_64.png", "img/misc/wait64x64.gif"}) {
    const std::string bytes = RESOURCES->GETSTRINGA(name);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                   static_cast<int>(bytes.size())))
        << name;
    EXPECT_EQ(image.size(), QSize(64, 64)) << name;
    EXPECT_TRUE(image.hasAlphaChannel()) << name;
    // Transparent in the corner, drawn in the middle.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name;
  }
}

}  // namespace
}  // namespace hometest
