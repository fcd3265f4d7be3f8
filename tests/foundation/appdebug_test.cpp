#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "tests/support/temp_dir.h"

namespace {

using cvntest::ReadBytes;
using cvntest::TempDirTest;

// 2024-03-15 09:05:07.042, local time.
const std::string Stamp = "09:05:07:042 ";
const std::string Day = "20240315090507";

std::string line(const std::string& text) { return Stamp + text + "\r\n"; }

// A monitor owned by a component, with both files in a "logs" folder that
// does not exist yet, and the local clock fixed.
class DebugLogTest : public TempDirTest {
protected:
  void SetUp() override {
    TDateTime now = 0;
    ASSERT_TRUE(TRYENCODEDATETIME(2024, 3, 15, 9, 5, 7, 42, now));
    SETNOWSOURCE([now] { return now; });
    logFile = tmp.Path() + "logs/debug_logs.txt";
    watchFile = tmp.Path() + "logs/debug_watches.txt";
    owner = std::make_unique<TComponent>();
    INITDEBUG(owner.get(), logFile, watchFile, nullptr);
  }
  void TearDown() override {
    owner.reset();
    EXPECT_EQ(DebugMonitor, nullptr);
    SETNOWSOURCE({});
  }
  std::string log() const { return ReadBytes(logFile); }
  std::string watches() const { return ReadBytes(watchFile); }

