#include "shell/cvn_userdata.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "data/appdistro.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "data/appstrings.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_themed.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/apphtml.h"
#include "ui/apppxml.h"
#include "ui/cvn_hv.h"

TCvnDataLocal* CVNINIT = nullptr;

namespace {

bool idChar(char c, bool colon) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || (colon && c == ':');
}

}  // namespace

namespace {

// Where the hourly copies of a file lie below an hour's backup folder: the
// file's path below "users" (as the translation backups), "/config.xml"
// for the data folder's settings; empty: the file has no copies.
std::string backupPart(const TXmlFile& file) {
  const size_t users = file.FileName.rfind("/users/");
  if (users != std::string::npos) return file.FileName.substr(users + 6);
  if (!DIRDATA.empty() && file.FileName == DIRDATA + "config.xml") return "/config.xml";
  return std::string();
}

bool allDigits(const std::string& s, size_t width) {
  if (s.size() != width) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole save never writes a file of blanks only.
bool blankFile(const std::string& name) {
  return FILEEXISTS_W(name) && TRIMCR(FILETOSTRING(name)).empty();
}

// Days since 1970-01-01 of a date of the (proleptic) Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The hour of an hour folder's name "YYYY/MM/DD/HH" as hours since 1970
// (of the local clock that named it); false for any other name.
bool hourOfName(const std::string& name, int64_t& hour) {
  if (name.size() != 13 || name[4] != '/' || name[7] != '/' || name[10] != '/') return false;
  if (!allDigits(name.substr(0, 4), 4) || !allDigits(name.substr(5, 2), 2) ||
      !allDigits(name.substr(8, 2), 2) || !allDigits(name.substr(11, 2), 2))
    return false;
  const int64_t y = std::stoll(name.substr(0, 4)), m = std::stoll(name.substr(5, 2)),
                d = std::stoll(name.substr(8, 2)), h = std::stoll(name.substr(11, 2));
  if (m < 1 || m > 12 || d < 1 || d > 31 || h > 23) return false;
  hour = daysFromCivil(y, m, d) * 24 + h;
  return true;
}

// The hour the clock shows now, counted as the hour folders are.
int64_t hourNow() {
  int64_t hour = 0;
  hourOfName(YYYYMMDDHH("/", NOW()), hour);
  return hour;
}

// One copy in the hourly backup folders.
struct BackupCopy {
  std::string Path;
  std::string Part;  // its path below the hour folder, from its "/"
  int64_t Hour = 0;  // the hour of its folder
  int64_t Modified = 0;
};

// The files below an hour folder, depth first (a few levels: the user, his
// sub-folders).
void collectCopies(const std::string& folder, const std::string& part, int64_t hour, int depth,
                   std::vector<BackupCopy>& out) {
  if (depth < 0) return;
  for (const platform::FolderEntry& e : platform::ListFolder(folder)) {
    const std::string path = folder + "/" + e.Name;
    if (e.IsFolder)
      collectCopies(path, part + "/" + e.Name, hour, depth - 1, out);
    else if (!platform::IsReplacementTemporaryName(e.Name))
      out.push_back({path, part + "/" + e.Name, hour, e.ModifiedSeconds});
  }
}

// Every copy of the hourly backup folders (DIRBACKUP + YYYY/MM/DD/HH).
std::vector<BackupCopy> listCopies() {
  std::vector<BackupCopy> copies;
  if (DIRBACKUP.empty()) return copies;
  const std::string root = DIRNOSLASH(DIRBACKUP);
  std::vector<std::string> hours{std::string()};
  for (const size_t width : {size_t(4), size_t(2), size_t(2), size_t(2)}) {
    std::vector<std::string> next;
    for (const std::string& name : hours)
      for (const platform::FolderEntry& e : platform::ListFolder(root + "/" + name))
        if (e.IsFolder && allDigits(e.Name, width))
          next.push_back(name.empty() ? e.Name : name + "/" + e.Name);
    hours = std::move(next);
  }
  for (const std::string& name : hours) {
    int64_t hour = 0;
    if (hourOfName(name, hour)) collectCopies(root + "/" + name, std::string(), hour, 6, copies);
  }
  return copies;
}

// The copies of one part, best first: those not dated after the current
// hour by their time, newest first; copies from the future (a clock that
// was set wrong) only after them, nearest first.
void orderCopies(std::vector<BackupCopy>& copies, int64_t now) {
  std::sort(copies.begin(), copies.end(), [now](const BackupCopy& a, const BackupCopy& b) {
    const bool fa = a.Hour > now, fb = b.Hour > now;
    if (fa != fb) return !fa;
    if (a.Hour != b.Hour) return fa ? a.Hour < b.Hour : a.Hour > b.Hour;
    return a.Modified > b.Modified;
  });
}

// Whether a copy reads whole and holds a tree.
bool readsWhole(const std::string& path) {
  if (blankFile(path)) return false;
  auto probe = TXmlFile::CREATEFROMFILE<TXmlFile>(path, false);
  return !probe->LoadFailed && probe->Count() > 0;
}

// The best hourly copy of the file that reads whole; empty when none.
std::string newestReadableBackup(const TXmlFile& file) {
  const std::string part = backupPart(file);
  if (part.empty() || DIRBACKUP.empty()) return std::string();
  std::vector<BackupCopy> copies;
  for (BackupCopy& c : listCopies())
    if (c.Part == part) copies.push_back(std::move(c));
  orderCopies(copies, hourNow());
  for (const BackupCopy& c : copies)
    if (readsWhole(c.Path)) return c.Path;
  return std::string();
}

// Removes the folders from folder up to (not including) DIRBACKUP while
// they are empty.
void removeEmptyFolders(std::string folder) {
  const std::string root = DIRNOSLASH(DIRBACKUP);
  while (folder.size() > root.size() && folder.rfind(root + "/", 0) == 0) {
    if (!platform::RemoveFolder(folder)) return;
    folder = DIRNOSLASH(EXTRACTFILEPATH_W(folder));
  }
}

// A text of the user's language with its inserts "{1}" and "{2}" in place.
std::string withInserts(const std::string& text, const std::vector<std::string>& inserts) {
  std::string out = _S(text);
  for (size_t i = 0; i < inserts.size(); ++i) {
    const std::string mark = "{" + std::to_string(i + 1) + "}";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + inserts[i].size()))
      out.replace(at, mark.size(), inserts[i]);
  }
  return out;
}

