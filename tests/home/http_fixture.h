// A loopback web API server, trusted by the HTTP layer, for one test; the
// debug log goes into the test's folder. No other address is contacted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/shell/shell_log.h"
#include "tests/support/q7_server.h"
#include "tests/support/temp_dir.h"

namespace hometest {

// Starts a loopback web API server with its certificates in tlsFolder and
// makes the HTTP layer trust it; no proxy is ever asked. Null when it did
// not start.
std::unique_ptr<cvntest::TQ7Server> StartLoopbackServer(const std::string& tlsFolder);

class HttpTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A path of the server's origin.
  std::string Url(const std::string& path) const { return server->Origin() + path; }

public:
  cvntest::TempDir tmp;
  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<cvntest::TQ7Server> server;
};

}  // namespace hometest
