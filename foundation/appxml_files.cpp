// Trees in files: the two saves (the text form and the stream form), the
// plain root that remembers its file, TXmlFile with its deferred save,
// TXmlDataFile, TXmlInit and the file listings.
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/appdebug.h"
#include "foundation/appmacutils.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/system/system_files.h"

namespace {

constexpr int64_t kVerifyBlock = 1024;

// True when a node below (or at) node would write payload bytes.
bool writesPayload(const TXMLNode& node) {
  if (ISTRANSIENTNAME(node.Name)) return false;
  if (node.HASWRITABLESUBNODES()) {
    for (const TXMLNode* child : node.Children())
      if (writesPayload(*child)) return true;
    return false;
  }
  return node.Name != "!" && node.Value.empty() && node.HASBINARY();
}

// The nodes whose payload bytes the stream writer writes, in file order.
void collectWritten(TXMLNode& node, std::vector<TXMLNode*>& out) {
  if (ISTRANSIENTNAME(node.Name)) return;
  if (node.HASWRITABLESUBNODES()) {
    for (TXMLNode* child : node.Children()) collectWritten(*child, out);
  } else if (node.Name != "!" && node.Value.empty() && node.HASBINARY()) {
    out.push_back(&node);
  }
}

// The payload nodes of a tree just read, in file order.
void collectRead(TXMLNode& node, std::vector<TXMLNode*>& out) {
  if (node.HASBINARY()) out.push_back(&node);
  for (TXMLNode* child : node.Children()) collectRead(*child, out);
}

// Points the payloads of the saved tree into the file they were just
// written to: the file is read once more to learn where each one lies. A
// tree whose payloads cannot be matched keeps its old sources, which stay
// open and valid.
void repointPayloads(TXMLNode& tree, const std::shared_ptr<TStream>& stream) {
  std::vector<TXMLNode*> written;
  collectWritten(tree, written);
  if (written.empty()) return;
  stream->SetPosition(0);
  auto scratch = TXMLNode::CREATE("x");
  std::string error;
  const bool read = scratch->READ(*stream, &error);
  std::vector<TXMLNode*> found;
  if (read) collectRead(*scratch, found);
  if (!read || found.size() != written.size()) {
    _WARNING("Payloads keep their old source after saving " + tree.Name);
    return;
  }
  for (size_t i = 0; i < written.size(); ++i) {
    TXMLBinaryInfo* to = written[i]->Binary;
    const TXMLBinaryInfo* from = found[i]->Binary;
    const std::string ext = to->Extension;
    const int32_t info = to->Info;
    to->SETPOSITIONINSOURCE(stream, from->Start, from->Size);
    to->Extension = ext;
    to->Info = info;
  }
  tree.SourceStream = stream;
}

// The file holds exactly the bytes of memory, compared block by block.
bool sameBytes(const std::string& file, const std::string& memory) {
  std::unique_ptr<TFileStream> in = TFileStream::Open(file, fmOpenRead);
  if (!in || in->Size() != static_cast<int64_t>(memory.size())) return false;
  char block[kVerifyBlock];
  for (int64_t at = 0; at < static_cast<int64_t>(memory.size()); at += kVerifyBlock) {
    const int64_t n = std::min<int64_t>(kVerifyBlock, static_cast<int64_t>(memory.size()) - at);
    if (in->Read(block, n) != n) return false;
    if (std::memcmp(block, memory.data() + at, static_cast<size_t>(n)) != 0) return false;
  }
  return true;
}

}  // namespace

// ============================================================ TXMLNode: saves

bool TXMLNode::SAVETOFILE2(const std::string& file, const std::string& indent) {
  if (file.empty()) return false;
  // The text form leaves payload bytes out; such a tree could not be read
  // back, so it is written in the stream form.
  if (writesPayload(*this)) return SAVETOFILE(file, 0, false, false);
  return STRINGTOFILE(INDENTEDTEXT2(indent), file);
}

