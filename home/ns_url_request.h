// One HTTPS request: the object the program's HTTP layer makes for each
// request, frees after it, and reads the status and failure text from.
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/appstreams.h"

class TNSHTTPSendAndReceive {
public:
  std::string URL;
  // HTTP method; empty: GET without a body, POST with one.
  std::string Method = "GET";
  // Total time-out in seconds; the connection itself gets at most 30.
  int32_t Timeout = 30;
  // The description of the last failure.
  std::string LastError;
  // The HTTP status of the reply, or the transfer's code (1 to 99) when
  // none arrived.
  int32_t Status = 0;
  // Most reply bytes taken (a longer reply fails with 63).
  int64_t MaxReplyBytes = 32 * 1024 * 1024;
  // Download form: no total time-out, the transfer fails when it moves
  // under 1 byte per second for this many seconds (0: the total time-out).
  int32_t LowSpeedSeconds = 0;
  const std::atomic<bool>* Cancel = nullptr;
  // When set, SENDANDRECEIVE hands the reply's bytes here as they arrive and
  // the response stream stays empty; false ends the transfer.
  std::function<bool(const char* data, size_t size)> OnData;

  // Sends the body (none or empty: no body) with the header list's
  // "name=value" lines: "Content-Type" replaces an earlier value, every
  // other header is added; a line holding CR, LF or NUL is dropped with a
  // warning. On a reply, the response stream holds its bytes from position
  // 0 (positioned at 0) and the answer is true; else false, LastError set.
  bool SENDANDRECEIVE(TStream* body, TStream& response, const std::vector<std::string>* headers);
  // The same, writing the reply's body into fileName through a temporary
  // file renamed after a complete 2xx transfer; no file is left otherwise.
  bool DOWNLOADTOFILE(const std::string& fileName);
};
