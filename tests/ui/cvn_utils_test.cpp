#include "ui/cvn_utils.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// A TColor holds red in its lowest byte, as the parent colour test shows with 0x0000FF. Grey and
// white have three equal bytes and read the same in either order.
constexpr TColor kGrey30 = 0x303030;
constexpr TColor kWhite = 0xFFFFFF;
// A control's own colours before any scheme (none of the scheme colours).
constexpr TColor kOwnColor = 0x123456, kOwnText = 0x654321;

// Sets the background and the font colour, since a scheme may replace just one of them.
void GiveOwnColours(TWinControl* c) {
  c->SetColor(kOwnColor);
  c->Font().SetColor(kOwnText);
}

// An HTML view, a list grid and a page as the scheme sees them.
class ViewStandIn : public TPanel, public ISchemeHtmlView {
public:
  using TPanel::TPanel;
};

// The interface limits the scheme to the background: the font colour and the controls inside stay
// as they were.
class GridStandIn : public TWinControl, public ISchemeColorOnly {
public:
  using TWinControl::TWinControl;
};

// Keeps a snapshot for each notification, so a test can tell what was already themed at that
// moment. Looking at the controls after the scheme has run would not show the order.
class PageStandIn : public TFrame, public ISchemePage {
public:
  using TFrame::TFrame;
  // The first child is read as a TWinControl, so a page under test must hold a windowed control in
  // first place. Without children the entry is clDefault.
  void ONCOLOR(TColorScheme scheme) override {
    calls.push_back(
        {scheme, Color(), Font().Color(), ParentColor(),
         ControlCount() > 0 ? static_cast<TWinControl*>(Controls(0))->Color() : clDefault});
  }
  struct Call {
    TColorScheme scheme;
    TColor color, fontColor;
    bool parentColor;
    TColor firstChildColor;
  };
  std::vector<Call> calls;
};

// A parent, a child and a grandchild, all owned by the parent; the two
// below have their own colours.
struct Tree {
  // The root exists before this body runs because of its member initialiser. It owns both other
  // controls, while the parent links form the chain root, child, grandchild, and the two raw
  // pointers are valid as long as the root lives. The root itself keeps its default colours.
  Tree() {
    child = new TPanel(root.get());
    child->SetParent(root.get());
    grandchild = new TLabel(root.get());
    grandchild->SetParent(child);
    GiveOwnColours(child);
    GiveOwnColours(grandchild);
  }
  std::unique_ptr<TPanel> root = std::make_unique<TPanel>();
  TPanel* child;
  TLabel* grandchild;
};

bool Themed(const TWinControl& c, TColorScheme scheme) {
  const TSchemeColors want = COLORSCHEMECOLORS(scheme);
  return c.Color() == want.Background && c.Font().Color() == want.Text;
}

// Not the opposite of Themed: a control with just one of its two colours replaced fails both
// checks.
bool Untouched(const TWinControl& c) {
  return c.Color() == kOwnColor && c.Font().Color() == kOwnText;
}

