// The speed-trainer administrator: its options, objects, life cycle and the
// HTML of the page's views. Commands, drills and playback are in
// kxv_admin_cmds.cpp.
#include "speedtraining/kxv_admin.h"

#include <algorithm>
#include <string>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "shell/appnavigation.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_drills.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/kxv_tune.h"

// Keeps the trainer's options in a local and a synchronised file and turns the stored view, the
// open drill and the loaded exercise into page lines. The stored view steers much of it: it picks
// the temporary node that holds a page's score, the body that ONLOADHV writes and the rule CANPLAY
// applies. Scores are cached in those nodes and built again when the row size for the page's room
// changes. ONCREATE builds the shared objects in a fixed order, since the profile and the player
// are handed pointers to the ones made before them.
TkxvAdmin* KXVADMIN = nullptr;
TCvnModule* CVNKXV = nullptr;

// A second call while an administrator exists does nothing, so the existing one keeps its first
// owner. The global is not assigned here but by ONCREATE.
void INITKXVADMIN(TCvnModule* page) {
  if (!KXVADMIN) TAppAdmin::CREATE<TkxvAdmin>(page);
}

TkxvAdmin::TkxvAdmin(TComponent* owner) : TCvnAppAdmin(owner) {}

// A destructor of a base class could no longer reach this class's overrides, so the steps have to
// be started from here.
TkxvAdmin::~TkxvAdmin() {
  // Reached without FREE, the destruction steps still run while this class
  // is whole.
  DESTROY();
}

// ------------------------------------------------------------ option helpers

TXMLNode* TkxvAdmin::local() { return GETDATA(); }

TXMLNode* TkxvAdmin::synced() {
  GETDATA();
  return GETDATASYNC();
}

int32_t TkxvAdmin::localInt(const std::string& key, int32_t def) {
  TXMLNode* root = local();
  return root ? root->IVAL(key, def) : def;
}

int32_t TkxvAdmin::syncInt(const std::string& key, int32_t def) {
  TXMLNode* root = synced();
  return root ? root->IVAL(key, def) : def;
}

// The local file is created with AutoSave off, so the explicit SAVE is what puts the value on
// disk. Without a data file the value is dropped silently.
void TkxvAdmin::setLocalNow(const std::string& key, const std::string& value) {
  TXmlDataFile* file = GETDATA();
  if (!file) return;
  file->FOCN(key)->SETVALUE(value);
  file->SAVE("\t");
}

void TkxvAdmin::setSyncNow(const std::string& key, const std::string& value) {
  // The cast is unchecked: it relies on synced() handing back the root of the synchronised file,
  // which is the file object itself.
  TSyncFile* file = static_cast<TSyncFile*>(synced());
  if (!file) return;
  file->FOCN(key)->SETVALUE(value);
  file->SAVE("\t");
}

// The value is clamped to 0..100 before it is stored, so 130 is kept as 100. The write to disk is
// deferred, while the player is told at once and so must find the new value already in the node.
void TkxvAdmin::setVolume(const std::string& key, int32_t v) {
  TXmlDataFile* file = GETDATA();
  if (!file) return;
  file->FOCN(key)->SETIVALUE(std::clamp(v, 0, 100));
  file->SAVESOON(400);
  if (fPlayer) fPlayer->UPDATEVOL();
}

TBassSynth2* TkxvAdmin::synth() { return dynamic_cast<TBassSynth2*>(GETSYNTH()); }

// ------------------------------------------------------------ options

TKxvView TkxvAdmin::GETGV() {
  // The stored number is matched case by case rather than cast, so a value outside the
  // enumeration, including the default 0 of a missing node, opens the course view.
  switch (localInt("active_view", 0)) {
    case gvProfile:
      return gvProfile;
    case gvDrills:
      return gvDrills;
    case gvSolo:
      return gvSolo;
    case gvMedia:
      return gvMedia;
    case gvMyPage:
      return gvMyPage;
    case gvSetup:
      return gvSetup;
    case gvHelp:
      return gvHelp;
    default:
      return gvCourse;
  }
}

