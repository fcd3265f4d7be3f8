/*
 * Runs the account page as a small state machine over Status, from which ONLOADHV draws a form,
 * the overview, the list of recent users or a waiting picture. A submitted form enters ONFORM,
 * which checks the fields and fills the API client's parameters; CALLAPI shows the waiting page
 * and posts message 323, whose countdown ends in the client's CALL, and ONAPI turns the reply into
 * messages and the next status. TEMP() carries the typed values from ONFORM to the redrawn form,
 * and Messages holds notices until they are drawn. CVNADMIN does the actual login, logout and
 * wiping.
 */
#include "home/cvn_home_account.h"

#include <algorithm>
#include <memory>

#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "data/cvn_vendor.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "home/cvn_api.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"
#include "ui/apphtml.h"
#include "ui/appxml_hv.h"
#include "ui/cvn_hv.h"

TCvnHomeAccount* ACCOUNT = nullptr;

namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t from = text.find_first_not_of(blanks);
  if (from == std::string::npos) return std::string();
  const size_t to = text.find_last_not_of(blanks);
  return text.substr(from, to - from + 1);
}

// True also means that CVNADMIN exists; SETSTATUS and buildOverview use it without a test of their
// own on the strength of this.
bool registered() { return CVNADMIN && CVNADMIN->ISUSERREG(); }

// The address returns through DOCMD as the kind "account_status" and hands the status to
// SETSTATUS. The caption enters as HTML, so a caller has to escape one that is not plain text.
std::string link(const std::string& status, const std::string& caption) {
  return "<a href=\"account_status:" + status + "\">" + caption + "</a>";
}

// Opens a table and writes its title row; the caller adds the rows and the closing tag. With two
// columns the title cell gets a colspan of 2, so it stretches over both.
void boxHeader(std::vector<std::string>& lines, const std::string& title, int32_t width,
               int32_t columns) {
  lines.push_back("<p><table cellspacing=0 cellpadding=8 border=1 width=\"" +
                  std::to_string(width) + "%\">");
  lines.push_back("<tr bgcolor=blue><td" +
                  (columns > 1 ? " colspan=\"" + std::to_string(columns) + "\">"
                               : std::string(">")) +
                  "<font color=\"white\">&nbsp;" + title + "</font></td></tr>");
}

// The form's action is its status name, which is how ONFORM and CALLAPI later know the form. The
// form, table, cell and font opened here are closed by formEnd.
void formStart(std::vector<std::string>& lines, const std::string& form,
               const std::string& title) {
  lines.push_back("<form action=\"" + form + "\">");
  boxHeader(lines, title, 55, 1);
  lines.push_back("<tr bgcolor=#F0F0F0><td><font color=black>&nbsp;");
}

void paragraph(std::vector<std::string>& lines, const std::string& text) {
  lines.push_back("<br>");
  lines.push_back(text);
  lines.push_back("<br>&nbsp;");
}

void submit(std::vector<std::string>& lines, const std::string& caption) {
  paragraph(lines, "<input type=submit name=submit value=\"" + HTMLATTR(caption) + "\" " +
                       STYLESUBMIT() + ">");
}

// A value of the overview: escaped, "-" when empty.
std::string shown(const std::string& value) {
  return value.empty() ? std::string("-") : XMLENCODE_HTML(value);
}

// The statuses that buildForm has a branch for; a new form needs an entry in both places, or
// ONLOADHV draws the overview or the user list instead.
bool isForm(const std::string& status) {
  return status == "login_form" || status == "create_form" || status == "recover_form" ||
         status == "edit_form1" || status == "edit_form2" || status == "password_form";
}

}  // namespace

// ------------------------------------------------------------ life

void TCvnHomeAccount::ONCREATE() {
  TCvnFrame::ONCREATE();
  ACCOUNT = this;
  CREATEMYHV();
}

void TCvnHomeAccount::ONDESTROY() {
  if (ACCOUNT == this) ACCOUNT = nullptr;
  TCvnFrame::ONDESTROY();
}

void TCvnHomeAccount::ONACTIVATE() {
  TCvnFrame::ONACTIVATE();
  LOADHV();
}

bool TCvnHomeAccount::RELOADSYNC() {
  LOADHV();
  return true;
}

