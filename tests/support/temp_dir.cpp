/*
 * Makes one uniquely named folder per object and deletes the tree with the object. Paths are built
 * on path_, which ends in "/" so that names can be appended directly. Failures do not throw: path_
 * stays empty when no folder could be made, and ReadBytes answers an empty string.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace cvntest {

TempDir::TempDir() {
  std::error_code ec;
  std::string base = fs::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  std::string templ = base + "/cvn3test-XXXXXX";
  // mkdtemp writes the final name over the six X in templ's own buffer.
  if (char* made = mkdtemp(templ.data())) path_ = std::string(made) + "/";
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Sub(const std::string& name) const {
  std::string p = path_ + name;
  if (!p.empty() && p.back() != '/') p += '/';
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
  const fs::path p = fs::path(path_) / relative;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream closes as the function returns, so the caller can read the file at once.
  return p.string();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace cvntest
