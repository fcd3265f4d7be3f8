/*
 * Pins the staff kinds, the tables indexed by them, and the sprites the depot makes from the glyph
 * table. A kind's ordinal is its key throughout: it selects table entries and finds the sprite, so
 * a shifted ordinal can show up in several tests at once. Each Depot test works on a filled depot
 * of its own and may empty it or add to it. The last test goes through the global services
 * instead, so it shuts them down and resets them before it ends.
 */
#include "instruments/cvn_staff.h"

#include <gtest/gtest.h>

#include <set>

#include "instruments/cvn_instrumentservices.h"
#include "shell/cvn_services.h"
#include "tests/instruments/log_capture.h"

namespace {

// The samples sit mostly at the edges of runs of kinds, so a kind inserted or removed earlier
// shifts a later ordinal and fails here. The count is one more than the last ordinal: soNothing is
// 237, the count 238.
TEST(StaffKinds, OrdinalsFollowTheOrderOfTheKinds) {
  EXPECT_EQ(STAFFOBJECTKINDCOUNT, 238);
  const struct {
    TStaffObjectKind kind;
    int32_t ordinal;
  } cases[] = {{soNatural, 0},    {soRest4, 5},           {soChiaveSol, 36},
               {soSpace, 65},     {soBar_Begin, 66},      {soKey, 82},
               {soKey_End, 100},  {soNewGroup_Begin, 101}, {soGroup_11, 103},
               {soNewGroup_End, 148}, {soN0, 149},        {soBN12, 185},
               {soFLx0, 186},     {soFRx0, 196},          {soArrLx, 206},
               {soLines_Begin, 210}, {soStaccatoAbove, 220}, {soNothing, 237}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<int32_t>(c.kind), c.ordinal);
}

TEST(StaffKinds, ClefNamesAndFingeringTables) {
  // The size is asserted, not just expected, because the lines below index the table and would
  // read past the end of a shorter one.
  ASSERT_EQ(std::size(STAFFTYPENAMES), 6u);
  EXPECT_STREQ(STAFFTYPENAMES[stUnspecified], "Unspecified");
  EXPECT_STREQ(STAFFTYPENAMES[stTreble8], "Treble8");
  EXPECT_STREQ(STAFFTYPENAMES[stBass8], "Bass8");
  EXPECT_STREQ(STAFFTYPENAMES[stGrand], "Grand");
  ASSERT_EQ(std::size(LXRXCODES), 7u);
  ASSERT_EQ(std::size(LXRXTITLES), 7u);
  EXPECT_STREQ(LXRXCODES[lrxDefault], "");
  EXPECT_STREQ(LXRXCODES[lrxRLT], "RLT");
  EXPECT_STREQ(LXRXCODES[lrxTLR], "TLR");
  EXPECT_STREQ(LXRXTITLES[lrxDefault], "Default (R-T-L)");
  EXPECT_STREQ(LXRXTITLES[lrxTRL], "TAB > Right > Left");
  EXPECT_STREQ(LXRXTITLES[lrxTLR], "TAB > Left > Right");
}

TEST(StaffKinds, RhythmGroupNamesBySize) {
  // The index is the group size, so sizes 0 and 1 keep empty lists. For size 2 the markers lie 11
  // apart, and the minus 1 below leaves the ten kinds between them.
  const size_t sizes[] = {0, 0, 10, 13, 3, 2, 4, 2};
  for (size_t n = 0; n < 8; ++n) EXPECT_EQ(NEWGROUPNAMES[n].size(), sizes[n]) << n;
  // The names follow the group kinds: one kind per name between the
  // begin and end markers of each size.
  EXPECT_EQ(soGroup_2_end - soGroup_2_begin - 1, 10);
  EXPECT_EQ(soGroup_3_end - soGroup_3_begin - 1, 13);
  EXPECT_EQ(soGroup_7_end - soGroup_7_begin - 1, 2);
  EXPECT_EQ(NEWGROUPNAMES[2].front(), "G11");
  EXPECT_EQ(NEWGROUPNAMES[3].back(), "Gr00t");
  EXPECT_EQ(NEWGROUPNAMES[6][1], "G6x1t");
}

TEST(StaffGlyphTable, NamesOnceInKindOrderByGroup) {
  ASSERT_EQ(STAFFGLYPHS.size(), 161u);
  int counts[3] = {0, 0, 0};
  std::set<std::string> names;
  // Starting below ordinal 0 lets a first glyph of kind 0 pass. The strict comparison also rules
  // out two glyphs of one kind, while gaps between kinds are allowed.
  int previous = -1;
  for (const TStaffGlyph& g : STAFFGLYPHS) {
    ++counts[g.Group];
    EXPECT_TRUE(names.insert(g.Name).second) << g.Name;
    EXPECT_GT(static_cast<int>(g.Kind), previous) << g.Name;
    previous = g.Kind;
  }
  EXPECT_EQ(counts[sgStandard], 109);
  EXPECT_EQ(counts[sgNumber], 37);
  EXPECT_EQ(counts[sgFinger], 15);
}

class Depot : public ::testing::Test {
protected:
  // Fresh for every test, since googletest builds a new fixture object each time; its constructor
  // has already loaded the table.
  TSpriteDepot depot;
};

TEST_F(Depot, HoldsEveryGlyphOfTheTable) {
  EXPECT_EQ(depot.COUNT(), 161);
  for (const TStaffGlyph& g : STAFFGLYPHS) {
    const TStaffSprite* s = depot.SPRITE(g.Kind);
    ASSERT_NE(s, nullptr) << g.Name;
    EXPECT_EQ(s->Name, g.Name);
    EXPECT_EQ(s->Kind, g.Kind);
  }
  // These kinds have an ordinal but no glyph, some of them being begin and end markers, so the
  // look-up gives null.
  for (TStaffObjectKind k : {soRest, soBlank, soBar_Begin, soKey_End, soNewGroup_Begin,
                             soGroup_11, soFLx0, soFLx5, soFLxEnd, soFRx0, soLines_Begin,
                             soChordName, soText, soDefault, soNothing})
    EXPECT_EQ(depot.SPRITE(k), nullptr) << k;
  for (int k = soChordName; k <= soNothing; ++k)
    EXPECT_EQ(depot.SPRITE(static_cast<TStaffObjectKind>(k)), nullptr) << k;
  // One past the last kind and one before the first: the look-up has to answer null for both
  // rather than index outside its range.
  EXPECT_EQ(depot.SPRITE(static_cast<TStaffObjectKind>(238)), nullptr);
  EXPECT_EQ(depot.SPRITE(static_cast<TStaffObjectKind>(-1)), nullptr);
}

// In the mask text 3.14 is not a fraction but the two anchors 3 and 14. A sprite may have a size
// and an empty mask, as Space does, or a mask that gives no size, as Flat does.
TEST_F(Depot, KnownGeometry) {
  const struct {
    TStaffObjectKind kind;
    const char* name;
    int32_t w, h, x, y;
    const char* mask;
  } rows[] = {
      {soNatural, "Natural", 6, 30, 3, 14, "Natural=6x30,3.14"},
      {soChiaveSol, "ChiaveSol", 16, 47, 0, 29, "ChiaveSol=16x47,0.29"},
      {soBN12, "BN12", 20, 14, 10, 7, "BN12=20x14,10.7"},
      {soNote1_4, "Note1_4", 20, 35, 5, 30, "Note1_4=20x35,5.30"},
      {soDot, "Dot", 3, 3, 1, 1, "Dot=3x3,1.1"},
      {soN10, "N10", 14, 9, 7, 4, "N10=14x9,7.4"},
      {soFLxThumb, "fn_thumb", 9, 9, 4, 4, "fn_thumb=9x9,4.4"},
      {soFRxM, "PIMA_M", 12, 7, 6, 7, "PIMA_M=12x7,6.7"},
      {soSpace, "Space", 10, 100, 5, 50, ""},
      {soBarLine, "BarLine", 7, 100, 1, 50, ""},
      {soKeyG, "Kg", 1, 1, 0, 0, ""},
      {soKey, "K", 1, 1, 0, 0, ""},
      {soBarNumber, "BarNUm", 1, 1, 0, 0, ""},
      {soGroupFrame, "GF", 1, 1, 0, 0, ""},
      {soTieDn, "TieDn", 1, 1, 0, 0, ""},
      {soFlat, "Flat", 0, 0, 0, 0, "Flat=0x0"},
      {soFRxTap, "RX_Tap", 0, 0, 0, 0, "RX_Tap=0x0"},
  };
  for (const auto& r : rows) {
    const TStaffSprite* s = depot.SPRITE(r.kind);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->Name, r.name);
    EXPECT_EQ(s->Width, r.w) << r.name;
    EXPECT_EQ(s->Height, r.h) << r.name;
    EXPECT_EQ(s->AnchorX, r.x) << r.name;
    EXPECT_EQ(s->AnchorY, r.y) << r.name;
    EXPECT_EQ(s->Mask, r.mask) << r.name;
  }
  // The code character: the anchor x, or half the width when that is 0.
  EXPECT_EQ(depot.SPRITE(soChiaveSol)->Code, std::string(1, '\x08'));
  // ChiaveSol above has anchor x 0, so half of its width 16 gives 8; here the anchor x 3 is used
  // as it is.
  EXPECT_EQ(depot.SPRITE(soNatural)->Code, std::string(1, '\x03'));
  EXPECT_EQ(depot.SPRITE(soBN12)->Code, std::string(1, '\x0A'));
}

