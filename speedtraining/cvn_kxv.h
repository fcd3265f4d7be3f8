// CVN_KXV: the page of the speed trainer, the module tab "KXV". It makes the
// speed-trainer administrator and lays out what the user works with: the
// button bar (views Course, Profile, Drills, Solo, Media and the playback
// buttons), the course list, the HTML score and course pages, the
// fretboard, the speed-curve editor, the media trainer, the progress
// screen, the settings panel and three volume knobs. The administrator
// reports to the page through UPDATEUI (code 1101 and a sub-code); the
// page follows the player's callbacks, keeps the playing bar of the score in
// view and switches the views. The page's Tag counts its own changes:
// while it is above 0 the knob and reload handlers do nothing.
//
// The page is CVNKXV (kxv_admin.h) while it lives. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_shape.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_modules.h"

class TAxe;
class TCvnHV;
class TfrAudioSpeedCurve;
class TfrKxvSettings;
class TfrSpeedCurve;
class THtmlPanel;
class TKxvProgress;
class TVolumeKnob;
class TXMLNode;

class TCvnKXV : public TCvnModule {
public:
  explicit TCvnKXV(TComponent* owner);
  ~TCvnKXV() override;

  // ---- the form's controls
  TPanel* pnlButtons = nullptr;
  TPaintBox* pbLogo = nullptr;  // its Tag keeps the title's font size once found
  TSpeedButton *btnCourse = nullptr, *btnProfile = nullptr, *btnDrills = nullptr,
               *btnSolo = nullptr, *btnASC = nullptr;
  TSpeedButton *btnPlay = nullptr, *btnStop = nullptr, *btnHold = nullptr, *btnNext = nullptr;
  TSpeedButton *btnBack = nullptr, *btnSetup = nullptr, *btnHelp = nullptr, *btnMixer = nullptr,
               *btnStats = nullptr;
  TPaintBox *Sep1 = nullptr, *Sep2 = nullptr;
  TShape* ActiveDot = nullptr;  // the view marker
  TSpeedButton* btnSettings = nullptr;
  TPanel* pnlSideBar = nullptr;
  TPanel* pnlClient = nullptr;
  TPanel* pnlCue = nullptr;    // the cue badge
  TPanel* pnlHiBar = nullptr;  // the bar highlight

  // ---- made at run time
  TAxe* Axe = nullptr;       // FAxe, typed
  TCvnHV* SoloHV = nullptr;  // the solo score's view
  TfrSpeedCurve* SpeedCurve = nullptr;
  TPanel* DemoPanel = nullptr;  // the speed-curve demo, made on first need
  TKxvProgress* Chart = nullptr;
  TfrAudioSpeedCurve* ASC = nullptr;  // the media trainer, shown in the media view
  TfrKxvSettings* Settings = nullptr;
  TPanel* MediaBar = nullptr;  // the thin bar in place of the fretboard
  TVolumeKnob *KnobLead = nullptr, *KnobMM = nullptr, *KnobMedia = nullptr;
  std::string HoverDrill;              // the drill whose link the mouse covers
  uint64_t MediaVolumeDue = 0;         // GETTICKCOUNT64 ms; 0 none
  std::vector<TControl*> BarControls;  // the button bar, left to right (at most 20)
  // The demo charts of the HTML panels, by panel.
  std::vector<std::pair<THtmlPanel*, TKxvProgress*>> DemoCharts;

