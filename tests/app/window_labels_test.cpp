// Every label whole and readable in the assembled window: the texts of the
// speed trainer's settings panel, the ear trainer's side bar, top bar,
// note-input panel and settings grid, and the Instruments list fit their
// controls in English, German and Arabic on a large and a small screen; an
// Arabic and a Hebrew label, page line and list cell read in their own
// direction inside the window, which is not mirrored; the theme switch colours and lays out the window at once, as a
// restart does; scroll bars and the media trainer's loop label stand out
// from what lies under them; the Account row leaves an open form.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "eartraining/appenvelopetrainer.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "home/cvn_home.h"
#include "home/cvn_home_account.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_instruments.h"
#include "home/cvn_home_settings.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_grids.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_modules.h"
#include "audio/appbassaudioclip.h"
#include "audio/appbassclipeditor.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_media_list.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "tests/app/program_window.h"
#include "ui/appbuttons.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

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
QRgb rgbOf(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// ------------------------------------------------------------ the check

// The texts under root that do not show whole, each described with where
// it stands: a toolkit label, button, group title, list cell or header
// wider than its room, and a painted text drawn past its control's edges or
// cut with an ellipsis.
class Clipped {
public:
  explicit Clipped(std::string where) : where_(std::move(where)) {}
  std::vector<std::string> found;

  void Walk(TControl* c) {
    if (!c || !c->Visible()) return;
    if (auto* panel = dynamic_cast<TEdgeInfoPanel*>(c)) infoPanel(panel);
    if (auto* g = dynamic_cast<TGraphicControl*>(c)) painted(g->Canvas(), c, "");
    if (auto* p = dynamic_cast<TPanel*>(c)) painted(p->Canvas(), c, "");
    if (auto* cc = dynamic_cast<TCustomControl*>(c)) painted(cc->Canvas(), c, "");
    if (auto* grid = dynamic_cast<TDrawGrid*>(c)) painted(grid->Canvas(), c, " (list)");
    if (auto* sb = dynamic_cast<TSpeedButton*>(c)) painted(sb->PaintCanvas(), c, "");
    if (QWidget* w = c->Widget()) widget(w);
    for (TControl* child : c->ChildList()) Walk(child);
  }

private:
  std::string where_;

  void report(const std::string& text, const std::string& why) {
    found.push_back(where_ + ": \"" + text + "\" " + why);
  }
  void painted(const TCanvas& canvas, TControl* c, const std::string& kind) {
    for (const TShownText& t : canvas.ShownTexts()) {
      const std::string& s = t.Text;
      if (s.size() >= 3 && (s.ends_with("...") || s.ends_with("\u2026")))
        report(s, "is cut short" + kind);
      if (t.Box.Left < -1 || t.Box.Right > c->Width() + 1)
        report(s, "runs past its control's edges (" + std::to_string(t.Box.Left) + ".." +
                      std::to_string(t.Box.Right) + " of " + std::to_string(c->Width()) + ")" + kind);
    }
  }
  // The settings grid: each line's name inside its column, each value
  // inside its own, left of the graph.
  void infoPanel(TEdgeInfoPanel* panel) {
    for (const TLineInfo& li : panel->LineInfos) {
      if (!li.Line) continue;
      for (const TShownText& t : panel->Canvas().ShownTexts()) {
        const bool inRow = t.Box.Top >= li.R.Top - 2 && t.Box.Bottom <= li.R.Bottom + 2;
        if (!inRow) continue;
        if (t.Text == li.Line->GETTITLE() && t.Box.Left < li.LeftR.Right &&
            (t.Box.Left < li.LeftR.Left || t.Box.Right > li.LeftR.Right + 1))
          report(t.Text, "is wider than the line names' column");
        const bool inValues = t.Box.Left >= li.RightR.Left - 1 && t.Box.Left < li.RightR.Right;
        if (inValues && (t.Box.Right > li.RightR.Right + 1 || t.Box.Right > panel->BlocksRect.Left))
          report(t.Text, "runs out of the values' column over the graph");
      }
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
      if (radio->sizeHint().width() > radio->width())
        report(radio->text().toStdString(), "is wider than its choice");
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
      if (fm.horizontalAdvance(push->text()) + 8 > push->width())
        report(push->text().toStdString(), "is wider than its button");
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (fm.horizontalAdvance(group->title()) + 8 > group->width())
        report(group->title().toStdString(), "is wider than its frame");
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      const int room = tree->viewport()->width();
      for (int col = 0; col < tree->columnCount(); ++col) {
        const int right = tree->header()->sectionPosition(col) + tree->columnWidth(col);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
          const QString text = tree->topLevelItem(i)->text(col);
          if (text.isEmpty()) continue;
          // The part of the column in view; a text wider than that shows
          // whole when its row is as tall as its lines (the list wraps it
          // between its words) and no word of it is wider.
          const int shown = std::min(tree->columnWidth(col), room - (right - tree->columnWidth(col)));
          if (fm.horizontalAdvance(text) + 8 <= shown) continue;
          const QRect lines = fm.boundingRect(QRect(0, 0, shown - 8, 1 << 20), Qt::TextWordWrap, text);
          if (lines.width() > shown - 8 ||
              lines.height() > tree->visualItemRect(tree->topLevelItem(i)).height()) {
            report(text.toStdString(), "is cut in its list's column " + std::to_string(col));
            break;
          }
        }
      }
    }
  }
};

