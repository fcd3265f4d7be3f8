// The synchronisation worker against the loopback web API: two computers of
// user U1001 (two folders, each with its own stored cursor and skipped
// versions) exchange real files through the server; faults are scripted per
// request.
#include "home/cvn_sync.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <fstream>
#include <sstream>
#include <map>
#include <tuple>
#include <thread>

#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "data/appsyncdata.h"
#include "data/cvn_sync.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "home/apphttp.h"
#include "home/cvn_api.h"
#include "home/cvn_home_drills.h"
#include "home/cvn_sync_progress.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_instrumentservices.h"
#include "platform/gui/gui_comctrls.h"
#include "shell/cvn_drills.h"
#include "platform/gui/gui_screen.h"
#include "platform/net/net_request.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"
#include "data/cvn_global.h"
#include "platform/system/system_sanitizers.h"
#include "platform/system/system_signature.h"
#include "shell/cvn_update.h"
#include "tests/home/golden_text.h"
#include "tests/home/http_fixture.h"
#include "tests/home/tuning_text.h"
#include "tests/shell/admin_fixture.h"
#include "tests/shell/update_keys.h"
#include "tests/support/q7_server.h"

// The bytes this process holds through new, and their peak since the last
// ResetHeapPeak: a figure of the run itself, whatever the allocator kept
// resident from the tests before. Under a sanitizer its own allocator stays
// in place and the figure is not kept.
namespace {
std::atomic<int64_t> gHeapInUse{0};
std::atomic<int64_t> gHeapPeak{0};
}  // namespace

#if defined(CVN_SANITIZED)
constexpr bool kHeapCounted = false;
#else
constexpr bool kHeapCounted = true;
void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const auto n = static_cast<int64_t>(malloc_usable_size(p));
  const int64_t now = gHeapInUse.fetch_add(n, std::memory_order_relaxed) + n;
  int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gHeapInUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#endif

namespace hometest {
namespace {

// The heap peak counts from here; answers the bytes held now.
int64_t ResetHeapPeak() {
  const int64_t now = gHeapInUse.load();
  gHeapPeak.store(now);
  return now;
}

using cvntest::TQ7Fault;
using cvntest::TQ7FaultKind;

constexpr char kPassword[] = "pw&+ x";

TEST(SyncCodes, WellFormedKeysAndTheTagSearch) {
  for (auto [code, ok, key] : std::vector<std::tuple<std::string, bool, std::string>>{
           {"U1@S1#a/b.sync", true, "U1#a/b.sync"},
           {"U1@S1", true, "U1"},
           {"U1#a@b.sync", false, ""},
           {"U1S1#a.sync", false, ""},
           {"", false, ""}}) {
    EXPECT_EQ(SYNCCODEWELLFORMED(code), ok) << code;
    if (ok) {
      EXPECT_EQ(SYNCFILEKEY(code), key) << code;
    }
  }
  EXPECT_EQ(SYNCFILEKEY("U1@S1#" + std::string(2000, 'p')).size(), 1000u);
  for (auto [text, code] : std::vector<std::pair<std::string, std::string>>{
           {"<x><sync><sha1>1</sha1><code>U1@S2#a.sync</code></sync></x>", "U1@S2#a.sync"},
           {"<x><sync date=\"1\">\n<code>U1@S2#a&amp;b.sync</code></sync></x>", "U1@S2#a&b.sync"},
           {"<x><syncs><code>U1@S2#a.sync</code></syncs></x>", ""},
           {"<x><code>U1@S2#a.sync</code><sync></sync></x>", ""},
           {"<x><sync><code>U1@S2#a.sync</sync></code></x>", ""},
           {"<x><sync/><code>U1@S2#a.sync</code></x>", ""},
           {"<x><sync><code>U1@S2#a.sync</code></x>", ""}})
    EXPECT_EQ(SYNCSCANCODE(text), code) << text;
}

// A page that counts its reloads and answers as told.
class ReloadPage : public TCvnFrame {
public:
  ReloadPage(TComponent* owner, std::vector<std::string>* order, std::string name, bool answer)
      : TCvnFrame(owner), order_(order), name_(std::move(name)), answer_(answer) {}
  bool RELOADSYNC() override {
    order_->push_back(name_ + (platform::TThread::IsMainThread() ? "" : " off the main thread"));
    return answer_;
  }

private:
  std::vector<std::string>* order_;
  std::string name_;
  bool answer_;
};

class Sync : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    server = StartLoopbackServer(tmp.Sub("tls"));
    ASSERT_NE(server, nullptr);
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      dialogs.push_back(d.Text());
      return int32_t(mrOk);
    });
    INSTALLHOMESERVICES();
    INSTALLSYNCSERVICES();
    Start();
    auto reply = TXMLNode::CREATE("q7api");
    for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"kn", "U1001"}, {"o", "login"}, {"result", "1"}, {"client_id", "12"}})
      reply->FOCN(name)->SETVALUE(value);
    ASSERT_TRUE(admin->LOGIN(reply.get()));
    keyring.Entries[{"U1001", "password"}] = kPassword;
    cvntest::TQ7Account a;
    a.Key = "U1001";
    a.Handle = "ann";
    a.Email = "ann@x.example";
    a.Password = kPassword;
    a.ClientId = "12";
    server->AddAccount(a);
    api = dynamic_cast<TCvnAPI*>(admin->FApi);
    ASSERT_NE(api, nullptr);
    api->BaseURL = server->BaseUrl();
    A = tmp.Sub("a");
    B = tmp.Sub("b");
  }
  void TearDown() override {
    HTTP_TIMEOUT = 60;
    HTTP_STALLTIMEOUT = 30;
    SYNC_MAXSPOOL = spoolBound;
    SETSYNCSTEPHOOK(nullptr);
    SHOWSYNCPROGRESS(false);
    server.reset();
    platform::NetSetCaFile("");
    platform::SetDialogAnswerer(nullptr);
    AdminTest::TearDown();
  }

  // One synchronisation of the computer whose folder is folder.
  int32_t Run(const std::string& folder, const std::string& backup = "") {
    std::string& cursor = cursors[folder];
    admin->FUserLocal->SETOPTION("sync_cursor", cursor);
    STORESKIPPEDVERSIONS(admin->FUserLocal.get(), skipped[folder]);
    // The rest of the synchronisation's local record of this computer.
    while (admin->FUserLocal->DELETENODE(std::string("sync_refused"))) {
    }
    if (!refused[folder].empty())
      admin->FUserLocal->ADDNODE(TXMLNode::CREATEFROMSOURCE(refused[folder]));
    SHOWSYNCPROGRESS(true);
    api->CLEAR();
    const int32_t result = SYNCDIR(api->GETURL(), "U1001", folder, "*.sync", backup);
    cursor = admin->FUserLocal->GETOPTION("sync_cursor");
    skipped[folder] = LOADSKIPPEDVERSIONS(admin->FUserLocal.get());
    TXMLNode* record = admin->FUserLocal->FINDNODE("sync_refused", false);
    refused[folder] = record ? record->GETSOURCE() : std::string();
    counts.clear();
    for (TXMLNode* row : FR_SYNC_PROGRESS->Info()->Children()) counts[row->Name] = row->STemp;
    completed = FR_SYNC_PROGRESS->Info()->Tag == 100;
    return result;
  }
  std::string Count(const std::string& key) { return counts.count(key) ? counts[key] : "-"; }
  std::string Errors() { return counts.count("Error") ? counts["Error"] : ""; }

  static std::string File(const std::string& body) { return "<x>" + body + "</x>"; }
  // A leaf's first and its later, newer version.
  static constexpr char N1[] = "<n tm=\"20260101000000\">1</n>";
  static constexpr char N2[] = "<n tm=\"20260102000000\">2</n>";
  void Write(const std::string& folder, const std::string& rel, const std::string& text) {
    FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(folder + rel));
    ASSERT_TRUE(STRINGTOFILE(text, folder + rel));
  }
  // A file's content without its bookkeeping child.
  static std::string Content(const std::string& path) {
    auto file = CREATESYNCFILE(path, true);
    if (file->LoadFailed || !FILEEXISTS_W(path)) return "(none)";
    file->DELETENODE("sync");
    return file->GETSOURCE();
  }
  static std::string Code(const std::string& path) {
    return SYNCSCANCODE(FILETOSTRING(path));
  }
  std::vector<cvntest::TQ7Request> Requests(const std::string& o) {
    std::vector<cvntest::TQ7Request> list;
    for (const auto& r : server->Log())
      if (r.Q("o") == o) list.push_back(r);
    return list;
  }
  // How many versions of path the server holds.
  int Versions(const std::string& path) {
    int n = 0;
    for (const auto& v : server->Versions()) n += v.Path == path;
    return n;
  }
  std::string NewestData(const std::string& path) {
    std::string data;
    for (const auto& v : server->Versions())
      if (v.Path == path) data = v.Data;
    return data;
  }

  std::unique_ptr<cvntest::TQ7Server> server;
  TCvnAPI* api = nullptr;
  std::string A, B;
  // Each computer's own stored cursor and skipped versions.
  std::map<std::string, std::string> cursors;
  std::map<std::string, std::map<std::string, std::string>> skipped;
  std::map<std::string, std::string> refused;
  std::map<std::string, std::string> counts;
  std::vector<std::string> dialogs;
  bool completed = false;
  const int64_t spoolBound = SYNC_MAXSPOOL;
};

