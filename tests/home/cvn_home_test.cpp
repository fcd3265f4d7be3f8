// The home module: its pages made once and shown by the menu and the
// shell's items, the user line, the services it fills, the menu's pictures
// in both themes, and the icons and busy picture of the built pack.
#include "home/cvn_home.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include "data/appresources.h"
#include "foundation/apputils.h"
#include "home/cvn_home_account.h"
#include "home/cvn_home_instruments.h"
#include "home/cvn_home_tuner.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/image_compare.h"
#include "ui/appbuttons.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace hometest {
namespace {

// Fixture that starts the application and works on the home module the start itself opened, not on
// one made by the test.
class Home : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    SETINIDEFORTESTS(1);  // the debug lines are written
    INSTALLHOMEMODULE();
    Start();
    APPSTARTING(false);
    form->SetBounds(0, 0, 1000, 700);
    // The start opened the home tab: its page is the module.
    home = CVNHOME();
    // A failed assertion in SetUp makes the framework skip the test's body, so the tests use home
    // without checking it.
    ASSERT_NE(home, nullptr);
    home->SetBounds(0, 0, 1000, 700);
    home->SHOW();
  }
  void TearDown() override {
    home = nullptr;  // the administrator closes the tab
    SETINIDEFORTESTS(-1);
    // The theme is shared state, and the picture test ends in the dark one.
    CLTHEMEINIT("bright");
    AdminTest::TearDown();
  }
  // Several rounds, because handling one posted message can post another that needs a further
  // round.
  void Settle() {
    for (int i = 0; i < 15; ++i) platform::Application().ProcessMessages();
  }
  // Counts the pages made since the start by the debug line written at each creation. It depends
  // on the debug output switched on in SetUp; without those lines it would stay at 0.
  int Created() {
    int n = 0;
    for (const std::string& l : log->Lines()) n += l.find("Home.OpenPage Create: ") != std::string::npos;
    return n;
  }
  // False both for a page not made yet and for one that is made but hidden; tests that care about
  // the difference check PAGE as well.
  bool Shown(THomeMenuItem item) {
    TCvnFrame* p = home->PAGE(item);
    return p && p->Visible();
  }
  // Builds the source directly from the module, so a login shows here without a re-render.
  std::string UserLine() {
    std::vector<std::string> lines;
    home->ONLOADHV(lines);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }

  TCvnHome* home = nullptr;
};

TEST_F(Home, AtStartCoursesShowAndAccountWaitsHidden) {
  EXPECT_EQ(CVNHOME(), home);
  EXPECT_EQ(HOME, home);
  // The order gives the rows of the grid: courses 0, account 1, settings 2, about 3. The tests
  // below pass these numbers to SETII.
  EXPECT_EQ(home->MenuList,
            (TMenuList{miCourses, miAccount, miSettings, miAbout}));
  EXPECT_EQ(home->CurrentItem, miCourses);
  EXPECT_TRUE(Shown(miCourses));
  ASSERT_NE(home->PAGE(miAccount), nullptr);
  EXPECT_FALSE(Shown(miAccount));
  EXPECT_NE(dynamic_cast<TCvnHomeAccount*>(home->PAGE(miAccount)), nullptr);
  // Other pages are made on first use, so at the start there are just the two counted below.
  for (int i = 0; i < HOMEMENUITEMCOUNT; ++i)
    if (i != miCourses && i != miAccount)
      EXPECT_EQ(home->PAGE(static_cast<THomeMenuItem>(i)), nullptr) << i;
  EXPECT_EQ(Created(), 2);
  EXPECT_EQ(home->DG_MainMenu->GETII(), 0);
  EXPECT_EQ(home->DG_MainMenu->Name(), "DG_MainMenu");
  EXPECT_FALSE(home->btnSync->Visible());
  EXPECT_GE(home->pnlMenu->Width(), 250);
}

TEST_F(Home, SettingsTwiceMakesOnePage) {
  home->OPENMENUITEM(miSettings);
  Settle();
  // Two pages from the start and the settings page make 3. Opening the item again or selecting its
  // row must leave the number there.
  EXPECT_EQ(Created(), 3);
  EXPECT_TRUE(Shown(miSettings));
  EXPECT_FALSE(Shown(miCourses));
  TCvnFrame* settings = home->PAGE(miSettings);
  home->OPENMENUITEM(miSettings);
  home->DG_MainMenu->SETII(2);  // a click on the selected row
  Settle();
  EXPECT_EQ(Created(), 3);
  EXPECT_EQ(home->PAGE(miSettings), settings);
  // Back to a page made before: shown again, nothing made.
  home->OPENMENUITEM(miCourses);
  EXPECT_TRUE(Shown(miCourses));
  EXPECT_FALSE(Shown(miSettings));
  EXPECT_EQ(Created(), 3);
}

