// The program's one HTTP layer: a request into a stream, a text or a node
// tree, and file downloads. Every request is synchronous on the calling
// thread, goes over verified HTTPS only, and answers one status:
//   100-299  the HTTP status of a reply that arrived (success)
//   other    the HTTP status of a failed reply, or without a reply the
//            transfer's code (1: not an https address, 7: no connection,
//            18: cut short, 28: timed out, 42: cancelled, 60: untrusted
//            certificate, 63: over the size cap)
//   901      an unexpected failure inside the request
//   911      the reply is not markup (HTTP_GET2XML only)
// A failure logs the host, the path, the operation "o" and the status,
// and without a reply the transfer's own reason; never a query, a header
// value or a body. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/appstreams.h"

class TXMLNode;

// Total time-out of a request in seconds (downloads: under 1 byte/s for
// HTTP_STALLTIMEOUT seconds). Tests lower them.
inline int32_t HTTP_TIMEOUT = 60;
inline int32_t HTTP_STALLTIMEOUT = 30;
// Most bytes of a reply and of a download.
inline int64_t HTTP_MAXREPLY = 32 * 1024 * 1024;
inline int64_t HTTP_MAXDOWNLOAD = 512ll * 1024 * 1024;

bool HTTP_SUCCESS(int32_t code);
// "Error code: " and the code.
std::string HTTP_ERRORMESSAGE(int32_t code);
// Whether a server answered the request: the code is an HTTP status
// (100-599) or 911 (a reply that is not markup). False for the transfer's
// codes (the name not resolved, no connection, a time-out, a refused
// certificate ...) and for 901.
bool HTTP_ANSWERED(int32_t code);

// GET without a body (none or empty), else POST of the multipart body with
// "Content-Type: multipart/form-data; boundary=" and its boundary; header
// lines are "name=value". The reply's bytes go to output when one arrived.
int32_t HTTP_GET2STREAM(const std::string& url, TStream* body, TStream& output,
                        const std::vector<std::string>* headers,
                        const std::atomic<bool>* cancel = nullptr);
int32_t HTTP_GET2STRING(const std::string& url, TStream* body, std::string& output,
                        const std::vector<std::string>* headers,
                        const std::atomic<bool>* cancel = nullptr);
// As HTTP_GET2STREAM without headers, the reply's bytes handed to onData as
// they arrive (false ends the transfer, status 23), at most maxBytes of them
// (63 beyond; 0: no limit) and only those of a 2xx reply; as for a download, no total time-out, but under 1 byte/s for
// HTTP_STALLTIMEOUT seconds fails (28). Every other reply is held whole and
// capped at HTTP_MAXREPLY.
int32_t HTTP_GET2SINK(const std::string& url, TStream* body,
                      const std::function<bool(const char* data, size_t size)>& onData,
                      int64_t maxBytes, const std::atomic<bool>* cancel = nullptr);
// Clears the node, parses a successful reply into it (911 when it is not
// markup) and writes "~result" > "http_code"; a failure adds "~result" >
// "error" > "data" (the reply text) and "comment".
int32_t HTTP_GET2XML(const std::string& url, TStream* body, TXMLNode* node,
                     const std::atomic<bool>* cancel = nullptr);
// GET into the stream, which receives the bytes only after a complete 2xx
// transfer.
int32_t HTTP_FILEDOWNLOAD(const std::string& url, TStream& output,
                          const std::atomic<bool>* cancel = nullptr);
// GET into the file through a temporary beside it, renamed over the file
// after a complete 2xx transfer; a failure leaves the old file as it was
// and no temporary.
int32_t HTTP_FILEDOWNLOAD(const std::string& url, const std::string& fileName,
                          const std::atomic<bool>* cancel = nullptr);