// The colours are written out here because Themed takes its expectation from COLORSCHEMECOLORS and
// would follow a changed table. Checking the grandchild shows that the scheme passes through the
// child to the lower levels.
TEST(ColorSchemeTest, CodesAndColoursReachPanelAndLabel) {
  struct Case {
    TColorScheme scheme;
    const char* code;
    TColor background, text;
  } cases[] = {
      {csBlackOnWhite, "bw", 0xFFFFFF, 0x000000}, {csBlackOnGray, "bg", 0x303030, 0x000000},
      {csBlackOnBeige, "be", 0xF5F5DC, 0x000000}, {csWhiteOnBlack, "wb", 0x303030, 0xFFFFFF},
      {csBeigeOnBlack, "eb", 0x303030, 0xF5F5DC}, {csCustom, "cu", 0x303030, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(COLORSCHEMECODE(c.scheme), c.code);
    Tree t;
    APPLYCOLORSCHEME(t.root.get(), c.scheme);
    for (const TWinControl* w :
         {static_cast<TWinControl*>(t.root.get()), static_cast<TWinControl*>(t.grandchild)}) {
      EXPECT_EQ(w->Color(), c.background);
      EXPECT_EQ(w->Font().Color(), c.text);
    }
  }
}

TEST(ColorSchemeTest, ThemedPanelPaintsGreyWithWhiteText) {
  TPanel panel;
  panel.SetBounds(0, 0, 160, 60);
  auto* label = new TLabel(&panel);
  label->SetParent(&panel);
  label->SetBounds(10, 10, 140, 40);
  label->SetCaption("WWWWWWWW");
  APPLYCOLORSCHEME(&panel, csWhiteOnBlack);

  // The format without alpha makes the pixels comparable with opaque colours. The width check
  // ensures that one image pixel is one control unit, since the coordinates below depend on it.
  const QImage img = panel.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(img.width(), 160);
  // The label covers 10 to 150 by 10 to 50, so (2, 2) is bare panel and (12, 12) is label
  // background near its corner.
  EXPECT_EQ(img.pixelColor(2, 2), QColor(0x30, 0x30, 0x30));
  EXPECT_EQ(img.pixelColor(12, 12), QColor(0x30, 0x30, 0x30));
  // Counts pure white pixels inside the label. Smoothed glyph edges are blends and do not count,
  // so the test uses a row of wide letters and asks for a small minimum.
  int white = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 150; ++x)
      if (img.pixelColor(x, y) == QColor(Qt::white)) ++white;
  EXPECT_GT(white, 10);

  // The palette roles behind it.
  const QPalette pal = label->Widget()->palette();
  EXPECT_EQ(pal.color(QPalette::Base), QColor(0x30, 0x30, 0x30));
  EXPECT_EQ(pal.color(QPalette::Text), QColor(Qt::white));
  EXPECT_EQ(pal.color(QPalette::ButtonText), QColor(Qt::white));
}

// Level 1 skips the child but themes what is below it, and level 2 skips the whole branch. 12 acts
// like 1 and 27 like 2.
TEST(ColorSchemeTest, SkipLevelsOfTheChild) {
  // Only the first digit of a level counts.
  struct Case {
    std::vector<int> levels;  // registered in turn for the child
    bool childThemed, grandchildThemed;
  } cases[] = {
      {{1}, false, true},   {{12}, false, true},   {{2}, false, false},
      {{27}, false, false}, {{2, 1}, false, true}, {{2, 0}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels.back());
    Tree t;
    // A later level replaces an earlier one: 2 followed by 1 themes the grandchild again, and 2
    // followed by 0 lifts the exception altogether.
    for (int level : c.levels) IGNORECOLORSCHEME(t.child, level);
    APPLYCOLORSCHEME(t.root.get(), csWhiteOnBlack);
    EXPECT_TRUE(Themed(*t.root, csWhiteOnBlack));
    EXPECT_EQ(Themed(*t.child, csWhiteOnBlack), c.childThemed);
    // Together with the line before, this rules out a child that was recoloured halfway.
    EXPECT_EQ(Untouched(*t.child), !c.childThemed);
    EXPECT_EQ(Themed(*t.grandchild, csWhiteOnBlack), c.grandchildThemed);
    EXPECT_EQ(Untouched(*t.grandchild), !c.grandchildThemed);
  }
}

TEST(ColorSchemeTest, SkipLevelOfTheRoot) {
  Tree t;
  // Tree leaves the root without own colours, and Untouched needs them. Level 2 at the starting
  // control then stops the scheme for the entire tree.
  GiveOwnColours(t.root.get());
  IGNORECOLORSCHEME(t.root.get(), 2);
  APPLYCOLORSCHEME(t.root.get(), csBlackOnGray);
  EXPECT_TRUE(Untouched(*t.root));
  EXPECT_TRUE(Untouched(*t.grandchild));
}

