#include "shell/cvn_userdata.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "data/appdistro.h"
#include "data/appstrings.h"
#include "data/cvn_backup.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_dialoglook.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "platform/system/system_files.h"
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
std::string backupPart(const TXmlFile& file) { return BACKUPPART(file.FileName); }

// A whole save never writes a file of blanks only.
bool blankFile(const std::string& name) {
  return FILEEXISTS_W(name) && TRIMCR(FILETOSTRING(name)).empty();
}

// The best hourly copy of the file that reads whole; empty when none.
std::string newestReadableBackup(const TXmlFile& file) { return NEWESTREADABLEBACKUP(backupPart(file)); }

// Where a pruning asked for runs: on the housekeeping worker while the
// program runs, else at once.
std::function<void()>& pruneRunner() {
  static std::function<void()> runner;
  return runner;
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

namespace {

// The newest copy of a user's file that reads whole among those the
// synchronisation keeps before each run: the user's folder +
// "sync_backup/bak" + YYYYMMDDhhmmss + the file's path below the user's
// folder. A copy named after a time still to come (a clock that was set
// wrong) only when no other reads. Empty when none.
std::string newestReadableSyncCopy(const TXmlFile& file) {
  const size_t users = file.FileName.rfind("/users/");
  if (users == std::string::npos) return std::string();
  const size_t userEnd = file.FileName.find('/', users + 7);
  if (userEnd == std::string::npos) return std::string();
  const std::string rel = file.FileName.substr(userEnd + 1);
  if (rel.empty() || rel.find("backup") != std::string::npos) return std::string();
  const std::string root = file.FileName.substr(0, userEnd + 1) + "sync_backup/";
  const std::string now = YYYYMMDDHHMMSS("", NOW());
  std::vector<std::string> past, future;
  for (const platform::FolderEntry& e : platform::ListFolder(DIRNOSLASH(root))) {
    if (!e.IsFolder || e.Name.size() != 17 || e.Name.compare(0, 3, "bak") != 0 ||
        e.Name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    (e.Name.substr(3) > now ? future : past).push_back(e.Name);
  }
  std::sort(past.rbegin(), past.rend());
  std::sort(future.begin(), future.end());
  past.insert(past.end(), future.begin(), future.end());
  for (const std::string& name : past) {
    const std::string path = root + name + "/" + rel;
    if (FILEEXISTS_W(path) && BACKUPREADSWHOLE(path)) return path;
  }
  return std::string();
}

bool wellFormedCode(const std::string& code) {
  const size_t at = code.find('@');
  return at != std::string::npos && at < code.find('#');
}

}  // namespace

bool SETASIDEDAMAGED(TXmlFile& file, const std::string& rootName) {
  if (!file.LoadFailed && !blankFile(file.FileName)) return false;
  const std::string own = file.FileName;
  const std::string shortName = EXTRACTFILENAME_W(own);
  const std::string copy = own + "." + YYYYMMDDHHMMSS("-", 0) + ".damaged";
  if (!platform::CopyFileReplacing(own, copy)) {
    _ERROR("Could not read " + shortName + ", nor copy it aside; it is kept as it is");
    file.LoadFailed = true;  // nothing is saved over it
    return false;
  }
  _ERROR("Could not read " + shortName + ", copied aside as " + EXTRACTFILENAME_W(copy));
  // Nothing of the failed read stays: the newest copy that reads, else
  // the defaults of an empty tree.
  std::string backup = newestReadableBackup(file);
  if (backup.empty()) backup = newestReadableSyncCopy(file);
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
  return true;
}

void SYNCAGAINFROM(TXmlDataFile* userLocal, TXmlFile& restored) {
  if (!userLocal) return;
  const std::string cursor = userLocal->GETOPTION("sync_cursor");
  // Without a stored cursor every version is asked for already.
  if (!wellFormedCode(cursor)) return;
  std::string code = restored.VAL("sync > code");
  if (!wellFormedCode(code)) code.clear();
  if (!code.empty() && !(code < cursor)) return;
  userLocal->SETOPTION("sync_cursor", code);
  userLocal->SAVE("\t");
  _LOG("The next synchronisation asks again for the versions after " +
       (code.empty() ? std::string("the first") : code) + ", for " +
       EXTRACTFILENAME_W(restored.FileName));
}

void KEEPHOURLYBACKUP(TXmlFile& file) {
  if (!file.LastSaveOK() || file.LoadFailed || file.FileName.empty() || DIRBACKUP.empty()) return;
  bool newHour = false;
  KEEPHOURLYCOPY(file.FileName, &newHour);
  // The first copy of an hour makes room.
  if (newHour) REQUESTBACKUPPRUNE();
}

int PRUNEBACKUPS() { return PRUNEBACKUPCOPIES(BACKUPHOURNOW()); }

void SETBACKUPPRUNERUNNER(std::function<void()> runner) { pruneRunner() = std::move(runner); }

void REQUESTBACKUPPRUNE() {
  if (pruneRunner())
    pruneRunner()();
  else
    PRUNEBACKUPS();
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
  _LOG("Told: " + text);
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
  // The menus on the dark ground in the dark theme (the bright one keeps
  // the toolkit's).
  // The boxes (messages, input, the file chooser) likewise: the theme's
  // ground and text, fields a step darker, buttons a step lighter (the
  // default button's tint stays dark enough for its white caption).
  if (CLTHEMEDARK()) {
    platform::SetScrollBarColors(0x505050, 0xB4B4B4);
    platform::SetMenuColors(CLTHEMEBG, CLTHEMEFG, CLTHEMELISTSELBG, CLTHEMELISTSELFG,
                            CLTHEMEGRAY90);
    platform::TDialogColors boxes;
    boxes.Ground = CLTHEMEBG;
    boxes.Text = CLTHEMEFG;
    boxes.FieldGround = DARKEN(CLTHEMEBG, 20);
    boxes.FieldText = CLTHEMEFG;
    boxes.ButtonGround = CLTHEMEGRAY10;
    boxes.ButtonText = CLTHEMEFG;
    boxes.SelectedGround = CLTHEMELISTSELBG;
    boxes.SelectedText = CLTHEMELISTSELFG;
    boxes.OffText = CLTHEMEGRAY90;
    platform::SetDialogColors(boxes);
  } else {
    platform::SetScrollBarColors(0xE6E6E6, 0x767676);
    platform::ResetMenuColors();
    platform::ResetDialogColors();
  }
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
    THEMEOBJECT((*THEMEDOBJECTS)[i]);
  }
}

void THEMEOBJECT(TObject* object) {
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

TXmlFilePtr<TCvnUserDataSync> TCvnUserDataSync::OPEN(const std::string& file,
                                                     TXmlDataFile* userLocal) {
  auto sync = TXmlFile::CREATEFROMFILE<TCvnUserDataSync>(file, true);
  if (SETASIDEDAMAGED(*sync, "user")) SYNCAGAINFROM(userLocal, *sync);
  return sync;
}

void TCvnUserDataSync::SAVE(const std::string& indent) {
  TCvnSyncFile::SAVE(indent);
  // An empty file (a first log-in) is no state to go back to.
  if (Count() > 0) KEEPHOURLYBACKUP(*this);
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
