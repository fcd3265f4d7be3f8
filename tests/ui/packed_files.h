// Packs the files below a test's folder "src/" into a resource pack of its
// own, for the tests that read pictures from the pack.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace cvntest {

// The pack's index file, or an empty text when the packer failed.
inline std::string PackSources(const TempDir& tmp) {
  const std::string out = tmp.Sub("pack");
  const std::string cmd = std::string(CVN_BINARY_DIR) + "/tools/cvnpack --out '" + out + "' '" +
                          tmp.Path() + "src' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? out + "common.dbx" : std::string();
}

}  // namespace cvntest
