// Certificates made at test time: an authority, a server certificate it
// signs (names 127.0.0.1 and localhost) and a second, unrelated authority.
#pragma once

#include <string>

namespace cvntest {

struct TTestTls {
  std::string CaFile;      // the authority the client trusts
  std::string CertFile;    // the server's certificate
  std::string KeyFile;     // the server's key
  std::string OtherCaFile; // an authority that signed nothing of the server's
};

// Writes the PEM files into folder (ending in "/"); empty fields on failure.
TTestTls MakeTestTls(const std::string& folder);

}  // namespace cvntest