TEST_F(Sync, FirstRunsSendAndReceiveNewFiles) {
  Write(A, "a.sync", File(N1));
  EXPECT_EQ(Run(A), 0);
  EXPECT_TRUE(completed);
  auto updates = Requests("q7_sync_update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].RawQuery.find("&code=U1001%402000&version_xml=1"), std::string::npos);
  EXPECT_EQ(updates[0].Part("p"), kPassword);
  EXPECT_EQ(updates[0].RawQuery.find(kPassword), std::string::npos);
  EXPECT_EQ(Count("LocalFiles"), "1");
  EXPECT_EQ(Count("NewSent"), "1");
  EXPECT_EQ(Count("Committed"), "1");
  ASSERT_EQ(Versions("a.sync"), 1);
  EXPECT_EQ(Code(A + "a.sync"), server->Versions()[0].Code);
  EXPECT_EQ(Errors(), "");

  // The other computer gets the file; its own commit is not sent again.
  server->ClearLog();
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(Count("NewFiles"), "1");
  EXPECT_EQ(Count("Updated"), "1");
  EXPECT_EQ(Content(B + "a.sync"), Content(A + "a.sync"));
  EXPECT_EQ(Code(B + "a.sync"), server->Versions()[0].Code);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  EXPECT_EQ(cursors[B], server->Versions()[0].Code);

  // Later runs start from the stored cursor and ask for no version record.
  server->ClearLog();
  EXPECT_EQ(Run(B), 0);
  updates = Requests("q7_sync_update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].Q("code"), server->Versions()[0].Code);
  EXPECT_EQ(Count("Unchanged"), "1");
  EXPECT_EQ(Count("Updated"), "-");
}

TEST_F(Sync, ReceivedFilesAreReplacedOrMerged) {
  Write(A, "u.sync", File(N1));
  Write(A, "m.sync", File(N1));
  ASSERT_EQ(Run(A), 0);
  ASSERT_EQ(Run(B), 0);
  // A changes both; B changes only m.sync, in another node.
  Write(A, "u.sync", File(N2));
  Write(A, "m.sync", File(N2));
  ASSERT_EQ(Run(A), 0);
  std::string text = FILETOSTRING(B + "m.sync");
  text.replace(text.find("<n "), 0, "<k>b</k>");
  Write(B, "m.sync", text);
  server->ClearLog();
  ASSERT_EQ(Run(B), 0);
  EXPECT_EQ(Count("Updated"), "3");  // two received, u.sync applied unchanged
  EXPECT_EQ(Count("OldFiles"), "2");
  EXPECT_EQ(Count("Merged"), "1");
  EXPECT_EQ(Count("Committed"), "1");
  EXPECT_EQ(Content(B + "u.sync"), Content(A + "u.sync"));
  auto merged = TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + "m.sync"));
  EXPECT_EQ(merged->VAL("k"), "b");
  EXPECT_EQ(merged->VAL("n"), "2");
  const auto commits = Requests("q7_sync_commit");
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].Q("code"), "m.sync");
  EXPECT_EQ(Code(B + "m.sync"), server->Versions().back().Code);
  EXPECT_EQ(NewestData("m.sync").find("<sync>"), std::string::npos);

  // A then receives the merge and keeps it unchanged.
  ASSERT_EQ(Run(A), 0);
  EXPECT_EQ(Content(A + "m.sync"), Content(B + "m.sync"));
}

TEST_F(Sync, PagesOfTwoAreFetchedWhileTheServerHasMore) {
  for (int i = 0; i < 5; ++i) Write(A, "f" + std::to_string(i) + ".sync", File(N1));
  ASSERT_EQ(Run(A), 0);
  EXPECT_EQ(Count("LocalFiles"), "5");
  server->SetPageSize(2);
  server->ClearLog();
  ASSERT_EQ(Run(B), 0);
  const auto updates = Requests("q7_sync_update");
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0].Q("version_xml"), "1");
  EXPECT_EQ(updates[1].Q("version_xml"), "");
  EXPECT_LT(updates[0].Q("code"), updates[1].Q("code"));
  EXPECT_LT(updates[1].Q("code"), updates[2].Q("code"));
  EXPECT_EQ(Count("NewFiles"), "5");
}

// After each failure a clean run brings every file to the server's newest
// version merged with the local changes, and each change reaches the server
// once.
class SyncFailure : public Sync {
protected:
  void Prepare() {
    for (int i = 0; i < 5; ++i) Write(A, "f" + std::to_string(i) + ".sync", File(N1));
    ASSERT_EQ(Run(A), 0);
    ASSERT_EQ(Run(B), 0);
    // A changes every file; B too, in another node.
    for (int i = 0; i < 5; ++i) {
      const std::string rel = "f" + std::to_string(i) + ".sync";
      std::string text = FILETOSTRING(A + rel);
      text.replace(text.find("<n "), std::string(N1).size(), N2);
      Write(A, rel, text);
      text = FILETOSTRING(B + rel);
      text.replace(text.find("<n "), 0, "<k>b</k>");
      Write(B, rel, text);
    }
    ASSERT_EQ(Run(A), 0);
    server->ClearLog();
  }
  void ExpectCleanRun() {
    server->ClearLog();
    ASSERT_EQ(Run(B), 0) << Errors();
    for (int i = 0; i < 5; ++i) {
      const std::string rel = "f" + std::to_string(i) + ".sync";
      auto file = TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + rel));
      EXPECT_EQ(file->VAL("n"), "2") << rel;
      EXPECT_EQ(file->VAL("k"), "b") << rel;
      EXPECT_EQ(Versions(rel), 3) << rel;  // A's first, A's change, B's merge
      auto newest = TXMLNode::CREATEFROMSOURCE(NewestData(rel));
      EXPECT_EQ(newest->VAL("k"), "b") << rel;
    }
    server->ClearLog();
    ASSERT_EQ(Run(B), 0);
    for (const auto& r : Requests("q7_sync_commit")) ADD_FAILURE() << "sent again: " << r.Q("code");
  }
};

TEST_F(SyncFailure, AConnectionErrorOnTheThirdCommitEndsTheCommits) {
  Prepare();
  TQ7Fault fault;
  fault.Operation = "q7_sync_commit";
  fault.Nth = 3;
  fault.Status = 500;
  server->AddFault(fault);
  EXPECT_EQ(Run(B), 500);
  EXPECT_TRUE(completed);
  EXPECT_EQ(Requests("q7_sync_commit").size(), 3u);
  EXPECT_EQ(Count("Committed"), "2");
  EXPECT_NE(Errors().find("Connection error (2) 500"), std::string::npos);
  for (const char* rel : {"f3.sync", "f4.sync"})
    EXPECT_EQ(TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + rel))->VAL("n"), "1") << rel;
  ExpectCleanRun();
}

TEST_F(SyncFailure, AServerErrorOnTheSecondPageCommitsNothing) {
  Prepare();
  server->SetPageSize(2);
  TQ7Fault fault;
  fault.Operation = "q7_sync_update";
  fault.Nth = 2;
  fault.Kind = TQ7FaultKind::NotXml;
  fault.Text = "<q7api><result>0</result><err>auth</err></q7api>";
  server->AddFault(fault);
  EXPECT_EQ(Run(B), 666);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].rfind("Error 2: \r\n", 0), 0u);
  EXPECT_NE(Errors().find("Server error 2"), std::string::npos);
  EXPECT_NE(Errors().find("auth"), std::string::npos);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  ExpectCleanRun();
}

TEST_F(SyncFailure, AConnectionDroppedOnTheSecondPage) {
  Prepare();
  server->SetPageSize(2);
  TQ7Fault fault;
  fault.Operation = "q7_sync_update";
  fault.Nth = 2;
  fault.Kind = TQ7FaultKind::Drop;
  fault.Bytes = 10;
  server->AddFault(fault);
  EXPECT_EQ(Run(B), 18);
  EXPECT_NE(Errors().find("Connection error (1) 18"), std::string::npos);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  ExpectCleanRun();
}

TEST_F(SyncFailure, AWorkerStoppedAfterTheUpdatePhase) {
  Prepare();
  std::vector<std::string> phases;
  SETSYNCSTEPHOOK([&phases](const std::string& phase) {
    phases.push_back(phase);
    return phase != "update";
  });
  EXPECT_EQ(Run(B), 901);
  SETSYNCSTEPHOOK(nullptr);
  EXPECT_EQ(phases, (std::vector<std::string>{"scan", "update"}));
  EXPECT_TRUE(completed);
  EXPECT_NE(log->Text().find("SyncDir: the worker ended without completing"), std::string::npos);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  EXPECT_EQ(Count("Reload"), "-");
  ExpectCleanRun();
}

// Entries that cannot be applied write nothing.
TEST_F(Sync, BadEntriesWriteNothing) {
  Write(B, "keep.sync", File("<n>keep</n>"));
  ASSERT_EQ(Run(B), 0);
  const std::string kept = FILETOSTRING(B + "keep.sync");
  const std::string code = Code(B + "keep.sync");
  const std::string kn = "U1001#keep.sync";
  std::string entries;
  auto entry = [](const std::string& kn, const std::string& code, const std::string& data) {
    return "<file><kn>" + kn + "</kn><code>" + code + "</code>" + data + "</file>";
  };
  entries += entry(kn, "U1001@S900000000001#keep.sync", "<data></data>");
  entries += entry(kn, "U1001@S900000000002#keep.sync", "");
  entries += entry("", "U1001@S900000000003#../x.sync", "<data><x><n>1</n></x></data>");
  entries += entry("", "U1001@S900000000004#/etc/x.sync", "<data><x><n>1</n></x></data>");
  entries += entry("", "U1001@S900000000005#a.txt", "<data><x><n>1</n></x></data>");
  entries += entry("", "U1001S900000000006#m.sync", "<data><x><n>1</n></x></data>");
  entries += entry("", "U1001@S900000000007", "<data><x><n>1</n></x></data>");
  TQ7Fault fault;
  fault.Operation = "q7_sync_update";
  fault.Nth = 1;
  fault.Kind = TQ7FaultKind::NotXml;
  fault.Text = "<q7api><result>1</result><sync_update>" + entries +
               "</sync_update><more>0</more><secret>zz</secret></q7api>";
  server->AddFault(fault);
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(FILETOSTRING(B + "keep.sync"), kept);
  EXPECT_EQ(Code(B + "keep.sync"), code);
  EXPECT_EQ(Count("Updated"), "7");
  EXPECT_NE(Errors().find("Received empty data for keep.sync"), std::string::npos);
  size_t refused = 0;
  for (size_t at = 0; (at = Errors().find("Received data without filename", at)) != std::string::npos;
       ++at)
    ++refused;
  EXPECT_EQ(refused, 2u);  // the malformed code and the code without a path
  for (const char* name : {"../x.sync", "/etc/x.sync", "a.txt"})
    EXPECT_NE(Errors().find(std::string("Refused file name: ") + name), std::string::npos) << name;
  EXPECT_FALSE(FILEEXISTS_W(tmp.Path() + "x.sync"));
  EXPECT_FALSE(FILEEXISTS_W(B + "a.txt"));
  EXPECT_FALSE(FILEEXISTS_W(B + "m.sync"));
  // Only the account's own details reached the keyring.
  for (const auto& [key, value] : keyring.Entries) {
    const std::string& name = key.second;
    EXPECT_TRUE(name == "handle" || name == "name" || name == "email" ||
                name == "email2" || name == "paypal" || name == "password")
        << name;
  }
}

