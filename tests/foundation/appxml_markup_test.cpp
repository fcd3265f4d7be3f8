#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_screen.h"
#include "tests/support/temp_dir.h"

using cvntest::ReadBytes;
using cvntest::TempDirTest;

namespace {

std::string golden(const std::string& name) {
  return std::string(CVN_SOURCE_DIR) + "/tests/foundation/golden/" + name;
}

// The golden files are made by the writers; CVN_WRITE_GOLDEN=1 rewrites
// them after a deliberate change of the format.
void expectGolden(const std::string& name, const std::string& bytes) {
  if (std::getenv("CVN_WRITE_GOLDEN")) STRINGTOFILE(bytes, golden(name));
  EXPECT_EQ(bytes, ReadBytes(golden(name))) << name;
}

std::vector<std::string> lines(const TXMLNode* node) {
  return node->Attributes.Lines();
}

std::unique_ptr<TXMLNode> parse(const std::string& text) {
  return TXMLNode::CREATEFROMSOURCE(text);
}

// A tree with every form the markup has.
std::unique_ptr<TXMLNode> fixture() {
  auto root = TXMLNode::CREATE("course");
  root->SETXMLHEADER("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  root->ADDXMLCOMMENT("<!-- made for the markup tests -->");
  root->Attributes.push_back("id=c1");
  root->Attributes.push_back("draft");
  root->Attributes.push_back("title=say \"hi\"");
  TXMLNode* items = root->ADDNEWNODE("items");
  items->NextUNI = 1;
  items->ADDNEWNODE("item", "a<b");
  items->ADDNEWNODE("item", "x[<]");
  items->ADDNEWNODE("item", "<[{");
  root->ADDNEWNODE("raw", "fish &amp; chips\r\nsecond line");
  root->ADDNEWNODE("!", "<!-- inside -->");
  root->FOCN("~temp>cache", "1");
  root->ADDNEWNODE("empty");
  root->FOCN("nested>deep>leaf", "v");
  return root;
}

class XmlMarkupTest : public TempDirTest {};

// ------------------------------------------------------------ golden files

TEST_F(XmlMarkupTest, GoldenFormsOfTheFixture) {
  auto tree = fixture();
  TMemoryStream wide;
  ASSERT_TRUE(tree->WRITE(wide, 1));
  expectGolden("xml_fixture_source.xml", tree->GETSOURCE());
  expectGolden("xml_fixture_width1.xml", wide.Bytes());
  expectGolden("xml_fixture_tab.xml", tree->INDENTEDTEXT2("\t"));
}

TEST_F(XmlMarkupTest, GoldenFilesReadBackToTheSameBytes) {
  const std::string source = ReadBytes(golden("xml_fixture_source.xml"));
  const std::string width1 = ReadBytes(golden("xml_fixture_width1.xml"));
  const std::string tab = ReadBytes(golden("xml_fixture_tab.xml"));
  ASSERT_FALSE(source.empty());

  EXPECT_EQ(parse(source)->GETSOURCE(), source);

  auto node = TXMLNode::CREATE("x");
  std::string error;
  ASSERT_TRUE(node->LOADFROMFILEW(golden("xml_fixture_width1.xml"), &error)) << error;
  TMemoryStream again;
  node->WRITE(again, 1);
  EXPECT_EQ(again.Bytes(), width1);

  ASSERT_TRUE(node->LOADFROMFILEW(golden("xml_fixture_tab.xml"), &error)) << error;
  EXPECT_EQ(node->INDENTEDTEXT2("\t"), tab);
  // What the reader made of it.
  EXPECT_EQ(node->Name, "course");
  EXPECT_EQ(node->VAL("raw"), "fish &amp; chips\r\nsecond line");
  EXPECT_EQ(node->GETNODE(0)->GETNODE(2)->Value, "<[{");
  EXPECT_EQ(node->GETNODE(0)->GETNODE(2)->UNI, 3);
  EXPECT_EQ(node->GETNODE(0)->NextUNI, 4);
  EXPECT_EQ(node->GETNODE(2)->Name, "!");
  EXPECT_EQ(node->GETNODE(2)->Value, "<!-- inside -->");
  EXPECT_EQ(node->GETATTRIBUTE("!comment1"), "made for the markup tests");
}

// ------------------------------------------------------------ values

TEST(XmlNodeValue, EncodingsAndReadBack) {
  struct Case {
    std::string value, method, encoded;
  } cases[] = {
      {"plain & simple", "", "plain & simple"},
      {"a<b", "S", "a[b"},
      {"x[<]", "C", "x[{]"},
      {"<[{", "U", "%3C[{"},
      {"{>]", "U", "{%3E]"},
  };
  for (const Case& c : cases) {
    std::string encoded, method;
    ENCODENODEVALUE(c.value, encoded, method);
    EXPECT_EQ(method, c.method) << c.value;
    EXPECT_EQ(encoded, c.encoded) << c.value;
    auto leaf = TXMLNode::CREATE("v");
    leaf->SETVALUE(c.value);
    const std::string text = leaf->GETSOURCE();
    EXPECT_EQ(text, c.method.empty() ? "<v>" + c.encoded + "</v>"
                                     : "<v EN=\"" + c.method + "\">" + c.encoded + "</v>");
    EXPECT_EQ(parse(text)->Value, c.value);
  }
  TXMLNODEENCODEXML = true;
  std::string encoded, method;
  ENCODENODEVALUE("a<b", encoded, method);
  TXMLNODEENCODEXML = false;
  EXPECT_EQ(method, "XML");
  EXPECT_EQ(encoded, "a&lt;b");
}

TEST(XmlNodeValue, DecodingIgnoresCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"<v EN=\"s\">a[b]</v>", "a<b>"},        {"<v EN=\"url\">%3Cq</v>", "<q"},
      {"<v EN=\"Html\">&lt;p&gt;</v>", "<p>"}, {"<v EN=\"x\">&amp;</v>", "&"},
      {"<v EN=\"c\">{i}</v>", "<i>"},          {"<v EN=\"Q\">a[b</v>", "a[b"},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse(text)->Value, value) << text;
}

// Counts the calls of SETVALUE on the nodes the reader makes.
class CountingNode : public TXMLNode {
public:
  void SETVALUE(const std::string& text) override {
    ++calls;
    TXMLNode::SETVALUE(text);
  }
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode*) override {
    auto node = CREATE<CountingNode>(name);
    node->calls = 0;
    return node;
  }
  int calls = 0;
};

TEST(XmlNodeValue, ADecodedLeafIsAssignedSilently) {
  auto root = TXMLNode::CREATE<CountingNode>("r");
  root->SETSOURCE("<r><a EN=\"S\">[</a><b>plain</b></r>");
  auto* a = static_cast<CountingNode*>(root->GETNODE(0));
  auto* b = static_cast<CountingNode*>(root->GETNODE(1));
  EXPECT_EQ(a->Value, "<");
  EXPECT_EQ(a->calls, 1);  // only the empty value of ADDNEWNODE
  EXPECT_EQ(b->Value, "plain");
  EXPECT_EQ(b->calls, 2);
}

