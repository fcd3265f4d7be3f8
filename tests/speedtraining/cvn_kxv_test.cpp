// The speed-trainer page on a logged-in user, offscreen, with the recording
// synthesiser and a 1920 x 1080 monitor: its views, the administrator's
// notifications, the playback buttons, keys, player callbacks, geometry,
// score following and the profile pictures, and the button bar's picture.
#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <set>

#include <QImage>
#include <QWidget>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "audio/appbassclipeditor.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrumentservices.h"
#include "platform/gui/gui_input.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "platform/system/system_launch.h"
#include "shell/cvn_services.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "speedtraining/cvn_media_list.h"
#include "speedtraining/cvn_speedcurve.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/kxv_tune.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/fake_synth.h"
#include "tests/support/image_compare.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_volumeknob.h"

namespace {

// A logged-in user with the recording synthesiser and the fretboards.
class KxvShellTest : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    fake = std::make_unique<cvntest::FakeSynth>();
    CVNSERVICES.CreateSynth = [this](TComponent* owner, const std::string&) {
      return static_cast<TComponent*>(fake->HandOver(owner));
    };
    Start();
    INSTALLINSTRUMENTSERVICES();
  }
  void TearDown() override {
    Destroy();
    UNINSTALLINSTRUMENTSERVICES();
    AdminTest::TearDown();
    fake.reset();
  }
  std::unique_ptr<cvntest::FakeSynth> fake;
};

class KxvPageTest : public KxvShellTest {
protected:
  void SetUp() override {
    KxvShellTest::SetUp();
    form->SetBounds(0, 0, 1317, 700);
    page = TCvnFrame::CREATE<TCvnKXV>(form);
    page->SetBounds(0, 0, 1317, 700);
    page->SetVisible(true);
    form->Show();
    kxv = KXVADMIN;
    ASSERT_NE(kxv, nullptr);
    Pump();
  }
  void TearDown() override {
    if (page) RELEASEFRAME(page);
    page = nullptr;
    KxvShellTest::TearDown();
  }
  void Show(TKxvView view) {
    page->DOSHOW(view, true);
    Pump();
  }
  void OpenDrill(int32_t id) {
    Show(gvDrills);
    ASSERT_TRUE(kxv->ONCMD("kxv:drills.Drill:" + std::to_string(id) + ";Drill"));
    Pump();
  }
  static bool shown(TControl* c) { return c && c->Visible(); }

  TCvnKXV* page = nullptr;
  TkxvAdmin* kxv = nullptr;
};

// ------------------------------------------------------------ views

TEST_F(KxvPageTest, EachViewShowsItsControls) {
  struct Row {
    TKxvView View;
    bool Solo, Media, List, Chart, Editor, Main;
  };
  const Row rows[] = {
      {gvCourse, false, false, true, false, false, true},
      {gvProfile, false, false, false, true, false, false},
      {gvDrills, false, false, false, false, true, true},
      {gvSolo, true, false, false, false, true, false},
      {gvMedia, false, true, false, false, true, false},
      {gvDrills, false, false, false, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.View));
    Show(r.View);
    EXPECT_EQ(kxv->GETGV(), r.View);
    EXPECT_EQ(shown(page->SoloHV), r.Solo);
    EXPECT_EQ(shown(page->ASC), r.Media);
    // The media trainer drives the editor in audio mode, the others not.
    EXPECT_EQ(page->SpeedCurve->AudioMode(), r.Media);
    EXPECT_EQ(shown(page->FCourseList), r.List);
    EXPECT_EQ(shown(page->Chart), r.Chart);
    EXPECT_EQ(shown(page->SpeedCurve), r.Editor);
    EXPECT_EQ(shown(page->FHV), r.Main);
  }
  // The other views hide the editor and leave the rest as it was.
  for (TKxvView other : {gvMyPage, gvSetup, gvHelp}) {
    Show(gvDrills);
    Show(other);
    EXPECT_FALSE(shown(page->SpeedCurve));
    EXPECT_TRUE(shown(page->FHV));
    EXPECT_FALSE(shown(page->FCourseList));
    EXPECT_FALSE(shown(page->SoloHV));
  }
}

TEST_F(KxvPageTest, DrillsOnAnOpenDrillGoesBackToTheCatalogue) {
  OpenDrill(3101);
  EXPECT_EQ(kxv->fCurrentDrill, 3101);
  EXPECT_TRUE(page->ISDRILLPAGE());
  page->btnDrills->Click();
  EXPECT_EQ(kxv->fCurrentDrill, 0);
  EXPECT_EQ(kxv->GETGV(), gvDrills);
  EXPECT_TRUE(page->ISDRILLSPAGE());
}

