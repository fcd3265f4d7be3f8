// The main window: the installation check, the two start-up phases on the
// manual timer clock, the posted messages and the administrator's callback,
// the new-version bar, the caption and the close.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "data/appdistro.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/apputils_testing.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "platform/system/system_signature.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_homestandin.h"
#include "shell/cvn_housekeeping.h"
#include "shell/cvn_main.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_splash.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_update.h"
#include "tests/shell/admin_fixture.h"
#include "tests/shell/update_keys.h"
#include "tests/support/file_faults.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

class MainWindowTest : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    DIRLOGS = tmp.Sub("logs") + "/";
    TTimer::SETMANUALMODE(true);
    REGISTERHOMESTANDIN();
  }
  void TearDown() override {
    if (fm) {
      platform::Application().SetMainForm(form);
      delete fm;
      fm = nullptr;
    }
    TTimer::SETMANUALMODE(false);
    APPSTARTING(true);
    SETRUNNINGVERSIONSOURCE(nullptr);
    SETUPDATEPUBLICKEY("pinned");
    AdminTest::TearDown();
  }
  void Make() {
    fm = new Tfm_cvn();
    platform::Application().SetMainForm(fm);
  }
  // FormShow, then the ticks of 100 ms.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) TTimer::ADVANCE(100);
  }
  void StartUp() {
    Make();
    fm->FormShow(fm);
    Ticks(10);
    Pump();
  }
  std::string LogText() const { return cvntest::ReadBytes(DIRLOGS + "debug_logs.txt"); }

  Tfm_cvn* fm = nullptr;
};

TEST_F(MainWindowTest, StartsOnTheTenthTickWithTheHomeTab) {
  APPSTARTINGAGAINFORTESTS();
  Make();
  EXPECT_EQ(FM_CVN, fm);
  EXPECT_EQ(fm->FHV->Name(), "hv_home_noresize");
  EXPECT_NE(LogText().find("CVN3 started"), std::string::npos);
  fm->FormShow(fm);
  EXPECT_TRUE(fm->Timer1->Enabled());
  EXPECT_EQ(fm->Timer1->Tag, 100);
  EXPECT_FALSE(fm->FHV->Visible());
  EXPECT_TRUE(ISSPLASHING());
  Ticks(1);
  EXPECT_EQ(CVNADMIN, nullptr);
  Ticks(8);
  EXPECT_EQ(CVNADMIN, nullptr);
  EXPECT_EQ(fm->Timer1->Tag, 109);
  Ticks(1);
  ASSERT_NE(CVNADMIN, nullptr);
  EXPECT_FALSE(ISSPLASHING());
  EXPECT_FALSE(APPSTARTING(false));
  EXPECT_EQ(fm->Timer1->Interval(), 1000u);
  EXPECT_EQ(fm->Timer1->Tag, 0);
  ASSERT_NE(TABS, nullptr);
  EXPECT_TRUE(TABS->Tabs()->Visible());
  // The strip sits right below the menu bar.
  EXPECT_GT(fm->ClientTop(), 0);
  EXPECT_EQ(TABS->Tabs()->Top(), fm->ClientTop());
  ASSERT_NE(MASTERVOLUME, nullptr);
  EXPECT_EQ(MASTERVOLUME->GETGLYPHINDEX(gbsNormal), 12);
  // The home tab with the stand-in page.
  EXPECT_EQ(TABS->COUNT(), 1);
  EXPECT_EQ(TABS->GETINDEX(), 0);
  EXPECT_NE(dynamic_cast<TCvnHomeStandIn*>(HOME), nullptr);
  ASSERT_NE(HOME->FHV, nullptr);
  EXPECT_NE(HOME->FHV->DocumentSource().find("The home page is not part of this build yet."),
            std::string::npos);
  // 1551 switched the one-second tick on; a second INITCVN does nothing.
  EXPECT_TRUE(fm->Timer1->Enabled());
  TCvnAdmin* first = CVNADMIN;
  fm->INITCVN();
  EXPECT_EQ(CVNADMIN, first);
  EXPECT_EQ(TABS->COUNT(), 1);
}

// Before the string store starts, the installation page speaks the
// language of the settings: its heading, version, steps and links.
TEST_F(MainWindowTest, TheInstallationPageSpeaksTheSettingsLanguage) {
  WriteData("config.xml", "<config><options><language>jap</language></options></config>");
  SETEXEFILE(tmp.Sub("elsewhere/bin") + "/cvn3");
  Make();
  fm->FormShow(fm);
  const std::string page = fm->FHV->DocumentSource();
  for (const std::string& shown :
       {std::string("<h1>\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u304C\u5FC5\u8981\u3067\u3059</h1>"),
        "\u30D0\u30FC\u30B8\u30E7\u30F3 " + GETVERSIONSTR(""),
        std::string("<a href=closeme>\u9589\u3058\u308B</a>")})
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  for (const char* english :
       {"Installation Required", "Before you start", "CLOSE ME", "Run anyway", "Version "})
    EXPECT_EQ(page.find(english), std::string::npos) << english;
}

