/*
 * Builds and sends one API request at a time from a node tree and hands the result to a callback.
 * The caller fills PARAMS, then CALL sends them: GETURL puts them into the address, except "p" and
 * "p2", which GETBODYPARTS supplies for the multipart body. The reply and its status land in the
 * same tree, data_, which is cleared once the callback returns.
 */
#include "home/cvn_api.h"

#include "data/cvn_vendor.h"
#include "foundation/apputils.h"
#include "foundation/appuuencode.h"
#include "foundation/appxml.h"
#include "home/apphttp.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"

namespace {

bool isBodyOnly(const std::string& name) { return name == "p" || name == "p2"; }

void setMainFormEnabled(bool enabled) {
  if (TForm* form = platform::Application().MainForm()) form->SetEnabled(enabled);
}

}  // namespace

std::string URLENCODEAPI(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a byte above 127 would be negative and index outside hex. The byte C3
    // becomes "%C3", a space "%20".
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

TCvnAPI::TCvnAPI(TComponent* owner)
    : TComponent(owner), BaseURL(CVN_API_BASE_URL), data_(std::make_unique<TXMLNode>()) {}

TCvnAPI::~TCvnAPI() = default;

TXMLNode* TCvnAPI::PARAMS() { return data_->FOCN("params"); }

void TCvnAPI::CLEAR() { data_->CLEARDATA(false); }

std::string TCvnAPI::GETURL() {
  std::string url = BaseURL;
  TXMLNode* params = data_->FINDNODE("params", false);
  auto callerSet = [params](const std::string& name) {
    return params && params->FINDNODE(name, false) != nullptr;
  };
  if (params) {
    for (TXMLNode* child : params->Children()) {
      if (isBodyOnly(child->Name)) continue;
      // Each pair begins with "&", so BaseURL must already contain its "?". Names are added
      // unencoded and must be plain.
      url += "&" + child->Name + "=" + URLENCODEAPI(child->Value);
    }
  }
  if (CVNADMIN && CVNADMIN->ISUSERREG()) {
    // A value the caller set wins, even an empty one, and no key is sent twice.
    if (!callerSet("u")) url += "&u=" + URLENCODEAPI(CVNADMIN->USERKN());
    if (!callerSet("hs")) url += "&hs=" + URLENCODEAPI(CVNADMIN->HS());
    if (!callerSet("cid")) {
      std::string cid = CVNADMIN->CLIENTID();
      if (cid.empty()) cid = "q";
      url += "&cid=" + URLENCODEAPI(cid);
    }
  }
  return url;
}

std::vector<std::pair<std::string, std::string>> TCvnAPI::GETBODYPARTS() {
  std::vector<std::pair<std::string, std::string>> parts;
  TXMLNode* params = data_->FINDNODE("params", false);
  TXMLNode* p = params ? params->FINDNODE("p", false) : nullptr;
  TXMLNode* p2 = params ? params->FINDNODE("p2", false) : nullptr;
  if (p)
    parts.emplace_back("p", p->Value);
  else if (CVNADMIN && CVNADMIN->ISUSERREG())
    parts.emplace_back("p", CVNADMIN->USERINFOA("ico"));
  if (p2) parts.emplace_back("p2", p2->Value);
  return parts;
}

std::string TCvnAPI::DOWNLOADURL() {
  const size_t scheme = BaseURL.find("://");
  if (scheme == std::string::npos) return std::string();
  // Starts behind "://" so that its slashes are not taken for the end of the host; whatever path
  // or query BaseURL has is replaced.
  const size_t end = BaseURL.find_first_of("/?#", scheme + 3);
  return BaseURL.substr(0, end == std::string::npos ? BaseURL.size() : end) + "/api/blob_get/";
}

void TCvnAPI::CALL(TMemoryStream* body, const std::function<void(TObject* sender)>& handler) {
  if (CVNADMIN) CVNADMIN->APIBEGIN();
  onResult_ = handler;
  setMainFormEnabled(false);
  DELAY(1000);
  const std::string url = GETURL();
  TMemoryStream ownBody;
  TMemoryStream* sent = body ? body : &ownBody;
  // The parts are appended to the caller's own stream and closed below, so a body must be passed
  // without its closing boundary. With no parts and no body the stream stays empty and the request
  // goes out as a GET.
  for (const auto& [name, value] : GETBODYPARTS()) MULTIPARTADD(*sent, name, value);
  if (sent->Size() > 0) MULTIPARTEND(*sent);
  data_->DELETENODE("response");
  const int32_t code = HTTP_GET2XML(url, sent, data_->ADDNEWNODE("response"));
  data_->FOCN("http_result")->SETVALUE(std::to_string(code));
  data_->FOCN("http_ok")->SETVALUE(HTTP_SUCCESS(code) ? "1" : "0");
  // Without a server's answer there is no HTTP status to show: the pages
  // say the connection failed (the log keeps the transfer's reason).
  data_->FOCN("http_error")->SETVALUE(HTTP_ANSWERED(code) ? HTTP_ERRORMESSAGE(code) : std::string());
  setMainFormEnabled(true);
  if (CVNADMIN) CVNADMIN->APIEND();
  // Runs after the form is enabled again and APIEND is called. The handler must copy what it
  // needs, since CLEAR then empties the reply and the parameters.
  if (onResult_) onResult_(this);
  CLEAR();
}

void INSTALLHOMESERVICES() {
  // Lets other code create the API object through CVNSERVICES without knowing its class; this must
  // run before the first use of CreateApi.
  CVNSERVICES.CreateApi = [](TComponent* owner) -> TComponent* { return new TCvnAPI(owner); };
}
