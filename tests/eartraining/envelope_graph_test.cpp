// The trainer's node classes, lookup and graph build.
#include <gtest/gtest.h>

#include "foundation/appdebug.h"
#include "tests/eartraining/envelope_fixture.h"

namespace {

// The names come in the current child order of the edge list, so comparing them checks the sort
// order as well as which edges were built.
std::vector<std::string> Names(TEnvelopeTrainer& t) {
  std::vector<std::string> names;
  for (TXMLNode* e : t.EDGES()->Children()) names.push_back(e->Name);
  return names;
}

// The values line up by index with those of Names. An edge without the attribute still adds an
// entry, so positions never shift.
std::vector<std::string> Attr(TEnvelopeTrainer& t, const char* name) {
  std::vector<std::string> values;
  for (TXMLNode* e : t.EDGES()->Children()) values.push_back(e->GETATTRIBUTE(name));
  return values;
}

// The static cast needs a TEdge in each child of the list. The trainer's edge factory provides
// that, also for children made by name.
std::vector<std::string> Nicks(TEnvelopeTrainer& t) {
  std::vector<std::string> values;
  for (TXMLNode* e : t.EDGES()->Children()) values.push_back(static_cast<TEdge*>(e)->NICK());
  return values;
}

// Lists the edges that must be passed before this one, in the order in which the links are stored.
std::vector<std::string> RequireNames(TEdge* edge) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < edge->REQUIRESCOUNT(); ++i) names.push_back(edge->GETREQUIRES(i)->Name);
  return names;
}

using Strings = std::vector<std::string>;

// An edge's level here is the number of steps it lies beyond the first in both lines together:
// e_a2_s2 is one on in each, so 1 + 1 = 2. The nick is the level plus one and a letter for the
// place within that level, so the second edge of level 1, e_a2_s0, is "2B".
TEST_F(EnvelopeTest, TwoByTwoBuildsTheGraph) {
  auto t = MakeTwoByTwo();
  EXPECT_EQ(Names(*t), (Strings{"e_a1_s0", "e_a1_s2", "e_a2_s0", "e_a2_s2"}));
  EXPECT_EQ(Attr(*t, "level"), (Strings{"0", "1", "1", "2"}));
  EXPECT_EQ(Nicks(*t), (Strings{"1A", "2A", "2B", "3A"}));
  // Four links: e_a1_s2 and e_a2_s0 each require e_a1_s0, and e_a2_s2 requires both of them.
  EXPECT_EQ(t->VAL("~count_requires"), "4");
  EXPECT_EQ(RequireNames(t->FINDEDGE("e_a2_s2")), (Strings{"e_a1_s2", "e_a2_s0"}));
  EXPECT_EQ(t->FINDEDGE("e_a1_s0")->REQUIRESCOUNT(), 0);
  // The same edge is found by its nick, by its full name and by a pair of step names without
  // prefixes.
  EXPECT_EQ(t->FINDEDGE("2B")->Name, "e_a2_s0");
  EXPECT_EQ(t->FINDEDGE("a2 s0")->Name, "e_a2_s0");
  EXPECT_EQ(t->FINDEDGE("e_a1_s2")->DESCRIPTION(), "Sa1, Ss2");
  EXPECT_EQ(t->EDGES()->LEVELS(), 3);
  EXPECT_EQ(t->EDGES()->MAXGROUP(), 2);
  // Only the easiest edge is open at first.
  EXPECT_EQ(OpenNicks(*t), (Strings{"1A"}));
  // Edge classes come from the trainer's factory, also for a generic child.
  EXPECT_NE(dynamic_cast<TEdge*>(t->EDGES()->FOCN("e_extra")), nullptr);
  // The children "qq" and "q" are created on demand here, and the innermost one must come out as a
  // TQuestion, because later code casts it without a check.
  EXPECT_NE(dynamic_cast<TQuestion*>(t->FINDEDGE("1A")->FOCN("qq")->FOCN("q")), nullptr);
}

