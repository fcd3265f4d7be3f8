// The administrator's self-update members and the package checks (see
// cvn_update.h).
#include "shell/cvn_update.h"

#include <map>
#include <mutex>
#include <set>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "data/cvn_vendor.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "platform/system/system_signature.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"

namespace {

const char RECORDNAME[] = "official_version_linux";
constexpr size_t MAXRECORD = 1000;
constexpr double MAXRECORDAGEDAYS = 7.0;

// Guards both replaceable values below, which the synchronisation worker and the main window may
// read while a setter changes them.
std::mutex sourcesMutex;
std::function<std::string()> runningVersionSource;
std::string publicKey = CVN_UPDATE_PUBLIC_KEY;

std::string runningVersion() {
  std::lock_guard<std::mutex> lock(sourcesMutex);
  // The source runs with the mutex held, so it must not call RUNNINGVERSION or one of the setters:
  // the mutex is not recursive and the call would never return.
  return runningVersionSource ? runningVersionSource() : GETVERSIONSTR("");
}

std::string pinnedKey() {
  std::lock_guard<std::mutex> lock(sourcesMutex);
  // Returns a copy, so a check already under way keeps its key when SETUPDATEPUBLICKEY changes it.
  return publicKey;
}

// One log line per distinct reason and record, however often the record is
// read (the worker and the main window's bar ask again and again).
void warnOnce(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(mutex);
  // Bounds the memory the texts take; after the set is emptied, a text already logged can appear
  // once more.
  if (said.size() > 100) said.clear();
  if (said.insert(text).second) _WARNING(text);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A Debian architecture name: a lower-case letter, then lower-case letters,
// digits and "-" ("amd64", "arm64", "all").
bool isArchitecture(const std::string& text) {
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '-')) return false;
  return true;
}

// The version of a file name: from its first digit to its last; a Debian
// package's name (package_version_architecture.deb) gives its version field,
// without the packaging revision after a "-".
std::string versionOfName(const std::string& name) {
  // "cvn_3.2.1-1_amd64.deb" has its underscores at 3 and 11, so the field is "3.2.1-1" and the
  // answer "3.2.1". The plain digit scan below would run on to the 64 of the architecture and give
  // "3.2.1-1_amd64", which PARSEVERSION refuses. A third underscore or an odd architecture falls
  // through to that scan.
  const size_t under = name.find('_');
  const size_t arch = under == std::string::npos ? under : name.find('_', under + 1);
  if (under > 0 && arch != std::string::npos && name.find('_', arch + 1) == std::string::npos &&
      name.size() > arch + 5 && name.compare(name.size() - 4, 4, ".deb") == 0 &&
      isArchitecture(name.substr(arch + 1, name.size() - 4 - arch - 1))) {
    const std::string field = name.substr(under + 1, arch - under - 1);
    return field.substr(0, field.find('-'));
  }
  size_t first = 0;
  while (first < name.size() && !isDigit(name[first])) ++first;
  // This return also bounds the backward loop below: with at least one digit in the name, it stops
  // there at the latest.
  if (first == name.size()) return std::string();
  size_t last = name.size();
  while (!isDigit(name[last - 1])) --last;
  return name.substr(first, last - first);
}

// The installer folder as the system names it, ending in "/".
std::string installerFolder() { return DIRSLASH(FIXPATH(DIRINSTALLER)); }

// LocalFile, when following its links keeps it directly inside the installer
// folder and it is no folder; empty otherwise.
std::string containedLocalFile(const std::string& name) {
  const std::string folder = installerFolder();
  // Without a real folder of its own there is nowhere to put a package, and the root folder is
  // refused as well.
  if (folder.empty() || folder == "/") return std::string();
  const std::string local = folder + name;
  const std::string resolved = platform::FollowLinks(local);
  // A link that leads elsewhere resolves to another folder and fails the comparison, even though
  // its own name lies in the installer folder.
  if (resolved.empty() || DIRSLASH(EXTRACTFILEPATH_W(resolved)) != folder ||
      EXTRACTFILENAME_W(resolved).empty() || DIREXISTS_W(resolved))
    return std::string();
  // The path is returned unresolved because PURGEINSTALLERS compares it with the folder plus an
  // entry's name.
  return local;
}