TEST_F(Sync, AFileWithoutCodeAtTheServersPathIsMerged) {
  Write(A, "d/p.sync", File(N1));
  ASSERT_EQ(Run(A), 0);
  Write(B, "d/p.sync", File("<k>b</k>"));
  ASSERT_EQ(Run(B), 0);
  EXPECT_EQ(Count("OldFiles"), "1");
  EXPECT_EQ(Count("Merged"), "1");
  auto file = TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + "d/p.sync"));
  EXPECT_EQ(file->VAL("n"), "1");
  EXPECT_EQ(file->VAL("k"), "b");
}

TEST_F(Sync, AReplyThatIsNotMarkupFailsTheRequest) {
  Write(A, "a.sync", File(N1));
  TQ7Fault fault;
  fault.Operation = "q7_sync_update";
  fault.Kind = TQ7FaultKind::NotXml;
  fault.Text = "<q7api><result>1</res";
  server->AddFault(fault);
  EXPECT_EQ(Run(A), 911);
  EXPECT_NE(Errors().find("Connection error (1) 911"), std::string::npos);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  EXPECT_TRUE(completed);
}

TEST_F(Sync, AnUnreadableLocalFileIsReportedAndLeftAlone) {
  Write(A, "bad.sync", "<x><n>1</n>");
  Write(A, "good.sync", File(N1));
  const std::string before = FILETOSTRING(A + "bad.sync");
  EXPECT_EQ(Run(A), 0);
  EXPECT_NE(Errors().find("bad.sync"), std::string::npos);
  EXPECT_EQ(FILETOSTRING(A + "bad.sync"), before);
  EXPECT_EQ(Versions("bad.sync"), 0);
  EXPECT_EQ(Versions("good.sync"), 1);
}

TEST_F(Sync, LocalFilesAreCountedFirstFiveEveryFifthAndLast) {
  for (int i = 0; i < 12; ++i) Write(A, "f" + std::to_string(100 + i) + ".sync", File(N1));
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Count("LocalFiles"), "8");  // 0-4, 5, 10, 11
  EXPECT_EQ(Count("Committed"), "12");
}

TEST_F(Sync, TheAdministratorsSyncUsesTheServices) {
  Write(admin->DIRUSER(), "courses/c.sync", File(N1));
  admin->DOSYNC();
  ASSERT_NE(FR_SYNC_PROGRESS, nullptr);
  EXPECT_EQ(FR_SYNC_PROGRESS->Info()->Tag, 100);
  EXPECT_EQ(Versions("courses/c.sync"), 1);
  const auto updates = Requests("q7_sync_update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].Q("u"), "U1001");
  EXPECT_EQ(updates[0].Q("cid"), "12");
  EXPECT_EQ(MAKEFILELIST(admin->DIRUSER() + "sync_backup/", "", "", 0, 0x1).size(), 1u);
  EXPECT_NE(admin->GETEVENTTIME("sync"), 0);
  admin->ENDSYNC();
  Pump();
  EXPECT_EQ(FR_SYNC_PROGRESS, nullptr);
  EXPECT_EQ(admin->FOnlineBusy, 0);
}

TEST_F(Sync, BackupsSkipTheirOwnFolderAndKeepTen) {
  const std::string user = tmp.Sub("backup_user");
  Write(user, "a.sync", File(N1));
  Write(user, "sync_backup/old.sync", File("<n>old</n>"));
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(FORCEDIRECTORIES_W(user + "sync_backup/bak202001010000" + (i < 10 ? "0" : "") +
                                   std::to_string(i) + "/"));
  ASSERT_EQ(Run(user, user + "sync_backup/"), 0);
  EXPECT_EQ(Count("LocalFiles"), "1");
  EXPECT_EQ(Versions("a.sync"), 1);
  EXPECT_EQ(Versions("sync_backup/old.sync"), 0);
  const auto dirs = MAKEFILELIST(user + "sync_backup/", "", "", 0, 0x1 | 0x80000);
  ASSERT_EQ(dirs.size(), 10u);
  EXPECT_EQ(dirs[0], user + "sync_backup/bak20200101000003/");
  EXPECT_TRUE(FILEEXISTS_W(dirs.back() + "a.sync"));
  EXPECT_FALSE(FILEEXISTS_W(dirs.back() + "sync_backup/old.sync"));
}

TEST_F(Sync, ReloadsRunOnTheMainThreadFromTheLastPage) {
  std::vector<std::string> order;
  auto* first = TCvnFrame::CREATE<ReloadPage>(form, &order, "first", true);
  auto* second = TCvnFrame::CREATE<ReloadPage>(form, &order, "second", false);
  auto* third = TCvnFrame::CREATE<ReloadPage>(form, &order, "third", true);
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(Count("Reload"), "3");  // the user's data and two pages
  RELEASEFRAME(third);
  RELEASEFRAME(second);
  RELEASEFRAME(first);
}

// ------------------------------------------------------------ versions the program cannot take

TEST(SyncReplyReader, HandsOnEachEntryAndMarksTheVersionsItCannotTake) {
  const std::string good = "<file><code>c1</code><data><x><data>in</data><n>1</n></x></data></file>";
  const std::string broken = "<file><code>c2</code><data><x><n>1</x></data></file>";
  const std::string text = "<file><code>c3</code><data>just text &lt; b</data></file>";
  const std::string big = "<file><code>c4</code><data><x>" + std::string(200, 'z') +
                          "</x></data></file>";
  const std::string empty = "<file><code>c5</code><data/></file>";
  const std::string reply = "<?xml version=\"1.0\"?>\r\n<q7api><result>1</result><sync_update>" +
                            good + broken + text + big + empty +
                            "</sync_update><more>0</more><data>top</data></q7api>";
  const std::vector<std::string> marked = {
      good, "<file><code>c2</code><data unreadable=\"1\"></data></file>",
      "<file><code>c3</code><data unreadable=\"1\"></data></file>",
      "<file><code>c4</code><data over_cap=\"207\"></data></file>", empty};
  for (size_t chunk : {size_t(1), size_t(7), reply.size()}) {
    std::vector<std::string> entries;
    TSyncReplyReader reader(100, 10000, [&entries](std::string&& entry) {
      entries.push_back(std::move(entry));
      return true;
    });
    for (size_t at = 0; at < reply.size(); at += chunk)
      ASSERT_TRUE(reader.Write(reply.data() + at, std::min(chunk, reply.size() - at)));
    // Every entry was handed on before the reply ended, none is kept.
    EXPECT_EQ(entries, marked) << chunk;
    EXPECT_EQ(reader.Finish(), "<?xml version=\"1.0\"?>\r\n<q7api><result>1</result><sync_update>"
                               "</sync_update><more>0</more><data unreadable=\"1\"></data></q7api>")
        << chunk;
    for (const std::string& entry : entries)
      EXPECT_EQ(TXMLNode::CREATEFROMSOURCE(entry)->VAL("code").substr(0, 1), "c") << entry;
  }
  // Without a taker the entries stay in the envelope.
  TSyncReplyReader whole(100, 10000, nullptr);
  ASSERT_TRUE(whole.Write(reply.data(), reply.size()));
  std::string all;
  for (const std::string& entry : marked) all += entry;
  EXPECT_NE(whole.Finish().find("<sync_update>" + all + "</sync_update>"), std::string::npos);
  // The envelope is capped, and an entry is, apart from its version.
  TSyncReplyReader small(100, 50, [](std::string&&) { return true; });
  EXPECT_FALSE(small.Write(reply.data(), reply.size()));
  EXPECT_TRUE(small.Over());
  EXPECT_EQ(small.Finish(), "");
  const std::string longHead = "<q7api><sync_update><file><kn>" +
                               std::string(SYNCMAXENTRYHEAD + 200, 'k') + "</kn></file>";
  TSyncReplyReader head(100, 10000, [](std::string&&) { return true; });
  EXPECT_FALSE(head.Write(longHead.data(), longHead.size()));
  EXPECT_TRUE(head.Over());
  // A taker that cannot keep an entry ends the reading.
  int taken = 0;
  TSyncReplyReader refusing(100, 10000, [&taken](std::string&&) { return ++taken < 2; });
  EXPECT_FALSE(refusing.Write(reply.data(), reply.size()));
  EXPECT_TRUE(refusing.EntryRefused());
  EXPECT_EQ(taken, 2);
}

TEST(SyncReplyReader, NamesEachEntrysCodeAndClosesTheEnvelopeOfACutReply) {
  // The code is the entry's own child, not one inside its data.
  const std::string reply =
      "<q7api><result>1</result><sync_update>"
      "<file><kn>k</kn><code>U1@S1#a&amp;b.sync</code><data><x><code>no</code></x></data></file>"
      "<file><data><x><code>no</code></x></data><code>U1@S2#c.sync</code></file>"
      "<file><kn>k</kn><data><x/></data></file>"
      "<file><code>U1@S4#d.sync</code><data><x>open";
  for (size_t chunk : {size_t(1), size_t(5), reply.size()}) {
    std::vector<std::string> codes;
    TSyncReplyReader* self = nullptr;
    TSyncReplyReader reader(100, 10000, [&codes, &self](std::string&&) {
      codes.push_back(self->EntryCode());
      return true;
    });
    self = &reader;
    for (size_t at = 0; at < reply.size(); at += chunk)
      ASSERT_TRUE(reader.Write(reply.data() + at, std::min(chunk, reply.size() - at)));
    EXPECT_EQ(codes, (std::vector<std::string>{"U1@S1#a&b.sync", "U1@S2#c.sync", ""})) << chunk;
    // The entry in progress is left out, the open elements are closed.
    EXPECT_EQ(reader.Cut(), "<q7api><result>1</result><sync_update></sync_update></q7api>")
        << chunk;
  }
}

// One kind of version that cannot be taken: the server's path and data.
struct BadVersion {
  const char* Kind;
  std::string Path, Data, Report;
  bool NameTaken;  // a corrected version of the path is taken later
};

void PrintTo(const BadVersion& v, std::ostream* os) { *os << v.Kind; }

class SyncBadVersion : public Sync, public ::testing::WithParamInterface<BadVersion> {
protected:
  void SetUp() override {
    Sync::SetUp();
    savedCap = HTTP_MAXREPLY;
    HTTP_MAXREPLY = 64 * 1024;
  }
  void TearDown() override {
    HTTP_MAXREPLY = savedCap;
    Sync::TearDown();
  }
  int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++n;
    return n;
  }
  int64_t savedCap = 0;
};

