/*
 * Runs a panel that plays clips along a speed curve: a clip editor on top and, below it, a clip
 * list, a video area or a help page. List clicks, commands and new files hand a clip to the
 * editor, whose load event reaches ONLOADCLIP; that selects the clip, hooks its callbacks and
 * refreshes the views and the curve frame. While it plays, SPEEDCURVECALLBACK moves the frame and
 * UPDATEAXEMARKS sets the fingering marks. The clips file, frame, curve data and axe are kept as
 * handles and looked up at each use. A dropped file is taken in by posted steps.
 */
#include "speedtraining/cvn_audio_speedcurve.h"

#include <algorithm>
#include <utility>

#include "audio/appbassaudioclip.h"
#include "audio/appbassclipeditor.h"
#include "audio/appmacvideo.h"
#include "audio/appspeedcurve.h"
#include "data/apppages.h"
#include "data/appresources.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "instruments/cvn_axe.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_dialogs.h"
#include "platform/gui/gui_menus.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_timer.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "speedtraining/cvn_media_list.h"
#include "speedtraining/cvn_speedcurve.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

constexpr int32_t kTimerMs = 15;
// Height of the help view while it is only a strip below a video.
constexpr int32_t kHelpStrip = 30;
// A clip reference taken from a command is cut to this many characters before it is resolved.
constexpr size_t kRefLength = 100;
constexpr const char* kDemoFolder = "KXV Audio Media";
constexpr const char* kDemoFile = "speed_curve_demo.mp3";
constexpr const char* kDemoResource = "kxv/clips/speed_curve_demo.mp3";
constexpr const char* kDemoTitle = "Audio speed curve demo";
constexpr int64_t kDemoT1 = 583884;
constexpr int64_t kDemoT2 = 1049580;

// Runs its action when the scope ends, on every path.
class TAtExit {
public:
  explicit TAtExit(std::function<void()> f) : f_(std::move(f)) {}
  ~TAtExit() {
    if (f_) f_();
  }
  // A copy would run the action a second time.
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

private:
  std::function<void()> f_;
};

// The application's busy bracket for a scope.
class TBusyScope {
public:
  // Keeps the pointer, not the text, so reason must outlive the scope; the callers here pass
  // literals.
  explicit TBusyScope(const char* reason) : reason_(reason) { BUSY(1, reason_); }
  ~TBusyScope() { BUSY(-1, reason_); }
  // A copy would send a second BUSY(-1) for a single BUSY(1).
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  const char* reason_;
};

// The panel behind a handle, or nullptr when the lookup gives no panel. Callbacks stored in other
// objects capture the handle instead of "this", since they can be called after the panel is gone.
TfrAudioSpeedCurve* livePanel(uint64_t handle) {
  return dynamic_cast<TfrAudioSpeedCurve*>(TObject::FromHandle(handle));
}

}  // namespace

bool ISMEDIATRAINERPAGE(const TComponent* component) {
  return dynamic_cast<const TCvnModule*>(component) != nullptr;
}

// Climbs from the parent upwards, so the control itself is not tested; nullptr for a null control
// or when no ancestor is a trainer page.
TCvnModule* MEDIATRAINERPAGE(const TControl* control) {
  for (TControl* c = control ? control->Parent() : nullptr; c; c = c->Parent())
    if (ISMEDIATRAINERPAGE(c)) return dynamic_cast<TCvnModule*>(c);
  return nullptr;
}

