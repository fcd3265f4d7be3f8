/*
 * Runs a user's session: LOGIN opens his data files, loads courses, trainers, drills and
 * translations, and restores his tabs; LOGOUT closes the tabs, saves and lets the files go.
 * OPENTAB turns a tab record into a module, and SHOWMODULE shows one module and hides the others.
 * The tab records live in FUserLocal, so without a logged-in user there are no tabs. CVNINIT holds
 * the users and the busy counter and must exist before a log-in. The window follows through the
 * numbered FOnUpdateUI calls.
 */
#include "shell/cvn_admin.h"

#include <filesystem>

#include "data/apphistory.h"
#include "data/appresources.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/appglobal.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_cursor.h"
#include "platform/system/system_keyring.h"
#include "shell/appadmin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_splash.h"
#include "shell/cvn_tabs.h"
#include "ui/cvn_classes.h"

// Null until the constructor sets it and again after the destructor, so code that may run outside
// that time tests it first.
TCvnAdmin* CVNADMIN = nullptr;

namespace {

const char* const kLanguages = "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro";

std::string boolText(bool b) { return b ? "True" : "False"; }

}  // namespace

// ------------------------------------------------------------ creation and life

TCvnAdmin::TCvnAdmin(TComponent* owner) : TComponent(owner) {
  // 2. The resource pack.
  RESOURCES = new TResources(this, "");
  // 3. The account test of the lower folders.
  GETUSERREGISTERED = [this]() { return REGISTERED(); };
  // The history files of the lower folders live in the user's folder.
  SETUSERHISTORYDIRHOOK([this]() { return DIRUSERHISTORY(); });
  // The master-volume button keeps its volume in "config.xml".
  SETCVNINITHOOK([]() -> TXmlDataFile* { return CVNINIT; });
  // 4. The web API client and the two translation files.
  if (CVNSERVICES.CreateApi)
    FApi = CVNSERVICES.CreateApi(this);
  else
    CVNSERVICESMISSING("CreateApi");
  FUserTranslations.reset(new TTranslationFile());
  FUserTranslations->Name = "u";
  // A translation that cannot be saved is named at the end.
  FUserTranslations->ListRefusedSave = true;
  FNewTranslations.reset(new TTranslationFile());
  FNewTranslations->Name = "u";
  // 5.
  CVNADMIN = this;
  // 6. The course list and the drills.
  FUserCourses = TXMLNode::CREATE<TCvnUserCourses>("courses");
  // Owned as a component, so the destructor frees it in its loop over the components and not by a
  // reset.
  FDrills = new TUserDrills(this);
  // 7. The course text and the trainers.
  FCourseText.reset(new TAppPXML("x"));
  // Needs the resource pack of step 2, as do the synthesiser and the instrument catalogue further
  // down.
  FCourseText->SETSOURCE(RESOURCES->GETSTRINGA("all_courses.pxml"));
  FTrainers = TXMLNode::CREATE("trainers");
  // 8. The sound output and the synthesiser.
  INITBASSLIB();
  // 9. The main menu.
  CREATEMENU(dynamic_cast<TForm*>(owner), [this](TObject* sender) { MENUCLICK(sender); });
  // 10. The keyboard hooks: key down before the controls, the shortcuts,
  // and the main window's key-up handler.
  platform::Application().SetKeyHooks(
      [this](uint16_t& key, TShiftState shift) { APPKEYDOWN(this, key, shift); },
      [this](uint16_t key, TShiftState shift, bool& handled) { FORMSHORTCUT(key, shift, handled); });
  // An owner that is no form leaves the key-up handler out, and CREATEMENU gets a null form.
  if (auto* form = dynamic_cast<TForm*>(owner))
    form->OnKeyUp = [this](TObject* sender, uint16_t& key, TShiftState shift) {
      APPKEYUP(sender, key, shift);
    };
  // 11. The string system.
  _S_SYSTEM_INIT(this, [this](TObject* sender) { ONLANGUAGECHANGE(sender); }, "", kLanguages, 0);
  // 12, 13.
  LOADNEWTRANSLATIONS();
  GETAFFILIATEA();
  // 14. The instrument catalogue.
  if (CVNSERVICES.CreateInstruments)
    CVNSERVICES.CreateInstruments(RESOURCES->GETSTRINGA("instruments/instruments.xml"),
                                  RESOURCES->GETSTRINGA("instruments/guitar_tunings.xml"));
  else
    CVNSERVICESMISSING("CreateInstruments");
}

