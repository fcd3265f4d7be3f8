/*
 * Exercises a store of string values that are addressed by paths and kept in database files,
 * either as lines of text or as an XML tree. A path such as /main/+prefs/colour is split into
 * database, section and key; the first access opens the database, and changes stay in memory until
 * a save, an auto-save or the store's destruction writes them. Files written by hand must
 * therefore be in place before that first access. The later tests cover revision markers and
 * merging during sync, and then collections, objects that load from one record and save back to
 * it.
 */
#include "data/appclasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "foundation/appuuencode.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Stores made here share one directory and the file prefix t_, so a second makeStore reads what
// the first one wrote. A bare key goes to database main, section prefs.
class StoreTest : public cvntest::TempDirTest {
protected:
  std::unique_ptr<TAppData> makeStore(const std::string& types = "*=1", bool syncDefault = false,
                                      TAppDataMergeHandler merge = {}) {
    return std::make_unique<TAppData>(tmp.Path(), "t_", types, syncDefault, "main", "prefs",
                                      std::move(merge));
  }
  // The result is null when the database isn't found or isn't a text one. Tests reach the database
  // through a path first, so that it is open by the time it is looked up.
  TAppDbTXT* textDB(TAppData& store, const std::string& name = "main") {
    return dynamic_cast<TAppDbTXT*>(store.FINDDB(name));
  }
  std::string file(const std::string& name) { return tmp.Path() + "t_" + name; }
};

// ------------------------------------------------------------ paths

struct PathCase {
  const char* path;
  bool syncDefault;
  const char *kind, *db, *section, *key;
};

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, SplitsKindDatabaseSectionAndKey) {
  const PathCase& c = GetParam();
  TAppData store("/nowhere/", "", "", c.syncDefault, "defdb", "defsec");
  // The starting value "old" shows that a path without a kind resets it to empty instead of
  // leaving it as it was.
  std::string kind = "old", db, section, key;
  store.PARSEPATH(c.path, kind, db, section, key);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(db, c.db);
  EXPECT_EQ(section, c.section);
  EXPECT_EQ(key, c.key);
}

// A plus sign gives the prefix s__y_ and a minus sign s__z_; without a sign syncDefault decides.
// Without a leading slash the whole rest is the key, so a/b/c stays in one piece in the default
// section. With a single part after the database, as in /main/prefs, section name and key both
// stay empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    ::testing::Values(PathCase{"/main/+prefs/colour", false, "", "main", "s__y_prefs", "colour"},
                      PathCase{"sql:/main/x/y", false, "sql", "main", "s__z_x", "y"},
                      PathCase{"sdb:/main/-x/a/b", true, "sdb", "main", "s__z_x", "a/b"},
                      PathCase{"/main/x/y", true, "", "main", "s__y_x", "y"},
                      PathCase{"/main/prefs", false, "", "main", "s__z_", ""},
                      PathCase{"/main", false, "", "main", "s__z_", ""},
                      PathCase{"colour", false, "", "defdb", "s__z_defsec", "colour"},
                      PathCase{"xml:a/b/c", true, "xml", "defdb", "s__y_defsec", "a/b/c"}));

TEST(SyncSection, NeedsYAndUnderscoreAfterThreeCharactersAndMore) {
  // The fourth character must be y and the fifth an underscore, with at least one more behind
  // them, so the bare prefix s__y_ doesn't count.
  EXPECT_TRUE(TAppData::ISSYNCSECTION("s__y_a"));
  EXPECT_FALSE(TAppData::ISSYNCSECTION("s__y_"));
  EXPECT_FALSE(TAppData::ISSYNCSECTION("s__z_a"));
  EXPECT_FALSE(TAppData::ISSYNCSECTION("s__yxa"));
}

// ------------------------------------------------------------ records