// The view has to be stored first: LOADDRILLSCORE finds its node through GETGV, and only with
// gvSolo already stored does the forced score land in the Solo node. For the drills view the last
// command is replayed only when a drill is open and the exercise holds something else, for
// instance after a visit to the solo.
void TkxvAdmin::SETGV(TKxvView view) {
  setLocalNow("active_view", std::to_string(int32_t(view)));
  PROFILE()->STOP();
  if (view == gvSolo) {
    LOADSOLO();
    LOADDRILLSCORE(true);
  } else if (view == gvDrills && fCurrentDrill != 0 && THETUNE &&
             fCurrentDrill != THETUNE->TuneID) {
    replayLastDrillsCmd();
  }
}

int32_t TkxvAdmin::GETLASTDRILL() { return localInt("last_drill", 0); }
void TkxvAdmin::SETLASTDRILL(int32_t id) { setLocalNow("last_drill", std::to_string(id)); }

// Clamped on reading as well as on writing, so a number outside the range already in the file, say
// 150, still reads as 99.
int32_t TkxvAdmin::GETFBBARFROM() { return std::clamp(localInt("fb_from", 0), 0, 99); }
void TkxvAdmin::SETFBBARFROM(int32_t bar) {
  setLocalNow("fb_from", std::to_string(std::clamp(bar, 0, 99)));
}
int32_t TkxvAdmin::GETFBBARTO() { return std::clamp(localInt("fb_to", 99), 0, 99); }
void TkxvAdmin::SETFBBARTO(int32_t bar) {
  setLocalNow("fb_to", std::to_string(std::clamp(bar, 0, 99)));
}

int32_t TkxvAdmin::GETVOLLEAD() { return localInt("vol_lead", 80); }
void TkxvAdmin::SETVOLLEAD(int32_t v) { setVolume("vol_lead", v); }
int32_t TkxvAdmin::GETVOLMM() { return localInt("vol_mm", 50); }
void TkxvAdmin::SETVOLMM(int32_t v) { setVolume("vol_mm", v); }
int32_t TkxvAdmin::GETVOLAUDIO() { return std::clamp(localInt("vol_audio", 55), 0, 100); }
// UPDATEVOLAUDIO reads the option back, so it must follow the store; the speed-curve state then
// receives the clamped value.
void TkxvAdmin::SETVOLAUDIO(int32_t v) {
  setVolume("vol_audio", v);
  UPDATEVOLAUDIO();
}
void TkxvAdmin::UPDATEVOLAUDIO() {
  if (fCurveData) fCurveData->SETAUDIOVOL100(GETVOLAUDIO());
}

int32_t TkxvAdmin::GETAXEPATCH() { return syncInt("axe > patch", 25); }
void TkxvAdmin::SETAXEPATCH(int32_t patch) { setSyncNow("axe > patch", std::to_string(patch)); }
int32_t TkxvAdmin::GETAXEVIEW() { return syncInt("axe > view", 0); }
void TkxvAdmin::SETAXEVIEW(int32_t n) { setSyncNow("axe > view", std::to_string(n)); }
int32_t TkxvAdmin::GETAXEDOTS() { return syncInt("axe > dots", 0); }
void TkxvAdmin::SETAXEDOTS(int32_t n) { setSyncNow("axe > dots", std::to_string(n)); }
int32_t TkxvAdmin::GETMMNOTE() { return syncInt("mm > note", 76); }
void TkxvAdmin::SETMMNOTE(int32_t note) { setSyncNow("mm > note", std::to_string(note)); }
int32_t TkxvAdmin::GETTUNINGSEMITONES() { return syncInt("tuning > semitones", 0); }
void TkxvAdmin::SETTUNINGSEMITONES(int32_t n) {
  setSyncNow("tuning > semitones", std::to_string(n));
}
int32_t TkxvAdmin::GETTUNINGCENTS() { return syncInt("tuning > cents", 0); }
void TkxvAdmin::SETTUNINGCENTS(int32_t n) { setSyncNow("tuning > cents", std::to_string(n)); }

