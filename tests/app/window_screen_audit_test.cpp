// The screens of the whole window audited in both themes, in five
// languages on both screens, at the default and a larger text size: the
// home pages (Courses, Settings, Drills, Instruments, Tuning), the speed
// trainer's course, drills and media views, a drill open with its score and
// with the settings panel over it, the course page with the speed-curve
// demonstration, the ear trainer's course, Lines and NOC views and the
// translation editor look the same after a switch to a theme as after a
// restart in it, pixel for pixel; their texts read at 4.5 : 1 and the ear
// trainer's icons at 3 : 1 against what is drawn behind them (WCAG AA),
// measured on the window's picture, and what is off but must be found
// (Start while the trainer cannot start, the settings panel's slider ticks)
// at 3 : 1; the menus take the theme; the speed trainer's captions keep
// clear of their buttons' frames in every language; a larger text keeps the
// active tab's marker; every kind of message box speaks the interface
// language and, in Arabic and Hebrew, reads from the right.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "data/appstrings.h"
#include "eartraining/appenvelopetrainer.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "eartraining/zqkt_admin.h"
#include "home/cvn_home.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"
#include "home/cvn_home_instruments.h"
#include "home/cvn_home_settings.h"
#include "home/cvn_translator.h"
#include "instruments/cvn_instrument.h"
#include "platform/editor/editor_text.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_main.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_userdata.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "speedtraining/cvn_media_list.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_tune.h"
#include "tests/app/program_window.h"
#include "ui/appbuttons.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_volumeknob.h"