// The order matters: the clips handle comes before the demo clip, the drop area before the
// controls placed in it, and the editor before the video player, which is handed to it. HV comes
// last, and SHOWVIDEOPLAYER does nothing until it exists.
TfrAudioSpeedCurve::TfrAudioSpeedCurve(TComponent* owner, TControl* parent, TClipsFile* clips)
    : TPanel(owner) {
  const uint64_t self = Handle();
  SetBevelOuter(TPanelBevel::bvNone);
  SetBevelInner(TPanelBevel::bvNone);
  Timer = new TTimer(this);
  Timer->SetEnabled(false);
  Timer->SetInterval(kTimerMs);
  Timer->OnTimer = [this](TObject* sender) { UPDATEAXEMARKS(sender); };
  SetParent(parent);

  // Must be stored first, because ENSUREAUDIOMEDIADEMO finds the file through CLIPS().
  if (clips) clipsHandle_ = clips->Handle();
  // Adds the demo only to an empty list. No reload is asked for, as the media list is made and
  // loaded further down.
  ENSUREAUDIOMEDIADEMO(false, false);
  if (clips) {
    clips->VALIDATE();
    // ONLOADCLIP hooks each clip the editor loads; this covers the clip that is already selected
    // before any load.
    if (TAudioClip* selected = clips->GETSELECTEDCLIP())
      selected->OnSpeedCurve = [self](TObject* clip, int32_t point, int32_t loop) {
        if (TfrAudioSpeedCurve* panel = livePanel(self))
          panel->SPEEDCURVECALLBACK(clip, point, loop);
      };
  }

  DropArea = new TForm(this);
  DropArea->SetColor(TColor(0xFFFFFF));
  DropArea->SetParent(this);
  DropArea->SetAlign(alClient);
  DropArea->Show();
  DropArea->SetFontSize(TBassClipEditor::FONTSIZE() + 4);
  DropArea->OnDropFiles = [this](TObject* sender, const std::vector<std::string>& names) {
    ONDROPFILES(sender, names);
  };

  Editor = new TBassClipEditor(this);
  Editor->SetParent(DropArea);
  Editor->SetAlign(alTop);
  Editor->SETCLIPONLY(true);
  Editor->SETTWINCLIP(true);
  Editor->AutoHeight = true;
  Editor->SETVOL100(Vol100);
  Editor->OnUpdateUI = [self](TObject* sender, int64_t code, int64_t value) -> int64_t {
    if (TfrAudioSpeedCurve* panel = livePanel(self))
      return panel->UPDATEUI(sender, int32_t(code), value);
    return 0;
  };
  Editor->OnTick = [self](TObject* sender) {
    if (TfrAudioSpeedCurve* panel = livePanel(self)) panel->UPDATEAXEMARKS(sender);
  };
  Editor->OnLoadClip = [self](TObject* sender) {
    if (TfrAudioSpeedCurve* panel = livePanel(self)) panel->ONLOADCLIP(sender);
  };
  Editor->ADJUSTHEIGHT();

  CREATEVIDEOPLAYER();

  MediaList = new TMediaList(this);
  MediaList->SetParent(DropArea);
  MediaList->SetAlign(alClient);
  MediaList->OnOpenClip = [this](TObject* sender) { ONLISTCLICK(sender); };
  MediaList->OnIsOpen = [this](TAudioClip* clip) { return ISCLIPOPEN(clip); };
  MediaList->OnUpdateUI = [this](TObject* sender, int32_t code, int64_t subCode) {
    return UPDATEUI(sender, code, subCode);
  };
  MediaList->LOAD(clips, -1);

  OnResize = [this](TObject* sender) { MYRESIZE(sender); };

  HV = CREATEHV(
      this, DropArea,
      [this](TObject* sender, const std::string& href, bool& handled) {
        HVCLICK(sender, href, handled);
      },
      nullptr);
  HV->SetAlign(alClient);
  HV->SetVisible(false);
}

TfrAudioSpeedCurve::~TfrAudioSpeedCurve() {
  // A drop whose second half never came: its busy bracket ends here.
  if (dropPending_) BUSY(-1, "media drop");
  // Puts an empty callback in place of the player's one. The key stays empty until
  // CREATEVIDEOPLAYER has run.
  if (MASTERVOLUME && !volumeKey_.empty()) MASTERVOLUME->REGISTERNOTIFICATION(volumeKey_, nullptr);
}

// ------------------------------------------------------------ the page's objects

TClipsFile* TfrAudioSpeedCurve::CLIPS() const {
  // Looked up anew at each call and possibly nullptr, so callers test the result before using it.
  return dynamic_cast<TClipsFile*>(TObject::FromHandle(clipsHandle_));
}
TfrSpeedCurve* TfrAudioSpeedCurve::SPEEDCURVEFRAME() const {
  return dynamic_cast<TfrSpeedCurve*>(TObject::FromHandle(frameHandle_));
}
TSpeedCurveData* TfrAudioSpeedCurve::SPEEDCURVEDATA() const {
  return dynamic_cast<TSpeedCurveData*>(TObject::FromHandle(dataHandle_));
}
TAxe* TfrAudioSpeedCurve::AXE() const {
  return dynamic_cast<TAxe*>(TObject::FromHandle(axeHandle_));
}
void TfrAudioSpeedCurve::SETAXE(TAxe* axe) { axeHandle_ = axe ? axe->Handle() : 0; }