TEST_F(StoreTest, WriteAppendsMarkedRecordAndSaveWritesItOnce) {
  auto store = makeStore();
  store->SETS("/main/+prefs/colour", "red");
  TAppDbTXT* db = textDB(*store);
  ASSERT_NE(db, nullptr);
  // In a synced section the marker comes before the value: r0 is a record without a server
  // revision yet, and s2 marks it as changed here.
  EXPECT_EQ(db->Lines, Lines{"s__y_prefs/colour=[r0s2]#PE:red"});
  EXPECT_FALSE(db->Clean);
  EXPECT_FALSE(FILEEXISTS_W(file("main.dat")));  // auto-save is off

  store->SAVE();
  EXPECT_EQ(cvntest::ReadBytes(file("main.dat")), "s__y_prefs/colour=[r0s2]#PE:red\n");
  EXPECT_TRUE(db->Clean);

  // The same value again changes nothing: a save leaves the file alone.
  ASSERT_TRUE(STRINGTOFILE("sentinel", file("main.dat")));
  store->SETS("/main/+prefs/colour", "red");
  EXPECT_TRUE(db->Clean);
  store->SAVE();
  // The sentinel survives just because SAVE skips a clean database; a needless write would have
  // put the record back.
  EXPECT_EQ(cvntest::ReadBytes(file("main.dat")), "sentinel");
}

TEST_F(StoreTest, ValuesSurviveAReopenWithTheirMarkersStripped) {
  {
    auto store = makeStore();
    store->SETS("/main/+s/multi", "line one\r\nline two");
    // The value looks like a marker itself. It must come back whole, since this section isn't
    // synced and its records carry no marker.
    store->SETS("/main/-s/plain", "[r1s2]x");
    store->SETS("/main/+s/empty", "");
  }  // the databases save themselves on the way out
  auto store = makeStore();
  EXPECT_EQ(store->GETS("/main/+s/multi"), "line one\r\nline two");
  EXPECT_EQ(store->GETS("/main/-s/plain"), "[r1s2]x");
  EXPECT_EQ(store->GETS("/main/+s/empty"), "");
  EXPECT_EQ(store->GETSDEF("/main/+s/missing", "def"), "def");
  // Three records mean three lines, so the line break inside the first value was escaped when
  // stored. The count also shows that the empty value has a record of its own, which GETS alone
  // can't tell from a missing key.
  EXPECT_EQ(textDB(*store)->Lines.size(), 3u);
}

TEST_F(StoreTest, RewriteKeepsRevisionAndSetsChangedFlag) {
  tmp.Write("t_main.dat", "s__y_p/k=[r12s1]#PE:old\ns__z_p/k=#PE:old\n");
  auto store = makeStore();
  EXPECT_EQ(store->GETS("/main/+p/k"), "old");
  store->SETS("/main/+p/k", "new");
  store->SETS("/main/-p/k", "new");
  // The revision stays at 12 and the changed flag 2 joins the 1 already there, giving s3. The
  // unsynced record gets no marker.
  EXPECT_EQ(textDB(*store)->Lines, (Lines{"s__y_p/k=[r12s3]#PE:new", "s__z_p/k=#PE:new"}));
}

TEST_F(StoreTest, MarkerNeedsItsCloseAfterTheFifthOfTwentyCharacters) {
  tmp.Write("t_main.dat",
            "s__y_p/a=[r1]#PE:x\n"                     // "]" too early: kept
            "s__y_p/b=[r1s2xxxxxxxxxxxxxxxxx]#PE:x\n"  // "]" beyond 20: kept
            "s__y_p/c=[r1q9s2]#PE:x\n");               // digits after "q" ignored
  auto store = makeStore();
  // In [r1] the bracket closes at the fourth character, too early for a marker, so the text counts
  // as part of the value. [r1q9s2] closes at the eighth and is stripped.
  EXPECT_EQ(store->GETS("/main/+p/a"), "[r1]#PE:x");
  EXPECT_EQ(store->GETS("/main/+p/b"), "[r1s2xxxxxxxxxxxxxxxxx]#PE:x");
  EXPECT_EQ(store->GETS("/main/+p/c"), "x");
  store->SETS("/main/+p/c", "y");
  // The rewrite builds the marker afresh from revision and flags, so the q9 part is gone.
  EXPECT_EQ(textDB(*store)->Lines[2], "s__y_p/c=[r1s2]#PE:y");
}

