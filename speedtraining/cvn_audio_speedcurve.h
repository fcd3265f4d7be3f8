// CVN_AUDIO_SPEEDCURVE: the media trainer, the speed-trainer view in which
// the user practises along with an audio or video file of their own, played
// at the tempi of a speed curve in percent of its recorded speed. The panel
// holds the list of the user's clips, the waveform clip editor that plays
// them, a video area, a help page, and drives the page's speed-curve editor
// in audio mode. It takes dropped files, supplies a demo clip, runs the
// "asc:" link commands and tells the page about playback with posted
// messages. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_winctrls.h"

class TAudioClip;
class TAxe;
class TBassClipEditor;
class TClipsFile;
class TCvnHV;
class TCvnModule;
class TForm;
class TfrSpeedCurve;
class TMacVideo;
class TMediaList;
class TSpeedCurveData;
class TTimer;
class TXMLNode;

// Whether a component is the page the media trainer belongs to: a module
// page.
bool ISMEDIATRAINERPAGE(const TComponent* component);
// The page that hosts a control: its nearest parent control for which
// ISMEDIATRAINERPAGE holds (nullptr for none). The panel's messages go to it.
TCvnModule* MEDIATRAINERPAGE(const TControl* control);

// The panel's messages to the page (posted with the code and 0).
enum TMediaTrainerMessage : int32_t { mtmRefreshButtons = 107, mtmStopped = 109 };

class TfrAudioSpeedCurve : public TPanel {
public:
  using TUpdateUIEvent = std::function<int64_t(TObject* sender, int32_t code, int64_t subCode)>;

  TfrAudioSpeedCurve(TComponent* owner, TControl* parent, TClipsFile* clips);
  ~TfrAudioSpeedCurve() override;

  // ---- parts, in their order
  TTimer* Timer = nullptr;  // 15 ms, the fingering marks while the editor plays
  TForm* DropArea = nullptr;
  TBassClipEditor* Editor = nullptr;
  TPanel* VideoArea = nullptr;  // made with the player
  TMacVideo* VideoPlayer = nullptr;
  TMediaList* MediaList = nullptr;
  TCvnHV* HV = nullptr;
  // The page's: notified with (sender, code, sub-code).
  TUpdateUIEvent OnHostUpdateUI;
  int32_t Loading = 0;  // >= 0
  bool HelpShown = false;
  int32_t Vol100 = 50;

  // ---- the page's objects, looked up at each use
  TClipsFile* CLIPS() const;
  TfrSpeedCurve* SPEEDCURVEFRAME() const;
  TSpeedCurveData* SPEEDCURVEDATA() const;
  TAxe* AXE() const;
  void SETAXE(TAxe* axe);

  void LOADSPEEDCURVE(TfrSpeedCurve* frame);
  void SETSPEEDCURVEDATA(TSpeedCurveData* data);
  bool ISCLIPOPEN(TAudioClip* clip);
  bool PLAYSPEEDCURVE();
  // Whether playback was running.
  bool STOP(bool notify);
  bool GETHOLDING();
  void SETHOLDING(bool on);
  void SETVOL100(int32_t v);
  void SetVisible(bool visible) override;

  // The notifications of the editor, the clips and the list.
  int64_t UPDATEUI(TObject* sender, int32_t code, int64_t subCode);
  void GENERALREFRESH();
  void POSTMSG(int32_t code);
  bool ONCMD(const std::string& command);
  void HVCLICK(TObject* sender, const std::string& href, bool& handled);
  void ONLISTCLICK(TObject* sender);
  void ONLOADCLIP(TObject* sender);
  void SPEEDCURVECALLBACK(TObject* clip, int32_t point, int32_t loop);
  void ONDROPFILES(TObject* sender, const std::vector<std::string>& names);
  void LMUSER(int64_t code, int64_t value) override;

  bool ENSUREAUDIOMEDIADEMO(bool force, bool reloadList);
  void ADDNEWFILE(const std::string& path);
  // True when the file must not be loaded: missing, or a large audio file
  // the user did not agree to.
  bool WARNTOOBIG(const std::string& path);
  void SHOWLIST(int32_t n);
  void SHOWHELPX(int32_t n);
  void LOADHELP();
  // The help page of the course's lines: the missing-help page for fewer
  // than two.
  static std::string HELPPAGE(const std::vector<std::string>& lines);
  void SHOWVIDEOPLAYER();
  void CREATEVIDEOPLAYER();
  void FIXAVPLAYERDISPLAY();
  void MYRESIZE(TObject* sender);
  int32_t ISLOADING(int32_t delta);
  void UPDATEESTTIME();
  void UPDATEAXEMARKS(TObject* sender);

  // The size from which audio files need the user's consent.
  static constexpr int64_t TooBigWeight = 125829120;
  // The help page when the course has none.
  static constexpr const char* HelpMissing =
      "<h2>Help N/A</h2><a href=\"asc:toggle_help\">Close</a>";

private:
  // A clip of the current clips file named by a reference text (at most 100
  // characters); none otherwise.
  TAudioClip* clipOfRef(const std::string& text);
  void openClip(TAudioClip* clip, bool force);
  void dropStep();
  uint64_t clipsHandle_ = 0;
  uint64_t frameHandle_ = 0;
  uint64_t dataHandle_ = 0;
  uint64_t axeHandle_ = 0;
  std::string volumeKey_;     // the video player's master-volume entry
  bool dropPending_ = false;  // the first half of a drop raised the brackets
};
