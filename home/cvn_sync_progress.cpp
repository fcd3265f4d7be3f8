/*
 * Shows the progress of a synchronisation run as a page whose state is a small node tree: one row
 * for each counter, error list or held-back list, with the caption in Value and the content in
 * STemp. A run goes through START, then the row-changing calls, then COMPLETE. These calls redraw
 * through rebuild, and ONLOADHV writes the markup from the tree. The root's Tag of 100 marks
 * completion, which brings up the links back and starts the countdown that leaves the page.
 * Leaving and retrying are messages posted to the main form, and the last functions connect the
 * page and the exchange to the shell's service table.
 */
#include "home/cvn_sync_progress.h"

#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "home/cvn_api.h"
#include "home/cvn_sync.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_timer.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "shell/cvn_update.h"

// The one current page: the constructor sets it, and the destructor clears it only while it still
// points to the page being destroyed.
Tfr_sync_progress* FR_SYNC_PROGRESS = nullptr;

namespace {

struct TCaption {
  const char* Key;
  const char* Caption;
};

// Key is the row's name in the tree. Caption stays untranslated here and goes through _S at
// lookup; a key without an entry is shown as it is.
constexpr TCaption CAPTIONS[] = {
    {"LocalFiles", "Local files"},
    {"Updated", "Total received from server"},
    {"OldFiles", "Old files updated"},
    {"NewFiles", "New files received"},
    {"NewSent", "New files sent"},
    {"Merged", "Merged files"},
    {"Unchanged", "Unchanged files"},
    {"Committed", "Sent to server"},
    {"NewVer", "New version available"},
    {"HeldBack", "Not yet taken by the server"},
    {"Error", "Error"},
};

// Whether the announced version's installer is in place, and that version.
bool downloaded(std::string& version) {
  // Without an administrator the answer is false and version stays empty.
  std::string url, localFile;
  bool newer = false;
  if (CVNADMIN) CVNADMIN->NEWVERSIONINFO(version, url, localFile, newer);
  return newer;
}

}  // namespace

Tfr_sync_progress::Tfr_sync_progress(TComponent* owner)
    : TCvnFrame(owner), info_(TXMLNode::CREATE("info")) {
  FR_SYNC_PROGRESS = this;
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this](TObject*) { TIMER1TIMER(); };
  CREATEMYHV();
}

Tfr_sync_progress::~Tfr_sync_progress() {
  if (FR_SYNC_PROGRESS == this) FR_SYNC_PROGRESS = nullptr;
}

bool Tfr_sync_progress::START() {
  // A timer left enabled by an earlier run may still tick; a Deadline of 0 makes those ticks do
  // nothing.
  Deadline = 0;
  info_->Tag = 0;
  info_->CLEARDATA(false);
  heldBackFiles_.clear();
  rebuild();
  return true;
}

void Tfr_sync_progress::rebuild() { LOADHV(); }

std::string Tfr_sync_progress::GETFIELDCAPTION(const std::string& key) {
  for (const TCaption& c : CAPTIONS)
    if (key == c.Key) return _S(c.Caption);
  return key;
}

// The count is kept as decimal text in the row itself: the first call for a key adds the row with
// "1", the second reads 1 and stores "2". So a row appears only once there is something to count.
void Tfr_sync_progress::INCREMENT(const std::string& key) {
  TXMLNode* row = info_->FINDNODE(key, false);
  if (!row) {
    row = info_->ADDNEWNODE(key, GETFIELDCAPTION(key));
    row->STemp = "1";
  } else {
    row->STemp = std::to_string(STRTOINT64(row->STemp, 0) + 1);
  }
  rebuild();
}

// All errors of a run share one row, joined by line breaks, and that row is moved to the top at
// each call. Its mere existence is what ERRORS tests, so an empty text must not create it.
void Tfr_sync_progress::ERROR(const std::string& text) {
  if (text.empty()) return;
  TXMLNode* row = info_->FINDNODE("Error", false);
  if (!row) row = info_->ADDNEWNODE("Error");
  info_->MOVE(row->MYINDEX(), 0);
  row->Value = _S("Error");
  if (!row->STemp.empty()) row->STemp += "<br>";
  row->STemp += "<font color=red>" + text + "</font>";
  rebuild();
}

