// Compares a rendered picture with a reference PNG under tests/<folder>/golden/.
//
// With CVN_UPDATE_GOLDEN=1 in the environment the reference is (re)written
// from the picture instead and the comparison passes.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <string>

namespace cvntest {

struct ImageTolerance {
  int channel = 0;            // the largest difference allowed in one channel
  double fraction = 0.0;      // the share of pixels that may differ by more
};

// goldenPath is relative to the source tree (e.g. "tests/ui/golden/x.png")
// or absolute.
::testing::AssertionResult MatchesGolden(const QImage& actual, const std::string& goldenPath,
                                         ImageTolerance tolerance = {});

// The comparison itself, for two pictures in memory.
::testing::AssertionResult SameImage(const QImage& actual, const QImage& expected,
                                     ImageTolerance tolerance = {});

}  // namespace cvntest
