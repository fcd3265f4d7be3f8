/*
 * Runs an HTTPS server on the loopback address that plays the q7 API for tests, with accounts,
 * file versions and blobs held in memory. A request under /c/ is recorded, checked against the
 * scripted faults and, unless a fault answers it, carried out by Impl::operation, whose XML is
 * wrapped by document. The server's threads and the test share the data in Impl, so access goes
 * through its lock. The constructor returns once the server is listening, and the destructor ends
 * stalls before it joins the thread.
 */
#include "tests/support/q7_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "foundation/appxml.h"

namespace cvntest {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // The negative result marks a character that is not a hex digit, which percentDecode tests
  // before it combines two digits.
  return -1;
}

// %XX only; a stray "%" stays.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41b%" becomes "Ab%". A "+" is kept as it is and not
    // turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Order and repeated keys are kept, because operation checks the first pair and rejects
// duplicates. Splitting comes before decoding, so an encoded "&" or "=" stays part of its value.
// "a=1&&b" gives a with "1" and b with an empty value.
TPairs parseQuery(const std::string& query) {
  TPairs pairs;
  size_t p = 0;
  while (p < query.size()) {
    size_t amp = query.find('&', p);
    if (amp == std::string::npos) amp = query.size();
    const std::string item = query.substr(p, amp - p);
    const size_t eq = item.find('=');
    if (!item.empty())
      pairs.emplace_back(percentDecode(item.substr(0, eq)),
                         eq == std::string::npos ? std::string() : percentDecode(item.substr(eq + 1)));
    p = amp + 1;
  }
  return pairs;
}

// The parts of a multipart body; a missing closing delimiter is tolerated.
TPairs parseParts(const std::string& body, const std::string& contentType) {
  TPairs parts;
  const size_t b = contentType.find("boundary=");
  if (b == std::string::npos) return parts;
  // Everything after "boundary=" is taken as the boundary, so it has to be unquoted and the last
  // parameter.
  const std::string delimiter = "--" + contentType.substr(b + 9);
  size_t p = body.find(delimiter);
  while (p != std::string::npos) {
    p += delimiter.size();
    // A delimiter followed by "--" closes the body; one followed by a line break starts another
    // part.
    if (body.compare(p, 2, "--") == 0) break;
    if (body.compare(p, 2, "\r\n") == 0) p += 2;
    const size_t headEnd = body.find("\r\n\r\n", p);
    if (headEnd == std::string::npos) break;
    const std::string head = body.substr(p, headEnd - p);
    std::string name;
    const size_t n = head.find("name=\"");
    // The name runs from after the six characters of name=" to the next quote. A part without one
    // is kept under an empty name.
    if (n != std::string::npos) name = head.substr(n + 6, head.find('"', n + 6) - n - 6);
    const size_t start = headEnd + 4;
    size_t next = body.find("\r\n" + delimiter, start);
    std::string value;
    // Without a further delimiter the rest of the body is the value, less one trailing line break.
    // p then becomes npos, which ends the loop.
    if (next == std::string::npos) {
      value = body.substr(start);
      if (value.size() >= 2 && value.compare(value.size() - 2, 2, "\r\n") == 0)
        value.resize(value.size() - 2);
    } else {
      value = body.substr(start, next - start);
      // Steps over the line break before the delimiter, so that p points at the delimiter itself,
      // as the top of the loop expects.
      next += 2;
    }
    parts.emplace_back(name, value);
    p = next;
  }
  return parts;
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the value is escaped, so the name must already be a valid element name.
std::string leaf(const std::string& name, const std::string& value) {
  return "<" + name + ">" + xmlEscape(value) + "</" + name + ">";
}

// The children are inserted as they are, so they must be finished XML, such as leaf returns.
std::string document(const std::string& children) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<q7api>" + children + "</q7api>";
}

bool validNickname(const std::string& s) {
  if (s.size() < 3 || s.size() > 30) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  return true;
}

// The test for "@" comes first and also rules out an empty string, for which back() would be
// undefined. A dot must follow the "@" but may not end the address.
bool validEmail(const std::string& s) {
  const size_t at = s.find('@');
  return at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos &&
         s.back() != '.' && s.find_first_of(" <>\"&") == std::string::npos;
}

