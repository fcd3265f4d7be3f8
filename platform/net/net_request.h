// HTTPS requests over libcurl, synchronous on the calling thread.
//
// One verified path only: the address must be https (any other scheme is
// refused before anything is sent, status 1), the peer's certificate and
// host name are always checked, TLS 1.2 or newer; redirects are not
// followed, no cookies are kept and no compression is asked for.
//
// A request answers the HTTP status when a reply arrived, otherwise
// libcurl's code (1 to 99, never 0). Any thread; requests share no state but
// the CA file that tests set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct TNetRequest {
  std::string Url;
  std::string Method = "GET";  // empty: GET without a body, POST with one
  // Sent in this order; names and values must not hold CR, LF or NUL (a
  // header that does is not sent).
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // When set, sent in place of Body without a copy; the bytes must outlive
  // the request.
  std::string_view BodyView;
  int32_t ConnectTimeoutSeconds = 30;
  // Total time-out in seconds (0: none).
  int32_t TimeoutSeconds = 60;
  // Download form: no total time-out, but the transfer fails when it moves
  // fewer than 1 byte per second for this many seconds (0: not used).
  int32_t LowSpeedSeconds = 0;
  // Most reply bytes taken; a longer reply fails with 63 and keeps nothing.
  int64_t MaxReplyBytes = 32 * 1024 * 1024;
  // Set from another thread: the request ends with 42.
  const std::atomic<bool>* Cancel = nullptr;
  // When set, NetSend hands the reply's bytes here as they arrive instead of
  // keeping them (MaxReplyBytes still counts them); false ends the transfer
  // with 23. Only a 2xx reply's bytes come here; another reply's body is
  // read over, up to 32 MiB (63 beyond), so that its status is answered.
  std::function<bool(const char* data, size_t size)> OnData;
};

struct TNetReply {
  int32_t Status = 0;  // HTTP status, or libcurl's code without a reply
  bool Arrived = false;  // a complete reply arrived
  std::string Bytes;   // the reply's body (empty without a complete reply)
  std::string Error;   // libcurl's description of a failure
};

// Sends the request; Bytes holds the whole reply.
TNetReply NetSend(const TNetRequest& request);

// Sends the request and writes the reply's body into a temporary file
// beside fileName, renamed to fileName after a complete 2xx transfer; on any
// failure neither file is left. Bytes stays empty.
TNetReply NetDownload(const TNetRequest& request, const std::string& fileName);

// The CA bundle peers are verified against (empty: the system's). Tests set
// their own authority here.
void NetSetCaFile(const std::string& file);

}  // namespace platform
