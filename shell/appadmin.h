// Module administrators: the object behind a module page that keeps
// everything of one training module that is not a control (TAppAdmin): the
// module's two data files and its options, ratings, history and page-visit
// log, the navigation tree, the playable-instrument list, the sound-font
// profile, the module's timer with its queue of timed actions, and the
// command dispatch of the module's HTML pages and painted views. Its product
// layer is TCvnAppAdmin. The modules fill both.
//
// An administrator is made with TAppAdmin::CREATE<T>(owner), which runs the
// creation steps once the whole object exists (a C++ constructor cannot
// reach a subclass's operations), and released with FREE, which runs the
// destruction steps while the object is still whole. The owner is the
// module page; a page releases its administrators before its own
// components go.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/appsyncdata.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_mouse.h"
#include "ui/apppainter.h"
#include "ui/cvn_images.h"

class TAppAdmin;
class TAppNavigation;
class TControl;
class THtmlViewer;
class THtmlPanel;
struct THtmlFormControl;
class TPaintBox;
class TTimer;

// The playable-instrument list of a module: flat instrument definitions of
// which the rest of the program reads only the display name and the id.
// The instrument folder makes it (CVNSERVICES.CreatePlayableInstruments).
class IPlayableInstruments {
public:
  virtual ~IPlayableInstruments() = default;
  // Empties the list, then adds the standard keyboard and fretted entries
  // asked for and, with custom, the user's own definitions.
  virtual void LOADX(bool keyboard, bool fretted, bool custom) = 0;
  // The default entry, when an entry with that id exists.
  virtual void SETDEFAULTID(const std::string& id) = 0;
  // The stored selection when it names an entry, else the default.
  virtual std::string GETSELECTEDID() = 0;
  // Whether the command belongs to the list ("instruments:").
  virtual bool PROCESSCMD(const std::string& command) = 0;
  virtual int32_t COUNT() = 0;
  virtual std::string NAME(int32_t index) = 0;
  virtual std::string ID(int32_t index) = 0;
};

// An entry of the timer-action queue; its Tag is the tick (GETTICKCOUNT64
// milliseconds) at or after which it is due. What it means is the
// subclass's business (TIMERACTIONDO).
class TTimerAction : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TTimerAction"; }
};

// The module's local data file, root "app_data_local": every change of a
// value saves it at once. Its administrator is attached (Obj) and is asked
// first for the class of every child node made while the file is read or
// built.
class TAppDataFile : public TXmlDataFile {
public:
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
  std::string CLASSNAME() const override { return "TAppDataFile"; }
};

// The module states (fState).
enum : uint8_t {
  asCreating = 2,
  asIdle = 3,
  asPlaying = 15,
  asPaused = 17,
  asStopped = 18,
  asClosing = 30,  // and every value above
};

// (sender, code, value) -> answer: the page's UPDATEUI.
using TAdminUpdateUI = std::function<int64_t(TObject* sender, int32_t code, int64_t value)>;
// A template name -> its text.
using TAdminResolveCalc = std::function<std::string(const std::string& name)>;
// Whether a timer action goes (TIMERACTIONSCLEAR); data is the caller's.
using TTimerActionPredicate = std::function<bool(TObject* data, TTimerAction* action)>;

// The items a settings list asks its callback for.
enum TSettingsCallbackItem : int32_t {
  sciMarkers = 0,      // layout markers ("[PL]", "[LT]", "[BT]", "[LS]", "[BS]", "[LH]", "[BH]")
  sciCount = 1,        // number of choices
  sciSelectedId = 2,   // id of the selected choice
  sciSelectedCaption = 3,
  sciChangeCaption = 4,
  sciSelectCaption = 5,  // shown when nothing is selected
  sciCommandPrefix = 6,
  sciName = 7,         // display name of choice index
  sciId = 8,           // id of choice index
};
// (administrator, item, index) -> text.
using TSettingsCallbackProc = std::string (*)(TAppAdmin* admin, TSettingsCallbackItem item,
                                              int32_t index);

class TAppAdmin : public TComponent, public IAppAdmin, public IAdminImageRequest {
public:
  // Makes an administrator of class T and runs the creation: the owner's
  // resize hook (a frame or form whose resize event is unassigned), then
  // state 2, ONCREATE, state 3 and UPDATEUI(0, 0).
  template <class T, class... Args>
  static T* CREATE(TComponent* owner, Args&&... args) {
    T* admin = new T(owner, std::forward<Args>(args)...);
    admin->CREATED();
    return admin;
  }
  // Runs the destruction while the object is whole, then deletes it.
  void FREE();

