#include "home/cvn_sync.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "data/appstrings.h"
#include "data/cvn_sync.h"
#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"
#include "foundation/appuuencode.h"
#include "foundation/appxml.h"
#include "home/apphttp.h"
#include "home/cvn_api.h"
#include "home/cvn_sync_progress.h"
#include "platform/gui/gui_screen.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_update.h"
#include "shell/cvn_userdata.h"

namespace {

// The result of the running synchronisation: -1 while it runs.
std::atomic<int32_t> syncResult{0};

std::mutex& hookLock() {
  static std::mutex m;
  return m;
}
std::function<bool(const std::string&)>& stepHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

bool stepAllowed(const std::string& phase) {
  std::function<bool(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> g(hookLock());
    hook = stepHook();
  }
  return !hook || hook(phase);
}

// The synchronised files below folder, depth levels down: those of mask,
// sorted, then the user's drills, sorted; each a kind the server may send
// back (SYNCPATHTAKEN: no backups, nothing of "local/"). The files of the
// mask come first, so that a server which takes only those has them all
// before any drill is offered.
std::vector<std::pair<std::string, std::string>> listSyncFiles(const std::string& folder,
                                                                const std::string& mask,
                                                                int32_t depth) {
  std::vector<std::pair<std::string, std::string>> list, drills;
  const std::string dir = DIRSLASH(folder);
  for (const std::string& path : MAKEFILELIST(dir, "", mask + ";*.cvn3", depth, 0x80000)) {
    if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;
    const std::string rel = path.substr(dir.size());
    if (!SYNCPATHTAKEN(rel)) continue;
    if (MATCHESMASKLIST(EXTRACTFILENAME_W(rel), mask))
      list.emplace_back(path, rel);
    else if (rel.compare(0, 7, "drills/") == 0)
      drills.emplace_back(path, rel);
  }
  list.insert(list.end(), std::make_move_iterator(drills.begin()),
              std::make_move_iterator(drills.end()));
  return list;
}

// A received file name as the page and the log show it: at most 200
// characters, control characters as "?".
std::string shownName(const std::string& rel) {
  std::string name = UTF8COPY(rel, 200);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  if (name.size() < rel.size()) name += "...";
  return name;
}

// A file's markup text without its bookkeeping child: what a commit sends.
std::string contentText(TXMLNode* file) {
  TXMLNode* sync = file->FINDNODE("sync", false);
  if (sync) sync->Name = "~sync";
  std::string text = file->GETSOURCE();
  if (sync) sync->Name = "sync";
  return text;
}

// The most skipped versions and refused commits remembered.
constexpr size_t MAXSKIPPED = 500;
constexpr size_t MAXREFUSED = 2000;
// The longest server code the program keeps, in characters (a file key is
// cut at 1000 as well).
constexpr size_t MAXCODE = 1000;
// The held-back files the progress page names; the count tells them all.
constexpr size_t MAXHELDBACKSHOWN = 20;
// The longest text of a server's reply shown in a message box.
constexpr size_t MAXREPLYSHOWN = 4000;

// A well-formed code that the program may store (in "user.cfg", in a
// file's bookkeeping) and show: no control characters, UTF-8, at most
// MAXCODE characters. A code of any other form is never kept.
bool keepableCode(const std::string& code) {
  return SYNCCODEWELLFORMED(code) && ISREADABLETEXT(code, MAXCODE);
}

// The result of a commit reply by which the server refuses that one file as
// it was sent (its name or its content), as opposed to refusing the request
// (the credential, the operation) or failing.
constexpr char REFUSEDRESULT[] = "2";

// The text between the first opening tag of element name and the first
// closing tag after it; npos-safe: empty when either is missing.
std::string between(const std::string& text, const std::string& name) {
  size_t open = 0;
  for (;;) {
    open = text.find("<" + name, open);
    if (open == std::string::npos) return std::string();
    const size_t after = open + 1 + name.size();
    if (after < text.size() && (text[after] == '>' || text[after] == ' ' ||
                                text[after] == '\t' || text[after] == '\r' ||
                                text[after] == '\n'))
      break;
    open = after;
  }
  const size_t start = text.find('>', open);
  if (start == std::string::npos || text[start - 1] == '/') return std::string();
  const size_t close = text.find("</" + name + ">", start);
  if (close == std::string::npos) return std::string();
  return text.substr(start + 1, close - start - 1);
}

std::string timeStamp14() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &tm);
  return buffer;
}

// The markup text of an update entry's file: its "data" child's first
// element. Empty, with the reason to skip the version, when there is none.
std::string entryData(TXMLNode* entry, std::string& why) {
  TXMLNode* data = entry->FINDNODE("data", false);
  why.clear();
  if (data && !data->GETATTRIBUTE("over_cap").empty())
    why = "Received version too large:";
  else if (data && !data->GETATTRIBUTE("unreadable").empty())
    why = "Received version not readable:";
  else if (data && data->Count() > 0)
    return data->Items(0)->GETSOURCE();
  else if (data && data->Value.find_first_not_of(" \t\r\n") != std::string::npos)
    // A bare text is no file.
    why = "Received version not readable:";
  else
    why = "Received empty data for";
  return std::string();
}

std::string pathOfCode(const std::string& code) {
  const size_t hash = code.find('#');
  return hash == std::string::npos ? std::string() : code.substr(hash + 1);
}

}  // namespace

bool SYNCCODEWELLFORMED(const std::string& code) {
  const size_t at = code.find('@');
  return at != std::string::npos && at < code.find('#');
}

std::string SYNCFILEKEY(const std::string& code) {
  const size_t at = code.find('@');
  const size_t hash = code.find('#');
  std::string key = code.substr(0, at);
  if (hash != std::string::npos) key += code.substr(hash);
  return UTF8COPY(key, 1000);
}

