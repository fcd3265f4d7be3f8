// Each text laid out in its own direction: an Arabic or Hebrew text from
// right to left, so that its colon, brackets and numbers stand at its left
// end, where its reader meets them last; a Latin text from left to right; a
// text without letters in the interface's direction. Painted texts, labels,
// buttons and list cells alike.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/gui/gui_textdirection_qt.h"
#include "platform/gui/gui_winctrls.h"

namespace {

const std::string kTheme = "\u0627\u0644\u0633\u0645\u0629";                      // "theme"
const std::string kAutomatic = "\u062A\u0644\u0642\u0627\u0626\u064A";            // "automatic"
const std::string kVersion = "\u0627\u0644\u0625\u0635\u062F\u0627\u0631";        // "version"
const std::string kHebrewTheme = "\u05E2\u05E8\u05DB\u05EA \u05E0\u05D5\u05E9\u05D0";
const std::string kHebrewAutomatic = "\u05D0\u05D5\u05D8\u05D5\u05DE\u05D8\u05D9";
const std::string kNone = "\u05DC\u05D0 \u05E0\u05DE\u05E6\u05D0";  // "none found"

// The interface's direction for one test, back to left to right after it.
struct Interface {
  explicit Interface(bool rightToLeft) { platform::SetRightToLeftInterface(rightToLeft); }
  ~Interface() { platform::SetRightToLeftInterface(false); }
};

TEST(TextDirection, EachTextTakesItsOwnDirection) {
  struct Case {
    std::string text;
    bool inLeftToRight, inRightToLeft;  // right to left in an English, in an Arabic interface
  };
  const std::vector<Case> cases = {
      {kTheme + ":", true, true},
      {kAutomatic + " (A.I.)", true, true},
      {kVersion + ": 3.0", true, true},
      {kHebrewTheme + ":", true, true},
      {"(" + kHebrewAutomatic + ") 12", true, true},  // the first letter decides
      {"Theme:", false, false},
      {"Guitar (classical)", false, false},
      {"E2 A2 D3 G3 B3 E4 - Standard", false, false},
      // A Latin name first: its language's sentence in a right-to-left interface.
      {"MIDI: " + kNone, false, true},
      // No letters: the interface's direction.
      {"3.0", false, true},
      {"\u2013", false, true},
      {"", false, true},
  };
  for (const bool rtl : {false, true}) {
    Interface ui(rtl);
    for (const Case& c : cases)
      EXPECT_EQ(platform::IsRightToLeftText(c.text), rtl ? c.inRightToLeft : c.inLeftToRight)
          << "\"" << c.text << "\" in a " << (rtl ? "right-to-left" : "left-to-right") << " interface";
  }
}

// ------------------------------------------------------------ pictures

// The core of a piece's strokes, looked for among the text pixels of a
// picture (a list cell draws its text a shade lighter than a label, and a
// glyph a fraction of a pixel over shades its edges otherwise).
bool core(QRgb p) { return qGray(p) < 90; }
bool dark(QRgb p) { return qGray(p) < 170; }

// The left edge at which the dark pixels of piece match those of img best
// (at any height), or kNowhere when no place holds the share of them. Inside
// a longer text the glyphs of an Arabic or Hebrew word may stand a pixel
// apart from where they stand alone: two thirds find it.
constexpr int kNowhere = -1000;
int findPiece(const QImage& img, const QImage& piece, double share = 2.0 / 3) {
  std::vector<QPoint> ink;
  for (int y = 0; y < piece.height(); ++y)
    for (int x = 0; x < piece.width(); ++x)
      if (core(piece.pixel(x, y))) ink.emplace_back(x, y);
  if (ink.empty()) return kNowhere;
  int best = kNowhere;
  size_t bestAgree = static_cast<size_t>(ink.size() * share);
  for (int oy = -piece.height(); oy <= img.height(); ++oy)
    for (int ox = -2; ox + piece.width() <= img.width() + 2; ++ox) {
      size_t agree = 0;
      for (const QPoint& p : ink) {
        const QPoint at = p + QPoint(ox, oy);
        if (img.rect().contains(at) && dark(img.pixel(at))) ++agree;
      }
      if (agree > bestAgree) bestAgree = agree, best = ox;
    }
  return best;
}

// The text as the program paints it, alone on white.
QImage painted(const std::string& text, int32_t size) {
  TBitmap b;
  TCanvas probe;
  probe.Font.Name = "Arial";
  probe.Font.Size = size;
  const int w = probe.TextWidth(text), h = probe.TextHeight(text);
  b.SetSize(w, h);
  b.Canvas().Font = probe.Font;
  b.Canvas().Font.Color = 0;
  b.Canvas().Brush = TBrush{0xFFFFFF, bsSolid};
  b.Canvas().FillRect(TRect{0, 0, w, h});
  b.Canvas().Brush.Style = bsClear;
  b.Canvas().TextOut(0, 0, text);
  return b.Canvas().Target->copy();
}

// A piece of one direction in a toolkit font, alone on white.
QImage toolkitPiece(const std::string& text, const QFont& font) {
  const QString s = QString::fromStdString(text);
  const QFontMetrics fm(font);
  QImage img(fm.horizontalAdvance(s) + 2, fm.height(), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QPoint(1, fm.ascent()), s);
  return img;
}

// In a painted text the word stands at its right end (right to left) or at
// its left end (left to right).
TEST(TextDirection, APaintedTextPutsItsWordWhereItsReaderBegins) {
  struct Case {
    std::string text, word;
    bool rtlInterface;
    bool wordRight;
  };
  const std::vector<Case> cases = {
      {kTheme + ":", kTheme, false, true},
      {kAutomatic + " (A.I.)", kAutomatic, false, true},
      {kVersion + ": 3.0", kVersion, false, true},
      {kHebrewTheme + ":", kHebrewTheme, false, true},
      {kHebrewAutomatic + " (A.I.) 12", kHebrewAutomatic, false, true},
      {"Theme: 3", "Theme", true, false},
      {"MIDI: " + kNone, "MIDI", true, true},
      {"MIDI: " + kNone, "MIDI", false, false},
  };
  for (const Case& c : cases) {
    Interface ui(c.rtlInterface);
    const QImage whole = painted(c.text, 14), word = painted(c.word, 14);
    const int at = findPiece(whole, word);
    ASSERT_NE(at, kNowhere) << c.text << ": the word does not show";
    const int expected = c.wordRight ? whole.width() - word.width() : 0;
    EXPECT_LE(std::abs(at - expected), 3)
        << "\"" << c.text << "\": the word stands at " << at << " px of " << whole.width()
        << ", expected at " << (c.wordRight ? "the right end" : "the left end");
  }
}

// A Latin abbreviation's full stop inside its brackets stays with it in a
// right-to-left text: "(A.I.)" shows whole at the text's left end, as it
// shows in a left-to-right one, and a text of one direction is unchanged.
TEST(TextDirection, ALatinAbbreviationKeepsItsFullStopInsideItsBrackets) {
  for (const std::string& word : {kAutomatic, kHebrewAutomatic}) {
    const QImage whole = painted(word + " (A.I.)", 14), piece = painted("(A.I.)", 14);
    const int at = findPiece(whole, piece);
    ASSERT_NE(at, kNowhere) << "\"(A.I.)\" does not show whole";
    EXPECT_LE(at, 3) << "\"(A.I.)\" stands at " << at << " px of " << whole.width();
  }
  struct Case {
    std::string text;
    bool marked;
  };
  for (const auto& [text, marked] : {Case{kAutomatic + " (A.I.)", true}, Case{kVersion + ": 3.0", false},
                                     Case{kTheme + " (12)", false}, Case{"Automatic (A.I.)", false}}) {
    const QString shown = platform::WithDirectionMarks(QString::fromStdString(text));
    EXPECT_EQ(shown.contains(QChar(0x200E)), marked) << text;
    EXPECT_EQ(QString(shown).remove(QChar(0x200E)), QString::fromStdString(text)) << text;
  }
}

// A label, a button and a list cell: a bracketed Latin name and a number
// stand left of an Arabic or Hebrew word, in reading order, and right of a
// Latin one.
TEST(TextDirection, LabelsButtonsAndListCellsReadInTheirOwnDirection) {
  TForm form;
  form.SetBounds(0, 0, 420, 220);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(10, 10, 400, 24);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(10, 40, 400, 30);
  auto* list = new TListView(&form);
  list->SetParent(&form);
  list->SetBounds(10, 80, 400, 120);
  list->SetColumns({"Tuning"});
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));

  struct Case {
    std::string text, word;
    bool wordRight;  // the word stands right of the bracketed name
  };
  const std::vector<Case> cases = {
      {kAutomatic + " (Corvalen) 2026", kAutomatic, true},
      {kHebrewAutomatic + " (Corvalen) 2026", kHebrewAutomatic, true},
      {"Automatic (Corvalen) 2026", "Automatic", false},
  };
  for (const Case& c : cases) {
    label->SetCaption(c.text);
    button->SetCaption(c.text);
    list->Clear();
    list->AddItem({c.text}, 1);
    QCoreApplication::processEvents();
    auto* tree = static_cast<QTreeWidget*>(list->Widget());
    const struct {
      const char* what;
      QWidget* widget;
      QRect rect;
    } shown[] = {
        {"label", label->Widget(), label->Widget()->rect()},
        {"button", button->Widget(), button->Widget()->rect()},
        {"list cell", tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).adjusted(0, 0, 0, 4)},
    };
    for (const auto& s : shown) {
      const QImage img = s.widget->grab(s.rect).toImage();
      const QFont font = s.widget->font();
      const int word = findPiece(img, toolkitPiece(c.word, font));
      const int bracket = findPiece(img, toolkitPiece("Corvalen", font), 0.85);
      const int number = findPiece(img, toolkitPiece("2026", font), 0.8);
      ASSERT_NE(word, kNowhere) << s.what << " \"" << c.text << "\": the word does not show";
      ASSERT_NE(bracket, kNowhere) << s.what << " \"" << c.text << "\": the bracketed name does not show";
      ASSERT_NE(number, kNowhere) << s.what << " \"" << c.text << "\": the number does not show";
      if (c.wordRight) {
        EXPECT_GT(word, bracket) << s.what << " \"" << c.text << "\": the bracketed name stands right of the word";
        EXPECT_GT(bracket, number) << s.what << " \"" << c.text << "\": the number stands right of the bracketed name";
      } else {
        EXPECT_LT(word, bracket) << s.what << " \"" << c.text << "\"";
        EXPECT_LT(bracket, number) << s.what << " \"" << c.text << "\"";
      }
    }
  }
}

}  // namespace