bool TXMLNode::SAVETOFILE(const std::string& file, int32_t format) {
  (void)format;
  return SAVETOFILE(file, 0, false, false);
}

bool TXMLNode::SAVETOFILE(const std::string& file, int32_t indentWidth, bool backup, bool verify) {
  if (file.empty()) return false;
  // The new text goes to a temporary file of this save beside the file; it
  // is readable too: once it has taken the file's place it is the file the
  // payloads point into. Leaving early removes it; the old file stays.
  std::shared_ptr<TwsFileStream> stream = TwsFileStream::Replace(file);
  if (!stream) return false;
  stream->PayloadCount = 0;
  if (!WRITE(*stream, indentWidth)) {
    _ERROR("Writing failed: " + file);
    return false;
  }
  const bool payloads = stream->PayloadCount > 0;

  if (backup && FILEEXISTS_W(file)) {
    const std::string bak = EXTRACTFILEPATH_W(file) + EXTRACTFILENAME_W(file, true) + ".~bak";
    // A copy with the file's mode; the file stays where it is until the new
    // one replaces it.
    if (!platform::CopyFileReplacing(file, bak)) {
      _ERROR("Backup failed: " + bak);
      return false;
    }
  }
  // One step: the old file is whole until the new one takes its name.
  bool renamed = stream->Commit();
  if (!renamed) {
    std::this_thread::yield();
    renamed = stream->Commit();
    std::this_thread::yield();
    PROCESSMESSAGES();
  }
  if (!renamed) {
    _ERROR("Replacing failed: " + file);
    return false;
  }
  CLOSEFILE();
  if (payloads) repointPayloads(*this, stream);

  if (verify) {
    TMemoryStream memory;
    const bool again = WRITE(memory, indentWidth);
    if (!again || !sameBytes(file, memory.Bytes())) {
      _WARNING("Verification failed, saving once more: " + file);
      PROCESSMESSAGES();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The backup made above holds the last good file; a second backup
      // would replace it by the write that failed its check.
      return SAVETOFILE(file, indentWidth, false, false);
    }
  }
  return true;
}

std::unique_ptr<TXMLNode> TXMLNode::CREATEFROMFILE(const std::string& file, bool createIfMissing) {
  (void)createIfMissing;
  auto node = CREATE("file");
  if (FILEEXISTS_W(file))
    node->SETSOURCE(FILETOSTRING(file));
  else if (DIREXISTS_W(EXTRACTFILEPATH_W(file)))
    node->SAVETOFILE2(file, "\t");
  node->SETATTRIBUTE("_filename", file);
  return node;
}

void TXMLNode::SAVE(const std::string& indent) {
  const std::string file = GETATTRIBUTE("_filename");
  if (file.empty() || !FILEEXISTS_W(file)) return;
  DELETEATTRIBUTE("_filename");
  SAVETOFILE2(file, indent);
  SETATTRIBUTE("_filename", file);
}

bool TXMLNode::PARENTSAVEFILE() {
  for (TXMLNode* node = this; node; node = node->Parent == node ? nullptr : node->Parent) {
    if (auto* file = dynamic_cast<TXmlFile*>(node)) {
      if (!file->Parent || !file->Parent->PARENTSAVEFILE()) file->SAVE("\t");
      return true;
    }
    if (!node->Parent && node->HASATTRIBUTE("_filename")) {
      node->SAVE("\t");
      return true;
    }
  }
  return false;
}

// ============================================================ TXmlFile