TEST(XmlNodeValue, SourceWithItsErrorText) {
  TXMLNode node;
  std::string error = "stale";
  EXPECT_TRUE(node.SETSOURCE("<r><a>1</a></r>", error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(node.Name, "r");
  EXPECT_FALSE(node.SETSOURCE("<r><a>1</a><b>", error));
  EXPECT_NE(error.find("Missing"), std::string::npos) << error;
  EXPECT_EQ(node.VAL("a"), "1");  // what was read stays
  EXPECT_TRUE(node.SETSOURCE("", error));
  EXPECT_EQ(node.Count(), 0);
  EXPECT_EQ(node.CLASSNAME(), "TXMLNode");
}

// Each read on a thread takes up the window of the one before: the bytes a
// longer text left there are never read as part of a shorter one.
TEST(XmlNodeValue, AReadSeesNothingOfTheTextReadBefore) {
  std::string longText = "<r>";
  for (int i = 0; i < 700; ++i) longText += "<a>x</a>";
  longText += "</r>";
  TXMLNode node;
  std::string error;
  ASSERT_TRUE(node.SETSOURCE(longText, error));
  EXPECT_EQ(node.Count(), 700);
  // Cut where the long text went on with "</a><a>x": nothing of that counts.
  EXPECT_FALSE(node.SETSOURCE("<r><a>x", error));
  EXPECT_NE(error.find("Missing"), std::string::npos) << error;
  EXPECT_EQ(node.Count(), 1);
  EXPECT_TRUE(node.SETSOURCE("<q>1</q>", error));
  EXPECT_EQ(node.Name, "q");
  EXPECT_EQ(node.Value, "1");
  EXPECT_EQ(node.Count(), 0);
}

// ------------------------------------------------------------ writers

TEST(XmlWriter, TagsAndAttributes) {
  struct Case {
    const char* name;
    std::vector<std::string> attributes;
    const char* value;
    const char* source;
  } cases[] = {
      {"a", {}, "", "<a />"},
      {"a", {"k=v"}, "1", "<a k=\"v\">1</a>"},
      {"a", {" k = v "}, "", "<a k=\"v\" />"},
      {"a", {"k="}, "", "<a />"},         // empty value
      {"a", {"bare"}, "", "<a bare />"},  // bare name
      {"a", {"=odd"}, "", "<a =odd />"},  // written as it is
      {"a", {"k=say \"x\""}, "", "<a k='say \"x\"' />"},
      {"a", {"k=it's \"x\"", "j=1"}, "", "<a j=\"1\" />"},  // both quotes
      {"a", {"k=1<2", "j=1"}, "", "<a j=\"1\" />"},         // cannot be read back
      {"a", {"!c=1", "?xml=1", "~t=1"}, "", "<a />"},
      {"", {}, "v", "<UnKnown>v</UnKnown>"},
  };
  for (const Case& c : cases) {
    auto node = TXMLNode::CREATE("x");
    node->Name = c.name;
    node->Attributes = TXMLAttributeLines(c.attributes);
    node->Value = c.value;
    EXPECT_EQ(node->GETSOURCE(), c.source) << c.source;
  }
  auto unnamed = TXMLNode::CREATE("x");
  unnamed->Name.clear();
  EXPECT_EQ(unnamed->NAMETAGOPEN(true, "S"), "<xml EN=\"S\" />");
  EXPECT_EQ(unnamed->NAMETAGCLOSE(), "</xml>");
}

TEST(XmlWriter, AttributesReadBackAsWritten) {
  const std::string text = "<a k=\"v\" bare t='say \"x\"' UNI=\"7\" />";
  auto node = parse(text);
  EXPECT_EQ(lines(node.get()), (std::vector<std::string>{"k=v", "bare", "t=say \"x\""}));
  EXPECT_EQ(node->UNI, 7);
  EXPECT_EQ(node->GETSOURCE(), text);
}

TEST(XmlWriter, TransientNodes) {
  auto root = TXMLNode::CREATE("p");
  root->ADDNEWNODE("~x", "1");
  EXPECT_EQ(root->GETSOURCE(), "<p />");  // only transient children: a leaf
  EXPECT_EQ(root->INDENTEDTEXT2("\t"), "<p />\n");
  root->Name = "~temp";
  EXPECT_EQ(root->GETSOURCE(), "");
  EXPECT_EQ(root->INDENTEDTEXT2("\t"), "<~temp />\n");
  root->ADDNEWNODE("k", "2");
  EXPECT_EQ(root->INDENTEDTEXT2("\t"), "<~temp>\n\t<k>2</k>\n</~temp>\n");
}

TEST(XmlWriter, IndentsAndLineEnds) {
  auto root = parse("<r><a><b>1</b></a><c /></r>");
  TMemoryStream flat, wide;
  root->WRITE(flat, 0);
  root->WRITE(wide, 2);
  EXPECT_EQ(flat.Bytes(), "<r><a><b>1</b></a><c /></r>");
  EXPECT_EQ(wide.Bytes(), "<r>\r\n  <a>\r\n    <b>1</b>\r\n  </a>\r\n  <c />\r\n</r>\r\n");
  EXPECT_EQ(root->INDENTEDTEXT2(""), "<r><a><b>1</b></a><c /></r>");
  EXPECT_EQ(root->INDENTEDTEXT2("\r"), "<r>\n<a>\n<b>1</b>\n</a>\n<c />\n</r>\n");
  EXPECT_EQ(root->INDENTEDTEXT(), "<r>\r\n  <a>\r\n    <b>1</b>\r\n  </a>\r\n  <c />\r\n</r>\r\n");
  EXPECT_EQ(root->PREINDENTEDTEXT(),
            "<pre>&lt;r&gt;\n  &lt;a&gt;\n    &lt;b&gt;1&lt;/b&gt;\n  &lt;/a&gt;\n  &lt;c "
            "/&gt;\n&lt;/r&gt;\n</pre>");
}

TEST(XmlWriter, StreamFailureIsAResult) {
  // A stream that takes 10 bytes and no more.
  class Short : public TMemoryStream {
  public:
    int64_t Write(const void* b, int64_t n) override {
      if (Size() + n > 10) return 0;
      return TMemoryStream::Write(b, n);
    }
  };
  auto root = TXMLNode::CREATE("r");
  root->ADDNEWNODE("a", std::string(2000, 'x'));
  Short s;
  EXPECT_FALSE(root->WRITE(s, 0));
  TMemoryStream ok;
  EXPECT_TRUE(root->WRITE(ok, 0));
  EXPECT_EQ(ok.Bytes(), "<r><a>" + std::string(2000, 'x') + "</a></r>");
}

// ------------------------------------------------------------ reader

TEST(XmlReader, StructureAndDroppedText) {
  auto root = parse(
      "junk <?xml version=\"1.0\"?><!-- one --><r>lost<a/>between<b x=1 y = '2' z "
      "/><?pi inside?><!-- two -->tail</r>after<s/>");
  EXPECT_EQ(root->Name, "r");
  EXPECT_EQ(root->Value, "");
  ASSERT_EQ(root->Count(), 3);
  EXPECT_EQ(root->GETNODE(0)->Name, "a");
  EXPECT_EQ(root->GETNODE(1)->Name, "b");
  EXPECT_EQ(lines(root->GETNODE(1)), (std::vector<std::string>{"x=1", "y=2", "z"}));
  EXPECT_EQ(root->GETNODE(2)->Name, "!");
  EXPECT_EQ(root->GETNODE(2)->Value, "<!-- two -->");
  EXPECT_EQ(root->GETXMLHEADER(), "<?xml version=\"1.0\" ?>");
  EXPECT_EQ(root->GETXMLCOMMENT(), "<!-- one -->");
  // Self-closing with or without the blank.
  EXPECT_EQ(parse("<a/>")->GETSOURCE(), "<a />");
  EXPECT_EQ(parse("<a />")->GETSOURCE(), "<a />");
}

TEST(XmlReader, AttributeScan) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"<a k=v j=\"w x\">", {"k=v", "j=w x"}},
      {"<a k=1 k=2>", {"k=2"}},
      {"<a k= >", {"k"}},
      {"<a k=\"open j=1>", {}},  // an unclosed quote ends the scan
      {"<a k=1 j=\"open>", {"k=1"}},
      {"<a EN=\"S\" BINARY_TYPE=\"png\" UNI=\"x\" tail>", {"tail"}},
  };
  for (const auto& [tag, expected] : cases) {
    auto node = parse(std::string(tag) + "</a>");
    EXPECT_EQ(lines(node.get()), expected) << tag;
  }
}