TCvnAdmin::~TCvnAdmin() {
  // The hooks go first: they capture this object or read CVNINIT, and a call during the lines
  // below would reach freed data.
  GETUSERREGISTERED = nullptr;
  SETUSERHISTORYDIRHOOK(nullptr);
  SETCVNINITHOOK(nullptr);
  platform::Application().OnDeactivate = nullptr;
  platform::Application().SetKeyHooks(nullptr, nullptr);
  if (auto* form = dynamic_cast<TForm*>(Owner())) form->OnKeyUp = nullptr;
  // The string system holds plain pointers to the two translation lists, so it lets go of them
  // before they are freed. It is itself freed later, with the components.
  if (THEAPPSTRINGS) THEAPPSTRINGS->SETTRANSLATIONS(nullptr, nullptr);
  FUserTranslations.reset();
  FNewTranslations.reset();
  // The plain pointer is wrapped only to free the object the way its file type asks. With CVNINIT
  // null afterwards, BUSY answers 0 instead of counting.
  TXmlFilePtr<TCvnDataLocal>(CVNINIT).reset();
  CVNINIT = nullptr;
  // Goes before FCourseText, because each course node points to a page inside that text.
  FUserCourses.reset();
  if (CVNSERVICES.FreeInstruments)
    CVNSERVICES.FreeInstruments();
  else
    CVNSERVICESMISSING("FreeInstruments");
  FTrainers.reset();
  FCourseText.reset();
  FREEUSERXML();
  // The owned components, newest first: the string system, the
  // synthesiser, the drills, the web API client, the resource pack.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  RESOURCES = nullptr;
  if (CVNADMIN == this) CVNADMIN = nullptr;
}

void TCvnAdmin::INITBASSLIB() {
  // The device falls back to -1 when there are no settings or none is stored in them.
  const int32_t device =
      CVNINIT ? static_cast<int32_t>(CVNINIT->GETOPTIONDEFI("audio_out_device_out", -1)) : -1;
  if (CVNSERVICES.OpenSound)
    CVNSERVICES.OpenSound(TCvnSoundSetup{}, device);
  else
    CVNSERVICESMISSING("OpenSound");
  if (CVNSERVICES.CreateSynth)
    synth_ = CVNSERVICES.CreateSynth(this, RESOURCES ? RESOURCES->ATSF2("gm.sf2") : std::string());
  else
    CVNSERVICESMISSING("CreateSynth");
}

void TCvnAdmin::START() {
  APPLYFONT(0);
  DELAY(10);
  DELAY(10);
  // When the last session ended with the id "none", LOGIN gets no node and logs in "unreg";
  // otherwise the same user comes back.
  LOGIN(CVNINIT && CVNINIT->GETUSERID() != "none" ? CVNINIT->USER() : nullptr);
  // Set after the log-in, so the broadcast to the open pages does not run while they are still
  // being loaded.
  platform::Application().OnDeactivate = [this]() { ONAPPDEACTIVATE(); };
}

void TCvnAdmin::SAVE() {
  if (APPSTARTING(false)) return;
  if (CVNINIT) CVNINIT->SAVE("\t");
  if (FUserLocal) FUserLocal->SAVE("\t");
  if (FUserSync) FUserSync->SAVE("\t");
}

void TCvnAdmin::STOP() {
  if (CVNINIT) CVNINIT->FORMSAVE();
}

// ------------------------------------------------------------ users

bool TCvnAdmin::LOGIN(TXMLNode* userNode) {
  std::string id = "unreg";
  if (userNode) {
    // The "kn" child names the user; a node without one is known by its element name.
    id = userNode->VAL("kn");
    if (id.empty()) id = userNode->Name;
  }
  // The id names the user's folder: anything else is refused untouched.
  if (!VALIDUSERID(id) || id == "none") {
    _ERROR("Login refused: the user id is not valid");
    return false;
  }
  _LOG("Login begin " + id);
  // The log-out, the user's files, his tabs and their event times save the
  // same files again and again: each changed file is written once, at the
  // end of the log-in (a tree that goes meanwhile, at once).
  TSaveHold hold;
  // The former user's home tab stays open here, and his "remember" mark is set if he is
  // registered.
  if (CVNINIT->GETUSERID() != "none") LOGOUT(false, true);
  // The id is changed before the user's node and folder are asked for, since both belong to the
  // current user.
  CVNINIT->SETUSERID(id);
  CVNINIT->USER()->FOCN("login_time")->SETVALUE(YYYYMMDDHHMMSS("-", 0));

  const std::string folder = DIRUSER();
  FORCEDIRECTORIES_W(folder + "courses");
  FORCEDIRECTORIES_W(DIRUSERDRILLS());
  FUserLocal = TCvnUserDataLocal::OPEN(folder + "user.cfg");
  // Opened second because it is given the local file; FREEUSERXML lets the two go in the opposite
  // order.
  FUserSync = TCvnUserDataSync::OPEN(folder + "user.sync", FUserLocal.get());
  FUserSync->SORTBYNAME(false, false, false);
  FUserSync->SAVE("\t");

  // Details from the reply enter the keyring first. moveOlderDetails skips what it finds there, so
  // an older copy cannot replace them.
  UPDATEUSERDETAILS(userNode, "icons");
  moveOlderDetails(id);

  // The language is set before the translations are loaded, because their file name contains the
  // language code.
  _S_LANGUAGE_SET(GETLANG3());
  RECAPTIONMENU();
  LOADUSERTRANSLATIONS(false);
  LOADUSERCOURSES();
  LOADUSERTRAINERS();
  LOADUSERDRILLS();
  // Asked to end during the load: the tabs are not opened (a drill's tab
  // would miss its drill and be dropped); their records stay as stored.
  if (platform::Application().QuitRequested()) {
    _LOG("Login end: the program is asked to end");
    return true;
  }
  if (HOME) HOME->RELOADHV(0);
  LOADUSERTABS();
  _LOG("Login end ");
  return true;
}

