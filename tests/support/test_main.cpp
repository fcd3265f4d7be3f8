// The main of every test executable: an offscreen application object for the
// tests that need one, then GoogleTest. Every save of a file tree that
// counted no edit checks that the tree was not changed past its edit count
// (a change the program would not save): such a change fails the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/appxmlfile.h"
#include "platform/gui/gui_application.h"
#include "platform/video/video_backend.h"

namespace {

class UnmarkedEdits : public ::testing::Environment {
public:
  void TearDown() override {
    std::string files;
    for (const std::string& file : XMLUNMARKEDEDITS()) files += "\n  " + file;
    EXPECT_TRUE(files.empty()) << "Trees changed without counting the edit, so that a save "
                                  "would have written nothing:"
                               << files;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  XMLCHECKUNMARKEDEDITS = true;
  ::testing::AddGlobalTestEnvironment(new UnmarkedEdits);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::PINVIDEOBACKEND();
  platform::Application().Initialize(argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::Application().Finalize();
  return result;
}
