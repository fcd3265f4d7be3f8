/*
 * Exercises whole-file reading and writing, path splitting, file-system helpers, folder listings
 * and folder erasing. Tests that touch the disk work in a temporary folder from their fixture,
 * while the path, media kind and mask tests handle names only. The listing tests start from a
 * small tree written before each of them, and most compare text in which the folder's real path
 * has been replaced, so that results do not depend on where it lies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "foundation/apputils.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using cvntest::ReadBytes;
using cvntest::TempDirTest;

class FilesTest : public TempDirTest {};

TEST_F(FilesTest, ReadWholeFile) {
  struct Case {
    std::string bytes;
    bool replaceZero, detect;
    std::string expected;
  };
  // With detection on, a leading FF FE marks UTF-16 little-endian, which comes back as UTF-8
  // without the mark. The pair D83D DE00 becomes one four-byte character, and a lone half becomes
  // U+FFFD. Lengths are given because a plain literal would end at the first zero byte.
  const Case cases[] = {
      {std::string("\xFF\xFE\x41\x00", 4), false, true, "A"},
      {std::string("\xFF\xFE", 2), false, true, ""},
      {std::string("\xFF\xFE\x41\x00", 4), false, false, std::string("\xFF\xFE\x41\x00", 4)},
      {std::string("\xFF\xFE\x41\x00\x42", 5), false, true, "A"},  // odd last byte dropped
      {std::string("\xFF\xFE\xAC\x20\x3D\xD8\x00\xDE", 8), false, true, "€\xF0\x9F\x98\x80"},
      {std::string("\xFF\xFE\x3D\xD8\x41\x00", 6), false, true, "\xEF\xBF\xBD" "A"},  // lone
      {std::string("a\0b", 3), true, false, "a b"},
      {std::string("a\0b", 3), false, false, std::string("a\0b", 3)},
      {"x", false, true, "x"},
      {"plain text", false, true, "plain text"},
  };
  for (const Case& c : cases) {
    const std::string f = tmp.Write("in.txt", c.bytes);
    // Old content shows that the result is replaced and not appended to.
    std::string out = "stale";
    EXPECT_TRUE(FILETOSTRINGEX(f, out, c.replaceZero, c.detect));
    EXPECT_EQ(out, c.expected);
  }
  // A failed read has to empty the result as well, so a caller never works on the text of an
  // earlier file.
  std::string out = "stale";
  EXPECT_FALSE(FILETOSTRINGEX(tmp.Path() + "missing", out, false, false));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(FILETOSTRINGEX(tmp.Sub("adir"), out, false, false));
  EXPECT_EQ(FILETOSTRING(tmp.Write("b.txt", "hello")), "hello");
}

TEST_F(FilesTest, WriteWholeFile) {
  // Neither folder exists yet, so the write has to make both levels.
  const std::string f = tmp.Path() + "new/deeper/file.txt";
  EXPECT_TRUE(STRINGTOFILE("first", f));
  EXPECT_EQ(ReadBytes(f), "first");
  EXPECT_TRUE(STRINGTOFILE("second, longer", f));
  EXPECT_EQ(ReadBytes(f), "second, longer");
  // Anything else left in the folder by the two writes, such as a helper file, would show here.
  EXPECT_EQ(cvntest::NamesIn(tmp.Path() + "new/deeper"), std::vector<std::string>{"file.txt"});
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  // umask can only be read by setting it, so it is put back at once. The file must get ordinary
  // rights and not narrower ones: a mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // Backslashes are read as separators.
  EXPECT_TRUE(STRINGTOFILE("b", tmp.Path() + "win\\style.txt"));
  EXPECT_EQ(ReadBytes(tmp.Path() + "win/style.txt"), "b");
  // No folder part, or a folder in the file's place.
  EXPECT_FALSE(STRINGTOFILE("x", "bare-name.txt"));
  // The refused write must not have left a file in the working directory.
  EXPECT_FALSE(std::filesystem::exists("bare-name.txt"));
  EXPECT_FALSE(STRINGTOFILE("x", tmp.Sub("taken")));
  // Without its closing slash the path does have a file name, so the refusal must come from the
  // folder standing there.
  EXPECT_FALSE(STRINGTOFILE("x", DIRNOSLASH(tmp.Sub("taken2"))));
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFile) {
  const std::string f = tmp.Write("keep.txt", "old contents");
  // An empty text writes nothing.
  EXPECT_FALSE(STRINGTOFILE("", f));
  // The refusal comes before the file is touched; opening it for writing first would have emptied
  // it.
  EXPECT_EQ(ReadBytes(f), "old contents");
  // A folder that cannot be made.
  tmp.Write("plainfile", "x");
  EXPECT_FALSE(STRINGTOFILE("y", tmp.Path() + "plainfile/sub/f.txt"));
}

// One thread rewrites a file while another keeps reading it. The two texts differ in letter and
// length, so a cut, mixed or empty reading equals neither of them.
TEST_F(FilesTest, ReaderSeesOnlyWholeTexts) {
  const std::string f = tmp.Path() + "shared.txt";
  const std::string a(10000, 'a'), b(25000, 'b');
  // The file must exist before the reader starts, or its first reading would count as bad.
  ASSERT_TRUE(STRINGTOFILE(a, f));
  std::atomic<bool> done{false};
  // The reader only counts. The totals are checked after join, when no thread changes them any
  // more.
  std::atomic<int> bad{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      const std::string t = FILETOSTRING(f);
      if (t != a && t != b) ++bad;
      ++reads;
    }
  });
  // Even rounds write b and odd ones a. As the file starts with a, every write changes the
  // contents.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(STRINGTOFILE(i % 2 ? a : b, f));
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  // Without a single reading, the zero in bad would prove nothing.
  EXPECT_GT(reads, 0);
}

TEST(Paths, Text) {
  // Both kinds of slash separate folders, and the last one stays in the result. A bare name has no
  // folder part.
  EXPECT_EQ(EXTRACTFILEPATH_W("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(EXTRACTFILEPATH_W("c:\\x\\y.txt"), "c:\\x\\");
  EXPECT_EQ(EXTRACTFILEPATH_W("name"), "");
  // Only a dot after the last separator starts an extension, so the one in "b.c" does not count. A
  // colon separates too, which leaves "z" without one.
  EXPECT_EQ(EXTRACTFILEEXT_W("/a/b.c/d.tar.gz"), ".gz");
  EXPECT_EQ(EXTRACTFILEEXT_W("/a/b.c/d"), "");
  EXPECT_EQ(EXTRACTFILEEXT_W("x.y:z"), "");
  EXPECT_EQ(EXTRACTFILENAME_W("/a/b/c.txt"), "c.txt");
  // The flag drops the extension and the number says how many levels to go up: 0 is the last name,
  // 1 its folder "b", 2 the folder "a". A closing slash adds no level.
  EXPECT_EQ(EXTRACTFILENAME_W("/a/b/c.txt", true, 0), "c");
  EXPECT_EQ(EXTRACTFILENAME_W("/a/b/c.txt", false, 1), "b");
  EXPECT_EQ(EXTRACTFILENAME_W("/a/b/c.txt", false, 2), "a");
  EXPECT_EQ(EXTRACTFILENAME_W("/a/b/c/", false, 0), "c");
  // A dot at the very start belongs to the name, or ".bashrc" would become empty.
  EXPECT_EQ(EXTRACTFILENAME_W("/a/.bashrc", true, 0), ".bashrc");
  EXPECT_EQ(EXTRACTFILENAME_W("/a/x.tar.gz", true, 0), "x.tar");
  EXPECT_EQ(EXTRACTFILENAME_W("a\\b\\c.txt"), "c.txt");
  EXPECT_EQ(EXTRACTFILENAME_W("c.txt"), "c.txt");
  // Going up further than the path reaches gives an empty text.
  EXPECT_EQ(EXTRACTFILENAME_W("c.txt", false, 1), "");
  // The result is limited to 1000 characters.
  EXPECT_EQ(EXTRACTFILENAME_W(std::string(1200, 'n')).size(), 1000u);
  EXPECT_EQ(DIRSLASH("/a"), "/a/");
  EXPECT_EQ(DIRSLASH("/a/"), "/a/");
  // An empty path stays empty; a slash added here would turn "no folder" into the root.
  EXPECT_EQ(DIRSLASH(""), "");
  EXPECT_EQ(DIRNOSLASH("/a/"), "/a");
  // The root keeps its slash, since without it nothing would be left.
  EXPECT_EQ(DIRNOSLASH("/"), "/");
  EXPECT_EQ(DIRNOSLASHA("a\\"), "a");
  // The result ends in a slash, and backslashes are turned into slashes. With or without a closing
  // slash, "/a/b/c" goes up to "/a/b/".
  EXPECT_EQ(PARENTDIR("/a/b/c/", 1), "/a/b/");
  EXPECT_EQ(PARENTDIR("/a/b/c/", 2), "/a/");
  EXPECT_EQ(PARENTDIR("/a/b/c", 1), "/a/b/");
  EXPECT_EQ(PARENTDIR("a\\b\\c", 1), "a/b/");
  EXPECT_EQ(PARENTDIR("name", 1), "");
  // Going up stops at the root, however many levels are asked for.
  EXPECT_EQ(PARENTDIR("/a/", 5), "/");
  EXPECT_EQ(PARENTDIR("/a/b/c/", 0), "/a/b/c/");
  EXPECT_EQ(FIXPATH("a\\b\\c"), "a/b/c");
}

TEST_F(FilesTest, FileSystem) {
  const std::string f = tmp.Write("x/f.bin", "12345");
  EXPECT_TRUE(FILEEXISTS_W(f));
  EXPECT_FALSE(FILEEXISTS_W(tmp.Path() + "x"));
  EXPECT_TRUE(DIREXISTS_W(tmp.Path() + "x"));
  EXPECT_EQ(GETFILESIZE_W(f), 5);
  EXPECT_EQ(GETFILESIZEW(f), 5);
  // -1 tells a missing file from an empty one, whose size is 0.
  EXPECT_EQ(GETFILESIZE_W(f + "no"), -1);
  EXPECT_TRUE(RENAMEFILE_W(f, f + "2"));
  EXPECT_FALSE(FILEEXISTS_W(f));
  EXPECT_TRUE(DELETEFILE_W(f + "2"));
  EXPECT_TRUE(DELETEFILE_W(f + "2"));  // already gone
  EXPECT_TRUE(FORCEDIRECTORIES_W(tmp.Path() + "p/q/r/"));
  EXPECT_TRUE(DIREXISTS_W(tmp.Path() + "p/q/r"));
  EXPECT_FALSE(FORCEDIRECTORIES_W(""));
  EXPECT_EQ(GETDRIVETYPEX("/"), dtUnknown);
  EXPECT_STREQ(DRIVENAMES[dtNonExistent], "Non existent");
}

TEST(Files, MediaKind) {
  struct Case {
    const char* name;
    TMediaFileKind kind;
  };
  // Case does not matter. A name that ends in a dot is treated differently from one without a dot,
  // and a dot in a folder name is ignored.
  const Case cases[] = {
      {"clip.MP4", mfkMp4},       {"song.Flac", mfkAudio}, {"noextension", mfkNone},
      {"a.webm", mfkVideo},       {"a.mpeg-2", mfkVideo},  {"a.m4a", mfkAudio},
      {"ends.with.", mfkAudio},   {"a.txt", mfkNone},      {"/x.mp3/file", mfkNone},
  };
  for (const Case& c : cases) EXPECT_EQ(MEDIAFILEKIND(c.name), c.kind) << c.name;
}

TEST(Files, Masks) {
  // Masks are split at semicolons, with spaces and case ignored. An empty list and "*.*" match any
  // name, even one without a dot, while "?" stands for exactly one character.
  EXPECT_TRUE(MATCHESMASKLIST("a.xml", "*.sync;*.xml"));
  EXPECT_TRUE(MATCHESMASKLIST("A.SYNC", "*.sync; *.xml"));
  EXPECT_FALSE(MATCHESMASKLIST("a.txt", "*.sync;*.xml"));
  EXPECT_TRUE(MATCHESMASKLIST("anything", ""));
  EXPECT_TRUE(MATCHESMASKLIST("anything", "*.*"));
  EXPECT_TRUE(MATCHESMASKLIST("ab1.x", "a?1.*"));
  EXPECT_FALSE(MATCHESMASKLIST("ab12.x", "a?1.*"));
}

// A small tree for the listings.
class ListTest : public TempDirTest {
protected:
  // Plain, underscored, hidden and nested names, each file 2 bytes long. That size comes back in
  // the XML listings, so changing the text means changing the expected sizes.
  void SetUp() override {
    for (const char* f : {"a.xml", "b.sync", "c.txt", "_u.xml", ".hidden.xml", "sub1/d.xml",
                          "sub2/e.sync", "sub2/f.txt", "_skip/g.xml"})
      tmp.Write(f, "12");
  }
  // The path must end in a slash, because tests append names to it directly.
  std::string root() const { return tmp.Path(); }
  // The listing with the temporary folder written as $ROOT/.
  std::string listing(const std::string& masks, int depth, uint32_t flags,
                      const std::string& dirMasks = "") const {
    std::string out;
    for (std::string line : MAKEFILELIST(root(), dirMasks, masks, depth, flags)) {
      // A line may hold the path more than once, so replacing goes on until none is left.
      for (size_t p; (p = line.find(root())) != std::string::npos;)
        line.replace(p, root().size(), "$ROOT/");
      out += line + "\n";
    }
    return out;
  }
};

TEST_F(ListTest, PlainLists) {
  EXPECT_EQ(listing("*.sync;*.xml", 0, 0), "$ROOT/_u.xml\n$ROOT/a.xml\n$ROOT/b.sync\n");
  // The same call as above plus 0x200, which leaves out names that begin with an underscore.
  EXPECT_EQ(listing("*.sync;*.xml", 0, 0x200), "$ROOT/a.xml\n$ROOT/b.sync\n");
  EXPECT_EQ(listing("", 0, 0x10), "_u.xml\na.xml\nb.sync\nc.txt\n");
  EXPECT_EQ(listing("", 0, 0x10 | 0x200), "a.xml\nb.sync\nc.txt\n");
  // With 0x100 the hidden file joins the ordinary ones; with 0x80 in its place, as in the next
  // check, it is listed alone.
  EXPECT_EQ(listing("", 0, 0x10 | 0x40 | 0x100 | 0x200), ".hidden.xml\na.xml\nb.sync\nc.txt\n");
  EXPECT_EQ(listing("", 0, 0x10 | 0x40 | 0x80), ".hidden.xml\n");
  // Depth 1 reaches sub1, and the name is given relative to the start folder. The file in _skip is
  // missing because 0x200 keeps underscored folders out too.
  EXPECT_EQ(listing("*.xml", 1, 0x8 | 0x200), "a.xml\nsub1/d.xml\n");
  EXPECT_EQ(listing("", 0, 0x1), "$ROOT/_skip/\n$ROOT/sub1/\n$ROOT/sub2/\n");
  EXPECT_EQ(listing("", 0, 0x1 | 0x10 | 0x200), "sub1/\nsub2/\n");
  // The folder masks count only when the file masks are not trivial.
  EXPECT_EQ(listing("*", 0, 0x1 | 0x10 | 0x200, "sub1"), "sub1/\nsub2/\n");
  // "x" matches no folder here, yet sub1 is listed: its only effect is to bring the folder mask
  // into play.
  EXPECT_EQ(listing("x", 0, 0x1 | 0x10 | 0x200, "sub1"), "sub1/\n");
  EXPECT_EQ(listing("", 0, 0x10, "").empty(), false);
  EXPECT_EQ(MAKEFILELIST(root() + "missing/", "", "", 0, 0).size(), 0u);
}

TEST_F(ListTest, SeveralFoldersAndSorting) {
  // The spaces around the semicolon are deliberate and must not become part of a folder name.
  const std::string folders = root() + "sub2/ ; " + root() + "sub1/";
  std::vector<std::string> l = MAKEFILELIST(folders, "", "", 0, 0x10);
  EXPECT_EQ(l, (std::vector<std::string>{"e.sync", "f.txt", "d.xml"}));
  // Without 0x80000 the folders follow one another in the order given. With it the whole list is
  // sorted, so d.xml moves ahead of the files of sub2.
  l = MAKEFILELIST(folders, "", "", 0, 0x10 | 0x80000);
  EXPECT_EQ(l, (std::vector<std::string>{"d.xml", "e.sync", "f.txt"}));
}

TEST_F(ListTest, XmlOneFile) {
  const std::string sub = root() + "sub1/";
  const std::vector<std::string> l = MAKEFILELIST(sub, "", "", 0, 0x400 | 0x4);
  EXPECT_EQ(l, (std::vector<std::string>{"<files>", "<f>", "<path>" + sub + "d.xml</path>",
                                         "</f>", "</files>"}));
  const std::vector<std::string> sized =
      MAKEFILELIST(sub, "", "", 0, 0x400 | 0x10 | 0x8000 | 0x800);
  EXPECT_EQ(sized, (std::vector<std::string>{"<files size=\"2\">", "\t<f size=\"2\">",
                                             "\t\t<name>d.xml</name>", "\t</f>", "</files>"}));
}

TEST_F(ListTest, XmlGolden) {
  const std::string reasons = listing("*.sync;*.xml", 0, 0x400 | 0x4 | 0x1000);
  // The golden file is compared byte for byte, which works only because listing() has replaced the
  // temporary path.
  EXPECT_EQ(reasons, ReadBytes(std::string(CVN_SOURCE_DIR) +
                               "/tests/foundation/golden/filelist_reasons.txt"));
  const std::string groups =
      listing("*.xml;*.sync", 1, 0x400 | 0x8 | 0x10 | 0x2 | 0x100000 | 0x800 | 0x200);
  EXPECT_EQ(groups, ReadBytes(std::string(CVN_SOURCE_DIR) +
                              "/tests/foundation/golden/filelist_groups.txt"));
  const std::string dirs = listing("", 0, 0x1 | 0x400 | 0x10 | 0x2 | 0x200);
  EXPECT_EQ(dirs, "<dirs>\n<d>\n<name>sub1</name>\n</d>\n<d>\n<name>sub2</name>\n</d>\n</dirs>\n");
}

TEST_F(ListTest, EraseFolder) {
  // This file lies beside the temporary folder, and the process number in its name keeps parallel
  // runs apart. Normalising removes the "..", so that the link below gets a direct path.
  const std::string outside =
      std::filesystem::path(tmp.Write("../outside-" + std::to_string(getpid()) + "/keep.txt", "k"))
          .lexically_normal()
          .string();
  const std::string target = std::filesystem::path(outside).parent_path().string();
  // The link leads out of the tree. An erase that followed it would delete keep.txt.
  std::filesystem::create_directory_symlink(target, root() + "sub1/link");

  ERASEDIRECTORY_W(root(), "*.xml", false, false, false);  // files here only
  EXPECT_FALSE(FILEEXISTS_W(root() + "a.xml"));
  EXPECT_TRUE(FILEEXISTS_W(root() + "b.sync"));
  // It fits the mask too, but lies in a subfolder, which this call must not enter.
  EXPECT_TRUE(FILEEXISTS_W(root() + "sub1/d.xml"));

  ERASEDIRECTORY_W(root(), "", true, false, false);  // files of all folders
  EXPECT_FALSE(FILEEXISTS_W(root() + "sub1/d.xml"));
  EXPECT_TRUE(DIREXISTS_W(root() + "sub1"));
  EXPECT_TRUE(FILEEXISTS_W(root() + ".hidden.xml"));  // dot files are not listed

  // Erasing passes over dot files, and one left behind would keep the root from becoming empty and
  // being removed.
  DELETEFILE_W(root() + ".hidden.xml");
  ERASEDIRECTORY_W(root(), "", true, true, false);  // and the emptied folders
  EXPECT_FALSE(DIREXISTS_W(root()));
  EXPECT_TRUE(FILEEXISTS_W(outside));  // a link is removed, never followed
  // The outside folder is not below the root, so the test removes it itself.
  std::filesystem::remove_all(target);
  ERASEDIRECTORY_W(root() + "never/", "", true, true, false);  // no folder: nothing
}

}  // namespace