TEST_F(KxvPageTest, TheProfileViewGoesHomeAlsoWhenNothingIsRedone) {
  Show(gvProfile);
  ASSERT_TRUE(kxv->ONCMD("kxv:profile_ready=2"));
  EXPECT_FALSE(kxv->PROFILE()->ISHOME());
  page->DOSHOW(gvProfile, false);
  EXPECT_TRUE(kxv->PROFILE()->ISHOME());
}

TEST_F(KxvPageTest, HoveringADrillLinkPreviewsItsCurve) {
  Show(gvDrills);
  ASSERT_TRUE(page->ISDRILLSPAGE());
  page->HVOVER(page->FHV, "kxv:drills.Drill:3101;Single notes");
  EXPECT_EQ(page->HoverDrill, "3101");
  EXPECT_EQ(page->SpeedCurve->GETID(), "3101");
  // A second digit outside 1..6, or another link, clears it.
  page->HVOVER(page->FHV, "kxv:drills.Drill:3701;x");
  EXPECT_EQ(page->HoverDrill, "");
  page->HVOVER(page->FHV, "kxv:drills_home");
  EXPECT_EQ(page->HoverDrill, "");
}

TEST_F(KxvPageTest, KnobsSetTheVolumesAndTheMediaVolumeFollowsLater) {
  int64_t now = 1000000;
  SETTICKCOUNTSOURCE([&now] { return now; });
  page->KnobLead->SetPosition1(33);
  EXPECT_EQ(kxv->GETVOLLEAD(), 33);
  page->KnobMM->SetPosition1(44);
  EXPECT_EQ(kxv->GETVOLMM(), 44);
  EXPECT_EQ(page->ASC->Vol100, 55);
  page->KnobMedia->SetPosition1(1);
  EXPECT_EQ(kxv->GETVOLAUDIO(), 55);
  now += 49;
  page->TICK();
  EXPECT_EQ(kxv->GETVOLAUDIO(), 55);
  now += 1;
  page->TICK();
  EXPECT_EQ(kxv->GETVOLAUDIO(), 2);  // at least 2
  EXPECT_EQ(page->ASC->Vol100, 2);
  // While the page changes its own controls the knobs write nothing.
  ++page->Tag;
  page->KnobLead->SetPosition1(70);
  --page->Tag;
  EXPECT_EQ(kxv->GETVOLLEAD(), 33);
  SETTICKCOUNTSOURCE(nullptr);
}

TEST_F(KxvPageTest, DemoPanelsOfTheCourseGetDemoChartsThatGoWithThem) {
  Show(gvCourse);
  page->FHV->LoadFromString(
      "<html><body><panel name=demo1 width=300 height=200></panel>"
      "<panel name=other width=30 height=20></panel></body></html>");
  Pump();
  ASSERT_EQ(page->DemoCharts.size(), 1u);
  TKxvProgress* chart = page->DemoCharts[0].second;
  EXPECT_EQ(chart->Name(), "gp_demo1");
  ASSERT_NE(chart->Node, nullptr);
  EXPECT_TRUE(chart->DEMO());
  EXPECT_EQ(chart->Width(), 300);
  page->FHV->LoadFromString("<html><body>none</body></html>");
  Pump();
  EXPECT_TRUE(page->DemoCharts.empty());
}

// ------------------------------------------------------------ notifications

TEST_F(KxvPageTest, StoppedResetsTheEditorMarksButtonsAndHighlights) {
  OpenDrill(3101);
  page->SpeedCurve->POSITIONTO(5, 1);
  page->CALLBACKS("4:axe=P5x3#A255[FV=2,F1S=5,F1F=3,F1P=1,E=1]");
  ASSERT_TRUE(page->Axe->Fingers->Visible);
  // Bars not painted yet (no height) move nothing.
  THETUNE->SETBARIMGH(0);
  page->KEEPBARINVIEW(2, 3, true);
  EXPECT_FALSE(page->pnlHiBar->Visible());
  THETUNE->SETBARIMGH(111);
  page->KEEPBARINVIEW(2, 3, true);
  ASSERT_TRUE(page->pnlHiBar->Visible());
  page->UPDATEUI(page, 1101, 109);
  EXPECT_EQ(page->SpeedCurve->CurrentPoint, -1);
  EXPECT_FALSE(page->Axe->Fingers->Visible);
  EXPECT_FALSE(page->pnlHiBar->Visible());
  EXPECT_FALSE(page->pnlCue->Visible());
  EXPECT_FALSE(page->btnStop->Visible());
  EXPECT_TRUE(page->btnPlay->Visible());
}