// ------------------------------------------------------------ the window

struct ScreenCase {
  const char* language;  // the interface language's code
  int width, height;     // the screen, and the window maximised on it
};

class LabelWindow : public ProgramWindow {
protected:
  void chooseLanguage(const std::string& code) {
    Home()->OPENMENUITEM(miSettings);
    auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
    ASSERT_TRUE(settings && WaitFor([&] { return settings->Showing(); }));
    if (_S_LANGUAGE_GET("") != code) {
      ClickLink(settings->FHV, "cmd:language=" + code);
      ASSERT_TRUE(WaitFor([&] { return _S_LANGUAGE_GET("") == code; })) << code;
    }
    Settle(100);
  }
  void homeTab() {
    CVNADMIN->OPENTAB(CVNADMIN->GETOPENTABS(0), true);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
  }
  // The window painted as it shows now (posted layout work done first).
  void painted() {
    Settle(200);
    Grab();
    Settle(200);
    Grab();
  }
  void expectWhole(TControl* root, const std::string& where) {
    Clipped check(where);
    check.Walk(root);
    for (const std::string& f : check.found) ADD_FAILURE() << f;
  }
};

class LabelsFit : public LabelWindow, public ::testing::WithParamInterface<ScreenCase> {
protected:
  QSize StartSize() const override { return {GetParam().width, GetParam().height}; }
  QSize ScreenSize() const override { return {GetParam().width, GetParam().height}; }
};

TEST_P(LabelsFit, EveryCaptionShowsWhole) {
  const std::string lang = GetParam().language;
  chooseLanguage(lang);

  // The speed trainer's settings panel, opened by its sliders button.
  Home()->OPENMENUITEM(miCourses);
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  auto* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  Click(CentreOf(kxv->btnSettings));
  ASSERT_TRUE(WaitFor([&] { return kxv->Settings && kxv->Settings->Showing(); }));
  painted();
  expectWhole(kxv->Settings, lang + ": the speed trainer's settings panel");

  // The ear trainer: its top bar, side bar with the note input and course
  // list, then each trainer with its modes and its settings grid.
  homeTab();
  Home()->OPENMENUITEM(miCourses);
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  auto* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  painted();
  expectWhole(zqkt->pnlButtons, lang + ": the ear trainer's top bar");
  expectWhole(zqkt->pnlSideBar, lang + ": the ear trainer's side bar");
  for (int32_t tag : {3, 6}) {
    Click(CentreOf(zqkt->MAINBUTTON(tag)));
    ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
    painted();
    const std::string trainer = tag == 3 ? "lines" : "note-on-chord";
    expectWhole(zqkt->pnlButtons, lang + ": the ear trainer's top bar, " + trainer);
    expectWhole(zqkt->pnlSideBar, lang + ": the ear trainer's side bar, " + trainer);
    expectWhole(zqkt->ACTIVEFRAME(), lang + ": the " + trainer + " trainer");
  }

  // The Instruments list.
  homeTab();
  Home()->OPENMENUITEM(miInstruments);
  TCvnFrame* instruments = Home()->PAGE(miInstruments);
  ASSERT_TRUE(instruments && WaitFor([&] { return instruments->Showing(); }));
  painted();
  expectWhole(instruments, lang + ": the Instruments page");
}

