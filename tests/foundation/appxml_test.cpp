/*
 * Checks the XML node tree of foundation/appxml.h through its public calls: building and moving
 * children, path lookup, typed values, attribute lines, change notices, time stamps, node classes,
 * handles, sorting and memory use. A fixture gives a test a fresh root whose data-change handler
 * counts events; two further fixtures derive from it and replace the clock or the collation
 * locale, which they put back afterwards. Trees are compared by flattening one level into a vector
 * of names, values or attribute lines, so membership and order are checked together. Parents own
 * their children, so raw node pointers in the tests stay valid only until that node or an ancestor
 * is deleted.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/system/system_collate.h"
#include "platform/system/system_sanitizers.h"

namespace {

// Lists the names of the direct children in list order; deeper levels are not visited.
std::vector<std::string> names(const TXMLNode* node) {
  std::vector<std::string> out;
  for (const TXMLNode* child : node->Children()) out.push_back(child->Name);
  return out;
}

// Tells same-named children apart, as in DeleteNodes, where the three children are all called x
// and only their values differ.
std::vector<std::string> values(const TXMLNode* node) {
  std::vector<std::string> out;
  for (const TXMLNode* child : node->Children()) out.push_back(child->Value);
  return out;
}

// Returns the raw stored lines, so spelling, quotes and order show exactly as the node keeps them.
std::vector<std::string> lines(const TXMLNode* node) {
  return node->Attributes.Lines();
}

// The counter also runs during a test's preparation, so a test that measures one step sets events
// back to 0 just before it.
class XmlNodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    root->OnDataChange = [this](TXMLNode*) { ++events; };
  }
  std::unique_ptr<TXMLNode> root = TXMLNode::CREATE("root");
  int events = 0;
};

// ------------------------------------------------------------ children

TEST_F(XmlNodeTest, CreateAndAdd) {
  // An empty name given to CREATE is replaced by item, while ADDNEWNODE below keeps it empty.
  EXPECT_EQ(TXMLNode::CREATE("")->Name, "item");
  EXPECT_EQ(GETXMLNODE("x")->Name, "x");
  TXMLNode* a = root->ADDNEWNODE("a", "v");
  TXMLNode* unnamed = a->ADDNEWNODE("");
  EXPECT_EQ(unnamed->Name, "");  // the default name is for CREATE only
  EXPECT_EQ(a->Parent, root.get());
  EXPECT_EQ(a->Value, "v");
  // Levels count from the root at 0: a is 1 and its child is 2.
  EXPECT_EQ(unnamed->Level, 2);
  // The third argument is the insert position: 0 puts the node in front, and 99, past the end,
  // simply appends.
  root->ADDNEWNODE("first", "", 0);
  root->ADDNEWNODE("last", "", 99);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"first", "a", "last"}));
}

TEST_F(XmlNodeTest, GetNodeIndices) {
  // An index of -1 asks for the last child. With no children there is none, hence nullptr; after a
  // and b are added the same call gives b.
  EXPECT_EQ(root->GETNODE(-1), nullptr);
  TXMLNode* a = root->ADDNEWNODE("a");
  TXMLNode* b = root->ADDNEWNODE("b");
  EXPECT_EQ(root->GETNODE(0), a);
  EXPECT_EQ(root->GETNODE(-1), b);
  EXPECT_EQ(root->GETNODE(2), nullptr);
}

TEST_F(XmlNodeTest, DeleteNodes) {
  for (const char* v : {"1", "2", "3"}) root->ADDNEWNODE("x", v);
  // Deleting by name takes the last match: from 1, 2, 3 the node with value 3 goes and the other
  // two stay.
  EXPECT_TRUE(root->DELETENODE("x"));
  EXPECT_EQ(values(root.get()), (std::vector<std::string>{"1", "2"}));
  // An index past the end or an unknown name deletes nothing and reports false.
  EXPECT_FALSE(root->DELETENODE(5));
  EXPECT_FALSE(root->DELETENODE("y"));
  TXMLNode* first = root->GETNODE(0);
  // The pointer in first dangles after this call, so it must not be used again.
  EXPECT_TRUE(root->DELETENODE(first));
  EXPECT_EQ(values(root.get()), (std::vector<std::string>{"2"}));
  // Without an argument the node deletes itself and returns nullptr; a node without a parent stays
  // and returns itself, as the last check shows.
  EXPECT_EQ(root->GETNODE(0)->DELETENODE(), nullptr);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->DELETENODE(), root.get());  // a root is not deleted
}

TEST_F(XmlNodeTest, MoveAndSiblings) {
  TXMLNode* a = root->ADDNEWNODE("a");
  TXMLNode* b = root->ADDNEWNODE("b");
  TXMLNode* c = root->ADDNEWNODE("c");
  EXPECT_EQ(b->FINDPREVSIBLING(), a);
  EXPECT_EQ(b->FINDNEXTSIBLING(), c);
  EXPECT_EQ(c->FINDNEXTSIBLING(), nullptr);
  EXPECT_EQ(a->FINDPREVSIBLING(), nullptr);
  // The first child cannot go up and the last cannot go down; both calls leave the order alone and
  // return false.
  EXPECT_FALSE(a->MOVEUP());
  EXPECT_FALSE(c->MOVEDOWN());
  // The order goes from a, b, c to c, a, b, and the step down that follows gives a, c, b, which
  // puts c at index 1.
  EXPECT_TRUE(c->MOVE1ST());
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(c->MOVEDOWN());
  EXPECT_EQ(c->MYINDEX(), 1);
  // The node at 0 is taken out and lands at index 2: from a, c, b the result is c, b, a.
  root->MOVE(0, 2);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"c", "b", "a"}));
  root->REVERSEORDER();
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "b", "c"}));
  // A root has no siblings, so its index is -1 and it cannot move.
  EXPECT_EQ(root->MYINDEX(), -1);
  EXPECT_FALSE(root->MOVEUP());
}

TEST_F(XmlNodeTest, StealAndAttach) {
  TXMLNode* from = root->ADDNEWNODE("from");
  TXMLNode* moved = from->ADDNEWNODE("m");
  moved->ADDNEWNODE("kid");
  // Stealing unhooks the node from its old parent and hands it to the new one without a copy, so
  // the pointer stays the same and the old parent ends up empty.
  EXPECT_EQ(root->STEALNODE(moved), moved);
  EXPECT_EQ(from->Count(), 0);
  EXPECT_EQ(moved->Parent, root.get());
  EXPECT_EQ(moved->Level, 1);
  // The child keeps the level 3 it had under root, from and m, although its depth is now 2. Code
  // that reads Level after a move must allow for this.
  EXPECT_EQ(moved->GETNODE(0)->Level, 3);  // only the attached node is renumbered
  // The tree takes over the node from the unique_ptr; the returned raw pointer is the way to reach
  // it afterwards.
  TXMLNode* added = root->ADDNODE(TXMLNode::CREATE("free"), 0);
  EXPECT_EQ(root->GETNODE(0), added);
  EXPECT_EQ(added->Level, 1);
}

TEST_F(XmlNodeTest, UniqueNumbers) {
  EXPECT_FALSE(root->GETUSEUNI());
  // Setting NextUNI starts the numbering: the next two children get 5 and 6, whether made in place
  // or attached, and the counter ends at 7.
  root->NextUNI = 5;
  EXPECT_EQ(root->ADDNEWNODE("a")->UNI, 5);
  EXPECT_EQ(root->ADDNODE(TXMLNode::CREATE("b"))->UNI, 6);
  EXPECT_EQ(root->NextUNI, 7);
  // The counter belongs to one parent. The child a has none of its own running, so its new child
  // gets 0.
  EXPECT_EQ(root->GETNODE(0)->ADDNEWNODE("c")->UNI, 0);
}

TEST_F(XmlNodeTest, CopyFrom) {
  auto source = TXMLNode::CREATE("src");
  source->SETATTRIBUTE("top", "1");
  // FOCN finds the node at a path or creates what is missing, and returns the last node, here b
  // below a new a.
  TXMLNode* leaf = source->FOCN("a>b", "v");
  leaf->SETATTRIBUTE("k", "x");
  source->FOCN("c", "w");
  root->ADDNEWNODE("old");
  // Copying a source with children replaces the target's children, so the node old is gone
  // afterwards.
  EXPECT_TRUE(root->COPYFROM(source.get()));
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(root->VAL("a>b"), "v");
  EXPECT_EQ(root->FINDNODE("a>b", false)->GETATTRIBUTE("k"), "x");
  EXPECT_EQ(root->ATTRIBUTECOUNT(), 0);  // a parent's attributes are not copied
  // A null source copies nothing and gives false.
  EXPECT_FALSE(root->COPYFROM(nullptr));

  auto quiet = TXMLNode::CREATE("q");
  int count = 0;
  quiet->OnDataChange = [&](TXMLNode*) { ++count; };
  // A source without children gives its value and its attributes to the target, and the target's
  // data-change handler is not called.
  quiet->COPYFROM(leaf);
  EXPECT_EQ(quiet->Value, "v");
  EXPECT_EQ(lines(quiet.get()), (std::vector<std::string>{"k=x"}));
  EXPECT_EQ(count, 0);
}

TEST_F(XmlNodeTest, EmptinessAndPaths) {
  // The argument says whether to overlook attributes: with only k=v present, false reports filled
  // and true reports empty.
  EXPECT_TRUE(root->ISEMPTY(false));
  root->SETATTRIBUTE("k", "v");
  EXPECT_FALSE(root->ISEMPTY(false));
  EXPECT_TRUE(root->ISEMPTY(true));
  // A child whose name starts with a tilde does not count as writable; the plain child a added
  // next does.
  root->ADDNEWNODE("~t");
  EXPECT_FALSE(root->HASWRITABLESUBNODES());
  TXMLNode* leaf = root->FOCN("a>b");
  EXPECT_TRUE(root->HASWRITABLESUBNODES());
  // The path starts with the root's own name and uses the separator passed in, not the one that
  // lookups take.
  EXPECT_EQ(leaf->NAMEPATH('/'), "root/a/b");
}

// ------------------------------------------------------------ paths

TEST_F(XmlNodeTest, FocnGivesTheDefaultToTheLastNameOnly) {
  TXMLNode* c = root->FOCN("a > b > c", "x");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->NAMEPATH('>'), "root>a>b>c");
  EXPECT_EQ(c->Value, "x");
  // The second call finds the same node, so the default y is not written and x remains.
  EXPECT_EQ(root->FOCN("a > b > c", "y"), c);
  EXPECT_EQ(c->Value, "x");
  EXPECT_EQ(root->FINDNODE("a>b", false)->Count(), 1);
  EXPECT_EQ(root->Count(), 1);
  // An existing middle node keeps its state; a new last node gets the default.
  EXPECT_EQ(root->FOCN("a>d", "z")->Value, "z");
  EXPECT_EQ(root->FINDNODE("a", false)->Value, "");
}

TEST_F(XmlNodeTest, NamesAreTrimmedOnlyInPathsWithSeparator) {
  TXMLNode* a = root->FOCN("p>a");
  TXMLNode* p = root->GETNODE(0);
  // Without a separator the text is taken as an exact name, so a stray space makes it miss. With
  // one, spaces and tabs around each part are dropped, as the next lookup shows.
  EXPECT_EQ(p->FINDNODE(" a", false), nullptr);
  EXPECT_EQ(p->FINDNODE("a ", false), nullptr);
  EXPECT_EQ(root->FINDNODE(" p >  a\t", false), a);
  EXPECT_EQ(root->FINDNODE("p>x", false), nullptr);
  EXPECT_EQ(root->FINDNODE("q>x", false), nullptr);
  EXPECT_EQ(root->Count(), 1);
  // With true, missing parts are created from the first gap on: p exists and is reused, x and y
  // are made below it.
  TXMLNode* made = root->FINDNODE("p>x>y", true);
  EXPECT_EQ(made->NAMEPATH('>'), "root>p>x>y");
}

TEST_F(XmlNodeTest, ChildByNameIsExactAndTheFirstWins) {
  TXMLNode* first = root->ADDNEWNODE("s");
  root->ADDNEWNODE("s");
  // ADDNEWNODE takes the separator as part of the name, so this child can be reached by FINDCHILD,
  // which does not split its argument.
  TXMLNode* odd = root->ADDNEWNODE("a>b");
  EXPECT_EQ(root->FINDCHILD("s"), first);
  EXPECT_EQ(root->FINDCHILD("a>b"), odd);  // a name, not a path
  EXPECT_EQ(root->FINDCHILD(" s"), nullptr);
  // Child names are matched with regard to case, unlike the attribute lookups further down.
  EXPECT_EQ(root->FINDCHILD("S"), nullptr);
  EXPECT_EQ(first->FINDCHILD("s"), nullptr);
}

TEST_F(XmlNodeTest, EmptyPaths) {
  // A blank path gives nullptr even when creation is asked for, and no child appears.
  EXPECT_EQ(root->FINDNODE("", true), nullptr);
  EXPECT_EQ(root->FINDNODE("  ", true), nullptr);
  EXPECT_EQ(root->Count(), 0);
  // Unlike FINDNODE, FOCN adds a new unnamed child on each call with an empty path, so repeated
  // calls make the tree grow.
  TXMLNode* first = root->FOCN("", "d");
  TXMLNode* second = root->FOCN("", "d");
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Name, "");
  EXPECT_EQ(first->Value, "d");
  // A single space has no separator, so it is not trimmed and becomes the name itself. This is the
  // third child.
  EXPECT_EQ(root->FOCN(" ")->Name, " ");
  EXPECT_EQ(root->Count(), 3);
  // An empty part makes an unnamed child at every call too.
  root->FOCN("k>>v", "1");
  root->FOCN("k>>v", "1");
  EXPECT_EQ(root->FINDNODE("k", false)->Count(), 2);
}

TEST_F(XmlNodeTest, LongPathRestIsCut) {
  const std::string longName(1200, 'n');
  // The part after the first separator is 1200 characters long and is cut to 1000, so two names
  // that differ only after that point would meet in one node.
  TXMLNode* made = root->FOCN("a>" + longName);
  EXPECT_EQ(made->Name.size(), 1000u);
}

TEST_F(XmlNodeTest, ValDecodesOnlyDirectChildren) {
  TXMLNode* p = root->ADDNEWNODE("p");
  TXMLNode* v = p->ADDNEWNODE("v", "a&amp;b");
  v->SETATTRIBUTE("e", "x");
  // A single name decodes entities, a path does not: the stored a&amp;b reads as a&b here and
  // comes back unchanged through p > v.
  EXPECT_EQ(p->VAL("v"), "a&b");
  EXPECT_EQ(root->VAL("p > v"), "a&amp;b");
  // The empty part between the two separators matches no child, so the default comes back although
  // p has a child v.
  EXPECT_EQ(root->VAL("p>>v", "def"), "def");
  EXPECT_EQ(root->VAL("p>w", "def"), "def");
  // The default stands in for a missing node only. The node p exists with an empty value, so the
  // result is empty.
  EXPECT_EQ(root->VAL("p", "def"), "");
  EXPECT_EQ(root->VAL(" p", "def"), "def");
  EXPECT_EQ(root->S_VAL("p>v"), "a&amp;b");
  p->ADDNEWNODE("n", "inner");
  p->SETATTRIBUTE("n", "attr");
  p->SETATTRIBUTE("only", "attr");
  // A child beats an attribute of the same name; the attribute is read only when no such child
  // exists, and a name found in neither gives an empty text.
  EXPECT_EQ(p->VALORATTR("n"), "inner");
  EXPECT_EQ(p->VALORATTR("only"), "attr");
  EXPECT_EQ(p->VALORATTR("none"), "");
}

TEST_F(XmlNodeTest, WideValues) {
  TXMLNode* n = root->ADDNEWNODE("w", "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(root->WVAL("w"), u"\u00E9t\u00E9");
  // The byte E9 followed by t is not a valid UTF-8 sequence, so each byte becomes the character of
  // the same number, E9 giving U+00E9.
  n->Value = "\xE9t\xE9";  // not UTF-8: taken byte by byte
  EXPECT_EQ(root->WVAL("w"), u"\u00E9t\u00E9");
  EXPECT_EQ(root->WVAL("none", u"d"), u"d");
  // Wide text is stored as UTF-8: U+00FC becomes the two bytes C3 BC, and the read turns them
  // back.
  n->SETUNICODE(u"\u00FC");
  EXPECT_EQ(n->Value, "\xC3\xBC");
  EXPECT_EQ(n->GETUNICODE(), u"\u00FC");
}

// ------------------------------------------------------------ values

TEST_F(XmlNodeTest, SetValueOnParentDoesNothing) {
  TXMLNode* p = root->ADDNEWNODE("p");
  p->ADDNEWNODE("c");
  // A node with children holds no value of its own, so both writes are dropped without a sign to
  // the caller.
  p->SETVALUE("x");
  p->SETBVALUE(true);
  EXPECT_EQ(p->Value, "");
}

TEST_F(XmlNodeTest, TypedReads) {
  // One text with the result expected from each typed read; ival is the read by child name with -9
  // as its default, so -9 there means the text was not accepted.
  struct Case {
    std::string value;
    bool b;
    int32_t i;
    int64_t i64;
    int32_t ival;
  };
  // GETIVALUE falls back to 1 for a filled text that is no 32-bit integer and 0 for an empty one,
  // where GETI64VALUE gives 0. A plus sign is accepted by the 32-bit reads only. The text
  // 2147483648 is one above the 32-bit maximum, so i is 1 and ival is -9 while i64 holds the
  // number; 18446744073709551615 is 2^64 - 1 and wraps to -1.
  const Case cases[] = {
      {"", false, 0, 0, -9},
      {"0", false, 0, 0, 0},
      {"no", true, 1, 0, -9},
      {"12", true, 12, 12, 12},
      {"-12", true, -12, -12, -12},
      {"+5", true, 5, 0, 5},
      {"-", true, 1, 0, -9},
      {"12a", true, 1, 0, -9},
      {"2147483647", true, 2147483647, 2147483647, 2147483647},
      {"2147483648", true, 1, 2147483648LL, -9},
      {"-2147483648", true, INT32_MIN, -2147483648LL, INT32_MIN},
      {"18446744073709551615", true, 1, -1, -9},  // wraps at 64 bits
  };
  TXMLNode* n = root->ADDNEWNODE("n");
  for (const Case& c : cases) {
    n->Value = c.value;
    EXPECT_EQ(n->BVAL(), c.b) << c.value;
    // The default is the opposite of the expected answer, so a read that wrongly fell back to it
    // would fail. An existing empty node therefore counts as false, not as missing.
    EXPECT_EQ(root->BVAL("n", !c.b), c.b) << c.value;
    EXPECT_EQ(n->GETIVALUE(), c.i) << c.value;
    EXPECT_EQ(n->GETI64VALUE(), c.i64) << c.value;
    EXPECT_EQ(root->IVAL("n", -9), c.ival) << c.value;
  }
  EXPECT_TRUE(root->BVAL("missing", true));
  n->Value = "12345678901";
  // The value lies beyond 32 bits and must come through whole.
  EXPECT_EQ(root->I64VAL("n", -1), 12345678901LL);
  n->Value = "1.5";
  EXPECT_DOUBLE_EQ(root->RVAL("n", 0), 1.5);
  // A fraction is not cut to 1; the whole text has to be an integer, else the default is returned.
  EXPECT_EQ(root->I64VAL("n", -1), -1);
  // For real and 64-bit reads an empty value does lead to the default, unlike the boolean read
  // above.
  n->Value = "";
  EXPECT_DOUBLE_EQ(root->RVAL("n", 7), 7);
  EXPECT_EQ(root->I64VAL("n", -1), -1);
}

TEST_F(XmlNodeTest, WritesOfNumbersAndToggles) {
  TXMLNode* n = root->ADDNEWNODE("n");
  n->SETI64VALUE(-5000000000LL);
  EXPECT_EQ(n->Value, "-5000000000");
  n->SETIVALUE(41);
  EXPECT_EQ(n->INCREMENT(1), 42);
  // A missing child is created and counted from 0, so adding 3 gives 3.
  EXPECT_EQ(root->INCREMENT("m", 3), 3);
  n->SETIVALUE(INT32_MAX);
  // The sum wraps round at 32 bits instead of stopping at the maximum.
  EXPECT_EQ(n->INCREMENT(1), INT32_MIN);
  // The second argument decides what becomes of a node that ends at 0: with false it stays with
  // the text 0, with true it is removed, as the lookup after the last toggle shows.
  EXPECT_EQ(root->TOGGLE("f", false, 0), 1);
  EXPECT_EQ(root->VAL("f"), "1");
  EXPECT_EQ(root->TOGGLE("f", false, 0), 0);
  EXPECT_EQ(root->VAL("f", "gone"), "0");
  EXPECT_EQ(root->TOGGLE("f", true, 1), 1);
  EXPECT_EQ(root->TOGGLE("f", true, -1), 0);
  EXPECT_EQ(root->FINDNODE("f", false), nullptr);
  // The text is stored behind a prefix with two hex digits for each byte, so these two bytes make
  // four digits.
  n->SETVALUEOB("A\x5A");
  EXPECT_EQ(n->Value, "imgob01:1B00");
}

TEST_F(XmlNodeTest, StringLists) {
  // With true the value is split as comma text: blanks separate items too, quotes hold b c
  // together, a doubled quote stands for one, and the empty places between two commas and after
  // the last one count as items.
  TXMLNode* n = root->ADDNEWNODE("n", "  a, \"b c\",,d \"x\"\"y\" e\t,  ");
  EXPECT_EQ(n->STRINGLIST(true), (std::vector<std::string>{"a", "b c", "", "d", "x\"y", "e", ""}));
  // With false the value is split at line ends. CR LF counts as one end, a lone CR or LF as
  // another, and the final one adds no empty item.
  n->Value = "one\r\ntwo\nthree\rfour\n";
  EXPECT_EQ(n->STRINGLIST(false), (std::vector<std::string>{"one", "two", "three", "four"}));
  n->Value = "";
  EXPECT_TRUE(n->STRINGLIST(true).empty());
}

TEST(CommaText, FreeSplitterKeepsLeadingEmptyItem) {
  // Without the node's trimming a leading comma is an empty first item.
  EXPECT_EQ(SPLITCOMMATEXT(",E=1 \"F1Y=a b\""), (std::vector<std::string>{"", "E=1", "F1Y=a b"}));
  // Both the gap between commas and the end after the last comma give an empty item, while an
  // empty text gives no items at all.
  EXPECT_EQ(SPLITCOMMATEXT("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_TRUE(SPLITCOMMATEXT("").empty());
}

TEST_F(XmlNodeTest, TitleAndDescription) {
  // Title and description are kept as ordinary children, so they count as children and appear in
  // listings.
  root->SETTITLE("T");
  root->SETDESCRIPTION("D");
  EXPECT_EQ(root->GETTITLE(), "T");
  EXPECT_EQ(root->GETDESCRIPTION(), "D");
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"title", "description"}));
}

// ------------------------------------------------------------ attributes

TEST_F(XmlNodeTest, KeyedAttributes) {
  // Quote characters of both kinds are removed from the value before it is stored.
  root->SETATTRIBUTE("Key", "say \"hi\" 'x'");
  EXPECT_EQ(lines(root.get()), (std::vector<std::string>{"Key=say hi x"}));
  // The name is trimmed and matched without regard to case, so the existing line is replaced, and
  // it takes the new spelling KEY.
  root->SETATTRIBUTE(" KEY ", "2");
  EXPECT_EQ(lines(root.get()), (std::vector<std::string>{"KEY=2"}));
  EXPECT_EQ(root->GETATTRIBUTE(" key"), "2");
  EXPECT_EQ(root->GETATTRIBUTE(""), "");
  // Writing an empty value removes the line; a blank name, as below, writes nothing.
  root->SETATTRIBUTE("key", "");
  EXPECT_TRUE(lines(root.get()).empty());
  root->SETATTRIBUTE("  ", "v");
  EXPECT_TRUE(lines(root.get()).empty());
}

// The one-block list of attribute lines: edits in the middle, lines that
// grow and shrink, a line set from a view into the list itself, copies that
// stay apart, and the difference between an empty list and none.
TEST(XmlAttributeLines, EditsKeepEveryOtherLine) {
  TXMLAttributeLines lines;
  // A list that was never filled tests false, yet size and iteration still work on it and give
  // nothing.
  EXPECT_FALSE(lines);
  EXPECT_EQ(lines.size(), 0u);
  EXPECT_EQ(lines.begin(), lines.end());
  lines.push_back("a=1");
  lines.push_back("");
  lines.push_back("bare");
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"a=1", "", "bare"}));
  // The middle line goes from 0 to 300 characters, so the line after it has to move without losing
  // its text.
  lines.set(1, std::string(300, 'x'));  // grows past the block's room
  lines.set(0, "a");
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"a", std::string(300, 'x'), "bare"}));
  // The source text lies in the block being changed, so set must not overwrite or release those
  // bytes before it has taken them over.
  lines.set(2, lines[1].substr(0, 5));  // a view into the list
  EXPECT_EQ(lines[2], "xxxxx");
  const TXMLAttributeLines copy = lines;
  lines.erase(1);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"a", "xxxxx"}));
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[1].size(), 300u);
  // Index 0 is erased twice because the second line slides into its place after the first call.
  lines.erase(0);
  lines.erase(0);
  EXPECT_TRUE(lines);  // an empty list, not none
  EXPECT_TRUE(lines.empty());
  // Assigning nullptr is what turns an empty list back into none.
  lines = nullptr;
  EXPECT_FALSE(lines);
  TXMLAttributeLines many;
  // Five hundred appends make the block grow again and again; the last line and the iterator
  // distance show that nothing was dropped on the way.
  for (int i = 0; i < 500; ++i) many.push_back("n" + std::to_string(i) + "=" + std::to_string(i));
  EXPECT_EQ(many.size(), 500u);
  EXPECT_EQ(many[499], "n499=499");
  EXPECT_EQ(std::distance(many.begin(), many.end()), 500);
}

TEST_F(XmlNodeTest, PrefixAttributes) {
  // The lines mix case, a bare word, a longer name with the same start and a repeated name, so
  // each call below shows how strictly it matches.
  root->Attributes = TXMLAttributeLines(std::vector<std::string>{"flag", "a=1", "A=2", "ab=3", "a=4"});
  EXPECT_TRUE(root->HASATTRIBUTE("flag"));
  EXPECT_TRUE(root->HASATTRIBUTE("a"));
  EXPECT_FALSE(root->HASATTRIBUTE("FLAG"));
  EXPECT_FALSE(root->HASATTRIBUTE(""));
  // Reading disregards case, so A finds the line a=1, whereas HASATTRIBUTE above tells flag from
  // FLAG.
  EXPECT_EQ(root->GETATTRIBUTE("A"), "1");  // the first line of the name
  // Both lines named exactly a go; A=2 differs in case and ab=3 in length, so they stay.
  root->DELETEATTRIBUTE("a");
  EXPECT_EQ(lines(root.get()), (std::vector<std::string>{"flag", "A=2", "ab=3"}));
  // Deletion looks for a name followed by an equals sign, so the bare line flag is not touched and
  // the count stays at 3.
  root->DELETEATTRIBUTE("flag");
  EXPECT_EQ(root->ATTRIBUTECOUNT(), 3);
  EXPECT_EQ(root->ATTRIBUTES(), "flag A=2 ab=3");
}

TEST_F(XmlNodeTest, AttributesByIndex) {
  // Reads by index split at the first equals sign, trim both sides and drop quotes only when the
  // same kind stands at both ends. So n3 keeps its unmatched pair and n4 reads as a=b.
  root->Attributes = TXMLAttributeLines(std::vector<std::string>{" n1 = \"q v\" ", "n2='x'", "bare", "n3=\"mixed'", "n4=a=b"});
  EXPECT_EQ(root->ATTRIBUTENAME(0), "n1");
  EXPECT_EQ(root->ATTRIBUTEVALUE(0), "q v");
  EXPECT_EQ(root->GETATTRIBUTEBYINDEX(1), "x");
  EXPECT_EQ(root->ATTRIBUTENAME(2), "bare");
  EXPECT_EQ(root->ATTRIBUTEVALUE(2), "");
  EXPECT_EQ(root->ATTRIBUTEVALUE(3), "\"mixed'");
  EXPECT_EQ(root->ATTRIBUTEVALUE(4), "a=b");
  // An index past the end or below 0 gives an empty text.
  EXPECT_EQ(root->ATTRIBUTENAME(9), "");
  EXPECT_EQ(root->ATTRIBUTEVALUE(-1), "");
}

TEST_F(XmlNodeTest, IntegerAttributes) {
  // The whole text must be a signed integer that fits 64 bits; trailing letters, a lone sign or
  // twenty nines give 0.
  const std::pair<std::string, int64_t> cases[] = {
      {"12", 12}, {"+3", 3}, {"-7", -7}, {"1x", 0}, {"-", 0}, {"", 0}, {"99999999999999999999", 0}};
  for (const auto& [text, expected] : cases) {
    root->Attributes =
        TXMLAttributeLines(std::vector<std::string>{"n=" + text});
    EXPECT_EQ(root->GETATTRIBUTEINT("n"), expected) << text;
  }
  EXPECT_EQ(root->GETATTRIBUTEDEF("missing", 5), 5);
  // A missing attribute counts as 0, so 2 is stored; then 2 - 5 gives -3, which is written back as
  // text.
  EXPECT_EQ(root->INCREMENTATTRIBUTE("c", 2), 2);
  EXPECT_EQ(root->INCREMENTATTRIBUTE("c", -5), -3);
  EXPECT_EQ(root->GETATTRIBUTE("c"), "-3");
  EXPECT_EQ(root->GETATTRIBUTEDEF("c", 5), -3);
}

TEST_F(XmlNodeTest, AttributesAsOneText) {
  root->Attributes =
      TXMLAttributeLines(std::vector<std::string>{"a=1 2", "   ", "b=<x>"});
  const std::string text = root->GETATTRIBUTESCS();
  // Lines are joined with commas, the blank line is left out, and characters with a meaning of
  // their own are escaped: space as \s and the angle brackets as \a and \b.
  EXPECT_EQ(text, "a=1\\s2,b=\\ax\\b");
  auto back = TXMLNode::CREATE("b");
  back->SETATTRIBUTESCS(text);
  EXPECT_EQ(lines(back.get()), (std::vector<std::string>{"a=1 2", "b=<x>"}));

  // The value ends in a real backslash followed by the letter s. The backslash must be doubled on
  // writing, or reading back would turn the pair into a space.
  const std::string every = "k=\t\n\r \"'<>\\s";
  root->Attributes = TXMLAttributeLines(std::vector<std::string>{every});
  EXPECT_EQ(root->GETATTRIBUTESCS(), "k=\\t\\n\\r\\s\\Q\\q\\a\\b\\\\s");
  back->SETATTRIBUTESCS(root->GETATTRIBUTESCS());
  EXPECT_EQ(lines(back.get()), (std::vector<std::string>{every}));

  // A plain comma always ends a line, so 1,2 falls into two. An unknown escape and a lone
  // backslash at the end are kept as they are.
  back->SETATTRIBUTESCS("v=1,2,w=\\z\\");
  EXPECT_EQ(lines(back.get()), (std::vector<std::string>{"v=1", "2", "w=\\z\\"}));
  back->SETATTRIBUTESCS("");
  // An empty text leaves no list, which is not the same as an empty one.
  EXPECT_FALSE(back->Attributes);
}

TEST_F(XmlNodeTest, CopyAttributes) {
  auto source = TXMLNode::CREATE("s");
  source->Attributes =
      TXMLAttributeLines(std::vector<std::string>{"a='1'", "b=2"});
  root->SETATTRIBUTE("c", "3");
  // Merging writes each attribute in the normal way, so the quotes around 1 are lost and c stays.
  // Replacing, further down, takes over the lines unchanged, quotes included, and drops c.
  root->COPYATTRIBUTES(source.get(), false);
  EXPECT_EQ(lines(root.get()), (std::vector<std::string>{"c=3", "a=1", "b=2"}));
  root->COPYATTRIBUTES(source.get(), true);
  EXPECT_EQ(lines(root.get()), (std::vector<std::string>{"a='1'", "b=2"}));
  // Replacing from a node without attributes leaves the target with no list. The temporary node
  // lives until the end of this statement, long enough for the copy.
  root->COPYATTRIBUTES(TXMLNode::CREATE("empty").get(), true);
  EXPECT_FALSE(root->Attributes);
}

TEST_F(XmlNodeTest, DeclarationAndComments) {
  // The declaration is taken apart into attributes with the prefix ?xml_ and put together again on
  // reading, which is why a space appears before the closing mark.
  root->SETXMLHEADER("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(root->GETATTRIBUTE("?xml_version"), "1.0");
  EXPECT_EQ(root->GETXMLHEADER(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  // Only real, non-empty comments are stored and numbered, so second becomes number 2 although it
  // is the fourth call. Reading puts one space inside the marks and a CR LF between comments.
  root->ADDXMLCOMMENT("<!-- first -->\r\n");
  root->ADDXMLCOMMENT("not a comment");
  root->ADDXMLCOMMENT("<!---->");
  root->ADDXMLCOMMENT("<!--second-->");
  EXPECT_EQ(root->GETATTRIBUTE("!comment2"), "second");
  EXPECT_EQ(root->GETXMLCOMMENT(), "<!-- first -->\r\n<!-- second -->");
  EXPECT_EQ(TXMLNode::CREATE("x")->GETXMLHEADER(), "");
}

// ------------------------------------------------------------ events

TEST_F(XmlNodeTest, DataChangeEventsAtTheRoot) {
  root->ADDNEWNODE("a");
  // The number of notices for an added node grows with its depth: 2 for a child of the root, 3 for
  // one a level deeper. Changing a value or an attribute raises just 1.
  EXPECT_EQ(events, 2);
  events = 0;
  TXMLNode* a = root->GETNODE(0);
  a->ADDNEWNODE("b");
  EXPECT_EQ(events, 3);
  events = 0;
  root->SETATTRIBUTE("k", "v");
  EXPECT_EQ(events, 1);
  root->SETATTRIBUTE("K", "v");  // the same value: nothing
  // The attribute tm holds the time stamp, and writing it raises no event; otherwise stamping a
  // change would report a further change.
  root->SETATTRIBUTE("tm", "x");
  EXPECT_EQ(events, 1);
  events = 0;
  a->GETNODE(0)->SETVALUE("x");
  a->GETNODE(0)->SETVALUE("x");
  EXPECT_EQ(events, 1);
  events = 0;
  // While this shared counter is not 0, no data events are raised. Each increment needs its
  // decrement, or later tests would stay silent too.
  ++XMLNOTIFYCHANGE;
  a->ADDNEWNODE("c", "v");
  root->SETATTRIBUTE("k", "w");
  --XMLNOTIFYCHANGE;
  EXPECT_EQ(events, 0);
  root->GETNODE(0)->ADDNEWNODE("z");
  events = 0;
  // Sorting reorders the children without a data event, whichever sort is used.
  a->SORTBYNAME(false, true, true);
  a->SORTBYTAG();
  a->SORTBYFIELD("[NAME]");
  EXPECT_EQ(events, 0);
}

TEST_F(XmlNodeTest, StructureEventsClimb) {
  TXMLNode* a = root->ADDNEWNODE("a");
  std::vector<std::string> seen;
  root->OnStructureChange = [&](TXMLNode* n) { seen.push_back("root:" + n->Name); };
  a->OnStructureChange = [&](TXMLNode* n) { seen.push_back("a:" + n->Name); };
  events = 0;
  a->ADDNEWNODE("b");
  // The notice starts at the node whose child list changed and climbs to the root, and each
  // handler receives its own node, not the child that was added.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:a", "root:root"}));
  seen.clear();
  events = 0;
  a->DELETENODE(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a:a", "root:root"}));
  EXPECT_EQ(events, 2);
}

// A structure handler may free its own node (or an ancestor of the node
// that changed): the code that raised the notice stops there.
TEST_F(XmlNodeTest, AStructureHandlerMayFreeItsNode) {
  // The three ways are adding to the node itself, adding one level below it, and deleting a child;
  // in each the handler on a frees a together with everything under it.
  for (int way = 0; way < 3; ++way) {
    TXMLNode* a = root->ADDNEWNODE("a");
    TXMLNode* b = a->ADDNEWNODE("b");
    int calls = 0;
    a->OnStructureChange = [&](TXMLNode* n) {
      // Counting comes before the deletion, since freeing n also frees the handler stored in it.
      ++calls;
      n->DELETENODE();
    };
    // The new node was freed along with a, so the caller must get nullptr instead of a dangling
    // pointer.
    if (way == 0) EXPECT_EQ(a->ADDNEWNODE("c"), nullptr);
    if (way == 1) EXPECT_EQ(b->ADDNEWNODE("c"), nullptr);
    if (way == 2) a->DELETENODE(0);
    // One call shows that the climb did not touch the freed node again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(root->Count(), 0);
  }
  // One that frees another node lets the change go on.
  TXMLNode* a = root->ADDNEWNODE("a");
  TXMLNode* other = root->ADDNEWNODE("other");
  // The pointer other dangles once this has run, so the handler must not run a second time; the
  // test therefore makes only one change below a.
  a->OnStructureChange = [&](TXMLNode*) { root->DELETENODE(other); };
  TXMLNode* c = a->ADDNEWNODE("c");
  EXPECT_EQ(c, a->GETNODE(0));
  EXPECT_EQ(root->Count(), 1);
}

TEST_F(XmlNodeTest, ClearingRaisesOneEventPerFilledNode) {
  root->FOCN("a>b", "v");
  events = 0;
  root->CLEARDATA(true);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(events, 3);  // b, a and root each had content
  events = 0;
  // The root is already empty, so clearing it again changes nothing and raises nothing.
  root->CLEARDATA(false);
  EXPECT_EQ(events, 0);
}

// ------------------------------------------------------------ stamps and trash

class XmlNodeStampTest : public XmlNodeTest {
protected:
  // The base SetUp must run as well, or the event counter would not be connected.
  void SetUp() override {
    XmlNodeTest::SetUp();
    // Every reading of the clock is one second later, so a second reading
    // within one walk would show.
    TRYENCODEDATETIME(2024, 3, 15, 9, 0, 0, 0, base);
    // Dates count in days, so 86400 turns seconds into a fraction of one. The extra half second
    // keeps rounding errors away from a second's edge: the first reading is 09:00:01.5 and gives
    // the stamp 090001.
    SETNOWSOURCE([this]() { return base + (++ticks + 0.5) / 86400; });
  }
  // The clock source captures this fixture, so it has to be removed before the fixture is
  // destroyed.
  void TearDown() override { SETNOWSOURCE(nullptr); }
  TDateTime base = 0;
  int ticks = 0;
};

TEST_F(XmlNodeStampTest, OneStampPerWalk) {
  TXMLNode* leaf = root->FOCN("a>b");
  TXMLNode* temp = root->FOCN("~t>x");
  // Tracking starts only after the nodes exist, so building them takes no clock reading and the
  // first change gets second 1.
  root->SETTRACKMODIFIED(true);
  leaf->SETVALUE("v");
  const std::string stamp = leaf->GETTIMESTAMP();
  EXPECT_EQ(stamp, "20240315090001");
  EXPECT_EQ(root->FINDNODE("a", false)->GETTIMESTAMP(), stamp);
  EXPECT_EQ(root->GETTIMESTAMP(), stamp);

  // The changed node and the root get the stamp of second 2, but the node ~t between them is
  // passed over.
  temp->SETVALUE("v");
  EXPECT_EQ(temp->GETTIMESTAMP(), "20240315090002");
  EXPECT_EQ(root->FINDNODE("~t", false)->GETTIMESTAMP(), "");
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090002");
  // A new node whose name starts with a tilde does not take over tracking from its parent and gets
  // no stamp.
  TXMLNode* quiet = root->FOCN("~q", "v");
  EXPECT_EQ(quiet->GETTIMESTAMP(), "");
  EXPECT_FALSE(quiet->TrackModified);
}

TEST_F(XmlNodeStampTest, WhatStamps) {
  root->TrackModified = true;
  // The new child takes over tracking from its parent and is stamped at once, with the same
  // reading as the root.
  TXMLNode* a = root->ADDNEWNODE("a");
  EXPECT_TRUE(a->TrackModified);
  EXPECT_EQ(a->GETTIMESTAMP(), "20240315090001");
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090001");
  // Attaching a finished node stamps neither it nor the root, and takes no clock reading either:
  // the next change gets second 2.
  TXMLNode* attached = root->ADDNODE(TXMLNode::CREATE("n"));
  EXPECT_EQ(attached->GETTIMESTAMP(), "");
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090001");
  a->SETATTRIBUTE("k", "v");
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090002");
  // The deleted node is gone, so it is the parent that carries the stamp of the deletion.
  root->DELETENODE(attached);
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090003");
  // With false the given stamp stays on this node and does not climb to the root.
  a->UPDATEMODIFIED("19990101000000", false);
  EXPECT_EQ(a->GETTIMESTAMP(), "19990101000000");
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090003");
  // Switching off reaches the children too, so the write to a leaves its old stamp in place.
  root->SETTRACKMODIFIED(false);
  a->SETVALUE("w");
  EXPECT_EQ(a->GETTIMESTAMP(), "19990101000000");
}

TEST_F(XmlNodeStampTest, StampTexts) {
  // This reading uses up second 1, so the now in the next step gives second 2.
  EXPECT_EQ(XMLTIMESTAMPNOW(), "20240315090001");
  root->SETTIMESTAMP("now");
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090002");
  TDateTime expected = 0;
  TRYENCODEDATETIME(2024, 3, 15, 9, 0, 2, 0, expected);
  EXPECT_DOUBLE_EQ(root->GETDATETIMESTAMP(), expected);
  root->SETDATETIMESTAMP(expected);
  EXPECT_EQ(root->GETTIMESTAMP(), "20240315090002");
  auto other = TXMLNode::CREATE("o");
  other->SETTIMESTAMP("20240315090002");
  // Comparison gives 0 for equal stamps, less than 0 when the node is older than the other, and
  // more than 0 when it is newer.
  EXPECT_EQ(root->COMPARETIMESTAMP(other.get()), 0);
  other->SETTIMESTAMP("20250101000000");
  EXPECT_LT(root->COMPARETIMESTAMP(other.get()), 0);
  EXPECT_GT(other->COMPARETIMESTAMP(root.get()), 0);

  // A valid stamp is exactly 14 digits that form a real date. The others fail for 30 February, 13
  // digits, a letter, month 13 and 15 digits, and each must give the default -1.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"20240315090002", true},  {"20240230120000", false}, {"2024031509000", false},
               {"2024031509000x", false}, {"20241315090002", false}, {"202403150900021", false}};
  for (const auto& c : cases)
    EXPECT_EQ(XMLTIMESTAMP2DATETIME(c.text, -1), c.valid ? expected : -1) << c.text;
}

TEST_F(XmlNodeStampTest, Trash) {
  root->FOCN("a", "v");
  root->SETATTRIBUTE("keep", "no");
  // With true the content goes first: the child and the attribute keep disappear, and only the
  // stamp and the trash mark remain.
  root->SENDTOTRASH(true);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(lines(root.get()), (std::vector<std::string>{"tm=20240315090001", "trash=1"}));
  EXPECT_TRUE(root->ISTRASH());
  TXMLNode* b = root->ADDNEWNODE("b");
  // With false the node is only marked; no stamp is added.
  b->SENDTOTRASH(false);
  EXPECT_EQ(lines(b), (std::vector<std::string>{"trash=1"}));
  // Writing a value takes the node out of the trash without a call to UNTRASH.
  b->SETVALUE("back");
  EXPECT_FALSE(b->ISTRASH());
  root->UNTRASH();
  EXPECT_FALSE(root->ISTRASH());
}

// ------------------------------------------------------------ classes and handles

class TXmlTestStaff : public TXMLNode {};

class TXmlTestDocument : public TXMLNode {
public:
  class TMeasure : public TXMLNode {};
  // Makes the special class for one name and passes the rest on to the base, which also asks the
  // registry of class names. Leaving out that last step would hide registered classes from trees
  // of this document.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override {
    if (name == "measure") return CREATE<TMeasure>(name);
    return TXMLNode::CREATENODE(name, parent);
  }
};

TEST(XmlNodeClasses, DocumentClassDecidesForItsTree) {
  auto doc = TXMLNode::CREATE<TXmlTestDocument>("doc");
  // The nodes a and b are plain, so the class of measure shows that the question goes up to the
  // document and is not settled by the direct parent.
  TXMLNode* measure = doc->FOCN("a>b>measure", "x");
  EXPECT_NE(dynamic_cast<TXmlTestDocument::TMeasure*>(measure), nullptr);
  EXPECT_EQ(measure->Name, "measure");
  EXPECT_EQ(measure->Value, "x");
  EXPECT_EQ(dynamic_cast<TXmlTestDocument::TMeasure*>(doc->FINDNODE("a", false)), nullptr);
}

// The reader asks the same classes as ADDNEWNODE, at any depth and below
// nodes of other classes.
TEST(XmlNodeClasses, DocumentClassDecidesForATreeRead) {
  // The test does not take the name back out of the registry, so it uses one that no other test
  // here relies on.
  ADDXMLCLASS("ReadStaff", TXMLNode::CREATE<TXmlTestStaff>);
  auto doc = TXMLNode::CREATE<TXmlTestDocument>("doc");
  // The outermost element is read into doc itself, so a and the last measure become its children 0
  // and 1.
  doc->SETSOURCE("<doc><a><b><measure><measure/><ReadStaff/></measure></b></a><measure/></doc>");
  TXMLNode* outer = doc->FINDNODE("a>b>measure", false);
  ASSERT_NE(outer, nullptr);
  EXPECT_NE(dynamic_cast<TXmlTestDocument::TMeasure*>(outer), nullptr);
  EXPECT_NE(dynamic_cast<TXmlTestDocument::TMeasure*>(outer->GETNODE(0)), nullptr);
  EXPECT_NE(dynamic_cast<TXmlTestStaff*>(outer->GETNODE(1)), nullptr);
  EXPECT_NE(dynamic_cast<TXmlTestDocument::TMeasure*>(doc->GETNODE(1)), nullptr);
  EXPECT_EQ(dynamic_cast<TXmlTestDocument::TMeasure*>(doc->GETNODE(0)), nullptr);
  // A plain node read below a document asks the document.
  TXMLNode* plain = doc->ADDNEWNODE("p");
  plain->SETSOURCE("<p><x><measure/></x></p>");
  EXPECT_NE(dynamic_cast<TXmlTestDocument::TMeasure*>(plain->FINDNODE("x>measure", false)),
            nullptr);
}

TEST(XmlNodeClasses, RegistryMatchesExactNames) {
  ADDXMLCLASS("StaffObject", TXMLNode::CREATE<TXmlTestStaff>);
  auto root = TXMLNode::CREATE("r");
  TXMLNode* typed = root->FOCN("x>StaffObject");
  EXPECT_NE(dynamic_cast<TXmlTestStaff*>(typed), nullptr);
  EXPECT_EQ(typed->Name, "StaffObject");
  EXPECT_EQ(dynamic_cast<TXmlTestStaff*>(root->ADDNEWNODE("staffobject")), nullptr);
  // A document class defers names it does not know to the registry.
  auto doc = TXMLNode::CREATE<TXmlTestDocument>("doc");
  EXPECT_NE(dynamic_cast<TXmlTestStaff*>(doc->ADDNEWNODE("StaffObject")), nullptr);
  // The reader below a plain root asks the registry by the exact name too.
  auto read = TXMLNode::CREATE("r");
  read->SETSOURCE("<r><StaffObject/><staffobject/><StaffObjec/><StaffObjects/></r>");
  // A missing node would read as nullptr and pass the loop below unnoticed, so the count has to be
  // right before going on.
  ASSERT_EQ(read->Count(), 4);
  EXPECT_NE(dynamic_cast<TXmlTestStaff*>(read->GETNODE(0)), nullptr);
  // These names differ from the registered one by case, by a missing last letter and by an extra
  // one; none may get the class.
  for (int32_t i = 1; i < 4; ++i)
    EXPECT_EQ(dynamic_cast<TXmlTestStaff*>(read->GETNODE(i)), nullptr) << read->GETNODE(i)->Name;
}

TEST(XmlNodeHandles, HandleTextRoundTrip) {
  auto root = TXMLNode::CREATE("r");
  TXMLNode* n = root->ADDNEWNODE("n");
  const std::string handle = n->MYINSTANCE();
  EXPECT_EQ(STR2XMLNODE(handle), n);
  root->DELETENODE(n);
  // The handle is looked up, not turned back into an address, so a deleted node gives nullptr.
  EXPECT_EQ(STR2XMLNODE(handle), nullptr);
  TObject plain;
  // This handle belongs to a living object that is not a node, so the type is checked as well as
  // the number.
  EXPECT_EQ(STR2XMLNODE(std::to_string(plain.Handle())), nullptr);
  for (const char* text : {"", "0", "abc", "12x", "-1"}) EXPECT_EQ(STR2XMLNODE(text), nullptr);
  root->Obj = root.get();
  EXPECT_EQ(root->GETOBJNODE(), root.get());
  // The object lives on the stack, so the node may only point to it and must not free it.
  root->SETOBJNODE(&plain);
  EXPECT_EQ(root->GETOBJNODE(), nullptr);
}

// Obj read typed: a node, or a memory stream, else none.
TEST(XmlNodeHandles, ObjReadAsANodeOrAMemoryStream) {
  auto root = TXMLNode::CREATE("r");
  EXPECT_EQ(root->GETMEMORYSTREAM(), nullptr);
  TObjectStream stream("bytes");
  root->SETOBJNODE(&stream);
  // The pointer is used on the next line, so a wrong result has to end the test here.
  ASSERT_EQ(root->GETMEMORYSTREAM(), &stream);
  EXPECT_EQ(root->GETMEMORYSTREAM()->Bytes(), "bytes");
  EXPECT_EQ(root->GETOBJNODE(), nullptr);
  root->SETOBJNODE(root.get());
  EXPECT_EQ(root->GETMEMORYSTREAM(), nullptr);
  TObject plain;
  root->SETOBJNODE(&plain);
  EXPECT_EQ(root->GETMEMORYSTREAM(), nullptr);
}

// ------------------------------------------------------------ sorting

class XmlNodeSortTest : public XmlNodeTest {
protected:
  void SetUp() override {
    XmlNodeTest::SetUp();
    // A fixed locale keeps the expected order the same on machines with other settings; TearDown
    // takes it off again because it applies beyond this fixture.
    platform::SetCollationLocaleForTests("en_US");
  }
  void TearDown() override { platform::SetCollationLocaleForTests(""); }
  void add(std::initializer_list<const char*> childNames) {
    for (const char* n : childNames) root->ADDNEWNODE(n);
  }
  void stemps(std::initializer_list<const char*> keys) {
    // Key and name are the same text, so names() shows the order that sorting by STemp produced.
    for (const char* k : keys) root->ADDNEWNODE(k)->STemp = k;
  }
};

TEST_F(XmlNodeSortTest, NaturalAndPlainNames) {
  add({"item10", "item2", "b", "item2x"});
  // Natural order compares digits as numbers, so 2 comes before 10. Plain order compares character
  // by character, which puts item10 before item2.
  root->SORTBYNAME(true, false, false);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"b", "item2", "item2x", "item10"}));
  root->SORTBYNAME(false, false, false);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"b", "item10", "item2", "item2x"}));
}

TEST_F(XmlNodeSortTest, RecursiveReverseReversesTheTopOnly) {
  add({"b", "a", "c"});
  root->GETNODE(0)->ADDNEWNODE("y");
  root->GETNODE(0)->ADDNEWNODE("x");
  root->SORTBYNAME(false, true, true);
  // The child b stands at index 1 after the sort, and its own children remain in ascending order.
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(names(root->GETNODE(1)), (std::vector<std::string>{"x", "y"}));
}

TEST_F(XmlNodeSortTest, DigitOrderStrings) {
  // Each run of digits is filled up with zeros to the width, so 5 becomes 005 and 12 becomes 012.
  // Longer runs are not cut, and width 0 fills up nothing.
  const std::tuple<const char*, int32_t, const char*> cases[] = {{"page5.12", 3, "page005.012"},
                                                                 {"p1234", 3, "p1234"},
                                                                 {"7", 3, "007"},
                                                                 {"", 3, ""},
                                                                 {"abc", 3, "abc"},
                                                                 {"x12y", 0, "x12y"}};
  for (const auto& [text, width, expected] : cases)
    EXPECT_EQ(GETDIGITORDERSTRING(text, width), expected) << text;
}

TEST_F(XmlNodeSortTest, Tags) {
  const int64_t tags[] = {2, 1, 2, 1};
  for (int i = 0; i < 4; ++i) root->ADDNEWNODE("n" + std::to_string(i))->Tag = tags[i];
  // Nodes 0 and 2 both have tag 2, so the earlier position counts as smaller. The descending
  // comparison turns that around as well, which makes its sort the exact reverse of the ascending
  // one.
  EXPECT_LT(COMPAREXMLNODETAG(root->GETNODE(0), root->GETNODE(2)), 0);  // positions decide
  EXPECT_GT(COMPAREXMLNODETAGDESC(root->GETNODE(0), root->GETNODE(2)), 0);
  root->SORTBYTAG();
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"n1", "n3", "n0", "n2"}));
  root->SORTBYTAGDESC();
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"n2", "n0", "n3", "n1"}));
}

TEST_F(XmlNodeSortTest, Fields) {
  struct Row {
    const char* id;
    const char* date;
    const char* name;
  };
  const Row rows[] = {{"r1", "1", "x"}, {"r2", "2", "10"}, {"r3", "3", "z"}, {"r4", "2", "9"}};
  for (const Row& r : rows) {
    TXMLNode* n = root->ADDNEWNODE(r.id);
    n->SETATTRIBUTE("date", r.date);
    n->ADDNEWNODE("name", r.name);
  }
  // A minus sign means descending, an at sign an attribute, and a plain name the value of a child.
  // Here r2 and r4 tie on date 2, and 10 against 9 compares as numbers, so r2 comes later.
  EXPECT_GT(COMPAREXMLNODEFIELD(root->GETNODE(1), root->GETNODE(3), "-@date,name"), 0);
  // Blanks after the comma are allowed. Date 3 leads, the two rows with date 2 follow as 9 and 10,
  // and date 1 is last.
  root->SORTBYFIELD("-@date, name");
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"r3", "r4", "r2", "r1"}));
  root->SORTBYFIELD("[NAME]");
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
  // Equal fields, ignored fields and numbers beyond 32 bits (0) keep the
  // list order.
  for (int i = 0; i < 4; ++i) root->GETNODE(i)->SETATTRIBUTE("big", i % 2 ? "99999999999" : "0");
  root->SORTBYFIELD("@big,[OTHER],,-");
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
  // Only r3 has a tag above 0. The other three tie and keep their order even in a descending sort,
  // unlike in SORTBYTAGDESC.
  root->GETNODE(2)->Tag = 5;
  root->SORTBYFIELD("-[TAG]");
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"r3", "r1", "r2", "r4"}));
}

TEST_F(XmlNodeSortTest, StempInLocaleOrder) {
  stemps({"b", "B", "a"});
  EXPECT_FALSE(root->ISSORTEDBYSTEMP(false));
  root->SORTBYSTEMP(false, false);
  // In this locale the small letter comes before the capital one and both come after a; comparing
  // bytes would put B first.
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "b", "B"}));
  EXPECT_TRUE(root->ISSORTEDBYSTEMP(false));
  root->SORTBYSTEMPDESC(false);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"B", "b", "a"}));
  EXPECT_LT(COMPAREXMLNODESTEMP(root->GETNODE(2), root->GETNODE(0)), 0);
  EXPECT_GT(COMPAREXMLNODESTEMPDESC(root->GETNODE(2), root->GETNODE(0)), 0);
}

TEST_F(XmlNodeSortTest, StempDigitOrder) {
  stemps({"x10", "x9", "x100"});
  root->SORTBYSTEMP(false, false);
  // Without digit order the texts compare character by character, so x100 comes before x9 because
  // 1 is less than 9.
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"x10", "x100", "x9"}));
  EXPECT_FALSE(root->ISSORTEDBYSTEMP(true));
  root->SORTBYSTEMP(true, false);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"x9", "x10", "x100"}));
  root->SORTBYSTEMP(true, true);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"x100", "x10", "x9"}));
  // The list now runs x100, x10, x9, so the first node is the greater one in ascending comparison
  // and the smaller one in descending.
  EXPECT_GT(COMPAREXMLNODESTEMPDIGITORDER(root->GETNODE(0), root->GETNODE(2)), 0);
  EXPECT_LT(COMPAREXMLNODESTEMPDESCDIGITORDER(root->GETNODE(0), root->GETNODE(2)), 0);
}

// Nodes share memory blocks: nodes freed on another thread while their
// thread still makes nodes from the same block, and nodes that outlive the
// thread that made them, stay intact until each is freed itself.
TEST(XmlNodeMemory, NodesFreedOnOtherThreadsAndAfterTheirThread) {
  std::mutex lock;
  std::vector<std::unique_ptr<TXMLNode>> handed;
  std::vector<std::unique_ptr<TXMLNode>> kept;
  std::atomic<bool> done{false};
  std::thread maker([&] {
    for (int i = 0; i < 20000; ++i) {
      auto node = TXMLNode::CREATE("n" + std::to_string(i));
      // Every third node stays in kept, which makes 6667 of 20000; the other 13333 are handed
      // over. The vector kept needs no lock because the main thread reads it only after the join.
      if (i % 3 == 0) {
        kept.push_back(std::move(node));
        continue;
      }
      std::lock_guard<std::mutex> hold(lock);
      handed.push_back(std::move(node));
    }
    done = true;
  });
  size_t freed = 0;
  // The flag alone is not enough to stop, since the last nodes may still be waiting in handed
  // after it is set.
  while (!done || freed < 13333) {
    // The batch lives outside the locked block, so its nodes are freed on this thread after the
    // lock is released, while the maker goes on creating.
    std::vector<std::unique_ptr<TXMLNode>> batch;
    {
      std::lock_guard<std::mutex> hold(lock);
      batch.swap(handed);
    }
    freed += batch.size();
  }
  maker.join();
  ASSERT_EQ(freed, 13333u);
  // These nodes outlive the thread that made them; entry i was made in round 3 * i, so its name is
  // known.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->Name, "n" + std::to_string(3 * i));
  kept.clear();
  auto after = TXMLNode::CREATE("after");
  for (int i = 0; i < 2000; ++i) after->ADDNEWNODE("x", std::to_string(i));
  EXPECT_EQ(after->GETNODE(1999)->Value, "1999");
}

// The memory of a large tree goes back to the system once the tree is
// freed, apart from the few blocks kept for the next nodes, and a tree read
// after it is as sound as the first.
TEST(XmlNodeMemory, ALargeTreeFreedGivesItsMemoryBack) {
  if (platform::kSanitizerBuild)
    GTEST_SKIP() << "the sanitizers hold freed memory back for their checks";
  // Reads the resident size, the second number in statm, which counts pages, and turns it into
  // MiB. A failure gives -1, which the check after the first call catches.
  auto residentMib = [] {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1.0;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1.0;
  };
  const double before = residentMib();
  ASSERT_GT(before, 0);
  constexpr int kNodes = 200000;  // about 45 MB of nodes
  // The starting size is measured once, before both rounds, so memory left behind by the first
  // round would still count against the second.
  for (int round = 0; round < 2; ++round) {
    auto root = TXMLNode::CREATE("root");
    for (int i = 0; i < kNodes; ++i) root->ADDNEWNODE("n", "v");
    const double full = residentMib();
    // The lower limit makes sure that the tree really filled memory; without it the check after
    // the reset could pass without showing anything.
    EXPECT_GT(full - before, 30.0) << "round " << round;
    EXPECT_EQ(root->Count(), kNodes);
    EXPECT_EQ(root->GETNODE(kNodes - 1)->Value, "v");
    root.reset();
    EXPECT_LT(residentMib() - before, 16.0) << "round " << round << ": " << full - before
                                            << " MiB in the tree";
  }
}

// The leak checker of an AddressSanitizer build (absent elsewhere).
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

// In a build with the leak checker, the heap memory a live tree holds (its
// lists of children, its long texts) is reachable from the tree: nothing of
// it is reported as lost, whichever compiler made the build.
TEST(XmlNodeMemory, TheLeakCheckerReachesAllOfALiveTree) {
  // The symbol is declared weak, so its address is null when no leak checker is linked in, and
  // calling it then would crash.
  if (!__lsan_do_recoverable_leak_check) GTEST_SKIP() << "no leak checker in this build";
  auto root = TXMLNode::CREATE("catalogue");
  for (int i = 0; i < 2000; ++i) {
    // This gives 2001 nodes with a child list, the root included, and 2000 texts of 40 characters
    // for the checker to trace.
    TXMLNode* item = root->ADDNEWNODE("instrument", std::string(40, char('a' + i % 26)));
    for (int j = 0; j < 3; ++j) item->ADDNEWNODE("string", std::to_string(j));
  }
  // The check has to run while root still holds the tree, and 0 means that nothing was found lost.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  EXPECT_EQ(root->Count(), 2000);
  EXPECT_EQ(root->GETNODE(1999)->GETNODE(2)->Value, "2");
}

}  // namespace
