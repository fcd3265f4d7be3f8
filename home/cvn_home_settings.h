// The home page's "Settings" page: the version and the user, the text size
// and the audio output device, in one HTML view whose links change them.
//
// Device names come from the sound layer and are escaped before they enter
// the page. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/cvn_frames.h"

class TCvnHomeSettings : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;

  void ONCREATE() override;
  void ONDESTROY() override;
  void ONACTIVATE() override;
  bool RELOADSYNC() override;
  void ONLOADHV(std::vector<std::string>& lines) override;
  // "maindump", "font.inc"/"font.dec", "cmd:theme=", "cmd:color_scheme=",
  // "cmd:BassDevice="; anything else goes to the base.
  bool DOCMD(const std::string& command) override;
  using TCvnFrame::DOCMD;

  // The page's sections.
  std::string MAIN();
  std::string FONTS();
  std::string AUDIO();
};

// "<br>User: " and "Unregistered", or the escaped user name and client id
// (the settings and the about page).
std::string HOMEUSERLINES();

// The settings page while it exists.
extern TCvnHomeSettings* CVN_SETTINGS;
