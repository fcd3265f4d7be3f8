/*
 * Drives the themed HTML view and the module-page loader inside a small real window and compares
 * page source, scroll position, image requests, posted codes and focus with expected values. The
 * HtmlViews fixture resets the theme globals before each of its tests and lends the list in which
 * views register themselves. Subclasses of the two viewers count picture requests, which stand for
 * page loads: a skipped reload leaves the count unchanged. Some tests depend on order, as in load,
 * scroll, then load again, because the kept marker and position live in the view. The PanelNames
 * tests work on plain strings and need no window.
 */
#include "ui/cvn_hv.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <cmath>
#include <memory>
#include <vector>

#include <stdexcept>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"
#include "ui/appcolors.h"
#include "ui/apphtml.h"
#include "ui/appxml_hv.h"
#include "ui/cvn_utils.h"
#include "tests/instruments/log_capture.h"

namespace {

// The head that wraps module-page fragments, as the pages expect it.
const std::string kLightHead =
    "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\" />"
    "<style type=\"text/css\">li {margin-top:3pt; margin-bottom:3pt;} a {text-decoration: "
    "none;} a:hover {text-decoration:underline; color:red;} .linethrough_on_hover a:hover "
    "{text-decoration:line-through; color:red;} </style></head>";

// At 3000 px the block is far taller than the 200 px panel, so position 300 can be reached. The
// picture makes each layout of the page ask for one image.
const std::string kTall = "<div style='height:3000px'></div><img src='TCOLOR_DOT:0'>";

// A view that counts its image requests: each load of a page with one
// picture asks once.
class CountingHV : public TCvnHV {
public:
  using TCvnHV::TCvnHV;
  int requests = 0;
  // Counts first and then hands the request on, so the picture is still served as in the base
  // view.
  std::string_view HVIMAGEREQUEST(TObject* sender, const std::string& src) override {
    ++requests;
    return TCvnHV::HVIMAGEREQUEST(sender, src);
  }
};

// A plain viewer that records the posted codes and then handles them.
class RecordingViewer : public THtmlViewer {
public:
  std::vector<int64_t> codes;
  int requests = 0;
  RecordingViewer() {
    // An empty result serves no picture, so nothing but the count depends on the address.
    OnImageRequest = [this](TObject*, const std::string&) -> std::string_view {
      ++requests;
      return {};
    };
  }
  // The code is noted before the base class handles it. It must still be passed on, since the
  // tests also check what the handling leads to: the focus change and the later code 16.
  void LMUSER(int64_t code, int64_t value) override {
    codes.push_back(code);
    THtmlViewer::LMUSER(code, value);
  }
};

// Delivers the waiting Qt events without entering an event loop, so a test decides when posted
// codes reach the viewer.
void Pass() { QApplication::sendPostedEvents(); }

class HtmlViews : public ::testing::Test {
protected:
  // The theme is chosen before APPLYTHEMETOCSS copies it to the CSS colours. THEMEDOBJECTS must
  // point at the fixture's list before a test makes a view, because views enter themselves there
  // on construction.
  void SetUp() override {
    CLTHEMEINIT("bright");
    APPLYTHEMETOCSS();
    THEMEDOBJECTS = &themed;
    SETPROCESSMESSAGESHOOK([] { platform::Application().ProcessMessages(); });
    // The panel fills a window: a control shows only inside one.
    form.SetBounds(0, 0, 300, 200);
    panel.SetParent(&form);
    panel.SetAlign(alClient);
    form.Show();
  }
  // These settings are globals and would leak into the next test. THEMEDOBJECTS is cleared here
  // because the list it points to dies with the fixture, right after this method.
  void TearDown() override {
    SETPROCESSMESSAGESHOOK(nullptr);
    platform::SetDialogAnswerer(nullptr);
    THEMEDOBJECTS = nullptr;
    CLTHEMEINIT("bright");
    // Tests that switch to the dark theme overwrite these through APPLYTHEMETOCSS, which is not
    // called here, so the colours are put back by hand.
    CSSFG = "black", CSSBG = "white", CSSLINKCOLOR = "blue", CSSLINKOVER = "red",
    CSSLINKACTIVE = "blue";
  }
  // A view as the pages make it, filling the 300 x 200 panel.
  template <class View = TCvnHV>
  std::unique_ptr<View> Make() {
    // The caller owns the view and the panel is just its parent. Held as a local of the test body,
    // the view is gone before the fixture destroys the panel.
    auto view = std::make_unique<View>();
    view->SetParent(&panel);
    view->SetAlign(alClient);
    view->SetMarginWidth(2);
    view->SetMarginHeight(2);
    return view;
  }