TEST_F(StoreTest, SectionWideOperations) {
  auto store = makeStore();
  for (const char* k : {"a", "b", "c"}) store->SETS(std::string("/main/-s/") + k, k);
  store->SETS("/main/-other/z", "z");
  std::string value = "junk";
  // The operation k* lists the section's keys joined by commas, and # counts them. Both replace
  // what was in value before.
  store->READWRITE("k*", "/main/-s/", value);
  EXPECT_EQ(value, "a,b,c");
  store->READWRITE("#", "/main/-s/", value);
  EXPECT_EQ(value, "3");

  store->READWRITE("d", "/main/-s/b", value);
  EXPECT_EQ(store->GETS("/main/-s/b"), "");
  store->READWRITE("k*", "/main/-s/", value);
  EXPECT_EQ(value, "a,c");

  // A star as the key clears the whole section but leaves the neighbouring one alone.
  store->READWRITE("d", "/main/-s/*", value);
  EXPECT_EQ(textDB(*store)->Lines, Lines{"s__z_other/z=#PE:z"});
  store->READWRITE("#", "/main/-s/", value);
  EXPECT_EQ(value, "0");
}

TEST_F(StoreTest, DeleteRemovesOnlyTheLastRecordOfTheKey) {
  tmp.Write("t_main.dat", "s__z_s/k=#PE:1\ns__z_s/k=#PE:2\n");
  auto store = makeStore();
  EXPECT_EQ(store->GETS("/main/-s/k"), "2");  // the walk starts at the last line
  std::string value;
  store->READWRITE("d", "/main/-s/k", value);
  // With duplicate keys the last line wins, both when reading and when deleting. After the delete
  // the older record is back in view.
  EXPECT_EQ(textDB(*store)->Lines, Lines{"s__z_s/k=#PE:1"});
}

TEST_F(StoreTest, SavingAnEmptiedDatabaseLeavesNoOldRecords) {
  tmp.Write("t_main.dat", "s__z_s/k=#PE:1\n");
  auto store = makeStore();
  std::string value;
  store->READWRITE("d", "/main/-s/*", value);
  // An emptied database still counts as changed and must be written; if it were skipped, the old
  // record would return on the next open.
  store->SAVE();
  auto again = makeStore();
  EXPECT_EQ(again->GETSDEF("/main/-s/k", "gone"), "gone");
}

TEST_F(StoreTest, AutoSaveWritesAfterEveryWrite) {
  auto store = makeStore();
  store->AutoSave = true;
  store->SETS("k", "v");
  EXPECT_EQ(cvntest::ReadBytes(file("main.dat")), "s__z_prefs/k=#PE:v\n");
}

// ------------------------------------------------------------ databases

TEST_F(StoreTest, TypeListChoosesTheClassAndTheFile) {
  // An entry for a database name comes before the star, so tree becomes an XML database and other
  // a text one.
  auto store = makeStore("tree=3\n*=1");
  std::string value;
  // Reading is enough to open a database, even if the key doesn't exist. The index used by
  // GETAPPDB follows the order of opening.
  store->READWRITE("r", "/tree/s/k", value);
  store->READWRITE("r", "/other/s/k", value);
  ASSERT_EQ(store->DBCOUNT(), 2);
  EXPECT_EQ(store->GETAPPDB(0)->DBINFO(), "TAppDbXML, tree, xml");
  EXPECT_EQ(store->GETAPPDB(1)->DBINFO(), "TAppDbTXT, other, dat, Lines:0");
  EXPECT_EQ(store->GETAPPDB(2), nullptr);

  auto* xml = dynamic_cast<TAppDbXML*>(store->GETAPPDB(0));
  ASSERT_NE(xml, nullptr);
  // The tree is changed directly, without a write through the store, and SAVE must still notice
  // it.
  xml->Tree->FOCN("a>b", "1");
  store->SAVE();
  const std::string text = cvntest::ReadBytes(file("tree.xml"));
  EXPECT_NE(text.find("\n    <b>1</b>"), std::string::npos) << text;
  EXPECT_FALSE(FILEEXISTS_W(file("other.dat")));  // clean: nothing written

  auto reopened = makeStore("tree=3");
  reopened->READWRITE("r", "/tree/s/k", value);
  EXPECT_EQ(dynamic_cast<TAppDbXML*>(reopened->GETAPPDB(0))->Tree->VAL("a>b"), "1");
}

