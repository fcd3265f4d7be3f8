/*
 * Points the debug log at a file in the given folder and reads that file back from disk for each
 * query. Nothing is cached, so a query also sees lines written since the one before.
 */
#include "tests/shell/shell_log.h"

#include "foundation/appdebug.h"
#include "tests/support/temp_dir.h"

namespace shelltest {

TestLog::TestLog(const std::string& folder)
    : owner_(std::make_unique<TComponent>()), file_(folder + "test_log.txt") {
  INITDEBUG(owner_.get(), file_, folder + "test_watches.txt", nullptr);
}

TestLog::~TestLog() = default;

std::string TestLog::Text() const { return cvntest::ReadBytes(file_); }

std::vector<std::string> TestLog::Lines() const {
  std::vector<std::string> lines;
  const std::string text = Text();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // "HH:MM:SS:mmm " in front.
    lines.push_back(line.size() >= 13 ? line.substr(13) : line);
    // Steps over the two bytes of the line end; after an unterminated last line this passes the
    // size and ends the loop.
    start = end + 2;
  }
  return lines;
}

int TestLog::Find(const std::string& text, int from) const {
  // One snapshot serves the whole search.
  const auto lines = Lines();
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<size_t>(i)] == text) return i;
  return -1;
}

}  // namespace shelltest