void TCvnAdmin::LOGOUT(bool closeAll, bool remember) {
  _LOG("Logout begin");
  // Lifts the counter to 100 or more, so ISCLOSING answers true while the tabs close. The same
  // amount is taken off at the end.
  BUSY(100);
  // The tabs close before the drills are cleared, since their records may still refer to drills.
  CLOSEUSERTABS(closeAll);
  FDrills->CLEAR();
  // Has to run while the id is still that of the user; once it is "none", REGISTERED answers
  // false.
  if (REGISTERED()) CVNINIT->USER()->SETATTRIBUTE("remember", remember ? "1" : "0");
  SAVE();
  // With closeAll the id stays, and the next START logs the same user in again.
  if (!closeAll) CVNINIT->SETUSERID("none");
  FREEUSERXML();
  FUserCourses->CLEARDATA(false);
  BUSY(-100);
  _LOG("Logout end");
}

// Erases one user's folder and answers false when it refuses to. The id must be valid and the
// resolved folder must lie directly in the users folder; a missing folder counts as done.
bool TCvnAdmin::wipeUserFolder(const std::string& id) {
  namespace fs = std::filesystem;
  if (!VALIDUSERID(id)) {
    _ERROR("User folder not erased: the user id is not valid");
    return false;
  }
  std::error_code ec;
  // Links in the users path are resolved here, because the parent of the resolved user folder is
  // compared with it below.
  const fs::path users = fs::canonical(fs::path(DIRNOSLASH(DIRUSERS)), ec);
  if (ec) return false;
  const fs::path dir = users / id;
  // Looks at the entry itself without following it, so that a link is seen as a link.
  const fs::file_status st = fs::symlink_status(dir, ec);
  if (ec || !fs::exists(st)) return true;  // nothing to erase
  if (fs::is_symlink(st)) {
    // Never through a link: only the link itself goes.
    fs::remove(dir, ec);
    return true;
  }
  if (!fs::is_directory(st)) return false;
  const fs::path real = fs::canonical(dir, ec);
  if (ec || real.parent_path() != users) {
    _ERROR("User folder not erased: it does not lie in the users folder");
    return false;
  }
  ERASEDIRECTORY_W(real.string() + "/", "", true, true, true);
  // What closed tabs of that user left unsaved would bring files back.
  FORGETKEPTFILES(real.string() + "/");
  FORGETKEPTFILES(dir.string() + "/");
  return true;
}

void TCvnAdmin::USERWIPE() {
  if (!REGISTERED()) return;
  // Node and id are fetched before the log-out, which sets the id to "none".
  TXMLNode* node = CVNINIT->USER();
  const std::string id = USERKN();
  // The log-out saves and frees the user's files. A save after the erasing would bring them back.
  LOGOUT(false, false);
  wipeUserFolder(id);
  node->DELETENODE();
  CVNINIT->SAVE("\t");
  LOGIN(nullptr);
}

void TCvnAdmin::USERWIPE2(TXMLNode* userNode) {
  if (!userNode) return;
  // When the folder is refused, the user's record stays too.
  if (!wipeUserFolder(userNode->Name)) return;
  userNode->DELETENODE();
  CVNINIT->SAVE("\t");
}

namespace {
// The account details kept in the keyring.
bool isDetailName(const std::string& n) {
  return n == "handle" || n == "name" || n == "email" || n == "email2" || n == "paypal" ||
         n == "password";
}
}  // namespace

bool TCvnAdmin::putDetail(const std::string& id, const std::string& name,
                          const std::string& value) {
  platform::TKeyring& keyring = platform::Keyring();
  // An empty value removes the entry, so an empty detail in a reply deletes the stored one.
  const bool ok = value.empty() ? keyring.Remove(id, name) : keyring.Write(id, name, value);
  // Logged once for this object, although each failed detail answers false to its caller.
  if (!ok && !keyringErrorLogged_) {
    _ERROR("The keyring is not available: account details are not kept");
    keyringErrorLogged_ = true;
  }
  return ok;
}

