/*
 * Tests the helpers that deal with live objects and the screen: object handles, monitors and form
 * placement, dialogs, canvas fonts, the check for a development build and a byte-ordered string
 * list. Monitors, text measuring and dialog answers are replaced through platform hooks, so
 * coordinates can be worked out by hand. These hooks are global, so a test that sets one must put
 * it back, either in TearDown or in its last lines.
 */
#include <gtest/gtest.h>

#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_textdirection.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Handles, TextRoundTrip) {
  TComponent c;
  const std::string text = OBJ2STR(&c);
  EXPECT_EQ(OBJ2STR(&c), text);
  EXPECT_EQ(STR2OBJ(text), &c);
  // The handle is a plain decimal number, so the text and the integer lead to the same object.
  EXPECT_EQ(INT2OBJ(std::stoull(text)), &c);
  EXPECT_EQ(PTR2STR(nullptr), "0");
  // Only bare digits are read: signs, spaces and exponents are refused. The long number does not
  // fit in 64 bits, and 99999999999 is well formed but belongs to no object.
  for (const char* bad : {"0", "", "abc", "-1", "+1", " 1", "99999999999", "1e3",
                          "184467440737095516160"})
    EXPECT_EQ(STR2OBJ(bad), nullptr) << bad;
  // Asked as another class, a component's handle names no form.
  EXPECT_EQ(dynamic_cast<TForm*>(STR2OBJ(text)), nullptr);
  std::string stale;
  {
    // The object dies at the end of this block. Its handle must then give null and not a pointer
    // to freed stack space.
    TObject gone;
    stale = OBJ2STR(&gone);
  }
  EXPECT_EQ(STR2OBJ(stale), nullptr);
}

TEST(Handles, Registry) {
  TObject a, b;
  std::vector<TObject*> added, deleted;
  OBJECTONADD = [&](TObject* o) { added.push_back(o); };
  OBJECTONDEL = [&](TObject* o) { deleted.push_back(o); };
  APPOBJECTSADD(&a);
  APPOBJECTSADD(&b);
  // The count covers the whole registry, so the test relies on nothing else being registered at
  // this point.
  EXPECT_EQ(APPOBJECTSCOUNT(), 2u);
  APPOBJECTSDEL(&a);
  APPOBJECTSDEL(&b);
  EXPECT_EQ(APPOBJECTSCOUNT(), 0u);
  EXPECT_EQ(added, (std::vector<TObject*>{&a, &b}));
  EXPECT_EQ(deleted, (std::vector<TObject*>{&a, &b}));
  // The hooks refer to local vectors, so they must be cleared before the test returns.
  OBJECTONADD = nullptr;
  OBJECTONDEL = nullptr;
}

TMonitor monitor(int n, bool primary, TRect bounds, TRect work) {
  TMonitor m;
  m.MonitorNum = n;
  m.Primary = primary;
  m.BoundsRect = bounds;
  m.WorkareaRect = work;
  return m;
}

class MonitorTest : public ::testing::Test {
protected:
  // The work area starts 25 pixels below the top, so mixing it up with the full bounds changes the
  // expected numbers. The second monitor adjoins on the right and has no such strip.
  const TMonitor m0 = monitor(0, true, {0, 0, 1920, 1080}, {0, 25, 1920, 1080});
  const TMonitor m1 = monitor(1, false, {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024});
  // This runs after a failed check too, so no fake reaches the next test.
  void TearDown() override {
    platform::SetFakeMonitors({});
    platform::SetNoMonitorsForTests(false);
    platform::SetTextMeasurerForTests(nullptr);
    platform::SetDialogAnswerer(nullptr);
  }
};

TEST_F(MonitorTest, Signatures) {
  platform::SetFakeMonitors({m0});
  // The form is "#", the number, P for the primary monitor, the bounds, "@" and the work area.
  // Monitors are joined by semicolons.
  EXPECT_EQ(MONITORSSIGNATURE(), "#0P=0,0,1920,1080@0,25,1920,1080");
  platform::SetFakeMonitors({m0, m1});
  EXPECT_EQ(MONITORSSIGNATURE(),
            "#0P=0,0,1920,1080@0,25,1920,1080;#1=1920,0,3200,1024@1920,0,3200,1024");
  EXPECT_EQ(MONITORPERCENTW(50), 960);
  // Ten percent of the full 1080; the work area, 1055 high, would give 105.
  EXPECT_EQ(MONITORPERCENTH(10), 108);
}