TEST_F(KxvPageTest, ReloadsAreDroppedWhileTheTagIsRaised) {
  OpenDrill(3101);
  for (int32_t sub : {6, 120, 121, 123, 124}) {
    SCOPED_TRACE(sub);
    page->FHV->LoadFromString("<html><body>marker</body></html>");
    ++page->Tag;
    page->UPDATEUI(page, 1101, sub);
    Pump();
    --page->Tag;
    EXPECT_EQ(page->FHV->DocumentSource(), "<html><body>marker</body></html>");
    page->UPDATEUI(page, 1101, sub);
    Pump();
    EXPECT_NE(page->FHV->DocumentSource(), "<html><body>marker</body></html>");
  }
}

TEST_F(KxvPageTest, ABarOfMinusOneReloadsWithoutMovingTheHighlight) {
  OpenDrill(3101);
  page->REMOVEHIGHLIGHTS();
  kxv->fCurrentBar = -1;
  page->FHV->LoadFromString("<html><body>marker</body></html>");
  page->UPDATEUI(page, 1101, 123);
  EXPECT_NE(page->FHV->DocumentSource(), "<html><body>marker</body></html>");
  EXPECT_FALSE(page->pnlHiBar->Visible());
  EXPECT_EQ(page->pnlHiBar->Left(), -1000);
}

TEST_F(KxvPageTest, ResettingTheDemoCurveGivesNoCueNoLoopAndOnePass) {
  Show(gvSolo);
  kxv->fCurveData->UseCurve = false;
  page->SpeedCurve->Model.NS1 = 3;
  page->SpeedCurve->Model.NS2 = 2;
  page->SpeedCurve->Model.NS3 = 5;
  page->UPDATEUI(page, 1101, 127);
  EXPECT_TRUE(kxv->fCurveData->UseCurve);
  EXPECT_EQ(page->SpeedCurve->Model.NS1, 0);
  EXPECT_EQ(page->SpeedCurve->Model.NS2, 0);
  EXPECT_EQ(page->SpeedCurve->Model.NS3, 1);
  EXPECT_TRUE(page->SpeedCurve->ISDEFAULTCURVE());
}

TEST_F(KxvPageTest, ACourseClickRunsTheFullUpdateWhateverItsIndex) {
  Show(gvCourse);
  page->SpeedCurve->POSITIONTO(5, 1);
  page->ActiveDot->SetLeft(0);
  // 114 is also the stop's sub-code: a course click stops nothing.
  page->UPDATEUI(page, 2130, 114);
  EXPECT_EQ(page->SpeedCurve->CurrentPoint, 5);
  const TControl* b = page->btnCourse;
  EXPECT_EQ(page->ActiveDot->Left(), b->Left() + (b->Width() - 37) / 2);
  // A posted stop from the media trainer resets the page.
  page->POSTMESSAGE(109);
  Pump();
  EXPECT_EQ(page->SpeedCurve->CurrentPoint, -1);
}

// ------------------------------------------------------------ buttons and keys

TEST_F(KxvPageTest, PlaybackButtonsFollowThePlayer) {
  Show(gvCourse);
  EXPECT_FALSE(page->btnStop->Visible());
  EXPECT_FALSE(page->btnNext->Visible());
  EXPECT_TRUE(page->btnHold->Visible());
  EXPECT_FALSE(page->btnHold->Enabled());
  EXPECT_FALSE(page->btnPlay->Enabled());  // nothing to play in the course view
  EXPECT_EQ(page->btnPlay->Font().Color(), TColor(0xC0C0C0));
  EXPECT_EQ(page->btnCourse->Font().Color(), TColor(0));
  Show(gvSolo);
  EXPECT_TRUE(page->btnPlay->Enabled());
  for (bool curve : {true, false}) {
    SCOPED_TRACE(curve);
    kxv->fCurveData->UseCurve = curve;
    page->btnPlay->Click();
    ASSERT_TRUE(page->ISPLAYING());
    page->ENABLEBUTTONS();
    EXPECT_FALSE(page->btnPlay->Visible());
    EXPECT_TRUE(page->btnStop->Visible());
    EXPECT_TRUE(page->btnHold->Visible());
    EXPECT_EQ(page->btnHold->Enabled(), curve);
    EXPECT_FALSE(page->btnNext->Visible());
    page->btnStop->Click();
    EXPECT_FALSE(page->ISPLAYING());
    EXPECT_TRUE(page->btnPlay->Visible());
  }
}

