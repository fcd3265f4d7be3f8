// The home page's "About" page: the version, the user, the product's web
// page and support address, and the distributor's block with its logo, its
// links and the switch that shows its name in the window title.
//
// The distributor's title is escaped before it enters the page. Main thread
// only.
#pragma once

#include <string>
#include <vector>

#include "shell/cvn_frames.h"

class TCvnHomeAbout : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;

  void ONCREATE() override;
  void ONDESTROY() override;
  void ONACTIVATE() override;
  void ONLOADHV(std::vector<std::string>& lines) override;
  // "about:distro_in_title" toggles the distributor's name in the window
  // title; anything else goes to the base.
  bool DOCMD(const std::string& command) override;
  using TCvnFrame::DOCMD;
};

// The about page while it exists.
extern TCvnHomeAbout* CVN_ABOUT;
