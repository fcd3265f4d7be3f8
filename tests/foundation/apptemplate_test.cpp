/*
 * Checks DORESOLVECALC, which edits a list of text lines in place by asking a callback for values.
 * A condition line is passed whole and decides whether its block is emptied; an insert is replaced
 * by the answer to its name. Lines are worked through from top to bottom and emptied ones keep
 * their place, so the tests compare whole lists and, where order matters, the recorded questions.
 */
#include "foundation/apptemplate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A resolver answering from a table and recording every question.
struct Resolver {
  std::map<std::string, std::string> answers;
  std::vector<std::string> asked;
  // The returned function refers to this object, which must outlive the call. Each question is
  // recorded before the lookup, and an unknown name gets an empty answer, so its insert
  // disappears.
  TOnCalc fn() {
    return [this](const std::string& name) {
      asked.push_back(name);
      auto it = answers.find(name);
      return it == answers.end() ? std::string() : it->second;
    };
  }
};

struct BlockCase {
  Lines in;
  // Given to every question the case raises. Both "0" and an empty answer drop the block.
  std::string answer;
  Lines out;
};

TEST(DoResolveCalc, ConditionalBlocks) {
  const std::vector<BlockCase> cases = {
      {{"<if ok>", "x", "</if>", "y"}, "0", {"", "", "", "y"}},
      {{"<if ok>", "x", "</if>", "y"}, "1", {"<if ok>", "x", "</if>", "y"}},
      {{"<if ok>", "x", "</if>", "y"}, "", {"", "", "", "y"}},
      // an end without an open block stays
      {{"a", "</if>", "b"}, "0", {"a", "</if>", "b"}},
      // not exactly "</if>": no end of the block
      {{"<if ok>", "x", "</if> ", "y"}, "0", {"<if ok>", "x", "</if> ", "y"}},
      // exactly six characters: no condition line
      {{"<if x>", "x", "</if>"}, "0", {"<if x>", "x", "</if>"}},
  };
  for (const auto& c : cases) {
    // A copy, because the call changes the lines and the failure message still needs the input.
    Lines lines = c.in;
    DORESOLVECALC(lines, [&](const std::string&) { return c.answer; });
    EXPECT_EQ(lines, c.out) << "first line " << c.in[0] << ", answer " << c.answer;
  }
}

TEST(DoResolveCalc, ConditionGetsWholeLineAndSecondConditionCancelsFirst) {
  Resolver r;
  r.answers["<if outer>"] = "0";
  r.answers["<if inner>"] = "0";
  Lines lines = {"<if outer>", "a", "<if inner>", "b", "</if>", "c", "</if>"};
  // The second condition replaces the open first one, so the first end closes the inner block and
  // the last end finds none open.
  DORESOLVECALC(lines, r.fn());
  // the outer block is dropped, the inner one removed, the last end stays
  EXPECT_EQ(lines, (Lines{"<if outer>", "a", "", "", "", "c", "</if>"}));
  EXPECT_EQ(r.asked, (Lines{"<if outer>", "<if inner>"}));
}

TEST(DoResolveCalc, InsertsResolvedInOrderAndInsideRemovedBlocks) {
  Resolver r;
  r.answers = {{"n", "1"}, {"m", "2"}, {"<if no>", "0"}, {"z", "Z"}};
  Lines lines = {"A<calc n>B<calc m>C", "<if no>", "in <calc z>", "</if>", "<calc unknown>!"};
  DORESOLVECALC(lines, r.fn());
  EXPECT_EQ(lines, (Lines{"A1B2C", "", "", "", "!"}));
  EXPECT_EQ(r.asked, (Lines{"n", "m", "<if no>", "z", "unknown"}));
}

TEST(DoResolveCalc, SixCharacterIfLineIsSearchedForInserts) {
  Resolver r;
  r.answers["v"] = "V";
  Lines lines = {"<if x><calc v>"};
  // longer than six: a condition line, passed whole, not resolved
  DORESOLVECALC(lines, r.fn());
  EXPECT_EQ(lines[0], "<if x><calc v>");
  Lines six = {"<if x>", "<calc v>"};
  DORESOLVECALC(six, r.fn());
  EXPECT_EQ(six, (Lines{"<if x>", "V"}));
}

TEST(DoResolveCalc, NameNeedsItsEndWithinAHundredCharacters) {
  Resolver r;
  // The closing bracket must be among the hundred characters after the blank: 99 letters leave
  // room for it, 100 do not. Unresolved inserts stay as written.
  const std::string near(99, 'a');
  const std::string far(100, 'b');
  r.answers[near] = "ok";
  Lines lines = {"<calc " + near + ">", "<calc " + far + ">", "<calc open"};
  DORESOLVECALC(lines, r.fn());
  EXPECT_EQ(lines, (Lines{"ok", "<calc " + far + ">", "<calc open"}));
}

TEST(DoResolveCalc, NestedInsertsResolve) {
  Resolver r;
  r.answers = {{"outer", "[<calc inner>]"}, {"inner", "i"}};
  Lines lines = {"x<calc outer>y"};
  DORESOLVECALC(lines, r.fn());
  EXPECT_EQ(lines[0], "x[i]y");
}

TEST(DoResolveCalc, CutEmptiesThisLineAndAllAfterIt) {
  Resolver r;
  r.answers = {{"cut", "before<cut_from_here>after"}, {"late", "L"}};
  Lines lines = {"1", "2", "3 <calc cut>", "4 <calc late>", "5"};
  DORESOLVECALC(lines, r.fn());
  EXPECT_EQ(lines, (Lines{"1", "2", "", "", ""}));
  // The insert on the fourth line is not even asked for, as the cut ends the work.
  EXPECT_EQ(r.asked, (Lines{"cut"}));
}

TEST(DoResolveCalc, SelfInsertStopsAtTheLimit) {
  int calls = 0;
  Lines lines = {"a<calc me>b", "<calc next>"};
  DORESOLVECALC(lines, [&](const std::string& name) {
    ++calls;
    return name == "me" ? std::string("<calc me>") : std::string("N");
  });
  // The insert that returns itself uses up the limit, and one more call resolves the next line, so
  // the count starts afresh there.
  EXPECT_EQ(calls, CALCRESOLVELIMIT + 1);
  EXPECT_EQ(lines[0], "a<calc me>b");
  EXPECT_EQ(lines[1], "N");
}

}  // namespace
