/*
 * Checks TDistro, which is built from a data folder and reads app_distro.xml there, installing
 * that file from the bundled distro.xml when needed. Tests write one or both files, construct a
 * TDistro and look at the title, links, logo or date it gives. The constructor does the loading,
 * so the files must be in place before the object is made. The program path and the DISTRO pointer
 * are shared by the whole process and are cleared again at the end.
 */
#include "data/appdistro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/apputils.h"
#include "foundation/appuuencode.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_graphics.h"
#include "tests/support/temp_dir.h"

namespace {

// The value "v" a file needs to pass the check (computed by the class itself
// over a file without "v").
std::string checkValue(const std::string& file) {
  TXmlFilePtr<TDistroData> data(new TDistroData());
  data->LOAD(file, false);
  return data->CRC();
}

// The bitmap is never painted: the logo tests depend on its size alone, so a PNG of w by h pixels
// is enough.
std::string pngBase64(int32_t w, int32_t h) {
  TBitmap bmp;
  bmp.SetSize(w, h);
  TMemoryStream png(bmp.SaveToBytes("PNG"));
  return UUENCODE_STREAMTOSTRING(png);
}

class DistroTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    // The bundled file is found from the program's own path, so bin and share must be siblings
    // under inst. No program file is created there; the path alone counts.
    SETEXEFILE(tmp.Path() + "inst/bin/cvn3");
    bundled = tmp.Path() + "inst/share/corvalen3/distro.xml";
    data = tmp.Sub("data");
  }
  void TearDown() override { SETEXEFILE(std::string()); }
  std::string bundled;
  std::string data;
};

// A line of links is an address, a space and a caption. The https, mailto and http lines come
// through, while the abc, cvn: and javascript: lines are dropped. Without a caption the address
// itself is shown, and the separator stands only between anchors, so three anchors carry two of
// them.
TEST_F(DistroTest, LinksBecomeSafeAnchors) {
  // written through the tree, so that the markup characters are stored in
  // the file's own form
  TXmlFilePtr<TDistroData> file(new TDistroData());
  file->Name = "distro";
  file->FileName = data + "app_distro.xml";
  file->SETATTRIBUTEINT("date", 45000);
  file->ADDNEWNODE("title", "Shop and Co");
  file->ADDNEWNODE("links",
                   "https://shop.example Our shop\nabc\ncvn:wipe x\n  mailto:a@b.example  \n"
                   "javascript:alert(1) x\nhttp://x.example/?a=\"1\" <b>\n");
  file->SAVE("\t");
  file.reset();
  TDistro distro(nullptr, data);
  EXPECT_EQ(distro.Title(), "Shop and Co");
  EXPECT_EQ(distro.LINKSHTML("<br>"),
            "<a href=\"https://shop.example\">Our shop</a><br>"
            "<a href=\"mailto:a@b.example\">mailto:a@b.example</a><br>"
            "<a href=\"http://x.example/?a=&quot;1&quot;\">&lt;b&gt;</a>");
}

// The logo is twice as wide as high, so the width is 200 * height / 100: height 33 gives 66.
// Without grow the result stops at the picture's own size, so height 200 still gives 200 x 100;
// with grow it becomes 400 x 200.
TEST_F(DistroTest, LogoFittedToHeight) {
  tmp.Write("data/app_distro.xml",
            "<distro date=\"45000\"><logo>" + pngBase64(200, 100) + "</logo></distro>");
  TDistro distro(nullptr, data);
  ASSERT_NE(distro.LOGO(), nullptr);
  struct Case {
    int32_t height;
    bool grow;
    int32_t w, h;
  };
  for (const Case& c :
       {Case{50, false, 100, 50}, Case{200, false, 200, 100}, Case{200, true, 400, 200},
        Case{100, true, 200, 100}, Case{33, false, 66, 33}}) {
    int32_t w = -1, h = -1;
    distro.CALCLOGOSIZE(c.height, c.grow, w, h);
    EXPECT_EQ(w, c.w) << c.height;
    EXPECT_EQ(h, c.h) << c.height;
  }
  EXPECT_EQ(distro.IMG(50, false), "<img src=distro_logo width=\"100\" height=\"50\" />");
  // The stream keeps the picture at its own size; the 50 asked of IMG only changes the width and
  // height written into the tag.
  ASSERT_NE(distro.LOGOMS(), nullptr);
  TPortableNetworkGraphic again;
  EXPECT_TRUE(again.LoadFromBytes(distro.LOGOMS()->Bytes()));
  EXPECT_EQ(again.Width(), 200);
}