TXMLNode* TCvnAdmin::UPDATEUSERDETAILS(TXMLNode* reply, const std::string& name) {
  // LOGIN passes on whatever node it was given. A null node or one that is no reply changes
  // nothing and answers nullptr.
  if (!reply || reply->Name != "q7api") return nullptr;
  TXMLNode* details = CVNINIT->USER()->FOCN(name);
  const std::string id = USERKN();
  // A copy of the child list is walked, so that a child taken out on the way does not upset the
  // loop.
  for (TXMLNode* child : std::vector<TXMLNode*>(reply->Children())) {
    const std::string& n = child->Name;
    if (n == "kn" || n == "o" || n == "result") continue;
    if (n == "client_id") {
      // Sent back in every request's address as it is: only an id of
      // letters, digits, "_", "." and "-" is taken.
      if (!child->Value.empty() && !VALIDUSERID(child->Value))
        _WARNING("UpdateUserDetails: a client id that cannot be kept is ignored: " +
                 READABLETEXT(child->Value, 100));
      else if (FUserLocal)
        FUserLocal->SETCLIENTID(child->Value);
    } else if (n == "version_xml") {
      UPDATEVERSIONXML(child);
    } else if (n == "password") {
      // Stored as it came: READABLETEXT, used for the other details, could change a password.
      putDetail(id, n, child->Value);
    } else if (n == "handle" || n == "name" || n == "email" || n == "email2" || n == "paypal") {
      // Kept and shown: no control characters, a readable length.
      putDetail(id, n, READABLETEXT(child->Value, 200));
    } else {
      // Anything else of the reply (file contents, paging, errors) is not an
      // account detail: only its name is noted, never its value.
      _DEBUG("UpdateUserDetails: not a detail: " + n);
    }
  }
  CVNINIT->SAVE("\t");
  return details;
}

void TCvnAdmin::moveOlderDetails(const std::string& id) {
  TXMLNode* icons = CVNINIT->USER()->FINDNODE("icons", false);
  if (!icons) return;
  // Names and values are scrambled; a detail the keyring already holds
  // (newer, from the web API) stays.
  // The older copy goes only once every detail of it is in the keyring.
  platform::TKeyring& keyring = platform::Keyring();
  // One failure is enough to keep the whole older copy. With three details, two written and one
  // refused, the node stays; at the next log-in the two are found in the keyring and skipped, and
  // only the third is tried again.
  bool moved = true;
  for (TXMLNode* entry : std::vector<TXMLNode*>(icons->Children())) {
    const std::string name = OBF0A(entry->Name);
    if (!isDetailName(name)) continue;
    std::string kept;
    const platform::TKeyringRead read = keyring.Read(id, name, kept);
    if (read == platform::TKeyringRead::Found) continue;
    const std::string value = ICON2STR(CVNINIT->USER(), name);
    // An empty detail has nothing to move and does not hold back the deletion.
    if (value.empty()) continue;
    if (read == platform::TKeyringRead::Unavailable || !putDetail(id, name, value)) moved = false;
  }
  if (!moved) return;
  icons->DELETENODE();
  CVNINIT->SAVE("\t");
  _LOG("Account details of an older version moved to the keyring");
}

// Each part has its own try block, so a failure in one is logged and the others are still
// reloaded.
void TCvnAdmin::RELOADSYNC() {
  if (!FUserSync) return;
  try {
    FUserSync->LOAD(DIRUSER() + "user.sync", true);
    if (SETASIDEDAMAGED(*FUserSync, "user")) SYNCAGAINFROM(FUserLocal.get(), *FUserSync);
  } catch (...) {
    _ERROR("ReloadSync @1");
  }
  try {
    // The drills of open tabs keep their objects.
    FDrills->RELOAD(DIRUSERDRILLS());
  } catch (...) {
    _ERROR("ReloadSync @LoadUserDrills");
  }
  try {
    LOADUSERTRANSLATIONS(false);
  } catch (...) {
    _ERROR("ReloadSync @LoadUserTranslations");
  }
  try {
    // LOADUSERTRANSLATIONS ends with this call, but it detaches the lists at its start. If it
    // threw on the way, they are attached again here.
    LOADNEWTRANSLATIONS();
  } catch (...) {
    _ERROR("ReloadSync @LoadNewTranslations");
  }
}

// Saves each file before freeing it. FUserSync goes first because it was opened with a pointer to
// FUserLocal.
void TCvnAdmin::FREEUSERXML() {
  if (FUserSync) FUserSync->SAVE("\t");
  FUserSync.reset();
  if (FUserLocal) FUserLocal->SAVE("\t");
  FUserLocal.reset();
}

void TCvnAdmin::LOADUSERCOURSES() {
  FUserCourses->CLEARDATA(false);
  TXMLNode* pages = FCourseText ? FCourseText->GETPAGES() : nullptr;
  for (TCvnModuleType type : CVNCOURSES) {
    const std::string code = MODULETYPETOCODE(type);
    TXMLNode* course = FUserCourses->ADDNEWNODE(code);
    if (!course) continue;
    if (ISCVN2(type)) course->FOCN("cvn2")->SETVALUE("1");
    if (ISCVN3(type)) course->FOCN("cvn3")->SETVALUE("1");
    TXMLNode* page = nullptr;
    if (pages)
      for (TXMLNode* p : pages->Children())
        if (p->GETATTRIBUTE("id") == code) {
          page = p;
          break;
        }
    // The node keeps a plain pointer into FCourseText, which must therefore outlive the course
    // list. A course without a page in that text is taken out again.
    if (page)
      course->Obj = page;
    else
      FUserCourses->DELETENODE(course);
  }
}

void TCvnAdmin::LOADUSERTRAINERS() {
  FTrainers->CLEARDATA(false);
  for (TCvnModuleType type : {cvnHVR, cvnWJN, cvnTEST})
    FTrainers->FOCN(MODULETYPETOCODE(type))->FOCN("title")->SETVALUE(_S_MODULETITLE(type));
}

