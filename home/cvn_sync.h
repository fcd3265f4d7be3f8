// The synchronisation of the user's ".sync" files and drills with the
// account.
//
// SYNCDIR backs the files up, then runs the exchange on a worker thread
// (TSyncThread) while the main thread pumps messages, and returns when the
// worker has completed. The worker reads and writes only its own copies of
// the files and the network; every report to the progress page, every call
// into the central administrator and every message box is a hand-over that
// Synchronize runs on the main thread while the worker waits.
//
// Server code of a file version: the user key, "@", a server part, "#", the
// path relative to the user's folder; well-formed when it holds "@" and the
// first "@" stands before the first "#". Codes compare byte by byte; the
// greater is the newer. The update cursor (the greatest code received) is
// kept as option "sync_cursor" of "user.cfg" and moves only after a run in
// which every received version was applied or skipped. A version the
// program cannot take (not markup, over the size cap, a name the scan would
// never send) is skipped: reported once on the progress page and in the
// log, remembered under "sync_skipped" of "user.cfg", and taken again only
// when the server announces another version of that file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/gui_thread.h"

class TCvnFrame;
class TMemoryStream;
class TStream;
class TXMLNode;

// Whether code is a well-formed server code.
bool SYNCCODEWELLFORMED(const std::string& code);
// The file key of a code: its part before the first "@" and its part from
// the first "#" on, at most 1000 characters.
std::string SYNCFILEKEY(const std::string& code);
// The code stored in a sync file's text, cut out by tag search: the text of
// the first "code" element inside the first "sync" element; empty when a tag
// is missing or out of order.
std::string SYNCSCANCODE(const std::string& text);

// Reads a "q7_sync_update" reply as it arrives, so that one version the
// program cannot take does not cost the whole reply: the content of each
// outermost "data" element is kept only when it is at most versionCap bytes
// and parses as markup; otherwise the element becomes an empty
// <data over_cap="bytes"> or <data unreadable="1">, and the rest of the reply
// still parses. The kept text is at most keptCap bytes (Write answers false
// beyond, and Over holds).
class TSyncReplyReader {
public:
  TSyncReplyReader(int64_t versionCap, int64_t keptCap);
  bool Write(const char* data, size_t size);
  // The kept text; a tag left open at the end is kept as it is.
  std::string Finish();
  bool Over() const { return over_; }

private:
  void text(char c);
  void tag();
  void keep(const std::string& s);
  void closeData();

  int64_t versionCap_, keptCap_;
  std::string kept_, tag_, open_, content_;
  bool inTag_ = false, over_ = false, dropped_ = false;
  int32_t depth_ = 0;      // "data" elements open
  int64_t dataBytes_ = 0;  // bytes of the outermost one so far
};

// One local synchronised file of a run.
struct TSyncLocalFile {
  std::string Path;     // absolute
  std::string PathRel;  // below the user's folder, "/" separators
  std::string Code;     // the stored code, or the server's once one arrived
  std::string Kn;       // the file key (empty without a well-formed code)
  std::string Received; // the server's text of the file
  int32_t State = 0;    // 0 nothing received, 1 received, -1 unchanged
};

class TSyncThread : public platform::TThread {
public:
  // Made suspended with a stack of 4 MiB; Start runs it.
  TSyncThread();
  ~TSyncThread() override;

  // ---- the hand-over fields (set by the worker, read by SYNCPROC)
  bool Completed = false;
  int32_t SyncResult = 0;
  std::string ProgressName;
  std::string ErrorText;
  TCvnFrame* PageToReload = nullptr;

  // ---- given by SYNCDIR
  std::string BaseURL, UserKey, Folder, Mask;
  // The stored update cursor.
  std::string Cursor;
  // The versions skipped (unreadable, too large, a refused name), by file
  // key: each is taken again only once the server announces another code.
  std::map<std::string, std::string> Skipped;
  // The credential's body parts ("p"); never logged, wiped after the run.
  std::vector<std::pair<std::string, std::string>> BodyParts;

  // Ends a transfer in flight (the program closes).
  std::atomic<bool> Cancel{false};

  // The main thread's side of every hand-over.
  void SYNCPROC();
  // Main thread: reloads the user's synchronised settings and counts
  // "Reload".
  void RELOADSYNCADMIN();
  // The exchange, on the worker thread.
  void EXECUTE();
  // Empties the credential.
  void WIPECREDENTIAL();

protected:
  void Execute() override;

private:
  bool handOver(const std::function<void()>& setFields);
  bool count(const std::string& key);
  bool report(const std::string& text);
  // Reports _S(key) + suffix, translated on the main thread.
  bool reportS(const std::string& key, const std::string& suffix);
  void scan();
  bool updatePhase(int32_t& result);
  bool applyEntry(TXMLNode* entry, std::string& cursor);
  int32_t fetchUpdate(const std::string& url, TStream* sent, TXMLNode* request);
  bool commitPhase(int32_t& result);
  bool CheckNewVersion();
  bool reload();
  void body(TMemoryStream& stream, const std::string* dataText);

  std::vector<TSyncLocalFile> files_;
  std::string received_;    // the greatest well-formed code received
  bool allApplied_ = true;  // every received version applied or refused for good
  bool stopped_ = false;    // a hand-over was refused: the worker stops
  bool skippedChanged_ = false;
};

// The skipped versions kept in the user's local settings ("sync_skipped" >
// "v" with attribute "kn" and the code as value), and their store (saved).
std::map<std::string, std::string> LOADSKIPPEDVERSIONS(TXMLNode* userLocal);
void STORESKIPPEDVERSIONS(TXMLNode* userLocal, const std::map<std::string, std::string>& skipped);

// Copies the files of mask below folder (10 levels, none whose relative path
// holds "backup") into a new subfolder "bak" + YYYYMMDDhhmmss of
// backupFolder, keeping at most 10 subfolders.
void BackupSyncFiles(const std::string& folder, const std::string& mask,
                     const std::string& backupFolder);

// Synchronises, blocking the caller while pumping messages; answers the
// worker's result: 0 success, the HTTP status of a failed request, 666 a
// server error, 901 when the worker ended without completing, 42 when the
// program closed meanwhile.
int32_t SYNCDIR(const std::string& url, const std::string& userKey, const std::string& folder,
                const std::string& mask, const std::string& backupFolder);

// Tests: called by the worker between its phases ("scan", "update",
// "commit", "version", "reload") with the phase just done; false ends the
// worker there, as if it had been killed.
void SETSYNCSTEPHOOK(std::function<bool(const std::string& phase)> hook);
