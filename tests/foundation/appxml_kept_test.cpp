// Markup kept unread: a tree whose class keeps a child's element as its text
// until the child's content is first asked for reads, writes and changes
// exactly as the same file read whole; the elements that cannot be kept are
// read at once, as ever, also when the reader had gone past the window
// before it found out; equal markup is held once, and a change of one
// tree's part leaves the others as they are.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "foundation/appxmlfile.h"
#include "tests/support/temp_dir.h"

using cvntest::ReadBytes;
using cvntest::TempDirTest;

namespace {

// The part a file keeps unread, a class of its own.
class TPart : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TPart"; }
};

// A file that makes its "part" children parts; keeping says whether it
// keeps their markup unread.
template <bool keeping>
class TPartsFile : public TXmlFile {
public:
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override {
    if (name == "part") return TXMLNode::CREATE<TPart>(name);
    return TXMLNode::CREATE(name);
  }
  bool KEEPUNREAD(const TXMLNode& child) override { return keeping && child.Parent == this; }
};
using TKeeping = TPartsFile<true>;
using TWhole = TPartsFile<false>;

// A part of many children: more bytes than the reader's window holds.
std::string longPart(const std::string& last) {
  std::string text = "<part>\n";
  for (int i = 0; i < 400; ++i)
    text += "\t<s" + std::to_string(i) + " n=\"" + std::to_string(i) + "\">value " + std::to_string(i) +
            "</s" + std::to_string(i) + ">\n";
  return text + last + "</part>";
}

struct KeepCase {
  const char* what;
  std::string body;  // the file's text
  bool kept;         // its part is kept unread
};

class KeptMarkup : public TempDirTest {
protected:
  template <class T>
  TXmlFilePtr<T> Read(const std::string& text) {
    const std::string file = tmp.Write("f" + std::to_string(++files_) + ".xml", text);
    return TXmlFile::CREATEFROMFILE<T>(file, false);
  }
  int files_ = 0;
};

TEST_F(KeptMarkup, AFileReadsWritesAndAnswersAsReadWhole) {
  std::vector<KeepCase> cases = {
      {"elements and text", "<f><a>1</a><part><x>1</x><y k=\"v\">t &amp; u</y><z/>\n<w><v>2</v></w></part><b/></f>", true},
      {"a part longer than the window", "<f>" + longPart("") + "<b>2</b></f>", true},
      {"a part inside the part", "<f><part><part><x>1</x></part><y>2</y></part></f>", true},
      {"numbered children", "<f><part><x UNI=\"7\">1</x><y>2</y></part></f>", true},
      {"attributes on the part", "<f><part k=\"v\"><x>1</x></part></f>", false},
      {"a comment", "<f><part><x>1</x><!-- <y>2</y> --></part></f>", false},
      {"character data", "<f><part><x><![CDATA[<y>]]></x></part></f>", false},
      {"an instruction", "<f><part><?pi x?><x>1</x></part></f>", false},
      {"a payload", "<f><part><x BINARY_SIZE=\"5\"><a>b</x></part><b>2</b></f>", false},
      {"a sub-file name", "<f><part><x _sub=\"s\">1</x></part></f>", false},
      {"a value alone", "<f><part>text only</part></f>", false},
      {"a part that closes itself", "<f><part/><b>2</b></f>", false},
      {"an end tag of another element", "<f><part><x>1</y></x></part></f>", false},
      {"a file that ends inside the part", "<f><part><x>1</x><y>", false},
      {"a comment past the window", "<f>" + longPart("<!-- the end -->") + "<b>2</b></f>", false},
  };
  // The window's edge at each byte of a few tags and of the text between
  // them.
  for (int pad = 0; pad < 40; ++pad) {
    cases.push_back({"a part across the window's edge", "<f><a>" + std::string(pad, 'p') + "</a>" + longPart("") + "</f>", true});
    cases.push_back({"a comment past the window's edge",
                     "<f><a>" + std::string(pad, 'p') + "</a>" + longPart("<!-- the end -->") + "</f>", false});
  }
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.body.size());
    auto whole = Read<TWhole>(c.body);
    auto kept = Read<TKeeping>(c.body);
    EXPECT_EQ(kept->LoadFailed, whole->LoadFailed);
    TXMLNode* part = kept->FINDCHILD("part");
    ASSERT_EQ(part != nullptr, whole->FINDCHILD("part") != nullptr);
    EXPECT_EQ(part && part->KEPTUNREAD(), c.kept);
    EXPECT_EQ(part && part->KEPTMARKUP(), c.kept);
    // Nothing more counts as a change than in the whole read.
    const bool changed = whole->Changed();
    EXPECT_EQ(kept->Changed(), changed);
    int notices = 0;
    kept->OnDataChange = [&](TXMLNode*) { ++notices; };
    EXPECT_EQ(kept->GETSOURCE(), whole->GETSOURCE());
    EXPECT_EQ(kept->FILEBYTES("\t"), whole->FILEBYTES("\t"));
    if (part) {
      EXPECT_FALSE(part->KEPTUNREAD());
      EXPECT_EQ(dynamic_cast<TPart*>(part), part);
      EXPECT_EQ(part->Count(), whole->FINDCHILD("part")->Count());
    }
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(kept->Changed(), changed);
  }
}