std::string SYNCSCANCODE(const std::string& text) {
  return XMLDECODE_HTML(between(between(text, "sync"), "code"));
}

std::map<std::string, std::string> LOADSKIPPEDVERSIONS(TXMLNode* userLocal) {
  std::map<std::string, std::string> skipped;
  TXMLNode* list = userLocal ? userLocal->FINDNODE("sync_skipped", false) : nullptr;
  if (!list) return skipped;
  for (TXMLNode* v : list->Children()) {
    const std::string key = v->GETATTRIBUTE("kn");
    // What an older version kept of a hostile reply is dropped.
    if (!key.empty() && keepableCode(v->Value) && key == SYNCFILEKEY(v->Value))
      skipped[key] = v->Value;
  }
  return skipped;
}

void STORESKIPPEDVERSIONS(TXMLNode* userLocal, const std::map<std::string, std::string>& skipped) {
  if (!userLocal) return;
  TXMLNode* list = userLocal->FINDNODE("sync_skipped", true);
  list->CLEARDATA(false);
  for (const auto& [key, code] : skipped) {
    if (!keepableCode(code)) continue;
    TXMLNode* v = list->ADDNEWNODE("v");
    v->SETATTRIBUTE("kn", key);
    v->SETVALUE(code);
  }
  if (auto* file = dynamic_cast<TXmlFile*>(userLocal)) file->SAVE("\t");
}

std::map<std::string, std::string> LOADREFUSEDCOMMITS(TXMLNode* userLocal) {
  std::map<std::string, std::string> refused;
  TXMLNode* list = userLocal ? userLocal->FINDNODE("sync_refused", false) : nullptr;
  if (!list) return refused;
  for (TXMLNode* v : list->Children()) {
    const std::string path = v->GETATTRIBUTE("path");
    if (!path.empty() && !v->Value.empty()) refused[path] = v->Value;
  }
  return refused;
}

void STOREREFUSEDCOMMITS(TXMLNode* userLocal, const std::map<std::string, std::string>& refused) {
  if (!userLocal) return;
  TXMLNode* list = userLocal->FINDNODE("sync_refused", true);
  list->CLEARDATA(false);
  for (const auto& [path, sha] : refused) {
    TXMLNode* v = list->ADDNEWNODE("v");
    v->SETATTRIBUTE("path", path);
    v->SETVALUE(sha);
  }
  if (auto* file = dynamic_cast<TXmlFile*>(userLocal)) file->SAVE("\t");
}

void SETSYNCSTEPHOOK(std::function<bool(const std::string& phase)> hook) {
  std::lock_guard<std::mutex> g(hookLock());
  stepHook() = std::move(hook);
}

// ------------------------------------------------------------ the reply reader