  // Declared ahead of the form and the panel, so it is destroyed after both.
  std::vector<TObject*> themed;
  TForm form;
  TPanel panel;
};

}  // namespace

// ---------------------------------------------------------------- construction

TEST_F(HtmlViews, CreateHvSetsTheProgramsDefaults) {
  // The flags come before the owner because the handlers hold references to them and the view
  // lives as long as its owner.
  bool clicked = false, covered = false;
  TComponent owner;
  TCvnHV* view = CREATEHV(
      &owner, &panel, [&](TObject*, const std::string&, bool&) { clicked = true; },
      [&](TObject*, const std::string&) { covered = true; });
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Owner(), &owner);
  EXPECT_EQ(view->Parent(), &panel);
  EXPECT_EQ(view->Align(), alClient);
  // Nobody sets this size: it follows from alClient in a panel that fills the 300 x 200 form.
  EXPECT_EQ(view->Width(), 300);
  EXPECT_EQ(view->Height(), 200);
  EXPECT_EQ(view->BorderStyle(), bsNone);
  EXPECT_EQ(view->DefFontName(), "Arial");
  EXPECT_EQ(view->DefFontSize(), 12);
  EXPECT_EQ(view->CharSet(), 0);
  EXPECT_EQ(view->MarginWidth(), 2);
  EXPECT_EQ(view->MarginHeight(), 2);
  EXPECT_TRUE(view->NoSelect());
  EXPECT_EQ(view->Cursor(), crDefault);
  bool handled = false;
  // Calling the handlers directly shows that CREATEHV stored both of them, without simulating a
  // mouse.
  view->OnHotSpotClick(view, "x", handled);
  view->OnHotSpotCovered(view, "x");
  EXPECT_TRUE(clicked && covered);
  // Creation alone put the view into the list; the test never registers it.
  EXPECT_EQ(themed, std::vector<TObject*>{view});
}

TEST_F(HtmlViews, PicturesComeFromTheImageService) {
  TCvnHV* view = CREATEHV(&panel, &panel, nullptr, nullptr);
  view->LOADME("<img src=\"TCOLOR_10x4:0\">");
  const QImage img = view->Widget()->grab().toImage();
  // The minimums start beyond the last pixel and the maximums at -1, so the first black pixel sets
  // all four. With no black pixel in a 300 px wide image the width below would be -1 - 300 + 1 =
  // -300, which fails the check.
  int black = 0, minX = img.width(), minY = img.height(), maxX = -1, maxY = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == QColor(0, 0, 0)) {
        ++black;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  // 10 x 4 = 40 black pixels inside a 10 x 4 bounding box can only be one solid rectangle, so the
  // picture is neither scaled nor clipped.
  EXPECT_EQ(black, 40);
  EXPECT_EQ(maxX - minX + 1, 10);
  EXPECT_EQ(maxY - minY + 1, 4);
  // An address no source serves: no picture, nothing painted black.
  view->LOADME("<img src=\"no such picture\" width=10 height=4>");
  const QImage none = view->Widget()->grab().toImage();
  for (int y = 0; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x) ASSERT_NE(none.pixelColor(x, y), QColor(0, 0, 0));
}

TEST_F(HtmlViews, ADestroyedViewLeavesTheThemedObjects) {
  auto a = Make();
  auto b = Make();
  EXPECT_EQ(themed, (std::vector<TObject*>{a.get(), b.get()}));
  // The destructor takes out just the view's own entry. Without that, a later walk over the list
  // would reach a dead object.
  a.reset();
  EXPECT_EQ(themed, std::vector<TObject*>{b.get()});
}

// ---------------------------------------------------------------- pages of the theme

