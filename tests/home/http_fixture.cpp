/*
 * Runs a loopback web API server for each test and makes the HTTP layer accept its certificate.
 * Teardown puts the certificate setting and the HTTP limits back, so a test may change them
 * freely.
 */
#include "tests/home/http_fixture.h"

#include <cstdlib>

#include "home/apphttp.h"
#include "platform/net/net_request.h"

namespace hometest {

std::unique_ptr<cvntest::TQ7Server> StartLoopbackServer(const std::string& tlsFolder) {
  // Loopback only: no proxy is ever asked.
  setenv("NO_PROXY", "*", 1);
  setenv("no_proxy", "*", 1);
  auto server = std::make_unique<cvntest::TQ7Server>(tlsFolder);
  if (!server->Running()) return nullptr;
  platform::NetSetCaFile(server->Tls().CaFile);
  return server;
}

void HttpTest::SetUp() {
  // The log is created before the server and released after it.
  log = std::make_unique<shelltest::TestLog>(tmp.Sub("logs"));
  server = StartLoopbackServer(tmp.Sub("tls"));
  ASSERT_NE(server, nullptr);
}

void HttpTest::TearDown() {
  server.reset();
  platform::NetSetCaFile("");
  HTTP_TIMEOUT = 60;
  HTTP_STALLTIMEOUT = 30;
  HTTP_MAXREPLY = 32 * 1024 * 1024;
  HTTP_MAXDOWNLOAD = 512ll * 1024 * 1024;
  log.reset();
}

}  // namespace hometest