// Remembers a given frame even while the panel is hidden, but fills it only when visible. With
// nullptr the frame already known is filled again, which is how ONLOADCLIP brings in the curve of
// a new clip.
void TfrAudioSpeedCurve::LOADSPEEDCURVE(TfrSpeedCurve* frame) {
  if (frame) frameHandle_ = frame->Handle();
  TfrSpeedCurve* known = SPEEDCURVEFRAME();
  if (!Visible() || !known) return;
  known->SETAUDIOMODE(true);
  SETSPEEDCURVEDATA(known->IMAGE());
  if (TAudioClip* clip = Editor->CLIP())
    known->LOAD(clip->SPEEDCURVENODE(), 0);
  else
    known->LOAD(nullptr, 1);
}

void TfrAudioSpeedCurve::SETSPEEDCURVEDATA(TSpeedCurveData* data) {
  // Nothing to do for the same data, with one exception: when the data object is gone, both sides
  // compare as nullptr while the handle is still set. The call then goes on, so that the handle
  // becomes 0 and the editor drops its pointer too.
  if (data == SPEEDCURVEDATA() && (data || dataHandle_ == 0)) return;
  dataHandle_ = data ? data->Handle() : 0;
  Editor->SETSPEEDCURVEDATA(data);
}

bool TfrAudioSpeedCurve::ISCLIPOPEN(TAudioClip* clip) { return clip && Editor->CLIP() == clip; }

bool TfrAudioSpeedCurve::PLAYSPEEDCURVE() { return Editor->PLAYSPEEDCURVE(SPEEDCURVEDATA()); }

// Returns the editor's own answer. With notify the page is told even when that answer is false, so
// its buttons can follow in any case.
bool TfrAudioSpeedCurve::STOP(bool notify) {
  const bool was = Editor->STOP();
  if (notify || was) POSTMSG(mtmStopped);
  return was;
}

bool TfrAudioSpeedCurve::GETHOLDING() {
  TAudioClip* clip = Editor->CLIP();
  TSpeedCurveData* data = SPEEDCURVEDATA();
  return data && clip && Editor->ISPLAYING() && clip->ISSPEEDCURVEPLAYING() && data->Hold;
}

// Ignored unless the open clip is playing along its curve, the same condition under which
// GETHOLDING can answer true.
void TfrAudioSpeedCurve::SETHOLDING(bool on) {
  TAudioClip* clip = Editor->CLIP();
  TSpeedCurveData* data = SPEEDCURVEDATA();
  if (data && clip && Editor->ISPLAYING() && clip->ISSPEEDCURVEPLAYING()) data->Hold = on;
}

void TfrAudioSpeedCurve::SETVOL100(int32_t v) {
  // Clamped, so 150 becomes 100 and -5 becomes 0. The value is kept because a video player made
  // later starts from it.
  Vol100 = std::clamp(v, 0, 100);
  if (VideoPlayer) VideoPlayer->SETVOL100(Vol100);
  Editor->SETVOL100(Vol100);
}

void TfrAudioSpeedCurve::SetVisible(bool visible) {
  // The visibility must change first, since GENERALREFRESH reads it to decide on the layout, the
  // messages and whether drops are accepted.
  TPanel::SetVisible(visible);
  GENERALREFRESH();
}

// ------------------------------------------------------------ notifications