  explicit TAppAdmin(TComponent* owner);
  // Reached without FREE (the owner freeing its components), the base's
  // destruction steps still run.
  ~TAppAdmin() override;

  // ---- fields, in order
  std::string fLastPageText;   // the last HTML text loaded, whole
  std::string fLastPage;       // the page last loaded by LOADHV
  int32_t fForwardGuard = 0;   // 1000 higher while a command goes to the page
  std::vector<std::unique_ptr<TTimerAction>> fTimerActions;  // the first is the next
  TComponent* fSynth = nullptr;                   // the synthesiser, not owned
  TXmlFilePtr<TXmlDataFile> fSFP;                 // the sound-font profile
  TAdminUpdateUI OnUpdateUI;                      // the page's UPDATEUI
  TAdminResolveCalc OnResolveCalc;                // optional template resolver
  std::unique_ptr<IPlayableInstruments> fInstruments;
  std::string fCourseId;                          // cache of COURSEID
  uint64_t fSaveDue = 0;                          // tick of the deferred save; 0 = none
  TXmlFilePtr<TSyncFile> fDataSync;               // "app_data_sync"
  TXmlFilePtr<TAppDataFile> fData;                // "app_data_local"
  uint8_t fState = 0;
  TAppNavigation* fNavigation = nullptr;          // owned as a component
  std::string fDefaultInstrument;
  TPainter* fBarPainter = nullptr;                // not owned
  TPainter* fPainter = nullptr;                   // not owned
  int32_t fLastLayout = 0;                        // the last SHOWCONTROLS
  uint8_t fLastLayoutVertical = 0;
  int32_t fLastLayoutA = 0;
  int32_t fLastLayoutB = 0;
  THtmlViewer* fHV = nullptr;                     // not owned
  THtmlViewer* fMenuHV = nullptr;                 // not owned
  TPaintBox* fGV = nullptr;                       // not owned
  TPaintBox* fNaviBox = nullptr;                  // not owned
  TTimer* fTimer = nullptr;                       // owned by the page