namespace {

using apptest::ProgramWindow;

// ------------------------------------------------------------ colours

double channel(int v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(QRgb p) {
  return 0.2126 * channel(qRed(p)) + 0.7152 * channel(qGreen(p)) + 0.0722 * channel(qBlue(p));
}
// The contrast ratio of two colours, as WCAG counts it (1 to 21).
double contrast(QRgb a, QRgb b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}
std::string hex(QRgb c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", qRed(c), qGreen(c), qBlue(c));
  return s;
}

// What a part of the picture shows: its ground, the colour most of the
// ground rectangle has, and its ink, the colour inside the ink rectangle
// that stands out most from the ground (the full colour of a text's or an
// icon's strokes; their anti-aliased edges lie in between).
struct Reading {
  QRgb ground = 0, ink = 0;
  double ratio = 1;
  std::string Describe() const {
    std::ostringstream s;
    s << hex(ink) << " on " << hex(ground) << ": " << std::round(ratio * 100) / 100 << " : 1";
    return s.str();
  }
};

Reading read(const QImage& img, QRect ground, QRect ink) {
  ground &= img.rect();
  ink &= img.rect();
  Reading r;
  std::map<QRgb, int> counts;
  for (int y = ground.top(); y <= ground.bottom(); ++y)
    for (int x = ground.left(); x <= ground.right(); ++x) ++counts[img.pixel(x, y) | 0xFF000000u];
  int most = 0;
  for (const auto& [c, n] : counts)
    if (n > most) most = n, r.ground = c;
  for (int y = ink.top(); y <= ink.bottom(); ++y)
    for (int x = ink.left(); x <= ink.right(); ++x) {
      const QRgb c = img.pixel(x, y) | 0xFF000000u;
      const double k = contrast(c, r.ground);
      if (k > r.ratio) r.ratio = k, r.ink = c;
    }
  return r;
}

QRect qrect(const TRect& r, QPoint at) { return QRect(at + QPoint(r.Left, r.Top), at + QPoint(r.Right - 1, r.Bottom - 1)); }

// ------------------------------------------------------------ the window

class ScreenAuditThemes : public ProgramWindow {
protected:
  // The language and, when larger, two sizes larger text, chosen by the
  // user's clicks on the Settings page.
  void ChooseLanguageAndSize(const std::string& language, bool larger) {
    if (_S_LANGUAGE_GET("") != language) {
      ClickSettingsLink("cmd:language=" + language);
      ASSERT_TRUE(WaitFor([&] { return _S_LANGUAGE_GET("") == language; }));
    }
    for (int i = 0; larger && i < 2; ++i) {
      const int32_t size = CVNADMIN->FONTSIZE();
      ClickSettingsLink("font.inc");
      ASSERT_TRUE(WaitFor([&] { return CVNADMIN->FONTSIZE() == size + 1; }));
    }
  }

  // Both paints done: a picture grabbed at once may show a page before its
  // posted colours.
  void painted() {
    Settle(300);
    Grab();
    Settle(300);
  }

  // The tab of a page, by the order the trainers were opened in.
  void ClickTab(int32_t index) {
    TATTabs* strip = TABS->Tabs();
    ASSERT_LT(index, strip->TabCount()) << "there is no tab " << index;
    const TRect r = strip->GetTabRect(index);
    Click(PointIn(strip, (r.Left + r.Right) / 2 - 30, (r.Top + r.Bottom) / 2));
  }

  // The ear trainer (first course) and the speed trainer (second course)
  // open in their tabs, 1 and 2.
  void OpenTrainers() {
    ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
    ClickTab(0);
    Click(MenuRow(miCourses));
    ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  }

  TCvnHomeSettings* OpenSettings() {
    ClickTab(0);
    Click(MenuRow(miSettings));
    auto* page = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
    EXPECT_TRUE(page && WaitFor([&] { return page->Showing(); }));
    return page;
  }

  void SwitchTheme(const std::string& theme) {
    TCvnHomeSettings* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    ClickLink(settings->FHV, "cmd:theme=" + theme);
    ASSERT_TRUE(WaitFor([&] { return CLTHEMENAME == theme; }));
    painted();
  }

  // Each screen, shown by the user's clicks, as the window shows it.
  // A trainer's tab shows its page as it was left, then each view is
  // chosen; the course views come last, so that a tab shows its course
  // page at a theme switch and at a restart.
  enum Screen {
    scHome, scSpeedTab, scSpeedDrills, scSpeedDrill, scSpeedSettings, scSpeedMedia, scSpeedProfile,
    scSpeedCurveDemo, scSpeedCourse,
    scEarTab, scEarLines, scEarNoc, scEarCourse,
    scSettings, scDrills, scInstruments, scTuning, scTranslator
  };
  static std::string NameOf(Screen s) {
    static const char* const names[] = {
        "the home page", "the speed trainer's tab", "the speed trainer's drills view",
        "the speed trainer's drill 1.1", "the speed trainer's settings panel over drill 1.1",
        "the speed trainer's media view", "the speed trainer's profile view",
        "the speed trainer's course page with the speed-curve demonstration", "the speed trainer's course view",
        "the ear trainer's tab",
        "the ear trainer's Lines view", "the ear trainer's NOC view", "the ear trainer's course view",
        "the Settings page", "the Drills page", "the Instruments page", "the Tuning page",
        "the translation editor"};
    return names[s];
  }
  static constexpr Screen kEveryScreen[] = {scHome,      scSettings,  scDrills,     scInstruments, scTuning,
                                            scSpeedTab,  scSpeedDrills, scSpeedDrill, scSpeedSettings,
                                            scSpeedMedia, scSpeedProfile, scSpeedCurveDemo, scSpeedCourse, scEarTab,
                                            scEarLines,  scEarNoc,    scEarCourse,  scTranslator};

  // A link of the Settings page, brought into view by its scroll bar.
  void ClickSettingsLink(const std::string& link) {
    TCvnHomeSettings* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    auto* area = static_cast<QAbstractScrollArea*>(settings->FHV->Widget());
    const TRect r = settings->FHV->LinkRect(link);
    ASSERT_GT(r.Right, r.Left) << "no link " << link;
    if (r.Top < 0 || r.Bottom > area->viewport()->height()) {
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + r.Top -
                                          area->viewport()->height() / 2);
      Settle(200);
    }
    ClickLink(settings->FHV, link);
  }
  // A home page by the Settings page's link under "More".
  void ShowBySettingsLink(const std::string& link, THomeMenuItem item) {
    ClickSettingsLink(link);
    TCvnFrame* page = Home()->PAGE(item);
    ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); })) << link;
  }

  void Show(Screen s) {
    switch (s) {
      case scSettings:
        ASSERT_NE(OpenSettings(), nullptr);
        // The view at its top: a restart does not keep where it was scrolled to.
        static_cast<QAbstractScrollArea*>(Home()->PAGE(miSettings)->FHV->Widget())->verticalScrollBar()->setValue(0);
        break;
      case scDrills: {
        ClickTab(0);
        Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        TCvnFrame* page = Home()->PAGE(miDrills);
        ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); }));
        break;
      }
      case scInstruments: ShowBySettingsLink("home:instruments", miInstruments); break;
      case scTuning: ShowBySettingsLink("home:tuning", miTuning); break;
      case scTranslator: {
        ASSERT_NE(CVNADMIN->OPENTAB("Translator", true), nullptr);
        ASSERT_TRUE(WaitFor([&] {
          auto* tr = Page<TCvnTtranslator>();
          return tr && tr->Showing();
        }));
        break;
      }
      case scHome:
        ClickTab(0);
        Click(MenuRow(miCourses));
        ASSERT_TRUE(WaitFor([&] { return Courses() && Courses()->Showing(); }));
        // The first course chosen: the choice is not kept over a restart.
        Click(Row(Courses()->DG_Courses, 0));
        break;
      case scSpeedDrills:
      case scSpeedDrill:
      case scSpeedSettings: {
        ClickTab(2);
        auto* kxv = Page<TCvnKXV>();
        ASSERT_TRUE(kxv && WaitFor([&] { return kxv->Showing(); }));
        // The list of drills: Drills shows the drill last open, and on an
        // open drill returns to the list.
        for (int i = 0; i < 2 && !kxv->ISDRILLSPAGE(); ++i) {
          Click(CentreOf(kxv->btnDrills));
          ASSERT_TRUE(WaitFor([&] { return KXVADMIN && KXVADMIN->GETGV() == gvDrills; }));
          Settle(200);
        }
        ASSERT_TRUE(kxv->ISDRILLSPAGE());
        ASSERT_TRUE(WaitFor([&] { return kxv->FHV->LinkRect("String by string").Right > 0; }));
        if (s == scSpeedDrills) break;
        ClickLink(kxv->FHV, "String by string");
        ASSERT_TRUE(WaitFor([&] {
          return kxv->ISDRILLPAGE() &&
                 kxv->FHV->DocumentSource().find("paint:kxv.Bar:") != std::string::npos;
        }));
        if (s == scSpeedDrill) break;
        Click(CentreOf(kxv->btnSettings));
        ASSERT_TRUE(WaitFor([&] { return kxv->Settings && kxv->Settings->Showing(); }));
        break;
      }
      case scSpeedCurveDemo: {
        // The course page whose demonstration shows the speed-curve editor.
        ClickTab(2);
        auto* kxv = Page<TCvnKXV>();
        ASSERT_TRUE(kxv && WaitFor([&] { return kxv->Showing(); }));
        Click(CentreOf(kxv->btnCourse));
        ASSERT_TRUE(WaitFor([&] { return KXVADMIN && KXVADMIN->GETGV() == gvCourse; }));
        int32_t page = 0;
        while (page < kxv->FCourseList->RowCount() &&
               KXVADMIN->PAGEOPTIONS(page).find('1') == std::string::npos)
          ++page;
        ASSERT_LT(page, kxv->FCourseList->RowCount())
            << "no course page shows the speed-curve demonstration";
        Click(Row(kxv->FCourseList, page));
        ASSERT_TRUE(WaitFor([&] { return kxv->DemoPanel && kxv->DemoPanel->Showing(); }));
        break;
      }
      case scSpeedTab:
      case scSpeedCourse:
      case scSpeedMedia:
      case scSpeedProfile: {
        ClickTab(2);
        auto* kxv = Page<TCvnKXV>();
        ASSERT_TRUE(kxv && WaitFor([&] { return kxv->Showing(); }));
        if (s == scSpeedTab) break;
        TControl* button = s == scSpeedCourse    ? kxv->btnCourse
                           : s == scSpeedProfile ? kxv->btnProfile
                                                 : kxv->btnASC;
        const int32_t view = s == scSpeedCourse    ? gvCourse
                             : s == scSpeedProfile ? gvProfile
                                                   : gvMedia;
        Click(CentreOf(button));
        ASSERT_TRUE(WaitFor([&] { return KXVADMIN && KXVADMIN->GETGV() == view; }));
        // The course's first page, as a new user finds it.
        if (s == scSpeedCourse && kxv->FCourseList->GETII() != 0) {
          Click(Row(kxv->FCourseList, 0));
          ASSERT_TRUE(WaitFor([&] { return KXVADMIN->GETCOURSEPAGE() == 0; }));
        }
        if (s == scSpeedMedia) {
          ASSERT_TRUE(WaitFor([&] { return kxv->ASC && kxv->ASC->Showing(); }));
          ASSERT_TRUE(WaitFor([&] { return kxv->ASC->MediaList->DG_MediaList->RowCount() > 0; }));
        }
        break;
      }
      case scEarTab:
      case scEarLines:
      case scEarNoc:
      case scEarCourse: {
        ClickTab(1);
        auto* zqkt = Page<TCvnZQKT>();
        ASSERT_TRUE(zqkt && WaitFor([&] { return zqkt->Showing(); }));
        if (s == scEarTab) break;
        const TZqktModule module = s == scEarLines ? ZQKT_Line : s == scEarNoc ? ZQKT_NOC : ZQKT_Course;
        Click(CentreOf(zqkt->MainButtons[s == scEarLines ? 3 : s == scEarNoc ? 6 : 0]));
        ASSERT_TRUE(WaitFor([&] { return zqkt->GETACTIVEMODULE() == module; }));
        // The page once more from another tab: its side bar's mode buttons
        // take the text size only as the page shows (not a theme's doing,
        // and the same after a switch and after a restart this way).
        ClickTab(0);
        ClickTab(1);
        break;
      }
    }
    Rest();
  }

  // What a screen left open for its picture is closed again: the speed
  // trainer's settings panel.
  void Leave(Screen s) {
    if (s != scSpeedSettings) return;
    auto* kxv = Page<TCvnKXV>();
    ASSERT_TRUE(kxv && kxv->Settings);
    Click(CentreOf(kxv->btnSettings));
    ASSERT_TRUE(WaitFor([&] { return !kxv->Settings->Showing(); }));
  }

  std::map<Screen, QImage> Pictures() {
    std::map<Screen, QImage> pictures;
    for (Screen s : kEveryScreen) {
      Show(s);
      pictures[s] = Grab();
      Leave(s);
    }
    return pictures;
  }

  // The texts a control's canvas drew whose words pick says, each with
  // its box in the window.
  std::vector<std::pair<std::string, QRect>> Texts(const TControl* control, const TCanvas& canvas,
                                                   const std::function<bool(const std::string&)>& pick) {
    std::vector<std::pair<std::string, QRect>> found;
    for (const TShownText& t : canvas.ShownTexts())
      if (pick(t.Text) && t.Box.Right > t.Box.Left) found.push_back({t.Text, qrect(t.Box, RectOf(control).topLeft())});
    return found;
  }

  // A link of a view, by its text or address, in window coordinates.
  QRect LinkBox(const THtmlViewer* view, const std::string& what) {
    const TRect r = view->LinkRect(what);
    if (r.Right <= r.Left) return {};
    auto* area = static_cast<QAbstractScrollArea*>(view->Widget());
    return qrect(r, area->viewport()->mapTo(Window(), QPoint(0, 0)));
  }

  // The pointer away from every control, where nothing answers to it.
  void Rest() {
    QTest::mouseMove(Window()->windowHandle(), QPoint(Window()->width() - 1, Window()->height() - 1));
    painted();
  }

  // The two pictures are the same; otherwise, how many pixels differ and
  // where the first one lies (with the control that shows it).
  void ExpectSame(const QImage& switched, const QImage& started, const std::string& what) {
    ASSERT_EQ(switched.size(), started.size()) << what;
    int differ = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < switched.height(); ++y)
      for (int x = 0; x < switched.width(); ++x)
        if ((switched.pixel(x, y) | 0xFF000000u) != (started.pixel(x, y) | 0xFF000000u)) {
          if (!differ) first = QPoint(x, y);
          ++differ;
        }
    if (!differ) return;
    std::string under = "nothing";
    if (QWidget* w = Window()->childAt(first)) {
      under = w->metaObject()->className();
      for (QWidget* p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
          under += " in " + p->objectName().toStdString();
          break;
        }
    }
    ADD_FAILURE() << what << ": " << differ << " pixels differ; the first at " << first.x() << ","
                  << first.y() << " (" << under << ") is " << hex(switched.pixel(first))
                  << " after the switch and " << hex(started.pixel(first)) << " after the restart";
  }
};