namespace {

struct UnsavedEntry {
  TXmlFile* File;
  std::thread::id Thread;
};

// A freed tree's content that has not reached its file.
struct KeptEntry {
  std::string File;
  std::string Bytes;
  TSaveTrouble Trouble = stOther;
  uint64_t Serial = 0;  // tells a replaced entry from the one a retry wrote
};
std::vector<KeptEntry>& keptList() {
  static std::vector<KeptEntry> list;
  return list;
}
uint64_t keptSerial = 0;

// The holds of this thread, and the trees whose saves they put off.
thread_local int32_t tSaveHolds = 0;
thread_local std::vector<TXmlFile*> tHeld;

std::vector<std::string>& unmarkedFiles() {
  static std::vector<std::string> files;
  return files;
}

std::mutex& unsavedLock() {
  static std::mutex m;
  return m;
}
std::vector<UnsavedEntry>& unsavedList() {
  static std::vector<UnsavedEntry> list;
  return list;
}
std::function<void(const TSaveReport&)>& saveReportHook() {
  static std::function<void(const TSaveReport&)> hook;
  return hook;
}

void listUnsaved(TXmlFile* file, bool add) {
  std::lock_guard<std::mutex> g(unsavedLock());
  auto& list = unsavedList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [file](const UnsavedEntry& e) { return e.File == file; }),
             list.end());
  if (add) list.push_back({file, std::this_thread::get_id()});
}

// A save of the file succeeded: what the keeper held of it is older.
// Whether it held anything.
bool forgetKept(const std::string& file) {
  std::lock_guard<std::mutex> g(unsavedLock());
  auto& list = keptList();
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&file](const KeptEntry& e) { return e.File == file; }),
             list.end());
  return list.size() != before;
}

void report(const TSaveReport& r) {
  std::function<void(const TSaveReport&)> hook;
  {
    std::lock_guard<std::mutex> g(unsavedLock());
    hook = saveReportHook();
  }
  if (hook) hook(r);
}

}  // namespace


void TXmlFileFree::operator()(TXmlFile* file) const {
  if (file) file->FREE();
}

TXmlFile::~TXmlFile() {
  if (!destroyed_) TXmlFile::DESTROY();
  if (unsaved_) listUnsaved(this, false);
}

std::string TXmlFile::ROOTNAMEFORFILE(const std::string& file) {
  std::string base = EXTRACTFILENAME_W(file, true);
  const size_t blank = base.find(' ');
  if (blank != std::string::npos) base.resize(blank);
  std::string name;
  // A node name: the file-name characters without "-".
  for (char c : base)
    if (ISFILENAMECHAR(c) && c != '-') name += c;
  if (name.empty()) return "file";
  if (name[0] >= '0' && name[0] <= '9') name = "n" + name;
  return name;
}

std::string TXmlFile::FILENAME() { return FileName; }

bool TXmlFile::LOAD(const std::string& file, bool createIfMissing) {
  // A save put off is of the content before this load.
  if (held_) flushHeld();
  FileName = FIXPATH(file);
  LoadFailed = false;
  failedFile_.clear();
  failLogged_ = false;
  bool ok = true;
  // Changes of a freed tree that never reached the file are newer than the
  // file: this tree starts from them. They stay with the keeper until a
  // save of the file succeeds (this tree's, which holds them, or the
  // keeper's own), so that a tree that goes without saving loses nothing.
  std::string kept;
  {
    std::lock_guard<std::mutex> g(unsavedLock());
    for (const KeptEntry& e : keptList())
      if (e.File == FileName) kept = e.Bytes;
  }
  if (!kept.empty()) {
    loading_ = true;
    std::string error;
    const bool read = SETSOURCE(kept, error);
    loading_ = false;
    if (read) {
      _LOG("Not saved yet, taken up from the kept changes: " + FileName);
      savedFile_.clear();  // changed against the file
      return true;
    }
    _ERROR("The kept changes of " + FileName + " do not read, the file is read instead: " + error);
  }
  if (FILEEXISTS_W(FileName)) {
    // Saves raised by the changes of the read wait for the whole tree.
    loading_ = true;
    std::string error;
    ok = LOADFROMFILEW(FileName, &error);
    loading_ = false;
    // A file of blanks and line breaks only holds an empty tree.
    if (!ok && TRIMCR(FILETOSTRING(FileName)).empty()) {
      CLEARDATA(false);
      ok = true;
    }
    if (!ok) {
      LoadFailed = true;
      failedFile_ = FileName;
      failedEdits_ = edits_;
    } else {
      matched(edits_);
    }
  } else if (createIfMissing) {
    SAVE("\t");
  }
  return ok;
}

