// The text editor (keys offered before its own handling, change reporting,
// focus refused, its text readable while it is off), the list view (rows
// with handles, selection events, fixed column widths with the last one
// stretched), the tree view and the menus' colours.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QImage>
#include <QStyle>

#include "platform/editor/editor_text.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_qtcolor.h"
#include "platform/gui/gui_spinedit.h"
#include "platform/gui/gui_stdctrls.h"

namespace {

TEST(TextEditor, KeysReachTheHandlerFirst) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  TTextEditor editor(&form);
  editor.SetParent(&form);
  editor.SetBounds(0, 0, 300, 200);
  form.Show();
  std::vector<std::pair<uint16_t, TShiftState>> seen;
  editor.OnKeyDown = [&](TObject* sender, uint16_t key, TShiftState shift, bool& handled) {
    EXPECT_EQ(sender, &editor);
    seen.emplace_back(key, shift);
    handled = (shift & ssCtrl) != 0;
  };
  editor.SetText("one\ntwo");
  EXPECT_FALSE(editor.Modified());
  QTest::keyClick(editor.Widget(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor.Widget(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(editor.Widget(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  // Taken keys did nothing in the editor.
  EXPECT_EQ(editor.Text(), "one\ntwo");
  EXPECT_FALSE(editor.Modified());
  QTest::keyClicks(editor.Widget(), "X");
  EXPECT_EQ(editor.Text(), "Xone\ntwo");
  EXPECT_TRUE(editor.Modified());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(uint16_t(VK_END), TShiftState(ssCtrl)));
  EXPECT_EQ(seen[1], std::make_pair(uint16_t(VK_RETURN), TShiftState(ssCtrl)));
  EXPECT_EQ(seen[2], std::make_pair(uint16_t(VK_HOME), TShiftState(ssCtrl | ssShift)));
  EXPECT_EQ(seen[3], std::make_pair(uint16_t('X'), TShiftState(0)));
  // An untaken key keeps its effect: Enter breaks the line.
  QTest::keyClick(editor.Widget(), Qt::Key_Return);
  EXPECT_EQ(editor.Text(), "X\none\ntwo");
}

TEST(TextEditor, ChangeReportingAndModified) {
  TTextEditor editor;
  int changes = 0;
  editor.OnChange = [&](TObject*) { ++changes; };
  editor.SetText("a");
  EXPECT_EQ(changes, 1);
  editor.SuspendChange();
  editor.SuspendChange();
  editor.SetText("\xC3\xA9t\xC3\xA9");
  editor.ResumeChange();
  QTest::keyClicks(editor.Widget(), "b");
  EXPECT_EQ(changes, 1);
  editor.ResumeChange();
  QTest::keyClicks(editor.Widget(), "c");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(editor.Modified());
  editor.SetModified(false);
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.Text(), "bc\xC3\xA9t\xC3\xA9");
}

TEST(TextEditor, FocusRefusedWhenDisabledOrHidden) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  TTextEditor editor(&form);
  editor.SetParent(&form);
  form.Show();
  editor.SetEnabled(false);
  EXPECT_FALSE(editor.TrySetFocus());
  EXPECT_FALSE(editor.Widget()->isEnabled());
  editor.SetEnabled(true);
  EXPECT_TRUE(editor.TrySetFocus());
  editor.SetVisible(false);
  EXPECT_FALSE(editor.TrySetFocus());
}

double contrast(QRgb a, QRgb b) { return platform::ContrastRatio(QColor(a), QColor(b)); }

// Switched off, the editor's text stays readable (AA, 4.5 : 1) on its
// ground, in the toolkit's own colours, in black on white and in white on a
// dark ground, and is dimmer than while it is on.
TEST(TextEditor, TextReadsWhileItIsOff) {
  for (const auto& [ground, ink] : {std::pair<TColor, TColor>{clDefault, clDefault},
                                    {0xFFFFFF, 0x000000},
                                    {0x303030, 0xFFFFFF}}) {
    SCOPED_TRACE(ground == clDefault  ? "its own colours"
                 : ground == 0xFFFFFF ? "black on white"
                                      : "white on a dark ground");
    TForm form;
    form.SetBounds(0, 0, 300, 100);
    TTextEditor editor(&form);
    editor.SetParent(&form);
    editor.SetBounds(0, 0, 300, 100);
    if (ground != clDefault) editor.SetColor(ground);
    if (ink != clDefault) editor.Font().SetColor(ink);
    editor.SetText("Help here");
    form.Show();
    // The colour of the text: what stands out most from the ground.
    const auto strongest = [&] {
      const QImage img = editor.Widget()->grab().toImage();
      const QRgb g = img.pixel(img.width() - 20, img.height() - 10) | 0xFF000000u;
      double best = 1;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 150; ++x)
          best = std::max(best, contrast(img.pixel(x, y) | 0xFF000000u, g));
      return best;
    };
    const double on = strongest();
    editor.SetEnabled(false);
    const double off = strongest();
    EXPECT_GE(off, 4.5);
    EXPECT_LT(off, on) << "the text looks the same on and off";
  }
}

TEST(ListView, RowsHoldHandlesAndReportSelection) {
  TListView lv;
  lv.SetColumns({"Name", "Tuning"});
  lv.SetBounds(0, 0, 200, 100);
  EXPECT_EQ(lv.ColumnCaption(1), "Tuning");
  EXPECT_EQ(lv.AddItem({"Guitar", "E2 A2"}, 77), 0);
  EXPECT_EQ(lv.AddItem({"Bass"}, 78), 1);
  std::vector<std::pair<int32_t, bool>> events;
  lv.OnSelectItem = [&](TObject*, int32_t index, bool selected) { events.emplace_back(index, selected); };
  EXPECT_EQ(lv.ItemIndex(), -1);
  lv.SetItemIndex(1);
  lv.SetItemIndex(0);
  lv.SetItemIndex(5);
  EXPECT_EQ(lv.ItemIndex(), -1);
  EXPECT_EQ(events, (std::vector<std::pair<int32_t, bool>>{{1, true}, {1, false}, {0, true}, {0, false}}));
  EXPECT_EQ(lv.ItemHandle(1), 78u);
  EXPECT_EQ(lv.ItemHandle(2), 0u);
  EXPECT_EQ(lv.Cell(0, 1), "E2 A2");
  EXPECT_EQ(lv.Cell(1, 1), "");
  // The name column takes 40 % of the width.
  EXPECT_EQ(static_cast<QTreeWidget*>(lv.Widget())->columnWidth(0), 80);
  lv.Clear();
  EXPECT_EQ(lv.Count(), 0);
  EXPECT_EQ(lv.ItemIndex(), -1);
}

TEST(ListView, ADoubleClickOnARowIsReported) {
  TListView lv;
  lv.SetColumns({"Name"});
  lv.SetBounds(0, 0, 200, 100);
  lv.AddItem({"Guitar"}, 77);
  int clicks = 0;
  lv.OnDblClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &lv);
    ++clicks;
  };
  auto* tree = static_cast<QTreeWidget*>(lv.Widget());
  Q_EMIT tree->itemDoubleClicked(tree->topLevelItem(0), 0);
  EXPECT_EQ(clicks, 1);
}

