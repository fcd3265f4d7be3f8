// The account page: the checks before any request, every call against the
// loopback server (creating, logging in, failures, the password change, the
// account update), the local users (switch, log-out, erase), the keys and
// the posted countdowns, the document sources (compared with goldens) and
// the escaping of every text that comes from the server or the user.
#include "home/cvn_home_account.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "data/cvn_global.h"
#include "data/cvn_vendor.h"
#include "foundation/apputils.h"
#include "home/cvn_api.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"
#include "platform/net/net_request.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"
#include "tests/home/http_fixture.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/q7_server.h"
#include "tests/support/temp_dir.h"
#include "ui/cvn_hv.h"

#include "tests/home/golden_text.h"

namespace hometest {
namespace {

using cvntest::TPairs;

// Puts the page in a status with SETSTATUS, sends a form through Submit, and then reads the
// outcome from three sides: the server's request log, the rendered document, and the local state
// in admin, the keyring and the data folder. SetUp points the API object at the loopback server,
// and the reply reaches the page while Settle pumps events. LogIn hands admin a ready reply
// without using the network, so the server's log stays empty until a test sends its own request.
// The password ends in a two-byte UTF-8 character, so comparing it also covers the encoding.
constexpr char kPassword[] = "s3cret-\xC3\xA9";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Account : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    server = StartLoopbackServer(tmp.Sub("tls"));
    ASSERT_NE(server, nullptr);
    // DELAY's waits pass on the test's clock.
    SETTICKCOUNTSOURCE([this]() { return now += 50; });
    // The answer is read when a dialog appears, so a test can change it between two dialogs; the
    // recorded texts also show that no dialog appeared.
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      dialogs.push_back(d.Text());
      return answer;
    });
    INSTALLHOMESERVICES();
    // Set after INSTALLHOMESERVICES, so nothing it installs can replace these two. The sync only
    // records the user, which lets tests count how often one was started.
    CVNSERVICES.SyncDir = [this](const std::string&, const std::string& user, const std::string&,
                                 const std::string&, const std::string&) { syncs.push_back(user); };
    CVNSERVICES.ShowSyncProgress = [](bool) {};
    Start();
    APPSTARTING(false);
    api = dynamic_cast<TCvnAPI*>(admin->FApi);
    ASSERT_NE(api, nullptr);
    // Redirected before the page exists, so no request of a test can go to the default address.
    api->BaseURL = server->BaseUrl();
    cvntest::TQ7Account a;
    a.Key = "U1001";
    a.Handle = "ann";
    a.Name = "Ann Lee";
    a.Email = "ann@x.example";
    a.Password = kPassword;
    a.ClientId = "12";
    server->AddAccount(a);
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    page = TCvnFrame::CREATE<TCvnHomeAccount>(form);
    page->SetBounds(0, 0, 1000, 800);
    page->SHOW();
  }
  // The page is released first, while the server and admin still exist. The tick source and the
  // dialog answerer capture this fixture and are global, so they must be cleared before it is
  // destroyed. The null check matters because a failed ASSERT in SetUp can end it before the page
  // is created.
  void TearDown() override {
    if (page) RELEASEFRAME(page);
    page = nullptr;
    server.reset();
    platform::NetSetCaFile("");
    platform::SetDialogAnswerer(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    AdminTest::TearDown();
  }

  // Runs a fixed number of event rounds and waits for no condition, so a call that needs more
  // rounds would still look unfinished to the checks that follow.
  void Settle() {
    for (int i = 0; i < 25; ++i) platform::Application().ProcessMessages();
  }
  // Submits the form as the view does, and lets the call run.
  void Submit(const std::string& action, const TPairs& fields) {
    const THtmlFormResults results(fields.begin(), fields.end());
    page->HVFORM(nullptr, action, "", "", "", results);
    Settle();
  }
  // U1001 logged in as after an online login, its password in the keyring.
  void LogIn() {
    auto reply = TXMLNode::CREATE("q7api");
    for (auto [name, value] : TPairs{{"kn", "U1001"},
                                     {"result", "1"},
                                     {"client_id", "12"},
                                     {"handle", "ann"},
                                     {"name", "Ann Lee"},
                                     {"email", "ann@x.example"},
                                     {"password", kPassword}})
      reply->FOCN(name)->SETVALUE(value);
    // An ASSERT in a helper returns from the helper only, so after a failed login the calling test
    // goes on and fails at its later checks.
    ASSERT_TRUE(admin->LOGIN(reply.get()));
  }
  std::string Shown() { return page->FHV ? page->FHV->DocumentSource() : std::string(); }
  // Asks the page for its lines directly, without going through the view, so the text can be
  // compared with a golden file whatever the view has loaded.
  std::string Body() {
    std::vector<std::string> lines;
    page->ONLOADHV(lines);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
  // A missing entry and an empty one both give an empty string; tests that need the difference
  // look at keyring.Entries itself.
  std::string Keyring(const std::string& user, const std::string& detail) {
    auto it = keyring.Entries.find({user, detail});
    return it == keyring.Entries.end() ? std::string() : it->second;
  }
  // Every file below the data folder, read whole.
  std::string AllFiles() {
    std::string all;
    // Files are searched as raw bytes, so a password is found in whatever file holds it, but only
    // if it was written in plain form.
    for (const auto& e : std::filesystem::recursive_directory_iterator(data))
      if (e.is_regular_file()) all += cvntest::ReadBytes(e.path().string());
    return all;
  }

  std::unique_ptr<cvntest::TQ7Server> server;
  TCvnAPI* api = nullptr;
  TCvnHomeAccount* page = nullptr;
  int64_t now = 0;
  int32_t answer = mrYes;
  std::vector<std::string> dialogs;
  std::vector<std::string> syncs;
};

// ------------------------------------------------------------ checks

TEST_F(Account, ChecksRefuseBeforeAnyRequest) {
  struct Case {
    const char* form;
    TPairs fields;
    std::vector<std::string> lines;
  };
  // The first case breaks two rules at once, which shows that the messages are collected and do
  // not stop at the first; its ID is a single blank, so blanks alone count as empty. The new
  // passwords of 2 and 31 characters lie one outside each end of the allowed range.
  const std::vector<Case> cases = {
      {"create_form",
       {{"id", " "}, {"email", "a@b"}, {"name", ""}},
       {"You must enter an ID for your new CVN account.", "Invalid email address: a@b"}},
      {"login_form", {{"id", "ann"}, {"pw", ""}}, {"You must enter your CVN account password"}},
      {"login_form", {{"id", ""}, {"pw", "x"}}, {"You must enter your CVN account ID or email"}},
      {"recover_form", {{"email", "nobody"}}, {"Invalid email address"}},
      {"password_form",
       {{"pw", "old"}, {"pw2", "ab"}},
       {"The new password must be from 3 to 30 characters."}},
      {"password_form",
       {{"pw", "old"}, {"pw2", std::string(31, 'x')}},
       {"The new password must be from 3 to 30 characters."}},
      {"password_form",
       {{"pw", ""}, {"pw2", "abc"}},
       {"You must enter the current password to authorize the change"}},
      {"edit_form2",
       {{"email", "a@x.example"}, {"email2", "bad"}, {"name", ""}, {"pw", "x"}},
       {"Invalid second email address"}},
  };
  for (const Case& c : cases) {
    page->SETSTATUS(c.form);
    Submit(c.form, c.fields);
    EXPECT_EQ(page->Status, c.form);
    const std::string shown = Shown();
    EXPECT_TRUE(Contains(shown, "<font color=red size=+1><b>")) << c.form;
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(shown, line)) << line;
    // The messages are in the document by now, so the list must be empty or they would show again
    // with the next form.
    EXPECT_TRUE(page->Messages.empty());
  }
  // Read after the loop, so a single request from any of the cases fails the test.
  EXPECT_TRUE(server->Log().empty());
  EXPECT_EQ(admin->FOnlineBusy, 0);
}