// ------------------------------------------------------------ in each language and screen

struct ThemeCase {
  const char* language;  // the interface language's code
  int width, height;     // the screen; the window opens on its work area
  bool larger;           // two sizes larger text first
};

void PrintTo(const ThemeCase& c, std::ostream* os) {
  *os << c.language << " on " << c.width << " x " << c.height << (c.larger ? ", two sizes larger" : "");
}

std::string caseName(const ::testing::TestParamInfo<ThemeCase>& info) {
  return std::string(info.param.language) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height) + (info.param.larger ? "_larger" : "");
}

// The window on a screen of the case's size, in its language (and text
// size), chosen by the user's clicks on the Settings page.
class ScreenAuditIn : public ScreenAuditThemes, public ::testing::WithParamInterface<ThemeCase> {
protected:
  QSize StartSize() const override { return {GetParam().width - 16, GetParam().height - 16}; }
  QSize ScreenSize() const override { return {GetParam().width, GetParam().height}; }
  void ChooseCase() {
    ChooseLanguageAndSize(GetParam().language, GetParam().larger);
    if (::testing::Test::HasFatalFailure()) return;
    // Back to the Courses page, where the trainers are opened from.
    Click(MenuRow(miCourses));
    ASSERT_TRUE(WaitFor([&] { return Courses() && Courses()->Showing(); }));
    painted();
  }
};

// ------------------------------------------------------------ one theme, one picture

TEST_P(ScreenAuditIn, ASwitchToEachThemeEqualsARestartInIt) {
  ChooseCase();
  OpenTrainers();
  // Every screen once in the bright theme, so that both ways find each
  // page in the same state.
  Pictures();
  for (const std::string theme : {"dark", "bright"}) {
    SCOPED_TRACE(theme);
    SwitchTheme(theme);
    const std::map<Screen, QImage> switched = Pictures();
    Restart();
    ASSERT_EQ(CLTHEMENAME, theme);
    // Every screen once more, as before the switch: a page claims its least
    // window size once it has shown (in German at 1024 x 700 the speed
    // trainer makes the window as tall as the screen), whatever the theme.
    Pictures();
    const std::map<Screen, QImage> started = Pictures();
    for (const auto& [screen, picture] : switched)
      ExpectSame(picture, started.at(screen), NameOf(screen) + " in the " + theme + " theme");
  }
}

// ------------------------------------------------------------ contrast

// Bright, then dark after a restart in it: the home page's link, the speed
// trainer's course list, and the ear trainer's top bar (captions, icons and
// knob letters in both its views).
TEST_F(ScreenAuditThemes, TextAndIconsReadAtAAContrast) {
  OpenTrainers();
  const auto any = [](const std::string& s) { return !s.empty(); };
  for (const std::string theme : {"bright", "dark"}) {
    SCOPED_TRACE(theme);
    if (theme != CLTHEMENAME) {
      CVNINIT->SETTHEME(theme);
      Restart();
      ASSERT_EQ(CLTHEMENAME, theme);
    }

    Show(scHome);
    {
      const QImage img = Grab();
      const QRect r = LinkBox(Courses()->FHV, "click here to open ZQKT");
      ASSERT_FALSE(r.isEmpty()) << "the Courses page shows no link";
      const Reading k = read(img, r.adjusted(-6, -6, 6, 6), r);
      EXPECT_GE(k.ratio, 4.5) << "the home page's link: " << k.Describe();
    }

    Show(scSpeedCourse);
    {
      auto* kxv = Page<TCvnKXV>();
      ASSERT_NE(kxv, nullptr);
      TCvnDrawGrid* list = kxv->FCourseList;
      ASSERT_NE(list, nullptr);
      const QImage img = Grab();
      int headings = 0;
      for (const auto& [text, box] : Texts(list, list->Canvas(), any)) {
        const bool heading = text.rfind("    ", 0) == 0;
        headings += heading;
        const Reading k = read(img, box.adjusted(-3, -1, 3, 1), box);
        EXPECT_GE(k.ratio, 4.5) << "the course list's " << (heading ? "heading" : "row") << " \"" << text
                                << "\": " << k.Describe();
      }
      EXPECT_GT(headings, 0) << "the course list shows no heading";
    }

    int offButtons = 0;
    for (Screen s : {scEarCourse, scEarLines, scEarNoc}) {
      SCOPED_TRACE(NameOf(s));
      Show(s);
      auto* zqkt = Page<TCvnZQKT>();
      ASSERT_NE(zqkt, nullptr);
      const QImage img = Grab();
      int icons = 0;
      for (TControl* c : zqkt->MainButtons) {
        auto* b = dynamic_cast<TGraphicButton*>(c);
        if (!b || !b->Visible()) continue;
        // A button that is off but shown (Start, while the trainer cannot
        // start) must still be found: caption and icon at 3 : 1.
        const bool off = !b->Enabled();
        offButtons += off;
        const std::string state = off ? " (off)" : "";
        const QRect whole = RectOf(b);
        for (const auto& [text, box] : Texts(b, b->Canvas(), any)) {
          const Reading k = read(img, whole, box);
          EXPECT_GE(k.ratio, off ? 3.0 : 4.5)
              << "the caption \"" << text << "\"" << state << ": " << k.Describe();
        }
        if (b->GlyphRect.Right > b->GlyphRect.Left) {
          ++icons;
          const Reading k = read(img, whole, qrect(b->GlyphRect, whole.topLeft()));
          EXPECT_GE(k.ratio, 3.0) << "the icon of \"" << b->Caption() << "\"" << state << ": "
                                  << k.Describe();
        }
      }
      EXPECT_GE(icons, 4) << "the bar shows too few icons";
      for (TVolumeKnob* knob : {zqkt->KnobQ, zqkt->KnobA, zqkt->KnobNC}) {
        if (!knob || !knob->Visible()) continue;
        const QRect whole = RectOf(knob);
        // The letter's box, below the knob.
        const QRect box = qrect(knob->LAYOUT().L, whole.topLeft());
        ASSERT_FALSE(box.isEmpty()) << "the knob \"" << knob->Caption() << "\" has no letter";
        const Reading k = read(img, whole, box);
        EXPECT_GE(k.ratio, 4.5) << "the knob's letter \"" << knob->Caption() << "\": " << k.Describe();
      }
    }
    EXPECT_GT(offButtons, 0) << "no button of the bar was off (Start on the course page)";

    // The speed trainer's settings panel: the tuning sliders' ticks stand out
    // from the panel at 3 : 1.
    Show(scSpeedSettings);
    {
      auto* kxv = Page<TCvnKXV>();
      ASSERT_TRUE(kxv && kxv->Settings);
      const QImage img = Grab();
      for (TTrackBar* bar : {kxv->Settings->tbSemitones, kxv->Settings->tbCents}) {
        const QRect whole = RectOf(bar);
        const QRect ticks(whole.left(), whole.bottom() - 5, whole.width(), 6);
        const Reading k = read(img, whole, ticks);
        EXPECT_GE(k.ratio, 3.0) << "the ticks of " << bar->Name() << ": " << k.Describe();
      }
      Leave(scSpeedSettings);
    }

    // The translation editor before a text is chosen: its source box is off
    // and says where help is, readable all the same.
    Show(scTranslator);
    {
      auto* tr = Page<TCvnTtranslator>();
      ASSERT_NE(tr, nullptr);
      ASSERT_FALSE(tr->SESource->Enabled()) << "a text is chosen";
      const QRect box = RectOf(tr->SESource).adjusted(2, 2, -2, -2);
      const Reading k = read(Grab(), box, box);
      EXPECT_GE(k.ratio, 4.5) << "the source box's \"" << tr->SESource->Text()
                              << "\": " << k.Describe();
    }
  }
}