// The splash too: its version line, "Loading:" and the start's steps.
TEST_F(MainWindowTest, TheSplashSpeaksTheSettingsLanguage) {
  WriteData("config.xml", "<config><options><language>jap</language></options></config>");
  APPSTARTINGAGAINFORTESTS();
  Make();
  std::vector<std::string> drawn;
  platform::SetPaintedTextRecorderForTests([&](const std::string& text) { drawn.push_back(text); });
  // Shown as the program shows it: the splash paints over the window.
  fm->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fm->Widget()));
  ASSERT_TRUE(ISSPLASHING());
  THESPLASH()->Repaint();
  Ticks(10);
  Pump();
  platform::SetPaintedTextRecorderForTests(nullptr);
  const auto drew = [&](const std::string& text) {
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  };
  for (const std::string& text :
       {"\u30D0\u30FC\u30B8\u30E7\u30F3 " + GETVERSIONSTR(""),
        std::string("\u8AAD\u307F\u8FBC\u307F\u4E2D:"), std::string("CVN \u30A8\u30F3\u30B8\u30F3"),
        std::string("\u30B5\u30A6\u30F3\u30C9\u30A8\u30F3\u30B8\u30F3")})
    EXPECT_TRUE(drew(text)) << text;
  for (const char* english : {"Loading:", "CVN engine", "Sound engine"})
    EXPECT_FALSE(drew(english)) << english;
  EXPECT_GT(drawn.size(), 4u);
}

TEST_F(MainWindowTest, OutsideAnInstallationShowsTheInstallationPage) {
  SETEXEFILE(tmp.Sub("elsewhere/bin") + "/cvn3");
  Make();
  fm->FormShow(fm);
  EXPECT_FALSE(fm->Timer1->Enabled());
  EXPECT_TRUE(fm->FHV->Visible());
  EXPECT_FALSE(ISSPLASHING());
  const std::string page = fm->FHV->DocumentSource();
  EXPECT_NE(page.find("<h1>Installation Required</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>2. Then close this window and start CVN from your applications menu."),
            std::string::npos);
  // "runanyway" starts without asking again.
  bool handled = false;
  fm->HOTSPOTCLICK(fm->FHV, "runanyway", handled);
  EXPECT_TRUE(handled);
  Pump();
  EXPECT_TRUE(fm->Timer1->Enabled());
  EXPECT_EQ(fm->Timer1->Tag, 100);
  EXPECT_FALSE(fm->FHV->Visible());
  EXPECT_TRUE(ISSPLASHING());
  // "closeme" closes the window.
  bool closed = false;
  fm->OnCloseQuery = [&](TObject*, bool& canClose) {
    closed = true;
    canClose = false;
  };
  fm->HOTSPOTCLICK(fm->FHV, "closeme", handled);
  EXPECT_TRUE(closed);
}

TEST_F(MainWindowTest, TheInstalledPackMakesAnInstallation) {
  SETEXEFILE(tmp.Sub("elsewhere/bin") + "cvn3");
  tmp.Write("elsewhere/share/corvalen3/common.dbx", "pack");
  Make();
  fm->FormShow(fm);
  EXPECT_TRUE(fm->Timer1->Enabled());
  EXPECT_FALSE(fm->FHV->Visible());
}

TEST_F(MainWindowTest, KeyPreviewIsOn) {
  Make();
  EXPECT_TRUE(fm->KeyPreview());
}

TEST_F(MainWindowTest, DistributorTitleInTheCaption) {
  WriteData("app_distro.xml", "<distro date=\"45000\"><title>T</title></distro>");
  APPSTARTINGAGAINFORTESTS();
  Make();
  // While starting.
  EXPECT_EQ(fm->Caption(), "Corvalen 3 - T");
  // Afterwards only when the configuration asks for it.
  APPSTARTING(true);
  ASSERT_FALSE(APPSTARTING(false));
  fm->UPDATECAPTION();
  EXPECT_EQ(fm->Caption(), "Corvalen 3");
  CVNINIT->SETDISTROINCAPTION(true);
  fm->UPDATECAPTION();
  EXPECT_EQ(fm->Caption(), "Corvalen 3 - T");
  const int32_t writes = fm->CaptionWrites();
  fm->UPDATECAPTION();
  EXPECT_EQ(fm->CaptionWrites(), writes);
  CVNINIT->SETDISTROINCAPTION(false);
  fm->UPDATECAPTION();
  EXPECT_EQ(fm->Caption(), "Corvalen 3");
}

