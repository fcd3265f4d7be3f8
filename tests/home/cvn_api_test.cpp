/*
 * Follows a call of the API object from its parameters to the request the loopback server
 * receives, and back through the handler. Ordinary parameters become an encoded query, while the
 * passwords p and p2 travel as parts of a multipart body. CALL runs the handler with the reply in
 * Data() and empties that node afterwards, so results have to be copied inside the handler. A test
 * begins with Start and MakeApi, or with LogIn, which does both and prepares matching accounts on
 * the two sides.
 */
#include "home/cvn_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "foundation/appmacutils2.h"
#include "foundation/apputils.h"
#include "foundation/appuuencode.h"
#include "foundation/appxml.h"
#include "home/apphttp.h"
#include "platform/net/net_request.h"
#include "shell/cvn_services.h"
#include "tests/home/http_fixture.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/q7_server.h"

namespace hometest {
namespace {

using cvntest::TPairs;

// Encoding works byte by byte with upper-case hex: the two bytes of an accented letter become two
// groups, and a lone 0x80 is encoded although it is not valid UTF-8. A space becomes %20, not a
// plus sign. The last input needs its explicit length, or the string would end at the zero byte.
TEST(UrlEncodeApi, EveryByteOutsideTheUnreservedSet) {
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"a b", "a%20b"},
           {"a&o=x", "a%26o%3Dx"},
           {"+", "%2B"},
           {"\xC3\xA9", "%C3%A9"},
           {"\x80", "%80"},
           {"-._~", "-._~"},
           {"AZaz09", "AZaz09"},
           {"/?#%@", "%2F%3F%23%25%40"},
           {std::string("\0\n", 2), "%00%0A"}})
    EXPECT_EQ(URLENCODEAPI(in), out) << in;
}

// Holds an ampersand, a plus, a space and a non-ASCII letter, which would be changed or cut off if
// they went unencoded into a query.
constexpr char kPassword[] = "pw&+ \xC3\xA9";

class Api : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    server = StartLoopbackServer(tmp.Sub("tls"));
    ASSERT_NE(server, nullptr);
    // DELAY's second passes on the test's clock.
    SETTICKCOUNTSOURCE([this]() { return now += 50; });
    // Remembers whether the form was disabled during at least one round of messages; a missing
    // form is passed over.
    SETPROCESSMESSAGESHOOK([this]() {
      if (TForm* f = form) pumpedDisabled = pumpedDisabled || !f->Enabled();
    });
  }
  void TearDown() override {
    api.reset();
    server.reset();
    platform::NetSetCaFile("");
    // Both hooks capture this fixture, so they are removed before it goes away.
    SETPROCESSMESSAGESHOOK(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    AdminTest::TearDown();
  }
  void MakeApi() {
    // No owner is given, so the unique_ptr alone deletes the object. The constructor fills in a
    // configured address, which the next line replaces with the loopback server's.
    api = std::make_unique<TCvnAPI>(nullptr);
    api->BaseURL = server->BaseUrl();
  }
  // U1001 logged in with client id 12 and its password in the keyring.
  void LogIn() {
    // The login reply is built by hand and given straight to LOGIN, so the server's log holds no
    // request for it. The account added to the server repeats the same key, password and client
    // id, since later calls are checked against them.
    Start();
    auto reply = TXMLNode::CREATE("q7api");
    for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"kn", "U1001"}, {"o", "login"}, {"result", "1"}, {"client_id", "12"}})
      reply->FOCN(name)->SETVALUE(value);
    ASSERT_TRUE(admin->LOGIN(reply.get()));
    keyring.Entries[{"U1001", "password"}] = kPassword;
    cvntest::TQ7Account a;
    a.Key = "U1001";
    a.Handle = "ann";
    a.Email = "ann@x.example";
    a.Password = kPassword;
    a.ClientId = "12";
    server->AddAccount(a);
    MakeApi();
  }
  // Runs the call and answers what the handler saw.
  std::string Call(TMemoryStream* body = nullptr) {
    std::string seen;
    // The lambda fills locals and fields by reference, and seen is returned right after, so this
    // relies on CALL running the handler before it returns.
    api->CALL(body, [&](TObject* sender) {
      EXPECT_EQ(sender, api.get());
      handlerEnabled = form->Enabled();
      seen = api->Data()->GETSOURCE();
      ok = api->Data()->VAL("http_ok");
      result = api->Data()->VAL("q7api > result");
      status = api->Data()->VAL("http_result");
      kn = api->Data()->VAL("q7api > kn");
      ++handled;
    });
    return seen;
  }

  std::unique_ptr<cvntest::TQ7Server> server;
  std::unique_ptr<TCvnAPI> api;
  int64_t now = 0;
  bool pumpedDisabled = false;
  bool handlerEnabled = false;
  std::string ok, result, status, kn;
  // Counts over all calls of a test, so a second call brings it to 2.
  int handled = 0;
};