namespace {

// A node below the file that keeps its markup unread, with it and the
// number its next child would receive.
struct KeptPart {
  TXMLNode* node;
  std::shared_ptr<const std::string> markup;
  int32_t nextUNI;
};

void collectKept(const TXMLNode& node, std::vector<KeptPart>& out) {
  for (TXMLNode* child : node.Children()) {
    if (child->KEPTUNREAD())
      out.push_back({child, child->KEPTMARKUP(), child->NextUNI});
    else
      collectKept(*child, out);
  }
}

}  // namespace

std::string TXmlFile::fingerprintBytes(const std::string& indent) {
  // The parts kept unread are read for the text and kept unread again as
  // they were: the check costs the tree nothing it would not pay anyway.
  std::vector<KeptPart> kept;
  collectKept(*this, kept);
  std::string bytes = FILEBYTES(indent);
  for (KeptPart& part : kept) {
    part.node->KEEPAGAIN(std::move(part.markup));
    part.node->NextUNI = part.nextUNI;
  }
  return bytes;
}

void TXmlFile::matched(uint64_t edits) {
  savedEdits_ = edits;
  savedFile_ = FileName;
  if (XMLCHECKUNMARKEDEDITS) fingerprint_ = SHA1OFTEXT(fingerprintBytes("\t"));
}

std::string TXmlFile::FILEBYTES(const std::string& indent) {
  if (!writesPayload(*this)) return INDENTEDTEXT2(indent);
  TMemoryStream memory;
  WRITE(memory, 0);
  return memory.Bytes();
}

bool TXmlFile::unmarkedEdits(const std::string& indent) {
  if (!XMLCHECKUNMARKEDEDITS || fingerprint_.empty()) return false;
  if (SHA1OFTEXT(fingerprintBytes(indent)) == fingerprint_) return false;
  _ERROR("Changed without a mark of the edit, saved all the same: " + FileName);
  std::lock_guard<std::mutex> g(unsavedLock());
  unmarkedFiles().push_back(FileName);
  return true;
}

void TXmlFile::SAVE(const std::string& indent) {
  if (FileName.empty() || loading_) return;
  SaveDeadline = 0;
  lastSaveWrote_ = false;
  if (LoadFailed && FileName == failedFile_) {
    if (!failLogged_) _ERROR("Not saved, the file could not be read: " + FileName);
    failLogged_ = true;
    lastSaveOK_ = false;
    if (ListRefusedSave && !savingAs_ && !unsaved_ && edits_ != failedEdits_) {
      listUnsaved(this, true);
      unsaved_ = true;
      trouble_ = stOther;
    }
    return;
  }
  // The file holds the tree already: nothing to write.
  if (!savingAs_ && !unsaved_ && !Changed() && FILEEXISTS_W(FileName) && !unmarkedEdits(indent)) {
    lastSaveOK_ = true;
    return;
  }
  // Put off until the hold ends (a tree going now saves now).
  if (tSaveHolds > 0 && !savingAs_ && !destroyed_) {
    if (!held_) tHeld.push_back(this);
    held_ = true;
    return;
  }
  const uint64_t edits = edits_;
  const bool ok = SAVETOFILE2(FileName, indent);
  lastSaveWrote_ = ok;
  if (ok && !savingAs_) matched(edits);
  noteSave(ok);
}

// ------------------------------------------------------------ failed saves