TEST_P(SyncBadVersion, IsSkippedOnceAndTheRestArrivesAndIsSent) {
  const BadVersion& bad = GetParam();
  Write(A, "g1.sync", File(N1));
  ASSERT_EQ(Run(A), 0);
  ASSERT_EQ(Run(B), 0);
  const std::string before = cursors[B];
  // Between A's versions the server holds one the program cannot take.
  const std::string badCode = server->AddVersion("U1001", bad.Path, bad.Data);
  std::string text = FILETOSTRING(A + "g1.sync");
  text.replace(text.find("<n "), std::string(N1).size(), N2);
  Write(A, "g1.sync", text);
  Write(A, "g2.sync", File(N1));
  ASSERT_EQ(Run(A), 0);
  ASSERT_GT(server->Versions().back().Code, badCode);
  // B has a change of its own; its first commit fails, so its cursor stays.
  Write(B, "mine.sync", File("<k>b</k>"));
  TQ7Fault fault;
  fault.Operation = "q7_sync_commit";
  fault.Nth = 1;
  server->AddFault(fault);
  EXPECT_EQ(Run(B), 500);
  EXPECT_EQ(TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + "g1.sync"))->VAL("n"), "2");
  EXPECT_TRUE(FILEEXISTS_W(B + "g2.sync"));
  EXPECT_EQ(Occurrences(Errors(), bad.Report + " " + XMLENCODE_HTML(bad.Path)), 1) << Errors();
  EXPECT_NE(log->Text().find(bad.Report + " " + bad.Path), std::string::npos);
  EXPECT_FALSE(FILEEXISTS_W(B + bad.Path));
  EXPECT_EQ(cursors[B], before);

  // The next run gets the same version again and says nothing of it; the
  // change is sent.
  server->ClearLog();
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(Errors(), "");
  const auto updates = Requests("q7_sync_update");
  ASSERT_FALSE(updates.empty());
  EXPECT_LT(updates[0].Q("code"), badCode);
  EXPECT_EQ(Versions("mine.sync"), 1);
  EXPECT_FALSE(FILEEXISTS_W(B + bad.Path));
  EXPECT_GT(cursors[B], badCode);

  // Once the server has another version of that path, it is taken.
  server->AddVersion("U1001", bad.Path, File("<n>fixed</n>"));
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(FILEEXISTS_W(B + bad.Path), bad.NameTaken);
  if (bad.NameTaken) {
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + bad.Path))->VAL("n"), "fixed");
  } else {
    EXPECT_EQ(Occurrences(Errors(), bad.Report), 1) << Errors();
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, SyncBadVersion,
    ::testing::Values(
        BadVersion{"NotMarkup", "b.sync", "<x><n>1</x>", "Received version not readable:", true},
        BadVersion{"BareText", "b.sync", "not a file", "Received version not readable:", true},
        BadVersion{"OverTheCap", "b.sync", "<x>" + std::string(100 * 1024, 'z') + "</x>",
                   "Received version too large:", true},
        BadVersion{"EmptyData", "b.sync", "", "Received empty data for", true},
        BadVersion{"LocalFolder", "local/b.sync", "<x><n>1</n></x>", "Refused file name:", false},
        BadVersion{"NotSynchronised", "b.cfg", "<x><n>1</n></x>", "Refused file name:", false},
        BadVersion{"Backup", "d/backup_b.sync", "<x><n>1</n></x>", "Refused file name:", false}),
    [](const ::testing::TestParamInfo<BadVersion>& info) { return std::string(info.param.Kind); });

TEST_F(Sync, ReceivedBackupsAreRefusedAndTheRealOnesKept) {
  const std::string user = tmp.Sub("backup_user");
  const std::string backups = user + "sync_backup/";
  Write(user, "a.sync", File(N1));
  ASSERT_EQ(Run(user, backups), 0);
  const auto real = MAKEFILELIST(backups, "", "", 0, 0x1 | 0x80000);
  ASSERT_EQ(real.size(), 1u);
  // Ten versions whose names sort after every real backup.
  for (int i = 0; i < 10; ++i)
    server->AddVersion("U1001", "sync_backup/bak9999999999999" + std::to_string(i) + "/a.sync",
                       File("<n>theirs</n>"));
  EXPECT_EQ(Run(user, backups), 0);
  int refused = 0;
  for (size_t at = 0; (at = Errors().find("Refused file name: sync_backup/bak9999", at)) !=
                      std::string::npos;
       ++at)
    ++refused;
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(Count("NewFiles"), "-");
  // Later runs say nothing of them, and the backups are all the program's.
  EXPECT_EQ(Run(user, backups), 0);
  EXPECT_EQ(Errors(), "");
  const auto dirs = MAKEFILELIST(backups, "", "", 0, 0x1 | 0x80000);
  ASSERT_FALSE(dirs.empty());
  EXPECT_EQ(dirs.front(), real.front());
  for (const std::string& dir : dirs) {
    EXPECT_EQ(dir.find("bak9999"), std::string::npos) << dir;
    EXPECT_EQ(Content(dir + "a.sync"), Content(user + "a.sync")) << dir;
  }
}

TEST_F(Sync, ADrillTravelsBothWaysAndIsListed) {
  // Computer A: a data folder of its own; computer B: the logged-in user's,
  // whose drill list and Drills page the synchronisation reloads.
  const std::string own = admin->DIRUSER();
  auto* page = TCvnFrame::CREATE<TCvnHomeDrills>(form);
  auto drill = TCvnDrill::CREATEAS<TCvnTestDrill>("HVR");
  drill->SETDRILLTYPE(cvnHVR);
  drill->SETTITLE("Scales");
  drill->INSTRUMENT()->FOCN("name")->SETVALUE("Bass");
  ASSERT_TRUE(drill->SAVEME(A + "drills/"));
  const std::string guid = drill->GUID();
  const std::string rel = "drills/HVR/" + guid + ".cvn3";
  ASSERT_TRUE(FILEEXISTS_W(A + rel));
  drill.reset();
  ASSERT_EQ(Run(A), 0);
  EXPECT_EQ(Versions(rel), 1);
  EXPECT_EQ(Count("Committed"), "1");

  ASSERT_EQ(Run(own), 0);
  EXPECT_EQ(Count("NewFiles"), "1");
  TCvnDrill* listed = admin->FDrills->FIND(guid);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->GETTITLE(), "Scales");
  EXPECT_TRUE(listed->OK());
  ASSERT_EQ(page->LV->Count(), 1);
  EXPECT_EQ(page->LV->Cell(0, 2), "Scales");

  // B's change travels back.
  listed->SETTITLE("Scales in thirds");
  ASSERT_EQ(Run(own), 0);
  EXPECT_EQ(Count("Committed"), "1");
  ASSERT_EQ(Run(A), 0);
  EXPECT_EQ(TCvnDrill::READ(A + rel)->GETTITLE(), "Scales in thirds");

  // And A's next change reaches B's listed drill, which keeps its object.
  auto again = TCvnDrill::READ(A + rel);
  again->SETTITLE("Scales in sixths");
  again.reset();
  ASSERT_EQ(Run(A), 0);
  ASSERT_EQ(Run(own), 0);
  EXPECT_EQ(admin->FDrills->COUNT(), 1);
  EXPECT_EQ(admin->FDrills->FIND(guid), listed);
  EXPECT_EQ(listed->GETTITLE(), "Scales in sixths");
  ASSERT_EQ(page->LV->Count(), 1);
  EXPECT_EQ(page->LV->Cell(0, 2), "Scales in sixths");
  RELEASEFRAME(page);
}