TEST_F(HtmlViews, LoadMeWrapsFragmentsInThePageHead) {
  auto view = Make();
  view->LOADME("<p>x");
  EXPECT_EQ(view->DocumentSource(), HTMLHEAD("") + "<p>x" + "</body></html>");
  // Only "<html" in small letters counts as a whole page.
  view->LOADME("<HTML><body>x</body></HTML>");
  // The capital tags are treated as a fragment, so the result ends with a second pair of closing
  // tags.
  EXPECT_EQ(view->DocumentSource(), HTMLHEAD("") + "<HTML><body>x</body></HTML></body></html>");
  view->LOADME("<html><body>y</body></html>");
  EXPECT_EQ(view->DocumentSource(), "<html><body>y</body></html>");
  EXPECT_EQ(view->DefBackground(), CLTHEMEBG);
  EXPECT_EQ(view->DefFontColor(), CLTHEMEFG);
}

TEST_F(HtmlViews, TheUtilitiesLoadThemedViewsThroughLoadMe) {
  auto themedView = Make();
  cvn_utils::HVLOADFROMSTRING(themedView.get(), "<p>x");
  EXPECT_EQ(themedView->DocumentSource(), HTMLHEAD("") + "<p>x</body></html>");
  THtmlViewer plain;
  // The same call leaves a plain viewer's text as it came; the page head is added for the themed
  // class alone.
  cvn_utils::HVLOADFROMSTRING(&plain, "<p>x");
  EXPECT_EQ(plain.DocumentSource(), "<p>x");
  // A null viewer is accepted: the check is that the call returns.
  cvn_utils::HVLOADFROMSTRING(nullptr, "<p>x");
}

TEST_F(HtmlViews, TheMarkerKeepsThePositionAcrossLoadsOfTheSamePage) {
  struct Case {
    const char* first;
    const char* second;
    int32_t want;
  };
  // The position survives when both loads carry the same marker. Dropping the marker, changing it
  // or introducing it on the second load starts the page at 0.
  const Case cases[] = {
      {"<KeepY a>", "<KeepY a>", 300},
      {"<KeepY a>", "", 0},
      {"<KeepY a>", "<KeepY b>", 0},
      {"", "<KeepY a>", 0},  // nothing kept yet
  };
  for (const Case& c : cases) {
    // The marker is state of the view, so each case needs a fresh one.
    auto view = Make();
    view->LOADME(std::string(c.first) + kTall);
    view->SetVScrollBarPosition(300);
    ASSERT_EQ(view->VScrollBarPosition(), 300);
    view->LOADME(std::string(c.second) + kTall);
    EXPECT_EQ(view->VScrollBarPosition(), c.want) << c.first << " then " << c.second;
    // The latest marker replaces the kept one even when it is empty, so one page without a marker
    // ends the keeping.
    EXPECT_EQ(view->KeepY, c.second);
  }
}

TEST_F(HtmlViews, TheMarkerRunsToItsBracketAndHoldsFiftyCharacters) {
  // The first marker wins and is returned with both brackets. The search is case-sensitive, and a
  // marker without a closing bracket runs to the end of the text.
  EXPECT_EQ(TCvnHV::FINDKEEPY("<p>one</p><KeepY page=3>x<KeepY other>"), "<KeepY page=3>");
  EXPECT_EQ(TCvnHV::FINDKEEPY("<keepy a>"), "");
  EXPECT_EQ(TCvnHV::FINDKEEPY("<KeepY"), "<KeepY");
  // 7 + 52 + 1 = 60 characters, ten more than are kept, so the closing bracket is cut off as well.
  const std::string longMarker = "<KeepY " + std::string(52, 'z') + ">";
  ASSERT_EQ(longMarker.size(), 60u);
  EXPECT_EQ(TCvnHV::FINDKEEPY(longMarker), longMarker.substr(0, 50));
  // Characters, not bytes: a cut never splits one.
  const std::string wide = "<KeepY " + std::string(42, 'z') + "\xC3\xA9\xC3\xA9>";
  // "<KeepY " and 42 letters make 49 characters, and the first two-byte letter is the 50th. The
  // result is 51 bytes long, and the second such letter is dropped whole.
  EXPECT_EQ(TCvnHV::FINDKEEPY(wide), "<KeepY " + std::string(42, 'z') + "\xC3\xA9");
}