  // ---- virtual operations, in slot order
  virtual int32_t GETMETRONOME();
  virtual void SETMETRONOME(int32_t n);
  virtual void STANDARDCSS(std::vector<std::string>& lines);
  virtual void LOGCOURSEPAGE(int32_t page);
  virtual int32_t DEFAULTCOURSEPAGE();
  virtual void ONCOURSEPAGE(std::vector<std::string>& lines);
  virtual std::string METRONOMEXMLID() { return "metronome"; }
  // A non-empty callback text runs as a command.
  virtual void ONSYNTH(TObject* sender, int64_t a, int64_t b, int64_t c, const std::string& text);
  virtual void LOADCOURSESTRINGS(int32_t mode);
  virtual std::string HTMLHEAD();
  virtual void PAGEINSTRUMENTS(std::vector<std::string>& lines);
  virtual void PAGELANGUAGES(std::vector<std::string>& lines);
  virtual void PAGECOURSE(std::vector<std::string>& lines, const std::string& name);
  virtual void PAGECOURSE(int32_t page);
  virtual void PAGECOURSE(std::vector<std::string>& lines, int32_t page);
  virtual void COURSEPAGETOP(std::vector<std::string>& lines, int32_t page) {}
  virtual void COURSEPAGEBTM(std::vector<std::string>& lines, int32_t page) {}
  virtual void PAGETRAINER(std::vector<std::string>& lines);
  virtual std::string GETRESOLVECALC(const std::string& name);
  // The "select_language" template: a heading and a link per interface
  // language, the current one in bold.
  static std::string LANGUAGECHOICEHTML();
  virtual void SHOWMESSAGE(const std::string& text);
  virtual std::string HOMECAPTION();
  virtual std::string GETSYSTEMLANGUAGE() { return "eng"; }
  virtual void ONRESIZE(TObject* sender);
  virtual void ONBACK(bool& handled);
  virtual void ONPAUSE() { STOP(); }
  virtual void ONRESUME() {}
  virtual bool ONRESULT(int32_t code, const std::string& text) { return code == 0; }
  virtual void ONMEDIADONE(int32_t n) {}
  virtual void ONCANWRITE() {}
  virtual void ONCANNOTWRITE() {}
  virtual void ONCANMICROPHONE() {}
  virtual void ONCANNOTMICROPHONE() {}
  virtual void ONPHONE() { PAUSE(); }
  virtual void ONRELOADRESOURCES();
  virtual void ONHTTPRESULTCODE(int32_t code) {}
  virtual void ONHTTPRESULTDATA(const std::string& text);
  virtual void ONAPI(TXMLNode* node) {}
  virtual void ONLOADMENU(std::vector<std::string>& lines) {}
  virtual void ONLOADCSS(const std::string& page, std::vector<std::string>& lines);
  virtual void ONLOADADS(const std::string& page, std::vector<std::string>& lines) {}
  virtual void UPDATEOPTIONSPAGE();
  virtual void ONLANGUAGECHANGE(TObject* sender);
  virtual void LOADHTMLPAGE(THtmlViewer* view, const std::string& html);
  // A hit on a painted view (kind 1 press, 2 move, 3 release) -> command.
  virtual std::string ONTOUCH(TObject* sender, int32_t x, int32_t y, int32_t kind,
                              const std::string& text);
  virtual bool GETWANTSCREENON();
  virtual void SETWANTSCREENON(bool on);
  virtual int64_t GETBACKGROUNDACTIVITY();
  virtual void SETBACKGROUNDACTIVITY(int64_t n);
  virtual void KEEPSCREENON(bool on) {}
  virtual void ONNAVIGATIONHTML(const std::string& text, const std::string& element,
                                TXMLNode* node) {}
  virtual void ONNAVIGATION(TObject* sender);
  virtual void HVPOSITIONTO(const std::string& anchor) {}
  // Runs one command string; true when some handler took it.
  virtual bool ONCMD(const std::string& command);
  virtual bool ONCMD(const std::string& kind, const std::string& name, const std::string& value,
                     const std::string& value2);
  virtual bool ONCMD(int32_t code, int64_t a, int64_t b);
  // Adds the HTML body of the named page to lines.
  virtual void ONLOADHV(const std::string& page, std::vector<std::string>& lines);
  virtual void UPDATEUI(int32_t code, int64_t value);
  virtual bool ISPLAYING() { return fState == asPlaying; }
  // The data folder, made when missing.
  virtual std::string DIRDATA();
  // The module's data file of a kind ("xml" local, "sync" synchronised);
  // empty: the module keeps no files.
  virtual std::string DATAFILENAME(const std::string& kind) { return std::string(); }
  virtual bool VERTICAL();
  virtual std::string DIRTEMP();
  virtual void DOTEST() {}
  std::string RATINGID() override { return "rating"; }
  std::string RATINGDESC() override { return "Rating"; }
  virtual void POSTBEGIN() {}
  virtual void POSTADDPARAMA(const std::string& name, const std::string& value) {}
  virtual void POST(const std::string& address) {}
  virtual void POSTASYNC(const std::string& address) {}
  virtual void ONCREATE();
  virtual void ONDESTROY() {}
  virtual void CREATENAVIGATION();
  virtual void REFRESHNAVIGATION();
  virtual bool START();
  virtual void PAUSE();
  virtual void RESUME();
  // Whether it was playing; the state is then 18.
  virtual bool STOP();
  virtual void DRAWGV(TObject* sender);
  virtual void EMAIL(const std::string& to, const std::string& subject, const std::string& body) {}
  virtual void BROWSER(const std::string& address) {}
  virtual TXmlFilePtr<TAppDataFile> CREATEDATAFILELOCAL();
  virtual TXmlFilePtr<TSyncFile> CREATEDATAFILESYNC();
  // The class of a node made in the local data file; nullptr: a plain one.
  virtual std::unique_ptr<TXMLNode> CREATEDATANODE(const std::string& name, TXMLNode* parent) {
    return nullptr;
  }
  // Called once both data files are loaded.
  virtual void DATAINIT() {}
  virtual void INITCONTROLS();
  virtual void SETHOOKS(TComponent* component) {}
  virtual void INITAPPSTRINGS() {}
  virtual void ONTIMER(TObject* sender);
  virtual void TIMERSTART(int32_t ms) {}
  virtual void TIMERACTIONDO(TTimerAction* action) {}
  virtual void ONAPPBARDRAW(TPainter* painter);
  virtual void ONAPPBARUPDATE(TPainter* painter, int32_t& leftItem, int32_t& rightItem,
                              std::string& caption, int32_t& index);
  virtual void HOOKFORM(TComponent* component);
  virtual void APPCLOSE();
  virtual void APPMINIMIZE();
  // Bracket every access to fTimerActions.
  virtual void CRITICALENTER() {}
  virtual void CRITICALLEAVE() {}
  virtual std::string DEFAULTSOUNDFONT() { return "gm.sf2"; }
  virtual void INVALIDATEGV();
  virtual void INVALIDATEDV() { INVALIDATEGV(); }
  virtual void SHOWCONTROLS(int32_t layout, int32_t a, int32_t b);
  virtual void ONADS(TObject* sender) {}
  // The view handlers, in the view's own signatures.
  virtual void HVCLICK(TObject* sender, const std::string& link, bool& handled);
  virtual void HVCLICK2(TObject* sender, const std::string& link, bool& handled);
  virtual void HVOVER(TObject* sender, const std::string& link);
  virtual void HVOBJECTCLICK(TObject* sender, const THtmlFormControl& object, const std::string& link);
  virtual void HVPANELCREATE(TObject* sender, const std::string& name, const std::string& type,
                             const std::string& src, THtmlPanel* panel) {}
  virtual void HVPANELDESTROY(TObject* sender, THtmlPanel* panel) {}
  // The base serves no pictures.
  bool ONIMAGEREQUEST(const std::string& address, TStream*& stream) override { return false; }
  virtual void CREATESFP(const std::string& file);
  virtual int64_t GETINT(int32_t id) { return 0; }
  virtual void SETINT(int32_t id, int64_t value) {}

