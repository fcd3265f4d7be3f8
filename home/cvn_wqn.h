// CVN_WQN: the page of the course WQN, which has no content in this version:
// an empty module page. The tab shows it under the course's title.
#pragma once

#include "shell/cvn_modules.h"

class TCvnWQN : public TCvnModule {
public:
  explicit TCvnWQN(TComponent* owner);
  // The base module's.
  void ONCREATE() override;
  // The base page's.
  void ONLANGUAGE() override;
};

// Lets the module factory make the page for the tabs "WQN".
void REGISTERCVNWQN();