TSaveTrouble SAVETROUBLEOF(int error, bool atReplace) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return stNoSpace;
    case EACCES:
    case EPERM:
      // The folder took the new copy, so it can be written: the system
      // refused the file's own replacement (a protected or immutable file,
      // a folder whose sticky bit keeps others' files).
      return atReplace ? stNotReplaced : stNotWritable;
    case EROFS: return stNotWritable;
    default: return stOther;
  }
}

namespace {
// The trouble of this thread's last failed file step.
TSaveTrouble lastTrouble() {
  return SAVETROUBLEOF(platform::LastFileError(),
                       platform::LastFileErrorStep() == platform::FileStep::Rename);
}
}  // namespace

void SETSAVEREPORTHOOK(std::function<void(const TSaveReport& report)> hook) {
  std::lock_guard<std::mutex> g(unsavedLock());
  saveReportHook() = std::move(hook);
}

void TXmlFile::noteSave(bool ok) {
  lastSaveOK_ = ok;
  const int error = ok ? 0 : platform::LastFileError();
  const std::string reason = ok ? std::string() : platform::FileErrorText(error);
  if (savingAs_) {
    if (!ok) _ERROR("Could not save a copy as " + FileName + ": " + reason);
    return;
  }
  if (ok) {
    // The file holds this tree now, and with it what was kept of the file.
    const bool wasKept = forgetKept(FileName);
    if (!unsaved_) {
      if (wasKept) {
        _LOG("Saved " + FileName + " again");
        report({FileName, stNone, std::string()});
      }
      return;
    }
    unsaved_ = false;
    trouble_ = stNone;
    listUnsaved(this, false);
    _LOG("Saved " + FileName + " again");
    report({FileName, stNone, std::string()});
    return;
  }
  const TSaveTrouble trouble = lastTrouble();
  const bool news = !unsaved_ || trouble != trouble_;
  if (!unsaved_) listUnsaved(this, true);
  unsaved_ = true;
  trouble_ = trouble;
  if (!news) return;
  _ERROR("Could not save " + FileName + ": " + reason +
         "; the changes are kept and saved again as soon as it can");
  report({FileName, trouble, reason});
}

std::vector<TXmlFile*> UNSAVEDFILES() {
  std::vector<TXmlFile*> files;
  std::lock_guard<std::mutex> g(unsavedLock());
  for (const UnsavedEntry& e : unsavedList())
    if (e.Thread == std::this_thread::get_id()) files.push_back(e.File);
  return files;
}

int32_t SAVEUNSAVEDFILES() {
  for (TXmlFile* file : UNSAVEDFILES()) {
    // A save may free another tree of the list: only those still listed.
    const std::vector<TXmlFile*> now = UNSAVEDFILES();
    if (std::find(now.begin(), now.end(), file) != now.end()) file->SAVE("\t");
  }
  return int32_t(UNSAVEDFILES().size());
}

namespace {

// The content of a freed tree handed to the keeper; it replaces what was
// kept for the same file.
void keep(const std::string& file, std::string bytes, TSaveTrouble trouble) {
  std::lock_guard<std::mutex> g(unsavedLock());
  auto& list = keptList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&file](const KeptEntry& e) { return e.File == file; }),
             list.end());
  list.push_back({file, std::move(bytes), trouble, ++keptSerial});
}

}  // namespace

std::vector<std::string> KEPTFILES() {
  std::vector<std::string> files;
  std::lock_guard<std::mutex> g(unsavedLock());
  for (const KeptEntry& e : keptList()) files.push_back(e.File);
  return files;
}

