/*
 * Checks TAppHistory, which writes stamped lines, activity periods and values into a series of
 * .sync files, together with the functions that take such lines apart. The fixture puts the
 * history folder in a temporary directory and sets the clock, so file names and stamps are known
 * in advance. Writes go to the newest file of the object's own prefix, opened through OPENFILE and
 * counted by its users, until that file grows too large and a new one begins. LOAD gathers the
 * whole series into HistoryLines, Merged and Values. Comparing a saved file with the object's
 * memory shows when data reaches the disk.
 */
#include "data/apphistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "tests/support/temp_dir.h"

namespace {

// Milliseconds are always 0, so these times can be compared directly with ones read from stamps,
// which go down to seconds only.
TDateTime dateTime(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  TDateTime dt = 0;
  TRYENCODEDATETIME(y, m, d, h, n, s, 0, dt);
  return dt;
}

// A history folder in a temporary directory and a clock the test sets.
class History : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    root = tmp.Sub("history");
    // Both hooks capture the fixture and read its members at the time of the call, so a test moves
    // the clock just by assigning now.
    SETUSERHISTORYDIRHOOK([this] { return root; });
    // In file names this time is 20240314090507. In the compact form month, day, hour, minute and
    // second take one character each, counted 0-9, A-Z, a-z: day 14 is E, and the whole is
    // D20243E957.
    now = dateTime(2024, 3, 14, 9, 5, 7);
    SETNOWSOURCE([this] { return now; });
  }
  void TearDown() override {
    // The hooks are global and refer to this fixture, so they must go before it is destroyed.
    SETNOWSOURCE({});
    SETUSERHISTORYDIRHOOK({});
  }

  std::unique_ptr<TAppHistory> make(const std::string& name = "drills",
                                    const std::string& prefix = "0") {
    return std::unique_ptr<TAppHistory>(TAppHistory::CREATE(nullptr, name, prefix, 3));
  }
  // The file names directly inside a folder below the history folder.
  std::vector<std::string> files(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& path : MAKEFILELIST(root + folder + "/", "", "", 0, 0x80000))
      names.push_back(EXTRACTFILENAME_W(path));
    return names;
  }
  // Loads a separate tree from disk, so a test sees what was really saved and not the memory of
  // the open file. The name given here is replaced by the root of the file.
  std::unique_ptr<TXMLNode> read(const std::string& relative) {
    std::unique_ptr<TXMLNode> tree = TXMLNode::CREATE("x");
    tree->LOADFROMFILEW(root + relative);
    return tree;
  }

  std::string root;
  TDateTime now = 0;
};

// ------------------------------------------------------------ writing lines

TEST_F(History, AddStartsTheSeriesWithACompactStampedLine) {
  auto h = make();
  std::vector<std::string> told;
  int added = 0;
  h->OnAddLine = [&](const std::string& line) { told.push_back(line); };
  // Counts a call only if the sender is this very history.
  h->OnAdded = [&](TObject* sender) { added += sender == h.get(); };

  // An empty text is refused before any file is created.
  EXPECT_FALSE(h->ADD("", false, false));
  EXPECT_TRUE(files("drills").empty());
  EXPECT_TRUE(h->ADD("x", false, false));

  // The prefix 0 does not begin with a letter and so gets a C in front. The same C0 ends the name
  // of the root node.
  EXPECT_EQ(files("drills"), std::vector<std::string>{"C0_20240314090507.sync"});
  auto tree = read("drills/C0_20240314090507.sync");
  EXPECT_EQ(tree->Name, "drills_C0");
  EXPECT_EQ(tree->VAL("history>D20243E"), "957=x");
  // The handler gets the full line, while the file splits it: the date names the node and only the
  // time stands before the text.
  EXPECT_EQ(told, std::vector<std::string>{"D20243E957=x"});
  EXPECT_EQ(added, 1);
  ASSERT_EQ(h->COUNT(), 1);
  EXPECT_EQ(h->HistoryLines.Strings(0), "D20243E957=x");
}

TEST_F(History, LaterLinesOfADayFollowAfterALineFeed) {
  auto h = make();
  h->ADD("first", false, false);
  // 23 is N and 59 is x, so the last second of the day is stored as Nxx.
  now = dateTime(2024, 3, 14, 23, 59, 59);
  h->ADD("second", false, true);
  now = dateTime(2024, 3, 15, 0, 0, 0);
  h->ADD("third", false, false);
  auto tree = read("drills/C0_20240314090507.sync");
  EXPECT_EQ(tree->VAL("history>D20243E"), "957=first\nNxx=second");
  EXPECT_EQ(tree->VAL("history>D20243F"), "000=third");
}