TCvnAPI* TCvnHomeAccount::api() {
  return CVNADMIN ? dynamic_cast<TCvnAPI*>(CVNADMIN->FApi) : nullptr;
}

// ------------------------------------------------------------ status

void TCvnHomeAccount::SETSTATUS(const std::string& status) {
  TOwnCall call(this);
  std::string s = status;
  // The commands act only for a registered user. Without one, "wipe" or "logout" is stored as it
  // is, and ONLOADHV falls through to the unregistered page.
  if (registered()) {
    if (s == "wipe") {
      const std::string question =
          _S("This will erase all the training data on this computer.") + "\r" +
          _S("The data on your online CVN account is not affected.") + "\r" + _S("Continue?");
      if (!CONFIRM(question, nullptr)) return;
      CVNADMIN->USERWIPE();
      // Goes on into the logout below, so a wipe asks LOGOUT for the same kind of exit as "unreg".
      s = "unreg";
    }
    if (s == "logout" || s == "unreg") {
      PROCESSMESSAGES();
      // The second argument sets "Switch" apart from "Logout": it is true for "unreg", where the
      // overview promises a login by click, and false for "logout", which asks for the password
      // again.
      CVNADMIN->LOGOUT(false, s == "unreg");
      PROCESSMESSAGES();
      CVNADMIN->LOGIN(nullptr);
      PROCESSMESSAGES();
      s = "unreg";
    }
  }
  if (RELEASED()) return;
  Status = s;
  LOADHV();
  POSTMESSAGE(108, 4);
}

void TCvnHomeAccount::LOGIN(TXMLNode* entry) {
  if (!entry || !CVNADMIN) return;
  // An entry marked to be remembered logs in at once. Any other gets the login form with its name
  // filled in: for an entry named "U12", Status becomes "login@U12".
  if (entry->GETATTRIBUTE("remember") == "1") {
    CVNADMIN->LOGIN(entry);
    SETSTATUS("reg");
  } else {
    SETSTATUS("login@" + entry->Name);
  }
}

// Collects the notices of one action, separated by paragraph tags; an empty text discards them.
// The texts are HTML, so values from the user or the server are escaped before they come here.
void TCvnHomeAccount::ERRMESSAGE(const std::string& text) {
  if (text.empty()) {
    Messages.clear();
    return;
  }
  if (!Messages.empty()) Messages += "<p>";
  Messages += text;
}

void TCvnHomeAccount::CLEARFORM() { TEMP()->DELETENODE("form"); }

std::string TCvnHomeAccount::DISPLAYNAME(TXMLNode* entry, bool small) {
  if (!entry) return std::string();
  const std::string k = entry->Name;
  std::string h, n;
  platform::Keyring().Read(k, "handle", h);
  platform::Keyring().Read(k, "name", n);
  std::string result = XMLENCODE_HTML(h);
  if (!n.empty() && n != h) result += " (" + XMLENCODE_HTML(n) + ")";
  // The key is added only when it says something new. With the key "U12" and the handle "CVN12",
  // fromHandle is "U12" and fromKey is "CVN12", so the key is left out; with the handle "anna" it
  // follows the names.
  const std::string fromHandle = "U" + (h.size() > 3 ? h.substr(3, 100) : std::string());
  const std::string fromKey = "CVN" + (k.size() > 1 ? k.substr(1) : std::string());
  if (k != n && k != h && k != fromHandle && h != fromKey)
    result += " " + std::string(small ? "<font size=-1>" : "") + XMLENCODE_HTML(k) +
              (small ? "</font>" : "");
  return result;
}

void TCvnHomeAccount::WIPEUSER(TXMLNode* entry) {
  if (!entry || !CVNADMIN) return;
  TOwnCall call(this);
  const std::string text =
      _S("Ready to delete {1} from this device.",
         TSInserts{XMLDECODE_HTML(DISPLAYNAME(entry, false))}) +
      " " +
      _S("The online account is not affected, only local files are deleted.") + " " +
      _S("Proceed?");
  if (!CONFIRM(text, nullptr)) return;
  CVNADMIN->USERWIPE2(entry);
  if (!RELEASED()) LOADHV(true);
}