TEST_F(HtmlViews, FontSizeRelaysOutKeepingTheRelativePosition) {
  auto view = Make<CountingHV>();
  view->LOADME(kTall + "<p>text</p>");
  const int32_t range = view->VScrollBarRange();
  view->SetVScrollBarPosition(range / 2);
  // Taken from the halved integer and not written as 0.5: a range of 2901 gives position 1450,
  // slightly less than half.
  const double ratio = double(range / 2) / range;
  // Neither 0 nor the current size 12 changes anything, so the page is not laid out again and the
  // count stays at 1.
  for (int32_t same : {0, 12}) {
    view->APPLYFONTSIZE(same);
    EXPECT_EQ(view->requests, 1) << same;
  }
  view->APPLYFONTSIZE(14);
  EXPECT_EQ(view->requests, 2);
  EXPECT_EQ(view->DefFontSize(), 14);
  // The range is read again because larger text makes the page taller; the position is the old
  // ratio applied to the new range, rounded to a whole pixel.
  EXPECT_EQ(view->VScrollBarPosition(),
            int32_t(std::nearbyint(view->VScrollBarRange() * ratio)));
  // Without a page there is nothing to lay out.
  auto empty = Make<CountingHV>();
  empty->APPLYFONTSIZE(20);
  EXPECT_EQ(empty->DefFontSize(), 20);
  EXPECT_EQ(empty->DocumentSource(), "");
}

// ---------------------------------------------------------------- theme changes

TEST_F(HtmlViews, ThemeChangeReloadsThePageInPlace) {
  auto view = Make<CountingHV>();
  view->LOADME(kTall);
  view->SetVScrollBarPosition(300);
  CLTHEMEINIT("dark");
  APPLYTHEMETOCSS();
  APPLYTHEME(view.get());
  EXPECT_EQ(view->DefBackground(), TColor(0x404040));
  EXPECT_EQ(view->DefFontColor(), TColor(0xFFFFFF));
  EXPECT_EQ(view->requests, 2);
  // HTMLHEAD is evaluated after the switch, so this is the dark head. The line break before the
  // page was not there after the first load.
  EXPECT_EQ(view->DocumentSource(), HTMLHEAD("") + "\r\n" + kTall + "</body></html>");
  // The comparison above uses HTMLHEAD on both sides, so the literal colours are checked
  // separately.
  EXPECT_NE(view->DocumentSource().find("body {background-color:#404040; color:#FFFFFF;"),
            std::string::npos);
  // The page has no KeepY marker, with which LOADME would start at 0; a theme change keeps the
  // position by itself.
  EXPECT_EQ(view->VScrollBarPosition(), 300);
  APPLYTHEME(view.get());  // already themed
  EXPECT_EQ(view->requests, 2);
  APPLYTHEME(nullptr);
}

TEST_F(HtmlViews, ReloadsKeepTheBodyOrWrapAPageWithoutOne) {
  auto view = Make();
  view->LOADFROMSTRING2("<p>bare");
  RELOADHV(view.get());
  EXPECT_EQ(view->DocumentSource(), HTMLHEAD("") + "<p>bare</body></html>");
  view->LOADFROMSTRING2("<html><head><title>t</title></head><body class='c'>b</body></html>");
  RELOADHV(view.get());
  // Just the text between the body tags is carried over. The old head with its title and the class
  // on the body tag are dropped.
  EXPECT_EQ(view->DocumentSource(), HTMLHEAD("") + "b</body></html>");
}

TEST_F(HtmlViews, AFailedReloadIsLoggedWithTheViewAndItsParent) {
  auto view = Make();
  view->SetName("hvPage");
  panel.SetName("pnlMain");
  view->LOADME("<img src='pic'>");
  // Installed after the first load, so that one succeeds and the reload is the one that throws.
  view->OnImageRequest = [](TObject*, const std::string&) -> std::string_view {
    throw std::runtime_error("picture");
  };
  cvntest::LogCapture log;
  RELOADHV(view.get());
  // The exception has to end inside RELOADHV, or the test would fail before this line. The entry
  // names the view, then its parent as name/class.
  EXPECT_EQ(log.Count("ERROR: Reloading CvnHV hvPage pnlMain/TPanel"), 1) << log.Text();
  // The view still takes pages afterwards.
  view->OnImageRequest = nullptr;
  view->LOADME("<p>again");
  EXPECT_EQ(view->DocumentSource(), HTMLHEAD("") + "<p>again</body></html>");
}