  std::unique_ptr<TComponent> owner;
  std::string logFile, watchFile;
};

TEST_F(DebugLogTest, LinesOfEveryKind) {
  _LOG("CVN3 started");
  _LOG("n", int64_t{-7});
  _LOG("range", 3, -4);
  _LOG("key", "value");
  _ERROR("disk full");
  _WARNING("slow", true);
  _EXCEPT("LoadSync");
  EXPECT_EQ(_STEP("Load", 3), "");
  EXPECT_EQ(log(), line("CVN3 started") + line("n=-7") + line("range=3,-4") + line("key=value") +
                       line("ERROR: disk full") + line("WARNING: slow") +
                       line("EXCEPTION: LoadSync[/EX]"));
}

TEST_F(DebugLogTest, DebugLinesOnlyInADevelopmentBuild) {
  SETINIDEFORTESTS(0);
  EXPECT_FALSE(ISDEBUG());
  _DEBUG("hidden");
  _DEBUG("n", int64_t{1});
  EXPECT_FALSE(std::filesystem::exists(logFile));
  SETINIDEFORTESTS(1);
  EXPECT_TRUE(ISDEBUG());
  _DEBUG("shown");
  _DEBUG("n", int64_t{1});
  _DEBUG("r", 1, 2);
  _DEBUG("k", "v");
  _DEBUG("<html><body>a  b</body>");
  SETINIDEFORTESTS(-1);
  EXPECT_EQ(log(), line("(dbg)shown") + line("(dbg)n=1") + line("(dbg)r=1,2") + line("(dbg)k=v") +
                       line("(dbg)a b"));
}

TEST_F(DebugLogTest, HtmlTextsAreFlattened) {
  struct Case {
    std::string text, logged;
  };
  const Case cases[] = {
      {"<html><body><p>two\n  words</p></body></html>", "two words"},
      {"<HTML><body><p>two\n  words</p></body></HTML>",
       "<HTML><body><p>two\n  words</p></body></HTML>"},
      {"<html ><body>x</body>", "<html ><body>x</body>"},
      // The head is skipped only when there is a body.
      {"<html><head><title>T</title></head><body>a</body>", "a"},
      {"<html><title>T</title>x", "Tx"},
      // Control bytes and blanks: one blank, never first, never doubled,
      // also across a tag.
      {"<html><body>\x01\t a\x1f <b> \x20z \r\n", "a z "},
      {"<html><body>a<br>b", "ab"},
      {"<html><body>" + std::string(20000, 'a'), std::string(10001, 'a')},
  };
  std::string expected;
  for (const Case& c : cases) {
    _LOG(c.text);
    expected += line(c.logged);
  }
  EXPECT_EQ(log(), expected);
}

// Lines are appended until the log is LogTrimMargin (20,000) bytes past its
// limit; then it is cut after the last line feed at or before byte Excess,
// a cut that must lie past byte 100.
TEST_F(DebugLogTest, LongLogLosesItsOldestLines) {
  ASSERT_EQ(LogTrimMargin, 20000);
  struct Case {
    size_t size;
    std::vector<size_t> lineFeeds;  // 1-based byte positions
    size_t cut;                     // bytes dropped from the start
  };
  const Case cases[] = {
      {201001, {500, 1001, 150000}, 0},  // within the margin: appended
      {220000, {500, 150000}, 0},         // at the margin: not yet trimmed
      {220001, {500, 20001, 150000}, 20001},
      {220001, {500, 20002, 150000}, 500},
      {220001, {101, 20002}, 101},
      {220001, {100, 20002}, 0},  // a cut must lie past byte 100
      {220001, {}, 0},
      {225000, {4000, 24999, 25001}, 24999},
  };
  for (const Case& c : cases) {
    std::string old(c.size, 'x');
    for (size_t p : c.lineFeeds) old[p - 1] = '\n';
    tmp.Write("logs/debug_logs.txt", old);
    _LOG("new");
    EXPECT_EQ(log(), old.substr(c.cut) + line("new")) << c.size << " cut " << c.cut;
  }
}

// Within the margin a line is added at the end of the same file: the log is
// neither read nor replaced.
TEST_F(DebugLogTest, LinesAreAppended) {
  const std::string old(150000, 'o');
  tmp.Write("logs/debug_logs.txt", old);
  struct stat before {}, after {};
  ASSERT_EQ(stat(logFile.c_str(), &before), 0);
  _LOG("one");
  _LOG("two");
  ASSERT_EQ(stat(logFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(log(), old + line("one") + line("two"));
}

TEST_F(DebugLogTest, NothingIsKeptWithoutMonitorOrFiles) {
  owner.reset();
  EXPECT_EQ(DebugMonitor, nullptr);
  _LOG("before");
  _ERROR("before");
  _WATCH("w", "1");
  _TRACK("op", "begin");
  EXPECT_EQ(_COUNTER("DebugLogTest.early", 2), 2);  // counts all the same
  EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "logs"));

  INITDEBUG(nullptr, logFile, "", nullptr);  // an unowned monitor
  ASSERT_NE(DebugMonitor, nullptr);
  EXPECT_EQ(DebugMonitor->WatchFile, EXEDIR() + "watches.txt");
  EXPECT_EQ(DebugMonitor->MaxLogSize, 200000);
  DebugMonitor->WatchFile.clear();
  _LOG("after");
  _WATCH("w", "2");
  EXPECT_EQ(_COUNTER("DebugLogTest.early", 1), 3);
  EXPECT_EQ(log(), line("after"));
  const TNameValueList kept = {{"w", "2"}, {"DebugLogTest.early#", "3"}};
  EXPECT_EQ(DebugMonitor->WatchValues, kept);  // in memory only
  EXPECT_FALSE(std::filesystem::exists(watchFile));

  // A second call keeps the monitor and replaces the paths and the handler.
  TDebugMonitor* first = DebugMonitor;
  INITDEBUG(nullptr, "", watchFile, nullptr);
  EXPECT_EQ(DebugMonitor, first);
  EXPECT_EQ(DebugMonitor->LogFile, EXEDIR() + "logs.txt");
  DebugMonitor->LogFile.clear();
  _LOG("dropped");
  EXPECT_EQ(log(), line("after"));

  delete DebugMonitor;
  EXPECT_EQ(DebugMonitor, nullptr);
  _LOG("after free");
  EXPECT_EQ(log(), line("after"));
  _COUNTER("DebugLogTest.early", -3);
}

TEST_F(DebugLogTest, UnreadableLogIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string old = line("old");
  tmp.Write("logs/debug_logs.txt", old);
  std::filesystem::permissions(logFile, std::filesystem::perms::none);
  _LOG("new");
  std::filesystem::permissions(logFile, std::filesystem::perms::owner_all);
  EXPECT_EQ(log(), old);
}

TEST_F(DebugLogTest, TraceLinesGoWhenTheOperationEnds) {
  const std::string id1 = "TRACK:Load@" + Day + "1", id2 = "TRACK:Load@" + Day + "2";
  _TRACK("Load", "0");
  _TRACK("Load", "0");  // every start opens a new trace
  _LOG("between");
  _TRACK("Load", 3);
  EXPECT_EQ(log(), line(id1 + "=0") + line(id2 + "=0") + line("between") + line(id2 + "=3"));

  _TRACK("Load", "end");
  EXPECT_EQ(log(), Stamp + id1 + "=0\n" + Stamp + "between\n");
  _TRACK("Save", "done");  // never started
  EXPECT_EQ(log(), Stamp + id1 + "=0\n" + Stamp + "between\n");

  // The id stays stored after the end.
  _TRACK("Load", "Step-B");
  EXPECT_EQ(log(), Stamp + id1 + "=0\n" + Stamp + "between\n" + line(id2 + "=Step-B"));
  EXPECT_EQ(DebugMonitor->TrackCount, 2);
}

TEST_F(DebugLogTest, TraceWords) {
  // Start words open a new id each time; a step word opens one only when
  // the name has none; end words remove the trace, in any letter case.
  const std::string starts[] = {"beg", "BEGIN", "Init", "create", "0"};
  int64_t count = 0;
  for (const std::string& word : starts) {
    _TRACK("Op", word);
    ++count;
    EXPECT_EQ(DebugMonitor->TrackCount, count) << word;
  }
  _TRACK("Other", "step");
  _TRACK("Other", "step 2");
  EXPECT_EQ(DebugMonitor->TrackCount, count + 1);

  const std::string ends[] = {"end", "DONE", "Free", "destroy"};
  for (const std::string& word : ends) {
    tmp.Write("logs/debug_logs.txt", "");
    _TRACK("Op", "go");
    _LOG("kept");
    _TRACK("Op", "go on");
    _TRACK("Op", word);
    EXPECT_EQ(log(), Stamp + "kept\n") << word;
  }
  EXPECT_EQ(DebugMonitor->TrackCount, count + 1);
}

TEST_F(DebugLogTest, EndingTheOnlyTraceEmptiesTheLog) {
  _TRACK("Sync", "begin");
  _TRACK("Sync", "upload");
  _TRACK("Sync", "end");
  EXPECT_TRUE(std::filesystem::exists(logFile));
  EXPECT_EQ(std::filesystem::file_size(logFile), 0u);
  EXPECT_FALSE(std::filesystem::exists(logFile + ".~tmp"));
}

TEST_F(DebugLogTest, EndingATraceKeepsLaterIdsThatExtendIt) {
  const std::string id1 = "TRACK:Op@" + Day + "1";
  tmp.Write("logs/debug_logs.txt", line(id1 + "=x") + line(id1 + "0=y") + line("see " + id1));
  DebugMonitor->TrackIds = {{"Op", id1}};
  _TRACK("Op", "done");
  EXPECT_EQ(log(), Stamp + id1 + "0=y\n");  // trace 10 is another trace
}

TEST_F(DebugLogTest, Watches) {
  std::vector<std::string> seen;
  INITDEBUG(owner.get(), logFile, watchFile,
            [&seen](TDebugMonitor* sender, const std::string& name, const std::string& value) {
              EXPECT_EQ(sender, DebugMonitor);
              seen.push_back(name + "=" + value);
              _LOG("watched " + name);  // the lock is taken again
            });
  _WATCH("DoSync", "1");
  _WATCH("X", "");
  _WATCH("DoSync", int64_t{2});  // keeps its place
  EXPECT_EQ(watches(), "DoSync=2\nX=\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"DoSync=1", "X=", "DoSync=2"}));
  EXPECT_EQ(log(), line("watched DoSync") + line("watched X") + line("watched DoSync"));
}

TEST_F(DebugLogTest, UnwritableWatchStaysForTheNextWrite) {
  std::filesystem::create_directories(watchFile);  // a folder in the file's place
  _WATCH("a", "1");
  std::filesystem::remove(watchFile);
  _WATCH("b", "2");
  EXPECT_EQ(watches(), "a=1\nb=2\n");
}

TEST_F(DebugLogTest, CountersShowAsWatches) {
  EXPECT_EQ(_COUNTER("DebugLogTest.a", 1), 1);
  EXPECT_EQ(_COUNTER("DebugLogTest.a", 1), 2);
  EXPECT_EQ(_COUNTER("DebugLogTest.a", 1), 3);
  EXPECT_EQ(watches(), "DebugLogTest.a#=3\n");
  EXPECT_EQ(_COUNTER("DebugLogTest.a", -3), 0);
}

TEST(DebugLevelTest, StaysAtOrAboveMinusTen) {
  ASSERT_EQ(DEBUGLEVEL(0), 0);
  struct Step {
    int32_t delta, level;
  };
  const Step steps[] = {{-11, 0}, {-10, -10}, {0, -10}, {-1, 0}, {5, 5}, {-15, -10}, {10, 0}};
  for (const Step& s : steps) EXPECT_EQ(DEBUGLEVEL(s.delta), s.level) << s.delta;
  DEBUGLEVEL(-DEBUGLEVEL(0));
}

TEST_F(DebugLogTest, ParallelLinesStayWhole) {
  constexpr int Threads = 8, Lines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < Lines; ++i) {
        _LOG("thread " + std::to_string(t) + " line " + std::to_string(i));
        _COUNTER("DebugLogTest.parallel", 1);
      }
    });
  for (std::thread& th : threads) th.join();

  std::set<std::string> expected;
  for (int t = 0; t < Threads; ++t)
    for (int i = 0; i < Lines; ++i)
      expected.insert(line("thread " + std::to_string(t) + " line " + std::to_string(i)));
  const std::string text = log();
  std::multiset<std::string> found;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    found.insert(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
  EXPECT_EQ(watches(), "DebugLogTest.parallel#=800\n");
  _COUNTER("DebugLogTest.parallel", -800);
}

}  // namespace