INSTANTIATE_TEST_SUITE_P(Screens, LabelsFit,
                         ::testing::Values(ScreenCase{"eng", 1600, 1000}, ScreenCase{"eng", 1024, 700},
                                           ScreenCase{"deu", 1600, 1000}, ScreenCase{"deu", 1024, 700},
                                           ScreenCase{"ara", 1600, 1000}, ScreenCase{"ara", 1024, 700}),
                         [](const auto& info) {
                           return std::string(info.param.language) + "_" + std::to_string(info.param.width) +
                                  "x" + std::to_string(info.param.height);
                         });


// ------------------------------------------------------------ right to left

// Where the picture of text (a run of one font, drawn alone on white) stands
// in the window's row at top, between x0 and x1: the left edge at which its
// dark pixels match best, or -1 when no place holds the share of them.
int findText(const QImage& window, const std::string& text, const TFont& font, int top, int x0, int x1,
             double share = 0.9) {
  TBitmap piece;
  TCanvas probe;
  probe.Font = font;
  const int w = probe.TextWidth(text), h = probe.TextHeight(text);
  piece.SetSize(w, h);
  piece.Canvas().Font = font;
  piece.Canvas().Font.Color = 0;
  piece.Canvas().Brush = TBrush{0xFFFFFF, bsSolid};
  piece.Canvas().FillRect(TRect{0, 0, w, h});
  piece.Canvas().Brush.Style = bsClear;
  piece.Canvas().TextOut(0, 0, text);
  const QImage& img = *piece.Canvas().Target;
  const auto dark = [](QRgb p) { return luminance(p) < 0.3; };
  int best = -1;
  double bestScore = share;
  for (int x = x0; x + w <= x1 + 1; ++x) {
    int agree = 0, ink = 0;
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) {
        const bool a = dark(img.pixel(xx, yy));
        if (!a) continue;
        ++ink;
        const QPoint at(x + xx, top + yy);
        if (window.rect().contains(at) && dark(window.pixel(at))) ++agree;
      }
    const double score = ink > 0 ? double(agree) / ink : 0;
    if (score > bestScore) {
      bestScore = score;
      best = x;
    }
  }
  return best;
}

// The word of "Automatic (A.I.)" in the language, as the painted label
// draws it.
struct RightToLeftCase {
  const char* language;
  const char* automatic;  // the translation's word for "automatic"
};

// The painted label "Automatic (A.I.)" reads in its language's direction:
// the word at the right end, where its reader begins, the Latin letters of
// "(A.I.)" after it, to its left.
void expectRightToLeftOrder(const QImage& window, QPoint origin, const TCanvas& canvas,
                            const std::string& word, const std::string& what) {
  const std::string label = word + " (A.I.)";
  const TShownText* shown = nullptr;
  for (const TShownText& t : canvas.ShownTexts())
    if (t.Text == label) shown = &t;
  ASSERT_NE(shown, nullptr) << what << ": the label is not drawn";
  const int left = origin.x() + shown->Box.Left, right = origin.x() + shown->Box.Right;
  const int top = origin.y() + shown->Box.Top;
  // Inside the label a glyph of the word may stand a pixel apart from where
  // it stands alone: two thirds of its ink find it.
  const int at = findText(window, word, shown->Font, top, left - 2, right + 2, 2.0 / 3);
  TCanvas probe;
  probe.Font = shown->Font;
  const int wordWidth = probe.TextWidth(word);
  // The first Latin letter only: the brackets and stops take the word's
  // direction, and each glyph may stand a pixel apart from the next.
  const int letters = findText(window, "A", shown->Font, top, left - 2, right + 2);
  EXPECT_GE(at, 0) << what << ": the word does not show";
  EXPECT_LE(std::abs(at + wordWidth - right), 2)
      << what << ": the word ends " << right - (at + wordWidth) << " px before the label's right end";
  EXPECT_GE(letters, 0) << what << ": \"(A.I.)\" does not show";
  EXPECT_LT(letters, at) << what << ": \"(A.I.)\" does not follow the word in its reading order";
}

