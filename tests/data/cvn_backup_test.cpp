#include "data/cvn_backup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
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

// A file that could not be read whole: the copy holds its bytes on disk,
// not the part of the tree that was read.
TEST_F(Backup, FailedLoadCopiesTheBytesOnDisk) {
  const std::string broken =
      "<translations_ita><translations><s>Ciao</s><t>unclosed</translations_ita>";
  const std::string path = tmp.Write("data/users/u1/t.sync", broken);
  auto tree = TXmlFile::CREATEFROMFILE(path, false);
  ASSERT_TRUE(tree->LoadFailed);
  BACKUP(tree.get());
  EXPECT_EQ(cvntest::ReadBytes(DIRBACKUP + "2024/03/14/09/u1/t.sync"), broken);
  EXPECT_EQ(cvntest::ReadBytes(path), broken);
  EXPECT_EQ(tree->FileName, path);

  // Gone from the disk meanwhile: nothing to copy.
  DELETEFILE_W(path);
  now = at(14, 10, 0);
  BACKUP(tree.get());
  EXPECT_FALSE(FILEEXISTS_W(DIRBACKUP + "2024/03/14/10/u1/t.sync"));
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

}  // namespace
