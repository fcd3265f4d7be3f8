// The web API's loopback stand-in for tests: an HTTPS server on 127.0.0.1
// (a free port) on its own thread, with accounts, file versions and blobs
// in memory, a log of the requests it received, and faults scripted per
// operation and nth request.
//
// Replies are "text/xml; charset=utf-8" documents rooted at "q7api" with
// "result": "1" ok, "0" wrong credentials (err "auth"), "2" malformed, "3"
// unknown operation; "q7_new" answers "E1" for the e-mail address and "H1"
// for the nickname. Paths other than "/c/" and "/api/blob_get/..." answer
// 404, bodies over 32 MiB 413.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_tls.h"

namespace httplib {
class SSLServer;
}

namespace cvntest {

using TPairs = std::vector<std::pair<std::string, std::string>>;

struct TQ7Request {
  std::string Method;
  std::string Path;
  std::string RawQuery;  // as received, without "?"
  TPairs Query;          // decoded, in order
  TPairs Parts;          // the multipart body's parts, in order
  TPairs Headers;        // as received
  std::string Body;
  // The value of the first query pair or part named name.
  std::string Q(const std::string& name) const;
  std::string Part(const std::string& name) const;
};

enum class TQ7FaultKind {
  Status,    // HTTP Status with a "q7api" document of result "9"
  Result,    // 200 with result Text
  NotXml,    // 200 with Text (not markup)
  Empty,     // 200 without a body
  Drop,      // announces the whole reply, sends Bytes bytes, closes
  Stall,     // sends nothing for StallMs
  Redirect,  // 302 to Text
  Oversize,  // 200 with Bytes bytes; Chunked: without a length
  LostReply, // handles the request (a commit is stored), then as Drop
  Streamed,  // 200, chunked, with the body Pieces makes piece by piece until
             // it answers false: a reply of any size never held whole
};

struct TQ7Fault {
  std::string Operation;  // "o", or the path for other paths; empty: any
  int32_t Nth = 0;        // the nth matching request (1-based); 0: every one
  TQ7FaultKind Kind = TQ7FaultKind::Status;
  int32_t Status = 500;
  std::string Text;
  int64_t Bytes = 0;
  bool Chunked = false;
  int32_t StallMs = 3000;
  std::string Code;  // only requests whose "code" begins with it; empty: any
  // Streamed: each call sets the next piece. Each request calls a copy of
  // the function made when it arrives, so state the function holds by value
  // starts from where it was when the fault was added, while state it
  // shares through a pointer carries on from one request to the next.
  std::function<bool(std::string& piece)> Pieces;
};

struct TQ7Account {
  std::string Key;  // "U" + digits
  std::string Handle, Email, Email2, Name, Paypal, Password, ClientId;
};

struct TQ7Version {
  std::string Path;  // the relative path ("code" of the commit)
  std::string Code;  // key + "@S" + 12 digits + "#" + path
  std::string Data;  // the file as committed
  int64_t Number = 0;
};

class TQ7Server {
public:
  // Makes the certificates in folder and starts listening.
  explicit TQ7Server(const std::string& folder);
  ~TQ7Server();

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  // "https://127.0.0.1:" port.
  std::string Origin() const;
  // Origin + "/c/?q7api=1".
  std::string BaseUrl() const;
  const TTestTls& Tls() const { return tls_; }

  void AddAccount(const TQ7Account& account);
  TQ7Account Account(const std::string& key);
  void AddFault(const TQ7Fault& fault);
  // Forgets every fault: the server answers as it should from now on.
  void ClearFaults();
  // Blobs served at "/api/blob_get/" + name.
  void SetBlob(const std::string& name, const std::string& bytes);
  // What "version_xml=1" adds: "mac" and "linux" ("version,file name"),
  // "linux" with the package's "size".
  void SetVersionXml(const std::string& mac, const std::string& linuxEntry, int64_t linuxSize);
  // Entries of one "q7_sync_update" page.
  void SetPageSize(int32_t n);
  std::vector<TQ7Version> Versions();
  // Stores a version of path for the account key as if it had been
  // committed, data unchecked (sent as it is inside "data"); answers its
  // code.
  std::string AddVersion(const std::string& key, const std::string& path,
                         const std::string& data);

  // Called on the server's thread with each request before it is answered
  // (set before any request is sent).
  std::function<void(const TQ7Request& request)> OnRequest;

  std::vector<TQ7Request> Log();
  void ClearLog();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  TTestTls tls_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace cvntest
