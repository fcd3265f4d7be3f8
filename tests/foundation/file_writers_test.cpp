// Every writer of whole files replaces them the one safe way: the mode and
// a symbolic link survive, a failure leaves the old bytes and no temporary
// file, and readers in other processes only ever see whole texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/system/system_files.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cvntest::FileMode;
using cvntest::NamesIn;
using cvntest::ReadBytes;
using cvntest::TempDirTest;

// One way of writing a whole file. The tests hand write the path of the link and then judge the
// bytes of the real target. Its bool is checked only where every writer that runs can report a
// result.
struct Writer {
  const char* name;
  std::string old;       // what the file holds before
  std::string expected;  // what the writer writes
  std::function<bool(const std::string& path)> write;
};

// The debug log emptied when its only trace ends.
bool emptyTheLog(const std::string& path) {
  // The track id is planted by hand to match the line that the case's old text already holds, so
  // ending "op" closes the only open trace. The function returns true whatever happens, so a
  // caller learns of a failure only from the file's bytes.
  TComponent owner;
  INITDEBUG(&owner, path, "", nullptr);
  DebugMonitor->WatchFile.clear();
  DebugMonitor->TrackIds = {{"op", "TRACK:op@1"}};
  _TRACK("op", "end");
  return true;
}

std::vector<Writer> writers() {
  return {
      {"STRINGTOFILE", "old text", "the text form",
       [](const std::string& p) { return STRINGTOFILE("the text form", p); }},
      {"stream form", "old text", "<s>the stream form</s>",
       [](const std::string& p) {
         return TXMLNode::CREATEFROMSOURCE("<s>the stream form</s>")->SAVETOFILE(p, 0, false, false);
       }},
      {"payload", "old text", "payload bytes",
       [](const std::string& p) {
         TXMLBinaryInfo payload;
         // The range 0 to 13 spans the whole source, and SAVETOFILE has to answer that same byte
         // count to pass.
         payload.SETPOSITIONINSOURCE(std::make_shared<TMemoryStream>("payload bytes"), 0, 13);
         return payload.SAVETOFILE(nullptr, p) == 13;
       }},
      {"memory stream", "old text", "memory bytes",
       [](const std::string& p) { return TMemoryStream("memory bytes").SaveToFile(p); }},
      {"emptied log", "09:05:07:042 TRACK:op@1=0\r\n", "", emptyTheLog},
  };
}

class FileWritersTest : public TempDirTest {
protected:
  void SetUp() override {
    target = tmp.Sub("real") + "target.xml";
    link = tmp.Sub("links") + "link.xml";
    // The link's text is relative, so it resolves from the links folder. It dangles until reset()
    // creates the target.
    fs::create_symlink("../real/target.xml", link);
  }
  // The injected failure is not held by the fixture, so it is cleared here even if a test stops
  // halfway.
  void TearDown() override { platform::FailReplacementsForTests(""); }

  void reset(const Writer& w) {
    tmp.Write("real/target.xml", w.old);
    // An explicit chmod does not depend on the umask, and 0600 differs from the usual mode of a
    // new file, so a replacement that forgot to copy the mode would show.
    chmod(target.c_str(), 0600);
  }
  // The old file as it was, nothing else in either folder.
  void expectUntouched(const Writer& w, const std::string& how) {
    EXPECT_EQ(ReadBytes(target), w.old) << w.name << ", " << how;
    EXPECT_EQ(FileMode(target), 0600u) << w.name << ", " << how;
    EXPECT_EQ(NamesIn(tmp.Path() + "real"), std::vector<std::string>{"target.xml"})
        << w.name << ", " << how;
    // The link's folder is listed too, because a writer working beside the path it was given would
    // leave its temporary file here.
    EXPECT_EQ(NamesIn(tmp.Path() + "links"), std::vector<std::string>{"link.xml"})
        << w.name << ", " << how;
  }

  std::string target, link;
};

TEST_F(FileWritersTest, KeepModeAndLink) {
  for (const Writer& w : writers()) {
    reset(w);
    // Writing goes through the link while the bytes are read from the target: a rename onto the
    // link itself would fail both checks below.
    EXPECT_TRUE(w.write(link)) << w.name;
    EXPECT_TRUE(fs::is_symlink(link)) << w.name;
    EXPECT_EQ(ReadBytes(target), w.expected) << w.name;
    EXPECT_EQ(FileMode(target), 0600u) << w.name;
    EXPECT_EQ(NamesIn(tmp.Path() + "real"), std::vector<std::string>{"target.xml"}) << w.name;
  }
}