// Turns the reference in a link back into a user entry. Only a direct child of USERS is accepted,
// and the entries "unreg" and "none" are refused, as they are left out of the list too; otherwise
// a warning is logged and null returned, which DOCMD takes as nothing to do.
TXMLNode* TCvnHomeAccount::LINKEDUSER(const std::string& value) {
  TXMLNode* users = CVNINIT ? CVNINIT->USERS() : nullptr;
  TXMLNode* node = value.empty() ? nullptr : STR2XMLNODE(value);
  if (!users || !node || node->Parent != users || node->Name == "unreg" || node->Name == "none") {
    _WARNING("Account: the link names no local user");
    return nullptr;
  }
  return node;
}

// ------------------------------------------------------------ forms and calls

void TCvnHomeAccount::ONFORM(TXMLNode* form) {
  if (!form || !CVNADMIN) return;
  TOwnCall call(this);
  // 1.
  const std::string action = form->VAL("action");
  TXMLNode* results = form->FINDNODE("results", false);
  // A missing field reads as an empty text, the same as one left blank, so the checks below catch
  // both. Passwords are trimmed like the rest.
  auto field = [results](const std::string& name) {
    TXMLNode* n = results ? results->FINDNODE(name, false) : nullptr;
    return n ? trimmed(n->Value) : std::string();
  };
  const std::string email = field("email"), id = field("id"), pw = field("pw"),
                    name = field("name");
  // 2. The passwords stay out of the kept values: no form shows them again.
  Messages.clear();
  CLEARFORM();
  // The login and create forms refill their fields from here when a check fails or the server
  // refuses. ONLOADHV drops the values once such a page is built, but not while the waiting page
  // shows.
  TXMLNode* kept = TEMP()->FOCN("form");
  if (results)
    for (TXMLNode* child : results->Children())
      if (child->Name != "pw" && child->Name != "pw2") kept->ADDNEWNODE(child->Name, child->Value);
  kept->FOCN("action")->SETVALUE(action);
  // 3.
  TCvnAPI* client = api();
  if (client) client->CLEAR();
  TXMLNode* scratch = nullptr;
  std::unique_ptr<TXMLNode> own;
  if (client) {
    scratch = client->PARAMS();
  } else {
    // Without a client the checks still run, on a tree that is thrown away, so the user sees the
    // same complaints.
    own = TXMLNode::CREATE("params");
    scratch = own.get();
  }
  auto param = [scratch](const std::string& n, const std::string& v) { scratch->ADDNEWNODE(n, v); };
  // Problems are counted rather than ending the method at once, so the user sees them together.
  int32_t problems = 0;
  auto problem = [this, &problems](const std::string& text) {
    ERRMESSAGE(text);
    ++problems;
  };
  if (action == "create_form") {
    if (id.empty()) problem(_S("You must enter an ID for your new CVN account."));
    if (!VALIDEMAIL(email))
      problem(_S("Invalid email address: {1}", TSInserts{XMLENCODE_HTML(email)}));
    param("o", "q7_new");
    param("id", id);
    param("email", email);
    param("name", name);
    param("a", CVNADMIN->GETAFFILIATEA());
  } else if (action == "recover_form") {
    if (!VALIDEMAIL(email)) problem(_S("Invalid email address"));
    param("o", "q7_recover");
    param("email", email);
  } else if (action == "edit_form1") {
    if (pw.empty()) problem(_S("You must enter your CVN account password"));
    // Both the login and this form send "q7_login"; the note in login_action lets ONAPI tell them
    // apart, and login_form overwrites it.
    TEMP()->FOCN("login_action")->SETVALUE("edit_form1");
    param("o", "q7_login");
    param("u", CVNADMIN->USERKN());
    param("p", pw);
  } else if (action == "edit_form2") {
    if (!VALIDEMAIL(email)) problem(_S("Invalid main email address"));
    std::string email2 = field("email2");
    if (email2 == email) email2.clear();
    if (!email2.empty() && !VALIDEMAIL(email2)) problem(_S("Invalid second email address"));
    if (pw.empty()) problem(_S("You must enter the current password to authorize the changes"));
    param("o", "q7_account");
    param("email", email);
    param("email2", email2);
    param("name", name);
    param("p", pw);
  } else if (action == "password_form") {
    if (pw.empty()) problem(_S("You must enter the current password to authorize the change"));
    const std::string pw2 = field("pw2");
    // Only the length of the new password is checked, after trimming: 2 is refused, 3 and 30 pass,
    // 31 is refused.
    if (pw2.size() < 3 || pw2.size() > 30)
      problem(_S("The new password must be from 3 to 30 characters."));
    param("o", "q7_password");
    param("p", pw);
    param("p2", pw2);
  } else if (action == "login_form") {
    if (id.empty()) problem(_S("You must enter your CVN account ID or email"));
    if (pw.empty()) problem(_S("You must enter your CVN account password"));
    TEMP()->FOCN("login_action")->SETVALUE("q7_login");
    param("o", "q7_login");
    param("u", id);
    param("p", pw);
  }
  // 4. Nothing that fails a check reaches the network.
  if (problems > 0) {
    // The branches above filled the client in spite of the problems, so it is emptied again,
    // password included.
    if (client) client->CLEAR();
    LOADHV(true);
    POSTMESSAGE(108, 4);
    return;
  }
  CALLAPI(action);
}