// Drills read at the start keep their instruments unread. One changed and
// saved writes what the same drill read whole writes; synchronised to the
// other computer it arrives as it was sent; its instrument changed there
// comes back into the listed drill; opened, it reads as its file read
// whole. A drill nobody changed stays unread throughout.
TEST_F(Sync, ADrillReadAtTheStartSavesTravelsAndOpensAsReadWhole) {
  INSTALLINSTRUMENTSERVICES();
  FREEINSTRUMENTS();
  CREATEINSTRUMENTS("<StandardInstruments><Instrument><ID>G</ID><Name>Guitar</Name><Setup>"
                    "<Type>Fretboard</Type><StringCount>6</StringCount><FretCount>19</FretCount>"
                    "</Setup>\n<GuitarTunings/>\n</Instrument></StandardInstruments>",
                    "<Tunings>" + TuningText("Standard", {64, 59, 55, 50, 45, 40}) +
                        TuningText("Drop D", {64, 59, 55, 50, 45, 38}) + "</Tunings>");
  // Stamps of one moment, on both sides.
  SETNOWSOURCE([] {
    TDateTime at = 0;
    TRYENCODEDATETIME(2026, 3, 15, 10, 15, 0, 0, at);
    return at;
  });
  TCvnInstrument* guitar = INSTRUMENTS->GETINSTRUMENT(0);
  const std::string own = admin->DIRUSER();
  std::vector<std::string> rels;
  for (const char* title : {"Scales", "Riffs"}) {
    TCvnDrill* made = admin->NEWDRILL(title, "", cvnHVR, guitar, guitar->GETTUNINGS(1), false);
    ASSERT_NE(made, nullptr);
    rels.push_back("drills/HVR/" + made->GUID() + ".cvn3");
  }
  admin->LOADUSERDRILLS();
  const auto drillOf = [&](size_t i) {
    return admin->FDrills->FIND(EXTRACTFILENAME_W(rels[i], true));
  };
  TCvnDrill* scales = drillOf(0);
  TCvnDrill* riffs = drillOf(1);
  ASSERT_TRUE(scales && riffs);
  const auto unread = [](TCvnDrill* drill) { return drill->FINDNODE("Instrument", false)->KEPTUNREAD(); };
  ASSERT_TRUE(unread(scales));
  ASSERT_TRUE(unread(riffs));
  const std::string low = "Instrument > Tunings > Tuning > Strings > S6 > N1 > MIDI";
  // The same drill read whole, in a folder of its own.
  const std::string copy = tmp.Sub("whole") + rels[0];
  FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(copy));
  ASSERT_TRUE(STRINGTOFILE(FILETOSTRING(own + rels[0]), copy));
  const auto readWhole = [](const std::string& file) {
    TXmlFilePtr<TCvnDrill> drill = TCvnDrill::READ(file);
    EXPECT_GT(drill->INSTRUMENT()->Count(), 0);
    return drill;
  };
  auto whole = readWhole(copy);

  // Changed and saved: the bytes the whole drill writes.
  scales->SETTITLE("Scales in thirds");
  whole->SETTITLE("Scales in thirds");
  EXPECT_EQ(FILETOSTRING(own + rels[0]), FILETOSTRING(copy));
  EXPECT_EQ(scales->GETSOURCE(), whole->GETSOURCE());
  EXPECT_TRUE(unread(riffs));

  // Synchronised: the other computer receives both as they were sent.
  ASSERT_EQ(Run(own), 0);
  for (const std::string& rel : rels) EXPECT_EQ(Versions(rel), 1) << rel;
  ASSERT_EQ(Run(A), 0);
  for (const std::string& rel : rels) EXPECT_EQ(Content(A + rel), Content(own + rel)) << rel;
  EXPECT_EQ(TCvnDrill::READ(A + rels[0])->GETTITLE(), "Scales in thirds");
  EXPECT_EQ(drillOf(1), riffs);
  EXPECT_TRUE(unread(riffs));

  // The other computer retunes the riffs' low string; the listed drill
  // takes it at the next run, the same object, as its file reads whole.
  {
    auto theirs = TCvnDrill::READ(A + rels[1]);
    ASSERT_EQ(theirs->VAL(low), "38");
    theirs->FINDNODE(low, false)->SETVALUE("36");
    theirs->SAVE("\t");
  }
  ASSERT_EQ(Run(A), 0);
  EXPECT_EQ(Versions(rels[1]), 2);
  ASSERT_EQ(Run(own), 0);
  EXPECT_EQ(Content(own + rels[1]), Content(A + rels[1]));
  ASSERT_EQ(drillOf(1), riffs);
  EXPECT_EQ(riffs->VAL(low), "36");
  EXPECT_EQ(riffs->GETSOURCE(), readWhole(own + rels[1])->GETSOURCE());
  EXPECT_EQ(scales->GETSOURCE(), readWhole(own + rels[0])->GETSOURCE());

  // Opened again: the drill's page has the drill, which reads as its file
  // read whole.
  admin->LOADUSERDRILLS();
  riffs = drillOf(1);
  ASSERT_NE(riffs, nullptr);
  EXPECT_TRUE(unread(riffs));
  TCvnModule* page = admin->OPENDRILL(riffs, false);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->DRILL(), riffs);
  EXPECT_EQ(riffs->GETSOURCE(), readWhole(own + rels[1])->GETSOURCE());
  EXPECT_EQ(riffs->VAL(low), "36");
  EXPECT_NE(dynamic_cast<TCvnInstrument*>(riffs->INSTRUMENT()), nullptr);
  admin->CLOSEUSERTABS(true);
  SETNOWSOURCE(nullptr);
  FREEINSTRUMENTS();
  UNINSTALLINSTRUMENTSERVICES();
}

TEST_F(Sync, ALostCommitReplyIsNotSentAgain) {
  Write(A, "a.sync", File(N1));
  ASSERT_EQ(Run(A), 0);
  std::string text = FILETOSTRING(A + "a.sync");
  text.replace(text.find("<n "), std::string(N1).size(), N2);
  Write(A, "a.sync", text);
  TQ7Fault fault;
  fault.Operation = "q7_sync_commit";
  fault.Nth = 1;
  fault.Kind = TQ7FaultKind::LostReply;
  fault.Bytes = 10;
  server->AddFault(fault);
  EXPECT_NE(Run(A), 0);
  EXPECT_EQ(Versions("a.sync"), 2);  // stored, though the reply was lost
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Errors(), "");
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  EXPECT_EQ(Versions("a.sync"), 2);
  EXPECT_EQ(Count("Unchanged"), "1");
  EXPECT_EQ(Code(A + "a.sync"), server->Versions().back().Code);
  // Nothing is left to send, and a later change is sent as usual.
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  text = FILETOSTRING(A + "a.sync");
  text.replace(text.find("<n "), 0, "<k>later</k>");
  Write(A, "a.sync", text);
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Versions("a.sync"), 3);
}

class SyncVersion : public Sync {
protected:
  void SetUp() override {
    Sync::SetUp();
    DIRINSTALLER = tmp.Sub("installer");
    SETRUNNINGVERSIONSOURCE([] { return std::string("3.0.10"); });
    SETUPDATEPUBLICKEY(key.PublicHex());
  }
  void TearDown() override {
    SETRUNNINGVERSIONSOURCE(nullptr);
    SETUPDATEPUBLICKEY("pinned");
    Sync::TearDown();
  }
  void Serve(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    const std::string file = tmp.Write("source/package", bytes);
    const std::string value = "3.0.15,x_3.0.16.deb";
    server->SetVersionXml("3.0.16,x_3.0.16.dmg", value, static_cast<int64_t>(size));
    server->SetBlob(value, bytes);
    server->SetBlob(value + ".sig", key.Sign("cvn3-update\n3.0.16\nx_3.0.16.deb\n" +
                                              platform::Sha256HexOfFile(file) + "\n"));
  }
  std::string NewVerRow() {
    std::vector<std::string> lines;
    FR_SYNC_PROGRESS->ONLOADHV(lines);
    for (const std::string& l : lines)
      if (l.find(">New version available<") != std::string::npos) return l;
    return std::string();
  }
  shelltest::KeyPair key;
};

TEST_F(SyncVersion, ASignedPackageIsDownloaded) {
  Serve(CVNUPDATEMINSIZE);
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Count("NewVer"), "1");
  EXPECT_NE(NewVerRow().find("<b>Downloaded</b>"), std::string::npos) << NewVerRow();
  const int64_t left = FR_SYNC_PROGRESS->Deadline - GETTICKCOUNT64();
  EXPECT_GT(left, 25000);
  EXPECT_LE(left, 30000);
  // The page's source with the notice, compared with its golden.
  std::vector<std::string> lines;
  FR_SYNC_PROGRESS->ONLOADHV(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  ExpectGoldenText("sync_progress_download.html", text);
  EXPECT_TRUE(FILEEXISTS_W(DIRINSTALLER + "x_3.0.16.deb"));
  // Downloaded once: the next run asks for nothing.
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Count("NewVer"), "-");
}

TEST_F(SyncVersion, ARecordAnnouncedAgainWithTheRightSizeIsTaken) {
  Serve(CVNUPDATEMINSIZE);
  const std::string value = "3.0.15,x_3.0.16.deb";
  server->SetVersionXml("3.0.16,x_3.0.16.dmg", value, CVNUPDATEMINSIZE + 5);
  EXPECT_EQ(Run(A), 0);
  EXPECT_NE(NewVerRow().find("<b>Not downloaded</b>"), std::string::npos) << NewVerRow();
  EXPECT_FALSE(FILEEXISTS_W(DIRINSTALLER + "x_3.0.16.deb"));
  // The same record with the right size.
  server->SetVersionXml("3.0.16,x_3.0.16.dmg", value, CVNUPDATEMINSIZE);
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(admin->OFFICIALVERSIONNODE()->GETATTRIBUTEINT("size"), CVNUPDATEMINSIZE);
  EXPECT_NE(NewVerRow().find("<b>Downloaded</b>"), std::string::npos) << NewVerRow();
  EXPECT_TRUE(FILEEXISTS_W(DIRINSTALLER + "x_3.0.16.deb"));
}

TEST_F(SyncVersion, ATruncatedPackageIsNotKept) {
  Serve(CVNUPDATEMINSIZE - 1);
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Count("NewVer"), "1");
  EXPECT_NE(NewVerRow().find("<b>Not downloaded</b>"), std::string::npos) << NewVerRow();
  EXPECT_FALSE(FILEEXISTS_W(DIRINSTALLER + "x_3.0.16.deb"));
}

