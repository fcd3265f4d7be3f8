#include "data/cvn_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/system/system_files.h"
#include "tests/support/temp_dir.h"

namespace {

TDateTime at(int day, int hour, int minute) {
  TDateTime dt = 0;
  TRYENCODEDATETIME(2024, 3, day, hour, minute, 0, 0, dt);
  return dt;
}

// A backup folder in a temporary directory and a clock the test sets.
class Backup : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    saved = DIRBACKUP;
    DIRBACKUP = tmp.Sub("backup");
    now = at(14, 9, 40);
    SETNOWSOURCE([this] { return now; });
  }
  void TearDown() override {
    SETNOWSOURCE({});
    DIRBACKUP = saved;
  }
  // A translation file below the data folder, holding one entry.
  TXmlFilePtr<TXmlFile> file(const std::string& relative, const std::string& entry) {
    TXmlFilePtr<TXmlFile> tree(new TXmlFile());
    tree->Name = "translations_ita";
    tree->FileName = tmp.Path() + relative;
    FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(tree->FileName));
    tree->FOCN("translations>s", entry);
    tree->SAVE();
    return tree;
  }
  std::string entryOf(const std::string& path) {
    TXMLNode tree;
    tree.LOADFROMFILEW(path);
    return tree.VAL("translations>s");
  }

  std::string saved;
  TDateTime now = 0;
};

TEST_F(Backup, CopyGoesToTheHourFolderAndTheFileStaysBound) {
  auto tree = file("data/users/u1/translations/translations_ita.sync", "Ciao");
  const std::string own = tree->FileName;
  tree->SAVESOON(60);
  const uint64_t pending = tree->SaveDeadline;
  BACKUP(tree.get());

  const std::string copy = DIRBACKUP + "2024/03/14/09/u1/translations/translations_ita.sync";
  EXPECT_EQ(cvntest::ReadBytes(copy), cvntest::ReadBytes(own));
  EXPECT_EQ(tree->FileName, own);
  EXPECT_EQ(tree->SaveDeadline, pending);

  tree->FOCN("translations>s")->SETVALUE("Salve");
  tree->SAVE();
  EXPECT_EQ(entryOf(own), "Salve");
  EXPECT_EQ(entryOf(copy), "Ciao");
}

TEST_F(Backup, OneCopyAnHour) {
  auto tree = file("data/users/u1/translations/translations_ita.sync", "Uno");
  BACKUP(tree.get());
  now = at(14, 9, 59);
  tree->FOCN("translations>s")->SETVALUE("Due");
  BACKUP(tree.get());
  now = at(14, 10, 0);
  tree->FOCN("translations>s")->SETVALUE("Tre");
  BACKUP(tree.get());

  const std::string rest = "/u1/translations/translations_ita.sync";
  EXPECT_EQ(entryOf(DIRBACKUP + "2024/03/14/09" + rest), "Due");
  EXPECT_EQ(entryOf(DIRBACKUP + "2024/03/14/10" + rest), "Tre");
  EXPECT_EQ(MAKEFILELIST(DIRBACKUP, "", "", 10, 0).size(), 2u);
}

// A file that could not be read gets no copy: the hour's copy that reads
// stays, and no garbage becomes a copy to restore from.
TEST_F(Backup, AFileThatCouldNotBeReadIsNotCopied) {
  auto good = file("data/users/u1/t.sync", "Ciao");
  BACKUP(good.get());
  const std::string copy = DIRBACKUP + "2024/03/14/09/u1/t.sync";
  const std::string kept = cvntest::ReadBytes(copy);
  ASSERT_EQ(entryOf(copy), "Ciao");

  const std::string broken =
      "<translations_ita><translations><s>Ciao</s><t>unclosed</translations_ita>";
  const std::string path = tmp.Write("data/users/u1/t.sync", broken);
  auto tree = TXmlFile::CREATEFROMFILE(path, false);
  ASSERT_TRUE(tree->LoadFailed);
  BACKUP(tree.get());
  EXPECT_EQ(cvntest::ReadBytes(copy), kept);
  now = at(14, 10, 0);
  BACKUP(tree.get());
  EXPECT_FALSE(FILEEXISTS_W(DIRBACKUP + "2024/03/14/10/u1/t.sync"));
  EXPECT_EQ(cvntest::ReadBytes(path), broken);
  EXPECT_EQ(tree->FileName, path);
}