void TCvnHomeAccount::CALLAPI(const std::string& form) {
  TOwnCall call(this);
  // Paired with ONLINEBUSY(-1) in ONMESSAGE, which runs there whether or not a client was found to
  // call.
  CVNADMIN->ONLINEBUSY(1);
  SETSTATUS("online@" + form);
  DELAY(1000);
  // The page may be gone after the pause, so the request is posted only while it is alive. The
  // message then makes CALL run from the queue, not inside the form's event.
  if (!RELEASED()) POSTMESSAGE(323, 3);
}

int64_t TCvnHomeAccount::ONMESSAGE(int32_t code, int64_t value) {
  if (code == 108) {
    // Each delivery posts the next lower value, so 4 passes through 3, 2 and 1 and does its work
    // at 0, on the fifth delivery. Messages already queued get their turn in between, before the
    // repaint and the focus. Message 323 counts down in the same way from 3.
    if (value > 0) {
      POSTMESSAGE(108, value - 1);
    } else if (FHV) {
      FHV->Invalidate();
      Realign();
      appxml::HVFOCUSFORMFIELD(FHV, TEMP()->VAL("autofocus"));
    }
    return 0;
  }
  if (code == 323) {
    if (value > 0) {
      POSTMESSAGE(323, value - 1);
      return 0;
    }
    TOwnCall call(this);
    TCvnAPI* client = api();
    if (client) {
      // The handler keeps the handle, not the pointer: if the page is gone when the reply comes,
      // FromHandle finds nothing of this class and the reply is dropped.
      const uint64_t self = Handle();
      client->CALL(nullptr, [self](TObject* sender) {
        if (auto* page = dynamic_cast<TCvnHomeAccount*>(TObject::FromHandle(self)))
          if (!page->RELEASED()) page->ONAPI(sender);
      });
    } else {
      _WARNING("Account: no web API client");
    }
    if (CVNADMIN) CVNADMIN->ONLINEBUSY(-1);
    return 0;
  }
  return TCvnFrame::ONMESSAGE(code, value);
}

void TCvnHomeAccount::failure(TXMLNode* reply, TXMLNode* data) {
  ERRMESSAGE(_S("Error messages from server:"));
  std::string m = reply ? reply->VAL("err_msg") : std::string();
  if (m.empty() && reply) m = reply->VAL("err");
  std::string e = data ? data->VAL("http_error") : std::string();
  // Code 200 means that the transfer itself worked, so the text "Error code: 200" would only
  // mislead.
  if (e.find("200") != std::string::npos) e.clear();
  std::string line = " - " + XMLENCODE_HTML(m) + " " + XMLENCODE_HTML(e);
  // With nothing to report the line is a dash and three spaces, 4 characters, so the general text
  // is added; a message of one character already makes 5 and stands alone.
  if (line.size() < 5)
    line += " " + _S("Unknown error") + " " + _S("check your internet connection and try again.");
  ERRMESSAGE(line);
}

