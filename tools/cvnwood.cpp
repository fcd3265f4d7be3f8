// cvnwood: makes the wood tiles of the fretboard view.
//
//   cvnwood OUTDIR
//       writes OUTDIR/NAME.jpg for each of the eleven woods: 512 x 128,
//       JPEG quality 85, the grain drawn from a seed fixed by the name and
//       seamless from the right edge to the left one, so that the board can
//       repeat the tile along its length.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_imagewrite.h"

namespace {

constexpr int32_t kWidth = 512, kHeight = 128;
constexpr double kTwoPi = 6.283185307179586;

struct Wood {
  const char* Name;
  std::array<int, 3> Light, Dark;  // the wood between and in its late rings
  double Rings;      // grain lines across the tile's height
  double Waviness;   // how far the lines wander, in rows
  double Streaks;    // share of dark streaks (0 none)
  double Figure;     // strength of the flames across the grain (0 none)
};

constexpr std::array<Wood, 11> kWoods = {{
    {"maple01", {236, 214, 172}, {214, 184, 134}, 9, 3.0, 0.0, 0.0},
    {"maple02", {232, 206, 160}, {206, 172, 120}, 8, 3.5, 0.0, 0.35},
    {"beech01", {226, 190, 150}, {200, 158, 118}, 11, 2.5, 0.0, 0.0},
    {"rosewood01", {112, 58, 38}, {66, 30, 20}, 14, 5.0, 0.30, 0.0},
    {"wood03", {120, 82, 52}, {82, 52, 32}, 12, 4.0, 0.12, 0.0},
    {"wood05", {104, 70, 48}, {64, 42, 28}, 10, 4.5, 0.18, 0.0},
    {"walnut01", {98, 68, 46}, {58, 38, 26}, 13, 5.5, 0.15, 0.0},
    {"cherry01", {150, 80, 52}, {112, 54, 34}, 10, 3.5, 0.08, 0.0},
    {"wood04", {130, 92, 60}, {92, 62, 40}, 15, 3.0, 0.10, 0.0},
    {"wood06", {86, 56, 40}, {52, 34, 24}, 12, 5.0, 0.22, 0.0},
    {"dark01", {40, 30, 26}, {20, 15, 13}, 16, 4.0, 0.25, 0.0},
}};

// FNV-1a of the name: the seed of its grain.
uint32_t seedOf(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

class Random {
public:
  explicit Random(uint32_t seed) : s_(seed ? seed : 1) {}
  double Next() {  // 0 <= value < 1
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return (s_ >> 8) / 16777216.0;
  }

private:
  uint32_t s_;
};

// Smooth noise on a lattice of cells x cells that repeats across the width.
class Noise {
public:
  Noise(Random& random, int32_t cellsX, int32_t cellsY) : cx_(cellsX), cy_(cellsY) {
    values_.resize(static_cast<size_t>(cx_) * (cy_ + 1));
    for (double& v : values_) v = random.Next() * 2 - 1;
  }
  // u across the width in 0..1 (periodic), v down the height in 0..1.
  double At(double u, double v) const {
    const double x = u * cx_, y = std::clamp(v, 0.0, 1.0) * cy_;
    const int32_t x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
    const double fx = smooth(x - x0), fy = smooth(y - y0);
    auto value = [&](int32_t i, int32_t j) {
      i = ((i % cx_) + cx_) % cx_;
      j = std::clamp(j, 0, cy_);
      return values_[static_cast<size_t>(j) * cx_ + i];
    };
    const double a = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * fx;
    const double b = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
  }

private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  int32_t cx_, cy_;
  std::vector<double> values_;
};

uint8_t channel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void paint(const Wood& wood, TBitmap& bitmap) {
  Random random(seedOf(wood.Name));
  const Noise wander(random, 4, 3), fine(random, 64, 32), streaks(random, 8, 24),
      figure(random, 32, 2), pores(random, 128, 64);
  const double phase = random.Next() * kTwoPi;
  bitmap.SetSize(kWidth, kHeight);
  bitmap.BeginUpdate();
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    const double v = (y + 0.5) / kHeight;
    for (int32_t x = 0; x < kWidth; ++x) {
      const double u = (x + 0.5) / kWidth;
      // Grain lines run along the tile; they wander up and down a little.
      const double shift = wood.Waviness * (wander.At(u, v) + 0.3 * fine.At(u, v)) / kHeight;
      const double ring = 0.5 + 0.5 * std::sin((v + shift) * wood.Rings * kTwoPi + phase);
      double t = std::pow(ring, 3.0) * 0.8 + 0.1 * (fine.At(u * 2 - std::floor(u * 2), v) + 1);
      if (wood.Streaks > 0) {
        const double s = streaks.At(u, v + shift);
        if (s > 1 - 2 * wood.Streaks) t = std::min(1.0, t + (s - (1 - 2 * wood.Streaks)) * 2.5);
      }
      if (wood.Figure > 0) {
        // Flames across the grain: bands that lighten and darken along x.
        const double f = std::sin((u + 0.05 * figure.At(u, v)) * 48 * kTwoPi / 2);
        t += wood.Figure * 0.5 * f;
      }
      t += 0.08 * pores.At(u, v);
      t = std::clamp(t, 0.0, 1.0);
      uint8_t* p = row + 4 * x;
      p[0] = 255;
      for (int c = 0; c < 3; ++c)
        p[1 + c] = channel(wood.Light[c] + (wood.Dark[c] - wood.Light[c]) * t);
    }
  }
  bitmap.EndUpdate();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cvnwood OUTDIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  for (const Wood& wood : kWoods) {
    TBitmap bitmap;
    paint(wood, bitmap);
    const std::string bytes = platform::SaveImageBytes(bitmap, "JPG", 85);
    const std::string file = dir + "/" + wood.Name + ".jpg";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (bytes.empty() || !(out << bytes) || !out.flush()) {
      std::fprintf(stderr, "cvnwood: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