TEST_F(Depot, MaskHeaders) {
  // The constructor has filled these kinds, and a kind that has a sprite refuses another, so the
  // depot is emptied first.
  depot.FREESPRITES();
  EXPECT_EQ(depot.COUNT(), 0);
  const struct {
    TStaffObjectKind kind;
    const char* mask;
    const char* name;
    int32_t w, h, x, y;
  } rows[] = {
      {soFRxP, "PIMA_P=8x10,4.7", "PIMA_P", 8, 10, 4, 7},
      {soNatural, "X=6x30", "X", 6, 30, 3, 15},
      {soFlat, "X=6x30,3", "X", 6, 30, 3, 15},
      {soSharp, "Sh=5x9,2.3:AbCd,ef", "Sh", 5, 9, 2, 3},
      {soDot, "Big=300x4,200.1", "Big", 300, 4, 200, 1},
  };
  // Without an anchor, half the width and half the height stand in: 6x30 gives 3 and 15. If only y
  // is missing, it alone is halved. Text after a colon leaves the numbers alone but stays in Mask.
  // The anchor x 200 becomes U+00C8, the two bytes checked below.
  for (const auto& r : rows) {
    TStaffSprite* s = depot.ADDSPRITEMASK(r.kind, r.mask);
    ASSERT_NE(s, nullptr) << r.mask;
    EXPECT_EQ(s, depot.SPRITE(r.kind));
    EXPECT_EQ(s->Name, r.name);
    EXPECT_EQ(s->Width, r.w) << r.mask;
    EXPECT_EQ(s->Height, r.h) << r.mask;
    EXPECT_EQ(s->AnchorX, r.x) << r.mask;
    EXPECT_EQ(s->AnchorY, r.y) << r.mask;
    EXPECT_EQ(s->Mask, r.mask);
  }
  // A code beyond ASCII is one character in UTF-8.
  EXPECT_EQ(depot.SPRITE(soDot)->Code, "\xC3\x88");
}

