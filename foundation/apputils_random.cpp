/*
 * Serves scaled random numbers from one shared Mersenne Twister that can be restarted by a given
 * seed or from the clock.
 */
#include <chrono>
#include <random>

#include "foundation/apputils.h"

namespace {

std::mt19937& generator() {
  static std::mt19937 g;  // the default seed until RANDSEED or RANDOMIZE
  return g;
}

}  // namespace

int32_t RANDOM(int32_t n) {
  if (n < 1) return 0;
  const uint64_t out = generator()();
  // Multiplies and shifts to reach 0..n-1: n = 6 and a draw of 2147483648 give 3.
  return int32_t((out * uint64_t(n)) >> 32);
}

void RANDSEED(uint32_t seed) { generator().seed(seed); }

void RANDOMIZE() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  generator().seed(uint32_t(ticks ^ (ticks >> 32)));
}