namespace {

bool nameEnd(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether tag (from "<" to ">") opens (close false) or closes an element
// named "data".
bool isDataTag(const std::string& tag, bool close) {
  const std::string head = close ? "</data" : "<data";
  return tag.size() > head.size() && tag.compare(0, head.size(), head) == 0 &&
         nameEnd(tag[head.size()]);
}

// The element name of an opening tag.
std::string tagName(const std::string& tag) {
  size_t end = 1;
  while (end < tag.size() && !nameEnd(tag[end])) ++end;
  return tag.substr(1, end - 1);
}

// The longest tag text followed; a "data" tag is far shorter.
constexpr size_t MAXTAG = 4096;

}  // namespace

TSyncReplyReader::TSyncReplyReader(int64_t versionCap, int64_t envelopeCap,
                                   std::function<bool(std::string&& entry)> onEntry)
    : versionCap_(versionCap), envelopeCap_(envelopeCap), onEntry_(std::move(onEntry)) {}

void TSyncReplyReader::out(const char* p, size_t n) {
  if (over_ || n == 0) return;
  std::string& to = inEntry_ ? entry_ : kept_;
  const int64_t cap = inEntry_ ? versionCap_ + SYNCMAXENTRYHEAD : envelopeCap_;
  if (static_cast<int64_t>(to.size() + n) > cap) {
    over_ = true;
    std::string().swap(kept_);
    std::string().swap(entry_);
    std::string().swap(content_);
    return;
  }
  to.append(p, n);
}

void TSyncReplyReader::text(const char* p, size_t n) {
  if (depth_ == 0) {
    if (codeState_ == 1 && code_.size() < MAXTAG) code_.append(p, std::min(n, MAXTAG - code_.size()));
    out(p, n);
    return;
  }
  dataBytes_ += static_cast<int64_t>(n);
  if (dropped_) return;
  if (dataBytes_ > versionCap_) {
    // Too large for one version: counted, not kept.
    dropped_ = true;
    std::string().swap(content_);
    return;
  }
  content_.append(p, n);
}

void TSyncReplyReader::closeData() {
  if (dropped_) {
    out("<data over_cap=\"" + std::to_string(dataBytes_) + "\"></data>");
  } else {
    bool readable = true;
    if (content_.find_first_not_of(" \t\r\n") != std::string::npos) {
      TXMLNode probe;
      std::string error;
      readable = probe.SETSOURCE(content_, error) && !probe.Name.empty();
    }
    if (readable) {
      out(open_);
      out(content_);
      out("</data>");
    } else {
      out("<data unreadable=\"1\"></data>");
    }
  }
  std::string().swap(content_);
  open_.clear();
  dropped_ = false;
  dataBytes_ = 0;
}

void TSyncReplyReader::emitEntry() {
  inEntry_ = false;
  std::string entry = std::move(entry_);
  entry_.clear();
  if (over_ || refused_) return;
  if (!onEntry_(std::move(entry))) refused_ = true;
}

void TSyncReplyReader::tag() {
  const std::string t = std::move(tag_);
  tag_.clear();
  inTag_ = false;
  const bool selfClosing = t.size() >= 2 && t[t.size() - 2] == '/';
  if (depth_ > 0) {
    // Inside a "data" element only its own nesting counts.
    if (isDataTag(t, true) && --depth_ == 0) {
      closeData();
      return;
    }
    if (isDataTag(t, false) && !selfClosing) ++depth_;
    text(t.data(), t.size());
    return;
  }
  // Any tag ends the text of an entry's "code".
  if (codeState_ == 1) codeState_ = 2;
  if (t.size() >= 2 && (t[1] == '?' || t[1] == '!')) {
    out(t);
    return;
  }
  if (t.size() >= 2 && t[1] == '/') {
    if (elements_ > 0) --elements_;
    if (!names_.empty()) names_.pop_back();
    if (inEntry_ && elements_ == 2) {
      out(t);
      emitEntry();
      return;
    }
    if (inUpdate_ && elements_ == 1) inUpdate_ = false;
    out(t);
    return;
  }
  // The root is the first element, "sync_update" the second level, an
  // entry the third.
  if (inUpdate_ && !inEntry_ && elements_ == 2 && onEntry_) {
    inEntry_ = true;
    entryLevel_ = names_.size();
    code_.clear();
    codeState_ = 0;
    out(t);
    if (selfClosing) {
      emitEntry();
    } else {
      ++elements_;
      names_.push_back(tagName(t));
    }
    return;
  }
  if (isDataTag(t, false) && !selfClosing) {
    depth_ = 1;
    open_ = t;
    dataBytes_ = 0;
    dropped_ = false;
    content_.clear();
    return;
  }
  if (!selfClosing) {
    const std::string name = tagName(t);
    if (!inUpdate_ && elements_ == 1 && name == "sync_update") inUpdate_ = true;
    if (inEntry_ && codeState_ == 0 && names_.size() == entryLevel_ + 1 && name == "code")
      codeState_ = 1;
    ++elements_;
    names_.push_back(name);
  }
  out(t);
}

bool TSyncReplyReader::Write(const char* data, size_t size) {
  size_t i = 0;
  while (i < size && !over_ && !refused_) {
    if (inTag_) {
      size_t j = i;
      while (j < size && data[j] != '>' && data[j] != '<' && tag_.size() + (j - i) < MAXTAG) ++j;
      tag_.append(data + i, j - i);
      i = j;
      if (i == size) break;
      if (data[i] == '<' || tag_.size() >= MAXTAG) {
        // Not a tag after all: its text is content.
        const std::string t = std::move(tag_);
        tag_.clear();
        inTag_ = false;
        text(t.data(), t.size());
        continue;
      }
      tag_ += '>';
      ++i;
      tag();
      continue;
    }
    const void* lt = std::memchr(data + i, '<', size - i);
    const size_t j = lt ? static_cast<size_t>(static_cast<const char*>(lt) - data) : size;
    if (j > i) text(data + i, j - i);
    i = j;
    if (i < size) {
      inTag_ = true;
      tag_ = "<";
      ++i;
    }
  }
  return !over_ && !refused_;
}

std::string TSyncReplyReader::EntryCode() const {
  return codeState_ > 0 ? XMLDECODE_HTML(code_) : std::string();
}

std::string TSyncReplyReader::Cut() {
  if (over_) return std::string();
  std::string text = std::move(kept_);
  kept_.clear();
  // What belongs to the entry in progress went to that entry, not here.
  const size_t open = std::min(inEntry_ ? entryLevel_ : names_.size(), names_.size());
  for (size_t i = open; i-- > 0;) text += "</" + names_[i] + ">";
  return text;
}

std::string TSyncReplyReader::Finish() {
  if (over_) return std::string();
  if (inTag_) {
    const std::string t = std::move(tag_);
    tag_.clear();
    inTag_ = false;
    text(t.data(), t.size());
  }
  // A "data" element left open: what was read of it stays as it came.
  if (depth_ > 0) {
    out(open_);
    out(content_);
    std::string().swap(content_);
    depth_ = 0;
  }
  if (inEntry_) emitEntry();
  if (over_) return std::string();
  return std::move(kept_);
}

// ------------------------------------------------------------ the spool

TSyncSpool::TSyncSpool() = default;
TSyncSpool::~TSyncSpool() = default;

bool TSyncSpool::Open(const std::string& folder, const std::string& kind) {
  const std::string dir = DIRSLASH(folder) + "local/";
  if (!FORCEDIRECTORIES_W(dir)) return false;
  const std::string name = dir + "~sync_" + kind + ".tmp";
  file_ = TFileStream::Open(name, fmCreate);
  if (!file_) return false;
  // The open file stays readable and writable until the run ends.
  DELETEFILE_W(name);
  end_ = 0;
  return true;
}

bool TSyncSpool::Append(const std::string& text, TSyncSpoolRef& ref) {
  if (!file_ || file_->Seek(end_, soBeginning) != end_) return false;
  const int64_t size = static_cast<int64_t>(text.size());
  if (size > 0 && file_->Write(text.data(), size) != size) return false;
  ref.At = end_;
  ref.Size = size;
  ref.Room = size;
  end_ += size;
  return true;
}

bool TSyncSpool::Put(const std::string& text, TSyncSpoolRef& ref) {
  const int64_t size = static_cast<int64_t>(text.size());
  if (!ref.Empty() && size <= ref.Room) {
    if (!file_ || file_->Seek(ref.At, soBeginning) != ref.At) return false;
    if (size > 0 && file_->Write(text.data(), size) != size) return false;
    ref.Size = size;
    return true;
  }
  const bool again = !ref.Empty();
  TSyncSpoolRef fresh;
  if (!Append(text, fresh)) return false;
  if (again) {
    fresh.Room = std::max(size, std::min(2 * size, HTTP_MAXREPLY + SYNCMAXENTRYHEAD));
    end_ = fresh.At + fresh.Room;
  }
  ref = fresh;
  return true;
}

bool TSyncSpool::Clear() {
  end_ = 0;
  return file_ && file_->SetSize(0);
}

bool TSyncSpool::Read(const TSyncSpoolRef& ref, std::string& text) {
  text.clear();
  if (!file_ || ref.Empty() || file_->Seek(ref.At, soBeginning) != ref.At) return false;
  text.resize(static_cast<size_t>(ref.Size));
  return ref.Size == 0 || file_->Read(text.data(), ref.Size) == ref.Size;
}

// ------------------------------------------------------------ the thread

TSyncThread::TSyncThread() : platform::TThread(size_t(4194304)) {}

TSyncThread::~TSyncThread() {
  WIPECREDENTIAL();
}

void TSyncThread::WIPECREDENTIAL() {
  for (auto& [name, value] : BodyParts) {
    for (char& c : value) c = '\0';
    value.clear();
  }
  BodyParts.clear();
}

void TSyncThread::Execute() {
  try {
    EXECUTE();
  } catch (const std::exception& e) {
    _EXCEPT(std::string("SyncThread: ") + e.what());
  } catch (...) {
    _EXCEPT("SyncThread");
  }
}

bool TSyncThread::handOver(const std::function<void()>& setFields) {
  if (stopped_) return false;
  if (!Synchronize([this, &setFields] {
        if (setFields) setFields();
        SYNCPROC();
      }))
    stopped_ = true;
  return !stopped_;
}

bool TSyncThread::count(const std::string& key) {
  return handOver([this, &key] { ProgressName = key; });
}

bool TSyncThread::report(const std::string& text) {
  return handOver([this, &text] { ErrorText = text; });
}

bool TSyncThread::reportS(const std::string& key, const std::string& suffix) {
  return handOver([this, &key, &suffix] { ErrorText = _S(key) + suffix; });
}

void TSyncThread::SYNCPROC() {
  Tfr_sync_progress* page = FR_SYNC_PROGRESS;
  if (!ProgressName.empty()) {
    if (page) page->INCREMENT(ProgressName);
    ProgressName.clear();
  }
  if (!ErrorText.empty()) {
    if (page) page->ERROR(ErrorText);
    ErrorText.clear();
  }
  if (Completed) {
    Completed = false;
    if (page && HeldBackCount > 0) page->HELDBACK(HeldBack, HeldBackCount);
    if (page) page->COMPLETE();
    // The cursor moves only when nothing received was left unapplied.
    if (SyncResult == 0 && allApplied_ && !received_.empty() && CVNADMIN &&
        CVNADMIN->FUserLocal && received_ > Cursor)
      CVNADMIN->FUserLocal->SETOPTION("sync_cursor", received_);
    if (skippedChanged_ && CVNADMIN && CVNADMIN->FUserLocal)
      STORESKIPPEDVERSIONS(CVNADMIN->FUserLocal.get(), Skipped);
    if (refusedChanged_ && CVNADMIN && CVNADMIN->FUserLocal)
      STOREREFUSEDCOMMITS(CVNADMIN->FUserLocal.get(), Refused);
    syncResult = SyncResult;
  }
  if (PageToReload) {
    TCvnFrame* target = PageToReload;
    PageToReload = nullptr;
    if (target->RELOADSYNC() && FR_SYNC_PROGRESS) FR_SYNC_PROGRESS->INCREMENT("Reload");
  }
}

void TSyncThread::RELOADSYNCADMIN() {
  if (CVNADMIN) CVNADMIN->RELOADSYNC();
  if (FR_SYNC_PROGRESS) FR_SYNC_PROGRESS->INCREMENT("Reload");
}

void TSyncThread::body(TMemoryStream& stream, const std::string* dataText) {
  // The parts' heads and the closing line take far less than this.
  if (dataText) stream.Reserve(static_cast<int64_t>(dataText->size()) + 16384);
  for (const auto& [name, value] : BodyParts) MULTIPARTADD(stream, name, value);
  if (dataText) MULTIPARTADD(stream, "data", *dataText);
  if (stream.Size() > 0) MULTIPARTEND(stream);
}

void TSyncThread::scan() {
  const auto list = listSyncFiles(Folder, Mask, 5);
  const size_t n = list.size();
  files_.clear();
  for (size_t i = 0; i < n && !stopped_; ++i) {
    if (i < 5 || i % 5 == 0 || i + 1 == n) count("LocalFiles");
    TSyncLocalFile f;
    f.Path = list[i].first;
    f.PathRel = list[i].second;
    f.Drill = !MATCHESMASKLIST(EXTRACTFILENAME_W(f.PathRel), Mask);
    const std::string code = SYNCSCANCODE(FILETOSTRING(f.Path));
    if (SYNCCODEWELLFORMED(code)) {
      f.Code = code;
      f.Kn = SYNCFILEKEY(code);
    }
    files_.push_back(std::move(f));
  }
}

bool TSyncThread::applyEntry(TXMLNode* entry, std::string& cursor) {
  if (!count("Updated")) return false;
  const std::string code = entry->VAL("code");
  if (!SYNCCODEWELLFORMED(code)) {
    _LOG("SyncThread: an entry without a well-formed code skipped: " + shownName(code));
    return report("Received data without filename");
  }
  // A code that could not be kept (control characters, not UTF-8, too
  // long) is neither stored nor taken as the cursor: the version is
  // skipped as unreadable, and nothing of it reaches a file.
  if (!keepableCode(code)) {
    _WARNING("SyncThread: an entry whose code cannot be kept skipped: " + shownName(code));
    return reportS("Received version not readable:", " " + XMLENCODE_HTML(shownName(code)));
  }
  if (cursor < code) cursor = code;
  if (received_ < code) received_ = code;
  const std::string rel = pathOfCode(code);
  if (rel.empty()) {
    _LOG("SyncThread: an entry without a file name skipped: " + shownName(code));
    return report("Received data without filename");
  }
  // A version skipped once is taken again only when the server has another.
  const std::string key = SYNCFILEKEY(code);
  auto skipped = Skipped.find(key);
  if (skipped != Skipped.end() && skipped->second == code) return true;
  std::string why;
  const std::string full = SYNCFILEPATH(Folder, code);
  std::string data;
  if (full.empty())
    why = "Refused file name:";
  else
    data = entryData(entry, why);
  // Only the text goes on; the parsed version is not needed any more.
  while (entry->DELETENODE(std::string("data"))) {
  }
  if (!why.empty()) {
    if (Skipped.size() >= MAXSKIPPED && !Skipped.count(key)) Skipped.erase(Skipped.begin());
    Skipped[key] = code;
    skippedChanged_ = true;
    _WARNING("SyncThread: " + why + " " + shownName(rel) + "; the version is skipped");
    return reportS(why, " " + XMLENCODE_HTML(shownName(rel)));
  }
  if (Skipped.erase(key) > 0) skippedChanged_ = true;
  std::string kn = entry->VAL("kn");
  if (kn.empty()) kn = key;
  TSyncLocalFile* match = nullptr;
  for (TSyncLocalFile& f : files_)
    if (!f.Kn.empty() && f.Kn == kn) {
      match = &f;
      break;
    }
  // A local file without a usable code takes the version of its path.
  if (!match)
    for (TSyncLocalFile& f : files_)
      if (f.PathRel == rel) {
        match = &f;
        break;
      }
  if (match) {
    // Kept on disk until the commit phase merges or applies it, in the place
    // of a version of the file received before in this run.
    if (!kept_ || !kept_->Put(data, match->Received)) {
      // What was kept of the file may be spoilt: the commit phase finds none.
      match->Received = TSyncSpoolRef();
      allApplied_ = false;
      return report("Received data not written: " + XMLENCODE_HTML(shownName(rel)));
    }
    match->Code = code;
    match->State = 1;
    return count("OldFiles");
  }
  auto file = CREATESYNCFILE(full, false);
  std::string error;
  if (!file->SETSOURCE(data, error) || !FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(full)) ||
      !STRINGTOFILE(data, full)) {
    allApplied_ = false;
    return report("Received data not written: " + XMLENCODE_HTML(shownName(rel)));
  }
  file.reset();
  std::string().swap(data);
  file = CREATESYNCFILE(full, true);
  if (file->LoadFailed) {
    allApplied_ = false;
    return report("Received data not written: " + XMLENCODE_HTML(shownName(rel)));
  }
  file->POSTCOMMIT(code);
  return count("NewFiles");
}