TEST_F(MonitorTest, VisiblePercent) {
  platform::SetFakeMonitors({m0, m1});
  const TRect half{-100, 100, 100, 200};  // half left of the primary work area
  // A null monitor means the primary one. The form without a second argument looks at all monitors
  // and gives 100 as soon as any part is visible.
  EXPECT_EQ(RECTVISIBLEPERCENT(half, nullptr), 50);
  EXPECT_EQ(RECTVISIBLEPERCENT(half, &m1), 0);
  // Of 200 by 100 pixels, 120 by 75 lie in the primary work area: 9000 / 20000 = 45 percent.
  EXPECT_EQ(RECTVISIBLEPERCENT(TRect{1800, 0, 2000, 100}, nullptr), 45);  // partly above and right
  EXPECT_EQ(RECTVISIBLEPERCENT(half), 100);  // any share on any monitor
  EXPECT_EQ(RECTVISIBLEPERCENT(TRect{5000, 0, 5100, 100}), 0);
  // The rectangle has no width, so there is no area to divide by.
  EXPECT_EQ(RECTVISIBLEPERCENT(TRect{10, 30, 10, 90}, nullptr), 0);  // empty
  platform::SetNoMonitorsForTests(true);
  EXPECT_EQ(RECTVISIBLEPERCENT(half, &m0), 0);
}

TEST_F(MonitorTest, KeepFormInView) {
  platform::SetFakeMonitors({m0, m1});
  TForm onSecond;
  onSecond.SetBounds(2000, 100, 800, 400);
  EXPECT_TRUE(KEEPFORMINVIEW(&onSecond));
  // The form already fits on the second monitor and must not be pulled over to the primary one.
  EXPECT_EQ(onSecond.BoundsRect(), (TRect{2000, 100, 2800, 500}));

  platform::SetFakeMonitors({m0});
  TForm off;
  off.SetBounds(1500, 900, 800, 400);
  EXPECT_TRUE(KEEPFORMINVIEW(&off));
  // The right edge at 2300 is 380 too far and the bottom at 1300 is 220 too far, so the form moves
  // from 1500, 900 to 1120, 680 and keeps its size.
  EXPECT_EQ(off.BoundsRect(), (TRect{1120, 680, 1920, 1080}));

  TForm huge;
  huge.SetBounds(-300, -300, 2500, 1500);
  EXPECT_TRUE(KEEPFORMINVIEW(&huge));
  // A form larger than the work area is shrunk to fill it.
  EXPECT_EQ(huge.BoundsRect(), (TRect{0, 25, 1920, 1080}));

  platform::SetNoMonitorsForTests(true);
  EXPECT_FALSE(KEEPFORMINVIEW(&off));
}

TEST_F(MonitorTest, Margins) {
  TControl outer, middle, inner;
  outer.SetBounds(0, 0, 500, 300);
  middle.SetBounds(20, 0, 300, 100);
  inner.SetBounds(30, 0, 100, 10);
  middle.SetParent(&outer);
  inner.SetParent(&middle);
  int32_t l = -1, r = -1;
  CALCMARGINS(&inner, &outer, l, r);
  // The offsets add up along the parents: 30 + 20 = 50 on the left, which leaves 500 - 50 - 100 =
  // 350 on the right.
  EXPECT_EQ(l, 50);
  EXPECT_EQ(r, 350);
  CALCMARGINS(&inner, &middle, l, r);
  EXPECT_EQ(l, 30);
  EXPECT_EQ(r, 170);
  CALCMARGINS(&inner, nullptr, l, r);  // stop not among the parents: the top-most
  EXPECT_EQ(l, 50);
  EXPECT_EQ(r, 350);
  EXPECT_FALSE(ISVALIDPARENT(&inner));
  TForm form;
  outer.SetParent(&form);
  // Validity depends on the whole chain: the inner control becomes valid once its top-most parent
  // gets a form.
  EXPECT_TRUE(ISVALIDPARENT(&inner));
}