int64_t TfrAudioSpeedCurve::UPDATEUI(TObject*, int32_t code, int64_t subCode) {
  // The answer is 0 except for the axe question below; a code without a case of its own causes a
  // full refresh.
  switch (code) {
    case 1010:
      Editor->SETMODALMESSAGE(subCode == 1 ? _S("LOADING...") : std::string());
      break;
    case 1013:
      // subCode is a bit mask in which 0 means both: 1 repaints the editor, 2 the list, 3 both.
      if (subCode == 0 || (subCode & 1)) Editor->Invalidate();
      if (subCode == 0 || (subCode & 2)) MediaList->DG_MediaList->Invalidate();
      break;
    case 1100:
      // A question, not a change: it answers 1 when the axe is visible and leaves before the
      // refresh.
      if (subCode == 1570) {
        TAxe* axe = AXE();
        return axe && axe->Visible() ? 1 : 0;
      }
      GENERALREFRESH();
      break;
    case 1121:
      ENSUREAUDIOMEDIADEMO(subCode > 0, true);
      break;
    case 1585:
      if (subCode == 1117)
        FIXAVPLAYERDISPLAY();
      else
        GENERALREFRESH();
      break;
    case 2005:
      SHOWLIST(0);
      break;
    case 2009:
      // Hides the video and clears the selection before the editor lets go of the clip.
      if (VideoArea) VideoArea->Hide();
      if (TClipsFile* clips = CLIPS()) clips->SETSELECTEDCLIP(nullptr);
      Editor->CLOSE();
      break;
    case 2125:
      Editor->Invalidate();
      break;
    default:
      GENERALREFRESH();
      break;
  }
  return 0;
}

void TfrAudioSpeedCurve::GENERALREFRESH() {
  if (!Editor) return;  // still being made
  SHOWVIDEOPLAYER();
  // The timer runs only while something plays, so each start or stop has to pass through here.
  Timer->SetEnabled(Editor->ISPLAYING());
  if (Visible()) {
    Editor->ADJUSTHEIGHT();
    POSTMSG(mtmRefreshButtons);
    UPDATEESTTIME();
  }
  DropArea->SetAllowDropFiles(Visible());
}

// Posted, not sent, so the page handles it after the current call has returned. Without a trainer
// page above the panel it is dropped.
void TfrAudioSpeedCurve::POSTMSG(int32_t code) {
  if (TCvnModule* page = MEDIATRAINERPAGE(this)) platform::PostUserMessage(page, code, 0);
}

void TfrAudioSpeedCurve::UPDATEESTTIME() {
  TfrSpeedCurve* frame = SPEEDCURVEFRAME();
  if (!frame) return;
  TAudioClip* clip = Editor->CLIP();
  // No open clip counts as a length of 0.
  frame->SETSELAUDIOMSEC(clip ? clip->MSECCLIPLEN() : 0);
}

// ------------------------------------------------------------ commands

TAudioClip* TfrAudioSpeedCurve::clipOfRef(const std::string& text) {
  TClipsFile* clips = CLIPS();
  if (!clips) return nullptr;
  auto* clip = dynamic_cast<TAudioClip*>(STR2XMLNODE(text.substr(0, kRefLength)));
  // The text comes from a link, so it may name any node. Only a clip directly under this file's
  // own clip list is accepted.
  return clip && clip->Parent == clips->CLIPS() ? clip : nullptr;
}

// Commands without the "asc:" prefix go to CVNADMIN. With it the answer is true even for an
// unknown command or a reference that finds no clip. For example "asc:open=X" becomes "open=X",
// and substr(5) leaves "X".
bool TfrAudioSpeedCurve::ONCMD(const std::string& command) {
  if (!command.starts_with("asc:")) return CVNADMIN ? CVNADMIN->DOCMD(command) : false;
  const std::string cmd = command.substr(4);
  if (cmd == "show_list") {
    SHOWLIST(1);
  } else if (cmd.find("toggle_help") != std::string::npos) {
    SHOWHELPX(-1);
  } else if (cmd.starts_with("open=")) {
    if (TAudioClip* clip = clipOfRef(cmd.substr(5))) {
      TBusyScope busy("asc:open");
      STOP(false);
      Editor->LOADCLIP(clip, false);
    }
  } else if (cmd.starts_with("remove=")) {
    if (TAudioClip* clip = clipOfRef(cmd.substr(7))) MediaList->REMOVECLIP(clip);
  }
  return true;
}

void TfrAudioSpeedCurve::HVCLICK(TObject*, const std::string& href, bool& handled) {
  handled = ONCMD(href);
}

// ------------------------------------------------------------ clips

