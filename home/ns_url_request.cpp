/*
 * Sends one HTTP request through the platform's network layer and copies the outcome back into the
 * object. Both methods build the request with makeRequest and store the status before testing
 * whether a reply arrived, so Status is set on failure too. One puts the reply's bytes into a
 * stream, the other has them written to a file.
 */
#include "home/ns_url_request.h"

#include "foundation/appdebug.h"
#include "platform/net/net_request.h"

namespace {

// A line break inside a header would end it early and turn the rest into another header.
bool cleanLine(const std::string& line) {
  for (char c : line)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

platform::TNetRequest makeRequest(const TNSHTTPSendAndReceive& r) {
  platform::TNetRequest request;
  request.Url = r.URL;
  request.Method = r.Method;
  request.TimeoutSeconds = r.Timeout;
  // The smaller of Timeout and 30: 10 gives 10, while 60 or 0 gives 30.
  request.ConnectTimeoutSeconds = r.Timeout > 0 && r.Timeout < 30 ? r.Timeout : 30;
  request.LowSpeedSeconds = r.LowSpeedSeconds;
  request.MaxReplyBytes = r.MaxReplyBytes;
  request.Cancel = r.Cancel;
  request.OnData = r.OnData;
  return request;
}

}  // namespace

bool TNSHTTPSendAndReceive::SENDANDRECEIVE(TStream* body, TStream& response,
                                           const std::vector<std::string>* headers) {
  platform::TNetRequest request = makeRequest(*this);
  if (body && body->Size() > 0) {
    // A body in memory is sent from where it is, others are read first.
    if (auto* memory = dynamic_cast<TMemoryStream*>(body)) {
      // The view copies nothing, so the stream must stay alive and unchanged until NetSend
      // returns.
      request.BodyView = std::string_view(memory->Memory(), static_cast<size_t>(memory->Size()));
    } else {
      body->SetPosition(0);
      request.Body = body->ReadRest();
    }
  }
  if (headers) {
    for (const std::string& line : *headers) {
      if (!cleanLine(line)) {
        _WARNING("A request header holding a line break or NUL was not sent");
        continue;
      }
      // Only the first "=" splits: "A=b=c" gives the value "b=c".
      const size_t eq = line.find('=');
      const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
      if (name == "Content-Type") {
        for (auto it = request.Headers.begin(); it != request.Headers.end();)
          it = it->first == name ? request.Headers.erase(it) : it + 1;
      }
      request.Headers.emplace_back(name, value);
    }
  }
  const platform::TNetReply reply = platform::NetSend(request);
  Status = reply.Status;
  if (!reply.Arrived) {
    LastError = reply.Error;
    return false;
  }
  response.SetPosition(0);
  response.WriteString(reply.Bytes);
  response.SetPosition(0);
  return true;
}

bool TNSHTTPSendAndReceive::DOWNLOADTOFILE(const std::string& fileName) {
  const platform::TNetReply reply = platform::NetDownload(makeRequest(*this), fileName);
  Status = reply.Status;
  if (!reply.Arrived) {
    LastError = reply.Error;
    return false;
  }
  return true;
}
