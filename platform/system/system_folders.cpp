/*
 * Finds the user's folders and login name from environment variables, with the password database
 * or a fixed place under the home folder behind them, and derives an id for this computer from its
 * machine id. Folder answers go through withSlash() or have a literal ending in "/" appended, so a
 * caller can add a file name directly. An empty string stands for "unknown" throughout. The state
 * shared between threads is the test path of the machine id file, read and written under idLock().
 */
#include "platform/system/system_folders.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// An empty path stays empty: adding the slash would turn "unknown" into the root folder.
std::string withSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

// An unset variable and one set to nothing give the same empty string, so callers test only for
// empty.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The entry's strings lie in buf, so the result holds until the next call on the same thread;
// callers copy what they need at once. An entry that does not fit the 4096 bytes makes getpwuid_r
// fail and gives nullptr, as does a user without an entry.
const passwd* userEntry() {
  static thread_local passwd pw;
  static thread_local char buf[4096];
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) != 0) return nullptr;
  return result;
}

// A file that cannot be opened reads as empty text, which the callers treat like a file without a
// usable entry.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::mutex& idLock() {
  static std::mutex m;
  return m;
}
// Read or change the string only while holding idLock().
std::string& idFileOverride() {
  static std::string s;
  return s;
}

// The program's own 16-byte id, mixed with the machine id so that the
// answer cannot be traced back to it.
constexpr unsigned char AppId[16] = {0x6b, 0x3e, 0x91, 0x0c, 0x52, 0xd4, 0x4f, 0xa7,
                                     0x8e, 0x19, 0xc3, 0x77, 0x20, 0xb5, 0x6a, 0xe8};

// Reads two digits a byte, so "6b" becomes 6 * 16 + 11 = 107. A dash or any other character among
// the digits fails, and out may then be partly written.
bool parseId128(const std::string& text, unsigned char out[16]) {
  int n = 0;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t i = 0;
  for (; i + 1 < text.size() && n < 16; i += 2) {
    const int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[n++] = static_cast<unsigned char>(hi * 16 + lo);
  }
  // Reached with fewer than 16 bytes when the text is empty or too short. After 16 bytes i is 32,
  // the first character behind the digits.
  if (n != 16) return false;
  // Only a line end may follow the 32 digits.
  for (; i < text.size(); ++i)
    if (text[i] != '\n' && text[i] != '\r') return false;
  return true;
}

}  // namespace

std::string HomeFolder() {
  std::string h = env("HOME");
  if (h.empty()) {
    if (const passwd* pw = userEntry(); pw && pw->pw_dir) h = pw->pw_dir;
  }
  return withSlash(h);
}

std::string UserDataFolder() {
  const std::string x = env("XDG_DATA_HOME");
  // A relative path is ignored as if the variable were unset.
  if (!x.empty() && x[0] == '/') return withSlash(x);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + ".local/share/";
}

std::string UserDocumentsFolder() {
  const std::string home = HomeFolder();
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + ".config";
  // Without the file there are no lines to read, and the Documents default at the end applies.
  std::istringstream lines(readFile(withSlash(config) + "user-dirs.dirs"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    size_t b = line.find_first_not_of(" \t");
    // Comment lines and the entries of other folders fail this comparison.
    if (b == std::string::npos || line.compare(b, key.size(), key) != 0) continue;
    std::string v = line.substr(b + key.size());
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // The file holds "$HOME/..." or an absolute path; anything else is ignored.
    if (v.rfind("$HOME", 0) == 0) {
      // Five characters are "$HOME". The slash behind it goes because home already ends in one:
      // with home "/home/u/", "$HOME/Docs" becomes "/home/u/" + "Docs".
      std::string rest = v.substr(5);
      if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
      v = home + rest;
    }
    // An entry that names the home folder itself does not count as a documents folder; the search
    // goes on and may end at the default.
    if (!v.empty() && v[0] == '/' && withSlash(v) != home) return withSlash(v);
  }
  return home.empty() ? std::string() : home + "Documents/";
}

std::string UserName() {
  std::string u = env("USER");
  if (u.empty()) {
    if (const passwd* pw = userEntry(); pw && pw->pw_name) u = pw->pw_name;
  }
  return u;
}

void SetMachineIdFileForTests(const std::string& path) {
  std::lock_guard<std::mutex> g(idLock());
  idFileOverride() = path;
}

std::string MachineAppSpecificId() {
  std::string file;
  {
    // The path is copied so that the lock is not held while files are read.
    std::lock_guard<std::mutex> g(idLock());
    file = idFileOverride();
  }
  unsigned char machine[16];
  bool have = false;
  if (!file.empty()) {
    have = parseId128(readFile(file), machine);
  } else {
    // The second file is tried when the first is absent or does not parse; a success writes all 16
    // bytes, so nothing of a failed attempt remains.
    have = parseId128(readFile("/etc/machine-id"), machine) ||
           parseId128(readFile("/var/lib/dbus/machine-id"), machine);
  }
  if (!have) return std::string();

  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLen = 0;
  // SHA-256 gives 32 bytes, of which the text uses the first 16.
  if (!HMAC(EVP_sha256(), machine, sizeof machine, AppId, sizeof AppId, mac, &macLen) ||
      macLen < 16)
    return std::string();
  // A version 4, variant 1 UUID.
  mac[6] = static_cast<unsigned char>((mac[6] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to binary 10, so 0xF3 becomes 0xB3 and the group
  // starts with 8, 9, A or B.
  mac[8] = static_cast<unsigned char>((mac[8] & 0x3F) | 0x80);
  // 32 digits, 4 dashes and the terminating zero.
  char out[37];
  std::snprintf(out, sizeof out,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", mac[0],
                mac[1], mac[2], mac[3], mac[4], mac[5], mac[6], mac[7], mac[8], mac[9], mac[10],
                mac[11], mac[12], mac[13], mac[14], mac[15]);
  return out;
}

}  // namespace platform
