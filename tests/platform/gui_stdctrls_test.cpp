// The line edit, the spin edit, the push button, the drop-down list's
// change event and owner-drawn items, the radio buttons of one parent, the
// group box and the track bar's ticks and page.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <string>
#include <vector>

#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_spinedit.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/support/image_compare.h"

namespace {

// OnChange follows a change of the text, whoever makes it: once for "abc", not for the same text
// again, then once for each of the two typed letters, which makes 3.
TEST(LineEdit, ChangeFollowsTheProgramAndTheUser) {
  TEdit edit;
  int changes = 0;
  edit.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &edit);
    ++changes;
  };
  edit.SetText("abc");
  EXPECT_EQ(edit.Text(), "abc");
  EXPECT_EQ(changes, 1);
  edit.SetText("abc");
  EXPECT_EQ(changes, 1);
  QTest::keyClicks(edit.Widget(), "de");
  EXPECT_EQ(edit.Text(), "abcde");
  EXPECT_EQ(changes, 3);
  // Text goes in and out as UTF-8, here 5 bytes for 3 characters. The t ends the hex escape before
  // it; a letter from a to f in its place would be read as part of the escape.
  edit.SetText("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(static_cast<QLineEdit*>(edit.Widget())->text(), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(edit.Text(), "\xC3\xA9t\xC3\xA9");
}

TEST(SpinEdit, ValueStaysInRange) {
  TSpinEdit spin;
  std::vector<int32_t> seen;
  // Set before the range, so that the move from 0 to 3 caused by the new minimum is noted as well.
  spin.OnChange = [&](TObject*) { seen.push_back(spin.Value()); };
  spin.SetMinValue(3);
  spin.SetMaxValue(9);
  EXPECT_EQ(spin.Value(), 3);  // 0 was brought into the range
  const struct {
    int32_t set, shown;
  } cases[] = {{6, 6}, {12, 9}, {2, 3}, {-40, 3}, {9, 9}};
  for (const auto& c : cases) {
    spin.SetValue(c.set);
    EXPECT_EQ(spin.Value(), c.shown) << c.set;
  }
  // Only real changes are noted: 3 from the minimum, 6, 12 cut to 9, 2 raised to 3, nothing for
  // -40 because the value is 3 already, then 9.
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 6, 9, 3, 9}));
  // Narrowing the range pulls the present value along, from 9 to 5, and the Down key then steps on
  // from there.
  spin.SetMaxValue(5);
  EXPECT_EQ(spin.Value(), 5);
  QTest::keyClick(spin.Widget(), Qt::Key_Down);
  EXPECT_EQ(spin.Value(), 4);
  EXPECT_EQ(seen.back(), 4);
}

TEST(PushButton, CaptionAndClick) {
  TButton button;
  button.SetCaption("Save");
  EXPECT_EQ(button.Caption(), "Save");
  button.SetBounds(0, 0, 80, 30);
  int clicks = 0;
  button.OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &button);
    ++clicks;
  };
  QTest::mouseClick(button.Widget(), Qt::LeftButton, {}, QPoint(40, 15));
  EXPECT_EQ(clicks, 1);
}

// Unlike the line edit, the list stays silent when the program picks an item. The Down key counts
// as the user's pick and moves from 1 to 2 with one event.
TEST(DropDown, ChangeOnlyForTheUsersPick) {
  TComboBox combo;
  for (const char* t : {"a", "b", "c"}) combo.AddItem(t);
  int changes = 0;
  combo.OnChange = [&](TObject*) { ++changes; };
  combo.SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  QTest::keyClick(combo.Widget(), Qt::Key_Down);
  EXPECT_EQ(combo.ItemIndex(), 2);
  EXPECT_EQ(changes, 1);
}

// Each item painted as a bar as wide as its index says, the selection's
// colour kept as ground.
void drawBars(TComboBox* control, int32_t index, TCanvas& canvas, const TRect& rect,
              TOwnerDrawState state, std::vector<std::pair<int32_t, TOwnerDrawState>>& calls) {
  // The call is noted with its state so that the test can check which item was asked for, and for
  // which part of the control.
  calls.emplace_back(index, state);
  canvas.Brush.Color = state & odComboBoxEdit ? 0x0000C0 : 0x808000;
  // The bar starts at 2 and ends at 10 + 20 * index, so item 0 is 8 wide and item 2 is 48 wide,
  // with 4 pixels kept free above and below.
  canvas.FillRect(TRect{rect.Left + 2, rect.Top + 4, rect.Left + 10 + 20 * index, rect.Bottom - 4});
}

