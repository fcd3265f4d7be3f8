// CVN_CLASSES: the product's own controls.
//
// The master volume: the square loudspeaker button at the right end of the
// tab strip (TMasterVolume, held in MASTERVOLUME), whose glyph shows the
// volume in five steps, and its pop-up volume bar (TCvnVolumeBar) of 101
// positions on which the user clicks or drags the volume. The volume lives
// in the audio layer (IMasterVolumeAudio); the button stores it in the
// option "master_volume" of "config.xml" and tells its listeners by name.
//
// The list grid of the pages (TCvnDrawGrid).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_winctrls.h"
#include "ui/appbuttons.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_utils.h"

class TXmlDataFile;
class TMasterVolume;

// ------------------------------------------------------------ neighbours

// The master volume of the audio layer, on the scale 0 to 100. The audio
// layer installs its own at start-up; until then a stand-in keeps the last
// value set.
class IMasterVolumeAudio {
public:
  virtual ~IMasterVolumeAudio() = default;
  // The value last given to BASSSETMASTERVOL100.
  virtual int32_t BASSGETMASTERVOL100() = 0;
  // The caller clamps the volume to 0..100.
  virtual void BASSSETMASTERVOL100(int32_t volume) = 0;
};

// Installs the audio layer's master volume (not owned; nullptr: the
// stand-in again).
void SETMASTERVOLUMEAUDIO(IMasterVolumeAudio* audio);
IMasterVolumeAudio& MASTERVOLUMEAUDIO();

// The configuration file "config.xml", answered by the shell, which
// installs the hook at start-up. Without a hook, or when it answers none,
// the master volume starts at 65 and nothing is stored.
void SETCVNINITHOOK(std::function<TXmlDataFile*()> hook);

// ------------------------------------------------------------ the volume bar

// The pop-up bar: owned by the button, placed on the application's main
// form, its right edge on the button.
class TCvnVolumeBar : public TCustomControl {
public:
  explicit TCvnVolumeBar(TMasterVolume* owner);
  ~TCvnVolumeBar() override;

  uint64_t LastUse = 0;  // GETTICKCOUNT64 of the last show, press or move; 0 once idle
  TRect FullRect;        // (0, 0, width, height)
  TRect BarRect;         // the 200-pixel track
  bool Dragging = false;
  int32_t HoverX = -100;  // x of the pointer marker; -100: none
  int32_t BarHeight = 0;
  int32_t MarginX = 0, MarginY = 0;

  // Sizes the bar for a button of the height and shows it with its top
  // right corner at (At.X, At.Y) of the main form.
  void SHOWME(int32_t height, TPoint at);
  // The owner.
  TMasterVolume* MASTERVOLUME() const;
  // Sets the volume of the track's x (two pixels a step).
  void X2VOL(int32_t x);
  // Hides the bar ten seconds after its last use; true when it did.
  bool IDLEOFF();
  void MYPAINT(TObject* sender);
  void CMMOUSELEAVE();

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseLeave() override;

private:
  void setHover(int32_t x);
};

// ------------------------------------------------------------ the button

// A listener of the master volume; an empty name marks a free entry.
struct TNotifyRecord {
  std::string Name;
  TNotifyEvent Event;
};

class TMasterVolume : public TGraphicButton {
public:
  // Placed on owner (a control), aligned right and square; sets the audio's
  // volume from the option "master_volume" (65 when missing, clamped to
  // 0..100) and writes nothing.
  explicit TMasterVolume(TComponent* owner);
  // MASTERVOLUME no longer names the button.
  ~TMasterVolume() override;

  TCvnVolumeBar* VolumeBar = nullptr;  // made on first use, owned by the button
  std::vector<TNotifyRecord> Notifications;
  bool ReportCrash = true;  // the next failing listener is logged

  int32_t GETVOL100();
  // Clamps to 0..100; a new value goes to the audio, the option, the
  // caption and the listeners.
  void SETVOL100(int32_t vol);
  // Registers or replaces the name's listener; a null event removes it.
  void REGISTERNOTIFICATION(const std::string& name, TNotifyEvent event);
  void NOTIFYEVERYONE();
  void SHOWVOLUMEPANEL(bool show);
  // The tooltip in the interface language (at creation and after every
  // change of the language).
  void ONLANGUAGE();
  // The idle check of the main window's one-second tick.
  void TICK();
  TGraphicsColor VOLBARBG();
  TGraphicsColor MYBORDERCOLOR();
  TGraphicsColor MASTERVOLBGOVER();

  void MYPAINT(TObject* sender) override;
  void MYCLICK2(TObject* sender);
  void MYRESIZE(TObject* sender);

private:
  bool reportedNoList_ = false;
};

// The one master-volume button, from the main window's start-up to the end.
extern TMasterVolume* MASTERVOLUME;

// ------------------------------------------------------------ the list grid

// The list grid of the pages: static rows listed in a text, and sizing by
// the program's font size. A colour scheme gives it only its colour.
class TCvnDrawGrid : public TAppDrawGrid, public ISchemeColorOnly {
public:
  explicit TCvnDrawGrid(TComponent* owner = nullptr);
  ~TCvnDrawGrid() override;

  // How APPLYFONTSIZE sizes the grid: 0 not at all; 1 font, row height and
  // the control's height (the home menu); 2 font and row height (the course
  // list); 3 and 4 neither (a course's page list, the media list).
  int32_t SizeMode = 0;
  // The longest text that the grid must show in full; when set, it decides
  // the width.
  std::string WidestText;
  // The least width the owner gives the grid (or the edge-aligned parent
  // that takes its width): the width of WidestText never makes it narrower.
  int32_t LeastWidth = 0;
  // A comma, then each static row's decimal index followed by a comma
  // (",0,4,9,"); empty for none.
  std::string StaticRows;

  bool ISSTATIC(int32_t row) override;
  // Whether a row from first to last inclusive is static.
  bool HASSTATIC(int32_t first, int32_t last) override;
  // The selected row in white on blue and bold; the others bold off in the
  // scheme's colours, flag bit 0 a tinted background, bit 1 grey text.
  void SELECTCOLORS(TGraphicsColor& background, TGraphicsColor& foreground, int32_t flags,
                    TColorScheme scheme) override;
  virtual void APPLYFONTSIZE(int32_t size);
};