TEST_F(Home, AGridClickWhileTheModuleMovesTheSelectionOpensNothing) {
  // While the counter is above 0 the module takes a change of the selection as its own and opens
  // nothing. Row 3 would otherwise open the about page.
  ++home->FLoading;
  home->DG_MainMenu->SETII(3);
  Settle();  // the click arrives while the counter is up
  // Called directly too, so the guard is tested whether or not the grid has delivered its click.
  home->LOADITEM(home->DG_MainMenu);
  --home->FLoading;
  EXPECT_EQ(home->PAGE(miAbout), nullptr);
  EXPECT_EQ(home->CurrentItem, miCourses);
  // The same click without the counter opens the row's page.
  home->DG_MainMenu->SETII(1);
  Settle();
  EXPECT_EQ(home->CurrentItem, miAccount);
  EXPECT_TRUE(Shown(miAccount));
}

TEST_F(Home, InstrumentsItemOpensTheInstrumentsPage) {
  home->OPENMENUITEM(miInstruments);
  EXPECT_EQ(home->CurrentItem, miInstruments);
  EXPECT_TRUE(Shown(miInstruments));
  EXPECT_NE(dynamic_cast<TCvnHomeInstruments*>(home->PAGE(miInstruments)), nullptr);
}

TEST_F(Home, ItemsWithoutARowOpenTheirPageWithNoRowSelected) {
  home->OPENMENUITEM(miDrills);
  EXPECT_EQ(home->CurrentItem, miDrills);
  EXPECT_TRUE(Shown(miDrills));
  EXPECT_FALSE(Shown(miCourses));
  // Drills has no row in the menu, so the selection is cleared; a row left selected would name a
  // page that is not shown.
  EXPECT_EQ(home->DG_MainMenu->GETII(), -1);
  home->OPENMENUITEM(miTuning);
  EXPECT_TRUE(Shown(miTuning));
  EXPECT_NE(dynamic_cast<TCvnHomeTuner*>(home->PAGE(miTuning)), nullptr);
  EXPECT_FALSE(Shown(miDrills));
  const int made = Created();
  // Two items without a page and a value outside the enumeration: the current page stays and
  // nothing is made.
  home->OPENMENUITEM(miNone);
  home->OPENMENUITEM(miUnused);
  home->OPENMENUITEM(static_cast<THomeMenuItem>(99));
  EXPECT_EQ(home->CurrentItem, miTuning);
  EXPECT_EQ(Created(), made);
  home->OPENMENUITEM(miCourses);
  EXPECT_TRUE(Shown(miCourses));
  EXPECT_EQ(home->DG_MainMenu->GETII(), 0);
}

TEST_F(Home, TheShellsItemsAndTheMenusEnabledState) {
  ASSERT_TRUE(CVNSERVICES.OpenHomeMenuItem);
  struct Case {
    const char* name;
    THomeMenuItem item;
  };
  // Courses comes last on purpose: the unknown name after the loop must leave that item current.
  for (const Case c : {Case{"account", miAccount}, Case{"drills", miDrills},
                       Case{"tuning", miTuning}, Case{"courses", miCourses}}) {
    CVNSERVICES.OpenHomeMenuItem(c.name);
    EXPECT_EQ(home->CurrentItem, c.item) << c.name;
    EXPECT_TRUE(Shown(c.item)) << c.name;
  }
  CVNSERVICES.OpenHomeMenuItem("nothing");
  EXPECT_EQ(home->CurrentItem, miCourses);
  // The calls come in pairs, 1 to begin and -1 to end; the menu is locked in between.
  admin->ONLINEBUSY(1);
  EXPECT_FALSE(home->pnlMenu->Enabled());
  admin->ONLINEBUSY(-1);
  EXPECT_TRUE(home->pnlMenu->Enabled());
}

TEST_F(Home, Captions) {
  struct Case {
    THomeMenuItem item;
    const char* caption;
  };
  // The comparison is exact, so the space after "Help" counts. Items without a caption give
  // "MISSING!" rather than an empty text.
  const Case cases[] = {{miNone, "MISSING!"},    {miDrills, "Drills"},
                        {miHelp, "Help "},       {miAbout, "About CVN 3"},
                        {miCourses, "Courses"},  {miUnused, "MISSING!"}};
  for (const Case& c : cases) EXPECT_EQ(TCvnHome::MENUCAPTION(c.item), c.caption) << c.item;
}

TEST_F(Home, TheUserLineFollowsTheLogin) {
  std::string line = UserLine();
  EXPECT_EQ(line, "Unregistered\n<br><a href=\"cvn:home_account\">Login</a>\n");
  EXPECT_FALSE(home->BtnOnlineSync->Visible());
  ASSERT_NE(home->FHV, nullptr);
  EXPECT_FALSE(home->FHV->ScrollBars());
  // A login reply built by hand with a user name and a result of 1. The test keeps ownership and
  // passes a plain pointer.
  auto reply = TXMLNode::CREATE("q7api");
  reply->FOCN("kn")->SETVALUE("U1001");
  reply->FOCN("result")->SETVALUE("1");
  ASSERT_TRUE(admin->LOGIN(reply.get()));
  line = UserLine();
  EXPECT_EQ(line, "User: U1001\n");
  EXPECT_TRUE(home->BtnOnlineSync->Visible());
  EXPECT_EQ(home->BtnOnlineSync->Caption(), "Online Sync");
  // btnSync and BtnOnlineSync are two different buttons: the login brings up the second and leaves
  // the first hidden.
  EXPECT_FALSE(home->btnSync->Visible());
}