void TkxvAdmin::PLAYTUNINGNOTE(int32_t note, int32_t semitones, int32_t cents) {
  if (fPlayer) fPlayer->PLAYTUNINGNOTE(note, semitones, cents);
}
void TkxvAdmin::PLAYSAMPLELEAD() {
  if (fPlayer) fPlayer->PLAYSAMPLELEAD();
}
void TkxvAdmin::PLAYSAMPLEMM() {
  if (fPlayer) fPlayer->PLAYSAMPLEMM();
}

namespace {
bool boolOf(TXMLNode* root, const std::string& key, bool def) {
  return root ? root->BVAL(key, def) : def;
}
}  // namespace

bool TkxvAdmin::GETFBSTAFF() { return boolOf(synced(), "fb_staff", true); }
bool TkxvAdmin::GETFBTAB() { return boolOf(synced(), "fb_tab", true); }
bool TkxvAdmin::GETPROFILEFINGERING() { return boolOf(synced(), "profile_fingering", true); }
void TkxvAdmin::SETPROFILEFINGERING(bool on) { setSyncNow("profile_fingering", on ? "1" : "0"); }
bool TkxvAdmin::GETDRILLFINGERING() { return boolOf(synced(), "drill_fingering", true); }
void TkxvAdmin::SETDRILLFINGERING(bool on) { setSyncNow("drill_fingering", on ? "1" : "0"); }
bool TkxvAdmin::GETSOLOFINGERING() { return boolOf(synced(), "solo_fingering", true); }
void TkxvAdmin::SETSOLOFINGERING(bool on) { setSyncNow("solo_fingering", on ? "1" : "0"); }

// Each drill has a key of its own: with drill 3102 open the node is shift_root_3102. The catalogue
// (drill 0) has no shift and answers 0.
int32_t TkxvAdmin::GETSHIFTROOT() {
  return fCurrentDrill > 0 ? syncInt("shift_root_" + std::to_string(fCurrentDrill), 0) : 0;
}

// The clamped value goes both to the file and to the player, so the two agree: 15 is stored and
// played as 12. With no drill open it returns before either.
void TkxvAdmin::SETSHIFTROOT(int32_t n) {
  if (fCurrentDrill <= 0) return;
  n = std::clamp(n, 0, 12);
  setSyncNow("shift_root_" + std::to_string(fCurrentDrill), std::to_string(n));
  if (fPlayer) fPlayer->SETSHIFTROOT(n);
}

int32_t TkxvAdmin::GETSHIFTAUTO() {
  return fCurrentDrill > 0 ? syncInt("shift_auto_" + std::to_string(fCurrentDrill), 0) : 0;
}

void TkxvAdmin::SETSHIFTAUTO(int32_t n) {
  if (fCurrentDrill <= 0) return;
  n = std::clamp(n, 0, 12);
  setSyncNow("shift_auto_" + std::to_string(fCurrentDrill), std::to_string(n));
  if (fPlayer) fPlayer->SETSHIFTAUTO(n);
}

bool TkxvAdmin::MEDIATRAINERHIDEAXE() {
  return GETGV() == gvMedia && boolOf(local(), "options > media_trainer_hide_axe", false);
}

void TkxvAdmin::TOGGLETRAINERAXE() {
  TXMLNode* root = local();
  if (!root) return;
  TXMLNode* node = root->FOCN("options > media_trainer_hide_axe");
  node->SETVALUE(node->BVAL() ? "0" : "1");
}

// ------------------------------------------------------------ objects