// Ten steps are needed to tell natural order from plain text order. Compared as text, e_1s10 would
// sort directly behind e_1s1. Compared by number, it comes last, at index 9.
TEST_F(EnvelopeTest, StepNamesEdgesByNaturalOrder) {
  auto t = Make([](TTestTrainer& t) {
    // Empty ids are filled in by the trainer: the line becomes "L1" and its tenth step "S1s10".
    TLine* line = t.ADDLINE("", "one");
    for (int i = 0; i < 10; ++i) line->ADDSTEP("", "s", 0);
  });
  ASSERT_NE(t->FINDLINE("L1"), nullptr);
  EXPECT_EQ(t->FINDLINE("L1")->STEPS()->GETSTEP(9)->Name, "S1s10");
  const Strings names = Names(*t);
  EXPECT_EQ(names[8], "e_1s9");
  EXPECT_EQ(names[9], "e_1s10");
}

// The plus sign in the line id is not part of the name. It sets the attribute "inclusive", and the
// line is then found as "Lx".
TEST_F(EnvelopeTest, OneLineOfThreeSteps) {
  auto t = Make([](TTestTrainer& t) {
    TLine* line = t.ADDLINE("+x", "x");
    line->ADDSTEP("1", "a", 0);
    line->ADDSTEP("2", "b", 0);
    line->ADDSTEP("3", "c", 0);
  });
  EXPECT_EQ(t->FINDLINE("Lx")->GETATTRIBUTE("inclusive"), "1");
  EXPECT_EQ(Attr(*t, "level"), (Strings{"0", "1", "2"}));
  EXPECT_EQ(Nicks(*t), (Strings{"1A", "2A", "3A"}));
}

// All 28 edges share level 0, so their nicks differ in the letters alone. The letters are base 26
// digits with A as zero: index 25 is Z, index 26 = 1 * 26 + 0 gives BA, and 27 gives BB.
TEST_F(EnvelopeTest, RootBranchesGetBase26Nicks) {
  auto t = Make([](TTestTrainer& t) {
    TLine* line = t.ADDLINE("L1", "x");
    for (int i = 1; i <= 28; ++i) line->ADDSTEP("b" + std::to_string(i), "b", "root", 0);
  });
  ASSERT_EQ(t->EDGES()->Count(), 28);
  Strings nicks = Nicks(*t);
  EXPECT_EQ(nicks[0], "1A");
  EXPECT_EQ(nicks[25], "1Z");
  EXPECT_EQ(nicks[26], "1BA");
  EXPECT_EQ(nicks[27], "1BB");
  // A fresh branch per root successor.
  EXPECT_EQ(t->FINDSTEP("Sb1")->GETFORK(), 1);
  // A fork is a bit mask with one bit for a branch, so the 28th branch has bit 27. The comparison
  // is made in 64 bits.
  EXPECT_EQ(t->FINDSTEP("Sb28")->GETFORK(), int64_t{1} << 27);
}

// The predecessor "#0" means the root, so Sa3 opens a second branch with the mask 2. Sa4 names no
// predecessor, follows Sa3 and inherits that mask, while Sa1 and Sa2 keep 1.
TEST_F(EnvelopeTest, BranchFromRootKeepsTheMask) {
  auto t = Make([](TTestTrainer& t) {
    TLine* line = t.ADDLINE("L1", "x");
    line->ADDSTEP("a1", "", 0);
    line->ADDSTEP("a2", "", 0);
    line->ADDSTEP("a3", "", "#0", 0);
    line->ADDSTEP("a4", "", 0);
  });
  Strings forks;
  for (const char* id : {"Sa1", "Sa2", "Sa3", "Sa4"}) forks.push_back(std::to_string(t->FINDSTEP(id)->GETFORK()));
  EXPECT_EQ(forks, (Strings{"1", "1", "2", "2"}));
  // The new branch requires nothing; Sa2 no longer leads to Sa3.
  EXPECT_EQ(t->FINDSTEP("Sa3")->REQUIRESCOUNT(), 0);
  EXPECT_EQ(t->FINDSTEP("Sa2")->REQUIREDBYCOUNT(), 0);
  EXPECT_EQ(t->FINDEDGE("e_a3")->LEVEL(), 0);
}

