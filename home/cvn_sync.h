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
//
// Memory and disk: an update reply is read as it arrives and each of its
// versions goes to a spool on disk as soon as it is complete; versions are
// applied one at a time from there, and a received version of a local file
// waits in a second spool for the commit phase. So the memory a run takes
// depends on its largest version (at most HTTP_MAXREPLY), not on a page's
// size or the number of versions. The spool of one reply holds at most
// SYNC_MAXSPOOL bytes: a longer page is cut there, its complete versions
// are applied, and the next request asks for the rest from the last of
// them (see SYNC_MAXSPOOL).
//
// Commits go out the files of the mask first, then the drills. A commit the
// server refuses for that file (result "2") is reported with the file's
// name and the server's reason, logged, and remembered under "sync_refused"
// of "user.cfg" with the SHA-1 of the text refused, and the other files
// still go. A synchronised file of the mask is the user's own data and the
// "2" may be a passing fault of the server: it is offered again on every
// run. A refused drill is offered again once its text changed. Every run
// ends by naming on the progress page the files remembered so (held back),
// until the server takes them; "New files sent" counts only files the
// server took. A refused request (any other result) or a failed one ends
// the commit phase.
//
// Texts of a reply that are kept (codes, in "user.cfg" and in the files'
// bookkeeping) are taken only when they hold no control character, are
// UTF-8 and at most 1000 characters long; a version under another code is
// skipped as unreadable. Texts of a reply that are shown are cut and their
// control characters replaced.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/gui_thread.h"

class TCvnFrame;
class TFileStream;
class TMemoryStream;
class TStream;
class TSyncFile;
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

// Reads a "q7_sync_update" reply as it arrives, so that neither one version
// the program cannot take nor the size of a page costs the whole reply. Each
// entry (a child of the root's "sync_update") is handed to onEntry as soon
// as its closing tag has arrived, as its own markup text, and is not kept;
// the rest of the reply (its envelope, with "sync_update" left empty) is
// kept, at most envelopeCap bytes. The content of each outermost "data"
// element is kept only when it is at most versionCap bytes and parses as
// markup; otherwise the element becomes an empty <data over_cap="bytes"> or
// <data unreadable="1">. An entry's text is at most versionCap plus
// SYNCMAXENTRYHEAD bytes. Write answers false once a cap is passed (Over
// holds) or onEntry answered false.
inline constexpr int64_t SYNCMAXENTRYHEAD = 1024 * 1024;

// The most bytes of versions one update reply leaves in the spool; twice
// that (512 MiB) is the most it may bring without completing a version, so
// that a version over the cap, which is read over to be skipped, may be
// that large. A reply that would pass the first is cut there; its complete
// versions are applied and the next request continues from the last of
// them, but only when the reply is trustworthy by its shape: its "result"
// of "1" came before its versions, and these came in ascending order of
// code, the first above the cursor asked from (the order in which the
// server pages). Any other cut reply, and one that brings twice this many
// bytes without a complete version (a reply that never ends), fails the
// update phase with 63, nothing of it applied. Tests lower it.
inline int64_t SYNC_MAXSPOOL = 256ll * 1024 * 1024;

class TSyncReplyReader {
public:
  TSyncReplyReader(int64_t versionCap, int64_t envelopeCap,
                   std::function<bool(std::string&& entry)> onEntry);
  bool Write(const char* data, size_t size);
  // The envelope; an entry left open at the end goes to onEntry as it is, a
  // tag left open stays in the envelope.
  std::string Finish();
  // The envelope read so far, its open elements closed, for a reply whose
  // reading stopped early: the entry and the tag in progress are left out.
  std::string Cut();
  bool Over() const { return over_; }
  bool EntryRefused() const { return refused_; }
  // While onEntry runs: the text of the entry's first direct child "code",
  // decoded (empty without one).
  std::string EntryCode() const;

private:
  void text(const char* p, size_t n);
  void out(const char* p, size_t n);
  void out(const std::string& s) { out(s.data(), s.size()); }
  void tag();
  void closeData();
  void emitEntry();

  int64_t versionCap_, envelopeCap_;
  std::function<bool(std::string&& entry)> onEntry_;
  std::string kept_, entry_, tag_, open_, content_;
  std::vector<std::string> names_;  // elements open outside "data" content
  size_t entryLevel_ = 0;           // names_ open around the entry
  std::string code_;                // the entry's "code" so far
  int32_t codeState_ = 0;           // 0 none yet, 1 reading it, 2 read
  bool inTag_ = false, over_ = false, refused_ = false, dropped_ = false;
  bool inUpdate_ = false, inEntry_ = false;
  int32_t elements_ = 0;   // elements open outside a "data" element's content
  int32_t depth_ = 0;      // "data" elements open
  int64_t dataBytes_ = 0;  // bytes of the outermost one so far
};