TEST_F(MonitorTest, DialogPlacement) {
  TForm parent;
  parent.SetBounds(100, 100, 400, 300);
  int seenLeft = 0, seenTop = 0, seenWidth = 0, seenHeight = 0;
  int32_t answer = mrNo;
  // This stands in for the user: it notes where the box appeared and returns answer. Both are
  // captured by reference, so a later assignment changes the next reply.
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    seenLeft = d.Left();
    seenTop = d.Top();
    seenWidth = d.Width();
    seenHeight = d.Height();
    EXPECT_EQ(d.Text(), "Delete it?");
    return answer;
  });
  EXPECT_EQ(MESSAGEDLGEX("Delete it?", mtWarning, mbOK, &parent), mrNo);
  EXPECT_GT(seenWidth, 0);
  // The box is centred on its parent: one 200 wide would start at 100 + (400 - 200) / 2 = 200.
  EXPECT_EQ(seenLeft, 100 + (400 - seenWidth) / 2);
  EXPECT_EQ(seenTop, 100 + (300 - seenHeight) / 2);
  EXPECT_FALSE(CONFIRM("Delete it?", &parent));
  answer = mrYes;
  EXPECT_TRUE(CONFIRM("Delete it?", &parent));
  answer = mrOk;
  // Only mrYes confirms; mrOk counts as a refusal.
  EXPECT_FALSE(CONFIRM("Delete it?", &parent));

  // Without a parent: the main form, else the first monitor.
  platform::SetFakeMonitors({m0});
  EXPECT_TRUE(CONFIRM("Delete it?", nullptr) == false);
  EXPECT_EQ(seenLeft, (1920 - seenWidth) / 2);
  platform::Application().SetMainForm(&parent);
  CONFIRM("Delete it?", nullptr);
  EXPECT_EQ(seenLeft, 100 + (400 - seenWidth) / 2);
  // The parent is a local form, so the application must let go of it before it is destroyed.
  platform::Application().SetMainForm(nullptr);
}

// A box's buttons take the words the string store installs, and a box made
// while the interface reads right to left is laid out so; BOXTEXT words a
// text with its inserts, also without installed words.
TEST(Dialogs, WordsAndDirectionOfTheInterface) {
  std::vector<std::string> captions;
  bool rightToLeft = false;
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    captions = d.ButtonCaptions();
    rightToLeft = d.RightToLeft();
    return int32_t(mrNo);
  });
  EXPECT_FALSE(CONFIRM("?", nullptr));
  EXPECT_EQ(captions, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_FALSE(rightToLeft);
  EXPECT_EQ(BOXTEXT("Note #{1} of {2}", {"3", "6"}), "Note #3 of 6");

  // The words are looked up by their English text, and an unknown text comes back unchanged.
  platform::SetDialogWords([](const std::string& english) {
    if (english == "Retry") return std::string("إعادة المحاولة");
    if (english == "Close") return std::string("إغلاق");
    if (english == "Note #{1} of {2}") return std::string("النغمة {1} من {2}");
    return english;
  });
  platform::SetRightToLeftInterface(true);
  MESSAGEDLGEX("!", mtWarning, mbRetry | mbClose, nullptr);
  EXPECT_EQ(captions, (std::vector<std::string>{"إعادة المحاولة", "إغلاق"}));
  EXPECT_TRUE(rightToLeft);
  // The pattern is looked up with its {1} and {2} still in place. Filled in first, "Note #3 of 6"
  // would not match the stored key.
  EXPECT_EQ(BOXTEXT("Note #{1} of {2}", {"3", "6"}), "النغمة 3 من 6");
  // A box given no buttons shows OK.
  MESSAGEDLGEX("!", mtInformation, 0, nullptr);
  EXPECT_EQ(captions, (std::vector<std::string>{"OK"}));
  platform::SetRightToLeftInterface(false);
  platform::SetDialogWords(nullptr);
  platform::SetDialogAnswerer(nullptr);
}

TEST(Input, NoKeysHeld) {
  EXPECT_FALSE(SHIFTPRESSED());
  EXPECT_FALSE(CTRLPRESSED());
  EXPECT_FALSE(ALTPRESSED());
  EXPECT_FALSE(METAPRESSED());
  SETMOUSEPOS(10, 10, "test");  // harmless offscreen
}