// ------------------------------------------------------------ every text of every screen

// What a screen draws as text, found on its controls: the texts their
// canvases drew and the captions of labels and push buttons, each with its
// box in the window. Controls that are switched off are left out (their
// grey is how they tell it; AA does not ask contrast of them), and so are
// texts that lie under another widget or outside the window.
struct DrawnText {
  std::string Text, Where;
  QRect Box;
};

class TextsOnScreen {
public:
  explicit TextsOnScreen(QWidget* window) : window_(window) {}
  std::vector<DrawnText> found;

  void Walk(TControl* c, const std::string& where) {
    if (!c || !c->Visible() || !c->Enabled()) return;
    if (auto* g = dynamic_cast<TGraphicControl*>(c)) canvas(g->Canvas(), c, where);
    if (auto* p = dynamic_cast<TPanel*>(c)) canvas(p->Canvas(), c, where);
    if (auto* cc = dynamic_cast<TCustomControl*>(c)) canvas(cc->Canvas(), c, where);
    if (auto* grid = dynamic_cast<TDrawGrid*>(c)) canvas(grid->Canvas(), c, where);
    if (auto* sb = dynamic_cast<TSpeedButton*>(c)) canvas(sb->PaintCanvas(), c, where);
    if (QWidget* w = c->Widget()) widget(w, where);
    for (TControl* child : c->ChildList()) Walk(child, where);
  }

private:
  QWidget* window_;

  static QWidget* surface(TControl* c) {
    QWidget* w = c->Widget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
    return w;
  }
  // The widget on top at the box's centre is at or inside the surface.
  bool uncovered(QWidget* at, const QRect& box) const {
    QWidget* hit = window_->childAt(box.center());
    for (QWidget* h = hit; h; h = h->parentWidget())
      if (h == at) return true;
    return false;
  }
  void add(const std::string& text, QRect box, QWidget* at, const std::string& where) {
    if (text.find_first_not_of(' ') == std::string::npos) return;
    box &= window_->rect();
    if (box.width() < 3 || box.height() < 3 || !uncovered(at, box)) return;
    found.push_back({text, where, box});
  }
  void canvas(const TCanvas& canvas, TControl* c, const std::string& where) {
    QWidget* at = surface(c);
    if (!at || !at->isVisible()) return;
    const QPoint origin = at->mapTo(window_, QPoint(0, 0));
    const QRect inside(origin, at->size());
    for (const TShownText& t : canvas.ShownTexts()) {
      // A row cut by the control's edge (its text mostly scrolled out of
      // view) is left out: what shows of it may be blank.
      const QRect whole = qrect(t.Box, origin), box = whole & inside;
      if (box.height() * 10 < whole.height() * 6) continue;
      add(t.Text, box, at, where);
    }
  }
  void widget(QWidget* w, const std::string& where) {
    if (!w->isVisible() || !w->isEnabled()) return;
    const QPoint origin = w->mapTo(window_, QPoint(0, 0));
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty() && label->textFormat() != Qt::RichText)
        add(label->text().toStdString(), QRect(origin, label->size()), w, where);
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
      if (!push->text().isEmpty()) add(push->text().toStdString(), QRect(origin, push->size()), w, where);
    }
  }
};

// Every screen, bright and then dark after a restart in it: each text its
// controls draw reads at 4.5 : 1 against what is drawn around it.
TEST_P(ScreenAuditIn, EveryTextOfEveryScreenReadsAtAAContrast) {
  ChooseCase();
  OpenTrainers();
  for (const std::string theme : {"bright", "dark"}) {
    SCOPED_TRACE(theme);
    if ((CLTHEMENAME == "dark") != (theme == "dark")) {
      CVNINIT->SETTHEME(theme);
      Restart();
    }
    int32_t texts = 0;
    for (Screen s : kEveryScreen) {
      Show(s);
      const QImage img = Grab();
      TextsOnScreen on(Window());
      on.Walk(form, NameOf(s));
      texts += static_cast<int32_t>(on.found.size());
      std::set<std::string> told;  // each text once a screen
      for (const DrawnText& t : on.found) {
        const Reading k = read(img, t.Box.adjusted(-3, -2, 3, 2), t.Box);
        if (k.ratio >= 4.5 || !told.insert(t.Text).second) continue;
        ADD_FAILURE() << theme << ", " << t.Where << ": \"" << t.Text << "\" at " << t.Box.x() << ","
                      << t.Box.y() << ": " << k.Describe();
      }
      Leave(s);
    }
    EXPECT_GT(texts, 100) << "too few texts found on the screens";
  }
}

// ------------------------------------------------------------ menus

// The window's File menu, opened by a click on the bar, as it shows; the
// menu is closed again.
QImage fileMenu(QWidget* window, const std::function<void(QPoint)>& click) {
  auto* bar = window->findChild<QMenuBar*>();
  if (!bar || bar->actions().isEmpty()) return {};
  click(bar->mapTo(window, bar->actionGeometry(bar->actions().front()).center()));
  QWidget* menu = nullptr;
  for (int i = 0; i < 50 && !(menu = QApplication::activePopupWidget()); ++i) QTest::qWait(20);
  if (!menu) return {};
  QTest::qWait(100);
  const QImage img = menu->grab().toImage();
  static_cast<QMenu*>(menu)->close();
  QTest::qWait(50);
  return img;
}

class ScreenAuditMenus : public ScreenAuditThemes {
protected:
  QImage Menu() {
    return fileMenu(Window(), [this](QPoint at) { Click(at); });
  }
};

// The menus take the theme: on the dark ground in the dark theme, with their
// texts at AA, the same after a switch as after a restart, and back to the
// bright look after a switch back.
TEST_F(ScreenAuditMenus, MenusTakeTheTheme) {
  const QImage bright = Menu();
  ASSERT_FALSE(bright.isNull()) << "the File menu did not open";
  SwitchTheme("dark");
  const QImage switched = Menu();
  ASSERT_FALSE(switched.isNull());
  Restart();
  ASSERT_EQ(CLTHEMENAME, "dark");
  const QImage started = Menu();
  ASSERT_FALSE(started.isNull());
  ASSERT_EQ(switched.size(), started.size());
  EXPECT_EQ(switched, started)
      << "the dark menu after a switch differs from the one after a restart";
  const QRect all = started.rect().adjusted(2, 2, -3, -3);
  const Reading k = read(started, all, all);
  EXPECT_LT(luminance(k.ground), 0.1) << "the menu's ground in the dark theme is " << hex(k.ground);
  EXPECT_GE(k.ratio, 4.5) << "the menu's text in the dark theme: " << k.Describe();
  SwitchTheme("bright");
  const QImage back = Menu();
  ASSERT_EQ(back.size(), bright.size());
  EXPECT_EQ(back, bright) << "the bright menu after a switch back differs from the first";
}

// ------------------------------------------------------------ the speed trainer's bar

class ScreenAuditBar : public ScreenAuditThemes {
protected:
  // The narrowest window: the bar's buttons at their narrowest.
  QSize StartSize() const override { return {1008, 684}; }
  QSize ScreenSize() const override { return {1024, 700}; }
};