TEST(XmlReader, UniRaisesTheParentsNextUni) {
  // b is numbered 6 when it is added, then reads its own number.
  auto root = parse("<r><a UNI=\"5\"/><b UNI=\"2\"/></r>");
  EXPECT_EQ(root->GETNODE(1)->UNI, 2);
  EXPECT_EQ(root->NextUNI, 7);
  EXPECT_EQ(root->ADDNEWNODE("c")->UNI, 7);
}

TEST(XmlReader, TrackModifiedIsOffWhileReading) {
  cvntest::TempDir tmp;
  const std::string file = tmp.Write("t.xml", "<r><a>1</a><b><c>2</c></b></r>");
  auto root = TXMLNode::CREATE("r");
  root->SETTRACKMODIFIED(true);
  ASSERT_TRUE(root->LOADFROMFILEW(file));
  EXPECT_EQ(root->GETSOURCE(), "<r><a>1</a><b><c>2</c></b></r>");
  EXPECT_TRUE(root->TrackModified);
  EXPECT_TRUE(root->FINDNODE("b>c", false)->TrackModified);
}

class XmlReaderErrors : public TempDirTest {
protected:
  void SetUp() override {
    owner = std::make_unique<TComponent>();
    logFile = tmp.Path() + "logs/debug_logs.txt";
    INITDEBUG(owner.get(), logFile, tmp.Path() + "logs/w.txt", nullptr);
  }
  void TearDown() override { owner.reset(); }
  std::unique_ptr<TComponent> owner;
  std::string logFile;
};

TEST_F(XmlReaderErrors, CutFileKeepsThePartialTree) {
  const std::string text = "<r><a>1</a><b><c>";
  const std::string file = tmp.Write("cut.xml", text);
  auto root = TXMLNode::CREATE("x");
  std::string error;
  EXPECT_FALSE(root->LOADFROMFILEW(file, &error));
  EXPECT_EQ(error, "Missing </tag> end tag - Position: " + std::to_string(text.size()));
  EXPECT_EQ(root->GETSOURCE(), "<r><a>1</a><b><c /></b></r>");
  const std::string log = ReadBytes(logFile);
  EXPECT_NE(log.find("ERROR: "), std::string::npos);
  EXPECT_NE(log.find(file), std::string::npos);
  EXPECT_NE(log.find(error), std::string::npos);
}

TEST_F(XmlReaderErrors, StructuralErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Missing <tag> start tag - Position: 0"},
      {"text only", "Missing <tag> start tag - Position: 9"},
      {"<r", "Missing > at end of tag - Position: 2"},
      {"<r><a", "Missing > at end of tag - Position: 5"},
      {"<r>1</r", "Missing > at end of tag - Position: 7"},
      // A comment, character data or document type runs past a ">" inside
      // it to its own end.
      {"<r><!-- a > b </r>", "Missing > at end of tag - Position: 18"},
      {"<r><![CDATA[ a > b </r>", "Missing > at end of tag - Position: 23"},
      {"<!DOCTYPE r [ <!ENTITY e \"x\"> <r/>", "Missing > at end of tag - Position: 34"},
  };
  for (const auto& [text, expected] : cases) {
    TMemoryStream s(text);
    auto node = TXMLNode::CREATE("x");
    std::string error;
    EXPECT_FALSE(node->READ(s, &error)) << text;
    EXPECT_EQ(error, expected) << text;
  }
}

TEST_F(XmlReaderErrors, StrayEndTagNestsAsAChild) {
  TMemoryStream s("<a><b></c></b></a>");
  auto root = TXMLNode::CREATE("x");
  std::string error;
  EXPECT_FALSE(root->READ(s, &error));
  EXPECT_EQ(error, "Missing </tag> end tag - Position: 18");
  EXPECT_EQ(root->FINDNODE("b>/c>/b>/a", false) != nullptr, true);
  EXPECT_EQ(root->FINDNODE("b>/c>/b>/a", false)->Count(), 0);
}

TEST_F(XmlReaderErrors, StreamFailureEndsTheRead) {
  // Gives its first bytes, then fails.
  class Failing : public TMemoryStream {
  public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void* b, int64_t n) override {
      if (Position() > 0) return -1;
      return TMemoryStream::Read(b, std::min<int64_t>(n, 6));
    }
  };
  Failing s("<r><a>1</a></r>");
  auto root = TXMLNode::CREATE("x");
  std::string error;
  EXPECT_FALSE(root->READ(s, &error));
  EXPECT_EQ(error, "Missing </tag> end tag - Position: 6");
  EXPECT_EQ(root->Name, "r");
  EXPECT_NE(ReadBytes(logFile).find("EXCEPTION: XML reader 2.1.1"), std::string::npos);
}