// One "q7_sync_update" request asked from cursor, read through
// TSyncReplyReader: its entries into the page spool (entries, in their
// order), the rest into request; the status as HTTP_GET2XML answers it (23
// when the spool cannot take an entry). A reply cut at SYNC_MAXSPOOL that is
// trustworthy by its shape answers 200 with cut set and request holding the
// envelope read before the cut; any other cut reply answers 63.
int32_t TSyncThread::fetchUpdate(const std::string& url, const std::string& cursor,
                                 TStream* sent, TXMLNode* request,
                                 std::vector<TSyncSpoolRef>& entries, bool& cut) {
  request->CLEARDATA(false);
  entries.clear();
  cut = false;
  page_->Clear();
  bool unspooled = false, full = false, endless = false, ordered = true;
  int64_t sinceEntry = 0;  // bytes read since the last complete entry
  std::string last = cursor;
  TSyncReplyReader* reading = nullptr;
  TSyncReplyReader reader(
      HTTP_MAXREPLY, HTTP_MAXREPLY, [&](std::string&& entry) {
        sinceEntry = 0;
        if (page_->Size() + static_cast<int64_t>(entry.size()) > SYNC_MAXSPOOL) {
          full = true;
          return false;
        }
        // Whether the entries so far let a cut page go on from the last.
        const std::string code = reading->EntryCode();
        if (!SYNCCODEWELLFORMED(code) || !(last < code)) ordered = false;
        last = code;
        TSyncSpoolRef ref;
        if (!page_->Append(entry, ref)) {
          unspooled = true;
          return false;
        }
        entries.push_back(ref);
        return true;
      });
  reading = &reader;
  int32_t status = HTTP_GET2SINK(
      url, sent,
      [&](const char* data, size_t size) {
        sinceEntry += static_cast<int64_t>(size);
        if (sinceEntry > 2 * SYNC_MAXSPOOL) {
          endless = true;
          return false;
        }
        return reader.Write(data, size);
      },
      0, &Cancel);
  if (reader.Over()) status = 63;
  if (unspooled) {
    _ERROR("SyncThread: the received versions cannot be kept in " + Folder + "local/");
    return HTTP_SUCCESS(status) ? 23 : status;
  }
  if (endless) {
    _WARNING("SyncThread: the update reply brought " + std::to_string(2 * SYNC_MAXSPOOL) +
             " bytes without a complete version; nothing of it is applied");
    return 63;
  }
  std::string error;
  if (full) {
    // Cut where the spool is full: its versions count only when the reply
    // had said it succeeded before them and they come in the server's
    // order, so that the next request asks for exactly the rest.
    const std::string text = reader.Cut();
    if (!ordered || entries.empty() || text.empty() || !request->SETSOURCE(text, error) ||
        request->VAL("result") != "1") {
      request->CLEARDATA(false);
      entries.clear();
      _WARNING("SyncThread: an update reply of over " + std::to_string(SYNC_MAXSPOOL) +
               " bytes without its result first or its versions in order; nothing of it is "
               "applied");
      return 63;
    }
    _LOG("SyncThread: an update reply cut after " + std::to_string(entries.size()) +
         " version(s); the next request goes on from " + shownName(last));
    cut = true;
    return 200;
  }
  if (!HTTP_SUCCESS(status)) return status;
  const std::string text = reader.Finish();
  if (unspooled) {
    _ERROR("SyncThread: the received versions cannot be kept in " + Folder + "local/");
    return 23;
  }
  if (!text.empty() && !request->SETSOURCE(text, error)) {
    request->CLEARDATA(false);
    _WARNING("SyncThread: the update reply is not markup");
    return 911;
  }
  return status;
}