// Every caption of the speed trainer's bar keeps clear of its button's
// frame lines, in every language, at the default and at two larger text
// sizes (in Japanese "プロファイル" ran into the frame).
TEST_F(ScreenAuditBar, EveryCaptionLeavesRoomToItsButtonsFrame) {
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  for (int larger = 0; larger <= 2; larger += 2) {
    for (int i = 0; larger && i < 2; ++i) {
      const int32_t size = CVNADMIN->FONTSIZE();
      ClickSettingsLink("font.inc");
      ASSERT_TRUE(WaitFor([&] { return CVNADMIN->FONTSIZE() == size + 1; }));
    }
    for (int32_t l = 0; l < _S_LANGUAGE_COUNT(); ++l) {
      const std::string code = _S_LANGUAGE_CODE(l);
      if (code.empty()) continue;
      SCOPED_TRACE(code + (larger ? ", two sizes larger" : ""));
      if (_S_LANGUAGE_GET("") != code) {
        ClickSettingsLink("cmd:language=" + code);
        ASSERT_TRUE(WaitFor([&] { return _S_LANGUAGE_GET("") == code; }));
      }
      ClickTab(1);
      auto* kxv = Page<TCvnKXV>();
      ASSERT_TRUE(kxv && WaitFor([&] { return kxv->Showing(); }));
      painted();
      int captions = 0;
      for (TControl* c : kxv->BarControls) {
        auto* b = dynamic_cast<TSpeedButton*>(c);
        if (!b || !b->Visible() || b->Caption().empty()) continue;
        for (const TShownText& t : b->PaintCanvas().ShownTexts()) {
          ++captions;
          EXPECT_GE(t.Box.Left, 3) << "\"" << t.Text << "\" touches the left of its button";
          EXPECT_LE(t.Box.Right, b->Width() - 3)
              << "\"" << t.Text << "\" touches the right of its button (" << t.Box.Right << " of "
              << b->Width() << ")";
        }
      }
      EXPECT_GE(captions, 6) << "too few captions drawn";
    }
  }
}

// ------------------------------------------------------------ the tab strip

// The active tab's marker keeps its colour when the text grows, also with
// the pointer over the tab.
TEST_F(ScreenAuditThemes, ALargerTextKeepsTheActiveTabsMarker) {
  OpenTrainers();
  TCvnHomeSettings* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  TATTabs* strip = TABS->Tabs();
  const auto band = [&] {
    const TRect r = strip->GetTabRect(strip->TabIndex());
    return PointIn(strip, (r.Left + r.Right) / 2, r.Top + 1);
  };
  Rest();
  const QRgb before = Grab().pixel(band()) | 0xFF000000u;
  const int32_t size = CVNADMIN->FONTSIZE();
  ClickLink(settings->FHV, "font.inc");
  ASSERT_TRUE(WaitFor([&] { return CVNADMIN->FONTSIZE() == size + 1; }));
  Rest();
  EXPECT_EQ(hex(Grab().pixel(band())), hex(before)) << "the active tab's marker after a larger text";
  QTest::mouseMove(Window()->windowHandle(), band() + QPoint(0, 8));
  painted();
  EXPECT_EQ(hex(Grab().pixel(band())), hex(before)) << "the active tab's marker under the pointer";
}

// A page line of a label and its choices reads in its language's direction:
// in Arabic and Hebrew the label "Text size:" stands right of its choices and
// "Smaller", the first, right of "Larger"; in the other languages the other
// way round.
TEST_P(ScreenAuditIn, ALineOfAPageReadsInItsLanguagesDirection) {
  ChooseCase();
  TCvnHomeSettings* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  painted();
  const TRect smaller = settings->FHV->LinkRect("font.dec"), larger = settings->FHV->LinkRect("font.inc");
  ASSERT_GT(smaller.Right, smaller.Left) << "no link to a smaller text";
  ASSERT_GT(larger.Right, larger.Left) << "no link to a larger text";
  const std::string language = GetParam().language;
  if (language == "ara" || language == "heb") {
    EXPECT_GT(smaller.Left, larger.Right) << "\"" << _S("Smaller") << "\" stands left of \"" << _S("Larger") << "\"";
    const TRect label = settings->FHV->TextRect(_S("Text size:"));
    ASSERT_GT(label.Right, label.Left) << "the label is not one piece of the page";
    EXPECT_GT(label.Left, smaller.Right) << "the label stands left of its choices";
  } else {
    EXPECT_LT(smaller.Right, larger.Left);
  }
}

// The course list keeps its width, and the preview beside it its place,
// when the user comes back from a course's tab: by the Home tab after
// Pelmora, by Ctrl+Shift+C after Nimbrel. Measured on the window's picture:
// the selected row's band is as wide as before.
TEST_P(ScreenAuditIn, TheCourseListKeepsItsWidthAfterACourseWasOpened) {
  ChooseCase();
  const auto selectedBand = [&](int32_t row) {
    Click(Row(Courses()->DG_Courses, row));
    Rest();
    const QImage img = Grab();
    const int y = Row(Courses()->DG_Courses, row).y();
    const auto v = static_cast<uint32_t>(ColorToRGB(CLTHEMELISTSELBG));
    const QRgb band = qRgb(v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) | 0xFF000000u) == (band | 0xFF000000u);
    return n;
  };
  const auto where = [&](const TControl* c) {
    const QRect r = RectOf(c);
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
  };
  const std::string list = where(Courses()->DG_Courses), preview = where(Courses()->FHV);
  const int band = selectedBand(1);
  ASSERT_GT(band, 150) << "no selected row painted in the course list";
  // Pelmora, then the Home tab.
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  ClickTab(0);
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  Rest();
  EXPECT_EQ(where(Courses()->DG_Courses), list) << "after Pelmora and the Home tab";
  EXPECT_EQ(where(Courses()->FHV), preview) << "after Pelmora and the Home tab";
  EXPECT_EQ(selectedBand(1), band) << "the selected row's band after Pelmora and the Home tab";
  // Nimbrel, then Ctrl+Shift+C.
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  Rest();
  EXPECT_EQ(where(Courses()->DG_Courses), list) << "after Nimbrel and Ctrl+Shift+C";
  EXPECT_EQ(where(Courses()->FHV), preview) << "after Nimbrel and Ctrl+Shift+C";
  EXPECT_EQ(selectedBand(1), band) << "the selected row's band after Nimbrel and Ctrl+Shift+C";
}

// ------------------------------------------------------------ message boxes

