/*
 * Builds throwaway X.509 certificates with OpenSSL: a self-signed authority, a server certificate
 * signed by it, and a second self-signed authority with a key of its own. MakeTestTls makes the
 * first authority before the server certificate, which needs that authority's name and key. The
 * OpenSSL objects are freed once the PEM files are written, and the answer names the files only if
 * all four were written.
 */
#include "tests/support/test_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace cvntest {

namespace {

EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// The context tells OpenSSL which certificates "hash" and "keyid" are worked out from.
// X509_add_ext stores a copy, so ext is still ours to free.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// With issuer and issuerKey null the certificate names itself as issuer and is signed with its own
// key. The caller frees the result.
X509* newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
              bool authority, long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity starts an hour ago, so a clock slightly behind still accepts it, and ends in seven
  // days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (authority) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
  }
  addExtension(cert, signer, NID_subject_key_identifier, "hash");
  // "keyid" is taken from the issuer's subject key identifier, so the authority must already carry
  // one.
  if (issuer) addExtension(cert, signer, NID_authority_key_identifier, "keyid");
  // Signing comes last because the signature covers all the fields above; a later change would
  // invalidate it.
  X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

bool writeCert(X509* cert, const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = PEM_write_X509(f, cert) == 1;
  // fclose runs first so that the file is closed even after a failed write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

bool writeKey(EVP_PKEY* key, const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TTestTls MakeTestTls(const std::string& folder) {
  TTestTls tls;
  EVP_PKEY* caKey = newKey();
  EVP_PKEY* serverKey = newKey();
  EVP_PKEY* otherKey = newKey();
  X509* ca = newCert(caKey, "Test authority", nullptr, nullptr, true, 1);
  X509* server = newCert(serverKey, "127.0.0.1", ca, caKey, false, 2);
  X509* other = newCert(otherKey, "Other authority", nullptr, nullptr, true, 3);
  const bool ok = writeCert(ca, folder + "ca.pem") && writeCert(server, folder + "server.pem") &&
                  writeKey(serverKey, folder + "server.key") &&
                  writeCert(other, folder + "other_ca.pem");
  X509_free(ca);
  X509_free(server);
  X509_free(other);
  EVP_PKEY_free(caKey);
  EVP_PKEY_free(serverKey);
  EVP_PKEY_free(otherKey);
  if (ok) {
    tls.CaFile = folder + "ca.pem";
    tls.CertFile = folder + "server.pem";
    tls.KeyFile = folder + "server.key";
    tls.OtherCaFile = folder + "other_ca.pem";
  }
  return tls;
}

}  // namespace cvntest