TEST_F(KxvPageTest, SpaceInTheCourseViewReachesTheCourseListAndEscapeHidesSettings) {
  Show(gvCourse);
  const int32_t row = page->FCourseList->GETII();
  const int32_t position = page->FHV->VScrollBarPosition();
  EXPECT_TRUE(page->ONSPACE());
  EXPECT_TRUE(page->FCourseList->GETII() != row || page->FHV->VScrollBarPosition() != position);
  EXPECT_FALSE(page->ISPLAYING());

  page->SHOWSETTINGS();
  ASSERT_TRUE(page->Settings->Visible());
  EXPECT_TRUE(page->btnSettings->Down());
  EXPECT_EQ(page->Settings->Left() + page->Settings->Width(), page->Width());
  EXPECT_TRUE(page->ONESCAPE());
  EXPECT_FALSE(page->Settings->Visible());
  EXPECT_FALSE(page->btnSettings->Down());
}

// ------------------------------------------------------------ callbacks

TEST_F(KxvPageTest, PlayerCallbacksMoveTheFretboardAndTheEditor) {
  OpenDrill(3101);
  const std::string marks = "4:axe=P5x3#A255[FV=2,F1S=5,F1F=3,F1P=1,E=1]";
  EXPECT_TRUE(page->CALLBACKS(marks));
  EXPECT_TRUE(page->Axe->Fingers->Visible);
  EXPECT_TRUE(page->CALLBACKS("4:axe=0[FV=2,E=0]"));
  EXPECT_FALSE(page->Axe->Fingers->Visible);
  // With the drills' fingering off the marks lose their bracketed part.
  kxv->SETDRILLFINGERING(false);
  EXPECT_TRUE(page->CALLBACKS(marks));
  EXPECT_FALSE(page->Axe->Fingers->Visible);
  kxv->SETDRILLFINGERING(true);

  struct Row {
    const char* Text;
    int32_t Point;
  };
  for (const Row& r :
       {Row{"4:speed_curve_x=16", 16}, Row{"4:speed_curve_x=123", 12}, Row{"4:speed_curve_x=7", 7},
        Row{"4:speed_curve_x=x9", 7}, Row{"4:speed_curve_x=17", 7}}) {
    SCOPED_TRACE(r.Text);
    EXPECT_TRUE(page->CALLBACKS(r.Text));
    EXPECT_EQ(page->SpeedCurve->CurrentPoint, r.Point);
  }
  EXPECT_FALSE(page->CALLBACKS("4:pull"));

  page->CALLBACKS(marks);
  page->btnPlay->Click();
  ASSERT_TRUE(page->ISPLAYING());
  EXPECT_TRUE(page->CALLBACKS("4:end"));
  EXPECT_FALSE(page->ISPLAYING());
  EXPECT_FALSE(page->Axe->Fingers->Visible);
}

// ------------------------------------------------------------ geometry

TEST_F(KxvPageTest, TheSidebarAndTheFretboardFollowThePrimaryMonitor) {
  EXPECT_EQ(TCvnKXV::SPEEDCURVECELL(460), 16);
  EXPECT_EQ(TCvnKXV::SPEEDCURVECELL(250), 9);
  EXPECT_EQ(TCvnKXV::SPEEDCURVECELL(200), 8);
  EXPECT_EQ(page->pnlSideBar->Width(), 384);
  EXPECT_EQ(page->pbLogo->Width(), 384);
  EXPECT_EQ(page->Axe->Height(), 238);
  EXPECT_EQ(page->Axe->TopSide.Width, 384);
  EXPECT_EQ(page->btnCourse->Left(), 385);
  Show(gvDrills);
  const TControl* b = page->btnDrills;
  EXPECT_EQ(page->ActiveDot->Top() + page->ActiveDot->Height(), b->Top() + b->Height() - 1);
  EXPECT_EQ(page->ActiveDot->Left() + page->ActiveDot->Width() / 2,
            b->Left() + (b->Width() - 37) / 2 + 37 / 2);
  // Stop shares Play's place, Next Hold's; the knobs end at the settings
  // button, which stays 10 pixels from the bar's right edge.
  EXPECT_EQ(page->btnStop->Left(), page->btnPlay->Left());
  EXPECT_EQ(page->btnNext->Left(), page->btnHold->Left());
  EXPECT_EQ(page->btnHold->Left(), page->btnPlay->Left() + 90);
  EXPECT_EQ(page->btnSettings->Left() + page->btnSettings->Width(), page->pnlButtons->Width() - 10);
  EXPECT_EQ(page->KnobMedia->Left() + page->KnobMedia->Width(), page->btnSettings->Left() - 8);
  EXPECT_EQ(page->KnobLead->Width(), 50);
}