// Applies one entry kept in the spool; an entry that does not parse counts
// as one without a file name.
bool TSyncThread::applySpooled(const TSyncSpoolRef& ref, std::string& cursor) {
  std::string text;
  auto entry = TXMLNode::CREATE("file");
  std::string error;
  if (!page_->Read(ref, text) || !entry->SETSOURCE(text, error)) {
    if (!count("Updated")) return false;
    _LOG("SyncThread: an entry that cannot be read skipped: " +
         shownName(XMLDECODE_HTML(between(text, "code"))));
    return report("Received data without filename");
  }
  std::string().swap(text);
  return applyEntry(entry.get(), cursor);
}

bool TSyncThread::updatePhase(int32_t& result) {
  std::string cursor = Cursor;
  bool first = true;
  auto request = TXMLNode::CREATE("api");
  page_ = std::make_unique<TSyncSpool>();
  kept_ = std::make_unique<TSyncSpool>();
  if (!page_->Open(Folder, "page") || !kept_->Open(Folder, "received")) {
    _ERROR("SyncThread: the received versions cannot be kept in " + Folder + "local/");
    result = 23;
    reportS("Connection error", " (1) " + std::to_string(result));
    return !stopped_;
  }
  std::vector<TSyncSpoolRef> entries;
  for (;;) {
    std::string url = BaseURL + "&o=q7_sync_update" + "&code=" + URLENCODEAPI(cursor);
    // Asked for until a whole reply has arrived: a cut one may lack it.
    if (first) url += "&version_xml=1";
    TMemoryStream sent;
    body(sent, nullptr);
    bool cut = false;
    const int32_t status = fetchUpdate(url, cursor, &sent, request.get(), entries, cut);
    if (status != 200) {
      result = status;
      reportS("Connection error", " (1) " + std::to_string(status));
      return !stopped_;
    }
    if (!cut) first = false;
    if (request->VAL("result") != "1") {
      TXMLNode* reply = request.get();
      handOver([reply] {
        const std::string text = reply->INDENTEDTEXT2("  ");
        std::string shown = UTF8COPY(text, MAXREPLYSHOWN);
        if (shown.size() < text.size()) shown += "...";
        MESSAGEDLGEX(_S("Error 2:") + " \r\n" + shown, mtError, mbOK, nullptr);
      });
      reportS("Server error 2", "");
      report(XMLENCODE_HTML(shownName(request->VAL("err"))));
      result = 666;
      return !stopped_;
    }
    TXMLNode* reply = request.get();
    if (!handOver([reply] {
          if (!CVNADMIN) return;
          CVNADMIN->SETEVENTTIME("sync", NOW());
          CVNADMIN->UPDATEUSERDETAILS(reply, "icons");
        }))
      return false;
    TXMLNode* update = request->FINDNODE("sync_update", false);
    if (!update) return true;
    // Each version in turn, from the disk: only one is in memory at a time.
    for (const TSyncSpoolRef& ref : entries)
      if (!applySpooled(ref, cursor)) return false;
    // Entries the reader left in the envelope (a reply of another shape).
    for (TXMLNode* entry : std::vector<TXMLNode*>(update->Children()))
      if (!applyEntry(entry, cursor)) return false;
    entries.clear();
    page_->Clear();
    // A cut reply goes on from its last version; its "more" never came.
    if (!cut && request->VAL("more") != "1") return true;
  }
}