int32_t SAVEKEPTFILES() {
  std::vector<KeptEntry> now;
  {
    std::lock_guard<std::mutex> g(unsavedLock());
    now = keptList();
  }
  for (const KeptEntry& e : now) {
    const bool ok = STRINGTOFILE(e.Bytes, e.File);
    const TSaveTrouble trouble = ok ? stNone : lastTrouble();
    const std::string reason =
        ok ? std::string() : platform::FileErrorText(platform::LastFileError());
    bool news = false;
    {
      std::lock_guard<std::mutex> g(unsavedLock());
      auto& list = keptList();
      const auto it = std::find_if(list.begin(), list.end(),
                                   [&e](const KeptEntry& k) { return k.Serial == e.Serial; });
      // Replaced or taken up meanwhile: the newer content is not this one.
      if (it == list.end()) continue;
      if (ok) {
        list.erase(it);
      } else {
        news = it->Trouble != trouble;
        it->Trouble = trouble;
      }
    }
    if (ok) {
      _LOG("Saved " + e.File + " again");
      report({e.File, stNone, std::string()});
    } else if (news) {
      _ERROR("Could not save " + e.File + ": " + reason +
             "; the changes are kept and saved again as soon as it can");
      report({e.File, trouble, reason});
    }
  }
  std::lock_guard<std::mutex> g(unsavedLock());
  return int32_t(keptList().size());
}

int32_t FORGETKEPTFILES(const std::string& folder) {
  const std::string base = DIRSLASH(FIXPATH(folder));
  std::lock_guard<std::mutex> g(unsavedLock());
  auto& list = keptList();
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&base](const KeptEntry& e) { return e.File.rfind(base, 0) == 0; }),
             list.end());
  return int32_t(before - list.size());
}

std::vector<std::string> UNSAVEDFILENAMES() {
  std::vector<std::string> names;
  for (TXmlFile* file : UNSAVEDFILES())
    if (std::find(names.begin(), names.end(), file->FileName) == names.end())
      names.push_back(file->FileName);
  for (const std::string& file : KEPTFILES())
    if (std::find(names.begin(), names.end(), file) == names.end()) names.push_back(file);
  return names;
}

bool XMLCHECKUNMARKEDEDITS = false;

std::vector<std::string> XMLUNMARKEDEDITS(bool forget) {
  std::lock_guard<std::mutex> g(unsavedLock());
  std::vector<std::string> files = unmarkedFiles();
  if (forget) unmarkedFiles().clear();
  return files;
}

void TXmlFile::SAVESOON(int32_t seconds) {
  if (SAVEIFNEEDED(false) || SaveDeadline != 0) return;
  SaveDeadline = static_cast<uint64_t>(GETTICKCOUNT64() + int64_t(seconds) * 1000);
}

bool TXmlFile::SAVEIFNEEDED(bool force) {
  if (SaveDeadline == 0) return false;
  if (!force && static_cast<uint64_t>(GETTICKCOUNT64()) < SaveDeadline) return false;
  SaveDeadline = 0;
  SAVE("\t");
  return true;
}

void TXmlFile::SAVEAS(const std::string& file, bool keepNewName) {
  if (held_) flushHeld();
  const std::string previous = FileName;
  FileName = file;
  // A copy that stays elsewhere is not the tree's own save.
  savingAs_ = !keepNewName && file != previous;
  SAVE("\t");
  savingAs_ = false;
  if (!keepNewName) FileName = previous;
}

void TXmlFile::DESTROY() {
  destroyed_ = true;
  if (held_) flushHeld();
  SAVEIFNEEDED(true);
  if (unsaved_) {
    // One more try; what still does not reach the file goes to the keeper,
    // which saves it as soon as it can.
    SAVE("\t");
    if (unsaved_ && LoadFailed && FileName == failedFile_) {
      _ERROR("Not saved, the file could not be read; the changes made to it are lost: " + FileName);
    } else if (unsaved_) {
      keep(FileName, FILEBYTES("\t"), trouble_);
      _ERROR("Not saved yet, the changes are kept and saved as soon as it can: " + FileName);
    }
    unsaved_ = false;
    listUnsaved(this, false);
  }
}

void TXmlFile::flushHeld() {
  held_ = false;
  tHeld.erase(std::remove(tHeld.begin(), tHeld.end(), this), tHeld.end());
  const int32_t holds = tSaveHolds;
  tSaveHolds = 0;
  SAVE("\t");
  tSaveHolds = holds;
}