TEST_F(FileWritersTest, FailuresLeaveTheOldFile) {
  for (const Writer& w : writers()) {
    for (const char* step : {"create", "sync", "rename"}) {
      reset(w);
      platform::FailReplacementsForTests(step);
      // The result is ignored because the log writer returns true even here.
      w.write(link);
      platform::FailReplacementsForTests("");
      expectUntouched(w, step);
    }
    // Only a text longer than the 4 byte limit can run into it; the emptied log writes 0 bytes and
    // is passed over.
    if (w.expected.size() > 4) {
      reset(w);
      cvntest::WithFileSizeLimit(4, [&] { EXPECT_FALSE(w.write(link)) << w.name; });
      expectUntouched(w, "full disk");
    }
    reset(w);
    // Only a negative answer fails here, so the writer's own result stays open and the folder's
    // contents decide.
    EXPECT_GE(cvntest::InChildWithoutWriteAccess(tmp.Path() + "real", [&] { return w.write(link); }),
              0);
    expectUntouched(w, "unwritable folder");
  }
}

TEST_F(FileWritersTest, BackupCopyKeepsTheMode) {
  // Serves reset() only: write is empty and must not be called.
  const Writer w{"backup", "<t>old</t>", "", {}};
  reset(w);
  ASSERT_TRUE(TXMLNode::CREATEFROMSOURCE("<t>new</t>")->SAVETOFILE(link, 0, true, true));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "<t>new</t>");
  // The backup is named after the path given, not the resolved one: links/link.xml gives
  // links/link.~bak, with the target's old text and mode.
  EXPECT_EQ(ReadBytes(tmp.Path() + "links/link.~bak"), "<t>old</t>");
  EXPECT_EQ(FileMode(tmp.Path() + "links/link.~bak"), 0600u);
  EXPECT_EQ(FileMode(target), 0600u);
}

// Two processes each save the same file 300 times while this one reads it:
// every read gives one of the texts written, never another, an empty or a
// missing file.
TEST_F(FileWritersTest, TwoProcessesSaveWhileAThirdReads) {
  constexpr int Saves = 300;
  const std::string file = tmp.Path() + "shared.xml";
  // The length is 500 + ((97 * save) % 4000): save 0 gives 500 filler letters, save 41 gives 4477
  // and save 42 drops back to 574.
  auto text = [](int writer, int save) {
    // Lengths that differ, so that a mix of two texts shows.
    return "<w" + std::to_string(writer) + ">" + std::string(500 + 97 * save % 4000, 'a' + writer) +
           std::to_string(save) + "</w" + std::to_string(writer) + ">";
  };
  // Holds 601 texts, as the starting one may still be read before the first save.
  std::set<std::string> written{"<start/>"};
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < Saves; ++i) written.insert(text(w, i));
  // Has to come before the forks, or an early read would count a missing file as wrong.
  ASSERT_TRUE(STRINGTOFILE("<start/>", file));

  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    // The child leaves through _exit so that it runs neither the test framework's ending nor the
    // fixture's clean-up of the shared folder.
    if (children[w] == 0) {
      for (int i = 0; i < Saves; ++i)
        if (!STRINGTOFILE(text(w, i), file)) _exit(1);
      _exit(0);
    }
  }
  int reads = 0, wrong = 0, running = 2;
  int status[2] = {0, 0};
  bool ended[2] = {false, false};
  // WNOHANG lets reading go on while the children work; ended keeps a child already collected from
  // being waited for again.
  while (running > 0) {
    std::string t;
    if (!FILETOSTRINGEX(file, t, false, false) || !written.count(t)) ++wrong;
    ++reads;
    for (int w = 0; w < 2; ++w)
      if (!ended[w] && waitpid(children[w], &status[w], WNOHANG) == children[w]) {
        ended[w] = true;
        --running;
      }
  }
  for (int w = 0; w < 2; ++w) {
    ASSERT_TRUE(WIFEXITED(status[w]));
    EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "writer " << w;
  }
  EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
  // Without a fair number of reads, zero wrong ones would prove little.
  EXPECT_GT(reads, 10);
  const std::vector<std::string> names = {"links", "real", "shared.xml"};
  EXPECT_EQ(NamesIn(tmp.Path()), names);  // no temporary file left
}

}  // namespace
