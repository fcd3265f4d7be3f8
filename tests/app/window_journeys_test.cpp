// The user's journeys through the assembled window, each driven by mouse
// and key events at window coordinates and judged by what the user sees
// (controls shown, pages, lists, files that survive a restart) or hears
// (the MIDI events that reach the synthesiser's stream).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbassmidi.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"
#include "home/cvn_home_settings.h"
#include "home/cvn_api.h"
#include "home/cvn_home_account.h"
#include "home/cvn_home_instruments.h"
#include "platform/editor/editor_text.h"
#include "home/cvn_home_tuner.h"
#include "platform/gui/gui_screen.h"
#include "home/cvn_sync_progress.h"
#include "platform/net/net_request.h"
#include "tests/support/q7_server.h"
#include "home/cvn_translator.h"
#include "eartraining/appdrillcontroller.h"
#include "eartraining/appenvelopetrainer.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "instruments/cvn_axe.h"
#include "audio/appbassclipeditor.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_media_list.h"
#include "speedtraining/cvn_speedcurve.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "audio/appspeedcurve.h"
#include "ui/appbuttons.h"
#include "ui/appimages.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_menus.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/html/htmlview.h"
#include "platform/tabs/attabs.h"
#include "platform/sound/sound_midi.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "tests/app/program_window.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

namespace snd = platform::sound;

class Journey : public apptest::ProgramWindow {
protected:
  // The speed trainer opened from the Courses page, its Drills view and
  // drill 1.1 clicked, shown with its score; nullptr (and a failure) when
  // a step does not come.
  TCvnKXV* OpenDrillOne() {
    TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
    EXPECT_NE(kxv, nullptr);
    if (!kxv) return nullptr;
    Click(CentreOf(kxv->btnDrills));
    if (!WaitFor([&] { return kxv->FHV->LinkRect("String by string").Right > 0; })) {
      ADD_FAILURE() << "the Drills view shows no drill 1.1";
      return nullptr;
    }
    ClickLink(kxv->FHV, "String by string");
    if (!WaitFor([&] { return kxv->FHV->DocumentSource().find("paint:kxv.Bar:") != std::string::npos; })) {
      ADD_FAILURE() << "drill 1.1 shows no score";
      return nullptr;
    }
    Settle(300);
    return kxv;
  }

  void TearDown() override {
    appbassmidi::SETFLUSHSPY(nullptr);
    platform::NetSetCaFile("");
    ProgramWindow::TearDown();
  }

  // The tests' loopback web API, trusted, with the account "ann", and the
  // program's client pointed at it.
  std::unique_ptr<cvntest::TQ7Server> StartWebApi() {
    setenv("NO_PROXY", "*", 1);
    setenv("no_proxy", "*", 1);
    auto server = std::make_unique<cvntest::TQ7Server>(tmp.Sub("tls"));
    EXPECT_TRUE(server->Running());
    platform::NetSetCaFile(server->Tls().CaFile);
    cvntest::TQ7Account ann;
    ann.Key = "U7001";  // apart from the keys the server gives new accounts
    ann.Handle = "ann";
    ann.Name = "Ann Lee";
    ann.Email = "ann@x.example";
    ann.Password = kAnnsPassword;
    ann.ClientId = "12";
    server->AddAccount(ann);
    UseWebApi(*server);
    return server;
  }
  void UseWebApi(cvntest::TQ7Server& server) {
    auto* api = dynamic_cast<TCvnAPI*>(CVNADMIN->FApi);
    ASSERT_NE(api, nullptr);
    api->BaseURL = server.BaseUrl();
  }
  // Ann's login on the Account page's form (shown), as she types it; true
  // once she is logged in and the first synchronisation is over.
  bool LogInAsAnn(TCvnHomeAccount* account) {
    QWidget* id = Field(account->FHV, "id");
    if (!id) return false;
    Click(CentreOfWidget(id));
    QTest::keyClick(id, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(id, "ann");
    TypeInto(Field(account->FHV, "pw"), kAnnsPassword);
    QTest::keyClick(Field(account->FHV, "pw"), Qt::Key_Return);
    return WaitFor([&] {
      progressShown = progressShown || (FR_SYNC_PROGRESS && FR_SYNC_PROGRESS->Showing());
      return CVNADMIN->USERKN() == "U7001" && CVNADMIN->FOnlineBusy == 0 && !CVNADMIN->ISBUSY();
    }, 30000);
  }
  // The Account page from the user line's Login link.
  TCvnHomeAccount* OpenAccount() {
    ClickLink(Home()->FHV, "Login");
    EXPECT_EQ(Home()->CurrentItem, miAccount);
    auto* account = dynamic_cast<TCvnHomeAccount*>(Home()->PAGE(miAccount));
    EXPECT_TRUE(account && account->Showing());
    return account;
  }

  static constexpr const char* kAnnsPassword = "s3cret-pass";
  bool progressShown = false;

  // Clicks into the field and types the text, as a person does.
  void TypeInto(QWidget* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    Click(CentreOfWidget(field));
    ASSERT_EQ(QApplication::focusWidget(), field) << "the click gave the field no focus";
    QTest::keyClicks(field, QString::fromStdString(text));
    Settle();
  }
  std::string ActiveModuleClass() const {
    TTabInfo* tab = CVNADMIN ? CVNADMIN->CURRENTTAB() : nullptr;
    TCvnModule* module = tab ? tab->MODULE() : nullptr;
    return module ? module->ClassName() : std::string();
  }
  void GoHome() {
    Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
  }
  // The Settings page, from its menu row.
  TCvnHomeSettings* OpenSettings() {
    Click(MenuRow(miSettings));
    auto* page = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
    EXPECT_TRUE(page && page->Showing());
    return page;
  }
  // What reaches the synthesiser's stream.
  void Listen() {
    heard.clear();
    appbassmidi::SETFLUSHSPY([this](const snd::TMidiEvent* events, size_t count) {
      heard.insert(heard.end(), events, events + count);
    });
  }
  // Notes started on a channel, in order.
  std::vector<int> NotesOn(uint32_t channel) const {
    std::vector<int> notes;
    for (const snd::TMidiEvent& e : heard)
      if (e.Type == snd::kMidiEventNote && e.Channel == channel && (e.Param >> 8) > 0)
        notes.push_back(int(e.Param & 0xFF));
    return notes;
  }
  // The last coarse tuning (semitones from the centre) sent to a channel.
  int CoarseTune(uint32_t channel) const {
    int semitones = 0;
    for (const snd::TMidiEvent& e : heard)
      if (e.Type == snd::kMidiEventCoarseTune && e.Channel == channel) semitones = int(e.Param) - 64;
    return semitones;
  }

  std::vector<snd::TMidiEvent> heard;
};

// 1. First start: the home menu and the course list; a double click on each
// course opens its tab; each menu row opens its page.
TEST_F(Journey, FirstStartOpensEveryCourseAndEveryMenuEntry) {
  ASSERT_NE(Courses(), nullptr);
  EXPECT_TRUE(Shown(Home()->DG_MainMenu, "the menu"));
  EXPECT_TRUE(Shown(Courses()->DG_Courses, "the course list"));
  const int32_t courses = Courses()->COURSECOUNT();
  EXPECT_EQ(courses, 9);
  std::vector<std::string> opened;
  for (int32_t row = 0; row < courses; ++row) {
    SCOPED_TRACE("course row " + std::to_string(row));
    DoubleClick(Row(Courses()->DG_Courses, row));
    ASSERT_TRUE(WaitFor([&] { return !Home()->Showing(); })) << "no tab opened";
    Settle(300);
    opened.push_back(ActiveModuleClass());
    GoHome();
  }
  const std::vector<std::string> want = {"TCvnZQKT", "TCvnKXV", "TCvnVKJ", "TCvnWQN", "TCvnCQB",
                                         "TCvnYWQ", "TCvnFJZ", "TCvnQDW"};
  for (const std::string& page : want)
    EXPECT_NE(std::find(opened.begin(), opened.end(), page), opened.end()) << page << " never opened";
  // One tab per course besides the home tab.
  EXPECT_EQ(CVNADMIN->GETOPENTABCOUNT(), 1 + courses);

  for (THomeMenuItem item : {miAccount, miSettings, miAbout, miCourses}) {
    Click(MenuRow(item));
    EXPECT_EQ(Home()->CurrentItem, item);
    TCvnFrame* page = Home()->PAGE(item);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Shown(page->FHV ? static_cast<const TControl*>(page->FHV) : page,
                      Home()->MENUCAPTION(item)));
  }
}