// Both ends of the length range pass the page's own check and reach the server. The old password
// is wrong on purpose: the server refuses it, the user stays logged in, and the second length runs
// from the same state.
TEST_F(Account, NewPasswordsOfThreeAndThirtyAndAnEqualBackupAddressAreSent) {
  LogIn();
  for (const std::string pw2 : {std::string("abc"), std::string(30, 'z')}) {
    server->ClearLog();
    Submit("password_form", {{"pw", "wrong"}, {"pw2", pw2}});
    const auto log = server->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Q("o"), "q7_password");
    EXPECT_EQ(log[0].Part("p2"), pw2);
    EXPECT_EQ(log[0].Part("p"), "wrong");
    EXPECT_EQ(page->Status, "password_form");  // the server refused the old password
  }
  server->ClearLog();
  // The second address equals the first once its blanks are trimmed, so it is sent as empty.
  Submit("edit_form2",
         {{"email", "ann@x.example"}, {"email2", " ann@x.example "}, {"name", "A"}, {"pw", "x"}});
  const auto log = server->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Q("email2"), "");
  EXPECT_EQ(log[0].RawQuery.find("email2=&"), log[0].RawQuery.find("email2="));
}

// ------------------------------------------------------------ calls

TEST_F(Account, NewAccountShowsItsDetailsAndTheLoginForm) {
  page->SETSTATUS("create_form");
  Submit("create_form", {{"id", "bob"}, {"email", "bob@x.example"}, {"name", "Bob <B>"}});
  const auto log = server->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Q("o"), "q7_new");
  // A new account does not log the user in; the page moves on to the login form, with the new
  // nickname already filled in.
  EXPECT_EQ(page->Status, "login_form");
  const std::string shown = Shown();
  EXPECT_TRUE(Contains(shown, "<font color=green size=+1><b><OK><p>Well done!"));
  EXPECT_TRUE(Contains(shown, "<b>Nickname</b> bob<br><b>Name</b> Bob &lt;B&gt;<br><b>Email</b> "
                              "bob@x.example"));
  EXPECT_TRUE(Contains(shown, std::string("The initial password was emailed to you from ") +
                                  CVN_SUPPORT_EMAIL));
  EXPECT_TRUE(Contains(shown, "name=\"id\" value=\"bob\""));
  EXPECT_EQ(admin->FOnlineBusy, 0);
}