// Folds ASCII letters only, so comparisons do not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Accepts relative paths of 1 to 200 characters. "a/b.xml" passes, while "/a", ".a", "a//b" and
// "a..b" are refused.
bool validPath(const std::string& path) {
  if (path.empty() || path.size() > 200 || path[0] == '/' || path[0] == '.') return false;
  if (path.find("..") != std::string::npos || path.find("//") != std::string::npos) return false;
  for (char c : path)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '.' || c == '_' || c == '-' || c == '/'))
      return false;
  return true;
}

// Carries the real content type of a multipart request past the library; record puts it back and
// leaves this header out of the log.
constexpr char kOriginalType[] = "X-Q7-Original-Content-Type";

}  // namespace

// The first match wins, and a missing key looks the same as an empty value.
std::string TQ7Request::Q(const std::string& name) const {
  for (const auto& [k, v] : Query)
    if (k == name) return v;
  return std::string();
}

std::string TQ7Request::Part(const std::string& name) const {
  for (const auto& [k, v] : Parts)
    if (k == name) return v;
  return std::string();
}

struct TQ7Server::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::mutex lock;
  std::atomic<bool> stopping{false};
  std::map<std::string, TQ7Account> accounts;
  int64_t nextKey = 1001;
  int64_t nextClient = 12;
  // A fault with the number of requests that have matched it so far, which takeFault compares with
  // Nth.
  struct Scripted {
    TQ7Fault fault;
    int32_t seen = 0;
  };
  std::vector<Scripted> faults;
  std::map<std::string, std::string> blobs;
  std::vector<TQ7Version> versions;
  int64_t nextNumber = 2001;
  int32_t pageSize = 50;
  std::string versionMac, versionLinux;
  int64_t versionLinuxSize = 0;
  std::vector<TQ7Request> log;

  // The fault for this request, counted; false when none applies.
  bool takeFault(const std::string& operation, const std::string& code, TQ7Fault& out) {
    std::lock_guard<std::mutex> g(lock);
    // Faults are tried in the order added, and the first that fires ends the search, so later ones
    // do not count that request. With Nth 1 and then Nth 2 on the same operation, the second fires
    // on the third request: the first request never reached it.
    for (Scripted& s : faults) {
      if (!s.fault.Operation.empty() && s.fault.Operation != operation) continue;
      // Code is matched as a prefix, and an empty Code or Operation matches any request.
      if (!s.fault.Code.empty() && code.compare(0, s.fault.Code.size(), s.fault.Code) != 0)
        continue;
      ++s.seen;
      if (s.fault.Nth == 0 || s.seen == s.fault.Nth) {
        out = s.fault;
        return true;
      }
    }
    return false;
  }

  // Sleeps in short slices so that the destructor, which sets stopping, need not wait for the
  // whole stall. The caller must not hold the lock, or other requests would stall too.
  void stall(int32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Answers the fault; false when the request is to go on normally.
  bool applyFault(const TQ7Fault& f, httplib::Response& res) {
    switch (f.Kind) {
      case TQ7FaultKind::Status:
        res.status = f.Status;
        res.set_content(document(leaf("result", "9") + leaf("err", "fault")),
                        "text/xml; charset=utf-8");
        return true;
      case TQ7FaultKind::Result:
        res.set_content(document(leaf("result", f.Text) + leaf("err_msg", "Scripted failure.")),
                        "text/xml; charset=utf-8");
        return true;
      case TQ7FaultKind::NotXml:
        res.set_content(f.Text, "text/xml; charset=utf-8");
        return true;
      case TQ7FaultKind::Empty:
        res.set_content("", "text/xml; charset=utf-8");
        return true;
      case TQ7FaultKind::LostReply:
      case TQ7FaultKind::Drop: {
        const int64_t sent = f.Bytes;
        // Announces 1000 bytes more than it sends and then returns false, which breaks the
        // connection, so the client sees a reply cut off after the sent bytes.
        res.set_content_provider(
            static_cast<size_t>(sent + 1000), "text/xml; charset=utf-8",
            [sent](size_t offset, size_t, httplib::DataSink& sink) {
              const std::string bytes(static_cast<size_t>(sent), 'x');
              if (offset == 0 && sent > 0) sink.write(bytes.data(), bytes.size());
              return false;
            });
        return true;
      }
      case TQ7FaultKind::Stall:
        // False lets the normal answer follow after the delay.
        stall(f.StallMs);
        return false;
      case TQ7FaultKind::Streamed: {
        // The copy is held by the provider, which runs after this function has returned and the
        // caller's fault is gone.
        std::function<bool(std::string&)> pieces = f.Pieces;
        res.set_chunked_content_provider(
            "text/xml; charset=utf-8", [pieces](size_t, httplib::DataSink& sink) mutable {
              std::string piece;
              if (pieces && pieces(piece)) {
                // An empty piece sends nothing but keeps the stream open for another call; when
                // pieces returns false, or is not set, the reply is completed.
                if (!piece.empty()) return sink.write(piece.data(), piece.size());
                return true;
              }
              sink.done();
              return true;
            });
        return true;
      }
      case TQ7FaultKind::Redirect:
        res.status = 302;
        res.set_header("Location", f.Text);
        res.set_content("", "text/plain");
        return true;
      case TQ7FaultKind::Oversize: {
        const std::string bytes(static_cast<size_t>(f.Bytes), 'x');
        // The plain form announces its length in advance. The chunked form does not, so the client
        // finds out the size only by reading.
        if (!f.Chunked) {
          res.set_content(bytes, "text/xml; charset=utf-8");
        } else {
          res.set_chunked_content_provider(
              "text/xml; charset=utf-8", [bytes](size_t offset, httplib::DataSink& sink) {
                if (offset >= bytes.size()) {
                  sink.done();
                  return true;
                }
                // Sends at most 512 bytes a call: 1200 bytes go out as 512, 512 and 176, and the
                // next call finds the offset at the end and finishes.
                const size_t n = std::min<size_t>(512, bytes.size() - offset);
                sink.write(bytes.data() + offset, n);
                return true;
              });
        }
        return true;
      }
    }
    return false;
  }

  std::string details(const TQ7Account& a) {
    return leaf("handle", a.Handle) + leaf("name", a.Name) + leaf("email", a.Email) +
           leaf("email2", a.Email2) + leaf("paypal", a.Paypal);
  }

  // The account of "u" whose password is "p", or nullptr.
  TQ7Account* authenticate(const TQ7Request& r, bool byNameToo) {
    // The first account that matches decides, and a wrong password does not lead on to another. An
    // account with an empty password is always refused. The pointer leads into accounts, so the
    // caller must hold the lock while using it.
    const std::string u = r.Q("u");
    for (auto& [key, a] : accounts) {
      const bool named = key == u || (byNameToo && (lower(a.Handle) == lower(u) ||
                                                    (!a.Email.empty() && lower(a.Email) == lower(u))));
      if (named) return a.Password == r.Part("p") && !a.Password.empty() ? &a : nullptr;
    }
    return nullptr;
  }

  std::string operation(const TQ7Request& r) {
    // Held for the whole operation, so each request sees and changes the data in one step. The
    // mutex is not recursive: nothing called from here may lock it again.
    std::lock_guard<std::mutex> g(lock);
    // Malformed: no "q7api=1" first, a key twice, a password in the address.
    if (r.Query.empty() || r.Query[0] != std::make_pair(std::string("q7api"), std::string("1")))
      return leaf("result", "2") + leaf("err", "malformed");
    // The inner loop compares each key with the later ones, so that every pair of keys is checked
    // once.
    for (size_t i = 0; i < r.Query.size(); ++i) {
      if (r.Query[i].first == "p" || r.Query[i].first == "p2")
        return leaf("result", "2") + leaf("err", "malformed");
      for (size_t j = i + 1; j < r.Query.size(); ++j)
        if (r.Query[i].first == r.Query[j].first)
          return leaf("result", "2") + leaf("err", "malformed");
    }
    const std::string o = r.Q("o");
    const std::string denied = leaf("result", "0") + leaf("err", "auth") +
                               leaf("err_msg", "Wrong nickname or password.");
    if (o == "q7_new") {
      const std::string id = r.Q("id"), email = r.Q("email");
      // Taken names and addresses are looked for before the format is checked, so a clash is
      // reported first. The comparison ignores case: "Anna" clashes with "anna".
      for (auto& [key, a] : accounts) {
        if (lower(a.Handle) == lower(id))
          return leaf("result", "H1") + leaf("err_msg", "This nickname is taken.");
        if (lower(a.Email) == lower(email))
          return leaf("result", "E1") + leaf("err_msg", "This e-mail address is taken.");
      }
      if (!validNickname(id))
        return leaf("result", "H1") + leaf("err_msg", "The nickname is not valid.");
      if (!validEmail(email))
        return leaf("result", "E1") + leaf("err_msg", "The e-mail address is not valid.");
      TQ7Account a;
      // No password is set here, and authenticate refuses an empty one, so the test has to store
      // one through AddAccount before the account can log in.
      a.Key = "U" + std::to_string(nextKey++);
      a.Handle = id;
      a.Email = email;
      a.Name = r.Q("name");
      accounts[a.Key] = a;
      return leaf("result", "1");
    }
    if (o == "q7_recover") {
      for (auto& [key, a] : accounts)
        if (!a.Email.empty() && lower(a.Email) == lower(r.Q("email"))) return leaf("result", "1");
      return leaf("result", "0") + leaf("err", "email") +
             leaf("err_msg", "This e-mail address is not known.");
    }
    if (o == "q7_login") {
      // Login is the one operation that accepts the nickname or e-mail address as "u"; the others
      // need the account key, which this reply returns as "kn".
      TQ7Account* a = authenticate(r, true);
      if (!a) return denied;
      // The client number is given out at the first login and kept, so later logins return the
      // same one.
      if (a->ClientId.empty()) a->ClientId = std::to_string(nextClient++);
      return leaf("result", "1") + leaf("kn", a->Key) + leaf("client_id", a->ClientId) +
             details(*a);
    }
    if (o == "q7_account" || o == "q7_password" || o == "q7_sync_update" ||
        o == "q7_sync_commit") {
      TQ7Account* a = authenticate(r, false);
      if (!a) return denied;
      if (o == "q7_account") {
        // All three fields are overwritten, so a parameter left out of the request empties its
        // field.
        a->Email = r.Q("email");
        a->Email2 = r.Q("email2");
        a->Name = r.Q("name");
        return leaf("result", "1") + details(*a);
      }
      if (o == "q7_password") {
        if (r.Part("p2").empty()) return leaf("result", "2") + leaf("err", "malformed");
        a->Password = r.Part("p2");
        return leaf("result", "1") + details(*a);
      }
      if (o == "q7_sync_commit") {
        const std::string path = r.Q("code");
        TXMLNode parsed;
        std::string error;
        // The data must parse as XML because q7_sync_update later puts it into its reply without
        // escaping.
        if (!validPath(path) || r.Part("data").empty() || !parsed.SETSOURCE(r.Part("data"), error))
          return leaf("result", "2") + leaf("err", "malformed");
        TQ7Version v;
        v.Path = path;
        v.Number = nextNumber++;
        char digits[16];
        // The number is padded to twelve digits, the width q7_sync_update reads back. Number 2001
        // of account U1001 for "a/b.xml" gives "U1001@S000000002001#a/b.xml".
        std::snprintf(digits, sizeof digits, "%012lld", static_cast<long long>(v.Number));
        v.Code = a->Key + "@S" + digits + "#" + path;
        v.Data = r.Part("data");
        versions.push_back(v);
        return leaf("result", "1") + "<syncdata>" + leaf("code", v.Code) + "</syncdata>";
      }
      // q7_sync_update: the newest version of each file above the cursor.
      int64_t cursor = 0;
      const std::string code = r.Q("code");
      const size_t s = code.find("@S");
      // The twelve digits after "@S" are the cursor; a code without "@S" leaves it at 0, which
      // asks for everything.
      if (s != std::string::npos) cursor = std::atoll(code.substr(s + 2, 12).c_str());
      std::map<std::string, const TQ7Version*> newest;
      for (const TQ7Version& v : versions)
        if (v.Code.compare(0, a->Key.size() + 1, a->Key + "@") == 0 && v.Number > cursor)
          newest[v.Path] = &v;
      std::vector<const TQ7Version*> list;
      for (auto& [path, v] : newest) list.push_back(v);
      // The map is in path order, but paging needs number order, so that the last code of a page
      // can be the next cursor. With a at 2002 and 2004 and b at 2003, the list is b 2003, a 2004;
      // a page of one sends b, and cursor 2003 then gives a.
      std::sort(list.begin(), list.end(),
                [](const TQ7Version* x, const TQ7Version* y) { return x->Number < y->Number; });
      std::string entries;
      const size_t n = std::min<size_t>(list.size(), static_cast<size_t>(pageSize));
      for (size_t i = 0; i < n; ++i)
        entries += "<file>" + leaf("kn", a->Key + "#" + list[i]->Path) +
                   leaf("code", list[i]->Code) + "<data>" + list[i]->Data + "</data></file>";
      std::string version;
      // The version block is sent only on request and once SetVersionXml has stored a non-empty
      // mac entry.
      if (r.Q("version_xml") == "1" && !versionMac.empty())
        version = "<version_xml>" + leaf("mac", versionMac) + "<linux size=\"" +
                  std::to_string(versionLinuxSize) + "\">" + xmlEscape(versionLinux) +
                  "</linux></version_xml>";
      return leaf("result", "1") + "<sync_update>" + entries + "</sync_update>" +
             leaf("more", list.size() > n ? "1" : "0") + version + details(*a);
    }
    return leaf("result", "3") + leaf("err", "unknown operation");
  }
};