TEST_F(Sync, ClosingDuringAStalledRequestEndsTheRun) {
  // In a child process, as the close is for good; the server stalls the
  // request until the close cancels it.
  TQ7Fault fault;
  fault.Operation = "q7_sync_update";
  fault.Kind = TQ7FaultKind::Stall;
  fault.StallMs = 5000;
  server->AddFault(fault);
  EXPECT_EXIT(
      {
        std::thread closer([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          APPCLOSING(true);
        });
        const auto begin = std::chrono::steady_clock::now();
        const int32_t result = Run(A);
        closer.join();
        const bool quick = std::chrono::steady_clock::now() - begin < std::chrono::seconds(4);
        if (result != 42 || !completed || !quick)
          std::fprintf(stderr, "result %d completed %d quick %d\n", result, completed, quick);
        _exit(result == 42 && completed && quick ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------ files the server refuses

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++n;
  return n;
}

// A server that keeps only the files of the mask: it refuses the commit of
// every drill, for that file ("malformed").
class SyncRefusingDrills : public Sync {
protected:
  void SetUp() override {
    Sync::SetUp();
    TQ7Fault refuse;
    refuse.Operation = "q7_sync_commit";
    refuse.Code = "drills/";
    refuse.Kind = TQ7FaultKind::NotXml;
    refuse.Text = "<q7api><result>2</result><err>malformed</err></q7api>";
    server->AddFault(refuse);
  }
  static std::string Drill(const std::string& type, const std::string& body) {
    return "<" + type + "><info><type>" + type + "</type></info>" + body +
           "<Instrument><name>Bass</name></Instrument></" + type + ">";
  }
  std::vector<std::string> Committed() {
    std::vector<std::string> paths;
    for (const auto& r : Requests("q7_sync_commit")) paths.push_back(r.Q("code"));
    return paths;
  }
};

constexpr char kHvr[] = "drills/HVR/HVR20240131174502517.cvn3";
constexpr char kWjn[] = "drills/WJN/WJN20240131174503101.cvn3";

TEST_F(SyncRefusingDrills, TheOtherFilesStillGoAndEachRefusedDrillIsNamedOnce) {
  Write(A, kHvr, Drill("HVR", "<title>Scales</title>"));
  Write(A, kWjn, Drill("WJN", "<title>Arpeggios</title>"));
  const std::vector<std::string> mask = {"history/kxv_20240101000000.sync",
                                         "translations/translations_de.sync", "user.sync"};
  for (const std::string& rel : mask) Write(A, rel, File(N1));
  EXPECT_EQ(Run(A), 0);
  EXPECT_TRUE(completed);
  // The mask's files first, then the drills; all of them offered.
  EXPECT_EQ(Committed(), (std::vector<std::string>{mask[0], mask[1], mask[2], kHvr, kWjn}));
  for (const std::string& rel : mask) {
    EXPECT_EQ(Versions(rel), 1) << rel;
    EXPECT_FALSE(Code(A + rel).empty()) << rel;
  }
  EXPECT_EQ(Count("Committed"), "3");
  // Only what the server took counts as sent.
  EXPECT_EQ(Count("NewSent"), "3");
  for (const char* drill : {kHvr, kWjn}) {
    EXPECT_EQ(Versions(drill), 0) << drill;
    EXPECT_EQ(Occurrences(Errors(), std::string("Refused by the server: ") + drill + " (malformed)"),
              1)
        << Errors();
    EXPECT_NE(log->Text().find(std::string("the server refused ") + drill), std::string::npos);
    EXPECT_TRUE(Code(A + drill).empty()) << drill;
  }
  EXPECT_EQ(Occurrences(Errors(), "<br>"), 1) << Errors();  // the two drills' lines only
  EXPECT_EQ(Errors().find("Server error"), std::string::npos) << Errors();

  // The next run offers neither unchanged drill and has nothing to say.
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_TRUE(Committed().empty());
  EXPECT_EQ(Errors(), "");
  // A drill that changed is offered again, alone, and named again.
  Write(A, kWjn, Drill("WJN", "<title>Arpeggios in thirds</title>"));
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Committed(), std::vector<std::string>{kWjn});
  EXPECT_EQ(Occurrences(Errors(), std::string("Refused by the server: ") + kWjn), 1) << Errors();
  EXPECT_EQ(Occurrences(Errors(), "Refused by the server: "), 1) << Errors();
  // A refused drill that is gone is forgotten.
  EXPECT_NE(refused[A].find(kHvr), std::string::npos) << refused[A];
  ASSERT_TRUE(DELETEFILE_W(A + kHvr));
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(refused[A].find(kHvr), std::string::npos) << refused[A];
  EXPECT_NE(refused[A].find(kWjn), std::string::npos) << refused[A];
}

TEST_F(SyncRefusingDrills, AMergedDrillKeepsTheMergeAndIsNotReceivedAgain) {
  // The server took the drill once, and later another computer's change.
  server->AddVersion("U1001", kHvr, Drill("HVR", N1));
  ASSERT_EQ(Run(B), 0);
  ASSERT_EQ(Count("NewFiles"), "1");
  const std::string theirs = server->AddVersion("U1001", kHvr, Drill("HVR", N2));
  // This computer changes the drill too, in another node.
  std::string text = FILETOSTRING(B + kHvr);
  text.replace(text.find("<n "), 0, "<k>b</k>");
  Write(B, kHvr, text);
  server->ClearLog();
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(Count("Merged"), "1");
  EXPECT_EQ(Committed(), std::vector<std::string>{kHvr});
  EXPECT_EQ(Occurrences(Errors(), std::string("Refused by the server: ") + kHvr), 1) << Errors();
  // The merge stays here, recorded as of the server's version.
  auto merged = TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + kHvr));
  EXPECT_EQ(merged->VAL("n"), "2");
  EXPECT_EQ(merged->VAL("k"), "b");
  EXPECT_EQ(Code(B + kHvr), theirs);
  EXPECT_GE(cursors[B], theirs);

  // Neither received nor offered again, and the merge is kept.
  server->ClearLog();
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(Count("OldFiles"), "-");
  EXPECT_TRUE(Committed().empty());
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + kHvr))->VAL("k"), "b");
  // Once it changes it is offered again.
  text = FILETOSTRING(B + kHvr);
  text.replace(text.find("<k>b</k>"), 8, "<k>c</k>");
  Write(B, kHvr, text);
  server->ClearLog();
  EXPECT_EQ(Run(B), 0);
  EXPECT_EQ(Committed(), std::vector<std::string>{kHvr});
}

TEST_F(Sync, ARefusedRequestStillStopsTheCommitsAndNamesTheFile) {
  for (const char* rel : {"a.sync", "b.sync"}) Write(A, rel, File(N1));
  TQ7Fault denied;
  denied.Operation = "q7_sync_commit";
  denied.Kind = TQ7FaultKind::NotXml;
  denied.Text = "<q7api><result>0</result><err>auth</err></q7api>";
  server->AddFault(denied);
  EXPECT_EQ(Run(A), 666);
  EXPECT_EQ(Requests("q7_sync_commit").size(), 1u);
  EXPECT_NE(Errors().find("Server error 0"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("a.sync: auth"), std::string::npos) << Errors();
}

// A synchronised file found damaged here and set aside starts from its
// defaults (or an older copy): the next run takes the server's copy again
// and merges it into what took its place, instead of sending the defaults
// over it.
TEST_F(Sync, AFileSetAsideTakesTheServersCopyAgainAtTheNextRun) {
  Write(A, "user.sync",
        "<user><options><color_scheme tm=\"20260101000000\">eb</color_scheme></options></user>");
  ASSERT_EQ(Run(A), 0);
  ASSERT_EQ(Versions("user.sync"), 1);
  // The next run receives it, so the cursor passes it.
  ASSERT_EQ(Run(A), 0);
  ASSERT_EQ(cursors[A], server->Versions()[0].Code);
  // Set aside: the defaults, then a change made since.
  Write(A, "user.sync", "<user><options><language tm=\"20260102000000\">deu</language></options></user>");
  auto restored = CREATESYNCFILE(A + "user.sync");
  admin->FUserLocal->SETOPTION("sync_cursor", cursors[A]);
  SYNCAGAINFROM(admin->FUserLocal.get(), *restored);
  cursors[A] = admin->FUserLocal->GETOPTION("sync_cursor");
  server->ClearLog();
  ASSERT_EQ(Run(A), 0);
  EXPECT_EQ(Count("Merged"), "1");
  ASSERT_EQ(Versions("user.sync"), 2);
  auto sent = TXMLNode::CREATEFROMSOURCE(NewestData("user.sync"));
  EXPECT_EQ(sent->VAL("options > color_scheme"), "eb") << NewestData("user.sync");
  EXPECT_EQ(sent->VAL("options > language"), "deu") << NewestData("user.sync");
}

// ------------------------------------------------------------ files held back

// The progress page's text as it was last built.
std::string PageText() {
  std::vector<std::string> lines;
  if (FR_SYNC_PROGRESS) FR_SYNC_PROGRESS->ONLOADHV(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The row of the files held back, as the page shows it ("" when none).
std::string HeldBackRow() {
  const std::string text = PageText();
  const size_t at = text.find(_S("Not yet taken by the server"));
  if (at == std::string::npos) return std::string();
  return text.substr(at, text.find("</tr>", at) - at);
}

// A server with a passing fault: every commit answers "2" during one run,
// then everything is taken. The synchronised files go on the next run; a
// drill waits until it changes; the page names what is held back on every
// run until the server has it.
TEST_F(Sync, RefusedSynchronisedFilesGoOnTheNextRunAndAreNamedUntilTaken) {
  const std::string mod = "courses/p2mod.sync";
  const std::string history = "history/kxv/kxv_profile/kxv_profile_20240101000000.sync";
  const auto drill = [](const std::string& title) {
    return "<HVR><info><type>HVR</type></info><title>" + title +
           "</title><Instrument><name>Bass</name></Instrument></HVR>";
  };
  Write(A, mod, File(N1));
  Write(A, history, File(N1));
  Write(A, kHvr, drill("Scales"));
  TQ7Fault passing;
  passing.Operation = "q7_sync_commit";
  passing.Kind = TQ7FaultKind::Result;
  passing.Text = "2";
  server->AddFault(passing);
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Requests("q7_sync_commit").size(), 3u);
  EXPECT_EQ(Versions(mod), 0);
  EXPECT_EQ(Versions(history), 0);
  // Nothing was taken: nothing counts as sent.
  EXPECT_EQ(Count("NewSent"), "-");
  EXPECT_EQ(Count("Committed"), "-");
  EXPECT_EQ(Count("HeldBack"), "3");
  for (const std::string& rel : {mod, history, std::string(kHvr)})
    EXPECT_NE(HeldBackRow().find(rel), std::string::npos) << rel << "\n" << PageText();

  // Well again: both synchronised files are sent, unchanged as they are.
  server->ClearFaults();
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  std::vector<std::string> sent;
  for (const auto& r : Requests("q7_sync_commit")) sent.push_back(r.Q("code"));
  EXPECT_EQ(sent, (std::vector<std::string>{mod, history}));
  EXPECT_EQ(Versions(mod), 1);
  EXPECT_EQ(Versions(history), 1);
  EXPECT_FALSE(Code(A + mod).empty());
  EXPECT_EQ(Count("NewSent"), "2");
  EXPECT_EQ(Count("Committed"), "2");
  EXPECT_EQ(Errors(), "");
  // The drill, unchanged, still waits, and the page says so.
  EXPECT_EQ(Count("HeldBack"), "1");
  EXPECT_NE(HeldBackRow().find(kHvr), std::string::npos) << PageText();
  EXPECT_EQ(HeldBackRow().find(mod), std::string::npos) << PageText();
  EXPECT_EQ(refused[A].find(mod), std::string::npos) << refused[A];

  // A run whose update fails names it too.
  TQ7Fault down;
  down.Operation = "q7_sync_update";
  down.Status = 503;
  server->AddFault(down);
  EXPECT_EQ(Run(A), 503);
  EXPECT_NE(HeldBackRow().find(kHvr), std::string::npos) << PageText();
  server->ClearFaults();

  // Changed, the drill goes, and nothing is held back any more.
  Write(A, kHvr, drill("Scales in thirds"));
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_EQ(Versions(kHvr), 1);
  EXPECT_EQ(Count("HeldBack"), "-");
  EXPECT_EQ(HeldBackRow(), "");
}

TEST_F(Sync, TheRowOfFilesHeldBackIsTranslated) {
  ASSERT_NE(THEAPPSTRINGS, nullptr);
  // The tables the program registers at its start.
  REGISTERBUILTINTABLES();
  const std::string english = "Not yet taken by the server";
  for (const char* lang : {"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap", "kor", "tur",
                           "ara", "heb", "ron", "ch1", "ch2"}) {
    _S_LANGUAGE_SET(lang);
    SHOWSYNCPROGRESS(true);
    FR_SYNC_PROGRESS->HELDBACK({"a.sync"}, 1);
    const std::string caption = FR_SYNC_PROGRESS->Info()->VAL("HeldBack");
    EXPECT_FALSE(caption.empty()) << lang;
    EXPECT_NE(caption, english) << lang;
  }
  _S_LANGUAGE_SET("eng");
}

// Whether a file's bytes hold a control character other than a tab or a
// line end, or a line longer than bound.
std::string UnfitBytes(const std::string& text, size_t bound) {
  size_t line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      line = 0;
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
      return "control character " + std::to_string(c) + " at " + std::to_string(i);
    if (++line > bound) return "a line of over " + std::to_string(bound) + " bytes at " + std::to_string(i);
  }
  return std::string();
}

// A hostile server: codes with NUL and control bytes, a code of 6,038
// characters, a client id and a version record with control bytes, then a
// commit code that cannot be kept. Nothing of it reaches "user.cfg",
// "config.xml" or the file's bookkeeping; what could be kept is.
TEST_F(Sync, AHostileReplyLeavesNoControlCharacterInTheSettings) {
  Write(A, "d.sync", File(N1));
  const std::string nul("\0\0", 2);
  const std::string reply =
      "<q7api><result>1</result><client_id>9" + nul + "\x01x</client_id><sync_update>"
      "<file><kn>U1001#a.sync</kn><code>U1001@S" + nul + "000000009001#a.sync</code>"
      "<data></data></file>"
      "<file><kn>U1001#b.sync</kn><code>U1001@S000000009002#" + std::string(6000, 'b') +
      ".sync</code><data></data></file>"
      "<file><kn>U1001#c.sync</kn><code>U1001@S000000009003\x07#c.sync</code><data></data>"
      "</file>"
      "<file><kn>U1001#e.sync</kn><code>U1001@S000000009004#e.sync</code><data></data></file>"
      "</sync_update><more>0</more>"
      "<version_xml><linux size=\"1\x02\">9.9.9" + nul + ",cvn3_9.9.9.deb</linux></version_xml>"
      "</q7api>";
  TQ7Fault update;
  update.Operation = "q7_sync_update";
  update.Nth = 1;
  update.Kind = TQ7FaultKind::NotXml;
  update.Text = reply;
  server->AddFault(update);
  TQ7Fault commit;
  commit.Operation = "q7_sync_commit";
  commit.Nth = 1;
  commit.Kind = TQ7FaultKind::NotXml;
  commit.Text = "<q7api><result>1</result><syncdata><code>U1001@S\x01" + std::string(5000, 'x') +
                "#d.sync</code></syncdata></q7api>";
  server->AddFault(commit);
  EXPECT_EQ(Run(A), 0);
  // The three codes that cannot be kept are named once each on the page.
  EXPECT_EQ(Occurrences(Errors(), "Received version not readable:"), 3) << Errors();
  const std::string userCfg = FILETOSTRING(admin->FUserLocal->FileName);
  EXPECT_EQ(UnfitBytes(userCfg, 1200), "") << userCfg.substr(0, 2000);
  const std::string config = FILETOSTRING(CVNINIT->FileName);
  EXPECT_EQ(UnfitBytes(config, 1200), "") << config.substr(0, 2000);
  EXPECT_EQ(UnfitBytes(FILETOSTRING(A + "d.sync"), 1200), "");
  // What could be kept is: the client id stays, the version that is only
  // empty is remembered as skipped, the file is recorded as sent.
  EXPECT_EQ(admin->FUserLocal->GETCLIENTID(), "12");
  EXPECT_EQ(skipped[A].size(), 1u);
  EXPECT_EQ(skipped[A].count("U1001#e.sync"), 1u);
  EXPECT_TRUE(Code(A + "d.sync").empty());
  EXPECT_EQ(cursors[A].find('\0'), std::string::npos);

  // A later run sends nothing again and has nothing to report.
  server->ClearLog();
  EXPECT_EQ(Run(A), 0);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
  EXPECT_EQ(Errors(), "");
}

TEST_F(Sync, WhatAnOlderVersionKeptOfAHostileReplyIsDropped) {
  admin->FUserLocal->SETOPTION("sync_cursor", "U1001@S" + std::string("\0", 1) + "9#a.sync");
  admin->FUserLocal->SAVE("\t");
  cursors[A] = admin->FUserLocal->GETOPTION("sync_cursor");
  skipped[A]["U1001#a.sync"] = "U1001@S\x01" "9#a.sync";
  skipped[A]["U1001#f.sync"] = "U1001@S000000000001#f.sync";
  // The stored list is written as an older version left it.
  TXMLNode* list = admin->FUserLocal->FINDNODE("sync_skipped", true);
  list->CLEARDATA(false);
  for (const auto& [key, code] : skipped[A]) {
    TXMLNode* v = list->ADDNEWNODE("v");
    v->SETATTRIBUTE("kn", key);
    v->SETVALUE(code);
  }
  admin->FUserLocal->SAVE("\t");
  const std::map<std::string, std::string> loaded = LOADSKIPPEDVERSIONS(admin->FUserLocal.get());
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.count("U1001#f.sync"), 1u);
  // The run starts from the first version and cleans the stored record.
  SHOWSYNCPROGRESS(true);
  api->CLEAR();
  EXPECT_EQ(SYNCDIR(api->GETURL(), "U1001", A, "*.sync", ""), 0);
  const auto updates = Requests("q7_sync_update");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates[0].Q("code"), "U1001@2000");
  EXPECT_EQ(UnfitBytes(FILETOSTRING(admin->FUserLocal->FileName), 1200), "");
}

