/*
 * Runs one blocking HTTPS transfer per call through libcurl and delivers the reply's body to a
 * string, a callback or a file. Both sending functions fill a TSink on their own stack and pass it
 * to perform, which sets up a fresh handle, runs it and turns the outcome into a TNetReply.
 * Meanwhile libcurl calls onWrite with pieces of the body and onProgress to ask about cancelling;
 * what onWrite notes in the sink is read again after the transfer. Requests share only the CA file
 * name, guarded by caLock, and the one-time library set-up.
 */
#include "platform/net/net_request.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex& caLock() {
  static std::mutex m;
  return m;
}
std::string& caFile() {
  static std::string file;
  return file;
}

// Requests may start on several threads at once; call_once makes the later ones wait until the
// set-up is done.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A line break would end the header early and start another one, and a NUL would cut the text
// short at c_str().
bool cleanHeaderText(const std::string& text) {
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// onWrite picks the target in the order OnData, File, Text, so Text must be set when the other two
// are null. A Max of 0 means no limit.
struct TSink {
  std::string* Text = nullptr;
  const std::function<bool(const char*, size_t)>* OnData = nullptr;
  FILE* File = nullptr;
  CURL* Curl = nullptr;
  int64_t Taken = 0;
  int64_t Discarded = 0;  // bytes of a reply that is not a success
  int64_t Max = 0;
  bool Over = false;
  bool Failed = false;
};

// The most bytes of a failed reply's body read while a reply is handed on.
constexpr int64_t kMaxErrorBody = 32 * 1024 * 1024;

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  TSink* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  // Checked before anything is stored: with Max 10 and Taken 8, a piece of 4 bytes is refused
  // whole. Returning a count other than n makes libcurl end the transfer.
  if (sink->Max > 0 && sink->Taken + static_cast<int64_t>(n) > sink->Max) {
    sink->Over = true;
    return 0;
  }
  sink->Taken += static_cast<int64_t>(n);
  if (sink->OnData) {
    // Only a successful reply's content is handed on; another one's body is
    // read over (within the usual cap) and forgotten.
    long status = 0;
    if (sink->Curl) curl_easy_getinfo(sink->Curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
      sink->Discarded += static_cast<int64_t>(n);
      // Taken counts these bytes too, so a smaller Max ends the transfer sooner; this bound
      // matters when Max is 0 or larger.
      if (sink->Discarded > kMaxErrorBody) {
        sink->Over = true;
        return 0;
      }
      return n;
    }
    if (!(*sink->OnData)(data, n)) {
      sink->Failed = true;
      return 0;
    }
  } else if (sink->File) {
    if (std::fwrite(data, 1, n, sink->File) != n) {
      sink->Failed = true;
      return 0;
    }
  } else {
    sink->Text->append(data, n);
  }
  return n;
}

// A non-zero answer makes libcurl abort the transfer; a null flag means the request cannot be
// cancelled.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const std::atomic<bool>* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

bool isHttps(const std::string& url) {
  if (url.size() < 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "https://"[i]) return false;
  }
  return true;
}

