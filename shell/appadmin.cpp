/*
 * Runs a module from creation to closing: its data files, options, timer, navigation and commands.
 * CREATED hooks the owner and calls ONCREATE, which loads the data and sets up the controls;
 * DESTROY saves and undoes the hooks. Clicks, touches and synth texts arrive as command texts at
 * ONCMD, which offers them to the navigation, the instruments, its own commands and last the
 * owner's page. Setters write into the data tree and call WILLSAVE, and ONTIMER saves once the
 * changes have paused. Handlers given to other objects keep a handle instead of a pointer, so a
 * late event finds no administrator instead of a deleted one.
 */
#include "shell/appadmin.h"

#include <charconv>

#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/appnavigation.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"

namespace {

// The one repaint deadline of every administrator of the process.
uint64_t repaintDeadline = 0;

uint64_t now() { return static_cast<uint64_t>(GETTICKCOUNT64()); }

// An optional "-" followed by one or more decimal digits.
bool numericText(const std::string& text) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  // A lone "-" ends here, since no digit follows it.
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The number of a numeric text, false when it lies beyond T.
template <class T>
bool readNumber(const std::string& text, T& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, error] = std::from_chars(first, last, value);
  // The whole text has to be used up: "12a" stops at the letter and is refused, and so is
  // 3000000000 read into 32 bits.
  return error == std::errc() && end == last;
}

// The one warning of a command that changed nothing.
void refused(const std::string& kind, const std::string& name, const std::string& value,
             const std::string& value2, const std::string& why) {
  std::string command = kind + ":" + name;
  // The value's place is kept when only the second value is there, so the warning then reads
  // "kind:name=,5".
  if (!value.empty() || !value2.empty()) command += "=" + value;
  if (!value2.empty()) command += "," + value2;
  _WARNING("Command refused (" + why + "): " + command.substr(0, 100));
}

// "yyyy-mm-dd hh:nn:ss" of a time.
std::string utcText(TDateTime time) {
  int32_t y, mo, d, h, mi, s, ms;
  DECODEDATETIME(time, y, mo, d, h, mi, s, ms);
  return INTTOSTR(y, 4) + "-" + INTTOSTR(mo, 2) + "-" + INTTOSTR(d, 2) + " " + INTTOSTR(h, 2) +
         ":" + INTTOSTR(mi, 2) + ":" + INTTOSTR(s, 2);
}

// The framework's comma text of items: an item holding a blank, a comma
// or a quote is quoted, its quotes doubled.
std::string commaText(const std::vector<std::string>& items) {
  // The items P001=2 and a "b" become P001=2,"a ""b""".
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += ',';
    const std::string& item = items[i];
    if (item.find_first_of(" ,\"") == std::string::npos) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

// Lowers the forwarding guard however the forwarded call ends.
class TForwardScope {
public:
  // Raised by 1000, so ONCMD sees a forwarded call under way as a guard of 1000 or more. The
  // destructor lowers it even when the call throws.
  explicit TForwardScope(int32_t& guard) : guard_(guard) { guard_ += 1000; }
  ~TForwardScope() { guard_ -= 1000; }
  TForwardScope(const TForwardScope&) = delete;
  TForwardScope& operator=(const TForwardScope&) = delete;

private:
  int32_t& guard_;
};

}  // namespace

namespace appadmin {

TAppAdmin* MYADMIN2(TXMLNode* node) {
  // Climbs from the node to the nearest ancestor whose Obj is an administrator. A node that is its
  // own parent ends the climb, which would otherwise never finish.
  for (TXMLNode* n = node; n; n = (n->Parent == n ? nullptr : n->Parent))
    if (auto* admin = dynamic_cast<TAppAdmin*>(n->Obj)) return admin;
  return nullptr;
}

bool VALIDNODENAME(const std::string& text) {
  // The length is counted in bytes, not in characters.
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!ISFILENAMECHAR(c)) return false;
  return true;
}

}  // namespace appadmin

// ------------------------------------------------------------ the data file

std::unique_ptr<TXMLNode> TAppDataFile::CREATENODE(const std::string& name, TXMLNode* parent) {
  // The administrator in Obj may supply its own class of node; when it answers none, the standard
  // node is made.
  if (auto* admin = dynamic_cast<TAppAdmin*>(Obj))
    if (std::unique_ptr<TXMLNode> node = admin->CREATEDATANODE(name, parent)) return node;
  return TXmlDataFile::CREATENODE(name, parent);
}

// ------------------------------------------------------------ life

TAppAdmin::TAppAdmin(TComponent* owner) : TComponent(owner) {}

void TAppAdmin::CREATED() {
  auto* control = dynamic_cast<TControl*>(Owner());
  // The resize event is taken only when nobody else holds it, and resizeHooked_ notes that, so
  // DESTROY clears no foreign handler.
  if (control && (dynamic_cast<TFrame*>(control) || dynamic_cast<TForm*>(control)) &&
      !control->OnResize) {
    const uint64_t self = Handle();
    control->OnResize = [self](TObject* sender) {
      if (auto* admin = dynamic_cast<TAppAdmin*>(TObject::FromHandle(self))) admin->ONRESIZE(sender);
    };
    resizeHooked_ = true;
  }
  // While this state lasts REFRESHNAVIGATION does nothing. It is idle again before the first
  // UPDATEUI.
  fState = asCreating;
  ONCREATE();
  fState = asIdle;
  UPDATEUI(0, 0);
}

