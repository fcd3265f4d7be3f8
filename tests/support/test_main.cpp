// The main of every test executable: an offscreen application object for the
// tests that need one, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/gui_application.h"
#include "platform/video/video_backend.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::PINVIDEOBACKEND();
  platform::Application().Initialize(argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::Application().Finalize();
  return result;
}
