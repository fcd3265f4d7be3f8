// User ids, account details, wiping users and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/apputils_testing.h"
#include "platform/gui/gui_screen.h"
#include "data/apptranslations.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_saving.h"
#include "shell/cvn_userdata.h"
#include "tests/support/file_faults.h"
#include "shell/appadmin.h"
#include "tests/shell/admin_fixture.h"

namespace shelltest {
namespace {

using AdminUsers = AdminTest;

// The speed trainer's administrator by its class name.
class TkxvAdmin : public TCvnAppAdmin {
public:
  using TCvnAppAdmin::TCvnAppAdmin;
};
class TzqktCvnAdmin : public TCvnAppAdmin {
public:
  using TCvnAppAdmin::TCvnAppAdmin;
};

TEST_F(AdminUsers, ModuleDataFilesLieInTheUsersCoursesFolder) {
  Start();
  auto owner = std::make_unique<TComponent>();
  auto* kxv = TAppAdmin::CREATE<TkxvAdmin>(owner.get());
  const std::string courses = admin->DIRUSER() + "courses/";
  EXPECT_EQ(kxv->DATAFILENAME("xml"), courses + "kxvadmin.cfg");
  EXPECT_EQ(kxv->DATAFILENAME("local"), courses + "kxvadmin.cfg");
  EXPECT_EQ(kxv->DATAFILENAME("sync"), courses + "kxvadmin.sync");
  EXPECT_EQ(kxv->fData->FileName, courses + "kxvadmin.cfg");
  kxv->FREE();
  // "CvnAdmin" after the second character cuts the name.
  auto* zqkt = TAppAdmin::CREATE<TzqktCvnAdmin>(owner.get());
  EXPECT_EQ(zqkt->DATAFILENAME("xml"), courses + "zqkt.cfg");
  zqkt->FREE();
}

TEST_F(AdminUsers, OnlyValidIdsLogIn) {
  Start();
  const std::string config = ReadData("config.xml");
  const size_t lines = log->Lines().size();
  for (const std::string& id : std::vector<std::string>{"../x", ".", "..", "a/b", "", std::string(65, 'a'), "none", "a b"}) {
    auto node = TXMLNode::CREATE("user");
    node->FOCN("kn")->SETVALUE(id);
    if (id.empty()) node->Name = "";
    EXPECT_FALSE(admin->LOGIN(node.get())) << id;
  }
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_EQ(ReadData("config.xml"), config);
  EXPECT_EQ(log->Lines().size(), lines + 8);  // one refusal line each
  EXPECT_FALSE(DIREXISTS_W(tmp.Path() + "data/x"));

  auto ok = TXMLNode::CREATE("ok_1.x-2");
  EXPECT_TRUE(admin->LOGIN(ok.get()));
  EXPECT_EQ(admin->USERKN(), "ok_1.x-2");
  EXPECT_TRUE(DIREXISTS_W(data + "users/ok_1.x-2/courses"));
}

TEST_F(AdminUsers, InvalidActiveUserReadsAsAnonymous) {
  Create("<config><users active=\"../../etc\"></users></config>");
  EXPECT_EQ(CVNINIT->GETUSERID(), "unreg");
  admin->START();
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_TRUE(FILEEXISTS_W(data + "users/unreg/user.cfg"));
}

TEST_F(AdminUsers, AccountDetailsGoToTheKeyringOnly) {
  keyring.Entries[{"u7", "email"}] = "old@example.invalid";
  Start("<config><users active=\"unreg\"><u7><icons><x>scrambled</x></icons></u7></users></config>");
  auto reply = TXMLNode::CREATE("q7api");
  for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"kn", "u7"}, {"o", "login"}, {"result", "1"}, {"client_id", "12"},
           {"name", "a7x"}, {"email", ""}})
    reply->FOCN(name)->SETVALUE(value);
  ASSERT_TRUE(admin->LOGIN(reply.get()));
  EXPECT_EQ(admin->USERKN(), "u7");
  EXPECT_EQ(admin->CLIENTID(), "12");
  EXPECT_NE(ReadData("users/u7/user.cfg").find("<client_id>12</client_id>"), std::string::npos);
  EXPECT_EQ((keyring.Entries[{"u7", "name"}]), "a7x");
  EXPECT_EQ((keyring.Entries.count({"u7", "email"})), 0u);
  EXPECT_EQ(admin->USERINFOA("name"), "a7x");
  EXPECT_EQ(CVNINIT->USER()->FINDNODE("icons", false), nullptr);
  EXPECT_GE(log->Find("Account details of an older version moved to the keyring"), 0);
  admin->SAVE();
  for (const char* file : {"config.xml", "users/u7/user.cfg", "users/u7/user.sync"})
    EXPECT_EQ(ReadData(file).find("a7x"), std::string::npos) << file;
  EXPECT_EQ(log->Text().find("a7x"), std::string::npos);
}