void TCvnAdmin::LOADUSERDRILLS() { FDrills->LOAD(DIRUSERDRILLS()); }

void TCvnAdmin::LOADUSERTRANSLATIONS(bool force) {
  // The string system never keeps a list that a reload replaces.
  if (THEAPPSTRINGS) THEAPPSTRINGS->SETTRANSLATIONS(nullptr, nullptr);
  if (REGISTERED() && THEAPPSTRINGS) {
    const std::string file = DIRUSERTRANSLATIONS() + "translations_" +
                             THEAPPSTRINGS->GETLANGUAGECODE() + ".sync";
    // With force the load runs even when the file is missing. Otherwise a missing file empties the
    // list, so that translations of an earlier user or language do not stay in use.
    if (force || FILEEXISTS_W(file)) {
      FUserTranslations->LOAD(file, force);
      // One that cannot be read is kept aside, told, and its newest copy
      // that reads (else an empty list) is written in its place, so that
      // what the user translates next is saved; the next synchronisation
      // asks the server again for the versions after it.
      if (SETASIDEDAMAGED(*FUserTranslations, TXmlFile::ROOTNAMEFORFILE(file)))
        SYNCAGAINFROM(FUserLocal.get(), *FUserTranslations);
    } else
      FUserTranslations->TRANSLATIONS()->CLEARDATA(false);
  } else {
    FUserTranslations->TRANSLATIONS()->CLEARDATA(false);
  }
  LOADNEWTRANSLATIONS();
}

void TCvnAdmin::LOADNEWTRANSLATIONS() {
  if (!THEAPPSTRINGS) return;
  // An empty list is handed over as null. The counts are read at this moment, so the method has to
  // run again after a load.
  TTranslationStrings* user =
      FUserTranslations->TRANSLATIONSCOUNT() > 0 ? FUserTranslations->TRANSLATIONS() : nullptr;
  TTranslationStrings* added =
      FNewTranslations->TRANSLATIONSCOUNT() > 0 ? FNewTranslations->TRANSLATIONS() : nullptr;
  THEAPPSTRINGS->SETTRANSLATIONS(user, added);
}

// "unreg" and "none" are the two ids that stand for no account; other ids count as registered.
bool TCvnAdmin::REGISTERED() {
  const std::string id = USERKN();
  return id != "unreg" && id != "none";
}

// ------------------------------------------------------------ tabs and pages

TXMLNode* TCvnAdmin::USERTABS() { return FUserLocal ? FUserLocal->FOCN("tabs") : nullptr; }

int32_t TCvnAdmin::GETOPENTABCOUNT() {
  TXMLNode* tabs = USERTABS();
  return tabs ? tabs->Count() : 0;
}

TTabInfo* TCvnAdmin::GETOPENTABS(int32_t index) {
  TXMLNode* tabs = USERTABS();
  return tabs ? dynamic_cast<TTabInfo*>(tabs->Items(index)) : nullptr;
}

TCvnModule* TCvnAdmin::GETMODULE(int32_t index) {
  TTabInfo* tab = GETOPENTABS(index);
  return tab ? tab->MODULE() : nullptr;
}

// Takes the first tab whose page is visible; SHOWMODULE hides the other pages, which makes that
// the current one.
TTabInfo* TCvnAdmin::CURRENTTAB() {
  for (int32_t i = 0; i < GETOPENTABCOUNT(); ++i) {
    TTabInfo* tab = GETOPENTABS(i);
    TCvnModule* page = tab ? tab->MODULE() : nullptr;
    if (page && page->Visible()) return tab;
  }
  return nullptr;
}

// Brings the home record to index 0, where CLOSEUSERTABS and the fallback in LOADUSERTABS expect
// it, and removes other records of that name.
void TCvnAdmin::FIXHOMETAB() {
  TXMLNode* tabs = USERTABS();
  if (!tabs) return;
  TXMLNode* home = tabs->FINDNODE("Home", true);
  if (!home) return;
  tabs->MOVE(home->MYINDEX(), 0);
  home->DELETENODE("TabCaption");
  // Runs backwards so that a deletion does not shift the records still to be tested. Of "Home",
  // "A", "Home", "B" the one at index 2 goes, and index 0 is not touched.
  for (int32_t i = tabs->Count() - 1; i > 0; --i)
    if (tabs->Items(i)->Name == "Home") tabs->DELETENODE(i);
}

