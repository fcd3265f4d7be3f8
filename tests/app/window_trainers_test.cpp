// The two trainers as a musician meets them in the assembled window: the
// progress chart after a measurement, the demo chart of the shipped course
// page and its sound, the interval names on a minor chord, and both
// trainers' pages on a screen of 1024 x 700 (the window the program opens
// there: the work area less 8 pixels on each side), down to the window's
// least size; the user's own note samples that cannot be played leave their
// pitches to the bundled notes and are told once.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "data/apppages.h"
#include "eartraining/appdrillcontroller.h"
#include "eartraining/appenvelopetrainer.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "eartraining/et_clip_player.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_translator.h"
#include "instruments/cvn_axe.h"
#include "platform/editor/editor_text.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "platform/sound/sound_midi.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "speedtraining/cvn_speedcurve.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_profile.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "tests/app/program_window.h"
#include "tests/support/audio_measure.h"
#include "ui/appbuttons.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_classes.h"
#include "platform/gui/gui_comctrls.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_spin5.h"

namespace {

namespace snd = platform::sound;
using apptest::ProgramWindow;

// What reaches the synthesiser's stream, shared by the fixtures.
struct Ears {
  void Listen() {
    heard.clear();
    appbassmidi::SETFLUSHSPY([this](const snd::TMidiEvent* events, size_t count) {
      heard.insert(heard.end(), events, events + count);
    });
  }
  void Stop() { appbassmidi::SETFLUSHSPY(nullptr); }
  bool AnyNote() const {
    for (const snd::TMidiEvent& e : heard)
      if (e.Type == snd::kMidiEventNote && (e.Param >> 8) > 0 && (e.Channel < 33 || e.Channel > 39))
        return true;
    return false;
  }
  std::vector<snd::TMidiEvent> heard;
};

// The row of the speed trainer's course list that shows the page titled so.
int32_t CourseRow(const std::string& title) {
  for (int32_t i = 0; i < _S_PAGE_COUNT("kxv_course") + 2; ++i)
    if (_S_PAGE_TITLE("kxv_course", i) == title) return i;
  return -1;
}

// ------------------------------------------------------------ progress chart

class Progress : public ProgramWindow {
protected:
  void TearDown() override {
    ears.Stop();
    SETNOWSOURCE(nullptr);
    ProgramWindow::TearDown();
  }
  // The Profile view's progress screen, shown.
  TKxvProgress* ProgressScreen(TCvnKXV* kxv) {
    Click(CentreOf(kxv->btnProfile));
    EXPECT_TRUE(WaitFor([&] { return kxv->Chart && kxv->Chart->Showing(); })) << "no progress screen";
    Settle(300);
    return kxv->Chart;
  }
  // Where the chart draws a speed of a point, in window coordinates.
  QPoint SpeedAt(TKxvProgress* chart, TXMLNode* point, const char* key) {
    return PointIn(chart, chart->ChartArea.Left + int(point->GETATTRIBUTEINT("xm")),
                   chart->ChartArea.Top + int(point->GETATTRIBUTEINT(key)));
  }
  // The pixels of the colour around a point of the grab.
  static int CountNear(const QImage& shot, QPoint at, const std::function<bool(QColor)>& is) {
    int n = 0;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
      for (int x = at.x() - 4; x <= at.x() + 4; ++x) n += is(shot.pixelColor(x, y));
    return n;
  }
  static bool Green(QColor c) { return c.green() > 90 && c.red() < 70 && c.blue() < 70; }
  static bool Red(QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
  Ears ears;
};

// A full measurement of the Single class: the chart draws the day at its
// two speeds; the mouse over the day shows its profile in the columns and
// a red line; after a restart the day is still drawn; when a later day
// brings a new profile, the mouse over the first day shows the first one.
TEST_F(Progress, AMeasuredDayIsDrawnAndItsHoverShowsItsProfile) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  TKxvProgress* chart = ProgressScreen(kxv);
  ASSERT_NE(chart, nullptr);
  const TRect single = chart->Columns[1];
  Click(PointIn(chart, (single.Left + single.Right) / 2, (single.Top + single.Bottom) / 2));
  TKxvProfile* profile = KXVADMIN->PROFILE();
  ASSERT_TRUE(WaitFor([&] { return kxv->FHV->DocumentSource().find("kxv:profile_run") != std::string::npos; }));
  // Space starts at 30; Space, Space, Enter marks 40 and steps to 45; Space
  // 50; Enter marks 50.
  Key(Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return profile->Running; }));
  for (int key : {Qt::Key_Space, Qt::Key_Space, Qt::Key_Return, Qt::Key_Space}) {
    Key(key);
    Settle(200);
  }
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !profile->Running; }));
  ASSERT_EQ(profile->PROFILESTRING(1), "M40,50");
  Key(Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return chart->Showing(); }));
  Settle(300);

  const auto day = [&]() -> TXMLNode* {
    TXMLNode* metrics = chart->Node->FINDCHILD("~metrics");
    TXMLNode* points = metrics ? metrics->FINDCHILD("XX") : nullptr;
    return points && points->Count() > 0 ? points->GETNODE(0) : nullptr;
  };
  const auto expectDrawn = [&](const char* when) {
    TXMLNode* point = day();
    ASSERT_NE(point, nullptr) << when << ": the chart has no point";
    const QImage shot = Grab();
    EXPECT_GT(CountNear(shot, SpeedAt(chart, point, "c1y1"), Green), 8)
        << when << ": the clean speed of the day is not drawn";
  };
  expectDrawn("after the measurement");
  // The mouse over the day.
  QTest::mouseMove(Window()->windowHandle(), SpeedAt(chart, day(), "c1y1"));
  Settle(200);
  ASSERT_NE(chart->HOVERNODE(), nullptr) << "no day under the mouse";
  EXPECT_FALSE(chart->HOVERNODE()->GETATTRIBUTE("hover_id").empty());
  EXPECT_EQ(chart->ColumnKeys[1], "40x50");
  const QImage hovered = Grab();
  const QPoint lineTop = PointIn(chart, chart->ChartArea.Left + int(day()->GETATTRIBUTEINT("xm")),
                                 chart->LineTop + 20);
  EXPECT_GT(CountNear(hovered, lineTop, Red), 3) << "no red line at the day";

  // A right click shows the play-along (red) speeds in place of the clean.
  // (Clicked where the chart has no day, the mouse then off the chart, so
  // that no hover line is drawn.)
  const QPoint empty = PointIn(chart, chart->ChartArea.Right - 20, (chart->LineTop + chart->LineBottom) / 2);
  QTest::mouseMove(Window()->windowHandle(), empty);
  QTest::mouseClick(Window()->windowHandle(), Qt::RightButton, Qt::NoModifier, empty);
  QTest::mouseMove(Window()->windowHandle(), QPoint(5, form->ClientTop() + 5));
  Settle(300);
  ASSERT_TRUE(chart->HOVERNODE() == nullptr || chart->HOVERNODE()->GETATTRIBUTE("hover_id").empty());
  EXPECT_GT(CountNear(Grab(), SpeedAt(chart, day(), "c1y2"), Red), 8)
      << "the play-along speed of the day is not drawn after a right click";

  Restart();
  kxv = Page<TCvnKXV>();
  ASSERT_NE(kxv, nullptr);
  chart = ProgressScreen(kxv);
  expectDrawn("after a restart");

  // A later day's profile: the columns show it, the first day's comes back
  // under the mouse.
  profile = KXVADMIN->PROFILE();
  const TDateTime later = NOW() + 3;
  SETNOWSOURCE([later] { return later; });
  profile->SAVEPROFILE(1, 70, 90);
  profile->UPDATECHART();
  SETNOWSOURCE(nullptr);
  chart->Invalidate();
  Settle(300);
  EXPECT_EQ(chart->ColumnKeys[1], "70x90");
  QTest::mouseMove(Window()->windowHandle(), SpeedAt(chart, day(), "c1y1"));
  Settle(200);
  EXPECT_EQ(chart->ColumnKeys[1], "40x50") << "the first day's profile does not show under the mouse";
}