TEST_F(Sync, ACommitReplyOverTheCapFailsTheRequest) {
  Write(A, "a.sync", File(N1));
  TQ7Fault big;
  big.Operation = "q7_sync_commit";
  big.Kind = TQ7FaultKind::Oversize;
  big.Bytes = HTTP_MAXREPLY + 1024;
  server->AddFault(big);
  EXPECT_EQ(Run(A), 63);
  EXPECT_NE(Errors().find("Connection error (2) 63"), std::string::npos) << Errors();
  EXPECT_TRUE(Code(A + "a.sync").empty());
}

// A figure of this process's memory from /proc/self/status, in bytes.
int64_t ProcStatus(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::atoll(line.c_str() + field.size() + 1) * 1024;
  return -1;
}

// The peak memory counts from here: what the allocator keeps free is given
// back first, then writing 5 resets the peak to the present size.
void ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// ------------------------------------------------------------ long pages

// One version of a page made while it is sent: a file of about Bytes bytes
// (nodes of 10,000 characters) with the leaf Extra.
struct StreamedVersion {
  std::string Path;
  std::string Code;
  int64_t Bytes = 0;
  std::string Extra;
};

// The pieces of an update reply holding versions, made one at a time, so
// that the server never holds the reply. The state is the function's own:
// each copy (the server's for each request) starts from the page's head.
std::function<bool(std::string&)> StreamedPage(std::vector<StreamedVersion> versions) {
  struct State {
    std::vector<StreamedVersion> versions;
    size_t version = 0;
    int64_t sent = 0;  // of the current version's nodes
    int32_t node = 0;
    int32_t step = 0;  // 0 head, 1 versions, 2 tail, 3 done
  };
  State state;
  state.versions = std::move(versions);
  return [st = std::move(state)](std::string& piece) mutable {
    piece.clear();
    if (st.step == 0) {
      piece = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<q7api><result>1</result><sync_update>";
      st.step = 1;
      return true;
    }
    if (st.step == 1) {
      if (st.version == st.versions.size()) {
        st.step = 2;
      } else {
        const StreamedVersion& v = st.versions[st.version];
        if (st.sent == 0 && st.node == 0)
          piece = "<file><kn>U1001#" + v.Path + "</kn><code>" + v.Code + "</code><data><x>" +
                  v.Extra;
        // About 1 MB a piece.
        const std::string fill(10000, static_cast<char>('a' + st.version % 26));
        while (st.sent < v.Bytes && piece.size() < 1000000) {
          const std::string name = "a" + std::to_string(100000 + st.node++);
          piece += "<" + name + ">" + fill + "</" + name + ">";
          st.sent += static_cast<int64_t>(2 * name.size() + 5 + fill.size());
        }
        if (st.sent >= v.Bytes) {
          piece += "</x></data></file>";
          ++st.version;
          st.sent = 0;
          st.node = 0;
        }
        return true;
      }
    }
    if (st.step == 2) {
      piece = "</sync_update><more>0</more></q7api>";
      st.step = 3;
      return true;
    }
    return false;
  };
}

TEST_F(Sync, APageOfFiveLargeVersionsIsAppliedAndCommitted) {
  Write(B, "big0.sync", File(N1));
  ASSERT_EQ(Run(B), 0);
  // The other computer's five versions of 30 MB in one page: a change of
  // big0.sync and four new files; this computer changed big0.sync too.
  std::vector<StreamedVersion> versions;
  for (int i = 0; i < 5; ++i) {
    const std::string path = "big" + std::to_string(i) + ".sync";
    versions.push_back({path, "U1001@S90000000000" + std::to_string(i) + "#" + path, 30000000,
                        i == 0 ? std::string(N2) : std::string()});
  }
  std::string text = FILETOSTRING(B + "big0.sync");
  text.replace(text.find("<n "), 0, "<k>b</k>");
  Write(B, "big0.sync", text);
  TQ7Fault page;
  page.Operation = "q7_sync_update";
  page.Nth = 1;
  page.Kind = TQ7FaultKind::Streamed;
  page.Pieces = StreamedPage(versions);
  server->AddFault(page);
  server->ClearLog();
  ResetPeak();
  const int64_t before = ProcStatus("VmRSS");
  EXPECT_EQ(Run(B), 0) << Errors();
  // The server's copy of the commit (30 MB, held twice while it arrives)
  // counts here too.
  std::printf("peak memory of the run: %.1f MiB over %.1f MiB before\n",
              (ProcStatus("VmHWM") - before) / 1048576.0, before / 1048576.0);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Count("NewFiles"), "4");
  EXPECT_EQ(Count("OldFiles"), "1");
  EXPECT_EQ(Count("Merged"), "1");
  EXPECT_EQ(Count("Committed"), "1");
  for (int i = 1; i < 5; ++i) {
    const std::string path = B + "big" + std::to_string(i) + ".sync";
    EXPECT_GT(GETFILESIZE_W(path), 30000000) << path;
    EXPECT_EQ(Code(path), versions[size_t(i)].Code);
  }
  auto merged = TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + "big0.sync"));
  EXPECT_EQ(merged->VAL("k"), "b");
  EXPECT_EQ(merged->VAL("n"), "2");
  EXPECT_EQ(merged->VAL("a100000").size(), 10000u);
  ASSERT_EQ(Versions("big0.sync"), 2);
  EXPECT_GT(NewestData("big0.sync").size(), 30000000u);
  EXPECT_EQ(cursors[B], versions[4].Code);
}

