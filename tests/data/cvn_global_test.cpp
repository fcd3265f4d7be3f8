/*
 * Checks the module codes and lists, the themed-object list, the folders chosen at start-up and
 * the reversible scrambling of stored texts. The folder tests work on process-wide state: a guard
 * redirects the environment, SETEXEFILE sets where the program seems to lie, and only then may
 * CVNGLOBALINIT run, because it derives the DIR globals from both. The scrambling tests go from
 * the plain round trip over damaged forms to looking up scrambled entries in an XML node.
 */
#include "data/cvn_global.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/system/system_object.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the program's folder, HOME and the XDG folders into a temporary
// folder and restores them afterwards.
class EnvGuard {
public:
  // root must end in a slash, because the folder names are appended to it directly. The folders
  // are only named here, not made, so a test can check whether the code under test creates them.
  explicit EnvGuard(const std::string& root) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // The value is copied because setenv below may invalidate the pointer from getenv. nullopt
      // keeps "was not set" apart from "was set to an empty text", so the destructor can restore
      // either state.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", (root + "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "xdgdata").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "xdgconfig").c_str(), 1);
  }
  ~EnvGuard() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
    // The program's path and the folder globals outlive the test. Left alone, they would point the
    // next test into this test's temporary folder.
    SETEXEFILE(std::string());
    for (std::string* dir :
         {&DIRDATA, &DIRLOGS, &DIRUSERS, &DIRSYSTEM, &DIRBACKUP, &DIRINSTALLER, &DIRCUSTOMNOTES})
      dir->clear();
  }

private:
  static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  // Parallel to kNames: entry i belongs to kNames[i].
  std::vector<std::optional<std::string>> saved_;
};

TEST(CvnGlobal, ModuleCodesAndTitles) {
  struct Case {
    std::string code;
    TCvnModuleType type;
  };
  // Codes match exactly: other case ("kxv") or a trailing blank ("KXV ") gives mtUnknown. Looking
  // up "Unknown" gives the same answer as a code that is not in the table.
  const std::vector<Case> cases = {{"KXV", cvnKXV},
                                   {"kxv", mtUnknown},
                                   {"", mtUnknown},
                                   {"Unknown", mtUnknown},
                                   {"Home", mtHome},
                                   {"NONE", mtNone},
                                   {"TutGS", mttGettingStarted},
                                   {"KXV ", mtUnknown}};
  for (const auto& c : cases) EXPECT_EQ(CODETOMODULETYPE(c.code), c.type) << c.code;
  // Every type from mtHome to mtNone must survive the way to its code and back, which fails as
  // soon as two types share a code.
  for (int32_t t = mtHome; t <= mtNone; ++t) {
    const auto type = static_cast<TCvnModuleType>(t);
    EXPECT_EQ(CODETOMODULETYPE(MODULETYPETOCODE(type)), type);
  }
  EXPECT_EQ(MODULETYPETOCODE(mtUnknown), "Unknown");
  // One past mtNone, which is 25: a value outside the enumeration must still get an answer.
  EXPECT_EQ(MODULETYPETOCODE(static_cast<TCvnModuleType>(26)), "Unknown");
  EXPECT_EQ(MODULETYPETOCODE(cvnDebug), "DBG");
  // A type without a title of its own shows its number, so mtNone gives "ModuleType#25".
  EXPECT_EQ(_S_MODULETITLE(cvnCourseEnd), "ModuleType#17");
  EXPECT_EQ(_S_MODULETITLE(mtUnknown), "ModuleType#0");
  EXPECT_EQ(_S_MODULETITLE(mtNone), "ModuleType#25");
  EXPECT_EQ(_S_MODULETITLE(mtControlPanel), "Control panel");
  EXPECT_EQ(_S_MODULETITLE(cvnZQKT), "Nimbrel");
}

