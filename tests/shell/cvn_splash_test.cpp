// The splash over the main window (its pictures for the three kinds of
// progress text, with and without a distributor's logo; when it repaints;
// what it makes once) and the loading panel with its counter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <string>

#include "data/appdistro.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"
#include "foundation/apputils_testing.h"
#include "foundation/appuuencode.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_screen.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_splash.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "ui/appcolors.h"

namespace {

// Anti-aliased edges of the logos and text may differ a little between
// font versions.
constexpr cvntest::ImageTolerance kTextTolerance{96, 0.01};

// A 160 x 80 PNG: a blue block with a yellow band, base64 for the file.
std::string logoBase64() {
  TBitmap bmp;
  bmp.SetSize(160, 80);
  TCanvas& c = bmp.Canvas();
  c.Brush.Color = 0xA04010;
  c.FillRect(TRect{0, 0, 160, 80});
  c.Brush.Color = 0x00D0F0;
  c.FillRect(TRect{0, 30, 160, 50});
  TMemoryStream png(bmp.SaveToBytes("PNG"));
  return UUENCODE_STREAMTOSTRING(png);
}

class SplashTest : public ::testing::Test {
protected:
  void SetUp() override {
    SETEXEFILE(tmp.Path() + "inst/bin/cvn3");  // no bundled branding
    TMonitor m;
    m.Primary = true;
    m.BoundsRect = {0, 0, 1920, 1080};
    m.WorkareaRect = m.BoundsRect;
    platform::SetFakeMonitors({m});
    CLTHEMEINIT("");
    APPSTARTINGAGAINFORTESTS();
    form = new TForm();
    form->SetBounds(0, 0, 1280, 800);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    platform::Application().SetMainForm(form);
  }
  void TearDown() override {
    SPLASHOFF();
    CVNLOADING(-1000);
    platform::Application().SetMainForm(nullptr);
    delete form;  // DISTRO goes with it
    platform::SetFakeMonitors({});
    SETEXEFILE("");
    APPSTARTING(true);
  }
  void Branding(bool withLogo) {
    const std::string folder = tmp.Sub("data");
    tmp.Write("data/app_distro.xml", "<distro date=\"45000\"><title>Studio Alba</title>" +
                                         (withLogo ? "<logo>" + logoBase64() + "</logo>" : "") +
                                         "</distro>");
    CREATEDISTRO(form, folder);
  }
  // The splash's picture with its version line blanked: the version
  // changes with every release.
  QImage Picture() {
    TSplash* s = THESPLASH();
    QImage image = s->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const TRect v = s->VersionRect();
    QPainter p(&image);
    p.fillRect(v.Left, v.Top, v.Right - v.Left, v.Bottom - v.Top, Qt::magenta);
    return image;
  }

  cvntest::TempDir tmp;
  TForm* form = nullptr;
};

TEST_F(SplashTest, PicturesOfTheProgressTexts) {
  struct Case {
    std::string text, golden;
  };
  const Case cases[] = {{"Sound engine", "splash_sound_engine"},
                        {"Reopen:/Pelmora", "splash_reopen"},
                        {"/x", "splash_slash_first"}};
  for (const bool withLogo : {false, true}) {
    if (withLogo) Branding(true);
    for (const Case& c : cases) {
      SPLASHON(form);
      ASSERT_TRUE(ISSPLASHING());
      SPLASH(c.text);
      EXPECT_EQ(THESPLASH()->FText, c.text);
      const std::string name = c.golden + (withLogo ? "_distro" : "") + ".png";
      EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/shell/golden/" + name, kTextTolerance))
          << name;
      SPLASHOFF();
      EXPECT_FALSE(ISSPLASHING());
    }
  }
}

TEST_F(SplashTest, CoversTheWindowAndSizesItsTitleOnce) {
  SPLASHON(form);
  TSplash* s = THESPLASH();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->FText, "CVN engine");
  EXPECT_EQ(s->BoundsRect(), (TRect{0, 0, 1280, 800}));
  s->Repaint();
  // Half the monitor's width, 15 % of its height; the logo box 18 % rounded
  // down to a multiple of 16.
  EXPECT_EQ(s->FTitleW, 960);
  EXPECT_EQ(s->FTitleH, 162);
  EXPECT_EQ(s->FLogoW, 192);
  EXPECT_EQ(s->FLogoH, 192);
  ASSERT_NE(s->FLogo, nullptr);
  EXPECT_EQ(s->FLogo->Width(), 192);
  EXPECT_EQ(s->FDistroLogo, nullptr);
  // The title takes the first size that no longer fits the area.
  const int32_t size = s->FTitleSize;
  EXPECT_EQ(size % 4, 0);
  ASSERT_GT(size, 24);
  ASSERT_LE(size, 168);
  TCanvas measure;
  measure.Font.Style = fsBold;
  measure.Font.Size = size;
  EXPECT_TRUE(measure.TextWidth("Corvalen 3") > 960 || measure.TextHeight("Corvalen 3") > 162);
  measure.Font.Size = size - 4;
  EXPECT_TRUE(measure.TextWidth("Corvalen 3") <= 960 && measure.TextHeight("Corvalen 3") <= 162);
  // Later paints only draw.
  SPLASH("Tabs");
  SPLASH("User Interface");
  EXPECT_EQ(s->TitleSizings(), 1);
  EXPECT_EQ(s->LogoLoads(), 1);
  EXPECT_EQ(s->FTitleSize, size);
  // A second SPLASHON keeps the splash.
  SPLASHON(form);
  EXPECT_EQ(THESPLASH(), s);
}