// The boxes a user meets, shown by the user's clicks: on the Instruments
// page a new tuning sent without a name (a question) and with a wrong note
// (an error); in the clip list the menu's Rename (an input box) and Remove
// (a question).
class ScreenAuditBoxes : public ScreenAuditIn {
protected:
  void NewTuningWithoutNameAndAWrongNote() {
    ShowBySettingsLink("home:instruments", miInstruments);
    TCvnFrame* page = Home()->PAGE(miInstruments);
    ASSERT_NE(page, nullptr);
    if (!Field(page->FHV, "new_tuning_notes")) ClickLink(page->FHV, "CMD_NEW_TUNING:");
    QWidget* notes = Field(page->FHV, "new_tuning_notes");
    QWidget* name = Field(page->FHV, "new_tuning_name");
    ASSERT_TRUE(notes && name) << "the new tuning's form does not show";
    Click(CentreOfWidget(notes));
    QTest::keyClick(notes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(notes, "E2 A2  D3 G3 B3 E4");
    Click(CentreOfWidget(name));
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Return);
    Settle(300);
  }
  // The speed trainer's clip list, shown by the user's clicks (nullptr when
  // it does not show).
  TMediaList* ShowClipList() {
    auto* kxv = Page<TCvnKXV>();
    if (!kxv) {
      ClickTab(0);
      Click(MenuRow(miCourses));
      kxv = OpenCourse<TCvnKXV>(1);
    } else {
      ClickTab(1);
    }
    if (!kxv || !WaitFor([&] { return kxv->Showing(); })) return nullptr;
    Click(CentreOf(kxv->btnASC));
    if (!WaitFor([&] { return kxv->ASC && kxv->ASC->Showing(); })) return nullptr;
    TMediaList* list = kxv->ASC->MediaList;
    return WaitFor([&] { return list->DG_MediaList->RowCount() > 0; }) ? list : nullptr;
  }
  // The file chooser of the clip list's Add, as the user saw it (then
  // cancelled).
  std::vector<apptest::SeenBox> Chooser() {
    apptest::BoxWatcher boxes;
    TMediaList* list = ShowClipList();
    EXPECT_NE(list, nullptr) << "the clip list does not show";
    if (!list) return {};
    Click(CentreOf(list->BUTTON(mltAdd)));
    Settle(300);
    return boxes.Seen;
  }
  // The clip list's menu item (counted from 0) on its first clip.
  void ClipMenu(apptest::BoxWatcher& boxes, int item) {
    TMediaList* list = ShowClipList();
    ASSERT_NE(list, nullptr) << "the clip list does not show";
    Click(Row(list->DG_MediaList, 0));
    ASSERT_NE(list->SELCLIP(), nullptr);
    clipTitle = list->SELCLIP()->GETTITLE();
    clipFile = list->SELCLIP()->VAL("filename");
    boxes.MenuItem = item;
    Click(CentreOf(list->BUTTON(mltMenu)));
    Settle(300);
  }
  // The four boxes, each answered so that nothing changes but the first
  // (Yes: the tuning is then named by the program and its note refused).
  std::vector<apptest::SeenBox> Boxes() {
    apptest::BoxWatcher boxes;
    const int answers[] = {QMessageBox::Yes, QMessageBox::Ok, QDialogButtonBox::Cancel,
                           QMessageBox::Cancel};
    boxes.Answer = [&](const apptest::SeenBox&) {
      const size_t n = boxes.Seen.size() - 1;
      return n < std::size(answers) ? answers[n] : 0;
    };
    NewTuningWithoutNameAndAWrongNote();
    // The menu's items: help, instrument, rename, remove.
    ClipMenu(boxes, 2);
    ClipMenu(boxes, 3);
    return boxes.Seen;
  }
  // The English words of a text, the clip's own title and file name left
  // out (they are the user's, not the program's).
  std::set<std::string> Words(std::string text) const {
    for (const std::string& own : {clipFile, clipTitle, ownName})
      for (size_t at; !own.empty() && (at = text.find(own)) != std::string::npos;)
        text.erase(at, own.size());
    std::set<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text[i] : ' ';
      if (std::isalpha(static_cast<unsigned char>(c)) && !(c & 0x80)) {
        word += c;
        continue;
      }
      // "OK" is written so in every language.
      if (word.size() >= 2 && word != "OK") words.insert(word);
      word.clear();
    }
    return words;
  }
  // A word of the language that is written as in English: "Hz" in every
  // language; German "Name", "in" and "Audio".
  bool SameInTheLanguage(const std::string& word) const {
    static const std::set<std::string> german = {"Name", "in", "Audio"};
    return word == "Hz" || (std::string(GetParam().language) == "deu" && german.count(word));
  }
  // The new-tuning form of the Instruments page, opened by its link, as
  // its text reads (its tags, the notes in its fields and examples, and
  // the current tuning's name left out: the name is translated with the
  // tunings, the notes are written alike in every language).
  std::string NewTuningForm() {
    ShowBySettingsLink("home:instruments", miInstruments);
    auto* page = dynamic_cast<TCvnHomeInstruments*>(Home()->PAGE(miInstruments));
    if (!page) return {};
    if (!Field(page->FHV, "new_tuning_notes")) ClickLink(page->FHV, "CMD_NEW_TUNING:");
    if (!WaitFor([&] { return Field(page->FHV, "new_tuning_notes") != nullptr; })) return {};
    Rest();
    TCvnInstrument* instrument = page->CURRENT();
    ownName = instrument && instrument->GETTUNING() ? instrument->GETTUNING()->DISPLAYNAME() : "";
    // What the page shows: its head (style sheet and scripts) left out.
    std::string text = page->FHV->DocumentSource();
    if (const size_t body = text.find("<body"); body != std::string::npos) text.erase(0, body);
    text = std::regex_replace(text, std::regex("<script[\\s\\S]*?</script>"), " ");
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    text = std::regex_replace(text, std::regex("&[#a-zA-Z0-9]+;"), " ");
    return std::regex_replace(text, std::regex("[A-Za-z]+[#b]?[0-9]"), " ");
  }
  std::string clipTitle, clipFile, ownName;
};

// Each kind of box (a question, an error, an input box) shows no English
// word in another language: its text, its title and its buttons are in the
// language; in Arabic and Hebrew it reads from the right: its icon at the
// right of its text, its text from the right edge.
TEST_P(ScreenAuditBoxes, EveryKindOfBoxSpeaksTheLanguageAndReadsInItsDirection) {
  // The same boxes first in English, the language the program starts in.
  const std::vector<apptest::SeenBox> english = Boxes();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(english.size(), 4u) << "the boxes did not all show";
  std::set<std::string> englishWords;
  for (const apptest::SeenBox& box : english)
    for (const std::string& text : box.Texts)
      for (const std::string& w : Words(text)) englishWords.insert(w);
  ASSERT_GT(englishWords.size(), 20u);

  ChooseCase();
  const std::vector<apptest::SeenBox> shown = Boxes();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(shown.size(), english.size()) << "the boxes did not all show";
  const std::string language = GetParam().language;
  const bool rightToLeft = language == "ara" || language == "heb";
  const char* const what[] = {"the question for a tuning without a name",
                              "the error of a wrong note", "the clip's Rename box",
                              "the clip's Remove question"};
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(what[i]);
    const apptest::SeenBox& box = shown[i];
    EXPECT_EQ(box.Input, english[i].Input);
    EXPECT_EQ(box.Icon, english[i].Icon);
    for (const std::string& text : box.Texts)
      for (const std::string& w : Words(text))
        EXPECT_EQ(englishWords.count(w), 0u)
            << "the English word \"" << w << "\" in \"" << text << "\"";
    ASSERT_FALSE(box.TextBox.isEmpty()) << "the box shows no text";
    ASSERT_GE(box.InkLeft, 0) << "the box's text shows no letters";
    if (!box.Input) {
      ASSERT_FALSE(box.IconBox.isEmpty()) << "the box shows no icon";
      if (rightToLeft)
        EXPECT_GT(box.IconBox.left(), box.TextBox.right()) << "the icon stands left of the text";
      else
        EXPECT_LT(box.IconBox.right(), box.TextBox.left()) << "the icon stands right of the text";
    }
    // The buttons in the order of the language: the English box's, the
    // other way round in Arabic and Hebrew.
    ASSERT_EQ(box.ButtonBoxes.size(), english[i].ButtonBoxes.size());
    if (box.ButtonBoxes.size() == 2) {
      const bool firstLeft = box.ButtonBoxes[0].left() < box.ButtonBoxes[1].left();
      const bool firstLeftInEnglish =
          english[i].ButtonBoxes[0].left() < english[i].ButtonBoxes[1].left();
      EXPECT_EQ(firstLeft, rightToLeft ? !firstLeftInEnglish : firstLeftInEnglish)
          << "\"" << box.Buttons[0] << "\" and \"" << box.Buttons[1] << "\" stand as in English";
    }
    // The text starts at its label's leading edge.
    if (rightToLeft)
      EXPECT_GE(box.InkRight, box.TextBox.right() - 6)
          << "the text ends " << box.TextBox.right() - box.InkRight
          << " px left of its label's right edge";
    else
      EXPECT_LE(box.InkLeft, box.TextBox.left() + 6)
          << "the text starts " << box.InkLeft - box.TextBox.left()
          << " px right of its label's left edge";
  }
  // The input box's text is shorter than its line: it shows from which
  // edge the box reads.
  const apptest::SeenBox& input = shown[2];
  if (rightToLeft)
    EXPECT_GT(input.InkLeft, input.TextBox.left() + 20) << "the prompt is not at the right";
  else
    EXPECT_LT(input.InkRight, input.TextBox.right() - 20) << "the prompt is not at the left";
}

// The translation editor's own texts (its tab, its Help module, the help
// line and the empty source) and the master-volume button's tooltip are in
// the language, once it is chosen.
TEST_P(ScreenAuditBoxes, TheTranslationEditorAndTheVolumeTooltipSpeakTheLanguage) {
  ChooseCase();
  ASSERT_NE(MASTERVOLUME, nullptr);
  const std::string tip = MASTERVOLUME->Widget()->toolTip().toStdString();
  EXPECT_EQ(tip, _S("Master volume"));
  EXPECT_NE(tip, "Master volume");

  ClickSettingsLink("cmd:translator");
  TCvnTtranslator* tr = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tr = Page<TCvnTtranslator>();
    return tr && tr->Showing();
  }));
  Rest();
  TATTabs* strip = TABS->Tabs();
  const std::string caption = strip->GetTabData(strip->TabIndex())->TabCaption;
  EXPECT_EQ(caption, _S("Translator"));
  EXPECT_NE(caption, "Translator");
  // The first module, Help, chosen: its row, the empty source's line and
  // the page's line.
  Click(Row(tr->DGModules, 0));
  ASSERT_TRUE(WaitFor([&] { return tr->CURRENTROW() == nullptr; }));
  Rest();
  bool helpRow = false;
  for (const TShownText& t : tr->DGModules->Canvas().ShownTexts())
    helpRow = helpRow || t.Text == _S("Help");
  EXPECT_TRUE(helpRow) << "the module list shows no \"" << _S("Help") << "\"";
  EXPECT_NE(_S("Help"), "Help");
  EXPECT_EQ(tr->SESource->Text(), _S("Help here"));
  EXPECT_NE(tr->SESource->Text(), "Help here");
  const std::string& page = tr->FHV->DocumentSource();
  EXPECT_NE(page.find(_S("Select a text module to get started with translations")),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Select a text module"), std::string::npos) << page;
}