// The notes waiting, each as its sentences: put into the user's language
// when told (the string store starts after the first notes are made).
std::vector<std::vector<TFileNote>>& fileNotes() {
  static std::vector<std::vector<TFileNote>> notes;
  return notes;
}

}  // namespace

void SETASIDEDAMAGED(TXmlFile& file, const std::string& rootName) {
  if (!file.LoadFailed && !blankFile(file.FileName)) return;
  const std::string own = file.FileName;
  const std::string shortName = EXTRACTFILENAME_W(own);
  const std::string copy = own + "." + YYYYMMDDHHMMSS("-", 0) + ".damaged";
  if (!platform::CopyFileReplacing(own, copy)) {
    _ERROR("Could not read " + shortName + ", nor copy it aside; it is kept as it is");
    file.LoadFailed = true;  // nothing is saved over it
    return;
  }
  _ERROR("Could not read " + shortName + ", copied aside as " + EXTRACTFILENAME_W(copy));
  // Nothing of the failed read stays: the newest copy that reads, else
  // the defaults of an empty tree.
  const std::string backup = newestReadableBackup(file);
  file.CLEARDATA(false);
  if (!backup.empty()) {
    file.LOAD(backup, false);
    file.FileName = own;
  }
  if (file.LoadFailed || backup.empty()) {
    file.CLEARDATA(false);
    file.LoadFailed = false;
    // The failed read named the root after what it found.
    file.Name = rootName;
    _ERROR(shortName + " starts from its defaults");
    ADDFILENOTE({{"{1} could not be read and starts from its defaults.", {shortName}},
                 {"The damaged file was kept as {1}.", {copy}}});
  } else {
    _ERROR(shortName + " restored from the backup " + backup);
    ADDFILENOTE({{"{1} could not be read and was restored from the backup {2}.", {shortName, backup}},
                 {"The damaged file was kept as {1}.", {copy}}});
  }
  file.Name = rootName;
  file.SAVE("\t");
}

void KEEPHOURLYBACKUP(TXmlFile& file) {
  if (!file.LastSaveOK() || file.LoadFailed || file.FileName.empty() || DIRBACKUP.empty()) return;
  const std::string part = backupPart(file);
  if (part.empty() || !FILEEXISTS_W(file.FileName)) return;
  const std::string hour = DIRSLASH(DIRBACKUP) + YYYYMMDDHH("/", NOW());
  const bool newHour = !DIREXISTS_W(hour);
  const std::string target = hour + part;
  FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(target));
  if (!platform::CopyFileReplacing(file.FileName, target))
    _ERROR("Backup failed: " + target + ": " + platform::FileErrorText(platform::LastFileError()));
  // The first copy of an hour makes room.
  if (newHour) PRUNEBACKUPS();
}