TEST_F(Account, TakenNicknameOrAddressEmptiesItsField) {
  struct Case {
    TPairs fields;
    const char* idShown;
    const char* emailShown;
  };
  const Case cases[] = {
      {{{"id", "ann"}, {"email", "new@x.example"}, {"name", "N"}}, "", "new@x.example"},
      {{{"id", "newbie"}, {"email", "ann@x.example"}, {"name", "N"}}, "newbie", ""},
  };
  for (const Case& c : cases) {
    page->SETSTATUS("create_form");
    Submit("create_form", c.fields);
    EXPECT_EQ(page->Status, "create_form");
    const std::string shown = Shown();
    EXPECT_TRUE(Contains(shown, "Error messages from server:"));
    EXPECT_TRUE(Contains(shown, std::string("name=\"id\" value=\"") + c.idShown + "\""));
    EXPECT_TRUE(Contains(shown, std::string("name=\"email\" value=\"") + c.emailShown + "\""));
    EXPECT_TRUE(Contains(shown, "name=\"name\" value=\"N\""));
  }
}

TEST_F(Account, LoginKeepsThePasswordInTheKeyringOnlyAndSynchronisesOnce) {
  SETINIDEFORTESTS(1);  // debug lines too
  page->SETSTATUS("login_form");
  Submit("login_form", {{"id", "ann"}, {"pw", kPassword}});
  // Put back before the first ASSERT, which could otherwise leave the test with the debug level
  // still set for the tests after it.
  SETINIDEFORTESTS(-1);
  const auto requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Q("u"), "ann");
  EXPECT_EQ(requests[0].Part("p"), kPassword);
  EXPECT_EQ(requests[0].RawQuery.find(kPassword), std::string::npos);
  EXPECT_EQ(admin->USERKN(), "U1001");
  EXPECT_EQ(Keyring("U1001", "password"), kPassword);
  EXPECT_EQ(Keyring("U1001", "handle"), "ann");
  EXPECT_EQ(syncs, (std::vector<std::string>{"U1001"}));
  EXPECT_EQ(page->Status, "reg");
  // The keyring is the only place allowed to keep the password. The files, the log with its debug
  // lines, and the page's temporary tree, where no form node may remain, are all checked.
  EXPECT_FALSE(Contains(AllFiles(), kPassword));
  EXPECT_FALSE(Contains(log->Text(), kPassword));
  EXPECT_FALSE(page->TEMP()->FINDNODE("form", false));
}