TEST_F(XmlReaderErrors, TwoThreadsReadAtOnce) {
  std::string good = "<r>";
  for (int i = 0; i < 3000; ++i) good += "<n a=\"" + std::to_string(i) + "\">v</n>";
  good += "</r>";
  const std::string goodFile = tmp.Write("good.xml", good);
  const std::string badFile = tmp.Write("bad.xml", good.substr(0, good.size() / 2));
  bool allWhole = true;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      auto node = TXMLNode::CREATE("x");
      node->LOADFROMFILEW(badFile);
    }
  });
  for (int i = 0; i < 20; ++i) {
    auto node = TXMLNode::CREATE("x");
    std::string error;
    allWhole = allWhole && node->LOADFROMFILEW(goodFile, &error) && node->Count() == 3000;
  }
  worker.join();
  EXPECT_TRUE(allWhole);
}

// ------------------------------------------------------------ payloads

TEST_F(XmlMarkupTest, PayloadReadSkippedAndWrittenBack) {
  const std::string text =
      "<r><img BINARY_TYPE=\"png\" BINARY_SIZE=\"3\" BINARY_INFO=\"-4\"><x></img>"
      "<next>ok</next></r>";
  const std::string file = tmp.Write("p.xml", text);
  auto root = TXMLNode::CREATE("x");
  ASSERT_TRUE(root->LOADFROMFILEW(file));
  TXMLNode* img = root->GETNODE(0);
  ASSERT_TRUE(img->HASBINARY());
  EXPECT_EQ(img->Binary->GETSIZE(), 3);
  EXPECT_EQ(img->Binary->Start, static_cast<int64_t>(text.find("<x>")));
  EXPECT_EQ(img->Binary->Info, -4);
  EXPECT_EQ(img->GETBINARYEXT(), "png");
  EXPECT_EQ(img->Count(), 0);
  EXPECT_EQ(root->VAL("next"), "ok");
  EXPECT_NE(root->SourceStream, nullptr);  // payloads point into the file
  EXPECT_EQ(root->GETSOURCE(),
            "<r><img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\" BINARY_INFO=\"-4\"><x></img>"
            "<next>ok</next></r>");
  // The text form names the payload but holds no bytes.
  EXPECT_EQ(img->INDENTEDTEXT2("\t"),
            "<img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\" BINARY_INFO=\"-4\" />\n");

  auto plain = TXMLNode::CREATE("x");
  ASSERT_TRUE(plain->LOADFROMFILEW(tmp.Write("n.xml", "<r><a>1</a></r>")));
  EXPECT_EQ(plain->SourceStream, nullptr);
}

TEST_F(XmlMarkupTest, PayloadForms) {
  const std::pair<std::string, std::string> cases[] = {
      // size 0 is no payload, and nothing follows the tag
      {"<r><i BINARY_SIZE=\"0\" BINARY_TYPE=\"png\"></i></r>", "<r><i /></r>"},
      // an empty type round-trips
      {"<r><i BINARY_SIZE=\"2\" BINARY_TYPE=\"\">ab</i></r>",
       "<r><i BINARY_SIZE=\"2\" BINARY_TYPE=\"\">ab</i></r>"},
      // the type given after the size stays
      {"<r><i BINARY_SIZE=\"1\" BINARY_TYPE=\"wav\">z</i></r>",
       "<r><i BINARY_SIZE=\"1\" BINARY_TYPE=\"wav\">z</i></r>"},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(parse(text)->GETSOURCE(), written) << text;

  // A payload larger than the read window.
  const std::string big(12000, '<');
  const std::string text =
      "<r><b BINARY_SIZE=\"12000\" BINARY_TYPE=\"raw\">" + big + "</b><n>1</n></r>";
  auto root = TXMLNode::CREATE("x");
  ASSERT_TRUE(root->LOADFROMFILEW(tmp.Write("big.xml", text)));
  EXPECT_EQ(root->VAL("n"), "1");
  EXPECT_EQ(root->GETSOURCE(), text);

  TMemoryStream s("<r><b BINARY_SIZE=\"1\">x<c/></b></r>");
  std::string error;
  EXPECT_FALSE(TXMLNode::CREATE("x")->READ(s, &error));
  EXPECT_EQ(error, "Binary data not followed by closing tag");
}

TEST_F(XmlMarkupTest, LoadFromStreamKeepsTheStreamWhenAsked) {
  const std::string text = "<r><i BINARY_SIZE=\"2\" BINARY_TYPE=\"png\">ab</i></r>";
  auto root = TXMLNode::CREATE("x");
  auto stream = std::make_shared<TMemoryStream>(text);
  ASSERT_TRUE(root->LOADFROMSTREAM(stream, true));
  EXPECT_EQ(root->SourceStream, stream);
  ASSERT_TRUE(root->LOADFROMSTREAM(std::make_shared<TMemoryStream>(text), false));
  EXPECT_EQ(root->SourceStream, nullptr);
  EXPECT_EQ(root->GETSOURCE(), text);  // the payload keeps its stream alive
}

TEST_F(XmlMarkupTest, CloneCopiesThePayloadBytes) {
  const std::string file =
      tmp.Write("p.xml", "<r><img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\">abc</img></r>");
  auto root = TXMLNode::CREATE("x");
  ASSERT_TRUE(root->LOADFROMFILEW(file));
  std::unique_ptr<TXMLNode> copy = root->CLONEME();
  root.reset();
  DELETEFILE_W(file);
  EXPECT_EQ(copy->GETSOURCE(), "<r><img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\">abc</img></r>");
}

TEST_F(XmlMarkupTest, PayloadsKeepTheirFileAfterTheRootLetsGo) {
  const std::string file =
      tmp.Write("p.xml", "<r><img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\">abc</img></r>");
  auto root = TXMLNode::CREATE("x");
  ASSERT_TRUE(root->LOADFROMFILEW(file));
  root->CLOSEFILE();
  // The file is replaced as a save replaces it: by a rename.
  ASSERT_TRUE(STRINGTOFILE("<r />", file));
  EXPECT_EQ(root->GETSOURCE(), "<r><img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\">abc</img></r>");
  EXPECT_EQ(root->GETNODE(0)->BINARYSAVETOEXTERNALFILE(tmp.Path() + "out.png"), 3);
  EXPECT_EQ(ReadBytes(tmp.Path() + "out.png"), "abc");

  // A payload in its source stream, converted into a folder that does not
  // exist: it stays in the stream.
  TXMLNode* img = root->GETNODE(0);
  EXPECT_FALSE(img->BINARYCONVERTTOEXTERNALFILE(tmp.Path() + "missing/out.png"));
  EXPECT_EQ(img->Binary->GETBINARYMODE(), bmInSource);
  EXPECT_EQ(img->GETSOURCE(), "<img BINARY_SIZE=\"3\" BINARY_TYPE=\"png\">abc</img>");
}

TEST_F(XmlMarkupTest, ExternalFilePayloads) {
  const std::string own = tmp.Write("pic.old.png", "12345");
  auto node = TXMLNode::CREATE("img");
  node->CREATEBINARY();
  node->Binary->SETEXTERNALFILE(own);
  ASSERT_TRUE(node->HASBINARY());
  EXPECT_EQ(node->GETBINARYEXT(), "png");
  EXPECT_EQ(node->GETSOURCE(), "<img BINARY_SIZE=\"5\" BINARY_TYPE=\"png\">12345</img>");
  EXPECT_TRUE(node->BINARYCONVERTTOEXTERNALFILE(own));  // its own file: kept
  EXPECT_EQ(ReadBytes(own), "12345");
  // A copy that cannot be made (no such folder) changes nothing.
  EXPECT_FALSE(node->BINARYCONVERTTOEXTERNALFILE(tmp.Path() + "missing/moved.png"));
  EXPECT_EQ(ReadBytes(own), "12345");
  EXPECT_EQ(node->Binary->ExternalFile, own);
  EXPECT_EQ(node->Binary->GETSIZE(), 5);
  EXPECT_TRUE(node->BINARYCONVERTTOEXTERNALFILE(tmp.Path() + "moved.png"));
  EXPECT_FALSE(FILEEXISTS_W(own));  // the payload owned it
  EXPECT_EQ(ReadBytes(tmp.Path() + "moved.png"), "12345");
  node->CLEARBINARY();
  EXPECT_FALSE(FILEEXISTS_W(tmp.Path() + "moved.png"));
}

TEST(XmlBinaryInfo, SetExt) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.old.png", "png"}, {".jpg", "jpg"}, {"wav", "wav"}, {"dir.d/file", ""}, {"x.", ""}};
  for (const auto& [text, ext] : cases) {
    TXMLBinaryInfo info;
    info.SETEXT(text);
    EXPECT_EQ(info.Extension, ext) << text;
  }
}