TEST(ListView, MakeVisibleScrollsTheRowIn) {
  TForm form;
  form.SetBounds(0, 0, 200, 80);
  TListView lv(&form);
  lv.SetParent(&form);
  lv.SetBounds(0, 0, 200, 80);
  lv.SetColumns({"Name", "Tuning"});
  for (int i = 0; i < 50; ++i) lv.AddItem({"row " + std::to_string(i)}, uint64_t(i));
  form.Show();
  EXPECT_FALSE(lv.IsVisible(45));
  lv.MakeVisible(45);
  EXPECT_TRUE(lv.IsVisible(45));
}

TEST(ListView, FixedColumnWidthsWithTheLastStretched) {
  TForm form;
  form.SetBounds(0, 0, 1000, 300);
  TListView lv(&form);
  lv.SetParent(&form);
  lv.SetBounds(0, 0, 1000, 300);
  lv.SetColumns({"Trainer", "Time", "Title"});
  lv.SetColumnWidths({100, 80, 593});
  form.Show();
  auto* tree = static_cast<QTreeWidget*>(lv.Widget());
  EXPECT_EQ(lv.ColumnWidth(0), 100);
  EXPECT_EQ(lv.ColumnWidth(1), 80);
  EXPECT_EQ(lv.ColumnWidth(2), tree->viewport()->width() - 180);
  EXPECT_EQ(lv.ColumnWidth(3), 0);
  // Narrower: the last column keeps its own width, the list scrolls.
  lv.SetBounds(0, 0, 700, 300);
  platform::Application().ProcessMessages();
  EXPECT_EQ(lv.ColumnWidth(0), 100);
  EXPECT_EQ(lv.ColumnWidth(1), 80);
  EXPECT_EQ(lv.ColumnWidth(2), 593);
  // Wider again: stretched again.
  lv.SetBounds(0, 0, 1200, 300);
  platform::Application().ProcessMessages();
  EXPECT_EQ(lv.ColumnWidth(2), tree->viewport()->width() - 180);
}