TEST_F(Account, FailedLoginsShowWhatWentWrong) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string line;
  };
  const std::string unknown =
      " -   Unknown error check your internet connection and try again.";
  const std::vector<Case> cases = {
      {"wrong password", [] {}, " - Wrong nickname or password. "},
      // No server answered: no status, the connection is named.
      {"closed port", [this] { api->BaseURL = "https://127.0.0.1:1/c/?q7api=1"; }, unknown},
      {"not markup",
       [this] {
         cvntest::TQ7Fault f{"q7_login", 0, cvntest::TQ7FaultKind::NotXml};
         f.Text = "plain text";
         server->AddFault(f);
       },
       " -  Error code: 911"},
      {"empty reply",
       [this] { server->AddFault({"q7_login", 0, cvntest::TQ7FaultKind::Empty}); },
       unknown},
  };
  for (const Case& c : cases) {
    // Each case gets its own server, so a fault left over from one cannot affect the next. The
    // folder name takes the first letter of the case's name, giving tls_w, tls_c, tls_n and tls_e;
    // a new case needs a letter of its own to keep its folder separate.
    server.reset();
    server = std::make_unique<cvntest::TQ7Server>(tmp.Sub(std::string("tls_") + c.name[0]));
    // The new server brings its own certificate files, so the client has to be given the matching
    // CA file before it connects.
    platform::NetSetCaFile(server->Tls().CaFile);
    api->BaseURL = server->BaseUrl();
    cvntest::TQ7Account a;
    a.Key = "U1001";
    a.Handle = "ann";
    a.Password = kPassword;
    server->AddAccount(a);
    // Runs after the base URL is set, because the closed port case replaces that URL and would
    // otherwise be undone.
    c.arrange();
    page->SETSTATUS("login_form");
    // A wrong password is sent in every case, so none could log in even if its fault did not take
    // effect; the expected line tells the cases apart.
    Submit("login_form", {{"id", "ann"}, {"pw", "nope"}});
    EXPECT_EQ(page->Status, "login_form") << c.name;
    const std::string shown = Shown();
    EXPECT_TRUE(Contains(shown, "Error messages from server:<p>" + c.line)) << c.name << shown;
    EXPECT_TRUE(Contains(shown, "name=\"id\" value=\"ann\"")) << c.name;
    EXPECT_EQ(admin->USERKN(), "unreg");
  }
  EXPECT_TRUE(syncs.empty());
}

TEST_F(Account, ServerTextsShowAsText) {
  // A reply as the client hands it over: a message holding a link.
  page->SETSTATUS("login_form");
  // The request and its reply are built by hand and given straight to ONAPI, so this test needs no
  // server. The earlier contents are cleared first, and the hand-made ones again at the end.
  api->CLEAR();
  api->PARAMS()->ADDNEWNODE("o", "q7_login");
  api->PARAMS()->ADDNEWNODE("u", "<i>u</i>");
  TXMLNode* reply = api->Data()->FOCN("q7api");
  reply->FOCN("result")->SETVALUE("0");
  reply->FOCN("err_msg")->SETVALUE("<a href=\"cmd:x\">y</a>");
  api->Data()->FOCN("http_error")->SETVALUE("Error code: 200");
  page->ONAPI(api);
  const std::string shown = Shown();
  // The angle brackets are escaped while the quotes stay as they are, so the message reads as text
  // and forms no link.
  EXPECT_TRUE(Contains(shown, " - &lt;a href=\"cmd:x\"&gt;y&lt;/a&gt; </b>")) << shown;
  EXPECT_FALSE(Contains(shown, "<a href=\"cmd:x\""));
  api->CLEAR();
}