// The received text of a file, from the spool.
bool TSyncThread::readReceived(const TSyncLocalFile& f, std::string& text) {
  return kept_ && kept_->Read(f.Received, text);
}

// A merged file the server refused: the merge stays here, recorded as of the
// server's version but still not committed, so that it is neither received
// again nor taken for sent.
void TSyncThread::keepUnsent(TSyncFile* file, const std::string& code,
                             const std::string& committedSha) {
  TXMLNode* sync = file->FOCN("sync");
  sync->FOCN("sha1")->SETVALUE(committedSha);
  sync->FOCN("code")->SETVALUE(code);
  file->SAVE("\t");
}

bool TSyncThread::commitPhase(int32_t& result) {
  // The server holds the file as it is here: it is held back no more.
  auto taken = [this](const std::string& path) {
    if (Refused.erase(path) > 0) refusedChanged_ = true;
  };
  // Refusals of files that are gone are forgotten.
  if (!Refused.empty()) {
    std::set<std::string> present;
    for (const TSyncLocalFile& f : files_) present.insert(f.PathRel);
    for (auto it = Refused.begin(); it != Refused.end();) {
      if (present.count(it->first)) {
        ++it;
      } else {
        it = Refused.erase(it);
        refusedChanged_ = true;
      }
    }
  }
  int32_t heldBack = 0;
  for (TSyncLocalFile& f : files_) {
    if (stopped_) return false;
    auto file = CREATESYNCFILE(f.Path, true);
    if (file->LoadFailed) {
      if (f.State == 1) allApplied_ = false;
      if (!report("Not readable: " + XMLENCODE_HTML(f.PathRel))) return false;
      continue;
    }
    if (file->NEEDCOMMIT()) {
      const std::string committedSha = file->VAL("sync > sha1");
      // What is sent: the file without its bookkeeping child.
      std::string text;
      if (f.State == 1) {
        std::string received;
        if (!readReceived(f, received)) {
          allApplied_ = false;
          if (!report("Not readable: " + XMLENCODE_HTML(f.PathRel))) return false;
          continue;
        }
        auto remote = CREATESYNCFILE(f.Path, false);
        std::string error;
        // Each text goes as soon as its tree is made.
        const bool parsed = remote->SETSOURCE(received, error);
        std::string().swap(received);
        // The server holds this very content already (a commit whose reply
        // was lost, the same change made on both sides): nothing to send.
        // Compared by digest: a version may be large.
        const std::string theirs = parsed ? SHA1OFTEXT(contentText(remote.get())) : std::string();
        if (parsed && SHA1OFTEXT(contentText(file.get())) == theirs) {
          if (!count("Unchanged")) return false;
          file->POSTCOMMIT(f.Code);
          taken(f.PathRel);
          continue;
        }
        if (!count("Merged")) return false;
        if (!parsed || !file->MERGEANDAPPLY(remote.get())) {
          // The local file stays as it is, unsent; the version comes again.
          allApplied_ = false;
          if (!report("Not merged: " + XMLENCODE_HTML(f.PathRel))) return false;
          continue;
        }
        remote.reset();
        text = contentText(file.get());
        if (SHA1OFTEXT(text) == theirs) {
          // The merge is the server's version itself.
          file->POSTCOMMIT(f.Code);
          taken(f.PathRel);
          continue;
        }
      } else {
        text = contentText(file.get());
      }
      const std::string sha = SHA1OFTEXT(text);
      auto known = Refused.find(f.PathRel);
      if (f.Drill && known != Refused.end() && known->second == sha) {
        // A drill refused before as it is now: offered again once it
        // changes. (A synchronised file is offered on every run: the user's
        // own data, refused perhaps by a passing fault of the server.)
        ++heldBack;
        if (f.State == 1) keepUnsent(file.get(), f.Code, committedSha);
        continue;
      }
      const std::string url = BaseURL + "&o=q7_sync_commit" + "&code=" + URLENCODEAPI(f.PathRel);
      auto reply = TXMLNode::CREATE("api");
      int32_t status;
      {
        TMemoryStream sent;
        body(sent, &text);
        std::string().swap(text);
        status = HTTP_GET2XML(url, &sent, reply.get(), &Cancel);
      }
      if (status != 200) {
        reportS("Connection error", " (2) " + std::to_string(status));
        result = status;
        return !stopped_;
      }
      const std::string answer = reply->VAL("result");
      if (answer == REFUSEDRESULT) {
        // This file only: named, remembered, and the others still go.
        std::string reason = reply->VAL("err_msg");
        if (reason.empty()) reason = reply->VAL("err");
        _WARNING("SyncThread: the server refused " + shownName(f.PathRel) + " (result " +
                 shownName(answer) + (reason.empty() ? "" : ", " + shownName(reason)) + "); " +
                 (f.Drill ? "it is sent again once it changes"
                          : "it is sent again at the next synchronisation"));
        if (Refused.size() >= MAXREFUSED && !Refused.count(f.PathRel))
          Refused.erase(Refused.begin());
        Refused[f.PathRel] = sha;
        refusedChanged_ = true;
        if (f.State == 1) keepUnsent(file.get(), f.Code, committedSha);
        if (!reportS("Refused by the server:",
                     " " + XMLENCODE_HTML(shownName(f.PathRel)) +
                         (reason.empty() ? "" : " (" + XMLENCODE_HTML(shownName(reason)) + ")")))
          return false;
        continue;
      }
      if (answer != "1") {
        reportS("Server error", " " + XMLENCODE_HTML(shownName(answer)));
        report(XMLENCODE_HTML(shownName(f.PathRel) + ": " + shownName(reply->VAL("err"))));
        result = 666;
        return !stopped_;
      }
      // Counted once the server took it.
      if (f.State != 1 && !count("NewSent")) return false;
      if (!count("Committed")) return false;
      taken(f.PathRel);
      std::string code = reply->VAL("syncdata > code");
      if (!keepableCode(code)) {
        // Taken, but under a code the program does not keep: recorded as
        // sent; the next run finds the server's version by the file's path.
        _WARNING("SyncThread: the server's code for " + shownName(f.PathRel) +
                 " cannot be kept: " + shownName(code));
        code.clear();
      }
      file->POSTCOMMIT(code);
    } else if (f.State == 1) {
      if (!count("Updated")) return false;
      std::string received, error;
      if (!readReceived(f, received) || !file->SETSOURCE(received, error)) {
        allApplied_ = false;
        if (!report("Not readable: " + XMLENCODE_HTML(f.PathRel))) return false;
        continue;
      }
      std::string().swap(received);
      file->POSTCOMMIT(f.Code);
      taken(f.PathRel);
    } else {
      if (!count("Unchanged")) return false;
      f.State = -1;
      taken(f.PathRel);
    }
  }
  if (heldBack > 0)
    _LOG("SyncThread: " + std::to_string(heldBack) +
         " drill(s) refused by the server before and unchanged since were not sent");
  return !stopped_;
}