// The runs of ink of one pixel column of the picture, from y0 to y1.
int inkRuns(const QImage& img, int x, int y0, int y1) {
  int runs = 0;
  bool inside = false;
  for (int y = y0; y < y1; ++y) {
    const bool ink = luminance(img.pixel(x, y)) < 0.5;
    if (ink && !inside) ++runs;
    inside = ink;
  }
  return runs;
}

class RightToLeft : public LabelWindow, public ::testing::WithParamInterface<RightToLeftCase> {};

TEST_P(RightToLeft, LabelsReadInTheirOwnDirection) {
  const std::string lang = GetParam().language;
  chooseLanguage(lang);

  // The Settings page's Display section: the theme's label ends with its
  // colon, at its left end; its right end is the word's first letter.
  auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
  ASSERT_NE(settings, nullptr);
  const std::string theme = _S("Theme") + ":";
  ASSERT_NE(theme, "Theme:") << "no translation of the theme's label";
  const TRect r = settings->FHV->TextRect(theme);
  ASSERT_GT(r.Right, r.Left) << "no text \"" << theme << "\" on the Settings page";
  {
    auto* area = static_cast<QAbstractScrollArea*>(settings->FHV->Widget());
    const QPoint o = area->viewport()->mapTo(Window(), QPoint(r.Left, r.Top));
    const QImage img = Grab();
    const int x0 = o.x() - 1, x1 = o.x() + r.Right - r.Left + 1, y0 = o.y(), y1 = o.y() + r.Bottom - r.Top;
    // The islands of ink columns, from the left.
    std::vector<std::pair<int, int>> islands;
    for (int x = x0; x < x1; ++x) {
      if (inkRuns(img, x, y0, y1) == 0) continue;
      if (islands.empty() || islands.back().second != x - 1)
        islands.push_back({x, x});
      else
        islands.back().second = x;
    }
    ASSERT_GE(islands.size(), 2u) << theme;
    // A colon: a narrow island whose columns each hold two dots.
    const auto colon = [&](std::pair<int, int> island) {
      if (island.second - island.first > 4) return false;
      for (int x = island.first; x <= island.second; ++x)
        if (inkRuns(img, x, y0, y1) != 2) return false;
      return true;
    };
    EXPECT_TRUE(colon(islands.front())) << lang << ": the colon of \"" << theme << "\" does not stand at its left end";
    EXPECT_FALSE(colon(islands.back())) << lang << ": the colon of \"" << theme << "\" stands at its right end";
  }

  // The Instruments list: a tuning's translated name is part of its row's
  // sentence and stands left of the notes, which keep their own order.
  Home()->OPENMENUITEM(miInstruments);
  auto* instruments = dynamic_cast<TCvnHomeInstruments*>(Home()->PAGE(miInstruments));
  ASSERT_TRUE(instruments && WaitFor([&] { return instruments->Showing(); }));
  painted();
  {
    auto* tree = static_cast<QTreeWidget*>(instruments->LV->Widget());
    const std::string standard = _S("Standard");
    ASSERT_NE(standard, "Standard");
    int32_t row = -1;
    for (int32_t i = 0; i < instruments->LV->Count() && row < 0; ++i)
      // A row in view, not the selected one (its text is light on the selection).
      if (instruments->LV->IsVisible(i) && i != instruments->LV->ItemIndex() &&
          instruments->LV->Cell(i, 1) == "E2 A2 D3 G3 B3 E4  - " + standard)
        row = i;
    ASSERT_GE(row, 0) << "no row of the standard guitar tuning shows in " << lang;
    QRect cell = tree->visualItemRect(tree->topLevelItem(row));
    cell.setLeft(tree->header()->sectionPosition(1));
    cell.setWidth(tree->columnWidth(1));
    const QImage img = Grab();
    const QPoint o = tree->viewport()->mapTo(Window(), cell.topLeft());
    const QFont f = tree->font();
    // The piece drawn alone in the list's font; the core of its strokes
    // looked for among the row's text pixels (inside the row a glyph may
    // stand a fraction of a pixel apart from where it stands alone).
    const auto place = [&](const std::string& piece, double share) {
      const QString s = QString::fromStdString(piece);
      const QFontMetrics fm(f);
      QImage p(fm.horizontalAdvance(s) + 2, fm.height(), QImage::Format_RGB32);
      p.fill(Qt::white);
      {
        QPainter painter(&p);
        painter.setFont(f);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(1, fm.ascent()), s);
      }
      int best = -1;
      double bestScore = share;
      for (int dy = -4; dy <= cell.height() - p.height() + 4; ++dy)
        for (int x = o.x() - 2; x + p.width() <= o.x() + cell.width() + 2; ++x) {
          int agree = 0, ink = 0;
          for (int yy = 0; yy < p.height(); ++yy)
            for (int xx = 0; xx < p.width(); ++xx) {
              if (luminance(p.pixel(xx, yy)) >= 0.1) continue;
              ++ink;
              const QPoint at(x + xx, o.y() + dy + yy);
              if (img.rect().contains(at) && luminance(img.pixel(at)) < 0.4) ++agree;
            }
          const double score = ink ? double(agree) / ink : 0;
          if (score > bestScore) bestScore = score, best = x;
        }
      return best;
    };
    const int name = place(standard, 2.0 / 3), notes = place("E2 A2 D3", 0.9);
    ASSERT_GE(name, 0) << lang << ": the tuning's name does not show in its row";
    ASSERT_GE(notes, 0) << lang << ": the notes do not show in their row";
    EXPECT_LT(name, notes) << lang << ": the tuning's name stands right of the notes";
  }

  // The ear trainer's lines view: the mode's name over the settings grid
  // and its button in the side list.
  homeTab();
  Home()->OPENMENUITEM(miCourses);
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  auto* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  Click(CentreOf(zqkt->MAINBUTTON(3)));
  ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
  TEnvelopeTrainer* trainer = zqkt->ACTIVEET();
  ASSERT_NE(trainer, nullptr);
  if (trainer->GETMODE() != tmAutomatic) Click(CentreOf(zqkt->ModeButtons[tmAutomatic]));
  ASSERT_EQ(trainer->GETMODE(), tmAutomatic);
  painted();
  const QImage img = Grab();
  const std::string word = GetParam().automatic;
  ASSERT_EQ(_S("Automatic (A.I.)"), word + " (A.I.)");
  TGraphicButton* button = zqkt->ModeButtons[tmAutomatic];
  expectRightToLeftOrder(img, RectOf(button).topLeft(), button->Canvas(), word, lang + ": the mode's button");
  auto* frame = dynamic_cast<TfrTrainingEnvelope*>(zqkt->ACTIVEFRAME());
  ASSERT_TRUE(frame && frame->InfoPanel);
  expectRightToLeftOrder(img, RectOf(frame->InfoPanel).topLeft(), frame->InfoPanel->Canvas(), word,
                         lang + ": the mode's heading");
}