TSaveHold::TSaveHold() { ++tSaveHolds; }

bool SAVESHELD() { return tSaveHolds > 0; }

TSaveHold::~TSaveHold() {
  if (--tSaveHolds > 0) return;
  // A save may free or put off other trees: one at a time, while listed.
  while (!tHeld.empty()) tHeld.front()->flushHeld();
}

void TXmlFile::FREE() {
  DESTROY();
  delete this;
}

// ============================================================ file lists

std::string SHA1OFFILE(const std::string& file) {
  std::unique_ptr<TFileStream> in = TFileStream::Open(file, fmOpenRead);
  if (!in) return std::string();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::string();
  bool ok = EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
  char block[65536];
  for (int64_t n; ok && (n = in->Read(block, sizeof block)) > 0;)
    ok = EVP_DigestUpdate(ctx, block, static_cast<size_t>(n)) == 1;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::string();
  return LOWERCASEA(STR2HEX(std::string_view(reinterpret_cast<const char*>(digest), length)));
}

std::string SHA1OFTEXT(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1)
    return std::string();
  return LOWERCASEA(STR2HEX(std::string_view(reinterpret_cast<const char*>(digest), length)));
}

std::u16string TXmlFileList::PATHW(int32_t index) {
  TXMLNode* entry = GETNODE(index);
  if (index < 0 || !entry) return std::u16string();
  return entry->WVAL("path");
}

void TXmlFileList::SORTBYPATH() {
  for (TXMLNode* entry : Children()) entry->STemp = entry->VAL("path");
  SORTBYSTEMP(false, false);
}

TXmlFilePtr<TXmlFileList> GETFILELISTXML(const std::string& folders,
                                         const std::string& folderMasks,
                                         const std::string& fileMasks, int32_t depth,
                                         uint32_t flags) {
  TXmlFilePtr<TXmlFileList> list(new TXmlFileList());
  list->Name = "files";
  std::string text;
  for (const std::string& line :
       MAKEFILELIST(DIRSLASH(folders), folderMasks, fileMasks, depth, flags | 0x400)) {
    text += line;
    text += '\n';
  }
  list->SETSOURCE(text);
  if (flags & 0x80000) list->SORTBYPATH();
  if ((flags & 0x40000) && !(flags & 0x1)) {
    for (TXMLNode* entry : list->Children()) {
      entry->SETATTRIBUTE("sha1", SHA1OFFILE(entry->VAL("path")));
      PROCESSMESSAGES();
    }
  }
  return list;
}

// ============================================================ TXmlDataFile

TXMLNode* TXmlDataFile::OPTIONS() { return FOCN("options"); }
TXMLNode* TXmlDataFile::DATA() { return FOCN("data"); }
TXMLNode* TXmlDataFile::HISTORY(bool create) { return FINDNODE("history", create); }
TXMLNode* TXmlDataFile::TEMP() { return FOCN("~temp"); }

std::string TXmlDataFile::GETOPTIONDEF(const std::string& name, const std::string& def) {
  TXMLNode* option = OPTIONS()->FINDNODE(name, false);
  return option ? option->GETS_VALUE() : def;
}

int64_t TXmlDataFile::GETOPTIONDEFI(const std::string& name, int64_t def) {
  return OPTIONS()->I64VAL(name, def);
}

bool TXmlDataFile::GETOPTIONDEFB(const std::string& name, bool def) {
  return OPTIONS()->BVAL(name, def);
}

bool TXmlDataFile::GETOPTIONXB(int32_t n) { return GETOPTIONI("option_" + INTTOSTR(n)) > 0; }

TXMLNode* TXmlDataFile::setOptionNode(const std::string& name) { return OPTIONS()->FOCN(name); }

void TXmlDataFile::afterOptionSet() {
  OPTIONS()->SORTBYNAME(false, false, false);
  if (AutoSave) SAVE("\t");
}