// An older version's scrambled copy in "config.xml" moves into the keyring
// at login, except what the keyring already holds; the copy goes once all
// of it is there.
TEST_F(AdminUsers, AnOlderScrambledCopyMovesIntoTheKeyring) {
  keyring.Entries[{"u7", "name"}] = "Newer";
  auto tree = TXMLNode::CREATE("config");
  TXMLNode* users = tree->FOCN("users");
  users->SETATTRIBUTE("active", "u7");
  TXMLNode* icons = users->FOCN("u7")->FOCN("icons");
  icons->ADDNEWNODE(OBF1A("email", 8), OBF1A("old@example.invalid", 24));
  icons->ADDNEWNODE(OBF1A("name", 8), OBF1A("Older", 24));
  Start(tree->GETSOURCE());
  EXPECT_EQ((keyring.Entries[{"u7", "email"}]), "old@example.invalid");
  EXPECT_EQ((keyring.Entries[{"u7", "name"}]), "Newer");
  EXPECT_EQ(admin->USERINFOA("email"), "old@example.invalid");
  EXPECT_EQ(CVNINIT->USER()->FINDNODE("icons", false), nullptr);
  EXPECT_EQ(ReadData("config.xml").find("<icons"), std::string::npos);
}

TEST_F(AdminUsers, AnOlderScrambledCopyStaysWhileTheKeyringIsAway) {
  keyring.Available = false;
  auto tree = TXMLNode::CREATE("config");
  TXMLNode* users = tree->FOCN("users");
  users->SETATTRIBUTE("active", "u7");
  users->FOCN("u7")->FOCN("icons")->ADDNEWNODE(OBF1A("email", 8), OBF1A("old@example.invalid", 24));
  Start(tree->GETSOURCE());
  ASSERT_NE(CVNINIT->USER()->FINDNODE("icons", false), nullptr);
  EXPECT_EQ(ICON2STR(CVNINIT->USER(), "email"), "old@example.invalid");
}

TEST_F(AdminUsers, OnlyTheAccountsOwnDetailsReachTheKeyring) {
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  auto reply = TXMLNode::CREATE("q7api");
  for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"result", "1"}, {"handle", "ann"}, {"name", "Ann"}, {"email", "a@x.example"},
           {"email2", "b@x.example"}, {"paypal", "p@x.example"}, {"password", "pw"},
           {"more", "1"}, {"err", "oops"}, {"sync_update", "file text"}})
    reply->FOCN(name)->SETVALUE(value);
  admin->UPDATEUSERDETAILS(reply.get(), "icons");
  std::vector<std::string> names;
  for (const auto& [key, value] : keyring.Entries)
    if (key.first == "u7") names.push_back(key.second);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"email", "email2", "handle", "name", "password",
                                             "paypal"}));
  EXPECT_EQ(log->Text().find("file text"), std::string::npos);
  EXPECT_EQ(log->Text().find("oops"), std::string::npos);
}

TEST_F(AdminUsers, UnavailableKeyringGivesOneErrorAndEmptyReads) {
  keyring.Available = false;
  Start("<config><users active=\"u7\"><u7><icons><name>x</name></icons></u7></users></config>");
  EXPECT_EQ(admin->USERINFOA("name"), "");
  EXPECT_EQ(admin->USERINFOA("email"), "");
  auto reply = TXMLNode::CREATE("q7api");
  reply->FOCN("name")->SETVALUE("secret");
  admin->UPDATEUSERDETAILS(reply.get(), "icons");
  int errors = 0;
  for (const auto& line : log->Lines()) errors += line.starts_with("ERROR: The keyring");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ReadData("config.xml").find("secret"), std::string::npos);
}

