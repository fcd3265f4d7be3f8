// CVN_INPUT: the note-input panel, through which a page receives notes from
// the user's instrument (pitch recognition of a recording device or a MIDI
// input port, see appbasspr.h), and the input set-up window.
//
// The panel chooses the device from the settings "options > note_input" of
// "config.xml", starts and stops the input, paints the state, the waveform
// and the recognised note, and hands every note event to its page on the
// main thread. Main thread, but for MYPR's event 10 (the MIDI thread), which
// only queues the text and posts messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "audio/appbasspr.h"
#include "foundation/apptypes.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"

class TXMLNode;

// The panel's state.
enum TPRStatus : int32_t { prsIdle = 0, prsRecognising = 2, prsMidi = 4 };
// Where the mouse is.
enum TPRMousePos : int32_t {
  prmInside = 1,
  prmOutside = 2,
  prmStart = 3,
  prmStop = 4,
  prmGear = 5,
  prmAuto = 6
};

// The input set-up's options: bits 1 the Ctrl key was held (no effect),
// 2 the Mic / Line tab, 4 the MIDI-IN tab, 8 the mouse-over tab.
using TInputSetupOptions = uint32_t;

using TOnSelDevice = std::function<void()>;

class TfrNoteInput : public TFrame {
public:
  TfrNoteInput(TComponent* owner, const std::string& moduleName);
  ~TfrNoteInput() override;

  // ---- devices and settings
  bool GETUSEPR() const { return FUsePR; }
  void SETUSEPR(bool on) { FUsePR = on; }
  std::string SELDEVICEPR();
  std::string SELDEVICEMIDI();
  std::string SELDEVICE();
  bool ISVALIDSELDEVICEPR() { return !SELDEVICEPR().empty(); }
  bool ISVALIDSELDEVICEMIDI() { return !SELDEVICEMIDI().empty(); }
  bool ISVALIDSELDEVICE() { return ISVALIDSELDEVICEPR() || ISVALIDSELDEVICEMIDI(); }
  std::string DEVICECRC();
  bool GETAUTO();
  void SETAUTO(bool on);
  void TOGGLE() { SETAUTO(!GETAUTO()); }

  // ---- running
  void START();
  void STOP();
  void AUTOSTART();
  void AUTOSTOP();
  bool RUNNING() const { return FRunCode > 0; }
  TPRStatus STATUS() const;

  // ---- set-up
  void OPENSETUP();
  void ONSELDEVICE();

  // The client of the note input engine (see the unit's notes).
  void MYPR(int32_t event, int32_t note, const std::string& text);
  // Panel messages 1, 3, 4, 6 and 10.
  void LMUSER(int64_t code, int64_t value) override;

  // ---- painting and the mouse
  void CALCMETRICS();
  TPRMousePos CALCMOUSEPOS(const TPoint& p);
  void PBPAINT(TObject* sender);
  void PBMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PBMOUSEMOVE(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void PBMOUSELEAVE(TObject* sender);

  TPaintBox* PB = nullptr;
  TTimer* Timer1 = nullptr;
  // The icons' SVG texts (the hidden text controls).
  std::string gear, mike, midi;

  bool FUsePR = true;
  bool FUseMidi = false;
  TPRMousePos FMousePos = prmOutside;
  int32_t FNoteFontSize = 0;
  TRect FRect{}, FGearBox{}, FGearIcon{}, FAutoBox{}, FAutoIcon{}, FStartArea{}, FStopArea{};
  int32_t FRunCode = 0;
  std::atomic<int32_t> FCurrentNote{0};  // also written by the MIDI thread
  std::string FModuleName;
  std::deque<std::string> FMidiQueue;  // under the unit's queue lock
  TXMLNode* FSettings = nullptr;
  bool FAutoStarted = false;
  std::vector<std::string> FMidiDevices;
  TColor FBorderRunning = 0x0000FF;
  TColor FBorderIdle = 0xC0C0C0;
  // The device that refused the last start; shown until the next start or
  // device change.
  std::string FErrorDevice;
  bool FError = false;
  TOnPitchRecognition ONPITCHREC;

protected:
  // The paint box fills the panel.
  void Resize() override;

private:
  void SAVESETTINGS();
  // A text of the panel at its place (above, below or in the middle): the
  // panel's own words are made to fit between the icons (smaller, then on
  // two lines); a device's name (name true) is cut with "..." instead.
  void TEXTAT(int32_t where, const std::string& text, TColor colour, bool bold, bool name = false);
  void HIGHLIGHT(const TRect& r);
};

// The input set-up window.
class TListBox;
class TButton;
class TTrackBar;
class TStaticText;
class TPageControl;
class TTabSheet;

// The mouse-over tab's keyboard is made by the stand-alone keyboard's own
// work; the tab holds the rest.
class TfmInputSetup : public TForm {
public:
  TfmInputSetup();
  ~TfmInputSetup() override;

  void FORMCREATE();
  void LOADALL();
  void LOADLINE();
  void LOADMIDI(bool refresh);
  void UPDATEPREFERRED();
  void BTNUSELINECLICK();
  void BTNUSEMIDICLICK();
  void LISTCLICK(TListBox* list);
  void TIMER1TIMER();
  void APPLYMOUSEOVER(TObject* sender);
  void TESTKEY(TObject* sender, int32_t button, int32_t key);
  void FORMCLOSEQUERY();

  TPageControl* PC = nullptr;
  TTabSheet *tsLine = nullptr, *tsMIDI = nullptr, *tsMouse = nullptr;
  TLabel *lbTitle = nullptr, *lbPreferredLine = nullptr, *lbTitleMidi = nullptr,
         *lbPreferredMidi = nullptr, *lbMouseOverPlay = nullptr, *lbKey = nullptr;
  TListBox *lbLine = nullptr, *lbMIDI = nullptr;
  TButton *btnUseLine = nullptr, *btnASIO1 = nullptr, *btnASIO = nullptr, *btnUseMIDI = nullptr,
          *Button1 = nullptr;
  TTrackBar* tbMouseOverPlay = nullptr;
  TVKeyboard2* Keyboard = nullptr;  // keys 48..71 to try the mouse-over play
  TStaticText* stMouseRest = nullptr;
  TPanel* pnBottom = nullptr;
  TTimer* Timer1 = nullptr;

  TInputSetupOptions Options = 0;
  TXMLNode* Settings = nullptr;
  TOnSelDevice OnSelDevice;
  int32_t Loading = 0;  // the form's tag
  bool LineMatched = false;
  bool MidiMatched = false;
  int32_t KeyTag = 0;  // lbKey's tag
};

// Shows the set-up modally, centred on the main window; rect (the panel on
// the screen) is not used.
void INPUTSETUP(TXMLNode* settings, TOnSelDevice onSelect, const TRect& rect,
                TInputSetupOptions options);