TNetReply perform(const TNetRequest& request, TSink& sink) {
  TNetReply reply;
  if (!isHttps(request.Url)) {
    reply.Status = CURLE_UNSUPPORTED_PROTOCOL;
    reply.Error = "Only https addresses are allowed";
    return reply;
  }
  globalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.Status = CURLE_FAILED_INIT;
    reply.Error = "The transfer could not be set up";
    return reply;
  }
  // libcurl writes here during the transfer, so the buffer must live until the handle is cleaned
  // up. Zeroed first, so an empty text means that libcurl gave no details.
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_URL, request.Url.c_str());
  // Keeps libcurl from using signals for time-outs, which would not work with requests on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  {
    std::lock_guard<std::mutex> g(caLock());
    // libcurl copies the path, so the lock need not be held during the transfer.
    if (!caFile().empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile().c_str());
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.ConnectTimeoutSeconds));
  // The low-speed rule replaces the total time-out: with LowSpeedSeconds 30 and TimeoutSeconds 60,
  // a steady download may run for hours.
  if (request.LowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.LowSpeedSeconds));
  } else if (request.TimeoutSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.TimeoutSeconds));
  }
  if (request.MaxReplyBytes > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.MaxReplyBytes));
  // The view wins as soon as its pointer is set, even with length 0; Body is then ignored.
  const std::string_view body = request.BodyView.data() ? request.BodyView
                                                         : std::string_view(request.Body);
  const bool post = !body.empty();
  const std::string method = request.Method.empty() ? (post ? "POST" : "GET") : request.Method;
  if (post) {
    // libcurl keeps this pointer without copying, so the bytes must stay valid until the transfer
    // ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
  }
  if (method == "GET" && !post)
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  else if (method != "POST")
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_slist* headers = nullptr;
  // No "Expect: 100-continue" wait before a body.
  headers = curl_slist_append(headers, "Expect:");
  for (const auto& [name, value] : request.Headers) {
    if (name.empty() || !cleanHeaderText(name) || !cleanHeaderText(value)) continue;
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
  sink.Curl = curl;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Without this libcurl never calls onProgress, and Cancel would have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.Cancel));

  CURLcode code = curl_easy_perform(curl);
  // The refusal in onWrite reaches libcurl as a write error (23); Over turns it into 63, and the
  // error text is replaced below to match.
  if (sink.Over) code = CURLE_FILESIZE_EXCEEDED;
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A 404 also counts as arrived; Arrived is what tells an HTTP status from a libcurl code.
    reply.Status = static_cast<int32_t>(status);
    reply.Arrived = true;
  } else {
    reply.Status = static_cast<int32_t>(code);
    reply.Error = errorText[0] ? errorText : curl_easy_strerror(code);
    if (sink.Over) reply.Error = curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace

TNetReply NetSend(const TNetRequest& request) {
  std::string bytes;
  TSink sink;
  sink.Text = &bytes;
  if (request.OnData) sink.OnData = &request.OnData;
  sink.Max = request.MaxReplyBytes;
  TNetReply reply = perform(request, sink);
  // What was collected before a failure is dropped, so a partial body is not mistaken for a reply.
  if (reply.Arrived) reply.Bytes = std::move(bytes);
  return reply;
}

TNetReply NetDownload(const TNetRequest& request, const std::string& fileName) {
  // Beside the target, so that the rename stays within one directory. Two downloads to the same
  // fileName would share this name and must not overlap.
  const std::string temp = fileName + ".~part";
  std::remove(temp.c_str());
  TSink sink;
  sink.Max = request.MaxReplyBytes;
  sink.File = std::fopen(temp.c_str(), "wb");
  if (!sink.File) {
    TNetReply reply;
    reply.Status = CURLE_WRITE_ERROR;
    reply.Error = "The file could not be created";
    return reply;
  }
  TNetReply reply = perform(request, sink);
  // Closing writes out what is still buffered, so a full disk may show only here; it must come
  // before the rename.
  const bool closed = std::fclose(sink.File) == 0;
  if (reply.Arrived && (!closed || sink.Failed)) {
    reply.Arrived = false;
    reply.Status = CURLE_WRITE_ERROR;
    reply.Error = "The file could not be written";
  }
  // A reply such as 404 keeps its status and Arrived, but its body, already written to the
  // temporary file, is removed.
  if (reply.Arrived && reply.Status >= 200 && reply.Status < 300) {
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
      reply.Arrived = false;
      reply.Status = CURLE_WRITE_ERROR;
      reply.Error = "The file could not be renamed";
      std::remove(temp.c_str());
    }
  } else {
    std::remove(temp.c_str());
  }
  return reply;
}

// Takes effect for requests set up afterwards; a transfer under way keeps the path it was given.
void NetSetCaFile(const std::string& file) {
  std::lock_guard<std::mutex> g(caLock());
  caFile() = file;
}

}  // namespace platform
