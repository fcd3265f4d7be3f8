// The font-size rules and the walk that carries the user's size into a tree
// of controls; the theme reaching the themed objects.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_fonts.h"
#include "shell/cvn_themed.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/admin_fixture.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

using shelltest::AdminTest;

// A class of its own, so that a class-name rule can be tried without touching the plain panels.
class TFontProbe : public TPanel {
public:
  using TPanel::TPanel;
};

// Answers the font-size query: it sizes itself.
class TSelfSizing : public TPanel {
public:
  using TPanel::TPanel;
  // Returning 1 to code 1123 tells the walk that the control takes care of its own size; value
  // carries the size offered to it. Other codes are answered with 0.
  int64_t LMUSERSENT(int64_t code, int64_t value) override {
    if (code != 1123) return 0;
    asked = value;
    return 1;
  }
  int64_t asked = 0;
};

class TGridProbe : public TCvnDrawGrid {
public:
  using TCvnDrawGrid::TCvnDrawGrid;
  // The base method is not called, so the size is noted but FontSize stays 0.
  void APPLYFONTSIZE(int32_t size) override { sizes.push_back(size); }
  void APPLYTHEME(int32_t mode) override {
    if (order) order->push_back("grid");
    TCvnDrawGrid::APPLYTHEME(mode);
  }
  std::vector<int32_t> sizes;
  std::vector<std::string>* order = nullptr;
};

class TViewProbe : public TCvnHV {
public:
  using TCvnHV::TCvnHV;
  void APPLYFONTSIZE(int32_t size) override {
    if (fail) throw std::runtime_error("view");
    sizes.push_back(size);
  }
  std::vector<int32_t> sizes;
  bool fail = false;
};

class TThemedProbe : public TComponent, public IThemed {
public:
  TThemedProbe(std::vector<std::string>& order, std::string name, bool fail)
      : order_(order), name_(std::move(name)), fail_(fail) {}
  void APPLYTHEME() override {
    // The name is noted before the throw, so a failing object still shows up in the order.
    order_.push_back(name_);
    if (fail_) throw std::runtime_error("themed");
  }

private:
  std::vector<std::string>& order_;
  std::string name_;
  bool fail_;
};

// The user's size of 15 is the base of the expected sizes in these tests. Controls belong to root,
// and rules made through Rule are removed again in TearDown, since the rule table is shared
// between tests.
class FontTest : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    Create("<config><options><font_size>15</font_size></options></config>");
    ASSERT_EQ(CVNADMIN->FONTSIZE(), 15);
  }
  void TearDown() override {
    // The rules go while their controls still live.
    for (TControl* c : registered) {
      // The list does not keep the mode of a rule, so the three modes are tried in turn; removing
      // a rule that does not exist does nothing.
      UNREGISTERFONTSIZE(c, fsmObject);
      UNREGISTERFONTSIZE(c, fsmComponentName);
      UNREGISTERFONTSIZE(c, fsmClassName);
    }
    // Deleting root takes its child controls along, and this happens while the administrator still
    // exists.
    delete rootPtr;
    AdminTest::TearDown();
  }
  void Rule(TControl* c, TFontSizeMode mode, int32_t percent,
            std::function<void(TObject*)> callback = nullptr) {
    REGISTERFONTSIZEPERCENT(c, mode, percent, std::move(callback));
    registered.push_back(c);
  }
  std::vector<TControl*> registered;
  TPanel* rootPtr = new TPanel();
  TPanel& root = *rootPtr;
};

TEST(FontSizeRule, NewFontSize) {
  struct Case {
    int32_t delta, percent, size, expected;
  };
  // Results are cut to whole numbers: 80 % of 13 is 10.4 and gives 10. A delta goes before the
  // percentage, so 2 with 80 % turns 15 into 17. A result of 0 stands for "leave the font alone"
  // and comes from 100 %, 0 % or a negative percentage.
  for (const Case c : {Case{0, 80, 13, 10}, Case{0, 80, 15, 12}, Case{0, 100, 15, 0},
                       Case{0, 0, 15, 0}, Case{2, 80, 15, 17}, Case{0, -5, 15, 0},
                       Case{0, 150, 12, 18}}) {
    TFontSizeProcInfo rule;
    rule.delta = c.delta;
    rule.percent = c.percent;
    EXPECT_EQ(rule.NEWFONTSIZE(c.size), c.expected) << c.delta << " " << c.percent;
  }
}