// FINDSTEP gives null for a step that does not exist, whereas NORMALIZESTEPID always returns a
// text: "#7" is beyond the two steps and merely gets the prefix, as "S#7".
TEST_F(EnvelopeTest, LookupOfLinesAndSteps) {
  auto t = MakeTwoByTwo();
  TLine* line = t->FINDLINE("La");
  EXPECT_EQ(line->FINDSTEP("ROOT"), line->ROOT());
  EXPECT_EQ(line->FINDSTEP("nil"), line->ROOT());
  EXPECT_EQ(line->FINDSTEP("0"), line->ROOT());
  EXPECT_EQ(line->FINDSTEP("#2")->Name, "Sa2");
  EXPECT_EQ(line->FINDSTEP("#3"), nullptr);
  EXPECT_EQ(line->FINDSTEP("Sa9"), nullptr);
  EXPECT_EQ(line->NORMALIZESTEPID(" #1 "), "Sa1");
  EXPECT_EQ(line->NORMALIZESTEPID("a2"), "Sa2");
  EXPECT_EQ(line->NORMALIZESTEPID("#7"), "S#7");
  EXPECT_EQ(t->FINDID("Ls")->Name, "Ls");
  EXPECT_EQ(t->FINDID("Ss2")->Name, "Ss2");
  // A node without id gets the first free one from 1001.
  auto* step = static_cast<TStep*>(line->STEPS()->GETSTEP(0));
  // Asking for the id of a node without one also stores it. That is why the next ASSIGNID call
  // goes on to 1002 instead of handing out 1001 twice.
  step->DELETENODE("id");
  EXPECT_EQ(step->ID(), "S1001");
  EXPECT_EQ(t->ASSIGNID("S"), "S1002");
}

// A single word gets the prefix "e_". As many step names as there are lines are put into line
// order, so "s0  a2" becomes e_a2_s0. With "#2 #1" the position decides the line: second step of
// the first, first step of the second. Any other word count leaves the text as it is.
TEST_F(EnvelopeTest, NormalizeEdgeIds) {
  auto two = MakeTwoByTwo();
  TEdges* edges = two->EDGES();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a2 s0", "e_a2_s0"}, {"s0  a2", "e_a2_s0"}, {" e_x ", "e_x"}, {"x", "e_x"},
               {"a2 s0 t1", "a2 s0 t1"}, {"#2 #1", "e_a2_s0"}};
  for (const Case& c : cases) EXPECT_EQ(edges->NORMALIZEEDGEID(c.in), c.out) << c.in;
  // The edge list belongs to this trainer, so the pointer edges must not be used after this.
  two.reset();
  auto three = Make([](TTestTrainer& t) {
    for (const char* id : {"La", "Ls", "Lt"}) t.ADDLINE(id, "")->ADDSTEP("", "", 0);
  });
  EXPECT_EQ(three->EDGES()->NORMALIZEEDGEID("a2 s0"), "a2 s0");
}

// A weight out of range is ignored, not clamped: 0 and 101 both leave the default of 10 in place,
// while 100 is still accepted.
TEST_F(EnvelopeTest, StandardWeightBounds) {
  auto t = MakeTwoByTwo();
  for (int w : {0, 101}) {
    t->SETSTANDARDWEIGHT(w);
    EXPECT_EQ(t->StandardWeight, 10);
  }
  t->SETSTANDARDWEIGHT(100);
  EXPECT_EQ(t->StandardWeight, 100);
}