void TCvnAdmin::LOADUSERTABS() {
  if (!FUserLocal) return;
  _LOG("LoadUserTabs begin");
  BUSY(1);
  FIXHOMETAB();
  TXMLNode* tabs = USERTABS();
  // Stays 0, the home tab, when the stored active name matches no record.
  int32_t active = 0;
  const std::string activeId = tabs->GETATTRIBUTE("active");
  for (int32_t i = 0; i < tabs->Count(); ++i)
    if (tabs->Items(i)->Name == activeId) {
      active = i;
      break;
    }
  // While this is set, SHOWMODULE does not write the active tab, so the stored choice outlasts the
  // loading.
  LOADINGUSERTABS = true;
  // Kept as a handle, so that FromHandle can tell after the loop whether the page still exists.
  FFrontModule = 0;
  // FUserLocal is tested on each turn, because the messages handled in between may end the
  // session.
  for (int32_t i = 0; FUserLocal && i < tabs->Count(); ++i) {
    // Asked to end: the tabs not opened yet keep their records.
    if (platform::Application().QuitRequested()) break;
    TTabInfo* tab = GETOPENTABS(i);
    const std::string id = tab ? tab->Name : std::string();
    _LOG("OpenTab#" + std::to_string(i) + " " + id);
    try {
      TCvnModule* page = OPENTAB(tab, i == active);
      PROCESSMESSAGES();
      if (page && i == active) FFrontModule = page->Handle();
    } catch (...) {
      // A page that fails is logged, and the walk goes on with the next tab.
      _EXCEPT("Exception in LoadUserTabs: " + id);
    }
  }
  LOADINGUSERTABS = false;
  if (FUserLocal) {
    // Bad tabs are removed only after the walk, and backwards, so that the indices used above stay
    // right.
    for (int32_t i = tabs->Count() - 1; i >= 0; --i)
      if (TTabInfo* tab = GETOPENTABS(i)) tab->DELETEIFBAD();
    FUserLocal->SAVE("\t");
  }
  BUSY(-1);
  // An active tab that could not be opened leaves the home tab in front,
  // never an empty window.
  if (!TObject::FromHandle(FFrontModule) && GETOPENTABCOUNT() > 0)
    if (TCvnModule* home = GETMODULE(0)) {
      if (FOnUpdateUI) FOnUpdateUI(305, 0, nullptr);
      SHOWMODULE(home);
      FFrontModule = home->Handle();
    }
  // SHOWMODULE sends a page to the back while the splash is up, so it is raised here.
  if (auto* front = dynamic_cast<TCvnModule*>(TObject::FromHandle(FFrontModule)))
    front->BringToFront();
  _LOG("LoadUserTabs end");
}

void TCvnAdmin::CLOSEUSERTABS(bool closeAll) {
  if (!FUserLocal) return;
  FUserLocal->SAVE("\t");
  BUSY(1);
  const int32_t n = GETOPENTABCOUNT();
  // Without closeAll the home tab at index 0 is spared: of four tabs, 3, 2 and 1 are closed.
  const int32_t m = closeAll ? 0 : 1;
  _LOG("Close from " + std::to_string(n - 1) + " downto " + std::to_string(m));
  try {
    for (int32_t i = n - 1; i >= m; --i) CLOSETAB(GETOPENTABS(i), false, closeAll);
  } catch (...) {
    // A failing page ends the walk; the records stay for the next login.
  }
  BUSY(-1);
}

TCvnModule* TCvnAdmin::OPENTAB(TTabInfo* tabInfo, bool activate) {
  if (!tabInfo) return nullptr;
  const std::string id = tabInfo->Name;
  if (!id.starts_with("DRILL:")) {
    tabInfo->SETUSERCOURSE(FUserCourses->FINDCOURSE(id));
  } else if (!tabInfo->DRILL()) {
    // The drill's key is what follows the six characters of "DRILL:", so "DRILL:abc" looks for
    // "abc".
    TCvnDrill* drill = FDrills->FINDDRILL(id.substr(6));
    if (!drill) {
      // The record is marked here and not deleted; LOADUSERTABS drops marked ones after its walk.
      tabInfo->BADTAB();
      return nullptr;
    }
    tabInfo->SETDRILL(drill);
  }
  _LOG("OpenTab begin " + id);
  BUSY(1);
  TCvnModule* page = nullptr;
  try {
    // The parent is set before the module is made from this record.
    tabInfo->ParentControl = platform::Application().MainForm();
    page = FINDORCREATEMODULE(tabInfo);
    if (page) {
      // The page loads before the window is told of the tab and before it is shown.
      page->ONLOAD();
      if (FOnUpdateUI) FOnUpdateUI(304, activate ? 1 : 0, tabInfo);
      if (activate) SHOWMODULE(page);
      SETEVENTTIME(id, NOW());
    } else {
      tabInfo->BADTAB();
    }
    if (FUserLocal) FUserLocal->SAVE("\t");
  } catch (...) {
    // The counters are lowered here as well as on the normal way out; otherwise the program would
    // stay busy after a failure.
    BUSY(-1);
    CVNLOADING(-1);
    throw;
  }
  BUSY(-1);
  CVNLOADING(-1);
  _LOG("OpenTab end");
  return page;
}

TCvnModule* TCvnAdmin::OPENTAB(const std::string& id, bool activate) {
  if (id.empty()) return nullptr;
  // The id becomes a node name of "user.cfg": one that the file could not
  // keep is refused.
  if (!VALIDTABID(id)) {
    _ERROR("OpenTab refused: the tab id is not valid");
    return nullptr;
  }
  TXMLNode* tabs = USERTABS();
  if (!tabs) return nullptr;
  return OPENTAB(dynamic_cast<TTabInfo*>(tabs->FINDNODE(id, true)), activate);
}