// ------------------------------------------------------------ sub-files

TEST_F(XmlMarkupTest, SubFilesLoadIntoTheirElement) {
  tmp.Write("_sub/lesson.xmlsub", "<lesson _sub=\"lesson\" k=\"1\"><x>2</x></lesson>");
  tmp.Write("secret.xmlsub", "<lesson><stolen>1</stolen></lesson>");
  const std::string file = tmp.Write(
      "main.xml", "<r><lesson _sub=\"lesson\"></lesson><bad _sub=\"../secret\"></bad></r>");
  auto root = TXMLNode::CREATE("x");
  ASSERT_TRUE(root->LOADFROMFILE_SUB(file));
  EXPECT_EQ(root->VAL("lesson>x"), "2");
  EXPECT_EQ(root->FINDNODE("lesson", false)->GETATTRIBUTE("k"), "1");
  EXPECT_EQ(root->FINDNODE("bad", false)->Count(), 0);
  // Without the sub-file load the names are plain attributes.
  ASSERT_TRUE(root->LOADFROMFILE(file));
  EXPECT_EQ(root->FINDNODE("lesson", false)->Count(), 0);
}

TEST_F(XmlMarkupTest, SubFilesSaveAndReadBack) {
  auto root = parse("<r><lesson _sub=\"lesson\"><x>2</x></lesson><y>3</y></r>");
  const std::string file = tmp.Path() + "main.xml";
  ASSERT_TRUE(root->SAVETOFILE_SUB(file));
  EXPECT_EQ(ReadBytes(file), "<r><lesson _sub=\"lesson\"></lesson><y>3</y></r>");
  EXPECT_EQ(ReadBytes(tmp.Path() + "_sub/lesson.xmlsub"),
            "<lesson _sub=\"lesson\"><x>2</x></lesson>");
  auto back = TXMLNode::CREATE("x");
  ASSERT_TRUE(back->LOADFROMFILE_SUB(file));
  EXPECT_EQ(back->GETSOURCE(), root->GETSOURCE());
  // No sub-file save runs: written whole.
  EXPECT_EQ(root->GETSOURCE(), "<r><lesson _sub=\"lesson\"><x>2</x></lesson><y>3</y></r>");
}

TEST_F(XmlMarkupTest, UnwritableSubFileAsksUntilNo) {
  auto root = parse("<r><lesson _sub=\"lesson\"><x>2</x></lesson></r>");
  tmp.Sub("_sub/lesson.xmlsub");  // a folder where the file should go
  std::vector<std::string> asked;
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    asked.push_back(d.Text());
    EXPECT_EQ(d.Type(), mtError);
    EXPECT_EQ(d.Buttons(), static_cast<TMsgDlgButtons>(mbYes | mbNo));
    return asked.size() < 3 ? mrYes : mrNo;
  });
  int pumped = 0;
  SETPROCESSMESSAGESHOOK([&] { ++pumped; });
  EXPECT_TRUE(root->SAVETOFILE_SUB(tmp.Path() + "main.xml"));
  platform::SetDialogAnswerer(nullptr);
  SETPROCESSMESSAGESHOOK(nullptr);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "Error (1) writing file " + tmp.Path() + "_sub/lesson.xmlsub\r\nTry again?");
  EXPECT_GE(pumped, 2);
  EXPECT_EQ(ReadBytes(tmp.Path() + "main.xml"), "<r><lesson _sub=\"lesson\"></lesson></r>");
}

// The question is asked in the interface language: its two sentences go
// through the words the string store installs.
TEST_F(XmlMarkupTest, UnwritableSubFileAsksInTheInterfaceLanguage) {
  auto root = parse("<r><lesson _sub=\"lesson\"><x>2</x></lesson></r>");
  tmp.Sub("_sub/lesson.xmlsub");
  platform::SetDialogWords([](const std::string& english) {
    if (english == "Error ({1}) writing file {2}")
      return std::string("Fehler ({1}) beim Schreiben der Datei {2}");
    if (english == "Try again?") return std::string("Erneut versuchen?");
    return english;
  });
  std::string asked;
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    asked = d.Text();
    return mrNo;
  });
  EXPECT_TRUE(root->SAVETOFILE_SUB(tmp.Path() + "main.xml"));
  platform::SetDialogAnswerer(nullptr);
  platform::SetDialogWords(nullptr);
  EXPECT_EQ(asked, "Fehler (1) beim Schreiben der Datei " + tmp.Path() +
                       "_sub/lesson.xmlsub\r\nErneut versuchen?");
}