// The first argument is the edge to be required, the second the edge that gets the requirement.
// The number in the log is the second one's level minus the first one's: 2 - 0 = 2 and 0 - 2 = -2.
// Both are refused, so a link across two levels is no more allowed than one that runs backwards.
TEST_F(EnvelopeTest, IllegalRequirementsAreRefused) {
  auto t = MakeTwoByTwo();
  EXPECT_FALSE(t->SETEDGEREQUIREMENT("e_a1_s0", "e_a2_s2"));
  EXPECT_FALSE(t->SETEDGEREQUIREMENT("e_a2_s2", "e_a1_s0"));
  EXPECT_FALSE(t->SETEDGEREQUIREMENT("e_a1_s0", "e_nothing"));
  // Three calls failed but two lines were logged, because an unknown edge name is refused
  // silently.
  const std::vector<std::string> errors = LogLines("Illegal requirement: ");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Illegal requirement: e_a1_s0  e_a2_s2  2"), std::string::npos);
  EXPECT_NE(errors[1].find("Illegal requirement: e_a2_s2  e_a1_s0  -2"), std::string::npos);
  EXPECT_EQ(t->FINDEDGE("e_a2_s2")->REQUIRESCOUNT(), 2);
  EXPECT_EQ(t->FINDEDGE("e_a1_s0")->REQUIREDBYCOUNT(), 2);
}

// The forced link makes a chain e_a1_s0, e_a1_s2, e_a2_s0, e_a2_s2. The direct links from the
// first to the third and from the second to the fourth now follow from the chain and are marked
// redundant.
TEST_F(EnvelopeTest, ForcedRequirementMarksImpliedLinks) {
  auto t = MakeTwoByTwo();
  ASSERT_TRUE(t->SETEDGEREQUIREMENT("e_a1_s2", "e_a2_s0"));
  TEdge* a = t->FINDEDGE("e_a1_s2");
  TEdge* b = t->FINDEDGE("e_a2_s0");
  EXPECT_EQ(b->GETFORCEDREQUIRES(0), a);
  EXPECT_EQ(a->FINDNODE("required_by", false)->FINDNODE("e_a2_s0", false)->GETATTRIBUTE("forced"), "1");
  // Reads the mark from both ends of one link, as the two edges store it separately. "1/1" means
  // marked on both sides, "/" on neither.
  auto redundant = [&](const char* x, const char* y) {
    return t->FINDEDGE(x)->FINDNODE("requires", false)->FINDNODE(y, false)->GETATTRIBUTE("redundant") + "/" +
           t->FINDEDGE(y)->FINDNODE("required_by", false)->FINDNODE(x, false)->GETATTRIBUTE("redundant");
  };
  EXPECT_EQ(redundant("e_a2_s0", "e_a1_s0"), "1/1");
  EXPECT_EQ(redundant("e_a2_s2", "e_a1_s2"), "1/1");
  EXPECT_EQ(redundant("e_a2_s2", "e_a2_s0"), "/");
  EXPECT_EQ(redundant("e_a1_s2", "e_a1_s0"), "/");
}

TEST_F(EnvelopeTest, RequirementsApplyInTheBuildAndCyclesAreRefused) {
  auto t = Make([](TTestTrainer& t) {
    TLine* a = t.ADDLINE("La", "A");
    a->ADDSTEP("Sa1", "", 0);
    a->ADDSTEP("Sa2", "", 0);
    TLine* s = t.ADDLINE("Ls", "S");
    s->ADDSTEP("Ss0", "", 0);
    s->ADDSTEP("Ss2", "", 0);
    // By the time the second requirement is tried, the first has lifted e_a2_s0 to level 2 while
    // e_a1_s2 is still at 1. The difference 1 - 2 = -1 gives the refusal expected below.
    t.ADDREQUIREMENT("a1 s2", "e_a2_s0");
    t.ADDREQUIREMENT("e_a2_s0", "e_a1_s2");
    // An entry whose name does not hold two edges adds no link and no log line: the counts below
    // stay at one error and 4 + 1 = 5 links.
    t.FOCN("requirements")->FOCN("no_separator");
  });
  const std::vector<std::string> errors = LogLines("Illegal requirement: ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Illegal requirement: e_a2_s0  e_a1_s2  -1"), std::string::npos);
  // The forced requirement lifts e_a2_s0 above e_a1_s2.
  EXPECT_EQ(Names(*t), (Strings{"e_a1_s0", "e_a1_s2", "e_a2_s0", "e_a2_s2"}));
  EXPECT_EQ(Attr(*t, "level"), (Strings{"0", "1", "2", "3"}));
  EXPECT_EQ(t->VAL("~count_requires"), "5");
  EXPECT_EQ(t->VAL("~count_redundant"), "2");
}

