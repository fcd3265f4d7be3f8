/*
 * Checks that a sound font profile picks the class of a new node by the parent it is added under.
 */
#include "audio/appsoundfontprofiler.h"

#include <gtest/gtest.h>

TEST(SoundFontProfile, NodesUnderPresetsAndCombosTakeTheirClasses) {
  TSoundFontProfile p;
  EXPECT_EQ(p.Name, "sfp");
  TXMLNode* presets = p.ADDNEWNODE("presets");
  TXMLNode* combos = p.ADDNEWNODE("combos");
  EXPECT_NE(dynamic_cast<TPreset*>(presets->ADDNEWNODE("piano")), nullptr);
  EXPECT_NE(dynamic_cast<TCombo*>(combos->ADDNEWNODE("duo")), nullptr);
  TXMLNode* other = p.ADDNEWNODE("other")->ADDNEWNODE("x");
  EXPECT_EQ(dynamic_cast<TPreset*>(other), nullptr);
  EXPECT_EQ(dynamic_cast<TCombo*>(other), nullptr);
  // The typed lists stay empty: adding nodes to the tree does not fill them.
  EXPECT_TRUE(p.Presets->Items.empty());
  EXPECT_TRUE(p.SelectedPresets->Items.empty());
  EXPECT_TRUE(p.Combos->Items.empty());
}
