// The home page until the home pages exist: the program's name and version
// and a line saying that the home page is not part of this build.
#pragma once

#include <string>
#include <vector>

#include "shell/cvn_modules.h"

class TCvnHomeStandIn : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  // Makes the page's view.
  void ONCREATE() override;
  // Loads the view.
  void ONLOAD() override;
  void ONLOADHV(std::vector<std::string>& lines) override;
};

// Registers the stand-in for "Home". The program does it before the higher
// folders register their classes, so a real home class replaces it.
void REGISTERHOMESTANDIN();