bool TSyncThread::CheckNewVersion() {
  std::string version, url, localFile;
  bool newer = false;
  if (!handOver([&] {
        if (CVNADMIN) CVNADMIN->NEWVERSIONINFO(version, url, localFile, newer);
      }))
    return false;
  if (url.empty()) return true;
  if (!count("NewVer")) return false;
  FETCHNEWVERSION([this](const std::string& address, const std::string& file) {
    return HTTP_SUCCESS(HTTP_FILEDOWNLOAD(address, file, &Cancel));
  });
  return !stopped_ && !Terminated();
}

bool TSyncThread::reload() {
  if (!handOver([this] { RELOADSYNCADMIN(); })) return false;
  int32_t n = 0;
  if (!handOver([&n] { n = static_cast<int32_t>(FRAMES.size()); })) return false;
  for (int32_t i = n - 1; i >= 0; --i)
    if (!handOver([this, i] { PageToReload = GETFRAMES(i); })) return false;
  return true;
}

void TSyncThread::EXECUTE() {
  int32_t result = 0;
  scan();
  if (stopped_ || !stepAllowed("scan")) return;
  if (!updatePhase(result) || !stepAllowed("update")) return;
  if (result == 0 && (!commitPhase(result) || !stepAllowed("commit"))) return;
  page_.reset();
  kept_.reset();
  if (!CheckNewVersion() || !stepAllowed("version")) return;
  if (!reload() || !stepAllowed("reload")) return;
  // The files the server has not taken yet, named on the page on every run
  // until it takes them.
  std::vector<std::string> held;
  for (const auto& [path, sha] : Refused) {
    if (held.size() >= MAXHELDBACKSHOWN) break;
    held.push_back(XMLENCODE_HTML(shownName(path)));
  }
  const size_t heldCount = Refused.size();
  handOver([this, result, &held, heldCount] {
    SyncResult = result;
    Completed = true;
    HeldBack = std::move(held);
    HeldBackCount = heldCount;
  });
}

