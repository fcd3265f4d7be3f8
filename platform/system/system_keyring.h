// The secure store of the user's account details: the desktop's keyring
// (the Secret Service, through libsecret). Entries are named by a user id
// and a detail name; their values never pass through a file or the log.
//
// Main thread only. A call does not wait for a prompt: without a session
// bus the store answers "unavailable" at once.
#pragma once

#include <memory>
#include <string>

namespace platform {

enum class TKeyringRead { Found, Missing, Unavailable };

class TKeyring {
public:
  virtual ~TKeyring() = default;
  // Found: value holds the entry; Missing: no such entry; Unavailable: the
  // store could not be asked (value empty in both).
  virtual TKeyringRead Read(const std::string& user, const std::string& detail,
                            std::string& value) = 0;
  // Stores (replaces) the entry; false when the store is unavailable.
  virtual bool Write(const std::string& user, const std::string& detail,
                     const std::string& value) = 0;
  // Removes the entry (a missing one is removed already); false when the
  // store is unavailable.
  virtual bool Remove(const std::string& user, const std::string& detail) = 0;
};

// The keyring in use: the desktop's, or the one a test set.
TKeyring& Keyring();
// Replaces the keyring (tests; not owned); nullptr restores the desktop's.
void SetKeyringForTests(TKeyring* keyring);

}  // namespace platform
