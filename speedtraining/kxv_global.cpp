#include "speedtraining/kxv_global.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits from pos on (saturating), moving pos past them.
int32_t readDigits(std::string_view text, size_t& pos) {
  int64_t value = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    if (value < 100000000) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return int32_t(value);
}

}  // namespace

void ANALYZEPROFILE(std::string_view text, int32_t& first, int32_t& second) {
  first = 0;
  second = 0;
  size_t pos = 0;
  while (pos < text.size() && !isDigit(text[pos])) ++pos;
  first = readDigits(text, pos);
  if (pos < text.size()) ++pos;  // exactly one separator
  second = readDigits(text, pos);
}