// The Settings page reaches the pages the menu does not list.
TEST_F(Journey, TheSettingsPageReachesInstrumentsTuningDrillsAndTheTranslator) {
  struct Case {
    const char* link;
    THomeMenuItem item;
  } cases[] = {{"home:instruments", miInstruments}, {"home:tuning", miTuning},
               {"home:drills", miDrills}};
  for (const Case& c : cases) {
    TCvnHomeSettings* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    ClickLink(settings->FHV, c.link);
    EXPECT_EQ(Home()->CurrentItem, c.item) << c.link;
    TCvnFrame* page = Home()->PAGE(c.item);
    ASSERT_NE(page, nullptr) << c.link;
    EXPECT_TRUE(page->Showing()) << c.link;
  }
  ClickLink(OpenSettings()->FHV, "cmd:translator");
  EXPECT_TRUE(WaitFor([&] {
    auto* tr = Page<TCvnTtranslator>();
    return tr && tr->Showing();
  }));
}

// 4. Drills: New drill through its wizard; the drill's tab opens; it is
// listed on the Drills page, opens on a double click, and is there after a
// restart.
TEST_F(Journey, ANewDrillOpensIsListedAndSurvivesARestart) {
  Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  auto* drills = dynamic_cast<TCvnHomeDrills*>(Home()->PAGE(miDrills));
  ASSERT_NE(drills, nullptr);
  ASSERT_TRUE(Shown(drills->Button1, "New drill"));
  Click(CentreOf(drills->Button1));
  ASSERT_TRUE(drills->FHV->Showing());
  // The test trainer, a guitar, its standard tuning, a title.
  ClickLink(drills->FHV, "Goviak");
  ClickLink(drills->FHV, "Guitar (classical)");
  // The first tuning offered, when the instrument has several.
  const std::string page = drills->FHV->DocumentSource();
  if (const size_t at = page.find("href=\"wiz:tuning@"); at != std::string::npos) {
    const size_t from = at + 6, to = page.find('"', from);
    ClickLink(drills->FHV, page.substr(from, to - from));
  }
  QWidget* title = Field(drills->FHV, "title");
  ASSERT_NE(title, nullptr) << "the wizard's title step";
  TypeInto(title, "Morning scales");
  QWidget* submit = nullptr;
  for (const THtmlFormControl& c : drills->FHV->FormControls())
    if (qobject_cast<QPushButton*>(c.Control)) submit = c.Control;
  ASSERT_NE(submit, nullptr);
  Click(CentreOfWidget(submit));
  // The drill's own tab opens.
  ASSERT_TRUE(WaitFor([&] { return !Home()->Showing(); })) << "the drill's tab did not open";
  Settle(300);
  EXPECT_EQ(ActiveModuleClass(), "TCvnModule");
  TTabInfo* tab = CVNADMIN->CURRENTTAB();
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->Name.starts_with("DRILL:TEST")) << tab->Name;
  const std::string tabId = tab->Name;
  // Listed on the Drills page; a double click opens it again.
  GoHome();
  Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(drills->LV->Count(), 1);
  EXPECT_TRUE(Shown(drills->LV, "the list of drills"));
  auto* tree = static_cast<QAbstractScrollArea*>(drills->LV->Widget());
  DoubleClick(tree->viewport()->mapTo(Window(), QPoint(40, 8)));
  ASSERT_TRUE(WaitFor([&] { return !Home()->Showing(); }));
  EXPECT_EQ(CVNADMIN->CURRENTTAB()->Name, tabId);

  // After a restart: the drill's tab is reopened and the drill listed.
  Restart();
  EXPECT_NE(CVNADMIN->FDrills->FIND(tabId), nullptr);
  bool reopened = false;
  for (int32_t i = 0; i < CVNADMIN->GETOPENTABCOUNT(); ++i)
    reopened = reopened || (CVNADMIN->GETOPENTABS(i) && CVNADMIN->GETOPENTABS(i)->Name == tabId &&
                            CVNADMIN->GETOPENTABS(i)->MODULE());
  EXPECT_TRUE(reopened) << "the drill's tab was not reopened";
  GoHome();
  Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  auto* again = dynamic_cast<TCvnHomeDrills*>(Home()->PAGE(miDrills));
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->LV->Count(), 1);
  EXPECT_NE(again->LV->Cell(0, 2).find("Morning scales"), std::string::npos) << again->LV->Cell(0, 2);
}