// ------------------------------------------------------------ backup and SYNCDIR

void BackupSyncFiles(const std::string& folder, const std::string& mask,
                     const std::string& backupFolder) {
  namespace fs = std::filesystem;
  const std::string backup = DIRSLASH(backupFolder);
  FORCEDIRECTORIES_W(backup);
  std::vector<std::string> subs = MAKEFILELIST(backup, "", "", 0, 0x1 | 0x80000);
  if (subs.size() >= 10) {
    const size_t erase = subs.size() - 9;
    for (size_t i = 0; i < erase; ++i) {
      std::error_code ec;
      fs::remove_all(fs::path(DIRNOSLASH(subs[i])), ec);
      if (ec) _ERROR("BackupSyncFiles: a backup folder cannot be erased");
    }
  }
  const std::string target = backup + "bak" + timeStamp14() + "/";
  FORCEDIRECTORIES_W(target);
  for (const auto& [path, rel] : listSyncFiles(folder, mask, 10)) {
    const std::string to = target + rel;
    FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(to));
    std::error_code ec;
    fs::copy_file(fs::path(path), fs::path(to), fs::copy_options::overwrite_existing, ec);
    if (ec) _ERROR("BackupSyncFiles: not copied: " + rel);
  }
}

int32_t SYNCDIR(const std::string& url, const std::string& userKey, const std::string& folder,
                const std::string& mask, const std::string& backupFolder) {
  if (!backupFolder.empty()) BackupSyncFiles(folder, mask, backupFolder);
  syncResult = -1;
  auto thread = std::make_unique<TSyncThread>();
  thread->BaseURL = url;
  thread->UserKey = userKey;
  thread->Folder = DIRSLASH(folder);
  thread->Mask = mask;
  std::string cursor;
  TCvnUserDataLocal* userLocal = CVNADMIN ? CVNADMIN->FUserLocal.get() : nullptr;
  if (userLocal) cursor = userLocal->GETOPTION("sync_cursor");
  if (!keepableCode(cursor)) {
    // What an older version kept of a hostile reply goes.
    if (userLocal && !cursor.empty()) {
      userLocal->SETOPTION("sync_cursor", "");
      userLocal->SAVE("\t");
    }
    cursor = UPPERCASEA(userKey) + "@2000";
  }
  thread->Cursor = cursor;
  if (userLocal) {
    thread->Skipped = LOADSKIPPEDVERSIONS(userLocal);
    TXMLNode* stored = userLocal->FINDNODE("sync_skipped", false);
    if (stored && static_cast<size_t>(stored->Count()) != thread->Skipped.size())
      STORESKIPPEDVERSIONS(userLocal, thread->Skipped);
    thread->Refused = LOADREFUSEDCOMMITS(userLocal);
  }
  if (CVNADMIN)
    if (auto* api = dynamic_cast<TCvnAPI*>(CVNADMIN->FApi)) thread->BodyParts = api->GETBODYPARTS();
  bool ended = !thread->Start();
  if (ended) {
    _EXCEPT("SyncDir: the worker cannot be started");
    syncResult = 901;
  }
  while (syncResult < 0) {
    if (APPCLOSING(false)) {
      // The transfer in flight ends, the hand-overs are refused.
      thread->Cancel = true;
      thread->Terminate();
      thread->WaitFor();
      _LOG("SyncDir: ended by the program's close");
      syncResult = 42;
      ended = true;
      break;
    }
    PROCESSMESSAGES();
    platform::TThread::CheckSynchronize();
    if (syncResult >= 0) break;
    if (thread->Finished()) {
      platform::TThread::CheckSynchronize();
      if (syncResult >= 0) break;
      _EXCEPT("SyncDir: the worker ended without completing");
      syncResult = 901;
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended && FR_SYNC_PROGRESS) FR_SYNC_PROGRESS->COMPLETE();
  thread->WaitFor();
  thread->WIPECREDENTIAL();
  return syncResult;
}