void TCvnHomeAccount::ONAPI(TObject* sender) {
  auto* client = dynamic_cast<TCvnAPI*>(sender);
  if (!client || !CVNADMIN) return;
  TOwnCall call(this);
  // Filled only while the handler runs: CALL empties the node afterwards, so what is needed is
  // read from it now.
  TXMLNode* data = client->Data();
  // 1.
  Messages.clear();
  std::string op = data->VAL("params > o");
  TXMLNode* reply = data->FINDNODE("q7api", false);
  const bool ok = reply && reply->VAL("result") == "1";
  auto paramOf = [data](const std::string& name) { return data->VAL("params > " + name); };
  // 2.
  if (op == "q7_login" && TEMP()->VAL("login_action") == "edit_form1") op = "edit_form1";
  // 4.
  if (op == "q7_new") {
    if (ok) {
      const std::string id = paramOf("id");
      ERRMESSAGE("<OK><p>" + _S("Well done!") + "<p>" + _S("Account created successfully!") +
                 "<p><b>" + _S("Nickname") + "</b> " + XMLENCODE_HTML(id) + "<br><b>" +
                 _S("Name") + "</b> " + XMLENCODE_HTML(paramOf("name")) + "<br><b>" +
                 _S("Email") + "</b> " + XMLENCODE_HTML(paramOf("email")) + "<p>" +
                 _S(std::string("The initial password was emailed to you from ") +
                    CVN_SUPPORT_EMAIL) +
                 "<p>" + _S("Use that password to login here and get started."));
      // The new nickname is put back after the clearing, so the login form opens with it filled in
      // and the focus in the password field.
      CLEARFORM();
      TEMP()->FOCN("form > id")->SETVALUE(id);
      SETSTATUS("login_form");
    } else {
      // The first letter of the refused result picks the field to empty: "E" the email, "H" the
      // id. The other values return to the form as typed.
      const std::string result = reply ? reply->VAL("result") : std::string();
      if (TXMLNode* kept = TEMP()->FINDNODE("form", false)) {
        if (result.starts_with("E")) kept->DELETENODE("email");
        if (result.starts_with("H")) kept->DELETENODE("id");
      }
      failure(reply, data);
      SETSTATUS("create_form");
    }
    return;
  }
  if (op == "q7_login") {
    if (ok) {
      const std::string user = paramOf("u");
      // The typed password goes with the reply into the keyring, and only
      // there.
      reply->FOCN("password")->SETVALUE(paramOf("p"));
      // A reply whose user the administrator refuses logs nobody in.
      if (!CVNADMIN->LOGIN(reply)) {
        reply->DELETENODE("password");
        failure(nullptr, nullptr);
        SETSTATUS("login_form");
        return;
      }
      // The reply still sits in the data node, so the password is taken out again as soon as the
      // login has used it.
      reply->DELETENODE("password");
      ERRMESSAGE("<OK>" + _S("Welcome") + " " + XMLENCODE_HTML(user));
      CLEARFORM();
      DELAY(100);
      if (RELEASED()) return;
      SETSTATUS("reg");
      DELAY(100);
      CVNADMIN->DOSYNC();
    } else {
      failure(reply, data);
      SETSTATUS("login_form");
    }
    return;
  }
  if (op == "q7_recover") {
    if (ok) {
      ERRMESSAGE("<OK>" + _S("We sent a new password to your email address.") + "<p>" +
                 _S("Use it to login here:"));
      CLEARFORM();
      SETSTATUS("login_form");
    } else {
      failure(reply, data);
      SETSTATUS("recover_form");
    }
    return;
  }
  if (op == "q7_password") {
    if (ok) {
      // The bare OK mark goes in first: ONLOADHV looks for it anywhere in Messages and then prints
      // the whole notice in green.
      ERRMESSAGE("<OK>");
      // UPDATEUSERDETAILS gets the new password with the reply while the user is still logged in;
      // the logout follows only after that.
      reply->FOCN("password")->SETVALUE(paramOf("p2"));
      CVNADMIN->UPDATEUSERDETAILS(reply, "icons");
      reply->DELETENODE("password");
      ERRMESSAGE(_S("Password changed successfully."));
      ERRMESSAGE(_S("Login now with the new password:"));
      CVNADMIN->LOGOUT(false, false);
      CVNADMIN->LOGIN(nullptr);
      CLEARFORM();
      SETSTATUS("login_form");
    } else {
      failure(reply, data);
      SETSTATUS("password_form");
    }
    return;
  }
  if (op == "edit_form1") {
    if (ok) {
      ERRMESSAGE("<OK>");
      // The details have to be taken over before the status changes, because edit_form2 fills its
      // fields from USERINFOA.
      CVNADMIN->UPDATEUSERDETAILS(reply, "icons");
      SETSTATUS("edit_form2");
    } else {
      failure(reply, data);
      SETSTATUS("edit_form1");
    }
    return;
  }
  if (op == "q7_account") {
    if (ok) {
      ERRMESSAGE("<OK>" + _S("Changes saved!"));
      CVNADMIN->UPDATEUSERDETAILS(reply, "icons");
      CLEARFORM();
      SETSTATUS("reg");
    } else {
      failure(reply, data);
      SETSTATUS("edit_form2");
    }
    return;
  }
  // An operation without a branch above ends here. "Home" is no form, so ONLOADHV shows the
  // overview or the unregistered page under the message.
  ERRMESSAGE("Operation " + XMLENCODE_HTML(op) + " not processed");
  SETSTATUS("Home");
}