// 6. Settings: German, then Japanese: the menu bar, the tabs and the pages
// follow; the dark theme; the text size larger and smaller.
TEST_F(Journey, LanguageThemeAndTextSizeFromTheSettingsPage) {
  TCvnHomeSettings* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  ClickLink(settings->FHV, "cmd:language=deu");
  Settle(300);
  EXPECT_EQ(MENUITEMBYTAG(60)->Caption(), "Kurse");
  EXPECT_EQ(MENUITEMBYTAG(51)->Caption(), "Beenden");
  EXPECT_EQ(MENUITEMBYTAG(800)->Caption(), "Hilfe ");
  EXPECT_EQ(Home()->MENUCAPTION(miCourses), "Kurse");
  EXPECT_NE(settings->FHV->DocumentSource().find("Sprache"), std::string::npos);
  ClickLink(settings->FHV, "cmd:language=jap");
  Settle(300);
  EXPECT_EQ(MENUITEMBYTAG(60)->Caption(), _S("Courses"));
  EXPECT_NE(MENUITEMBYTAG(60)->Caption(), "Kurse");
  ClickLink(settings->FHV, "cmd:language=eng");
  Settle(300);
  EXPECT_EQ(MENUITEMBYTAG(60)->Caption(), "Courses");

  ClickLink(settings->FHV, "cmd:theme=dark");
  Settle(300);
  EXPECT_EQ(CLTHEMENAME, "dark");
  EXPECT_EQ(CVNINIT->GETTHEME(), "dark");
  // The window's menu bar reads on the dark window.
  QWidget* bar = nullptr;
  for (QWidget* w : Window()->findChildren<QWidget*>())
    if (QString(w->metaObject()->className()) == "QMenuBar") bar = w;
  ASSERT_NE(bar, nullptr);
  const QPalette pal = bar->palette();
  EXPECT_GT(std::abs(pal.color(QPalette::ButtonText).lightness() -
                     pal.color(QPalette::Window).lightness()),
            100);
  ClickLink(settings->FHV, "cmd:theme=bright");
  Settle(300);
  EXPECT_EQ(CLTHEMENAME, "bright");

  const int32_t size = CVNADMIN->FONTSIZE();
  ClickLink(settings->FHV, "font.inc");
  Settle(300);
  EXPECT_EQ(CVNADMIN->FONTSIZE(), size + 1);
  ClickLink(settings->FHV, "font.dec");
  ClickLink(settings->FHV, "font.dec");
  Settle(300);
  EXPECT_EQ(CVNADMIN->FONTSIZE(), size - 1);
  ExpectShown({{Home()->DG_MainMenu, "the menu"}, {settings->FHV, "the settings page"}});
}

// 6, continued: the first page of each course offers the interface
// languages; a click on one changes the window's menu, the tab's page and
// the home menu.
TEST_F(Journey, EachCoursePageOffersTheLanguageChoice) {
  struct Course { int32_t row; const char* page; };
  for (const Course& c : {Course{1, "kxv"}, Course{0, "zqkt"}}) {
    SCOPED_TRACE(c.page);
    GoHome();
    DoubleCourseClick(c.row);
    TCvnModule* module = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      TTabInfo* tab = CVNADMIN->CURRENTTAB();
      module = tab ? tab->MODULE() : nullptr;
      return module && module->Showing() && module != Home();
    }));
    Settle(500);
    THtmlViewer* view = module->FHV;
    // The course view, on its first page.
    ASSERT_TRUE(WaitFor([&] { return view->Showing() && view->LinkRect("Deutsch").Right > 0; }))
        << "no language choice on the course's page:\n" << view->DocumentSource();
    ClickLink(view, "Deutsch");
    EXPECT_TRUE(WaitFor([&] { return MENUITEMBYTAG(60)->Caption() == "Kurse"; })) << "the menu bar stays English";
    EXPECT_EQ(Home()->MENUCAPTION(miCourses), "Kurse");
    // The page is built again in German: its language link now names the
    // current language in bold.
    EXPECT_TRUE(WaitFor([&] { return view->DocumentSource().find("<b>Deutsch</b>") != std::string::npos; }))
        << view->DocumentSource();
    ClickLink(view, "English");
    EXPECT_TRUE(WaitFor([&] { return MENUITEMBYTAG(60)->Caption() == "Courses"; }));
  }
}

// 7. Tuning: a key plays its reference note on channel 15 at its pitch;
// with one semitone up set, one semitone higher.
TEST_F(Journey, TheTuningPagePlaysAKeysNoteAtTheTuningSet) {
  ClickLink(OpenSettings()->FHV, "home:tuning");
  auto* tuner = dynamic_cast<TCvnHomeTuner*>(Home()->PAGE(miTuning));
  ASSERT_NE(tuner, nullptr);
  ASSERT_TRUE(Shown(tuner->Keyboard, "the keyboard"));
  const auto keyPoint = [&](int note) {
    const TRect k = tuner->Keyboard->KEY(note)->KeyRect;
    return PointIn(tuner->Keyboard, (k.Left + k.Right) / 2, k.Bottom - 6);
  };
  Listen();
  Click(keyPoint(60));
  ASSERT_TRUE(WaitFor([&] { return !NotesOn(15).empty(); }, 10000)) << "no note on channel 15";
  EXPECT_EQ(NotesOn(15).front(), 60);
  EXPECT_EQ(CoarseTune(15), 0);
  Click(CentreOf(tuner->btnTunerStopRound));

  // One semitone up: the custom tuning, the semitone slider one step right.
  Click(CentreOf(tuner->cbxTunerModeUser));
  Click(CentreOf(tuner->tbSemitones));
  Key(Qt::Key_Home);
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Right);
  ASSERT_EQ(tuner->tbSemitones->Position(), 1);
  Listen();
  Click(keyPoint(60));
  ASSERT_TRUE(WaitFor([&] { return !NotesOn(15).empty(); }, 10000));
  EXPECT_EQ(NotesOn(15).front() + CoarseTune(15), 61) << "heard one semitone higher";
}