TEST_F(FontTest, RulesScaleTheSubtree) {
  auto* scaled = new TPanel(&root);
  scaled->SetParent(&root);
  auto* child = new TPanel(&root);
  child->SetParent(scaled);
  child->SetName("c80");
  auto* grandchild = new TPanel(&root);
  grandchild->SetParent(child);
  auto* plain = new TPanel(&root);
  plain->SetParent(&root);
  // Percentages multiply down the tree: 80 % of 15 is 12 for scaled, and 80 % of that is 9.6, cut
  // to 9, for child. The grandchild has no rule and takes over 9.
  Rule(scaled, fsmObject, 80);
  Rule(child, fsmComponentName, 80);
  EXPECT_EQ(APPLYFONTSIZE(&root), 5);
  EXPECT_EQ(root.FontSize(), 15);
  EXPECT_EQ(scaled->FontSize(), 12);
  EXPECT_EQ(child->FontSize(), 9);
  EXPECT_EQ(grandchild->FontSize(), 9);
  EXPECT_EQ(plain->FontSize(), 15);  // the size restored after the subtree
}

TEST_F(FontTest, KeptFontsAndSkippedControls) {
  auto* kept = new TPanel(&root);  // a 100 % rule
  kept->SetParent(&root);
  auto* keptChild = new TPanel(&root);
  keptChild->SetParent(kept);
  auto* edit = new TPanel(&root);
  edit->SetParent(&root);
  // The name alone keeps this panel out of the walk, and its child with it; the panel named
  // "TAtTabs" below is passed over in the same way.
  edit->SetName("edit_noresize");
  auto* editChild = new TPanel(&root);
  editChild->SetParent(edit);
  auto* strip = new TPanel(&root);
  strip->SetParent(&root);
  strip->SetName("TAtTabs");
  auto* self = new TSelfSizing(&root);
  self->SetParent(&root);
  auto* selfChild = new TPanel(&root);
  selfChild->SetParent(self);
  // NEWFONTSIZE gives 0 for 100 %, so the panel keeps its font and the walk does not go down to
  // its child.
  Rule(kept, fsmObject, 100);
  // root, kept and self are visited; the skipped ones are not counted.
  EXPECT_EQ(APPLYFONTSIZE(&root), 3);
  for (TControl* c : std::vector<TControl*>{kept, keptChild, edit, editChild, strip, self, selfChild})
    EXPECT_EQ(c->FontSize(), 0) << c->Name();
  EXPECT_EQ(self->asked, 15);
}

TEST_F(FontTest, GridsAndViewsSizeThemselves) {
  auto* grid = new TGridProbe(&root);
  grid->SetParent(&root);
  auto* failing = new TViewProbe(&root);
  failing->SetParent(&root);
  // The failing view stands before the good one, so the good one gets its size just when the
  // exception is caught inside the walk.
  failing->fail = true;
  auto* view = new TViewProbe(&root);
  view->SetParent(&root);
  // This rule would give 7, but the grid is handed the unscaled 15.
  Rule(grid, fsmObject, 50);  // the grid's own sizing wins
  // Root, the grid and both views are counted, the failing one included.
  EXPECT_EQ(APPLYFONTSIZE(&root), 4);
  EXPECT_EQ(grid->sizes, std::vector<int32_t>{15});
  EXPECT_EQ(grid->FontSize(), 0);
  EXPECT_EQ(view->sizes, std::vector<int32_t>{15});  // the walk went on
  EXPECT_GE(log->Find("ERROR: CvnHv ApplyFontSize"), 0);
}

TEST_F(FontTest, CallbacksRunAfterTheFontAndFailuresAreLogged) {
  auto* a = new TPanel(&root);
  a->SetParent(&root);
  auto* b = new TPanel(&root);
  b->SetParent(&root);
  std::vector<std::string> seen;
  // The callback reads 12, so the new font is already set when it runs. Its exception must not
  // stop the walk: b still gets 120 % of 15, which is 18, and its own callback.
  Rule(a, fsmObject, 80, [&](TObject* sender) {
    seen.push_back(sender == a ? "a " + std::to_string(a->FontSize()) : "?");
    throw std::runtime_error("callback");
  });
  Rule(b, fsmObject, 120, [&](TObject* sender) { seen.push_back(sender == b ? "b" : "?"); });
  EXPECT_EQ(APPLYFONTSIZE(&root), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"a 12", "b"}));
  EXPECT_EQ(b->FontSize(), 18);
  EXPECT_GE(log->Find("ERROR: AFS.Post"), 0);
}