TEST_F(Account, ALoginReplyNamingAFolderOutsideLogsNobodyIn) {
  cvntest::TQ7Fault f{"q7_login", 0, cvntest::TQ7FaultKind::NotXml};
  // The key becomes a folder name below users, so ../x would climb out of it and end up as x in
  // the data folder. The text is valid markup with result 1; only its key may cause the refusal.
  f.Text = "<q7api><result>1</result><kn>../x</kn><handle>h</handle></q7api>";
  server->AddFault(f);
  page->SETSTATUS("login_form");
  Submit("login_form", {{"id", "ann"}, {"pw", kPassword}});
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_TRUE(syncs.empty());
  EXPECT_FALSE(std::filesystem::exists(data + "x"));
  EXPECT_FALSE(std::filesystem::exists(data + "users/../x"));
  // The refusal has to come before anything is stored, so neither a folder nor a keyring entry may
  // be left behind.
  EXPECT_TRUE(keyring.Entries.empty());
  EXPECT_EQ(page->Status, "login_form");
  EXPECT_TRUE(Contains(Shown(), "Unknown error"));
}

TEST_F(Account, PasswordChangeStoresTheNewOneAndLogsOut) {
  LogIn();
  page->SETSTATUS("password_form");
  Submit("password_form", {{"pw", kPassword}, {"pw2", "fresh-one"}});
  EXPECT_EQ(server->Account("U1001").Password, "fresh-one");
  // The keyring has to follow the server, since a stored old password would be refused at the next
  // login.
  EXPECT_EQ(Keyring("U1001", "password"), "fresh-one");
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_EQ(page->Status, "login_form");
  const std::string shown = Shown();
  EXPECT_TRUE(Contains(shown, "Password changed successfully."));
  // The change ends like a log-out and not like a switch of users: remember becomes 0, so the user
  // must log in again.
  EXPECT_EQ(CVNINIT->USERS()->FINDNODE("U1001", false)->GETATTRIBUTE("remember"), "0");
  EXPECT_FALSE(Contains(AllFiles(), "fresh-one"));
}

TEST_F(Account, UpdatingTheAccountAsksForThePasswordThenPrefills) {
  LogIn();
  // The reply used by LogIn has no second address, so one is put in the keyring by hand.
  keyring.Entries[{"U1001", "email2"}] = "second@x.example";
  page->SETSTATUS("edit_form1");
  Submit("edit_form1", {{"pw", kPassword}});
  ASSERT_EQ(server->Log().size(), 1u);
  // The password is verified with an ordinary login call under the user's key. It must not disturb
  // the session, so the same user is still logged in afterwards.
  EXPECT_EQ(server->Log()[0].Q("o"), "q7_login");
  EXPECT_EQ(server->Log()[0].Q("u"), "U1001");
  EXPECT_EQ(page->Status, "edit_form2");
  const std::string shown = Shown();
  EXPECT_TRUE(Contains(shown, "name=\"name\" value=\"Ann Lee\""));
  EXPECT_TRUE(Contains(shown, "name=\"email\" value=\"ann@x.example\""));
  // The password field stays empty although the user has just typed the password, because filling
  // it in would write the password into the document.
  EXPECT_TRUE(Contains(shown, "name=\"pw\" value=\"\""));
  EXPECT_FALSE(Contains(shown, kPassword));
  EXPECT_EQ(admin->USERKN(), "U1001");

  Submit("edit_form2",
         {{"name", "Ann B"}, {"email", "ann@x.example"}, {"email2", ""}, {"pw", kPassword}});
  EXPECT_EQ(page->Status, "reg");
  EXPECT_EQ(server->Account("U1001").Name, "Ann B");
  EXPECT_EQ(Keyring("U1001", "name"), "Ann B");
  EXPECT_TRUE(Contains(Shown(), "Changes saved!"));
}

// ------------------------------------------------------------ local users

