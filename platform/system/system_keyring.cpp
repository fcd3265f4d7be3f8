// Kept in a file of its own: the glib headers clash with the toolkit's.
#include "platform/system/system_keyring.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform {

namespace {

// The schema is static so that one object serves every call. Read, Write and Remove must pass
// exactly the attributes named here, "user" and "detail", since together they identify an entry;
// the null name ends the list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "corvalen3.account",
      SECRET_SCHEMA_NONE,
      {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"detail", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Whether a session bus can be reached without starting one: the address
// in the environment, or the user's bus socket in the runtime folder.
bool SessionBusPresent() {
  // A non-empty address is taken as it stands; no connection is tried here. A stale one therefore
  // passes, and the failure comes back as a libsecret error instead.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  const std::string socket = std::string(runtime) + "/bus";
  // A plain file or folder of that name does not count, only a socket.
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Each method asks SessionBusPresent() before its first libsecret call, then makes one synchronous
// call and frees any error it reports.
class TSecretServiceKeyring : public TKeyring {
public:
  TKeyringRead Read(const std::string& user, const std::string& detail,
                    std::string& value) override {
    // Cleared before the first return, so that an earlier value in the caller's string cannot pass
    // for this entry's.
    value.clear();
    if (!SessionBusPresent()) return TKeyringRead::Unavailable;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "user", user.c_str(),
                                                "detail", detail.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      if (secret) secret_password_free(secret);
      return TKeyringRead::Unavailable;
    }
    // No secret and no error is how libsecret reports that nothing matched.
    if (!secret) return TKeyringRead::Missing;
    value = secret;
    // libsecret owns the form of this memory: it must go back through its own function, not
    // through free or g_free.
    secret_password_free(secret);
    return TKeyringRead::Found;
  }

  bool Write(const std::string& user, const std::string& detail,
             const std::string& value) override {
    if (!SessionBusPresent()) return false;
    GError* error = nullptr;
    // The label is what a keyring manager shows to the user; lookups go by the attributes, so
    // changing its wording does not lose entries.
    const std::string label = "Corvalen 3: " + detail + " of " + user;
    const gboolean ok = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error, "user",
        user.c_str(), "detail", detail.c_str(), nullptr);
    if (error) g_error_free(error);
    return ok && !error;
  }

  bool Remove(const std::string& user, const std::string& detail) override {
    if (!SessionBusPresent()) return false;
    GError* error = nullptr;
    // The returned flag is left aside because it is also false when nothing matched, which counts
    // as success here; only an error means failure.
    secret_password_clear_sync(Schema(), nullptr, &error, "user", user.c_str(), "detail",
                               detail.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return false;
    }
    return true;
  }
};

// nullptr selects the desktop's keyring. A test must keep its object alive until it sets another
// or nullptr.
TKeyring* testKeyring = nullptr;

}  // namespace

TKeyring& Keyring() {
  static TSecretServiceKeyring desktop;
  return testKeyring ? *testKeyring : desktop;
}

void SetKeyringForTests(TKeyring* keyring) { testKeyring = keyring; }

}  // namespace platform