// ------------------------------------------------------------ score following

// The score shown with rows of the line size (a view that has not told its
// width yet keeps the rows whole).
void ScoreInRowsOf(TkxvAdmin* admin, int16_t lineSize) {
  THETUNE->LineSize = lineSize;
  admin->SETSCOREROOM(0);
  admin->LOADDRILLSCORE(true);
}

TEST_F(KxvPageTest, TheCurrentBarIsKeptInViewAndHighlighted) {
  Show(gvSolo);
  ASSERT_NE(THETUNE, nullptr);
  ScoreInRowsOf(kxv, 4);
  THETUNE->SETBARIMGH(225);
  for (int32_t b = 0; b < THETUNE->BarCount; ++b) THETUNE->SETBARIMGW(b, 200);
  const int32_t padding = BARPADDINGWIDTH;
  BARPADDINGWIDTH = 24;
  THtmlViewer* view = page->SoloHV;
  view->SetVScrollBarPosition(0);
  ASSERT_GE(view->VScrollBarRange(), 225 + view->MarginHeight());
  page->KEEPBARINVIEW(6, 0, true);
  EXPECT_EQ(view->VScrollBarPosition(), 225 + view->MarginHeight());
  EXPECT_TRUE(page->pnlHiBar->Visible());
  EXPECT_EQ(page->pnlHiBar->Width(), 200);
  EXPECT_EQ(page->pnlHiBar->Left(), view->Left() + view->MarginWidth() + 24 + 200);
  EXPECT_EQ(page->pnlHiBar->Top() + page->pnlHiBar->Height(), view->Top() + 225);
  EXPECT_FALSE(page->pnlCue->Visible());
  page->KEEPBARINVIEW(6, 3, true);
  EXPECT_TRUE(page->pnlCue->Visible());
  EXPECT_EQ(page->pnlCue->Caption(), "3");
  const int32_t side = page->pnlCue->Canvas().TextHeight("13");
  EXPECT_EQ(page->pnlCue->Width(), side);
  EXPECT_EQ(page->pnlCue->Height(), side);
  EXPECT_EQ(page->pnlCue->Left(), page->pnlHiBar->Left());
  // A line size of 0 counts as 1: bar 2 is on the second row.
  ScoreInRowsOf(kxv, 0);
  view->SetVScrollBarPosition(0);
  page->KEEPBARINVIEW(2, 0, true);
  EXPECT_EQ(view->VScrollBarPosition(), 225 + view->MarginHeight());
  EXPECT_EQ(page->pnlHiBar->Left(), view->Left() + view->MarginWidth() + 24);
  ScoreInRowsOf(kxv, 4);
  // A bar beyond the exercise removes both marks.
  page->KEEPBARINVIEW(THETUNE->BarCount + 1, 3, true);
  EXPECT_FALSE(page->pnlHiBar->Visible());
  EXPECT_FALSE(page->pnlCue->Visible());
  BARPADDINGWIDTH = padding;
}

TEST_F(KxvPageTest, TheBarsButtonsNarrowAlikeBesideTheKnobsOfANarrowPage) {
  // (The primary monitor here is 1920 wide: a sidebar of 384.)
  for (int32_t width : {1317, 1200, 1100}) {
    SCOPED_TRACE(width);
    form->SetBounds(0, 0, width, 700);
    page->SetBounds(0, 0, width, 700);
    Pump();
    page->ONRESIZED();
    Pump();
    const int32_t knobs = page->KnobLead->Left();
    for (TControl* c : page->BarControls) {
      auto* b = dynamic_cast<TSpeedButton*>(c);
      if (!b) continue;
      EXPECT_LE(b->Left() + b->Width(), knobs) << b->Name() << " lies under the knobs";
      EXPECT_EQ(b->Width(), page->btnCourse->Width()) << b->Name();
    }
    if (width == 1317) EXPECT_EQ(page->btnCourse->Width(), 90);
    if (width < 1317) EXPECT_LT(page->btnCourse->Width(), 90);
    EXPECT_GE(page->btnCourse->Width(), 64);
    EXPECT_EQ(page->btnHold->Left(), page->btnPlay->Left() + page->btnPlay->Width());
  }
}