// ------------------------------------------------------------ commands and keys

bool TCvnHomeAccount::DOCMD(const std::string& kind, const std::string& argument) {
  if (kind == "account_status") {
    SETSTATUS(argument);
    return true;
  }
  if (kind == "account") {
    const size_t at = argument.find('=');
    // Splits at the first "=": "login=abc" gives the key "login" and the value "abc". Without one,
    // min turns npos into the length and the whole text is the key.
    const std::string key = argument.substr(0, std::min(at, argument.size()));
    const std::string value =
        at == std::string::npos ? std::string() : argument.substr(at + 1, 100);
    if (key == "login") {
      if (TXMLNode* entry = LINKEDUSER(value)) LOGIN(entry);
    } else if (key == "wipeuser") {
      if (TXMLNode* entry = LINKEDUSER(value)) WIPEUSER(entry);
    }
    return true;
  }
  return TCvnFrame::DOCMD(kind, argument);
}

bool TCvnHomeAccount::ONESCAPE() {
  // False means that Escape did nothing here: the two resting statuses have no form to leave, and
  // a running request keeps its page until the reply.
  if (Status == "reg" || Status == "unreg") return false;
  if (CVNADMIN && CVNADMIN->FApiBusy) return false;
  SETSTATUS(registered() ? "reg" : "unreg");
  return true;
}

// ------------------------------------------------------------ content

void TCvnHomeAccount::input(std::vector<std::string>& lines, const std::string& label,
                            const std::string& name, const std::string& value, bool focus,
                            const std::string& type) {
  // Remembered for message 108, which focuses this field later; a form should pass focus for one
  // field, since a second would replace the first.
  if (focus) TEMP()->FOCN("autofocus")->SETVALUE(name);
  lines.push_back("<br>" + label);
  paragraph(lines, "<input type=\"" + type + "\" name=\"" + name + "\" value=\"" +
                       HTMLATTR(value) + "\" size=60 maxlength=80 " + STYLEINPUT() + " />");
}

void TCvnHomeAccount::formEnd(std::vector<std::string>& lines) {
  lines.push_back("</font></td></tr></table>");
  lines.push_back("</form>");
  lines.push_back("<p>");
  lines.push_back(link(registered() ? "reg" : "unreg", _S_BACK()));
  lines.push_back("</p>&nbsp;");
}