TEST_F(Depot, UnreadableHeadersAddNothing) {
  // Emptied so that a null result comes from the header and not from a kind already taken.
  depot.FREESPRITES();
  for (const char* mask : {"Natural", "Natural=6", "Natural6x30", "N=ax30", "N=6x", "N=6x30,a.b",
                           "N=6x30,3.", "N=6x30,zz", ""}) {
    // Made anew for each mask, so the count covers this one call.
    cvntest::LogCapture log;
    EXPECT_EQ(depot.ADDSPRITEMASK(soNatural, mask), nullptr) << mask;
    EXPECT_EQ(log.Count("WARNING: "), 1) << mask;
  }
  EXPECT_EQ(depot.COUNT(), 0);
}

TEST_F(Depot, AKindKeepsItsFirstSprite) {
  TStaffSprite* first = depot.SPRITE(soNatural);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(depot.ADDSTANDARDSPRITE(soNatural, "Again", 1, 1, 0, 0, ""), nullptr);
  EXPECT_EQ(depot.ADDSPRITEMASK(soNatural, "Again=2x2"), nullptr);
  EXPECT_EQ(depot.SPRITE(soNatural), first);
  EXPECT_EQ(first->Name, "Natural");
  EXPECT_EQ(depot.ADDNUMBERSPRITE(static_cast<TStaffObjectKind>(238), "Out", 1, 1, 0, 0, ""),
            nullptr);
  // soFLx0 has no glyph in the table, so its place is free even in a filled depot. Anchor x 0 and
  // width 4 give the code 2.
  TStaffSprite* fresh = depot.ADDNUMBERSPRITE(soFLx0, "F0", 4, 6, 0, 3, "");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(depot.SPRITE(soFLx0), fresh);
  EXPECT_EQ(fresh->Code, std::string(1, '\x02'));
}

