// The home page's "Settings" page: the version and the user, the text size,
// the interface language, the theme and the colour scheme, the audio output
// device and the links to the pages the home menu does not list, in one
// HTML view whose links change them.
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
  // "cmd:BassDevice=", "home:" with a home page's name (instruments,
  // tuning, drills, mailbox); anything else goes to the base (the
  // language's "cmd:language=" and the translator's "cmd:translator" are
  // the shell's).
  bool DOCMD(const std::string& command) override;
  using TCvnFrame::DOCMD;

  // The page's sections.
  std::string MAIN();
  std::string FONTS();
  std::string LANGUAGE();
  std::string DISPLAY();
  std::string AUDIO();
  std::string PAGES();
};

// "<br>User: " and "Unregistered", or the escaped user name and client id
// (the settings and the about page).
std::string HOMEUSERLINES();

// The settings page while it exists.
extern TCvnHomeSettings* CVN_SETTINGS;