TEST_F(AdminUsers, WipesEraseOnlyTheUsersOwnFolder) {
  Start();
  tmp.Write("data/victim/keep.txt", "keep");
  tmp.Write("outside/target.txt", "target");
  tmp.Write("data/users/u8/user.cfg", "<user></user>");
  ASSERT_EQ(::symlink((tmp.Path() + "outside").c_str(), (data + "users/u8/linked").c_str()), 0);
  ASSERT_EQ(::symlink((tmp.Path() + "outside/target.txt").c_str(),
                      (data + "users/u8/file_link").c_str()), 0);

  TXMLNode* bad = CVNINIT->USERS()->ADDNEWNODE("x");
  bad->Name = "../victim";
  admin->USERWIPE2(bad);
  EXPECT_TRUE(FILEEXISTS_W(data + "victim/keep.txt"));
  EXPECT_EQ(CVNINIT->USERS()->Items(CVNINIT->USERS()->Count() - 1), bad);  // refused: kept

  TXMLNode* u8 = CVNINIT->USERS()->FOCN("u8");
  admin->USERWIPE2(u8);
  EXPECT_FALSE(DIREXISTS_W(data + "users/u8"));
  EXPECT_TRUE(FILEEXISTS_W(tmp.Path() + "outside/target.txt"));
  EXPECT_EQ(CVNINIT->USERS()->FINDNODE("u8", false), nullptr);
  EXPECT_EQ(admin->USERKN(), "unreg");  // nobody was logged out

  // A user folder that is itself a link: only the link goes.
  ASSERT_EQ(::symlink((tmp.Path() + "outside").c_str(), (data + "users/u9").c_str()), 0);
  admin->USERWIPE2(CVNINIT->USERS()->FOCN("u9"));
  EXPECT_TRUE(FILEEXISTS_W(tmp.Path() + "outside/target.txt"));
}

TEST_F(AdminUsers, UserWipeLogsTheAccountUserOutAndTheAnonymousIn) {
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  ASSERT_TRUE(DIREXISTS_W(data + "users/u7"));
  admin->USERWIPE();
  EXPECT_FALSE(DIREXISTS_W(data + "users/u7"));
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_EQ(CVNINIT->USERS()->FINDNODE("u7", false), nullptr);
  admin->USERWIPE();  // nothing for the anonymous user
  EXPECT_TRUE(DIREXISTS_W(data + "users/unreg"));
}

TEST_F(AdminUsers, DamagedConfigIsCopiedAsideAndRewrittenWhole) {
  Create("<config><users>");
  std::vector<std::string> damaged = MAKEFILELIST(data, "", "config.xml.*.damaged", 0, 0);
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(cvntest::ReadBytes(damaged[0]), "<config><users>");
  EXPECT_GE(log->Find("ERROR: Could not read config.xml, copied aside as " +
                      EXTRACTFILENAME_W(damaged[0])), 0);
  admin->SETBASSDEVICE(3);
  auto again = TXmlFile::CREATEFROMFILE<TXmlFile>(data + "config.xml", false);
  EXPECT_FALSE(again->LoadFailed);
  EXPECT_EQ(again->VAL("options > bass_device"), "3");
  EXPECT_EQ(again->VAL("options > audio_out_device_out"), "3");
  EXPECT_EQ(calls.back(), "SetSoundDevice 3");
}

TEST_F(AdminUsers, TheSystemDefaultDeviceOpensAsMinusOne) {
  Create();
  admin->SETBASSDEVICE(0);
  auto again = TXmlFile::CREATEFROMFILE<TXmlFile>(data + "config.xml", false);
  EXPECT_EQ(again->VAL("options > bass_device"), "0");
  EXPECT_EQ(again->VAL("options > audio_out_device_out"), "-1");
  EXPECT_EQ(calls.back(), "SetSoundDevice -1");
}