// Every field the reader fills, one line per node, control bytes shown as
// escapes: a change of the reader that changes any tree shows here.
void dumpTree(const TXMLNode& node, int depth, std::string& out) {
  auto shown = [](const std::string& text) {
    std::string s;
    for (char c : text) {
      if (c == '\n')
        s += "\\n";
      else if (c == '\r')
        s += "\\r";
      else if (c == '\t')
        s += "\\t";
      else
        s += c;
    }
    return s;
  };
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + "[" + shown(node.Name) + "]";
  out += " level=" + std::to_string(node.Level) + " uni=" + std::to_string(node.UNI) +
         " next=" + std::to_string(node.NextUNI);
  if (node.Binary)
    out += " binary=" + std::to_string(node.Binary->Start) + "," +
           std::to_string(node.Binary->Size) + "," + node.Binary->Extension + "," +
           std::to_string(node.Binary->Info);
  if (!node.Value.empty()) out += " value=\"" + shown(node.Value) + "\"";
  out += '\n';
  for (const std::string& line : lines(&node))
    out += std::string(static_cast<size_t>(depth) * 2 + 2, ' ') + "@" + shown(line) + '\n';
  for (const TXMLNode* child : node.Children()) dumpTree(*child, depth + 1, out);
}

// The fixtures hold the shapes of real documents. xml_reader_fixture:
// declaration, comments, processing instructions, both quotes, bare and
// unquoted attributes, mixed content, text between children, nesting, UNI
// numbers, a payload. xml_reader_records: records with many attributes over
// several lines, names differing in case, "trash" on nodes with text, a
// payload type without size, value methods, long texts and long tags.
// xml_reader_declarations: a document type with an internal subset,
// comments and character data holding markup. Their dumps were made by the
// reader before it was made faster.
const char* const kReaderFixtures[] = {"xml_reader_fixture", "xml_reader_records",
                                       "xml_reader_declarations"};

std::string readDump(TXMLNode& root, const std::string& error) {
  std::string dump = "error=" + error.substr(0, error.find(" - ")) + "\n";
  dumpTree(root, 0, dump);
  return dump;
}

TEST_F(XmlMarkupTest, ReaderTreeMatchesTheRecordedDump) {
  for (const std::string name : kReaderFixtures) {
    auto root = TXMLNode::CREATE("x");
    std::string error;
    root->LOADFROMFILEW(golden(name + ".xml"), &error);
    expectGolden(name + ".dump", readDump(*root, error));
  }
}

// A stream that answers every read with a few bytes only, so that the
// reader's window ends inside every kind of token and text.
class TrickleStream : public TMemoryStream {
public:
  TrickleStream(std::string bytes, int64_t most) : TMemoryStream(std::move(bytes)), most_(most) {}
  int64_t Read(void* buffer, int64_t count) override {
    step_ = step_ % most_ + 1;
    return TMemoryStream::Read(buffer, std::min(count, step_));
  }

private:
  int64_t most_;
  int64_t step_ = 0;
};

// Tokens and texts cut by the end of the window read into the same tree as
// whole ones.
TEST_F(XmlMarkupTest, ReaderTreeIsTheSameWhereverTheWindowEnds) {
  for (const std::string name : kReaderFixtures) {
    for (int64_t most : {1, 3, 7, 64}) {
      auto root = TXMLNode::CREATE("x");
      TrickleStream stream(ReadBytes(golden(name + ".xml")), most);
      std::string error;
      root->READ(stream, &error);
      EXPECT_EQ(readDump(*root, error), ReadBytes(golden(name + ".dump"))) << name << " " << most;
    }
  }
}

// The reader takes short cuts for the common shapes of a child (a leaf, a
// tag that closes itself) when the window holds the whole child; a window
// of one byte takes none of them. Both read the same tree, odd shapes too.
TEST_F(XmlMarkupTest, ShortCutsReadTheSameTreesAsTheLongWay) {
  const std::vector<std::string> documents = {
      "<r><a>x</a><b></b><c/><d k=\"1\">y</d><e k=\"1\"/><f k=\"1\"></f></r>",
      "<r><a>x</a ><b>y</bb></b><c>t<h/>u</c><d>1 &lt; 2</d></r>",
      "<r><a k=\"1\" K=\"2\">v</a><b trash=\"1\">w</b><c k='1'/><d\nk=\"1\">x</d><e\t/></r>",
      "<r><a>x<!-- c --></a><b><![CDATA[<z>]]></b><c k=\"1>2\">x</c></r>",
      "<r>\n\t<a/>\n\t<a />\n\t<a k=\"1\"/>\n\t<a>\n</a>\n</r>",
      "<r><ab>1</a><a>2</ab></r>",
      "<r><a>1</a><a>2</r>",
  };
  for (const std::string& text : documents) {
    auto whole = TXMLNode::CREATE("x");
    TMemoryStream all(text);
    std::string error;
    whole->READ(all, &error);
    const std::string expected = readDump(*whole, error);
    auto bytewise = TXMLNode::CREATE("x");
    TrickleStream stream(text, 1);
    std::string trickleError;
    bytewise->READ(stream, &trickleError);
    EXPECT_EQ(readDump(*bytewise, trickleError), expected) << text;
  }
}

std::string nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<n>";
  text += "x";
  for (int i = 0; i < levels; ++i) text += "</n>";
  return text;
}

// Nesting is capped: 1,000 levels read, deeper input fails with the
// reader's error text and leaves nothing of itself in the tree.
TEST(XmlReader, NestingDepthIsCapped) {
  for (int levels : {XMLMAXDEPTH, XMLMAXDEPTH + 1, 16000}) {
    auto root = TXMLNode::CREATE("x");
    TMemoryStream memory(nested(levels));
    std::string error;
    const bool ok = root->READ(memory, &error);
    EXPECT_EQ(ok, levels <= XMLMAXDEPTH) << levels;
    int depth = 0;
    const TXMLNode* node = root.get();
    for (; node->Count() > 0; node = node->GETNODE(0)) ++depth;
    if (ok) {
      EXPECT_EQ(depth, XMLMAXDEPTH - 1);
      EXPECT_EQ(node->Value, "x");
      EXPECT_EQ(node->Level, XMLMAXDEPTH - 1);
      EXPECT_EQ(root->GETSOURCE(), nested(levels));
    } else {
      EXPECT_EQ(error.substr(0, error.find(" - ")), "Elements nested deeper than 1000 levels");
      EXPECT_EQ(depth, 0);
    }
  }
}

// No notice runs while a tree is read; one follows it.
TEST(XmlReader, NoticesAreHeldDuringTheRead) {
  auto root = TXMLNode::CREATE("r");
  int data = 0, structure = 0;
  root->OnDataChange = [&](TXMLNode*) { ++data; };
  root->OnStructureChange = [&](TXMLNode*) { ++structure; };
  root->SETSOURCE("<r><a>1</a><b><c/><!-- x --></b></r>");
  EXPECT_EQ(structure, 1);
  EXPECT_EQ(data, 1);
  EXPECT_EQ(root->GETNODE(1)->Count(), 2);
}