TEST_F(Account, EraseAnsweredNoChangesNothingYesErases) {
  LogIn();
  page->SETSTATUS("reg");
  const std::string before = Shown();
  answer = mrNo;
  // Here "wipe" acts as a command and not as a status to stay in: it asks first, and after a No
  // the status, the user, the folder and the whole document are as before.
  page->SETSTATUS("wipe");
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(page->Status, "reg");
  EXPECT_EQ(admin->USERKN(), "U1001");
  EXPECT_TRUE(std::filesystem::exists(data + "users/U1001"));
  EXPECT_EQ(Shown(), before);

  answer = mrYes;
  page->SETSTATUS("wipe");
  // Erasing the current user also logs that user out, so the page ends on the unregistered
  // content.
  EXPECT_EQ(admin->USERKN(), "unreg");
  EXPECT_FALSE(std::filesystem::exists(data + "users/U1001"));
  EXPECT_EQ(page->Status, "unreg");
  EXPECT_TRUE(Contains(Shown(), "<h2>CVN Account - Unregistered</h2>"));
}

TEST_F(Account, SwitchRemembersLogoutForgets) {
  struct Case {
    const char* status;
    const char* remember;
  };
  // Both statuses end in "unreg" and differ only in what they leave behind: switching keeps
  // remember at 1, logging out sets it to 0. Each round logs in again because the one before ended
  // the session.
  for (const Case c : {Case{"unreg", "1"}, Case{"logout", "0"}}) {
    LogIn();
    page->SETSTATUS(c.status);
    EXPECT_EQ(admin->USERKN(), "unreg") << c.status;
    EXPECT_EQ(page->Status, "unreg");
    EXPECT_EQ(CVNINIT->USERS()->FINDNODE("U1001", false)->GETATTRIBUTE("remember"), c.remember);
  }
  // While anonymous, "unreg" is only a status.
  auto logouts = [this] {
    int n = 0;
    // The comparison is added as 0 or 1, so only lines that equal the text exactly are counted.
    for (const auto& l : log->Lines()) n += l == "Logout begin";
    return n;
  };
  // The loop above has already logged out twice, so the count is compared with this starting value
  // and not with zero.
  const int before = logouts();
  page->SETSTATUS("login_form");
  page->SETSTATUS("unreg");
  EXPECT_EQ(page->Status, "unreg");
  EXPECT_EQ(logouts(), before);
}

TEST_F(Account, RecentUserLinksActOnlyOnLocalUsers) {
  TXMLNode* users = CVNINIT->USERS();
  // U7 has no remember mark, so its link leads to the login form; U8 has one and is logged in at
  // once.
  TXMLNode* u7 = users->FOCN("U7");
  u7->FOCN("login_time")->SETVALUE("20260101000000");
  TXMLNode* u8 = users->FOCN("U8");
  u8->SETATTRIBUTE("remember", "1");
  std::string stale;
  {
    // Takes a handle that was valid once and then deletes its node, so the page has to look the
    // handle up among the live users and must not follow it.
    TXMLNode* gone = users->FOCN("U9");
    stale = gone->MYINSTANCE();
    users->DELETENODE(gone);
  }
  // Besides the stale handle these are malformed values, nodes that exist but are not users, and
  // the unreg entry, which sits among the users without being one. DOCMD still returns true for
  // them, as the command itself is known.
  for (const std::string value :
       {stale, std::string("0"), std::string("abc"), page->TEMP()->MYINSTANCE(),
        users->MYINSTANCE(), users->FOCN("unreg")->MYINSTANCE(), std::string()}) {
    page->SETSTATUS("unreg");
    EXPECT_TRUE(page->DOCMD("account", "login=" + value));
    EXPECT_TRUE(page->DOCMD("account", "wipeuser=" + value));
    EXPECT_EQ(page->Status, "unreg") << value;
    EXPECT_EQ(admin->USERKN(), "unreg");
  }
  // An accepted wipeuser would have asked first, so an empty list shows that none got that far.
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(page->DOCMD("account", "login=" + u7->MYINSTANCE()));
  EXPECT_EQ(page->Status, "login@U7");
  // Round 0 of message 108 sets the focus. The ID is already filled in with U7, so the focus goes
  // to the password field and not to the first one.
  page->ONMESSAGE(108, 0);
  const std::string shown = Shown();
  EXPECT_TRUE(Contains(shown, "name=\"id\" value=\"U7\""));
  QWidget* focused = page->FHV->Widget()->window()->focusWidget();
  ASSERT_NE(focused, nullptr);
  bool isPw = false;
  for (const auto& c : page->FHV->FormControls())
    if (c.Control == focused) isPw = c.Name == "pw";
  EXPECT_TRUE(isPw);

  EXPECT_TRUE(page->DOCMD("account", "login=" + u8->MYINSTANCE()));
  EXPECT_EQ(admin->USERKN(), "U8");
  EXPECT_EQ(page->Status, "reg");
}