TEST_F(HtmlViews, AViewWithoutAParentTakesTheColoursButIsNotReloaded) {
  CountingHV view;
  view.LOADME(kTall);
  CLTHEMEINIT("dark");
  APPLYTHEMETOCSS();
  // Read after the theme change but before APPLYTHEME, so a difference could come from that call
  // alone.
  const std::string before = view.DocumentSource();
  APPLYTHEME(&view);
  EXPECT_EQ(view.DefBackground(), TColor(0x404040));
  EXPECT_EQ(view.requests, 1);
  EXPECT_EQ(view.DocumentSource(), before);
  // A view made under the dark theme starts in its colours.
  TCvnHV late;
  EXPECT_EQ(late.DefBackground(), TColor(0x404040));
  EXPECT_EQ(late.DefFontColor(), TColor(0xFFFFFF));
}

// ---------------------------------------------------------------- module pages

TEST_F(HtmlViews, ModulePagesAreWrappedInTheLightHead) {
  struct Case {
    const char* text;
    std::string want;
  };
  // A body tag in any of these spellings is kept with its attributes and gets just the head in
  // front. Unlike LOADME, this loader takes "<HTML" in capitals as a whole page. The closing
  // comment carries the font size, 12 by default.
  const Case cases[] = {
      {"<p>x", kLightHead + "<body><p>x</body></html><!--12.-->"},
      {"<BODY>x", kLightHead + "<BODY>x</body></html><!--12.-->"},
      {"<body bgcolor=red>x", kLightHead + "<body bgcolor=red>x</body></html><!--12.-->"},
      {"<HTML><body>x</body></HTML>", "<HTML><body>x</body></HTML><!--12.-->"},
      {"", kLightHead + "<body></body></html><!--12.-->"},
  };
  for (const Case& c : cases) {
    THtmlViewer viewer;
    appxml::HVLOADFROMSTRING(&viewer, c.text);
    EXPECT_EQ(viewer.DocumentSource(), c.want) << c.text;
  }
  THtmlViewer viewer;
  // The font size is respected and shows up in the closing comment, while the character set and
  // the visited-link colour are deliberately set to values the load must replace.
  viewer.SetDefFontSize(16);
  viewer.SetCharSet(1);
  viewer.SetDefVisitedLinkColor(0x123456);
  appxml::HVLOADFROMSTRING(&viewer, "<p>x", appxml::hvoForceLoad);
  EXPECT_EQ(viewer.DocumentSource(), kLightHead + "<body><p>x</body></html><!--16.-->");
  EXPECT_EQ(viewer.CharSet(), 0);
  EXPECT_EQ(viewer.DefVisitedLinkColor(), viewer.DefHotSpotColor());
  EXPECT_TRUE(viewer.NoSelect());
  EXPECT_EQ(viewer.BorderStyle(), bsNone);
  appxml::HVLOADFROMSTRING(nullptr, "<p>x", 0);
}

TEST_F(HtmlViews, AnUnchangedModulePageLoadsOnceUnlessForced) {
  const std::string page = kTall + "<img src='pic'>";
  for (appxml::THvOptions keep : {appxml::THvOptions(0), appxml::hvoKeepPosition}) {
    auto viewer = Make<RecordingViewer>();
    appxml::HVLOADFROMSTRING(viewer.get(), page, keep);
    // Each real load costs two requests, so the count runs 2, 2, 4, 6: first load, skipped load,
    // forced load, new font size.
    EXPECT_EQ(viewer->requests, 2);  // the block and the picture
    viewer->SetVScrollBarPosition(300);
    appxml::HVLOADFROMSTRING(viewer.get(), page, keep);
    EXPECT_EQ(viewer->requests, 2);
    // A skipped load does not touch the scroll position, with or without hvoKeepPosition. The
    // option matters once the page is really loaded again, as in the forced load below.
    EXPECT_EQ(viewer->VScrollBarPosition(), 300);
    appxml::HVLOADFROMSTRING(viewer.get(), page, keep | appxml::hvoForceLoad);
    EXPECT_EQ(viewer->requests, 4);
    EXPECT_EQ(viewer->VScrollBarPosition(), keep ? 300 : 0);
    // A new font size makes the page a new one.
    viewer->SetDefFontSize(14);
    // No force is needed: the source now ends in <!--14.--> where it had <!--12.-->.
    appxml::HVLOADFROMSTRING(viewer.get(), page, keep);
    EXPECT_EQ(viewer->requests, 6);
  }
}