void TfrAudioSpeedCurve::ONLISTCLICK(TObject* sender) {
  // A click on the clip that is already open must not reload it: a video comes back into view in
  // place of the list, and for audio nothing happens.
  if (auto* clip = dynamic_cast<TAudioClip*>(sender); clip && ISCLIPOPEN(clip)) {
    if (clip->ISVIDEO()) SHOWLIST(-1);
    return;
  }
  TBusyScope busy("media list");
  // Menu items leave before the STOP below, so opening the help or the instrument does not
  // interrupt the playing.
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) {
    if (item->Tag == mltHelp) SHOWHELPX(1);
    if (item->Tag == mltInstrument && OnHostUpdateUI) OnHostUpdateUI(this, 1120, 1570);
    return;
  }
  // The old clip is stopped, deselected and closed before the dialog's file or the clicked clip is
  // loaded.
  STOP(false);
  if (TClipsFile* clips = CLIPS()) clips->SETSELECTEDCLIP(nullptr);
  Editor->CLOSE();
  if (auto* dialog = dynamic_cast<TOpenDialog*>(sender))
    ADDNEWFILE(dialog->FileName);
  else if (auto* clip = dynamic_cast<TAudioClip*>(sender))
    Editor->LOADCLIP(clip, false);
}

// The clip can be nullptr here; the selection is then cleared, the length becomes 0 and the frame
// is loaded without a curve.
void TfrAudioSpeedCurve::ONLOADCLIP(TObject*) {
  TAudioClip* clip = Editor->CLIP();
  if (TClipsFile* clips = CLIPS()) clips->SETSELECTEDCLIP(clip);
  if (clip) {
    // The clip keeps these callbacks, and it belongs to the clips file rather than to the panel,
    // hence the handle.
    const uint64_t self = Handle();
    clip->OnSpeedCurve = [self](TObject* c, int32_t point, int32_t loop) {
      if (TfrAudioSpeedCurve* panel = livePanel(self)) panel->SPEEDCURVECALLBACK(c, point, loop);
    };
    clip->OnChange = [self](TObject*) {
      if (TfrAudioSpeedCurve* panel = livePanel(self)) panel->UPDATEESTTIME();
    };
    clip->OnUpdateUI = [self](TObject* sender, int32_t code, int64_t subCode) -> int64_t {
      if (TfrAudioSpeedCurve* panel = livePanel(self))
        return panel->UPDATEUI(sender, code, subCode);
      return 0;
    };
  }
  UPDATEESTTIME();
  GENERALREFRESH();
  // The list shows the open clip's bullet and its Open button follows.
  MediaList->ENABLEBUTTONS();
  MediaList->DG_MediaList->Invalidate();
  SHOWVIDEOPLAYER();
  // nullptr keeps the known frame and fills it from the clip just loaded.
  LOADSPEEDCURVE(nullptr);
}

void TfrAudioSpeedCurve::SPEEDCURVECALLBACK(TObject*, int32_t point, int32_t loop) {
  if (TfrSpeedCurve* frame = SPEEDCURVEFRAME()) frame->POSITIONTO(point, loop);
  // A negative point with no loop left counts as the end of the curve. For example (-1, 0) tells
  // the page that playing stopped, while (-1, 2) only moves the frame.
  if (point < 0 && loop <= 0) {
    POSTMSG(mtmStopped);
    POSTMSG(mtmRefreshButtons);
  }
}

void TfrAudioSpeedCurve::ADDNEWFILE(const std::string& path) {
  TClipsFile* clips = CLIPS();
  // A refusal here is silent, apart from the question WARNTOOBIG may ask.
  if (!clips || !FILEEXISTS_W(path) || WARNTOOBIG(path)) return;
  Editor->SETMODALMESSAGE(_S("Checking file..."));
  // Lets the message be painted before ADDCLIP, which holds the main thread while it examines the
  // file.
  PROCESSMESSAGES();
  TAudioClip* clip = clips->ADDCLIP(path, std::string(), VideoPlayer);
  if (clip) {
    Editor->SETMODALMESSAGE(_S("Opening file..."));
    STOP(false);
    // The list is filled before the editor loads the clip, because ONLOADCLIP then updates the
    // list's buttons and rows.
    MediaList->LOAD(clips, clip->MYINDEX());
    Editor->LOADCLIP(clip, true);
    Editor->SETMODALMESSAGE(std::string());
    return;
  }
  // The editor's message is cleared first, so that it does not stay up behind the dialog.
  Editor->SETMODALMESSAGE(std::string());
  MediaList->LOAD(nullptr, -1);
  MESSAGEDLGEX(_S("Sorry, I don't know how to read \"{1}\"", TSInserts{EXTRACTFILENAME_W(path)}),
               mtError, mbOK, nullptr);
}