TEST_F(MainWindowTest, PostedMessages) {
  StartUp();
  ASSERT_NE(CVNADMIN, nullptr);
  // 313 with 2 applies on the third delivery, each a pass of the queue.
  const int32_t before = fm->FontApplies();
  platform::PostUserMessage(fm, 313, 2);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(fm->FontApplies(), before);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(fm->FontApplies(), before + 1);
  // A negative count applies at once.
  fm->LMUSER(313, -4);
  EXPECT_EQ(fm->FontApplies(), before + 2);
  // 1551: 0 stops the tick, 5 starts it.
  fm->LMUSER(1551, 0);
  EXPECT_FALSE(fm->Timer1->Enabled());
  fm->LMUSER(1551, 5);
  EXPECT_TRUE(fm->Timer1->Enabled());
  // 1103 with another argument, and unknown codes, do nothing.
  fm->LMUSER(1103, 7);
  fm->LMUSER(4711, 1);
  // 322 logs the retry.
  fm->LMUSER(322, 0);
  EXPECT_NE(LogText().find("Sync retry"), std::string::npos);
  // 330 runs FormShow(nil).
  fm->Timer1->SetEnabled(false);
  fm->LMUSER(330, 0);
  EXPECT_TRUE(fm->Timer1->Enabled());
  EXPECT_EQ(fm->Timer1->Tag, 100);
}

// 313 carries the user's size into the strip and the window's pages; the
// window's own view keeps its size.
TEST_F(MainWindowTest, FontSizeReachesTheStripAndThePages) {
  StartUp();
  ASSERT_NE(CVNADMIN, nullptr);
  ASSERT_NE(HOME, nullptr);
  CVNINIT->SETOPTIONI("font_size", 16);
  fm->LMUSER(313, 0);
  EXPECT_EQ(TABS->Tabs()->FontSize(), 16);
  EXPECT_EQ(HOME->FontSize(), 16);
  ASSERT_NE(HOME->FHV, nullptr);
  EXPECT_EQ(HOME->FHV->DefFontSize(), 16);
  EXPECT_EQ(fm->FHV->DefFontSize(), 12);
}

TEST_F(MainWindowTest, AdministratorCallback) {
  StartUp();
  ASSERT_NE(CVNADMIN, nullptr);
  CVNADMIN->OPENTAB("WQN", false);
  ASSERT_EQ(TABS->COUNT(), 2);
  EXPECT_EQ(fm->UPDATEUI(312, 0, nullptr), 0);
  fm->UPDATEUI(305, 1, nullptr);
  EXPECT_EQ(fm->UPDATEUI(312, 0, nullptr), 1);
  fm->Tag = -1;
  fm->UPDATEUI(315, 1, nullptr);
  EXPECT_EQ(TABS->GETINDEX(), 1);
  fm->Tag = 0;
  fm->UPDATEUI(315, 1, nullptr);
  EXPECT_EQ(TABS->GETINDEX(), 0);
  EXPECT_EQ(fm->UPDATEUI(999, 0, nullptr), 1);
}

TEST_F(MainWindowTest, NewVersionBar) {
  // A signed package of a newer version in the installer folder.
  shelltest::KeyPair key;
  SETRUNNINGVERSIONSOURCE([] { return std::string("3.0.10"); });
  SETUPDATEPUBLICKEY(key.PublicHex());
  DIRINSTALLER = tmp.Sub("data/installer");
  StartUp();  // its clean-up would purge a package written before
  ASSERT_NE(CVNADMIN, nullptr);
  const std::string name = "x_3.1.2.deb";
  const std::string package = tmp.Write("data/installer/" + name, std::string(CVNUPDATEMINSIZE, 'p'));
  tmp.Write("data/installer/" + name + ".sig",
            key.Sign("cvn3-update\n3.1.2\n" + name + "\n" + platform::Sha256HexOfFile(package) + "\n"));
  CVNSERVICES.ApiDownloadAddress = [] { return std::string("https://api.corvalen.example/d/"); };
  TXMLNode* record = CVNADMIN->OFFICIALVERSIONNODE();
  record->SETVALUE("3.1.2," + name);
  record->SETDATETIMESTAMP(NOW());
  fm->NOTIFYNEWVERSION();
  ASSERT_NE(fm->FBar, nullptr);
  EXPECT_TRUE(fm->FBar->Visible());
  EXPECT_EQ(TABS->Tabs()->Top(), fm->ClientTop() + 28);
  const std::string page = fm->FBar->DocumentSource();
  EXPECT_NE(page.find("CVN 3.1.2"), std::string::npos);
  bool handled = false;
  fm->HOTSPOTCLICK(fm->FBar, "cmd:dismiss_new_version", handled);
  EXPECT_FALSE(fm->FBar->Visible());
  fm->NOTIFYNEWVERSION();
  EXPECT_FALSE(fm->FBar->Visible());
  // The package gone: no newer version, no bar.
  ASSERT_TRUE(DELETEFILE_W(package));
  fm->NOTIFYNEWVERSION();
  EXPECT_EQ(fm->FBar, nullptr);
}