void TAppAdmin::FREE() {
  // Run before the delete, while the object is still whole; the destructor's own call then finds
  // destroyed_ set and returns.
  DESTROY();
  delete this;
}

// Covers a deletion that did not come through FREE.
TAppAdmin::~TAppAdmin() { TAppAdmin::DESTROY(); }

void TAppAdmin::DESTROY() {
  if (destroyed_) return;
  destroyed_ = true;
  fState = asClosing;
  ONDESTROY();
  // Has to run while fData exists. For a form it also marks the data as changed, so the save below
  // writes the window position along with the rest.
  FORMPOSLOADSAVE("save");
  TIMERACTIONSCLEAR();
  // Changes of the last 1.3 s would otherwise never reach the ".sync".
  if (fSaveDue != 0) DATASAVE(true);
  // The owner's hooks and the timer's handler lead here no more.
  if (auto* control = dynamic_cast<TControl*>(Owner())) {
    if (resizeHooked_) control->OnResize = nullptr;
    if (auto* form = dynamic_cast<TForm*>(control); form && closeQueryHooked_)
      form->OnCloseQuery = nullptr;
  }
  resizeHooked_ = closeQueryHooked_ = false;
  if (fTimer && TObject::FromHandle(fTimer->Handle()) == fTimer) fTimer->OnTimer = nullptr;
  fTimer = nullptr;
  fTimerActions.clear();
  fDataSync.reset();
  fData.reset();
  fInstruments.reset();
  fSFP.reset();
}

// ------------------------------------------------------------ options and data

int32_t TAppAdmin::GETMETRONOME() {
  return static_cast<int32_t>(OPTIONGETI(METRONOMEXMLID(), 60));
}

void TAppAdmin::SETMETRONOME(int32_t n) { OPTIONSETI(METRONOMEXMLID(), n); }

// Counts visits per page in the option "book_log", a comma text of key=count items. Page 7 has the
// key P007: an item P007=2 becomes P007=3, and a page not yet listed is added as P007=1.
void TAppAdmin::LOGCOURSEPAGE(int32_t page) {
  TXmlDataFile* data = GETDATA();
  const std::string key = "P" + ZFILL(page, 3);
  // "book_pid" holds the page logged last, so logging the same page again in a row does not count
  // twice.
  if (data->GETOPTION("book_pid") == key) return;
  // Needs no WILLSAVE of its own, as OPTIONSETS at the end marks the same data file as changed.
  data->SETOPTION("book_pid", key);
  std::vector<std::string> list = SPLITCOMMATEXT(OPTIONGETS("book_log"));
  bool found = false;
  for (std::string& item : list) {
    const size_t eq = item.find('=');
    if (item.substr(0, eq) != key) continue;
    const std::string count = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    // The leading "0" makes a missing or empty count read as 0, so such an item goes on to 1; a
    // count of 2 is read as "02" and becomes 3.
    item = key + "=" + std::to_string(STRTOINT64("0" + count, 0) + 1);
    found = true;
    break;
  }
  if (!found) list.push_back(key + "=1");
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return LOWERCASEA(a) < LOWERCASEA(b);
  });
  OPTIONSETS("book_log", commaText(list));
}

int32_t TAppAdmin::DEFAULTCOURSEPAGE() { return GETDATA()->IVAL("default_course_page", 0); }

void TAppAdmin::ONSYNTH(TObject*, int64_t, int64_t, int64_t, const std::string& text) {
  if (!text.empty()) ONCMD(text);
}

void TAppAdmin::SHOWMESSAGE(const std::string& text) {
  TMessageDialog dialog(text, mtInformation, TMsgDlgButtons{mbOK});
  dialog.ShowModal();
}

std::string TAppAdmin::HOMECAPTION() { return "Corvalen 3"; }

void TAppAdmin::ONBACK(bool& handled) {
  // The navigation steps back only when the painter had nothing to go back from.
  handled = (fPainter && fPainter->BACK()) || (fNavigation && fNavigation->BACK());
}

void TAppAdmin::ONRELOADRESOURCES() {
  LOADCOURSESTRINGS(1);
  if (OnUpdateUI) OnUpdateUI(this, 1103, 1021);
}

void TAppAdmin::ONHTTPRESULTDATA(const std::string& text) {
  // Answers that do not start with "<api" are dropped without a warning.
  if (text.substr(0, 4) != "<api") return;
  std::unique_ptr<TXMLNode> tree = TXMLNode::CREATE();
  std::string error;
  // A text that cannot be parsed is logged and the tree cleared, but ONAPI is still called, so it
  // has to cope with a tree without data.
  if (!tree->SETSOURCE(text, error)) {
    _EXCEPT("OnHttpResultData " + text.substr(0, 1000));
    tree->CLEARDATA(false);
  }
  ONAPI(tree.get());
}