TKxvProfile* TkxvAdmin::PROFILE() {
  // Made on first use. ONCREATE calls this after THETUNE exists, which matters because the tune is
  // handed over only in this branch and not on later calls.
  if (!fProfile) {
    const std::string client = CVNADMIN ? CVNADMIN->CLIENTID() : std::string("0");
    fProfile = TAppHistory::CREATE<TKxvProfile>(this, "kxv_profile", client, 3);
    fProfile->OnUpdate = [this](TObject* sender, int32_t code, int32_t value) {
      // The owner is looked up at each update instead of being captured, and an owner that is not
      // a TCvnFrame gets no notification.
      if (auto* page = dynamic_cast<TCvnFrame*>(Owner())) page->UPDATEUI(sender, code, value);
    };
    fProfile->ProfileFingering = [this] { return GETPROFILEFINGERING(); };
    fProfile->LOAD(std::string());
    fProfile->Tune = THETUNE;
  }
  // The profile is made before the player in ONCREATE, so its player may still be null here; later
  // calls fill it in once there is one.
  if (!fProfile->Player) fProfile->Player = fPlayer;
  return fProfile;
}

TKxvDrills* TkxvAdmin::DRILLS() {
  if (!fDrills) {
    const std::string client = CVNADMIN ? CVNADMIN->CLIENTID() : std::string("0");
    fDrills = TAppHistory::CREATE<TKxvDrills>(this, "kxv_drills", client, 3);
    fDrills->LOAD(std::string());
  }
  return fDrills;
}

// An empty result means there is no user folder; ONCREATE then starts with an empty clip list that
// is not created from a file.
std::string TkxvAdmin::CLIPSFILENAME() {
  const std::string folder = CVNADMIN ? CVNADMIN->DIRUSERLOCAL() : std::string();
  return folder.empty() ? std::string() : folder + "kxv_my_clips.xml";
}

// The answer depends on the stored view as well as on the open drill, so a caller that changes
// either must do so before asking. Null only when there is no local data file.
TXMLNode* TkxvAdmin::TEMPDRILLNODE() {
  TXmlDataFile* file = GETDATA();
  if (!file) return nullptr;
  TXMLNode* temp = file->TEMP();
  switch (GETGV()) {
    case gvDrills:
      return temp->FOCN("Drill" + std::to_string(fCurrentDrill));
    case gvSolo:
      return temp->FOCN("Solo");
    default:
      return temp;
  }
}

// Takes a beside layout only if the table, the gap of 50 and the text's 140 fit. Say a row has 4
// bars, 4 bars are 600 wide, 3 are 450, 2 are 300, and the room is 700. Four beside the text need
// 790 and are out; two need 490 and come first. Then follow 4, 3, 2 and 1 bars with the text
// below. The list is never empty, which SCOREFIT relies on.
std::vector<TScoreFit> SCORELAYOUTS(const TKxvTune& tune, int32_t room) {
  const int32_t whole = tune.ROWBARS();
  if (room <= 0) return {TScoreFit{whole, false}};
  std::vector<TScoreFit> layouts;
  const auto besideFits = [&](int32_t rowBars) {
    return kxv_images::SCORETABLEWIDTH(tune, rowBars) + kScoreTextGap + kScoreTextLeast <= room;
  };
  if (besideFits(whole)) layouts.push_back({whole, false});
  // Rows are halved only when the bar count is even, so 3 bars a row never become 1 beside the
  // text.
  if (whole % 2 == 0 && besideFits(whole / 2)) layouts.push_back({whole / 2, false});
  for (int32_t rowBars = whole; rowBars >= 1; --rowBars)
    if (rowBars == 1 || kxv_images::SCORETABLEWIDTH(tune, rowBars) <= room) layouts.push_back({rowBars, true});
  return layouts;
}

TScoreFit TkxvAdmin::SCOREFIT() {
  if (!THETUNE) return {};
  const std::vector<TScoreFit> layouts = SCORELAYOUTS(*THETUNE, fScoreRoom);
  // The step count is held inside the list, since another exercise can offer fewer layouts: a
  // count of 5 with three layouts picks the last one.
  return layouts[size_t(std::min<int64_t>(std::max(fScoreNarrower, 0), int64_t(layouts.size()) - 1))];
}

