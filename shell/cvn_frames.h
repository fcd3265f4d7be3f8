// The page base: every page of the program (the home page, the module pages,
// the empty course pages, the translation editor) is a TCvnFrame placed on
// the main window and listed in FRAMES while it lives. It may own one HTML
// view, a course list, a fretboard, a keyboard and a note-input panel, and
// it is the object through which the central administrator reaches the
// visible page. Hooks answer a Boolean meaning "handled".
//
// Pages are made through CREATE, which runs the creation hooks once the
// object is whole, and freed through RELEASEFRAME: a page's handlers let
// waiting messages run, so a page may be closed inside one of its own calls;
// it is then hidden and leaves FRAMES at once, and is deleted when that call
// returns. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/apptypes.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_mouse.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/html/htmlview.h"
#include "ui/appbmp.h"
#include "ui/appxml_hv.h"
#include "ui/cvn_utils.h"

class TAppAdmin;
class TCvnDrawGrid;
class TCvnFrame;
class TCvnHV;
struct TAxeNoteInfoRec;

using TFrameList = std::vector<TCvnFrame*>;
// Every live page, in order of creation.
extern TFrameList FRAMES;
// The page at index; nullptr outside the list.
TCvnFrame* GETFRAMES(int32_t index);

class TCvnFrame : public TFrame, public ISchemePage {
public:
  // Makes a page of class T on owner and runs its creation hooks; a hook
  // that fails frees the page again before the failure goes on.
  template <class T, class... Args>
  static T* CREATE(TComponent* owner, Args&&... args) {
    T* page = new T(owner, std::forward<Args>(args)...);
    try {
      page->CREATED();
    } catch (...) {
      delete page;
      throw;
    }
    return page;
  }

  explicit TCvnFrame(TComponent* owner);
  ~TCvnFrame() override;

  // ---- fields, in order
  std::unique_ptr<TXMLNode> FTemp;        // "temp", made by TEMP
  TAppAdmin* FAdmin = nullptr;            // ADMIN's answer, once looked up
  bool FAdminLooked = false;              // ... including "none"
  std::string FShortcuts;                 // "[key=target]" entries
  std::string FLanguage = "eng";
  bool FPlaying = false;
  int32_t FLoading = 0;                   // above 0 while building or resizing
  std::unique_ptr<TXMLNode> FInstrument;  // "instrument", made by CREATEMYINSTRUMENT
  TCvnHV* FHV = nullptr;                  // the page's own view
  TCvnDrawGrid* FCourseList = nullptr;    // the course list
  TControl* FAxe = nullptr;               // the fretboard
  TControl* FKeyboard = nullptr;          // the stand-alone keyboard
  TControl* FNoteInput = nullptr;         // the note-input panel
  std::unique_ptr<TObject> FStaffData;
  TColor FThemeColor = 0;                 // the page's accent colour

