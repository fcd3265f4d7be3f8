/*
 * Carries out HTTP requests and reduces their outcome to one integer status. HTTP_GET2XML calls
 * HTTP_GET2STRING, which calls HTTP_GET2STREAM, and that ends in get2stream; HTTP_GET2SINK enters
 * get2stream directly with a callback for the arriving bytes. The two downloads build their
 * request with downloadRequest instead and accept a 2xx status only. Failures are logged through
 * logFailure, which cuts the address down before it reaches the log. No state is kept between
 * calls, but the limits in the header are read anew for each request.
 */
#include "home/apphttp.h"

#include <algorithm>

#include "foundation/appdebug.h"
#include "foundation/appuuencode.h"
#include "foundation/appxml.h"
#include "home/ns_url_request.h"

namespace {

// Host and path of an address, without its query.
void hostAndPath(const std::string& url, std::string& host, std::string& path) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  host = url.substr(start, end - start);
  // User information before an "@" may hold a password, so it is dropped before the host can reach
  // the log.
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  // The search starts at the end of the host, so "/a/b?x=1" gives the path "/a/b", and an address
  // without a path gives an empty one.
  size_t q = url.find_first_of("?#", end);
  if (q == std::string::npos) q = url.size();
  path = url.substr(end, q - end);
}

// The value of the query key "o", kept only when it is a plain name.
std::string operationOf(const std::string& url) {
  const size_t q = url.find('?');
  if (q == std::string::npos) return std::string();
  size_t p = q + 1;
  // "<=" lets p equal the size, as after a trailing "&", where compare still accepts the position;
  // the last pair sets p to size + 1, which ends the loop. In "?a=1&o=get&b=2" p goes from 1 to 5,
  // where amp is 10 and the three characters from 7 on give "get".
  while (p <= url.size()) {
    size_t amp = url.find('&', p);
    if (amp == std::string::npos) amp = url.size();
    if (url.compare(p, 2, "o=") == 0) {
      std::string o = url.substr(p + 2, amp - p - 2);
      // One character outside the plain set discards the whole value, so free text from a query
      // cannot get into the log this way.
      for (char c : o)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
          return std::string();
      return o;
    }
    p = amp + 1;
  }
  return std::string();
}

// reason: the transfer's own words when no reply arrived (cut before any
// query it might quote).
void logFailure(const std::string& url, int32_t code, std::string reason = std::string()) {
  std::string host, path;
  hostAndPath(url, host, path);
  std::string line = "HTTP failed: " + host + path;
  const std::string o = operationOf(url);
  if (!o.empty()) line += " o=" + o;
  line += " status " + std::to_string(code);
  // Without a match find_first_of gives npos, the largest size_t, so min picks 300; otherwise the
  // text ends before the first "?" or line break, which also keeps the entry on one line.
  reason = reason.substr(0, std::min(reason.find_first_of("?\r\n"), size_t(300)));
  if (!reason.empty()) line += " (" + reason + ")";
  _WARNING(line);
}

// The boundary a multipart body opens with ("--" boundary CR LF), else the
// one its writer keeps for it.
std::string boundaryOf(TStream& body) {
  body.SetPosition(0);
  // The first line is enough; a body may be large.
  std::string text(512, '\0');
  // A failed read may give a negative count; it becomes 0 here, since the cast to size_t would
  // turn it into a huge length.
  text.resize(static_cast<size_t>(std::max<int64_t>(0, body.Read(text.data(), 512))));
  body.SetPosition(0);
  if (text.size() > 2 && text.compare(0, 2, "--") == 0) {
    // For "--abc" and CR LF, eol is 5 and the boundary is the 3 characters from 2 on, "abc"; eol >
    // 2 refuses an empty one.
    const size_t eol = text.find("\r\n");
    if (eol != std::string::npos && eol > 2) return text.substr(2, eol - 2);
  }
  return MULTIPARTBOUNDARY(body);
}

}  // namespace

// Redirects count as failures: 302 gives false, as do the transfer's own codes below 100.
bool HTTP_SUCCESS(int32_t code) { return (code >= 100 && code < 300) || code == 999; }

std::string HTTP_ERRORMESSAGE(int32_t code) { return "Error code: " + std::to_string(code); }

bool HTTP_ANSWERED(int32_t code) { return (code >= 100 && code <= 599) || code == 911; }

namespace {

// Shared by the stream and sink forms. Exceptions pass through it, so both callers wrap it in a
// catch that answers 901.
int32_t get2stream(const std::string& url, TStream* body, TStream& output,
                   const std::vector<std::string>* headers, const std::atomic<bool>* cancel,
                   const std::function<bool(const char*, size_t)>* onData = nullptr,
                   int64_t maxBytes = 0) {
  const bool post = body && body->Size() > 0;
  TNSHTTPSendAndReceive request;
  request.URL = url;
  request.Method = post ? "POST" : "GET";
  request.Timeout = HTTP_TIMEOUT;
  request.MaxReplyBytes = onData ? maxBytes : HTTP_MAXREPLY;
  // A reply taken as it arrives may be long: it fails when it stalls rather
  // than after a total time.
  if (onData) request.LowSpeedSeconds = HTTP_STALLTIMEOUT;
  request.Cancel = cancel;
  if (onData) request.OnData = *onData;
  std::vector<std::string> lines;
  if (post) lines.push_back("Content-Type=multipart/form-data; boundary=" + boundaryOf(*body));
  if (headers) lines.insert(lines.end(), headers->begin(), headers->end());
  TMemoryStream reply;
  // False means no complete reply: Status then holds the transfer's code and output is left
  // untouched.
  if (!request.SENDANDRECEIVE(post ? body : nullptr, reply, &lines)) {
    logFailure(url, request.Status, request.LastError);
    return request.Status;
  }
  const int32_t code = request.Status;
  if (!HTTP_SUCCESS(code)) logFailure(url, code);
  // The bytes of a failed reply are passed on too; HTTP_GET2XML relies on this to store the
  // server's error text.
  if (reply.Size() > 0) output.WriteBuffer(reply.Memory(), reply.Size());
  return code;
}

}  // namespace

