// The module's menu tree: finding nodes, going to them and back, the
// "navigation:" commands and the choice of the first node.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "shell/appadmin.h"
#include "shell/appnavigation.h"
#include "foundation/appxmlfile.h"
#include "shell/cvn_services.h"

namespace {

// An administrator without files that records its navigation calls.
class NaviAdmin : public TAppAdmin {
public:
  using TAppAdmin::TAppAdmin;
  // Counted before the base handler runs, so a test can tell a navigation that took place from a
  // call that left the path alone.
  void ONNAVIGATION(TObject* sender) override {
    ++navigations;
    TAppAdmin::ONNAVIGATION(sender);
  }
  void HVPOSITIONTO(const std::string& anchor) override { anchors.push_back(anchor); }
  int navigations = 0;
  std::vector<std::string> anchors;
};

// The tree is home with drills, dup and welcome below it, and drills holds another dup and d1. The
// code "dup" stands at two depths on purpose: the text of the node found shows in which order the
// search went.
class NavigationTest : public ::testing::Test {
protected:
  void SetUp() override {
    CVNSERVICES = {};
    owner = std::make_unique<TComponent>();
    admin = TAppAdmin::CREATE<NaviAdmin>(owner.get());
    admin->CREATENAVIGATION();
    nav = admin->fNavigation;
    TNavigationNode* root = nav->ROOT();
    drills = root->ADDSUBMENU("drills", "drill", "Drills", "*");
    drills->ADDSUBMENU("dup", "", "first", "");
    drills->ADDSUBMENU("d1", "", "One", "");
    root->ADDSUBMENU("dup", "", "second", "");
    root->ADDSUBMENU("welcome", "", "Welcome", "");
  }
  void TearDown() override {
    // The administrator was created with this owner, so it is freed first, while the owner still
    // exists.
    admin->FREE();
    owner.reset();
  }
  std::unique_ptr<TComponent> owner;
  NaviAdmin* admin = nullptr;
  TAppNavigation* nav = nullptr;
  TNavigationNode* drills = nullptr;
};

TEST_F(NavigationTest, TheTreeAndItsNodes) {
  EXPECT_EQ(nav->FStartPage, "welcome");
  TNavigationNode* root = nav->ROOT();
  EXPECT_EQ(root->Name, "menu");
  EXPECT_EQ(root->VAL("code"), "home");
  EXPECT_EQ(root->VAL("icon"), "home");
  EXPECT_EQ(root->VAL("text"), "Home");
  EXPECT_EQ(root->GETSUBCOUNT(), 3);
  EXPECT_EQ(drills->VAL("bar_text"), "Drills");  // "*": the text
  EXPECT_EQ(drills->PARENTMENU(), root);
  EXPECT_EQ(root->PARENTMENU(), nullptr);
  EXPECT_EQ(root->GETSUBS(3), nullptr);
  EXPECT_EQ(root->FINDSUBMENU("dup", nullptr)->VAL("text"), "first");  // depth first
  // The part from "#" on is an anchor and takes no part in the search, so "d1#x" finds d1, the
  // second entry of drills.
  EXPECT_EQ(root->FINDSUBMENU("d1#x", nullptr), drills->GETSUBS(1));
  // The second argument is the answer when no node matches; with nullptr there a miss would give
  // null.
  EXPECT_EQ(root->FINDSUBMENU("none", root), root);
  // A tree read from markup makes menu nodes below "subs".
  auto copy = TXMLNode::CREATE<TNavigationNode>("menu");
  copy->SETSOURCE(root->GETSOURCE());
  ASSERT_NE(copy->FINDSUBMENU("d1", nullptr), nullptr);
  EXPECT_EQ(copy->FINDSUBMENU("d1", nullptr)->PARENTMENU()->VAL("code"), "drills");
  nav->CLEAR();
  EXPECT_EQ(root->GETSUBCOUNT(), 0);
  EXPECT_EQ(root->VAL("code"), "home");
}

TEST_F(NavigationTest, BackAndExitAtHomeChangeNothing) {
  // Setting the path directly does not count as a navigation, which is why the count can still be
  // 0 at the end.
  admin->SETMENUPATH("home");
  EXPECT_TRUE(nav->ISHOME());
  EXPECT_TRUE(admin->ONCMD("navigation:back"));
  EXPECT_TRUE(admin->ONCMD("navigation:exit"));
  EXPECT_EQ(admin->GETMENUPATH(), "home");
  EXPECT_EQ(admin->navigations, 0);
}

TEST_F(NavigationTest, GoWithAnAnchorPositionsEveryTime) {
  // The text after the prefix is split at "#": "drills" becomes the path and "top" is stored as
  // the "pos" attribute of menu_path. Repeating the command navigates and positions again, so both
  // records reach two entries.
  EXPECT_TRUE(admin->ONCMD("navigation:drills#top"));
  EXPECT_EQ(admin->GETMENUPATH(), "drills");
  EXPECT_EQ(admin->DATAOPTIONS()->FINDCHILD("menu_path")->GETATTRIBUTE("pos"), "top");
  EXPECT_TRUE(admin->ONCMD("navigation:drills#top"));
  EXPECT_EQ(admin->anchors, (std::vector<std::string>{"top", "top"}));
  EXPECT_EQ(admin->navigations, 2);
  // Going to the place already shown succeeds without a navigation, so the count stays at 2.
  EXPECT_TRUE(nav->GO("drills"));  // the current path without "#"
  EXPECT_EQ(admin->navigations, 2);
  EXPECT_FALSE(nav->GO("nowhere"));
  EXPECT_EQ(admin->GETMENUPATH(), "drills");
  EXPECT_FALSE(nav->PROCESSCMD("cmd:navigation"));
}

TEST_F(NavigationTest, BackGoesToTheParent) {
  EXPECT_TRUE(nav->GO("d1"));
  EXPECT_TRUE(nav->BACK());
  EXPECT_EQ(admin->GETMENUPATH(), "drills");
  EXPECT_TRUE(nav->BACK());
  EXPECT_TRUE(nav->ISHOME());
  EXPECT_FALSE(nav->BACK());
}

TEST_F(NavigationTest, AStalePathFindsNoNode) {
  // No node has this code, so there is no parent that BACK could go to and it reports false.
  admin->SETMENUPATH("gone");
  EXPECT_EQ(nav->PATHNODE(), nullptr);
  EXPECT_FALSE(nav->ISHOME());
  EXPECT_FALSE(nav->BACK());
}

// The candidates are tried in order: the stored path if it still finds a node, then the start
// page, then home. Several languages with none chosen put the "languages" node, if there is one,
// ahead of these.
TEST_F(NavigationTest, StartChoosesTheFirstNode) {
  ASSERT_EQ(THEAPPSTRINGS, nullptr);  // one language: no choice to make
  admin->SETMENUPATH("d1");
  nav->START("");
  EXPECT_EQ(admin->GETMENUPATH(), "d1");  // the stored path
  admin->SETMENUPATH("gone");
  nav->START("");
  EXPECT_EQ(admin->GETMENUPATH(), "welcome");  // the start page
  admin->SETMENUPATH("gone");
  // A non-empty argument replaces FStartPage even when no node has that code; the choice then
  // falls through to home.
  nav->START("nothing");
  EXPECT_EQ(nav->FStartPage, "nothing");
  EXPECT_EQ(admin->GETMENUPATH(), "home");
  const int before = admin->navigations;
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de,it", 0);
  TXmlFilePtr<TXmlFile> unit(new TXmlFile());  // strings in three languages
  unit->Name = "course";
  for (const char* code : {"eng", "ita", "deu"}) unit->ADDNEWNODE(code);
  ASSERT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
  ASSERT_EQ(_S_LANGUAGE_COUNT(), 3);
  // This path exists and would win with one language, so ending at the start page shows that the
  // open language choice overrides it.
  admin->SETMENUPATH("d1");
  nav->START("welcome");
  // No language chosen yet and no "languages" node: not the stored path but
  // the start page.
  EXPECT_EQ(admin->GETMENUPATH(), "welcome");
  nav->ROOT()->ADDSUBMENU("languages", "", "Languages", "");
  nav->START("");
  EXPECT_EQ(admin->GETMENUPATH(), "languages");
  // One navigation went to welcome and one to languages.
  EXPECT_EQ(admin->navigations, before + 2);
  delete THEAPPSTRINGS;
}

TEST_F(NavigationTest, RefreshRebuildsUnlessClosing) {
  nav->ROOT()->ADDSUBMENU("x", "", "X", "");
  // Besides "x", the entries from SetUp vanish too. Node pointers such as drills must not be used
  // after this call, while nav and its root stay valid.
  admin->ONLANGUAGECHANGE(nullptr);
  EXPECT_EQ(admin->fNavigation, nav);  // the same tree, cleared
  EXPECT_EQ(nav->ROOT()->GETSUBCOUNT(), 0);
}

}  // namespace
