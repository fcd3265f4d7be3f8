// The central administrator: the one TCvnAdmin, CVNADMIN, made by the main
// window. It owns the resource pack, the web API client, the user's
// translation files, the course list and course text, the user's drills, the
// synthesiser and the string system; it logs users in and out, restores and
// saves the user's open tabs, opens, shows and closes pages, and keeps the
// busy counter. Its option getters and setters and the user's folders are in
// cvn_admin_options.cpp.
//
// User ids name folders: only ids of VALIDUSERID are ever logged in or
// wiped, and a wipe erases only a direct child of the users folder.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/apptranslations.h"
#include "data/cvn_global.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_mouse.h"
#include "shell/cvn_userdata.h"
#include "ui/apppxml.h"

class TCvnModule;
class TTabInfo;
class TUserDrills;
class TCvnDrill;

// code, value, object -> answer (the main window's UPDATEUI).
using TOnUpdateUI = std::function<int64_t(int32_t code, int64_t value, TObject* object)>;

class TCvnAdmin : public TComponent {
public:
  // The fourteen creation steps; owner is the main window.
  explicit TCvnAdmin(TComponent* owner);
  ~TCvnAdmin() override;

  // ---- members, in order
  int64_t FSpaceDownTime = 0;
  std::string FHoverLink;
  int32_t FOnlineBusy = 0;
  bool FApiBusy = false;
  uint64_t FFrontModule = 0;  // handle of the page brought to the front after a restore
  TXmlFilePtr<TTranslationFile> FUserTranslations;
  TXmlFilePtr<TTranslationFile> FNewTranslations;
  TComponent* FApi = nullptr;  // owned
  TXmlFilePtr<TCvnUserDataLocal> FUserLocal;
  TXmlFilePtr<TCvnUserDataSync> FUserSync;
  TOnUpdateUI FOnUpdateUI;
  TXmlFilePtr<TAppPXML> FCourseText;
  std::unique_ptr<TCvnUserCourses> FUserCourses;
  std::unique_ptr<TXMLNode> FTrainers;
  TUserDrills* FDrills = nullptr;  // owned

  // ---- creation and life
  void START();
  void SAVE();
  void STOP();
  void INITBASSLIB();

  // ---- users
  bool LOGIN(TXMLNode* userNode);
  void LOGOUT(bool closeAll, bool remember);
  void USERWIPE();
  void USERWIPE2(TXMLNode* userNode);
  // Takes a "q7api" reply: "client_id" into "user.cfg", "version_xml" to
  // UPDATEVERSIONXML, and only "handle", "name", "email", "email2",
  // "paypal" and "password" into the keyring; other names go to a debug
  // line (never their values).
  TXMLNode* UPDATEUSERDETAILS(TXMLNode* reply, const std::string& name);
  void RELOADSYNC();
  void FREEUSERXML();
  void LOADUSERCOURSES();
  void LOADUSERTRAINERS();
  void LOADUSERDRILLS();
  void LOADUSERTRANSLATIONS(bool force);
  void LOADNEWTRANSLATIONS();
  bool REGISTERED();

  // ---- tabs and pages
  TXMLNode* USERTABS();
  int32_t GETOPENTABCOUNT();
  TTabInfo* GETOPENTABS(int32_t index);
  TCvnModule* GETMODULE(int32_t index);
  TTabInfo* CURRENTTAB();
  void FIXHOMETAB();
  void LOADUSERTABS();
  void CLOSEUSERTABS(bool closeAll);
  TCvnModule* OPENTAB(TTabInfo* tabInfo, bool activate);
  TCvnModule* OPENTAB(const std::string& id, bool activate);
  // The drill's tab (its tab code, the drill attached); nullptr without a
  // drill or a page.
  TCvnModule* OPENDRILL(TCvnDrill* drill, bool activate);
  void OPENTRANSLATOR();
  // A new drill of type (HVR and TEST make a test drill, WJN a scale-pattern
  // drill) with the title, the description and a copy of the instrument
  // whose only tuning is tuning (its own tunings without one), stored in the
  // user's drills folder and added to the drill list, its tab opened and
  // shown when openIt. nullptr, writing nothing, for any other type or
  // without an instrument; nullptr, keeping nothing, when it cannot be
  // stored.
  TCvnDrill* NEWDRILL(const std::string& title, const std::string& description, TCvnModuleType type,
                      TXMLNode* instrument, TXMLNode* tuning, bool openIt);
  void SHOWMODULE(TCvnModule* module);
  void SHOWMODULE(int32_t index);
  void CLOSETAB(TTabInfo* tabInfo, bool forget, bool closeUI);
  void CLOSETAB(int32_t index, bool forget);
  bool GOHOME();
  bool GONEXTTAB(bool backward);

  // ---- counters
  // Adds delta to "~busy" of "config.xml" and answers it; the hourglass
  // shows from 1 and goes at 0.
  int32_t BUSY(int32_t delta);
  bool ISBUSY();
  bool ISCLOSING();

  // ---- broadcasts
  void ONLANGUAGE();
  void ONLANGUAGECHANGE(TObject* sender) {}
  void ONAPPDEACTIVATE();
  void RELOADRESOURCES();
  void REBUILDRESOURCES();
  void APPLYCOLORSCHEME() {}
  void SETFILEMENUVISIBLE(bool visible) {}
  int32_t TOOLBARWIDTH();
  void SHOWSHOWING();
  bool DRILLEXPORT(const std::string& query) { return false; }