int32_t HTTP_GET2STREAM(const std::string& url, TStream* body, TStream& output,
                        const std::vector<std::string>* headers,
                        const std::atomic<bool>* cancel) {
  try {
    return get2stream(url, body, output, headers, cancel);
  } catch (...) {
    logFailure(url, 901);
    return 901;
  }
}

int32_t HTTP_GET2SINK(const std::string& url, TStream* body,
                      const std::function<bool(const char* data, size_t size)>& onData,
                      int64_t maxBytes, const std::atomic<bool>* cancel) {
  try {
    // Takes what get2stream writes to its output and is then dropped, so for a reply that onData
    // does not receive the caller learns only the status.
    TMemoryStream unused;
    return get2stream(url, body, unused, nullptr, cancel, &onData, maxBytes);
  } catch (...) {
    logFailure(url, 901);
    return 901;
  }
}

int32_t HTTP_GET2STRING(const std::string& url, TStream* body, std::string& output,
                        const std::vector<std::string>* headers,
                        const std::atomic<bool>* cancel) {
  TMemoryStream stream;
  const int32_t code = HTTP_GET2STREAM(url, body, stream, headers, cancel);
  // Replaces the old content on failure as well, so output never keeps text from an earlier
  // request.
  output.assign(stream.Memory(), static_cast<size_t>(stream.Size()));
  return code;
}

int32_t HTTP_GET2XML(const std::string& url, TStream* body, TXMLNode* node,
                     const std::atomic<bool>* cancel) {
  node->CLEARDATA(false);
  std::string text;
  int32_t code = HTTP_GET2STRING(url, body, text, nullptr, cancel);
  // An empty successful reply is not parsed and stays a success; the node then holds only
  // "~result".
  if (HTTP_SUCCESS(code) && !text.empty()) {
    std::string error;
    if (!node->SETSOURCE(text, error)) {
      // A parse that fails midway may leave nodes behind, so the node is emptied again. The code
      // 911 is no success, so the raw text ends up under "error" below.
      node->CLEARDATA(false);
      code = 911;
      logFailure(url, code);
    }
  }
  // Added only after the parse, because the clearing on the 911 path would remove it.
  TXMLNode* result = node->FOCN("~result");
  result->FOCN("http_code")->SETVALUE(std::to_string(code));
  if (!HTTP_SUCCESS(code)) {
    result->FOCN("error > data")->SETVALUE(text);
    result->FOCN("error > comment")->SETVALUE("HTTP ERROR CODE: " + std::to_string(code));
  }
  return code;
}

namespace {

// A GET of the download form: no total time-out, the stall limit and the
// download cap.
void downloadRequest(TNSHTTPSendAndReceive& request, const std::string& url,
                     const std::atomic<bool>* cancel) {
  request.URL = url;
  request.Method = "GET";
  request.Timeout = HTTP_TIMEOUT;
  request.LowSpeedSeconds = HTTP_STALLTIMEOUT;
  request.MaxReplyBytes = HTTP_MAXDOWNLOAD;
  request.Cancel = cancel;
}

}  // namespace

int32_t HTTP_FILEDOWNLOAD(const std::string& url, TStream& output,
                          const std::atomic<bool>* cancel) {
  try {
    TNSHTTPSendAndReceive request;
    downloadRequest(request, url, cancel);
    TMemoryStream reply;
    if (!request.SENDANDRECEIVE(nullptr, reply, nullptr)) {
      logFailure(url, request.Status, request.LastError);
      return request.Status;
    }
    // Stricter than HTTP_SUCCESS, which lets 1xx and 999 pass; an error page is never written to
    // output as if it were the wanted file.
    if (request.Status < 200 || request.Status >= 300) {
      logFailure(url, request.Status);
      return request.Status;
    }
    if (reply.Size() > 0) output.WriteBuffer(reply.Memory(), reply.Size());
    return request.Status;
  } catch (...) {
    logFailure(url, 901);
    return 901;
  }
}

int32_t HTTP_FILEDOWNLOAD(const std::string& url, const std::string& fileName,
                          const std::atomic<bool>* cancel) {
  try {
    TNSHTTPSendAndReceive request;
    downloadRequest(request, url, cancel);
    // Streams to disk, unlike the overload above, which holds the whole download in memory first.
    if (!request.DOWNLOADTOFILE(fileName)) {
      logFailure(url, request.Status);
      return request.Status;
    }
    // A completed transfer can still carry an error status, so callers must check the returned
    // code.
    if (request.Status < 200 || request.Status >= 300) logFailure(url, request.Status);
    return request.Status;
  } catch (...) {
    logFailure(url, 901);
    return 901;
  }
}