// The steps taken by NARROWERSCORE belonged to the old room, so they are reset and the search
// starts at the top again. The old layout must be read before both fields change. A new room that
// leads to the same layout answers false, although the room is stored.
bool TkxvAdmin::SETSCOREROOM(int32_t room) {
  if (room == fScoreRoom) return false;
  const TScoreFit before = SCOREFIT();
  fScoreRoom = room;
  fScoreNarrower = 0;
  return !(SCOREFIT() == before);
}

// Only moves the counter; the score itself changes at the next LOADDRILLSCORE. Answers false at
// the last layout, so a caller that repeats this until the page fits comes to an end: with three
// layouts the counter stops at 2.
bool TkxvAdmin::NARROWERSCORE() {
  if (!THETUNE) return false;
  if (size_t(fScoreNarrower) + 1 >= SCORELAYOUTS(*THETUNE, fScoreRoom).size()) return false;
  ++fScoreNarrower;
  return true;
}

// Reads the size the score was built with rather than SCOREFIT, because the room may have changed
// since and the score on the page would still have the old rows.
int32_t TkxvAdmin::SCOREROWBARS() {
  TXMLNode* node = TEMPDRILLNODE();
  TXMLNode* score = node ? node->FINDNODE("score", false) : nullptr;
  if (score && score->GETATTRIBUTEINT("rows") > 0) return int32_t(score->GETATTRIBUTEINT("rows"));
  return THETUNE ? THETUNE->ROWBARS() : 1;
}

std::string TkxvAdmin::LOADDRILLSCORE(bool force) {
  TXMLNode* node = TEMPDRILLNODE();
  if (!node || !THETUNE) return std::string();
  TXMLNode* score = node->FOCN("score");
  // The rows as wide as the page's view has room for, the text beside the
  // score where it leaves room for one.
  const TScoreFit fit = SCOREFIT();
  // Besides an empty or forced score, a different row size triggers a rebuild. A score built with
  // 4 bars a row is kept while the fit still says 4, even if the text moves below it.
  if (score->GETVALUE().empty() || force || score->GETATTRIBUTEINT("rows") != fit.RowBars) {
    const bool solo = THETUNE->TuneID == 4000;
    // The staff and tablature options count for the solo only (exercise 4000). For a drill the
    // arguments come out as false and true whatever the options say.
    score->SETVALUE(THETUNE->SCOREHTMLTABLE(solo && GETFBSTAFF(), !solo || GETFBTAB(), fit.RowBars));
    score->SETATTRIBUTEINT("rows", fit.RowBars);
    score->Tag = fCurrentBar;
  }
  // Set outside the rebuild, because the text can move below while the rows stay the same, and
  // then the stored score is still right.
  score->SETATTRIBUTEINT("below", fit.TextBelow ? 1 : 0);
  return score->GETVALUE();
}

void TkxvAdmin::RETHEMEDRILLPAGES() {
  TXmlDataFile* file = GETDATA();
  if (!file) return;
  // The page that shows the exercise loaded now: the solo's, or the open
  // drill's while the exercise is that drill.
  TXMLNode* loaded = nullptr;
  // An exercise without bars cannot be drawn, so no page counts as loaded and all the cached
  // scores are emptied.
  if (THETUNE && THETUNE->BarCount > 0) {
    if (THETUNE->TuneID == 4000)
      loaded = file->TEMP()->FINDNODE("Solo", false);
    else if (fCurrentDrill > 0 && THETUNE->TuneID == fCurrentDrill)
      loaded = file->TEMP()->FINDNODE("Drill" + std::to_string(fCurrentDrill), false);
  }
  for (TXMLNode* node : file->TEMP()->Children()) {
    TXMLNode* score = node->FINDNODE("score", false);
    if (!score || score->GETVALUE().empty()) continue;
    // An emptied score is enough to have it made again, since LOADDRILLSCORE rebuilds an empty
    // one. This page's exercise is not loaded, so it could not be drawn now.
    if (node != loaded) {
      score->SETVALUE("");
      continue;
    }
    // Drawn again in the rows it was laid out in.
    const bool solo = THETUNE->TuneID == 4000;
    // The stored row size is preferred, so that a change of theme does not alter the layout; the
    // fit is used only when no size was stored.
    const int32_t rows = score->GETATTRIBUTEINT("rows") > 0 ? int32_t(score->GETATTRIBUTEINT("rows"))
                                                            : SCOREFIT().RowBars;
    score->SETVALUE(THETUNE->SCOREHTMLTABLE(solo && GETFBSTAFF(), !solo || GETFBTAB(), rows));
    score->SETATTRIBUTEINT("rows", rows);
  }
}