TEST_F(HtmlViews, ModulePagesPostTheirFollowUpCodes) {
  struct Case {
    const char* text;
    appxml::THvOptions options;
    // The codes expected in the first and in the second round of event delivery.
    std::vector<int64_t> first, second;
  };
  const Case cases[] = {
      {"<p>plain", 0, {}, {}},
      {"<form><input name=a></form>", 0, {15}, {16}},
      {"<p>plain", appxml::hvoFocus, {90}, {}},
      {"<input name=a>", appxml::hvoFocus, {15, 90}, {16}},
      {"<INPUT name=a>", 0, {}, {}},  // the search is case-sensitive
      {"<p>bits 1 and 3 act on nothing", 2 | 8, {}, {}},
  };
  // Holds the focus at the start of each case, which shows whether the viewer took it.
  QLineEdit other(panel.Widget());
  other.show();
  for (const Case& c : cases) {
    auto viewer = Make<RecordingViewer>();
    other.setFocus();
    ASSERT_EQ(panel.Widget()->focusWidget(), &other);
    appxml::HVLOADFROMSTRING(viewer.get(), c.text, c.options);
    // Loading just posts the codes; none may be handled inside the call itself.
    EXPECT_TRUE(viewer->codes.empty());
    Pass();
    EXPECT_EQ(viewer->codes, c.first) << c.text;
    // Cleared so that the second round shows its own codes: 16 follows a 15, while 90 has no
    // successor.
    viewer->codes.clear();
    Pass();
    EXPECT_EQ(viewer->codes, c.second) << c.text;
    EXPECT_EQ(panel.Widget()->focusWidget(),
              c.options & appxml::hvoFocus ? viewer->Widget() : &other)
        << c.text;
  }
}

// ---------------------------------------------------------------- panel names

TEST(PanelNames, RepeatedAndMissingNamesBecomeUnique) {
  struct Case {
    std::string text, want;
  };
  // One counter per text starts at 0. A nameless panel raises it before use, giving name_1, while
  // a repeated name tries the current value first, so k becomes k0. In the longer case name_1
  // leaves it at 1, a1 is taken, and a2 is free. A bare "<panel>" is neither renamed nor counted.
  // Names are compared without regard to case.
  const Case cases[] = {
      {"<panel a=1></panel><panel >", "<panel name=\"name_1\" a=1></panel><panel name=\"name_2\" >"},
      {"<panel name=\"x\"><panel name='X'>", "<panel name=\"x\"><panel name='X0'>"},
      {"<panel type=\"text\" name=\"text\"><panel type=\"text\" name=\"text\">",
       "<panel type=\"text\" name=\"text\"><panel type=\"text\" name=\"text0\">"},
      // The counter counts unnamed panels and every try.
      {"<panel><panel x><panel name=a><panel name=a1 ><panel name=a>",
       "<panel><panel name=\"name_1\" x><panel name=a><panel name=a1 ><panel name=a2>"},
      {"<panel name=k><panel name=k><panel name=k>",
       "<panel name=k><panel name=k0><panel name=k1>"},
      // An unquoted value that ends the tag still counts as the name.
      {"<panel name=x>", "<panel name=x>"},
      {"<PANEL NAME=\"Up\"><Panel name=\"up\">", "<PANEL NAME=\"Up\"><Panel name=\"up0\">"},
      // Not a name attribute: a longer attribute name, a value without "=".
      {"<panel names=\"a\" name>", "<panel name=\"name_1\" names=\"a\" name>"},
      {"<panel name=\"open>", "<panel name=\"name_1\" name=\"open>"},
      // An unterminated tag ends the pass.
      {"<panel name=a><panel name=a", "<panel name=a><panel name=a"},
      {"<panelx><p>no panels</p>", "<panelx><p>no panels</p>"},
  };
  for (const Case& c : cases) {
    // HVNAMEPANELS rewrites its argument in place, so it works on a copy.
    std::string text = c.text;
    appxml::HVNAMEPANELS(text);
    EXPECT_EQ(text, c.want) << c.text;
  }
}