TEST_F(KxvPageTest, ABarBeyondTheRightOfANarrowViewIsScrolledIntoViewAcross) {
  form->SetBounds(0, 0, 800, 700);
  page->SetBounds(0, 0, 800, 700);
  Pump();
  Show(gvSolo);
  ASSERT_NE(THETUNE, nullptr);
  ScoreInRowsOf(kxv, 4);
  THETUNE->SETBARIMGH(225);
  for (int32_t b = 0; b < THETUNE->BarCount; ++b) THETUNE->SETBARIMGW(b, 200);
  const int32_t padding = BARPADDINGWIDTH;
  BARPADDINGWIDTH = 0;
  THtmlViewer* view = page->SoloHV;
  // A score wider than the view (the pictures are not painted here).
  view->LoadFromString("<html><body><div style='width:2000px;height:1000px'></div></body></html>");
  Pump();
  ASSERT_GT(view->HScrollBarRange(), 0) << "the solo's rows fit the view: no test";
  ASSERT_LT(view->ViewportWidth(), view->MarginWidth() + 800);
  view->SetHScrollBarPosition(0);
  // The fourth bar (1-based) of the first row: its left edge at the view's
  // margin, as far as the range goes; the highlight under it.
  page->KEEPBARINVIEW(4, 0, true);
  const int32_t x = view->MarginWidth() + 600;
  EXPECT_EQ(view->HScrollBarPosition(), std::min(600, view->HScrollBarRange()));
  EXPECT_EQ(page->pnlHiBar->Left(), view->Left() + x - view->HScrollBarPosition());
  EXPECT_GE(page->pnlHiBar->Left(), view->Left());
  // The next row's first bar: back to the left.
  page->KEEPBARINVIEW(5, 0, true);
  EXPECT_EQ(view->HScrollBarPosition(), 0);
  EXPECT_EQ(page->pnlHiBar->Left(), view->Left() + view->MarginWidth());
  BARPADDINGWIDTH = padding;
}

// The drill's score takes rows as wide as the page's view has room for, and
// a narrower or wider page lays it out again; a page still wider than its
// view (told a room it does not have) steps down the layouts until it fits.
TEST_F(KxvPageTest, TheDrillsScoreFollowsTheWidthOfTheView) {
  // The bars painted, so that the view knows their sizes.
  KXV_IMAGES_INIT();
  OpenDrill(3102);
  ASSERT_EQ(THETUNE->LineSize, 4);
  std::set<int32_t> rows;
  for (int32_t width : {1900, 1317, 1900, 900}) {
    SCOPED_TRACE(width);
    form->SetBounds(0, 0, width, 700);
    page->SetBounds(0, 0, width, 700);
    Pump();
    page->ONRESIZED();
    Pump();
    const int32_t room = page->FHV->PageWidth(page->pnlClient->Width());
    EXPECT_EQ(kxv->fScoreRoom, room);
    const TScoreFit fit = SCORELAYOUTS(*THETUNE, room).front();
    EXPECT_EQ(kxv->SCOREROWBARS(), fit.RowBars);
    rows.insert(fit.RowBars);
    const std::string& shown = page->FHV->DocumentSource();
    EXPECT_NE(shown.find(THETUNE->SCOREHTMLTABLE(false, true, fit.RowBars)), std::string::npos)
        << "the view shows another score";
    EXPECT_EQ(shown.find("<td width=50>&nbsp;</td>") == std::string::npos, fit.TextBelow);
    EXPECT_EQ(page->FHV->HScrollBarRange(), 0);
  }
  EXPECT_GE(rows.size(), 2u) << "the widths tried gave the score one layout only";
  // Told a room far wider than the narrow view has.
  kxv->SETSCOREROOM(5000);
  page->LOADHV(false);
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_GT(kxv->fScoreNarrower, 0);
  EXPECT_EQ(page->FHV->HScrollBarRange(), 0) << "the page still scrolls across";
  KXV_IMAGES_DONE();
}

