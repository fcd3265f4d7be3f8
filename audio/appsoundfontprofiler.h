// AppSoundFontProfiler: the sound-font profile, a data file rooted at "sfp"
// whose nodes under "presets" are TPreset and under "combos" TCombo. It
// holds two preset lists and a combination list, made empty; nothing fills
// them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/appxmlfile.h"

class TBassSynth2;

class TPreset : public TXMLNode {};
class TCombo : public TXMLNode {};

class TPresetList : public TObject {
public:
  std::vector<TPreset*> Items;  // not owned
};
class TComboList : public TObject {
public:
  std::vector<TCombo*> Items;  // not owned
};

class TSoundFontProfile : public TXmlDataFile {
public:
  TSoundFontProfile();
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;

  TBassSynth2* Synth = nullptr;
  std::unique_ptr<TPresetList> Presets;
  std::unique_ptr<TPresetList> SelectedPresets;
  std::unique_ptr<TComboList> Combos;
};