TEST_F(KeptMarkup, EachQuestionAboutThePartReadsIt) {
  const std::string body = "<f><part><x>1</x><y><z>2</z></y></part><b>3</b></f>";
  using Ask = std::function<void(TXMLNode& root, TXMLNode& part)>;
  const std::vector<std::pair<const char*, Ask>> questions = {
      {"a path", [](TXMLNode& root, TXMLNode&) { EXPECT_EQ(root.VAL("part > y > z"), "2"); }},
      {"the count", [](TXMLNode&, TXMLNode& part) { EXPECT_EQ(part.Count(), 2); }},
      {"an item", [](TXMLNode&, TXMLNode& part) { EXPECT_EQ(part.Items(1)->Name, "y"); }},
      {"the list", [](TXMLNode&, TXMLNode& part) { EXPECT_EQ(part.Children().size(), 2u); }},
      {"the last child", [](TXMLNode&, TXMLNode& part) { EXPECT_EQ(part.GETNODE(-1)->Name, "y"); }},
      {"a child by name", [](TXMLNode&, TXMLNode& part) { EXPECT_EQ(part.FINDCHILD("x")->Value, "1"); }},
      {"emptiness", [](TXMLNode&, TXMLNode& part) { EXPECT_FALSE(part.ISEMPTY(true)); }},
      {"a sort", [](TXMLNode&, TXMLNode& part) {
         part.SORTBYNAME(false, false, true);
         EXPECT_EQ(part.Items(0)->Name, "y");
       }},
      {"a new child, after the read ones", [](TXMLNode&, TXMLNode& part) {
         part.ADDNEWNODE("n", "4");
         EXPECT_EQ(part.Count(), 3);
         EXPECT_EQ(part.Items(2)->Name, "n");
       }},
      {"a value, which a part of children refuses", [](TXMLNode&, TXMLNode& part) {
         part.SETVALUE("v");
         EXPECT_EQ(part.Value, "");
         EXPECT_EQ(part.Count(), 2);
       }},
      {"a child deleted", [](TXMLNode&, TXMLNode& part) {
         EXPECT_TRUE(part.DELETENODE(std::string("x")));
         EXPECT_EQ(part.Count(), 1);
       }},
      {"a copy", [](TXMLNode&, TXMLNode& part) {
         auto copy = TXMLNode::CREATE("copy");
         copy->COPYFROM(&part);
         EXPECT_EQ(copy->VAL("y > z"), "2");
       }},
      {"an attribute set first", [](TXMLNode&, TXMLNode& part) {
         part.SETATTRIBUTE("k", "v");
         EXPECT_EQ(part.Count(), 2);
         EXPECT_EQ(part.GETATTRIBUTE("k"), "v");
       }},
      {"the part moved to another tree", [](TXMLNode& root, TXMLNode& part) {
         auto other = TXMLNode::CREATE("other");
         TXMLNode* holder = other->ADDNEWNODE("holder");
         holder->STEALNODE(&part);
         EXPECT_EQ(root.FINDCHILD("part"), nullptr);
         EXPECT_EQ(other->VAL("holder > part > y > z"), "2");
         EXPECT_EQ(other->FINDNODE("holder > part > y > z", false)->Level, part.Level + 2);
         // Back before the other tree goes, so that the part outlives it.
         root.STEALNODE(&part);
       }},
  };
  for (const auto& [what, ask] : questions) {
    SCOPED_TRACE(what);
    auto kept = Read<TKeeping>(body);
    TXMLNode* part = kept->FINDCHILD("part");
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->KEPTUNREAD());
    ask(*kept, *part);
    EXPECT_FALSE(part->KEPTUNREAD());
  }
  // Let go unread, with its tree or alone.
  auto kept = Read<TKeeping>(body);
  EXPECT_TRUE(kept->DELETENODE(std::string("part")));
  EXPECT_EQ(kept->FINDCHILD("part"), nullptr);
  EXPECT_TRUE(kept->Changed());
  kept->CLEARDATA(false);
  auto again = Read<TKeeping>(body);
  again.reset();
}

