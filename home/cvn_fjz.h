// CVN_FJZ: the page of the course FJZ, which has no content in this version:
// an empty module page. The tab shows it under the course's title.
#pragma once

#include "shell/cvn_modules.h"

class TCvnFJZ : public TCvnModule {
public:
  explicit TCvnFJZ(TComponent* owner);
  // The base module's.
  void ONCREATE() override;
  // The base page's.
  void ONLANGUAGE() override;
};

// Lets the module factory make the page for the tabs "FJZ".
void REGISTERCVNFJZ();