TEST(FontStack, PushAndPop) {
  TCanvas c;
  c.Font.Size = 12;
  // 150 percent of 12 is 18. For each style, 1 switches it on, 0 leaves it alone and -1 switches
  // it off.
  FONTON(&c, 150, 1, 0, 0);
  EXPECT_EQ(c.Font.Size, 18);
  EXPECT_EQ(c.Font.Style, fsBold);
  FONTON(&c, 200, 0, 1, 0);  // percentages of the outermost saved size
  // 200 percent of the original 12, not of the current 18, which would give 36.
  EXPECT_EQ(c.Font.Size, 24);
  EXPECT_EQ(c.Font.Style, fsBold | fsItalic);
  // A small number like 9 is taken as the size itself, not as a percentage.
  FONTON(&c, 9, -1, 0, 1);
  EXPECT_EQ(c.Font.Size, 9);
  EXPECT_EQ(c.Font.Style, fsItalic | fsUnderline);
  FONTOFF(nullptr);  // the canvas of the last push
  EXPECT_EQ(c.Font.Size, 24);
  EXPECT_EQ(c.Font.Style, fsBold | fsItalic);
  FONTOFF(&c);
  FONTOFF(&c);
  EXPECT_EQ(c.Font.Size, 12);
  EXPECT_EQ(c.Font.Style, 0);
  FONTOFF(&c);  // empty stack: nothing
  EXPECT_EQ(c.Font.Size, 12);
}

TEST_F(MonitorTest, AdjustedFontSize) {
  platform::SetFakeMonitors({m0, m1});
  // The measured extent is twice the font size, whatever fonts are installed, so the results can
  // be given exactly.
  platform::SetTextMeasurerForTests(
      [](const std::string&, int32_t size, const std::string&) { return 2 * size; });
  EXPECT_DOUBLE_EQ(ADJUSTEDFONTSIZE(32, "Arial", "Xg"), 16.5);
  EXPECT_DOUBLE_EQ(ADJUSTEDFONTSIZE(30, "Arial", "Xg"), 18.0);  // 1080 div 36 = 30
  platform::SetTextMeasurerForTests([](const std::string&, int32_t, const std::string&) { return 0; });
  // A measurement of 0 leads to the same fallback size as a text that never fits.
  EXPECT_DOUBLE_EQ(ADJUSTEDFONTSIZE(32, "Arial", "Xg"), 11.0);
  platform::SetTextMeasurerForTests([](const std::string&, int32_t, const std::string&) { return 20; });
  EXPECT_DOUBLE_EQ(ADJUSTEDFONTSIZE(32, "Arial", "Xg"), 11.0);  // never fits: gives up
  platform::SetTextMeasurerForTests(nullptr);
  const double real = ADJUSTEDFONTSIZE(40, "Arial", "Xg");
  // Real measuring depends on the installed fonts, so only wide limits are checked.
  EXPECT_GT(real, 4.0);
  EXPECT_LT(real, 40.0);
}

TEST(Development, ProjectFileBesideOrAbove) {
  cvntest::TempDir tmp;
  SETEXEFILE(tmp.Path() + "a/b/c/d/e/cvn3");
  // The program lies in "e", so "a/" is four levels up and the last entry five.
  for (const char* where : {"a/b/c/d/e/", "a/b/c/d/", "a/", ""}) {
    SCOPED_TRACE(where);
    const std::string f = tmp.Write(std::string(where) + "cvn3.devbuild", "");
    // -1 forgets the stored answer, so that the next call looks at the disk again.
    SETINIDEFORTESTS(-1);
    EXPECT_EQ(INIDE(), std::string(where) != "");  // five levels up is too far
    DELETEFILE_W(f);
    // The marker file is gone, yet the answer stays as it was, because it is kept after the first
    // question.
    EXPECT_EQ(INIDE(), std::string(where) != "");  // asked once
  }
  SETINIDEFORTESTS(-1);
  EXPECT_FALSE(INIDE());
  SETEXEFILE("");
  SETINIDEFORTESTS(-1);
}

TEST(AsciiStrings, ByteOrder) {
  TAsciiStrings l;
  for (const char* s : {"b", "B", "a", "_", "Ä"}) l.Add(s);
  l.Sort();
  // Bytes are compared, not letters: capitals come before "_", that before small letters, and "Ä"
  // comes last because its UTF-8 form starts with C3.
  EXPECT_EQ(l.Strings, (std::vector<std::string>{"B", "_", "a", "b", "Ä"}));
  l.Sorted = true;
  // In a sorted list Add inserts at the proper place and returns it: "C" goes between "B" and "_".
  EXPECT_EQ(l.Add("C"), 1);
  EXPECT_EQ(l.IndexOf("a"), 3);
  EXPECT_EQ(l.IndexOf("A"), -1);
  int32_t at = -1;
  EXPECT_FALSE(l.Find("c", at));
  // When the text is missing, the position is where it would be inserted: behind "b" at 4.
  EXPECT_EQ(at, 5);
}

}  // namespace