// True means the file is not to be loaded: its size cannot be read, or the user did not answer
// Yes. Files of a kind other than audio pass without a question.
bool TfrAudioSpeedCurve::WARNTOOBIG(const std::string& path) {
  const int64_t size = GETFILESIZE_W(path);
  if (size < 0) return true;
  if (MEDIAFILEKIND(path) != mfkAudio) return false;
  const bool wav = LOWERCASEA(EXTRACTFILEEXT_W(path)) == ".wav";
  // Formats other than wav count five times their size, as they grow when decoded: a 20,000,000
  // byte mp3 weighs as much as a 100,000,000 byte wav.
  const int64_t weight = wav ? size : size * 5;
  if (weight < TooBigWeight) return false;
  const std::string text =
      _S("Large audio files may cause slow operation or out-of-memory errors.") + "\r\n\r\n" +
      _S("If loading a file causes an error, try cutting the file down to only "
         "what you want to practice, and load that instead.") +
      "\r\n\r\n" + _S("Continue?");
  return MESSAGEDLGEX(text, mtWarning, mbYes | mbNo, nullptr) != mrYes;
}

// True when a clip was added. Without force it only fills an empty list, and it works only for a
// panel owned by a trainer page.
bool TfrAudioSpeedCurve::ENSUREAUDIOMEDIADEMO(bool force, bool reloadList) {
  TClipsFile* clips = CLIPS();
  if (!ISMEDIATRAINERPAGE(Owner())) return false;
  if (!clips || (clips->CLIPCOUNT() > 0 && !force)) return false;
  const std::string folder = DIRSLASH(DIRMYDOCS() + kDemoFolder);
  FORCEDIRECTORIES_W(folder);
  const std::string file = folder + kDemoFile;
  // A file already in the folder is used as it is; the resource is written out only when there is
  // none.
  if (!FILEEXISTS_W(file)) {
    std::unique_ptr<TMemoryStream> stream =
        RESOURCES ? RESOURCES->GETSTREAM(kDemoResource) : nullptr;
    if (!stream || stream->Size() == 0) {
      _WARNING(std::string("Media trainer: no demo clip ") + kDemoResource);
      return false;
    }
    if (!stream->SaveToFile(file)) {
      _WARNING("Media trainer: the demo clip cannot be written to " + file);
      return false;
    }
  }
  TAudioClip* clip = clips->ADDCLIP(file, kDemoTitle, VideoPlayer);
  if (clip) {
    clip->SETTX(31, kDemoT1);
    clip->SETTX(32, kDemoT2);
    // Saved after both values are set, so the stored clip carries them.
    clips->SAVE("\t");
  }
  // The list is reloaded even when no clip was added.
  if (reloadList && MediaList) MediaList->LOAD(clips, 0);
  return clip != nullptr;
}

// ------------------------------------------------------------ drops

void TfrAudioSpeedCurve::ONDROPFILES(TObject*, const std::vector<std::string>& names) {
  // Refused while another job runs, so a second drop cannot overwrite the name parked for the
  // first.
  if (names.empty() || ISBUSY() || Loading > 0 || !Visible()) return;
  TClipsFile* clips = CLIPS();
  // Only the first file of a drop is taken.
  const std::string& name = names.front();
  if (!clips || !FILEEXISTS_W(name)) return;
  STOP(false);
  // The posted message carries just two numbers, so the path waits in this node until dropStep
  // reads it. Posting lets the drop handler return before the slow work begins.
  clips->FOCN("~drop")->SETVALUE(name);
  platform::PostUserMessage(this, 1, 1);
}