TEST_F(Api, AnonymousNewAccountIsAGetWithEncodedValues) {
  Start();
  MakeApi();
  for (auto [k, v] : TPairs{{"o", "q7_new"}, {"id", "ann"}, {"email", "ann@x.example"},
                            {"name", "Ann Lee"}, {"a", "x123"}})
    api->PARAMS()->ADDNEWNODE(k, v);
  // The values keep the order in which they were added. With nobody logged in, no user, hardware
  // signature or client id is appended.
  EXPECT_EQ(api->GETURL(),
            server->BaseUrl() + "&o=q7_new&id=ann&email=ann%40x.example&name=Ann%20Lee&a=x123");
  Call();
  const auto requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ("/c/?" + requests[0].RawQuery,
            "/c/?q7api=1&o=q7_new&id=ann&email=ann%40x.example&name=Ann%20Lee&a=x123");
  EXPECT_TRUE(requests[0].Body.empty());
  EXPECT_EQ(ok, "1");
  EXPECT_EQ(result, "1");
  EXPECT_EQ(server->Account("U1001").Handle, "ann");
}

TEST_F(Api, ValuesArriveUnchanged) {
  Start();
  MakeApi();
  // The text "%41" would arrive as "A" if it were left unencoded or decoded twice, and the byte
  // 0x80 shows that invalid UTF-8 is passed on as it is.
  const std::string odd = std::string("a&o=x + \xC3\xA9 \x80 -._~ %41#?/");
  api->PARAMS()->ADDNEWNODE("o", "q7_recover");
  api->PARAMS()->ADDNEWNODE("email", odd);
  Call();
  const auto requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Query, (TPairs{{"q7api", "1"}, {"o", "q7_recover"}, {"email", odd}}));
}

TEST_F(Api, LoginSendsThePasswordOnlyInTheBody) {
  LogIn();
  api->PARAMS()->ADDNEWNODE("o", "q7_login");
  api->PARAMS()->ADDNEWNODE("u", "U1001");
  api->PARAMS()->ADDNEWNODE("p", kPassword);
  const std::string url = api->GETURL();
  // The caller's p is left out of the address, the given u is not repeated, and hs and cid are
  // appended.
  EXPECT_EQ(url, server->BaseUrl() + "&o=q7_login&u=U1001&hs=" + URLENCODEAPI(HARDWARESIGNATURE()) +
                     "&cid=12");
  const std::string seen = Call();
  const auto requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Parts, (TPairs{{"p", kPassword}}));
  EXPECT_EQ(result, "1");
  EXPECT_EQ(kn, "U1001");
  // While the handler runs, the node holds the parameters besides the reply.
  EXPECT_NE(seen.find("<params>"), std::string::npos);
  // The node is empty after the handler.
  EXPECT_EQ(api->Data()->Count(), 0);
  // Neither the password nor the query reaches the debug log.
  const std::string text = log->Text();
  EXPECT_EQ(text.find("pw&"), std::string::npos);
  EXPECT_EQ(text.find("q7api=1"), std::string::npos);
  EXPECT_EQ(requests[0].RawQuery.find("p="), std::string::npos);
}

TEST_F(Api, AutomaticValuesForTheLoggedInUser) {
  LogIn();
  api->PARAMS()->ADDNEWNODE("o", "q7_password");
  api->PARAMS()->ADDNEWNODE("p2", "new pw");
  // Only o and p2 were given: u, hs and cid are filled in for the address, and p for the body,
  // where it goes ahead of p2.
  EXPECT_EQ(api->GETURL(), server->BaseUrl() + "&o=q7_password&u=U1001&hs=" +
                               URLENCODEAPI(HARDWARESIGNATURE()) + "&cid=12");
  EXPECT_EQ(api->GETBODYPARTS(), (TPairs{{"p", kPassword}, {"p2", "new pw"}}));
  Call();
  auto requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Parts, (TPairs{{"p", kPassword}, {"p2", "new pw"}}));
  EXPECT_EQ(result, "1");
  EXPECT_EQ(server->Account("U1001").Password, "new pw");
  for (const auto& [k, v] : requests[0].Query) {
    EXPECT_NE(k, "p");
    EXPECT_NE(k, "p2");
  }

  // A caller's own body keeps its parts; the password is added and the body
  // closed.
  server->ClearLog();
  // The call above changed the password on the server only, and the automatic p is read from the
  // keyring, so the entry has to follow by hand.
  keyring.Entries[{"U1001", "password"}] = "new pw";
  api->PARAMS()->ADDNEWNODE("o", "q7_sync_commit");
  api->PARAMS()->ADDNEWNODE("code", "drills/a.sync");
  TMemoryStream body;
  // MULTIPARTEND is not called, because the password part still has to go in ahead of the closing
  // boundary.
  MULTIPARTADD(body, "data", "<drill><x>1</x></drill>");
  Call(&body);
  requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Parts, (TPairs{{"data", "<drill><x>1</x></drill>"}, {"p", "new pw"}}));
  EXPECT_EQ(result, "1");
  ASSERT_EQ(server->Versions().size(), 1u);
  EXPECT_EQ(server->Versions()[0].Code, "U1001@S000000002001#drills/a.sync");
}