// Each early return leaves the object without a listening thread and port_ unassigned; the
// destructor copes with that by testing the server and the thread.
TQ7Server::TQ7Server(const std::string& folder) : d(std::make_unique<Impl>()) {
  tls_ = MakeTestTls(folder);
  if (tls_.CaFile.empty()) return;
  d->server = std::make_unique<httplib::SSLServer>(tls_.CertFile.c_str(), tls_.KeyFile.c_str());
  if (!d->server->is_valid()) return;
  httplib::SSLServer& server = *d->server;
  server.set_payload_max_length(32 * 1024 * 1024);
  // One request per connection, so a broken or stalled reply cannot affect a later request on the
  // same connection.
  server.set_keep_alive_max_count(1);
  // The program's multipart bodies are read here, so that a body without its
  // closing delimiter still arrives.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // This handler runs before the body is read. Changing the type to octet-stream makes the
    // library hand over the raw bytes instead of parsing the parts, and the cast is needed because
    // the handler gets a const request.
    auto& r = const_cast<httplib::Request&>(req);
    const std::string type = r.get_header_value("Content-Type");
    if (type.rfind("multipart/form-data", 0) == 0) {
      r.headers.erase("Content-Type");
      r.headers.emplace("Content-Type", "application/octet-stream");
      r.headers.emplace(kOriginalType, type);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto record = [this](const httplib::Request& req) {
    TQ7Request r;
    r.Method = req.method;
    // The raw target is split here, so that RawQuery keeps the encoding the client sent.
    const size_t q = req.target.find('?');
    r.Path = req.target.substr(0, q);
    r.RawQuery = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    r.Query = parseQuery(r.RawQuery);
    r.Body = req.body;
    for (const auto& [k, v] : req.headers) {
      // The address and port entries are added by the library itself and were not sent by the
      // client.
      if (k == kOriginalType || k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" ||
          k == "LOCAL_PORT")
        continue;
      if (k == "Content-Type" && req.has_header(kOriginalType))
        r.Headers.emplace_back(k, req.get_header_value(kOriginalType));
      else
        r.Headers.emplace_back(k, v);
    }
    if (req.has_header(kOriginalType))
      r.Parts = parseParts(req.body, req.get_header_value(kOriginalType));
    // The hook runs before the lock is taken, so it may call the locking methods of this server.
    // The request is not in the log yet at that point.
    if (OnRequest) OnRequest(r);
    std::lock_guard<std::mutex> g(d->lock);
    d->log.push_back(r);
    return r;
  };
  auto api = [this, record](const httplib::Request& req, httplib::Response& res) {
    const TQ7Request r = record(req);
    TQ7Fault fault;
    if (d->takeFault(r.Q("o"), r.Q("code"), fault)) {
      // The operation takes effect although the client never sees its answer; a Drop fault cuts
      // the reply without running it. takeFault has released the lock by now, as operation needs
      // it.
      if (fault.Kind == TQ7FaultKind::LostReply) d->operation(r);
      if (d->applyFault(fault, res)) return;
    }
    res.set_content(document(d->operation(r)), "text/xml; charset=utf-8");
  };
  server.Get("/c/", api);
  server.Post("/c/", api);
  server.Get(R"(/api/blob_get/(.+))", [this, record](const httplib::Request& req,
                                                     httplib::Response& res) {
    const TQ7Request r = record(req);
    TQ7Fault fault;
    // Blob requests are matched with their path as the operation and an empty code, so a fault
    // with a Code never applies to them.
    if (d->takeFault(r.Path, std::string(), fault) && d->applyFault(fault, res)) return;
    std::lock_guard<std::mutex> g(d->lock);
    auto it = d->blobs.find(percentDecode(req.matches[1]));
    if (it == d->blobs.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/octet-stream");
  });
  // The system picks a free port, so several servers can run at once. Binding before the thread
  // starts makes the port known here.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return;
  port_ = port;
  // The loop after this waits until the server runs, so that a request or a stop right after
  // construction meets a listening server.
  thread_ = std::thread([this] { d->server->listen_after_bind(); });
  while (!d->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TQ7Server::~TQ7Server() {
  // stopping is set first to end a stall in progress; the join then waits until the listener is
  // done, before Impl and the members it uses are destroyed.
  d->stopping = true;
  if (d->server) d->server->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TQ7Server::Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
std::string TQ7Server::BaseUrl() const { return Origin() + "/c/?q7api=1"; }

void TQ7Server::AddAccount(const TQ7Account& account) {
  std::lock_guard<std::mutex> g(d->lock);
  d->accounts[account.Key] = account;
}

// Returns a copy, so changing it has no effect on the server; an unknown key gives a default
// account.
TQ7Account TQ7Server::Account(const std::string& key) {
  std::lock_guard<std::mutex> g(d->lock);
  auto it = d->accounts.find(key);
  return it == d->accounts.end() ? TQ7Account() : it->second;
}

void TQ7Server::AddFault(const TQ7Fault& fault) {
  std::lock_guard<std::mutex> g(d->lock);
  // The count starts at 0, so Nth refers to matching requests from now on, not from the start of
  // the server.
  d->faults.push_back({fault, 0});
}

void TQ7Server::ClearFaults() {
  std::lock_guard<std::mutex> g(d->lock);
  d->faults.clear();
}

void TQ7Server::SetBlob(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> g(d->lock);
  d->blobs[name] = bytes;
}

void TQ7Server::SetVersionXml(const std::string& mac, const std::string& linuxEntry,
                              int64_t linuxSize) {
  std::lock_guard<std::mutex> g(d->lock);
  d->versionMac = mac;
  d->versionLinux = linuxEntry;
  d->versionLinuxSize = linuxSize;
}

void TQ7Server::SetPageSize(int32_t n) {
  std::lock_guard<std::mutex> g(d->lock);
  // A size of 0 sends no files but still reports more when some are waiting.
  d->pageSize = n;
}

std::vector<TQ7Version> TQ7Server::Versions() {
  std::lock_guard<std::mutex> g(d->lock);
  return d->versions;
}

// Stores a version as q7_sync_commit does, with the same numbering and code format, but checks
// neither account, path nor data. The data goes unescaped into replies, so it must be well-formed
// unless a broken reply is wanted. The returned code can serve as a cursor.
std::string TQ7Server::AddVersion(const std::string& key, const std::string& path,
                                  const std::string& data) {
  std::lock_guard<std::mutex> g(d->lock);
  TQ7Version v;
  v.Path = path;
  v.Number = d->nextNumber++;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%012lld", static_cast<long long>(v.Number));
  v.Code = key + "@S" + digits + "#" + path;
  v.Data = data;
  d->versions.push_back(v);
  return v.Code;
}

std::vector<TQ7Request> TQ7Server::Log() {
  std::lock_guard<std::mutex> g(d->lock);
  // The copy is made under the lock, so the caller can go through it while further requests are
  // being logged.
  return d->log;
}

void TQ7Server::ClearLog() {
  std::lock_guard<std::mutex> g(d->lock);
  d->log.clear();
}

}  // namespace cvntest