// The extra weight of 15 leaves the raw level and raw group size alike for both edges. It shows in
// the final level, the position and the sort order.
TEST_F(EnvelopeTest, ExtraWeightRaisesLevelsAndSortOrder) {
  auto t = Make([](TTestTrainer& t) {
    TLine* line = t.ADDLINE("L1", "x");
    line->ADDSTEP("h", "", "root", 15);
    line->ADDSTEP("e", "", "root", 0);
  });
  // Both are branches of the root; the heavy one is harder.
  EXPECT_EQ(Names(*t), (Strings{"e_e", "e_h"}));
  EXPECT_EQ(Attr(*t, "level"), (Strings{"0", "1"}));
  EXPECT_EQ(Attr(*t, "raw_level"), (Strings{"10", "10"}));
  EXPECT_EQ(Attr(*t, "raw_group_size"), (Strings{"2", "2"}));
  EXPECT_EQ(Attr(*t, "pos2"), (Strings{"0", "1"}));
  // Sort mode 0 brings back the order in which the steps were added. Lookup by name has to go on
  // working after the list was rearranged.
  t->EDGES()->SETSORTMODE(0);
  EXPECT_EQ(Names(*t), (Strings{"e_h", "e_e"}));
  EXPECT_EQ(t->EDGES()->GETSORTMODE(), 0);
  EXPECT_EQ(t->FINDEDGE("e_e")->Name, "e_e");
}

// The code string is indexed by the mode's enum value, so letters and enum must stay in the same
// order.
TEST_F(EnvelopeTest, TrainerModeCodesAndRandomDraws) {
  EXPECT_EQ(std::string(CTRAINERMODECODE).size(), 7u);
  EXPECT_EQ(CTRAINERMODECODE[tmManual], 'm');
  EXPECT_EQ(TRAINERMODENAME(tmAutomatic), "Automatic (A.I.)");
  EXPECT_EQ(TRAINERMODENAME(tmUnnamed), "");
  SETETRANDOMSEED(7);
  const int32_t first = ETRANDOM(1000);
  SETETRANDOMSEED(7);
  EXPECT_EQ(ETRANDOM(1000), first);
  SETETRANDOMSOURCE([](int32_t n) { return n - 1; });
  EXPECT_EQ(ETRANDOM(100), 99);
  // Null brings back the built-in generator. The source is shared by the whole process and would
  // otherwise reach beyond this block.
  SETETRANDOMSOURCE(nullptr);
  for (int i = 0; i < 50; ++i) {
    const int32_t r = ETRANDOM(3);
    EXPECT_TRUE(r >= 0 && r < 3);
  }
}

// An empty function is allowed, because the test trainer checks it before the call. The build must
// then cope with no lines at all and still leave the defaults: 120 seconds of idle time and 1,000
// ms before the next question.
TEST_F(EnvelopeTest, TrainerWithoutLinesHasNoEdges) {
  auto t = Make(nullptr);
  EXPECT_EQ(t->EDGES()->Count(), 0);
  EXPECT_TRUE(t->OpenEdges.empty());
  EXPECT_EQ(t->IdleTimeout, 120);
  EXPECT_EQ(t->NextDelay, 1000);
  EXPECT_EQ(t->MYID(), "TTestTrainer");
}

}  // namespace
