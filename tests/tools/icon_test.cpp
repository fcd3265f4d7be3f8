// The desktop icon made at build time: the scalable icon draws the same
// figure as the logo maker, and the pictures are the logo maker's figure.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_graphics.h"
#include "ui/cvn_logo.h"

namespace {

const std::string kIcons = std::string(CVN_BINARY_DIR) + "/portable/share/icons/hicolor/";

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Covered pixels (alpha over half) of one picture that have no covered
// pixel of the other within one pixel, and pixels covered in both.
struct Overlap {
  int onlyOne = 0;
  int both = 0;
};

template <class A, class B>
Overlap Compare(int size, A alphaA, B alphaB) {
  auto near = [size](auto alpha, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < size && v < size && alpha(u, v) > 127) return true;
      }
    return false;
  };
  Overlap o;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool a = alphaA(x, y) > 127, b = alphaB(x, y) > 127;
      if (a && b)
        ++o.both;
      else if ((a && !near(alphaB, x, y)) || (b && !near(alphaA, x, y)))
        ++o.onlyOne;
    }
  return o;
}

TEST(DesktopIcon, TheScalableIconDrawsTheLogoMakersFigure) {
  const std::string svg = ReadAll(kIcons + "scalable/apps/" CVN_APP_ID ".svg");
  ASSERT_FALSE(svg.empty());
  for (int size : {48, 128, 256}) {
    TLogoMaker maker(nullptr);
    auto logo = maker.MAKEBGRA(3, size, size, -1);
    ASSERT_TRUE(logo);
    TBGRABitmap drawn(size, size);
    ASSERT_TRUE(drawn.DrawSvg(svg, 0, 0, size, size));
    const Overlap o = Compare(
        size, [&](int x, int y) { return logo->GetPixel(x, y).alpha; },
        [&](int x, int y) { return drawn.GetPixel(x, y).alpha; });
    // The figure covers about a third of the square; the two drawings'
    // edges may lie a pixel apart (the bitmap's pixel-centred coordinates),
    // no further.
    EXPECT_GT(o.both, size * size / 4) << size;
    EXPECT_LT(o.onlyOne, o.both / 200 + 1) << size << ": " << o.onlyOne << " of " << o.both;
    // The white face inside the red head is there too.
    const TBGRAPixel face = drawn.GetPixel(size / 2, size * 32 / 100);
    EXPECT_EQ(face, logo->GetPixel(size / 2, size * 32 / 100)) << size;
  }
}

TEST(DesktopIcon, ThePicturesAreTheFigureAtTheirSizes) {
  for (int size : {48, 128, 256}) {
    const std::string side = std::to_string(size);
    TBitmap png;
    ASSERT_TRUE(png.LoadFromFile(kIcons + side + "x" + side + "/apps/" CVN_APP_ID ".png")) << size;
    ASSERT_EQ(png.Width(), size);
    ASSERT_EQ(png.Height(), size);
    TLogoMaker maker(nullptr);
    auto logo = maker.MAKEBGRA(3, size, size, -1);
    TBGRABitmap read(size, size);
    read.PutImage(0, 0, png, false);
    const Overlap o = Compare(
        size, [&](int x, int y) { return logo->GetPixel(x, y).alpha; },
        [&](int x, int y) { return read.GetPixel(x, y).alpha; });
    EXPECT_EQ(o.onlyOne, 0) << size;
    // Transparent round the figure: the corners.
    EXPECT_EQ(read.GetPixel(size - 1, size - 1).alpha, 0) << size;
  }
}

}  // namespace