// 2. Speed trainer: the Drills view, drill 1.1 with its score, Play: the
// count-in and the notes, the playing bar underlined, the fretboard's marks;
// Hold and Stop.
TEST_F(Journey, TheSpeedTrainerPlaysADrillWithItsScore) {
  TCvnKXV* kxv = OpenDrillOne();
  ASSERT_NE(kxv, nullptr);
  // The score's pictures are painted: the first bar's picture is not empty.
  const std::string page = kxv->FHV->DocumentSource();
  const size_t at = page.find("paint:kxv.Bar:");
  const std::string src = page.substr(at, page.find('"', at) - at);
  const std::string_view bytes = kxv->FHV->OnImageRequest(kxv->FHV, src);
  QImage bar;
  ASSERT_TRUE(bar.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
      << src;
  int dark = 0;
  for (int y = 0; y < bar.height(); ++y)
    for (int x = 0; x < bar.width(); ++x) dark += qGray(bar.pixel(x, y)) < 96 && qAlpha(bar.pixel(x, y)) > 0;
  EXPECT_GT(dark, 50) << "the bar's picture holds no tablature";

  const QImage boardBefore = kxv->Axe->Widget()->grab().toImage();
  ASSERT_TRUE(Shown(kxv->btnPlay, "Play"));
  ASSERT_TRUE(kxv->btnPlay->Enabled());
  Listen();
  Click(CentreOf(kxv->btnPlay));
  ASSERT_TRUE(WaitFor([&] { return kxv->ISPLAYING(); }, 10000));
  // Notes reach the synthesiser, the bar is underlined, the board marked.
  // The synthesiser's drum channels are 33 to 39 (the clicks), the others
  // play the drill's notes.
  const auto any = [&](bool drums) {
    for (uint32_t ch = 0; ch < uint32_t(snd::kMidiChannels); ++ch)
      if ((ch >= 33 && ch <= 39) == drums && !NotesOn(ch).empty()) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor([&] { return any(false); }, 15000)) << "no note was played";
  EXPECT_TRUE(any(true)) << "no count-in or metronome click";
  EXPECT_TRUE(WaitFor([&] { return kxv->pnlHiBar->Showing(); }, 15000)) << "no bar underlined";
  EXPECT_TRUE(WaitFor([&] { return kxv->Axe->Widget()->grab().toImage() != boardBefore; }, 15000))
      << "the fretboard shows no marks";
  // The count-in comes first, at the speed curve's first tempo: the first
  // tempo sent is the curve's, and the first click precedes the first note.
  const int32_t firstMM = KXVADMIN->fCurveData->GETFIRSTMM();
  uint32_t firstTempo = 0, firstClick = UINT32_MAX, firstNote = UINT32_MAX;
  for (const snd::TMidiEvent& e : heard) {
    if (e.Type == snd::kMidiEventTempo && !firstTempo) firstTempo = e.Param;
    if (e.Type == snd::kMidiEventNote && (e.Param >> 8) > 0) {
      if (e.Channel == 35) firstClick = std::min(firstClick, e.Tick);
      if (e.Channel == 0) firstNote = std::min(firstNote, e.Tick);
    }
  }
  ASSERT_GT(firstTempo, 0u) << "no tempo reached the synthesiser";
  EXPECT_NEAR(60e6 / firstTempo, firstMM, 0.5) << "not played at the curve's first tempo";
  EXPECT_LT(firstClick, firstNote) << "no count-in before the first note";

  // Hold makes way for Next, Next for Hold again; Stop ends the run.
  Click(CentreOf(kxv->btnHold));
  ASSERT_TRUE(WaitFor([&] { return kxv->btnNext->Showing(); })) << "Hold did not hold";
  EXPECT_FALSE(kxv->btnHold->Showing());
  EXPECT_TRUE(Shown(kxv->btnNext, "Next"));
  Click(CentreOf(kxv->btnNext));
  ASSERT_TRUE(WaitFor([&] { return kxv->btnHold->Showing(); })) << "Next did not go on";
  EXPECT_FALSE(kxv->btnNext->Showing());
  EXPECT_TRUE(kxv->ISPLAYING());
  Click(CentreOf(kxv->btnStop));
  EXPECT_TRUE(WaitFor([&] { return !kxv->ISPLAYING(); }, 10000));
}

// 2b. The speed trainer's tab opened again while drill 1.1 is open (a double
// click on Pelmora in the course list, the preview's link, the window's
// Courses menu): each time the drill stays open with its speed-curve editor,
// Play starts the count-in and the drill's notes, and Drills returns to the
// drills' list.
TEST_F(Journey, TheSpeedTrainerOpenedAgainKeepsItsDrillPlayable) {
  TCvnKXV* kxv = OpenDrillOne();
  ASSERT_NE(kxv, nullptr);
  const int32_t drill = KXVADMIN->fCurrentDrill;
  ASSERT_GT(drill, 0);

  const auto homeTab = [&] {
    const TRect r = TABS->Tabs()->GetTabRect(0);
    Click(PointIn(TABS->Tabs(), (r.Left + r.Right) / 2 - 30, (r.Top + r.Bottom) / 2));
    ASSERT_TRUE(WaitFor([&] { return Courses() && Courses()->Showing(); }));
    Click(Row(Courses()->DG_Courses, 1));
  };
  // The window's menu: Courses, then Pelmora in the menu that drops down.
  const auto fromMenu = [&] {
    auto* bar = Window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* courses = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == QString::fromStdString(MENUITEMBYTAG(60)->Caption())) courses = a;
    ASSERT_NE(courses, nullptr);
    const QPoint at = bar->mapTo(Window(), bar->actionGeometry(courses).center());
    Click(at);
    QMenu* menu = courses->menu();
    ASSERT_TRUE(menu && WaitFor([&] { return menu->isVisible(); })) << "the Courses menu did not open";
    QAction* pelmora = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromStdString(MENUITEMBYTAG(63)->Caption())) pelmora = a;
    ASSERT_NE(pelmora, nullptr);
    const QPoint in = menu->actionGeometry(pelmora).center();
    QTest::mouseMove(menu->windowHandle(), in);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, in);
    Settle();
  };
  const struct Way {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      {"a double click on Pelmora in the course list",
       [&] { DoubleClick(Row(Courses()->DG_Courses, 1)); }},
      {"the preview's link", [&] { ClickLink(Courses()->FHV, "cvn:open_tab=KXV"); }},
      {"the window's menu", fromMenu},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    homeTab();
    way.open();
    ASSERT_TRUE(WaitFor([&] { return kxv->Showing() && !Home()->Showing(); })) << "the tab did not show";
    Settle(500);
    EXPECT_EQ(KXVADMIN->fCurrentDrill, drill) << "the drill was closed";
    EXPECT_TRUE(kxv->ISDRILLPAGE());
    EXPECT_NE(kxv->FHV->DocumentSource().find("paint:kxv.Bar:"), std::string::npos) << "no score";
    // The editor with its own buttons, not the catalogue's preview.
    EXPECT_TRUE(Shown(kxv->SpeedCurve, "the speed-curve editor"));
    EXPECT_FALSE(kxv->SpeedCurve->HoverMode());
    EXPECT_TRUE(Shown(kxv->SpeedCurve->btnMetronome, "the editor's metronome button"));
    EXPECT_TRUE(Shown(kxv->btnPlay, "Play"));
    EXPECT_TRUE(kxv->btnPlay->Enabled()) << "Play is grey";
  }

  // Play: the count-in's clicks, then the drill's first notes.
  Listen();
  Click(CentreOf(kxv->btnPlay));
  ASSERT_TRUE(WaitFor([&] { return kxv->ISPLAYING(); }, 10000)) << "Play did not start";
  uint32_t firstClick = UINT32_MAX, firstNote = UINT32_MAX;
  ASSERT_TRUE(WaitFor([&] {
    for (const snd::TMidiEvent& e : heard)
      if (e.Type == snd::kMidiEventNote && (e.Param >> 8) > 0) {
        if (e.Channel == 35) firstClick = std::min(firstClick, e.Tick);
        if (e.Channel == 0) firstNote = std::min(firstNote, e.Tick);
      }
    return firstNote != UINT32_MAX;
  }, 15000)) << "no note of bar 1 was played";
  EXPECT_LT(firstClick, firstNote) << "no count-in before the first note";
  EXPECT_TRUE(Shown(kxv->btnHold, "Hold"));
  EXPECT_TRUE(kxv->btnHold->Enabled()) << "Hold is grey while the drill plays";

  // Drills: back to the drills' list.
  Click(CentreOf(kxv->btnDrills));
  EXPECT_TRUE(WaitFor([&] { return !kxv->ISPLAYING(); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return kxv->FHV->LinkRect("String by string").Right > 0; }))
      << "Drills did not return to the list";
  EXPECT_EQ(KXVADMIN->fCurrentDrill, 0);
}