INSTANTIATE_TEST_SUITE_P(Languages, RightToLeft,
                         ::testing::Values(RightToLeftCase{"ara", "\u062A\u0644\u0642\u0627\u0626\u064A"},
                                           RightToLeftCase{"heb", "\u05D0\u05D5\u05D8\u05D5\u05DE\u05D8\u05D9"}),
                         [](const auto& info) { return std::string(info.param.language); });

// ------------------------------------------------------------ theme

// The menu bar's colour at its empty right end, and its text colour.
QRgb barBackground(QWidget* window, const QImage& img) {
  auto* bar = window->findChild<QMenuBar*>();
  if (!bar || !bar->isVisible()) return 0;
  return img.pixel(bar->mapTo(window, QPoint(bar->width() - 4, bar->height() / 2)));
}

TEST_F(LabelWindow, TheDarkThemeShowsAtOnceAsAfterARestart) {
  Home()->OPENMENUITEM(miSettings);
  auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
  ASSERT_TRUE(settings && WaitFor([&] { return settings->Showing(); }));
  ClickLink(settings->FHV, "cmd:theme=dark");
  ASSERT_TRUE(WaitFor([] { return CLTHEMEDARK(); }));
  Click(MenuRow(miCourses));
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  painted();
  const int listWidth = RectOf(Courses()->DG_Courses).width();
  const QRgb bar = barBackground(Window(), Grab());
  auto* menuBar = Window()->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  const QRgb barText = menuBar->palette().color(QPalette::WindowText).rgb();

  Restart();
  painted();
  EXPECT_EQ(listWidth, RectOf(Courses()->DG_Courses).width()) << "the course list's width after the switch";
  EXPECT_EQ(bar, barBackground(Window(), Grab())) << "the menu bar's colour after the switch";
  EXPECT_EQ(bar, rgbOf(CLTHEMEBG) | 0xFF000000u) << "the menu bar is not in the dark theme's colour";
  EXPECT_GE(contrast(bar, barText), 4.5) << "the menu bar's texts";
}