TEST(TreeView, NodesAndCaptions) {
  TTreeView tv;
  tv.BeginUpdate();
  TTreeNode* a = tv.Add(nullptr, "a");
  TTreeNode* b = tv.Add(a, "b \xC3\xA9");
  tv.Add(b, "c");
  tv.Add(nullptr, "d");
  tv.EndUpdate();
  EXPECT_EQ(tv.Count(), 4);
  EXPECT_EQ(tv.TopCount(), 2);
  EXPECT_EQ(TTreeView::ChildCount(a), 1);
  EXPECT_EQ(TTreeView::Caption(TTreeView::Child(a, 0)), "b \xC3\xA9");
  EXPECT_EQ(TTreeView::Caption(TTreeView::Child(a, 3)), "");
  EXPECT_EQ(tv.Selected(), nullptr);
  tv.Clear();
  EXPECT_EQ(tv.Count(), 0);
  EXPECT_EQ(tv.TopCount(), 0);
}

// Controls freed while a style sheet is in force are forgotten by it: the
// sheet set next (as a theme switch sets one) styles only live widgets.
// The freed memory is handed out again at once and overwritten, as the
// program's next allocations would do.
TEST(StyleSheet, FreedControlsAreForgottenByTheNextSheet) {
  platform::SetScrollBarColors(0xE6E6E6, 0x767676);
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  form.Show();
  for (int round = 0; round < 4; ++round) {
    std::vector<TControl*> controls = {new TListView(&form), new TButton(&form), new TRadioButton(&form),
                                       new TEdit(&form), new TSpinEdit(&form), new TTextEditor(&form)};
    for (size_t i = 0; i < controls.size(); ++i) {
      controls[i]->SetParent(&form);
      controls[i]->SetBounds(0, int32_t(i) * 40, 200, 36);
      controls[i]->SetVisible(true);
    }
    QTest::qWait(20);  // shown and styled by the sheet
    for (TControl* c : controls) delete c;
    std::vector<std::unique_ptr<char[]>> reused;
    for (size_t size = 16; size <= 96; size += 8)
      for (int i = 0; i < 8; ++i) {
        reused.emplace_back(new char[size]);
        std::memset(reused.back().get(), 0xAB, size);
      }
    if (round % 2 == 0)
      platform::SetScrollBarColors(0x505050, 0xB4B4B4);
    else
      platform::SetScrollBarColors(0xE6E6E6, 0x767676);
    EXPECT_TRUE(form.Widget()->isVisible()) << "round " << round;
  }
}