QImage PaintMenu(TCvnDrawGrid* g) {
  // The viewport is grabbed, not the whole scroll area, so pixel (0, 0) is the corner of the first
  // row and no frame shifts the positions.
  QWidget* view = static_cast<QAbstractScrollArea*>(g->Widget())->viewport();
  view->grab();  // the first paint takes the width
  return view->grab().toImage();
}

TEST_F(Home, MenuPicturesInBothThemes) {
  form->Show();
  struct Case {
    const char* theme;
    const char* golden;
  };
  for (const Case c : {Case{"bright", "tests/home/golden/home_menu_bright.png"},
                       Case{"dark", "tests/home/golden/home_menu_dark.png"}}) {
    // The colours change first; the grid then takes them up with APPLYTHEME, before it is painted.
    CLTHEMEINIT(c.theme);
    TCvnDrawGrid* g = home->DG_MainMenu;
    g->APPLYTHEME(1);
    g->FIXCOLOR(true);
    g->SETII(1);
    Settle();
    const QImage img = PaintMenu(g);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(cvntest::MatchesGolden(img, c.golden, {80, 0.03})) << c.theme;
    // The icons: blue on the unselected rows of the bright theme only.
    const int h = g->DefaultRowHeight();
    // The icon of the selected row in its text colour, the others blue in
    // the bright theme.
    auto inIcon = [&](int row, QColor colour) {
      // The icon sits in a square of the row's height at the left, and a margin of a seventh is
      // left out on each side. With h = 35 the margin is 5, so row 1 is searched from y 40 to 64
      // and x 5 to 29. Blended edge pixels do not match the exact colour, so the checks ask for
      // more than 20 pixels, not for a full shape.
      int n = 0;
      for (int y = row * h + h / 7; y < (row + 1) * h - h / 7 && y < img.height(); ++y)
        for (int x = h / 7; x < h - h / 7 && x < img.width(); ++x) n += img.pixelColor(x, y) == colour;
      return n;
    };
    const QColor blue(0, 0, 255);
    const QColor selectedText(255, 255, 255);
    if (std::string(c.theme) == "bright") {
      EXPECT_GT(inIcon(0, blue), 20);
      EXPECT_GT(inIcon(2, blue), 20);
      EXPECT_GT(inIcon(1, selectedText), 20);
    } else {
      EXPECT_EQ(inIcon(0, blue), 0);
      EXPECT_EQ(inIcon(2, blue), 0);
    }
  }
}

TEST_F(Home, TheIconsAndTheBusyPictureComeFromThePack) {
  ASSERT_NE(RESOURCES, nullptr);
  for (const char* name : {"blackboard", "user", "gear", "info"}) {
    const std::string svg = RESOURCES->GETSTRINGA(std::string("svg/main_menu/") + name + ".svg");
    ASSERT_FALSE(svg.empty()) << name;
    EXPECT_LT(svg.size(), 2048u) << name;
    EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos) << name;
    // The icons must consist of plain filled shapes, without strokes or style rules.
    EXPECT_EQ(svg.find("stroke"), std::string::npos) << name;
    EXPECT_EQ(svg.find("style"), std::string::npos) << name;
    TBGRABitmap bmp(64, 64);
    ASSERT_TRUE(bmp.DrawSvg(svg, 0, 0, 64, 64)) << name;
    int inked = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) inked += bmp.GetPixel(x, y).alpha > 128;
    // Of the 4096 pixels between 301 and 3795 must be covered: neither an empty picture nor a
    // solid square passes.
    EXPECT_GT(inked, 300) << name;
    EXPECT_LT(inked, 64 * 64 - 300) << name;
  }
  EXPECT_EQ(home->IconList.size(), 4u);
  const std::string gif = RESOURCES->GETSTRINGA("img/misc/wait200x200.gif");
  QImage first;
  // Loading a GIF into a QImage reads its first frame, which is enough to check the size.
  ASSERT_TRUE(first.loadFromData(reinterpret_cast<const uchar*>(gif.data()),
                                 static_cast<int>(gif.size()), "GIF"));
  EXPECT_EQ(first.width(), 200);
  EXPECT_EQ(first.height(), 200);
}

TEST_F(Home, AMissingIconDrawsNothing) {
  form->Show();
  // Row 0 alone loses its icon. Row 1 is then selected, so that row 0 is painted on the plain
  // background.
  home->IconList[0].clear();
  TCvnDrawGrid* g = home->DG_MainMenu;
  g->SETII(1);
  Settle();
  const QImage img = PaintMenu(g);
  const int h = g->DefaultRowHeight();
  // The corner gives the background colour, and each pixel of the icon's square must equal it.
  // Even a faint trace of a drawing would be counted.
  const QColor bg = img.pixelColor(1, 1);
  int other = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < h; ++x) other += img.pixelColor(x, y) != bg;
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace hometest
