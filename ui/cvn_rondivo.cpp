/*
 * Holds two built-in profiles as byte strings and unpacks them into fixed arrays. The strings are
 * the source: after a change to them or to SampleCount, INITARRAYS has to run again. The two
 * colour profiles differ only in their fifteenth triple.
 */
#include "ui/cvn_rondivo.h"

#include <algorithm>

namespace {

std::string Triples(const std::vector<std::array<uint8_t, 3>>& triples) {
  std::string s;
  for (const auto& t : triples)
    for (uint8_t b : t) s.push_back(static_cast<char>(b));
  return s;
}

// Twelve light greys, two darker ones, the fifteenth triple, two whites.
std::string BuiltInColors(const std::array<uint8_t, 3>& fifteenth) {
  std::vector<std::array<uint8_t, 3>> t(12, {0xF3, 0xF2, 0xF1});
  t.push_back({0xE3, 0xE0, 0xDC});
  t.push_back({0xB4, 0xB4, 0xB4});
  t.push_back(fifteenth);
  t.push_back({0xFF, 0xFF, 0xFF});
  t.push_back({0xFF, 0xFF, 0xFF});
  return Triples(t);
}

std::string BuiltInCoverage() { return std::string(16, '\x01') + std::string(1, '\xFF'); }

// The count is held to 100, which leaves room for the closing 0.0. The built-in 17 bytes give
// sixteen times 1.0, then 0.0 for byte 255, and the closing 0.0 at index 17. A sample without a
// byte counts as byte 0 and gets 1.0.
void FillCoverage(const std::string& bytes, int32_t count, std::array<double, 101>& out) {
  const int32_t n = std::clamp<int32_t>(count, 0, static_cast<int32_t>(out.size()) - 1);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t b = i < static_cast<int32_t>(bytes.size()) ? static_cast<uint8_t>(bytes[i]) : 0;
    out[i] = b == 1 ? 1.0 : 1.0 - b / 255.0;
  }
  out[n] = 0.0;
}

}  // namespace

TRadiusLine::TRadiusLine()
    : ColorProfile1(BuiltInColors({0xF3, 0xF2, 0xF1})),
      CoverageProfile1(BuiltInCoverage()),
      ColorProfile2(BuiltInColors({0x46, 0x46, 0x46})),
      CoverageProfile2(BuiltInCoverage()) {
  INITARRAYS();
}

void TRadiusLine::INITARRAYS() {
  FillCoverage(CoverageProfile1, SampleCount, Coverage1);
  FillCoverage(CoverageProfile2, SampleCount, Coverage2);
  // Both arrays end with a 0 byte after the copied bytes, so they hold one
  // byte less than their length.
  const size_t n = std::min(ColorProfile1.size(), Colors1.size() - 1);
  // The built-in 17 triples make n = 51; a shorter second profile is filled up with zeros.
  for (size_t i = 0; i < n; ++i) {
    Colors1[i] = static_cast<uint8_t>(ColorProfile1[i]);
    Colors2[i] = i < ColorProfile2.size() ? static_cast<uint8_t>(ColorProfile2[i]) : 0;
  }
  Colors1[n] = 0;
  Colors2[n] = 0;
}
