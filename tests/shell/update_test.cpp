// The self-update: the record, the signed download, the clean-up and the
// hand-over to the user, with a generated key pair, a fake clock, scripted
// dialogs and a recording launcher.
#include <openssl/evp.h>
#include <unistd.h>

#include <map>
#include <tuple>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_launch.h"
#include "platform/system/system_signature.h"
#include "shell/cvn_services.h"
#include "shell/cvn_update.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/admin_fixture.h"
#include "tests/shell/update_keys.h"

namespace shelltest {
namespace {

// Ends in a slash because a record's value is appended to it as it stands, both in the expected
// Url and in the keys of served.
const char ADDRESS[] = "https://api.corvalen.example/api/blob_get/";

// Fixture that replaces the outside world of the update: Record sets what is announced, Serve what
// can be downloaded, Fetch runs the download and Ask reads the outcome. Launches and dialogs end
// up in launched and dialogs.
class UpdateTest : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    installer = tmp.Sub("data/installer");
    DIRINSTALLER = installer;
    running = "3.0.10";
    // Reads running at the time of the call, so a test changes the program's version just by
    // assigning the member.
    SETRUNNINGVERSIONSOURCE([this] { return running; });
    SETUPDATEPUBLICKEY(key.PublicHex());
    // Starts nothing: the arguments are joined by single spaces into one line for comparison, and
    // success is reported.
    platform::SetLauncher([this](const std::vector<std::string>& args) {
      std::string line;
      for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
      launched.push_back(line);
      return true;
    });
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      dialogs.push_back(d.Text());
      // Answers are used up from the front; once none is left a dialog counts as cancelled, so an
      // unexpected one agrees to nothing.
      const int32_t answer = answers.empty() ? mrCancel : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return answer;
    });
    Create();
    CVNSERVICES.ApiDownloadAddress = [] { return std::string(ADDRESS); };
  }
  // The hooks capture this, so they have to be taken out before the fixture is destroyed;
  // otherwise a later test could call into a dead object.
  void TearDown() override {
    SETRUNNINGVERSIONSOURCE(nullptr);
    SETUPDATEPUBLICKEY("pinned");
    SETNOWSOURCE(nullptr);
    platform::SetLauncher(nullptr);
    platform::SetDialogAnswerer(nullptr);
    AdminTest::TearDown();
  }

  // Announces a version as if it had just arrived: the stamp is the current NOW(). An empty size
  // removes the attribute, so the size of an earlier call can't linger on the node.
  void Record(const std::string& value, const std::string& size = "") {
    TXMLNode* node = admin->OFFICIALVERSIONNODE();
    node->SETVALUE(value);
    node->SETDATETIMESTAMP(NOW());
    if (size.empty())
      node->DELETEATTRIBUTE("size");
    else
      node->SETATTRIBUTE("size", size);
  }
  struct Info {
    std::string Version, Url, LocalFile;
    bool Newer = false;
  };
  Info Ask() {
    Info i;
    admin->NEWVERSIONINFO(i.Version, i.Url, i.LocalFile, i.Newer);
    return i;
  }
  // The same size gives the same bytes on each call, so a package can be rebuilt instead of kept.
  // Byte 1, for instance, is 7919 >> 3 = 989, cut to 221.
  static std::string Package(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
  }
  // The signed text is four lines, each ended by a line feed: a fixed tag, the version, the file
  // name and the SHA-256 of the bytes. Version and name are parameters of their own so that a test
  // can sign something other than what it serves.
  std::string SignatureOf(const std::string& version, const std::string& name,
                          const std::string& bytes, const KeyPair& by) {
    const std::string file = tmp.Write("source/hash", bytes);
    return by.Sign("cvn3-update\n" + version + "\n" + name + "\n" +
                   platform::Sha256HexOfFile(file) + "\n");
  }
  // Serves the address + value from served; false for anything else.
  bool Download(const std::string& url, const std::string& file) {
    // An address that was not served fails like a failed download. A served one is written
    // elsewhere first and then moved to the requested path.
    auto it = served.find(url);
    if (it == served.end()) return false;
    tmp.Write("source/out", it->second);
    return RENAMEFILE_W(tmp.Path() + "source/out", file);
  }
  bool Fetch() {
    return FETCHNEWVERSION(
        [this](const std::string& url, const std::string& file) { return Download(url, file); });
  }
  // Serves a signed package of that version and name for the record.
  void Serve(const std::string& value, const std::string& bytes, const std::string& signature) {
    served[std::string(ADDRESS) + value] = bytes;
    // An empty signature leaves the ".sig" address out of served, so asking for it fails rather
    // than giving an empty file.
    if (!signature.empty()) served[std::string(ADDRESS) + value + ".sig"] = signature;
  }
  std::vector<std::string> InstallerFiles() {
    std::vector<std::string> names;
    for (const auto& e : platform::ListFolder(installer)) names.push_back(e.Name);
    return names;
  }
  // A signed package of 3.0.16 in place.
  void Downloaded(size_t size = CVNUPDATEMINSIZE) {
    const std::string value = "3.0.15,x_3.0.16.deb";
    Record(value);
    const std::string bytes = Package(size);
    Serve(value, bytes, SignatureOf("3.0.16", "x_3.0.16.deb", bytes, key));
    ASSERT_TRUE(Fetch());
  }

  KeyPair key;
  std::string installer, running;
  std::map<std::string, std::string> served;
  std::vector<std::string> launched, dialogs;
  std::vector<int32_t> answers;
};