TEST_F(AdminUsers, DamagedUserFiles) {
  WriteData("users/unreg/user.cfg", "<user><tabs><KXV>");
  WriteData("users/unreg/user.sync", "<user><options><language>deu");
  Start();
  EXPECT_EQ(MAKEFILELIST(data + "users/unreg/", "", "user.cfg.*.damaged", 0, 0).size(), 1u);
  EXPECT_FALSE(admin->FUserLocal->LoadFailed);
  // The broken "user.sync" keeps its bytes beside it and reads as defaults;
  // the next change is written as usual.
  const std::vector<std::string> copies =
      MAKEFILELIST(data + "users/unreg/", "", "user.sync.*.damaged", 0, 0);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(FILETOSTRING(copies[0]), "<user><options><language>deu");
  EXPECT_FALSE(admin->FUserSync->LoadFailed);
  EXPECT_EQ(admin->GETLANG3(), "eng");
  admin->SETLANG3("fra");
  auto again = TXmlFile::CREATEFROMFILE<TXmlFile>(data + "users/unreg/user.sync", false);
  EXPECT_FALSE(again->LoadFailed);
  EXPECT_EQ(again->VAL("options > language"), "fra");
  // One message tells both files.
  std::vector<std::string> told;
  platform::SetDialogAnswerer([&told](const TMessageDialog& d) {
    told.push_back(d.Text());
    return int32_t(mrOk);
  });
  TELLFILENOTES();
  platform::SetDialogAnswerer(nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("user.cfg"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("user.sync"), std::string::npos) << told[0];
}

// Settings files as a crash or a bad disk leaves them, and their hourly
// backups: the newest backup that reads takes the file's place (the
// account user stays logged in), else the defaults; the user is told once.
struct Damage {
  const char* what;
  std::string bytes;
};

std::vector<Damage> Damages() {
  std::string garbage = "<config><";
  for (int i = 0; i < 4000; ++i) garbage += char((i * 37 + 11) % 256);
  std::string deep = "<config>";
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  // Garbage from its first byte on: the read takes its root's name.
  std::string rootless = "<\xF9" "5\xFDK>";
  for (int i = 0; i < 200; ++i) rootless += char((i * 53 + 7) % 256);
  return {{"cut", "<config><users active=\"u7\"><u7><name>A"},
          {"garbage", garbage},
          {"garbage root", rootless},
          {"empty", ""},
          {"too deep", deep}};
}

class DamagedSettings : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    DIRBACKUP = data + "backup/";
    told.clear();
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      told.push_back(d.Text());
      return int32_t(mrOk);
    });
  }
  void TearDown() override {
    AdminTest::TearDown();
    TELLFILENOTES();  // nothing left for the next test
    platform::SetDialogAnswerer(nullptr);
    DIRBACKUP.clear();
  }
  // Only text a whole save writes: no control bytes but tabs and line ends.
  static bool PlainText(const std::string& text) {
    for (unsigned char c : text)
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
  }
  // An empty data folder and the fixture made again, for the next case.
  void StartAfresh() {
    TearDown();
    std::filesystem::remove_all(data);
    SetUp();
  }
  std::vector<std::string> told;
};

TEST_F(DamagedSettings, ConfigIsRestoredFromTheNewestBackupThatReads) {
  for (const bool withBackups : {true, false})
    for (const Damage& d : Damages()) {
      SCOPED_TRACE(std::string(d.what) + (withBackups ? ", with backups" : ", no backups"));
      StartAfresh();
      if (withBackups) {
        WriteData("backup/2026/05/01/09/config.xml",
                  "<config><users active=\"u7\"><u7></u7></users>"
                  "<options><theme>dark</theme></options></config>");
        WriteData("backup/2026/05/01/10/config.xml", "<config><users active=\"u7\"><u");
        WriteData("backup/2025/12/31/23/config.xml", "<config><users active=\"u1\"></users></config>");
      }
      WriteData("config.xml", d.bytes);
      Start();
      EXPECT_EQ(admin->USERKN(), withBackups ? "u7" : "unreg");
      EXPECT_EQ(CVNINIT->GETTHEME(), withBackups ? "dark" : "");
      // The damaged bytes are kept aside; nothing of them is saved.
      const std::vector<std::string> copies = MAKEFILELIST(data, "", "config.xml.*.damaged", 0, 0);
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(cvntest::ReadBytes(copies[0]), d.bytes);
      admin->SETBASSDEVICE(2);
      const std::string saved = ReadData("config.xml");
      EXPECT_TRUE(PlainText(saved)) << saved.substr(0, 200);
      EXPECT_EQ(saved.rfind("<config", 0), 0u) << saved.substr(0, 200);
      auto again = TXmlFile::CREATEFROMFILE<TXmlFile>(data + "config.xml", false);
      EXPECT_FALSE(again->LoadFailed);
      EXPECT_EQ(again->VAL("options > bass_device"), "2");
      // One message, naming the file, what took its place and the copy.
      TELLFILENOTES();
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find("config.xml"), std::string::npos);
      EXPECT_NE(told[0].find(withBackups ? "2026/05/01/09/config.xml" : "defaults"),
                std::string::npos)
          << told[0];
      EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
      TELLFILENOTES();
      EXPECT_EQ(told.size(), 1u);
    }
}

