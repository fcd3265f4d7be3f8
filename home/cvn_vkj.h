// CVN_VKJ: the page of the course VKJ, which has no content in this version:
// an empty module page. The tab shows it under the course's title.
#pragma once

#include "shell/cvn_modules.h"

class TCvnVKJ : public TCvnModule {
public:
  explicit TCvnVKJ(TComponent* owner);
  // The base module's.
  void ONCREATE() override;
  // The base page's.
  void ONLANGUAGE() override;
};

// Lets the module factory make the page for the tabs "VKJ".
void REGISTERCVNVKJ();