TEST(ColorSchemeTest, ViewGridAndPageEachTheirOwnWay) {
  TPanel root;
  auto* view = new ViewStandIn(&root);
  auto* grid = new GridStandIn(&root);
  auto* page = new PageStandIn(&root);
  std::vector<TPanel*> inner;
  // The inner panels are added in the order of this list, so inner[0] belongs to the view,
  // inner[1] to the grid and inner[2] to the page.
  for (TWinControl* parent : {static_cast<TWinControl*>(view), static_cast<TWinControl*>(grid),
                              static_cast<TWinControl*>(page)}) {
    parent->SetParent(&root);
    GiveOwnColours(parent);
    inner.push_back(new TPanel(&root));
    inner.back()->SetParent(parent);
    GiveOwnColours(inner.back());
  }
  APPLYCOLORSCHEME(&root, csBeigeOnBlack);

  // A view stops the scheme for itself and for everything inside it.
  EXPECT_TRUE(Untouched(*view));
  EXPECT_TRUE(Untouched(*inner[0]));

  EXPECT_EQ(grid->Color(), kGrey30);
  EXPECT_EQ(grid->Font().Color(), kOwnText);
  EXPECT_TRUE(Untouched(*inner[1]));

  // The page is told after its own theming, before its children's.
  ASSERT_EQ(page->calls.size(), 1u);
  const PageStandIn::Call& call = page->calls[0];
  EXPECT_EQ(call.scheme, csBeigeOnBlack);
  EXPECT_EQ(call.color, kGrey30);
  EXPECT_EQ(call.fontColor, COLORSCHEMECOLORS(csBeigeOnBlack).Text);
  EXPECT_FALSE(call.parentColor);
  // The child still had its own colour during the call, although it is themed by the end. A page
  // that sets colours of its children in ONCOLOR will therefore see the scheme go over them.
  EXPECT_EQ(call.firstChildColor, kOwnColor);
  EXPECT_TRUE(Themed(*inner[2], csBeigeOnBlack));
  // A frame keeps letting its parent show through; a panel does not.
  EXPECT_TRUE(page->ParentBackground());
  EXPECT_FALSE(inner[2]->ParentBackground());
  EXPECT_FALSE(inner[2]->ParentColor());
}

// The view itself is switched to double buffering, but the walk does not enter it, so the panel
// inside stays as it was.
TEST(ColorSchemeTest, DoubleBufferStopsInsideAView) {
  Tree t;
  auto* view = new ViewStandIn(t.root.get());
  view->SetParent(t.child);
  auto* inView = new TPanel(t.root.get());
  inView->SetParent(view);
  DOUBLEBUFFER(t.root.get());
  EXPECT_TRUE(t.root->DoubleBuffered());
  EXPECT_TRUE(t.child->DoubleBuffered());
  EXPECT_TRUE(t.grandchild->DoubleBuffered());
  EXPECT_TRUE(view->DoubleBuffered());
  EXPECT_FALSE(inView->DoubleBuffered());
}

// ------------------------------------------------------------ combo boxes

struct ComboTest : ::testing::Test {
  void SetUp() override {
    // "two" and "deux" share the number 2, so a search for the first match and one for the last
    // give different indexes, 1 and 2.
    for (auto [text, data] : {std::pair{"one", 1}, {"two", 2}, {"deux", 2}, {"three", 3}})
      combo.AddItem(text, data);
  }
  TComboBox combo;
};

TEST_F(ComboTest, ByObject) {
  struct Case {
    int value, fallback, index;
  } cases[] = {
      {2, 3, 1},  // the first that carries value
      {9, 2, 2},  // else the last that carries fallback
      {9, 8, 0},  // else item 0
      {3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value * 10 + c.fallback);
    // Clearing the selection first means that the index found can only come from the call under
    // test.
    combo.SetItemIndex(-1);
    SETITEMINDEXBYOBJECT(&combo, c.value, c.fallback);
    EXPECT_EQ(combo.ItemIndex(), c.index);
  }
}