int PRUNEBACKUPS() {
  if (DIRBACKUP.empty()) return 0;
  const int64_t now = hourNow();
  std::map<std::string, std::vector<BackupCopy>> byPart;
  for (BackupCopy& c : listCopies()) byPart[c.Part].push_back(std::move(c));
  int removed = 0;
  for (auto& [part, copies] : byPart) {
    orderCopies(copies, now);
    std::set<int64_t> days;
    std::vector<size_t> old;
    for (size_t i = 0; i < copies.size(); ++i) {
      const BackupCopy& c = copies[i];
      // From the future (a clock set wrong): kept, never preferred.
      if (c.Hour > now) continue;
      const int64_t age = now - c.Hour;
      if (age < kBackupEveryHour) continue;
      // One a day, the day's last, for a month.
      const int64_t day = c.Hour >= 0 ? c.Hour / 24 : (c.Hour - 23) / 24;
      if (age < kBackupEveryDay && days.insert(day).second) continue;
      old.push_back(i);
    }
    if (old.empty()) continue;
    // The file's best copy that reads stays, however old.
    size_t best = copies.size();
    for (size_t i = 0; i < copies.size() && best == copies.size(); ++i)
      if (copies[i].Hour <= now && readsWhole(copies[i].Path)) best = i;
    for (const size_t i : old) {
      if (i == best) continue;
      if (platform::RemoveFile(copies[i].Path)) {
        ++removed;
        removeEmptyFolders(DIRNOSLASH(EXTRACTFILEPATH_W(copies[i].Path)));
      }
    }
  }
  if (removed > 0) _LOG("Backups: " + std::to_string(removed) + " older copies removed");
  return removed;
}

std::string TEXTWITHINSERTS(const std::string& text, const std::vector<std::string>& inserts) {
  return withInserts(text, inserts);
}

std::vector<std::string> FILENOTES() {
  std::vector<std::string> out;
  for (const std::vector<TFileNote>& note : fileNotes()) {
    std::string text;
    for (const TFileNote& sentence : note)
      text += (text.empty() ? "" : " ") + withInserts(sentence.Text, sentence.Inserts);
    out.push_back(text);
  }
  return out;
}

void ADDFILENOTE(const std::vector<TFileNote>& sentences) { fileNotes().push_back(sentences); }

void TELLFILENOTES() {
  if (fileNotes().empty()) return;
  std::string text;
  for (const std::string& note : FILENOTES()) text += (text.empty() ? "" : "\r\r") + note;
  fileNotes().clear();
  TMessageDialog dialog(text, mtWarning, TMsgDlgButtons{mbOK});
  dialog.ShowModal();
}

int REMOVELEFTOVERSAVES(int64_t startSeconds) {
  // Only while this copy holds the data folder: no other copy runs on it
  // then, and such a file is one of a copy that ended.
  if (!platform::HoldsFolderLock(DIRDATA)) {
    _LOG("The data folder is not this copy's alone: temporary files of saves are left");
    return 0;
  }
  // Deep enough for the hourly backups (backup/YYYY/MM/DD/HH/user/...).
  constexpr int kDepth = 10;
  int removed = platform::RemoveLeftoverReplacements(DIRDATA, startSeconds, kDepth);
  if (!DIRUSERS.empty() && DIRUSERS.rfind(DIRDATA, 0) != 0)
    removed += platform::RemoveLeftoverReplacements(DIRUSERS, startSeconds, kDepth);
  if (removed > 0)
    _LOG("Removed " + std::to_string(removed) + " temporary files of saves cut short");
  return removed;
}

bool VALIDUSERID(const std::string& text) {
  if (text.empty() || text.size() > 64 || text == "." || text == "..") return false;
  for (char c : text)
    if (!idChar(c, false)) return false;
  return true;
}

bool VALIDTABID(const std::string& text) {
  if (text.empty() || text.size() > 100) return false;
  for (char c : text)
    if (!idChar(c, true)) return false;
  return true;
}

// ------------------------------------------------------------ config.xml

TXmlFilePtr<TCvnDataLocal> TCvnDataLocal::OPEN(TComponent* owner, const std::string& file) {
  auto init = TXmlInit::CREATE<TCvnDataLocal>(owner, "", file);
  SETASIDEDAMAGED(*init, "config");
  // Once a start, the copies the backup rule no longer keeps go.
  PRUNEBACKUPS();
  return init;
}

std::string TCvnDataLocal::FILENAME() { return DIRDATA + "config.xml"; }

