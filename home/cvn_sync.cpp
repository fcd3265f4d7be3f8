#include "home/cvn_sync.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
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

// The files of mask below folder, depth levels down, sorted, without those
// whose path below folder holds "backup".
std::vector<std::pair<std::string, std::string>> listSyncFiles(const std::string& folder,
                                                                const std::string& mask,
                                                                int32_t depth) {
  std::vector<std::pair<std::string, std::string>> list;
  const std::string dir = DIRSLASH(folder);
  for (const std::string& path : MAKEFILELIST(dir, "", mask, depth, 0x80000)) {
    if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;
    const std::string rel = path.substr(dir.size());
    if (rel.find("backup") != std::string::npos) continue;
    list.emplace_back(path, rel);
  }
  return list;
}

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

// The markup text of an update entry's file; empty without one.
std::string entryData(TXMLNode* entry) {
  TXMLNode* data = entry->FINDNODE("data", false);
  if (!data) return std::string();
  if (data->Count() > 0) return data->Items(0)->GETSOURCE();
  if (data->Value.empty()) return std::string();
  return data->GETSOURCE();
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

void SETSYNCSTEPHOOK(std::function<bool(const std::string& phase)> hook) {
  std::lock_guard<std::mutex> g(hookLock());
  stepHook() = std::move(hook);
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
    if (page) page->COMPLETE();
    // The cursor moves only when nothing received was left unapplied.
    if (SyncResult == 0 && allApplied_ && !received_.empty() && CVNADMIN &&
        CVNADMIN->FUserLocal && received_ > Cursor)
      CVNADMIN->FUserLocal->SETOPTION("sync_cursor", received_);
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
    _LOG("SyncThread: an entry without a well-formed code skipped: " + code);
    return report("Received data without filename");
  }
  if (cursor < code) cursor = code;
  if (received_ < code) received_ = code;
  const std::string rel = pathOfCode(code);
  const std::string data = entryData(entry);
  if (data.empty()) return report("Received empty data for " + XMLENCODE_HTML(rel));
  std::string kn = entry->VAL("kn");
  if (kn.empty()) kn = SYNCFILEKEY(code);
  TSyncLocalFile* match = nullptr;
  for (TSyncLocalFile& f : files_)
    if (!f.Kn.empty() && f.Kn == kn) {
      match = &f;
      break;
    }
  // A local file without a usable code takes the version of its path.
  if (!match && !rel.empty())
    for (TSyncLocalFile& f : files_)
      if (f.PathRel == rel) {
        match = &f;
        break;
      }
  if (match) {
    match->Received = data;
    match->Code = code;
    match->State = 1;
    return count("OldFiles");
  }
  const std::string full = SYNCFILEPATH(Folder, code);
  if (full.empty()) {
    _LOG("SyncThread: no file for the code " + code);
    return report("Received data without filename");
  }
  auto file = CREATESYNCFILE(full, false);
  std::string error;
  if (!file->SETSOURCE(data, error) || !FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(full)) ||
      !STRINGTOFILE(data, full)) {
    allApplied_ = false;
    return report("Received data not written: " + XMLENCODE_HTML(rel));
  }
  file = CREATESYNCFILE(full, true);
  if (file->LoadFailed) {
    allApplied_ = false;
    return report("Received data not written: " + XMLENCODE_HTML(rel));
  }
  file->POSTCOMMIT(code);
  return count("NewFiles");
}

bool TSyncThread::updatePhase(int32_t& result) {
  std::string cursor = Cursor;
  bool first = true;
  auto request = TXMLNode::CREATE("api");
  for (;;) {
    std::string url = BaseURL + "&o=q7_sync_update" + "&code=" + URLENCODEAPI(cursor);
    if (first) url += "&version_xml=1";
    first = false;
    TMemoryStream sent;
    body(sent, nullptr);
    request->CLEARDATA(false);
    const int32_t status = HTTP_GET2XML(url, &sent, request.get(), &Cancel);
    if (status != 200) {
      result = status;
      reportS("Connection error", " (1) " + std::to_string(status));
      return !stopped_;
    }
    if (request->VAL("result") != "1") {
      TXMLNode* reply = request.get();
      handOver([reply] {
        MESSAGEDLGEX("Error 2: \r\n" + reply->INDENTEDTEXT2("  "), mtError, mbOK, nullptr);
      });
      reportS("Server error 2", "");
      report(XMLENCODE_HTML(request->VAL("err")));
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
    for (TXMLNode* entry : std::vector<TXMLNode*>(update->Children()))
      if (!applyEntry(entry, cursor)) return false;
    if (request->VAL("more") != "1") return true;
  }
}

bool TSyncThread::commitPhase(int32_t& result) {
  for (TSyncLocalFile& f : files_) {
    if (stopped_) return false;
    auto file = CREATESYNCFILE(f.Path, true);
    if (file->LoadFailed) {
      if (f.State == 1) allApplied_ = false;
      if (!report("Not readable: " + XMLENCODE_HTML(f.PathRel))) return false;
      continue;
    }
    if (file->NEEDCOMMIT()) {
      if (f.State == 1) {
        if (!count("Merged")) return false;
        auto remote = CREATESYNCFILE(f.Path, false);
        std::string error;
        const bool parsed = remote->SETSOURCE(f.Received, error);
        if (!parsed || !file->MERGEBEGIN(remote.get()) || !file->APPLYMERGE()) {
          // The local file stays as it is, unsent; the version comes again.
          allApplied_ = false;
          if (!report("Not merged: " + XMLENCODE_HTML(f.PathRel))) return false;
          continue;
        }
      } else if (!count("NewSent")) {
        return false;
      }
      file->DELETENODE("sync");
      const std::string url = BaseURL + "&o=q7_sync_commit" + "&code=" + URLENCODEAPI(f.PathRel);
      TMemoryStream sent;
      const std::string text = file->GETSOURCE();
      body(sent, &text);
      auto reply = TXMLNode::CREATE("api");
      const int32_t status = HTTP_GET2XML(url, &sent, reply.get(), &Cancel);
      if (status != 200) {
        reportS("Connection error", " (2) " + std::to_string(status));
        result = status;
      } else if (reply->VAL("result") != "1") {
        reportS("Server error", " " + XMLENCODE_HTML(reply->VAL("result")));
        report(XMLENCODE_HTML(reply->VAL("err")));
        result = 666;
      }
      if (result != 0) return !stopped_;
      if (!count("Committed")) return false;
      file->POSTCOMMIT(reply->VAL("syncdata > code"));
    } else if (f.State == 1) {
      if (!count("Updated")) return false;
      std::string error;
      if (!file->SETSOURCE(f.Received, error)) {
        allApplied_ = false;
        if (!report("Not readable: " + XMLENCODE_HTML(f.PathRel))) return false;
        continue;
      }
      file->POSTCOMMIT(f.Code);
    } else {
      if (!count("Unchanged")) return false;
      f.State = -1;
    }
  }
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
  if (!CheckNewVersion() || !stepAllowed("version")) return;
  if (!reload() || !stepAllowed("reload")) return;
  handOver([this, result] {
    SyncResult = result;
    Completed = true;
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
  if (CVNADMIN && CVNADMIN->FUserLocal) cursor = CVNADMIN->FUserLocal->GETOPTION("sync_cursor");
  if (!SYNCCODEWELLFORMED(cursor)) cursor = UPPERCASEA(userKey) + "@2000";
  thread->Cursor = cursor;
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