  // ---- page-base slots, in slot order
  void HVOVER(TObject* sender, const std::string& url) override;
  void HVIMAGEDOWN(TObject* sender, const std::string& src, TMouseButton button, TShiftState shift,
                   int32_t x, int32_t y) override;
  using TCvnModule::LOADHV;
  void LOADHV(THtmlViewer* viewer, appxml::THvOptions options) override;
  bool ONDN() override;
  bool ONUP() override;
  bool ONPAGEDN() override;
  bool ONPAGEUP() override;
  bool ONKEY(uint16_t key, bool keyUp) override;
  bool ISCOURSEOPEN() override;
  // The course list's chapter headings: white on the red side bar.
  TColor THEMESTATICFONTCOLOR() override { return 0xFFFFFF; }
  void ONCREATE() override;
  void ONLANGUAGE() override;
  void ONDESTROY() override;
  void ONACTIVATE() override;
  void ONRESIZED() override;
  bool PROCESSSHORTCUT(uint16_t key, TShiftState shift) override;
  bool ONESCAPE() override;
  bool ONBACK() override { return ONESCAPE(); }
  bool ONENTER() override;
  bool ONSPACE() override;
  bool STOP() override;
  void ONLOAD() override;
  void ONTHEME() override;
  int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) override;
  int64_t ONMESSAGE(int32_t code, int64_t value) override;
  using TCvnModule::DOCMD;
  // "asc:" goes to the media trainer; the rest to the base.
  bool DOCMD(const std::string& name, const std::string& value) override;
  bool ISPLAYING() override;
  void TICK() override;

  // ---- own operations
  // Shows a view (a view button's click). force puts the active view up
  // again as it stands: an open drill, a profile's step and playback stay.
  void DOSHOW(int32_t view, bool force);
  void ENABLEBUTTONS();
  bool GETHOLDING();
  void SETHOLDING(bool on);
  void KEEPBARINVIEW(int32_t bar, int32_t cueSpan, bool highlight);
  void REMOVEHIGHLIGHTS();
  void LOADSPEEDCURVE();
  void RESIZESPEEDCURVE();
  void UPDATEFBSELBEATCOUNT();
  void SHOWSETTINGS();
  void HIDESETTINGS();
  void SHOWSPEEDCURVEDEMO();
  bool ISSPEEDCURVEDEMO() const;
  void SHOWMEDIAAXE();
  void APPLYMEDIAVOL();
  void ALIGNBUTTONS();
  // Tells the window the page's least size (SETPAGEMINSIZE): the bar with
  // its buttons at their least width, the board and the sidebar's editor
  // or the progress screen at its least.
  void CLAIMLEASTSIZE();
  // Every player callback string, after the administrator's own handling.
  bool CALLBACKS(const std::string& text);
  bool ISDRILLSPAGE();  // the drills view, no drill open
  bool ISDRILLPAGE();   // the drills view, a drill open
  bool ISSOLOPAGE();
  void BTNCLICK(TObject* sender);
  // Makes the media trainer, hidden, on the editor's curve and the fretboard.
  void CREATEASC();

  // The sidebar's width for the primary monitor: max(200, width / 5).
  static int32_t SIDEBARWIDTH();
  // The editor's cell size for a sidebar width.
  static int32_t SPEEDCURVECELL(int32_t sidebarWidth);
  // The picture of the profile view's key release written under the
  // screenshots folder; the file's name, empty when none was written.
  std::string SAVEPROFILEPICTURE(uint16_t key);

private:
  void INITBUTTONSSTUFF();
  void CREATEKNOBS();
  void CREATESPEEDCURVE();
  void CREATESETTINGS();
  void CREATEGP();
  void FIXGLYPHS();
  void fullUpdate(int32_t subCode);
  void placeKnobs();
  // The bar's controls that keep their width and the buttons that narrow.
  void barParts(int32_t& fixed, int32_t& buttons) const;
  void paintLogo(TObject* sender);
  void paintSep(TObject* sender);
  void knobChanged(TObject* sender);
  void panelCreate(TObject* sender, const std::string& name, const std::string& type,
                   const std::string& src, THtmlPanel* panel);
  void panelDestroy(TObject* sender, THtmlPanel* panel);
  void speedCurveChanged(TObject* sender);
  bool clickIfLive(TSpeedButton* button);
  TSpeedButton* newButton(const char* name, int32_t tag);
  TPaintBox* newSeparator(const char* name, int32_t width);
  THtmlViewer* scoreView();
};

// The factory's class for "KXV" (at start-up).
void REGISTERCVNKXV();
