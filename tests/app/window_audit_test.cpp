// The whole-window audit of captions: in English, German, Japanese and
// Arabic, on a screen of 1600 x 1000 and one of 1024 x 700, at the default
// text size and after "Larger" twice, every text drawn on the Drills page
// (with a drill), the Instruments page, the speed trainer's drill view with
// its speed-curve editor, the ear trainer's note-on-chord view with its
// settings grid and the translation editor lies whole inside its control
// and nothing covers it: painted texts stay inside their control's visible
// part, clear of its buttons and of the grid's boxes; buttons, labels and
// list columns are as wide as their texts, and a list's captions stand in
// its cells' size.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>

#include <set>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "eartraining/appenvelopetrainer.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "eartraining/zqkt_admin.h"
#include "home/cvn_home.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"
#include "home/cvn_home_instruments.h"
#include "home/cvn_home_settings.h"
#include "home/cvn_home_tuner.h"
#include "home/cvn_translator.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_grids.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_main.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_media_list.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/cvn_speedcurve.h"
#include "tests/app/program_window.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

using apptest::ProgramWindow;

bool meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
std::string show(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + ".." + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

// ------------------------------------------------------------ the check

// The texts under a control that do not show whole or lie under something
// else, each described with where it stands.
class CaptionAudit {
public:
  CaptionAudit(QWidget* window, std::string where) : window_(window), where_(std::move(where)) {}
  std::vector<std::string> found;

  void Walk(TControl* c) {
    if (!c || !c->Visible()) return;
    if (auto* panel = dynamic_cast<TEdgeInfoPanel*>(c)) settingsGrid(panel);
    if (auto* g = dynamic_cast<TGraphicControl*>(c)) painted(g->Canvas(), c);
    if (auto* p = dynamic_cast<TPanel*>(c)) painted(p->Canvas(), c);
    if (auto* cc = dynamic_cast<TCustomControl*>(c)) painted(cc->Canvas(), c);
    if (auto* grid = dynamic_cast<TDrawGrid*>(c)) painted(grid->Canvas(), c);
    if (auto* sb = dynamic_cast<TSpeedButton*>(c)) painted(sb->PaintCanvas(), c);
    if (QWidget* w = c->Widget()) widget(w);
    for (TControl* child : c->ChildList()) Walk(child);
  }

private:
  QWidget* window_;
  std::string where_;

  void report(const std::string& text, const std::string& why) {
    found.push_back(where_ + ": \"" + text + "\" " + why);
  }

  // Where a control paints: a scroll area's viewport, else its widget.
  static QWidget* surface(TControl* c) {
    QWidget* w = c->Widget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
    return w;
  }

  // The widget on top at a point of the surface belongs to the control:
  // its surface or a widget inside it that is no child control's.
  ::testing::AssertionResult onTop(TControl* c, QWidget* at, QPoint p) const {
    const QPoint in = at->mapTo(window_, p);
    QWidget* hit = window_->childAt(in);
    std::set<QWidget*> children;
    for (TControl* child : c->ChildList())
      if (child->Visible() && child->Widget()) children.insert(child->Widget());
    for (QWidget* h = hit; h; h = h->parentWidget()) {
      if (children.count(h)) return ::testing::AssertionFailure() << "a child control";
      if (h == c->Widget() || h == at) return ::testing::AssertionSuccess();
    }
    std::string by = hit ? hit->metaObject()->className() : "nothing";
    for (QWidget* h = hit; h; h = h->parentWidget())
      if (!h->objectName().isEmpty()) {
        by += " in " + h->objectName().toStdString();
        break;
      }
    return ::testing::AssertionFailure() << by;
  }

  void painted(const TCanvas& canvas, TControl* c) {
    QWidget* at = surface(c);
    if (!at || !at->isVisible()) return;
    const int32_t w = at->width(), h = at->height();
    const std::vector<TShownText>& texts = canvas.ShownTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
      const TShownText& t = texts[i];
      const std::string& s = t.Text;
      if (s.find_first_not_of(' ') == std::string::npos) continue;
      if (t.Box.Bottom <= 0 || t.Box.Top >= h) continue;  // scrolled out of view
      if (s.size() >= 3 && (s.ends_with("...") || s.ends_with("\u2026"))) report(s, "is cut short");
      if (t.Box.Left < -1 || t.Box.Right > w + 1) {
        report(s, "runs past its control's edges (" + show(t.Box) + " in " + std::to_string(w) + " px)");
        continue;
      }
      // Clear of the control's own child controls (a spinner's buttons).
      for (TControl* child : c->ChildList()) {
        if (!child->Visible() || !child->Widget() || !child->Widget()->isVisible()) continue;
        const TRect r{child->Left(), child->Top(), child->Left() + child->Width(), child->Top() + child->Height()};
        if (meets(t.Box, r)) report(s, "runs under a control inside its own (" + show(t.Box) + " under " + show(r) + ")");
      }
      // Nothing else on top at its two ends and its middle.
      const int32_t y = std::clamp((t.Box.Top + t.Box.Bottom) / 2, 0, h - 1);
      for (int32_t x : {t.Box.Left + 1, (t.Box.Left + t.Box.Right) / 2, t.Box.Right - 2}) {
        const auto top = onTop(c, at, QPoint(std::clamp(x, 0, w - 1), y));
        if (!top) {
          report(s, std::string("is covered by ") + top.message() + " at x " + std::to_string(x));
          break;
        }
      }
    }
  }

  // The ear trainer's settings grid: the mode's heading and every text
  // stay clear of the lines' boxes and the block view.
  void settingsGrid(TEdgeInfoPanel* panel) {
    std::vector<TRect> boxes;
    for (const TLineInfo& li : panel->LineInfos)
      for (const TStepInfo& cell : li.Steps) boxes.push_back(cell.R);
    if (panel->Trainer && panel->MODE() == tmAutomatic)
      if (TEdges* edges = panel->Trainer->EDGES())
        for (int32_t i = 0; i < edges->Count(); ++i)
          if (TEdge* e = edges->GETEDGE(i); e && e->BlockRect.Right > e->BlockRect.Left) {
            const TRect& b = e->BlockRect;
            // With the selection's frame of three pixels.
            boxes.push_back(TRect{b.Left - 3, b.Top - 3, b.Right + 3, b.Bottom + 3});
          }
    for (const TShownText& t : panel->Canvas().ShownTexts())
      for (const TRect& b : boxes)
        if (meets(t.Box, b)) {
          report(t.Text, "is cut by the settings grid's boxes (" + show(t.Box) + " under " + show(b) + ")");
          break;
        }
  }

  void widget(QWidget* w) {
    if (!w->isVisible()) return;
    const QFontMetrics fm = w->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->wordWrap() && !label->text().isEmpty() &&
          fm.horizontalAdvance(label->text()) > label->contentsRect().width())
        report(label->text().toStdString(), "is wider than its label");
      if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
        report(label->text().toStdString(), "needs more lines than its label shows");
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      if (radio->sizeHint().width() > radio->width()) report(radio->text().toStdString(), "is wider than its choice");
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
      // The style draws the caption inside its frame and margins.
      const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
      const int frame = push->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
      if (!push->text().isEmpty() && fm.horizontalAdvance(push->text()) + 2 * (margin + frame) > push->width())
        report(push->text().toStdString(), "is wider than its button (" + std::to_string(push->width()) + " px)");
      if (!push->text().isEmpty() && fm.height() + 2 * frame > push->height())
        report(push->text().toStdString(), "is taller than its button");
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (fm.horizontalAdvance(group->title()) + 8 > group->width())
        report(group->title().toStdString(), "is wider than its frame");
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      list(tree);
    }
  }

  // A list's captions and cells: each within its column, each column
  // within the list's visible width; a cell of a list that wraps may take
  // more lines when its row is tall enough for them and no word is wider
  // than the column.
  void list(QTreeWidget* tree) {
    if (tree->isHeaderHidden()) {
      browser(tree);
      return;
    }
    const int room = tree->viewport()->width();
    const QFontMetrics fm = tree->fontMetrics();
    // The captions are painted in the font of the header's viewport.
    const QFontMetrics hm(tree->header()->viewport()->font());
    // The item's text margins, as the style lays a cell out, and the grid
    // line.
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 2;
    // The captions grow with their cells: they stand in the cells' font.
    if (tree->columnCount() > 0 && hm.height() < fm.height())
      report(tree->headerItem()->text(0).toStdString(),
             "is a caption in a smaller font than its list's cells (" + std::to_string(hm.height()) +
                 " px lines beside " + std::to_string(fm.height()) + " px)");
    for (int col = 0; col < tree->columnCount(); ++col) {
      if (tree->isColumnHidden(col)) continue;
      const int left = tree->header()->sectionViewportPosition(col);
      const int width = tree->columnWidth(col);
      // The room the text has: its column, as far as the list shows it.
      const int shown = std::min(width, room - left);
      const QString caption = tree->headerItem()->text(col);
      if (!tree->isHeaderHidden() && (left < 0 || hm.horizontalAdvance(caption) + margin > shown))
        report(caption.toStdString(), "is cut as the caption of its list's column " + std::to_string(col));
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        const QString text = item->text(col);
        if (text.isEmpty() || (left >= 0 && fm.horizontalAdvance(text) + margin <= shown)) continue;
        if (tree->wordWrap() && left >= 0 && shown == width) {
          const QRect lines = fm.boundingRect(QRect(0, 0, width - margin, 100000), Qt::TextWordWrap, text);
          const QRect row = tree->visualItemRect(item);
          if (lines.width() <= width - margin && row.height() >= lines.height()) continue;
        }
        report(text.toStdString(), "is cut in its list's column " + std::to_string(col) + " (" +
                                       std::to_string(left) + " + " + std::to_string(width) + " of " +
                                       std::to_string(room) + " px)");
        break;
      }
    }
  }

  // A browser's shown nodes: each caption inside the view, on one line or
  // in as many lines as its row is tall.
  void browser(QTreeWidget* tree) {
    const int room = tree->viewport()->width();
    const QFontMetrics fm = tree->fontMetrics();
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 2;
    std::vector<QTreeWidgetItem*> shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) shown.push_back(tree->topLevelItem(i));
    for (size_t k = 0; k < shown.size(); ++k)
      if (shown[k]->isExpanded())
        for (int i = 0; i < shown[k]->childCount(); ++i) shown.push_back(shown[k]->child(i));
    for (QTreeWidgetItem* item : shown) {
      const QString text = item->text(0);
      const QRect r = tree->visualItemRect(item);
      if (text.isEmpty() || !r.isValid()) continue;
      const int width = std::min(r.right() + 1, room) - r.left();
      if (fm.horizontalAdvance(text) + margin <= width) continue;
      const QRect lines = fm.boundingRect(QRect(0, 0, width - margin, 100000), Qt::TextWordWrap, text);
      if (tree->wordWrap() && lines.width() <= width - margin && r.height() >= lines.height()) continue;
      report(text.toStdString(), "is cut in its tree (" + std::to_string(r.left()) + " + " +
                                     std::to_string(fm.horizontalAdvance(text)) + " of " + std::to_string(room) +
                                     " px; " + std::to_string(lines.width()) + " x " + std::to_string(lines.height()) +
                                     " in lines, in a row of " + std::to_string(r.width()) + " x " +
                                     std::to_string(r.height()) + ")");
    }
  }
};

