// The fretboard view laid out offscreen: string skins, string metrics,
// geometry, instrument loading and the marks interface.
#include "instruments/cvn_axe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_screen.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace {

// The string tables are set up once before the first test and released after the last one, so
// tests can read SSD and the skin functions without any set-up of their own.
class StringsEnvironment : public ::testing::Environment {
public:
  void SetUp() override { CVN_AXESTRINGS_INIT(); }
  void TearDown() override { CVN_AXESTRINGS_DONE(); }
};
// The constant exists for its initialiser, which registers the environment before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StringsEnvironment);

using cvntest::LogCapture;

// Overrides one value of an instrument; the path lists nested nodes separated by " > ". Changes
// have to be made before load() to show up in the view.
void set(TXMLNode* node, const std::string& path, const std::string& value) {
  node->FOCN(path)->SETVALUE(value);
}

// A six-string guitar in standard tuning.
std::unique_ptr<TCvnInstrument> guitar(int frets = 22) {
  auto instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  // The defaults go in first, so the fret count written next is the one that stands.
  instrument->DEFAULTGUITAR(frets);
  set(instrument.get(), "Setup > FretCount", std::to_string(frets));
  return instrument;
}

// Each test gets a fresh parent and view, so bends, marks and view flags set by one test cannot
// reach another.
class AxeTest : public ::testing::Test {
protected:
  TControl parent;
  TAxe* axe = nullptr;

  void SetUp() override {
    axe = new TAxe(&parent);
    axe->SetParent(&parent);
    axe->SetBounds(0, 0, 600, 200);
  }
  // The size and the instrument are set before CALCMETRICS, which works out positions from both.
  // Bends or view flags set before this call are covered by it; a test that changes them
  // afterwards calls CALCMETRICS again.
  void load(TCvnInstrument* instrument, int32_t width = 600, int32_t height = 200) {
    axe->SetBounds(0, 0, width, height);
    axe->LOADINSTRUMENT(instrument);
    axe->CALCMETRICS();
  }
  TStringMetrics* string(int32_t s) { return axe->StringsMetrics->GETSTRINGMETRICS(s); }
  // The segment of a string that was split at the position.
  static const TStringSegment* splitAt(const TStringSegment* s, int32_t position) {
    // A segment without children was not split, so the search ends there. Null is accepted as
    // well, which lets the recursion pass on a child unchecked.
    if (!s || !s->LeftChild) return nullptr;
    // The split position is where the left child ends. The parent is returned, not the child,
    // because SplitOffset belongs to the segment that was split.
    if (s->LeftChild->End == position) return s;
    if (const TStringSegment* l = splitAt(s->LeftChild, position)) return l;
    return splitAt(s->RightChild, position);
  }
};

// ------------------------------------------------------------ skins

TEST(StringSkins, NamesGiveSkins) {
  // Case does not matter, and one letter is enough for a family. Numbers are capped: Steel9 gives
  // 6, and W99 gives 21 just as W10 does. W1x2 also lands on 21, not on 12. Unknown and empty
  // names fall back to 2.
  const std::pair<const char*, int> cases[] = {
      {"STEEL", 1}, {"steel1", 1}, {"S1", 1},  {"Steel12", 6}, {"Nylon2", 9}, {"N5", 10},
      {"Wound", 12}, {"W10", 21},  {"W99", 21}, {"Bronze", 2},  {"", 2},       {"w3", 14},
      {"Nylon", 8},  {"x", 2},     {"Steel9", 6}, {"W1x2", 21}};
  for (const auto& [name, skin] : cases)
    EXPECT_EQ(GETSTRINGSKINFROMDESCRIPTION(name), skin) << name;
}