void TCvnHomeAccount::buildForm(const std::string& form, std::vector<std::string>& lines) {
  auto kept = [this](const std::string& name) { return TEMP()->VAL("form > " + name); };
  auto detail = [](const std::string& name) {
    return CVNADMIN ? CVNADMIN->USERINFOA(name) : std::string();
  };
  if (form == "login_form") {
    formStart(lines, form, _S("Login"));
    // An ID already known moves the focus to the password: after "login@U12" the first field shows
    // U12 and the cursor waits in the next one.
    const std::string id = kept("id");
    input(lines, _S("Nickname or email:"), "id", id, id.empty(), "text");
    input(lines, _S("Password:"), "pw", "", !id.empty(), "password");
    submit(lines, _S("Login"));
  } else if (form == "create_form") {
    formStart(lines, form, _S("Create a CVN account"));
    input(lines, _S("Choose a nickname:"), "id", kept("id"), true, "text");
    lines.push_back("<font size=-1 color=gray>" +
                    _S("Letters and numbers only. Min 3, max 30 characters") + "</font><br>");
    input(lines, _S("Email address:"), "email", kept("email"), false, "text");
    input(lines, _S("Your name (optional, but nice to have):"), "name", kept("name"), false,
          "text");
    submit(lines, _S("Create account"));
  } else if (form == "recover_form") {
    formStart(lines, form, _S("Recover password"));
    paragraph(lines, _S("Enter the email address associated with your CVN account, and we'll "
                        "send you a new password."));
    input(lines, _S("Email address:"), "email", "", true, "text");
    submit(lines, _S("Send me a new password"));
  } else if (form == "password_form") {
    formStart(lines, form, _S("Change password"));
    input(lines, _S("Old password:"), "pw", "", true, "password");
    input(lines, _S("New password:"), "pw2", "", false, "password");
    submit(lines, _S("Change password"));
  } else if (form == "edit_form1") {
    formStart(lines, form, _S("Update account"));
    paragraph(lines, _S("Here you can update name, email and other account details."));
    paragraph(lines, _S("Enter your password to start."));
    input(lines, _S("Password:"), "pw", "", true, "password");
    submit(lines, _S("Connect to account"));
  } else if (form == "edit_form2") {
    formStart(lines, form, _S("Update account"));
    input(lines, _S("Name"), "name", detail("name"), false, "text");
    input(lines, _S("Email"), "email", detail("email"), false, "text");
    input(lines, _S("Backup email (optional)"), "email2", detail("email2"), false, "text");
    input(lines, _S("Affiliate PayPal (optional)"), "paypal", detail("paypal"), false, "text");
    lines.push_back("<hr>");
    input(lines, _S("Enter your password to authorize the changes:"), "pw", "", false,
          "password");
    submit(lines, _S("Save changes"));
  }
  formEnd(lines);
}

void TCvnHomeAccount::buildOverview(std::vector<std::string>& lines) {
  // 1.
  lines.push_back("<table cellspacing=0 cellpadding=0 border=0>");
  lines.push_back("<tr>");
  lines.push_back("<td width=30% valign=top><b>DETAILS</b><br>&nbsp;<br>");
  lines.push_back("<table cellspacing=0 cellpadding=0 border=0>");
  // 2.
  auto row = [&lines](const std::string& label, const std::string& value) {
    lines.push_back("<tr><td width=50><b><nobr>" + label +
                    ":</nobr></b></td><td width=10>&nbsp;</td><td>" + shown(value) +
                    "</td></tr>");
  };
  row(_S("Nickname"), CVNADMIN->USERINFOA("handle"));
  row(_S("Name"), CVNADMIN->USERINFOA("name"));
  row(_S("CVN code"), CVNADMIN->USERKN());
  row(_S("Client ID"), CVNADMIN->CLIENTID());
  lines.push_back("<tr><td colspan=3><b><nobr>" + _S("Email") + ":</nobr></b><br>" +
                  shown(CVNADMIN->USERINFOA("email")) + "</td></tr>");
  // 3.
  lines.push_back("</table>");
  lines.push_back("</td>");
  lines.push_back("<td width=30% valign=top><b>MANAGE</b>");
  // Each entry is a link to a status: the three here open forms, those in the last column are the
  // commands SETSTATUS carries out.
  auto entry = [&lines](const std::string& status, const std::string& caption,
                        const std::string& description) {
    lines.push_back("<p><font size=+2>" + link(status, caption) + "</font><br>" + description +
                    "</p>");
  };
  entry("edit_form1", _S("Update account"), _S("Update name, email, etc."));
  entry("password_form", _S("Change password"), _S("Change account password."));
  entry("recover_form", _S("Recover password"), _S("Get a new password by email."));
  // 4.
  lines.push_back("</td>");
  lines.push_back("<td width=40% valign=top><b>LOGOUT</b>");
  entry("unreg", _S("Switch"),
        _S("Log out of this account.") + " " + _S("You can login again with a click."));
  entry("logout", _S("Logout"),
        _S("Log out of this account.") + " " +
            _S("You'll need to enter the password to login again. "));
  entry("wipe", _S("Erase"),
        _S("Log out of this account and erase all its data on this computer.") + " " +
            _S("The data on your online CVN account is not affected.") + " ");
  // 5.
  lines.push_back("</td>");
  lines.push_back("</tr></table>");
}