// The menus' colours reach the menus open now and those opened later;
// reset, both show the toolkit's own colours again.
TEST(MenuColors, OpenAndLaterMenusTakeThemAndLoseThemAgain) {
  QMenu open;
  open.addAction("Quit");
  const QPalette own = open.palette();
  platform::SetMenuColors(0x404040, 0xFFFFFF, 0xFF0000, 0xFFFFFF, 0xABABAB);
  QMenu later;
  later.addAction("Quit")->setEnabled(false);
  QTest::qWait(10);  // the toolkit hands the colours on with its events
  for (QMenu* m : {&open, &later}) {
    EXPECT_EQ(m->palette().color(QPalette::Window), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(m->palette().color(QPalette::Text), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(m->palette().color(QPalette::Highlight), QColor(0x00, 0x00, 0xFF));
    EXPECT_EQ(m->palette().color(QPalette::Disabled, QPalette::Text), QColor(0xAB, 0xAB, 0xAB));
  }
  platform::ResetMenuColors();
  QMenu after;
  QTest::qWait(10);
  for (QMenu* m : {&open, &later, &after}) {
    EXPECT_EQ(m->palette().color(QPalette::Window), own.color(QPalette::Window));
    EXPECT_EQ(m->palette().color(QPalette::Text), own.color(QPalette::Text));
    EXPECT_EQ(m->palette().color(QPalette::Highlight), own.color(QPalette::Highlight));
  }
}

}  // namespace

// A selected row reads on the window, focused or not: its text stands out
// from its background (a row selected by the program, the list never
// clicked, is the usual case).
TEST(ListView, ASelectedRowIsReadableWithoutTheFocus) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(0, 170, 100, 25);
  auto* list = new TListView(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 300, 160);
  list->SetColumns({"Title"});
  list->AddItem({"WWWWWWWWWWWWWWWWWWWW"}, 0);
  list->AddItem({"Other"}, 0);
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  edit->SetFocus();
  list->SetItemIndex(0);
  QCoreApplication::processEvents();
  for (bool focused : {false, true}) {
    if (focused) list->SetFocus();
    QCoreApplication::processEvents();
    auto* tree = static_cast<QTreeWidget*>(list->Widget());
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    const QImage img = tree->viewport()->grab(row).toImage();
    // The darkest and the lightest pixels of the row.
    int lo = 255, hi = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const int l = qGray(img.pixel(x, y));
        lo = std::min(lo, l);
        hi = std::max(hi, l);
      }
    EXPECT_GT(hi - lo, 100) << (focused ? "focused" : "without the focus");
    // The selection shows: the row is not the list's plain background.
    const QColor back = tree->palette().color(QPalette::Base);
    EXPECT_NE(img.pixelColor(img.width() - 3, img.height() / 2).rgb(), back.rgb())
        << (focused ? "focused" : "without the focus");
  }
}

// The height of the dark ink of a picture's first column's caption: the
// rows that hold a pixel darker than mid-grey left of x.
int InkHeight(const QImage& img, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int i = 0; i < x && i < img.width(); ++i)
      if (qGray(img.pixel(i, y)) < 96) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

// The captions take the cells' size: after each larger text size the
// captions are painted in the list's font, larger each time, and the
// header is as tall as that font needs; a theme switch (the sheets set
// again) keeps them so.
TEST(ListView, TheCaptionsGrowWithTheirCells) {
  TForm form;
  form.SetBounds(0, 0, 600, 300);
  TListView lv(&form);
  lv.SetParent(&form);
  lv.SetBounds(0, 0, 600, 300);
  lv.SetColumns({"Name", "Tuning"});
  lv.SetColumnWidths({40});
  lv.AddItem({"Guitar (classical)", "E2 A2 D3 G3 B3 E4"}, 1);
  form.Show();
  auto* tree = static_cast<QTreeWidget*>(lv.Widget());
  QHeaderView* header = tree->header();
  int before = 0, inkBefore = 0;
  for (int size : {10, 13, 16}) {
    lv.SetFontSize(size);
    QCoreApplication::processEvents();
    for (const bool switched : {false, true}) {
      if (switched) {
        platform::SetScrollBarColors(0x505050 + size, 0xB4B4B4);
        QCoreApplication::processEvents();
      }
      const std::string what = std::to_string(size) + " pt" + (switched ? ", switched" : "");
      EXPECT_EQ(header->viewport()->font(), tree->font()) << what;
      const int height = header->height();
      EXPECT_GE(height, QFontMetrics(tree->font()).height()) << what;
      const int ink = InkHeight(header->viewport()->grab().toImage(), lv.ColumnWidth(0));
      if (!switched) {
        EXPECT_GT(height, before) << what;
        EXPECT_GT(ink, inkBefore) << what;
        before = height;
        inkBefore = ink;
      } else {
        EXPECT_EQ(height, before) << what;
        EXPECT_EQ(ink, inkBefore) << what;
      }
      // The first column still shows its caption whole.
      EXPECT_GE(lv.ColumnWidth(0), QFontMetrics(tree->font()).horizontalAdvance("Name") + 14) << what;
    }
  }
}