// A read number of 2147483647 is kept, and the count goes on from where it
// was instead of overflowing.
TEST(XmlReader, TheLargestUniLeavesTheCount) {
  auto root = parse("<r><a UNI=\"5\"/><b UNI=\"2147483647\"/><c/></r>");
  EXPECT_EQ(root->GETNODE(1)->UNI, 2147483647);
  // b took 6 when it was added, before its own number was read.
  EXPECT_EQ(root->GETNODE(2)->UNI, 7);
  EXPECT_EQ(root->NextUNI, 8);
  EXPECT_EQ(root->ADDNEWNODE("d")->UNI, 8);
}

// Numbers run out at the largest int32_t without wrapping: the children
// read or added after that get none.
TEST(XmlReader, TheNumbersStopBeforeTheyWouldWrap) {
  auto root = parse("<r><a UNI=\"2147483646\"/><b/><c/></r>");
  EXPECT_EQ(root->GETNODE(0)->UNI, 2147483646);
  EXPECT_EQ(root->GETNODE(1)->UNI, 0);
  EXPECT_EQ(root->GETNODE(2)->UNI, 0);
  EXPECT_EQ(root->NextUNI, INT32_MAX);
  EXPECT_EQ(root->ADDNEWNODE("d")->UNI, 0);
  EXPECT_EQ(root->NextUNI, INT32_MAX);
}

// The reader stores attributes under the rule of SETATTRIBUTE: names
// differing only in ASCII case are one attribute, the later value wins in
// the earlier's place. Names that differ otherwise stay apart.
TEST(XmlReader, AttributeNamesIgnoreCase) {
  struct Case {
    const char* source;
    std::vector<std::string> lines;
  } cases[] = {
      {"<a x=\"1\" X=\"2\"/>", {"X=2"}},
      {"<a Tm=\"1\" k=\"v\" TM=\"2\" tm=\"3\"/>", {"tm=3", "k=v"}},
      {"<a x=\"1\" X/>", {"X"}},
      {"<a x X=\"2\"/>", {"X=2"}},
      {"<a x=\"1\" x_=\"2\" xx=\"3\" y=\"4\"/>", {"x=1", "x_=2", "xx=3", "y=4"}},
      // Same length and first letter, different names; a letter that only
      // folds in one direction ("_" and its neighbour are not letters).
      {"<a ab=\"1\" aC=\"2\" Ab=\"3\" _b=\"4\" \x7f" "b=\"5\"/>", {"Ab=3", "aC=2", "_b=4", "\x7f" "b=5"}},
      {"<a\tk\n=\r'1'\tK='2'/>", {"K=2"}},
      {"<a k=1\t/>", {"k=1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(parse(c.source).get()), c.lines) << c.source;

  // More attributes than the reader keeps at hand: a late one still
  // replaces an early one, and every line keeps its place.
  std::string many = "<a";
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    expected.push_back("n" + std::to_string(i) + "=" + std::to_string(i));
  }
  many += " N3=\"late\" n39=\"last\"/>";
  expected[3] = "N3=late";
  expected[39] = "n39=last";
  EXPECT_EQ(lines(parse(many).get()), expected);

  auto root = parse("<r><a x=\"1\" X=\"2\"/></r>");
  TXMLNode* a = root->GETNODE(0);
  EXPECT_EQ(a->GETATTRIBUTE("x"), "2");
  EXPECT_EQ(a->GETATTRIBUTE("X"), "2");
  a->SETATTRIBUTE("X", "3");
  EXPECT_EQ(a->GETSOURCE(), "<a X=\"3\" />");
  EXPECT_EQ(parse(root->GETSOURCE())->GETNODE(0)->GETATTRIBUTE("x"), "3");
  // The exact prefix rule of HASATTRIBUTE and DELETEATTRIBUTE stays.
  EXPECT_FALSE(a->HASATTRIBUTE("x"));
  a->DELETEATTRIBUTE("x");
  EXPECT_EQ(a->ATTRIBUTECOUNT(), 1);
}

// A processing instruction runs to its "?>", past a ">" inside it: before
// the root it is the declaration, inside a leaf its rest is not taken for
// the leaf's text.
TEST(XmlReader, InstructionsRunToTheirEnd) {
  auto root = parse("<?xml version=\"1.0\" note=\"a>b\"?><r><a>x<?pi a > b?>y</a><b/></r>");
  EXPECT_EQ(root->GETATTRIBUTE("?xml"), "<?xml version=1.0 note=a>b?>");
  ASSERT_EQ(root->Count(), 2);
  EXPECT_EQ(root->GETNODE(0)->Value, "y");
  EXPECT_EQ(root->GETNODE(1)->Name, "b");
  std::string error;
  auto cut = TXMLNode::CREATE("x");
  EXPECT_FALSE(cut->SETSOURCE("<r><a><?pi a > b</a></r>", error));
  EXPECT_EQ(error.substr(0, error.find(" - ")), "Missing > at end of tag");
}

}  // namespace

// A leaf's text read from the file is set as SETVALUE sets it: a "trash"
// line goes, an element without text keeps it.
TEST(XmlReader, ALeafValueTakesTheTrashLine) {
  auto root = parse("<r><a trash=\"1\" k=\"2\">v</a><b trash=\"1\"/><c trash=\"1\"></c></r>");
  ASSERT_EQ(root->Count(), 3);
  EXPECT_EQ(root->GETNODE(0)->GETVALUE(), "v");
  EXPECT_EQ(lines(root->GETNODE(0)), (std::vector<std::string>{"k=2"}));
  EXPECT_EQ(lines(root->GETNODE(1)), (std::vector<std::string>{"trash=1"}));
  EXPECT_EQ(lines(root->GETNODE(2)), (std::vector<std::string>{"trash=1"}));
}

// Names and values of every length around the reader's 16- and 32-byte
// steps, closing their tag or followed by another attribute, read whole;
// a value without its closing quote is lost with the rest of the tag.
TEST(XmlReader, AttributeLengthsAroundTheScanSteps) {
  for (size_t nameSize : {1, 14, 15, 16, 17, 29, 30, 31, 32, 40}) {
    for (size_t valueSize : {0, 1, 13, 14, 15, 16, 17, 28, 29, 30, 31, 32, 33, 60}) {
      const std::string name(nameSize, 'n'), value(valueSize, 'v');
      const std::string line = valueSize ? name + "=" + value : name;
      const std::string attribute = name + "=\"" + value + "\"";
      auto root = parse("<r><a " + attribute + "/><b " + attribute + " z=\"1\">t</b><c " +
                        attribute + "></c><d " + name + "=\"" + value + "/></r>");
      ASSERT_EQ(root->Count(), 4) << nameSize << " " << valueSize;
      EXPECT_EQ(lines(root->GETNODE(0)), std::vector<std::string>{line})
          << nameSize << " " << valueSize;
      EXPECT_EQ(lines(root->GETNODE(1)), (std::vector<std::string>{line, "z=1"}))
          << nameSize << " " << valueSize;
      EXPECT_EQ(root->GETNODE(1)->GETVALUE(), "t");
      EXPECT_EQ(lines(root->GETNODE(2)), std::vector<std::string>{line})
          << nameSize << " " << valueSize;
      EXPECT_TRUE(lines(root->GETNODE(3)).empty()) << nameSize << " " << valueSize;
    }
  }
}

// Attribute lines read with a tree live with its nodes; lists too long for
// that, and lists that grow afterwards, get their own memory. Either way
// they read, change and copy the same.
TEST(XmlReader, LongAndGrowingAttributeLists) {
  const std::string big(40000, 'x');
  auto root = parse("<r><a k=\"" + big + "\" j=\"1\"/><b k=\"1\"/></r>");
  TXMLNode* a = root->GETNODE(0);
  TXMLNode* b = root->GETNODE(1);
  EXPECT_EQ(a->GETATTRIBUTE("k"), big);
  EXPECT_EQ(a->GETATTRIBUTE("j"), "1");
  for (int i = 0; i < 50; ++i) b->SETATTRIBUTE("n" + std::to_string(i), std::string(100, 'y'));
  b->SETATTRIBUTE("k", "changed");
  EXPECT_EQ(b->ATTRIBUTECOUNT(), 51);
  EXPECT_EQ(b->GETATTRIBUTE("k"), "changed");
  EXPECT_EQ(b->GETATTRIBUTE("n49"), std::string(100, 'y'));
  auto copy = parse(root->GETSOURCE());
  EXPECT_EQ(copy->GETSOURCE(), root->GETSOURCE());
  b->DELETEATTRIBUTE("n3");
  EXPECT_EQ(b->ATTRIBUTECOUNT(), 50);
  root.reset();  // the read lists go with their nodes
  EXPECT_EQ(copy->GETNODE(1)->GETATTRIBUTE("n3"), std::string(100, 'y'));
}

// ------------------------------------------------------------ reader and writer agree

namespace {

// Reads text; on success the tree, else null.
std::unique_ptr<TXMLNode> readOrNull(const std::string& text) {
  TMemoryStream s(text);
  auto node = TXMLNode::CREATE("x");
  std::string error;
  if (!node->READ(s, &error)) return nullptr;
  return node;
}

// A text made of pieces that the markup gives meaning to, in random order.
std::string randomMarkup(std::mt19937& rng) {
  static const char* const pieces[] = {
      "<",  ">",   "/",    " ",   "\t",  "\r\n", "=",    "\"",   "'",    "!",  "?",
      "~",  "[",   "]",    "{",   "}",   "a",    "b",    "x/",   "v",    "\x01", "\xC3\xA9",
      "<a>", "</a>", "<b>", "</b>", "<x/ >", "<a/>", "<b />", "<!-- c -->", "<?p?>", "k=1",
      "k=\"q\"", "k='\"'", "/ >", "UNI=\"3\"", "EN=\"S\"", "<r>", "</r>", "&amp;", "</x/>", "<x/ k>"};
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  std::string text = "<r>";
  for (int i = length(rng); i > 0; --i) text += pieces[pick(rng)];
  if (rng() % 2) text += "</r>";
  return text;
}

// A settings-like file with one byte changed, inserted or removed, or cut.
std::string damagedMarkup(std::mt19937& rng) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<config>\n\t<users active=\"u7\" count='2'>\n"
      "\t\t<user id=\"u7\" name=\"Ann\">a&lt;b [x]</user>\n\t\t<empty />\n"
      "\t\t<!-- note -->\n\t\t<tabs><tab UNI=\"1\" kind=\"speed\">t1</tab><tab/></tabs>\n"
      "\t\t<v EN=\"S\">a[b</v>\n\t</users>\n</config>\n";
  static const char bytes[] = "<>/ \t=\"'!?~x\x01";
  for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
    const size_t at = rng() % (text.size() + 1);
    switch (rng() % 4) {
      case 0: if (at < text.size()) text[at] = bytes[rng() % (sizeof bytes - 1)]; break;
      case 1: text.insert(at, 1, bytes[rng() % (sizeof bytes - 1)]); break;
      case 2: if (at < text.size()) text.erase(at, 1); break;
      default: text.resize(at); break;
    }
  }
  return text;
}

}  // namespace