void TCvnDataLocal::SAVE(const std::string& indent) {
  TXmlInit::SAVE(indent);
  // Only a state with a user signed in: between a log-out and a log-in the
  // active user is "none", and a copy of that would sign him out.
  // A save that wrote nothing (the file held the tree already) has no new
  // state to keep.
  if (!LastSaveWrote()) return;
  TXMLNode* users = FINDNODE("users", false);
  const std::string active = users ? users->GETATTRIBUTE("active") : std::string();
  if (!active.empty() && active != "none") KEEPHOURLYBACKUP(*this);
}

std::string TCvnDataLocal::GETUSERID() {
  TXMLNode* users = FINDNODE("users", false);
  const std::string id = users ? users->GETATTRIBUTE("active") : std::string();
  if (id == "none") return id;
  return VALIDUSERID(id) ? id : "unreg";
}

void TCvnDataLocal::SETUSERID(const std::string& id) {
  if (id == GETUSERID()) return;
  USERS()->SETATTRIBUTE("active", id);
  SAVE("\t");
}

TXMLNode* TCvnDataLocal::USERS() { return FOCN("users"); }

TXMLNode* TCvnDataLocal::USER() { return USERS()->FOCN(GETUSERID()); }

std::string TCvnDataLocal::GETTHEME() { return VAL("options > theme"); }

void TCvnDataLocal::SETTHEME(const std::string& name) {
  FOCN("options > theme")->SETVALUE(name);
  SAVE("\t");
}

bool TCvnDataLocal::GETDISTROINCAPTION() {
  return BVAL("options > distro_caption", DISTRO && DISTRO->ShowInCaption());
}

void TCvnDataLocal::SETDISTROINCAPTION(bool show) {
  FOCN("options > distro_caption")->SETBVALUE(show);
  SAVE("\t");
}

void TCvnDataLocal::FORMLOAD() {
  if (auto* form = dynamic_cast<TForm*>(Owner)) FOCN("main_form")->FORMPOSLOAD(form, false, 90);
}

void TCvnDataLocal::FORMSAVE() {
  if (APPSTARTING(false)) return;
  if (auto* form = dynamic_cast<TForm*>(Owner)) FOCN("main_form")->FORMPOSSAVE(form, false);
  SAVE("\t");
}

void TCvnDataLocal::APPLYTHEME(bool withControls) {
  if (APPCLOSING(false)) return;
  CLTHEMEINIT(GETTHEME());
  APPLYTHEMETOCSS();
  // The scroll bars: a thumb that stands out from its groove in both themes.
  if (CLTHEMEDARK())
    platform::SetScrollBarColors(0x505050, 0xB4B4B4);
  else
    platform::SetScrollBarColors(0xE6E6E6, 0x767676);
  if (!withControls) return;
  // The window (its menu bar follows its colour) and the tab strip at once.
  if (auto* form = dynamic_cast<TForm*>(Owner)) form->SetColor(CLTHEMEBG);
  if (TABS) TABS->APPLYTHEME();
  if (HOME) HOME->SetColor(CLTHEMEBG);
  if (!THEMEDOBJECTS) return;
  APPLYFRAMETHEME();
  // Last to first, each on its own: a failing one is skipped. The list is
  // read again at each step, so an object that leaves it meanwhile is not
  // touched.
  for (size_t i = THEMEDOBJECTS->size(); i-- > 0;) {
    if (!THEMEDOBJECTS || i >= THEMEDOBJECTS->size()) continue;
    TObject* object = (*THEMEDOBJECTS)[i];
    try {
      if (auto* grid = dynamic_cast<TAppDrawGrid*>(object)) {
        grid->APPLYTHEME(0);
        grid->WILLFIXCOLOR();
      } else if (auto* themed = dynamic_cast<IThemed*>(object)) {
        themed->APPLYTHEME();
      } else if (auto* view = dynamic_cast<THtmlViewer*>(object)) {
        ::APPLYTHEME(view);
      } else if (auto* control = dynamic_cast<TControl*>(object)) {
        control->Invalidate();
      }
    } catch (...) {
      _EXCEPT("ApplyTheme");
    }
  }
}

// ------------------------------------------------------------ user.cfg

TXmlFilePtr<TCvnUserDataLocal> TCvnUserDataLocal::OPEN(const std::string& file) {
  auto cfg = TXmlFile::CREATEFROMFILE<TCvnUserDataLocal>(file, true);
  SETASIDEDAMAGED(*cfg, "user");
  return cfg;
}

void TCvnUserDataLocal::SAVE(const std::string& indent) {
  TXmlInit::SAVE(indent);
  // An empty file (a first log-in) is no state to go back to, nor is a save
  // that wrote nothing.
  if (Count() > 0 && LastSaveWrote()) KEEPHOURLYBACKUP(*this);
}