// 2, continued: the Profile view measures a profile by Space and Enter, and
// the progress screen shows it.
TEST_F(Journey, TheProfileViewMeasuresAProfileShownOnTheProgressScreen) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  Click(CentreOf(kxv->btnProfile));
  ASSERT_TRUE(WaitFor([&] { return kxv->Chart && kxv->Chart->Showing(); })) << "no progress screen";
  EXPECT_TRUE(Shown(kxv->Chart, "the progress screen"));
  Settle(300);
  // A click on the Single column opens its measurement.
  const TRect single = kxv->Chart->Columns[1];
  ASSERT_GT(single.Right, single.Left) << "the progress screen laid out no columns";
  Click(PointIn(kxv->Chart, (single.Left + single.Right) / 2, (single.Top + single.Bottom) / 2));
  ASSERT_TRUE(WaitFor([&] { return kxv->FHV->Showing() && kxv->FHV->DocumentSource().find("kxv:profile_run") != std::string::npos; }))
      << "the Single class did not open";
  TKxvProfile* profile = KXVADMIN->PROFILE();
  // Space starts at 30, two Spaces reach 40, Enter marks 40 clean and steps
  // to 45, Space 50, Enter marks 50 as the play-along speed.
  Listen();
  Key(Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return profile->Running; })) << "Space did not start the measurement";
  EXPECT_TRUE(WaitFor([&] { return kxv->FHV->DocumentSource().find("Current speed: 30") != std::string::npos; }));
  for (int key : {Qt::Key_Space, Qt::Key_Space, Qt::Key_Return, Qt::Key_Space}) {
    Key(key);
    Settle(200);
  }
  EXPECT_TRUE(WaitFor([&] { return kxv->FHV->DocumentSource().find("Current speed: 50") != std::string::npos; }));
  EXPECT_TRUE(WaitFor([&] { return !NotesOn(0).empty(); }, 15000)) << "the test exercise was not played";
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !profile->Running; })) << "the second Enter did not end it";
  EXPECT_EQ(profile->PROFILESTRING(1), "M40,50");
  // Escape goes back to the progress screen, which shows the new profile.
  Key(Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return kxv->Chart->Showing(); })) << "Escape did not go home";
  Settle(300);
  EXPECT_EQ(kxv->Chart->ColumnKeys[1], "40x50");
  const QImage shot = Grab();
  const QRect column = RectOf(kxv->Chart).adjusted(single.Left, single.Top, 0, 0);
  int green = 0;
  for (int y = column.top(); y < column.top() + (single.Bottom - single.Top); ++y)
    for (int x = column.left(); x < column.left() + (single.Right - single.Left); ++x) {
      const QColor c = shot.pixelColor(x, y);
      green += c.green() > 100 && c.red() < 60 && c.blue() < 60;
    }
  EXPECT_GT(green, 100) << "the Single column shows no clean speed";
}

// 3. Ear trainer: Lines, Start, a question; the answer pad's keys answer it
// until the first block of the graph turns from open to passed; after a
// restart the block keeps its colour. NOC the same with its chord.
TEST_F(Journey, TheEarTrainerAsksAndTakesAnswersFromThePad) {
  // The colour the user sees in the middle of an edge's block.
  const auto blockColour = [&](TEnvelopeTrainer* trainer, const std::string& edge) {
    TEdge* e = trainer->EDGES()->FINDEDGENAME(edge);
    if (!e || !trainer->InfoPanel || !trainer->InfoPanel->Showing()) return QColor();
    const TRect& r = e->BlockRect;
    return Grab().pixelColor(PointIn(trainer->InfoPanel, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  };
  const QColor lime(0, 255, 0);
  // Opens the mode by its button (Lines: tag 3, NOC: tag 6).
  const auto openMode = [&](TCvnZQKT* zqkt, int32_t mode) -> TEnvelopeTrainer* {
    Click(CentreOf(zqkt->MAINBUTTON(mode)));
    EXPECT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
    TEnvelopeTrainer* trainer = zqkt->ACTIVEET();
    EXPECT_TRUE(WaitFor([&] { return trainer && trainer->InfoPanel && trainer->InfoPanel->Showing(); }));
    Settle(300);
    return trainer;
  };
  std::map<int32_t, std::string> passed;  // mode: the edge passed
  TCvnZQKT* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  for (int32_t mode : {3, 6}) {
    SCOPED_TRACE(mode == 3 ? "Lines" : "NOC");
    TEnvelopeTrainer* trainer = openMode(zqkt, mode);
    ASSERT_NE(trainer, nullptr);
    Click(CentreOf(zqkt->MAINBUTTON(8)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->ISPLAYING(); }, 10000)) << "Start did not start";
    ASSERT_TRUE(WaitFor([&] { return trainer->CurrentEdge && trainer->CurrentEdge->CURRENTQUESTION(); }, 15000));
    ASSERT_TRUE(WaitFor([&] { return zqkt->DC && zqkt->DC->View && zqkt->DC->View->Showing(); }, 10000));
    EXPECT_TRUE(Shown(zqkt->DC->View, "the answer pad"));
    TEdge* first = trainer->CurrentEdge;
    const std::string edge = first->Name;
    // Right (Good) until the edge passes: 8 of 10 hits (Lines), 12 of 15 (NOC).
    for (int i = 0; i < 20 && !first->ISPASSED(); ++i) {
      TQuestion* q = nullptr;
      ASSERT_TRUE(WaitFor([&] {
        q = trainer->CurrentEdge ? trainer->CurrentEdge->CURRENTQUESTION() : nullptr;
        const TControllerProps& good = zqkt->DC->Props[btnRight];
        return q && !q->HASRESULT() && good.Enabled && good.Clickable;
      }, 15000)) << "no question " << i;
      Settle(200);  // the pad takes one press of a button in 180 ms
      Key(Qt::Key_Right);
      EXPECT_TRUE(WaitFor([&] { return q->HASRESULT() || trainer->CurrentEdge->CURRENTQUESTION() != q; }, 10000))
          << "the answer was not taken";
    }
    ASSERT_TRUE(first->ISPASSED()) << "twenty good answers did not pass the first edge";
    Key(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !zqkt->ISPLAYING(); }, 10000));
    Settle(300);
    EXPECT_EQ(blockColour(trainer, edge), lime) << "the passed block is not drawn as passed";
    passed[mode] = edge;
  }
  Restart();
  zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  for (int32_t mode : {3, 6}) {
    SCOPED_TRACE(mode == 3 ? "Lines after the restart" : "NOC after the restart");
    TEnvelopeTrainer* trainer = openMode(zqkt, mode);
    ASSERT_NE(trainer, nullptr);
    EXPECT_EQ(blockColour(trainer, passed[mode]), lime) << "the block lost its colour";
    // Another edge is still open or undecided, not passed.
    int notPassed = 0;
    for (int32_t i = 0; i < trainer->EDGES()->Count(); ++i)
      notPassed += !trainer->EDGES()->GETEDGE(i)->ISPASSED();
    EXPECT_GT(notPassed, 0);
  }
  const std::string history = data + "users/unreg/history/zqkt/zqkt_lines/";
  bool any = false;
  if (std::filesystem::exists(history))
    for (const auto& f : std::filesystem::directory_iterator(history)) any = any || f.path().extension() == ".sync";
  EXPECT_TRUE(any) << "no history file of the answers in " << history;
}