// A record's attributes besides its time stamp; at most 20, each value at
// most MAXRECORD bytes.
std::map<std::string, std::string> recordAttributes(const TXMLNode* node) {
  std::map<std::string, std::string> list;
  for (int32_t i = 0; i < node->ATTRIBUTECOUNT() && list.size() < 20; ++i) {
    const std::string name = node->ATTRIBUTENAME(i);
    // A server's text, kept in "config.xml": no control characters.
    if (name != "tm") list[name] = READABLETEXT(node->ATTRIBUTEVALUE(i), MAXRECORD);
  }
  return list;
}

std::string signatureMessage(const std::string& version, const std::string& fileName,
                             const std::string& sha256) {
  // Version and file name are signed along with the hash, so a signature made for one release does
  // not verify for the same package under another name or version.
  return "cvn3-update\n" + version + "\n" + fileName + "\n" + sha256 + "\n";
}

}  // namespace

// ------------------------------------------------------------ checks

bool PARSEVERSION(const std::string& text, std::vector<int64_t>& numbers) {
  numbers.clear();
  size_t at = 0;
  while (true) {
    size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    // An empty group fails here, so "", "3." and "3..1" are refused. Nine digits at most keep
    // std::stoll within range, so it cannot throw. On false, numbers may still hold the groups
    // read so far.
    if (end == at || end - at > 9) return false;
    numbers.push_back(std::stoll(text.substr(at, end - at)));
    if (numbers.size() > 4) return false;
    if (end == text.size()) return true;
    if (text[end] != '.') return false;
    at = end + 1;
  }
}

