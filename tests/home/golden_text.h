// Text goldens of the home tests: a page's document source against
// tests/home/golden/<name>; CVN_UPDATE_GOLDEN rewrites the file instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace hometest {

inline std::string GoldenPath(const std::string& name) {
  return std::string(CVN_SOURCE_DIR) + "/tests/home/golden/" + name;
}

inline void ExpectGoldenText(const std::string& name, const std::string& text) {
  if (std::getenv("CVN_UPDATE_GOLDEN")) {
    std::ofstream(GoldenPath(name), std::ios::binary) << text;
    return;
  }
  std::ifstream in(GoldenPath(name), std::ios::binary);
  ASSERT_TRUE(in) << name;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << name;
}

}  // namespace hometest