// 9. Account: a new account is created, then a login against the tests'
// loopback server of the web API; the first synchronisation runs with its
// progress page and returns.
TEST_F(Journey, AnAccountIsCreatedAndALoginSynchronises) {
  auto server = StartWebApi();
  // The user line's Login link opens the Account page.
  TCvnHomeAccount* account = OpenAccount();
  ASSERT_NE(account, nullptr);
  // A new account: its form, filled in and sent.
  ClickLink(account->FHV, "account_status:create_form");
  TypeInto(Field(account->FHV, "id"), "bob");
  TypeInto(Field(account->FHV, "email"), "bob@x.example");
  TypeInto(Field(account->FHV, "name"), "Bob");
  QWidget* submit = nullptr;
  for (const THtmlFormControl& c : account->FHV->FormControls())
    if (qobject_cast<QPushButton*>(c.Control)) submit = c.Control;
  ASSERT_NE(submit, nullptr);
  Click(CentreOfWidget(submit));
  ASSERT_TRUE(WaitFor([&] { return account->Status == "login_form"; }, 10000))
      << "the account was not created: " << account->Status;
  ASSERT_FALSE(server->Log().empty());
  EXPECT_EQ(server->Log().front().Q("o"), "q7_new");
  EXPECT_NE(account->FHV->DocumentSource().find("Well done!"), std::string::npos);

  // The login, as Ann: her nickname in place of Bob's, her password.
  ASSERT_TRUE(LogInAsAnn(account)) << "no login: " << account->Status;
  EXPECT_EQ(account->Status, "reg");
  bool synchronised = false;
  for (const cvntest::TQ7Request& r : server->Log())
    synchronised = synchronised || r.Q("o") == "q7_sync_update";
  EXPECT_TRUE(synchronised) << "the first synchronisation sent nothing";
  EXPECT_TRUE(progressShown) << "the progress page never showed";
  // Back on the home tab, the user line names the user.
  ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }, 15000));
  EXPECT_NE(Home()->FHV->DocumentSource().find("User: "), std::string::npos);
}

// 9a. Account: a login when no server answers (its name does not resolve):
// the page says the connection failed, in the words of the login's
// failure, and shows no transfer code; the log keeps the transfer's reason.
TEST_F(Journey, ALoginWithoutAServerAsksToCheckTheConnection) {
  auto* api = dynamic_cast<TCvnAPI*>(CVNADMIN->FApi);
  ASSERT_NE(api, nullptr);
  // A name that never resolves (a reserved top-level name).
  api->BaseURL = "https://cvn-api.invalid/c/?q7api=1";
  TCvnHomeAccount* account = OpenAccount();
  ASSERT_NE(account, nullptr);
  ClickLink(account->FHV, "account_status:login_form");
  TypeInto(Field(account->FHV, "id"), "ann");
  TypeInto(Field(account->FHV, "pw"), kAnnsPassword);
  QTest::keyClick(Field(account->FHV, "pw"), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return account->Status == "login_form" && !CVNADMIN->ISBUSY(); }, 60000))
      << account->Status;
  Settle(300);
  const std::string page = account->FHV->DocumentSource();
  EXPECT_NE(page.find(_S("Error messages from server:")), std::string::npos) << page;
  EXPECT_NE(page.find(_S("Unknown error") + " " + _S("check your internet connection and try again.")),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Error code"), std::string::npos) << page;
  EXPECT_EQ(CVNADMIN->USERKN(), "unreg");
  ASSERT_NE(DebugMonitor, nullptr);
  const std::string log = FILETOSTRING(DebugMonitor->LogFile);
  EXPECT_NE(log.find("HTTP failed: cvn-api.invalid/c/ o=q7_login status 6 ("), std::string::npos)
      << "the log does not keep the transfer's reason";
}

// 9c. Account: the focused Login button of the form is pressed by Return
// and by Space.
TEST_F(Journey, TheFocusedLoginButtonIsPressedByReturnAndBySpace) {
  auto server = StartWebApi();
  TCvnHomeAccount* account = OpenAccount();
  ASSERT_NE(account, nullptr);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
    ClickLink(account->FHV, "account_status:login_form");
    TypeInto(Field(account->FHV, "id"), "ann");
    TypeInto(Field(account->FHV, "pw"), "not-her-password");
    // Tab from the password to the button.
    QWidget* submit = nullptr;
    for (const THtmlFormControl& c : account->FHV->FormControls())
      if (qobject_cast<QPushButton*>(c.Control)) submit = c.Control;
    ASSERT_NE(submit, nullptr);
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), submit) << "Tab did not reach the Login button";
    server->ClearLog();
    Key(key);
    ASSERT_TRUE(WaitFor([&] {
      for (const cvntest::TQ7Request& r : server->Log())
        if (r.Q("o") == "q7_login") return account->Status == "login_form" && !CVNADMIN->ISBUSY();
      return false;
    }, 20000)) << "the button was not pressed";
    Settle(300);
    ClickLink(account->FHV, "account_status:unreg");
  }
}