TEST_F(MainWindowTest, DismissWithoutABarDoesNothing) {
  Make();
  bool handled = false;
  fm->HOTSPOTCLICK(fm->FHV, "cmd:dismiss_new_version", handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(fm->FBar, nullptr);
}

TEST_F(MainWindowTest, CaptionWrittenOnlyWhenItDiffers) {
  Make();
  EXPECT_EQ(fm->Caption(), "Corvalen 3");
  const int32_t writes = fm->CaptionWrites();
  fm->UPDATECAPTION();
  fm->UPDATECAPTION();
  EXPECT_EQ(fm->CaptionWrites(), writes);
}

// The close ends the program's life (APPCLOSING stays set): in a child.
TEST_F(MainWindowTest, CloseSavesThePlacement) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartUp();
        fm->Show();
        fm->SetBounds(40, 50, 700, 500);
        fm->Close();
        const bool closing = APPCLOSING(false);
        const std::string config = ReadData("config.xml");
        const bool saved = config.find("main_form") != std::string::npos;
        _exit(closing && saved && THEMEDOBJECTS == nullptr && !fm->Visible() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A process that ends without the window's end (a library's exit): the
// housekeeping worker, idle and waiting for work, goes with it at once.
TEST_F(MainWindowTest, AnExitWhileTheHousekeepingWorkerWaitsEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Make();
        if (!WAITFORHOUSEKEEPING(20000)) _exit(2);
        // A process still there after 10 s is ended by the alarm.
        ::alarm(10);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Saves cut short by an earlier run left their temporary files: the start
// removes those of the saves' name form that are older than the start, in
// the data folder and every folder below it, and nothing else.
TEST_F(MainWindowTest, TheStartRemovesTemporaryFilesOfSavesCutShort) {
  const std::string data = DIRSLASH(DIRDATA);
  struct Case {
    std::string path;
    bool old;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".config.xml.tmp-a1B2c3", true, true},
      {"users/u7/.user.cfg.tmp-Zx09Qw", true, true},
      {"users/u7/drills/.d1.xml.tmp-000000", true, true},
      {"backup/2026/01/02/03/u7/.user.cfg.tmp-abcdef", true, true},
      {"users/u7/.user.cfg.tmp-new123", false, false},  // a save of this run
      {"users/u7/user.cfg.tmp-abcdef", true, false},    // not hidden: not a save's
      {"users/u7/.user.cfg.tmp-abc", true, false},      // not six letters
      {"users/u7/.user.cfg.tmp-abc-ef", true, false},
      {"users/u7/user.cfg", true, false},
  };
  const time_t longAgo = std::time(nullptr) - 3600;
  for (const Case& c : cases) {
    const std::string file = tmp.Write("data/" + c.path, "partly written");
    // Made by this run's saves: changed after the start.
    const time_t when = c.old ? longAgo : std::time(nullptr) + 600;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0) << file;
  }
  // A link to a folder elsewhere is not followed.
  const std::string outside = tmp.Write("outside/.x.cfg.tmp-qwerty", "not ours");
  const struct timeval times[2] = {{longAgo, 0}, {longAgo, 0}};
  ASSERT_EQ(::utimes(outside.c_str(), times), 0);
  ASSERT_EQ(::symlink(tmp.Sub("outside").c_str(), (data + "users/u7/linked").c_str()), 0);

  // While another copy holds the data folder, its saves' files stay.
  const pid_t other = cvntest::HoldFolderLockInChild(data, "cvn3.lock");
  ASSERT_GT(other, 0);
  Make();
  // The start's housekeeping runs on its worker, beside the window.
  ASSERT_TRUE(WAITFORHOUSEKEEPING(20000));
  for (const Case& c : cases) EXPECT_TRUE(FILEEXISTS_W(data + c.path)) << c.path;
  EXPECT_NE(LogText().find("The data folder is not this copy's alone: temporary files of saves are left"),
            std::string::npos);
  cvntest::EndChild(other);
  platform::Application().SetMainForm(form);
  delete fm;
  fm = nullptr;

  // Held by this copy: the files of copies that ended go.
  ASSERT_EQ(platform::LockFolder(data, "cvn3.lock"), platform::TFolderLock::Held);
  Make();
  ASSERT_TRUE(WAITFORHOUSEKEEPING(20000));
  platform::ReleaseFolderLock();
  for (const Case& c : cases)
    EXPECT_EQ(FILEEXISTS_W(data + c.path), !c.removed) << c.path;
  EXPECT_TRUE(FILEEXISTS_W(outside));
  EXPECT_NE(LogText().find("Removed 4 temporary files of saves cut short"), std::string::npos);
}