// ------------------------------------------------------------ contrast

// The two colours a scroll bar shows most along its middle line, and their
// contrast: the thumb must stand out from its groove.
double scrollBarContrast(QWidget* window, const QImage& img, QScrollBar* bar) {
  std::map<QRgb, int> counts;
  const bool vertical = bar->orientation() == Qt::Vertical;
  const int n = vertical ? bar->height() : bar->width();
  for (int i = 0; i < n; ++i) {
    const QPoint p = vertical ? QPoint(bar->width() / 2, i) : QPoint(i, bar->height() / 2);
    ++counts[img.pixel(bar->mapTo(window, p))];
  }
  std::vector<std::pair<int, QRgb>> order;
  for (const auto& [c, k] : counts) order.push_back({k, c});
  std::sort(order.rbegin(), order.rend());
  if (order.size() < 2) return 1;
  return contrast(order[0].second, order[1].second);
}

class ScrollBars : public LabelWindow, public ::testing::WithParamInterface<const char*> {
protected:
  std::string InitialConfig() const override {
    return std::string("<config>\n\t<options>\n\t\t<theme>") + GetParam() + "</theme>\n\t</options>\n</config>\n";
  }
};

TEST_P(ScrollBars, TheThumbStandsOutFromItsGroove) {
  auto* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  painted();
  const QImage img = Grab();
  int seen = 0;
  for (QScrollBar* bar : Window()->findChildren<QScrollBar*>()) {
    if (!bar->isVisible() || bar->maximum() <= bar->minimum()) continue;
    ++seen;
    EXPECT_GE(scrollBarContrast(Window(), img, bar), 3.0) << "a scroll bar of " << bar->width() << " x " << bar->height();
  }
  EXPECT_GT(seen, 0) << "no scroll bar shows";
}

INSTANTIATE_TEST_SUITE_P(Themes, ScrollBars, ::testing::Values("bright", "dark"));

// The ear trainer's settings grid in the dark theme: names and values at a
// readable size and contrast.
class DarkLabels : public LabelWindow {
protected:
  std::string InitialConfig() const override {
    return "<config>\n\t<options>\n\t\t<theme>dark</theme>\n\t</options>\n</config>\n";
  }
};

TEST_F(DarkLabels, TheEarTrainersSettingsGridReads) {
  auto* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  Click(CentreOf(zqkt->MAINBUTTON(3)));
  ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
  painted();
  auto* frame = dynamic_cast<TfrTrainingEnvelope*>(zqkt->ACTIVEFRAME());
  ASSERT_TRUE(frame && frame->InfoPanel);
  TEdgeInfoPanel* panel = frame->InfoPanel;
  const QRgb back = rgbOf(panel->BackgroundColor);
  int values = 0;
  for (const TLineInfo& li : panel->LineInfos)
    for (const TShownText& t : panel->Canvas().ShownTexts()) {
      const bool inRow = t.Box.Top >= li.R.Top - 2 && t.Box.Bottom <= li.R.Bottom + 2 && li.Line;
      if (!inRow) continue;
      ++values;
      EXPECT_GE(t.Box.Bottom - t.Box.Top, 12) << "\"" << t.Text << "\" is too small to read";
      EXPECT_GE(contrast(rgbOf(t.Font.Color), back), 4.5) << "\"" << t.Text << "\" on the grid's background";
    }
  EXPECT_GT(values, 0) << "the grid shows no texts";
}