TEST_F(DamagedSettings, UserFileIsRestoredFromTheNewestBackupThatReads) {
  for (const bool withBackups : {true, false})
    for (const Damage& d : Damages()) {
      SCOPED_TRACE(std::string(d.what) + (withBackups ? ", with backups" : ", no backups"));
      StartAfresh();
      if (withBackups) {
        WriteData("backup/2026/05/01/09/u7/user.cfg",
                  "<user><client_id>kept</client_id><tabs></tabs></user>");
        WriteData("backup/2026/05/02/00/u7/user.cfg", "");
      }
      WriteData("users/u7/user.cfg", d.bytes);
      Start("<config><users active=\"u7\"><u7></u7></users></config>");
      EXPECT_EQ(admin->USERKN(), "u7");
      ASSERT_NE(admin->FUserLocal, nullptr);
      EXPECT_EQ(admin->FUserLocal->GETCLIENTID(), withBackups ? "kept" : "");
      EXPECT_EQ(MAKEFILELIST(data + "users/u7/", "", "user.cfg.*.damaged", 0, 0).size(), 1u);
      admin->FUserLocal->SAVE("\t");
      const std::string saved = ReadData("users/u7/user.cfg");
      EXPECT_TRUE(PlainText(saved)) << saved.substr(0, 200);
      EXPECT_EQ(saved.rfind("<user", 0), 0u) << saved.substr(0, 200);
      EXPECT_FALSE(TXmlFile::CREATEFROMFILE<TXmlFile>(data + "users/u7/user.cfg", false)->LoadFailed);
      TELLFILENOTES();
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find("user.cfg"), std::string::npos) << told[0];
    }
}

// A damaged "user.sync": set aside, and its newest copy that reads takes
// its place (an hourly one, else one the synchronisation kept before a run,
// one dated ahead of the clock only as a last resort), else its defaults;
// the next synchronisation asks again for the server's versions after the
// code the file now holds, so that the server's copy is merged into it.
TEST_F(DamagedSettings, SyncSettingsComeBackFromTheirNewestCopyAndAreAskedForAgain) {
  struct Copies {
    const char* what;
    bool hourly, synced;
    const char* scheme;
    const char* cursor;
    const char* told;
  };
  const auto settings = [](const std::string& scheme, const std::string& code) {
    return "<user><options><color_scheme>" + scheme + "</color_scheme></options><sync><code>" +
           code + "</code></sync></user>";
  };
  const std::string stored = "U7@S000000000009#courses/x.sync";
  for (const Copies& c : std::vector<Copies>{
           {"an hourly copy", true, true, "eb", "U7@S000000000005#user.sync",
            "2024/05/01/09/u7/user.sync"},
           {"a synchronisation's copy", false, true, "wb", "U7@S000000000003#user.sync",
            "bak20240502090000/user.sync"},
           {"no copy", false, false, "bw", "", "defaults"}})
    for (const Damage& d : Damages()) {
      SCOPED_TRACE(std::string(d.what) + ", " + c.what);
      StartAfresh();
      if (c.hourly) {
        WriteData("backup/2024/05/01/09/u7/user.sync", settings("eb", "U7@S000000000005#user.sync"));
        WriteData("backup/2024/05/01/10/u7/user.sync", "<user><options><col");
      }
      if (c.synced) {
        WriteData("users/u7/sync_backup/bak20240501090000/user.sync",
                  settings("be", "U7@S000000000002#user.sync"));
        WriteData("users/u7/sync_backup/bak20240502090000/user.sync",
                  settings("wb", "U7@S000000000003#user.sync"));
        WriteData("users/u7/sync_backup/bak20240503090000/user.sync", "<user><opt");
        WriteData("users/u7/sync_backup/bak29990101000000/user.sync",
                  settings("cu", "U7@S000000000008#user.sync"));
      }
      WriteData("users/u7/user.cfg",
                "<user><options><sync_cursor>" + stored + "</sync_cursor></options></user>");
      WriteData("users/u7/user.sync", d.bytes);
      Start("<config><users active=\"u7\"><u7></u7></users></config>");
      ASSERT_NE(admin->FUserSync, nullptr);
      EXPECT_EQ(COLORSCHEMECODE(admin->FUserSync->GETCOLORSCHEME()), c.scheme);
      const std::vector<std::string> copies =
          MAKEFILELIST(data + "users/u7/", "", "user.sync.*.damaged", 0, 0);
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(cvntest::ReadBytes(copies[0]), d.bytes);
      EXPECT_EQ(admin->FUserLocal->GETOPTION("sync_cursor"), c.cursor);
      EXPECT_EQ(TXmlFile::CREATEFROMFILE<TXmlFile>(data + "users/u7/user.cfg", false)
                    ->VAL("options > sync_cursor"),
                c.cursor);
      // From then on the file is written as usual.
      admin->FUserSync->SETCOLORSCHEME(csBeigeOnBlack);
      const std::string saved = ReadData("users/u7/user.sync");
      EXPECT_TRUE(PlainText(saved)) << saved.substr(0, 200);
      auto again = TXmlFile::CREATEFROMFILE<TXmlFile>(data + "users/u7/user.sync", false);
      EXPECT_FALSE(again->LoadFailed);
      EXPECT_EQ(again->VAL("options > color_scheme"), "eb");
      EXPECT_EQ(log->Find("Not saved, the file could not be read"), -1);
      // Told once, naming the file and what took its place.
      TELLFILENOTES();
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find("user.sync"), std::string::npos) << told[0];
      EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
      EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
    }
}