// The course page "Watching Your Progress" shows the demo chart; a click on
// a day of it plays the demo exercise at that day's clean Pattern tempo.
TEST_F(Progress, TheCoursePageShowsTheDemoChartAndAClickPlaysTheDemo) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  const int32_t row = CourseRow("Watching Your Progress");
  ASSERT_GE(row, 0) << "the course has no page on the progress chart";
  Click(Row(kxv->FCourseList, row));
  ASSERT_TRUE(WaitFor([&] { return !kxv->DemoCharts.empty(); })) << "the page shows no demo chart";
  Settle(300);
  TKxvProgress* demo = kxv->DemoCharts[0].second;
  ASSERT_TRUE(demo->DEMO());
  // Scrolled into view as the user would, the chart shows.
  auto* area = static_cast<QAbstractScrollArea*>(kxv->FHV->Widget());
  const QRect inView = RectOf(demo).translated(-area->viewport()->mapTo(Window(), QPoint(0, 0)));
  area->verticalScrollBar()->setValue(std::max(0, inView.bottom() - area->viewport()->height() + 10));
  Settle(300);
  ASSERT_TRUE(Shown(demo, "the demo chart"));
  // Over its third day, then a click.
  TXMLNode* points = demo->Node->FINDCHILD("~metrics")->FINDCHILD("XX");
  ASSERT_GE(points->Count(), 3);
  TXMLNode* third = points->GETNODE(2);
  const QPoint at = PointIn(demo, demo->ChartArea.Left + int(third->GETATTRIBUTEINT("xm")),
                            demo->ChartArea.Top + int(third->GETATTRIBUTEINT("c5y1")));
  QTest::mouseMove(Window()->windowHandle(), at);
  Settle(200);
  ears.Listen();
  Click(at);
  ASSERT_TRUE(WaitFor([&] { return kxv->ISPLAYING(); }, 10000)) << "the click played nothing";
  EXPECT_TRUE(WaitFor([&] { return ears.AnyNote(); }, 15000)) << "no note of the demo reached the synthesiser";
  // Plain tempo: the player's speed is the day's clean Pattern tempo.
  EXPECT_EQ(KXVADMIN->fCurveData->PlainMM, third->GETATTRIBUTEINT("c5m1"))
      << "not at the day's clean Pattern tempo";
  EXPECT_FALSE(KXVADMIN->fCurveData->UseCurve);
  Click(CentreOf(kxv->btnStop));
  EXPECT_TRUE(WaitFor([&] { return !kxv->ISPLAYING(); }, 10000));
}