TEST_F(KxvPageTest, SoloBarClicksAndKeysSendTheBarCommands) {
  Show(gvSolo);
  // Through the solo view's own image event.
  ASSERT_TRUE(page->SoloHV->OnImageMouseDown);
  page->SoloHV->OnImageMouseDown(page->SoloHV, "paint:kxv.Bar:3;4000;Enabled;", mbLeft, 0, 5, 5);
  EXPECT_EQ(kxv->GETFBBARFROM(), 3);
  page->SoloHV->OnImageMouseDown(page->SoloHV, "paint:kxv.Bar:5;4000;Enabled;", mbLeft, ssCtrl, 5,
                                 5);
  EXPECT_EQ(kxv->GETFBBARTO(), 5);
  // x 0 is no click on the bar.
  page->SoloHV->OnImageMouseDown(page->SoloHV, "paint:kxv.Bar:9;4000;", mbLeft, 0, 0, 5);
  EXPECT_EQ(kxv->GETFBBARFROM(), 3);
  EXPECT_TRUE(page->PROCESSSHORTCUT(VK_F2, 0));
  EXPECT_EQ(kxv->GETFBBARFROM(), 5);
  EXPECT_EQ(kxv->GETFBBARTO(), 7);
  EXPECT_TRUE(page->PROCESSSHORTCUT(VK_F4, ssShift));
  EXPECT_EQ(kxv->GETFBBARFROM(), 1);
  EXPECT_EQ(kxv->GETFBBARTO(), 3);
  EXPECT_TRUE(page->PROCESSSHORTCUT(VK_F10, 0));
  EXPECT_EQ(kxv->GETFBBARFROM(), 0);
  EXPECT_EQ(kxv->GETFBBARTO(), 99);
  Show(gvDrills);
  EXPECT_FALSE(page->PROCESSSHORTCUT(VK_F2, 0));
}

// ------------------------------------------------------------ pictures

struct Launches {
  std::vector<std::vector<std::string>> Calls;
  Launches() {
    platform::SetLauncher([this](const std::vector<std::string>& a) {
      Calls.push_back(a);
      return true;
    });
  }
  ~Launches() { platform::SetLauncher(nullptr); }
};

TEST_F(KxvPageTest, ProfilePicturesAreNamedByTheSecondAndNeverReplaced) {
  Launches launches;
  TDateTime at = 0;
  ASSERT_TRUE(TRYENCODEDATETIME(2024, 3, 15, 10, 15, 0, 0, at));
  SETNOWSOURCE([at] { return at; });
  const std::string folder = DIRSCREENSHOTS() + "Speed profiles/";
  std::error_code gone;
  std::filesystem::remove_all(folder, gone);  // left by an earlier run
  Show(gvProfile);
  ASSERT_TRUE(page->Chart->Visible());
  EXPECT_FALSE(page->ONKEY(VK_F6, true));
  EXPECT_TRUE(FILEEXISTS_W(folder + "20240315-101500.png"));
  ASSERT_EQ(launches.Calls.size(), 1u);
  EXPECT_EQ(launches.Calls[0].back(), DIRNOSLASH(folder));
  page->ONKEY(VK_F5, true);
  EXPECT_TRUE(FILEEXISTS_W(folder + "20240315-101500_2.png"));
  // Other keys, and key presses, write nothing.
  page->ONKEY(VK_F4, true);
  page->ONKEY(VK_F7, false);
  EXPECT_EQ(launches.Calls.size(), 2u);
  SETNOWSOURCE(nullptr);
}

// ------------------------------------------------------------ media view