// names may be shorter than count: with 10 names and a count of 12 the row shows 12, the ten names
// and then "...". A count of 0 removes the row, including one from an earlier call.
void Tfr_sync_progress::HELDBACK(const std::vector<std::string>& names, size_t count) {
  TXMLNode* row = info_->FINDNODE("HeldBack", false);
  if (count == 0) {
    if (row) row->DELETENODE();
    heldBackFiles_.clear();
    rebuild();
    return;
  }
  if (!row) row = info_->ADDNEWNODE("HeldBack", GETFIELDCAPTION("HeldBack"));
  row->STemp = std::to_string(count);
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : "<br>") + name;
  if (names.size() < count) list += (list.empty() ? "" : "<br>") + std::string("...");
  heldBackFiles_ = list;
  rebuild();
}

void Tfr_sync_progress::COMPLETE() {
  // Must be set before the redraw, since ONLOADHV and STARTTIMER both test for it.
  info_->Tag = 100;
  rebuild();
}

bool Tfr_sync_progress::ERRORS() { return info_->FINDNODE("Error", false) != nullptr; }

void Tfr_sync_progress::BACKTOCVN() {
  // Cleared first so that the next tick of Timer1 does not post the message a second time.
  Deadline = 0;
  if (TForm* main = platform::Application().MainForm()) platform::PostUserMessage(main, 321, 0);
}

bool Tfr_sync_progress::DOCMD(const std::string& command) {
  if (command == "cmd:end_sync") {
    BACKTOCVN();
    return true;
  }
  if (command == "cmd:install_new_version") {
    // When the installation does not start, the user is taken back just as with the ordinary link.
    if (!CVNADMIN || !CVNADMIN->INSTALLNEWVERSION()) BACKTOCVN();
    return true;
  }
  if (command == "cmd:retry_sync") {
    Deadline = 0;
    if (TForm* main = platform::Application().MainForm()) platform::PostUserMessage(main, 322, 0);
    return true;
  }
  return TCvnFrame::DOCMD(command);
}

bool Tfr_sync_progress::ONESCAPE() {
  // Deadline is set only after completion, so Escape is left unhandled while a run is going on,
  // and again once BACKTOCVN has cleared it.
  if (Deadline <= 1) return false;
  BACKTOCVN();
  return true;
}

bool Tfr_sync_progress::ONENTER() { return ONESCAPE(); }

void Tfr_sync_progress::ONLOADHV(std::vector<std::string>& lines) {
  const bool completed = info_->Tag == 100;
  bool isDownloaded = false;
  lines.push_back("<table cellspacing=0 cellpadding=4 width=50% align=center border=0>");
  lines.push_back(
      "<tr><td colspan=3 align=center><img src=\"resources:img/misc/cloud_64.png\"><br><font "
      "size=+2>" +
      _S("Online Sync") + "</font></td></tr>");
  lines.push_back(
      "<tr valign=center height=\"100\"><td colspan=3 align=center valign=center "
      "height=\"100\"><center>");
  if (completed) {
    lines.push_back(_S("COMPLETE"));
    if (ERRORS()) lines.push_back(_S("(With errors)"));
    std::string version;
    isDownloaded = downloaded(version);
    if (isDownloaded)
      lines.push_back(
          "<p align=center><table cellspacing=0 cellpadding=15 bgcolor=#FFFFA0 align=center "
          "border=1><tr><td align=center><font size=+2 color=#101010>" +
          _S("The latest version of CVN3 has been downloaded.") +
          "<br><a href=cmd:install_new_version>" + _S("Install it now") + "</a></font>" +
          "<p><font size=-1 color=#101010>" + _S("Installed version:") + " " +
          XMLENCODE_HTML(RUNNINGVERSION()) + "<br>" + _S("Latest version:") + " " +
          XMLENCODE_HTML(version) + "</font>" + "</td></tr></table></p>");
    lines.push_back("<p align=center><font size=+1><a href=cmd:end_sync>" +
                    _S("Back to Corvalen") + "</a></font>");
    lines.push_back("<shortcut key=esc href=\"cmd:end_sync\" />");
    lines.push_back("<shortcut key=back href=\"cmd:end_sync\" />");
  } else {
    lines.push_back(
        "<img src=\"resources:img/misc/wait64x64.gif\" width=\"64\" height=\"64\" transp />");
  }
  lines.push_back("</center></td></tr>");
  for (TXMLNode* row : info_->Children()) {
    std::string content = row->STemp;
    // During the run this row shows its counter; once completed, the number gives way to whether
    // the installer is in place.
    if (row->Name == "NewVer" && completed)
      content = isDownloaded ? _S("Downloaded") : _S("Not downloaded");
    // Error content carries its own font markup and stays out of the bold.
    if (row->Name != "Error") content = "<b>" + content + "</b>";
    // The files under their count, not in bold.
    if (row->Name == "HeldBack" && !heldBackFiles_.empty()) content += "<br>" + heldBackFiles_;
    lines.push_back("<tr valign=top><td width=\"49%\" align=right>" + row->Value +
                    "</td><td width=2%>&nbsp;</td><td width=49%>" + content + "</td></tr>");
  }
  lines.push_back("</table>");
  // The countdown starts from the redraw, so COMPLETE needs no call of its own for it.
  STARTTIMER(isDownloaded);
}