// ------------------------------------------------------------ minor chords

class Chords : public ProgramWindow {};

// The interval steps of the note-on-chord trainer are titled by the
// interval each adds, of the minor row on a minor chord: chosen in the
// Manual mode by a click on "C minor", and as the edge under the mouse in
// the Automatic mode.
TEST_F(Chords, IntervalStepsOnAMinorChordCarryTheMinorNames) {
  static const std::array<int, 12> kMinor = {0, 3, 7, 10, 2, 5, 9, 6, 8, 1, 11, 4},
                                   kMajor = {0, 4, 7, 11, 10, 2, 9, 8, 6, 5, 1, 3};
  static const std::array<const char*, 12> kName = {"Root", "m2", "M2", "m3", "M3", "P4",
                                                    "#4",   "P5", "m6", "M6", "m7", "M7"};
  const auto expected = [&](const std::string& stepId, bool minor) {
    const int n = std::stoi(stepId.substr(2));
    return std::string(kName[size_t((minor ? kMinor : kMajor)[size_t((n - 1) % 12)])]);
  };
  TCvnZQKT* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  Click(CentreOf(zqkt->MAINBUTTON(6)));
  ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEET() && zqkt->ACTIVEET()->InfoPanel &&
                                   zqkt->ACTIVEET()->InfoPanel->Showing(); }));
  TEnvelopeTrainer* trainer = zqkt->ACTIVEET();
  TEdgeInfoPanel* panel = trainer->InfoPanel;
  Settle(300);
  const auto lineInfo = [&](const char* id) -> TLineInfo* {
    for (TLineInfo& li : panel->LineInfos)
      if (li.Line && li.Line->Name == id) return &li;
    return nullptr;
  };

  // Manual mode; a click on the step "C minor".
  Click(CentreOf(zqkt->ModeButtons[3]));
  ASSERT_TRUE(WaitFor([&] { return trainer->GETMODE() == tmManual; }));
  Settle(300);
  TLineInfo* chords = lineInfo("L1");
  ASSERT_NE(chords, nullptr) << "the manual view shows no chord line";
  TRect minorCell{};
  for (const TStepInfo& cell : chords->Steps)
    if (cell.Step && cell.Step->Name == "Sa3") minorCell = cell.R;
  ASSERT_GT(minorCell.Right, minorCell.Left);
  Click(PointIn(panel, (minorCell.Left + minorCell.Right) / 2, (minorCell.Top + minorCell.Bottom) / 2));
  panel->Invalidate();
  Settle(300);
  TLineInfo* intervals = lineInfo("L5");
  ASSERT_NE(intervals, nullptr);
  ASSERT_EQ(intervals->Steps.size(), 10u);
  for (const TStepInfo& cell : intervals->Steps)
    EXPECT_EQ(cell.Caption, expected(cell.Step->Name, true)) << "step " << cell.Step->Name << " on C minor";
  // So "3" reads P5, "4" m7 and "12" M3.
  EXPECT_EQ(intervals->Steps[0].Caption, "P5");
  EXPECT_EQ(intervals->Steps[1].Caption, "m7");
  EXPECT_EQ(intervals->Steps[9].Caption, "M3");
  // Back to C major: the major row again.
  for (const TStepInfo& cell : lineInfo("L1")->Steps)
    if (cell.Step && cell.Step->Name == "Sa1") minorCell = cell.R;
  Click(PointIn(panel, (minorCell.Left + minorCell.Right) / 2, (minorCell.Top + minorCell.Bottom) / 2));
  panel->Invalidate();
  Settle(300);
  EXPECT_EQ(lineInfo("L5")->Steps[1].Caption, "M7");

  // Automatic mode: an edge on a minor chord under the mouse.
  Click(CentreOf(zqkt->ModeButtons[2]));
  ASSERT_TRUE(WaitFor([&] { return trainer->GETMODE() == tmAutomatic; }));
  Settle(300);
  const auto chordOf = [](TEdge* e) {
    for (int32_t i = 0; i < e->STEPCOUNT(); ++i)
      if (TStep* s = e->GETSTEP(i); s && s->LINE() && s->LINE()->Name == "L1") return s->Name;
    return std::string();
  };
  for (bool minor : {true, false}) {
    SCOPED_TRACE(minor ? "an edge on a minor chord" : "an edge on a major chord");
    TEdge* edge = nullptr;
    for (int32_t i = 0; i < trainer->EDGES()->Count() && !edge; ++i) {
      TEdge* e = trainer->EDGES()->GETEDGE(i);
      const std::string chord = chordOf(e);
      const bool isMinor = chord == "Sa3" || chord == "Sa4";
      bool fourOrMore = false;
      for (int32_t k = 0; k < e->STEPCOUNT(); ++k)
        if (TStep* s = e->GETSTEP(k); s && s->LINE() && s->LINE()->Name == "L5")
          fourOrMore = std::stoi(s->Name.substr(2)) >= 4;
      if (isMinor == minor && fourOrMore && e->BlockRect.Right > e->BlockRect.Left) edge = e;
    }
    ASSERT_NE(edge, nullptr);
    const TRect& b = edge->BlockRect;
    QTest::mouseMove(Window()->windowHandle(), PointIn(panel, (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    Settle(300);
    ASSERT_EQ(panel->SEL(), edge) << "the block under the mouse is not the hovered edge";
    TLineInfo* shown = lineInfo("L5");
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->Step, nullptr);
    EXPECT_EQ(shown->Step->GETTITLE(), expected(shown->Step->Name, minor)) << "step " << shown->Step->Name;
  }
}

// ------------------------------------------------------------ 1024 x 700

class SmallScreen : public ProgramWindow {
protected:
  QSize ScreenSize() const override { return {1024, 700}; }
  // The work area of 1024 x 700 less 8 pixels on each side, as the program
  // opens there.
  QSize StartSize() const override { return {1008, 684}; }

  // The rectangle lies inside the widget's visible part.
  static ::testing::AssertionResult Inside(const QRect& r, const QWidget* w, const std::string& what) {
    if (QRect(QPoint(0, 0), w->size()).contains(r)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " at " << r.x() << "," << r.y() << " " << r.width()
                                         << "x" << r.height() << " is not inside the view of "
                                         << w->width() << "x" << w->height();
  }
  // The speed trainer's drill 1.1 open in the Drills view.
  TCvnKXV* OpenDrill() {
    TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
    if (!kxv) return nullptr;
    Click(CentreOf(kxv->btnDrills));
    EXPECT_TRUE(WaitFor([&] { return kxv->FHV->LinkRect("String by string").Right > 0; }));
    ClickLink(kxv->FHV, "String by string");
    EXPECT_TRUE(WaitFor([&] { return kxv->FHV->DocumentSource().find("paint:kxv.Bar:") != std::string::npos; }));
    Settle(500);
    return kxv;
  }
  // Hold and Next, each in its turn, are uncovered while a drill plays.
  void PlayHoldNext(TCvnKXV* kxv) {
    ASSERT_TRUE(Shown(kxv->btnPlay, "Play"));
    Click(CentreOf(kxv->btnPlay));
    ASSERT_TRUE(WaitFor([&] { return kxv->ISPLAYING(); }, 10000));
    Settle(200);
    ASSERT_TRUE(Shown(kxv->btnStop, "Stop"));
    ASSERT_TRUE(Shown(kxv->btnHold, "Hold"));
    Click(CentreOf(kxv->btnHold));
    ASSERT_TRUE(WaitFor([&] { return kxv->btnNext->Showing(); })) << "Hold did not hold";
    ASSERT_TRUE(Shown(kxv->btnNext, "Next"));
    Click(CentreOf(kxv->btnNext));
    ASSERT_TRUE(WaitFor([&] { return kxv->btnHold->Showing(); })) << "Next did not go on";
    Click(CentreOf(kxv->btnStop));
    ASSERT_TRUE(WaitFor([&] { return !kxv->ISPLAYING(); }, 10000));
  }
  // The drill page's last bar of the first row and its last link, each
  // brought into view by the scroll bars and uncovered there.
  void ReachTheDrillPage(TCvnKXV* kxv) {
    auto* area = static_cast<QAbstractScrollArea*>(kxv->FHV->Widget());
    QWidget* viewport = area->viewport();
    const TRect bar = kxv->FHV->ImageRect("paint:kxv.Bar:3;");
    ASSERT_GT(bar.Right, bar.Left) << "no fourth bar";
    const QRect barRect(bar.Left, bar.Top, bar.Right - bar.Left, bar.Bottom - bar.Top);
    if (!QRect(QPoint(0, 0), viewport->size()).contains(barRect)) {
      ASSERT_TRUE(area->horizontalScrollBar()->isVisible()) << "the score row is wider than the view, without a bar to scroll it";
      area->horizontalScrollBar()->setValue(barRect.right() + 10 - viewport->width());
      Settle(200);
    }
    const TRect moved = kxv->FHV->ImageRect("paint:kxv.Bar:3;");
    const QRect movedRect(moved.Left, moved.Top, moved.Right - moved.Left, moved.Bottom - moved.Top);
    EXPECT_TRUE(Inside(movedRect, viewport, "the fourth bar"));
    EXPECT_EQ(Window()->childAt(viewport->mapTo(Window(), movedRect.center())), viewport)
        << "the fourth bar is covered";
    // The drill's last link, the way back to the list, by both scroll bars
    // (at the page's end, or beside the score's rows where the text is
    // shorter than the score).
    TRect back = kxv->FHV->LinkRect("Back to Drills list");
    ASSERT_GT(back.Right, back.Left) << "the drill page has no way back";
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + back.Right + 10 - viewport->width());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + back.Bottom + 10 - viewport->height());
    Settle(200);
    back = kxv->FHV->LinkRect("Back to Drills list");
    ASSERT_GT(back.Right, back.Left) << "the drill page has no way back";
    const QRect backRect(back.Left, back.Top, back.Right - back.Left, back.Bottom - back.Top);
    ASSERT_TRUE(Inside(backRect, viewport, "\"Back to Drills list\""));
    Click(viewport->mapTo(Window(), backRect.center()));
    EXPECT_TRUE(WaitFor([&] { return KXVADMIN->fCurrentDrill == 0; })) << "the link did not lead back";
  }
  // The speed-curve editor's captions read whole beside their buttons.
  void CaptionsUncovered(TCvnKXV* kxv) {
    ASSERT_NE(kxv->SpeedCurve, nullptr);
    for (TNumberSpinner* n : {kxv->SpeedCurve->ns1, kxv->SpeedCurve->ns2, kxv->SpeedCurve->ns3}) {
      if (!n->Showing()) continue;
      const int32_t text = n->Canvas().TextWidth(n->RESOLVECAPTION());
      EXPECT_LE(n->LeftMargin() + text, n->TextRight()) << n->RESOLVECAPTION() << " runs under its buttons";
      EXPECT_TRUE(Shown(n, n->RESOLVECAPTION()));
    }
  }
  void GoHomeAndOpenTheEarTrainer() {
    Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
    ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  }
  // The note-on-chord trainer started: its answer pad lies inside the
  // window, streak and all, also after a drag past the window's corner.
  void PadInside() {
    TCvnZQKT* zqkt = Page<TCvnZQKT>();
    ASSERT_NE(zqkt, nullptr);
    Click(CentreOf(zqkt->MAINBUTTON(6)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
    Settle(300);
    Click(CentreOf(zqkt->MAINBUTTON(8)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->DC && zqkt->DC->View && zqkt->DC->View->Showing(); }, 10000));
    Settle(300);
    const QRect client(0, form->ClientTop(), Window()->width(), Window()->height() - form->ClientTop());
    const auto inside = [&](const std::string& when) {
      const QRect pad = RectOf(zqkt->DC->View);
      EXPECT_TRUE(client.contains(pad)) << when << ": the pad at " << pad.x() << "," << pad.y() << " "
                                        << pad.width() << "x" << pad.height() << " leaves the window";
      EXPECT_TRUE(RectOf(zqkt->pnlClient).contains(pad)) << when << ": the pad leaves the training area";
      const TRect& streak = zqkt->DC->Props[pnlStreak].Rect;
      EXPECT_TRUE(client.contains(PointIn(zqkt->DC->View, streak.Right - 1, streak.Bottom - 1)))
          << when << ": the streak is off screen";
      EXPECT_TRUE(Shown(zqkt->DC->View, "the answer pad"));
    };
    inside("placed");
    // Dragged by its empty corner past the window's bottom right.
    QWindow* w = Window()->windowHandle();
    const QPoint grip = PointIn(zqkt->DC->View, 8, 8);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 4; ++step)
      QTest::mouseMove(w, grip + QPoint(step * 300, step * 200));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, grip + QPoint(1200, 800));
    Settle(200);
    inside("dragged");
    Click(CentreOf(zqkt->MAINBUTTON(9)));
    EXPECT_TRUE(WaitFor([&] { return !zqkt->ISPLAYING(); }, 10000));
  }
};

