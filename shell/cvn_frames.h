// The page base: every page of the program (the home page, the module pages,
// the empty course pages, the translation editor) is a TCvnFrame placed on
// the main window and listed in FRAMES while it lives. Hooks answer a
// Boolean meaning "handled".
//
// Pages are made through CREATE, which runs the creation hooks once the
// object is whole. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/appxml.h"
#include "platform/gui/gui_winctrls.h"

class TAppAdmin;
class TCvnFrame;

using TFrameList = std::vector<TCvnFrame*>;
// Every live page, in order of creation.
extern TFrameList FRAMES;
// The page at index; nullptr outside the list.
TCvnFrame* GETFRAMES(int32_t index);

class TCvnFrame : public TFrame {
public:
  // Makes a page of class T on owner and runs its creation hooks.
  template <class T, class... Args>
  static T* CREATE(TComponent* owner, Args&&... args) {
    T* page = new T(owner, std::forward<Args>(args)...);
    page->CREATED();
    return page;
  }

  explicit TCvnFrame(TComponent* owner);
  ~TCvnFrame() override;

  // ---- hooks
  virtual void ONLOADHV(std::vector<std::string>& lines);
  virtual void ONFORM(TXMLNode* form) {}
  virtual bool ISHOME() { return false; }
  virtual void ONCREATE();
  // RELOADHV(1).
  virtual void ONLANGUAGE();
  virtual void ONDESTROY() {}
  virtual void ONACTIVATE() {}
  // STOP.
  virtual void ONDEACTIVATE();
  virtual void ONAPPACTIVATE() {}
  virtual void ONAPPDEACTIVATE() {}
  // Sets playing; true when it was not playing.
  virtual bool START();
  // Clears playing; true when it was playing.
  virtual bool STOP();
  virtual bool PLAYING() { return FPlaying; }
  virtual void ONLOAD() {}
  virtual void ONTHEME() {}
  virtual int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) { return 0; }
  // 301 reloads the page's HTML (1: the scroll position kept); 0.
  virtual int64_t ONMESSAGE(int32_t code, int64_t value);
  virtual bool DOCMD(const std::string& command) { return false; }
  // Posts 301 with the value.
  virtual void RELOADHV(int64_t value);
  // When visible: ONDEACTIVATE, STOP, then hidden.
  virtual void HIDE();
  // When hidden: shown, then ONACTIVATE.
  virtual void SHOW();
  virtual void TICK() {}

  // ---- the rest
  // The page's HTML; the page view arrives with the page-base work, until
  // then there is no view and nothing is loaded.
  virtual void LOADHV(bool keepPosition);
  // The transient node "temp", made on first use.
  TXMLNode* TEMP();
  // The first owned component that is a module administrator, looked up
  // once.
  TAppAdmin* ADMIN();
  bool ISLOADING() const { return FLoading > 0; }
  // The page and every parent up to the main window are visible.
  bool ISSHOWING() const;
  // Posts LM_USER (code, value) to the page.
  void POSTMESSAGE(int32_t code, int64_t value = 0);
  // 302: the form in temp > "html_form" goes to ONFORM; other codes to
  // ONMESSAGE.
  void LMUSER(int64_t code, int64_t value) override;

  std::unique_ptr<TXMLNode> FTemp;
  std::string FShortcuts;
  std::string FLanguage = "eng";
  bool FPlaying = false;
  int32_t FLoading = 0;
  TControl* FHV = nullptr;  // the page's own view
  TColor FThemeColor = 0;

protected:
  // The creation steps that need the whole object.
  void CREATED();

private:
  TAppAdmin* admin_ = nullptr;
  bool adminLooked_ = false;
};

class TTabInfo;

// The live page of a tab record; nullptr when there is none or the record
// is gone.
TCvnFrame* FINDFRAME(TTabInfo* tabInfo);
// ONTHEME of every page, each in its own guarded block.
void APPLYFRAMETHEME();