TEST(PanelNames, AttributesReadAsTheNamingReadsThem) {
  struct Case {
    const char* tag;
    const char* attribute;
    // An empty string covers an absent attribute, an empty value and an unclosed quote alike; a
    // caller can't tell them apart.
    const char* want;
  };
  const Case cases[] = {
      {"<panel name=\"a b\" type='t'>", "name", "a b"},
      {"<panel name=\"a b\" type='t'>", "TYPE", "t"},
      {"<panel\tname = 'q' >", "name", "q"},
      {"<panel name=xy src=z>", "name", "xy"},
      {"<panel name=xy>", "name", "xy"},
      {"<panel name=>", "name", ""},
      {"<panel name='x>", "name", ""},
      {"<panel>", "name", ""},
      {"<p n>", "n", ""},  // under 7 characters
  };
  for (const Case& c : cases)
    EXPECT_EQ(appxml::HVTAGATTRIBUTE(c.tag, c.attribute), c.want) << c.tag << " " << c.attribute;
}

TEST_F(HtmlViews, PanelsAreCreatedUnderTheirNewNames) {
  auto viewer = Make<THtmlViewer>();
  std::vector<std::string> names;
  viewer->OnPanelCreate = [&](TObject*, const std::string& name, const std::string& type,
                              const std::string&, THtmlPanel*) {
    names.push_back(name + "/" + type);
  };
  // The handler sees the new names, so the naming runs before the viewer creates its panels.
  // "text0" raises the counter to 1, and the nameless panel raises it to 2 and becomes name_2.
  appxml::HVLOADFROMSTRING(viewer.get(),
                           "<panel type=\"text\" name=\"text\" width=5 height=5></panel>"
                           "<panel type=\"text\" name=\"text\" width=5 height=5></panel>"
                           "<panel width=5 height=5></panel>");
  // One counter for both: the try "text0" counted.
  EXPECT_EQ(names, (std::vector<std::string>{"text/text", "text0/text", "name_2/"}));
}

// ---------------------------------------------------------------- form fields

namespace {
// The hidden field stands first on purpose: it can't take the focus, so "id" counts as the first
// field.
const char* kFields =
    "<form><input type=hidden name=h value=1><input type=\"text\" name=\"id\" size=\"20\">"
    "<input type=\"password\" name=\"pw\"><input type=submit name=go value=Go></form>";

// Matches the name exactly and returns null when no control carries it.
QWidget* FieldNamed(THtmlViewer& v, const std::string& name) {
  for (const auto& c : v.FormControls())
    if (c.Name == name) return c.Control;
  return nullptr;
}
}  // namespace

TEST_F(HtmlViews, FocusGoesToTheNamedOrTheFirstField) {
  struct Case {
    const char* name;
    const char* want;  // nullptr: nothing focused
  };
  // An empty name picks the first usable field. An unknown name, or one in the wrong case, leaves
  // the focus alone and does not fall back to the first.
  const Case cases[] = {{"pw", "pw"}, {"", "id"}, {"go", "go"}, {"none", nullptr}, {"PW", nullptr}};
  for (const Case& c : cases) {
    auto viewer = Make<THtmlViewer>();
    appxml::HVLOADFROMSTRING(viewer.get(), kFields);
    appxml::HVFOCUSFORMFIELD(viewer.get(), c.name);
    // Qt keeps a focus widget per window even while that window is not active, so the check
    // doesn't depend on the desktop.
    QWidget* focused = viewer->Widget()->window()->focusWidget();
    EXPECT_EQ(focused, c.want ? FieldNamed(*viewer, c.want) : nullptr) << c.name;
  }
  appxml::HVFOCUSFORMFIELD(nullptr, "");
}

TEST_F(HtmlViews, AutofocusListsTheFieldsAndFocusesNone) {
  auto viewer = Make<THtmlViewer>();
  appxml::HVLOADFROMSTRING(viewer.get(), kFields);
  std::vector<std::string> shown;
  // Answers the message in place of a user, so the test doesn't wait on a dialog, and keeps its
  // text.
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    shown.push_back(d.Text());
    return int32_t(mrOk);
  });
  appxml::HVFOCUSFORMFIELD(viewer.get(), "AutoFocus");
  EXPECT_EQ(viewer->Widget()->window()->focusWidget(), nullptr);
  ASSERT_EQ(shown.size(), 1u);
  // One line per control: the Qt class, then the attributes in alphabetical order, not in the
  // order of the source. The hidden field has no line, and no line break follows the last entry.
  EXPECT_EQ(shown[0],
            "QLineEdit name=\"id\" size=\"20\" type=\"text\"\r\n"
            "QLineEdit name=\"pw\" type=\"password\"\r\n"
            "QPushButton name=\"go\" type=\"submit\" value=\"Go\"");
}