// The toolkit's file chooser, opened by the clip list's Add: its labels,
// buttons, column headings and the kind of file offered show no English
// word in another language, and in Arabic and Hebrew each label stands at
// the right of its field.
TEST_P(ScreenAuditBoxes, TheFileChooserSpeaksTheLanguageAndReadsInItsDirection) {
  const std::vector<apptest::SeenBox> english = Chooser();
  ASSERT_EQ(english.size(), 1u) << "the file chooser did not show";
  ASSERT_TRUE(english[0].FileChooser);
  std::set<std::string> englishWords;
  for (const std::string& text : english[0].Texts)
    for (const std::string& w : Words(text)) englishWords.insert(w);
  // Look in, File name, Files of type, Open, Cancel, Name, Size, Type, Date
  // Modified, Audio/Video Files.
  ASSERT_GE(englishWords.size(), 12u);

  ChooseCase();
  const std::vector<apptest::SeenBox> shown = Chooser();
  ASSERT_EQ(shown.size(), 1u) << "the file chooser did not show";
  const apptest::SeenBox& box = shown[0];
  ASSERT_TRUE(box.FileChooser);
  for (const std::string& text : box.Texts)
    for (const std::string& w : Words(text))
      if (!SameInTheLanguage(w))
        EXPECT_EQ(englishWords.count(w), 0u)
            << "the English word \"" << w << "\" in \"" << text << "\"";
  const std::string language = GetParam().language;
  const bool rightToLeft = language == "ara" || language == "heb";
  ASSERT_GE(box.LabelsAndFields.size(), 2u) << "the chooser's labels have no fields";
  for (const auto& [label, field] : box.LabelsAndFields)
    if (rightToLeft)
      EXPECT_GT(label.left(), field.right()) << "a label stands left of its field";
    else
      EXPECT_LT(label.right(), field.left()) << "a label stands right of its field";
}

// The Instruments page's new-tuning form (its heading, its Cancel link, the
// current tuning's heading and the help with its examples) shows no
// English word in another language.
TEST_P(ScreenAuditBoxes, TheNewTuningFormSpeaksTheLanguage) {
  const std::string english = NewTuningForm();
  ASSERT_FALSE(english.empty()) << "the new tuning's form does not show";
  const std::set<std::string> englishWords = Words(english);
  ASSERT_GE(englishWords.size(), 30u) << english;

  ChooseCase();
  const std::string shown = NewTuningForm();
  ASSERT_FALSE(shown.empty()) << "the new tuning's form does not show";
  for (const std::string& w : Words(shown))
    if (!SameInTheLanguage(w))
      EXPECT_EQ(englishWords.count(w), 0u) << "the English word \"" << w << "\"";
}

// In the dark theme every kind of box (a question, an error, an input box,
// the file chooser) stands on the theme's dark ground, its text and the
// captions of its buttons read at 4.5 : 1 on what is behind them, and its
// text has the size of the window's texts.
TEST_P(ScreenAuditBoxes, EveryKindOfBoxTakesTheDarkThemeAndTheTextSize) {
  ChooseCase();
  SwitchTheme("dark");
  std::vector<apptest::SeenBox> shown = Boxes();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(shown.size(), 4u) << "the boxes did not all show";
  const std::vector<apptest::SeenBox> chooser = Chooser();
  ASSERT_EQ(chooser.size(), 1u) << "the file chooser did not show";
  shown.push_back(chooser[0]);
  const auto v = static_cast<uint32_t>(ColorToRGB(CLTHEMEBG));
  const QRgb dark = qRgb(v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
  const char* const what[] = {"the question for a tuning without a name",
                              "the error of a wrong note", "the clip's Rename box",
                              "the clip's Remove question", "the file chooser"};
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(what[i]);
    const apptest::SeenBox& box = shown[i];
    const QImage& img = box.Picture;
    ASSERT_FALSE(box.TextBox.isEmpty()) << "the box shows no text";
    // The ground most of the box shows; the file chooser's list and fields
    // cover most of it: there the ground behind its first label.
    const Reading whole = read(img, box.FileChooser ? box.TextBox : img.rect(), QRect());
    EXPECT_EQ(hex(whole.ground), hex(dark)) << "the box's ground";
    const Reading text = read(img, box.TextBox, box.TextBox);
    EXPECT_GE(text.ratio, 4.5) << "its text: " << text.Describe();
    for (size_t b = 0; b < box.ButtonBoxes.size(); ++b) {
      // The caption inside the button's frame.
      const QRect inner = box.ButtonBoxes[b].adjusted(4, 4, -4, -4);
      const Reading caption = read(img, inner, inner);
      EXPECT_GE(caption.ratio, 4.5)
          << "the button \"" << box.Buttons[b] << "\": " << caption.Describe();
    }
    EXPECT_EQ(box.PointSize, CVNADMIN->FONTSIZE()) << "the size of its text";
  }
}

INSTANTIATE_TEST_SUITE_P(, ScreenAuditBoxes,
                         ::testing::Values(ThemeCase{"deu", 1024, 700, false},
                                           ThemeCase{"jap", 1600, 1000, false},
                                           ThemeCase{"ara", 1024, 700, false},
                                           ThemeCase{"heb", 1600, 1000, false}),
                         caseName);

// Each language at one of the two screens, the other screen for the
// contrast in the languages' other half, and a larger text in two of them.
INSTANTIATE_TEST_SUITE_P(, ScreenAuditIn,
                         ::testing::Values(ThemeCase{"eng", 1600, 1000, false}, ThemeCase{"deu", 1024, 700, false},
                                           ThemeCase{"jap", 1600, 1000, true}, ThemeCase{"ara", 1024, 700, false},
                                           ThemeCase{"heb", 1600, 1000, false}, ThemeCase{"eng", 1024, 700, true}),
                         caseName);

}  // namespace

namespace {

// ------------------------------------------------------------ the window's width

struct FitCase {
  int width, height;             // the screen; the window opens on its work area
  bool larger;                   // two sizes larger text first
  const char* language = "eng";  // chosen first on the Settings page
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.language << " on " << c.width << " x " << c.height
      << (c.larger ? ", two sizes larger" : "");
}

// The pages on a screen of the case's size: what they show fits the window
// across (no bar to scroll sideways where the page can wrap), and the
// answer pad opens beside what it answers about.
class ScreenAuditFit : public ScreenAuditThemes, public ::testing::WithParamInterface<FitCase> {
protected:
  QSize StartSize() const override { return {GetParam().width - 16, GetParam().height - 16}; }
  QSize ScreenSize() const override { return {GetParam().width, GetParam().height}; }
  void ChooseCase() {
    ChooseLanguageAndSize(GetParam().language, GetParam().larger);
    if (::testing::Test::HasFatalFailure()) return;
    ClickTab(0);
    Click(MenuRow(miCourses));
    ASSERT_TRUE(WaitFor([&] { return Courses() && Courses()->Showing(); }));
    painted();
  }