  // ---- virtual operations, in slot order
  // 1. DOCMD(url), else the central administrator's DOCMD.
  virtual void HVCLICK(TObject* sender, const std::string& url, bool& handled);
  virtual void HVOVER(TObject* sender, const std::string& url) {}
  // A push button of the page with an onclick text (the field as the
  // object): DOCMD(the on-click text).
  virtual void HVOBJECTCLICK(TObject* sender, const THtmlFormControl& object,
                             const std::string& onClick);
  // The image events of a view made by CREATEHV name the image by its
  // source and give the point inside it: a click (press and release over
  // it), a move over it, a press.
  virtual void HVIMAGECLICK(TObject* sender, const std::string& src, TMouseButton button,
                            TShiftState shift, int32_t x, int32_t y) {}
  virtual void HVIMAGEOVER(TObject* sender, const std::string& src, TShiftState shift, int32_t x,
                           int32_t y) {}
  virtual void HVIMAGEDOWN(TObject* sender, const std::string& src, TMouseButton button,
                           TShiftState shift, int32_t x, int32_t y) {}
  // A press anywhere on the view, at a point of its page area.
  virtual void HVMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x,
                           int32_t y) {}
  // 8 - 12. The own view or the given one, with options or the keep-
  // position option; the last one is the page loader.
  virtual void LOADHV();
  virtual void LOADHV(THtmlViewer* viewer);
  virtual void LOADHV(appxml::THvOptions options);
  virtual void LOADHV(bool keepPosition);
  virtual void LOADHV(THtmlViewer* viewer, appxml::THvOptions options);
  // 13. The module administrator's page body, when there is one.
  virtual void ONLOADHV(std::vector<std::string>& lines);
  // 14. Stores the submission in temp > "html_form" and posts 302.
  virtual void HVFORM(TObject* sender, const std::string& action, const std::string& target,
                      const std::string& enctype, const std::string& method,
                      const THtmlFormResults& results);
  virtual void ONFORM(TXMLNode* form) {}
  // 16. Keeps the fretboard between an eighth and a sixth of its width
  // tall, at most a third of the page but at least a seventh of it and 80;
  // nothing while loading.
  virtual void AXERESIZE(TObject* sender);
  // 17. The course list: one row per page of the administrator's course,
  // the chapter titles static, the current course page selected.
  virtual void DG_LOAD();
  // 18. Unless loading: OPENCOURSEPAGE of the picked row, then UPDATEUI
  // (2130, row).
  virtual void DG_CLICK(TObject* grid);
  // 19. A row: the page's title at 5 px, chapter titles bold, indented and
  // in the static colours.
  virtual void DG_DRAW(TObject* grid);
  // 20 - 27.
  virtual bool ONDN() { return false; }
  virtual bool ONUP() { return false; }
  virtual bool ONPAGEDN() { return DG_PAGEDN(); }
  virtual bool ONPAGEUP() { return DG_PAGEUP(); }
  // 24 - 25. The view a page further (its height less 50), else the
  // course list a row; false at the end, without a list or view, or while
  // no course is open.
  virtual bool DG_PAGEDN();
  virtual bool DG_PAGEUP();
  virtual bool ONKEY(uint16_t key, bool keyUp) { return false; }
  virtual bool ISCOURSEOPEN() { return false; }
  // 28 - 32.
  virtual bool ISHOME() { return false; }
  virtual void UPDATEAXE(const std::string& text) {}
  // The theme colour's blue below 224 and its green below 208.
  virtual bool ISTHEMECOLORDARK();
  // White on a dark theme colour, else black.
  virtual TColor THEMEFONTCOLOR();
  virtual TColor THEMESTATICFONTCOLOR();
  // 33. Double buffering and the user's colour scheme.
  virtual void ONCREATE();
  // 34. RELOADHV(1); while showing, every control but the HTML views is
  // repainted.
  virtual void ONLANGUAGE();
  // 35. Sets a control's hint.
  virtual void ONLANGUAGEHINT(TObject* object, const std::string& hint);
  // 36. RELOADHV(1).
  void ONCOLOR(TColorScheme scheme) override;
  virtual void ONDESTROY() {}
  // 38. The page laid out again.
  virtual void ONACTIVATE();
  // 39. STOP.
  virtual void ONDEACTIVATE();
  virtual void ONAPPACTIVATE() {}
  virtual void ONAPPDEACTIVATE() {}
  // 42. Unless loading, the fretboard's resize handler.
  virtual void ONRESIZED();
  // 43. A stand-alone keyboard from lowKey to highKey filling parent,
  // visible, kept in FKeyboard and answered; nullptr (FKeyboard unchanged)
  // without the service.
  virtual TControl* CREATEVK(TControl* parent, int32_t lowKey, int32_t highKey);
  // 44 - 48. The hosted views' events.
  virtual void ONVKEY(TObject* sender, TMouseButton button, int32_t key) {}
  virtual void ONVKEYOVER(TObject* sender, TMouseButton button, int32_t key) {}
  virtual void ONAXECLICK(TObject* fretboard, const TAxeNoteInfoRec& noteInfo) {}
  virtual void ONAXEHOVER(TObject* fretboard, const TAxeNoteInfoRec& noteInfo) {}
  virtual void ONPITCHREC(int32_t event, int32_t note, const std::string& text) {}
  // 49 - 55. Keys. A page's own "back", "enter", "esc" and "space"
  // shortcuts; Escape without one stops the page, Space without one goes
  // to ONHVSPACE when the page has a view.
  virtual bool PROCESSSHORTCUT(uint16_t key, TShiftState shift) { return false; }
  virtual bool ONESCAPE();
  virtual bool ONBACK();
  virtual bool ONENTER();
  virtual bool ONSPACE();
  virtual bool ONHVSPACE();
  virtual bool ONSPACEUP(int64_t heldMs) { return false; }
  // 56. Sets playing; true when it was not playing.
  virtual bool START();
  // 57. Clears playing; true when it was playing.
  virtual bool STOP();
  virtual bool CANPLAY() { return true; }
  virtual bool PLAYING() { return FPlaying; }
  virtual bool NEEDSPACE() { return false; }
  virtual void ENABLECONTROLS() {}
  virtual void ONLOAD() {}
  virtual void ONSAVE() {}
  virtual void SAVE() { ONSAVE(); }
  virtual void LOAD() { ONLOAD(); }
  // The theme changed: the page's HTML is made again, as it is made when
  // the page is created in that theme (a page's text may hold colours of
  // the theme it was made in). At the page's creation the first load
  // follows anyway.
  virtual void ONTHEME();
  virtual int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) { return 0; }
  // 68. 301 reloads the page's HTML (1: the scroll position kept); 0.
  virtual int64_t ONMESSAGE(int32_t code, int64_t value);
  // 69 - 71. Commands: the module administrator's ONCMD first, then
  // DOCMD(name, value) split at the first ":". The base knows only
  // "cmd:LoadHV", which reloads the page.
  virtual bool DOCMD(const std::string& command);
  virtual bool DOCMD(const std::string& name, const std::string& value);
  // 71. Opens a course page: stored, selected in the course list and
  // loaded. False, changing nothing, without an administrator, for the page
  // the list shows already or for a chapter title.
  virtual bool OPENCOURSEPAGE(int32_t page);
  // 72. Posts 301 with the value.
  virtual void RELOADHV(int64_t value);
  // 73. When visible: ONDEACTIVATE, STOP, then hidden.
  virtual void HIDE();
  // 74. When hidden: shown, then ONACTIVATE.
  virtual void SHOW();
  virtual bool ISPLAYING() { return false; }
  virtual void TICK() {}
  virtual bool RELOADSYNC() { return false; }

  // ---- the rest
  // The first owned component that is a module administrator, looked up
  // once ("none" included).
  TAppAdmin* ADMIN();
  // The transient node "temp", made on first use.
  TXMLNode* TEMP();
  // A new view on the page with the page's handlers, margins 25 and 20 and
  // the user's font size.
  TCvnHV* CREATEHV();
  // CREATEHV into the page's own view unless it has one.
  void CREATEMYHV();
  // The node "instrument" unless the page has it.
  void CREATEMYINSTRUMENT();
  // The page's resize event: ONRESIZED.
  void FRAMERESIZE(TObject* sender);
  TColor32 THEMECOLOR32() const;
  bool ISLOADING() const { return FLoading > 0; }
  // The page and every parent up to the main window are visible.
  bool ISSHOWING() const;
  // Posts LM_USER (code, value) to the page.
  void POSTMESSAGE(int32_t code, int64_t value = 0);
  void FREESTAFFDATA();
  // The course list on parent, filling it, in the page's colours and the
  // user's font size, loaded (DG_LOAD); kept in FCourseList.
  TCvnDrawGrid* DG_CREATECOURSE(TControl* parent, bool visible);
  // The view 45 px on, else the course list a row; false as DG_PAGEDN.
  bool ONCOURSEDN();
  bool ONCOURSEUP();
  // As DG_PAGEDN.
  bool ONCOURSESPACE();
  // A fretboard on parent (the page when nullptr): at the top of the page,
  // else filling parent; a module's instrument loaded; its height ruled by
  // AXERESIZE when withResize. Kept in FAxe and answered; nullptr without
  // the service.
  TControl* CREATEAXE(TControl* parent, bool withResize);
  // The note-input panel on parent (the page when nullptr) with the
  // alignment and 8 px around it; its settings under the page's class name.
  // Kept in FNoteInput and answered; nullptr without the service.
  TControl* CREATENI(TControl* parent, TAlign alignment);
  // Reads the page's "<shortcut key=... href=...>" tags into FShortcuts.
  void LOADSHORTCUTS(const std::vector<std::string>& lines);
  // While the page is showing: DOCMD of the first shortcut of that key name
  // (any case); false when there is none.
  bool HTMLSHORTCUT(const std::string& name);
  // 302: the form in temp > "html_form" goes to ONFORM; other codes to
  // ONMESSAGE.
  void LMUSER(int64_t code, int64_t value) override;
  // A sent message: ONMESSAGE's answer.
  int64_t LMUSERSENT(int64_t code, int64_t value) override;

  // Whether the page was released while one of its calls ran (it is then
  // hidden, out of FRAMES, and deleted when the call returns).
  bool RELEASED() const { return released_; }