TCvnModule* TCvnAdmin::OPENDRILL(TCvnDrill* drill, bool activate) {
  if (!drill) return nullptr;
  const std::string id = drill->TABCODE();
  if (!VALIDTABID(id)) {
    _ERROR("OpenDrill refused: the drill's tab id is not valid");
    return nullptr;
  }
  TXMLNode* tabs = USERTABS();
  auto* tabInfo = tabs ? dynamic_cast<TTabInfo*>(tabs->FINDNODE(id, true)) : nullptr;
  if (!tabInfo) return nullptr;
  // With the drill set beforehand, OPENTAB does not search for it by its id.
  tabInfo->SETDRILL(drill);
  return OPENTAB(tabInfo, activate);
}

void TCvnAdmin::OPENTRANSLATOR() { OPENTAB("Translator", true); }

TCvnDrill* TCvnAdmin::NEWDRILL(const std::string& title, const std::string& description,
                               TCvnModuleType type, TXMLNode* instrument, TXMLNode* tuning,
                               bool openIt) {
  TXmlFilePtr<TCvnDrill> drill;
  switch (type) {
    case cvnHVR:
      drill = TCvnDrill::CREATEAS<TCvnTestDrill>("HVR");
      break;
    case cvnWJN:
      drill = TCvnDrill::CREATEAS<TCvnWjnDrill>("WJN");
      break;
    case cvnTEST:
      drill = TCvnDrill::CREATEAS<TCvnTestDrill>("TEST");
      break;
    default:
      return nullptr;
  }
  // An instrument is required, while the tuning is passed on as it is.
  if (!instrument) return nullptr;
  // Not stored yet: the setters save nothing until SAVEME names the file.
  drill->SETDRILLTYPE(type);
  drill->SETTITLE(title);
  drill->SETDESC(description);
  if (!CVNSERVICES.LoadInstrument) {
    CVNSERVICESMISSING("LoadInstrument");
    return nullptr;
  }
  // On failure the smart pointer frees the unfinished drill, and nothing has been written to disk
  // yet.
  if (!CVNSERVICES.LoadInstrument(drill->INSTRUMENT(), instrument, tuning)) {
    _ERROR("NewDrill: the instrument cannot be copied");
    return nullptr;
  }
  // A drill that is not on disk would be gone at the next start: it is not
  // offered as made.
  if (!drill->SAVEME(DIRUSERDRILLS())) return nullptr;
  // The pointer is taken before the move, which leaves drill empty. From then on FDrills owns the
  // object.
  TCvnDrill* made = drill.get();
  FDrills->ADD(std::move(drill));
  if (openIt) OPENDRILL(made, true);
  return made;
}

void TCvnAdmin::SHOWMODULE(TCvnModule* module) {
  if (!module) return;
  _LOG("ShowModule begin " + module->Name() + " (" + module->ClassName() + ")");
  // Records how far the work got, for the log line of the catch block. "ShowModule@30002" means
  // that hiding the page of tab 2 failed.
  int32_t step = 100;
  try {
    for (int32_t i = 0; i < GETOPENTABCOUNT(); ++i) {
      step = 10001 + i;
      TTabInfo* tab = GETOPENTABS(i);
      TCvnModule* other = tab ? tab->MODULE() : nullptr;
      step = 20000 + i;
      // The other pages are told and hidden before the new one appears, so two pages do not show
      // side by side.
      if (other && other != module && other->Visible()) {
        other->ONDEACTIVATE();
        step = 30000 + i;
        other->SetVisible(false);
        _LOG("hide: " + tab->Name);
      }
    }
    step = 201;
    if (!module->Visible()) {
      step = 202;
      // The page is told before it becomes visible; one that is visible already is not told again.
      module->ONACTIVATE();
      if (ISSPLASHING()) module->SendToBack();
      step = 203;
      module->SetVisible(true);
      if (ISSPLASHING()) module->SendToBack();
    }
    step = 204;
    if (FUserLocal && !LOADINGUSERTABS) {
      TTabInfo* tab = module->GETTABINFO();
      // The name stored here is what LOADUSERTABS compares with the record names. The home page is
      // recognised by HOME itself, and a module without a record stores an empty name.
      USERTABS()->SETATTRIBUTE("active", module == HOME ? "Home" : tab ? tab->Name : "");
      step = 205;
      FUserLocal->SAVE("\t");
    }
  } catch (...) {
    _EXCEPT("ShowModule@" + std::to_string(step));
  }
  _LOG("ShowModule end");
}

void TCvnAdmin::SHOWMODULE(int32_t index) { SHOWMODULE(GETMODULE(index)); }