  // The scroll area shows no bar across.
  static ::testing::AssertionResult NoBarAcross(QAbstractScrollArea* area) {
    QScrollBar* bar = area->horizontalScrollBar();
    if (!bar->isVisible()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a bar across scrolls " << bar->maximum() << " pixels of "
                                         << bar->maximum() + bar->pageStep();
  }
  static QAbstractScrollArea* AreaOf(const THtmlViewer* view) {
    return static_cast<QAbstractScrollArea*>(view->Widget());
  }
  static QRect qbox(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }
  static std::string where(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  }
};

// The speed trainer's drills index and drill 1.1 fit the view across: no bar
// to scroll sideways, every bar of the score and the drill's title and
// instructions inside the view; where the window has room for them (1366 and
// more) the score keeps its rows of four bars with the text beside it, in
// Arabic and Hebrew too, whose lines beside the score wrap as others do.
TEST_P(ScreenAuditFit, TheDrillPageFitsTheWindowAcross) {
  ChooseCase();
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  Click(CentreOf(kxv->btnDrills));
  ASSERT_TRUE(WaitFor([&] { return kxv->FHV->LinkRect("String by string").Right > 0; }));
  painted();
  EXPECT_TRUE(NoBarAcross(AreaOf(kxv->FHV))) << "the drills index";
  ClickLink(kxv->FHV, "String by string");
  ASSERT_TRUE(WaitFor([&] { return kxv->FHV->DocumentSource().find("paint:kxv.Bar:") != std::string::npos; }));
  painted();
  EXPECT_TRUE(NoBarAcross(AreaOf(kxv->FHV))) << "drill 1.1";
  const int32_t across = kxv->FHV->ViewportWidth();
  ASSERT_GT(THETUNE->BarCount, 4);
  for (int32_t bar = 0; bar < THETUNE->BarCount; ++bar) {
    const QRect r = qbox(kxv->FHV->ImageRect("paint:kxv.Bar:" + std::to_string(bar) + ";"));
    ASSERT_FALSE(r.isEmpty()) << "the score shows no bar " << bar + 1;
    EXPECT_TRUE(r.left() >= 0 && r.right() < across)
        << "bar " << bar + 1 << " at " << where(r) << " lies outside the view's " << across << " pixels";
  }
  const QRect title = qbox(kxv->FHV->TextRect("1.1"));
  const QRect text = qbox(kxv->FHV->TextRect("Four"));
  const QRect back = qbox(kxv->FHV->LinkRect(_S("Back to Drills list")));
  for (const auto& [box, what] : {std::pair{title, "the title"}, std::pair{text, "the instructions"},
                                  std::pair{back, "the way back to the list"}}) {
    ASSERT_FALSE(box.isEmpty()) << "the page shows no " << what;
    EXPECT_TRUE(box.left() >= 0 && box.right() < across)
        << what << " at " << where(box) << " lies outside the view's " << across << " pixels";
  }
  if (GetParam().width >= 1366 && !GetParam().larger) {
    const QRect first = qbox(kxv->FHV->ImageRect("paint:kxv.Bar:0;"));
    const QRect fourth = qbox(kxv->FHV->ImageRect("paint:kxv.Bar:3;"));
    EXPECT_EQ(fourth.top(), first.top()) << "the first row holds fewer than four bars";
    EXPECT_GT(title.left(), fourth.right()) << "the title does not stand beside the score";
    EXPECT_LT(title.top(), fourth.bottom()) << "the title does not stand beside the score";
  }
}

// No home page shows a bar to scroll across that it does not need: the
// Drills page's list, empty and with a drill, and every other list and
// view of the home tab.
TEST_P(ScreenAuditFit, NoHomeListScrollsAcrossWithoutNeed) {
  ChooseCase();
  const auto audit = [&](const std::string& what) {
    painted();
    for (QAbstractScrollArea* area : Home()->Widget()->findChildren<QAbstractScrollArea*>()) {
      if (!area->isVisible()) continue;
      EXPECT_TRUE(NoBarAcross(area)) << what << ": " << area->metaObject()->className() << " "
                                     << area->objectName().toStdString();
    }
  };
  for (THomeMenuItem item : {miCourses, miAccount, miSettings, miAbout}) {
    Click(MenuRow(item));
    TCvnFrame* page = Home()->PAGE(item);
    ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); })) << item;
    audit("the home page " + std::to_string(item));
  }
  Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  auto* drills = dynamic_cast<TCvnHomeDrills*>(Home()->PAGE(miDrills));
  ASSERT_TRUE(drills && WaitFor([&] { return drills->Showing(); }));
  ASSERT_EQ(drills->LV->Count(), 0);
  audit("the empty Drills page");
  TInstrumentList list;
  INSTRUMENTS->FILLLIST(list, icAll);
  ASSERT_GT(list.size(), 0u);
  ASSERT_NE(CVNADMIN->NEWDRILL(_S("New drill") + " 1", "", cvnHVR, list.front(), nullptr, false), nullptr);
  drills->LOAD2();
  ASSERT_EQ(drills->LV->Count(), 1);
  audit("the Drills page with a drill");
  ShowBySettingsLink("home:instruments", miInstruments);
  audit("the Instruments page");
  ShowBySettingsLink("home:tuning", miTuning);
  audit("the Tuning page");
}

// Started in the Lines and the note-on-chord view, the answer pad covers no
// block of the graph (nor the current block's red frame) and shows whole,
// streak and all, inside the training area.
TEST_P(ScreenAuditFit, TheAnswerPadLeavesTheGraphClear) {
  ChooseCase();
  TCvnZQKT* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  for (int32_t tag : {3, 6}) {
    SCOPED_TRACE(tag == 3 ? "Lines" : "NOC");
    Click(CentreOf(zqkt->MAINBUTTON(tag)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
    TEnvelopeTrainer* trainer = zqkt->ACTIVEET();
    ASSERT_NE(trainer, nullptr);
    if (trainer->GETMODE() != tmAutomatic) Click(CentreOf(zqkt->ModeButtons[tmAutomatic]));
    ASSERT_TRUE(WaitFor([&] { return trainer->GETMODE() == tmAutomatic; }));
    painted();
    Click(CentreOf(zqkt->MAINBUTTON(8)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->DC && zqkt->DC->View && zqkt->DC->View->Showing(); }, 10000));
    painted();
    const QRect pad = RectOf(zqkt->DC->View);
    EXPECT_TRUE(RectOf(zqkt->pnlClient).contains(pad)) << "the pad at " << where(pad) << " leaves the training area";
    const TRect& streak = zqkt->DC->Props[pnlStreak].Rect;
    EXPECT_GT(streak.Bottom - streak.Top, 5) << "the pad has no room for its streak";
    TEdgeInfoPanel* panel = zqkt->ACTIVEFRAME()->InfoPanel;
    ASSERT_NE(panel, nullptr);
    TEdges* edges = trainer->EDGES();
    int32_t blocks = 0, covered = 0;
    std::string first;
    for (int32_t i = 0; i < edges->Count(); ++i) {
      TEdge* e = edges->GETEDGE(i);
      if (!e || e->BlockRect.Right <= e->BlockRect.Left) continue;
      ++blocks;
      // With the red frame of three pixels the current block gets.
      const TRect& b = e->BlockRect;
      const QRect block(PointIn(panel, b.Left - 3, b.Top - 3), PointIn(panel, b.Right + 2, b.Bottom + 2));
      if (!block.intersects(pad)) continue;
      if (!covered++) first = where(block) + (e == panel->SEL() ? " (the current one)" : "");
    }
    EXPECT_GT(blocks, 10) << "the graph shows too few blocks";
    EXPECT_EQ(covered, 0) << "the pad at " << where(pad) << " covers " << covered << " of the graph's " << blocks
                          << " blocks, the first at " << first;
    Click(CentreOf(zqkt->MAINBUTTON(9)));
    ASSERT_TRUE(WaitFor([&] { return !zqkt->ISPLAYING(); }, 10000));
  }
}

INSTANTIATE_TEST_SUITE_P(, ScreenAuditFit,
                         ::testing::Values(FitCase{1024, 700, false}, FitCase{1366, 768, false},
                                           FitCase{1600, 1000, false}, FitCase{1024, 700, true},
                                           FitCase{1366, 768, false, "ara"},
                                           FitCase{1366, 768, false, "heb"}),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                           const std::string language = info.param.language;
                           return (language == "eng" ? std::string() : language + "_") +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) +
                                  (info.param.larger ? "_larger" : "");
                         });

}  // namespace
