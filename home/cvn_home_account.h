// The home page's "Account" page: in one HTML view the user creates an
// online account, logs in, recovers a password, updates the account's
// details, changes the password, switches to another local user, logs out
// and erases a user's local data. A status decides what the page shows;
// "account_status:" links set it, "account:login=" and "account:wipeuser="
// act on a user of the local users list, and each submitted form is checked
// and then sent as one web API call after the page has shown its busy state
// for a second. After an online login the user's files are synchronised.
//
// Every text that comes from the server or the user is escaped before it
// enters the page. The passwords go only into the call's body and the
// keyring: never into the page, a file or the log.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/cvn_frames.h"

class TCvnAPI;

class TCvnHomeAccount : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;

  // What the page shows: "reg"/"unreg"/empty (the overview or the
  // unregistered content), a form's name, "login@" + user key, "online@" +
  // form name (busy).
  std::string Status;
  // Message lines shown once, joined by "<p>"; a line starting with "<OK>"
  // marks success.
  std::string Messages;

  // Performs the action of "wipe", "logout" and "unreg" while an account
  // user is logged in, stores the status, rebuilds the page and posts 108
  // with 4.
  void SETSTATUS(const std::string& status);
  std::string GETSTATUS() const { return Status; }
  // A remembered user logs in at once ("reg"); any other opens the login
  // form for that user.
  void LOGIN(TXMLNode* entry);
  // Appends a line; an empty text clears all lines.
  void ERRMESSAGE(const std::string& text);
  // Forgets the kept form values.
  void CLEARFORM();
  // The finished web API call: the next status and the messages.
  void ONAPI(TObject* sender);
  // The name shown for a local user (markup: the texts are escaped, the key
  // set in a smaller font when small).
  std::string DISPLAYNAME(TXMLNode* entry, bool small);
  // Asks, then erases that user's folder and entry.
  void WIPEUSER(TXMLNode* entry);
  // Checks the submitted form; starts its call when nothing is wrong.
  void ONFORM(TXMLNode* form) override;
  // Shows the busy content, waits a second, then posts 323 with 3.
  void CALLAPI(const std::string& form);
  int64_t ONMESSAGE(int32_t code, int64_t value) override;
  bool DOCMD(const std::string& kind, const std::string& argument) override;
  using TCvnFrame::DOCMD;
  // From a form or the busy state back to the main content, unless a web
  // API call runs.
  bool ONESCAPE() override;
  bool ONBACK() override { return false; }
  void ONACTIVATE() override;
  bool RELOADSYNC() override;
  void ONCREATE() override;
  void ONDESTROY() override;
  void ONLOADHV(std::vector<std::string>& lines) override;

  // The user entry that a link's value names: a live direct child of the
  // local users list other than "unreg" and "none", else nullptr (with a
  // warning).
  TXMLNode* LINKEDUSER(const std::string& value);

private:
  // The central administrator's web API client, or nullptr.
  TCvnAPI* api();
  void failure(TXMLNode* reply, TXMLNode* data);
  void buildForm(const std::string& form, std::vector<std::string>& lines);
  void buildOverview(std::vector<std::string>& lines);
  void buildUnregistered(std::vector<std::string>& lines);
  void input(std::vector<std::string>& lines, const std::string& label, const std::string& name,
             const std::string& value, bool focus, const std::string& type);
  void formEnd(std::vector<std::string>& lines);
};

// The account page while it exists.
extern TCvnHomeAccount* ACCOUNT;