// Frees the tab's page, then treats its record by the two flags. With forget alone the record is
// deleted and the window gets no call 307; in the other cases the window is told and the record
// stays.
void TCvnAdmin::CLOSETAB(TTabInfo* tabInfo, bool forget, bool closeUI) {
  if (!tabInfo) return;
  _LOG("CloseTab begin " + tabInfo->Name + " Forget=" + boolText(forget) +
       " CloseUI=" + boolText(closeUI));
  if (TCvnModule* page = tabInfo->MODULE()) {
    _LOG("Module2.Free " + page->ClassName());
    RELEASEFRAME(page);
  }
  if (closeUI || !forget) {
    // The index is taken while the record is still in the list.
    const int32_t index = tabInfo->MYINDEX();
    if (FOnUpdateUI) FOnUpdateUI(307, index, tabInfo);
    _LOG("CMD_CLOSE_TAB index " + std::to_string(index));
  }
  // The home record is never deleted here, and closeUI keeps the record even when forget is set.
  if (forget && !tabInfo->ISHOME() && !closeUI) {
    _LOG("Forget (DeleteNode)");
    tabInfo->DELETENODE();
    if (FUserLocal) FUserLocal->SAVE("\t");
  }
  _LOG("CloseTab end");
}

void TCvnAdmin::CLOSETAB(int32_t index, bool forget) {
  if (FUserLocal && index >= 0 && index < GETOPENTABCOUNT())
    CLOSETAB(GETOPENTABS(index), forget, false);
}

bool TCvnAdmin::GOHOME() {
  if (!FOnUpdateUI) return false;
  // Call 312 has to answer more than 0 before the window is sent home.
  if (FOnUpdateUI(312, 0, nullptr) <= 0) return false;
  FOnUpdateUI(305, 0, nullptr);
  return true;
}

// With fewer than two tabs there is nowhere to go, and the answer is false.
bool TCvnAdmin::GONEXTTAB(bool backward) {
  if (GETOPENTABCOUNT() < 2) return false;
  if (FOnUpdateUI) FOnUpdateUI(315, backward ? -1 : 1, nullptr);
  return true;
}

// ------------------------------------------------------------ counters

int32_t TCvnAdmin::BUSY(int32_t delta) {
  if (!CVNINIT) return 0;
  // A delta of 0 only reads the counter. The hourglass appears at exactly 1 and goes at 0, so each
  // raise needs an equal lowering. A log-out from 0 counts 100, 101 while the tabs close, 100 and
  // 0, and only the last step touches the cursor.
  const int32_t count = CVNINIT->INCREMENT("~busy", delta);
  if (delta != 0 && count == 1) platform::SetScreenCursor(crHourGlass);
  if (delta != 0 && count == 0) platform::SetScreenCursor(crDefault);
  return count;
}

bool TCvnAdmin::ISBUSY() { return BUSY(0) > 0; }

// Works because LOGOUT adds 100 at once, while the other calls here add 1.
bool TCvnAdmin::ISCLOSING() { return BUSY(0) >= 100; }

// ------------------------------------------------------------ broadcasts

void TCvnAdmin::ONLANGUAGE() {
  // The language changes first, so that the menu, the tabs and the frames fetch their new texts
  // from it.
  _S_LANGUAGE_SET(GETLANG3());
  RECAPTIONMENU();
  if (TABS) TABS->ONLANGUAGECHANGE();
  // A copy, so that frames made or freed by a handler do not disturb the loop.
  const TFrameList frames = FRAMES;
  for (TCvnFrame* frame : frames) frame->ONLANGUAGE();
}

void TCvnAdmin::ONAPPDEACTIVATE() {
  for (int32_t i = 0; i < GETOPENTABCOUNT(); ++i)
    if (TCvnModule* page = GETMODULE(i)) page->ONAPPDEACTIVATE();
}

void TCvnAdmin::walkResources(TComponent* component) {
  for (int i = 0; i < component->ComponentCount(); ++i) {
    TComponent* child = component->Components(i);
    // The walk does not go below an administrator it finds; other components are searched to their
    // full depth.
    if (auto* admin = dynamic_cast<TCvnAppAdmin*>(child))
      admin->ONRELOADRESOURCES();
    else
      walkResources(child);
  }
}

void TCvnAdmin::RELOADRESOURCES() {
  if (Owner()) walkResources(Owner());
}

void TCvnAdmin::REBUILDRESOURCES() { RELOADRESOURCES(); }

int32_t TCvnAdmin::TOOLBARWIDTH() { return IBETWEEN(200, MONITORPERCENTW(20), 400); }

void TCvnAdmin::SHOWSHOWING() {
  std::string text;
  // Held in a std::function because the lambda calls itself.
  std::function<void(TComponent*, int)> walk = [&](TComponent* c, int level) {
    for (int i = 0; i < c->ComponentCount(); ++i) {
      TComponent* child = c->Components(i);
      if (auto* frame = dynamic_cast<TFrame*>(child)) {
        auto* page = dynamic_cast<TCvnFrame*>(frame);
        const bool showing = page ? page->ISSHOWING() : frame->Visible();
        // Three blanks for each frame around this one: a frame inside two others is set in by six.
        text += std::string(static_cast<size_t>(level) * 3, ' ') + frame->Name() + "[" +
                frame->ClassName() + "]" + (showing ? " Yes" : " No") + "\n";
        walk(child, level + 1);
      } else {
        // A component that is no frame is not listed and adds no level, but frames below it still
        // appear.
        walk(child, level);
      }
    }
  };
  if (Owner()) walk(Owner(), 0);
  MESSAGEDLGEX(text, mtInformation, mbOK, nullptr);
}