struct PlaceCase {
  const char* file;  // below the temporary folder
  const char* copy;  // below DIRBACKUP; empty: no copy
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.file; }

class BackupPlace : public Backup, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(BackupPlace, PathBelowTheLastUsersFolder) {
  auto tree = file(GetParam().file, "x");
  BACKUP(tree.get());
  const auto copies = MAKEFILELIST(DIRBACKUP, "", "", 10, 0);
  if (*GetParam().copy == '\0') {
    EXPECT_TRUE(copies.empty());
  } else {
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], DIRBACKUP + GetParam().copy);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupPlace,
    ::testing::Values(PlaceCase{"data/users/u1/a.sync", "2024/03/14/09/u1/a.sync"},
                      PlaceCase{"users/x/users/u2/t/a.sync", "2024/03/14/09/u2/t/a.sync"},
                      PlaceCase{"data/users/a.sync", "2024/03/14/09/a.sync"},
                      PlaceCase{"data/myusers/u1/a.sync", ""},
                      PlaceCase{"data/users_old/u1/a.sync", ""},
                      PlaceCase{"data/Users/u1/a.sync", ""}));

TEST_F(Backup, NothingWithoutAFileOrABackupFolder) {
  BACKUP(nullptr);
  auto tree = file("data/users/u1/a.sync", "x");
  DIRBACKUP.clear();
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(tmp.Sub("work").c_str()), 0);
  BACKUP(tree.get());
  const bool wrote = DIREXISTS_W(tmp.Path() + "work/2024");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_FALSE(wrote);
}

// ------------------------------------------------------------ the rule