// The solo needs an exercise with bars, the drills view an open drill as well, and the media view
// a selected clip longer than 1000 ms. The other views cannot play.
bool TkxvAdmin::CANPLAY() {
  if (ISPLAYING()) return false;
  const bool bars = THETUNE && THETUNE->BarCount > 0;
  switch (GETGV()) {
    case gvSolo:
      return bars;
    case gvDrills:
      return fCurrentDrill > 0 && bars;
    case gvMedia: {
      TAudioClip* clip = fClips ? fClips->GETSELECTEDCLIP() : nullptr;
      return clip && clip->MSECCLIPLEN() > 1000;
    }
    default:
      return false;
  }
}

// Cuts out the first bracketed part, brackets included, so "a[b]c" becomes "ac". Marks without a
// complete pair, or with the closing bracket first, come back unchanged, as they do in views that
// have no fingering option.
std::string TkxvAdmin::VALIDATEAXEMARKS(const std::string& marks) {
  bool on = true;
  switch (GETGV()) {
    case gvProfile:
      on = GETPROFILEFINGERING();
      break;
    case gvDrills:
      on = GETDRILLFINGERING();
      break;
    case gvSolo:
      on = GETSOLOFINGERING();
      break;
    default:
      return marks;
  }
  if (on) return marks;
  const size_t open = marks.find('[');
  const size_t close = marks.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return marks;
  return marks.substr(0, open) + marks.substr(close + 1);
}

// Builds the choices OFF and +1 to +12. The stored one is bold text without a link, on yellow
// unless it is OFF; the rest link to the command with their number appended. With 3 stored, +4
// links to kxv:toggle_shift_root=4 in the root row.
std::string TkxvAdmin::shiftRow(int32_t stored, const std::string& command) {
  std::string row;
  for (int32_t i = 0; i <= 12; ++i) {
    std::string text = i == 0 ? _S("OFF") : "&nbsp;+" + std::to_string(i) + "&nbsp;";
    if (i == stored) {
      if (i > 0) text = "<span style=\"background-color:yellow;\">" + text + "</span>";
      text = "<b>" + text + "</b>";
    } else {
      text = "<a href=\"" + command + std::to_string(i) + "\">" + text + "</a>";
    }
    row += " " + text;
  }
  return row;
}

std::string TkxvAdmin::RESOLVESHIFTROOT() {
  return shiftRow(GETSHIFTROOT(), "kxv:toggle_shift_root=");
}

std::string TkxvAdmin::RESOLVESHIFTAUTO() {
  return shiftRow(GETSHIFTAUTO(), "kxv:toggle_shift_auto=");
}

// ------------------------------------------------------------ base slots

std::string TkxvAdmin::GETRESOLVECALC(const std::string& name) {
  if (name == "demo_bar") return THETUNE ? THETUNE->IMGTAG(0, true, true) : std::string();
  if (name == "kxv_version_number") return "3.0";
  if (name == "TranspRoot") return RESOLVESHIFTROOT();
  if (name == "TranspAuto") return RESOLVESHIFTAUTO();
  if (name == "DrillFingeringYesNo") return _S(GETDRILLFINGERING() ? "YES" : "NO");
  // Names not handled above go to the base, so its own placeholders keep working.
  return TCvnAppAdmin::GETRESOLVECALC(name);
}