// On a screen of 1024 x 700: Hold and Next lie beside the knobs, the score
// row's last bar and the end of the drill page come into view by the scroll
// bars, the editor's captions read whole, and the ear trainer's pad stays
// inside the window.
TEST_F(SmallScreen, BothTrainersAreUsable) {
  TCvnKXV* kxv = OpenDrill();
  ASSERT_NE(kxv, nullptr);
  PlayHoldNext(kxv);
  CaptionsUncovered(kxv);
  ReachTheDrillPage(kxv);
  GoHomeAndOpenTheEarTrainer();
  PadInside();
}

// The open trainers tell the window system the least size at which their
// pages stay usable; the window keeps it when asked to shrink further, and
// there both trainers, the home tab and the translator are still usable.
TEST_F(SmallScreen, TheWindowKeepsItsLeastSizeAndEveryPageIsUsableThere) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  GoHomeAndOpenTheEarTrainer();
  const QSize least = Window()->minimumSize();
  EXPECT_GT(least.width(), 800);
  EXPECT_GT(least.height(), 500);
  EXPECT_LE(least.width(), 1008);
  EXPECT_LE(least.height(), 684);
  form->SetBounds(0, 0, 640, 420);
  Settle(500);
  ASSERT_EQ(Window()->size(), least) << "the window went below its least size";
  PadInside();

  // The speed trainer at the least size.
  Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
  ExpectShown({{Home()->DG_MainMenu, "the menu"}, {Courses()->DG_Courses, "the course list"}});
  kxv = OpenDrill();
  ASSERT_NE(kxv, nullptr);
  PlayHoldNext(kxv);
  CaptionsUncovered(kxv);
  ReachTheDrillPage(kxv);
  // The progress screen keeps its help lines inside it.
  Click(CentreOf(kxv->btnProfile));
  ASSERT_TRUE(WaitFor([&] { return kxv->Chart && kxv->Chart->Showing(); }));
  Settle(300);
  TKxvProgress* chart = kxv->Chart;
  EXPECT_TRUE(Shown(chart, "the progress screen"));
  EXPECT_LE(chart->ChartArea.Bottom + chart->HELPHEIGHT(chart->ChartArea.Right - chart->ChartArea.Left - 12),
            chart->Height())
      << "the help lines run past the bottom of the progress screen";
  EXPECT_LE(RectOf(chart).bottom(), Window()->height());

  // The translator.
  ASSERT_NE(CVNADMIN->OPENTAB("Translator", true), nullptr);
  TCvnTtranslator* tr = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tr = Page<TCvnTtranslator>();
    return tr && tr->Showing();
  }));
  Settle(500);
  ExpectShown({{tr->DGModules, "the module grid"},
               {tr->DGStrings, "the strings"},
               {tr->SESource, "the English text"},
               {tr->SETranslation, "the translation"}});
}