TEST_F(Account, EscapeLeavesAFormButNotTheMainContentOrACall) {
  page->SETSTATUS("recover_form");
  // Set by hand to stand for a running call, during which Escape must neither leave the form nor
  // report that it did something.
  admin->FApiBusy = true;
  EXPECT_FALSE(page->ONESCAPE());
  admin->FApiBusy = false;
  EXPECT_TRUE(page->ONESCAPE());
  EXPECT_EQ(page->Status, "unreg");
  EXPECT_FALSE(page->ONESCAPE());
  LogIn();
  // This is the status shown during a call, but with FApiBusy false Escape may leave it. A user is
  // logged in, so it returns to "reg" and not to "unreg".
  page->SETSTATUS("online@login_form");
  EXPECT_TRUE(page->ONESCAPE());
  EXPECT_EQ(page->Status, "reg");
  EXPECT_FALSE(page->ONESCAPE());
  EXPECT_FALSE(page->ONBACK());
}

TEST_F(Account, CountdownsActOnTheirLastRound) {
  page->SETSTATUS("login_form");
  Settle();
  QWidget* window = page->FHV->Widget()->window();
  // The focus starts on the window itself, so a round that moved it too early would show.
  window->setFocus();
  for (int64_t round = 4; round > 0; --round) {
    page->ONMESSAGE(108, round);
    EXPECT_EQ(window->focusWidget(), window) << round;
  }
  page->ONMESSAGE(108, 0);
  ASSERT_FALSE(page->FHV->FormControls().empty());
  // With no ID filled in, the focus goes to the first field.
  EXPECT_EQ(window->focusWidget(), page->FHV->FormControls()[0].Control);

  LogIn();
  // The parameters are only laid ready here; message 323 sends them in round 0, and the rounds
  // from 3 to 1 must leave the server's log empty.
  api->PARAMS()->ADDNEWNODE("o", "q7_recover");
  api->PARAMS()->ADDNEWNODE("email", "ann@x.example");
  for (int64_t round = 3; round > 0; --round) {
    page->ONMESSAGE(323, round);
    EXPECT_TRUE(server->Log().empty()) << round;
  }
  page->ONMESSAGE(323, 0);
  EXPECT_EQ(server->Log().size(), 1u);
}

TEST_F(Account, TypingAndClickingLoginSubmitsTheFields) {
  form->Show();
  page->SETSTATUS("login_form");
  Settle();
  QLineEdit* id = nullptr;
  QLineEdit* pw = nullptr;
  QPushButton* go = nullptr;
  for (const auto& c : page->FHV->FormControls()) {
    if (c.Name == "id") id = qobject_cast<QLineEdit*>(c.Control);
    if (c.Name == "pw") pw = qobject_cast<QLineEdit*>(c.Control);
    if (c.Name == "submit") go = qobject_cast<QPushButton*>(c.Control);
  }
  // A missing control and one of an unexpected widget class both leave a null pointer, so this
  // also checks the widget types.
  ASSERT_TRUE(id && pw && go);
  EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
  // Real key and mouse events are used in place of Submit, so the way from the widgets to the
  // submitted fields is covered too.
  QTest::keyClicks(id, "ann");
  QTest::keyClicks(pw, "typed-pw");
  QTest::mouseClick(go, Qt::LeftButton);
  Settle();
  const auto log = server->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Q("u"), "ann");
  EXPECT_EQ(log[0].Part("p"), "typed-pw");
  EXPECT_FALSE(Contains(AllFiles(), "typed-pw"));
}