TEST_F(KeptMarkup, EqualPartsAreHeldOnceAndChangeApart) {
  const std::string body = "<f><t>one</t><part><x>1</x><y>2</y></part></f>";
  auto first = Read<TKeeping>(body);
  auto second = Read<TKeeping>("<f><t>two</t><part><x>1</x><y>2</y></part></f>");
  auto other = Read<TKeeping>("<f><part><x>1</x><y>3</y></part></f>");
  const auto shared = first->FINDCHILD("part")->KEPTMARKUP();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(*shared, "<part><x>1</x><y>2</y></part>");
  EXPECT_EQ(second->FINDCHILD("part")->KEPTMARKUP(), shared);
  EXPECT_NE(other->FINDCHILD("part")->KEPTMARKUP(), shared);
  // A change of the first tree's part, saved: the others as they were.
  first->FINDNODE("part > y", false)->SETVALUE("9");
  first->SAVE("\t");
  EXPECT_EQ(ReadBytes(first->FileName), "<f>\n\t<t>one</t>\n\t<part>\n\t\t<x>1</x>\n\t\t<y>9</y>\n\t</part>\n</f>\n");
  EXPECT_TRUE(second->FINDCHILD("part")->KEPTUNREAD());
  EXPECT_EQ(second->FINDCHILD("part")->KEPTMARKUP(), shared);
  EXPECT_EQ(second->VAL("part > y"), "2");
  EXPECT_EQ(other->VAL("part > y"), "3");
  // A file read again keeps its part again, the text its file holds now.
  first->LOAD(first->FileName, false);
  EXPECT_TRUE(first->FINDCHILD("part")->KEPTUNREAD());
  EXPECT_EQ(first->VAL("part > y"), "9");
}

TEST_F(KeptMarkup, ATrackedTreeTracksThePartOnceRead) {
  auto kept = Read<TKeeping>("<f><part><x>1</x></part></f>");
  kept->SETTRACKMODIFIED(true);
  TXMLNode* part = kept->FINDCHILD("part");
  ASSERT_TRUE(part->KEPTUNREAD());
  EXPECT_TRUE(part->TrackModified);
  TXMLNode* x = part->FINDCHILD("x");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->TrackModified);
  // The read itself writes no stamp.
  EXPECT_EQ(x->GETTIMESTAMP(), "");
  EXPECT_EQ(part->GETTIMESTAMP(), "");
}

}  // namespace
