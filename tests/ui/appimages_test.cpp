// The image service of the HTML views: APPIMAGES and the built-in pictures
// of CVN_IMAGES, decoded as the viewer decodes them.
#include "ui/appimages.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/appdistro.h"
#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/appuuencode.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/html/html_page.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/packed_files.h"
#include "ui/cvn_images.h"

namespace {

using cvntest::ReadBytes;

// Rewinds first, because repeated requests can hand back the same stream object with its position
// left at the end by an earlier read. A null stream reads as empty text.
std::string Bytes(TStream* s) {
  if (!s) return std::string();
  s->SetPosition(0);
  return s->ReadRest();
}

QImage Decoded(TStream* s) { return cvn_html::DecodeImage(Bytes(s)); }

// Each test starts and ends with the service's state gone.
class ImageService : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    // The log goes to the test's own directory, so that Log() can search it for the warnings a
    // request wrote.
    INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  }
  void TearDown() override {
    // The caches and the painter table are process-wide. Left in place, a picture or routine of
    // one test would answer the next, and the checks on exact counts would fail.
    APPIMAGES_DONE();
    CVN_IMAGES_DONE();
    delete DebugMonitor;
  }
  std::string Log() {
    // The monitor is deleted before its file is read, so that the text is complete. A new one then
    // writes to log2.txt, which leaves TearDown a monitor to delete. A second call in the same
    // test reads log.txt again and so returns the same text.
    delete DebugMonitor;
    const std::string log = ReadBytes(tmp.Path() + "log.txt");
    INITDEBUG(nullptr, tmp.Path() + "log2.txt", tmp.Path() + "watches.txt", nullptr);
    return log;
  }
  // Sends the address through the outer service and checks on each call that the answer is true
  // exactly when a stream came back. The stream stays with whoever supplied it; callers must not
  // delete it.
  TStream* Request(const std::string& address, bool* answer = nullptr) {
    TStream* s = nullptr;
    const bool a = cvn_images::ONIMAGEREQUEST(address, s);
    if (answer) *answer = a;
    EXPECT_EQ(a, s != nullptr) << address;
    return s;
  }
};

// A module administrator whose hook answers every address with its own
// stream and records what it was asked.
class FakeAdmin : public TComponent, public IAdminImageRequest {
public:
  using TComponent::TComponent;
  // Since it never declines, the text "admin" in a result proves that the built-in sources had
  // passed the address over, and asked shows how often that happened.
  bool ONIMAGEREQUEST(const std::string& address, TStream*& stream) override {
    asked.push_back(address);
    stream = &picture;
    return true;
  }
  std::vector<std::string> asked;
  TMemoryStream picture{std::string("admin")};
};

// A main window for the searches, unset again afterwards.
struct MainWindow {
  MainWindow() { platform::Application().SetMainForm(&form); }
  // The destructor body runs before the member form is destroyed, so the application never holds a
  // pointer to a dead window.
  ~MainWindow() { platform::Application().SetMainForm(nullptr); }
  TForm form;
};

// The painters are plain functions without an object behind them, so calls are recorded in
// globals. A test that counts must reset gPainted itself.
int gPainted = 0;
std::string gArgs;
void KxvPainter(const std::string& args, TStream& stream) {
  ++gPainted;
  gArgs = args;
  stream.WriteString("painted:" + args);
}
void OtherPainter(const std::string& args, TStream& stream) { stream.WriteString("other"); }
// Leaves its stream empty, which the service must report as no picture.
void SilentPainter(const std::string&, TStream&) {}

}  // namespace

TEST_F(ImageService, DotIsARingOnATransparentSquareAndIsCached) {
  bool answer = false;
  TStream* s = Request("appimages:dot?size=30;col_fill=RED", &answer);
  ASSERT_TRUE(answer);
  const std::string bytes = Bytes(s);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  const QImage img = cvn_html::DecodeImage(bytes);
  ASSERT_EQ(img.size(), QSize(30, 30));
  // The corners lie outside the circle and must be clear, while (15, 1) near the top edge is rim
  // and (15, 15) is the centre of the fill.
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(29, 29)), 0);
  EXPECT_EQ(img.pixel(15, 1), qRgba(255, 255, 255, 255));  // the white rim
  EXPECT_EQ(img.pixel(15, 15), qRgba(255, 0, 0, 255));
  ASSERT_NE(ImageCache, nullptr);
  const int32_t cached = ImageCache->Count();

  EXPECT_EQ(Request("appimages:dot?size=30;col_fill=RED"), s);  // the same stream, unpainted
  EXPECT_EQ(ImageCache->Count(), cached);
  EXPECT_EQ(Request("APPIMAGES:DOT?SIZE=30;COL_FILL=RED"), s);  // cache keys ignore case

  // Another spelling, with ".png" and "&", makes another cache key: a second stream is painted,
  // yet its bytes must equal the first.
  TStream* other = Request("APPIMAGES:Dot.png?size=30&col_fill=RED");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, s);
  EXPECT_EQ(Bytes(other), bytes);
  // The markup form of the parameters.
  EXPECT_EQ(Bytes(Request("appimages:dot?<size>30</size><col_fill>RED</col_fill>")), bytes);
}