// 9b. Account: a login whose synchronisation meets a server that keeps only
// the ".sync" files: the history still goes, the progress page names each
// refused drill once with the server's reason, and Escape leaves it.
TEST_F(Journey, ALoginWhoseDrillsTheServerRefusesNamesThemOnTheProgressPage) {
  auto server = StartWebApi();
  cvntest::TQ7Fault refuse;
  refuse.Operation = "q7_sync_commit";
  refuse.Code = "drills/";
  refuse.Kind = cvntest::TQ7FaultKind::NotXml;
  refuse.Text = "<q7api><result>2</result><err>malformed</err></q7api>";
  server->AddFault(refuse);
  // Ann's files on this computer, from an earlier session.
  const std::string folder = DIRUSERS + "U7001/";
  const std::vector<std::string> drills = {"drills/HVR/HVR20240131174502517.cvn3",
                                           "drills/WJN/WJN20240131174503101.cvn3"};
  for (const std::string& rel : drills) {
    const std::string type = rel.substr(7, 3);
    std::filesystem::create_directories(folder + rel.substr(0, rel.rfind('/')));
    STRINGTOFILE("<" + type + "><info><type>" + type + "</type><title>Mine</title></info>" +
                     "<Instrument><name>Bass</name></Instrument></" + type + ">",
                 folder + rel);
  }
  std::filesystem::create_directories(folder + "history");
  STRINGTOFILE("<x><n>1</n></x>", folder + "history/kxv_20240101000000.sync");

  TCvnHomeAccount* account = OpenAccount();
  ASSERT_NE(account, nullptr);
  ClickLink(account->FHV, "account_status:login_form");
  QWidget* id = Field(account->FHV, "id");
  ASSERT_NE(id, nullptr);
  TypeInto(id, "ann");
  TypeInto(Field(account->FHV, "pw"), kAnnsPassword);
  QTest::keyClick(Field(account->FHV, "pw"), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([] { return FR_SYNC_PROGRESS && FR_SYNC_PROGRESS->Info()->Tag == 100; },
                      30000))
      << "the synchronisation did not complete";
  Settle(300);
  ASSERT_TRUE(Shown(FR_SYNC_PROGRESS, "the progress page"));
  const std::string page = FR_SYNC_PROGRESS->FHV->DocumentSource();
  for (const std::string& rel : drills) {
    const std::string line = "Refused by the server: " + rel + " (malformed)";
    size_t n = 0;
    for (size_t at = 0; (at = page.find(line, at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, 1u) << page;
  }
  EXPECT_NE(page.find("(With errors)"), std::string::npos) << page;
  EXPECT_EQ(page.find("Server error"), std::string::npos) << page;
  // The files the server has not taken, counted and named in their row.
  const size_t held = page.find("Not yet taken by the server");
  ASSERT_NE(held, std::string::npos) << page;
  EXPECT_NE(page.find("<b>2</b>", held), std::string::npos) << page.substr(held);
  for (const std::string& rel : drills) EXPECT_NE(page.find(rel, held), std::string::npos) << rel;
  std::vector<std::string> sent;
  for (const cvntest::TQ7Request& r : server->Log())
    if (r.Q("o") == "q7_sync_commit") sent.push_back(r.Q("code"));
  EXPECT_EQ(sent, (std::vector<std::string>{"history/kxv_20240101000000.sync", "user.sync",
                                            drills[0], drills[1]}));
  // The lines show, in red, in the window.
  const QImage shot = Grab();
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
    }
  EXPECT_GT(red, 300) << "no red error text in the window";
  // The page stays a minute with errors; Escape leaves it at once.
  Key(Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !FR_SYNC_PROGRESS && Home()->Showing(); }, 10000));
}

// 5. Instruments: reached from the Settings page; a chosen instrument shows
// on the fretboard; a new tuning typed as notes is kept, also after a
// restart; only the user's own tunings can be deleted.
TEST_F(Journey, InstrumentsShowOnTheBoardAndOwnTuningsAreKeptAndDeleted) {
  const auto open = [&]() -> TCvnHomeInstruments* {
    ClickLink(OpenSettings()->FHV, "home:instruments");
    auto* page = dynamic_cast<TCvnHomeInstruments*>(Home()->PAGE(miInstruments));
    EXPECT_TRUE(page && page->Showing());
    return page;
  };
  // A click on the list's row whose name and tuning hold the texts.
  const auto clickRow = [&](TCvnHomeInstruments* page, const std::string& name,
                            const std::string& tuning) {
    TListView* lv = page->LV;
    for (int32_t i = 0; i < lv->Count(); ++i) {
      if (lv->Cell(i, 0) != name || lv->Cell(i, 1).find(tuning) == std::string::npos) continue;
      lv->MakeVisible(i);
      Settle();
      auto* tree = static_cast<QTreeWidget*>(lv->Widget());
      const QRect r = tree->visualItemRect(tree->topLevelItem(i));
      Click(tree->viewport()->mapTo(Window(), r.center()));
      return true;
    }
    ADD_FAILURE() << "no row " << name << " / " << tuning;
    return false;
  };
  TCvnHomeInstruments* page = open();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Shown(page->LV, "the list of instruments"));
  auto* axe = dynamic_cast<TAxe*>(page->FAxe);
  ASSERT_NE(axe, nullptr);
  ASSERT_TRUE(clickRow(page, "Bass (4-string)", "Standard"));
  EXPECT_EQ(axe->GETSTRINGCOUNT(), 4);
  ASSERT_TRUE(clickRow(page, "Guitar (electric)", "Standard"));
  EXPECT_EQ(axe->GETSTRINGCOUNT(), 6);
  // The catalogue's tuning cannot be deleted: no such link.
  EXPECT_EQ(page->FHV->LinkRect("CMD_DEL_TUNING:").Right, 0);

  // A new tuning, typed as notes.
  ClickLink(page->FHV, "CMD_NEW_TUNING:");
  QWidget* notes = Field(page->FHV, "new_tuning_notes");
  ASSERT_NE(notes, nullptr);
  Click(CentreOfWidget(notes));
  QTest::keyClick(notes, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(notes, "C2 G2 D3 G3 B3 E4");
  TypeInto(Field(page->FHV, "new_tuning_name"), "Low C");
  QTest::keyClick(Field(page->FHV, "new_tuning_name"), Qt::Key_Return);
  Settle(300);
  bool listed = false;
  for (int32_t i = 0; i < page->LV->Count(); ++i)
    listed = listed || (page->LV->Cell(i, 0) == "Guitar (electric)" &&
                        page->LV->Cell(i, 1).find("Low C") != std::string::npos);
  ASSERT_TRUE(listed) << "the new tuning is not listed";

  // Kept after a restart; the user's own tuning can be deleted.
  Restart();
  page = open();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(clickRow(page, "Guitar (electric)", "Low C"));
  EXPECT_NE(dynamic_cast<TAxe*>(page->FAxe)->GETSTRINGCOUNT(), 0);
  ASSERT_GT(page->FHV->LinkRect("CMD_DEL_TUNING:").Right, 0) << "no delete link for an own tuning";
  platform::SetDialogAnswerer([](const TMessageDialog&) { return mrOk; });
  ClickLink(page->FHV, "CMD_DEL_TUNING:");
  platform::SetDialogAnswerer(nullptr);
  Settle(300);
  for (int32_t i = 0; i < page->LV->Count(); ++i)
    EXPECT_EQ(page->LV->Cell(i, 1).find("Low C"), std::string::npos) << "the tuning is still listed";
}

