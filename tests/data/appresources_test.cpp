/*
 * Packs small source folders with the cvnpack tool and reads them back through TResources, so the
 * writer and the reader are checked against each other. A pack is a pair of files, an index (.dbx)
 * and its data (.dbz). The parameterised tests repeat the same checks on plain, compressed and
 * scrambled packs; the others build a pack of their own, and some then damage or rename its files.
 * The order matters: sources are written first, then the packer runs, then a TResources opens the
 * result.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "data/apppackformat.h"
#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "tests/support/temp_dir.h"

namespace {

// Holds each byte value once, zero and line ends included, so a step that treats the contents as
// text or stops at a zero byte shows up.
std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// The arguments go through the shell, which is why callers put paths in single quotes. The result
// is the raw status of std::system, so it is compared with zero and nothing else. Error output is
// dropped to keep the failing cases quiet.
int runPacker(const std::string& args) {
  const std::string cmd = std::string(CVN_BINARY_DIR) + "/tools/cvnpack " + args + " 2>/dev/null";
  return std::system(cmd.c_str());
}

struct PackForm {
  const char* name;
  const char* flags;
};

// Gives each test a fresh source folder and a pack of it, made with the flags of the current form.
class PackTest : public cvntest::TempDirTest, public ::testing::WithParamInterface<PackForm> {
protected:
  void SetUp() override {
    src = tmp.Sub("src");
    // The order counts: SoundFontBuffer takes files[3] as the expected font, so "deep/gm.sf2" has
    // to stay fourth.
    files = {
        {"Images/Logo.PNG", allBytes() + "logo"},
        {"foo/bar.png", "bar bytes"},
        {"x/y.png", "y bytes"},
        {"deep/gm.sf2", std::string(20000, 'g') + allBytes()},
        {"other/gm.sf2", "second font"},
        {"empty.txt", ""},
        {".hidden", "never packed"},
    };
    for (const auto& [path, bytes] : files) tmp.Write("src/" + path, bytes);
    out = tmp.Sub("pack");
    ASSERT_EQ(runPacker("--out '" + out + "' " + GetParam().flags + " '" + src + "'"), 0);
  }
  std::string src, out;
  std::vector<std::pair<std::string, std::string>> files;
};

TEST_P(PackTest, EveryEntryByteForByte) {
  TResources res(nullptr, out + "common.dbx");
  ASSERT_TRUE(res.Loaded());
  // The reader is not told the form of the pack; it finds out from the files whether they are
  // scrambled.
  EXPECT_EQ(res.Scrambled, std::string(GetParam().flags).find("scramble") != std::string::npos);
  for (const auto& [path, bytes] : files) {
    if (path == ".hidden") {
      EXPECT_EQ(res.FINDRESOURCE(path), nullptr);
      continue;
    }
    SCOPED_TRACE(path);
    EXPECT_EQ(res.GETSTRINGA(path), bytes);
    auto s = res.GETSTREAM(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(s->Bytes(), bytes);
    TMemoryStream into{std::string("head:")};
    // Position 5 is just behind "head:". LOADSTREAM writes from the current position and keeps
    // what stands before it.
    into.SetPosition(5);
    EXPECT_TRUE(res.LOADSTREAM(path, &into));
    EXPECT_EQ(into.Bytes(), "head:" + bytes);
    const std::span<const uint8_t> buf = res.BUFFER(path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), buf.size()), bytes);
  }
  // An empty file is still an entry: it gives a stream of size 0, where a missing name gives null.
  EXPECT_TRUE(res.BUFFER("empty.txt").empty());
  EXPECT_EQ(res.GETSTREAM("empty.txt")->Size(), 0);
}

// Entry names are in lower case in the index, and requests are brought to that form:
// "::/foo/bar.png" loses its prefix, "\foo\BAR.png" has its slashes turned, and "x/assets/y.png"
// drops the "assets" part. If the path still matches nothing, the base name alone is tried.
TEST_P(PackTest, NamesAndRequests) {
  TResources res(nullptr, out + "common.dbx");
  struct Case {
    const char* request;
    const char* entry;  // nullptr: not found
  };
  const Case cases[] = {
      {"resources:Images/Logo.PNG", "images/logo.png"},
      {"/apps/foo/bar.png", "foo/bar.png"},
      {"x/assets/y.png", "x/y.png"},
      {"anything/gm.sf2", "deep/gm.sf2"},  // the first base-name match
      {"\\foo\\BAR.png", "foo/bar.png"},
      {"::/foo/bar.png", "foo/bar.png"},
      {"nothing.png", nullptr},
  };
  for (const Case& c : cases) {
    const TXMLNode* e = res.FINDRESOURCE(c.request);
    if (!c.entry) {
      EXPECT_EQ(e, nullptr) << c.request;
    } else {
      ASSERT_NE(e, nullptr) << c.request;
      EXPECT_EQ(e->Value, c.entry) << c.request;
    }
  }
  // The stream belongs to the TResources and is filled anew by the next request, so a caller has
  // to finish with the bytes before asking again.
  TMemoryStream* first = res.IMAGEREQUEST("foo/bar.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Bytes(), "bar bytes");
  TStream* second = nullptr;
  EXPECT_TRUE(res.IMAGEREQUEST("x/y.png", second));
  EXPECT_EQ(second, first);  // one shared stream
  EXPECT_EQ(first->Bytes(), "y bytes");
  EXPECT_EQ(second->Position(), 0);
  TStream* untouched = nullptr;
  // A failed request leaves the caller's pointer as it was.
  EXPECT_FALSE(res.IMAGEREQUEST("nothing.png", untouched));
  EXPECT_EQ(untouched, nullptr);
}

TEST_P(PackTest, SoundFontBuffer) {
  {
    // "soundfont/gm.sf2" is not in the pack: the first gm.sf2 by base name.
    TResources res(nullptr, out + "common.dbx");
    const std::span<const uint8_t> b = RESOURCEBUFFER(res.ATSF2("gm"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()), files[3].second);
  }
  tmp.Write("src/soundfont/gm.sf2", "the font");
  // Packs again into the same folder. The block above has ended, so no TResources is using the old
  // files while they are replaced.
  ASSERT_EQ(runPacker("--out '" + out + "' " + GetParam().flags + " '" + src + "'"), 0);
  TResources res(nullptr, out + "common.dbx");
  // ATSF2 gives the entry as a text, "@" and a number, which RESOURCEBUFFER turns back into the
  // entry's bytes. "@0" stands for not found.
  const std::string at = res.ATSF2("gm");
  EXPECT_EQ(at.front(), '@');
  EXPECT_NE(at, "@0");
  const std::span<const uint8_t> b = RESOURCEBUFFER(at);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()), "the font");
  // The short name and the full path lead to the same entry, so both give the same text; case is
  // ignored.
  EXPECT_EQ(res.ATSF2("SoundFont/gm.sf2"), at);
  EXPECT_TRUE(RESOURCEBUFFER("@" + OBJ2STR(&res)).empty());  // a handle of something else
  EXPECT_TRUE(RESOURCEBUFFER("@abc").empty());
  EXPECT_TRUE(RESOURCEBUFFER("12").empty());
  res.CLEAR();
  // After CLEAR the text from before no longer names an entry, and the lookup gives an empty span.
  EXPECT_TRUE(RESOURCEBUFFER(at).empty());
}

// The last argument names the runs, so a failure shows up as, say,
// Forms/PackTest.NamesAndRequests/scrambled. Scrambling is tried together with compression, not
// alone.
INSTANTIATE_TEST_SUITE_P(Forms, PackTest,
                         ::testing::Values(PackForm{"plain", ""}, PackForm{"compressed", "--compress"},
                                           PackForm{"scrambled", "--compress --scramble"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Supplies just the temporary folder; each test writes its own sources and runs the packer itself.
class PackFailureTest : public cvntest::TempDirTest {};

TEST_F(PackFailureTest, NoPack) {
  tmp.Write("src/a.txt", "aaa");
  const std::string out = tmp.Sub("pack");
  ASSERT_EQ(runPacker("--out '" + out + "' '" + tmp.Path() + "src'"), 0);
  const std::string index = cvntest::ReadBytes(out + "common.dbx");
  EXPECT_TRUE(index.starts_with("<dbx"));
  // Makes sure that the cut to 99 bytes below really shortens the index.
  EXPECT_GE(index.size(), 100u);

  tmp.Write("pack/short.dbx", index.substr(0, 99));
  // The data file is present, so the length of the index is the one reason for the refusal.
  tmp.Write("pack/short.dbz", "aaa");
  TResources tooShort(nullptr, out + "short.dbx");
  EXPECT_FALSE(tooShort.Loaded());
  EXPECT_EQ(tooShort.GETSTRINGA("a.txt"), "");
  EXPECT_EQ(tooShort.GETSTREAM("a.txt"), nullptr);
  EXPECT_TRUE(tooShort.BUFFER("a.txt").empty());
  EXPECT_EQ(tooShort.ATSF2("gm"), "@0");

  // A good index with no .dbz beside it: both files of the pair are needed to load.
  tmp.Write("pack/lonely.dbx", index);
  TResources noData(nullptr, out + "lonely.dbx");
  EXPECT_FALSE(noData.Loaded());

  tmp.Write("pack/broken.dbx", std::string(200, 'x'));  // neither plain nor zlib
  tmp.Write("pack/broken.dbz", "aaa");
  TResources broken(nullptr, out + "broken.dbx");
  EXPECT_FALSE(broken.Loaded());
}

TEST_F(PackFailureTest, EntryBeyondTheDataFile) {
  tmp.Write("src/a.txt", "aaaa");
  tmp.Write("src/b.txt", "bbbb");
  const std::string out = tmp.Sub("pack");
  ASSERT_EQ(runPacker("--out '" + out + "' '" + tmp.Path() + "src'"), 0);
  std::string index = cvntest::ReadBytes(out + "common.dbx");
  // Here "o" is the offset and "z" the size: a.txt takes bytes 0 to 3, so b.txt starts at 4. The
  // search needs an index in plain text, hence no flags for the packer above.
  const std::string entry = "<f o=\"4\" z=\"4\">b.txt";
  const size_t at = index.find(entry);
  ASSERT_NE(at, std::string::npos) << index;
  // 4 + 4000 lies past the end of the data file, while the entry for a.txt stays valid.
  index.replace(at, entry.size(), "<f o=\"4\" z=\"4000\">b.txt");
  tmp.Write("pack/common.dbx", index);

  // Logging has to be running before the pack is opened, or the message about the entry would not
  // reach log.txt.
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  _LOG("CVN3 started");
  {
    TResources res(nullptr, out + "common.dbx");
    ASSERT_TRUE(res.Loaded());
    EXPECT_EQ(res.GETSTRINGA("a.txt"), "aaaa");
    // The bad entry is dropped by itself; the pack still loads and a.txt can be read.
    EXPECT_EQ(res.FINDRESOURCE("b.txt"), nullptr);
    EXPECT_EQ(res.GETSTRINGA("b.txt"), "");
  }
  // Ends the logging before log.txt is read back.
  delete DebugMonitor;
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_NE(log.find("ERROR: Resource pack entry outside its data file: b.txt"), std::string::npos)
      << log;
}

TEST_F(PackFailureTest, PackerErrors) {
  tmp.Write("src/A.txt", "1");
  tmp.Write("src/a.txt", "2");
  // Both names become "a.txt" in lower case, and the packer refuses rather than choosing one.
  EXPECT_NE(runPacker("--out '" + tmp.Path() + "o' '" + tmp.Path() + "src'"), 0);  // a clash
  EXPECT_NE(runPacker("'" + tmp.Path() + "src'"), 0);                              // no --out
  EXPECT_NE(runPacker("--out '" + tmp.Path() + "o' '" + tmp.Path() + "missing'"), 0);
  EXPECT_NE(runPacker("--out '" + tmp.Path() + "o' --add nofile"), 0);
}

TEST_F(PackFailureTest, FoundInTheInstallation) {
  tmp.Write("src/a.txt", "found");
  const std::string share = tmp.Sub("inst/share/corvalen3");
  ASSERT_EQ(runPacker("--out '" + share + "' '" + tmp.Path() + "src'"), 0);
  // The index and the data file are renamed alike, since the data file is looked for under the
  // name of the index.
  ASSERT_EQ(std::rename((share + "common.dbx").c_str(), (share + "common_release.dbx").c_str()), 0);
  ASSERT_EQ(std::rename((share + "common.dbz").c_str(), (share + "common_release.dbz").c_str()), 0);
  // The pack is searched for from the program's place: from inst/bin/cvn3 the way leads to
  // inst/share/corvalen3.
  SETEXEFILE(tmp.Path() + "inst/bin/cvn3");
  TResources res(nullptr, "");
  // Comes before the ASSERT, which would end the test, so the made-up path cannot stay set for
  // later tests.
  SETEXEFILE("");
  ASSERT_TRUE(res.Loaded());
  EXPECT_EQ(res.IndexFile, share + "common_release.dbx");
  EXPECT_EQ(res.GETSTRINGA("a.txt"), "found");
}

// Needs the built portable folder and the system's TimGM6mb.sf2, and compares the two byte by
// byte.
TEST(BuiltPack, HoldsTheSoundFont) {
  const std::string share = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/";
  TResources res(nullptr, share + "common.dbx");
  ASSERT_TRUE(res.Loaded());
  EXPECT_TRUE(res.Scrambled);
  const std::string font = FILETOSTRING("/usr/share/sounds/sf2/TimGM6mb.sf2");
  ASSERT_FALSE(font.empty());
  const std::span<const uint8_t> b = RESOURCEBUFFER(res.ATSF2("gm"));
  // Compared inside EXPECT_TRUE so that a difference does not print two whole fonts.
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(b.data()), b.size()) == font);
  EXPECT_TRUE(FILEEXISTS_W(share + "gm.sf2.copyright"));
}

// The same sources must give the same bytes, so neither the index nor the scrambling may depend on
// the time or on chance.
TEST_F(PackFailureTest, PackingTwiceGivesTheSameFiles) {
  tmp.Write("src/z/b.txt", "b");
  tmp.Write("src/a.txt", "a");
  for (const char* o : {"o1", "o2"})
    ASSERT_EQ(runPacker(std::string("--out '") + tmp.Path() + o + "' --compress --scramble '" +
                        tmp.Path() + "src'"),
              0);
  for (const char* f : {"common.dbx", "common.dbz"})
    EXPECT_EQ(cvntest::ReadBytes(tmp.Path() + "o1/" + f), cvntest::ReadBytes(tmp.Path() + "o2/" + f));
}

TEST_F(PackFailureTest, Pictures) {
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(qRgba(10, 200, 30, 255));
  ASSERT_TRUE(img.save(QString::fromStdString(tmp.Sub("src/img") + "dot.png"), "PNG"));
  tmp.Write("src/img/text.png", "not a picture");
  const std::string out = tmp.Sub("pack");
  ASSERT_EQ(runPacker("--out '" + out + "' --compress --scramble '" + tmp.Path() + "src'"), 0);
  TResources res(nullptr, out + "common.dbx");
  auto png = res.GETPNG("img/dot.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->Width(), 3);
  EXPECT_EQ(png->Height(), 2);
  // (2, 1) is the last pixel of a 3 by 2 picture. PNG loses nothing, so the colour has to come
  // back exactly.
  EXPECT_EQ(png->Image().pixel(2, 1), qRgba(10, 200, 30, 255));
  EXPECT_NE(res.GETBITMAP("dot.png"), nullptr);
  // The entry exists but cannot be decoded; the result is null, just as for a missing one.
  EXPECT_EQ(res.GETPNG("img/text.png"), nullptr);
  EXPECT_EQ(res.GETBITMAP("missing.png"), nullptr);
}

TEST_F(PackFailureTest, MarkupFile) {
  tmp.Write("src/instruments/instruments.xml", "<instruments><guitar strings=\"6\">E A D G B E</guitar></instruments>");
  const std::string out = tmp.Sub("pack");
  ASSERT_EQ(runPacker("--out '" + out + "' --compress --scramble '" + tmp.Path() + "src'"), 0);
  TResources res(nullptr, out + "common.dbx");
  auto file = res.GETXMLFILE("resources:Instruments/Instruments.xml");
  ASSERT_NE(file, nullptr);
  // The file carries the name of the entry, not the spelling of the request.
  EXPECT_EQ(file->FileName, "instruments/instruments.xml");
  EXPECT_EQ(file->Name, "instruments");
  EXPECT_EQ(file->VAL("guitar"), "E A D G B E");
  EXPECT_EQ(file->FOCN("guitar")->GETATTRIBUTE("strings"), "6");
  EXPECT_EQ(res.GETXMLFILE("missing.xml"), nullptr);
}

TEST(PackFormat, IndexForms) {
  std::string text;
  EXPECT_TRUE(PACKINDEXTEXT("<dbx a=1></dbx>", text));
  EXPECT_EQ(text, "<dbx a=1></dbx>");
  const std::string big = "<dbx>" + std::string(3000, 'q') + "</dbx>";
  const std::string z = PACKINDEXCOMPRESS(big);
  EXPECT_FALSE(PACKINDEXISPLAIN(z));
  EXPECT_TRUE(PACKINDEXTEXT(z, text));
  EXPECT_EQ(text, big);
  // Without its last 6 bytes the stream is incomplete and must be refused, not returned as a
  // partial text.
  EXPECT_FALSE(PACKINDEXTEXT(z.substr(0, z.size() - 6), text));  // cut short
  // A small index that would inflate past the cap is refused, not grown.
  const std::string bomb = PACKINDEXCOMPRESS(std::string(PACKINDEXMAXTEXT + 1, ' '));
  // Shows that the compressed size gives no warning: the limit has to be applied to the inflated
  // text.
  EXPECT_LT(bomb.size(), 200000u);
  EXPECT_FALSE(PACKINDEXTEXT(bomb, text));
  EXPECT_EQ(text, "");
  // The limit itself is still allowed: PACKINDEXMAXTEXT characters pass and one more is refused.
  EXPECT_TRUE(PACKINDEXTEXT(PACKINDEXCOMPRESS(std::string(PACKINDEXMAXTEXT, ' ')), text));
  EXPECT_EQ(text.size(), PACKINDEXMAXTEXT);
}

}  // namespace