TEST_F(DamagedSettings, ACursorBeforeTheRestoredCodeStaysWhereItIs) {
  WriteData("users/u7/user.cfg",
            "<user><options><sync_cursor>U7@S000000000001#a.sync</sync_cursor></options></user>");
  WriteData("users/u7/sync_backup/bak20240502090000/user.sync",
            "<user><options><color_scheme>wb</color_scheme></options><sync><code>"
            "U7@S000000000003#user.sync</code></sync></user>");
  WriteData("users/u7/user.sync", "<user><options>");
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  EXPECT_EQ(COLORSCHEMECODE(admin->FUserSync->GETCOLORSCHEME()), "wb");
  EXPECT_EQ(admin->FUserLocal->GETOPTION("sync_cursor"), "U7@S000000000001#a.sync");
}

// A damaged translations file: kept aside, told once, its newest hourly
// copy that reads takes its place and the next synchronisation asks again
// for the server's versions after it; a translation made then is saved.
TEST_F(DamagedSettings, TranslationsComeBackFromTheirNewestCopy) {
  const std::string file = "users/u7/translations/translations_eng.sync";
  const auto translations = [](const std::string& text, const std::string& code) {
    return "<translations_eng><translations><s sha1=\"" + SHA1OFTEXT("Home") + "\" ok=\"3\">" + text +
           "</s></translations><sync><code>" + code + "</code></sync></translations_eng>";
  };
  for (const Damage& d : Damages()) {
    SCOPED_TRACE(d.what);
    StartAfresh();
    WriteData("backup/2024/05/01/09/u7/translations/translations_eng.sync",
              translations("Start", "U7@S000000000004#translations/translations_eng.sync"));
    WriteData("backup/2024/05/01/10/u7/translations/translations_eng.sync", "<translations_eng><tr");
    WriteData("users/u7/user.cfg",
              "<user><options><sync_cursor>U7@S000000000009#user.sync</sync_cursor></options></user>");
    WriteData(file, d.bytes);
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
    TTranslationFile* tf = admin->FUserTranslations.get();
    EXPECT_FALSE(tf->LoadFailed);
    ASSERT_NE(tf->FINDTRANSLATION("Home", false), nullptr);
    EXPECT_EQ(tf->FINDTRANSLATION("Home", false)->GETVALUE(), "Start");
    const std::vector<std::string> copies =
        MAKEFILELIST(data + "users/u7/translations/", "", "translations_eng.sync.*.damaged", 0, 0);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(cvntest::ReadBytes(copies[0]), d.bytes);
    EXPECT_EQ(admin->FUserLocal->GETOPTION("sync_cursor"), "U7@S000000000004#translations/translations_eng.sync");
    // The next translation reaches the file.
    tf->FINDTRANSLATION("Settings", true)->SETVALUE("Einstellungen");
    tf->SAVE("\t");
    EXPECT_NE(ReadData(file).find("Einstellungen"), std::string::npos);
    EXPECT_EQ(log->Find("Not saved, the file could not be read"), -1);
    // Told once; a load again (the translation editor's) tells nothing.
    admin->LOADUSERTRANSLATIONS(true);
    TELLFILENOTES();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("translations_eng.sync"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("2024/05/01/09/u7/translations/translations_eng.sync"), std::string::npos) << told[0];
  }
}

