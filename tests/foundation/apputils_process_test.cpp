/*
 * Tests waiting, busy counting, click filtering, program starts, folder lookup, the hardware
 * signature and the version text. Most outside influences are replaced: a fake clock moves when
 * the message hook runs, a recorder takes the place of the launcher, and environment variables and
 * the machine id file point into temporary folders. These replacements are process-wide, so guard
 * objects, TearDown or a last call take them out again. Flags that can't be turned back are tested
 * in a child process or in a fixed order of calls.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <regex>
#include <unistd.h>
#include <map>
#include <optional>

#include "foundation/appmacutils.h"
#include "foundation/appmacutils2.h"
#include "foundation/apputils.h"
#include "platform/system/system_folders.h"
#include "platform/system/system_launch.h"
#include "tests/support/temp_dir.h"

namespace {

// A fake clock that the fake message pump moves on.
struct FakeClock {
  // Static, so the tick source can read it without a capture. The constructor does not reset it: a
  // test has to measure from its own start value or assign one.
  static inline int64_t now = 100000;
  FakeClock() {
    SETTICKCOUNTSOURCE([] { return now; });
  }
  // Also removes the message hook, which the tests install themselves and which may refer to
  // locals of the test that is ending.
  ~FakeClock() {
    SETTICKCOUNTSOURCE(nullptr);
    SETPROCESSMESSAGESHOOK(nullptr);
  }
};

TEST(Process, DelayRunsTheFullTime) {
  FakeClock clock;
  int pumped = 0;
  // Only this hook moves the clock, so DELAY has to pump in order to finish: 1000 ms at 10 ms a
  // call makes 100 calls.
  SETPROCESSMESSAGESHOOK([&] {
    ++pumped;
    FakeClock::now += 10;
  });
  const int64_t start = FakeClock::now;
  EXPECT_TRUE(DELAY(1000));
  EXPECT_EQ(FakeClock::now - start, 1000);
  EXPECT_EQ(pumped, 100);
  EXPECT_TRUE(DELAY(0));
}

TEST(Process, NestedDelayEndsTheOuterWait) {
  FakeClock clock;
  bool nested = false;
  SETPROCESSMESSAGESHOOK([&] {
    FakeClock::now += 10;
    if (!nested) {
      // Set before the inner DELAY, because that one pumps through this same hook and would
      // otherwise start further waits. The inner wait runs its 50 ms in full; the outer one then
      // gives up early.
      nested = true;
      EXPECT_TRUE(DELAY(50));
    }
  });
  const int64_t start = FakeClock::now;
  EXPECT_FALSE(DELAY(1000));
  EXPECT_LT(FakeClock::now - start, 1000);
}

TEST(Process, ClosingEndsTheWait) {
  // The closing flag is set once for the process: this runs in a child.
  EXPECT_EXIT(
      {
        FakeClock clock;
        SETPROCESSMESSAGESHOOK([] {
          FakeClock::now += 10;
          // The clock starts at 100000, so the 30th call reaches 100300 and sets the flag, and the
          // wait must stop right there. The child reports through its exit code, as the parent
          // can't see expectations that fail in it.
          if (FakeClock::now % 1000 == 300) APPCLOSING(true);
        });
        FakeClock::now = 100000;
        const bool result = DELAY(1000);
        const bool closing = APPCLOSING(false);
        _exit(!result && closing && FakeClock::now == 100300 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// BUSY adds to a count, but 0 resets it: after 3, a 0 ends the busy state. Taking 5 from 2 leaves
// it not busy. APPSTARTING(true) ends the starting phase for good, so the first expectation holds
// only while nothing earlier in the process has made that call.
TEST(Process, FlagsAndBusy) {
  EXPECT_TRUE(APPSTARTING(false));
  BUSY(2, "a");
  EXPECT_TRUE(ISBUSY());
  BUSY(-5, "b");
  EXPECT_FALSE(ISBUSY());
  BUSY(3, "");
  BUSY(0, "reset");
  EXPECT_FALSE(ISBUSY());
  BUSY(1, "");
  EXPECT_TRUE(ISBUSY());
  BUSY(-1, "");
  EXPECT_FALSE(APPSTARTING(true));
  EXPECT_FALSE(APPSTARTING(false));
}

// With 0 the window is about 1000 ms, counted from the last accepted click: the click ignored at
// 999 ms does not restart it, so the one at 1001 ms passes. Only the latest name is remembered,
// which is why "k" passes straight after "other" though its own last click is 10 ms old. With a
// window of 200, "k" is ignored after 150 ms and accepted after 250.
TEST(Process, QuickClicks) {
  FakeClock clock;
  FakeClock::now = 500000;
  EXPECT_FALSE(IGNOREQUICKCLICKS("k", 0));
  FakeClock::now += 999;
  EXPECT_TRUE(IGNOREQUICKCLICKS("k", 0));
  FakeClock::now += 2;  // 1001 ms after the accepted click
  EXPECT_FALSE(IGNOREQUICKCLICKS("k", 0));
  FakeClock::now += 10;
  EXPECT_FALSE(IGNOREQUICKCLICKS("other", 0));
  EXPECT_FALSE(IGNOREQUICKCLICKS("k", 0));
  FakeClock::now += 150;
  EXPECT_TRUE(IGNOREQUICKCLICKS("k", 200));
  FakeClock::now += 100;
  EXPECT_FALSE(IGNOREQUICKCLICKS("k", 200));
  EXPECT_FALSE(IGNOREQUICKCLICKS("k", -1));  // resets the time
  EXPECT_FALSE(IGNOREQUICKCLICKS("k", 0));
}

// Records what would be started instead of starting it.
struct Recorder {
  std::vector<std::vector<std::string>> calls;
  Recorder() {
    platform::SetLauncher([this](const std::vector<std::string>& a) {
      calls.push_back(a);
      return true;
    });
  }
  // The launcher holds a pointer to this object, so it has to be taken out before the object goes.
  ~Recorder() { platform::SetLauncher(nullptr); }
};

TEST(Process, OpenUrl) {
  FakeClock clock;
  Recorder rec;
  FakeClock::now = 900000;
  OPENURL("https://example.org/a?b=1");
  // The same address again within the click window is dropped; a different one passes without any
  // wait.
  FakeClock::now += 500;
  OPENURL("https://example.org/a?b=1");
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", "https://example.org/a?b=1"}));
  OPENURL("http://example.org/other");
  OPENURL("mailto:someone@example.org");
  EXPECT_EQ(rec.calls.size(), 3u);
  for (const char* refused :
       {"file:///x/a.desktop", "-x", "javascript:alert(1)", "", "/usr/bin/xterm"}) {
    // Moves past the click window, so that a missing call can only mean the address itself was
    // refused.
    FakeClock::now += 5000;
    OPENURL(refused);
  }
  EXPECT_EQ(rec.calls.size(), 3u);
}

// Mail links go to the mail opener with their address and only a subject
// and a body; schemes in capitals are the same schemes; overlong links and
// mail links without an address are refused.
TEST(Process, OpenUrlMailLinksAndSchemes) {
  FakeClock clock;
  Recorder rec;
  // The mail scheme comes out in lower case, while web addresses stay as written. Parameter names
  // are matched without regard to case but keep their spelling, and when no parameter is left the
  // "?" goes too.
  struct Case {
    std::string url;
    std::string opened;  // empty: refused
  } cases[] = {
      {"HTTPS://example.org/A", "HTTPS://example.org/A"},
      {"Http://example.org/b", "Http://example.org/b"},
      {"mailto:help@example.org", "mailto:help@example.org"},
      {"MAILTO:help@example.org?subject=Hi&body=Text",
       "mailto:help@example.org?subject=Hi&body=Text"},
      {"mailto:help@example.org?attach=/home/u/.ssh/id_rsa&Subject=Hi",
       "mailto:help@example.org?Subject=Hi"},
      {"mailto:help@example.org?cc=other@example.org&ATTACH=x", "mailto:help@example.org"},
      {"mailto:?subject=Hi", ""},
      {"mailto:", ""},
      {"https://example.org/" + std::string(200000, 'a'), ""},
      {"mailto:" + std::string(3000, 'a') + "@example.org", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 60));
    FakeClock::now += 5000;
    rec.calls.clear();
    OPENURL(c.url);
    if (c.opened.empty()) {
      EXPECT_TRUE(rec.calls.empty());
    } else {
      ASSERT_EQ(rec.calls.size(), 1u);
      EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", c.opened}));
    }
  }
}

// The third argument creates a missing folder, the fourth falls back to the nearest parent that
// exists: of a/b/c only a is there, so a is opened.
TEST(Process, OpenFileAndExploreFolder) {
  cvntest::TempDir tmp;
  Recorder rec;
  const std::string a = tmp.Sub("a");
  EXPLOREFOLDER_W(tmp.Path() + "a/b/c", "", false, true);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", DIRNOSLASH(a)}));
  EXPLOREFOLDER_W(tmp.Path() + "a/b/c", "", false, false);  // missing: nothing
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPLOREFOLDER_W(tmp.Path() + "made/here/", "", true, false);
  EXPECT_TRUE(DIREXISTS_W(tmp.Path() + "made/here"));
  EXPECT_EQ(rec.calls.size(), 2u);
  const std::string file = tmp.Write("a/doc.txt", "x");
  EXPLOREFOLDER_W("", file, false, false);  // the file's folder, nothing selected
  EXPECT_EQ(rec.calls.back(), (std::vector<std::string>{"xdg-open", DIRNOSLASH(a)}));
  OPENFILE_W(file);
  EXPECT_EQ(rec.calls.back(), (std::vector<std::string>{"xdg-open", file}));
  // A relative name is made absolute, so no argument begins with "-".
  OPENFILE_W("-rf");
  ASSERT_EQ(rec.calls.back().size(), 2u);
  EXPECT_EQ(rec.calls.back()[1].front(), '/');
}

TEST(Process, SpawnRealProgram) {
  cvntest::TempDir tmp;
  const std::string marker = tmp.Path() + "touched";
  EXPECT_TRUE(platform::SpawnDetached({"touch", marker}));
  // The program runs on its own after SpawnDetached returns, so its file is polled for, 200 times
  // 10 ms or about 2 seconds at most.
  for (int i = 0; i < 200 && !FILEEXISTS_W(marker); ++i) usleep(10000);
  EXPECT_TRUE(FILEEXISTS_W(marker));
  EXPECT_FALSE(platform::SpawnDetached({"no-such-program-cvn3"}));
  EXPECT_FALSE(platform::SpawnDetached({}));
}

// The environment of one test, restored afterwards.
class EnvTest : public ::testing::Test {
protected:
  void Set(const char* name, const std::string& value) {
    // Only the first change saves the old value; a second Set in the same test would otherwise
    // save the test's own value. An empty optional means the variable was not set, which TearDown
    // restores by unsetting it.
    if (!saved_.count(name)) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    // Goes through Set so that the old value is saved before the variable is removed.
    Set(name, "");
    unsetenv(name);
  }
  void TearDown() override {
    for (auto& [k, v] : saved_) {
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
    }
    SETEXEFILE("");
  }
  cvntest::TempDir tmp;

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvTest, FolderTable) {
  // For a program in a bin folder the bundle is the parent of bin, otherwise it is the program's
  // own folder; the share folders hang below it.
  struct Case {
    const char* exe;
    const char* exeDir;
    const char* bundle;
    const char* contents;
    const char* resources;
  };
  const Case cases[] = {
      {"/usr/bin/cvn3", "/usr/bin/", "/usr/", "/usr/share/", "/usr/share/corvalen3/"},
      {"/x/portable/bin/cvn3", "/x/portable/bin/", "/x/portable/", "/x/portable/share/",
       "/x/portable/share/corvalen3/"},
      {"/opt/cvn/cvn3", "/opt/cvn/", "/opt/cvn/", "/opt/cvn/share/", "/opt/cvn/share/corvalen3/"},
  };
  for (const Case& c : cases) {
    SETEXEFILE(c.exe);
    EXPECT_EQ(EXEFILE(), c.exe);
    for (const std::string& v : {EXEDIR(), APPDIR(), MACBUNDLEDIR()}) EXPECT_EQ(v, c.exeDir);
    for (const std::string& v : {DIRMACAPPBUNDLE(), MACLAZAPPBUNDLE(true)}) EXPECT_EQ(v, c.bundle);
    // The flags of these two run opposite ways: true drops the trailing slash in APPBUNDLE but
    // keeps it in MACLAZAPPBUNDLE.
    EXPECT_EQ(APPBUNDLE(true), DIRNOSLASH(c.bundle));
    EXPECT_EQ(MACLAZAPPBUNDLE(false), DIRNOSLASH(c.bundle));
    for (const std::string& v : {MACAPPCONTENTS(), MACLAZAPPCONTENTS()}) EXPECT_EQ(v, c.contents);
    for (const std::string& v :
         {MACAPPRESOURCES(), MACLAZAPPRESOURCES(), DIRMACAPPBUNDLERESOURCES()})
      EXPECT_EQ(v, c.resources);
  }
  SETEXEFILE("");
  EXPECT_EQ(EXTRACTFILENAME_W(EXEFILE()), "foundation_tests");
}

TEST_F(EnvTest, UserFolders) {
  const std::string home = tmp.Sub("home");
  Set("HOME", DIRNOSLASH(home));
  Unset("XDG_DATA_HOME");
  // Keeps the lookup of user-dirs.dirs inside the temporary home, away from the settings of
  // whoever runs the test.
  Set("XDG_CONFIG_HOME", home + ".config");
  EXPECT_EQ(DIRMACUSER(), home);
  EXPECT_EQ(DIRMACUSERAPPLICATIONSUPPORT(), home + ".local/share/");
  EXPECT_TRUE(DIREXISTS_W(home + ".local/share"));
  EXPECT_EQ(DIRAPPDATA("Corvalen 3", false), home + ".local/share/Corvalen 3/");
  EXPECT_FALSE(DIREXISTS_W(home + ".local/share/Corvalen 3"));
  EXPECT_EQ(DIRAPPDATA("Corvalen 3", true), home + ".local/share/Corvalen 3/");
  EXPECT_TRUE(DIREXISTS_W(home + ".local/share/Corvalen 3"));
  // The XDG rules call for absolute paths, so a relative one is ignored and the default under HOME
  // stays in force.
  Set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(DIRMACUSERAPPLICATIONSUPPORT(), home + ".local/share/");
  Set("XDG_DATA_HOME", tmp.Path() + "data");
  EXPECT_EQ(DIRMACFOLDER("asup", true, false), tmp.Path() + "data/");

  EXPECT_EQ(DIRMACUSERDOCUMENTS(), home + "Documents/");
  // The file is rewritten between calls and each call has to see the new text, so its content
  // can't be cached. "$HOME" is expanded, an absolute path is taken as it is, and a bare "$HOME/"
  // falls back to Documents.
  tmp.Write("home/.config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DIRMACUSERDOCUMENTS(), home + "Dokumente/");
  tmp.Write("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(DIRMACFOLDER("docs", true, false), "/srv/docs/");
  tmp.Write("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");  // disabled
  EXPECT_EQ(DIRMACUSERDOCUMENTS(), home + "Documents/");
  EXPECT_EQ(DIRMACFOLDER("pref", true, true), "");

  Set("USER", "cvn3-nobody-here");
  EXPECT_TRUE(GETVOLUMES().empty());
}

std::string expectedSignature(const unsigned char machine[16]) {
  static constexpr unsigned char app[16] = {0x6b, 0x3e, 0x91, 0x0c, 0x52, 0xd4, 0x4f, 0xa7,
                                            0x8e, 0x19, 0xc3, 0x77, 0x20, 0xb5, 0x6a, 0xe8};
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The machine id is the key and the app bytes are the message; swapping them gives another
  // signature. Only the first 16 of the 32 result bytes are used.
  HMAC(EVP_sha256(), machine, 16, app, 16, mac, &len);
  // Sets the version and variant bits of a random UUID, as the regular expression in the test
  // below expects: 0xA7 becomes 0x47 in byte 6, and 0xE1 becomes 0xA1 in byte 8.
  mac[6] = (mac[6] & 0x0F) | 0x40;
  mac[8] = (mac[8] & 0x3F) | 0x80;
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += INTTOHEX(mac[i], 2);
  }
  return hex;
}

TEST(Identity, HardwareSignature) {
  cvntest::TempDir tmp;
  const std::string id = "00112233445566778899aabbccddeeff";
  platform::SetMachineIdFileForTests(tmp.Write("machine-id", id + "\n"));
  const unsigned char machine[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  const std::string sig = HARDWARESIGNATURE();
  EXPECT_EQ(sig, expectedSignature(machine));
  EXPECT_EQ(sig, HARDWARESIGNATURE());
  EXPECT_TRUE(std::regex_match(
      sig, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  // The signature is in capitals and the id is not, so without lowering it this search could never
  // find a leaked id.
  EXPECT_EQ(LOWERCASEA(sig).find(id.substr(0, 8)), std::string::npos);

  platform::SetMachineIdFileForTests(tmp.Write("bad-id", "not an id\n"));
  EXPECT_EQ(HARDWARESIGNATURE(), "");
  platform::SetMachineIdFileForTests(tmp.Path() + "missing");
  EXPECT_EQ(HARDWARESIGNATURE(), "");
  platform::SetMachineIdFileForTests("");
}

TEST(Version, Text) {
  cvntest::TempDir tmp;
  EXPECT_EQ(GETVERSIONSTR(""), "3.1.5.53");
  EXPECT_EQ(GETVERSIONSTR(std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3"), "3.1.5.53");
  EXPECT_EQ(GETVERSIONSTR(tmp.Path() + "missing"), "");
  EXPECT_EQ(GETVERSIONSTR(tmp.Write("none", "no marker here")), "");
  // The explicit lengths keep the zero bytes, at which a plain literal would end. The search has
  // to go on past a marker with no value and one with only "1.2" to reach the four-part number.
  const std::string bytes = std::string("xxCVN-FileVersion=\0CVN-FileVersion=1.2\0", 39) +
                            std::string("CVN-FileVersion=4.30.2.1\0tail", 29);
  EXPECT_EQ(GETVERSIONSTR(tmp.Write("two", bytes)), "4.30.2.1");
}

}  // namespace