  // ---- the rest
  void ONCLOSEQUERY(TObject* sender, bool& canClose);
  // "load" or "save" (any letter case) the owner form's placement.
  void FORMPOSLOADSAVE(const std::string& mode);
  bool ISCLOSING() const { return fState >= asClosing; }
  // The central administrator's synthesiser, cached once there is one.
  TComponent* GETSYNTH();
  TXmlDataFile* GETDATA();
  TSyncFile* GETDATASYNC() { return fDataSync.get(); }
  TXMLNode* DATAOPTIONS();
  TXMLNode* DATAHISTORY();
  TXMLNode* RATINGS();
  TXMLNode* RATINGNODE(const std::string& id);
  std::string OPTIONGETSDEF(const std::string& name, const std::string& def);
  std::string OPTIONGETS(const std::string& name) { return OPTIONGETSDEF(name, std::string()); }
  int64_t OPTIONGETI(const std::string& name, int64_t def = 0);
  bool OPTIONGETB(const std::string& name, bool def);
  void OPTIONSETS(const std::string& name, const std::string& value);
  void OPTIONSETI(const std::string& name, int64_t value);
  void OPTIONSETB(const std::string& name, bool value);
  void OPTIONTOGGLE(const std::string& name);
  std::string GETCUSTOMINSTRUMENTS();
  std::string GETSELECTEDINSTRUMENT();
  void SETSELECTEDINSTRUMENT(const std::string& id);
  void SETINSTRUMENTHANDED(const std::string& text);
  int64_t GETMIDISYNC();
  void SETMIDISYNC(int64_t n);
  void TOGGLEMIDISYNC();
  // The navigation path: the transient text of "options" > "menu_path"
  // when set, else its value; empty without the node.
  std::string GETMENUPATH();
  // "#" splits off the anchor into "pos"; a path that begins with "~" is
  // never stored.
  void SETMENUPATH(const std::string& path);
  int32_t GETRATING(const std::string& id) override;
  void SETRATING(const std::string& id, int32_t value);
  void LOADINSTRUMENTS(bool builtIn, bool user, bool extra, const std::string& defaultId);
  int32_t WIDTHSCREEN();
  int32_t HEIGHTSCREEN();
  void CREATETIMER(uint32_t interval);
  // Inserts the action by due time, after the actions due at the same time.
  void TIMERACTIONADD(std::unique_ptr<TTimerAction> action);
  // Without a predicate every action goes.
  void TIMERACTIONSCLEAR(const TTimerActionPredicate& predicate = nullptr,
                         TObject* data = nullptr);
  void DATALOAD(bool force);
  void DATASAVE(bool force);
  // The deferred save: 1300 ms after the last call.
  void WILLSAVE();
  std::string LOG(const std::string& text, int32_t level) { return std::string(); }
  // The paint boxes' mouse events: ONTOUCH with kind 1, 2 or 3.
  void ONMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ONMOUSEMOVE(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void ONMOUSEUP(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);

  // ---- pages (filled by the page building)
  void LOADHV(const std::string& page);
  void LOADHV(THtmlViewer* view, const std::string& page);
  void RELOADHV();
  // Scrolls a shown view to the anchor (nothing for an empty one).
  void SCROLLPOS(const std::string& anchor);
  // The optional menu view's page.
  void LOADMENU();
  // The template directives of a page, resolved in place.
  void DORESOLVECALC(std::vector<std::string>& lines);
  // The course page of the local data file ("course_page").
  int32_t GETCOURSEPAGE();
  // Stored and saved at once.
  void SETCOURSEPAGE(int32_t page);
  // The page's option letters; "0" for no such page.
  std::string PAGEOPTIONS(int32_t page);
  // Whether the current page's options hold the letter.
  bool PAGEOPTION(const std::string& letter);
  // Counts the pages of the course and drops those marked "invalid".
  void FIXCOURSEPAGES();
  // "kxv_course" for TkxvAdmin: the class name without its "T", in lower
  // case, cut before "admin", with "_course".
  std::string COURSEID();
  // The course id in upper case up to its first "_".
  std::string COURSECODE();

  // The one repaint deadline of all administrators (tick; 0 = none).
  static uint64_t REPAINTDEADLINE();
  static void SETREPAINTDEADLINE(uint64_t tick);

protected:
  void CREATED();
  // The destruction steps, once.
  virtual void DESTROY();

private:
  // The owner's hooks set here, taken away again at destruction.
  bool resizeHooked_ = false;
  bool closeQueryHooked_ = false;
  bool destroyed_ = false;
};

// Which navigation line of a course page.
enum TPageTopBtm : int32_t { ptbTop = 0, ptbBottom = 1 };

// The product's module administrator: the data files in the user's
// "courses" folder, the course pages' head and foot navigation with the
// reader's page width, and the two link commands that go with them.
class TCvnAppAdmin : public TAppAdmin {
public:
  explicit TCvnAppAdmin(TComponent* owner) : TAppAdmin(owner) {}