// The fields compare as numbers: 3.0.10 is above 3.0.9, although "1" sorts before "9" as text.
// Missing fields count as zero, so 3.0.10 equals 3.0.10.0. Empty fields, a fifth field, other
// characters and a ten-digit number are refused.
TEST_F(UpdateTest, VersionsCompareNumerically) {
  std::vector<int64_t> a, b;
  ASSERT_TRUE(PARSEVERSION("3.0.10", a));
  ASSERT_TRUE(PARSEVERSION("3.0.9", b));
  EXPECT_EQ(COMPAREVERSIONS(a, b), 1);
  ASSERT_TRUE(PARSEVERSION("3", b));
  EXPECT_EQ(COMPAREVERSIONS(a, b), 1);
  ASSERT_TRUE(PARSEVERSION("3.0.10.0", b));
  EXPECT_EQ(COMPAREVERSIONS(a, b), 0);
  for (const char* bad : {"", "3.", ".3", "3..1", "1.2.3.4.5", "3_1", "3.a", "1234567890"})
    EXPECT_FALSE(PARSEVERSION(bad, a)) << bad;
}

TEST_F(UpdateTest, OnlyAGreaterVersionIsKnown) {
  // The version offered is the one in the file name, 3.0.16, not the 3.0.15 before the comma.
  // Newer stays false because no package has been downloaded yet.
  Record("3.0.15,x_3.0.16.dmg");
  Info i = Ask();
  EXPECT_EQ(i.Version, "3.0.16");
  EXPECT_EQ(i.Url, std::string(ADDRESS) + "3.0.15,x_3.0.16.dmg");
  EXPECT_EQ(i.LocalFile, installer + "x_3.0.16.dmg");
  EXPECT_FALSE(i.Newer);

  running = "3.0.16";
  i = Ask();
  // Joining the three strings checks in one go that each is empty.
  EXPECT_EQ(i.Version + i.Url + i.LocalFile, "");
  // Both records are below 3.0.10 by number but above it as text, so a text comparison would offer
  // them.
  Record("3.0.9");
  running = "3.0.10";
  EXPECT_EQ(Ask().Version, "");
  Record("3.0.8,x_3.0.9.deb");
  EXPECT_EQ(Ask().Version, "");
}

