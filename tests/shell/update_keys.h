// A throw-away Ed25519 key pair for the self-update's tests.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace shelltest {

// An Ed25519 key pair: the public key as hex, signatures as base64.
class KeyPair {
public:
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~KeyPair() { EVP_PKEY_free(key_); }
  std::string PublicHex() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &n);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // High four bits first: the byte 0xa5 gives "a" then "5", so 32 bytes become 64 lower-case
    // digits.
    for (unsigned char c : raw) hex += std::string{digits[c >> 4], digits[c & 15]};
    return hex;
  }
  std::string Sign(const std::string& message) const {
    unsigned char signature[64];
    size_t n = sizeof signature;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest type stays null because Ed25519 hashes internally; it also signs the whole
    // message in one call, not piece by piece.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, signature, &n, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(ctx);
    // The 64 signature bytes encode to 88 characters and a closing zero, which fits in 100. The
    // returned length leaves that zero out.
    unsigned char text[100];
    const int length = EVP_EncodeBlock(text, signature, static_cast<int>(n));
    return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length)) + "\n";
  }

private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace shelltest