TEST(SpriteFactory, FreeGarbageFreesEveryItem) {
  TSpriteFactory factory;
  // Builds the list by hand, each new item in front of the last. FREEGARBAGE deletes the items, so
  // the test must not.
  for (int i = 0; i < 3; ++i) {
    auto* item = new TSpriteGarbage;
    item->Next = factory.First;
    factory.First = item;
    ++factory.Count;
  }
  factory.FREEGARBAGE();
  EXPECT_EQ(factory.First, nullptr);
  EXPECT_EQ(factory.Count, 0);
  factory.FREEGARBAGE();
}

TEST(StaffStartUp, InstallingTheInstrumentsMakesDepotAndNodeClasses) {
  INSTALLINSTRUMENTSERVICES();
  ASSERT_NE(SPRITEDEPOT, nullptr);
  ASSERT_NE(SPRITEFACTORY, nullptr);
  EXPECT_EQ(SPRITEDEPOT->COUNT(), 161);
  TSpriteDepot* depot = SPRITEDEPOT;
  // A second start keeps the depot already made instead of replacing it.
  CVNSTAFFINIT();
  EXPECT_EQ(SPRITEDEPOT, depot);

  auto root = TXMLNode::CREATEFROMSOURCE(
      "<Staff><StaffObject/><Chunk><StaffChord><GuitarForm/></StaffChord></Chunk></Staff>");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(dynamic_cast<TStaffObject*>(root->FINDCHILD("StaffObject")), nullptr);
  TXMLNode* chunk = root->FINDCHILD("Chunk");
  EXPECT_NE(dynamic_cast<TStaffObjectChunk*>(chunk), nullptr);
  ASSERT_NE(chunk, nullptr);
  TXMLNode* chord = chunk->FINDCHILD("StaffChord");
  EXPECT_NE(dynamic_cast<TStaffChord*>(chord), nullptr);
  ASSERT_NE(chord, nullptr);
  EXPECT_NE(dynamic_cast<TStaffGuitarChord*>(chord->FINDCHILD("GuitarForm")), nullptr);
  EXPECT_EQ(dynamic_cast<TStaffChord*>(root->ADDNEWNODE("staffchord")), nullptr);

  CVNSTAFFDONE();
  EXPECT_EQ(SPRITEDEPOT, nullptr);
  EXPECT_EQ(SPRITEFACTORY, nullptr);
  // Installing filled CVNSERVICES; a default value put back keeps that from reaching later tests
  // in the same process.
  CVNSERVICES = TCvnServices();
}

}  // namespace