TEST(StringSkins, WoundGreysFollowTheTable) {
  // Row k holds k + 2 greys for phase 0, then as many for phase 1. They fall from 150 or 220 in
  // equal steps of the start divided by twice the thickness: with three rows 150 drops by 25 to
  // 100. Halves round either way (137.5 is 138 in the second row but 137 in the fourth), so the
  // values are listed, not recomputed.
  const std::vector<std::vector<int>> table = {
      {150, 125, 100, 220, 183, 147},
      {150, 131, 112, 94, 220, 192, 165, 138},
      {150, 135, 120, 105, 90, 220, 198, 176, 154, 132},
      {150, 137, 125, 112, 100, 88, 220, 202, 183, 165, 147, 128},
      {150, 139, 129, 118, 107, 96, 86, 220, 204, 189, 173, 157, 141, 126},
      {150, 141, 131, 122, 112, 103, 94, 84, 220, 206, 192, 179, 165, 151, 138, 124},
      {150, 142, 133, 125, 117, 108, 100, 92, 83, 220, 208, 196, 183, 171, 159, 147, 134, 122},
      {150, 142, 135, 127, 120, 112, 105, 98, 90, 83,
       220, 209, 198, 187, 176, 165, 154, 143, 132, 121},
      {150, 143, 136, 130, 123, 116, 109, 102, 95, 89, 82,
       220, 210, 200, 190, 180, 170, 160, 150, 140, 130, 120},
      {150, 144, 137, 131, 125, 119, 112, 106, 100, 94, 88, 81,
       220, 211, 202, 192, 183, 174, 165, 156, 147, 138, 128, 119}};
  for (int k = 1; k <= 10; ++k) {
    std::vector<int> greys;
    // Phase is the outer loop because the table lists a whole phase before the next one.
    for (int phase = 0; phase < 2; ++phase)
      for (int r = 0; r < SSD[11 + k].Thickness; ++r) {
        const auto& c = SSD[11 + k].Colors[r][phase];
        EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]);
        greys.push_back(c[0]);
      }
    EXPECT_EQ(greys, table[k - 1]) << "Wound" << k;
  }
  for (int k = 12; k <= 21; ++k) {
    const TStringSkinRec& rec = SSD[k];
    EXPECT_EQ(rec.Period, 2);
    // Skin 12 is 3 pixels thick and skin 21 is 12.
    EXPECT_EQ(rec.Thickness, k - 9);
    EXPECT_EQ(rec.Opacity[0], 50);
    EXPECT_EQ(rec.Shadow[rec.Thickness - 1], 30);
  }
  // These indexes lie between and after the skin families 1 to 6, 8 to 10 and 12 to 21, and must
  // stay empty.
  for (int empty : {0, 7, 11, 22, 23}) {
    EXPECT_EQ(SSD[empty].Period, 0) << empty;
    EXPECT_EQ(SSD[empty].Thickness, 0) << empty;
  }
  EXPECT_EQ(SSD[9].Colors[2][0], (std::array<uint8_t, 3>{206, 217, 225}));  // blue, green, red
}

