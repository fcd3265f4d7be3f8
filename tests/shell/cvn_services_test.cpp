/*
 * Pins the default sound setup and the warning logged for a missing service.
 */
#include "shell/cvn_services.h"

#include <gtest/gtest.h>

#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CvnServices, DefaultSoundSetupIsTheStartUpOne) {
  const TCvnSoundSetup setup;
  EXPECT_EQ(setup.UpdateThreads, 4);
  EXPECT_TRUE(setup.FollowDefaultDevice);
  EXPECT_EQ(setup.UpdatePeriodMs, 10);
  EXPECT_EQ(setup.GlobalStreamVolume, 10000);
  EXPECT_EQ(setup.DeviceBufferMs, 20);
}

TEST(CvnServices, MissingServiceWritesOneWarning) {
  cvntest::TempDir tmp;
  // The log is made before the call so that it receives the warning; Lines() must then hold that
  // one line.
  shelltest::TestLog log(tmp.Path());
  CVNSERVICESMISSING("OpenSound");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "WARNING: no service OpenSound: step skipped");
}

}  // namespace