// ------------------------------------------------------------ the window

struct AuditCase {
  const char* language;  // the interface language's code
  int width, height;     // the screen; the window opens on its work area
  const char* theme;     // "bright" or "dark"
};

void PrintTo(const AuditCase& c, std::ostream* os) {
  *os << c.language << " on " << c.width << " x " << c.height << ", " << c.theme;
}

class ScreenAudit : public ProgramWindow, public ::testing::WithParamInterface<AuditCase> {
protected:
  // The screen's work area less 8 pixels on each side, as the program opens.
  QSize StartSize() const override { return {GetParam().width - 16, GetParam().height - 16}; }
  QSize ScreenSize() const override { return {GetParam().width, GetParam().height}; }

  std::string where_;
  int32_t problems_ = 0;

  void expectWhole(TControl* root, const std::string& what) {
    CaptionAudit check(Window(), where_ + ", " + what);
    check.Walk(root);
    // The page asks no more room than the window was given on this screen:
    // a window grown past it has its bottom (a scroll bar, the last line)
    // below the screen's edge.
    EXPECT_LE(Window()->width(), StartSize().width()) << where_ << ", " << what << ": the window grew wider";
    EXPECT_LE(Window()->height(), StartSize().height()) << where_ << ", " << what << ": the window grew taller";
    for (const std::string& f : check.found) ADD_FAILURE() << f;
    problems_ += static_cast<int32_t>(check.found.size());
  }
  // The window as it shows now: posted layout work done, every control
  // painted whole.
  void painted() {
    Settle(200);
    Grab();
    Settle(200);
    Grab();
  }
  TCvnHomeSettings* settingsPage() {
    Click(MenuRow(miSettings));
    auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
    EXPECT_TRUE(settings && WaitFor([&] { return settings->Showing(); }));
    return settings;
  }
  void homeTab() {
    CVNADMIN->OPENTAB(CVNADMIN->GETOPENTABS(0), true);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
  }
  void chooseLanguage(const std::string& code) {
    TCvnHomeSettings* settings = settingsPage();
    ASSERT_NE(settings, nullptr);
    if (_S_LANGUAGE_GET("") != code) {
      ClickLink(settings->FHV, "cmd:language=" + code);
      ASSERT_TRUE(WaitFor([&] { return _S_LANGUAGE_GET("") == code; })) << code;
    }
    Settle(100);
  }
  // The link brought into the view by its scroll bar.
  void reachLink(THtmlViewer* view, const std::string& link) {
    auto* area = static_cast<QAbstractScrollArea*>(view->Widget());
    const TRect r = view->LinkRect(link);
    ASSERT_GT(r.Right, r.Left) << "no link " << link;
    if (r.Top >= 0 && r.Bottom <= area->viewport()->height()) return;
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->value() + r.Top - area->viewport()->height() / 2);
    Settle(200);
  }
  void larger() {
    homeTab();
    TCvnHomeSettings* settings = settingsPage();
    ASSERT_NE(settings, nullptr);
    const int32_t size = CVNADMIN->FONTSIZE();
    reachLink(settings->FHV, "font.inc");
    ClickLink(settings->FHV, "font.inc");
    ASSERT_TRUE(WaitFor([&] { return CVNADMIN->FONTSIZE() == size + 1; }));
    Settle(300);
  }

  // A drill in the user's list, for the Drills page's rows.
  void addDrill() {
    TInstrumentList list;
    INSTRUMENTS->FILLLIST(list, icAll);
    ASSERT_GT(list.size(), 0u);
    ASSERT_NE(CVNADMIN->NEWDRILL(_S("New drill") + " 1", "", cvnHVR, list.front(), nullptr, false), nullptr);
    auto* drills = dynamic_cast<TCvnHomeDrills*>(Home()->PAGE(miDrills));
    if (drills) drills->LOAD2();
  }

  void drillsPage() {
    // Ctrl+Shift+D: the home tab's Drills page.
    Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    TCvnFrame* page = Home()->PAGE(miDrills);
    ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); }));
    painted();
    expectWhole(page, "the Drills page");
  }
  // A home page by its row in the menu.
  void homePage(THomeMenuItem item, const std::string& what) {
    homeTab();
    Click(MenuRow(item));
    TCvnFrame* page = Home()->PAGE(item);
    ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); })) << what;
    painted();
    expectWhole(Home(), what);
  }
  // The tuner, by the Settings page's link under "More".
  void tuningPage() {
    homeTab();
    TCvnHomeSettings* settings = settingsPage();
    ASSERT_NE(settings, nullptr);
    reachLink(settings->FHV, "home:tuning");
    ClickLink(settings->FHV, "home:tuning");
    TCvnFrame* page = Home()->PAGE(miTuning);
    ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); }));
    painted();
    expectWhole(Home(), "the Tuning page");
  }
  // A new user's theme (no theme chosen yet) is the bright one.
  void chooseTheme(const std::string& theme) {
    if ((CLTHEMENAME == "dark") == (theme == "dark")) return;
    TCvnHomeSettings* settings = settingsPage();
    ASSERT_NE(settings, nullptr);
    reachLink(settings->FHV, "cmd:theme=" + theme);
    ClickLink(settings->FHV, "cmd:theme=" + theme);
    ASSERT_TRUE(WaitFor([&] { return CLTHEMENAME == theme; })) << theme;
    Settle(200);
  }
  void instrumentsPage() {
    // The Settings page's link under "More".
    homeTab();
    TCvnHomeSettings* settings = settingsPage();
    ASSERT_NE(settings, nullptr);
    reachLink(settings->FHV, "home:instruments");
    ClickLink(settings->FHV, "home:instruments");
    TCvnFrame* page = Home()->PAGE(miInstruments);
    ASSERT_TRUE(page && WaitFor([&] { return page->Showing(); }));
    painted();
    expectWhole(page, "the Instruments page");
  }
  // The speed trainer's drill 1.1 in the Drills view, with the speed-curve
  // editor beside it.
  void speedTrainer() {
    const bool first = Page<TCvnKXV>() == nullptr;
    homeTab();
    Click(MenuRow(miCourses));
    ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
    TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
    ASSERT_NE(kxv, nullptr);
    if (first) {
      Click(CentreOf(kxv->btnDrills));
      ASSERT_TRUE(WaitFor([&] { return kxv->FHV->LinkRect("String by string").Right > 0; }));
      ClickLink(kxv->FHV, "String by string");
      ASSERT_TRUE(WaitFor([&] { return kxv->FHV->DocumentSource().find("paint:kxv.Bar:") != std::string::npos; }));
    }
    ASSERT_TRUE(WaitFor([&] { return kxv->SpeedCurve && kxv->SpeedCurve->Showing(); }));
    painted();
    expectWhole(kxv, "the speed trainer's drills view");
    // Its course view and its media view, then back to the drill.
    Click(CentreOf(kxv->btnCourse));
    ASSERT_TRUE(WaitFor([&] { return KXVADMIN && KXVADMIN->GETGV() == gvCourse; }));
    painted();
    expectWhole(kxv, "the speed trainer's course view");
    Click(CentreOf(kxv->btnASC));
    ASSERT_TRUE(WaitFor([&] { return KXVADMIN->GETGV() == gvMedia && kxv->ASC && kxv->ASC->Showing(); }));
    painted();
    expectWhole(kxv, "the speed trainer's media view");
    Click(CentreOf(kxv->btnDrills));
    ASSERT_TRUE(WaitFor([&] { return KXVADMIN->GETGV() == gvDrills; }));
    ASSERT_TRUE(WaitFor([&] { return kxv->SpeedCurve && kxv->SpeedCurve->Showing(); }));
  }
  // The ear trainer's note-on-chord view in its automatic mode.
  void earTrainer() {
    const bool first = Page<TCvnZQKT>() == nullptr;
    homeTab();
    Click(MenuRow(miCourses));
    ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
    TCvnZQKT* zqkt = OpenCourse<TCvnZQKT>(0);
    ASSERT_NE(zqkt, nullptr);
    if (first) {
      Click(CentreOf(zqkt->MAINBUTTON(6)));
      ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
      TEnvelopeTrainer* trainer = zqkt->ACTIVEET();
      ASSERT_NE(trainer, nullptr);
      if (trainer->GETMODE() != tmAutomatic) Click(CentreOf(zqkt->ModeButtons[tmAutomatic]));
      ASSERT_TRUE(WaitFor([&] { return trainer->GETMODE() == tmAutomatic; }));
    }
    ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
    painted();
    expectWhole(zqkt, "the note-on-chord view");
    // The Lines view and the course view, then back to note-on-chord.
    for (const auto& [button, module, what] :
         {std::tuple{3, ZQKT_Line, "the Lines view"}, std::tuple{0, ZQKT_Course, "the ear trainer's course view"}}) {
      Click(CentreOf(zqkt->MAINBUTTON(button)));
      ASSERT_TRUE(WaitFor([&, module = module] { return zqkt->GETACTIVEMODULE() == module; })) << what;
      painted();
      expectWhole(zqkt, what);
    }
    Click(CentreOf(zqkt->MAINBUTTON(6)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->GETACTIVEMODULE() == ZQKT_NOC; }));
  }
  void translator() {
    ASSERT_NE(CVNADMIN->OPENTAB("Translator", true), nullptr);
    TCvnTtranslator* tr = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      tr = Page<TCvnTtranslator>();
      return tr && tr->Showing();
    }));
    painted();
    expectWhole(tr, "the translation editor");
    // A module of the program's strings, its strings listed.
    const int32_t row = tr->DGModules->RowCount() > 2 ? 2 : 0;
    Click(Row(tr->DGModules, row));
    ASSERT_TRUE(WaitFor([&] { return tr->DGStrings->RowCount() > 0; })) << "the module lists no strings";
    painted();
    expectWhole(tr, "the translation editor, a module's strings");
  }

  void everyScreen() {
    homePage(miCourses, "the Courses page");
    homePage(miSettings, "the Settings page");
    drillsPage();
    instrumentsPage();
    tuningPage();
    speedTrainer();
    earTrainer();
    translator();
  }
};

TEST_P(ScreenAudit, EveryCaptionFitsItsControl) {
  const AuditCase& c = GetParam();
  const std::string screen = std::to_string(c.width) + " x " + std::to_string(c.height);
  chooseLanguage(c.language);
  chooseTheme(c.theme);
  addDrill();
  const std::string shown = std::string(c.language) + ", " + screen + ", " + c.theme;
  where_ = shown + ", the default text size";
  everyScreen();
  for (int i = 0; i < 2; ++i) larger();
  where_ = shown + ", two sizes larger";
  everyScreen();
}

// Every language of the audit, each at both screens, bright and dark.
std::vector<AuditCase> auditCases() {
  std::vector<AuditCase> cases;
  for (const char* theme : {"bright", "dark"})
    for (const char* language : {"eng", "deu", "jap", "ara", "heb"})
      for (const auto& [w, h] : {std::pair{1600, 1000}, std::pair{1024, 700}})
        cases.push_back(AuditCase{language, w, h, theme});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, ScreenAudit, ::testing::ValuesIn(auditCases()), [](const auto& info) {
  return std::string(info.param.language) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height) + "_" + info.param.theme;
});

}  // namespace
