// CVN_RONDIVO: the sampled profile of a radius line: per sample a colour and
// a coverage, in two variants.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/system_object.h"

class TRadiusLine {
public:
  // Takes the built-in profiles and fills the arrays.
  TRadiusLine();

  // Named objects owned by the profile; nothing fills it.
  std::vector<std::pair<std::string, std::unique_ptr<TObject>>> Items;
  int32_t SampleCount = 17;
  // Three colour bytes (red, green, blue) and one coverage byte per sample.
  std::string ColorProfile1, CoverageProfile1, ColorProfile2, CoverageProfile2;
  std::array<double, 101> Coverage1{}, Coverage2{};
  std::array<uint8_t, 301> Colors1{}, Colors2{};

  // Coverage byte 1 gives 1.0, any other b gives 1 - b / 255; the element
  // after the last sample is 0.0. The colour bytes of both profiles are
  // copied as far as the first colour profile reaches, and a 0 byte follows.
  void INITARRAYS();
};