std::string TCvnUserDataLocal::GETCLIENTID() { return VAL("client_id"); }

void TCvnUserDataLocal::SETCLIENTID(const std::string& id) {
  FOCN("client_id")->SETVALUE(id);
  SAVE("\t");
}

std::string TCvnUserDataLocal::UNIQUEID() {
  const int32_t n = FOCN("unique_id")->INCREMENT(1);
  const std::string id = "c" + GETCLIENTID() + "n" + std::to_string(n);
  SAVE("\t");
  return id;
}

std::unique_ptr<TXMLNode> TCvnUserDataLocal::CREATENODE(const std::string& name,
                                                        TXMLNode* parent) {
  if (parent && parent->Parent == this && parent->Name == "tabs")
    return TXMLNode::CREATE<TTabInfo>(name);
  if (parent && parent->Parent == this && parent->Name == "local_drills")
    return TXMLNode::CREATE<TDrillOptions>(name);
  return TXmlInit::CREATENODE(name, parent);
}

// ------------------------------------------------------------ user.sync

TXmlFilePtr<TCvnUserDataSync> TCvnUserDataSync::OPEN(const std::string& file) {
  auto sync = TXmlFile::CREATEFROMFILE<TCvnUserDataSync>(file, true);
  if (sync->LoadFailed) {
    // Its bytes stay (nothing is saved over a file that could not be read);
    // the settings read as their defaults meanwhile.
    _ERROR("Could not read " + EXTRACTFILENAME_W(file) + "; it is kept and not written");
    sync->CLEARDATA(false);
  }
  return sync;
}

TColorScheme TCvnUserDataSync::GETCOLORSCHEME() {
  const std::string code = VAL("options > color_scheme");
  for (TColorScheme s : {csBlackOnWhite, csBlackOnGray, csBlackOnBeige, csWhiteOnBlack,
                         csBeigeOnBlack, csCustom})
    if (code == COLORSCHEMECODE(s)) return s;
  return csBlackOnWhite;
}

void TCvnUserDataSync::SETCOLORSCHEME(TColorScheme scheme) {
  FOCN("options > color_scheme")->SETVALUE(COLORSCHEMECODE(scheme));
  FOCN("options")->SORTBYNAME(false, false, false);
  SAVE("\t");
}

TXMLNode* TCvnUserDataSync::INSTRUMENTS() { return FINDNODE("instruments", true); }

TXMLNode* TCvnUserDataSync::TUNINGS() { return FINDNODE("tunings", true); }

std::string TCvnUserDataSync::FILENAME() { return EXTRACTFILEPATH_W(FileName) + "sync.xml"; }

std::unique_ptr<TXMLNode> TCvnUserDataSync::CREATENODE(const std::string& name,
                                                       TXMLNode* parent) {
  if (parent == this && (name == "instruments" || name == "tunings")) {
    if (CVNSERVICES.InstrumentNode) {
      if (auto node = CVNSERVICES.InstrumentNode(name)) {
        node->Name = name;
        return node;
      }
    } else {
      static bool warned = false;
      if (!warned) CVNSERVICESMISSING("InstrumentNode");
      warned = true;
    }
  }
  return TCvnSyncFile::CREATENODE(name, parent);
}

// ------------------------------------------------------------ course list

TXMLNode* TCvnUserCourse::PAGE() const { return dynamic_cast<TXMLNode*>(Obj); }

std::string TCvnUserCourse::GETTITLE() {
  TXMLNode* page = PAGE();
  if (!page) return Name;
  for (TXMLNode* root = page; root; root = root->Parent)
    if (auto* text = dynamic_cast<TAppPXML*>(root)) return text->PAGETITLEA(page);
  return Name;
}

bool TCvnUserCourse::GETCVN3() { return BVAL("cvn3", false); }

TCvnUserCourse* TCvnUserCourses::GETUSERCOURSE(int32_t index) const {
  return dynamic_cast<TCvnUserCourse*>(Items(index));
}

TCvnUserCourse* TCvnUserCourses::FINDCOURSE(const std::string& code) const {
  for (TXMLNode* child : Children())
    if (child->Name == code) return dynamic_cast<TCvnUserCourse*>(child);
  return nullptr;
}

std::unique_ptr<TXMLNode> TCvnUserCourses::CREATENODE(const std::string& name,
                                                      TXMLNode* parent) {
  if (parent == this) return TXMLNode::CREATE<TCvnUserCourse>(name);
  return TXMLNode::CREATENODE(name, parent);
}
