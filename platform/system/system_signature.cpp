/*
 * Computes file digests and checks Ed25519 signatures with OpenSSL's EVP interface.
 * VerifyEd25519() first decodes the key and the signature from text and stops at the first
 * malformed one; OpenSSL then sees only inputs of the right length. OpenSSL objects and the file
 * are held by unique_ptr with the deleters below, so each early return releases them.
 */
#include "platform/system/system_signature.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd length fails at once, which also keeps text[i + 1] in range. After a bad digit bytes
// holds what was decoded before it, so use it only on true.
bool decodeHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexDigit(text[i]);
    const int lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strict base64 of exactly 64 bytes: 88 characters ending in "==".
bool decodeSignature(const std::string& text, std::vector<unsigned char>& bytes) {
  size_t from = 0, to = text.size();
  while (from < to && isBlank(text[from])) ++from;
  while (to > from && isBlank(text[to - 1])) --to;
  const std::string body = text.substr(from, to - from);
  // Base64 turns 3 bytes into 4 characters: 63 bytes take 84, and the last byte takes two more and
  // "==", 88 in all.
  if (body.size() != 88 || body.compare(86, 2, "==") != 0) return false;
  unsigned char out[66];
  const int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(body.data()),
                                static_cast<int>(body.size()));
  if (n != 66) return false;  // the padding counts as two zero bytes
  // Drops the two bytes that stand for the padding.
  bytes.assign(out, out + 64);
  return true;
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
// unique_ptr does not call its deleter for nullptr, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// Reads 64 KB at a time, so memory use does not grow with the file. An empty file still gives a
// digest, that of no bytes; an empty string means failure.
std::string Sha256HexOfFile(const std::string& path) {
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::string();
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::string();
  std::vector<unsigned char> buffer(1 << 16);
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return std::string();
  }
  // fread returns 0 both at the end and on an error. Without this test a read that broke off would
  // give the digest of only part of the file.
  if (std::ferror(file.get())) return std::string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::string();
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: 0xA7 gives "a7". The 32 bytes make 64 characters.
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

bool VerifyEd25519(const std::string& publicKeyHex, const std::string& message,
                   const std::string& signatureBase64) {
  std::vector<unsigned char> key, signature;
  // 64 digits give the 32 bytes of an Ed25519 public key.
  if (publicKeyHex.size() != 64 || !decodeHex(publicKeyHex, key)) return false;
  if (!decodeSignature(signatureBase64, signature)) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument must be null: Ed25519 does its own hashing and takes the whole message in
  // one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  // Only 1 means valid; a mismatch gives 0 and an error may give a negative number, which would
  // count as true in a plain test.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace platform