void TkxvAdmin::drillsBody(std::vector<std::string>& lines) {
  if (fCurrentDrill == 0) {
    const int32_t last = GETLASTDRILL();
    const size_t first = lines.size();
    LOADKXVPAGE(lines, 3000, last);
    const std::string marker = "<RecentDrill" + std::to_string(last) + ">";
    // Searches backwards and no further than the lines this page added, so lines already in the
    // list are untouched. Only the last line holding the marker gets the bullet, placed just
    // before it.
    for (size_t i = lines.size(); i-- > first;) {
      const size_t at = lines[i].find(marker);
      if (at == std::string::npos) continue;
      lines[i].insert(at, "&nbsp;&bull;");
      break;
    }
    return;
  }
  TXMLNode* node = TEMPDRILLNODE();
  // A score built for another room (the window resized in another view)
  // is built again, when the exercise is this drill's.
  if (THETUNE && THETUNE->TuneID == fCurrentDrill) LOADDRILLSCORE(false);
  scoreAndText(lines, node->VAL("score"), {node->VAL("html")},
               node->FOCN("score")->GETATTRIBUTEINT("below") != 0);
  // Runs after the lines are written, so this pass shows the cached page while the replay loads
  // the drill's exercise.
  if (THETUNE && fCurrentDrill != THETUNE->TuneID) {
    replayLastDrillsCmd();
    // For these drills the exercise is given the open drill's id, so the comparison above matches
    // at the next drawing and the command is not replayed again.
    if (fCurrentDrill >= 3600 && fCurrentDrill <= 3699) THETUNE->TuneID = fCurrentDrill;
  }
}

// A single text shares one line with its cell, while several are put between the cell's opening
// and closing lines as they are. Both ways of leaving the side-by-side branch close the table.
void TkxvAdmin::scoreAndText(std::vector<std::string>& lines, const std::string& score,
                             const std::vector<std::string>& text, bool below) {
  if (below) {
    // No room beside the score: the text follows it.
    lines.push_back(score);
    lines.insert(lines.end(), text.begin(), text.end());
    return;
  }
  lines.push_back("<table cellspacing=0 cellpadding=0><tr valign=top>");
  lines.push_back("<td>" + score + "</td>");
  lines.push_back("<td width=" + std::to_string(kScoreTextGap) + ">&nbsp;</td>");
  if (text.size() == 1) {
    lines.push_back("<td>" + text.front() + "</td>");
    lines.push_back("</tr></table>");
    return;
  }
  lines.push_back("<td>");
  lines.insert(lines.end(), text.begin(), text.end());
  lines.push_back("</td></tr></table>");
}

void TkxvAdmin::soloBody(std::vector<std::string>& lines) {
  TXMLNode* node = TEMPDRILLNODE();
  // The cached solo score is refreshed only while the solo is the loaded exercise; otherwise
  // another tune would be drawn into its node.
  if (THETUNE && THETUNE->TuneID == 4000) LOADDRILLSCORE(false);
  const std::string score = node->VAL("score");
  std::vector<std::string> items;
  for (const char* item :
       {"Click a bar = start loop ON/OFF", "CTRL-click a bar = end loop ON/OFF",
        "F2,F4,F8 = loop forward (2,4,8 bars)", "SHIFT-F2,F4,F8 = loop back", "F10 = loop OFF"})
    items.push_back("<li>" + _S(item));
  const bool below = node->FOCN("score")->GETATTRIBUTEINT("below") != 0;
  scoreAndText(lines, score, items, below);
  lines.push_back(score);
}

void TkxvAdmin::ONLOADHV(const std::string& name, std::vector<std::string>& lines) {
  switch (GETGV()) {
    case gvCourse:
      ONCOURSEPAGE(lines);
      break;
    case gvProfile:
      PAGECALLBACK(1101, 101);
      PROFILE()->ONLOADHV(lines);
      break;
    case gvDrills:
      drillsBody(lines);
      break;
    case gvSolo:
      soloBody(lines);
      break;
    case gvMyPage:
      lines.push_back("Render my page");
      break;
    case gvSetup:
      lines.push_back("Render setup page");
      break;
    case gvHelp:
      lines.push_back("Render help page");
      break;
    case gvMedia:
      break;
  }
  // Placeholders are resolved last, over the finished list, so those inside drill texts and course
  // pages are replaced too.
  DORESOLVECALC(lines);
}

