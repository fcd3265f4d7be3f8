// The drills' speed curves: made in curve mode on first opening, stored
// after an edit and restored by a new store reading the same folder.
#include "speedtraining/kxv_drills.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "tests/support/temp_dir.h"

namespace {

class DrillsTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    root = tmp.Sub("history");
    SETUSERHISTORYDIRHOOK([this] { return root; });
  }
  void TearDown() override { SETUSERHISTORYDIRHOOK({}); }
  std::unique_ptr<TKxvDrills> make() {
    std::unique_ptr<TKxvDrills> drills(TAppHistory::CREATE<TKxvDrills>(nullptr, "kxv_drills", "7", 3));
    drills->LOAD(drills->DIR());
    return drills;
  }
  std::string root;
};

TEST_F(DrillsTest, FirstOpeningIsCurveModeOnly) {
  auto drills = make();
  TXMLNode* node = drills->SPEEDCURVENODE(3102);
  EXPECT_EQ(node->Name, "C3102");
  EXPECT_EQ(node->Parent, drills->DRILLSNODE());
  EXPECT_EQ(node->GETATTRIBUTESCS(), "sc=1");
  EXPECT_EQ(node->STemp, "3102");
  EXPECT_EQ(drills->Values->GETSTR("C3102"), "");  // nothing stored until saved
}

TEST_F(DrillsTest, SavedCurveComesBackInANewStore) {
  {
    auto drills = make();
    TXMLNode* node = drills->SPEEDCURVENODE(3102);
    node->SETATTRIBUTE("sc", "0");
    node->SETATTRIBUTE("mm", "85");
    node->SETATTRIBUTE("id", "my curve <1>");
    drills->SPEEDCURVENODE(3103)->SETATTRIBUTE("mm", "99");  // another drill becomes current
    drills->SAVECURVE();
    node = drills->SPEEDCURVENODE(3102);
    EXPECT_EQ(node->GETATTRIBUTE("mm"), "");  // reloaded from the (empty) store
    node->SETATTRIBUTE("sc", "0");
    node->SETATTRIBUTE("mm", "85");
    node->SETATTRIBUTE("id", "my curve <1>");
    drills->SAVECURVE();
    EXPECT_EQ(drills->Values->GETSTR("C3102"), node->GETATTRIBUTESCS());
    EXPECT_NE(drills->Values->GETSTR("C3102").find(','), std::string::npos);
  }
  auto again = make();
  TXMLNode* node = again->SPEEDCURVENODE(3102);
  EXPECT_EQ(node->GETATTRIBUTE("sc"), "0");
  EXPECT_EQ(node->GETATTRIBUTE("mm"), "85");
  EXPECT_EQ(node->GETATTRIBUTE("id"), "my curve <1>");  // escaped and back
  EXPECT_EQ(again->SPEEDCURVENODE(3103)->GETATTRIBUTE("mm"), "99");
}

}  // namespace
