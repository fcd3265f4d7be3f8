/*
 * Exercises how XML trees are loaded, edited, saved and recovered, and how window placement is
 * kept in such trees; a registration hook and a read-ahead file stream are tested at the end. The
 * file tests change a tree in a temporary folder and compare both the bytes on disk and the values
 * read back. Faults, screens, time and save reports come in through process-wide hooks, which have
 * to be taken back after a test because they may refer to its locals. A failed save follows one
 * path: a live tree stays listed as unsaved, a freed one leaves its changes with a keeper, and a
 * retry or a later load takes them up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/appglobal.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/system/system_files.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

using cvntest::ReadBytes;
using cvntest::TempDirTest;

namespace {

class XmlFileTest : public TempDirTest {
protected:
  // In milliseconds: SAVESOON(5) at 1000 gives a deadline of 6000.
  int64_t now = 1000;
  // The lambda reads the member at each call, so a test moves the clock by assigning to now. It
  // holds this, so it must be removed before the fixture goes.
  void useFakeClock() {
    SETTICKCOUNTSOURCE([this] { return now; });
  }
  // The empty step name ends a simulated failure, and the null hooks drop lambdas that refer to a
  // finished test's locals. Derived fixtures that replace TearDown have to call this one, or the
  // next test starts with the old state.
  void TearDown() override {
    platform::FailReplacementsForTests("");
    SETSAVEREPORTHOOK(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    SETPROCESSMESSAGESHOOK(nullptr);
    platform::SetDialogAnswerer(nullptr);
    platform::SetFakeMonitors({});
  }
};

// Needs a node that has a payload, since Binary is used without a check. The bytes come back in a
// string with their length, so zero bytes inside survive a comparison.
std::string payloadBytes(TXMLNode* node) {
  TMemoryStream out;
  node->Binary->SAVETOSTREAM(nullptr, out, false, false);
  return out.Bytes();
}

// ------------------------------------------------------------ TXmlFile

TEST_F(XmlFileTest, RootNameComesFromTheFileName) {
  // The name is made fit for an XML tag. "2nd try (copy)" is cut at the first blank and gets an
  // "n" because a tag may not begin with a digit; "(+)" leaves nothing usable and falls back to
  // "file"; "my-set_1.v2" loses the dash and the dot but keeps the underscore. Only the last
  // extension is taken off.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2nd try (copy).xml", "n2nd"}, {"(+).xml", "file"}, {"my-set_1.v2.xml", "myset_1v2"}};
  for (const auto& [file, name] : cases)
    EXPECT_EQ(TXmlFile::CREATEFROMFILE(tmp.Path() + file, false)->Name, name) << file;
}

TEST_F(XmlFileTest, LoadCreatesOnlyWhenAsked) {
  // Without the create flag a missing file is no failure: the tree is empty, remembers the path
  // for a later save and leaves the disk alone.
  auto missing = TXmlFile::CREATEFROMFILE(tmp.Path() + "m.xml", false);
  EXPECT_EQ(missing->FileName, tmp.Path() + "m.xml");
  EXPECT_FALSE(FILEEXISTS_W(tmp.Path() + "m.xml"));
  auto created = TXmlFile::CREATEFROMFILE(tmp.Path() + "c.xml", true);
  EXPECT_TRUE(FILEEXISTS_W(tmp.Path() + "c.xml"));
  // The root name in the file wins over the one made from the file name: r.xml gives "other", not
  // "r".
  tmp.Write("r.xml", "<other><a>1</a></other>");
  auto read = TXmlFile::CREATEFROMFILE(tmp.Path() + "r.xml", false);
  EXPECT_EQ(read->Name, "other");
  EXPECT_EQ(read->VAL("a"), "1");
  EXPECT_FALSE(read->LoadFailed);
}

TEST_F(XmlFileTest, DeferredSaveKeepsItsFirstDeadline) {
  useFakeClock();
  const std::string file = tmp.Path() + "d.xml";
  auto tree = TXmlFile::CREATEFROMFILE(file, false);
  tree->ADDNEWNODE("a", "1");
  // Sets the deadline to 1000 + 5 * 1000 = 6000.
  tree->SAVESOON(5);
  now = 1800;
  // Counted from 1800 this would be 6800, but a pending deadline is not moved. Otherwise steady
  // edits could put the save off without end.
  tree->SAVESOON(5);
  EXPECT_EQ(tree->SaveDeadline, 6000u);
  EXPECT_FALSE(FILEEXISTS_W(file));
  // False asks only whether the deadline has come; at 1800 it has not, so the change stays
  // pending. True, as used further down, saves a pending change without waiting.
  EXPECT_FALSE(tree->SAVEIFNEEDED(false));

  // One second past the pending deadline of 6000, so the next request finds it overdue.
  now = 7000;
  tree->SAVESOON(5);  // past the deadline: saves, sets none
  EXPECT_EQ(tree->SaveDeadline, 0u);
  // The indented form has one tab per level and a line break after the root as well; the root is
  // called "d" after d.xml.
  EXPECT_EQ(ReadBytes(file), "<d>\n\t<a>1</a>\n</d>\n");

  EXPECT_FALSE(tree->SAVEIFNEEDED(true));  // nothing pending
  tree->ADDNEWNODE("b", "2");
  tree->SAVESOON(5);
  EXPECT_TRUE(tree->SAVEIFNEEDED(true));
  EXPECT_NE(ReadBytes(file).find("<b>2</b>"), std::string::npos);

  // A pending save reaches the disk when the file is released.
  tree->ADDNEWNODE("c", "3");
  tree->SAVESOON(5);
  // Releasing the tree carries out the pending save, although the fake clock has not reached the
  // new deadline.
  tree.reset();
  EXPECT_NE(ReadBytes(file).find("<c>3</c>"), std::string::npos);
}

TEST_F(XmlFileTest, SaveAsKeepsOrTakesTheName) {
  auto tree = TXmlFile::CREATEFROMFILE(tmp.Path() + "a.xml", false);
  tree->ADDNEWNODE("x", "1");
  tree->SAVEAS(tmp.Path() + "b.xml", false);
  // The root keeps the name "a" it got from a.xml; saving under another file name does not rename
  // it.
  EXPECT_EQ(ReadBytes(tmp.Path() + "b.xml"), "<a>\n\t<x>1</x>\n</a>\n");
  EXPECT_EQ(tree->FileName, tmp.Path() + "a.xml");
  // Saving a copy does not touch the tree's own file, which was not on disk before and still is
  // not.
  EXPECT_FALSE(FILEEXISTS_W(tmp.Path() + "a.xml"));
  tree->SAVEAS(tmp.Path() + "c.xml", true);
  EXPECT_EQ(tree->FileName, tmp.Path() + "c.xml");
}

TEST_F(XmlFileTest, StreamFormReplacesSafely) {
  const std::string file = tmp.Write("t.xml", "old");
  auto tree = TXMLNode::CREATEFROMSOURCE("<t><a>1</a></t>");
  // This form writes the markup without indentation or a final line break. What the file held
  // before goes to a backup whose name has "~bak" in place of the extension.
  ASSERT_TRUE(tree->SAVETOFILE(file, 0, true, true));
  EXPECT_EQ(ReadBytes(file), "<t><a>1</a></t>");
  EXPECT_EQ(ReadBytes(tmp.Path() + "t.~bak"), "old");
  const std::vector<std::string> both = {"t.xml", "t.~bak"};
  // The whole folder is compared, so a temporary file left over from the replacement would show up
  // as a third name.
  EXPECT_EQ(cvntest::NamesIn(tmp.Path()), both);  // no temporary file

  // A new file that cannot be made, or a replacement that fails, leaves the
  // file and its backup alone.
  tree->FOCN("a")->SETVALUE("2");
  // The two failures sit at either end of the replacement: before the new file exists, and after
  // it has been written but not yet put in place. In both cases the backup must still be "old";
  // had it been renewed too early, it would hold the tree with value 1.
  for (const char* step : {"create", "rename"}) {
    platform::FailReplacementsForTests(step);
    EXPECT_FALSE(tree->SAVETOFILE(file, 0, true, false)) << step;
    platform::FailReplacementsForTests("");
    EXPECT_EQ(ReadBytes(file), "<t><a>1</a></t>") << step;
    EXPECT_EQ(ReadBytes(tmp.Path() + "t.~bak"), "old") << step;
    EXPECT_EQ(cvntest::NamesIn(tmp.Path()), both) << step;
  }
}

// A tree that writes something new every time: its check never matches.
class TUnsteadyNode : public TXMLNode {
public:
  // Counts the calls of WRITE and so tells how often the tree was written, whether to a file or
  // for the check.
  int32_t writes = 0;
  // Each call yields other text, first <u>1</u>, then <u>2</u>, so a comparison of the saved file
  // with a second writing cannot succeed.
  bool WRITE(TStream& stream, int32_t) override {
    return stream.WriteString("<u>" + INTTOSTR(++writes) + "</u>");
  }
};

// The first writing puts <u>1</u> in the file, the check produces <u>2</u> and sees a difference,
// and the repeated save leaves <u>3</u>. The repeat must not make a backup again: it would put
// <u>1</u> in place of "old", and the user's last good content would be lost.
TEST_F(XmlFileTest, FailedCheckSavesOnceMoreKeepingTheBackup) {
  const std::string file = tmp.Write("u.xml", "old");
  auto tree = TXMLNode::CREATE<TUnsteadyNode>("u");
  int pumped = 0;
  SETPROCESSMESSAGESHOOK([&] { ++pumped; });
  EXPECT_TRUE(tree->SAVETOFILE(file, 0, true, true));
  EXPECT_EQ(tree->writes, 3);  // save, check, one save without check
  EXPECT_EQ(ReadBytes(file), "<u>3</u>");
  EXPECT_EQ(ReadBytes(tmp.Path() + "u.~bak"), "old");
  EXPECT_GE(pumped, 1);
}

TEST_F(XmlFileTest, PayloadTreesAreSavedWithTheirBytes) {
  // The length 11 is given because the text holds a zero byte; without it the string would end
  // there. From offset 2 the payload takes 7 bytes: 01, 02, "<b>", the zero byte and "z". The dots
  // on both sides would show a wrong offset or length.
  auto bytes = std::make_shared<TMemoryStream>(std::string("..\x01\x02<b>\x00z..", 11));
  const std::string file = tmp.Path() + "p.xml";
  auto tree = TXmlFile::CREATEFROMFILE(file, false);
  tree->ADDNEWNODE("blob")->CREATEBINARY(bytes, 2, 7);
  tree->ADDNEWNODE("after", "1");
  tree->SAVE("\t");  // the text form cannot hold the bytes
  // After the save the payload reads from another stream than the one it was made with. The bytes
  // must be the same 7 as before, so later use of the tree does not notice the change.
  EXPECT_NE(tree->FINDNODE("blob", false)->Binary->SourceStream, bytes);
  EXPECT_EQ(payloadBytes(tree->FINDNODE("blob", false)), std::string("\x01\x02<b>\x00z", 7));

  // The node after the payload matters here: its value is read correctly only if the reader skips
  // exactly the payload's length and does not take "<b>" for markup.
  auto back = TXmlFile::CREATEFROMFILE(file, false);
  ASSERT_FALSE(back->LoadFailed);
  EXPECT_EQ(back->VAL("after"), "1");
  ASSERT_TRUE(back->FINDNODE("blob", false)->HASBINARY());
  EXPECT_EQ(payloadBytes(back->FINDNODE("blob", false)), std::string("\x01\x02<b>\x00z", 7));
}

TEST_F(XmlFileTest, PlainRootRemembersItsFile) {
  const std::string file = tmp.Path() + "plain.xml";
  // A plain node has no FileName field, so the path is kept in an attribute of the root. Unlike
  // TXmlFile with the same false, it leaves a file on disk at once.
  auto root = TXMLNode::CREATEFROMFILE(file, false);
  EXPECT_EQ(root->GETATTRIBUTE("_filename"), file);
  ASSERT_TRUE(FILEEXISTS_W(file));
  root->FOCN("a>b")->SETVALUE("1");
  // Called on a node deep in the tree: the save goes up to the root and writes the whole file, not
  // just this branch.
  EXPECT_TRUE(root->FINDNODE("a>b", false)->PARENTSAVEFILE());
  // The expected text shows no "_filename", so the attribute is held in memory and left out of the
  // file. The root is called "file" here, not "plain".
  EXPECT_EQ(ReadBytes(file), "<file>\n\t<a>\n\t\t<b>1</b>\n\t</a>\n</file>\n");
  EXPECT_EQ(root->GETATTRIBUTE("_filename"), file);

  auto loose = TXMLNode::CREATEFROMSOURCE("<x><y><z>1</z></y></x>");
  // A tree read from a string knows no file at its root, so there is nothing to save to and the
  // answer is false.
  EXPECT_FALSE(loose->FINDNODE("y>z", false)->PARENTSAVEFILE());

  auto tree = TXmlFile::CREATEFROMFILE(tmp.Path() + "deep.xml", false);
  // FOCN makes the missing nodes along the path and gives the last one the value. The save from
  // there finds a TXmlFile at the root and uses its file name.
  TXMLNode* deep = tree->FOCN("a>b>c", "v");
  EXPECT_TRUE(deep->PARENTSAVEFILE());
  EXPECT_NE(ReadBytes(tmp.Path() + "deep.xml").find("<c>v</c>"), std::string::npos);
}

// ------------------------------------------------------------ TXmlDataFile

TEST_F(XmlFileTest, DataFileOptionsAndAutoSave) {
  const std::string file = tmp.Path() + "t.xml";
  auto data = TXmlFile::CREATEFROMFILE<TXmlDataFile>(file, false);
  data->AutoSave = true;
  data->SETOPTIONB("b", true);
  data->SETOPTION("a", "x");
  // No SAVE is called: with AutoSave each option set writes the file. "b" was set first yet stands
  // after "a", so options are kept in order of their names, and true is stored as "1".
  EXPECT_EQ(ReadBytes(file), "<t>\n\t<options>\n\t\t<a>x</a>\n\t\t<b>1</b>\n\t</options>\n</t>\n");
  EXPECT_TRUE(data->GETOPTIONB("b"));
  data->SETOPTION("n", "12ab");
  // The whole text has to be a number. "12ab" gives 0 and not 12.
  EXPECT_EQ(data->GETOPTIONI("n"), 0);
  EXPECT_EQ(data->GETOPTIONDEFI("missing", 7), 7);
  EXPECT_EQ(data->GETOPTIONDEF("missing", "d"), "d");
  data->SETOPTIONI("option_3", 1);
  // The number is turned into an option name: 3 reads "option_3". An option that is not there,
  // such as 4, counts as false.
  EXPECT_TRUE(data->GETOPTIONXB(3));
  EXPECT_FALSE(data->GETOPTIONXB(4));

  data->DATA()->ADDNEWNODE("k", "v");
  EXPECT_NE(ReadBytes(file).find("<k>v</k>"), std::string::npos);
  data->DATA()->DELETENODE("k");
  EXPECT_EQ(ReadBytes(file).find("<k>"), std::string::npos);

  // With the file gone, the next automatic save must write it even though the change under TEMP is
  // not one the file holds. The new text then shows the options and no trace of the temporary
  // branch.
  DELETEFILE_W(file);
  data->TEMP()->ADDNEWNODE("scratch", "1");
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("<options>"), std::string::npos);
  EXPECT_EQ(text.find("temp"), std::string::npos);
  // False asks for the node without making it, so a tree with no history answers null.
  EXPECT_EQ(data->HISTORY(false), nullptr);
}

TEST_F(XmlFileTest, ADocumentTypeWithCommentsInsideReadsBackAfterASave) {
  // A file made elsewhere: a declaration, comments, and a document type whose
  // internal subset holds a comment, quotes and a ">" in an entity.
  const std::string dtd =
      "<!DOCTYPE notes [\n"
      "  <!-- the elements of a note list -->\n"
      "  <!ELEMENT notes (note*)>\n"
      "  <!ATTLIST note kind CDATA \"plain\">\n"
      "  <!ENTITY who 'a > b'>\n"
      "]>";
  // The reader may not end the document type at the first ">": one closes the inner comment,
  // others close the declarations, and one stands inside the quoted 'a > b'. Only the "]>" at the
  // end closes it.
  tmp.Write("foreign.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made elsewhere -->\n" + dtd +
                               "\n<!-- after it -->\n<notes><note kind=\"x\">one</note><note>two</note></notes>\n");
  auto first = TXmlFile::CREATEFROMFILE(tmp.Path() + "foreign.xml", false);
  ASSERT_FALSE(first->LoadFailed);
  first->SAVEAS(tmp.Path() + "again.xml", false);
  const std::string written = ReadBytes(tmp.Path() + "again.xml");
  // The document type is carried through as it was written, line breaks included, rather than put
  // together again from parsed parts.
  EXPECT_NE(written.find(dtd), std::string::npos) << written;
  auto second = TXmlFile::CREATEFROMFILE(tmp.Path() + "again.xml", false);
  ASSERT_FALSE(second->LoadFailed);
  // The same tree: root, children, values, attributes and prolog.
  EXPECT_EQ(second->Name, "notes");
  EXPECT_EQ(second->INDENTEDTEXT2("\t"), first->INDENTEDTEXT2("\t"));
  EXPECT_EQ(second->GETXMLCOMMENT(), first->GETXMLCOMMENT());
  // The pieces before the root are joined with CR LF, while the line breaks within the document
  // type stay plain LF. The XML declaration is not among them.
  EXPECT_EQ(second->GETXMLCOMMENT(), "<!-- made elsewhere -->\r\n" + dtd + "\r\n<!-- after it -->");
  EXPECT_EQ(second->Count(), 2);
  EXPECT_EQ(second->Items(0)->GETATTRIBUTE("kind"), "x");
  // And it stays so from save to save.
  second->SAVEAS(tmp.Path() + "third.xml", false);
  // Comparing the bytes of a second and third save shows that nothing in the prolog is added,
  // doubled or indented further each time.
  EXPECT_EQ(ReadBytes(tmp.Path() + "third.xml"), written);
  // A comment given "-->" in its text cannot end early.
  auto made = TXmlFile::CREATEFROMFILE(tmp.Path() + "made.xml", false);
  made->Name = "m";
  // Prolog comments live in attributes of the root whose names begin with "!comment" and a number.
  // The text "a --> b" would close the comment early and leave " b -->" as stray text before the
  // root.
  made->SETATTRIBUTE("!comment1", "a --> b");
  made->FOCN("x")->SETVALUE("1");
  made->SAVE("\t");
  auto back = TXmlFile::CREATEFROMFILE(tmp.Path() + "made.xml", false);
  EXPECT_FALSE(back->LoadFailed);
  EXPECT_EQ(back->VAL("x"), "1");
  // A blank is put between "--" and ">", so the comment ends where it should and the rest of the
  // file can be read. The text therefore comes back slightly changed.
  EXPECT_EQ(back->GETXMLCOMMENT(), "<!-- a -- > b -->");
}

// Comments whose text begins like a declaration (or a comment) stay
// comments from save to save, and the declarations around them stay
// declarations.
TEST_F(XmlFileTest, ACommentThatLooksLikeADeclarationStaysAComment) {
  // Prolog is what stands before the root, and Lines is what GETXMLCOMMENT must return for it.
  // FirstText is compared with "!comment2", the second piece of the prolog; leave it empty to skip
  // that comparison.
  struct Case {
    std::string Prolog, Lines, FirstText;
  };
  // The three cases are a comment that begins like a document type, one that begins like another
  // comment right before a real document type, and a document type with a commented declaration
  // inside, followed by a commented declaration. Deciding by the text after "<!--" alone would
  // confuse them.
  const Case cases[] = {
      {"<!-- <!DOCTYPE old> -->\n<!-- plain -->\n", "<!-- <!DOCTYPE old> -->\r\n<!-- plain -->", "plain"},
      {"<!--<!-- nested? -->\n<!DOCTYPE root>\n", "<!--<!-- nested? -->\r\n<!DOCTYPE root>", ""},
      {"<!DOCTYPE root [ <!-- <!ENTITY x 'y'> --> ]>\n<!-- <!ELEMENT a ANY> -->\n",
       "<!DOCTYPE root [ <!-- <!ENTITY x 'y'> --> ]>\r\n<!-- <!ELEMENT a ANY> -->", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Prolog);
    tmp.Write("prolog.xml", c.Prolog + "<root><a>1</a></root>\n");
    auto first = TXmlFile::CREATEFROMFILE(tmp.Path() + "prolog.xml", false);
    ASSERT_FALSE(first->LoadFailed);
    EXPECT_EQ(first->GETXMLCOMMENT(), c.Lines);
    // An ordinary comment is kept as its text.
    if (!c.FirstText.empty()) EXPECT_EQ(first->GETATTRIBUTE("!comment2"), c.FirstText);
    first->SAVEAS(tmp.Path() + "again.xml", false);
    // The first saved form is the measure for the next one: a comment taken for a declaration, or
    // the other way round, would change the bytes of the third file.
    const std::string written = ReadBytes(tmp.Path() + "again.xml");
    auto second = TXmlFile::CREATEFROMFILE(tmp.Path() + "again.xml", false);
    ASSERT_FALSE(second->LoadFailed);
    EXPECT_EQ(second->INDENTEDTEXT2("\t"), first->INDENTEDTEXT2("\t"));
    EXPECT_EQ(second->GETXMLCOMMENT(), c.Lines);
    EXPECT_EQ(second->VAL("a"), "1");
    second->SAVEAS(tmp.Path() + "third.xml", false);
    EXPECT_EQ(ReadBytes(tmp.Path() + "third.xml"), written);
  }
}

TEST_F(XmlFileTest, AFailedSaveIsReportedKeptAndSavedAgain) {
  auto owner = std::make_unique<TComponent>();
  const std::string logFile = tmp.Path() + "logs/debug_logs.txt";
  INITDEBUG(owner.get(), logFile, "", nullptr);
  std::vector<TSaveReport> reports;
  SETSAVEREPORTHOOK([&reports](const TSaveReport& r) { reports.push_back(r); });
  const std::string name = tmp.Path() + "kept.xml";
  auto file = TXmlFile::CREATEFROMFILE(name, false);
  // A good save of "0" first, so that every round of the loop has an earlier value in the file to
  // compare with.
  file->FOCN("a")->SETVALUE("0");
  file->SAVE("\t");
  ASSERT_TRUE(file->LastSaveOK());
  // Step is the operation that fails, Error the system's error number, and Trouble the kind that
  // has to be reported for that pair.
  struct Case {
    const char* Step;
    int Error;
    TSaveTrouble Trouble;
  };
  // The kind depends on the step as well as on the error: EACCES while creating the new file means
  // the folder cannot be written, but at the rename the folder has already taken a file, so only
  // the old one could not be replaced. A used-up quota counts as a full disk.
  const Case cases[] = {{"write", ENOSPC, stNoSpace},
                        {"sync", EDQUOT, stNoSpace},
                        {"create", EROFS, stNotWritable},
                        {"create", EACCES, stNotWritable},
                        {"rename", EIO, stOther},
                        // The folder took the new copy: it can be written.
                        {"rename", EPERM, stNotReplaced},
                        {"rename", EACCES, stNotReplaced}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Step) + " " + std::to_string(c.Error));
    reports.clear();
    // Round n writes the value n, so the file holds n - 1 until the save succeeds: in the first
    // round the tree says "1" and the disk "0".
    const std::string value = std::to_string(++n);
    platform::FailReplacementsForTests(c.Step, c.Error);
    file->FOCN("a")->SETVALUE(value);
    file->SAVE("\t");
    file->SAVE("\t");  // the same trouble again: reported once
    EXPECT_FALSE(file->LastSaveOK());
    EXPECT_TRUE(file->Unsaved());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].File, name);
    EXPECT_EQ(reports[0].Trouble, c.Trouble);
    EXPECT_EQ(reports[0].Reason, platform::FileErrorText(c.Error));
    // The list holds the live tree itself, not a copy, so its pointer is compared.
    EXPECT_EQ(UNSAVEDFILES(), std::vector<TXmlFile*>{file.get()});
    // Tries each unsaved tree again and returns how many are still unsaved: 1 while the failure
    // lasts, 0 once it is lifted.
    EXPECT_EQ(SAVEUNSAVEDFILES(), 1);
    // The file keeps what it had; the change waits in the tree.
    EXPECT_EQ(TXmlFile::CREATEFROMFILE(name, false)->VAL("a"), std::to_string(n - 1));
    platform::FailReplacementsForTests("");
    EXPECT_EQ(SAVEUNSAVEDFILES(), 0);
    EXPECT_FALSE(file->Unsaved());
    EXPECT_TRUE(UNSAVEDFILES().empty());
    EXPECT_EQ(TXmlFile::CREATEFROMFILE(name, false)->VAL("a"), value);
    // Four failed tries or checks add no further report; the second one comes when the save
    // succeeds at last and carries stNone, so a listener can take its warning back.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].Trouble, stNone);
  }
  const std::string log = ReadBytes(logFile);
  EXPECT_NE(log.find("ERROR: Could not save " + name + ": " + platform::FileErrorText(ENOSPC)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Saved " + name + " again"), std::string::npos);

  // A real full disk (a file-size limit) and a real folder that may not be
  // written (a child without the rights that let root write anyway).
  reports.clear();
  // The value alone has 200 characters and the limit is 64 bytes, so the new copy cannot be
  // written whole whatever else the file holds.
  cvntest::WithFileSizeLimit(64, [&] {
    file->FOCN("b")->SETVALUE(std::string(200, 'x'));
    file->SAVE("\t");
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Trouble, stNoSpace);
  EXPECT_EQ(SAVEUNSAVEDFILES(), 0);
  // The count of 3 is made up of the full disk, the success of the retry just above and the new
  // refusal in the child. The child returns its verdict as a number, 1 for true.
  EXPECT_EQ(cvntest::InChildWithoutWriteAccess(tmp.Path(), [&] {
              file->FOCN("c")->SETVALUE("1");
              file->SAVE("\t");
              return file->Unsaved() && reports.size() == 3 && reports.back().Trouble == stNotWritable;
            }),
            1);

  // Freed with changes still unsaved: one more try, then the keeper has
  // them.
  platform::FailReplacementsForTests("write", ENOSPC);
  file->FOCN("d")->SETVALUE("1");
  file->SAVE("\t");
  // The release tries once more and fails, since the simulated full disk is still on, and then
  // hands the changes over.
  file.reset();
  // A freed tree may not stay in the list of live ones, where its pointer would dangle. Its file
  // name is found among the kept files instead.
  EXPECT_TRUE(UNSAVEDFILES().empty());
  EXPECT_EQ(KEPTFILES(), std::vector<std::string>{name});
  EXPECT_NE(ReadBytes(logFile).find("Not saved yet, the changes are kept and saved as soon as it "
                                    "can: " + name),
            std::string::npos);
  platform::FailReplacementsForTests("");
  // Like SAVEUNSAVEDFILES it returns what is still waiting, here nothing.
  EXPECT_EQ(SAVEKEPTFILES(), 0);
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(name, false)->VAL("d"), "1");
  auto other = TXmlFile::CREATEFROMFILE(tmp.Path() + "other.xml", false);
  other->FOCN("e")->SETVALUE("1");
  other->SAVE("\t");
  platform::FailReplacementsForTests("");
  other.reset();  // the last chance succeeds
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(tmp.Path() + "other.xml", false)->VAL("e"), "1");
  // A copy saved elsewhere that fails is logged, and the tree is not unsaved.
  auto copy = TXmlFile::CREATEFROMFILE(tmp.Path() + "copy.xml", false);
  copy->FOCN("f")->SETVALUE("1");
  platform::FailReplacementsForTests("write", ENOSPC);
  copy->SAVEAS(tmp.Path() + "elsewhere.xml", false);
  platform::FailReplacementsForTests("");
  EXPECT_FALSE(copy->Unsaved());
  EXPECT_NE(ReadBytes(logFile).find("Could not save a copy as " + tmp.Path() + "elsewhere.xml"),
            std::string::npos);
  // The hook refers to the local vector, so it is taken away before the vector goes.
  SETSAVEREPORTHOOK(nullptr);
  owner.reset();
}

// ------------------------------------------------------------ edits and saves

// The files written from now on, one entry per write, and a copy of what a
// tree holds.
class SaveCountTest : public XmlFileTest {
protected:
  // Starts recording the files that are replaced; the writes are counted from this list and not
  // from file times, which could be equal for two quick saves.
  void SetUp() override { platform::RecordReplacementsForTests(true); }
  // Recording is ended first, then the common clean-up removes hooks and failures.
  void TearDown() override {
    platform::RecordReplacementsForTests(false);
    XmlFileTest::TearDown();
  }
  // Counts entries equal to the full path, so writes to other files in the folder do not matter.
  static size_t Writes(const std::string& file) {
    const std::vector<std::string> all = platform::ReplacementsForTests();
    return size_t(std::count(all.begin(), all.end(), file));
  }
  // Turning the recording on again begins with an empty list. Tests use it to leave out the writes
  // of their own preparation.
  static void Forget() { platform::RecordReplacementsForTests(true); }
};

TEST_F(SaveCountTest, AnUnchangedTreeWritesNothing) {
  const std::string name = tmp.Path() + "same.xml";
  auto file = TXmlFile::CREATEFROMFILE(name, false);
  EXPECT_TRUE(file->Changed()) << "a file that does not exist yet";
  file->SAVE("\t");
  // The first save writes although no node was touched, because there was no file to match.
  EXPECT_EQ(Writes(name), 1u);
  EXPECT_TRUE(file->LastSaveWrote());
  file->SAVE("\t");
  file->SAVESOON(0);
  file->SAVEIFNEEDED(true);
  // A plain save, a save requested with no delay and a forced pending one all leave the file alone
  // when the tree already matches it.
  EXPECT_EQ(Writes(name), 1u);
  EXPECT_TRUE(file->LastSaveOK());
  // Nothing written is still a success: LastSaveOK stays true, and only LastSaveWrote tells the
  // two apart.
  EXPECT_FALSE(file->LastSaveWrote());
  // Loaded, it matches its file.
  file->FOCN("a")->SETVALUE("1");
  file->SAVE("\t");
  EXPECT_EQ(Writes(name), 2u);
  auto again = TXmlFile::CREATEFROMFILE(name, false);
  EXPECT_FALSE(again->Changed());
  again->SAVE("\t");
  EXPECT_EQ(Writes(name), 2u);
  // A file that went is written again; a copy elsewhere is always written.
  platform::RemoveFile(name);
  again->SAVE("\t");
  EXPECT_EQ(Writes(name), 3u);
  again->SAVEAS(tmp.Path() + "copy.xml", false);
  again->SAVEAS(tmp.Path() + "copy.xml", false);
  EXPECT_EQ(Writes(tmp.Path() + "copy.xml"), 2u);
  // A tree that takes another file's content under its own name is changed.
  again->LOAD(tmp.Path() + "copy.xml", false);
  // Changed is judged against the file the tree now names. The content equals copy.xml, but that
  // says nothing about same.xml, so a save must not be skipped.
  again->FileName = name;
  EXPECT_TRUE(again->Changed());
  // An automatic save on every change writes once per option set that
  // changes it (its new node and its value are one change).
  auto data = TXmlFile::CREATEFROMFILE<TXmlDataFile>(tmp.Path() + "data.xml", true);
  data->AutoSave = true;
  // Creating the data file with true has written it already; that write is not to be counted.
  Forget();
  data->SETOPTION("x", "1");
  data->SETOPTION("x", "1");
  data->SETOPTIONI("y", 2);
  data->SETOPTIONB("z", true);
  data->TEMP()->FOCN("busy")->SETIVALUE(3);
  data->SAVE("\t");
  // The three writes are for "x", "y" and "z". Setting "x" to "1" again, the count under TEMP and
  // the final SAVE change nothing the file holds.
  EXPECT_EQ(Writes(tmp.Path() + "data.xml"), 3u);
  EXPECT_EQ(TXmlFile::CREATEFROMFILE<TXmlDataFile>(tmp.Path() + "data.xml", false)->GETOPTIONI("y"), 2);
}

TEST_F(SaveCountTest, EveryEditOfATreeReachesItsFile) {
  const std::string base =
      "<t a=\"1\"><options><x>1</x><y>2</y></options>"
      "<list><b k=\"2\"/><a k=\"1\"/><c k=\"3\"/></list><leaf>v</leaf></t>";
  const std::string name = tmp.Write("edits.xml", base);
  tmp.Write("other.xml", "<t><options><z>3</z></options></t>");
  // Another tree, made again for every edit.
  std::unique_ptr<TXMLNode> other;
  // Looks a node up by its path, with the levels split at ">". The edits use the result at once,
  // so the path must exist in the base text.
  auto node = [](TXmlFile& f, const std::string& path) { return f.FINDNODE(path, false); };
  using Edit = std::function<void(TXmlFile&)>;
  // Each entry changes the tree through another method, and each of those methods has to mark the
  // tree as changed. The list in the base text stands in the order b, a, c with keys 2, 1, 3, so
  // that every sort, move and reversal really alters it. A new editing method needs an entry here.
  const std::vector<std::pair<std::string, Edit>> edits = {
      {"a value", [&](TXmlFile& f) { node(f, "options > x")->SETVALUE("9"); }},
      {"a number", [&](TXmlFile& f) { node(f, "options > x")->SETIVALUE(7); }},
      {"a count", [&](TXmlFile& f) { f.INCREMENT("options > y", 1); }},
      {"a switch off", [&](TXmlFile& f) { node(f, "options")->TOGGLE("x", true, -1); }},
      {"a wide text", [&](TXmlFile& f) { node(f, "leaf")->SETUNICODE(u"\u00e9"); }},
      {"a new child", [&](TXmlFile& f) { f.FOCN("options > w"); }},
      {"a child inserted", [&](TXmlFile& f) { f.ADDNEWNODE("first", "", 0); }},
      {"a child freed", [&](TXmlFile& f) { f.DELETENODE("leaf"); }},
      {"a node freed by itself", [&](TXmlFile& f) { node(f, "list > a")->DELETENODE(); }},
      {"a node added", [&](TXmlFile& f) { f.ADDNODE(TXMLNode::CREATE("added")); }},
      {"a node taken from another tree",
       [&](TXmlFile& f) { f.STEALNODE(other->FINDNODE("q", false)); }},
      {"a node taken by another tree",
       [&](TXmlFile& f) { other->STEALNODE(node(f, "leaf")); }},
      {"a child moved", [&](TXmlFile& f) { node(f, "list")->MOVE(0, 2); }},
      {"a node moved up", [&](TXmlFile& f) { node(f, "list > a")->MOVEUP(); }},
      {"children sorted", [&](TXmlFile& f) { node(f, "list")->SORTBYNAME(false, false, false); }},
      {"children sorted below",
       [&](TXmlFile& f) { f.SORTBYNAME(false, true, false); }},
      {"children reversed", [&](TXmlFile& f) { node(f, "list")->REVERSEORDER(); }},
      {"children sorted by tag",
       [&](TXmlFile& f) {
         // "b" stands first, and its higher tag moves it behind the other two; with equal tags the
         // sort would change nothing.
         node(f, "list > b")->Tag = 3;  // not written: no edit of its own
         node(f, "list")->SORTBYTAG();
       }},
      {"children sorted by a field", [&](TXmlFile& f) { node(f, "list")->SORTBYFIELD("@k"); }},
      {"children sorted by their keys",
       [&](TXmlFile& f) {
         // The sort goes by STemp, which is empty after loading. Filled with the names it turns b,
         // a, c into a, b, c.
         for (TXMLNode* n : node(f, "list")->Children()) n->STemp = n->Name;
         node(f, "list")->SORTBYSTEMP(false, false);
       }},
      {"children taken over",
       [&](TXmlFile& f) {
         // LISTCLEAR lets the children go without freeing them. The pointers are copied
         // beforehand, and whoever took the children has to delete them.
         const std::vector<TXMLNode*> taken = node(f, "list")->Children();
         node(f, "list")->LISTCLEAR();
         for (TXMLNode* n : taken) delete n;
       }},
      {"children cleared", [&](TXmlFile& f) { node(f, "list")->CLEARDATA(false); }},
      {"an attribute", [&](TXmlFile& f) { f.SETATTRIBUTE("b", "2"); }},
      {"an attribute number", [&](TXmlFile& f) { f.INCREMENTATTRIBUTE("a", 1); }},
      {"an attribute removed", [&](TXmlFile& f) { f.DELETEATTRIBUTE("a"); }},
      {"attributes cleared", [&](TXmlFile& f) { f.CLEARATTRIBUTES(); }},
      {"attributes from a comma text", [&](TXmlFile& f) { f.SETATTRIBUTESCS("c=3"); }},
      {"attributes copied", [&](TXmlFile& f) { f.COPYATTRIBUTES(other.get(), true); }},
      {"attributes added", [&](TXmlFile& f) { f.COPYATTRIBUTES(other.get(), false); }},
      {"a time stamp", [&](TXmlFile& f) { node(f, "leaf")->SETTIMESTAMP("20200101000000"); }},
      {"a comment", [&](TXmlFile& f) { f.ADDXMLCOMMENT("<!-- a note -->"); }},
      {"a header", [&](TXmlFile& f) { f.SETXMLHEADER("<?xml version=\"1.0\"?>"); }},
      {"sent to the trash", [&](TXmlFile& f) { node(f, "leaf")->SENDTOTRASH(false); }},
      {"an obscured value", [&](TXmlFile& f) { node(f, "leaf")->SETVALUEOB("v"); }},
      {"a copy of another node", [&](TXmlFile& f) { node(f, "options")->COPYFROM(other.get()); }},
      {"markup read into a node",
       [&](TXmlFile& f) { node(f, "options")->SETSOURCE("<options><q>1</q></options>"); }},
      {"a node read from a file", [&](TXmlFile& f) { node(f, "list")->LOADFROMFILEW(tmp.Path() + "other.xml"); }},
      {"a payload",
       [&](TXmlFile& f) {
         node(f, "leaf")->CREATEBINARY(std::make_shared<TMemoryStream>(std::string("abc")), 0, 3);
       }},
      {"a renamed node, marked",
       [&](TXmlFile& f) {
         // Name is a plain field, so assigning to it leaves no mark; MARKEDITED does that by hand.
         // The second lookup must already use the new name.
         node(f, "leaf")->Name = "renamed";
         node(f, "renamed")->MARKEDITED();
       }},
      {"the whole tree cleared", [&](TXmlFile& f) { f.CLEARDATA(false); }},
  };
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    // The previous round saved its edit to the same file, so the base text is put back before each
    // one.
    tmp.Write("edits.xml", base);
    // Made anew because some edits take nodes out of it or add to it. Its attribute b="2" differs
    // from the a="1" of the base, so copying attributes shows either way.
    other = TXMLNode::CREATEFROMSOURCE("<o b=\"2\"><q>9</q><r>8</r></o>");
    auto file = TXmlFile::CREATEFROMFILE(name, false);
    // Without this the check after the edit would prove nothing, as the tree might count as
    // changed from the start.
    ASSERT_FALSE(file->Changed());
    edit(*file);
    EXPECT_TRUE(file->Changed());
    Forget();
    file->SAVE("\t");
    EXPECT_EQ(Writes(name), 1u);
    // The file holds the edit: read back, it writes what the tree writes.
    auto back = TXmlFile::CREATEFROMFILE(name, false);
    // The bytes both trees would write are compared, which covers order, attributes, prolog and
    // payload in one go.
    EXPECT_EQ(back->FILEBYTES("\t"), file->FILEBYTES("\t"));
    // Guards the table itself: an edit that happened to leave the text as it was would otherwise
    // pass unnoticed.
    EXPECT_NE(ReadBytes(name), base);
    file->SAVE("\t");
    EXPECT_EQ(Writes(name), 1u) << "saved again without a change";
  }
  // Names the files where a save found new content though no edit had marked the tree. An entry
  // here means that one of the methods above forgot its mark.
  EXPECT_TRUE(XMLUNMARKEDEDITS().empty());
}

TEST_F(SaveCountTest, WhatTheFileDoesNotHoldIsNoEdit) {
  const std::string base = "<t a=\"1\"><options><x>1</x><y>2</y></options><leaf>v</leaf></t>";
  const std::string name = tmp.Write("same.xml", base);
  auto node = [](TXmlFile& f, const std::string& path) { return f.FINDNODE(path, false); };
  using Change = std::function<void(TXmlFile&)>;
  // The counterpart to the edits above: calls that set what is already there, nodes whose names
  // begin with "~", which are not written, and fields kept in memory only. Marking the tree for
  // one of these would cost a needless write.
  const std::vector<std::pair<std::string, Change>> changes = {
      {"the same value", [&](TXmlFile& f) { node(f, "options > x")->SETVALUE("1"); }},
      {"the same attribute", [&](TXmlFile& f) { f.SETATTRIBUTE("a", "1"); }},
      {"no attribute removed", [&](TXmlFile& f) { f.DELETEATTRIBUTE("b"); }},
      {"a sorted list sorted", [&](TXmlFile& f) { node(f, "options")->SORTBYNAME(false, false, false); }},
      {"a child moved to its place", [&](TXmlFile& f) { node(f, "options")->MOVE(1, 1); }},
      {"a transient child", [&](TXmlFile& f) { f.FOCN("~temp > z")->SETVALUE("2"); }},
      {"a transient count", [&](TXmlFile& f) { f.FOCN("~busy")->SETIVALUE(3); }},
      {"a transient child freed",
       [&](TXmlFile& f) {
         f.FOCN("~temp");
         f.DELETENODE("~temp");
       }},
      {"fields no file holds",
       [&](TXmlFile& f) {
         node(f, "leaf")->Tag = 5;
         node(f, "leaf")->STemp = "x";
         node(f, "leaf")->Obj = &f;
       }},
      {"values read", [&](TXmlFile& f) { (void)f.VAL("options > x"); (void)f.FINDNODE("none", false); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // The base text is not written again for each round as it is in the test before, because no
    // change here may reach the file.
    auto file = TXmlFile::CREATEFROMFILE(name, false);
    change(*file);
    EXPECT_FALSE(file->Changed());
    Forget();
    file->SAVE("\t");
    EXPECT_EQ(Writes(name), 0u);
    EXPECT_EQ(ReadBytes(name), base);
  }
  EXPECT_TRUE(XMLUNMARKEDEDITS().empty());
  // A change past the mark (a field written directly) is caught by the
  // tests' check, and the file is written all the same.
  auto file = TXmlFile::CREATEFROMFILE(name, false);
  // Writing the field goes round SETVALUE, so the tree carries no mark. The save still compares
  // the content and writes it, and the name turns up in the list of unmarked edits.
  node(*file, "leaf")->Value = "w";
  file->SAVE("\t");
  EXPECT_EQ(Writes(name), 1u);
  EXPECT_EQ(XMLUNMARKEDEDITS(true), std::vector<std::string>{name});
}

TEST_F(XmlFileTest, AFreedTreesChangesAreKeptUntilTheyReachTheFile) {
  std::vector<TSaveReport> reports;
  SETSAVEREPORTHOOK([&reports](const TSaveReport& r) { reports.push_back(r); });
  const std::string name = tmp.Write("kept.xml", "<t><a>0</a></t>");
  platform::FailReplacementsForTests("write", ENOSPC);
  auto file = TXmlFile::CREATEFROMFILE(name, false);
  file->FOCN("a")->SETVALUE("1");
  file->SAVE("\t");
  file.reset();
  EXPECT_TRUE(UNSAVEDFILES().empty());
  EXPECT_EQ(KEPTFILES(), std::vector<std::string>{name});
  // This list is meant for telling the user: it names kept files as well as live unsaved trees,
  // while UNSAVEDFILES covers the live ones only.
  EXPECT_EQ(UNSAVEDFILENAMES(), std::vector<std::string>{name});
  // The failure is still on, so the retry leaves one file waiting.
  EXPECT_EQ(SAVEKEPTFILES(), 1);
  ASSERT_EQ(reports.size(), 1u) << "the same trouble is reported once";
  EXPECT_EQ(reports[0].Trouble, stNoSpace);

  // A tree that loads the file starts from the kept changes; they stay
  // kept while it goes without saving.
  auto probe = TXmlFile::CREATEFROMFILE(name, false);
  EXPECT_EQ(probe->VAL("a"), "1");
  EXPECT_TRUE(probe->Changed());
  // The scratch node is an edit without a save. It goes with the tree and must not get into the
  // kept changes, which the reopened tree confirms.
  probe->FOCN("scratch")->SETVALUE("x");
  probe.reset();
  EXPECT_EQ(KEPTFILES(), std::vector<std::string>{name});
  auto reopened = TXmlFile::CREATEFROMFILE(name, false);
  EXPECT_EQ(reopened->VAL("a"), "1");
  EXPECT_EQ(reopened->VAL("scratch"), "");
  reopened->FOCN("b")->SETVALUE("2");
  reopened->SAVE("\t");
  // The kept "a" and the new "b" now wait together in the live tree; when it goes they replace the
  // older kept version.
  EXPECT_TRUE(reopened->Unsaved());
  reopened.reset();  // still full: kept again, with the newer change
  EXPECT_EQ(KEPTFILES(), std::vector<std::string>{name});
  // A tree freed on another thread (the synchronisation's copies) leaves
  // its changes with the same keeper.
  const std::string other = tmp.Write("worker.xml", "<t/>");
  // The tree is freed at the end of the lambda, on the worker thread. The join makes sure that its
  // changes have arrived before the list is looked at.
  std::thread([&other] {
    auto copy = TXmlFile::CREATEFROMFILE(other, false);
    copy->FOCN("c")->SETVALUE("3");
    copy->SAVE("\t");
  }).join();
  EXPECT_EQ(KEPTFILES(), (std::vector<std::string>{name, other}));
  // The disk has held the first text all along; the values read above came from the keeper.
  EXPECT_EQ(ReadBytes(name), "<t><a>0</a></t>");
  platform::FailReplacementsForTests("");
  // Both kept files are written, so none is left to count.
  EXPECT_EQ(SAVEKEPTFILES(), 0);
  EXPECT_TRUE(UNSAVEDFILENAMES().empty());
  auto saved = TXmlFile::CREATEFROMFILE(name, false);
  EXPECT_EQ(saved->VAL("a"), "1");
  EXPECT_EQ(saved->VAL("b"), "2");
  // Read from the disk with nothing kept any more, the tree matches its file, unlike the ones
  // loaded while changes were waiting.
  EXPECT_FALSE(saved->Changed());
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(other, false)->VAL("c"), "3");
  EXPECT_EQ(reports.back().Trouble, stNone);

  // A tree that took up kept changes and saves them ends their keeping.
  platform::FailReplacementsForTests("write", ENOSPC);
  auto again = TXmlFile::CREATEFROMFILE(name, false);
  again->FOCN("e")->SETVALUE("5");
  again->SAVE("\t");
  again.reset();
  auto last = TXmlFile::CREATEFROMFILE(name, false);
  EXPECT_EQ(last->VAL("e"), "5");
  platform::FailReplacementsForTests("");
  // This tree made no edit of its own. It counts as changed because it started from kept content,
  // so the save writes, and the keeper can let its copy go.
  last->SAVE("\t");
  EXPECT_TRUE(KEPTFILES().empty());
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(name, false)->VAL("e"), "5");
  last.reset();

  // The kept changes of an erased folder are forgotten.
  platform::FailReplacementsForTests("write", ENOSPC);
  auto gone = TXmlFile::CREATEFROMFILE(tmp.Path() + "user/x.xml", false);
  gone->FOCN("d")->SETVALUE("4");
  gone->SAVE("\t");
  gone.reset();
  // Takes the folder and returns how many kept files below it were dropped. Without this the
  // changes would go on waiting for a folder that is gone.
  EXPECT_EQ(FORGETKEPTFILES(tmp.Path() + "user"), 1);
  EXPECT_TRUE(KEPTFILES().empty());
  SETSAVEREPORTHOOK(nullptr);
}

TEST_F(XmlFileTest, UnreadableFileIsNeverOverwritten) {
  auto owner = std::make_unique<TComponent>();
  const std::string logFile = tmp.Path() + "logs/debug_logs.txt";
  INITDEBUG(owner.get(), logFile, "", nullptr);
  // Cut off in the middle of a value, with three elements open. Saving over it would destroy what
  // could still be rescued by hand.
  const std::string broken = "<t><options><a>x";
  const std::string file = tmp.Write("t.xml", broken);
  auto data = TXmlFile::CREATEFROMFILE<TXmlDataFile>(tmp.Path() + "new.xml", false);
  // The tree takes over the file name even though the reading fails, so every later save would be
  // aimed at the broken file.
  EXPECT_FALSE(data->LOAD(file, false));
  EXPECT_TRUE(data->LoadFailed);
  data->AutoSave = true;
  // From here each way to save is tried: the automatic one, the requested one, the forced one and,
  // further down, the release of the tree.
  data->SETOPTION("a", "y");
  data->SAVESOON(0);
  data->SAVEIFNEEDED(true);
  EXPECT_EQ(ReadBytes(file), broken);
  // Only the unreadable file is protected. Under another name the tree can be saved, and the
  // change is not lost.
  data->SAVEAS(tmp.Path() + "other.xml", false);
  EXPECT_NE(ReadBytes(tmp.Path() + "other.xml").find("<a>y</a>"), std::string::npos);
  data.reset();
  EXPECT_EQ(ReadBytes(file), broken);
  const std::string log = ReadBytes(logFile);
  owner.reset();
  EXPECT_NE(log.find("ERROR: XML read error in " + file), std::string::npos);
  const size_t once = log.find("Not saved, the file could not be read: " + file);
  ASSERT_NE(once, std::string::npos);
  // Several saves were refused, but the log says so once; an automatic save at every change would
  // otherwise fill it.
  EXPECT_EQ(log.find("Not saved", once + 1), std::string::npos);

  // A file of blanks only is empty, not broken; a good read clears the state.
  const std::string blank = tmp.Write("blank.xml", " \r\n\t\n");
  auto again = TXmlFile::CREATEFROMFILE<TXmlDataFile>(file, false);
  ASSERT_TRUE(again->LoadFailed);
  EXPECT_TRUE(again->LOAD(blank, false));
  EXPECT_FALSE(again->LoadFailed);
  tmp.Write("t.xml", "<t><a>1</a></t>");
  // The same path as the broken file, now with good content. A successful load lifts the refusal,
  // and the save below reaches the file.
  EXPECT_TRUE(again->LOAD(file, false));
  again->SETOPTION("z", "1");
  again->SAVE("\t");
  EXPECT_NE(ReadBytes(file).find("<z>1</z>"), std::string::npos);
}

// A tree that asks for it counts a save refused for its unreadable file as
// a failed one while it holds changes: listed with the unsaved files (the
// end names them), never handed to the keeper, the file left as it is.
TEST_F(XmlFileTest, ARefusedSaveOfChangesIsListedWhenAsked) {
  const std::string broken = "<t><translations><s>x";
  const std::string file = tmp.Write("t.sync", broken);
  auto tree = TXmlFile::CREATEFROMFILE<TXmlFile>(file, false);
  ASSERT_TRUE(tree->LoadFailed);
  tree->ListRefusedSave = true;
  tree->SAVE("\t");
  // A refused save without changes loses nothing, so there is nothing to warn about.
  EXPECT_TRUE(UNSAVEDFILENAMES().empty()) << "listed without a change";
  tree->FOCN("translations")->FOCN("s")->SETVALUE("y");
  tree->SAVE("\t");
  EXPECT_TRUE(tree->Unsaved());
  EXPECT_EQ(UNSAVEDFILENAMES(), std::vector<std::string>{file});
  // The retry is refused as well, since the file is still unreadable, and the tree goes on being
  // counted.
  EXPECT_EQ(SAVEUNSAVEDFILES(), 1);
  // Unlike a tree whose write failed, this one leaves nothing with the keeper: kept changes would
  // later be written over the broken file.
  tree.reset();
  EXPECT_TRUE(UNSAVEDFILENAMES().empty());
  EXPECT_TRUE(KEPTFILES().empty());
  EXPECT_EQ(ReadBytes(file), broken);

  // Read whole once more, the next save writes and the list forgets it.
  auto again = TXmlFile::CREATEFROMFILE<TXmlFile>(file, false);
  again->ListRefusedSave = true;
  again->FOCN("a")->SETVALUE("1");
  again->SAVE("\t");
  ASSERT_EQ(UNSAVEDFILENAMES().size(), 1u);
  tmp.Write("t.sync", "<t><a>0</a></t>");
  // The load replaces the earlier unsaved value "1" by the file's content, so the next change
  // starts from what was read.
  ASSERT_TRUE(again->LOAD(file, false));
  again->FOCN("a")->SETVALUE("2");
  again->SAVE("\t");
  EXPECT_FALSE(again->Unsaved());
  EXPECT_TRUE(UNSAVEDFILENAMES().empty());
  EXPECT_NE(ReadBytes(file).find("<a>2</a>"), std::string::npos);
}

TEST_F(XmlFileTest, FileListWithHashes) {
  // Written before a.txt although it is listed after it, so the order of the list does not come
  // from the order of creation. The file in the subfolder must not be counted.
  tmp.Write("b.txt", "x");
  const std::string a = tmp.Write("a.txt", "abc");
  tmp.Write("sub/c.txt", "c");
  int pumped = 0;
  SETPROCESSMESSAGESHOOK([&] { ++pumped; });
  auto list = GETFILELISTXML(DIRNOSLASH(tmp.Path()), "", "*.txt", 0, 0x4 | 0x40000 | 0x80000);
  ASSERT_EQ(list->Count(), 2);
  // Messages are processed once per listed file, so a window can stay responsive while many files
  // are hashed.
  EXPECT_EQ(pumped, 2);
  EXPECT_EQ(list->Name, "files");
  EXPECT_EQ(list->PATHW(0), UTF8TOWIDE(a));
  // The SHA-1 digest of the three bytes "abc", in lower-case hexadecimal.
  EXPECT_EQ(list->GETNODE(0)->GETATTRIBUTE("sha1"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(list->GETNODE(1)->GETATTRIBUTE("sha1").size(), 40u);
  // An index past the end gives an empty path instead of an error.
  EXPECT_EQ(list->PATHW(5), u"");

  // This call finds the one subfolder and no files. The root is then called "dirs", and a folder
  // carries no hash.
  auto dirs = GETFILELISTXML(tmp.Path(), "", "", 0, 0x1 | 0x4 | 0x40000);
  ASSERT_EQ(dirs->Count(), 1);
  EXPECT_EQ(dirs->Name, "dirs");
  EXPECT_FALSE(dirs->GETNODE(0)->HASATTRIBUTE("sha1"));
}

// ------------------------------------------------------------ window placement

class PlacementTest : public XmlFileTest {
protected:
  // One primary screen, 1080 high, with 25 pixels taken at the top, which leaves a work area 1055
  // high. Only the width varies; that is enough to give each one a signature of its own.
  static TMonitor monitor(int32_t width) {
    TMonitor m;
    m.MonitorNum = 0;
    m.Primary = true;
    m.BoundsRect = {0, 0, width, 1080};
    m.WorkareaRect = {0, 25, width, 1080};
    return m;
  }
  // Fixed screens make the expected numbers independent of the computer; the inherited clean-up
  // takes them away again.
  void SetUp() override { platform::SetFakeMonitors({monitor(1920)}); }
};

TEST_F(PlacementTest, MaximisedSaveKeepsTheNormalBounds) {
  auto node = TXMLNode::CREATE("mainform");
  TForm form;
  form.SetBounds(100, 120, 800, 600);
  ASSERT_TRUE(node->FORMPOSSAVE(&form, false));
  EXPECT_EQ(node->GETATTRIBUTE("lx"), "100");
  EXPECT_EQ(node->GETATTRIBUTE("hy"), "600");
  EXPECT_EQ(node->GETATTRIBUTE("mx"), "0");
  EXPECT_EQ(node->GETATTRIBUTE("sig"), MONITORSSIGNATURE());
  // Year, month, day, hour, minute and second without separators make 14 digits.
  EXPECT_EQ(node->GETTIMESTAMP().size(), 14u);

  form.SetWindowState(wsMaximized);
  node->FORMPOSSAVE(&form, false);
  // The maximised geometry goes to its own attributes beginning with "mx_". "lx" and its
  // companions keep the normal place, so the window can return to it after being restored.
  EXPECT_EQ(node->GETATTRIBUTE("mx"), "1");
  EXPECT_EQ(node->GETATTRIBUTE("mx_wx"), INTTOSTR(form.Width()));
  EXPECT_EQ(node->GETATTRIBUTE("lx"), "100");

  TForm other;
  // The result tells how the window was placed: 2 for maximised, 1 for a stored normal place.
  EXPECT_EQ(node->FORMPOSLOAD(&other, false, 90), 2);
  EXPECT_EQ(other.WindowState(), wsMaximized);

  // Older layouts kept the values as children; they are read and dropped.
  auto old = TXMLNode::CREATEFROMSOURCE("<f><lx>30</lx><ty>40</ty><wx>500</wx><hy>400</hy></f>");
  TForm third;
  EXPECT_EQ(old->FORMPOSLOAD(&third, false, 90), 1);
  EXPECT_EQ(third.Left(), 30);
  EXPECT_EQ(third.Width(), 500);
  old->FORMPOSSAVE(&third, false);
  // The save writes attributes and removes the four old children, so the two forms cannot
  // contradict each other later.
  EXPECT_EQ(old->Count(), 1);  // only "history"
}

// A window only ever saved maximised comes back at its maximised geometry
// as well, so it has that size where nothing maximises it.
TEST_F(PlacementTest, AWindowSavedMaximisedOnlyGetsItsMaximisedSize) {
  auto node = TXMLNode::CREATEFROMSOURCE(
      "<f mx=\"1\" mx_lx=\"0\" mx_ty=\"0\" mx_wx=\"1280\" mx_hy=\"800\"/>");
  TForm form;
  EXPECT_EQ(node->FORMPOSLOAD(&form, false, 90), 2);
  EXPECT_EQ(form.WindowState(), wsMaximized);
  // There are no normal values in the node, so the size can only have come from mx_wx and mx_hy.
  EXPECT_EQ(form.Width(), 1280);
  EXPECT_EQ(form.Height(), 800);
}

TEST_F(PlacementTest, HistoryKeepsOneEntryPerConfiguration) {
  auto node = TXMLNode::CREATE("mainform");
  TForm form;
  form.SetBounds(100, 100, 800, 600);
  // Three widths are three screen configurations, each of which gets an entry.
  for (int32_t width : {1920, 2000, 2100}) {
    platform::SetFakeMonitors({monitor(width)});
    node->FORMPOSSAVE(&form, false);
  }
  TXMLNode* history = node->FINDNODE("history", false);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Count(), 3);
  platform::SetFakeMonitors({monitor(1920)});
  form.SetBounds(200, 100, 800, 600);
  node->FORMPOSSAVE(&form, false);
  // Back at 1920 the entry of that signature is renewed, not joined by a second one, so the count
  // stays 3.
  EXPECT_EQ(history->Count(), 3);
  int32_t matching = 0;
  for (TXMLNode* entry : history->Children())
    if (entry->GETATTRIBUTE("sig") == MONITORSSIGNATURE()) {
      ++matching;
      EXPECT_EQ(entry->GETATTRIBUTE("lx"), "200");
    }
  EXPECT_EQ(matching, 1);

  // Another configuration's entry decides when the signature differs.
  platform::SetFakeMonitors({monitor(2000)});
  // The node itself was last saved for 1920 with a left edge of 200. The screens now match the
  // history entry for 2000, so its 100 is used.
  TForm other;
  EXPECT_EQ(node->FORMPOSLOAD(&other, false, 90), 1);
  EXPECT_EQ(other.Left(), 100);

  // Together with the three before, 43 configurations have been saved. The history is held at 31
  // entries, which keeps the file from growing with every new set of screens.
  for (int32_t i = 0; i < 40; ++i) {
    platform::SetFakeMonitors({monitor(3000 + i)});
    node->FORMPOSSAVE(&form, false);
  }
  EXPECT_EQ(history->Count(), 31);
}

TEST_F(PlacementTest, DefaultPlacementFillsTheWorkArea) {
  auto node = TXMLNode::CREATE("mainform");
  TForm form;
  TSizeConstraints c;
  // Wider than the screen on purpose, while the height of 500 fits and must be left as it is.
  c.MinWidth = 3000;
  c.MinHeight = 500;
  form.SetConstraints(c);
  // Nothing is stored, so the window fills the work area less 8 pixels on each side: left 8, top
  // 25 + 8 = 33, width 1920 - 16 = 1904, height 1055 - 16 = 1039. The least width of 3000 is
  // lowered to 1904, or it would force the window off the screen.
  EXPECT_EQ(node->FORMPOSLOAD(&form, true, 90), 90);
  EXPECT_EQ(form.Left(), 8);
  EXPECT_EQ(form.Top(), 33);
  EXPECT_EQ(form.Width(), 1904);
  EXPECT_EQ(form.Height(), 1039);
  EXPECT_EQ(form.Constraints().MinWidth, 1904);
  EXPECT_EQ(form.Constraints().MinHeight, 500);
  // Without a form there is nothing to place, and the answer is 0.
  EXPECT_EQ(node->FORMPOSLOAD(nullptr, true, 90), 0);
  EXPECT_EQ(node->FORMPOSLOAD(&form, false, 0), 0);
}

// A stored placement that no screen can show (a hand-edited or damaged
// file, one brought from a computer with larger screens): the size fits
// the largest screen's work area and not below the window's least size,
// numbers beyond 32 bits are not wrapped, a place off every screen comes
// onto the primary screen; a place that overlaps a screen stays.
struct StoredPlace {
  const char* attributes;  // of the placement node
  // Zero sets no lower limit.
  int32_t minWidth, minHeight;
  int32_t left, top, width, height;  // the window's bounds after the load
  // 1 when the normal place was used, 2 when the window came back maximised.
  int32_t result;
};

// GoogleTest finds this function by the type's namespace and prints the attributes of a failing
// case with it, instead of the raw bytes of the struct.
void PrintTo(const StoredPlace& p, std::ostream* os) { *os << p.attributes; }

class FittedPlacement : public ::testing::TestWithParam<StoredPlace> {
protected:
  void SetUp() override {
    // The primary screen 1920 x 1080 with a panel at its top, a larger one
    // to its right.
    TMonitor primary, second;
    primary.Primary = true;
    primary.BoundsRect = {0, 0, 1920, 1080};
    primary.WorkareaRect = {0, 25, 1920, 1080};
    second.MonitorNum = 1;
    // No panel here, so the work area is the whole screen: 4480 - 1920 = 2560 wide and 1440 high.
    // It is the larger of the two, while the other one is the primary, which keeps the two rules
    // apart.
    second.BoundsRect = second.WorkareaRect = {1920, 0, 4480, 1440};
    platform::SetFakeMonitors({primary, second});
  }
  void TearDown() override { platform::SetFakeMonitors({}); }
};

TEST_P(FittedPlacement, TheWindowFitsTheScreens) {
  const StoredPlace& p = GetParam();
  auto node = TXMLNode::CREATEFROMSOURCE(std::string("<main_form ") + p.attributes + " />");
  // The signature of these screens, so that no history entry decides.
  node->SETATTRIBUTE("sig", MONITORSSIGNATURE());
  TForm form;
  TSizeConstraints c;
  c.MinWidth = p.minWidth;
  c.MinHeight = p.minHeight;
  // Set before the load, because the fitting takes the least size into account.
  form.SetConstraints(c);
  EXPECT_EQ(node->FORMPOSLOAD(&form, false, 90), p.result);
  EXPECT_EQ(form.Left(), p.left);
  EXPECT_EQ(form.Top(), p.top);
  EXPECT_EQ(form.Width(), p.width);
  EXPECT_EQ(form.Height(), p.height);
}

// Centring 800 x 600 on the primary work area gives left (1920 - 800) / 2 = 560 and top 25 + (1055
// - 600) / 2 = 252, rounded down. A left edge of 4480 is just past the second screen, so nothing
// overlaps. At -790 and -590 a corner of 10 x 10 pixels is still on the primary screen, and the
// place stays. A width of 9000 is first cut to 2560 and then raised to the least width of 3000.
INSTANTIATE_TEST_SUITE_P(
    Stored, FittedPlacement,
    ::testing::Values(
        // As large as 32 bits allow: the largest screen's work area.
        StoredPlace{R"(mx="0" lx="0" ty="0" wx="2147483647" hy="2147483647")", 0, 0, 0, 0, 2560, 1440, 1},
        // Beyond 32 bits: 2^32 + 100 is no window of 100 pixels.
        StoredPlace{R"(mx="0" lx="10" ty="30" wx="4294967396" hy="99999999999")", 0, 0, 10, 30, 2560, 1440, 1},
        // Beyond 64 bits: the default, the primary screen's size.
        StoredPlace{R"(mx="0" lx="10" ty="30" wx="99999999999999999999" hy="800")", 0, 0, 10, 30, 1920, 800, 1},
        // Never below the window's least size, even beyond the screens.
        StoredPlace{R"(mx="0" lx="10" ty="30" wx="300" hy="200")", 640, 480, 10, 30, 640, 480, 1},
        StoredPlace{R"(mx="0" lx="0" ty="0" wx="9000" hy="900")", 3000, 0, 0, 0, 3000, 900, 1},
        // Off every screen: centred on the primary screen's work area.
        StoredPlace{R"(mx="0" lx="-100000" ty="-100000" wx="800" hy="600")", 0, 0, 560, 252, 800, 600, 1},
        StoredPlace{R"(mx="0" lx="4480" ty="0" wx="800" hy="600")", 0, 0, 560, 252, 800, 600, 1},
        StoredPlace{R"(mx="0" lx="-9999999999" ty="0" wx="800" hy="600")", 0, 0, 560, 252, 800, 600, 1},
        // There, its size fits the primary screen as well.
        StoredPlace{R"(mx="0" lx="-100000" ty="-100000" wx="2147483647" hy="2147483647")", 0, 0, 0, 25, 1920, 1055,
                    1},
        // Overlapping a screen, if only a little: the place stays.
        StoredPlace{R"(mx="0" lx="1900" ty="1000" wx="800" hy="600")", 0, 0, 1900, 1000, 800, 600, 1},
        StoredPlace{R"(mx="0" lx="-790" ty="-590" wx="800" hy="600")", 0, 0, -790, -590, 800, 600, 1},
        StoredPlace{R"(mx="0" lx="4000" ty="1400" wx="800" hy="600")", 0, 0, 4000, 1400, 800, 600, 1},
        // The geometry a maximised window comes back at is fitted too.
        StoredPlace{R"(mx="1" mx_lx="-100000" mx_ty="0" mx_wx="2147483647" mx_hy="2147483647")", 0, 0, 0, 25,
                    1920, 1055, 2}));

// A maximised window keeps its normal place beside it; one that no screen
// can show is stored as it was fitted, so that the file mends itself.
TEST_F(PlacementTest, AMaximisedSaveStoresTheNormalPlaceFitted) {
  // The left edge lies off the only screen and the size is far too large, so the fitted place is
  // the whole work area: 0, 25, 1920 x 1055.
  auto node = TXMLNode::CREATEFROMSOURCE(
      "<f mx=\"0\" lx=\"-100000\" ty=\"3\" wx=\"2147483647\" hy=\"2147483647\" />");
  TForm form;
  form.SetWindowState(wsMaximized);
  ASSERT_TRUE(node->FORMPOSSAVE(&form, false));
  EXPECT_EQ(node->GETATTRIBUTE("lx"), "0");
  EXPECT_EQ(node->GETATTRIBUTE("ty"), "25");
  EXPECT_EQ(node->GETATTRIBUTE("wx"), "1920");
  EXPECT_EQ(node->GETATTRIBUTE("hy"), "1055");
  // A place a screen shows stays as it was.
  auto shown = TXMLNode::CREATEFROMSOURCE("<f mx=\"0\" lx=\"100\" ty=\"120\" wx=\"800\" hy=\"600\" />");
  // The rewriting is limited to places that no screen can show; a usable one must not drift from
  // save to save.
  shown->FORMPOSSAVE(&form, false);
  EXPECT_EQ(shown->GETATTRIBUTE("lx"), "100");
  EXPECT_EQ(shown->GETATTRIBUTE("wx"), "800");
}

TEST_F(PlacementTest, AHistoryEntryIsFittedToo) {
  auto node = TXMLNode::CREATEFROMSOURCE(
      "<f sig=\"other\" lx=\"5\" ty=\"5\" wx=\"500\" hy=\"400\"><history>"
      "<T20240101000000 lx=\"0\" ty=\"0\" wx=\"2147483647\" hy=\"2147483647\" /></history></f>");
  // The signature is known only at run time, so it is put in after parsing. It makes the history
  // entry win over the node's own 500 x 400, whose signature "other" does not match.
  node->FINDNODE("history", false)->GETNODE(0)->SETATTRIBUTE("sig", MONITORSSIGNATURE());
  TForm form;
  EXPECT_EQ(node->FORMPOSLOAD(&form, false, 90), 1);
  EXPECT_EQ(form.Width(), 1920);
  EXPECT_EQ(form.Height(), 1055);
}

// ------------------------------------------------------------ TXmlInit

TEST_F(PlacementTest, InitFileKeepsFormAndControls) {
  const std::string file = tmp.Path() + "app.init";
  TForm form;
  TCheckBox box(&form);
  // The name is what the value is stored under, so a control needs one before it can be saved.
  box.SetName("cb");
  box.SetChecked(true);
  TEdit edit(&form);
  edit.SetName("ed");
  edit.SetText("hé");
  {
    // The "/init" at the end of the path asks for a first placement and is not part of the node's
    // path, as FormNodePath shows.
    auto init = TXmlInit::CREATE(&form, "main_form/init", file);
    EXPECT_EQ(init->Name, "config");
    EXPECT_EQ(init->FormNodePath, "main_form");
    EXPECT_EQ(form.Left(), 100);
    // 100 pixels are left free on each side of the full screen, not of the work area: 1920 - 200 =
    // 1720 and 1080 - 200 = 880.
    EXPECT_EQ(form.Width(), 1720);
    EXPECT_EQ(form.Height(), 880);
    init->AutoSave = true;
    // Only pointers are held, and the controls are read when the init object is released. They are
    // declared outside the block, so they outlive it.
    init->Components = {&box, &edit};
    // Moved after the placement, so the values read back below can only come from the save at the
    // end of the block.
    form.SetBounds(50, 60, 700, 500);
  }  // released: saves placement and controls
  auto back = TXmlFile::CREATEFROMFILE(file, false);
  EXPECT_EQ(back->Name, "config");
  EXPECT_EQ(back->FINDNODE("main_form", false)->GETATTRIBUTE("lx"), "50");
  EXPECT_EQ(back->VAL("cb"), "1");
  EXPECT_EQ(back->VAL("ed"), "hé");

  // A plain path reads the stored placement; under an "/init" path a node
  // of fewer than 2 children is placed anew.
  {
    TForm last;
    auto plain = TXmlInit::CREATE(&last, "main_form", file);
    EXPECT_EQ(last.Left(), 50);
    EXPECT_EQ(last.Width(), 700);
  }
  TForm next;
  auto reset = TXmlInit::CREATE(&next, "main_form/init", file);
  // The left edge of 50 is still stored in the file, but the "/init" path places the window anew.
  EXPECT_EQ(next.Left(), 100);
}

// Without a hook the answer is false. The hook is global, so the test has to set it back to null,
// or later tests would count as registered.
TEST(AppGlobalTest, RegisteredOnlyThroughTheHook) {
  EXPECT_FALSE(ISUSERREGISTERED());
  GETUSERREGISTERED = [] { return true; };
  EXPECT_TRUE(ISUSERREGISTERED());
  GETUSERREGISTERED = nullptr;
  EXPECT_FALSE(ISUSERREGISTERED());
}

}  // namespace

namespace {

// A read-only counting stream reads ahead; every read, position and seek
// answers as a stream over the same bytes in memory does.
TEST_F(XmlFileTest, ReadOnlyFileStreamAnswersAsWithoutReadingAhead) {
  std::string bytes(200000, '\0');
  // Neighbouring letters differ and the pattern repeats only after 26 bytes, so a read that starts
  // a few bytes off does not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  const std::string file = tmp.Path() + "ahead.bin";
  ASSERT_TRUE(STRINGTOFILE(bytes, file));
  // The steps cross each other on purpose: small reads in a row, a jump forward and one back, a
  // read of 70000 bytes at once, and reads at the end. Seeking to 10 before the end and asking for
  // 50 must give 10 bytes, and the last read, at the end itself, gives 0.
  struct Step {
    char op;  // r read, c seek from the position, b from the start, e from the end
    int64_t n;
  } steps[] = {{'r', 5000}, {'r', 5000}, {'c', 0},     {'c', 300},    {'r', 17},   {'c', -400},
               {'r', 70000}, {'r', 1},   {'b', 65530}, {'r', 20},     {'e', -10},  {'r', 50},
               {'b', 1000},  {'c', 64000}, {'r', 3000}, {'b', 199990}, {'r', 5000}, {'r', 5}};
  std::unique_ptr<TwsFileStream> ours = TwsFileStream::Open(file, fmOpenRead);
  ASSERT_TRUE(ours);
  // The memory stream reads nothing ahead, so its answers are the measure for the file stream.
  TMemoryStream model(bytes);
  int index = 0;
  for (const Step& s : steps) {
    if (s.op == 'r') {
      // Both buffers begin with the same zeros, so after a short read the untouched rest compares
      // equal too.
      std::string a(static_cast<size_t>(s.n), '\0'), b = a;
      const int64_t gotOurs = ours->Read(a.data(), s.n);
      ASSERT_EQ(gotOurs, model.Read(b.data(), s.n)) << index;
      EXPECT_EQ(a, b) << index;
    } else {
      const TSeekOrigin origin = s.op == 'c' ? soCurrent : s.op == 'b' ? soBeginning : soEnd;
      EXPECT_EQ(ours->Seek(s.n, origin), model.Seek(s.n, origin)) << index;
    }
    // The position must be the one the caller has reached, not how far the file has been read in
    // advance; a relative seek would otherwise start from the wrong place.
    EXPECT_EQ(ours->Position(), model.Position()) << index;
    ++index;
  }
  EXPECT_EQ(ours->Size(), static_cast<int64_t>(bytes.size()));
}

}  // namespace
