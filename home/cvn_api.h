// The web API client: the one TCvnAPI, made by the central administrator at
// start-up. A call is prepared by CLEAR and children of PARAMS, and run by
// CALL, which stores the reply and the status in the data node, calls the
// handler and empties the node.
//
// Every parameter value is sent URLENCODEAPI'd. The passwords "p" and "p2"
// never enter an address: they go as parts of the POST body. With an
// account user logged in, "u", "hs" and "cid" are added to the address and
// "p" (the stored password) to the body, each unless the caller set it.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/appstreams.h"
#include "platform/gui/gui_component.h"

class TXMLNode;

// Every byte outside A-Z, a-z, 0-9 and "-._~" becomes "%" and two
// upper-case hexadecimal digits.
std::string URLENCODEAPI(const std::string& text);

class TCvnAPI : public TComponent {
public:
  explicit TCvnAPI(TComponent* owner);
  ~TCvnAPI() override;

  // The base address, ending in "/c/?q7api=1" (the configured one; tests
  // set their server's).
  std::string BaseURL;

  // The data node: "params", and after a call "q7api" (the reply),
  // "http_result", "http_ok", "http_error" ("Error code: " and the code
  // when a server answered, empty when none did).
  TXMLNode* Data() const { return data_.get(); }
  TXMLNode* PARAMS();
  void CLEAR();
  // The request address for the current parameters.
  std::string GETURL();
  // The body parts of the current parameters: "p" and "p2" as the caller
  // set them, else "p" = the stored password when an account user is
  // logged in.
  std::vector<std::pair<std::string, std::string>> GETBODYPARTS();
  // Scheme, host and port of the base address + "/api/blob_get/".
  std::string DOWNLOADURL();
  // Runs the request (body: an unclosed multipart body, or none), stores
  // the results, calls handler with this client, clears the data node.
  void CALL(TMemoryStream* body, const std::function<void(TObject* sender)>& handler);

private:
  std::unique_ptr<TXMLNode> data_;
  std::function<void(TObject* sender)> onResult_;
};

// Fills CVNSERVICES.CreateApi; called once at start-up, before the central
// administrator is made.
void INSTALLHOMESERVICES();