  void COURSEPAGETOP(std::vector<std::string>& lines, int32_t page) override;
  void COURSEPAGEBTM(std::vector<std::string>& lines, int32_t page) override;
  void ONRESIZE(TObject* sender) override;
  void HVPOSITIONTO(const std::string& anchor) override;
  using TAppAdmin::ONCMD;
  bool ONCMD(const std::string& command) override;
  std::string DATAFILENAME(const std::string& kind) override;

  // The widest page in pixels; 0 for no limit ("page_fill").
  int32_t MAXPAGEW();
  // The nearest page before (top) or after (bottom) that is shown in the
  // navigation, as a link line; the foot adds the key help and the width.
  void COURSEPAGETOPBTM(std::vector<std::string>& lines, int32_t page, TPageTopBtm which);
  bool ISCHAPTERTITLE(int32_t page);
};

namespace appadmin {
// The administrator attached (Obj) to the node or, failing that, to its
// nearest ancestor; nullptr when none.
TAppAdmin* MYADMIN2(TXMLNode* node);
// Whether a command may use text as a node name: 1 to 64 ASCII letters,
// digits, "_" or "-".
bool VALIDNODENAME(const std::string& text);
}  // namespace appadmin

// A settings page: the selected choice with its captions, and a link for
// every other choice. Names and ids are written HTML-escaped.
void HTMLSETTINGSSELECT(std::vector<std::string>& lines, TSettingsCallbackProc callback,
                        TAppAdmin* admin);
// The interface languages.
std::string SELLANGUAGECALLBACK(TAppAdmin* admin, TSettingsCallbackItem item, int32_t index);
// The module's playable instruments.
std::string SELINSTRUMENTCALLBACK(TAppAdmin* admin, TSettingsCallbackItem item, int32_t index);