// The page with the offline audio engine and a clip of its own in the
// user's media list.
class KxvMediaTest : public KxvPageTest {
protected:
  void SetUp() override {
    appbass::SETENGINEOPENER([](int32_t) { return platform::sound::EngineInitOffline(); });
    BASSOPEN(-1);
    KxvPageTest::SetUp();
  }
  void TearDown() override {
    KxvPageTest::TearDown();
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  // A stereo 44.1 kHz WAV of seconds, added to the media list as a clip.
  TAudioClip* AddClip(const std::string& name, int64_t seconds) {
    std::vector<int16_t> v(size_t(seconds * 44100 * 2));
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t((i / 40) % 2 ? 8000 : -8000);
    const std::string path = tmp.Path() + name;
    std::string error;
    EXPECT_TRUE(platform::sound::EncodeAudio(path, "wav", v, 44100, 2, 0, error)) << error;
    TAudioClip* clip = kxv->fClips->ADDCLIP(path, name, nullptr);
    // The work area: all of it.
    if (clip) {
      clip->SETTX(31, 0);
      clip->SETTX(32, seconds * 44100);
    }
    return clip;
  }
};

TEST_F(KxvMediaTest, PlayRunsTheOpenClipAlongTheCurveAndStopEndsIt) {
  TAudioClip* clip = AddClip("take.wav", 3);
  ASSERT_NE(clip, nullptr);
  Show(gvMedia);
  ASSERT_TRUE(shown(page->ASC));
  EXPECT_EQ(page->btnPlay->Enabled(), kxv->CANPLAY());
  // A course page's link opens the clip in the media trainer.
  EXPECT_TRUE(page->DOCMD("asc:open=" + OBJ2STR(clip)));
  Pump();
  EXPECT_EQ(page->ASC->Editor->CLIP(), clip);
  ASSERT_TRUE(kxv->CANPLAY());
  page->ENABLEBUTTONS();
  ASSERT_TRUE(page->btnPlay->Enabled());
  page->btnPlay->Click();
  Pump();
  EXPECT_TRUE(page->ASC->Editor->ISPLAYING());
  EXPECT_TRUE(clip->ISSPEEDCURVEPLAYING());
  EXPECT_TRUE(page->ISPLAYING());
  EXPECT_TRUE(shown(page->btnStop));
  // Hold and Next reach the media trainer's run.
  ASSERT_TRUE(shown(page->btnHold) && page->btnHold->Enabled());
  page->btnHold->Click();
  EXPECT_TRUE(page->GETHOLDING());
  EXPECT_TRUE(shown(page->btnNext));
  page->btnNext->Click();
  EXPECT_FALSE(page->GETHOLDING());
  page->btnStop->Click();
  Pump();
  EXPECT_FALSE(page->ASC->Editor->ISPLAYING());
  EXPECT_FALSE(page->ISPLAYING());
  EXPECT_TRUE(shown(page->btnPlay));
  // Leaving the view stops a run.
  page->btnPlay->Click();
  ASSERT_TRUE(page->ASC->Editor->ISPLAYING());
  Show(gvDrills);
  EXPECT_FALSE(page->ASC->Editor->ISPLAYING());
  EXPECT_FALSE(shown(page->ASC));
}

TEST_F(KxvMediaTest, WithoutAnOpenClipPlayIsOffAndLinksStillReachTheTrainer) {
  kxv->fClips->SETSELECTEDCLIP(nullptr);
  Show(gvMedia);
  EXPECT_EQ(page->ASC->Editor->CLIP(), nullptr);
  EXPECT_FALSE(kxv->CANPLAY());
  EXPECT_FALSE(page->btnPlay->Enabled());
  // The links of the trainer's help page, which is a course page: Close
  // goes back to the list.
  page->ASC->SHOWHELPX(1);
  ASSERT_TRUE(shown(page->ASC->HV));
  EXPECT_TRUE(page->DOCMD("asc:toggle_help"));
  EXPECT_FALSE(shown(page->ASC->HV));
  EXPECT_TRUE(shown(page->ASC->MediaList));
}

TEST_F(KxvPageTest, ThePagePictureWithTheButtonBar) {
  Show(gvDrills);
  Pump();
  // The whole page, as the window shows it: the button bar over the
  // fretboard, the side bar and the drills.
  const QImage shot = page->Widget()->grab().toImage();
  EXPECT_EQ(page->pnlButtons->Width(), page->Width());
  EXPECT_TRUE(
      cvntest::MatchesGolden(shot, "tests/speedtraining/golden/kxv_page_drills.png", {255, 0.03}));
}

// The factory makes the speed-trainer page for its tab, and the page its
// administrator.
using KxvFactoryTest = KxvShellTest;

TEST_F(KxvFactoryTest, TheKxvTabOpensTheSpeedTrainerPage) {
  REGISTERCVNKXV();
  TCvnModule* page = admin->OPENTAB("KXV", true);
  ASSERT_NE(dynamic_cast<TCvnKXV*>(page), nullptr);
  EXPECT_EQ(CVNKXV, page);
  ASSERT_NE(KXVADMIN, nullptr);
  EXPECT_EQ(KXVADMIN->Owner(), page);
  Destroy();
  EXPECT_EQ(CVNKXV, nullptr);
  EXPECT_EQ(KXVADMIN, nullptr);
}

}  // namespace
