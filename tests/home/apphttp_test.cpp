/*
 * Checks that the HTTP helpers turn each outcome of a transfer into one status, and what they then
 * leave in the caller's node, string, stream or file. Requests go to a loopback server with faults
 * scripted per operation or path, and its request log shows whether a case got that far. The
 * time-out, size caps and CA file are settings outside the calls, so the XML cases restore theirs
 * before each request and let the case's setup change them afterwards.
 */
#include "home/apphttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "foundation/appuuencode.h"
#include "foundation/appxml.h"
#include "platform/net/net_request.h"
#include "tests/home/http_fixture.h"

namespace hometest {
namespace {

using cvntest::TQ7Fault;
using cvntest::TQ7FaultKind;

// Success covers 100 to 299 with both edges tested, and 999 as well. An answer is a wider notion:
// 404 and 911 count as answered although neither is a success.
TEST(AppHttp, SuccessAndErrorMessage) {
  for (auto [code, ok] : {std::pair{99, false}, {100, true}, {200, true}, {299, true},
                          {300, false}, {911, false}, {999, true}})
    EXPECT_EQ(HTTP_SUCCESS(code), ok) << code;
  EXPECT_EQ(HTTP_ERRORMESSAGE(200), "Error code: 200");
  EXPECT_EQ(HTTP_ERRORMESSAGE(-5), "Error code: -5");
  // A server answered: an HTTP status, or a reply that is not markup; not
  // the transfer's codes (6: the name not resolved, 7: no connection, 28: a
  // time-out, 60: a refused certificate) nor an unexpected failure.
  for (auto [code, answered] : {std::pair{0, false}, {6, false}, {7, false}, {28, false}, {60, false},
                                {99, false}, {100, true}, {200, true}, {404, true}, {599, true},
                                {901, false}, {911, true}})
    EXPECT_EQ(HTTP_ANSWERED(code), answered) << code;
}

// One request per case against the loopback server; each case's faults are
// scripted for its own operation name.
struct XmlCase {
  // Also the operation in the URL and the text looked for in the log, so it must be unique and
  // need no URL encoding.
  const char* name;
  // Runs after the defaults are set and may replace the URL in place.
  std::function<void(HttpTest& t, std::string& url)> setup;
  int32_t code;
  bool parsed;        // the node holds the "q7api" reply
  // Compared only when the code is not a success, so the "empty" case, with 200, leaves it
  // unchecked.
  const char* data;   // "~result" > "error" > "data" on failure
  // True as soon as the request arrives, even if the reply stalls, breaks off or grows too large.
  bool reachesServer;
};

class AppHttpXml : public HttpTest {};

TEST_F(AppHttpXml, EveryOutcomeIsOneStatus) {
  // Already true before the request starts, so the transfer has to end with 42 and nothing may
  // reach the server.
  std::atomic<bool> cancelled{true};
  const std::atomic<bool>* cancel = nullptr;
  std::string closedOrigin;
  {
    // Started only to obtain a port, then destroyed at the end of the block, so that connecting to
    // its origin is refused.
    cvntest::TQ7Server gone(tmp.Sub("gone"));
    closedOrigin = gone.Origin();
  }
  auto fault = [](TQ7FaultKind kind, int32_t status = 0, const char* text = "",
                  int64_t bytes = 0, bool chunked = false) {
    // Captures by value, because the outer call's parameters are gone by the time a setup runs.
    return [=](HttpTest& t, std::string& url) {
      TQ7Fault f;
      // Takes what follows the last equals sign: a URL ending in "&o=stall" gives "stall". The
      // operation must therefore stay the last parameter.
      f.Operation = url.substr(url.rfind('=') + 1);
      f.Kind = kind;
      f.Status = status;
      f.Text = text;
      f.Bytes = bytes;
      f.Chunked = chunked;
      t.server->AddFault(f);
    };
  };
  const std::vector<XmlCase> cases = {
      {"xml", [](HttpTest&, std::string&) {}, 200, true, "", true},
      {"notxml", fault(TQ7FaultKind::NotXml, 0, "not xml"), 911, false, "not xml", true},
      {"empty", fault(TQ7FaultKind::Empty), 200, false, "", true},
      {"status500", fault(TQ7FaultKind::Status, 500), 500, false,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<q7api><result>9</result><err>fault</err></q7api>",
       true},
      {"redirect", fault(TQ7FaultKind::Redirect, 0, "https://127.0.0.1:1/elsewhere"), 302, false,
       "", true},
      {"closed",
       [&](HttpTest&, std::string& url) {
         // The operation is kept in the new address because the log check below looks for it.
         url = closedOrigin + "/c/?q7api=1&o=closed";
       },
       7, false, "", false},
      {"plainhttp",
       [](HttpTest& t, std::string& url) {
         // The port is the live server's, so the scheme alone accounts for status 1 and the empty
         // request log.
         url = "http://127.0.0.1:" + std::to_string(t.server->Port()) + "/c/?q7api=1&o=plainhttp";
       },
       1, false, "", false},
      {"otherca",
       [](HttpTest& t, std::string&) { platform::NetSetCaFile(t.server->Tls().OtherCaFile); }, 60,
       false, "", false},
      {"stall",
       [&](HttpTest& t, std::string& url) {
         // One second in place of the usual 60 keeps the stalled case short.
         HTTP_TIMEOUT = 1;
         fault(TQ7FaultKind::Stall)(t, url);
       },
       28, false, "", true},
      {"oversize",
       [&](HttpTest& t, std::string& url) {
         HTTP_MAXREPLY = 1024;
         fault(TQ7FaultKind::Oversize, 0, "", 2048)(t, url);
       },
       63, false, "", true},
      {"oversizechunked",
       [&](HttpTest& t, std::string& url) {
         // A chunked reply announces no length, so the cap of 1024 can take effect only while the
         // 4096 bytes come in.
         HTTP_MAXREPLY = 1024;
         fault(TQ7FaultKind::Oversize, 0, "", 4096, true)(t, url);
       },
       63, false, "", true},
      {"dropped", fault(TQ7FaultKind::Drop, 0, "", 300), 18, false, "", true},
      {"cancelled", [&](HttpTest&, std::string&) { cancel = &cancelled; }, 42, false, "", false},
  };
  for (const XmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = server->BaseUrl() + "&o=" + c.name;
    cancel = nullptr;
    // Undoes the "otherca" case, whose foreign CA file would make the later cases fail with 60.
    platform::NetSetCaFile(server->Tls().CaFile);
    HTTP_TIMEOUT = 60;
    HTTP_MAXREPLY = 32 * 1024 * 1024;
    server->ClearLog();
    c.setup(*this, url);
    TXMLNode node;
    // A leftover child that must be gone after the call, whether or not the reply can be parsed.
    node.ADDNEWNODE("stale", "x");
    EXPECT_EQ(HTTP_GET2XML(url, nullptr, &node, cancel), c.code);
    EXPECT_EQ(node.VAL("~result > http_code"), std::to_string(c.code));
    EXPECT_EQ(node.FINDNODE("stale", false), nullptr);
    if (c.parsed) {
      EXPECT_EQ(node.Name, "q7api");
      EXPECT_EQ(node.VAL("result"), "3");
      EXPECT_EQ(node.FINDNODE("~result > error", false), nullptr);
    } else {
      // Holds for "status500" too: its body is well-formed XML, yet it is kept as text under the
      // error and not as nodes.
      EXPECT_EQ(node.Count(), 1);
      ASSERT_NE(node.GETNODE(0), nullptr);
      EXPECT_EQ(node.GETNODE(0)->Name, "~result");
    }
    if (!HTTP_SUCCESS(c.code)) {
      EXPECT_EQ(node.VAL("~result > error > data"), c.data);
      EXPECT_EQ(node.VAL("~result > error > comment"),
                "HTTP ERROR CODE: " + std::to_string(c.code));
    }
    const auto requests = server->Log();
    EXPECT_EQ(requests.size(), c.reachesServer ? 1u : 0u);
    if (!HTTP_SUCCESS(c.code)) {
      EXPECT_NE(log->Text().find(std::string("c/ o=") + c.name + " status " +
                                 std::to_string(c.code)),
                std::string::npos);
    }
    // Without a reply, the transfer's own reason follows the status.
    if (c.code < 100) {
      EXPECT_NE(log->Text().find(std::string("c/ o=") + c.name + " status " + std::to_string(c.code) + " ("),
                std::string::npos)
          << log->Text();
    }
  }
  // The log names host, path and operation, never the query.
  EXPECT_EQ(log->Text().find("q7api=1"), std::string::npos);
}

TEST_F(AppHttpXml, HeaderLinesAndTheMultipartBody) {
  std::string reply;
  // Repeated Accept lines are all sent, while of two Content-Type lines the last one wins. The
  // entry with a line break inside must not turn into a second header, so neither X nor Y may
  // arrive.
  const std::vector<std::string> headers = {"Accept=text/a", "Accept=text/b",
                                            "Content-Type=x/one", "Content-Type=x/two",
                                            "X=a\r\nY: b"};
  EXPECT_EQ(HTTP_GET2STRING(server->BaseUrl() + "&o=h", nullptr, reply, &headers), 200);
  auto requests = server->Log();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::string> accept, type;
  for (const auto& [k, v] : requests[0].Headers) {
    if (k == "Accept") accept.push_back(v);
    if (k == "Content-Type") type.push_back(v);
    EXPECT_NE(k, "X");
    EXPECT_NE(k, "Y");
  }
  EXPECT_EQ(accept, (std::vector<std::string>{"text/a", "text/b"}));
  EXPECT_EQ(type, (std::vector<std::string>{"x/two"}));
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_NE(log->Text().find("WARNING"), std::string::npos);

  // A body goes as POST under its own boundary; an empty one as GET.
  server->ClearLog();
  TMemoryStream body;
  MULTIPARTADD(body, "data", "<a>1</a>");
  MULTIPARTADD(body, "p", "x y");
  MULTIPARTEND(body);
  EXPECT_EQ(HTTP_GET2STRING(server->BaseUrl() + "&o=h", &body, reply, nullptr), 200);
  // The pointer is not null here, so it is the size of the body that decides between GET and POST.
  TMemoryStream empty;
  EXPECT_EQ(HTTP_GET2STRING(server->BaseUrl() + "&o=h", &empty, reply, nullptr), 200);
  requests = server->Log();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Parts,
            (cvntest::TPairs{{"data", "<a>1</a>"}, {"p", "x y"}}));
  std::string contentType;
  for (const auto& [k, v] : requests[0].Headers)
    if (k == "Content-Type") contentType = v;
  // Reading starts at the stream's current position, so it is moved back to the start first.
  body.SetPosition(0);
  const std::string sent = body.ReadRest();
  // The body opens with two dashes, the boundary and a line break. For "--B12" the break is at 5,
  // so 3 characters from index 2 give "B12".
  EXPECT_EQ(contentType, "multipart/form-data; boundary=" + sent.substr(2, sent.find("\r\n") - 2));
  EXPECT_EQ(requests[1].Method, "GET");
  EXPECT_TRUE(requests[1].Body.empty());
}

class AppHttpDownload : public HttpTest {};

TEST_F(AppHttpDownload, LandsWholeOrNotAtAll) {
  std::string bytes;
  // The multiplier is odd, so each run of 256 bytes holds all byte values, zero and line breaks
  // included. The largest product, 99999 * 7919, still fits an int.
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7919) & 255);
  server->SetBlob("f.bin", bytes);
  const std::string file = tmp.Path() + "f.bin";
  EXPECT_EQ(HTTP_FILEDOWNLOAD(Url("/api/blob_get/f.bin"), file), 200);
  EXPECT_EQ(cvntest::ReadBytes(file), bytes);
  TMemoryStream stream;
  EXPECT_EQ(HTTP_FILEDOWNLOAD(Url("/api/blob_get/f.bin"), stream), 200);
  EXPECT_EQ(std::string(stream.Memory(), stream.Size()), bytes);

  TQ7Fault drop;
  // A download has no operation parameter, so the fault is matched by the path.
  drop.Operation = "/api/blob_get/g.bin";
  drop.Kind = TQ7FaultKind::Drop;
  drop.Bytes = 500;
  server->AddFault(drop);
  server->SetBlob("g.bin", bytes);
  const std::string other = tmp.Path() + "g.bin";
  // The reply breaks off after the transfer began, so this shows that the partial file is removed
  // as well.
  EXPECT_EQ(HTTP_FILEDOWNLOAD(Url("/api/blob_get/g.bin"), other), 18);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(other + ".~part"));
  // The body of an error reply must not be saved as if it were the file.
  EXPECT_EQ(HTTP_FILEDOWNLOAD(Url("/api/blob_get/missing"), other), 404);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(other + ".~part"));

  // Over the cap: nothing kept, the old file untouched.
  HTTP_MAXDOWNLOAD = 1000;
  EXPECT_EQ(HTTP_FILEDOWNLOAD(Url("/api/blob_get/f.bin"), file), 63);
  EXPECT_EQ(cvntest::ReadBytes(file), bytes);
  TMemoryStream capped;
  EXPECT_EQ(HTTP_FILEDOWNLOAD(Url("/api/blob_get/f.bin"), capped), 63);
  EXPECT_EQ(capped.Size(), 0);
}

}  // namespace
}  // namespace hometest