// A file's copies at these hours before the hour now (negative: dated
// ahead of it), and the ones the rule keeps.
struct RuleCase {
  const char* name;
  std::vector<int64_t> hoursAgo;
  std::vector<int64_t> kept;  // hours ago of the copies kept
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

std::vector<int64_t> range(int64_t from, int64_t to, int64_t step = 1) {
  std::vector<int64_t> v;
  for (int64_t h = from; step > 0 ? h <= to : h >= to; h += step) v.push_back(h);
  return v;
}
std::vector<int64_t> join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class BackupRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(BackupRule, KeepsWhatItShould) {
  // The hour now: 14 March 2024, 09:00.
  int64_t now = 0;
  ASSERT_TRUE(BACKUPHOUROFNAME("2024/03/14/09", now));
  std::vector<TBackupCopy> copies;
  for (const int64_t ago : GetParam().hoursAgo) {
    TBackupCopy c;
    c.Path = std::to_string(ago);
    c.Part = "/u1/user.cfg";
    c.Hour = now - ago;
    copies.push_back(c);
  }
  ORDERBACKUPCOPIES(copies, now);
  const std::vector<bool> keep = BACKUPRULEKEEPS(copies, now);
  ASSERT_EQ(keep.size(), copies.size());
  std::set<int64_t> kept;
  for (size_t i = 0; i < copies.size(); ++i)
    if (keep[i]) kept.insert(now - copies[i].Hour);
  EXPECT_EQ(kept, std::set<int64_t>(GetParam().kept.begin(), GetParam().kept.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupRule,
    ::testing::Values(
        // Every hour for 100 hours: two days of them, then the last of each
        // day (12 March 09:00, 11 March 23:00, 10 March 23:00).
        RuleCase{"hourly", range(0, 99), join(range(0, 48), {58, 82})},
        // One a day: a month of them.
        RuleCase{"daily", range(0, 99 * 24, 24), range(0, 30 * 24, 24)},
        // One a week: each pause counts a day, so a month of the user's
        // days stays, 31 weeks.
        RuleCase{"weekly", range(0, 99 * 168, 168), range(0, 30 * 168, 168)},
        // The program not used for a year: the copies before the pause age
        // as if it had been a day.
        RuleCase{"a year's pause", range(365 * 24, 365 * 24 + 99),
                 join(range(365 * 24, 365 * 24 + 24), {365 * 24 + 34, 365 * 24 + 58, 365 * 24 + 82})},
        // Old copies on one day, beyond two days: the newest ten stay
        // whatever the rule of days says.
        RuleCase{"the newest ten", {0, 30, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69},
                 {0, 30, 60, 61, 62, 63, 64, 65, 66, 67}},
        // Copies dated ahead (a clock once set ahead) neither count among
        // the past ones nor push them out; among themselves the newest stay.
        RuleCase{"ahead of the clock", join(range(0, 99), range(-400 * 24 - 99, -400 * 24)),
                 join(join(range(0, 48), {58, 82}),
                      join(range(-400 * 24 - 99, -400 * 24 - 51), {-400 * 24 - 38, -400 * 24 - 14}))}));

// ------------------------------------------------------------ hourly copies

// The data folder's user files, their hourly copies, a clock the test sets.
class HourlyCopies : public Backup {
protected:
  void SetUp() override {
    Backup::SetUp();
    savedData = DIRDATA;
    DIRDATA = tmp.Sub("data");
    FORGETHOURLYCOPIES();
  }
  void TearDown() override {
    FORGETHOURLYCOPIES();
    DIRDATA = savedData;
    Backup::TearDown();
  }
  // Saves a file of the data folder as the program does: a new file in its
  // place.
  std::string save(const std::string& relative, const std::string& text) {
    const std::string path = DIRDATA + relative;
    FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(path));
    EXPECT_TRUE(platform::ReplaceFile(path, text));
    return path;
  }
  std::string copyIn(const std::string& hourFolder, const std::string& part) {
    return DIRBACKUP + hourFolder + part;
  }
  static uint64_t inodeOf(const std::string& path) { return platform::GetPathInfo(path).Inode; }
  std::string savedData;
};

TEST_F(HourlyCopies, AFileIsCopiedOnlyWhenItDiffersFromItsNewestCopy) {
  const std::string file = save("users/u1/user.cfg", "<user><a>1</a></user>");
  const std::string copy = copyIn("2024/03/14/09", "/u1/user.cfg");
  bool newHour = false;
  EXPECT_EQ(KEEPHOURLYCOPY(file, &newHour), THourlyCopy::Copied);
  EXPECT_TRUE(newHour);
  EXPECT_EQ(cvntest::ReadBytes(copy), "<user><a>1</a></user>");
  const uint64_t first = inodeOf(copy);

  // Saved again with the same content (a new file in its place), and not
  // saved at all: the copy is not written again.
  save("users/u1/user.cfg", "<user><a>1</a></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file, &newHour), THourlyCopy::Unchanged);
  EXPECT_EQ(KEEPHOURLYCOPY(file, &newHour), THourlyCopy::Unchanged);
  EXPECT_EQ(inodeOf(copy), first);

  // Changed, also to the same size: this hour's copy is replaced.
  save("users/u1/user.cfg", "<user><a>2</a></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file, &newHour), THourlyCopy::Copied);
  EXPECT_FALSE(newHour);
  EXPECT_EQ(cvntest::ReadBytes(copy), "<user><a>2</a></user>");

  // The next hour, unchanged: no copy of that hour.
  now = at(14, 10, 5);
  save("users/u1/user.cfg", "<user><a>2</a></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Unchanged);
  EXPECT_FALSE(DIREXISTS_W(DIRBACKUP + "2024/03/14/10"));

  // A new start knows nothing of the copies: the newest on disk tells.
  FORGETHOURLYCOPIES();
  now = at(14, 13, 0);
  save("users/u1/user.cfg", "<user><a>2</a></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Unchanged);
  EXPECT_FALSE(DIREXISTS_W(DIRBACKUP + "2024/03/14/13"));
  save("users/u1/user.cfg", "<user><a>3</a></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  EXPECT_EQ(cvntest::ReadBytes(copyIn("2024/03/14/13", "/u1/user.cfg")), "<user><a>3</a></user>");
  EXPECT_EQ(cvntest::ReadBytes(copy), "<user><a>2</a></user>");

  // Its newest copy gone meanwhile: copied again.
  DELETEFILE_W(copyIn("2024/03/14/13", "/u1/user.cfg"));
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  EXPECT_EQ(cvntest::ReadBytes(copyIn("2024/03/14/13", "/u1/user.cfg")), "<user><a>3</a></user>");
}

// A file left as it is since it was copied (changed well before) is known
// by its stamps; written again with another content, it is copied.
TEST_F(HourlyCopies, AFileLeftAsItIsIsNotCopiedAgain) {
  const std::string file = save("users/u1/courses/kxvadmin.cfg", "<kxvadmin><o>1</o></kxvadmin>");
  const time_t longAgo = std::time(nullptr) - 3600;
  const struct timeval times[2] = {{longAgo, 0}, {longAgo, 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Unchanged);
  save("users/u1/courses/kxvadmin.cfg", "<kxvadmin><o>2</o></kxvadmin>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  EXPECT_EQ(cvntest::ReadBytes(copyIn("2024/03/14/09", "/u1/courses/kxvadmin.cfg")),
            "<kxvadmin><o>2</o></kxvadmin>");
}

TEST_F(HourlyCopies, FilesWithoutAPlaceAreNotCopied) {
  EXPECT_EQ(KEEPHOURLYCOPY(save("elsewhere/a.cfg", "<a/>")), THourlyCopy::NoPlace);
  EXPECT_EQ(KEEPHOURLYCOPY(DIRDATA + "users/u1/missing.cfg"), THourlyCopy::NoPlace);
  EXPECT_EQ(KEEPHOURLYCOPY(save("config.xml", "<config/>")), THourlyCopy::Copied);
  EXPECT_EQ(cvntest::ReadBytes(copyIn("2024/03/14/09", "/config.xml")), "<config/>");
}

// One start with the clock 400 days ahead, with ten months of copies of
// three files: the newest copies of every file stay, and once the clock is
// right again the copy made then neither is preferred nor pushes the
// others out.
TEST_F(HourlyCopies, AStartWithTheClockFarAheadLeavesTheNewestCopiesOfEveryFile) {
  const std::vector<std::string> parts = {"/config.xml", "/u1/user.cfg", "/u1/courses/zqktadmin.cfg"};
  // A copy of every file every day at 09:00 for 239 days, up to today.
  int64_t today = 0;
  ASSERT_TRUE(BACKUPHOUROFNAME("2024/03/14/09", today));
  for (int d = 0; d < 239; ++d)
    for (const std::string& part : parts) {
      const TDateTime when = at(14, 9, 40) - d;
      tmp.Write("backup/" + YYYYMMDDHH("/", when) + part, "<n><day>" + std::to_string(d) + "</day></n>");
    }
  EXPECT_EQ(PRUNEBACKUPCOPIES(today), 3 * (239 - 31));

  // The start with the clock ahead: its saves and its pruning.
  now = at(14, 9, 40) + 400;
  for (const std::string& part : parts) {
    const std::string file = part == "/config.xml" ? DIRDATA + "config.xml" : DIRDATA + "users" + part;
    save(part == "/config.xml" ? "config.xml" : "users" + part, "<n><day>ahead</day></n>");
    EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied) << file;
  }
  // The year that seems to have passed counts as a day: of the month of
  // copies only the oldest goes.
  EXPECT_EQ(PRUNEBACKUPCOPIES(BACKUPHOURNOW()), 3);
  for (const std::string& part : parts)
    for (int d = 0; d < 30; ++d)
      EXPECT_TRUE(FILEEXISTS_W(DIRBACKUP + YYYYMMDDHH("/", at(14, 9, 40) - d) + part)) << part << " " << d;

  // The clock right again: the best copy is the newest of the past, and
  // the pruning leaves both it and the one dated ahead.
  now = at(14, 11, 0);
  for (const std::string& part : parts) {
    EXPECT_EQ(NEWESTREADABLEBACKUP(part), DIRBACKUP + "2024/03/14/09" + part);
  }
  EXPECT_EQ(PRUNEBACKUPCOPIES(BACKUPHOURNOW()), 0);
  for (const std::string& part : parts)
    EXPECT_TRUE(FILEEXISTS_W(DIRBACKUP + YYYYMMDDHH("/", at(14, 9, 40) + 400) + part)) << part;
}

// A run whose clock stood a day behind filed its copies under yesterday's
// hours: once the clock is right again the copy made last is still the
// best one, whatever hour it lies under, and the pruning takes the copies
// in the order they were made.
TEST_F(HourlyCopies, TheCopyMadeLastComesFirstWhateverTheClockDid) {
  const std::string part = "/u1/user.cfg";
  const std::string file = DIRDATA + "users" + part;
  now = at(14, 10, 5);
  save("users/u1/user.cfg", "<user><v>1</v></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  // The next start, with the clock a day behind: two copies of its own.
  FORGETHOURLYCOPIES();
  now = at(13, 11, 0);
  save("users/u1/user.cfg", "<user><v>2</v></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  now = at(13, 12, 30);
  save("users/u1/user.cfg", "<user><v>3</v></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  ASSERT_TRUE(FILEEXISTS_W(copyIn("2024/03/13/12", part)));
  ASSERT_TRUE(FILEEXISTS_W(copyIn("2024/03/14/10", part)));

  // The clock right again: the last copy made is the one to restore.
  FORGETHOURLYCOPIES();
  now = at(14, 12, 0);
  EXPECT_EQ(NEWESTREADABLEBACKUP(part), copyIn("2024/03/13/12", part));
  std::vector<TBackupCopy> copies = LISTBACKUPCOPIES();
  ORDERBACKUPCOPIES(copies, BACKUPHOURNOW());
  std::vector<std::string> order;
  for (const TBackupCopy& c : copies) order.push_back(cvntest::ReadBytes(c.Path));
  EXPECT_EQ(order, (std::vector<std::string>{"<user><v>3</v></user>", "<user><v>2</v></user>",
                                             "<user><v>1</v></user>"}));
  // It is the newest copy a save is compared with; a change is copied
  // into this hour as usual and comes first.
  save("users/u1/user.cfg", "<user><v>3</v></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Unchanged);
  save("users/u1/user.cfg", "<user><v>4</v></user>");
  EXPECT_EQ(KEEPHOURLYCOPY(file), THourlyCopy::Copied);
  EXPECT_EQ(NEWESTREADABLEBACKUP(part), copyIn("2024/03/14/12", part));
  EXPECT_EQ(PRUNEBACKUPCOPIES(BACKUPHOURNOW()), 0);

  // The newest that reads: a damaged last copy gives the one made before.
  tmp.Write("backup/2024/03/14/12" + part, "<user><v>");
  tmp.Write("backup/2024/03/13/12" + part, "<user><v>");
  EXPECT_EQ(NEWESTREADABLEBACKUP(part), copyIn("2024/03/13/11", part));
}

// A run with the clock forty days behind, after forty days of copies: its
// copy is filed among the oldest, yet it is the one made last; the rule
// keeps it as the newest, and the translation editor's copies count so
// too.
TEST_F(HourlyCopies, ACopyFiledLongAgoByAClockSetBackIsKept) {
  const std::string part = "/u1/translations/translations_ita.sync";
  for (int d = 39; d >= 0; --d) {
    now = at(14, 9, 40) - d;
    auto tree = file("data/users/u1/translations/translations_ita.sync", "day " + std::to_string(d));
    BACKUP(tree.get());
  }
  now = at(14, 9, 40) - 60;
  auto tree = file("data/users/u1/translations/translations_ita.sync", "behind");
  BACKUP(tree.get());
  const std::string behind = DIRBACKUP + YYYYMMDDHH("/", now) + part;
  ASSERT_TRUE(FILEEXISTS_W(behind));

  now = at(14, 11, 0);
  EXPECT_GT(PRUNEBACKUPCOPIES(BACKUPHOURNOW()), 0);
  EXPECT_TRUE(FILEEXISTS_W(behind)) << "the copy made last was pruned";
  EXPECT_EQ(NEWESTREADABLEBACKUP(part), behind);
  EXPECT_EQ(entryOf(NEWESTREADABLEBACKUP(part)), "behind");
  // Of the others, a month stays as before.
  EXPECT_TRUE(FILEEXISTS_W(DIRBACKUP + YYYYMMDDHH("/", at(14, 9, 40) - 29) + part));
  EXPECT_FALSE(FILEEXISTS_W(DIRBACKUP + YYYYMMDDHH("/", at(14, 9, 40) - 39) + part));
}

// What is recorded of the order of the copies goes with the copies: a
// copy pruned or made again within its hour at the clock's time leaves no
// record, and with none left the record file goes.
TEST_F(HourlyCopies, TheRecordOfTheOrderFollowsTheCopies) {
  const std::string part = "/u1/user.cfg";
  const std::string file = DIRDATA + "users" + part;
  const std::string record = DIRBACKUP + kBackupMadeRecord;
  now = at(14, 10, 5);
  save("users/u1/user.cfg", "<user><v>1</v></user>");
  KEEPHOURLYCOPY(file);
  EXPECT_FALSE(FILEEXISTS_W(record)) << "nothing to record while the clock goes forward";
  FORGETHOURLYCOPIES();
  now = at(14, 9, 0);
  save("users/u1/user.cfg", "<user><v>2</v></user>");
  KEEPHOURLYCOPY(file);
  ASSERT_TRUE(FILEEXISTS_W(record));
  EXPECT_NE(cvntest::ReadBytes(record).find("2024/03/14/09" + part + "\t"), std::string::npos)
      << cvntest::ReadBytes(record);
  // The 10:00 copy gone: the 09:00 one is made again at the clock's time.
  DELETEFILE_W(copyIn("2024/03/14/10", part));
  save("users/u1/user.cfg", "<user><v>3</v></user>");
  KEEPHOURLYCOPY(file);
  EXPECT_FALSE(FILEEXISTS_W(record)) << cvntest::ReadBytes(record);

  // A recorded copy that is gone takes its record along at the next
  // pruning.
  FORGETHOURLYCOPIES();
  now = at(15, 9, 0);
  save("users/u1/user.cfg", "<user><v>4</v></user>");
  KEEPHOURLYCOPY(file);
  FORGETHOURLYCOPIES();
  now = at(1, 9, 0);  // two weeks behind
  save("users/u1/user.cfg", "<user><v>5</v></user>");
  KEEPHOURLYCOPY(file);
  ASSERT_TRUE(FILEEXISTS_W(record));
  DELETEFILE_W(copyIn("2024/03/01/09", part));
  now = at(15, 10, 0);
  PRUNEBACKUPCOPIES(BACKUPHOURNOW());
  EXPECT_FALSE(FILEEXISTS_W(record)) << cvntest::ReadBytes(record);
}

}  // namespace
