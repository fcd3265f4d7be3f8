// The program's one window, Tfm_cvn (FM_CVN): it opens "config.xml", shows
// the installation page when the program runs from outside an installation,
// and otherwise starts the system in two phases: ten start-up ticks of
// 100 ms, then INITCVN, which makes the central administrator, the tab strip
// and the master-volume button and logs the last user in. After start-up it
// receives the program's posted messages and the administrator's
// user-interface callback, shows the new-version bar and keeps the caption.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <string_view>

#include "foundation/appxmlfile.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_timer.h"

class TCvnHV;

class Tfm_cvn : public TForm {
public:
  // The design settings ("Corvalen 3", white, centred, maximised), the
  // timer, then FormCreate.
  explicit Tfm_cvn(TComponent* owner = nullptr);
  // The components go in the reverse order of their creation: the pages,
  // the tab strip, then the administrator.
  ~Tfm_cvn() override;

  TTimer* Timer1 = nullptr;  // owned
  TCvnHV* FHV = nullptr;     // the window's own view, owned
  TCvnHV* FBar = nullptr;    // the new-version bar, owned; nullptr while none

  void FormCreate(TObject* sender);
  // sender nullptr skips the installation check.
  void FormShow(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  bool INSTALLREQUIRED();
  void TIMERINITCVN(TObject* sender);
  void INITCVN();
  void CREATEMASTERVOLUME();
  void ONTIMER(TObject* sender);
  void LMUSER(int64_t code, int64_t value) override;
  int64_t UPDATEUI(int32_t code, int64_t value, TObject* object);
  void NOTIFYNEWVERSION();
  void UPDATECAPTION();
  int32_t LOGOHEIGHT() const { return 128; }
  void CREATEHV();
  void HOTSPOTCLICK(TObject* sender, const std::string& url, bool& handled);
  void HOTSPOTCOVERED(TObject* sender, const std::string& url);
  std::string_view HVIMAGEREQUEST(TObject* sender, const std::string& src);

  // How many times the caption was written (repeated UPDATECAPTION writes
  // once).
  int32_t CaptionWrites() const { return captionWrites_; }
  // Applies the font size to the window; how many times it did.
  void APPLYFONTSIZE();
  // The pages that show lay themselves out again (the home menu's column,
  // the lists they size by their texts), as when they show: after a change
  // of the text size or of the language.
  void RELAYOUTSHOWINGPAGES();
  int32_t FontApplies() const { return fontApplies_; }

  // A page's claim on the window's least size (see SETPAGEMINSIZE): the
  // window's size that leaves the page width × height; 0 × 0 withdraws it.
  void CLAIMMINSIZE(uint64_t page, int32_t width, int32_t height);

private:
  // From the window's creation to the end of INITCVN: the start writes
  // each file it changes once.
  std::unique_ptr<TSaveHold> startHold_;
  int32_t captionWrites_ = 0;
  int32_t fontApplies_ = 0;
  std::map<uint64_t, std::pair<int32_t, int32_t>> minClaims_;  // by page handle
};

extern Tfm_cvn* FM_CVN;

// The least size below which a page's layout cannot shrink (its controls
// would cover one another or leave the window): width × height of the page
// itself. The window's minimum size, which the window system is told, is
// the largest claim of the open pages plus the window's own parts around
// them (menu bar, tab strip), never more than the primary monitor's work
// area. A page gives 0 × 0 as it goes.
void SETPAGEMINSIZE(const TControl* page, int32_t width, int32_t height);