TEST_F(StoreTest, DropDeletesTheFileAndDiscardsChanges) {
  auto store = makeStore();
  store->SETS("/main/-s/k", "v");
  store->SAVE();
  store->SETS("/main/-s/k", "unsaved");
  ASSERT_TRUE(FILEEXISTS_W(file("main.dat")));

  std::string value;
  store->READWRITE("dd", "/main", value);
  EXPECT_EQ(value, "1");
  EXPECT_EQ(store->DBCOUNT(), 0);
  EXPECT_FALSE(FILEEXISTS_W(file("main.dat")));
  // Databases save themselves on destruction, so this checks that the dropped one, with its
  // unsaved change, doesn't bring the file back.
  store.reset();
  EXPECT_FALSE(FILEEXISTS_W(file("main.dat")));
}

TEST_F(StoreTest, DropOfADatabaseNotOpenLeavesItAlone) {
  tmp.Write("t_main.dat", "s__z_s/k=#PE:1\n");
  auto store = makeStore();
  std::string value = "x";
  store->READWRITE("dd", "/main", value);
  // Nothing was dropped, so value isn't set to "1" as it is for an open database.
  EXPECT_EQ(value, "x");
  EXPECT_TRUE(FILEEXISTS_W(file("main.dat")));
}

// ------------------------------------------------------------ sync

TEST_F(StoreTest, ScanFindsHighestRevisionAndChangedRecords) {
  // Only the first two lines may count: s__z_ isn't a synced section, though its value looks like
  // a marker, and t__y_ has the wrong first letter. Otherwise 99 or 50 would win as the highest
  // revision.
  tmp.Write("t_main.dat",
            "s__y_a/k=[r4s0]#PE:x\n"
            "s__y_a/m=[r9s2]#PE:y\n"
            "s__z_a/n=#PE:[r99s2]\n"
            "t__y_a/o=[r50s2]#PE:z\n");
  auto store = makeStore();
  store->GETS("/main/a/k");
  TAppDB* db = store->FINDDB("main");
  // The scan raises this value and never starts over: from 5, revision 4 changes nothing and 9
  // takes its place.
  int64_t maxRevision = 5;
  TAppSyncList list;
  db->SYNCSCAN(0, maxRevision, list);
  EXPECT_EQ(maxRevision, 9);
  EXPECT_TRUE(list.empty());
  // With 1 as the first argument the changed records are collected too. Record m has the flag 2
  // and is listed with its database in front and its marker removed; k has s0 and is left out.
  db->SYNCSCAN(1, maxRevision, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, "/main/s__y_a/m=#PE:y");
  EXPECT_EQ(list[0].second, db);
}

struct UpdateCase {
  const char* name;
  const char* stored;  // the record's value part
  bool handlerTakesRemote;
  const char* expected;
};

class SyncUpdateTest : public StoreTest, public ::testing::WithParamInterface<UpdateCase> {};

// The server sends srv with revision 7. When the handler doesn't take the remote it joins both
// values, so a plain srv in the result shows that its answer wasn't used for equal or unchanged
// records.
TEST_P(SyncUpdateTest, MergesChangedRecordsAndTakesTheRemoteOtherwise) {
  const UpdateCase& c = GetParam();
  tmp.Write("t_main.dat", std::string("s__y_a/k=") + c.stored + "\n");
  auto store = makeStore("*=1", false,
                         [&](const std::string& path, const std::string& local,
                             const std::string& remote) {
                           EXPECT_EQ(path, "s__y_a/k");
                           return c.handlerTakesRemote ? remote : local + "+" + remote;
                         });
  store->GETS("/main/a/k");
  store->FINDDB("main")->SYNCRECORD("update", "s__y_a/k", "#PE:srv", 7);
  EXPECT_EQ(textDB(*store)->Lines, Lines{c.expected});
}