// The version is the field between the first and the last underscore, with the revision after the
// hyphen cut off: 3.1.6-2 gives 3.1.6. A name with a single underscore takes what follows it up to
// the extension.
TEST_F(UpdateTest, ADebianPackageNameGivesItsVersionField) {
  running = "3.1.5.53";
  const struct {
    const char* name;
    const char* version;
  } cases[] = {
      {"corvalen3_3.1.5.60_amd64.deb", "3.1.5.60"},
      {"corvalen3_3.1.6-2_amd64.deb", "3.1.6"},
      {"corvalen3_3.1.5.53_amd64.deb", ""},  // the running version
      {"corvalen3_3.1.5.40_amd64.deb", ""},  // older
      {"corvalen3_3.1_6_amd64.deb", ""},     // no Debian name: no version either
      {"corvalen3_3.1.x_amd64.deb", ""},
      {"corvalen3_3.1.6_1.deb", ""},        // no architecture
      {"x_3.2.deb", "3.2"},
  };
  for (const auto& c : cases) {
    Record(std::string("3.1.5.53,") + c.name);
    const Info i = Ask();
    EXPECT_EQ(i.Version, c.version) << c.name;
    // Without a version there must be no local path either, so the expected path is empty for
    // those rows.
    EXPECT_EQ(i.LocalFile, *c.version ? installer + c.name : "") << c.name;
  }
}

// Each value breaks the form of a record in its own way: a path in the name, a leading dot or
// hyphen, a space, no usable version, an empty first part or a query. The 3.1 in them is above the
// running 3.0.10, so age does not explain the refusal. The log has to quote the refused value.
TEST_F(UpdateTest, ForgedRecordsGiveNothingAndAreLogged) {
  for (const std::string value :
       {"3.1,../../x_3.1.deb", "3.1,a/b_3.1.deb", "3.1,x\\y_3.1.deb", "3.1,.x_3.1.deb",
        "3.1,-x_3.1.deb", "a b,x_3.1.deb", "3.1,x_3_1.deb", "3.1,x_31", "3.1,nodigits.deb",
        ",x_3.1.deb", "3.1,x_3.1.deb?y=1"}) {
    Record(value);
    const Info i = Ask();
    EXPECT_EQ(i.Version + i.Url + i.LocalFile, "") << value;
    EXPECT_NE(log->Text().find(value), std::string::npos) << value;
  }
}

TEST_F(UpdateTest, AnUnsafeAddressOrALinkOutOfTheFolderGivesNothing) {
  Record("3.1,x_3.1.deb");
  // The record itself is good; only the plain http address stands in the way.
  CVNSERVICES.ApiDownloadAddress = [] { return std::string("http://api.corvalen.example/"); };
  EXPECT_EQ(Ask().Url, "");
  // The good address comes back first, so that the link alone can cause the next refusal. Its name
  // lies in the installer folder, its target outside.
  CVNSERVICES.ApiDownloadAddress = [] { return std::string(ADDRESS); };
  tmp.Write("elsewhere/y", "x");
  ASSERT_EQ(symlink((tmp.Path() + "elsewhere/y").c_str(), (installer + "x_3.1.deb").c_str()), 0);
  EXPECT_EQ(Ask().LocalFile, "");
  EXPECT_EQ(Ask().Url, "");
}

// An empty key switches the offer off even for a well-formed, greater version, and the log says
// why.
TEST_F(UpdateTest, WithoutAKeyNothingIsOffered) {
  SETUPDATEPUBLICKEY("");
  Record("3.1,x_3.1.deb");
  EXPECT_EQ(Ask().Url, "");
  EXPECT_NE(log->Text().find("no update key"), std::string::npos);
}

TEST_F(UpdateTest, ASignedPackageIsKeptAndOffered) {
  Downloaded();
  const Info i = Ask();
  // With the package in place Newer turns true and Url is empty, since nothing is left to fetch.
  // The signature stays beside the package, and a purge keeps both.
  EXPECT_TRUE(i.Newer);
  EXPECT_EQ(i.Url, "");
  EXPECT_EQ(InstallerFiles(), (std::vector<std::string>{"x_3.0.16.deb", "x_3.0.16.deb.sig"}));
  admin->PURGEINSTALLERS();
  EXPECT_EQ(InstallerFiles().size(), 2u);
}

