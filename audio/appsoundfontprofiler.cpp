/*
 * Chooses the class of each new profile node from its parent's name alone: a direct child of
 * "presets" or "combos" gets the special class, while a deeper node or one without a parent is
 * plain.
 */
#include "audio/appsoundfontprofiler.h"

TSoundFontProfile::TSoundFontProfile()
    : Presets(std::make_unique<TPresetList>()),
      SelectedPresets(std::make_unique<TPresetList>()),
      Combos(std::make_unique<TComboList>()) {
  Name = "sfp";
}

std::unique_ptr<TXMLNode> TSoundFontProfile::CREATENODE(const std::string& name, TXMLNode* parent) {
  std::unique_ptr<TXMLNode> node;
  if (parent && parent->Name == "presets") {
    node = std::make_unique<TPreset>();
  } else if (parent && parent->Name == "combos") {
    node = std::make_unique<TCombo>();
  } else {
    node = std::make_unique<TXMLNode>();
  }
  node->Name = name;
  return node;
}