// Runs at every redraw but sets the deadline only when it is 0, so later redraws do not extend it.
// Errors take precedence over a downloaded version: 60000 ticks with errors, else 30000 with an
// installer, else 10000. Completing plainly at tick 5000 gives a deadline of 15000.
void Tfr_sync_progress::STARTTIMER(bool isDownloaded) {
  if (info_->Tag != 100) return;
  Timer1->SetEnabled(true);
  if (Deadline == 0)
    Deadline = GETTICKCOUNT64() + (ERRORS() ? 60000 : isDownloaded ? 30000 : 10000);
}

void Tfr_sync_progress::TIMER1TIMER() {
  if (Deadline > 0 && GETTICKCOUNT64() >= Deadline) BACKTOCVN();
}

void SHOWSYNCPROGRESS(bool show) {
  if (show) {
    TForm* main = platform::Application().MainForm();
    // The constructor stores the new page in FR_SYNC_PROGRESS, which is why the result is not used
    // and the pointer is read afterwards. An existing page is reused and emptied by START.
    if (!FR_SYNC_PROGRESS) TCvnFrame::CREATE<Tfr_sync_progress>(main);
    Tfr_sync_progress* page = FR_SYNC_PROGRESS;
    if (!page) return;
    page->SetParent(main);
    page->SetAlign(alClient);
    page->START();
    page->SetVisible(true);
  } else if (Tfr_sync_progress* page = FR_SYNC_PROGRESS) {
    // Stopped before the release so that no further tick asks to leave a page that is already
    // going.
    page->Timer1->SetEnabled(false);
    RELEASEFRAME(page);
  }
}

// The functions look up CVNADMIN and the page at each call, not here, so either may be created or
// replaced after installation.
void INSTALLSYNCSERVICES() {
  CVNSERVICES.ShowSyncProgress = [](bool show) { SHOWSYNCPROGRESS(show); };
  CVNSERVICES.SyncProgressExists = [] { return FR_SYNC_PROGRESS != nullptr; };
  CVNSERVICES.SyncDir = [](const std::string& url, const std::string& userId,
                           const std::string& folder, const std::string& mask,
                           const std::string& backupFolder) {
    // The result code is dropped: callers of this service learn the outcome only from the page.
    SYNCDIR(url, userId, folder, mask, backupFolder);
  };
  CVNSERVICES.ApiUrl = [] {
    auto* api = CVNADMIN ? dynamic_cast<TCvnAPI*>(CVNADMIN->FApi) : nullptr;
    // An empty address means there is no administrator or its FApi is not a TCvnAPI.
    return api ? api->GETURL() : std::string();
  };
  CVNSERVICES.ApiDownloadAddress = [] {
    auto* api = CVNADMIN ? dynamic_cast<TCvnAPI*>(CVNADMIN->FApi) : nullptr;
    return api ? api->DOWNLOADURL() : std::string();
  };
  CVNSERVICES.ApiClear = [] {
    if (auto* api = CVNADMIN ? dynamic_cast<TCvnAPI*>(CVNADMIN->FApi) : nullptr) api->CLEAR();
  };
}