TEST_F(UpdateTest, ABadDownloadLeavesNothing) {
  const KeyPair other;
  const std::string good = Package(CVNUPDATEMINSIZE);
  std::string flipped = good;
  // Changes a single bit; the index has to stay below CVNUPDATEMINSIZE.
  flipped[500000] ^= 1;
  struct Case {
    const char* what;
    std::string value, bytes, signature;
  };
  // Each row spoils one thing and keeps the rest valid. The too-small package, for example,
  // carries a correct signature over its own bytes, so only its size can get it refused. In
  // "another version" the record names 3.0.17 while the signature covers 3.0.16.
  const std::vector<Case> cases = {
      {"flipped byte", "3.0.15,x_3.0.16.deb", flipped,
       SignatureOf("3.0.16", "x_3.0.16.deb", good, key)},
      {"another key", "3.0.15,x_3.0.16.deb", good,
       SignatureOf("3.0.16", "x_3.0.16.deb", good, other)},
      {"another version", "3.0.15,x_3.0.17.deb", good,
       SignatureOf("3.0.16", "x_3.0.16.deb", good, key)},
      {"no signature", "3.0.15,x_3.0.16.deb", good, ""},
      {"too small", "3.0.15,x_3.0.16.deb", Package(CVNUPDATEMINSIZE - 1),
       SignatureOf("3.0.16", "x_3.0.16.deb", Package(CVNUPDATEMINSIZE - 1), key)},
  };
  for (const Case& c : cases) {
    // Otherwise the signature of an earlier row would still be served in the "no signature" row.
    served.clear();
    Record(c.value);
    Serve(c.value, c.bytes, c.signature);
    EXPECT_FALSE(Fetch()) << c.what;
    EXPECT_FALSE(Ask().Newer) << c.what;
    EXPECT_EQ(InstallerFiles(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(UpdateTest, ASizeMismatchIsRefusedAndPurged) {
  const std::string value = "3.0.15,x_3.0.16.deb";
  const std::string bytes = Package(CVNUPDATEMINSIZE);
  // The signature is good but the announced size is one byte more than the package has.
  Record(value, std::to_string(CVNUPDATEMINSIZE + 1));
  Serve(value, bytes, SignatureOf("3.0.16", "x_3.0.16.deb", bytes, key));
  EXPECT_FALSE(Fetch());
  EXPECT_EQ(InstallerFiles(), std::vector<std::string>{});

  // Records the value again without a size, so this download succeeds. The wrong size is set only
  // afterwards, which leaves the purge to find the mismatch.
  Downloaded();
  admin->OFFICIALVERSIONNODE()->SETATTRIBUTE("size", "5");
  admin->PURGEINSTALLERS();
  EXPECT_EQ(InstallerFiles(), std::vector<std::string>{});
}

TEST_F(UpdateTest, PurgeDeletesOldRecordsSameVersionsAndStrayFiles) {
  Downloaded();
  // A file that belongs to no record goes, while the package and its signature stay.
  tmp.Write("data/installer/stray.part", "x");
  admin->PURGEINSTALLERS();
  EXPECT_EQ(InstallerFiles().size(), 2u);

  // The time is read before the source is replaced, so the clock then stands still eight days on.
  // A TDateTime counts in days.
  const TDateTime now = NOW();
  SETNOWSOURCE([now] { return now + 8; });
  admin->PURGEINSTALLERS();
  EXPECT_EQ(InstallerFiles(), std::vector<std::string>{});

  // The real clock has to be back before the next record, so that its stamp is fresh and age can't
  // be what deletes the package.
  SETNOWSOURCE(nullptr);
  Downloaded();
  // The package now has the version that is running, so there is nothing left to install from it.
  running = "3.0.16";
  admin->PURGEINSTALLERS();
  EXPECT_EQ(InstallerFiles(), std::vector<std::string>{});
}

TEST_F(UpdateTest, TheRecordIsTakenFromTheReply) {
  auto reply = TXMLNode::CREATE("q7api");
  // The path does not exist in the new tree; passing true has FINDNODE create it.
  TXMLNode* offer = reply->FINDNODE("version_xml > linux", true);
  offer->SETVALUE("3.0.15,x_3.0.16.deb");
  offer->SETATTRIBUTE("size", "1234567");
  admin->UPDATEVERSIONXML(reply.get());
  EXPECT_EQ(admin->GETOFFICIALVERSION(), "3.0.15,x_3.0.16.deb");
  EXPECT_EQ(admin->OFFICIALVERSIONNODE()->GETATTRIBUTE("size"), "1234567");
  // The record has to be in the file on disk already, not just in memory.
  EXPECT_NE(ReadData("config.xml").find("official_version_linux"), std::string::npos);
}

TEST_F(UpdateTest, ARecordAnnouncedAgainWithOtherAttributesIsTaken) {
  // Builds a new reply for each call, so an empty size means that the attribute is absent.
  auto offer = [this](const std::string& value, const std::string& size) {
    auto reply = TXMLNode::CREATE("q7api");
    TXMLNode* entry = reply->FINDNODE("version_xml > linux", true);
    entry->SETVALUE(value);
    if (!size.empty()) entry->SETATTRIBUTE("size", size);
    admin->UPDATEVERSIONXML(reply.get());
  };
  const TDateTime start = NOW();
  // A clock that stands still makes the stamps exact; the first offer is made at start and all
  // later ones a day after it.
  SETNOWSOURCE([start] { return start; });
  offer("3.0.15,x_3.0.16.deb", "1000");
  SETNOWSOURCE([start] { return start + 1; });
  // value, size offered; size and day of the stamp afterwards (0: the first).
  for (auto [value, size, kept, day] :
       std::vector<std::tuple<std::string, std::string, std::string, int>>{
           {"3.0.15,x_3.0.16.deb", "1000", "1000", 0},
           {"3.0.15,x_3.0.16.deb", "1234567", "1234567", 0},
           {"3.0.15,x_3.0.16.deb", "", "", 0},
           {"3.0.15,x_3.0.17.deb", "2000", "2000", 1}}) {
    // The rows build on each other, so their order matters. A repeated value takes over the new
    // size, or loses it, but keeps the stamp of day 0. Only the changed value in the last row
    // moves the stamp to day 1, so repeating an announcement does not make a record younger.
    offer(value, size);
    TXMLNode* record = admin->OFFICIALVERSIONNODE();
    EXPECT_EQ(record->Value, value);
    EXPECT_EQ(record->GETATTRIBUTE("size"), kept) << size;
    EXPECT_EQ(record->GETTIMESTAMP(), YYYYMMDDHHMMSS("", start + day)) << size;
    // Without a size there is no attribute to look for, so the name of the record has to do.
    EXPECT_NE(ReadData("config.xml").find(kept.empty() ? "official_version_linux"
                                                       : "size=\"" + kept + "\""),
              std::string::npos);
  }
  SETNOWSOURCE(nullptr);
}

TEST_F(UpdateTest, InstallingShowsTheFolderAfterTheUserAgrees) {
  Downloaded();
  // Declining comes first: one dialog is shown, nothing is launched, and the package stays for the
  // second attempt.
  answers = {mrCancel};
  EXPECT_FALSE(admin->INSTALLNEWVERSION());
  EXPECT_EQ(dialogs, std::vector<std::string>{"Ready to install the latest version: CVN 3.0.16"});
  EXPECT_EQ(launched, std::vector<std::string>{});

  answers = {mrOk};
  EXPECT_TRUE(admin->INSTALLNEWVERSION());
  // Lets queued work run before the launches and posted messages are counted.
  Pump();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "xdg-open " + DIRNOSLASH(installer));
  ASSERT_EQ(form->Posted.size(), 1u);
  EXPECT_EQ(form->Posted[0].first, 306);
}

TEST_F(UpdateTest, APackageChangedAfterTheOfferIsNotHandedOver) {
  Downloaded();
  // The package changes between the offer and the user's answer.
  platform::SetDialogAnswerer([this](const TMessageDialog& d) {
    dialogs.push_back(d.Text());
    if (dialogs.size() == 1) {
      tmp.Write("data/installer/x_3.0.16.deb", Package(CVNUPDATEMINSIZE + 1));
      return int32_t(mrOk);
    }
    return int32_t(mrYes);
  });
  // True although no installer is handed over: the user agreed in the first dialog. The second one
  // is answered with Yes, so the website is opened and nothing is posted to the form.
  EXPECT_TRUE(admin->INSTALLNEWVERSION());
  Pump();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1],
            "Sorry, something went wrong and I could not start the installer.\rTry again, or "
            "click Yes to open the download page of the website now.");
  EXPECT_EQ(launched, std::vector<std::string>{"xdg-open https://www.corvalen.example/download/"});
  EXPECT_TRUE(form->Posted.empty());
}

}  // namespace
}  // namespace shelltest