void TfrAudioSpeedCurve::LMUSER(int64_t code, int64_t value) {
  if (code == 1 && value == 1) {
    // The first step opens the busy and loading brackets and posts the second; dropStep closes
    // them, or the destructor ends the busy one if that step never comes.
    BUSY(1, "media drop");
    ISLOADING(1);
    dropPending_ = true;
    platform::PostUserMessage(this, 1, 2);
  } else if (code == 1 && value == 2) {
    // Without a pending drop the message is ignored, as closing brackets that were not opened
    // would upset the counts.
    if (dropPending_) dropStep();
  } else if (code == 11) {
    ENSUREAUDIOMEDIADEMO(true, false);
  } else if (code == 1121) {
    ENSUREAUDIOMEDIADEMO(value > 0, true);
  }
}

void TfrAudioSpeedCurve::dropStep() {
  // The brackets of the first half end here on every path.
  dropPending_ = false;
  // Declared before the early return below, so a clips file that is gone still closes both
  // brackets.
  TAtExit done([this] {
    ISLOADING(-1);
    BUSY(-1, "media drop");
  });
  TClipsFile* clips = CLIPS();
  if (!clips) return;
  // Copied before the node is deleted; the deletion keeps the path out of later saves of the clips
  // file.
  const std::string name = clips->VAL("~drop");
  clips->DELETENODE("~drop");
  CREATEVIDEOPLAYER();
  if (!name.empty()) ADDNEWFILE(name);
}

// Nested loads add up, and the message goes only when the count is back at 0. The count never
// falls below 0: a -1 at 0 leaves 0. While it is above 0, ONDROPFILES refuses files.
int32_t TfrAudioSpeedCurve::ISLOADING(int32_t delta) {
  Loading = std::max(0, Loading + delta);
  Editor->SETMODALMESSAGE(Loading > 0 ? _S("... LOADING ...") : std::string());
  // Other handlers can run inside this call, so the count and the message are set before it.
  PROCESSMESSAGES();
  return Loading;
}

// ------------------------------------------------------------ views

void TfrAudioSpeedCurve::CREATEVIDEOPLAYER() {
  // Makes the player once; later calls, such as the one in dropStep, change nothing.
  if (VideoPlayer) return;
  VideoArea = new TPanel(this);
  VideoArea->SetParent(DropArea);
  VideoArea->SetAlign(alClient);
  VideoArea->SetVisible(false);
  VideoArea->SetBevelOuter(TPanelBevel::bvNone);
  VideoArea->OnResize = [this](TObject* sender) { MYRESIZE(sender); };
  VideoPlayer = new TMacVideo(VideoArea);
  VideoPlayer->OnLog = [](const std::string&) {};
  VideoPlayer->SETVOL100(Vol100);
  Editor->SETVIDEOPLAYER(VideoPlayer);
  volumeKey_ = "VP" + OBJ2STR(VideoPlayer);
  // The volume callback looks the player up by its handle, as the registration can outlast it.
  const uint64_t player = VideoPlayer->Handle();
  if (MASTERVOLUME)
    MASTERVOLUME->REGISTERNOTIFICATION(volumeKey_, [player](TObject*) {
      if (auto* p = dynamic_cast<TMacVideo*>(TObject::FromHandle(player))) p->ONMASTERVOL();
    });
}

// Picks the view from the open clip. A video takes the area, with the help as a strip below it
// whatever HelpShown says; otherwise HelpShown decides between the help page and the list.
void TfrAudioSpeedCurve::SHOWVIDEOPLAYER() {
  if (!HV) return;
  TAudioClip* clip = Editor->CLIP();
  const bool video = VideoArea && clip && clip->ISVIDEO();
  if (video) {
    HV->SetAlign(alBottom);
    HV->SetHeight(kHelpStrip);
    HV->SetVisible(true);
    MediaList->SetVisible(false);
    VideoArea->SetVisible(true);
    // MYRESIZE skips a hidden area, so the player is fitted once the area is visible.
    MYRESIZE(this);
  } else {
    if (VideoArea) VideoArea->SetVisible(false);
    HV->SetAlign(alClient);
    HV->SetVisible(HelpShown);
    MediaList->SetVisible(!HelpShown);
  }
}