// Where one text lies in a run's spool of received versions.
struct TSyncSpoolRef {
  int64_t At = -1;
  int64_t Size = 0;
  int64_t Room = 0;  // bytes a later text may take at At
  bool Empty() const { return At < 0; }
};

// The received versions of one run, kept on disk rather than in memory: a
// file made in the user's "local" folder and unlinked at once, so that
// nothing of it outlives the run.
class TSyncSpool {
public:
  TSyncSpool();
  ~TSyncSpool();
  // The file "~sync_" + kind + ".tmp" of the folder's "local/".
  bool Open(const std::string& folder, const std::string& kind);
  bool Append(const std::string& text, TSyncSpoolRef& ref);
  // Puts text where ref lies when it has room there, else appends it with
  // room for twice its size (up to the largest entry), so that the versions
  // of one file replacing each other take a bounded place.
  bool Put(const std::string& text, TSyncSpoolRef& ref);
  bool Read(const TSyncSpoolRef& ref, std::string& text);
  // Forgets every text, giving the disk back.
  bool Clear();
  int64_t Size() const { return end_; }

private:
  std::unique_ptr<TFileStream> file_;
  int64_t end_ = 0;
};

// One local synchronised file of a run.
struct TSyncLocalFile {
  std::string Path;     // absolute
  std::string PathRel;  // below the user's folder, "/" separators
  std::string Code;     // the stored code, or the server's once one arrived
  std::string Kn;       // the file key (empty without a well-formed code)
  TSyncSpoolRef Received; // the server's text of the file, in the spool
  int32_t State = 0;    // 0 nothing received, 1 received, -1 unchanged
  bool Drill = false;   // a drill, not a file of the mask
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
  // With Completed: the files the server has not taken (their number, and
  // the first of them as the page shows them).
  std::vector<std::string> HeldBack;
  size_t HeldBackCount = 0;

  // ---- given by SYNCDIR
  std::string BaseURL, UserKey, Folder, Mask;
  // The stored update cursor.
  std::string Cursor;
  // The versions skipped (unreadable, too large, a refused name), by file
  // key: each is taken again only once the server announces another code.
  std::map<std::string, std::string> Skipped;
  // The commits the server refused for the file itself, by relative path:
  // the SHA-1 of the text refused. Such a file is sent again only once that
  // text has changed.
  std::map<std::string, std::string> Refused;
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
  int32_t fetchUpdate(const std::string& url, const std::string& cursor, TStream* sent,
                      TXMLNode* request, std::vector<TSyncSpoolRef>& entries, bool& cut);
  bool applySpooled(const TSyncSpoolRef& ref, std::string& cursor);
  bool commitPhase(int32_t& result);
  bool readReceived(const TSyncLocalFile& f, std::string& text);
  void keepUnsent(TSyncFile* file, const std::string& code, const std::string& committedSha);
  bool CheckNewVersion();
  bool reload();
  void body(TMemoryStream& stream, const std::string* dataText);

  std::vector<TSyncLocalFile> files_;
  std::unique_ptr<TSyncSpool> page_;  // the entries of the reply being applied
  std::unique_ptr<TSyncSpool> kept_;  // received versions of local files
  std::string received_;    // the greatest well-formed code received
  bool allApplied_ = true;  // every received version applied or refused for good
  bool stopped_ = false;    // a hand-over was refused: the worker stops
  bool skippedChanged_ = false;
  bool refusedChanged_ = false;
};

// The skipped versions kept in the user's local settings ("sync_skipped" >
// "v" with attribute "kn" and the code as value), and their store (saved).
std::map<std::string, std::string> LOADSKIPPEDVERSIONS(TXMLNode* userLocal);
void STORESKIPPEDVERSIONS(TXMLNode* userLocal, const std::map<std::string, std::string>& skipped);
// The refused commits kept in the user's local settings ("sync_refused" >
// "v" with attribute "path" and the SHA-1 as value), and their store (saved).
std::map<std::string, std::string> LOADREFUSEDCOMMITS(TXMLNode* userLocal);
void STOREREFUSEDCOMMITS(TXMLNode* userLocal, const std::map<std::string, std::string>& refused);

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
