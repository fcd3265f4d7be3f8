/*
 * Compares pictures pixel by pixel and ties the result to reference PNG files. MatchesGolden
 * resolves the path, then either writes the reference or loads it and hands both pictures to
 * SameImage. When they differ, it also saves the actual picture under the build folder and adds
 * that path to the failure message.
 */
#include "tests/support/image_compare.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace cvntest {

namespace {
bool updateRequested() {
  // Only the exact value "1" requests an update; an unset variable or another value leaves the
  // references alone.
  const char* v = std::getenv("CVN_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}
}  // namespace

::testing::AssertionResult SameImage(const QImage& actual, const QImage& expected,
                                     ImageTolerance tolerance) {
  if (actual.isNull()) return ::testing::AssertionFailure() << "the picture is empty";
  if (expected.isNull()) return ::testing::AssertionFailure() << "the reference is empty";
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "size " << actual.width() << "x" << actual.height() << ", reference "
           << expected.width() << "x" << expected.height();
  // Both sides are brought to one 32-bit format, so the scan lines can be read as QRgb and a mere
  // difference in storage format does not count.
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
  int64_t over = 0;
  int worst = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (pa[x] == pe[x]) continue;
      // The largest channel difference decides, not the sum: differences of 3, 1, 0 and 2 give 3,
      // which passes a channel tolerance of 3.
      const int d = std::max({std::abs(qRed(pa[x]) - qRed(pe[x])),
                              std::abs(qGreen(pa[x]) - qGreen(pe[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pe[x])),
                              std::abs(qAlpha(pa[x]) - qAlpha(pe[x]))});
      // worst also takes in differences within the tolerance, while over and the first position
      // cover just the pixels beyond it.
      worst = std::max(worst, d);
      if (d > tolerance.channel) {
        if (over == 0) {
          firstX = x;
          firstY = y;
        }
        ++over;
      }
    }
  }
  // Both tolerances work together: 5 pixels beyond the channel limit in a 100 x 100 picture are a
  // share of 0.0005, which passes a fraction of 0.001 but fails the default of 0.
  const double share = static_cast<double>(over) / (static_cast<double>(a.width()) * a.height());
  if (over > 0 && share > tolerance.fraction) {
    return ::testing::AssertionFailure()
           << over << " pixels differ by more than " << tolerance.channel << " (worst " << worst
           << ", first at " << firstX << "," << firstY << ")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesGolden(const QImage& actual, const std::string& goldenPath,
                                         ImageTolerance tolerance) {
  const std::string full =
      goldenPath.starts_with("/") ? goldenPath : std::string(CVN_SOURCE_DIR) + "/" + goldenPath;
  if (updateRequested()) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
    // An error from creating the folder is not checked separately, because the save then fails and
    // reports it.
    if (!actual.save(QString::fromStdString(full), "PNG"))
      return ::testing::AssertionFailure() << "could not write " << full;
    return ::testing::AssertionSuccess();
  }
  QImage expected;
  if (!expected.load(QString::fromStdString(full), "PNG"))
    return ::testing::AssertionFailure()
           << "no reference " << full << " (run with CVN_UPDATE_GOLDEN=1 to write it)";
  auto r = SameImage(actual, expected, tolerance);
  if (!r) {
    // Only the file name of the reference is kept, so references with the same name in different
    // folders share one failure picture.
    const std::string failed = std::string(CVN_BINARY_DIR) + "/golden-failures/" +
                               std::filesystem::path(goldenPath).filename().string();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(failed).parent_path(), ec);
    actual.save(QString::fromStdString(failed), "PNG");
    r << " (picture written to " << failed << ")";
  }
  return r;
}

}  // namespace cvntest
