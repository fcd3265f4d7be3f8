/*
 * Loads finger codes into TAxeFingers hands and checks where the four fingers end up, along with
 * flags, labels, drawing positions and clicks. SETCODESTR either fills a hand or leaves it
 * cleared; the table test then copies the fingers out through GETFINGERINFO and compares them as
 * text, so that a failure prints the whole hand. The two tests of ADJUSTPOSITIONS load no code and
 * write the finger fields directly. The log test calls INITDEBUG before it loads a code, because
 * the resulting file is what it inspects.
 */
#include "instruments/cvn_axefingers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "foundation/appdebug.h"
#include "tests/support/temp_dir.h"

namespace {

struct Pos {
  int32_t strg, fret, span;
};

// Fingers are numbered from 1 and the array from 0, so finger i lands in slot i - 1. The span is
// the raw field; a hovering finger shows as 0.
std::array<Pos, 4> handOf(const TAxeFingers& hand) {
  std::array<Pos, 4> result{};
  for (int32_t i = 1; i <= 4; ++i) {
    const TFingerInfo* f = hand.GETFINGERINFO(i);
    result[static_cast<size_t>(i - 1)] = {f->Strg, f->Fret, f->Span};
  }
  return result;
}

std::string describe(const std::array<Pos, 4>& p) {
  std::string s;
  for (const Pos& f : p)
    s += "(" + std::to_string(f.strg) + "," + std::to_string(f.fret) + "," + std::to_string(f.span) + ")";
  return s;
}

// What an empty or malformed code leaves: finger i on string 1 at fret i. A visible hand can have
// the same positions, which is why the cases check CANPAINT separately.
constexpr std::array<Pos, 4> kCleared = {{{1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}};

// DS and DF shift the fingers: with DS=1 and DF=2, finger 1 goes from string 3, fret 1 to string
// 4, fret 3. Values past the board are cut to it, so F1S=9 becomes string 6, and F1P=5 from string
// 3 presses only strings 3, 2 and 1. In the compact code a5x3b4x5R, finger 1 takes string 5 at
// fret 3 and finger 2 covers the four strings 4 to 1 at fret 5.
TEST(AxeFingers, CodesOnASixStringGuitar) {
  struct Case {
    const char* code;
    bool visible;
    std::array<Pos, 4> fingers;
  } cases[] = {
      {"", false, kCleared},
      {"FV=2,E=0", false, kCleared},
      {"FV=2,E=1", true, kCleared},
      {"FV=2,DS=1,DF=2,F1S=3,F1F=1,F1P=1,F2S=3,F2F=2,F3S=3,F3F=3,F4S=3,F4F=4,E=1", true,
       {{{4, 3, 1}, {4, 4, 0}, {4, 5, 0}, {4, 6, 0}}}},
      {"F1S=9,F1F=3,F1P=1,F2S=6,F2F=4,F3S=6,F3F=5,F4S=6,F4F=6", false,
       {{{6, 3, 1}, {6, 4, 0}, {6, 5, 0}, {6, 6, 0}}}},
      {"F1S=3,F1P=5", false, {{{3, 1, 3}, {2, 2, 0}, {1, 3, 0}, {1, 4, 0}}}},
      // A trainer's code: one finger per fret from fret 2, finger 2 pressing.
      {"FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,F4F=5,F4P=0,E=1", true,
       {{{4, 2, 0}, {5, 3, 1}, {4, 4, 0}, {4, 5, 0}}}},
      // Finger 2 at its default fret 1 pushes the pressing finger 1 back to
      // fret 1, hovering: later fingers move earlier ones.
      {"FV=2,F1S=3,F1F=5,F1P=2,E=1", true, {{{3, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}}},
      // Keys ignore case; the first item of a key counts.
      {"F1S=3,f1s=5,f1F=5,F1P=1,F2F=6,F3F=7,F4F=8,e=1", true,
       {{{3, 5, 1}, {1, 6, 0}, {1, 7, 0}, {1, 8, 0}}}},
      // Not a key form: lower-case first letter, read as a compact code.
      {"f1,F1S=2", true, kCleared},
      {"a6x00", true, kCleared},
      {"a6x0", false, kCleared},
      {"a5x3b4x5R", true, {{{5, 3, 1}, {4, 5, 4}, {1, 6, 0}, {1, 7, 0}}}},
      {"a5x3b5x3", true, {{{6, 3, 0}, {5, 3, 1}, {1, 4, 0}, {1, 5, 0}}}},
      // Offsets, the number after "/" and a capital's number are read, unused;
      // the hovering finger 1 follows finger 2 to the fret below it.
      {"a3x2hb2-1x4+2/9C77", true, {{{3, 3, 0}, {2, 4, 1}, {1, 5, 0}, {1, 6, 0}}}},
      // Malformed items clear the hand.
      {"FV=2,F1S=3,oops,E=1", false, kCleared},
  };
  for (const Case& c : cases) {
    TAxeFingers hand(6, 24, "h");
    hand.SETCODESTR(c.code);
    EXPECT_EQ(hand.CANPAINT(), c.visible) << c.code;
    EXPECT_EQ(describe(handOf(hand)), describe(c.fingers)) << c.code;
  }
}

TEST(AxeFingers, FlagsBendsAlphaAndLabels) {
  TAxeFingers hand(6, 24, "h");
  // Quotes round a whole item let its value hold a space, here in the label of finger 3. Alpha 300
  // is cut to 255, and the unreadable x counts as 0.
  hand.SETCODESTR("FV=2,F1B=2,F2B=3,F1A=300,F2A=x,NP=1,SS=1,FH=1,ALPHA=90,\"F3Y=a b\",E=1");
  EXPECT_EQ(hand.GETFINGERINFO(1)->GETBEND(), 0);
  EXPECT_EQ(hand.GETFINGERINFO(2)->GETBEND(), 3);
  EXPECT_EQ(hand.GETFINGERINFO(1)->GETALPHA(), 255);
  EXPECT_EQ(hand.GETFINGERINFO(2)->GETALPHA(), 0);
  EXPECT_EQ(hand.GETFINGERINFO(3)->Label, "a b");
  EXPECT_TRUE(hand.NP && hand.SS && hand.FH);
  EXPECT_EQ(hand.OverlayAlpha, 90);
  EXPECT_EQ(hand.GETFINGERINFO(1)->SLICES(), 1);  // hovering, SS set
  // A clear keeps SS and the overlay alpha, and reports the change.
  EXPECT_TRUE(hand.CLEAR());
  EXPECT_FALSE(hand.NP || hand.FH || hand.CANPAINT());
  EXPECT_TRUE(hand.SS);
  EXPECT_EQ(hand.OverlayAlpha, 90);
  // The result tells whether anything changed, so clearing a clear hand gives false although SS is
  // still set.
  EXPECT_FALSE(hand.CLEAR());
}

class AxeFingersLog : public cvntest::TempDirTest {};

TEST_F(AxeFingersLog, AMalformedKeyFormLogsOneLine) {
  const std::string logFile = tmp.Path() + "log.txt";
  auto owner = std::make_unique<TComponent>();
  INITDEBUG(owner.get(), logFile, tmp.Path() + "watch.txt", nullptr);
  TAxeFingers hand(6, 24, "h");
  hand.SETCODESTR("FV=2,F1S=x,F1F=3,F1P=1,E=1");  // a bad number takes its default
  hand.SETCODESTR("a5x3b4x5R");
  // Neither an unreadable number nor a compact code counts as malformed. The file is still empty
  // here, so the line counted below can only come from the third code.
  EXPECT_EQ(cvntest::ReadBytes(logFile), "");
  hand.SETCODESTR("FV=2,F1S=3,oops,E=1");
  const std::string log = cvntest::ReadBytes(logFile);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("FV=2,F1S=3,oops,E=1"), std::string::npos) << log;
  owner.reset();
}

TEST(AxeFingers, LayoutsWithoutFretsOrStringsDoNotHang) {
  const char* codes[] = {"FV=2,E=0",
                         "FV=2,E=1",
                         "FV=2,DS=1,DF=2,F1S=3,F1F=1,F1P=1,F2S=3,F2F=2,F3S=3,F3F=3,F4S=3,F4F=4,E=1",
                         "F1S=9,F1F=3,F1P=1,F2S=6,F2F=4,F3S=6,F3F=5,F4S=6,F4F=6",
                         "F1S=3,F1P=5",
                         "F1B=2,F2B=3",
                         "FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,F4F=5,F4P=0,E=1",
                         "f1,F1S=2",
                         "a6x00",
                         "a6x0",
                         "a5x3b4x5R",
                         "a5x3b5x3"};
  const std::pair<int32_t, int32_t> layouts[] = {{0, 0}, {6, 0}, {0, 24}};
  for (const auto& [strings, frets] : layouts) {
    for (const char* code : codes) {
      TAxeFingers hand(strings, frets, "h");
      hand.SETCODESTR(code);
      // A cleared hand keeps frets 1 to 4; a key form ends validated.
      if (code[0] != 'F') continue;
      for (int32_t i = 1; i <= 4; ++i) {
        const TFingerInfo* f = hand.GETFINGERINFO(i);
        EXPECT_GE(f->Strg, 1) << code;
        // The lower limit of 1 wins over a count of 0: on a board without strings the fingers must
        // sit on string 1 exactly.
        EXPECT_LE(f->Strg, std::max(1, strings)) << code;
        EXPECT_GE(f->Fret, 1) << code;
        EXPECT_LE(f->Fret, std::max(1, frets)) << code;
      }
    }
  }
}

// Pressing fingers at one fret on neighbouring strings form a group, and their tips spread round
// its centre in steps of 8 for a cell width of 40: four tips go to -12, -4, 4 and 12. In the third
// case string 5 is free, so finger 1 on string 6 stays at 0 while the other three take -8, 0 and
// 8. A fretless board moves none of them.
TEST(AxeFingers, TipGroupsSpreadAlongTheBoard) {
  struct Case {
    std::array<Pos, 4> fingers;
    std::array<int32_t, 4> shift;
  } cases[] = {
      {{{{4, 5, 1}, {3, 5, 1}, {3, 8, 0}, {1, 9, 0}}}, {-4, 4, 0, 0}},
      {{{{4, 5, 1}, {3, 5, 1}, {2, 5, 1}, {1, 5, 1}}}, {-12, -4, 4, 12}},
      {{{{6, 5, 1}, {4, 5, 1}, {3, 5, 1}, {2, 5, 1}}}, {0, -8, 0, 8}},
  };
  for (const Case& c : cases) {
    for (const bool fretless : {false, true}) {
      TAxeFingers hand(6, 24, "h");
      for (int32_t i = 1; i <= 4; ++i) {
        TFingerInfo* f = hand.GETFINGERINFO(i);
        f->Strg = c.fingers[i - 1].strg;
        f->Fret = c.fingers[i - 1].fret;
        f->Span = c.fingers[i - 1].span;
        f->BaseX = 100;
        f->TipX = 100;
        f->CellWidth = 40;
      }
      hand.ADJUSTPOSITIONS(1, fretless);
      for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(hand.GETFINGERINFO(i)->TipX, 100 + (fretless ? 0 : c.shift[i - 1])) << i;
    }
  }
}

TEST(AxeFingers, BasesKeepApartButClose) {
  TAxeFingers hand(6, 24, "h");
  const int32_t baseX[] = {100, 100, 300, 310};
  for (int32_t i = 1; i <= 4; ++i) {
    TFingerInfo* f = hand.GETFINGERINFO(i);
    f->BaseWidth = 10;
    f->CellWidth = 20;
    f->BaseX = baseX[i - 1];
    f->Fret = i;
  }
  hand.ADJUSTPOSITIONS(-1, true);
  // Bases closer than 24 part (finger 3 to 334, finger 1 to 124); bases
  // further than 34 apart are drawn together (finger 3 to 66, then 4 to 32).
  EXPECT_EQ(hand.GETFINGERINFO(1)->BaseX, 124);
  // Finger 2 is the fixed point. Finger 3 is drawn to 100 - 34 = 66, and finger 4 is measured from
  // that new place: 66 - 34 = 32.
  EXPECT_EQ(hand.GETFINGERINFO(2)->BaseX, 100);
  EXPECT_EQ(hand.GETFINGERINFO(3)->BaseX, 66);
  EXPECT_EQ(hand.GETFINGERINFO(4)->BaseX, 32);
}

TEST(AxeFingers, ClicksAndSelection) {
  TAxeFingers hand(6, 24, "h");
  hand.SETCODESTR("FV=2,E=1");
  // Without a selected finger the click is refused. Once one is selected, the left button places
  // it pressing with span 1 and the right button places it hovering.
  EXPECT_FALSE(hand.PROCESSAXECLICK(3, 7, mbLeft));
  hand.SETEF_SELECTEDFINGER(2);
  EXPECT_TRUE(hand.PROCESSAXECLICK(3, 7, mbLeft));
  EXPECT_EQ(hand.GETFINGERINFO(2)->Strg, 3);
  EXPECT_EQ(hand.GETFINGERINFO(2)->Fret, 7);
  EXPECT_EQ(hand.GETFINGERINFO(2)->GETSPAN(), 1);
  EXPECT_TRUE(hand.PROCESSAXECLICK(4, 8, mbRight));
  EXPECT_EQ(hand.GETFINGERINFO(2)->Strg, 4);
  EXPECT_TRUE(hand.GETFINGERINFO(2)->GETHOVERING());
  EXPECT_FALSE(hand.PROCESSAXECLICK(4, 8, mbMiddle));
  // Off the board: accepted, nothing placed.
  EXPECT_TRUE(hand.PROCESSAXECLICK(7, 8, mbLeft));
  EXPECT_EQ(hand.GETFINGERINFO(2)->Strg, 4);

  TFingerInfo* f = hand.GETFINGERINFO(3);
  f->BaseX = 50;
  f->BaseY = 20;
  f->BaseWidth = 12;
  hand.GETFINGERINFO(1)->BaseX = -100;
  hand.CALCSELECTRECTS();
  // With a base width of 12 the rectangle reaches 9 to each side of the base point (50, 20). The
  // left and top edges belong to it, the right and bottom edges do not, so x = 59 and y = 29 miss
  // and give -1.
  EXPECT_EQ(f->SelectRect, (TRect{41, 11, 59, 29}));
  EXPECT_EQ(hand.FINGERNUMBERCLICKED({41, 11}), 3);
  EXPECT_EQ(hand.FINGERNUMBERCLICKED({59, 20}), -1);
  EXPECT_EQ(hand.FINGERNUMBERCLICKED({50, 29}), -1);
}

// The amount depends on the fret as well as the bend: bend 2 gives 112 at fret 3 but 120 at fret
// 5. A fret or a bend of zero or less gives 0.
TEST(AxeFingers, SidewaysBend) {
  struct Case {
    int32_t fret, bend, amount;
  } cases[] = {{3, 2, 112}, {5, 2, 120}, {1, 1, 56}, {12, 5, 275}, {20, 9, 300},
               {11, 3, 190}, {0, 2, 0},   {4, 0, 0},  {-1, 3, 0},   {7, -2, 0}};
  for (const Case& c : cases) EXPECT_EQ(CALCSIDEWAYSBEND(6, 1, c.fret, c.bend), c.amount) << c.fret << "/" << c.bend;
}

}  // namespace