TEST_F(Sync, AnUpdateReplyThatKeepsArrivingHasNoTotalTimeOut) {
  // 15 new files over about 1.6 s, with a total time-out of 1 s.
  HTTP_TIMEOUT = 1;
  std::vector<StreamedVersion> versions;
  for (int i = 0; i < 15; ++i) {
    const std::string path = "slow/f" + std::to_string(10 + i) + ".sync";
    versions.push_back({path, "U1001@S9000000000" + std::to_string(10 + i) + "#" + path, 100, ""});
  }
  TQ7Fault page;
  page.Operation = "q7_sync_update";
  page.Nth = 1;
  page.Kind = TQ7FaultKind::Streamed;
  page.Pieces = [pieces = StreamedPage(versions)](std::string& piece) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return pieces(piece);
  };
  server->AddFault(page);
  EXPECT_EQ(Run(B), 0) << Errors();
  EXPECT_EQ(Count("NewFiles"), "15");
}

// A file of about bytes bytes: the leaf extra and nodes of 10,000
// characters.
std::string LargeFile(int64_t bytes, const std::string& extra) {
  std::string text = "<x>" + extra;
  const std::string fill(10000, 'q');
  for (int32_t i = 0; static_cast<int64_t>(text.size()) < bytes; ++i) {
    const std::string name = "a" + std::to_string(100000 + i);
    text += "<" + name + ">" + fill + "</" + name + ">";
  }
  return text + "</x>";
}

TEST_F(Sync, APageOverTheSpoolBoundIsAppliedAndCommittedInOneRun) {
  Write(B, "p0.sync", File(N1));
  ASSERT_EQ(Run(B), 0);
  // Eight versions of 300 KB in one page, the spool bound at 1 MiB: a change
  // of p0.sync, which this computer changed too, and seven new files.
  SYNC_MAXSPOOL = 1024 * 1024;
  std::vector<std::string> codes;
  for (int i = 0; i < 8; ++i) {
    const std::string path = "p" + std::to_string(i) + ".sync";
    codes.push_back(server->AddVersion("U1001", path, LargeFile(300000, i == 0 ? N2 : "")));
  }
  std::string text = FILETOSTRING(B + "p0.sync");
  text.replace(text.find("<n "), 0, "<k>b</k>");
  Write(B, "p0.sync", text);
  server->ClearLog();
  EXPECT_EQ(Run(B), 0) << Errors();
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Count("NewFiles"), "7");
  EXPECT_EQ(Count("OldFiles"), "1");
  EXPECT_EQ(Count("Merged"), "1");
  EXPECT_EQ(Count("Committed"), "1");
  // Each request after a cut one asks from the last version it applied.
  const auto updates = Requests("q7_sync_update");
  ASSERT_GE(updates.size(), 3u);
  for (size_t i = 1; i < updates.size(); ++i) {
    EXPECT_LT(updates[i - 1].Q("code"), updates[i].Q("code"));
    EXPECT_NE(std::find(codes.begin(), codes.end(), updates[i].Q("code")), codes.end())
        << updates[i].Q("code");
  }
  for (int i = 1; i < 8; ++i) {
    const std::string path = B + "p" + std::to_string(i) + ".sync";
    EXPECT_GT(GETFILESIZE_W(path), 300000) << path;
    EXPECT_EQ(Code(path), codes[size_t(i)]);
  }
  auto merged = TXMLNode::CREATEFROMSOURCE(FILETOSTRING(B + "p0.sync"));
  EXPECT_EQ(merged->VAL("k"), "b");
  EXPECT_EQ(merged->VAL("n"), "2");
  ASSERT_EQ(Versions("p0.sync"), 3);
  EXPECT_NE(NewestData("p0.sync").find("<k>b</k>"), std::string::npos);
  EXPECT_EQ(cursors[B], codes.back());
  // Nothing is left for the next run but this run's own commit.
  server->ClearLog();
  EXPECT_EQ(Run(B), 0) << Errors();
  EXPECT_EQ(Count("NewFiles"), "-");
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
}

// Update replies past the spool bound that cannot go on from where they
// were cut: each fails the run, with the files as they were.
struct CutReply {
  const char* Name;
  bool Endless;     // the reply never ends
  bool ResultLast;  // "result" after the versions
  bool SameCode;    // every version under one code
  bool NoEntry;     // one version that never ends
};

class SyncCutReply : public Sync, public ::testing::WithParamInterface<CutReply> {};

TEST_P(SyncCutReply, FailsTheRunAndChangesNothing) {
  const CutReply shape = GetParam();
  Write(B, "p0.sync", File(N1));
  ASSERT_EQ(Run(B), 0);
  const std::string before = FILETOSTRING(B + "p0.sync");
  const std::string cursor = cursors[B];
  SYNC_MAXSPOOL = 1024 * 1024;
  // Versions of 100 KB: of p0.sync first, then new files.
  const std::string fill = "<a>" + std::string(10000, 'q') + "</a>";
  std::string version;
  for (int i = 0; i < 10; ++i) version += fill;
  TQ7Fault page;
  page.Operation = "q7_sync_update";
  page.Nth = 1;
  page.Kind = TQ7FaultKind::Streamed;
  page.Pieces = [shape, version, fill, n = 0](std::string& piece) mutable {
    if (n == 0) {
      piece = "<q7api>" + std::string(shape.ResultLast ? "" : "<result>1</result>") +
              "<sync_update>";
    } else if (shape.NoEntry) {
      piece = n == 1 ? "<file><kn>U1001#p0.sync</kn><code>U1001@S900000000001#p0.sync</code>"
                       "<data><x>"
                     : fill;
    } else if (n <= 20 || shape.Endless) {
      const std::string path = n == 1 || shape.SameCode ? "p0.sync" : "n" + std::to_string(n) + ".sync";
      const std::string number = std::to_string(900000000000 + (shape.SameCode ? 1 : n));
      piece = "<file><kn>U1001#" + path + "</kn><code>U1001@S" + number + "#" + path +
              "</code><data><x>" + version + "</x></data></file>";
    } else if (n == 21) {
      piece = "</sync_update><result>1</result><more>0</more></q7api>";
    } else {
      return false;
    }
    ++n;
    return true;
  };
  server->AddFault(page);
  server->ClearLog();
  EXPECT_EQ(Run(B), 63) << Errors();
  EXPECT_NE(Errors().find("Connection error (1) 63"), std::string::npos) << Errors();
  EXPECT_EQ(Count("Updated"), "-");
  EXPECT_EQ(FILETOSTRING(B + "p0.sync"), before);
  EXPECT_FALSE(FILEEXISTS_W(B + "n2.sync"));
  EXPECT_EQ(cursors[B], cursor);
  EXPECT_EQ(Requests("q7_sync_update").size(), 1u);
  EXPECT_TRUE(Requests("q7_sync_commit").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SyncCutReply,
    ::testing::Values(CutReply{"OneVersionWithoutEnd", true, false, false, true},
                      CutReply{"TheSameVersionWithoutEnd", true, false, true, false},
                      CutReply{"ResultAfterTheVersions", false, true, false, false}),
    [](const ::testing::TestParamInfo<CutReply>& info) { return std::string(info.param.Name); });

// The peak memory of a run over what the process held before it.
constexpr int64_t kRunMemoryBound = 64ll * 1024 * 1024;

TEST_F(Sync, ALongPageOfSmallVersionsKeepsTheMemoryBounded) {
#if defined(CVN_SANITIZE_ADDRESS)
  GTEST_SKIP() << "memory figures mean nothing under the address sanitizer";
#endif
  // 240 new files of 512 KiB: an update reply of 120 MiB.
  std::vector<StreamedVersion> versions;
  for (int i = 0; i < 240; ++i) {
    const std::string path = "m/f" + std::to_string(1000 + i) + ".sync";
    versions.push_back({path, "U1001@S9" + std::to_string(10000000000 + i) + "#" + path,
                        512 * 1024, ""});
  }
  TQ7Fault page;
  page.Operation = "q7_sync_update";
  page.Nth = 1;
  page.Kind = TQ7FaultKind::Streamed;
  page.Pieces = StreamedPage(versions);
  server->AddFault(page);
  // Two figures: the resident peak, reset here, over the resident size now
  // (which memory left resident by an earlier test could hide), and the
  // peak of the bytes held through new over those held now (which no
  // earlier test changes).
  ResetPeak();
  const int64_t before = ProcStatus("VmRSS");
  ASSERT_GT(before, 0);
  ASSERT_LE(ProcStatus("VmHWM"), before + 4 * 1024 * 1024) << "the peak cannot be reset here";
  const int64_t heapBefore = ResetHeapPeak();
  EXPECT_EQ(Run(B), 0) << Errors();
  const int64_t peak = ProcStatus("VmHWM") - before;
  const int64_t heapPeak = gHeapPeak.load() - heapBefore;
  std::printf("peak memory of the run: %.1f MiB over %.1f MiB before; heap %.1f MiB\n",
              peak / 1048576.0, before / 1048576.0, heapPeak / 1048576.0);
  EXPECT_EQ(Count("NewFiles"), "240");
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(cursors[B], versions.back().Code);
  EXPECT_LT(peak, kRunMemoryBound);
  if (kHeapCounted) {
    EXPECT_GT(heapPeak, 512 * 1024) << "the heap is not counted";
    EXPECT_LT(heapPeak, kRunMemoryBound);
  }
}

}  // namespace
}  // namespace hometest