void TCvnHomeAccount::buildUnregistered(std::vector<std::string>& lines) {
  lines.push_back(
      "<table cellspacing=0 cellpadding=0 border=0><tr valign=top><td width=50%>");
  // The left column.
  lines.push_back("<p>" + _S("CVN is running in unregistered mode."));
  lines.push_back("<p>&nbsp;");
  lines.push_back("<p><table cellspacing=0 cellpadding=0 border=0 width=100%>");
  struct TChoice {
    const char* Status;
    const char* Caption;
    const char* Description;
  };
  const TChoice choices[] = {
      {"login_form", "LOGIN",
       "If you already have a CVN account, login to get all your courses and training data on "
       "this computer."},
      {"create_form", "CREATE", "If you don't have a CVN account, create it now."},
      {"recover_form", "FORGOT?", "If you lost your password, we'll send you a new one."}};
  bool first = true;
  for (const TChoice& c : choices) {
    if (!first) lines.push_back("<tr height=\"34\"><td colspan=3>&nbsp;</td></tr>");
    first = false;
    lines.push_back("<tr valign=top><td width=100%><font size=+2>" +
                    link(c.Status, _S(c.Caption)) + "</font><br>" + _S(c.Description) +
                    "</td></tr>");
  }
  lines.push_back("</table>");
  lines.push_back("</td><td width=5%>&nbsp;</td><td width=45%>");
  // The right column: the recent users, newest login first.
  if (TXMLNode* users = CVNINIT ? CVNINIT->USERS() : nullptr) {
    // The stamps are sorted as texts: 14 digits of the same length.
    for (TXMLNode* entry : users->Children()) entry->STemp = entry->VAL("login_time");
    users->SORTBYSTEMP(false, false);
    // Pass 0 lists the remembered users, who log in with one click, pass 1 the others, who get the
    // login form. Each has its own limit of 13 rows.
    for (int pass = 0; pass < 2; ++pass) {
      int32_t shownCount = 0;
      const std::vector<TXMLNode*> list = users->Children();
      for (auto it = list.rbegin(); it != list.rend() && shownCount < 13; ++it) {
        TXMLNode* entry = *it;
        if (entry->Name == "unreg" || entry->Name == "none") continue;
        if ((entry->GETATTRIBUTE("remember") == "1") != (pass == 0)) continue;
        // The heading waits for the first row, so a group without users leaves no empty table.
        if (shownCount == 0) {
          lines.push_back(pass == 0 ? "<p>&nbsp;</p>" : "<br>&nbsp;<br>");
          boxHeader(lines,
                    pass == 0 ? _S("Recent users - click to login")
                              : _S("Recent users - local login"),
                    100, 2);
        }
        ++shownCount;
        const std::string reference = entry->MYINSTANCE();
        lines.push_back("<tr><td><a href=\"account:login=" + reference + "\">" +
                        DISPLAYNAME(entry, true) + "</a>");
        lines.push_back("</td><td><a href=\"account:wipeuser=" + reference +
                        "\">" + _S("Erase") + "</a></td>");
        lines.push_back("</td></tr>");
      }
      if (shownCount > 0) lines.push_back("</table>");
    }
  }
  lines.push_back("</td></tr></table>");
}

void TCvnHomeAccount::ONLOADHV(std::vector<std::string>& lines) {
  // The focus belongs to the page about to be built; a page without a form would otherwise keep
  // the field of the last one.
  TEMP()->DELETENODE("autofocus");
  // 1.
  if (Status.starts_with("online@")) {
    lines.push_back("<p>" + _S("Connecting with CVN server..."));
    lines.push_back("<p><img src=\"resources:img/misc/wait200x200.gif\" transp />");
    // Leaves before Messages and the kept form are cleared, so the values typed survive the
    // request and can refill the form if the server refuses.
    return;
  }
  // 2.
  const bool reg = registered();
  lines.push_back("<h2>" + _S(reg ? "CVN Account" : "CVN Account - Unregistered") + "</h2>");
  if (!Messages.empty()) {
    lines.push_back(std::string("<p><font color=") +
                    (Messages.find("<OK>") != std::string::npos ? "green" : "red") +
                    " size=+1><b>" + Messages + "</b></font></p>");
    Messages.clear();
  }
  // 3.
  if (Status.starts_with("login@")) {
    TEMP()->FOCN("form > id")->SETVALUE(Status.substr(6, 100));
    buildForm("login_form", lines);
    return;
  }
  // 4. and 5.
  if (isForm(Status))
    buildForm(Status, lines);
  else if (reg)
    buildOverview(lines);
  else
    buildUnregistered(lines);
  CLEARFORM();
}