TEST_F(SplashTest, EmptyTextRepaintsOnlyAfterAResize) {
  SPLASHON(form);
  TSplash* s = THESPLASH();
  SPLASH("Tabs");
  const int32_t painted = s->FPaintCount;
  ASSERT_GT(painted, 0);
  SPLASH("");
  SPLASH("Tabs");  // the same text again
  EXPECT_EQ(s->FPaintCount, painted);
  EXPECT_EQ(s->FText, "Tabs");
  form->SetBounds(0, 0, 1000, 700);
  SPLASH("");
  EXPECT_GT(s->FPaintCount, painted);
  EXPECT_EQ(s->FText, "Tabs");
  EXPECT_EQ(s->BoundsRect(), (TRect{0, 0, 1000, 700}));
  // "hide" hides without freeing; the splash then paints nothing.
  SPLASH("hide");
  EXPECT_FALSE(ISSPLASHING());
  EXPECT_EQ(THESPLASH(), s);
  EXPECT_FALSE(s->Visible());
  EXPECT_EQ(s->FText, "Tabs");
}

TEST_F(SplashTest, WithoutASplashTextsDoNothing) {
  SPLASH("Tabs");
  EXPECT_FALSE(ISSPLASHING());
  EXPECT_EQ(THESPLASH(), nullptr);
}

TEST_F(SplashTest, DistributorLogoFittedIntoTheBox) {
  Branding(true);
  SPLASHON(form);
  TSplash* s = THESPLASH();
  s->Repaint();
  ASSERT_NE(s->FDistroLogo, nullptr);
  // 160 x 80 to the box's width 192: 192 x 96.
  EXPECT_EQ(s->FDistroLogo->Width(), 192);
  EXPECT_EQ(s->FDistroLogo->Height(), 96);
}

TEST_F(SplashTest, LoadingPanelCountsAndShowsAfterStartUp) {
  // Never below 0, and no panel.
  EXPECT_EQ(CVNLOADING(-1), 0);
  EXPECT_EQ(LOADINGPANEL(), nullptr);
  // While starting it only counts.
  EXPECT_EQ(CVNLOADING(1), 1);
  EXPECT_EQ(LOADINGPANEL(), nullptr);
  EXPECT_EQ(CVNLOADING(-1), 0);
  APPSTARTING(true);  // started
  ASSERT_FALSE(APPSTARTING(false));
  EXPECT_EQ(CVNLOADING(1), 1);
  TPanel* panel = LOADINGPANEL();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->Visible());
  EXPECT_EQ(panel->Caption(), "... loading page ...");
  EXPECT_EQ(panel->Top(), 4);
  EXPECT_EQ(panel->Width(), panel->Canvas().TextWidth(panel->Caption()) + 64);
  EXPECT_EQ(panel->Height(), panel->Canvas().TextHeight(panel->Caption()) + 16);
  EXPECT_EQ(panel->Left(), (1280 - panel->Width()) / 2);
  EXPECT_TRUE(cvntest::MatchesGolden(
      panel->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32),
      "tests/shell/golden/loading_panel.png", kTextTolerance));
  // Nested: the same panel, centred again after the window's resize.
  form->SetBounds(0, 0, 900, 600);
  EXPECT_EQ(CVNLOADING(1), 2);
  EXPECT_EQ(LOADINGPANEL(), panel);
  EXPECT_EQ(panel->Left(), (900 - panel->Width()) / 2);
  EXPECT_EQ(CVNLOADING(0), 2);
  EXPECT_EQ(CVNLOADING(-1), 1);
  EXPECT_NE(LOADINGPANEL(), nullptr);
  EXPECT_EQ(CVNLOADING(-1), 0);
  EXPECT_EQ(LOADINGPANEL(), nullptr);
}

}  // namespace
