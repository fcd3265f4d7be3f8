/*
 * Checks how sync files are merged, committed and mapped to paths. A merge starts with MERGEBEGIN
 * on the local file, can be read through MERGEDSOURCE, and ends with APPLYMERGE or MERGECANCEL;
 * the content stays unchanged until it is applied. Time stamps decide between the two sides unless
 * a merge mode or a name list says otherwise. The commit tests work on real files, because
 * checking and recording a commit also write to disk, and the path tests cover which server codes
 * lead to a file inside the user's folder.
 */
#include "data/appsyncdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "data/cvn_sync.h"
#include "foundation/apputils.h"
#include "tests/support/temp_dir.h"

namespace {

// Stamps run from year to second at a fixed width, so comparing them as text gives their order in
// time.
const char* const OLD = "20240101000000";
const char* const NEW = "20240202000000";

// An unbound file of class T filled from markup text.
template <class T = TSyncFile>
TXmlFilePtr<T> fromText(const std::string& text) {
  TXmlFilePtr<T> file(new T());
  file->Name = "f";
  file->SETSOURCE(text);
  return file;
}

// The merged tree of local with remote.
template <class T = TSyncFile>
std::unique_ptr<TXMLNode> merged(const std::string& local, const std::string& remote) {
  // Both files must live until the merge has been read, so they are held here and only the parsed
  // result is returned.
  auto mine = fromText<T>(local);
  auto theirs = fromText<T>(remote);
  // An ASSERT macro can't be used here, since it returns without a value and this function must
  // return one.
  EXPECT_TRUE(mine->MERGEBEGIN(theirs.get()));
  auto tree = GETXMLNODE("x");
  // The merged markup is parsed anew, so the tests see what its text form holds and not just the
  // tree in memory.
  tree->SETSOURCE(mine->MERGEDSOURCE());
  return tree;
}

// The attributes go straight after the tag name and must bring their own leading space, or be
// empty.
std::string leaf(const std::string& attributes, const std::string& value) {
  return "<f><a" + attributes + ">" + value + "</a></f>";
}

// ------------------------------------------------------------ leaves

struct LeafCase {
  // Becomes part of the gtest name, so it may hold only letters and digits.
  const char* name;
  std::string local, remote;
  const char *value, *tm;
};

class LeafMerge : public ::testing::TestWithParam<LeafCase> {};

TEST_P(LeafMerge, GivesValueAndStamp) {
  const LeafCase& c = GetParam();
  auto tree = merged(c.local, c.remote);
  TXMLNode* a = tree->FINDNODE("a", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GETVALUE(), c.value);
  EXPECT_EQ(a->GETTIMESTAMP(), c.tm);
}

const std::string tmOld = std::string(" tm=\"") + OLD + "\"";
const std::string tmNew = std::string(" tm=\"") + NEW + "\"";

// Without a mode the newer side wins, and a tie keeps the local one. Mode 1 keeps the local value
// and 2 takes the remote one, even if older; 12 puts the remote text after the local one, 21
// before it, with a line break only if both have text. Where a value comes from the remote side,
// the stamp is the newer of the two: mode 2 with a newer local gives "y" but keeps NEW. Only the
// local merge attribute counts.
INSTANTIATE_TEST_SUITE_P(
    Modes, LeafMerge,
    ::testing::Values(
        LeafCase{"OlderLocalTakesRemote", leaf(tmOld, "x"), leaf(tmNew, "y"), "y", NEW},
        LeafCase{"NewerLocalStays", leaf(tmNew, "x"), leaf(tmOld, "y"), "x", NEW},
        LeafCase{"EqualStampsKeepLocal", leaf(tmOld, "x"), leaf(tmOld, "y"), "x", OLD},
        LeafCase{"MissingLocalStampIsOlder", leaf("", "x"), leaf(tmOld, "y"), "y", OLD},
        LeafCase{"EqualStampsModeThree", leaf(tmOld + " merge=\"3\"", "x"), leaf(tmOld, "y"),
                 "x", OLD},
        LeafCase{"LocalMergeTwoTakesOlderRemote", leaf(tmNew + " merge=\"2\"", "x"),
                 leaf(tmOld, "y"), "y", NEW},
        LeafCase{"RemoteMergeIsIgnored", leaf(tmNew, "x"), leaf(tmOld + " merge=\"2\"", "y"), "x",
                 NEW},
        LeafCase{"ModeOneKeepsLocalAndStamp", leaf(tmOld + " merge=\"1\"", "x"),
                 leaf(tmNew, "y"), "x", OLD},
        LeafCase{"ModeTwelve", leaf(tmNew + " merge=\"12\"", "a"), leaf(tmOld, "b"), "a\r\nb",
                 NEW},
        LeafCase{"ModeTwelveEmptyLocal", leaf(tmNew + " merge=\"12\"", ""), leaf(tmOld, "b"), "b",
                 NEW},
        LeafCase{"ModeTwentyOneStampFollowsNewerRemote", leaf(tmOld + " merge=\"21\"", "a"),
                 leaf(tmNew, "b"), "b\r\na", NEW},
        LeafCase{"EmptyNewerRemoteLeavesStamp", leaf(tmOld + " merge=\"12\"", "a"),
                 leaf(tmNew, ""), "a", OLD}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncMerge, ListsChooseTheMode) {
  TSyncFile file;
  // Names stand in brackets, so a name is matched whole. "log" is in both lists, and appending,
  // mode 12, takes precedence over prepending.
  file.MergeAppendNames = "[x]\r\n[log]";
  file.MergePrependNames = "[log]";
  auto local = GETXMLNODE("log");
  auto remote = GETXMLNODE("log");
  std::string separator;
  EXPECT_EQ(file.MERGETAKEWHAT(local.get(), remote.get(), separator), 12);
  EXPECT_EQ(separator, "\r\n");
  local->Name = "Log";  // case-sensitive
  EXPECT_EQ(file.MERGETAKEWHAT(local.get(), remote.get(), separator), 0);
  // A side that is missing settles the mode before any list is read: 1 keeps the local node, 2
  // takes the remote one.
  EXPECT_EQ(file.MERGETAKEWHAT(local.get(), nullptr, separator), 1);
  EXPECT_EQ(file.MERGETAKEWHAT(nullptr, remote.get(), separator), 2);
  EXPECT_EQ(file.MERGETAKEWHAT(nullptr, nullptr, separator), 0);
}

TEST(SyncMerge, TimedLogsMergeAsSortedSetOfLines) {
  // The inputs mix both kinds of line break and end in blank lines. The result has every line
  // once, sorted, without blanks and with a plain line feed after each.
  auto tree = merged<TCvnSyncFile>("<f><timed_logs>b\r\na</timed_logs></f>",
                                   "<f><timed_logs>a\nc\n\n</timed_logs></f>");
  EXPECT_EQ(tree->VAL("timed_logs"), "a\nb\nc\n");
  // Case is ignored in the order; of lines equal once trimmed the last stays.
  tree = merged<TCvnSyncFile>("<f><timed_logs>B\nc \na</timed_logs></f>",
                              "<f><timed_logs>c</timed_logs></f>");
  EXPECT_EQ(tree->VAL("timed_logs"), "a\nB\nc \n");
}

TEST(SyncMerge, FileReadFromDiskKnowsItsSetNames) {
  cvntest::TempDir tmp;
  const std::string path = tmp.Write("m.sync", "<m><timed_logs>b</timed_logs></m>");
  // Reading from disk creates the object by another route than the helper above, and must also
  // give it the names of the nodes merged as sets.
  auto file = TXmlFile::CREATEFROMFILE<TCvnSyncFile>(path, false);
  EXPECT_EQ(file->MergeSetNames, "[timed_logs]");
}

// ------------------------------------------------------------ nodes

TEST(SyncMerge, TrashFollowsTheNewerSide) {
  const std::string local = std::string("<f><a tm=\"") + NEW + "\"><b>1</b></a></f>";
  // One more digit makes this stamp greater than NEW as text, so the remote deletion is the newer
  // side.
  auto tree = merged(local, std::string("<f><a tm=\"") + NEW + "1\" trash=\"1\"/></f>");
  TXMLNode* a = tree->FINDNODE("a", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(a->GETATTRIBUTE("trash"), "1");
  // Only the trash mark and the stamp remain; children and other attributes go with the deletion.
  EXPECT_EQ(a->ATTRIBUTECOUNT(), 2);
  EXPECT_GT(a->GETTIMESTAMP(), std::string(NEW) + "1");  // now

  // The same deletion with an older stamp loses, and the local node keeps its child and its stamp.
  tree = merged(local, std::string("<f><a tm=\"") + OLD + "\" trash=\"1\"/></f>");
  EXPECT_EQ(tree->VAL("a>b"), "1");
  EXPECT_EQ(tree->FINDNODE("a", false)->GETTIMESTAMP(), NEW);
}

TEST(SyncMerge, TrashedLocalRevivesOnlyFromNewerLiveRemote) {
  const std::string trashed = std::string("<f><a tm=\"") + OLD + "\" trash=\"1\"/></f>";
  auto tree = merged(trashed, std::string("<f><a tm=\"") + NEW + "\"><b>2</b></a></f>");
  EXPECT_EQ(tree->VAL("a>b"), "2");
  EXPECT_FALSE(tree->FINDNODE("a", false)->ISTRASH());
  EXPECT_EQ(tree->FINDNODE("a", false)->GETTIMESTAMP(), NEW);

  tree = merged(trashed, std::string("<f><a tm=\"") + NEW + "\" trash=\"1\"/></f>");
  EXPECT_TRUE(tree->FINDNODE("a", false)->ISTRASH());
  // When both sides are deleted there is nothing to revive, and the local stamp stays although the
  // remote one is newer.
  EXPECT_EQ(tree->FINDNODE("a", false)->GETTIMESTAMP(), OLD);
}

TEST(SyncMerge, ChildrenMatchByNameAndLevelsSortNaturally) {
  // Numbers inside names are compared by value, so k9 comes before k10, while plain text order
  // would reverse them.
  auto tree = merged("<f><d><s>1</s><s>2</s></d><k10>a</k10></f>",
                     "<f><d><s merge=\"x\">3</s><s>4</s><n>5</n></d><k9>b</k9></f>");
  TXMLNode* d = tree->FINDNODE("d", false);
  ASSERT_EQ(d->Count(), 3);
  // Remote "4" merged last into the first local "s"; equal (missing) stamps
  // keep the local value.
  EXPECT_EQ(d->GETNODE(0)->Name, "n");
  EXPECT_EQ(d->GETNODE(1)->GETVALUE(), "1");
  EXPECT_EQ(d->GETNODE(2)->GETVALUE(), "2");
  EXPECT_EQ(tree->GETNODE(1)->Name, "k9");
  EXPECT_EQ(tree->GETNODE(2)->Name, "k10");
}

TEST(SyncMerge, BothRemoteNamesakesMergeIntoTheFirstLocal) {
  // Both remote nodes find the first local "s" by name, one after the other, so "a" grows to three
  // lines. The second local "s" has no partner and stays "b".
  auto tree = merged("<f><d><s merge=\"12\">a</s><s>b</s></d></f>",
                     "<f><d><s>c</s><s>d</s></d></f>");
  EXPECT_EQ(tree->VAL("d>s"), "a\r\nc\r\nd");
  EXPECT_EQ(tree->FINDNODE("d", false)->GETNODE(1)->GETVALUE(), "b");
}

TEST(SyncMerge, InteriorStampAndModeThree) {
  const std::string remote = std::string("<f><d tm=\"") + NEW + "\"><y>2</y></d></f>";
  auto tree = merged(std::string("<f><d tm=\"") + OLD + "\"><x>1</x></d></f>", remote);
  // A node with children takes the newer stamp, while the children of both sides are joined.
  EXPECT_EQ(tree->FINDNODE("d", false)->GETTIMESTAMP(), NEW);
  EXPECT_EQ(tree->VAL("d>x"), "1");
  EXPECT_EQ(tree->VAL("d>y"), "2");

  // Mode 3 doesn't join children: the newer side replaces the whole node, so x disappears.
  tree = merged(std::string("<f><d tm=\"") + OLD + "\" merge=\"3\"><x>1</x></d></f>", remote);
  TXMLNode* d = tree->FINDNODE("d", false);
  ASSERT_EQ(d->Count(), 1);
  EXPECT_EQ(d->GETNODE(0)->Name, "y");
  EXPECT_EQ(d->GETTIMESTAMP(), NEW);  // the subtree taken whole keeps its stamp
}

TEST(SyncMerge, TransientChildrenAndOwnBookkeepingStayOut) {
  auto mine = fromText("<f><sync><code>k@1#a.sync</code></sync><a>1</a></f>");
  auto theirs = fromText("<f><a>1</a></f>");
  // A name starting with "~" marks a node that is kept in memory but left out of the merge, just
  // like the file's own sync node.
  theirs->FOCN("~t")->SETVALUE("t");
  ASSERT_TRUE(mine->MERGEBEGIN(theirs.get()));
  const std::string text = mine->MERGEDSOURCE();
  EXPECT_EQ(text.find("sync"), std::string::npos) << text;
  EXPECT_EQ(text.find("~t"), std::string::npos) << text;
  EXPECT_EQ(mine->VAL("sync>code"), "k@1#a.sync");  // the file itself is untouched
  // Cancelling discards the result completely, so a later call can't read or apply an old merge.
  mine->MERGECANCEL();
  EXPECT_EQ(mine->FINDNODE("~merged", false), nullptr);
  EXPECT_EQ(mine->MERGEDSOURCE(), "");
}

// ------------------------------------------------------------ applying a merge

class FailingSyncFile : public TCvnSyncFile {
protected:
  // Having no working copy makes MERGEBEGIN fail, which ordinary input here would not do.
  std::unique_ptr<TXMLNode> CREATEWORKINGCOPY() override { return nullptr; }
};

TEST(SyncMerge, FailedMergeLeavesTheContent) {
  auto mine = fromText<FailingSyncFile>("<f><a>1</a></f>");
  auto theirs = fromText("<f><a>2</a></f>");
  EXPECT_FALSE(mine->MERGEBEGIN(theirs.get()));
  // Applying after a failed start must be refused as well, or the content could be replaced by
  // nothing.
  EXPECT_FALSE(mine->APPLYMERGE());
  EXPECT_EQ(mine->VAL("a"), "1");

  auto good = fromText<TCvnSyncFile>("<f><a>1</a></f>");
  EXPECT_FALSE(good->APPLYMERGE());  // nothing merged yet
  // Neither file has a stamp, and a tie would keep the local "1". The stamp makes the remote value
  // win, so the applied change can be seen.
  theirs->FINDNODE("a", false)->SETTIMESTAMP(NEW);
  ASSERT_TRUE(good->MERGEBEGIN(theirs.get()));
  EXPECT_TRUE(good->APPLYMERGE());
  EXPECT_EQ(good->VAL("a"), "2");
  EXPECT_EQ(good->Name, "f");
}

// ------------------------------------------------------------ commits

class SyncCommitTest : public cvntest::TempDirTest {
protected:
  // Writes the text to disk and reads it back, so that the file is tied to a path. The path is
  // kept for comparing the bytes later.
  TXmlFilePtr<TSyncFile> load(const std::string& text) {
    path = tmp.Write("m.sync", text);
    return TXmlFile::CREATEFROMFILE<TSyncFile>(path, false);
  }
  std::string path;
};

TEST_F(SyncCommitTest, FileWithoutBookkeepingNeedsCommitAndGainsIt) {
  auto file = load("<m><a>1</a></m>");
  // The question itself has an effect: a file without a sync node gets one and is saved at once,
  // as the bytes below show.
  EXPECT_TRUE(file->NEEDCOMMIT());
  EXPECT_NE(file->FINDNODE("sync", false), nullptr);
  EXPECT_EQ(file->FINDNODE("~sync", false), nullptr);
  EXPECT_EQ(cvntest::ReadBytes(path), "<m>\n\t<a>1</a>\n\t<sync />\n</m>\n");
  EXPECT_TRUE(file->NEEDCOMMIT());  // still not committed
}

TEST_F(SyncCommitTest, CommitRecordsDigestDateAndCode) {
  // The clock counts days, and the fraction 0.378472222 times 24 gives about 9.083 hours, which is
  // 09:05.
  SETNOWSOURCE([] { return 45366.378472222; });  // 2024-03-15 09:05
  auto file = load("<m><a>1</a><local><x>1</x></local></m>");
  file->POSTCOMMIT("k@7#m.sync");
  // The clock is global, so it is put back at once and later tests see the real time again.
  SETNOWSOURCE(nullptr);
  EXPECT_EQ(file->VAL("sync>date"), "2024-03-15-09-05");
  EXPECT_EQ(file->VAL("sync>code"), "k@7#m.sync");
  // The digest covers the compact markup without the local and sync nodes. Recording the commit
  // inside sync therefore doesn't change it.
  EXPECT_EQ(file->VAL("sync>sha1"), SHA1OFTEXT("<m><a>1</a></m>"));
  EXPECT_NE(file->FINDNODE("local", false), nullptr);
  EXPECT_NE(cvntest::ReadBytes(path).find("k@7#m.sync"), std::string::npos);

  EXPECT_FALSE(file->NEEDCOMMIT());
  // Content below "local" is outside the digest, so changing it asks for no commit, while the
  // change to "a" does.
  file->FINDNODE("local>x", false)->SETVALUE("2");
  EXPECT_FALSE(file->NEEDCOMMIT());
  file->FINDNODE("a", false)->SETVALUE("2");
  EXPECT_TRUE(file->NEEDCOMMIT());

  auto reread = TXmlFile::CREATEFROMFILE<TSyncFile>(path, false);
  EXPECT_TRUE(reread->NEEDCOMMIT());
}

// ------------------------------------------------------------ server paths

TEST(SyncFilePath, AcceptsRelativeSyncFilesInsideTheFolder) {
  cvntest::TempDir tmp;
  // Only the part after "#" is the path; what stands before it does not affect the result.
  EXPECT_EQ(SYNCFILEPATH(tmp.Path(), "k@x#courses/kxv.sync"), tmp.Path() + "courses/kxv.sync");
  // Refused are steps with "." or "..", a leading slash, backslashes, control characters, other
  // file types, and codes with no path or no "#".
  for (const char* code :
       {"#../a.sync", "#/a.sync", "#a\\b.sync", "#a/./b.sync", "#a.txt", "#", "k@x", "#a/\tb.sync",
        "#a/../../b.sync", "#a/.."})
    EXPECT_EQ(SYNCFILEPATH(tmp.Path(), code), "") << code;
  EXPECT_EQ(SYNCFILEPATH("", "#a.sync"), "");
  // A user folder that does not exist yet, with or without its "/".
  EXPECT_EQ(SYNCFILEPATH(tmp.Path() + "new/", "#a/b.sync"), tmp.Path() + "new/a/b.sync");
  // A missing slash at the end of the folder is added, so "new" and "new/" lead to the same file.
  EXPECT_EQ(SYNCFILEPATH(tmp.Path() + "new", "#user.sync"), tmp.Path() + "new/user.sync");
  EXPECT_EQ(SYNCFILEPATH(tmp.Path() + "new/", "#../x.sync"), "");
  EXPECT_EQ(SYNCFILEPATH(tmp.Path() + "new/", "#user.sync"), tmp.Path() + "new/user.sync");
}

TEST(SyncFilePath, TakesOnlyTheKindsTheScanSends) {
  cvntest::TempDir tmp;
  // A .cvn3 file is taken only exactly one folder below drills and with a real name before its
  // extension. A .sync file may lie anywhere except under "local" at the top or where a folder or
  // file name contains "backup". "a/local/b.sync" is taken because its "local" is not at the top.
  for (auto [relative, taken] : std::vector<std::pair<std::string, bool>>{
           {"user.sync", true},
           {"courses/c.sync", true},
           {"drills/HVR/HVR20260101000000123.cvn3", true},
           {"drills/HVR/a/b.cvn3", false},
           {"drills/x.cvn3", false},
           {"drills//x.cvn3", false},
           {"drills/HVR/.cvn3", false},
           {"x.cvn3", false},
           {"courses/c.cvn3", false},
           {"sync_backup/bak20990101000000/user.sync", false},
           {"old_backup.sync", false},
           {"a/backup/b.sync", false},
           {"local/a.sync", false},
           {"local.sync", true},
           {"a/local/b.sync", true},
           {"a.txt", false},
           {".sync", false}}) {
    EXPECT_EQ(SYNCPATHTAKEN(relative), taken) << relative;
    // Both functions must agree on each name, so a path refused by one can't get through the
    // other.
    EXPECT_EQ(SYNCFILEPATH(tmp.Path(), "k@x#" + relative).empty(), !taken) << relative;
  }
}

TEST(SyncFilePath, RefusesSymlinkedEscape) {
  cvntest::TempDir outside, user;
  // The path "out/a.sync" looks as if it stayed inside the folder. Only following the link shows
  // that it ends elsewhere, so a check of the text alone would accept it.
  std::filesystem::create_directory_symlink(outside.Path(), user.Path() + "out");
  EXPECT_EQ(SYNCFILEPATH(user.Path(), "#out/a.sync"), "");
  // A subfolder that doesn't exist yet has no link to follow and is still accepted.
  EXPECT_EQ(SYNCFILEPATH(user.Path(), "#in/a.sync"), user.Path() + "in/a.sync");
}

}  // namespace