TEST_F(ImageService, RectWithNothingDrawnStaysTransparent) {
  const QImage img = Decoded(Request("appimages:rect?size=20"));
  ASSERT_EQ(img.size(), QSize(20, 20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y;

  // In a 10 pixel square a margin of 2 leaves pixels 2 to 7 on each axis. The border of 1 takes 2
  // and 7, and the fill takes 3 to 6, so (4, 4) is fill and (8, 8) is margin again.
  const QImage box = Decoded(Request(
      "appimages:rect?size=10;width=10;height=10;margin=2;border=1;col_border=BLUE;col_fill=LIME"));
  ASSERT_EQ(box.size(), QSize(10, 10));
  EXPECT_EQ(qAlpha(box.pixel(1, 1)), 0);                     // the margin
  EXPECT_EQ(box.pixel(2, 2), qRgba(0, 0, 255, 255));        // the border
  EXPECT_EQ(box.pixel(4, 4), qRgba(0, 255, 0, 255));        // the fill
  EXPECT_EQ(qAlpha(box.pixel(8, 8)), 0);
}

TEST_F(ImageService, DescriptionsThatGiveNoPicture) {
  // Covers a parameter without a value, no parameters, an unknown shape, a closing tag that does
  // not match, and sizes on both sides of the range 1 to 4096.
  for (const char* address :
       {"appimages:dot?size", "appimages:dot", "appimages:oval?size=3", "appimages:dot?<size>3</sizx>",
        "appimages:dot?size=0", "appimages:dot?size=5000", "appimages:rect?size=-3",
        "appimages:dot?<size>99999</size>"}) {
    EXPECT_EQ(Request(address), nullptr) << address;
  }
  // A refused description must not leave an entry behind.
  EXPECT_EQ(ImageCache->Count(), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("WARNING: Image size outside 1 to 4096: appimages:dot?size=5000"),
            std::string::npos)
      << log;
}

TEST_F(ImageService, NumbersFarBeyondTheSizeTakeTheirDefaults) {
  const std::string plain = Bytes(Request("appimages:dot?size=30;col_fill=RED"));
  // For size 30 the bound is 300, so 1e9 and -400 both fall outside it and are replaced with a
  // warning. The picture then equals the one without these parameters.
  EXPECT_EQ(Bytes(Request("appimages:dot?size=30;col_fill=RED;radius=1e9;border=-400")), plain);
  const std::string log = Log();
  EXPECT_NE(log.find("WARNING: Image parameter radius out of range"), std::string::npos) << log;
  EXPECT_NE(log.find("WARNING: Image parameter border out of range"), std::string::npos) << log;
  // Within ten times the size a number counts.
  EXPECT_NE(Bytes(Request("appimages:dot?size=30;col_fill=RED;radius=8")), plain);
}

TEST_F(ImageService, PaintersAreCalledByNameAndNocacheRepaints) {
  // Three registrations under two names leave two entries, because the later routine takes over
  // the slot of "kxv".
  REGISTERPAINTER("kxv", OtherPainter);
  REGISTERPAINTER("kxv", KxvPainter);  // replaces the routine
  REGISTERPAINTER("silent", SilentPainter);
  ASSERT_EQ(Painters.size(), 2u);
  gPainted = 0;
  // The painter's name ends at the first dot; all that follows, "x.nocache", is passed on as its
  // argument. That suffix also keeps the result out of the cache, so two requests paint twice.
  EXPECT_EQ(Bytes(Request("paint:kxv.x.nocache")), "painted:x.nocache");
  EXPECT_EQ(gArgs, "x.nocache");
  EXPECT_EQ(Bytes(Request("paint:kxv.x.nocache")), "painted:x.nocache");
  EXPECT_EQ(gPainted, 2);
  EXPECT_EQ(ImageCache->Count(), 0);

  TStream* first = Request("paint:kxv.Bar:3;");
  EXPECT_EQ(Request("paint:kxv.Bar:3;"), first);
  // Two requests add only one to the count: the second was answered from the cache.
  EXPECT_EQ(gPainted, 3);
  EXPECT_EQ(Request("paint:silent.x"), nullptr);
  EXPECT_EQ(Request("paint:KXV.x"), nullptr);  // painter names are exact
}

TEST_F(ImageService, StreamHandlesNameOnlyLiveObjectStreams) {
  TObjectStream live;
  live.WriteString("bytes");
  bool answer = false;
  EXPECT_EQ(Request("stream=" + OBJ2STR(&live), &answer), &live);
  EXPECT_TRUE(answer);
  TStream* s = nullptr;
  // Called directly, because the return value is false here although the stream is set, and
  // Request insists that the two agree.
  EXPECT_FALSE(appimages::ONIMAGEREQUEST("stream:" + OBJ2STR(&live), s, true, nullptr));
  EXPECT_EQ(s, &live);

  std::string stale;
  {
    // The inner scope destroys the stream, so stale names an object that no longer exists.
    TObjectStream gone;
    stale = OBJ2STR(&gone);
  }
  // A live object of another class: its handle is valid, but it is no object stream and must be
  // refused.
  TComponent foreign;
  for (const std::string& address :
       {"stream=" + stale, std::string("stream=99999999"), "stream=" + OBJ2STR(&foreign),
        std::string("stream="), std::string("stream=0")})
    EXPECT_EQ(Request(address), nullptr) << address;
}

TEST_F(ImageService, GlyphsOfSpeedButtonsAnywhereBelowTheMainWindow) {
  MainWindow main;
  // The button sits two panels deep and is asked for in lower case, so the search must descend
  // through all levels and ignore case.
  auto* panel = new TPanel(&main.form);
  auto* inner = new TPanel(panel);
  auto* button = new TSpeedButton(inner);
  button->SetName("btnPlay");
  button->Glyph().SetSize(4, 3);
  // A TColor holds red in its low byte, so 0x0000FF reads back as red. The pixels not set come out
  // transparent.
  button->Glyph().Canvas().SetPixel(1, 1, 0x0000FF);
  const QImage img = Decoded(Request("glyph:btnplay"));
  ASSERT_EQ(img.size(), QSize(4, 3));
  EXPECT_EQ(img.pixel(1, 1), qRgba(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);

  auto* label = new TComponent(panel);
  label->SetName("btnStop");
  // A speed button below the named component must not stand in for it; the component that bears
  // the name has to be the button.
  auto* hidden = new TSpeedButton(label);
  hidden->SetName("inner");
  hidden->Glyph().SetSize(2, 2);
  EXPECT_EQ(Request("glyph:btnstop"), nullptr);  // not a speed button
  EXPECT_EQ(Request("glyph:nothing"), nullptr);
  // A root of the caller's own.
  TComponent root;
  auto* own = new TSpeedButton(&root);
  own->SetName("Mine");
  own->Glyph().SetSize(1, 1);
  TStream* s = nullptr;
  EXPECT_TRUE(appimages::ONIMAGEREQUEST("glyph:mine", s, false, &root));
  EXPECT_EQ(Request("glyph:mine"), nullptr);  // not below the main window
}

TEST_F(ImageService, SolidBlocks) {
  // The number after the colon is a decimal TColor: 255 is red and 16711680, or 0xFF0000, is blue.
  // DOT means 1 x 1, a single number a square, and 10x4 width by height.
  const QImage red = Decoded(Request("TCOLOR_DOT:255"));
  ASSERT_EQ(red.size(), QSize(1, 1));
  EXPECT_EQ(red.pixel(0, 0), qRgba(255, 0, 0, 255));
  const QImage black = Decoded(Request("tcolor_10x4:0"));
  ASSERT_EQ(black.size(), QSize(10, 4));
  EXPECT_EQ(black.pixel(9, 3), qRgba(0, 0, 0, 255));
  EXPECT_EQ(Decoded(Request("TCOLOR_7:16711680")).size(), QSize(7, 7));
  // Taken after the valid requests, so that the refused ones below can be shown to add nothing.
  const int32_t count = MaskCache->Count();
  for (const char* address : {"TCOLOR_big:0", "TCOLOR_5000:0", "TCOLOR_99999:0", "TCOLOR_x4:0",
                              "TCOLOR_4x:0", "TCOLOR_4:red", "TCOLOR_4", "TCOLOR_0:0"})
    EXPECT_EQ(Request(address), nullptr) << address;
  EXPECT_EQ(MaskCache->Count(), count);
}

TEST_F(ImageService, MasksInBlackOrInAColour) {
  const QImage sharp = Decoded(Request("Sharp26x43"));
  ASSERT_EQ(sharp.size(), QSize(26, 43));
  const QImage red = Decoded(Request("Sharp26x43#FF0000"));
  ASSERT_EQ(red.size(), QSize(26, 43));
  int inked = 0;
  for (int y = 0; y < 43; ++y)
    for (int x = 0; x < 26; ++x) {
      // Both pictures carry the same shading. In the red one the red channel stays at 255 and
      // green follows the grey value, so white stays white and black becomes pure red.
      const QRgb b = sharp.pixel(x, y), r = red.pixel(x, y);
      ASSERT_EQ(qAlpha(b), 255);
      ASSERT_EQ(qRed(b), qGreen(b));  // grey: black on white
      ASSERT_EQ(qRed(b), qBlue(b));
      ASSERT_EQ(qRed(r), 255);        // red on white
      ASSERT_EQ(qGreen(r), qGreen(b));
      // Counts full black pixels, since an entirely white picture would pass the loop's other
      // checks.
      if (qRed(b) == 0) ++inked;
    }
  EXPECT_GT(inked, 50);
  TStream* again = Request("Sharp26x43");
  EXPECT_EQ(Request("Sharp26x43"), again);

  MainWindow main;
  auto* holder = new TComponent(&main.form);
  auto* admin = new FakeAdmin(holder);
  // Names of masks are exact in case, and a colour needs six hex digits. Each address that fails
  // this, or names no mask, moves on to the administrator.
  for (const char* address : {"sharp26x43", "Sharp26x43#FF00GG", "Nothing#FF0000", "Sharp26x43#FF00"})
    EXPECT_EQ(Bytes(Request(address)), "admin") << address;
  EXPECT_EQ(admin->asked.size(), 4u);
}

TEST_F(ImageService, DistributorLogo) {
  MainWindow main;
  auto* admin = new FakeAdmin(&main.form);
  ASSERT_EQ(DISTRO, nullptr);
  EXPECT_EQ(Bytes(Request("distro_logo")), "admin");  // no distributor: none of our own
  SETEXEFILE(tmp.Path() + "inst/bin/cvn3");
  const std::string data = tmp.Sub("data");
  TBitmap logo;
  logo.SetSize(6, 3);
  // The logo is encoded at run time and embedded in the XML as text, so the test needs no picture
  // file.
  TMemoryStream png(logo.SaveToBytes("PNG"));
  tmp.Write("data/app_distro.xml",
            "<distro date=\"45000\"><logo>" + UUENCODE_STREAMTOSTRING(png) + "</logo></distro>");
  {
    TComponent owner;
    CREATEDISTRO(&owner, data);
    ASSERT_NE(DISTRO, nullptr);
    TStream* s = Request("distro_logo");
    // The service hands out the distributor's own stream, not a copy, so it is valid only as long
    // as DISTRO.
    ASSERT_EQ(s, DISTRO->LOGOMS());
    EXPECT_EQ(Decoded(s).size(), QSize(6, 3));
  }
  SETEXEFILE(std::string());
  // Only the request made before the distributor existed reached the administrator.
  EXPECT_EQ(admin->asked, std::vector<std::string>{"distro_logo"});
}

TEST_F(ImageService, PackEntriesAndTheSignPlaceholder) {
  // Only sign_a.png combines the signs folder with a length of 222 bytes. One byte more, or the
  // same length outside that folder, and the entry is served.
  tmp.Write("src/img/signs/sign_a.png", std::string(222, 'x'));
  tmp.Write("src/img/signs/sign_b.png", std::string(223, 'y'));
  tmp.Write("src/img/plain.png", std::string(222, 'z'));
  const std::string index = cvntest::PackSources(tmp);
  ASSERT_FALSE(index.empty());
  TResources pack(nullptr, index);
  ASSERT_TRUE(pack.Loaded());
  RESOURCES = &pack;
  MainWindow main;
  auto* admin = new FakeAdmin(&main.form);
  EXPECT_EQ(Bytes(Request("resources:img/signs/sign_b.png")), std::string(223, 'y'));
  EXPECT_EQ(Bytes(Request("img/plain.png")), std::string(222, 'z'));
  EXPECT_EQ(Bytes(Request("img/signs/sign_a.png")), "admin");  // passed over
  // Cleared before pack goes out of scope, as the global would otherwise point at a destroyed
  // object.
  RESOURCES = nullptr;
  EXPECT_EQ(admin->asked, std::vector<std::string>{"img/signs/sign_a.png"});
}