// 8. Translator: reached from the Settings page; a translation typed, marked
// OK and saved, and there again after a restart (a logged-in user: the
// translations are kept only while logged in).
TEST_F(Journey, ATranslationIsTypedSavedAndShownAfterARestart) {
  auto server = StartWebApi();
  TCvnHomeAccount* account = OpenAccount();
  ASSERT_NE(account, nullptr);
  ClickLink(account->FHV, "account_status:login_form");
  ASSERT_TRUE(LogInAsAnn(account)) << "no login";
  Settle(300);
  GoHome();

  const auto openTranslator = [&]() -> TCvnTtranslator* {
    ClickLink(OpenSettings()->FHV, "cmd:translator");
    TCvnTtranslator* tr = nullptr;
    EXPECT_TRUE(WaitFor([&] {
      tr = Page<TCvnTtranslator>();
      return tr && tr->Showing();
    }));
    Settle(300);
    return tr;
  };
  TCvnTtranslator* tr = openTranslator();
  ASSERT_NE(tr, nullptr);
  // The program's own texts, their first string.
  Click(Row(tr->DGModules, 4));
  ASSERT_GT(tr->DGStrings->RowCount(), 1);
  Click(Row(tr->DGStrings, 1));
  Click(CentreOf(tr->SETranslation));
  QTest::keyClick(tr->SETranslation->Widget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(tr->SETranslation->Widget(), "Mein Text");
  // Ctrl+Enter: marked OK, saved, on to the next string.
  Key(Qt::Key_Return, Qt::ControlModifier);
  Click(Row(tr->DGStrings, 1));
  EXPECT_EQ(tr->SETranslation->Text(), "Mein Text");

  Restart();
  UseWebApi(*server);
  EXPECT_EQ(CVNADMIN->USERKN(), "U7001");
  GoHome();
  tr = openTranslator();
  ASSERT_NE(tr, nullptr);
  Click(Row(tr->DGModules, 4));
  Click(Row(tr->DGStrings, 1));
  EXPECT_EQ(tr->SETranslation->Text(), "Mein Text") << "the translation was not kept";
}

// 2, continued: the Solo view shows the 100 bars and F2, F4 and F10 set and
// end the loop; the Media view lists the demo clip, opens it on a double
// click and plays it.
TEST_F(Journey, TheSoloLoopsByTheFunctionKeysAndTheMediaViewPlaysTheDemoClip) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  Click(CentreOf(kxv->btnSolo));
  ASSERT_TRUE(WaitFor([&] { return kxv->SoloHV->Showing(); }));
  ASSERT_TRUE(WaitFor([&] {
    const std::string src = kxv->SoloHV->DocumentSource();
    size_t bars = 0;
    for (size_t at = src.find("paint:kxv.Bar:"); at != std::string::npos;
         at = src.find("paint:kxv.Bar:", at + 1))
      ++bars;
    return bars >= 100;
  })) << "the solo does not show its 100 bars";
  EXPECT_TRUE(Shown(kxv->SoloHV, "the solo's score"));
  const auto span = [] { return KXVADMIN->GETFBBARTO() - KXVADMIN->GETFBBARFROM() + 1; };
  EXPECT_EQ(span(), 100);
  // A click on bar 3 starts the loop there, a Ctrl-click on bar 4 ends it;
  // F2 moves it two bars on, Shift+F2 two bars back, F10 ends it.
  auto* solo = static_cast<QAbstractScrollArea*>(kxv->SoloHV->Widget());
  const auto barPoint = [&](int32_t bar) {
    const TRect r = kxv->SoloHV->ImageRect("paint:kxv.Bar:" + std::to_string(bar) + ";");
    EXPECT_GT(r.Right, r.Left) << "no picture of bar " << bar;
    return solo->viewport()->mapTo(Window(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  };
  Click(barPoint(2));
  EXPECT_EQ(KXVADMIN->GETFBBARFROM(), 2);
  Click(barPoint(3), Qt::ControlModifier);
  EXPECT_EQ(KXVADMIN->GETFBBARTO(), 3);
  EXPECT_EQ(span(), 2);
  Key(Qt::Key_F2);
  EXPECT_EQ(KXVADMIN->GETFBBARFROM(), 4);
  EXPECT_EQ(span(), 2);
  Key(Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(KXVADMIN->GETFBBARFROM(), 2);
  Key(Qt::Key_F10);
  EXPECT_EQ(span(), 100);

  Click(CentreOf(kxv->btnASC));
  ASSERT_TRUE(WaitFor([&] { return kxv->ASC && kxv->ASC->Showing(); }));
  TMediaList* list = kxv->ASC->MediaList;
  ASSERT_TRUE(Shown(list, "the clip list"));
  ASSERT_TRUE(WaitFor([&] { return list->DG_MediaList->RowCount() > 0; }));
  Click(Row(list->DG_MediaList, 0));
  DoubleClick(Row(list->DG_MediaList, 0));
  ASSERT_TRUE(WaitFor([&] { return kxv->ASC->Editor->CLIP() != nullptr; }, 10000))
      << "the demo clip did not open; rows " << list->DG_MediaList->RowCount() << " of "
      << list->DG_MediaList->DefaultRowHeight() << " at " << RectOf(list->DG_MediaList).top();
  EXPECT_TRUE(Shown(kxv->ASC->Editor, "the clip editor"));
  ASSERT_TRUE(WaitFor([&] { return kxv->btnPlay->Enabled(); }));
  Click(CentreOf(kxv->btnPlay));
  EXPECT_TRUE(WaitFor([&] { return kxv->ASC->Editor->ISPLAYING(); }, 15000)) << "the clip does not play";
  Click(CentreOf(kxv->btnStop));
  EXPECT_TRUE(WaitFor([&] { return !kxv->ASC->Editor->ISPLAYING(); }, 15000));
}

}  // namespace
