// The debug log of a shell test: written into the test's folder, read back
// as its lines without the time stamps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"

namespace shelltest {

class TestLog {
public:
  explicit TestLog(const std::string& folder);
  ~TestLog();
  // The lines written so far, each without its "HH:MM:SS:mmm " stamp.
  std::vector<std::string> Lines() const;
  // The whole log file.
  std::string Text() const;
  // Index of the first line equal to text at or after from; -1 when none.
  int Find(const std::string& text, int from = 0) const;

private:
  std::unique_ptr<TComponent> owner_;
  std::string file_;
};

}  // namespace shelltest