void TfrAudioSpeedCurve::FIXAVPLAYERDISPLAY() {
  if (!VideoArea) return;
  // The area lies between the editor and the help strip (when shown).
  const int32_t top = Editor->Top() + Editor->Height();
  // With a drop area 600 high, an editor ending at 200 and a strip of 30, the video gets 570 - 200
  // = 370. If the editor leaves no room, the height is 0 instead of negative.
  int32_t bottom = DropArea->Height();
  if (HV && HV->Visible() && HV->Align() == alBottom) bottom -= HV->Height();
  VideoArea->SetBounds(0, top, DropArea->Width(), std::max(0, bottom - top));
  MYRESIZE(this);
}

void TfrAudioSpeedCurve::MYRESIZE(TObject*) {
  if (VideoPlayer && VideoArea && VideoArea->Visible())
    VideoPlayer->RESIZE({0, 0, VideoArea->Width(), VideoArea->Height()});
}

// Above 0 shows the list, below 0 the video, and 0 swaps away from the video when it is visible,
// else towards it. Going to the list stops the playing and always tells the page.
void TfrAudioSpeedCurve::SHOWLIST(int32_t n) {
  const bool videoShown = VideoArea && VideoArea->Visible();
  if (n > 0 || (n == 0 && videoShown)) {
    STOP(true);
    if (VideoArea) VideoArea->SetVisible(false);
    // Only the strip under a video is hidden; a help page that fills the area is left alone.
    if (HV && HV->Align() == alBottom) HV->SetVisible(false);
    MediaList->SetVisible(true);
    MediaList->LOAD(nullptr, MediaList->DG_MediaList->GETII());
    return;
  }
  MediaList->SetVisible(false);
  if (VideoArea) {
    VideoArea->SetVisible(true);
    MYRESIZE(this);
  }
}

void TfrAudioSpeedCurve::SHOWHELPX(int32_t n) {
  // Above 0 shows the help, below 0 hides it, and 0 switches. The choice is kept in HelpShown,
  // which SHOWVIDEOPLAYER reads at later refreshes.
  HelpShown = n != 0 ? n > 0 : !HelpShown;
  if (HelpShown) {
    // The list and the help page fill the same space, so one is hidden before the other shows.
    MediaList->SetVisible(false);
    HV->SetAlign(alClient);
    HV->SetVisible(true);
    LOADHELP();
  } else {
    HV->SetVisible(false);
    MediaList->SetVisible(true);
  }
}

std::string TfrAudioSpeedCurve::HELPPAGE(const std::vector<std::string>& lines) {
  // Fewer than two lines count as no page, which also covers the empty list LOADHELP passes when
  // the body is not found.
  if (lines.size() < 2) return HelpMissing;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void TfrAudioSpeedCurve::LOADHELP() {
  // Read before the load and set again after it, so reopening the help returns to the same place.
  const int32_t y = HV->VScrollBarPosition();
  std::unique_ptr<TPageLines> body = _S_PAGE_BODY("kxv_course", "asc_help", TTextFmtOptions());
  std::vector<std::string> lines;
  if (body)
    for (const TPageLine& line : *body) lines.push_back(line.Text);
  HV->LOAD(HELPPAGE(lines));
  HV->SetVScrollBarPosition(y);
}

void TfrAudioSpeedCurve::UPDATEAXEMARKS(TObject*) {
  // The timer's own event stays away while the marks are set.
  TNotifyEvent own = std::move(Timer->OnTimer);
  Timer->OnTimer = nullptr;
  // Puts the handler back on every way out, including the early return below; otherwise the timer
  // would tick without effect from then on.
  TAtExit back([this, &own] { Timer->OnTimer = std::move(own); });
  TAxe* axe = AXE();
  if (!axe || !Visible()) return;
  TAudioClip* clip = Editor->CLIP();
  if (Editor->ISPLAYING() && clip) {
    TFingerSyncer* syncer = clip->FINGERSYNCER();
    std::string marks1, marks2;
    // The marks change only when the syncer reports a new fingering; until then those on the axe
    // stay.
    if (syncer && syncer->GETNEWFINGERING(Editor->MSECNOW(true), marks1, marks2))
      axe->SETMARKS(std::string(), marks1 + marks2);
  } else {
    // Nothing is playing, so marks left from the last position are removed.
    axe->CLEARMARKS(std::string(), false, false);
  }
}
