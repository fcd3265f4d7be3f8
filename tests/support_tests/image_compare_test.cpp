/*
 * Checks picture comparison on small filled images, first in memory with and without tolerances,
 * then against a reference file in a temporary folder.
 */
#include "tests/support/image_compare.h"

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

QImage filled(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

TEST(ImageCompare, ExactAndTolerance) {
  const QImage a = filled(4, 4, qRgb(10, 20, 30));
  QImage b = a;
  EXPECT_TRUE(cvntest::SameImage(a, b));
  // One pixel of 16 now differs, by 3 in red: a tolerance of 3 passes, 2 fails, and a permitted
  // share of 1/16 passes without any tolerance.
  b.setPixel(1, 2, qRgb(13, 20, 30));
  EXPECT_FALSE(cvntest::SameImage(a, b));
  EXPECT_TRUE(cvntest::SameImage(a, b, {3, 0.0}));
  EXPECT_FALSE(cvntest::SameImage(a, b, {2, 0.0}));
  EXPECT_TRUE(cvntest::SameImage(a, b, {0, 1.0 / 16}));
  EXPECT_FALSE(cvntest::SameImage(a, filled(4, 5, qRgb(10, 20, 30))));
}

TEST(ImageCompare, RewritesAndReadsReferences) {
  cvntest::TempDir tmp;
  const std::string ref = tmp.Path() + "golden/one.png";
  const QImage a = filled(3, 2, qRgba(200, 100, 50, 128));
  EXPECT_FALSE(cvntest::MatchesGolden(a, ref));  // no reference yet
  setenv("CVN_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(cvntest::MatchesGolden(a, ref));
  // The variable must be gone before the next calls, or they would rewrite the reference instead
  // of comparing with it.
  unsetenv("CVN_UPDATE_GOLDEN");
  EXPECT_TRUE(cvntest::MatchesGolden(a, ref));
  EXPECT_FALSE(cvntest::MatchesGolden(filled(3, 2, qRgb(0, 0, 0)), ref));
}

}  // namespace