void TkxvAdmin::CREATENAVIGATION() {
  TCvnAppAdmin::CREATENAVIGATION();
  TNavigationNode* root = fNavigation ? fNavigation->ROOT() : nullptr;
  // The base builds the navigation first; without a root there is nothing to hang the menus on.
  if (!root) return;
  root->FOCN("bar_text")->SETVALUE("Z X H");
  root->ADDSUBMENU("test", "", "Standard Test", "Standard Test")->ADDSUBMENU("test", "", "", "");
  root->ADDSUBMENU("yn", "", "Yes/No Trainer", "Yes/No Trainer")
      ->ADDSUBMENU("yn_history", "", "", "");
  root->ADDSUBMENU("range", "", "Range Trainer", "Range Trainer");
  root->ADDSUBMENU("manual", "", "KXV Manual", "KXV Manual");
}

TXmlFilePtr<TAppDataFile> TkxvAdmin::CREATEDATAFILELOCAL() {
  TXmlFilePtr<TAppDataFile> file = TCvnAppAdmin::CREATEDATAFILELOCAL();
  file->AutoSave = false;
  return file;
}

// The global is set before the base step, so code run from there can already reach the
// administrator. The tune comes before PROFILE, which copies the pointer once, and the curve state
// before the player that receives it.
void TkxvAdmin::ONCREATE() {
  // 1.
  KXVADMIN = this;
  TCvnAppAdmin::ONCREATE();
  // 2.
  THETUNE = new TKxvTune(this);
  // 3.
  const std::string clips = CLIPSFILENAME();
  if (clips.empty()) {
    fClips.reset(new TClipsFile());
  } else {
    fClips = TXmlFile::CREATEFROMFILE<TClipsFile>(clips, true);
  }
  // 4.
  if (auto* page = dynamic_cast<TCvnFrame*>(Owner())) {
    // The callback keeps a handle instead of the page pointer and looks it up at each call, so it
    // does nothing once the handle no longer leads to a TCvnFrame.
    const uint64_t pageHandle = page->Handle();
    fPageCallback = [this, pageHandle](int32_t code, int32_t subCode) {
      if (auto* p = dynamic_cast<TCvnFrame*>(TObject::FromHandle(pageHandle)))
        p->UPDATEUI(this, code, subCode);
    };
  }
  // 5.
  PROFILE();
  // 6.
  CREATETIMER(100);
  // 7.
  CREATESFP(std::string());
  // 8.
  fCurveData = new TSpeedCurveData(this);
  fPlayer = new TKxvPlayer(this);
  // synth() is null when the base's synthesizer is not a TBassSynth2, so the player can be given
  // none.
  fPlayer->Synth = synth();
  fPlayer->CurveData = fCurveData;
  fPlayer->Tune = THETUNE;
  fPlayer->Host = this;
  if (fProfile) fProfile->Player = fPlayer;
}

// The synthesizer is stopped first, while the objects still exist. The global is cleared only if
// it points here, so another administrator's entry would survive. The clips are released before
// the base step.
void TkxvAdmin::ONDESTROY() {
  if (TBassSynth2* s = synth()) s->STOP();
  if (KXVADMIN == this) KXVADMIN = nullptr;
  THETUNE = nullptr;
  fClips.reset();
  fShortClip.reset();
  TCvnAppAdmin::ONDESTROY();
}

// Runs on the timer made in ONCREATE. The synthesizer's callbacks are pumped before the page's
// tick, so the tick sees the state they leave; the page may be absent and is then skipped.
void TkxvAdmin::ONTIMER(TObject* sender) {
  TCvnAppAdmin::ONTIMER(sender);
  if (TBassSynth2* s = synth()) s->CALLBACKPUMP();
  if (CVNKXV) CVNKXV->TICK();
}