// A new option's node, its value and the sort are one change of the file,
// saved once.
void TXmlDataFile::SETOPTION(const std::string& name, const std::string& text) {
  TSaveHold hold;
  setOptionNode(name)->SETS_VALUE(text);
  afterOptionSet();
}

void TXmlDataFile::SETOPTIONI(const std::string& name, int64_t value) {
  TSaveHold hold;
  setOptionNode(name)->SETI64VALUE(value);
  afterOptionSet();
}

void TXmlDataFile::SETOPTIONB(const std::string& name, bool value) {
  TSaveHold hold;
  setOptionNode(name)->SETVALUE(value ? "1" : "0");
  afterOptionSet();
}

void TXmlDataFile::EVENTDATACHANGE() {
  if (AutoSave) SAVE("\t");
}

void TXmlDataFile::DESTROY() {
  TXmlFile::DESTROY();
  AutoSave = false;
}

// ============================================================ TXmlInit

std::string TXmlInit::FILENAME() {
  FileName = DIRMACAPPBUNDLERESOURCES() + "cvn3.init";
  return FileName;
}

void TXmlInit::INIT(TComponent* owner, const std::string& formNodePath, const std::string& file) {
  Name = "config";
  Owner = owner;
  std::string name = file.empty() ? FILENAME() : file;
  FormNodePath = formNodePath;
  if (FILEEXISTS_W(name)) {
    LOAD(name, true);
  } else if (SAVESHELD()) {
    // Made with the first save when the hold ends, with what the tree
    // holds by then.
    LOAD(name, false);
    SAVE("\t");
  } else {
    STRINGTOFILE("<config></config>", name);
    LOAD(name, true);
  }
  MAINFORMLOAD();
}

void TXmlInit::SAVE(const std::string& indent) {
  // The placement and the controls change the tree, whose events would
  // save it again: the one save is the last step here.
  if (saving_) return;
  saving_ = true;
  MAINFORMSAVE();
  for (TComponent* component : Components) COMPONENTSAVE(component);
  saving_ = false;
  TXmlDataFile::SAVE(indent);
}

void TXmlInit::COMPONENTSAVE(TComponent* component) {
  if (!component) return;
  if (auto* box = dynamic_cast<TCheckBox*>(component)) {
    FOCN(box->Name())->SETBVALUE(box->Checked());
  } else if (auto* edit = dynamic_cast<TEdit*>(component)) {
    FOCN(edit->Name())->SETUNICODE(UTF8TOWIDE(edit->Text()));
  } else if (auto* memo = dynamic_cast<TMemo*>(component)) {
    FOCN(memo->Name())->SETUNICODE(UTF8TOWIDE(memo->Text()));
  }
}

void TXmlInit::MAINFORMLOAD() {
  auto* form = dynamic_cast<TForm*>(Owner);
  if (FormNodePath.empty() || !form) return;
  const size_t init = FormNodePath.find("/init", 1);
  if (init != std::string::npos) {
    FormNodePath = FormNodePath.substr(0, FormNodePath.find('/'));
    if (FormNodePath.empty()) FormNodePath = "main_form";
    if (FOCN(FormNodePath)->Count() < 2) {
      TMonitor primary;
      PRIMARYMONITOR(primary);
      form->SetBounds(100, 100, R_WIDTH(primary.BoundsRect) - 200,
                      R_HEIGHT(primary.BoundsRect) - 200);
      return;
    }
  }
  FOCN(FormNodePath)->FORMPOSLOAD(form, true, 98);
}

void TXmlInit::MAINFORMSAVE() {
  auto* form = dynamic_cast<TForm*>(Owner);
  if (FormNodePath.empty() || !form) return;
  FOCN(FormNodePath)->FORMPOSSAVE(form, false);
}

void TXmlInit::DESTROY() {
  SAVE("\t");
  Components.clear();
  TXmlDataFile::DESTROY();
}
