// The instrument tests' view of the debug log: collects the lines written
// while a capture lives, in a temporary folder of its own.
#pragma once

#include <string>

#include "foundation/appdebug.h"
#include "tests/support/temp_dir.h"

namespace cvntest {

class LogCapture {
public:
  LogCapture() : own_(DebugMonitor == nullptr) {
    if (!own_) previous_ = DebugMonitor->LogFile;
    INITDEBUG(nullptr, tmp_.Path() + "log.txt", tmp_.Path() + "watches.txt", nullptr);
  }
  ~LogCapture() {
    if (own_)
      delete DebugMonitor;
    else
      DebugMonitor->LogFile = previous_;
  }
  std::string Text() const { return ReadBytes(tmp_.Path() + "log.txt"); }
  int Count(const std::string& part) const {
    const std::string log = Text();
    int n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  }

private:
  TempDir tmp_;
  bool own_;
  std::string previous_;
};

}  // namespace cvntest