// A course page's green title reads on the dark ground: its strongest ink
// is at least 4.5 : 1 from the page's background.
TEST_F(DarkLabels, ACoursePagesTitleReads) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  ASSERT_TRUE(WaitFor([&] { return kxv->FHV->TextRect("Building").Right > 0; }))
      << "the course's first page shows no title";
  painted();
  const TRect r = kxv->FHV->TextRect("Building");
  auto* area = static_cast<QAbstractScrollArea*>(kxv->FHV->Widget());
  const QPoint o = area->viewport()->mapTo(Window(), QPoint(r.Left, r.Top));
  const QImage img = Grab();
  const QRgb back = rgbOf(CLTHEMEBG);
  double best = 1.0;
  for (int y = 0; y < r.Bottom - r.Top; ++y)
    for (int x = 0; x < r.Right - r.Left; ++x)
      best = std::max(best, contrast(img.pixel(o.x() + x, o.y() + y), back));
  EXPECT_GE(best, 4.5) << "the title \"Building ...\" on the page's background";
}

// The media trainer's loop length stands on its own ground over the
// waveform: every colour that covers a tenth of its box or more is at
// least 4.5 : 1 from the text's.
TEST_F(LabelWindow, TheMediaTrainersLoopLengthReads) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  Click(CentreOf(kxv->btnASC));
  ASSERT_TRUE(WaitFor([&] { return kxv->ASC && kxv->ASC->Showing(); }));
  TMediaList* list = kxv->ASC->MediaList;
  ASSERT_TRUE(WaitFor([&] { return list->DG_MediaList->RowCount() > 0; }));
  Click(Row(list->DG_MediaList, 0));
  DoubleClick(Row(list->DG_MediaList, 0));
  ASSERT_TRUE(WaitFor([&] { return kxv->ASC->Editor->CLIP() != nullptr; }, 10000)) << "the demo clip did not open";
  TBassClipEditor* editor = kxv->ASC->Editor;
  const std::string label = TBassClipEditor::SECTIONLABEL(editor->CLIP()->MSECCLIPLEN());
  ASSERT_FALSE(label.empty()) << "the demo clip shows no loop length";
  painted();
  const QImage img = Grab();
  const TShownText* shown = nullptr;
  for (const TShownText& t : editor->Canvas().ShownTexts())
    if (t.Text == label) shown = &t;
  ASSERT_NE(shown, nullptr) << "the loop length " << label << " is not drawn";
  const QPoint o = RectOf(editor).topLeft();
  const QRgb text = rgbOf(shown->Font.Color) | 0xFF000000u;
  std::map<QRgb, int> counts;
  int all = 0;
  for (int y = shown->Box.Top; y < shown->Box.Bottom; ++y)
    for (int x = shown->Box.Left; x < shown->Box.Right; ++x) {
      ++all;
      ++counts[img.pixel(o + QPoint(x, y)) | 0xFF000000u];
    }
  for (const auto& [colour, n] : counts)
    if (colour != text && n * 10 >= all)
      EXPECT_GE(contrast(colour, text), 4.5) << "the loop length on " << std::hex << colour;
}

// ------------------------------------------------------------ account

TEST_F(LabelWindow, TheAccountRowLeavesAnOpenForm) {
  for (const char* form : {"login_form", "create_form", "recover_form"}) {
    SCOPED_TRACE(form);
    Click(MenuRow(miAccount));
    auto* account = dynamic_cast<TCvnHomeAccount*>(Home()->PAGE(miAccount));
    ASSERT_TRUE(account && WaitFor([&] { return account->Showing(); }));
    ClickLink(account->FHV, std::string("account_status:") + form);
    ASSERT_TRUE(WaitFor([&] { return account->GETSTATUS() == form; }));
    Click(MenuRow(miAccount));
    EXPECT_TRUE(WaitFor([&] { return account->GETSTATUS() == "unreg"; }, 3000)) << "the form stays open";
    Settle(100);
    EXPECT_GT(account->FHV->LinkRect("account_status:login_form").Right, 0) << "the account's start does not show";
  }
}

}  // namespace