// A column given a width is as wide as its widest cell and its caption,
// as rows come (one by one or in an update) and go, and in the list's font
// of the moment; a cell wider than its column takes the lines it needs,
// also in a row added after the list was sized.
TEST(ListView, ColumnsAndRowsFollowTheirCellsAndTheFont) {
  TForm form;
  form.SetBounds(0, 0, 600, 400);
  TListView lv(&form);
  lv.SetParent(&form);
  lv.SetBounds(0, 0, 600, 400);
  lv.SetColumns({"A", "Text"});
  lv.SetColumnWidths({20});
  form.Show();
  auto* tree = static_cast<QTreeWidget*>(lv.Widget());
  const auto widest = [&](const std::vector<QString>& texts) {
    int w = tree->header()->fontMetrics().horizontalAdvance("A");
    for (const QString& t : texts) w = std::max(w, tree->fontMetrics().horizontalAdvance(t));
    return w + 14;
  };
  const auto rowHeight = [&](int row) { return tree->visualItemRect(tree->topLevelItem(row)).height(); };
  EXPECT_EQ(lv.ColumnContentWidth(0), widest({}));
  lv.AddItem({"ab", "x"}, 1);
  lv.AddItem({"abcdef", "x"}, 2);
  EXPECT_EQ(lv.ColumnWidth(0), widest({"ab", "abcdef"}));
  lv.BeginUpdate();
  EXPECT_EQ(lv.AddItem({"abcdefghijkl", "x"}, 3), 2);
  EXPECT_EQ(lv.AddItem({"ab", "x"}, 4), 3);
  EXPECT_EQ(lv.Count(), 4);
  EXPECT_EQ(lv.Cell(2, 0), "abcdefghijkl");
  EXPECT_EQ(lv.ItemHandle(3), 4u);
  lv.EndUpdate();
  EXPECT_EQ(lv.ColumnWidth(0), widest({"ab", "abcdef", "abcdefghijkl"}));
  // A larger font: every cell measured again.
  lv.SetFontSize(18);
  EXPECT_EQ(lv.ColumnWidth(0), widest({"ab", "abcdef", "abcdefghijkl"}));
  // Emptied: the caption alone; then a row, with an update begun and
  // emptied again before its end.
  lv.Clear();
  EXPECT_EQ(lv.ColumnContentWidth(0), widest({}));
  lv.BeginUpdate();
  lv.AddItem({"abcdefghijklmnopqrstuvwxyz", "x"}, 5);
  lv.Clear();
  lv.AddItem({"abc", "x"}, 6);
  lv.EndUpdate();
  EXPECT_EQ(lv.Count(), 1);
  EXPECT_EQ(lv.ColumnWidth(0), widest({"abc"}));
  // The last column is stretched; a text wider than it goes on in lines,
  // its row as tall as they are with the cell's padding, and taller than a
  // row of one line.
  QCoreApplication::processEvents();
  const int one = rowHeight(0);
  QString words;
  for (int i = 0; i < 60; ++i) words += "word ";
  const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 2;
  const auto inLines = [&] {
    return tree->fontMetrics()
               .boundingRect(QRect(0, 0, tree->columnWidth(1) - margin, 1 << 20), Qt::TextWordWrap, words)
               .height() +
           6;
  };
  lv.AddItem({"abc", words.toStdString()}, 7);
  QCoreApplication::processEvents();
  EXPECT_GT(rowHeight(1), 2 * one);
  EXPECT_EQ(rowHeight(1), inLines());
  EXPECT_EQ(rowHeight(0), one);
  // Narrower and wider again: the row takes more lines, then fewer.
  const int tall = rowHeight(1);
  lv.SetBounds(0, 0, 300, 400);
  QCoreApplication::processEvents();
  EXPECT_GT(rowHeight(1), tall);
  EXPECT_EQ(rowHeight(1), inLines());
  lv.SetBounds(0, 0, 700, 400);
  QCoreApplication::processEvents();
  EXPECT_LT(rowHeight(1), tall);
  EXPECT_EQ(rowHeight(1), inLines());
  EXPECT_EQ(rowHeight(0), one);
}