TEST_F(Api, NoClientIdGivesQ) {
  LogIn();
  // A blank client id is sent as the letter q, not as an empty value.
  admin->FUserLocal->FOCN("client_id")->SETVALUE("");
  api->PARAMS()->ADDNEWNODE("o", "q7_account");
  EXPECT_NE(api->GETURL().find("&cid=q"), std::string::npos);
}

TEST_F(Api, TheMainFormIsDisabledWhileTheServerWorks) {
  Start();
  MakeApi();
  // Atomic because the server's side writes it: 0 means no request came, 1 that the form was
  // disabled, 2 that it was enabled.
  std::atomic<int> disabledAtServer{0};
  server->OnRequest = [this, &disabledAtServer](const cvntest::TQ7Request&) {
    disabledAtServer = form->Enabled() ? 2 : 1;
  };
  api->PARAMS()->ADDNEWNODE("o", "q7_recover");
  Call();
  EXPECT_TRUE(pumpedDisabled);
  EXPECT_EQ(disabledAtServer.load(), 1);
  EXPECT_TRUE(handlerEnabled);
  EXPECT_TRUE(form->Enabled());
  // The one-second wait ran on the test's clock.
  EXPECT_GE(now, 1000);
}

TEST_F(Api, FailuresStillReachTheHandler) {
  Start();
  MakeApi();
  cvntest::TQ7Fault f;
  f.Operation = "q7_recover";
  f.Kind = cvntest::TQ7FaultKind::NotXml;
  f.Text = "oops";
  server->AddFault(f);
  api->PARAMS()->ADDNEWNODE("o", "q7_recover");
  Call();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ok, "0");
  EXPECT_EQ(status, "911");
  // The reply was not markup, so there is no q7api node and the value reads as empty.
  EXPECT_EQ(result, "");
  EXPECT_EQ(api->Data()->Count(), 0);

  // A base address that is not https sends nothing.
  server->ClearLog();
  // Host and port are the live server's, so only the scheme can stop the request. The handler
  // still runs, with status 1.
  api->BaseURL = "http://127.0.0.1:" + std::to_string(server->Port()) + "/c/?q7api=1";
  api->PARAMS()->ADDNEWNODE("o", "q7_recover");
  Call();
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(status, "1");
  EXPECT_EQ(ok, "0");
  EXPECT_TRUE(server->Log().empty());
}

TEST_F(Api, ServerAnswersMalformedRequests) {
  Start();
  MakeApi();
  api->PARAMS()->ADDNEWNODE("o", "q7_recover");
  api->PARAMS()->ADDNEWNODE("email", "a@b.example");
  // A second email under the same name makes the request malformed, which the server answers with
  // 2.
  api->PARAMS()->ADDNEWNODE("email", "c@d.example");
  Call();
  EXPECT_EQ(result, "2");
  // The earlier parameters are gone after a call: had the two emails stayed, the answer would
  // again be 2 and not 3 for an unknown operation.
  api->PARAMS()->ADDNEWNODE("o", "q7_nothing");
  Call();
  EXPECT_EQ(result, "3");
}

TEST_F(Api, DownloadAddressAndTheService) {
  Start();
  MakeApi();
  // Keeps the origin of BaseURL and replaces its path and query.
  EXPECT_EQ(api->DOWNLOADURL(), server->Origin() + "/api/blob_get/");
  TCvnAPI configured(nullptr);
  EXPECT_EQ(configured.BaseURL.rfind("https://", 0), 0u);
  // The expected ending has 11 characters, hence the 11.
  EXPECT_EQ(configured.BaseURL.substr(configured.BaseURL.size() - 11), "/c/?q7api=1");
  // Cleared first, so that a factory found below can only come from INSTALLHOMESERVICES.
  CVNSERVICES = {};
  INSTALLHOMESERVICES();
  ASSERT_TRUE(CVNSERVICES.CreateApi);
  // Made without an owner, so the test has to delete it.
  std::unique_ptr<TComponent> made(CVNSERVICES.CreateApi(nullptr));
  EXPECT_NE(dynamic_cast<TCvnAPI*>(made.get()), nullptr);
}

}  // namespace
}  // namespace hometest