TEST(StringSkins, DefaultSkinsByStringCount) {
  auto skins = [](int count) {
    std::vector<int> v;
    for (int s = 1; s <= count; ++s) v.push_back(DEFAULTSTRINGSKIN(s, count));
    return v;
  };
  // Six strings map straight to skins 1 to 6. Four take the wound skins 17 to 20, a fifth goes
  // back to 18, and a seventh string repeats 6.
  EXPECT_EQ(skins(6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(skins(4), (std::vector<int>{17, 18, 19, 20}));
  EXPECT_EQ(skins(5), (std::vector<int>{17, 18, 19, 20, 18}));
  EXPECT_EQ(skins(7), (std::vector<int>{1, 2, 3, 4, 5, 6, 6}));
}

TEST(StringSkins, SamplePicture) {
  QImage image(40, 36, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so without the fill the comparison could differ from run to
  // run.
  image.fill(Qt::white);
  TCanvas canvas;
  canvas.Target = &image;
  PAINTSTRINGSAMPLE(canvas, TRect{0, 0, 40, 12}, "Steel3");
  PAINTSTRINGSAMPLE(canvas, TRect{0, 12, 40, 24}, "Nylon2");
  PAINTSTRINGSAMPLE(canvas, TRect{0, 24, 40, 36}, "Wound3");
  EXPECT_TRUE(cvntest::MatchesGolden(image, "tests/instruments/golden/string_samples.png"));
}

// ------------------------------------------------------------ string metrics

TEST_F(AxeTest, LanesOfTheStrings) {
  auto g = guitar();
  set(g.get(), "Skins > Skin > Strings > S1 > S1", "Steel3");
  axe->FrontBand.Height = 90;
  load(g.get(), 600, 230);
  // The lane numbers below hold only for this board, so the test stops here if it differs.
  ASSERT_EQ(axe->BoardRect.Top, 100);
  ASSERT_EQ(axe->BoardRect.Bottom, 220);
  // The lanes share the board plus 4 pixels on either side, 96 to 224, which is 128 pixels for six
  // strings. The first centre is 96 + 128 / 12, rounded to 107, and the last lane ends at 223.
  EXPECT_EQ(string(1)->LaneTop, 96);
  EXPECT_EQ(string(1)->Centre, 107);
  EXPECT_EQ(string(1)->LaneBottom, 116);
  EXPECT_EQ(string(1)->Top, 105);
  EXPECT_EQ(string(1)->Bottom, 109);
  EXPECT_EQ(string(6)->LaneBottom, 223);
  EXPECT_EQ(string(2)->Skin1, 9);  // the guitar's Nylon2
}

TEST_F(AxeTest, BendsPushTheNeighbour) {
  auto g = guitar();
  axe->ADDSTRINGBENDINFO(3, 7, 150);
  load(g.get());
  const TStringSegment* s3 = splitAt(string(3)->Root, 7);
  const TStringSegment* s4 = splitAt(string(4)->Root, 7);
  ASSERT_TRUE(s3 && s4);
  // Offsets are percentages of the distance between strings. At 150 string 3 goes 50 past string
  // 4's place and pushes string 4 by that much.
  EXPECT_EQ(s3->SplitOffset, 150);
  EXPECT_EQ(s4->SplitOffset, 50);
  axe->ADDSTRINGBENDINFO(4, 7, 30);
  axe->CALCMETRICS();
  // String 4's own bend of 30 is less than the push of 50, so the larger one wins and they are not
  // added up.
  EXPECT_EQ(splitAt(string(4)->Root, 7)->SplitOffset, 50);
  // String 3 moves past string 4's place, string 4 half way to string 5's.
  const int32_t x = axe->NOTEX(7);
  EXPECT_GT(string(3)->GETYATX(x), string(4)->Centre);
  EXPECT_GT(string(4)->GETYATX(x), string(4)->Centre);
  EXPECT_LT(string(4)->GETYATX(x), string(5)->Centre);
}

TEST_F(AxeTest, APressedStringTouchesTheBoard) {
  auto g = guitar();
  axe->ADDSTRINGBENDINFO(2, 7, 12);
  load(g.get());
  const TStringMetrics* s = string(2);
  // A small amount such as 12 counts as pressing the string down, so there is no sideways offset;
  // the shift seen below is the string's height over the fret.
  EXPECT_EQ(splitAt(s->Root, 7)->SplitOffset, 0);
  const int32_t x7 = axe->NOTEX(7), h7 = axe->GETPIXACTIONFRETX(7);
  EXPECT_EQ(s->GETYATX(x7), s->Centre + h7);
  EXPECT_EQ(s->GETYATX(axe->NUTX() + 6), s->Centre);
  EXPECT_EQ(s->GETYATX(axe->BRIDGEX() - 1), s->Centre);
  // Half way between the nut end and the fret the string should be half way down. The tolerance of
  // one pixel allows for integer rounding.
  const int32_t mid = (axe->NUTX() + 6 + x7 - 1) / 2;
  EXPECT_NEAR(s->GETYATX(mid), s->Centre + h7 / 2.0, 1.0);
  // Unlike a wide bend, a press leaves the neighbouring string where it is.
  EXPECT_EQ(string(1)->GETYATX(x7), string(1)->Centre);
}

TEST_F(AxeTest, APressedStringWithTheNutOnTheRight) {
  auto g = guitar();
  axe->SETLEFTY(true);
  axe->ADDSTRINGBENDINFO(2, 7, 12);
  load(g.get());
  const TStringMetrics* s = string(2);
  const int32_t x7 = axe->NOTEX(7);
  EXPECT_GT(axe->NUTX(), x7);
  EXPECT_EQ(s->GETYATX(x7), s->Centre + axe->GETPIXACTIONFRETX(7));
  // The offset from the nut changes sign compared with the normal view, because the string now
  // runs leftwards from it.
  EXPECT_EQ(s->GETYATX(axe->NUTX() - 6), s->Centre);
  EXPECT_EQ(s->GETYATX(axe->BRIDGEX()), s->Centre);
  EXPECT_EQ(axe->XY2SF(axe->Width() - 5, s->Centre).Fret, 0);
}

TEST_F(AxeTest, ALoneStringAndNoStrings) {
  auto g = guitar();
  set(g.get(), "Setup > StringCount", "1");
  load(g.get());
  const TStringMetrics* s = string(1);
  // A lone string has no neighbour to measure a distance from, so its own lane is the hit zone,
  // with both ends included.
  EXPECT_EQ(axe->XY2SF(axe->NOTEX(3), s->LaneTop).Strg, 1);
  EXPECT_EQ(axe->XY2SF(axe->NOTEX(3), s->LaneBottom).Strg, 1);
  EXPECT_EQ(axe->XY2SF(axe->NOTEX(3), s->LaneBottom + 1).Strg, -1);
  set(g.get(), "Setup > StringCount", "0");
  load(g.get());
  const TStrgFret none = axe->XY2SF(axe->NOTEX(3), 100);
  EXPECT_EQ(none.Strg, -1);
  EXPECT_EQ(none.Fret, -1);
}

TEST(CreateAxe, TopAlignedOutsideAPanel) {
  TControl parent;
  parent.SetBounds(0, 0, 640, 480);
  TAxe* axe = CREATEAXE(&parent, &parent);
  EXPECT_EQ(axe->Width(), 640);
  EXPECT_EQ(axe->Height(), 200);
  EXPECT_EQ(axe->Align(), alTop);
  EXPECT_EQ(axe->HoverMode, hmRing);
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the rest of the name open.
  EXPECT_EQ(axe->Name().rfind("Axe", 0), 0u);
}

TEST(StringBends, TableAndText) {
  // The bend table works without a view, so none is passed.
  TStringsMetrics m(nullptr);
  m.ADDSTRINGBENDINFO(2, 5, 40);
  // A second bend at the same place keeps the larger signed amount: 40 stays over 30, and -10
  // replaces -50.
  m.ADDSTRINGBENDINFO(2, 5, 30);
  m.ADDSTRINGBENDINFO(3, 5, -50);
  m.ADDSTRINGBENDINFO(3, 5, -10);
  m.ADDSTRINGBENDINFO(2, 6, 1);
  m.ADDSTRINGBENDINFO(2, 7, 2);
  // A string holds three bends. Frets 5, 6 and 7 have filled string 2, so this one is dropped.
  m.ADDSTRINGBENDINFO(2, 8, 3);  // a fourth
  // Strings 13 and 0 lie just outside the twelve the table serves.
  m.ADDSTRINGBENDINFO(13, 5, 50);
  m.ADDSTRINGBENDINFO(0, 5, 50);
  // BendTable counts from 0, so string 2 is at index 1.
  EXPECT_EQ(m.BendTable[1].Count, 3);
  EXPECT_EQ(m.BendTable[1].Bends[0].Amount, 40);
  EXPECT_EQ(m.BendTable[2].Bends[0].Amount, -10);
  m.CLEARSTRINGBENDS();
  m.SETCOUNT(6);
  EXPECT_EQ(m.GETSTRINGSBENDSSTRING(), "");
  m.ADDSTRINGBENDINFO(3, 7, 50);
  // Each entry reads string, fret and amount, closed by a semicolon.
  EXPECT_EQ(m.GETSTRINGSBENDSSTRING(), "3.7.50;");
  m.CLEAR();
}

TEST_F(AxeTest, PointsToStringsAndFrets) {
  auto g = guitar();
  load(g.get());
  const int32_t y3 = string(3)->Centre;
  EXPECT_EQ(axe->XY2SF(5, y3).Fret, 0);
  EXPECT_EQ(axe->XY2SF(5, y3).Strg, 3);
  // One pixel beyond the last fret is a miss, and both fields turn to -1 even though the height
  // matches a string.
  const TStrgFret past = axe->XY2SF(axe->FRETLINE(22) + 1, y3);
  EXPECT_EQ(past.Strg, -1);
  EXPECT_EQ(past.Fret, -1);
  const TStrgFret at5 = axe->XY2SF(axe->NOTEX(5), string(6)->Centre);
  EXPECT_EQ(at5.Strg, 6);
  EXPECT_EQ(at5.Fret, 5);
  // Outer zones reach a quarter of the string distance outwards.
  const int32_t d = string(2)->Centre - string(1)->Centre;
  const int32_t edge = string(1)->Centre - (d / 2) / 2;
  EXPECT_EQ(axe->XY2SF(axe->NOTEX(5), edge).Strg, 1);
  EXPECT_EQ(axe->XY2SF(axe->NOTEX(5), edge - 1).Strg, -1);
}

TEST_F(AxeTest, GuitarAsBassSpreadsFourStrings) {
  auto g = guitar();
  axe->GuitarAsBass = true;
  for (TFretboardView view : {fvNormal, fvFront}) {
    axe->SETVIEW(view);
    load(g.get());
    const int32_t top = axe->BoardRect.Top - 4, h = axe->BoardRect.Bottom + 4 - top;
    // The two highest strings are parked far above the view, out of sight, but keep their metrics.
    EXPECT_EQ(string(1)->Centre, -100);
    EXPECT_EQ(string(2)->Centre, -100);
    for (int32_t s = 3; s <= 6; ++s) {
      // The front view reverses the order. String 3 takes the first of four equal lanes in the
      // normal view, centred at h / 8, and the last one in the front view, at 7h / 8.
      const int32_t j = view == fvNormal ? s - 3 : 6 - s;
      EXPECT_EQ(string(s)->Centre, top + MulDiv(h, 2 * j + 1, 8)) << s;
      // Strings 3 to 6 get skins 17 to 20, the defaults of a four-string instrument.
      EXPECT_EQ(string(s)->Skin1, 14 + s);
    }
  }
}

// ------------------------------------------------------------ geometry

TEST_F(AxeTest, FretPositions) {
  auto g = guitar(22);
  load(g.get());
  EXPECT_EQ(axe->FRETLINE(12), 392);
  EXPECT_EQ(axe->CELLMIDDLE(0), 12);
  EXPECT_EQ(axe->NOTEX(0), 12);
  EXPECT_EQ(axe->NOTEX(5), axe->FRETLINE(4) + (axe->FRETLINE(5) - axe->FRETLINE(4)) / 2);
  axe->SETLEFTY(true);
  axe->CALCMETRICS();
  // The mirror image of 392 in a view 600 wide.
  EXPECT_EQ(axe->FRETLINE(12), 208);
  EXPECT_EQ(axe->NOTEX(0), 600 - 12);
  axe->SETLEFTY(false);
  axe->SETBRIDGEVIEW(bvScale);
  axe->CALCMETRICS();
  EXPECT_EQ(axe->BRIDGEX(), 592);
  // With the whole scale in view, fret 12 halves it: 308 lies midway between 24, the end of the
  // open cell, and the bridge at 592.
  EXPECT_EQ(axe->FRETLINE(12), 308);
  EXPECT_EQ(axe->BoardRect.Right, axe->FRETLINE(22) + 18);
}

TEST_F(AxeTest, FretlessMarksSitOnTheLines) {
  auto g = guitar(22);
  set(g.get(), "Setup > Fretless", "1");
  load(g.get());
  // With frets the mark would sit between two lines, as in the test above.
  EXPECT_EQ(axe->NOTEX(5), axe->FRETLINE(5));
  // A point just past the middle of cell 6 belongs to fret 6.
  const int32_t y = string(2)->Centre;
  // The border between two frets moves along with the marks: it is the middle of the cell, and
  // that pixel already counts for the higher fret.
  EXPECT_EQ(axe->XY2SF(axe->CELLMIDDLE(6) - 1, y).Fret, 5);
  EXPECT_EQ(axe->XY2SF(axe->CELLMIDDLE(6), y).Fret, 6);
}

TEST_F(AxeTest, ViewSetters) {
  axe->SETLEFTY(true);
  // Setting the same value twice must not toggle it back.
  axe->SETLEFTY(true);
  EXPECT_EQ(axe->GETVIEW(), fvLefty);
  // The piano view is refused here, where no keyboard instrument is loaded, and the current view
  // stays.
  axe->SETVIEW(fvPiano);
  EXPECT_EQ(axe->GETVIEW(), fvLefty);
  axe->SETFRONT(true);
  EXPECT_EQ(axe->GETVIEW(), fvLeftyFront);
  axe->SETLEFTY(false);
  EXPECT_EQ(axe->GETVIEW(), fvFront);
  axe->SETFRONT(false);
  EXPECT_EQ(axe->GETVIEW(), fvNormal);
}

TEST_F(AxeTest, StringYOutsideTheStrings) {
  auto g = guitar();
  load(g.get());
  // Strings 0 and 7 do not exist; they give a place 20 pixels beyond the outer strings. The front
  // view turns the order round, so the sign flips there.
  EXPECT_EQ(axe->GETSTRINGY(0, 3), axe->GETSTRINGY(1, 3) - 20);
  EXPECT_EQ(axe->GETSTRINGY(7, 3), axe->GETSTRINGY(6, 3) + 20);
  axe->SETFRONT(true);
  axe->CALCMETRICS();
  EXPECT_EQ(axe->GETSTRINGY(0, 3), axe->GETSTRINGY(1, 3) + 20);
  EXPECT_EQ(axe->SF2MIDI(6, 0), 40);
  // String 1 is 64 when open, and 22 frets add up to 86. Frets or strings out of range give 0.
  EXPECT_EQ(axe->SF2MIDI(1, 22), 86);
  EXPECT_EQ(axe->SF2MIDI(1, 23), 0);
  EXPECT_EQ(axe->SF2MIDI(7, 0), 0);
}

TEST_F(AxeTest, APianoAfterAGuitar) {
  auto g = guitar();
  load(g.get());
  auto piano = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  set(piano.get(), "ID", "Piano");
  set(piano.get(), "Setup > Type", "Keyboard");
  // Called without CALCMETRICS, so the checks below cover what loading alone must switch over from
  // the guitar.
  axe->LOADINSTRUMENT(piano.get());
  EXPECT_TRUE(axe->ISPIANO());
  EXPECT_EQ(axe->GETVIEW(), fvPiano);
  EXPECT_TRUE(axe->MarkInfo->KeyboardLayout);
  EXPECT_EQ(axe->MarkInfo->LastFret - axe->MarkInfo->FirstFret + 1, 121);
  EXPECT_EQ(axe->GETSTRINGCOUNT(), 1);
}

// ------------------------------------------------------------ marks

TEST_F(AxeTest, MarksOnARealView) {
  auto g = guitar();
  load(g.get());
  axe->SETMARKS("", "P3.5Fc");
  const PMarkRec rec = axe->MarkInfo->GETMARK(3, 5);
  ASSERT_NE(rec, nullptr);
  EXPECT_NE(rec->Kind, 0);
  EXPECT_EQ(rec->X, axe->NOTEX(5));
  EXPECT_EQ(rec->Y, axe->GETSTRINGY(3, 5));

  axe->SETVIEW(fvFront);
  axe->SETBENDPARAMS("Z@3.7");
  axe->SETBENDPARAMS("V400@3.7");
  axe->SETBENDPARAMS("V40@7.7");
  // String 7 and fret 23 are off this guitar, so these two calls leave no entry in the expected
  // text.
  axe->SETBENDPARAMS("V40@3.23");
  axe->SETBENDPARAMS("@3.7");
  EXPECT_EQ(axe->Params.StringBends, "3.7.-12;");
  axe->SETFINGERING("a5x3b4x5R");
  // By now marks, bends, fingering and extra text are all present, so one CLEARMARKS call has to
  // remove every kind.
  axe->ExtraMarkText = "free";
  EXPECT_TRUE(axe->CLEARMARKS("", false, false));
  // Clearing keeps the record in place and only resets its Kind to 0.
  EXPECT_EQ(axe->MarkInfo->GETMARK(3, 5)->Kind, 0);
  EXPECT_EQ(axe->StringsMetrics->GETSTRINGSBENDSSTRING(), "");
  EXPECT_EQ(axe->ExtraMarkText, "");
  EXPECT_FALSE(axe->Fingers->Visible);
  // The result tells whether there was anything to clear, so a second call gives false.
  EXPECT_FALSE(axe->CLEARMARKS("", false, false));
}

// ------------------------------------------------------------ mends

TEST_F(AxeTest, OversizedCustomInstrumentIsClamped) {
  // The capture has to exist before the load, which is when the warning is written.
  LogCapture log;
  auto g = guitar();
  set(g.get(), "ID", "My_Harp");
  set(g.get(), "Setup > StringCount", "13");
  set(g.get(), "Setup > FretCount", "30");
  load(g.get());
  EXPECT_EQ(axe->GETSTRINGCOUNT(), 12);
  EXPECT_EQ(axe->GETFRETCOUNT(), 24);
  EXPECT_EQ(axe->Fingers->StringCount, 12);
  EXPECT_EQ(axe->StringsMetrics->GETCOUNT(), 12);
  // Only the view is limited to 12 strings and 24 frets; the instrument keeps its own count.
  EXPECT_EQ(g->STRINGCOUNT(), 13);
  EXPECT_EQ(log.Count("My_Harp has 13 strings and 30 frets"), 1);
  // Each string has 25 slots, frets 0 to 24, so the last mark is at 11 * 25 + 24 = 299.
  EXPECT_EQ(axe->MarkInfo->GETMARK(12, 24), &axe->MarkInfo->Marks[299]);
}

TEST_F(AxeTest, MissingFretCountAndNarrowView) {
  auto g = guitar();
  // The node is removed, not set to 0, to show that a missing count reads as no frets. Open
  // strings can still be hit.
  g->FINDNODE("Setup", false)->DELETENODE("FretCount");
  load(g.get());
  EXPECT_EQ(axe->GETFRETCOUNT(), 0);
  EXPECT_EQ(axe->XY2SF(5, string(1)->Centre).Fret, 0);
  auto n = guitar();
  load(n.get(), 34, 200);
  EXPECT_EQ(axe->GETPIXACTIONFRETX(5), 6);
}

TEST_F(AxeTest, MissingTuningWarnsOnce) {
  LogCapture log;
  auto g = guitar();
  g->DELETENODE("Tunings");
  load(g.get());
  EXPECT_EQ(log.Count("Guitar_Classical has no tuning"), 1);
  // Without a tuning the note is 0, the same answer as for a place off the board.
  EXPECT_EQ(axe->SF2MIDI(1, 0), 0);
}

// The instruments are loaded once and shared by the tests of this suite, so a test should not
// change them.
class ShippedAxe : public AxeTest {
protected:
  static void SetUpTestSuite() {
    const std::string share = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/";
    // The pack is gone when this function returns, so the instruments created from it must be able
    // to live without it.
    TResources pack(nullptr, share + "common.dbx");
    CREATEINSTRUMENTSFROMPACK(pack);
  }
  static void TearDownTestSuite() { FREEINSTRUMENTS(); }
  static TCvnInstrument* byId(const std::string& id) {
    for (TXMLNode* child : INSTRUMENTS->Children())
      if (child->VAL("ID") == id) return dynamic_cast<TCvnInstrument*>(child);
    // Null also results when the node found is not an instrument, so callers check before using
    // it.
    return nullptr;
  }
};

TEST_F(ShippedAxe, FiveStringBanjo) {
  TCvnInstrument* banjo = byId("Banjo_5");
  ASSERT_NE(banjo, nullptr);
  load(banjo);
  EXPECT_TRUE(axe->GETBANJO5());
  // The fifth string starts at fret 5, so there is no note at fret 3.
  EXPECT_EQ(axe->SF2MIDI(5, 3), 0);
  EXPECT_EQ(axe->SF2MIDI(5, 5), 67);
  const TStrgFret hole = axe->XY2SF(axe->NOTEX(3), string(5)->Centre);
  // Where the short string is missing only the string is -1; the fret is still reported, unlike a
  // point off the board.
  EXPECT_EQ(hole.Strg, -1);
  EXPECT_EQ(hole.Fret, 3);
  EXPECT_EQ(axe->XY2SF(axe->NOTEX(6), string(5)->Centre).Strg, 5);
  EXPECT_EQ(axe->BanjoCutCode, 7);
  EXPECT_LT(axe->BanjoTransitionRect.Left, axe->BanjoTransitionRect.Right);
}

}  // namespace
