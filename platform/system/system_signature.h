// Checking what the program downloads: the SHA-256 of a file and Ed25519
// signatures against a public key given as 64 hexadecimal digits.
//
// Nothing here throws; failures are results. Any thread.
#pragma once

#include <string>

namespace platform {

// The SHA-256 of the file's bytes in lower-case hexadecimal; empty when the
// file cannot be read.
std::string Sha256HexOfFile(const std::string& path);

// Whether signatureBase64 (white space around it ignored) decodes to exactly
// 64 bytes that are a valid Ed25519 signature of message under the key. A
// key that is not 64 hexadecimal digits verifies nothing.
bool VerifyEd25519(const std::string& publicKeyHex, const std::string& message,
                   const std::string& signatureBase64);

}  // namespace platform