// What the reader accepts, the writers write so that it reads back and
// writes again to the same text: in the save form and in the stream form.
TEST(XmlReaderWriter, EveryAcceptedTreeWritesBackTheSame) {
  std::mt19937 rng(8207);
  int accepted = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string input = i % 2 ? randomMarkup(rng) : damagedMarkup(rng);
    auto tree = readOrNull(input);
    if (!tree) continue;
    ++accepted;
    for (const bool saveForm : {true, false}) {
      const std::string first = saveForm ? tree->INDENTEDTEXT2("\t") : tree->GETSOURCE();
      if (first.empty()) continue;  // an unnamed root writes nothing
      auto again = readOrNull(first);
      ASSERT_TRUE(again) << "input: " << input << "\nwritten: " << first;
      const std::string second = saveForm ? again->INDENTEDTEXT2("\t") : again->GETSOURCE();
      ASSERT_EQ(first, second) << "input: " << input;
    }
  }
  EXPECT_GT(accepted, 2000);
}

// A blank between the slash and ">" still closes the tag: "<x/ >" is the
// empty leaf x, as "<x/>" and "<x />" are.
TEST(XmlReaderWriter, ABlankAfterTheSlashClosesTheTag) {
  for (const char* text : {"<r><x/ ><y>1</y></r>", "<r><x k=1/ ><y>1</y></r>",
                           "<r><x/\t><y>1</y></r>"}) {
    auto tree = readOrNull(text);
    ASSERT_TRUE(tree) << text;
    ASSERT_EQ(tree->Count(), 2) << text;
    EXPECT_EQ(tree->GETNODE(0)->Name, "x") << text;
    EXPECT_EQ(tree->GETNODE(0)->Count(), 0) << text;
    EXPECT_EQ(tree->GETNODE(1)->Value, "1") << text;
  }
  auto tree = readOrNull("<x/ >");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->Name, "x");
}

// A name the writer could not write back is refused: the read fails.
TEST(XmlReaderWriter, ANameThatCannotBeWrittenBackIsRefused) {
  for (const char* text : {"<r><x/ k>v</x/></r>", "<x/ k>v</x/>"}) {
    std::string error;
    TMemoryStream s(text);
    auto node = TXMLNode::CREATE("x");
    EXPECT_FALSE(node->READ(s, &error)) << text;
    EXPECT_NE(error.find("x/"), std::string::npos) << error;
  }
}