TEST(DropDown, OwnerDrawnFixedItems) {
  TComboBox combo;
  for (const char* t : {"a", "b", "c"}) combo.AddItem(t);
  std::vector<std::pair<int32_t, TOwnerDrawState>> calls;
  combo.OnDrawItem = [&](TComboBox* c, int32_t index, TCanvas& canvas, const TRect& rect,
                         TOwnerDrawState state) {
    EXPECT_EQ(c, &combo);
    // The handler gets its rectangle with the origin at 0, 0, wherever the control itself stands.
    EXPECT_EQ(rect.Left, 0);
    EXPECT_EQ(rect.Top, 0);
    drawBars(c, index, canvas, rect, state, calls);
  };
  combo.SetBounds(5, 5, 120, 23);
  EXPECT_EQ(combo.Height(), 23);
  combo.SetStyle(csOwnerDrawFixed);
  combo.SetItemHeight(25);
  // In this style the item height rules the box: 25 plus 6 gives 31. A height given later through
  // SetBounds is passed over, while the position is still taken.
  EXPECT_EQ(combo.Height(), 31);
  combo.SetBounds(5, 40, 120, 23);
  EXPECT_EQ(combo.Height(), 31);
  EXPECT_EQ(combo.Top(), 40);

  auto* view = static_cast<QComboBox*>(combo.Widget())->view();
  // A row of the open list has the bare item height, without the 6 added to the box.
  EXPECT_EQ(view->sizeHintForRow(0), 25);

  combo.SetItemIndex(2);
  const QImage closed = combo.Widget()->grab().toImage();
  // calls.back() is undefined on an empty vector, so the test has to stop here if nothing was
  // drawn.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().first, 2);
  EXPECT_TRUE(calls.back().second & odComboBoxEdit);
  EXPECT_TRUE(cvntest::MatchesGolden(closed, "tests/platform/golden/combo_ownerdrawn.png",
                                     {40, 0.05}));

  // Back to the plain style: the box keeps the height it is given again.
  combo.SetStyle(csDropDownList);
  combo.SetBounds(5, 40, 120, 23);
  EXPECT_EQ(combo.Height(), 23);
  // OnDrawItem is still set. With the earlier calls cleared, an empty list after the grab shows
  // that the plain style does not ask it.
  calls.clear();
  combo.Widget()->grab();
  EXPECT_TRUE(calls.empty());
}

TEST(RadioButton, OneOfAParentIsChecked) {
  TGroupBox box;
  box.SetCaption("Mode");
  EXPECT_EQ(box.Caption(), "Mode");
  box.SetBounds(0, 0, 200, 100);
  // Declared after the box that owns them, so they are destroyed first; an owner frees what it
  // still owns, and these two lie on the stack.
  TRadioButton a(&box), b(&box);
  a.SetParent(&box);
  b.SetParent(&box);
  a.SetBounds(10, 20, 150, 24);
  b.SetBounds(10, 50, 150, 24);
  EXPECT_EQ(a.Widget()->parentWidget(), box.Widget());
  a.SetCaption("Concert");
  EXPECT_EQ(a.Caption(), "Concert");
  std::vector<std::string> seen;
  // Notes the name and the state as it reads inside the event, so that both the order and the new
  // value can be checked.
  a.OnChange = [&](TObject*) { seen.push_back(std::string("a") + (a.Checked() ? "+" : "-")); };
  b.OnChange = [&](TObject*) { seen.push_back(std::string("b") + (b.Checked() ? "+" : "-")); };
  int clicks = 0;
  b.OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &b);
    // The button is already checked by the time the click handler runs.
    EXPECT_TRUE(b.Checked());
    ++clicks;
  };
  a.SetChecked(true);
  EXPECT_TRUE(a.Checked());
  EXPECT_FALSE(b.Checked());
  // The program's change is no click.
  b.SetChecked(true);
  EXPECT_FALSE(a.Checked());
  EXPECT_EQ(clicks, 0);
  // Unchecking the checked button from the program is allowed and does not bring the other one
  // back, so none is checked.
  b.SetChecked(false);
  EXPECT_FALSE(a.Checked());
  EXPECT_FALSE(b.Checked());
  a.SetChecked(true);
  // Drops what the program's own changes noted, leaving only the mouse click's events.
  seen.clear();
  QTest::mouseClick(b.Widget(), Qt::LeftButton, {}, QPoint(8, 12));
  EXPECT_TRUE(b.Checked());
  EXPECT_FALSE(a.Checked());
  EXPECT_EQ(clicks, 1);
  // The old button is unchecked before the new one reports itself checked.
  EXPECT_EQ(seen, (std::vector<std::string>{"a-", "b+"}));
  // Click from the program checks the button and unchecks its neighbour, as the mouse does.
  a.Click();
  EXPECT_TRUE(a.Checked());
  EXPECT_FALSE(b.Checked());
}

TEST(TrackBar, TicksAndPage) {
  TTrackBar bar;
  bar.SetRange(-50, 50);
  bar.SetFrequency(10);
  bar.SetPageSize(1);
  EXPECT_EQ(bar.Frequency(), 10);
  EXPECT_EQ(bar.PageSize(), 1);
  int changes = 0;
  bar.OnChange = [&](TObject*) { ++changes; };
  // 70 is cut to the maximum of 50, which counts as one change.
  bar.SetPosition(70);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_EQ(changes, 1);
  bar.SetBounds(0, 0, 200, 30);
  // Page Down goes towards the minimum by one page, and with a page of 1 that is from 50 to 49.
  QTest::keyClick(bar.Widget(), Qt::Key_PageDown);
  EXPECT_EQ(bar.Position(), 49);
}

}  // namespace