int32_t COMPAREVERSIONS(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  // Groups compare as numbers, so 3.10 is above 3.9, and 3.2 equals 3.2.0 because the missing
  // group counts as 0.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const int64_t x = i < a.size() ? a[i] : 0;
    const int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool ISSAFEUPDATENAME(const std::string& text) {
  // As "/" is not among the accepted characters either, folder + name stays directly below the
  // folder.
  if (text.empty() || text.size() > 100 || text[0] == '.' || text[0] == '-') return false;
  if (text.find("..") != std::string::npos) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool VERIFYUPDATEPACKAGE(const std::string& version, const std::string& fileName,
                         const std::string& packageFile, const std::string& signatureFile) {
  const std::string key = pinnedKey();
  if (key.empty()) return false;
  std::string signature;
  // The size is checked before the file is read, so an oversized signature file is never loaded.
  if (!FILEEXISTS_W(signatureFile) || GETFILESIZE_W(signatureFile) > 1000 ||
      !FILETOSTRINGEX(signatureFile, signature, false, false))
    return false;
  const std::string sha256 = platform::Sha256HexOfFile(packageFile);
  if (sha256.empty()) return false;
  return platform::VerifyEd25519(key, signatureMessage(version, fileName, sha256), signature);
}

void SETRUNNINGVERSIONSOURCE(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(sourcesMutex);
  runningVersionSource = std::move(source);
}

void SETUPDATEPUBLICKEY(const std::string& hex) {
  std::lock_guard<std::mutex> lock(sourcesMutex);
  publicKey = hex == "pinned" ? std::string(CVN_UPDATE_PUBLIC_KEY) : hex;
}

// ------------------------------------------------------------ the record

void TCvnAdmin::UPDATEVERSIONXML(TXMLNode* node) {
  if (!node || !CVNINIT) return;
  // A whole reply can be passed in: the search goes down through the children until it meets a
  // "version_xml" node. It walks a copy of each child list, so a change to the list would not
  // upset the loop.
  if (node->Name != "version_xml") {
    for (TXMLNode* child : std::vector<TXMLNode*>(node->Children())) UPDATEVERSIONXML(child);
    return;
  }
  TXMLNode* offer = node->FINDNODE("linux", false);
  // An empty offer leaves the record kept so far untouched.
  if (!offer || offer->Value.empty()) return;
  TXMLNode* record = OFFICIALVERSIONNODE();
  if (!record) return;
  // The record takes the offer's value and attributes ("size"); its time
  // stamp tells when the value last changed. A record announced again with
  // another size for the same package is taken too.
  const std::map<std::string, std::string> offered = recordAttributes(offer);
  // The offer is put through the same filter as the stored value before they are compared;
  // otherwise a text that the filter alters would look changed in every reply and be saved again
  // each time.
  const std::string value = READABLETEXT(offer->Value, MAXRECORD);
  const bool valueChanged = record->Value != value;
  if (!valueChanged && recordAttributes(record) == offered) return;
  // When only an attribute such as "size" differs, the time stamp stays, so the age limit in
  // PURGEINSTALLERS keeps counting from the last change of the value.
  if (valueChanged) {
    record->SETVALUE(value);
    record->SETDATETIMESTAMP(NOW());
  }
  // Attributes that the new offer lacks are removed, so an old "size" is not held against a new
  // package. The loop runs over a copied map, which makes deleting from the record harmless to it.
  for (const auto& [name, value] : recordAttributes(record))
    if (!offered.count(name)) record->DELETEATTRIBUTE(name);
  for (const auto& [name, value] : offered) record->SETATTRIBUTE(name, value);
  CVNINIT->SAVE("\t");
}

TXMLNode* TCvnAdmin::OFFICIALVERSIONNODE() {
  return CVNINIT ? CVNINIT->FINDNODE(RECORDNAME, true) : nullptr;
}

std::string TCvnAdmin::GETOFFICIALVERSION() {
  TXMLNode* record = CVNINIT ? CVNINIT->FINDNODE(RECORDNAME, false) : nullptr;
  return record ? record->Value : std::string();
}

void TCvnAdmin::NEWVERSIONINFO(std::string& version, std::string& url, std::string& localFile,
                               bool& newer) {
  // The outputs describe one of three states. All empty means there is nothing to offer; a url
  // with version and localFile means the package still has to be fetched; newer without a url
  // means the package lies in place and verifies.
  version.clear();
  url.clear();
  localFile.clear();
  newer = false;
  const std::string value = GETOFFICIALVERSION().substr(0, MAXRECORD);
  // For "3.2.1,cvn_3.2.1_amd64.deb" the head is "3.2.1" and the name is the rest. A second comma
  // would stay in the head, where ISSAFEUPDATENAME refuses it.
  const size_t comma = value.rfind(',');
  if (comma == std::string::npos) return;
  const std::string head = value.substr(0, comma);
  const std::string name = value.substr(comma + 1);
  if (!ISSAFEUPDATENAME(head) || !ISSAFEUPDATENAME(name)) {
    warnOnce("new version: the record \"" + value + "\" names no safe file; not used");
    return;
  }
  // The version that counts is read from the file name; the head serves only as part of the
  // address. A name without a dot is refused, since "setup-3" would otherwise pass as version 3.
  const std::string found = versionOfName(name);
  std::vector<int64_t> offered, running;
  if (name.find('.') == std::string::npos || !PARSEVERSION(found, offered)) {
    warnOnce("new version: no version in the record \"" + value + "\"; not used");
    return;
  }
  // An equal or lower version ends here without a log line, as does a running version that does
  // not parse, so an older package is not offered.
  if (!PARSEVERSION(runningVersion(), running) || COMPAREVERSIONS(offered, running) <= 0) return;
  if (pinnedKey().empty()) {
    warnOnce("new version: the program has no update key; no update is offered");
    return;
  }
  const std::string address =
      CVNSERVICES.ApiDownloadAddress ? CVNSERVICES.ApiDownloadAddress() : std::string();
  // A length of 8 is the bare scheme with no host behind it.
  if (address.compare(0, 8, "https://") != 0 || address.size() == 8) {
    warnOnce("new version: the download address \"" + address + "\" is not https; not used");
    return;
  }
  const std::string local = containedLocalFile(name);
  if (local.empty()) {
    warnOnce("new version: \"" + name + "\" is not a file of the installer folder; not used");
    return;
  }
  version = found;
  localFile = local;
  // A package that is present but does not verify falls through to the url, so FETCHNEWVERSION
  // downloads it again.
  if (FILEEXISTS_W(local) && VERIFYUPDATEPACKAGE(found, name, local, local + ".sig")) {
    newer = true;
    return;
  }
  url = address + value;
}

void TCvnAdmin::PURGEINSTALLERS() {
  std::string version, url, localFile;
  bool newer = false;
  NEWVERSIONINFO(version, url, localFile, newer);
  // A verified package is kept only while its record is at most 7 days old, its size matches a
  // positive "size" and it reaches the minimum. In other cases it goes with the rest of the
  // folder's files, ".part" files included.
  bool keep = newer;
  if (keep) {
    TXMLNode* record = CVNINIT ? CVNINIT->FINDNODE(RECORDNAME, false) : nullptr;
    const int64_t size = GETFILESIZE_W(localFile);
    const int64_t expected = record ? record->GETATTRIBUTEINT("size") : 0;
    keep = record && NOW() - record->GETDATETIMESTAMP() <= MAXRECORDAGEDAYS &&
           (expected <= 0 || size == expected) && size >= CVNUPDATEMINSIZE;
  }
  const std::string folder = installerFolder();
  // The loop below deletes files, so it must not run on an empty path or the root folder.
  if (folder.empty() || folder == "/") return;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
    if (entry.IsFolder) continue;
    const std::string path = folder + entry.Name;
    if (keep && (path == localFile || path == localFile + ".sig")) continue;
    if (!DELETEFILE_W(path)) _WARNING("PurgeInstallers: cannot delete " + path);
  }
}

bool TCvnAdmin::INSTALLNEWVERSION() {
  std::string version, url, localFile;
  bool newer = false;
  NEWVERSIONINFO(version, url, localFile, newer);
  // False means that nothing was offered or the user declined. True means the offer was dealt
  // with, which includes a package that failed its second check.
  if (!newer || !FILEEXISTS_W(localFile)) return false;
  if (MESSAGEDLGEX(_S("Ready to install the latest version:") + " CVN " + version, mtInformation,
                   mbOK | mbCancel, nullptr, mbOK) != mrOk)
    return false;
  // The package may have changed since it was offered.
  if (VERIFYUPDATEPACKAGE(version, EXTRACTFILENAME_W(localFile), localFile, localFile + ".sig")) {
    EXPLOREFOLDER_W(installerFolder(), "", false, false);
    if (TForm* form = platform::Application().MainForm()) platform::PostUserMessage(form, 306, 0);
    return true;
  }
  _ERROR("InstallNewVersion: the package " + localFile + " does not verify");
  if (MESSAGEDLGEX(_S("Sorry, something went wrong and I could not start the installer.") + "\r" +
                       _S("Try again, or click Yes to open the download page of the website now."),
                   mtConfirmation, mbYes | mbNo, nullptr) == mrYes)
    OPENURL(CVN_DOWNLOAD_PAGE);
  return true;
}

// ------------------------------------------------------------ the download

bool FETCHNEWVERSION(const TCvnDownload& download) {
  if (!CVNADMIN || !download) return false;
  std::string version, url, localFile;
  bool newer = false;
  CVNADMIN->NEWVERSIONINFO(version, url, localFile, newer);
  // Without a url there is nothing to download; newer then tells whether a verified package is
  // already in place.
  if (url.empty() || localFile.empty()) return newer;
  const std::string name = EXTRACTFILENAME_W(localFile);
  // NEWVERSIONINFO looks only at the final names, so a transfer under way or cut short is not
  // taken for a package.
  const std::string package = localFile + ".part";
  const std::string signature = localFile + ".sig.part";
  int64_t expected = 0;
  if (TXMLNode* record = CVNINIT ? CVNINIT->FINDNODE(RECORDNAME, false) : nullptr)
    expected = record->GETATTRIBUTEINT("size");
  std::string fault;
  // The first failing step names the fault and skips the rest, with the size checks ahead of the
  // hashing. The signature is renamed before the package, so a package newly put under its final
  // name already has its signature beside it.
  if (!download(url, package))
    fault = "the package did not download";
  else if (!download(url + ".sig", signature))
    fault = "the signature did not download";
  else if (GETFILESIZE_W(package) < CVNUPDATEMINSIZE)
    fault = "the package is too small";
  else if (expected > 0 && GETFILESIZE_W(package) != expected)
    fault = "the package does not have the size of the record";
  else if (!VERIFYUPDATEPACKAGE(version, name, package, signature))
    fault = "the package does not verify";
  else if (!RENAMEFILE_W(signature, localFile + ".sig") || !RENAMEFILE_W(package, localFile))
    fault = "the package cannot be put in place";
  if (fault.empty()) return true;
  DELETEFILE_W(package);
  DELETEFILE_W(signature);
  // The final names go as well: the second rename may have failed after the first succeeded, and a
  // file already there was one that did not verify.
  DELETEFILE_W(localFile);
  DELETEFILE_W(localFile + ".sig");
  _ERROR("FetchNewVersion " + version + ": " + fault);
  return false;
}

std::string RUNNINGVERSION() { return runningVersion(); }