void TAppAdmin::UPDATEOPTIONSPAGE() { RELOADHV(); }

void TAppAdmin::ONLANGUAGECHANGE(TObject*) { REFRESHNAVIGATION(); }

bool TAppAdmin::GETWANTSCREENON() { return OPTIONGETB("screen_on", false); }

void TAppAdmin::SETWANTSCREENON(bool on) { OPTIONSETB("screen_on", on); }

int64_t TAppAdmin::GETBACKGROUNDACTIVITY() { return OPTIONGETI("background_activity", 0); }

void TAppAdmin::SETBACKGROUNDACTIVITY(int64_t n) { OPTIONSETI("background_activity", n); }

void TAppAdmin::ONNAVIGATION(TObject*) {
  if (fBarPainter && fBarPainter->Visible) fBarPainter->INVALIDATE();
}

void TAppAdmin::ONLOADHV(const std::string&, std::vector<std::string>& lines) {
  ONCOURSEPAGE(lines);
}

void TAppAdmin::UPDATEUI(int32_t, int64_t) { LOADHV("home"); }

std::string TAppAdmin::DIRDATA() {
  // The "::" reaches the global folder name; inside the class the plain name means this method.
  const std::string folder = ::DIRDATA;
  if (!folder.empty() && !DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  return folder;
}

bool TAppAdmin::VERTICAL() { return WIDTHSCREEN() < HEIGHTSCREEN(); }

std::string TAppAdmin::DIRTEMP() {
  const std::string folder = DIRDATA() + "temp/";
  if (!DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  return folder;
}

void TAppAdmin::ONCREATE() {
  LOADCOURSESTRINGS(0);
  fTimerActions.clear();
  // The data is loaded before INITCONTROLS, so the controls can be set up from stored options.
  DATALOAD(false);
  INITCONTROLS();
  SETHOOKS(nullptr);
  HOOKFORM(Owner());
  RANDOMIZE();
}

void TAppAdmin::CREATENAVIGATION() {
  // An existing navigation is cleared and kept, so pointers to it stay good.
  if (fNavigation)
    fNavigation->CLEAR();
  else
    fNavigation = new TAppNavigation(this);
}

void TAppAdmin::REFRESHNAVIGATION() {
  // During creation ONCREATE still has work to do, and while closing nothing should be built
  // again.
  if (ISCLOSING() || fState == asCreating || !fNavigation) return;
  CREATENAVIGATION();
}

bool TAppAdmin::START() {
  fState = asPlaying;
  return true;
}

void TAppAdmin::PAUSE() { fState = asPaused; }

void TAppAdmin::RESUME() {
  // A stopped or idle module is not started by a resume.
  if (fState == asPaused) fState = asPlaying;
}

bool TAppAdmin::STOP() {
  // Read before the state changes, since the answer tells whether the module was playing until
  // now.
  const bool was = ISPLAYING();
  fState = asStopped;
  return was;
}

void TAppAdmin::DRAWGV(TObject*) {
  if (fPainter && fPainter->Visible) fPainter->PAINT();
  if (fBarPainter && fBarPainter->Visible) fBarPainter->PAINT();
}

TXmlFilePtr<TAppDataFile> TAppAdmin::CREATEDATAFILELOCAL() {
  TXmlFilePtr<TAppDataFile> file(new TAppDataFile());
  file->Name = "app_data_local";
  // This link lets the file's CREATENODE ask the administrator for its nodes.
  file->Obj = this;
  file->AutoSave = true;
  return file;
}

TXmlFilePtr<TSyncFile> TAppAdmin::CREATEDATAFILESYNC() {
  TXmlFilePtr<TSyncFile> file(new TSyncFile());
  file->Name = "app_data_sync";
  file->Obj = this;
  return file;
}

// ------------------------------------------------------------ the timer

void TAppAdmin::ONTIMER(TObject*) {
  // 1.
  if (fPainter && fPainter->Visible) fPainter->CHECKREPAINT();
  // 2. At most one due action.
  CRITICALENTER();
  // The list is kept in the order of Tag, the tick an action is due at, so looking at the first
  // one is enough.
  const bool due = !fTimerActions.empty() &&
                   static_cast<uint64_t>(fTimerActions.front()->Tag) <= now();
  CRITICALLEAVE();
  if (due) {
    CRITICALENTER();
    // Taken out of the list first and run outside the critical section, so the action may add or
    // clear actions itself. Others that are due wait for the next ticks.
    std::unique_ptr<TTimerAction> action = std::move(fTimerActions.front());
    fTimerActions.erase(fTimerActions.begin());
    CRITICALLEAVE();
    TIMERACTIONDO(action.get());
  }
  // 3.
  if (repaintDeadline == 0) {
    // A deadline of 0 means none is set. One tick sets it 5000 ms ahead, the first tick after it
    // repaints and clears it, and the tick after that sets the next.
    repaintDeadline = now() + 5000;
  } else if (now() > repaintDeadline) {
    repaintDeadline = 0;
    INVALIDATEGV();
  }
  // 4.
  DATASAVE(false);
}

void TAppAdmin::CREATETIMER(uint32_t interval) {
  // Called again, this keeps the timer and changes its interval and handler. The timer is made
  // with the administrator's owner as its own owner.
  if (!fTimer) fTimer = new TTimer(Owner());
  fTimer->SetInterval(interval);
  const uint64_t self = Handle();
  const uint64_t timer = fTimer->Handle();
  // Detached while it runs, so that a tick never runs inside another;
  // attached again only while the timer and the administrator live.
  auto tick = std::make_shared<TNotifyEvent>();
  *tick = [self, timer, weak = std::weak_ptr<TNotifyEvent>(tick)](TObject* sender) {
    auto* t = dynamic_cast<TTimer*>(TObject::FromHandle(timer));
    auto* admin = dynamic_cast<TAppAdmin*>(TObject::FromHandle(self));
    if (!t || !admin) return;
    // Clearing OnTimer drops the handler's share of this function, so keep holds it until the tick
    // is over.
    std::shared_ptr<TNotifyEvent> keep = weak.lock();
    t->OnTimer = nullptr;
    admin->ONTIMER(sender);
    // Looked up afresh, because an action run by ONTIMER may have freed the timer or the
    // administrator.
    t = dynamic_cast<TTimer*>(TObject::FromHandle(timer));
    admin = dynamic_cast<TAppAdmin*>(TObject::FromHandle(self));
    if (t && admin && !admin->ISCLOSING() && keep)
      t->OnTimer = [keep](TObject* s) { (*keep)(s); };
  };
  fTimer->OnTimer = [tick](TObject* s) { (*tick)(s); };
}

void TAppAdmin::TIMERACTIONADD(std::unique_ptr<TTimerAction> action) {
  if (!action) return;
  CRITICALENTER();
  // Inserted behind actions of the same Tag, so those run in the order they were added: 200 added
  // to 100, 200, 300 goes just before 300.
  auto at = std::upper_bound(
      fTimerActions.begin(), fTimerActions.end(), action->Tag,
      [](int64_t tag, const std::unique_ptr<TTimerAction>& a) { return tag < a->Tag; });
  fTimerActions.insert(at, std::move(action));
  CRITICALLEAVE();
}

void TAppAdmin::TIMERACTIONSCLEAR(const TTimerActionPredicate& predicate, TObject* data) {
  CRITICALENTER();
  if (predicate) {
    // Goes backwards, so an erase does not shift the items still to be looked at. The predicate
    // runs inside the critical section.
    for (size_t i = fTimerActions.size(); i-- > 0;)
      if (predicate(data, fTimerActions[i].get())) fTimerActions.erase(fTimerActions.begin() + i);
  } else {
    fTimerActions.clear();
  }
  CRITICALLEAVE();
}

uint64_t TAppAdmin::REPAINTDEADLINE() { return repaintDeadline; }

void TAppAdmin::SETREPAINTDEADLINE(uint64_t tick) { repaintDeadline = tick; }

// ------------------------------------------------------------ the owner

void TAppAdmin::ONCLOSEQUERY(TObject*, bool&) { FORMPOSLOADSAVE("save"); }

void TAppAdmin::HOOKFORM(TComponent* component) {
  // No component means the owner, provided it is a form.
  if (!component && dynamic_cast<TForm*>(Owner())) component = Owner();
  auto* form = dynamic_cast<TForm*>(component);
  if (!form || form->OnCloseQuery) return;
  const uint64_t self = Handle();
  form->OnCloseQuery = [self](TObject* sender, bool& canClose) {
    if (auto* admin = dynamic_cast<TAppAdmin*>(TObject::FromHandle(self)))
      admin->ONCLOSEQUERY(sender, canClose);
  };
  // Just the owner's hook is noted for DESTROY to remove. On another form the handler stays, but
  // finds no administrator by the handle and does nothing.
  if (component == Owner()) closeQueryHooked_ = true;
}

void TAppAdmin::FORMPOSLOADSAVE(const std::string& mode) {
  // Without this test DATAOPTIONS would load the data just to place or store the window.
  if (!fData) return;
  auto* form = dynamic_cast<TForm*>(Owner());
  const std::string m = LOWERCASEA(mode);
  if (m == "load") {
    if (form) DATAOPTIONS()->FOCN("mainform")->FORMPOSLOAD(form, true, 98);
  } else if (m == "save" && form) {
    DATAOPTIONS()->FOCN("mainform")->FORMPOSSAVE(form, false);
    WILLSAVE();
  }
}

void TAppAdmin::APPCLOSE() { platform::Application().Terminate(); }

void TAppAdmin::APPMINIMIZE() {
  if (TForm* form = platform::Application().MainForm()) form->SetWindowState(wsMinimized);
}

void TAppAdmin::INVALIDATEGV() {
  if (fGV && fGV->Visible()) fGV->Invalidate();
  if (fPainter) fPainter->INVALIDATE();
}

// The size of the owner, not of the display; an owner that is no control gives 0.
int32_t TAppAdmin::WIDTHSCREEN() {
  auto* control = dynamic_cast<TControl*>(Owner());
  return control ? control->Width() : 0;
}

int32_t TAppAdmin::HEIGHTSCREEN() {
  auto* control = dynamic_cast<TControl*>(Owner());
  return control ? control->Height() : 0;
}

TComponent* TAppAdmin::GETSYNTH() {
  // Asked for again at each call until there is one, then remembered.
  if (!fSynth && CVNADMIN) fSynth = CVNADMIN->SYNTH();
  return fSynth;
}

void TAppAdmin::CREATESFP(const std::string& file) {
  // The profile is made once. Without the service, or when it answers none, a plain data file
  // stands in, so fSFP is set in any case.
  if (!fSFP) {
    if (CVNSERVICES.CreateSoundFontProfile) fSFP = CVNSERVICES.CreateSoundFontProfile(GETSYNTH());
    if (!fSFP) {
      fSFP.reset(new TXmlDataFile());
      fSFP->Name = "sfp";
    }
  }
  if (file.empty()) return;
  // An existing file is loaded. When only its folder exists, the name is noted for a later save;
  // with neither, the profile stays as it is.
  if (FILEEXISTS_W(file))
    fSFP->LOAD(file, false);
  else if (DIREXISTS_W(EXTRACTFILEPATH_W(file)))
    fSFP->FileName = FIXPATH(file);
}

void TAppAdmin::LOADINSTRUMENTS(bool builtIn, bool user, bool extra, const std::string& defaultId) {
  // The instrument list is made on the first call and kept; later calls load into the same list.
  // Without the service fInstruments stays null, which ONCMD allows for.
  if (!fInstruments) {
    if (!CVNSERVICES.CreatePlayableInstruments) {
      CVNSERVICESMISSING("CreatePlayableInstruments");
      return;
    }
    fInstruments = CVNSERVICES.CreatePlayableInstruments(this);
    if (!fInstruments) return;
  }
  fInstruments->LOADX(builtIn, user, extra);
  fInstruments->SETDEFAULTID(defaultId);
}

// ------------------------------------------------------------ data files

void TAppAdmin::DATALOAD(bool force) {
  // The first call makes both files and always goes on to load. Later calls without force load
  // again only while the tree is empty or has no file name.
  if (!fData) {
    fData = CREATEDATAFILELOCAL();
    fDataSync = CREATEDATAFILESYNC();
    force = true;
  }
  if (fData->Count() == 0 || fData->FileName.empty()) force = true;
  if (!force) return;
  const std::string name = DATAFILENAME("xml");
  // No file name yet: the files stay as they are, and GETDATA tries again when the data is next
  // asked for.
  if (name.empty()) return;
  // A read that fails names the root after what it found.
  const std::string root = fData->Name.empty() ? TXmlFile::ROOTNAMEFORFILE(name) : fData->Name;
  fData->LOAD(name, false);
  // What was read stays; the whole tree is saved over the copy aside.
  SETASIDEDAMAGED(*fData, root);
  if (fDataSync) {
    const std::string syncName = DATAFILENAME("sync");
    const std::string syncRoot =
        fDataSync->Name.empty() ? TXmlFile::ROOTNAMEFORFILE(syncName) : fDataSync->Name;
    fDataSync->LOAD(syncName, false);
    // As the local file; and the next synchronisation merges the server's
    // copy into what took its place.
    if (SETASIDEDAMAGED(*fDataSync, syncRoot))
      SYNCAGAINFROM(CVNADMIN ? CVNADMIN->FUserLocal.get() : nullptr, *fDataSync);
  }
  // Reached only after a load, so it works on what was just read.
  DATAINIT();
}

void TAppAdmin::WILLSAVE() {
  // Each change moves the deadline: changes at 1000 and 2000 are written together from 3300 on,
  // not at 2300. A steady run of changes therefore puts the save off until it pauses.
  if (fData) fSaveDue = now() + 1300;
}

void TAppAdmin::DATASAVE(bool force) {
  if (!fData) return;
  // A deadline of 0 means nothing has changed since the last save. A forced save asks for neither
  // a change nor the wait.
  if (!force && (fSaveDue == 0 || now() < fSaveDue)) return;
  // Cleared before writing, so a change marked during the save keeps its own deadline.
  fSaveDue = 0;
  if (fDataSync) fDataSync->SAVE("\t");
  fData->SAVE("\t");
  // A copy of each in this hour's backup folder, to come back from should
  // a file be damaged.
  if (fDataSync && fDataSync->Count() > 0) KEEPHOURLYBACKUP(*fDataSync);
  if (fData->Count() > 0) KEEPHOURLYBACKUP(*fData);
}

TXmlDataFile* TAppAdmin::GETDATA() {
  // Also loads when the file has no name yet, so callers need not call DATALOAD first.
  if (!fData || fData->FileName.empty()) DATALOAD(false);
  return fData.get();
}

TXMLNode* TAppAdmin::DATAOPTIONS() { return GETDATA()->FOCN("options"); }

TXMLNode* TAppAdmin::DATAHISTORY() { return GETDATA()->FOCN("history"); }

TXMLNode* TAppAdmin::RATINGS() { return GETDATA()->FOCN("ratings"); }

TXMLNode* TAppAdmin::RATINGNODE(const std::string& id) { return RATINGS()->FOCN(id); }

std::string TAppAdmin::OPTIONGETSDEF(const std::string& name, const std::string& def) {
  return DATAOPTIONS()->VAL(name, def);
}

int64_t TAppAdmin::OPTIONGETI(const std::string& name, int64_t def) {
  return DATAOPTIONS()->I64VAL(name, def);
}

bool TAppAdmin::OPTIONGETB(const std::string& name, bool def) {
  return DATAOPTIONS()->BVAL(name, def);
}

// The setters pair the write with WILLSAVE; without it the timer's DATASAVE would find no deadline
// and leave the change unwritten.
void TAppAdmin::OPTIONSETS(const std::string& name, const std::string& value) {
  DATAOPTIONS()->FOCN(name)->SETS_VALUE(value);
  WILLSAVE();
}

void TAppAdmin::OPTIONSETI(const std::string& name, int64_t value) {
  DATAOPTIONS()->FOCN(name)->SETI64VALUE(value);
  WILLSAVE();
}

void TAppAdmin::OPTIONSETB(const std::string& name, bool value) {
  DATAOPTIONS()->FOCN(name)->SETBVALUE(value);
  WILLSAVE();
}

void TAppAdmin::OPTIONTOGGLE(const std::string& name) {
  const std::string value = OPTIONGETS(name);
  // Empty and "0" both count as off and become "1"; any other text, "yes" as well as "1", becomes
  // "0".
  OPTIONSETS(name, !value.empty() && value != "0" ? "0" : "1");
}

std::string TAppAdmin::GETCUSTOMINSTRUMENTS() { return OPTIONGETS("custom_instruments"); }

std::string TAppAdmin::GETSELECTEDINSTRUMENT() {
  return OPTIONGETSDEF("selected_instrument", fDefaultInstrument);
}

void TAppAdmin::SETSELECTEDINSTRUMENT(const std::string& id) {
  OPTIONSETS("selected_instrument", id);
}

void TAppAdmin::SETINSTRUMENTHANDED(const std::string& text) { OPTIONSETS("instr_handed", text); }

int64_t TAppAdmin::GETMIDISYNC() { return OPTIONGETI("midi_sync", 0); }

void TAppAdmin::SETMIDISYNC(int64_t n) { OPTIONSETI("midi_sync", n); }

// Goes from 0 to 1 and back to 0.
void TAppAdmin::TOGGLEMIDISYNC() { SETMIDISYNC((GETMIDISYNC() + 1) % 2); }

std::string TAppAdmin::GETMENUPATH() {
  // FINDCHILD and not FOCN, so that a path that was never set gives an empty answer.
  TXMLNode* node = DATAOPTIONS()->FINDCHILD("menu_path");
  if (!node) return std::string();
  // STemp holds the path of this run, which may be one that SETMENUPATH does not store.
  return node->STemp.empty() ? node->GETVALUE() : node->STemp;
}

void TAppAdmin::SETMENUPATH(const std::string& path) {
  TXMLNode* node = DATAOPTIONS()->FOCN("menu_path");
  std::string p = path;
  // "book#120" is split into the path "book" and the position 120; a path without "#" empties the
  // stored position.
  const size_t hash = p.find('#');
  if (hash != std::string::npos) {
    node->SETATTRIBUTE("pos", p.substr(hash + 1));
    p.resize(hash);
  } else {
    node->SETATTRIBUTE("pos", std::string());
  }
  node->STemp = p;
  // A path starting with "~" is kept for this run only. The stored value remains the last ordinary
  // path, which is what the next start finds.
  if (!p.starts_with("~")) {
    node->SETVALUE(p);
    WILLSAVE();
  }
}

int32_t TAppAdmin::GETRATING(const std::string& id) { return RATINGS()->IVAL(id, 0); }

void TAppAdmin::SETRATING(const std::string& id, int32_t value) {
  TXMLNode* node = RATINGNODE(id);
  node->SETIVALUE(value);
  node->SETATTRIBUTE("utc", utcText(NOWUTC()));
  WILLSAVE();
}

// ------------------------------------------------------------ commands

bool TAppAdmin::ONCMD(const std::string& command) {
  if (command.empty()) return false;
  // 1, 2.
  if (fNavigation && fNavigation->PROCESSCMD(command)) return true;
  if (fInstruments && fInstruments->PROCESSCMD(command)) return true;
  // 3.
  if (command.starts_with("languages:")) {
    const TLanguageCmdResult chosen = _S_LANGUAGE_PROCESSCMD(command);
    // A language chosen on a module's page is the program's language, as if
    // chosen on the Settings page: stored for the user and applied to the
    // window's menu, the tabs and every page.
    if ((chosen == lcrFirstSelect || chosen == lcrSelect) && CVNADMIN)
      CVNADMIN->DOCMD("cmd:language=" + _S_LANGUAGE_GET("eng"));
    // On a first choice the navigation starts afresh; a later choice redraws and loads the page at
    // the current menu path again.
    switch (chosen) {
      case lcrFirstSelect:
        if (fNavigation)
          fNavigation->START("* ");
        else
          UPDATEUI(3001, 1);
        break;
      case lcrSelect:
        UPDATEUI(3001, 0);
        LOADHV(GETMENUPATH());
        break;
      default:
        break;
    }
    // Counts as handled whatever the result, so these commands do not reach the owner's page.
    return true;
  }
  // 4.
  std::string rest = command, kind, name, value, value2;
  // "cmd:8101=3001,1" gives the kind "cmd", the name "8101" and the values "3001" and "1", and
  // ends as UPDATEUI(3001, 1).
  CLIPTONEXTTOKEN(rest, kind, ":", true);
  CLIPTONEXTTOKEN(rest, name, "=", true);
  CLIPTONEXTTOKEN(rest, value, ",", true);
  value2 = TRIMCR(rest);
  if (!kind.empty() && !name.empty() && ONCMD(kind, name, value, value2)) return true;
  // 5.
  auto* page = dynamic_cast<TCvnModule*>(Owner());
  // The page may hand the same command back to this administrator. The raised guard then makes the
  // inner call answer false instead of forwarding again without end.
  if (page && fForwardGuard < 1000) {
    TForwardScope scope(fForwardGuard);
    return page->DOCMD(command);
  }
  return false;
}

bool TAppAdmin::ONCMD(const std::string& kind, const std::string& name, const std::string& value,
                      const std::string& value2) {
  if (kind == "data") {
    std::vector<std::string> parts;
    size_t from = 0;
    // "a.b.c" gives three parts. "a..b" gives an empty one in the middle, which the check below
    // refuses.
    for (;;) {
      const size_t dot = name.find('.', from);
      parts.push_back(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
    // All parts are checked before the first node is touched, so a refused path leaves nothing
    // half made in the tree.
    for (const std::string& part : parts)
      if (!appadmin::VALIDNODENAME(part)) {
        refused(kind, name, value, value2, "not a node path");
        return false;
      }
    TXMLNode* node = GETDATA();
    for (const std::string& part : parts) node = node->FOCN(part);
    node->SETS_VALUE(value);
    WILLSAVE();
    return true;
  }
  if (kind == "history") {
    if (!appadmin::VALIDNODENAME(name)) {
      refused(kind, name, value, value2, "not a node name");
      return false;
    }
    DATAHISTORY()->FOCN(name)->SETS_VALUE(value);
    WILLSAVE();
    return true;
  }
  if (kind == "options") {
    // The language is set through the language functions and is not stored here as an option.
    if (name == "ui_language") {
      _S_LANGUAGE_SET(value);
    } else {
      if (!appadmin::VALIDNODENAME(name)) {
        refused(kind, name, value, value2, "not an option name");
        return false;
      }
      OPTIONSETS(name, value);
    }
    UPDATEOPTIONSPAGE();
    return true;
  }
  if (kind != "cmd") return false;

  if (name == "update_ui" || name == "test" || name == "clear_log") {
    if (name == "test") {
      DOTEST();
    } else {
      if (name == "clear_log") LOG("-", 0);
      UPDATEUI(0, 0);
    }
    return true;
  }
  if (name == "toggle_option" || name == "option_toggle") {
    // Here the option's name comes as the value, as in "cmd:toggle_option=screen_on".
    if (!appadmin::VALIDNODENAME(value)) {
      refused(kind, name, value, value2, "not an option name");
      return false;
    }
    OPTIONTOGGLE(value);
    UPDATEUI(0, 0);
    return true;
  }
  if (name == "toggle_midi_sync") {
    TOGGLEMIDISYNC();
    UPDATEUI(0, 0);
    return true;
  }
  // Looks for a rating form among the painter's components first, so repeated ratings share one
  // form. A time of 0 leaves it open; without a painter nothing is shown.
  auto showRating = [this](int64_t hideAfterMs) {
    if (!fPainter) return;
    TAPPRATINGFORM* form = nullptr;
    for (int i = 0; i < fPainter->ComponentCount() && !form; ++i)
      form = dynamic_cast<TAPPRATINGFORM*>(fPainter->Components(i));
    if (!form) form = new TAPPRATINGFORM(fPainter);
    form->SHOW(_S_RATING15(0));
    if (hideAfterMs > 0) form->WILLHIDE(hideAfterMs);
  };
  if (name == "open_rating") {
    showRating(0);
    return true;
  }
  if (name.starts_with("rating.")) {
    // 7 is the length of "rating.", so "rating.abc" gives the id "abc".
    const std::string id = name.substr(7);
    // An empty id, an id starting with a digit or a value that is no number changes nothing, yet
    // counts as handled and is not passed on.
    if (id.empty() || (id[0] >= '0' && id[0] <= '9') || !numericText(value)) return true;
    int32_t rating = 0;
    if (!appadmin::VALIDNODENAME(id)) {
      refused(kind, name, value, value2, "not a rating id");
      return false;
    }
    if (!readNumber(value, rating)) {
      refused(kind, name, value, value2, "rating beyond 32 bits");
      return false;
    }
    SETRATING(id, rating);
    showRating(890);
    return true;
  }
  if (name.starts_with("instr_handed.")) {
    SETINSTRUMENTHANDED(value);
    // 13 is the length of "instr_handed.". What follows it is where the navigation goes once the
    // value is stored, as "intro" in "cmd:instr_handed.intro=left".
    if (fNavigation) fNavigation->GO(name.substr(13));
    return true;
  }
  // Only the bare words count. With a value, as in "start=1", the command falls through to the
  // number test and is not handled.
  if (value.empty() && value2.empty() &&
      (name == "start" || name == "pause" || name == "resume" || name == "stop")) {
    if (name == "start")
      START();
    else if (name == "pause")
      PAUSE();
    else if (name == "resume")
      RESUME();
    else
      STOP();
    return true;
  }
  if (!numericText(name)) return false;
  // Missing values count as 0, so "cmd:8101" alone runs UPDATEUI(0, 0).
  const std::string a = value.empty() ? "0" : value;
  const std::string b = value2.empty() ? "0" : value2;
  if (!numericText(a) || !numericText(b)) return false;
  int32_t code = 0;
  int64_t va = 0, vb = 0;
  if (!readNumber(name, code) || !readNumber(a, va) || !readNumber(b, vb)) {
    refused(kind, name, value, value2, "number out of range");
    return false;
  }
  return ONCMD(code, va, vb);
}

bool TAppAdmin::ONCMD(int32_t code, int64_t a, int64_t b) {
  if (code != 8101) return false;
  UPDATEUI(static_cast<int32_t>(a), b);
  return true;
}

std::string TAppAdmin::ONTOUCH(TObject*, int32_t x, int32_t y, int32_t kind, const std::string&) {
  std::string answer;
  // The bar is asked first, and the main painter only when the bar gave no answer, so a touch runs
  // at most one command. The kinds passed by the mouse handlers are 1 for down, 2 for move and 3
  // for up.
  if (fBarPainter && fBarPainter->Visible) answer = fBarPainter->ONCLICK(x, y, kind, 0);
  if (answer.empty() && fPainter && fPainter->Visible) answer = fPainter->ONCLICK(x, y, kind, 0);
  if (!answer.empty()) ONCMD(answer);
  INVALIDATEGV();
  return answer;
}

// ------------------------------------------------------------ view events

void TAppAdmin::HVCLICK(TObject*, const std::string& link, bool& handled) {
  try {
    // An exception from a command stops here, before it reaches the view; the link then counts as
    // not handled.
    handled = ONCMD(link);
  } catch (...) {
    handled = false;
    _EXCEPT("HvClick " + link.substr(0, 100));
  }
}

void TAppAdmin::HVCLICK2(TObject*, const std::string& link, bool& handled) {
  // Set before the command runs, so the link counts as handled even when the command is unknown or
  // throws.
  handled = true;
  try {
    ONCMD(link);
  } catch (...) {
    _EXCEPT("HvClick2 " + link.substr(0, 100));
  }
}

void TAppAdmin::HVOVER(TObject*, const std::string& link) {
  try {
    // The prefix keeps pointing at a link apart from clicking it, so the link's own command does
    // not run.
    ONCMD("Hover@" + link);
  } catch (...) {
    _EXCEPT("HvOver " + link.substr(0, 100));
  }
}

void TAppAdmin::HVOBJECTCLICK(TObject*, const THtmlFormControl&, const std::string& link) {
  try {
    ONCMD(link);
  } catch (...) {
    _EXCEPT("HvObjectClick " + link.substr(0, 100));
  }
}

void TAppAdmin::ONMOUSEDOWN(TObject* sender, TMouseButton, TShiftState, int32_t x, int32_t y) {
  ONTOUCH(sender, x, y, 1, std::string());
}

void TAppAdmin::ONMOUSEMOVE(TObject* sender, TShiftState, int32_t x, int32_t y) {
  ONTOUCH(sender, x, y, 2, std::string());
}

void TAppAdmin::ONMOUSEUP(TObject* sender, TMouseButton, TShiftState, int32_t x, int32_t y) {
  ONTOUCH(sender, x, y, 3, std::string());
}

// ------------------------------------------------------------ course id

std::string TAppAdmin::COURSEID() {
  // Worked out once from the class name: TPianoAdmin would become "pianoadmin", then "piano", and
  // give "piano_course".
  if (fCourseId.empty()) {
    std::string id = ClassName();
    if (id.size() > 2 && id[0] == 'T') id.erase(0, 1);
    id = LOWERCASEA(id);
    // Searched from the second character, so a class named TAdmin keeps "admin" and does not end
    // up with an empty id.
    const size_t at = id.find("admin", 1);
    if (at != std::string::npos) id.resize(at);
    fCourseId = id + "_course";
  }
  return fCourseId;
}

std::string TAppAdmin::COURSECODE() {
  const std::string id = COURSEID();
  // The part before the first "_" in capitals, so "piano_course" gives "PIANO". An id without "_"
  // is used whole.
  return UPPERCASEA(id.substr(0, id.find('_')));
}