// A damaged translations file that cannot even be copied aside (a full
// disk) is left as it is; a translation made meanwhile is named among the
// files not saved, which the end of the program tells.
TEST_F(DamagedSettings, ATranslationThatCannotBeSavedIsNamedAtTheEnd) {
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  const std::string file = data + "users/u7/translations/translations_eng.sync";
  std::string garbage = "<translations_eng><";
  for (int i = 0; i < 8000; ++i) garbage += char((i * 37 + 11) % 256);
  WriteData("users/u7/translations/translations_eng.sync", garbage);
  cvntest::WithFileSizeLimit(1024, [&] { admin->LOADUSERTRANSLATIONS(true); });
  TTranslationFile* tf = admin->FUserTranslations.get();
  ASSERT_TRUE(tf->LoadFailed);
  EXPECT_EQ(UNSAVEDATEXIT(), "");
  tf->FINDTRANSLATION("Home", true)->SETVALUE("Start");
  tf->SAVE("\t");
  EXPECT_EQ(cvntest::ReadBytes(file), garbage);
  EXPECT_NE(UNSAVEDATEXIT().find(file), std::string::npos) << UNSAVEDATEXIT();
}

TEST_F(DamagedSettings, TheFirstSaveOfEachHourKeepsABackup) {
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  CVNINIT->SETTHEME("dark");
  const std::string hour = "backup/" + YYYYMMDDHH("/", NOW()) + "/";
  EXPECT_TRUE(FILEEXISTS_W(data + hour + "config.xml"));
  EXPECT_TRUE(FILEEXISTS_W(data + hour + "u7/user.cfg"));
  auto copy = TXmlFile::CREATEFROMFILE<TXmlFile>(data + hour + "config.xml", false);
  EXPECT_FALSE(copy->LoadFailed);
  EXPECT_EQ(copy->FINDNODE("users", false)->GETATTRIBUTE("active"), "u7");
}


// A user's first hour: the copy of "user.cfg" follows his saves, so a
// damaged file comes back as it was last saved, not as the empty file of
// the first log-in.
TEST_F(DamagedSettings, AFirstHourRestoreTakesTheLastSavedState) {
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  ASSERT_NE(admin->FUserLocal, nullptr);
  admin->FUserLocal->SETCLIENTID("c42");
  admin->FUserLocal->FOCN("tabs > KXV");
  admin->FUserLocal->SAVE("\t");
  Destroy();
  WriteData("users/u7/user.cfg", "<user><tabs><KXV>");
  Start();
  EXPECT_EQ(admin->USERKN(), "u7");
  EXPECT_EQ(admin->FUserLocal->GETCLIENTID(), "c42");
  EXPECT_NE(admin->FUserLocal->FINDNODE("tabs > KXV", false), nullptr);
}

// A run with the clock a day behind files its copies under yesterday's
// hours; the next start, with the clock right and "user.cfg" damaged,
// restores what that run saved last, not the copy made before it.
TEST_F(DamagedSettings, ARestoreTakesTheCopyMadeLastWhateverTheClockDid) {
  TDateTime start = 0;
  ASSERT_TRUE(TRYENCODEDATETIME(2024, 3, 14, 10, 5, 0, 0, start));
  TDateTime now = start;
  SETNOWSOURCE([&now] { return now; });
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  admin->FUserLocal->SETCLIENTID("first");
  Destroy();
  now = start - 1 + 1 / 24.0;  // 13 March, 11:05
  Start();
  admin->FUserLocal->SETCLIENTID("second");
  Destroy();
  ASSERT_TRUE(FILEEXISTS_W(data + "backup/2024/03/13/11/u7/user.cfg"));
  ASSERT_TRUE(FILEEXISTS_W(data + "backup/2024/03/14/10/u7/user.cfg"));
  now = start + 2 / 24.0;
  WriteData("users/u7/user.cfg", "<user><client_id>");
  Start();
  EXPECT_EQ(admin->FUserLocal->GETCLIENTID(), "second");
  SETNOWSOURCE({});
}