// ------------------------------------------------------------ content

TEST_F(Account, DisplayNames) {
  struct Case {
    const char* key;
    const char* handle;
    const char* name;
    bool small;
    const char* want;
  };
  // The key is left out where the handle already tells it: CVN123 for U123, or U10 for U10.
  // Otherwise it follows the handle, in small type on request, and a name stands between them in
  // brackets, as in "bo (Bo Li) U8". The handle is escaped.
  const Case cases[] = {
      {"U123", "CVN123", "", true, "CVN123"},
      {"U7", "ann", "", true, "ann <font size=-1>U7</font>"},
      {"U7", "ann", "", false, "ann U7"},
      {"U8", "bo", "Bo Li", false, "bo (Bo Li) U8"},
      {"U9", "<b>x</b>", "", false, "&lt;b&gt;x&lt;/b&gt; U9"},
      {"U10", "U10", "", true, "U10"},
  };
  for (const Case& c : cases) {
    TXMLNode* entry = CVNINIT->USERS()->FOCN(c.key);
    keyring.Entries[{c.key, "handle"}] = c.handle;
    if (*c.name) keyring.Entries[{c.key, "name"}] = c.name;
    EXPECT_EQ(page->DISPLAYNAME(entry, c.small), c.want) << c.key << c.handle;
  }
}

TEST_F(Account, DocumentSources) {
  // The unregistered content: 15 remembered and 15 other users, logged in
  // in a shuffled order.
  TXMLNode* users = CVNINIT->USERS();
  users->FOCN("none");
  for (int i = 0; i < 30; ++i) {
    const std::string key = "U" + std::to_string(100 + i);
    TXMLNode* u = users->FOCN(key);
    char stamp[32];
    // 7 and 30 share no factor, so the 30 users get 30 different minutes in mixed order and the
    // sorting has no ties. For example, i = 3 gives minute 21 and the stamp 20260101122100, while
    // i = 5 gives minute 05.
    std::snprintf(stamp, sizeof stamp, "2026010112%02d00", (i * 7) % 30);
    u->FOCN("login_time")->SETVALUE(stamp);
    if (i % 2) u->SETATTRIBUTE("remember", "1");
    keyring.Entries[{key, "handle"}] = i == 3 ? "<b>x</b>" : "h" + std::to_string(i);
  }
  // Given the latest login of all, so it would head the list if it were not left out.
  users->FOCN("unreg")->FOCN("login_time")->SETVALUE("20270101000000");
  page->SETSTATUS("unreg");
  std::string text = Body();
  // Handles differ from run to run: each becomes its user's key.
  for (TXMLNode* u : users->Children()) {
    const std::string handle = u->MYINSTANCE();
    // Matching from the equals sign to the closing quote keeps a handle from matching inside a
    // longer one. After a replacement the text at this position no longer matches, so the search
    // moves on and the loop ends.
    for (size_t at = text.find("=" + handle + "\""); at != std::string::npos;
         at = text.find("=" + handle + "\"", at))
      text.replace(at + 1, handle.size(), "#" + u->Name);
  }
  ExpectGoldenText("account_unregistered.html", text);
  // Links now carry the user's key after a #, so these two searches would find a link to either
  // special entry.
  EXPECT_FALSE(Contains(text, "#unreg"));
  EXPECT_FALSE(Contains(text, "#none"));
  EXPECT_FALSE(Contains(text, "<b>x</b>"));

  LogIn();
  page->SETSTATUS("reg");
  ExpectGoldenText("account_overview.html", Body());
  for (const char* f : {"login_form", "create_form", "recover_form", "password_form",
                        "edit_form1", "edit_form2"}) {
    page->SETSTATUS(f);
    ExpectGoldenText(std::string("account_") + f + ".html", Body());
  }
  page->SETSTATUS("online@login_form");
  ExpectGoldenText("account_busy.html", Body());
}

}  // namespace
}  // namespace hometest
