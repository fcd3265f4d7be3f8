// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace cvntest {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, ending in "/".
  const std::string& Path() const { return path_; }
  // A sub-folder of it (created), ending in "/".
  std::string Sub(const std::string& name) const;
  // Writes a file below the folder (folders created) and answers its path.
  std::string Write(const std::string& relative, const std::string& bytes) const;

private:
  std::string path_;
};

// A fixture with its own temporary folder.
class TempDirTest : public ::testing::Test {
protected:
  TempDir tmp;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

}  // namespace cvntest