// The comparison respects case, so "Deux" does not find "deux" and the default 3 is taken. A
// default outside the four items, such as 7, leaves nothing selected.
TEST_F(ComboTest, ByText) {
  struct Case {
    const char* text;
    int defaultIndex, index;
  } cases[] = {
      {"deux", 0, 2}, {"Deux", 3, 3}, {"four", 1, 1}, {"", 3, 3}, {"four", 7, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    combo.SetItemIndex(0);
    SETITEMINDEXBYTEXT(&combo, c.text, c.defaultIndex);
    EXPECT_EQ(combo.ItemIndex(), c.index);
  }
}

// The last resort of item 0 does not exist in an empty box, so the index stays -1.
TEST(ComboEmptyTest, ByObjectLeavesNothingSelected) {
  TComboBox combo;
  SETITEMINDEXBYOBJECT(&combo, 1, 2);
  EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(ComboEmptyTest, ItemsCarryObjectHandles) {
  TComboBox combo;
  TPanel panel;
  combo.AddObject("panel", &panel);
  combo.AddObject("none", nullptr);
  // An object stored with an item is found by its handle, used as the number to look for.
  // ItemObject leads back to the same object, and an item stored with nullptr gives nullptr.
  SETITEMINDEXBYOBJECT(&combo, static_cast<int32_t>(panel.Handle()), 0);
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(combo.ItemObject(0), &panel);
  EXPECT_EQ(combo.ItemObject(1), nullptr);
}

// ------------------------------------------------------------ windowed controls

TEST(WinControlTest, ParentColourFollowsUntilOwnColourIsSet) {
  // The colour passes through two levels: the grandchild follows the child, which follows the
  // root.
  Tree t;
  t.root->SetColor(kGrey30);
  t.child->SetParentColor(true);
  t.grandchild->SetParentColor(true);
  EXPECT_EQ(t.grandchild->Color(), kGrey30);
  t.root->SetColor(0x0000FF);
  EXPECT_EQ(t.child->Color(), 0x0000FF);
  EXPECT_EQ(t.grandchild->Color(), 0x0000FF);
  EXPECT_EQ(t.grandchild->Widget()->palette().color(QPalette::Window), QColor(Qt::red));
  // An own colour cuts the child off from the root. The grandchild still follows its direct
  // parent, so it turns white and ignores the root's next change.
  t.child->SetColor(kWhite);
  t.root->SetColor(kGrey30);
  EXPECT_EQ(t.child->Color(), kWhite);
  EXPECT_EQ(t.grandchild->Color(), kWhite);
}

TEST(WinControlTest, ChildrenInOrderAndEitherMayGoFirst) {
  auto parent = std::make_unique<TPanel>();
  // These controls have no owner, so each unique_ptr alone decides when its control goes.
  auto a = std::make_unique<TLabel>();
  auto b = std::make_unique<TComboBox>();
  a->SetParent(parent.get());
  b->SetParent(parent.get());
  ASSERT_EQ(parent->ControlCount(), 2);
  EXPECT_EQ(parent->Controls(0), a.get());
  EXPECT_EQ(b->Widget()->parentWidget(), parent->Widget());
  // A destroyed child takes itself out of the parent's list, and the remaining one moves up to
  // index 0.
  a.reset();
  ASSERT_EQ(parent->ControlCount(), 1);
  EXPECT_EQ(parent->Controls(0), b.get());
  // The parent goes first while b is still alive. Qt deletes child widgets together with their
  // parent, so b's widget has to be detached before that or b would be left with a dead one.
  parent.reset();
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->Widget()->parentWidget(), nullptr);
}

}  // namespace
