/*
 * Rewrites page lines in place from the answers of a callback. DORESOLVECALC walks the lines once,
 * tracks the conditional block itself and passes other lines to resolveLine, whose false return
 * makes it empty that line and the ones after it. Lines inside a block are resolved before "</if>"
 * empties them, so their callbacks run, and a cut there takes effect, even when the condition
 * failed.
 */
#include "foundation/apptemplate.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "foundation/appdebug.h"

namespace {

constexpr std::string_view kCalcOpen = "<calc ";
constexpr size_t kNameWindow = 100;

// Resolves the inserts of one line. False when an answer asked to cut the
// rest of the page.
bool resolveLine(std::string& line, const TOnCalc& onCalc) {
  for (int resolved = 0;; ++resolved) {
    const size_t open = line.find(kCalcOpen);
    if (open == std::string::npos) return true;
    const size_t nameStart = open + kCalcOpen.size();
    const size_t window = std::min(kNameWindow, line.size() - nameStart);
    // close counts from nameStart, not from the line's start: "<calc AB>" gives close 2, and the
    // erase below removes 6 + 2 + 1 = 9 characters.
    const size_t close = line.substr(nameStart, window).find('>');
    if (close == std::string::npos) return true;
    if (resolved >= CALCRESOLVELIMIT) {
      _WARNING("Template insert resolved " + std::to_string(CALCRESOLVELIMIT) +
               " times in one line; the rest of the line stays: " + line.substr(open, 120));
      return true;
    }
    const std::string name = line.substr(nameStart, close);
    // The name is copied first because this erase destroys it; open stays valid for the insertion,
    // as the text before it is unchanged.
    line.erase(open, kCalcOpen.size() + close + 1);
    const std::string result = onCalc ? onCalc(name) : std::string();
    if (result.find("<cut_from_here>") != std::string::npos) return false;
    line.insert(open, result);
  }
}

}  // namespace

void DORESOLVECALC(std::vector<std::string>& lines, const TOnCalc& onCalc) {
  const size_t count = lines.size();
  bool blockOpen = false;
  size_t blockStart = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string& line = lines[i];
    if (line.size() > 6 && line.compare(0, 4, "<if ") == 0) {
      blockOpen = false;
      const std::string answer = onCalc ? onCalc(line) : std::string();
      if (answer != "1") {
        blockOpen = true;
        blockStart = i;
      }
      continue;
    }
    if (blockOpen && line == "</if>") {
      for (size_t k = blockStart; k <= i; ++k) lines[k].clear();
      blockOpen = false;
      continue;
    }
    if (!resolveLine(line, onCalc)) {
      for (size_t k = i; k < count; ++k) lines[k].clear();
      return;
    }
  }
}
