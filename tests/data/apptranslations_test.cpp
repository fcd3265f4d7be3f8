/*
 * Checks translation files that key each entry by the SHA-1 of its source text: typed nodes,
 * lookup, purging and merging. Small helpers build XML text whose digests come from the same
 * SHA1OFTEXT the expectations use, and the tests parse it with SETSOURCE. The later tests go
 * through CREATESYNCFILE, which picks the class from the path, and then through MERGEBEGIN
 * followed by APPLYMERGE. Tree order matters throughout, since entries are often checked by index.
 */
#include "data/apptranslations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/cvn_sync.h"
#include "foundation/apputils.h"
#include "tests/support/temp_dir.h"

namespace {

// The attributes string goes straight after the closing quote of sha1, so a caller's string must
// begin with a space, as in " ok=\"3\"". The value is inserted unescaped and must already be valid
// XML content.
std::string entry(const std::string& text, const std::string& attributes,
                  const std::string& value) {
  return "<s sha1=\"" + SHA1OFTEXT(text) + "\"" + attributes + ">" + value + "</s>";
}

std::string fileText(const std::string& entries) {
  return "<translations_deu><translations>" + entries + "</translations></translations_deu>";
}

// Name is set to the root tag that the test texts use. The caller owns the returned tree, and
// nodes taken from it are plain pointers into it.
TXmlFilePtr<TTranslationFile> fromText(const std::string& text) {
  TXmlFilePtr<TTranslationFile> file(new TTranslationFile());
  file->Name = "translations_deu";
  file->SETSOURCE(text);
  return file;
}

TEST(TranslationFile, TreeIsTypedUnderItsList) {
  // A second translations node sits one level deeper, under x, to show that the tag name alone
  // does not make a node a translation list.
  auto file = fromText("<translations_deu><translations>" + entry("Hello", "", "Hallo") +
                       "</translations><x><translations><s>1</s></translations></x>" +
                       "</translations_deu>");
  TTranslationStrings* list = file->TRANSLATIONS();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(dynamic_cast<TTranslationString*>(list->GETNODE(0)), nullptr);
  // The entry type comes from the parent list, not from the tag: even a node named "any" is a
  // TTranslationString.
  EXPECT_NE(dynamic_cast<TTranslationString*>(list->ADDNEWNODE("any")), nullptr);
  TXMLNode* deeper = file->FINDNODE("x>translations", false);
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(dynamic_cast<TTranslationStrings*>(deeper), nullptr);
  // The list now holds two entries, at indexes 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(list->GETTRANSLATION(2), nullptr);
  EXPECT_EQ(list->GETTRANSLATION(-1), nullptr);
  // One parsed entry plus the added one; the s below x is not counted.
  EXPECT_EQ(file->TRANSLATIONSCOUNT(), 2);
}

TEST(TranslationFile, MissingListIsCreatedEmpty) {
  TTranslationFile file;
  file.Name = "translations_deu";
  ASSERT_NE(file.TRANSLATIONS(), nullptr);
  EXPECT_EQ(file.TRANSLATIONSCOUNT(), 0);
}

struct LookupCase {
  const char* name;
  std::string entries;
  bool found;
  const char* translation;
};

class TranslationLookup : public ::testing::TestWithParam<LookupCase> {};

// The output starts with a marker value, so a failed lookup must also leave the caller's string
// untouched. The cases accept status 3 and reject 1, 2 and a missing status. Length counts in
// bytes: "H" is refused, while a single CJK character of three bytes passes. With two entries of
// one digest, a first one with status 1 hides a usable second.
TEST_P(TranslationLookup, FirstEntryOfTheDigestDecides) {
  const LookupCase& c = GetParam();
  auto file = fromText(fileText(c.entries));
  std::string translation = "unchanged";
  EXPECT_EQ(file->TRANSLATIONS()->FINDTRANSLATION("Hello", translation), c.found);
  EXPECT_EQ(translation, c.translation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranslationLookup,
    ::testing::Values(
        LookupCase{"Usable", entry("Hello", " ok=\"3\"", "Hallo"), true, "Hallo"},
        LookupCase{"NotReady", entry("Hello", " ok=\"2\"", "Hallo"), false, "unchanged"},
        LookupCase{"NoStatus", entry("Hello", "", "Hallo"), false, "unchanged"},
        LookupCase{"OneByte", entry("Hello", " ok=\"3\"", "H"), false, "unchanged"},
        LookupCase{"OneCjkCharacter", entry("Hello", " ok=\"3\"", "\xe4\xbd\xa0"), true,
                   "\xe4\xbd\xa0"},
        LookupCase{"OtherText", entry("Bye", " ok=\"3\"", "Tschüss"), false, "unchanged"},
        LookupCase{"FirstOfTwoDecides",
                   entry("Hello", " ok=\"1\"", "Hallo") + entry("Hello", " ok=\"3\"", "Servus"),
                   false, "unchanged"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslationFile, FindOrCreateEntries) {
  // Two entries share a digest, so the checks below can tell which one is returned.
  auto file = fromText(fileText(entry("Hello", " ok=\"1\"", "Hallo") +
                                entry("Hello", " ok=\"3\"", "Servus")));
  TTranslationString* first = file->FINDTRANSLATION("Hello", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GETVALUE(), "Hallo");
  EXPECT_EQ(first->GETSTATUS(), 1);
  EXPECT_EQ(file->FINDTRANSLATION("New", false), nullptr);

  TTranslationString* made = file->FINDTRANSLATION("New", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name, "s");
  // The whole attribute text is compared, so a new entry must carry its digest and nothing else,
  // not even a status.
  EXPECT_EQ(made->ATTRIBUTES(), "sha1=" + SHA1OFTEXT("New"));
  // Asking again with creation allowed must find the entry just made, which leaves the count at
  // two plus one.
  EXPECT_EQ(file->FINDTRANSLATION("New", true), made);
  EXPECT_EQ(file->TRANSLATIONSCOUNT(), 3);
  made->SETSTATUS(3);
  EXPECT_EQ(made->GETATTRIBUTE("ok"), "3");
}

TEST(TranslationFile, PurgeDropsEntriesWithoutDigestAndBlankOnesWithoutStatus) {
  // The first entry goes despite its text, as it has no digest. "a" is empty but stays because it
  // has a status, even 0; "b" holds only a space and has no status, so it goes; "c" stays for its
  // text.
  auto file = fromText(fileText("<s>no digest</s>" + entry("a", " ok=\"0\"", "") +
                                entry("b", "", " ") + entry("c", "", "C")));
  file->PURGE();
  ASSERT_EQ(file->TRANSLATIONSCOUNT(), 2);
  EXPECT_EQ(file->TRANSLATIONS()->GETNODE(0)->GETATTRIBUTE("ok"), "0");
  EXPECT_EQ(file->TRANSLATIONS()->GETNODE(1)->GETVALUE(), "C");
}

// ------------------------------------------------------------ merge

const std::string OLD = " tm=\"20240101000000\"";
const std::string NEW = " tm=\"20240202000000\"";

// Local A has no counterpart and stays, B takes the newer remote value and status, and D keeps its
// newer local value. Of the entries found only in remote, C is appended at the end, while the
// blank E and the trashed F are not, giving A, B, D, C.
TEST(TranslationMerge, MatchesByDigestUpdatesNewerAndAppendsLiveNewEntries) {
  TTranslationStrings local, remote;
  local.SETSOURCE("<translations>" + entry("A", OLD, "a") + entry("B", OLD + " ok=\"1\"", "b") +
                  entry("D", NEW, "d") + "</translations>");
  remote.SETSOURCE("<translations>" + entry("B", NEW + " ok=\"3\"", "b2") +
                   entry("D", OLD, "old") + entry("C", NEW, "c") + entry("E", "", "") +
                   "<s sha1=\"" + SHA1OFTEXT("F") + "\" trash=\"1\"/></translations>");
  EXPECT_TRUE(local.MERGEWITH(&remote));
  ASSERT_EQ(local.Count(), 4);
  EXPECT_EQ(local.GETNODE(0)->GETVALUE(), "a");
  EXPECT_EQ(local.GETNODE(1)->GETVALUE(), "b2");
  EXPECT_EQ(local.GETNODE(1)->GETATTRIBUTE("ok"), "3");
  EXPECT_EQ(local.GETNODE(1)->GETATTRIBUTE("sha1"), SHA1OFTEXT("B"));
  EXPECT_EQ(local.GETNODE(2)->GETVALUE(), "d");
  EXPECT_EQ(local.GETNODE(3)->GETVALUE(), "c");
  EXPECT_EQ(local.GETNODE(3)->GETATTRIBUTE("sha1"), SHA1OFTEXT("C"));
  // An appended entry must be of the list's own entry type, not a plain TXMLNode.
  EXPECT_NE(dynamic_cast<TTranslationString*>(local.GETNODE(3)), nullptr);
}

class TranslationSyncTest : public cvntest::TempDirTest {
protected:
  std::string local = fileText(entry("A", OLD, "a") + entry("B", OLD, "b"));
  std::string remote = fileText(entry("B", NEW, "b2") + entry("C", NEW, "c"));
};

TEST_F(TranslationSyncTest, WorkerOrderMergesEntriesOfBothFiles) {
  const std::string path = tmp.Write("translations/translations_deu.sync", local);
  TXmlFilePtr<TSyncFile> file = CREATESYNCFILE(path);
  ASSERT_NE(dynamic_cast<TTranslationFile*>(file.get()), nullptr);
  EXPECT_TRUE(file->NEEDCOMMIT());
  // The path only selects the class here; the content comes from SETSOURCE below.
  TXmlFilePtr<TSyncFile> server = CREATESYNCFILE("translations/translations_deu.sync", false);
  ASSERT_NE(dynamic_cast<TTranslationFile*>(server.get()), nullptr);
  server->SETSOURCE(remote);
  ASSERT_TRUE(file->MERGEBEGIN(server.get()));
  ASSERT_TRUE(file->APPLYMERGE());

  auto* translations = dynamic_cast<TTranslationFile*>(file.get());
  TTranslationStrings* list = translations->TRANSLATIONS();
  ASSERT_EQ(list->Count(), 3);
  const char* texts[] = {"A", "B", "C"};
  const char* values[] = {"a", "b2", "c"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->GETNODE(i)->GETATTRIBUTE("sha1"), SHA1OFTEXT(texts[i]));
    EXPECT_EQ(list->GETNODE(i)->GETVALUE(), values[i]);
  }
}

TEST_F(TranslationSyncTest, OtherFilesAreProductSyncFiles) {
  // Each path breaks one condition: the folder, the file name, then the extension.
  for (const char* path : {"courses/translations_deu.sync", "translations/user.sync",
                           "translations/translations_deu.xml"}) {
    TXmlFilePtr<TSyncFile> file = CREATESYNCFILE(tmp.Path() + path);
    EXPECT_NE(dynamic_cast<TCvnSyncFile*>(file.get()), nullptr) << path;
  }
}

// Makes the merge fail on demand by supplying no working copy.
class FailingTranslationFile : public TTranslationFile {
protected:
  std::unique_ptr<TXMLNode> CREATEWORKINGCOPY() override { return nullptr; }
};

TEST_F(TranslationSyncTest, FailedMergeLeavesTheFileAsItWas) {
  const std::string path = tmp.Write("translations/translations_deu.sync", local);
  // The class is named explicitly because CREATESYNCFILE would choose its own and bypass the
  // override.
  auto file = TXmlFile::CREATEFROMFILE<FailingTranslationFile>(path, false);
  EXPECT_TRUE(file->NEEDCOMMIT());
  const std::string before = cvntest::ReadBytes(path);
  TXmlFilePtr<TSyncFile> server = CREATESYNCFILE("translations/translations_deu.sync", false);
  server->SETSOURCE(remote);
  EXPECT_FALSE(file->MERGEBEGIN(server.get()));
  EXPECT_FALSE(file->APPLYMERGE());
  EXPECT_EQ(file->TRANSLATIONSCOUNT(), 2);
  EXPECT_EQ(file->VAL("sync>sha1"), "");
  // The tree is destroyed before the bytes are compared, so a write made during destruction would
  // be noticed too.
  file.reset();
  EXPECT_EQ(cvntest::ReadBytes(path), before);
}

}  // namespace
