/*
 * Checks that a temporary folder and its files exist while the object lives, and that the folder
 * is gone after the inner scope.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>

namespace {

TEST(TempDir, MadeAndRemoved) {
  std::string path;
  {
    cvntest::TempDir tmp;
    path = tmp.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    const std::string f = tmp.Write("a/b/c.txt", "xyz");
    EXPECT_EQ(cvntest::ReadBytes(f), "xyz");
    EXPECT_TRUE(std::filesystem::is_directory(tmp.Sub("d")));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