// The user's own note samples: a text file named C4.mp3, an empty G4.mp3
// and a good E4.mp3. The ear trainer's notes are the bundled C4 and G4
// and the user's E4 (the sound rendered offline and measured), and the
// user is told once which files could not be played.
class OwnNoteSamples : public ProgramWindow {
protected:
  void SetUp() override {
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    const std::string own = tmp.Path() + "portable/share/corvalen3/data/custom_notes/";
    tmp.Write("portable/share/corvalen3/data/custom_notes/C4.mp3", "Notes for the lesson on Tuesday\n");
    tmp.Write("portable/share/corvalen3/data/custom_notes/G4.mp3", "");
    std::string error;
    ASSERT_TRUE(snd::EncodeToneFile(own + "E4.mp3", "wav", 44100, 1, 22050, 500, error)) << error;
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      told.push_back(d.Text());
      return int32_t(mrOk);
    });
    ProgramWindow::SetUp();
  }
  void TearDown() override {
    ProgramWindow::TearDown();
    platform::SetDialogAnswerer(nullptr);
    appbass::SETENGINEOPENER(nullptr);
  }
  std::vector<float> Render(int frames) {
    std::vector<float> out(size_t(2 * frames));
    snd::EngineRender(uint32_t(frames), out.data());
    return out;
  }
  std::vector<std::string> told;
};