// The revision becomes 7 in each case. The changed flag 2 is cleared once the value equals the
// server's (s2 to s0, s3 to s1) and stays when the merged value still differs, so that the record
// counts as changed in the next scan.
INSTANTIATE_TEST_SUITE_P(
    Updates, SyncUpdateTest,
    ::testing::Values(UpdateCase{"merged equals server", "[r3s2]#PE:mine", true,
                                 "s__y_a/k=[r7s0]#PE:srv"},
                      UpdateCase{"local difference kept", "[r3s2]#PE:mine", false,
                                 "s__y_a/k=[r7s2]#PE:mine+srv"},
                      UpdateCase{"equal values", "[r3s3]#PE:srv", false, "s__y_a/k=[r7s1]#PE:srv"},
                      UpdateCase{"not changed here", "[r3s1]#PE:mine", false,
                                 "s__y_a/k=[r7s1]#PE:srv"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest doesn't accept spaces in the names of parameterised tests, so they become
      // underscores.
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(StoreTest, CommitAndUpdateOfUnknownRecord) {
  auto store = makeStore();
  store->SETS("/main/+a/k", "v");
  TAppDB* db = store->FINDDB("main");
  // Saving first makes the database clean, so the last check proves that the sync calls marked it
  // as changed.
  store->SAVE();
  // A commit sets the revision and clears the changed flag but keeps the stored value. For an
  // unknown record it adds nothing, whereas an update appends one. The unknown operation "other"
  // has no effect.
  db->SYNCRECORD("commit", "s__y_a/k", "ignored", 7);
  db->SYNCRECORD("commit", "s__y_a/none", "ignored", 7);
  db->SYNCRECORD("update", "s__y_a/new", "#PE:n", 8);
  db->SYNCRECORD("other", "s__y_a/k", "#PE:x", 9);
  EXPECT_EQ(textDB(*store)->Lines,
            (Lines{"s__y_a/k=[r7s0]#PE:v", "s__y_a/new=[r8s0]#PE:n"}));
  EXPECT_FALSE(db->Clean);
}

TEST_F(StoreTest, CollectionRecordsMergeThroughTheirClass) {
  auto store = makeStore();
  TAppDataCollVar local;
  local.Lines = {"a=1", "b=2"};
  // The [DC:...] ending of the key names the collection class that does the merging. Here b keeps
  // its local 2 and c=4 is added; the result differs from the server's, so the record stays marked
  // as changed with s2.
  store->SETS("/main/+a/cfg[DC:TAppDataCollVar]", local.GETDATA());
  TAppDataCollVar remote;
  remote.Lines = {"b=3", "c=4"};
  store->FINDDB("main")->SYNCRECORD("update", "s__y_a/cfg[DC:TAppDataCollVar]",
                                    ENCODESTRINGA(remote.GETDATA(), emAuto), 5);
  EXPECT_EQ(store->GETS("/main/+a/cfg[DC:TAppDataCollVar]"), "a=1\nb=2\nc=4\n");
  EXPECT_NE(textDB(*store)->Lines[0].find("=[r5s2]"), std::string::npos);
}

// ------------------------------------------------------------ collections

TEST(DataCollRegistry, KnowsTheThreeClassesInOrderByAnyCase) {
  const std::vector<std::string> names = DATACOLLCLASSNAMES();
  // At least three, because other code linked into the program may register further classes behind
  // these.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "TAPPDATACOLL");
  EXPECT_EQ(names[1], "TAPPDATACOLLXML");
  EXPECT_EQ(names[2], "TAPPDATACOLLVAR");
  auto coll = DATACOLLCREATE("tappdatacollvar", nullptr, "");
  ASSERT_NE(coll, nullptr);
  EXPECT_EQ(coll->CLASSNAME(), "TAppDataCollVar");
  EXPECT_EQ(DATACOLLCREATE("TNoSuchColl", nullptr, ""), nullptr);
}

TEST(DataCollVar, MergeKeepsLocalValuesAndAppendsUnknownNames) {
  TAppDataCollVar local, remote;
  local.SETDATA("a=1\nb=2\n");
  remote.SETDATA("b=3\nc=4\n=nameless\nnoequals\n");
  local.MERGE(&remote);
  // The remote lines without a name or without an equals sign are passed over, and b keeps its
  // local value.
  EXPECT_EQ(local.Lines, (Lines{"a=1", "b=2", "c=4"}));
  EXPECT_TRUE(local.Modified);
}

TEST(DataCollVar, EmptyLocalValueTakesTheRemoteArmoured) {
  TAppDataCollVar local, remote;
  local.SETDATA("a=\n");
  remote.SETDATA("a=#PE:r^0D1\n");
  local.MERGE(&remote);
  // An empty local value counts as not set, so the remote one is taken. It is decoded and armoured
  // anew: the carriage return written ^0D under #PE: becomes %0D under #CR:.
  EXPECT_EQ(local.Lines, Lines{"a=#CR:r%0D1"});
  EXPECT_TRUE(local.Modified);

  // Values compare decoded.
  TAppDataCollVar same;
  same.SETDATA("b=x");
  TAppDataCollVar other;
  other.SETDATA("b=#CR:x\n");
  same.MERGE(&other);
  // The plain x and the armoured x are the same once decoded, so the merge must not mark the
  // collection as modified.
  EXPECT_FALSE(same.Modified);
}

TEST(DataCollXML, MergeAddsMissingChildrenAndKeepsLocalLeaves) {
  TAppDataCollXML local, remote;
  local.Tree->FOCN("a>x", "local");
  remote.Tree->FOCN("a>x", "remote");
  remote.Tree->FOCN("a>y", "added");
  remote.Tree->FOCN("b", "new");
  // Nodes found on both sides are merged child by child: a>x keeps its local text, while a>y and b
  // are taken over.
  local.MERGE(&remote);
  EXPECT_EQ(local.Tree->VAL("a>x"), "local");
  EXPECT_EQ(local.Tree->VAL("a>y"), "added");
  EXPECT_EQ(local.Tree->VAL("b"), "new");
  EXPECT_TRUE(local.Modified);

  TAppDataCollXML copy;
  copy.SETDATA(local.GETDATA());
  EXPECT_EQ(copy.Tree->VAL("a>y"), "added");
}

TEST_F(StoreTest, CollectionLoadsSavesAndSavesOnDestruction) {
  auto store = makeStore();
  store->SETS("/main/+a/cfg[DC:TAppDataCollVar]", "x=1\n");
  {
    auto coll = TAppDataColl::NEW<TAppDataCollVar>(store.get(), "/main/+a/cfg");
    // NEW adds the class name to the key, which is why it finds the record written above under the
    // full key.
    EXPECT_EQ(coll->Key, "/main/+a/cfg[DC:TAppDataCollVar]");
    EXPECT_TRUE(coll->AutoSave);
    EXPECT_EQ(coll->Lines, Lines{"x=1"});
    EXPECT_FALSE(coll->Modified);
    EXPECT_EQ(store->DATACOLLCOUNT(), 1);

    coll->Lines.push_back("y=2");
    // Lines is a plain field, so changing it doesn't set the flag; without this line the save
    // would pass the collection by.
    coll->Modified = true;
    store->AutoSave = true;  // the collection's write saves the store, not the collection again
    store->SAVE();
    EXPECT_FALSE(coll->Modified);
    // The depth must be back at zero, or the store would go on believing that a save is under way.
    EXPECT_EQ(store->SaveDepth, 0);
    EXPECT_EQ(store->GETS("/main/+a/cfg[DC:TAppDataCollVar]"), "x=1\ny=2\n");

    // The cleared state is written when coll leaves its scope, not here, so the record is checked
    // after the block.
    coll->CLEAR();
    EXPECT_TRUE(coll->Modified);
  }
  EXPECT_EQ(store->DATACOLLCOUNT(), 0);
  EXPECT_EQ(store->GETS("/main/+a/cfg[DC:TAppDataCollVar]"), "");
}

TEST_F(StoreTest, CollectionOutlivingItsStoreIsLetGo) {
  auto store = makeStore();
  auto coll = TAppDataColl::NEW<TAppDataCollVar>(store.get(), "cfg");
  coll->Lines = {"a=1"};
  coll->Modified = true;
  store->AutoSave = true;
  store.reset();  // saves the collection, then lets it go
  // The pointer must be cleared by the dying store, or the collection's own destruction below
  // would try to save into an object that no longer exists.
  EXPECT_EQ(coll->Store, nullptr);
  coll.reset();
  auto again = makeStore();
  EXPECT_EQ(again->GETS("cfg[DC:TAppDataCollVar]"), "a=1\n");
}

}  // namespace