TEST_F(History, AnExceptionOfTheAddedHandlerIsSwallowed) {
  auto h = make();
  // Throws an int, which a catch for std::exception would let through. The line must be kept and
  // reported as added all the same.
  h->OnAdded = [](TObject*) { throw 1; };
  EXPECT_TRUE(h->ADD("text", false, false));
  EXPECT_EQ(h->COUNT(), 1);
}

struct FolderCase {
  const char* name;
  const char* prefix;
  const char* file;  // below the history folder
};

// GoogleTest finds this function by its name and uses it to print the parameter in place of raw
// bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name << " " << c.prefix; }

class HistoryFolder : public History, public ::testing::WithParamInterface<FolderCase> {};

// The part of the name before its first underscore becomes an outer folder: kxv_profile goes to
// kxv/kxv_profile. With nothing before the underscore, as in _x, there is no outer folder. In the
// prefix every byte other than a letter, digit, hyphen or underscore becomes an underscore, and a
// C is put in front unless it begins with a letter, so ../x turns into C___x.
TEST_P(HistoryFolder, NameGivesTheFolderAndPrefixTheFile) {
  auto h = make(GetParam().name, GetParam().prefix);
  ASSERT_TRUE(h->ADD("line", false, false));
  EXPECT_TRUE(FILEEXISTS_W(root + GetParam().file)) << GetParam().file;
  // Searches from the temporary root down, so a file that landed outside the history folder would
  // be counted too.
  EXPECT_EQ(MAKEFILELIST(tmp.Path(), "", "*.sync", 10, 0).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryFolder,
    ::testing::Values(FolderCase{"kxv_profile", "ab", "kxv/kxv_profile/ab_20240314090507.sync"},
                      FolderCase{"a_b_c", "Z-1_", "a/a_b_c/Z-1__20240314090507.sync"},
                      FolderCase{"_x", "", "_x/C_20240314090507.sync"},
                      FolderCase{"drills", "12345", "drills/C12345_20240314090507.sync"},
                      // A client id is not trusted to be a file name.
                      FolderCase{"drills", "../x", "drills/C___x_20240314090507.sync"},
                      FolderCase{"drills", "a/../../b", "drills/a_______b_20240314090507.sync"},
                      FolderCase{"drills", "\xc3\xa9t\xc3\xa9",
                                 "drills/C__t___20240314090507.sync"}));

TEST_F(History, TheOpenFileIsSharedAndSavedByItsLastUser) {
  auto h = make();
  TSyncFile* file = h->OPENFILE();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(h->OPENFILE(), file);
  // Tag counts the users of the open file. Each OPENFILE needs its own CLOSEFILE, and after the
  // one below a single user is left.
  EXPECT_EQ(file->Tag, 2);
  h->CLOSEFILE(false);

  const std::string path = root + "drills/C0_20240314090507.sync";
  // While somebody holds the file, a line added without the save flag stays in memory.
  h->ADD("held open", false, false);
  EXPECT_EQ(h->OpenFile(), file);
  EXPECT_EQ(cvntest::ReadBytes(path).find("held open"), std::string::npos);
  // The last argument asks for an immediate save even though the file is still held.
  h->ADD("saved at once", false, true);
  EXPECT_NE(cvntest::ReadBytes(path).find("saved at once"), std::string::npos);

  h->ACTIVITY("", 0, false);
  // This releases the last user, so the changed file is written and freed although the argument is
  // false.
  h->CLOSEFILE(false);
  EXPECT_EQ(h->OpenFile(), nullptr);
  EXPECT_NE(cvntest::ReadBytes(path).find("090507=1"), std::string::npos);
}

TEST_F(History, DestructionSavesTheModifiedFile) {
  auto h = make();
  // This use is never closed, which leaves the saving to the destructor.
  h->OPENFILE();
  h->ADD("kept", false, false);
  h.reset();
  EXPECT_EQ(read("drills/C0_20240314090507.sync")->VAL("history>D20243E"), "957=kept");
}

// ------------------------------------------------------------ roll-over

struct RollCase {
  int64_t size;
  bool newFile;
};

void PrintTo(const RollCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class HistoryRollOver : public History, public ::testing::WithParamInterface<RollCase> {};

// The padding makes the old file exactly the wanted size. 500000 bytes are still continued and
// 500001 are not, so the limit itself belongs to the old file.
TEST_P(HistoryRollOver, OnlyAFileOverTheLimitIsLeftBehind) {
  const std::string head = "<drills_C0><activity><D20240301>100000=30</D20240301></activity><pad>";
  const std::string tail = "</pad></drills_C0>";
  const std::string old =
      head + std::string(GetParam().size - head.size() - tail.size(), 'p') + tail;
  tmp.Write("history/drills/C0_20240301000000.sync", old);
  // Neither another prefix nor a leftover of an interrupted save is the newest.
  tmp.Write("history/drills/C7_20250101000000.sync", "<drills_C7/>");
  tmp.Write("history/drills/C0_20240301000000.sync.~tmp", "<x/>");

  auto h = make();
  ASSERT_TRUE(h->ADD("x", false, false));
  const std::string fresh = root + "drills/C0_20240314090507.sync";
  EXPECT_EQ(FILEEXISTS_W(fresh), GetParam().newFile);
  const std::string written = cvntest::ReadBytes(root + "drills/C0_20240301000000.sync");
  if (GetParam().newFile) {
    // A file that is left behind must stay as it was, byte for byte.
    EXPECT_EQ(written, old);
    EXPECT_EQ(read("drills/C0_20240314090507.sync")->VAL("history>D20243E"), "957=x");
    // The left file's activity still counts.
    EXPECT_EQ(h->Merged()->VAL("activity>D20240301"), "100000=30");
  } else {
    EXPECT_NE(written.find("957=x"), std::string::npos);
    // The activity of a file still in use is read from that file. Merging it as well would count
    // it twice.
    EXPECT_EQ(h->Merged()->Count(), 0);
  }
  EXPECT_EQ(cvntest::ReadBytes(root + "drills/C7_20250101000000.sync"), "<drills_C7/>");
}

INSTANTIATE_TEST_SUITE_P(Sizes, HistoryRollOver,
                         ::testing::Values(RollCase{500000, false}, RollCase{500001, true}));

// Loading meets the large file both as a part of the series and as the newest file to be left
// behind. Its 30 seconds must come out as 30 and not 60.
TEST_F(History, LoadCountsTheActivityOfARolledFileOnce) {
  const std::string head = "<drills_C0><activity><D20240301>100000=30</D20240301></activity><pad>";
  const std::string tail = "</pad></drills_C0>";
  tmp.Write("history/drills/C0_20240301000000.sync",
            head + std::string(500001 - head.size() - tail.size(), 'p') + tail);
  auto h = make();
  h->LOAD("ignored");
  auto sums = h->EXPORTACTIVITYXML("");
  EXPECT_EQ(sums->FINDNODE("M202403", true)->GETATTRIBUTEINT("sec"), 30);
  EXPECT_TRUE(FILEEXISTS_W(root + "drills/C0_20240314090507.sync"));
}

// The newest file breaks off inside its tags. It is neither repaired nor overwritten; the line
// goes to a new file.
TEST_F(History, AnUnreadableNewestFileIsLeftAlone) {
  tmp.Write("history/drills/C0_20240301000000.sync", "<drills_C0><history>");
  auto h = make();
  ASSERT_TRUE(h->ADD("x", false, false));
  EXPECT_EQ(cvntest::ReadBytes(root + "drills/C0_20240301000000.sync"), "<drills_C0><history>");
  EXPECT_EQ(read("drills/C0_20240314090507.sync")->VAL("history>D20243E"), "957=x");
}

// The full file already bears the name for the current second. The new one therefore takes the
// next second, 090508, while the line inside keeps its true time, 957.
TEST_F(History, AFileLeftInTheSecondItBeganKeepsItsName) {
  const std::string head = "<drills_C0><history><D20243E>957=old</D20243E></history><pad>";
  const std::string tail = "</pad></drills_C0>";
  const std::string full = head + std::string(500001 - head.size() - tail.size(), 'p') + tail;
  tmp.Write("history/drills/C0_20240314090507.sync", full);
  auto h = make();
  ASSERT_TRUE(h->ADD("x", false, false));
  EXPECT_EQ(cvntest::ReadBytes(root + "drills/C0_20240314090507.sync"), full);
  EXPECT_EQ(read("drills/C0_20240314090508.sync")->VAL("history>D20243E"), "957=x");
}

// ------------------------------------------------------------ the day order

struct DayCase {
  const char* a;
  const char* b;
  int sign;
};

void PrintTo(const DayCase& c, std::ostream* os) { *os << c.a << " " << c.b; }

class HistoryDayOrder : public ::testing::TestWithParam<DayCase> {};

// When one name is compact and the other long, the compact one is spelled out first: D20243E
// becomes D20240314. As plain text it would sort after every long name of that year, since 3 is
// greater than 0 or 1. Two compact names need no such step, because digits come before capitals in
// the character order as well.
TEST_P(HistoryDayOrder, CompactNamesCompareInTheLongForm) {
  const int r = HISTORYCOMPAREDAYS(GetParam().a, GetParam().b);
  // Only the sign of the result is promised, so it is reduced to -1, 0 or 1.
  EXPECT_EQ((r > 0) - (r < 0), GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryDayOrder,
    ::testing::Values(DayCase{"D20243E", "D20240315", -1}, DayCase{"D20240315", "D20243E", 1},
                      DayCase{"D20243E", "D20240314", 0}, DayCase{"D20243F", "D20240314", 1},
                      DayCase{"D2024A1", "D20241001", 0},
                      // Outside the alphabet a character counts 0.
                      DayCase{"D2024?E", "D20240014", 0},
                      // Two compact names, or a shorter one, compare as text.
                      DayCase{"D202431", "D2024A1", -1}, DayCase{"D20243", "D20240101", 1}));

TEST(HistoryDays, SortMixesBothForms) {
  auto node = TXMLNode::CREATE("history");
  // D20243F is 15 March and so equals D20240315, which stands first here and has to stay ahead of
  // it.
  for (const char* name : {"D20240315", "D20243E", "D20240301", "D20243F"}) node->ADDNEWNODE(name);
  HISTORYSORTDAYS(node.get());
  std::vector<std::string> names;
  for (TXMLNode* day : node->Children()) names.push_back(day->Name);
  // Equal days keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"D20240301", "D20243E", "D20240315", "D20243F"}));
}

TEST_F(History, AddSortsTheDaysOfItsFile) {
  tmp.Write("history/drills/C0_20240301000000.sync",
            "<drills_C0><history><D20240315>100=later</D20240315><D20240301>100=early</D20240301>"
            "</history></drills_C0>");
  // The temporary history is gone at the end of this statement, so the file is complete when it is
  // read below. The new day, 14 March, belongs between the two that were stored in the wrong
  // order.
  make()->ADD("x", false, false);
  auto tree = read("drills/C0_20240301000000.sync");
  TXMLNode* history = tree->FINDNODE("history", false);
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->Count(), 3);
  EXPECT_EQ(history->GETNODE(0)->Name, "D20240301");
  EXPECT_EQ(history->GETNODE(1)->Name, "D20243E");
  EXPECT_EQ(history->GETNODE(2)->Name, "D20240315");
}

// ------------------------------------------------------------ loading the series

class HistoryLoad : public History {
protected:
  void SetUp() override {
    // Comes first, because it creates the history folder and sets the hooks.
    History::SetUp();
    tmp.Write("history/drills/C0_20240301000000.sync",
              "<drills_C0><history><D20243E>957=first line\n958=short\n957=second line\n"
              "957=third line\nD20243E959=prefixed</D20243E><x1>100=not a day</x1></history>"
              "<counters><n1>5</n1><n3>4000000000</n3><zero>0</zero></counters>"
              "<milestones>m1=20240310101010\nm2=20240301000000\nbad=2024\n=20240101000000"
              "</milestones>"
              "<values><v tm=\"20240305000000\">newer</v><w tm=\"20240301000000\">a</w></values>"
              "<activity><D20240301>110000=1\n\n100000=30</D20240301></activity>"
              "</drills_C0>");
    tmp.Write("history/drills/C0_20240310000000.sync",
              "<drills_C0><history><D20243A>100=newest file</D20243A></history>"
              "<counters><n1>7</n1><n3>4000000000</n3></counters>"
              "<milestones>m1=20240305000000\nm2=20240302000000\nm3=20240303030303</milestones>"
              "<values><v tm=\"20240302000000\">older</v><w tm=\"20240302000000\">b</w></values>"
              "<activity><D20240314>090000=100</D20240314></activity>"
              "</drills_C0>");
    // Another installation's series, one folder down.
    tmp.Write("history/drills/sub/C9_20240101000000.sync",
              "<drills_C9><history><D202411>000=other prefix</D202411></history>"
              "<activity_ear><D20240101>120000=5</D20240101></activity_ear></drills_C9>");
  }
};

// Lines are ordered by their key, and those with the same key keep the order of the file. The key
// D20243E957 occurs three times, which makes two duplicates.
TEST_F(HistoryLoad, RepeatedKeysStayInFileOrderWithoutMarks) {
  auto h = make();
  h->LOAD("");
  std::vector<std::string> lines;
  for (int32_t i = 0; i < h->COUNT(); ++i) lines.push_back(h->HistoryLines.Strings(i));
  EXPECT_EQ(lines, (std::vector<std::string>{"D202411000=other prefix", "D20243A100=newest file",
                                             "D20243E957=first line", "D20243E957=second line",
                                             "D20243E957=third line", "D20243E959=prefixed"}));
  EXPECT_EQ(h->DuplicateCount, 2);
  // After this load the list is neither sorted nor case-sensitive; CLEAR restores both settings
  // along with the count.
  EXPECT_FALSE(h->HistoryLines.Sorted);
  EXPECT_FALSE(h->HistoryLines.CaseSensitive);
  h->CLEAR();
  EXPECT_TRUE(h->HistoryLines.Sorted);
  EXPECT_TRUE(h->HistoryLines.CaseSensitive);
  EXPECT_EQ(h->DuplicateCount, 0);
}

TEST_F(HistoryLoad, CountersMilestonesAndValuesMerge) {
  auto h = make();
  h->LOAD("");
  TXMLNode* merged = h->Merged();
  // Counters of all files are added: 5 + 7 here, and below twice 4000000000, which needs 64 bits.
  // A counter of 0 leaves no node.
  EXPECT_EQ(merged->I64VAL("counters>n1", 0), 12);
  EXPECT_EQ(merged->I64VAL("counters>n3", 0), 8000000000);
  EXPECT_EQ(merged->FINDNODE("counters>zero", false), nullptr);
  // The earliest stamp of a milestone wins, whichever file it is in: m1 comes from the second file
  // and m2 from the first.
  EXPECT_EQ(merged->VAL("milestones"), "m1=20240305000000\nm2=20240301000000\nm3=20240303030303");
  // For values the latest stamp wins and not the latest file: v is newer in the older file, w in
  // the newer one.
  EXPECT_EQ(h->Values->GETSTR("v"), "newer");
  EXPECT_EQ(h->Values->GETSTR("w"), "b");
}

TEST_F(HistoryLoad, ActivityOfAllButTheNewestFileIsGatheredAndTidied) {
  auto h = make();
  h->LOAD("");
  // The two lines are put in time order and the empty line between them is dropped.
  EXPECT_EQ(h->Merged()->VAL("activity>D20240301"), "100000=30\n110000=1");
  // The C9 file lies one folder down and has another prefix, yet it is gathered as well.
  EXPECT_EQ(h->Merged()->VAL("activity_ear>D20240101"), "120000=5");
  EXPECT_EQ(h->Merged()->FINDNODE("activity>D20240314", false), nullptr);
  // The newest file's activity is read from the open file.
  auto sums = h->EXPORTACTIVITYXML("default");
  EXPECT_EQ(sums->Name, "activity");
  ASSERT_EQ(sums->Count(), 1);
  TXMLNode* march = sums->FINDNODE("M202403", false);
  ASSERT_NE(march, nullptr);
  // 30 + 1 from the merged file and 100 from the newest one.
  EXPECT_EQ(march->GETATTRIBUTEINT("sec"), 131);
  EXPECT_EQ(march->FINDNODE("D01", true)->GETATTRIBUTEINT("sec"), 31);
  EXPECT_EQ(march->FINDNODE("D14", true)->GETATTRIBUTEINT("sec"), 100);
}

// LOAD reads foreign prefixes too, but writing must stay in the own series. The last check shows
// that no third file was started.
TEST_F(HistoryLoad, WritesAfterLoadGoToTheNewestFileOfTheOwnPrefix) {
  auto h = make();
  h->LOAD("");
  h->ADD("after load", false, false);
  EXPECT_EQ(h->HistoryLines.Strings(h->COUNT() - 1), "D20243E957=after load");
  EXPECT_EQ(read("drills/C0_20240310000000.sync")->VAL("history>D20243E"), "957=after load");
  EXPECT_EQ(files("drills").size(), 2u);
}

// ------------------------------------------------------------ activity

class HistoryActivity : public History {
protected:
  // Reads through the shared open file, so it also sees activity that is not yet saved. The file
  // is closed again to keep the count of users even.
  std::string today(TAppHistory* h, const std::string& node = "activity") {
    TSyncFile* file = h->OPENFILE();
    const std::string value = file->VAL(node + ">D" + YYYYMMDD("", now));
    h->CLOSEFILE(false);
    return value;
  }
  std::string attribute(TAppHistory* h, const std::string& name) {
    TSyncFile* file = h->OPENFILE();
    const std::string value = file->FOCN("activity")->GETATTRIBUTE(name);
    h->CLOSEFILE(false);
    return value;
  }
};

// The first call only notes the start of a period. Each later one within 60 seconds rewrites the
// line with the whole time since that start, so 30 becomes 80. The gap of 220 seconds is too long:
// a new period starts at 10:05:00, and its line appears with the next call.
TEST_F(HistoryActivity, PeriodsGrowInPlaceAndAPauseBeginsANewOne) {
  auto h = make();
  now = dateTime(2024, 3, 14, 10, 0, 0);
  EXPECT_TRUE(h->ACTIVITY("", 60, false));
  EXPECT_EQ(today(h.get()), "");
  EXPECT_EQ(attribute(h.get(), "start"), "20240314100000");
  now = dateTime(2024, 3, 14, 10, 0, 30);
  h->ACTIVITY("", 60, false);
  EXPECT_EQ(today(h.get()), "100000=30");
  now = dateTime(2024, 3, 14, 10, 1, 20);
  h->ACTIVITY("", 60, false);
  EXPECT_EQ(today(h.get()), "100000=80");
  EXPECT_EQ(attribute(h.get(), "tm"), "20240314100120");
  now = dateTime(2024, 3, 14, 10, 5, 0);  // 220 s later
  h->ACTIVITY("", 60, false);
  EXPECT_EQ(today(h.get()), "100000=80");
  now = dateTime(2024, 3, 14, 10, 5, 20);
  h->ACTIVITY("", 60, true);
  EXPECT_EQ(today(h.get()), "100000=80\n100500=20");
  EXPECT_EQ(read("drills/C0_20240314100000.sync")->VAL("activity>D20240314"),
            "100000=80\n100500=20");
}

// With a period of 0 or 1 each call adds a line of its own worth one second, so the export gives 1
// + 1.
TEST_F(HistoryActivity, SingleEventsAppendTheirTime) {
  auto h = make();
  h->ACTIVITY("ear", 0, false);
  now = dateTime(2024, 3, 14, 9, 5, 9);
  h->ACTIVITY("ear", 1, false);
  EXPECT_EQ(today(h.get(), "activity_ear"), "090507=1\n090509=1");
  auto sums = h->EXPORTACTIVITYXML("ear");
  EXPECT_EQ(sums->Name, "activity_ear");
  EXPECT_EQ(sums->FINDNODE("M202403>D14", true)->GETATTRIBUTEINT("sec"), 2);
}

// The 30 seconds across midnight are not divided: they all go to 14 March, where the period began.
// Another period starts at 00:00:20 and brings the remaining 20, which makes 50 for the month.
TEST_F(HistoryActivity, APeriodOverMidnightClosesOnItsFirstDay) {
  auto h = make();
  now = dateTime(2024, 3, 14, 23, 59, 50);
  h->ACTIVITY("", 60, false);
  now = dateTime(2024, 3, 15, 0, 0, 20);
  h->ACTIVITY("", 60, false);
  EXPECT_EQ(attribute(h.get(), "start"), "20240315000020");
  now = dateTime(2024, 3, 15, 0, 0, 40);
  h->ACTIVITY("", 60, false);
  TSyncFile* file = h->OPENFILE();
  EXPECT_EQ(file->VAL("activity>D20240314"), "235950=30");
  EXPECT_EQ(file->VAL("activity>D20240315"), "000020=20");
  h->CLOSEFILE(false);
  auto sums = h->EXPORTACTIVITYXML("");
  EXPECT_EQ(sums->FINDNODE("M202403", true)->GETATTRIBUTEINT("sec"), 50);
}

// The last activity is just 30 seconds old, but the start has no time of day, so no running period
// can be continued. A new one begins, and the line already stored for the day must survive.
TEST_F(HistoryActivity, AStartWithoutItsTimeWipesNoDay) {
  tmp.Write("history/drills/C0_20240301000000.sync",
            "<drills_C0><activity start=\"20240314\" tm=\"20240314100000\">"
            "<D20240314>090000=60</D20240314></activity></drills_C0>");
  auto h = make();
  now = dateTime(2024, 3, 14, 10, 0, 30);
  h->ACTIVITY("", 60, false);
  EXPECT_EQ(today(h.get()), "090000=60");
  EXPECT_EQ(attribute(h.get(), "start"), "20240314100030");
}

// The line ab=7 has no time and 100100=x no number, so neither adds anything. The 11-digit number
// counts with its first ten digits, and a time of 000000 is a valid one.
TEST_F(HistoryActivity, ExportSkipsLinesWithoutATime) {
  tmp.Write("history/drills/C0_20240301000000.sync",
            "<drills_C0><activity><D20240201>100000=40\nab=7\n100100=x\n100200=12345678901"
            "</D20240201><D20240314>000000=2</D20240314></activity></drills_C0>");
  auto sums = make()->EXPORTACTIVITYXML("");
  ASSERT_EQ(sums->Count(), 2);
  EXPECT_EQ(sums->GETNODE(0)->Name, "M202402");
  EXPECT_EQ(sums->GETNODE(0)->GETATTRIBUTEINT("sec"), 40 + 1234567890);
  EXPECT_EQ(sums->GETNODE(1)->FINDNODE("D14", true)->GETATTRIBUTEINT("sec"), 2);
}

// ------------------------------------------------------------ values

TEST_F(History, ValuesAreStampedAndWrittenToTheFile) {
  auto h = make();
  // Setting a value also writes it to the file, with no separate save. Integers are stored as
  // text, and this one exceeds 32 bits.
  h->Values->SETINT("level", 4000000000);
  EXPECT_EQ(h->Values->GETINT("level"), 4000000000);
  EXPECT_EQ(h->Values->Data()->FINDNODE("level", false)->GETTIMESTAMP(), "20240314090507");
  auto tree = read("drills/C0_20240314090507.sync");
  TXMLNode* stored = tree->FINDNODE("values>level", false);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GETS_VALUE(), "4000000000");
  EXPECT_EQ(stored->GETTIMESTAMP(), "20240314090507");

  now = dateTime(2024, 3, 14, 10, 0, 0);
  // The text is the same as the stored one, so nothing has changed and the old stamp remains.
  h->Values->SETSTR("level", "4000000000");
  EXPECT_EQ(read("drills/C0_20240314090507.sync")->FINDNODE("values>level", false)->GETTIMESTAMP(),
            "20240314090507");
  EXPECT_EQ(h->Values->GETSTR("missing"), "");
  EXPECT_EQ(h->Values->GETINT("missing"), 0);
}

// ------------------------------------------------------------ without a folder

TEST_F(History, WithoutAFolderNothingIsWrittenAndOneErrorLogged) {
  // Without the hook there is no history folder. The calls below must then do nothing and report
  // failure or give empty results, but not break off.
  SETUSERHISTORYDIRHOOK({});
  // A debug monitor may already exist from elsewhere. Only one made by this test is deleted at the
  // end; otherwise its log file name is put back.
  const bool own = DebugMonitor == nullptr;
  const std::string previous = own ? std::string() : DebugMonitor->LogFile;
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  {
    auto h = make();
    EXPECT_EQ(h->DIR(), "");
    EXPECT_FALSE(h->ADD("x", false, false));
    EXPECT_FALSE(h->ACTIVITY("", 0, false));
    h->Values->SETSTR("v", "1");
    h->LOAD("");
    EXPECT_EQ(h->EXPORTACTIVITYXML("")->Count(), 0);
    EXPECT_EQ(h->COUNT(), 0);
  }
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  if (own)
    delete DebugMonitor;
  else
    DebugMonitor->LogFile = previous;
  EXPECT_TRUE(MAKEFILELIST(tmp.Path(), "", "*.sync", 10, 0).empty());
  const std::string line = "ERROR: History without a folder: drills";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // Searching again behind the first match proves that the error was logged once, although several
  // calls met the missing folder.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

// ------------------------------------------------------------ taking lines apart

struct CodeCase {
  const char* line;
  char code;
  // Counted from 1. In ab=E1E2 the second E is character 6, so a start of 6 finds it and gives 2,
  // while 9 lies behind the end.
  int32_t start;
  const char* value;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << c.line << " " << c.code << " " << c.start;
}

class HistoryCodeValue : public ::testing::TestWithParam<CodeCase> {};

// The value runs up to the next capital letter: E12S3 gives 12 for E. Lower-case letters belong to
// the value, and a line without an equals sign is searched as a whole.
TEST_P(HistoryCodeValue, ValueAfterTheCodeUpToACapital) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(HISTORYGETCODEVALUE(c.line, c.code, c.start), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryCodeValue,
                         ::testing::Values(CodeCase{"D2024xyz=E12S3", 'E', 0, "12"},
                                           CodeCase{"D2024xyz=E12S3", 'S', 0, "3"},
                                           CodeCase{"D2024xyz=E12S3", 'X', 0, ""},
                                           // Only the part after "=" is searched.
                                           CodeCase{"D2024xyz=E12S3", 'x', 0, ""},
                                           CodeCase{"ab=E1E2", 'E', 2, "1"},
                                           CodeCase{"ab=E1E2", 'E', 6, "2"},
                                           CodeCase{"ab=E1E2", 'E', 9, ""},
                                           CodeCase{"noequals Eab", 'E', 0, "ab"}));

// Index 1 is one past the only line. Writing there must not make the list longer, which the final
// text confirms.
TEST(HistoryLines, OutOfRangeIndexesChangeNothing) {
  THistoryLines lines;
  lines.Add("D1=a");
  for (int32_t index : {-1, 1, 1000}) {
    lines.SetString(index, "x");
    EXPECT_EQ(lines.Strings(index), "") << index;
    EXPECT_EQ(lines.Objects(index), nullptr) << index;
  }
  lines.SetString(0, "D1=b");
  EXPECT_EQ(lines.Text(), "D1=b\n");
}

// A batch gives the list that adding its texts one by one gives: order,
// equal texts (the first one stays) and case rules alike.
TEST(HistoryLines, ABatchEqualsAddingOneByOne) {
  const std::vector<std::string> before = {"D2=b", "D1=a", "d3=c"};
  // D1=a is already in the list, D0=z comes twice within the batch, and D3=c, d0=Z and d2=B differ
  // from other texts only in case, so the four settings can lead to different lists.
  const std::vector<std::string> batch = {"D3=c", "D1=a", "D0=z", "d0=Z", "D0=z", "D9=q", "d2=B"};
  for (const bool caseSensitive : {true, false}) {
    for (const bool sorted : {true, false}) {
      SCOPED_TRACE(std::string(caseSensitive ? "case-sensitive" : "case-blind") + (sorted ? " sorted" : " unsorted"));
      THistoryLines one, many;
      for (THistoryLines* l : {&one, &many}) {
        // Both settings are made before the first Add, so they hold for the earlier lines as well
        // as for the batch.
        l->CaseSensitive = caseSensitive;
        l->Sorted = sorted;
        for (const std::string& t : before) l->Add(t);
      }
      for (const std::string& t : batch) one.Add(t);
      many.AddMany(batch);
      EXPECT_EQ(many.Text(), one.Text());
    }
  }
}

// In a=b=XcY only XcY is searched, so b is not found. Without an equals sign the whole line
// counts, and with nothing behind it there is no code.
TEST(HistoryLines, HasCodeLooksAfterTheLastEquals) {
  EXPECT_TRUE(HISTORYHASCODE("a=b=XcY", 'X'));
  EXPECT_FALSE(HISTORYHASCODE("a=b=XcY", 'b'));
  EXPECT_TRUE(HISTORYHASCODE("abc", 'b'));
  EXPECT_FALSE(HISTORYHASCODE("abc=", 'b'));
}

// The key is what stands before the equals sign, and without one there is none. A key of two
// characters is too short, three are enough, and one that does not begin with D is returned whole.
TEST(HistoryLines, TimeStampIsTheKeyWithoutItsD) {
  EXPECT_EQ(HISTORYGETTIMESTAMP("D20243E957=E1"), "20243E957");
  EXPECT_EQ(HISTORYGETTIMESTAMP("ab=1"), "");
  EXPECT_EQ(HISTORYGETTIMESTAMP("abc=1"), "abc");
  EXPECT_EQ(HISTORYGETTIMESTAMP("20240314=1"), "20240314");
  EXPECT_EQ(HISTORYGETTIMESTAMP("D20243E957"), "");
}

// The compact form here carries a time, and the long one without a time means midnight. A line
// that holds no date gives 0: in D0000AB month 10 and day 11 would do, but there is no year 0.
TEST(HistoryLines, DateReadsBothFormsAndGivesZeroForNoDate) {
  EXPECT_EQ(HISTORYGETDATE("D20243E957=E1"), dateTime(2024, 3, 14, 9, 5, 7));
  EXPECT_EQ(HISTORYGETDATE("D20240314=x"), dateTime(2024, 3, 14));
  for (const char* bad : {"D2024zz957=x", "Dabcdefgh=x", "D0000AB=x", "ab=1", ""})
    EXPECT_EQ(HISTORYGETDATE(bad), 0) << bad;
}

}  // namespace