// What an hour's copy of "config.xml" holds is a signed-in state: the
// log-in's passage through the active user "none" is never copied.
TEST_F(DamagedSettings, NoCopyHoldsASignedOutState) {
  APPSTARTINGAGAINFORTESTS();
  Start("<config><users active=\"u7\"><u7></u7></users></config>");
  APPSTARTING(true);
  admin->SETBASSDEVICE(1);
  const std::string copy = data + "backup/" + YYYYMMDDHH("/", NOW()) + "/config.xml";
  ASSERT_TRUE(FILEEXISTS_W(copy));
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(copy, false)->FINDNODE("users", false)->GETATTRIBUTE("active"),
            "u7");
  admin->LOGOUT(false, true);  // "none" until the next log-in
  EXPECT_EQ(CVNINIT->GETUSERID(), "none");
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(copy, false)->FINDNODE("users", false)->GETATTRIBUTE("active"),
            "u7");
}

// The backup rule on disk: every hour for two days, the last of each day
// for a month, the newest copies whatever their dates, and the only copy
// that reads however old; copies dated ahead of the clock are kept among
// themselves and lose to those of the past.
TEST_F(DamagedSettings, BackupsAreThinnedAndAFutureCopyLoses) {
  // Thursday 14 March 2024, 09:40.
  TDateTime now = 0;
  ASSERT_TRUE(TRYENCODEDATETIME(2024, 3, 14, 9, 40, 0, 0, now));
  SETNOWSOURCE([now] { return now; });
  auto hour = [now](double hoursAgo) { return YYYYMMDDHH("/", now - hoursAgo / 24.0); };
  auto config = [](const char* user) {
    return std::string("<config><users active=\"") + user + "\"><" + user + "/></users></config>";
  };
  const std::string cfg = "<user><client_id>8</client_id></user>";
  struct Copy {
    double HoursAgo;
    std::string Part;
    std::string Text;
    bool Kept;
  };
  std::vector<Copy> copies;
  // Every hour for 60 hours: those of two days stay, then the last of each
  // day (48 hours ago is 12 March 09:00, the last of that day before it;
  // 58 hours ago is 11 March 23:00).
  for (int h = 0; h < 60; ++h) copies.push_back({double(h), "config.xml", config("u7"), h <= 48 || h == 58});
  // Copies dated ahead of the clock (it was once set ahead).
  copies.push_back({-5 * 24, "config.xml", config("u9"), true});
  copies.push_back({-6, "config.xml", config("u9"), true});
  // One a day for 45 days: a month of them stays.
  for (int d = 0; d < 45; ++d) copies.push_back({d * 24.0, "u8/user.cfg", cfg, d <= 30});
  // Forty days of damaged copies and one that reads, 39 days ago: that one
  // stays however old.
  for (int d = 0; d < 40; ++d)
    copies.push_back({d * 24.0, "u6/user.cfg", d == 39 ? cfg : "<user><client_id>", d <= 30 || d == 39});
  auto pathOf = [&](const Copy& c) { return "backup/" + hour(c.HoursAgo) + "/" + c.Part; };
  for (const Copy& c : copies) WriteData(pathOf(c), c.Text);
  int expected = 0;
  for (const Copy& c : copies) expected += c.Kept ? 0 : 1;
  EXPECT_EQ(expected, 10 + 14 + 8);
  EXPECT_EQ(PRUNEBACKUPS(), expected);
  for (const Copy& c : copies) EXPECT_EQ(FILEEXISTS_W(data + pathOf(c)), c.Kept) << pathOf(c);
  // No folder is left empty (11 March kept its 23:00 only).
  EXPECT_FALSE(DIREXISTS_W(data + "backup/2024/03/11/22"));
  EXPECT_FALSE(DIREXISTS_W(data + "backup/2024/01"));
  EXPECT_EQ(PRUNEBACKUPS(), 0);
  // A damaged "config.xml" comes back from the newest copy of the past, not
  // from the copies dated ahead.
  WriteData("config.xml", "<config><users");
  Start();
  EXPECT_EQ(admin->USERKN(), "u7");
  SETNOWSOURCE({});
}

}  // namespace
}  // namespace shelltest