// Three contents that yield no picture, the empty one included. The result is null pointers, an
// empty tag and a size of 0 x 0; w and h begin at -1 to show that CALCLOGOSIZE writes both even
// then.
TEST_F(DistroTest, NoOrBrokenLogo) {
  for (const std::string& logo :
       {std::string(), std::string("aGVsbG8gd29ybGQgaGVsbG8="), std::string("short")}) {
    tmp.Write("data/app_distro.xml", "<distro date=\"45000\"><logo>" + logo + "</logo></distro>");
    TDistro distro(nullptr, data);
    EXPECT_EQ(distro.LOGO(), nullptr);
    EXPECT_EQ(distro.LOGOMS(), nullptr);
    EXPECT_EQ(distro.IMG(50, true), "");
    int32_t w = -1, h = -1;
    distro.CALCLOGOSIZE(50, true, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

// A date is a whole day number, hence the floor that drops the time of day. Missing, 0 and 10000
// are replaced by today while 45000 stays, so the limit lies somewhere between the last two.
TEST_F(DistroTest, DateSetWhenMissingOrSmall) {
  const int64_t today = static_cast<int64_t>(std::floor(NOW()));
  struct Case {
    std::string attr;
    int64_t expected;
  };
  for (const Case& c : {Case{" date=\"0\"", today}, Case{"", today}, Case{" date=\"10000\"", today},
                        Case{" date=\"45000\"", 45000}}) {
    const std::string file =
        tmp.Write("data/app_distro.xml", "<distro" + c.attr + "><title>T</title></distro>");
    TDistro distro(nullptr, data);
    EXPECT_EQ(distro.Date(), c.expected) << c.attr;
    // Read again from disk, because the corrected date must be stored in the file too and not just
    // held by the object.
    TXmlFilePtr<TDistroData> saved(new TDistroData());
    saved->LOAD(file, false);
    EXPECT_EQ(saved->GETATTRIBUTEINT("date"), c.expected) << c.attr;
  }
}

// The title tells whether the file was accepted, since a refused one leaves it empty. A file
// without v passes, as does one with the matching value; a wrong value, another root name or a
// blank before the root does not.
TEST_F(DistroTest, CheckValueGuardsTheFile) {
  const std::string body = "><title>T</title><links>https://a.example</links></distro>";
  const std::string file = tmp.Write("data/app_distro.xml", "<distro date=\"45000\"" + body);
  const std::string v = checkValue(file);
  ASSERT_FALSE(v.empty());
  struct Case {
    std::string text;
    bool loads;
  };
  for (const Case& c : {Case{"<distro date=\"45000\"" + body, true},
                        Case{"<distro date=\"45000\" v=\"" + v + "\"" + body, true},
                        Case{"<distro date=\"45000\" v=\"1" + v + "\"" + body, false},
                        Case{"<other date=\"45000\"" + body, false},
                        Case{" <distro date=\"45000\"" + body, false}}) {
    tmp.Write("data/app_distro.xml", c.text);
    TDistro distro(nullptr, data);
    EXPECT_EQ(distro.Title(), c.loads ? "T" : "") << c.text;
  }
  // the caption flag and a changed child value
  tmp.Write("data/app_distro.xml",
            "<distro date=\"45000\" show_in_caption=\"1\" v=\"" + v +
                "\"><title>T</title><links>https://a.example</links></distro>");
  // v was computed without show_in_caption and still matches, so this attribute lies outside the
  // check value. The text of a child lies inside it: turning T into X under the same v empties the
  // title.
  EXPECT_TRUE(TDistro(nullptr, data).ShowInCaption());
  tmp.Write("data/app_distro.xml",
            "<distro date=\"45000\" v=\"" + v +
                "\"><title>X</title><links>https://a.example</links></distro>");
  EXPECT_EQ(TDistro(nullptr, data).Title(), "");
}

// The steps build on each other: each one starts from the installed file that the step before left
// in the data folder, so their order can't be changed.
TEST_F(DistroTest, InstallKeepsSourceAndCopiesOnce) {
  const std::string first = "<distro date=\"45000\"><title>First</title></distro>";
  tmp.Write("inst/share/corvalen3/distro.xml", first);
  {
    TDistro distro(nullptr, data);
    EXPECT_EQ(distro.Title(), "First");
  }
  EXPECT_EQ(cvntest::ReadBytes(bundled), first);
  const std::string installed = data + "app_distro.xml";
  ASSERT_TRUE(FILEEXISTS_W(installed));

  // without " overwrite=" nothing is copied again
  tmp.Write("inst/share/corvalen3/distro.xml",
            "<distro date=\"45000\"><title>Second</title></distro>");
  EXPECT_EQ(TDistro(nullptr, data).Title(), "First");

  // an overwrite source replaces it once, then it is kept
  const std::string pad(220, 'x');
  const std::string over =
      "<distro date=\"45000\" overwrite=\"1\"><title>Third</title><pad>" + pad + "</pad></distro>";
  tmp.Write("inst/share/corvalen3/distro.xml", over);
  EXPECT_EQ(TDistro(nullptr, data).Title(), "Third");
  // This rewrite leaves the file without a src attribute, so the SHA-1 of the bundled file is
  // stored there below. It marks the text as made from the present source, which is then not
  // copied again. The Fourth source has another hash and replaces it.
  tmp.Write("data/app_distro.xml", "<distro date=\"45000\"><title>Edited</title></distro>");
  TXmlFilePtr<TDistroData> edited(new TDistroData());
  edited->LOAD(installed, false);
  edited->SETATTRIBUTE("src", SHA1OFFILE(bundled));
  edited->SAVE("\t");
  EXPECT_EQ(TDistro(nullptr, data).Title(), "Edited");
  EXPECT_EQ(cvntest::ReadBytes(bundled), over);

  // a changed overwrite source is copied again
  tmp.Write("inst/share/corvalen3/distro.xml",
            "<distro date=\"45000\" overwrite=\"1\"><title>Fourth</title><pad>" + pad +
                "</pad></distro>");
  EXPECT_EQ(TDistro(nullptr, data).Title(), "Fourth");
}

TEST_F(DistroTest, NoSourceWritesEmptyFile) {
  TDistro distro(nullptr, data);
  // written empty, then given today's date by the load
  const std::string written = cvntest::ReadBytes(data + "app_distro.xml");
  // rfind with position 0 can match only at the very start, so this tests how the file begins.
  EXPECT_EQ(written.rfind("<distro date=\"", 0), 0u) << written;
  EXPECT_EQ(written.find("<title"), std::string::npos);
  EXPECT_EQ(distro.Title(), "");
  EXPECT_EQ(distro.LINKSHTML("<br>"), "");
}

TEST_F(DistroTest, CreateDistroOnce) {
  CREATEDISTRO(nullptr, data);
  TDistro* made = DISTRO;
  ASSERT_NE(made, nullptr);
  // DISTRO is already set, so this call keeps the first object even though it names another
  // folder.
  CREATEDISTRO(nullptr, tmp.Sub("other"));
  EXPECT_EQ(DISTRO, made);
  // Deleting the object also sets the global to null, so no dangling pointer is left for later
  // tests.
  delete DISTRO;
  EXPECT_EQ(DISTRO, nullptr);
}

}  // namespace
