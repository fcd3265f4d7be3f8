// The strip of the open tabs: its height from the text height, its tabs
// kept in step with the tab records, its clicks turned into the central
// administrator's calls, and its pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/image_compare.h"
#include "ui/appcolors.h"

namespace {

using shelltest::AdminTest;

TEST(TabStrip, HeightFollowsTheTextHeightOfHome) {
  struct Case {
    int32_t textHeight, tabHeight, height;
  };
  // 1.75 × 14 = 24.5 rounds to the even 24.
  for (const Case c : {Case{14, 28, 31}, Case{16, 32, 35}}) {
    platform::SetTextMeasurerForTests(
        [&](const std::string&, int32_t, const std::string& sample) {
          // Any other sample measures 0, so the expected heights can only come from the text
          // "Home".
          return sample == "Home" ? c.textHeight : 0;
        });
    TForm form;
    TCvnTabs tabs(&form);
    EXPECT_EQ(TABS, &tabs);
    // For a text height of 16, 1.75 × 16 = 28. In both cases the tab is 4 higher than the rounded
    // product (28 and 32) and the strip 3 higher than the tab (31 and 35).
    EXPECT_EQ(tabs.Tabs()->OptTabHeight, c.tabHeight) << c.textHeight;
    EXPECT_EQ(tabs.Tabs()->Height(), c.height) << c.textHeight;
    EXPECT_EQ(tabs.Tabs()->Name(), "TAtTabs");
    EXPECT_FALSE(tabs.Tabs()->Visible());
    EXPECT_EQ(tabs.Tabs()->OptTruncateCaption, 3);
  }
  // The measurer refers to the loop's variable, so it must be taken out once the loop is over. The
  // last strip went with its pass, which is why TABS is null here.
  platform::SetTextMeasurerForTests(nullptr);
  EXPECT_EQ(TABS, nullptr);
}

TEST(TabStrip, ThemeColours) {
  TForm form;
  TCvnTabs tabs(&form);
  TATTabs& t = *tabs.Tabs();
  // CLTHEMEINIT sets the shared CLTHEME colours and APPLYTHEME carries them to the strip, so the
  // two are called in this order for each theme.
  CLTHEMEINIT("bright");
  tabs.APPLYTHEME();
  EXPECT_EQ(t.ColorBg, CLTHEMEBG);
  EXPECT_EQ(t.ColorTabActive, 0xFFFFFFu);
  EXPECT_EQ(t.ColorTabOver, 0xE0FFFFu);
  EXPECT_EQ(t.ColorTabPassive, 0xE0E0E0u);
  EXPECT_EQ(t.ColorFontPassive, LIGHTEN(CLTHEMEFG, 20));
  CLTHEMEINIT("dark");
  tabs.APPLYTHEME();
  EXPECT_EQ(t.ColorBg, CLTHEMEBG);
  EXPECT_EQ(t.ColorFont, CLTHEMEFG);
  EXPECT_EQ(t.ColorTabActive, CLTHEMEBG);
  EXPECT_EQ(t.ColorTabOver, LIGHTEN(CLTHEMEBG, 10));
  EXPECT_EQ(t.ColorTabPassive, DARKEN(CLTHEMEBG, 60));
  EXPECT_EQ(t.ColorFontHot, CLTHEMEFG);
  EXPECT_EQ(t.ColorFontPassive, DARKEN(CLTHEMEFG, 30));
  CLTHEMEINIT("bright");
}

// The administrator with the strip on the main window, told the strip's
// updates as the main window does.
class StripTest : public AdminTest {
protected:
  // The order matters: the user's file is written before Create, and the handler is in place
  // before START, so that the tabs opened from the saved records reach the strip.
  void StartWithTabs(const std::string& tabs) {
    WriteData("users/u7/user.cfg", "<user><tabs>" + tabs + "</tabs></user>");
    Create("<config><users active=\"u7\"><u7></u7></users></config>");
    strip = new TCvnTabs(form);
    // Turns the administrator's update codes into strip calls. For 304 a value of 1 also activates
    // the new tab; for 305 and 307 the value is the tab's index; for 315 its sign gives the
    // direction, with wrapping on. Codes 310 and 312 hand back the strip's own result, and a code
    // not listed answers 1.
    admin->FOnUpdateUI = [this](int32_t code, int64_t value, TObject* object) -> int64_t {
      switch (code) {
        case 304: strip->CREATETAB(dynamic_cast<TTabInfo*>(object), value == 1); return 1;
        case 305: strip->ACTIVATETAB(static_cast<int32_t>(value)); return 1;
        case 307: strip->DELETETAB(static_cast<int32_t>(value), false, false); return 1;
        case 310: return strip->CLOSECURRENTTAB();
        case 312: return strip->GETINDEX();
        case 315: return strip->NEXT(value > 0, true) ? 1 : 0;
        default: return 1;
      }
    };
    admin->START();
    strip->SETVISIBLE(true);
    form->SetBounds(0, 0, 900, 400);
    form->Show();
  }
  // Destroy() runs while the strip still exists, because the handler set in StartWithTabs calls
  // into it.
  void TearDown() override {
    Destroy();
    delete strip;
    AdminTest::TearDown();
  }
  // Index of the first open tab whose page is visible, or -1 if there is none. GETMODULE is
  // checked first because a record may have no page.
  int32_t Shown() {
    for (int32_t i = 0; i < admin->GETOPENTABCOUNT(); ++i)
      if (admin->GETMODULE(i) && admin->GETMODULE(i)->Visible()) return i;
    return -1;
  }
  // A point on the tab 30 pixels left of its true middle: a tab from 100 to 300 gives x = 170.
  QPoint Centre(int32_t index) {
    const TRect r = strip->Tabs()->GetTabRect(index);
    return QPoint((r.Left + r.Right) / 2 - 30, (r.Top + r.Bottom) / 2);
  }
  QPoint CloseButton(int32_t index) {
    const TRect r = strip->Tabs()->GetTabXRect(index);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  TCvnTabs* strip = nullptr;
};

TEST_F(StripTest, OneStripTabPerRecordHomeFirst) {
  StartWithTabs("<Home></Home><KXV></KXV><DRILL:x></DRILL:x><ABC><TabCaption>Abc</TabCaption></ABC>");
  ASSERT_EQ(strip->COUNT(), 3);  // the drill's record has neither page nor tab
  EXPECT_EQ(strip->Tabs()->GetTabData(2)->TabCaption, "Abc");
  EXPECT_EQ(strip->Tabs()->GetTabData(0)->Object(), admin->GETOPENTABS(0));
  EXPECT_TRUE(strip->Tabs()->GetTabData(0)->TabHideXButton);
  EXPECT_FALSE(strip->Tabs()->GetTabData(1)->TabHideXButton);
  // Adding 0 only reads the loading counter; 0 means that each raise during the start was matched
  // by a lowering.
  EXPECT_EQ(CVNLOADING(0), 0);

  // A record with a tab only activates it; a second home record adds none.
  strip->CREATETAB(admin->GETOPENTABS(2), true);
  EXPECT_EQ(strip->COUNT(), 3);
  EXPECT_EQ(strip->GETINDEX(), 2);
  EXPECT_EQ(Shown(), 2);
  // This record is not among the administrator's open tabs, yet its name alone leads the strip to
  // the home tab at index 0.
  auto other = TXMLNode::CREATE<TTabInfo>("Home");
  strip->CREATETAB(other.get(), true);
  EXPECT_EQ(strip->COUNT(), 3);
  EXPECT_EQ(strip->GETINDEX(), 0);
  EXPECT_EQ(CVNLOADING(0), 0);

  // A language change re-reads the captions.
  admin->GETOPENTABS(2)->FOCN("TabCaption")->SETVALUE("Abc 2");
  admin->ONLANGUAGE();
  EXPECT_EQ(strip->Tabs()->GetTabData(2)->TabCaption, "Abc 2");
}

TEST_F(StripTest, CloseCurrentAndNext) {
  StartWithTabs("<Home></Home><KXV></KXV><ZQKT></ZQKT>");
  ASSERT_EQ(strip->COUNT(), 3);
  strip->ACTIVATETAB(0);
  EXPECT_EQ(strip->CLOSECURRENTTAB(), 0);  // the home tab stays
  EXPECT_EQ(strip->COUNT(), 3);

  // From index 0 backwards with wrapping allowed, so the step ends at 2.
  EXPECT_TRUE(strip->NEXT(false, true));  // wraps to the last
  EXPECT_EQ(strip->GETINDEX(), 2);
  EXPECT_EQ(Shown(), 2);
  // Already at the last tab and wrapping is off: no step, and the result says so.
  EXPECT_FALSE(strip->NEXT(true, false));
  EXPECT_TRUE(strip->NEXT(true, true));
  EXPECT_EQ(strip->GETINDEX(), 0);

  strip->ACTIVATETAB(2);
  // The result is the index the closed tab had. Index 2 no longer exists afterwards, so 1 becomes
  // current in both the strip and the administrator's pages.
  EXPECT_EQ(strip->CLOSECURRENTTAB(), 2);  // the last: the previous takes its place
  EXPECT_EQ(strip->COUNT(), 2);
  EXPECT_EQ(admin->GETOPENTABCOUNT(), 2);
  EXPECT_EQ(strip->GETINDEX(), 1);
  EXPECT_EQ(Shown(), 1);

  strip->SETVISIBLE(false);
  // A hidden strip refuses to step even though two tabs are left and wrapping is on.
  EXPECT_FALSE(strip->NEXT(true, true));
  strip->SETVISIBLE(true);
  strip->ACTIVATETAB(1);
  EXPECT_EQ(strip->CLOSECURRENTTAB(), 1);
  EXPECT_FALSE(strip->NEXT(true, true));  // one tab
}

TEST_F(StripTest, ClicksShowAndCloseUnlessBusy) {
  StartWithTabs("<Home></Home><KXV></KXV><ZQKT></ZQKT>");
  QWidget* w = strip->Tabs()->Widget();
  ASSERT_EQ(strip->COUNT(), 3);
  EXPECT_EQ(strip->Tabs()->GetTabXRect(0).Right, 0);  // the home tab has no close button

  QTest::mouseClick(w, Qt::LeftButton, {}, Centre(1));
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(strip->GETINDEX(), 1);

  // BUSY takes a difference, so each raise here is paired with an equal lowering; without it the
  // later clicks would be refused too.
  admin->BUSY(1);
  QTest::mouseClick(w, Qt::LeftButton, {}, Centre(2));
  EXPECT_EQ(Shown(), 1);  // busy: the page stays
  QTest::mouseClick(w, Qt::LeftButton, {}, CloseButton(2));
  EXPECT_EQ(admin->GETOPENTABCOUNT(), 3);
  EXPECT_EQ(strip->COUNT(), 3);  // and the strip keeps its tab
  admin->BUSY(-1);

  // The same click as before, now accepted, which shows that only the busy state held it back.
  QTest::mouseClick(w, Qt::LeftButton, {}, CloseButton(2));
  EXPECT_EQ(admin->GETOPENTABCOUNT(), 2);
  EXPECT_EQ(strip->COUNT(), 2);
  EXPECT_GE(log->Find("CloseTab begin ZQKT Forget=True CloseUI=False"), 0);

  admin->BUSY(100);  // closing: the strip's tab goes, the administrator is not asked
  bool canClose = false, canContinue = true;
  // canClose starts false, so the true expected next must have been set by the handler.
  strip->ONTABCLOSE(nullptr, 0, canClose, canContinue);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(admin->GETOPENTABCOUNT(), 2);
  admin->BUSY(-100);
  // canClose is still true from the call before, so here the handler must set it back to false; no
  // longer closing, it keeps the home tab.
  strip->ONTABCLOSE(nullptr, 0, canClose, canContinue);
  EXPECT_FALSE(canClose);
}

// ------------------------------------------------------------ pictures

class StripPicture : public ::testing::Test {
protected:
  void SetUp() override {
    form.SetBounds(0, 0, 700, 200);
    strip = std::make_unique<TCvnTabs>(&form);
    for (const char* id : {"Home", "KXV", "ZQKT"}) {
      records.push_back(TXMLNode::CREATE<TTabInfo>(id));
    }
    records[1]->FOCN("TabCaption")->SETVALUE("Speed trainer");
    records[2]->FOCN("TabCaption")->SETVALUE("Ear trainer");
  }
  // The theme's colours are shared by the whole test program, so a dark pass must not leak into
  // later tests.
  void TearDown() override { CLTHEMEINIT("bright"); }
  QImage Picture() {
    QImage picture(strip->Tabs()->Width(), strip->Tabs()->Height(), QImage::Format_ARGB32);
    strip->Tabs()->PaintTo(picture);
    return picture;
  }
  // Calls the strip's mouse handler directly, 20 pixels inside the tab's left edge, so the picture
  // does not depend on a real pointer.
  void Hover(int32_t index) {
    const TRect r = strip->Tabs()->GetTabRect(index);
    strip->Tabs()->MouseMove(0, r.Left + 20, (r.Top + r.Bottom) / 2);
  }
  TForm form;
  std::unique_ptr<TCvnTabs> strip;
  // The fixture owns the records; the strip is given plain pointers to them.
  std::vector<std::unique_ptr<TTabInfo>> records;
};

TEST_F(StripPicture, ThreeTabsSecondHovered) {
  for (const char* theme : {"bright", "dark"}) {
    CLTHEMEINIT(theme);
    // A new strip for each theme starts without tabs, so the same three records can be added
    // again, and it is made after the theme's colours are set.
    strip = std::make_unique<TCvnTabs>(&form);
    for (auto& r : records) strip->CREATETAB(r.get(), false);
    // With the third tab active and the second hovered, the first stays passive, so one picture
    // shows all three tab colours.
    strip->ACTIVATETAB(2);
    Hover(1);
    EXPECT_EQ(strip->Tabs()->HoverIndex(), 1);
    EXPECT_TRUE(cvntest::MatchesGolden(
        Picture(), std::string("tests/shell/golden/strip_three_") + theme + ".png", {40, 0.02}));
  }
}

TEST_F(StripPicture, TooWideCaptionEndsInEllipsis) {
  // The long caption is set before CREATETAB, so the tab is made with it.
  records[1]->FOCN("TabCaption")->SETVALUE("A very long caption that does not fit in one tab");
  strip->CREATETAB(records[0].get(), false);
  strip->CREATETAB(records[1].get(), true);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/shell/golden/strip_truncated.png",
                                     {40, 0.02}));
}

}  // namespace