TEST_F(OwnNoteSamples, TheBundledNotesPlayWhereTheOwnOnesCannotAndTheUserIsToldOnce) {
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  ASSERT_NE(CLIPPLAYER, nullptr);
  CLIPPLAYER->WAITFORSAMPLES();
  EXPECT_TRUE(WaitFor([this] { return !told.empty(); }, 5000)) << "nothing was told";
  Settle(1000);
  EXPECT_EQ(told.size(), 1u);
  const std::string text = told.empty() ? std::string() : told[0];
  EXPECT_NE(text.find("C4.mp3, G4.mp3"), std::string::npos) << text;
  EXPECT_NE(text.find(data + "custom_notes"), std::string::npos) << text;
  EXPECT_EQ(text.find("E4.mp3"), std::string::npos) << text;
  const std::string log = cvntest::ReadBytes(data + "logs/debug_logs.txt");
  EXPECT_NE(log.find("Note sample not used: " + data + "custom_notes/C4.mp3: "), std::string::npos) << log;
  EXPECT_NE(log.find("Note sample not used: " + data + "custom_notes/G4.mp3: "), std::string::npos) << log;

  Render(4096);  // what the page played on its own
  for (const auto& [note, hz] : std::vector<std::pair<int32_t, double>>{{60, 261.63}, {67, 392.0}, {64, 500.0}}) {
    SILENCECLIPS();
    Render(1024);
    PLAYCLIPVOL100(note, 100);
    Render(512);
    const std::vector<float> out = Render(8192);
    EXPECT_GT(cvntest::Levels(out).PeakLeft, 0.005) << note << " is silent";
    EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 0, 8192), hz, 6.0) << note;
  }
  SILENCECLIPS();
  // Told once: a restart tells it once more, as the files are still there,
  // and nothing more after that.
  told.clear();
  Restart();
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  CLIPPLAYER->WAITFORSAMPLES();
  ASSERT_TRUE(WaitFor([this] { return !told.empty(); }, 5000));
  Settle(1000);
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