TEST(CvnGlobal, VersionMarksAndLists) {
  std::vector<int32_t> v2, v3;
  // Only the answer 2 counts as a mark. Type 7 is in both expected lists, so the two marks do not
  // exclude each other.
  for (int32_t t = mtUnknown; t <= mtNone; ++t) {
    if (ISCVN2(static_cast<TCvnModuleType>(t)) == 2) v2.push_back(t);
    if (ISCVN3(static_cast<TCvnModuleType>(t)) == 2) v3.push_back(t);
  }
  EXPECT_EQ(v2, (std::vector<int32_t>{7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(v3, (std::vector<int32_t>{5, 6, 7, 15, 16}));
  EXPECT_EQ(CVNCOURSES, (TCvnModuleList{cvnZQKT, cvnKXV, cvnJVX, cvnWQN, cvnVKJ, cvnCQB, cvnYWQ,
                                        cvnFJZ, cvnQDW}));
  EXPECT_EQ(CVNTOOLS, (TCvnModuleList{mttScaleEx, mttTuner}));
  EXPECT_EQ(CVNTUTORIALS, (TCvnModuleList{mttGettingStarted}));
  // These entries are C strings; STREQ compares their characters, where EQ would compare
  // addresses.
  EXPECT_STREQ(STRINGTYPECODE[swWound7], "Wound7");
  EXPECT_STREQ(STRINGTYPECODE[swSteel1], "Steel1");
}

TEST(CvnGlobal, ControlInstancesCountUp) {
  const std::string a = GETNEWCONTROLINSTANCE();
  const std::string b = GETNEWCONTROLINSTANCE();
  // rfind with position 0 tests for a prefix. The first number is left open, since only the step
  // of one between two calls matters.
  ASSERT_EQ(a.rfind("__", 0), 0u);
  EXPECT_EQ(std::stoi(b.substr(2)), std::stoi(a.substr(2)) + 1);
}

TEST(CvnGlobal, ThemedObjectsListedOnce) {
  TObject a, b;
  ADDTHEMEDOBJECT(&a, true);  // no list: nothing happens
  std::vector<TObject*> list;
  THEMEDOBJECTS = &list;
  ADDTHEMEDOBJECT(&a, true);
  ADDTHEMEDOBJECT(&a, true);
  // Removing an object that is not listed changes nothing; the true on the next line then adds it
  // behind a.
  ADDTHEMEDOBJECT(&b, false);
  ADDTHEMEDOBJECT(&b, true);
  EXPECT_EQ(list, (std::vector<TObject*>{&a, &b}));
  ADDTHEMEDOBJECT(&a, false);
  EXPECT_EQ(list, (std::vector<TObject*>{&b}));
  // The global only borrows the local list and would dangle once the test returns.
  THEMEDOBJECTS = nullptr;
}

const char* const kSubFolders[] = {"logs/",   "users/",     "system/",
                                   "backup/", "installer/", "custom_notes/"};

TEST(CvnGlobal, PortableDataFolderInsideBundle) {
  cvntest::TempDir tmp;
  // Declared after tmp and so destroyed before it: the environment and the globals are restored
  // first.
  EnvGuard env(tmp.Path());
  SETEXEFILE(tmp.Path() + "build/portable/bin/cvn3");
  CVNGLOBALINIT();
  EXPECT_EQ(DIRDATA, DIRSLASH(MACAPPRESOURCES()) + "data/");
  EXPECT_EQ(DIRDATA.rfind(tmp.Path() + "build/portable/", 0), 0u) << DIRDATA;
  for (const char* sub : kSubFolders) EXPECT_TRUE(DIREXISTS_W(DIRDATA + sub)) << sub;
  EXPECT_EQ(DIRLOGS, DIRDATA + "logs/");
  EXPECT_EQ(DIRCUSTOMNOTES, DIRDATA + "custom_notes/");
  // A portable program leaves the user's folders alone: neither redirected folder has come into
  // being.
  EXPECT_FALSE(DIREXISTS_W(tmp.Path() + "xdgdata"));
  EXPECT_FALSE(DIREXISTS_W(tmp.Path() + "home"));
}

TEST(CvnGlobal, InstalledDataFolderInUserData) {
  cvntest::TempDir tmp;
  EnvGuard env(tmp.Path());
  SETEXEFILE(tmp.Path() + "usr/bin/cvn3");
  CVNGLOBALINIT();
  EXPECT_EQ(DIRDATA, tmp.Path() + "xdgdata/Corvalen 3/");
  for (const char* sub : kSubFolders) EXPECT_TRUE(DIREXISTS_W(DIRDATA + sub)) << sub;
  EXPECT_EQ(DIRBACKUP, DIRDATA + "backup/");
  // Has to come before DIRSCREENSHOTS is called: start-up leaves the Documents folder unmade, and
  // it is that call which brings it into being.
  EXPECT_FALSE(DIREXISTS_W(tmp.Path() + "home/Documents/Corvalen 3"));
  EXPECT_EQ(DIRSCREENSHOTS(), tmp.Path() + "home/Documents/Corvalen 3/Screenshots/");
  EXPECT_TRUE(DIREXISTS_W(DIRSCREENSHOTS()));
}

// ---------------------------------------------------------------- scrambling

TEST(CvnGlobal, ScrambledTextsComeBack) {
  // The explicit length 10 keeps the bytes after the NUL. With the sizes 0, 8 and 40 below, texts
  // both shorter and longer than the requested size are covered.
  const std::string texts[] = {"",
                               "a",
                               "user@example.invalid",
                               "p\"a's <w> & d\\",
                               "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
                               std::string("nul\0inside", 10),
                               std::string(300, 'x')};
  for (const std::string& text : texts) {
    for (int32_t size : {0, 8, 40}) {
      SCOPED_TRACE(text.substr(0, 20) + " / " + std::to_string(size));
      const std::string a = OBF1A(text, size), b = OBF1A(text, size);
      EXPECT_EQ(OBF0A(a), text);
      EXPECT_EQ(OBF0A(b), text);
      EXPECT_NE(a, b) << "two calls gave the same form";
      // Must hold before the check of the last eight characters, because a.size() - 8 would wrap
      // around on a shorter form.
      ASSERT_GE(a.size(), 8u);
      for (char c : a) EXPECT_TRUE(c > ' ' && c < 127) << int(c);
      EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF", a.size() - 8), std::string::npos) << a;
      EXPECT_TRUE(a[0] >= 'a' && a[0] <= 'z') << "the form names an element: " << a;
      // One or two characters could turn up in the form by chance, so only longer texts are
      // checked.
      if (text.size() >= 3) EXPECT_EQ(a.find(text), std::string::npos) << "the text shows";
    }
  }
  // Below the size, the length of the text does not show.
  EXPECT_EQ(OBF1A("ab", 32).size(), OBF1A("abcdefghij", 32).size());
}

TEST(CvnGlobal, DamagedScrambledFormsAnswerEmpty) {
  const std::string good = OBF1A("secret detail", 16);
  ASSERT_EQ(OBF0A(good), "secret detail");
  auto changed = [&](size_t at) {
    std::string s = good;
    // Puts in a character that surely differs: '0' becomes '1', 'a' becomes 'b' and anything else
    // '0'. Writing '0' everywhere would leave a form unchanged where it already has a '0'.
    s[at] = s[at] == '0' ? '1' : s[at] == 'a' ? 'b' : '0';
    return s;
  };
  const std::string damaged[] = {
      changed(3),                        // the salt
      changed(good.size() / 2),          // the scrambled bytes
      changed(good.size() - 1),          // the check
      good.substr(0, good.size() - 2),   // cut short
      good + "00",                       // grown
      good.substr(0, 16) + good.substr(18),
      "scrambled",
      "",
      std::string(40, 'Z'),
  };
  // The answer for a damaged form is the same as for a scrambled empty text, so a caller cannot
  // tell the two apart.
  for (const std::string& s : damaged) EXPECT_EQ(OBF0A(s), "") << s;
}

// The entry names are scrambled too, and OBF1A gives another form on each call. Scrambling "email"
// again therefore does not yield the stored name.
TEST(CvnGlobal, Icon2StrFindsAScrambledEntry) {
  auto user = TXMLNode::CREATE("u7");
  TXMLNode* icons = user->FOCN("icons");
  icons->ADDNEWNODE(OBF1A("name", 8), OBF1A("Ana", 24));
  icons->ADDNEWNODE(OBF1A("email", 8), OBF1A("ana@example.invalid", 24));
  icons->ADDNEWNODE("plain", "not scrambled");
  // As "config.xml" keeps it: written and read again.
  auto stored = TXMLNode::CREATEFROMSOURCE(user->GETSOURCE());
  ASSERT_NE(stored->FINDNODE("icons", false), nullptr) << user->GETSOURCE();
  for (TXMLNode* node : {user.get(), stored.get()}) {
    EXPECT_EQ(ICON2STR(node, "email"), "ana@example.invalid");
    EXPECT_EQ(ICON2STR(node, "name"), "Ana");
    // An entry with a readable name is not found, even though the name matches.
    EXPECT_EQ(ICON2STR(node, "plain"), "");
    EXPECT_EQ(ICON2STR(node, "paypal"), "");
  }
  auto bare = TXMLNode::CREATE("u8");
  // Directly below the user and not under "icons", so it does not count.
  bare->FOCN("name")->SETVALUE("x");
  EXPECT_EQ(ICON2STR(bare.get(), "name"), "");
  EXPECT_EQ(ICON2STR(nullptr, "name"), "");
}

}  // namespace