TEST_F(FontTest, RegisteringKeepsOneEntryPerKeyAndReusesFreedSlots) {
  TFontProbe& probe = *new TFontProbe(&root);
  TFontProbe& other = *new TFontProbe(&root);
  TPanel& named = *new TPanel(&root);
  named.SetName("x_named");
  // Gives the index when exactly one entry has the key. No entry gives -1 and two give -3, so a
  // duplicate cannot pass for a slot.
  const auto slotOf = [](const std::string& key) {
    int found = -1, count = 0;
    for (size_t i = 0; i < FONTSIZERULES().size(); ++i)
      if (FONTSIZERULES()[i].key == key) {
        found = static_cast<int>(i);
        ++count;
      }
    return count == 1 ? found : -count - 1;
  };
  Rule(&probe, fsmClassName, 50);
  // The key is the class name, which both probes share, so the second call overwrites the
  // percentage and adds no entry.
  Rule(&other, fsmClassName, 70);  // the same class
  const int slot = slotOf("TFontProbe");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(FONTSIZERULES()[slot].percent, 70);
  const size_t size = FONTSIZERULES().size();
  // Unregistering a key without a rule leaves the table alone.
  UNREGISTERFONTSIZE(&named, fsmComponentName);
  EXPECT_EQ(FONTSIZERULES().size(), size);
  EXPECT_EQ(slotOf("x_named"), -1);
  // Freed, then reused by the next key.
  UNREGISTERFONTSIZE(&probe, fsmClassName);
  // A freed entry stays in the table with an empty key. Indexes of other rules thus do not shift,
  // and the next new key fills the gap without making the table longer.
  EXPECT_TRUE(FONTSIZERULES()[slot].key.empty());
  Rule(&named, fsmComponentName, 90);
  EXPECT_EQ(FONTSIZERULES().size(), size);
  EXPECT_EQ(slotOf("x_named"), slot);
  EXPECT_EQ(FONTSIZERULES()[slot].mode, fsmComponentName);
  // Nothing for a missing control.
  REGISTERFONTSIZEPERCENT(nullptr, fsmObject, 80);
  EXPECT_EQ(FONTSIZERULES().size(), size);
}

TEST_F(FontTest, NothingBeforeTheAdministrator) {
  // Without an administrator there is no user size to apply, so the walk ends before it visits
  // root.
  Destroy();
  EXPECT_EQ(APPLYFONTSIZE(&root), 0);
  EXPECT_EQ(root.FontSize(), 0);
}

// The theme with the controls: the themed objects from the last to the
// first, a failing one skipped.
TEST_F(FontTest, ThemeReachesTheThemedObjectsInReverseOrder) {
  std::vector<TObject*> themed;
  // The list must be in place before the view is created below, because its constructor adds it
  // there.
  THEMEDOBJECTS = &themed;
  std::vector<std::string> order;
  auto* grid = new TGridProbe(&root);
  grid->order = &order;
  THEMEDOBJECTS->push_back(grid);
  TThemedProbe first(order, "first", false);
  THEMEDOBJECTS->push_back(&first);
  auto* view = new TCvnHV(&root);  // joins the list itself
  ASSERT_EQ(THEMEDOBJECTS->back(), view);
  TThemedProbe failing(order, "failing", true);
  THEMEDOBJECTS->push_back(&failing);
  TThemedProbe last(order, "last", false);
  THEMEDOBJECTS->push_back(&last);
  CVNINIT->SETTHEME("dark");
  CVNINIT->APPLYTHEME(true);
  EXPECT_TRUE(CLTHEMEDARK());
  // The view sits between "failing" and "first" but does not write to this list; its new
  // background shows that it was reached. The names after "failing" prove that the exception did
  // not end the loop.
  EXPECT_EQ(order, (std::vector<std::string>{"last", "failing", "first", "grid"}));
  EXPECT_EQ(view->DefBackground(), CLTHEMEBG);
  EXPECT_GE(log->Find("EXCEPTION: ApplyTheme[/EX]"), 0);
  // Without the controls nothing is reached.
  order.clear();
  CVNINIT->SETTHEME("");
  CVNINIT->APPLYTHEME(false);
  EXPECT_TRUE(order.empty());
  delete view;
  // The list is a local vector, so the shared pointer must not outlive this test.
  THEMEDOBJECTS = nullptr;
}

}  // namespace