  // ---- link commands and keys (cvn_admin_cmds.cpp)
  // Runs a link command; true when it was recognised.
  bool DOCMD(const std::string& command);
  // The program's key-down hook, before the controls: a space records its
  // press time; the key goes to the pages (ONKEY); a taken key is cleared.
  void APPKEYDOWN(TObject* sender, uint16_t& key, TShiftState shift);
  // The main window's key-up handler: the space's hold time to ONSPACEUP,
  // other keys to ONKEY; a taken key is cleared.
  void APPKEYUP(TObject* sender, uint16_t& key, TShiftState shift);
  // The program's shortcut hook: the showing pages' PROCESSSHORTCUT, then
  // the global shortcuts.
  void FORMSHORTCUT(uint16_t key, TShiftState shift, bool& handled);
  // The main window's client area saved as a PNG named by the time stamp
  // in the screenshots folder ("_2", "_3" ... when the name is taken) and
  // opened with the system's viewer.
  void TAKESCREENSHOT();
  // The key to the showing pages in FRAMES order; the first that takes it
  // wins.
  bool ONKEY(uint16_t key, bool up);
  bool ONSPACEUP(int64_t duration);
  bool IGNORESHORTCUTS() { return false; }
  // The link the mouse covers in the main window's view.
  void ONHOVER(const std::string& link) { FHoverLink = link; }
  // The course's "about" fragment of the pages.
  std::string GETABOUTCOURSE(const std::string& code);
  // A click of a main-menu item, by its tag.
  void MENUCLICK(TObject* sender);
  // The template directives of the pages.
  std::string ONCALC(const std::string& name);

  // ---- synchronisation and new versions (arrive with their own work)
  // ---- synchronisation (cvn_admin_sync.cpp)
  // Synchronises the logged-in account user's files now; nothing while a
  // web API call runs, while busy or for the anonymous user.
  void DOSYNC();
  // The progress page ended: hides it, then ONLINEBUSY(-1), each step on
  // its own.
  void ENDSYNC();
  // Bracket every web API call.
  void APIBEGIN();
  void APIEND();
  // Adds delta to the online-busy count (never below 0): above 0 the home
  // menu is disabled; at 0 the home page shows and the menu is enabled.
  // Answers whether the count is above 0.
  bool ONLINEBUSY(int32_t delta);
  // ---- the self-update (cvn_update.cpp)
  // Takes the "linux" record of a "version_xml" reply node into
  // "official_version_linux" of "config.xml"; other nodes pass their
  // children on.
  void UPDATEVERSIONXML(TXMLNode* node);
  TXMLNode* OFFICIALVERSIONNODE();
  std::string GETOFFICIALVERSION();
  // Only a well-formed record of a version greater than the running one
  // gives anything: URL while the signed package is not there yet, LocalFile
  // and, once the package and its signature are there and verify, Newer.
  // Any thread.
  void NEWVERSIONINFO(std::string& version, std::string& url, std::string& localFile,
                      bool& newer);
  void PURGEINSTALLERS();
  bool INSTALLNEWVERSION();

  // ---- identity (cvn_admin_options.cpp)
  std::string USERKN();
  bool ISUSERREG() { return REGISTERED(); }
  bool UNREGISTERED();
  std::string CLIENTID();
  std::string HS();
  std::string GETAFFILIATEA();
  // An account detail from the keyring; empty when there is none or the
  // keyring cannot be reached.
  std::string USERINFOA(const std::string& name);

  // ---- folders, each made when missing
  std::string DIRUSER();
  std::string DIRUSERDRILLS();
  std::string DIRUSERTRANSLATIONS();
  std::string DIRUSERHISTORY();
  std::string DIRUSERLOCAL();

  // ---- event times
  TDateTime GETEVENTTIME(const std::string& name);
  void SETEVENTTIME(const std::string& name, TDateTime time);
  TXMLNode* GETEVENTTIMENODE(const std::string& name, bool create);

  // ---- language
  std::string GETLANG3();
  void SETLANG3(const std::string& lang);

  // ---- tuning
  bool GETTUNINGCONCERTPITCH();
  void SETTUNINGCONCERTPITCH(bool on);
  int32_t GETTUNINGSEMITONES();
  void SETTUNINGSEMITONES(int32_t n);
  int32_t GETTUNINGCENT();
  void SETTUNINGCENT(int32_t n);
  void APPLYTUNING();

  // ---- devices and interface
  int32_t GETBASSDEVICE();
  void SETBASSDEVICE(int32_t n);
  int32_t GETMOUSEOVERPLAY();
  void SETMOUSEOVERPLAY(int32_t n);
  bool GETINSTANTHELP();
  void SETINSTANTHELP(bool on);
  // 7..32: the stored size, else the measured one (stored).
  int32_t FONTSIZE();
  // size > 0 is clamped and stored; then 313 (2) is posted to the main
  // window.
  void APPLYFONT(int32_t size);
  // The one synthesiser (none before it is made or without the service).
  TComponent* SYNTH() const { return synth_; }

private:
  bool wipeUserFolder(const std::string& id);
  void moveOlderDetails(const std::string& id);
  // False when the keyring did not take it.
  bool putDetail(const std::string& id, const std::string& name, const std::string& value);
  void walkResources(TComponent* component);
  TComponent* synth_ = nullptr;  // owned
  bool keyringErrorLogged_ = false;
};

extern TCvnAdmin* CVNADMIN;

// The name for a picture named by a time stamp in folder: stamp +
// extension, or, when that file exists, stamp + "_2", "_3" ... + extension
// (two pictures within a second of each other would share the stamp).
std::string FREESTAMPFILENAME(const std::string& folder, const std::string& stamp,
                              const std::string& extension);