protected:
  // The creation steps that need the whole object.
  void CREATED();

  // Held by each of the page's own calls that may let messages run: a page
  // released meanwhile is deleted when the outermost one ends.
  class TOwnCall {
  public:
    explicit TOwnCall(TCvnFrame* page) : page_(page) { ++page_->calls_; }
    ~TOwnCall();
    TOwnCall(const TOwnCall&) = delete;
    TOwnCall& operator=(const TOwnCall&) = delete;

  private:
    TCvnFrame* page_;
  };

private:
  friend void RELEASEFRAME(TCvnFrame* frame);
  // Out of FRAMES, then ONDESTROY while the whole object still exists,
  // then the administrators it owns are freed (TAppAdmin::FREE);
  // once.
  void BEFOREDESTRUCTION();
  int32_t calls_ = 0;
  bool released_ = false;
  bool destroying_ = false;
  bool created_ = false;  // CREATED has run
};

class TTabInfo;

// Frees a page: at once, or, while one of its own calls runs, hidden and
// out of FRAMES and its record at once and deleted when that call returns.
void RELEASEFRAME(TCvnFrame* frame);
// The live page of the tab record of a handle; nullptr when there is none or
// the record is gone.
TCvnFrame* FINDFRAME(uint64_t tabHandle);
// The same for a record in hand (nullptr: none). A remembered record is
// asked for by its handle: a pointer to a freed one cannot be checked.
TCvnFrame* FINDFRAME(TTabInfo* tabInfo);
// ONTHEME of every page, each in its own guarded block.
void APPLYFRAMETHEME();
