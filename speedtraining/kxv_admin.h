// KXV_ADMIN: the module administrator of the speed trainer (module code
// KXV). It owns the module's state: the current exercise THETUNE, the
// bar-by-bar player, the speed-curve state, the user's clip list, the speed
// profile and the drills' curves. It keeps the module's options in its two
// data files ("courses/kxvadmin.cfg" local, "courses/kxvadmin.sync"
// synchronised), writes the HTML of each view of the page, answers the
// module's template placeholders and runs the page's "kxv:" commands, drill
// loading and playback (kxv_admin_cmds.cpp).
//
// There is one administrator while the speed-trainer page exists; every
// other part of the speed trainer reaches it through KXVADMIN, which is
// unset once it is gone. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/appxmlfile.h"
#include "shell/appadmin.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "speedtraining/kxv_player.h"

class TAudioClip;
class TBassSynth2;
class TClipsFile;
class TCvnModule;
class TKxvDrills;
class TKxvProfile;
class TKxvPlayer;
class TKxvTune;
class TSpeedCurveData;
class TXMLNode;

// The view the speed-trainer page shows ("active_view"). The page's five
// view buttons carry the values 1 to 5 as tags.
enum TKxvView : int32_t {
  gvCourse = 1,
  gvProfile = 2,
  gvDrills = 3,
  gvSolo = 4,
  gvMedia = 5,
  gvMyPage = 10,
  gvSetup = 11,
  gvHelp = 13,
};

// How the score of a drill or of the solo stands in the page's view: the
// bars a row, and whether the page's text stands below the score rather
// than beside it.
struct TScoreFit {
  int32_t RowBars = 1;
  bool TextBelow = false;
  bool operator==(const TScoreFit&) const = default;
};
// The least width of the text column beside a score, and the gap between
// the two.
inline constexpr int32_t kScoreTextLeast = 140, kScoreTextGap = 50;
// The layouts of the tune's score for a page room pixels wide, the most
// fitting first: the rows whole with the text beside them; rows of half as
// many bars with the text beside them; then the text below the score, with
// as many bars a row as fit, down to one. A layout is offered only where the
// bars' widths leave room for it; the last, one bar a row with the text
// below, always is. A room of 0 or less (a view not laid out yet) offers the
// rows whole with the text beside them only.
std::vector<TScoreFit> SCORELAYOUTS(const TKxvTune& tune, int32_t room);

class TkxvAdmin;

// The one administrator; set at the start of its ONCREATE, cleared in
// ONDESTROY.
extern TkxvAdmin* KXVADMIN;
// The speed-trainer page; set and cleared by the page itself.
extern TCvnModule* CVNKXV;

// Makes the administrator, owned by the page, when there is none yet.
void INITKXVADMIN(TCvnModule* page);

class TkxvAdmin : public TCvnAppAdmin, public IKxvPlayerHost, public IKxvSettingsHost {
public:
  explicit TkxvAdmin(TComponent* owner);
  ~TkxvAdmin() override;

  // ---- state beyond the base, in order
  int32_t fCurrentBar = -1;       // the bar of the last "bar=" callback; -1 stopped or reloaded
  int32_t fCueSpan = 0;           // bars of the last "cue=" callback; 0 after a load
  int32_t fCurrentDrill = 0;      // catalogue page id of the open drill; 0 the catalogue
  TKxvPlayer* fPlayer = nullptr;  // owned as a component
  TSpeedCurveData* fCurveData = nullptr;   // owned as a component
  TXmlFilePtr<TClipsFile> fClips;          // the user's media list
  std::unique_ptr<TAudioClip> fShortClip;  // the course pages' example sound, made by PLAYCLIP
  TKxvProfile* fProfile = nullptr;         // made by PROFILE, owned as a component
  TKxvDrills* fDrills = nullptr;           // made by DRILLS, owned as a component
  // The page notification: the owner page's UPDATEUI(self, code, sub-code).
  std::function<void(int32_t code, int32_t subCode)> fPageCallback;
  // The page's own handling of the player callback strings (set by the
  // page); unset: not handled.
  std::function<bool(const std::string& text)> OnPageCallbacks;

  // ---- options (the local file "kxvadmin.cfg" and the synchronised
  // "kxvadmin.sync"; nodes under the root, "a > b" nested)
  TKxvView GETGV();
  // Stores and saves the view, stops the profile's measurement; the solo
  // is loaded for gvSolo, the last drill command replayed for gvDrills.
  void SETGV(TKxvView view);
  int32_t GETLASTDRILL();
  void SETLASTDRILL(int32_t id);
  int32_t GETFBBARFROM();  // 0..99, 0 from the start
  void SETFBBARFROM(int32_t bar);
  int32_t GETFBBARTO();  // 0..99, 99 to the end
  void SETFBBARTO(int32_t bar);
  int32_t GETVOLLEAD() override;
  void SETVOLLEAD(int32_t v);
  int32_t GETVOLMM() override;
  void SETVOLMM(int32_t v);
  int32_t GETVOLAUDIO();
  void SETVOLAUDIO(int32_t v);
  // The media volume to the speed-curve state.
  void UPDATEVOLAUDIO();
  int32_t GETAXEPATCH() override;
  void SETAXEPATCH(int32_t patch) override;
  int32_t GETAXEVIEW() override;
  void SETAXEVIEW(int32_t n) override;
  int32_t GETAXEDOTS() override;
  void SETAXEDOTS(int32_t n) override;
  int32_t GETMMNOTE() override;
  void SETMMNOTE(int32_t note) override;
  int32_t GETTUNINGSEMITONES() override;
  void SETTUNINGSEMITONES(int32_t n) override;
  int32_t GETTUNINGCENTS() override;
  void SETTUNINGCENTS(int32_t n) override;
  // The settings frame's test sounds, through the player.
  void PLAYTUNINGNOTE(int32_t note, int32_t semitones, int32_t cents) override;
  void PLAYSAMPLELEAD() override;
  void PLAYSAMPLEMM() override;
  bool GETFBSTAFF();
  bool GETFBTAB();
  bool GETPROFILEFINGERING();
  void SETPROFILEFINGERING(bool on);
  bool GETDRILLFINGERING() override;
  void SETDRILLFINGERING(bool on);
  bool GETSOLOFINGERING();
  void SETSOLOFINGERING(bool on);
  // Per drill ("shift_root_" / "shift_auto_" + the current drill); with no
  // drill open 0, and the setters write nothing.
  int32_t GETSHIFTROOT();
  void SETSHIFTROOT(int32_t n);
  int32_t GETSHIFTAUTO();
  void SETSHIFTAUTO(int32_t n);
  // Whether the media view shows a thin bar instead of the fretboard.
  bool MEDIATRAINERHIDEAXE();
  void TOGGLETRAINERAXE();

  // ---- objects
  TKxvProfile* PROFILE();
  TKxvDrills* DRILLS();
  std::string CLIPSFILENAME();
  // "~temp" > "Drill" + drill in the drills view, > "Solo" in the solo view,
  // else "~temp" itself.
  TXMLNode* TEMPDRILLNODE();
  // The score of the temporary drill node, rebuilt when empty or forced,
  // or when the layout for the page's room asks for other rows. The score
  // node keeps its layout: "rows" (bars a row) and "below" (1: the text
  // stands below the score).
  std::string LOADDRILLSCORE(bool force);
  // The width the page's view lays its pages out in (0: not told yet), and
  // how many layouts of the score the page stepped down the list because a
  // page was still wider than its view (a text's long word, say).
  int32_t fScoreRoom = 0;
  int32_t fScoreNarrower = 0;
  // The layout of THETUNE's score for the room.
  TScoreFit SCOREFIT();
  // The page's new room; answers whether the score's layout changes with it.
  bool SETSCOREROOM(int32_t room);
  // One layout further down the list, when there is one.
  bool NARROWERSCORE();
  // The bars a row of the temporary drill node's score, as it was built
  // (THETUNE's line size before it is).
  int32_t SCOREROWBARS();
  // After a change of theme: the scores of the pages opened so far were
  // made in the old theme's staff colours. The page of the exercise loaded
  // now gets its score again at once; the others lose theirs and get it
  // again when they are opened.
  void RETHEMEDRILLPAGES();
  // Whether the page's Play button is enabled.
  bool CANPLAY();
  // The marks of an "axe=" callback without the fingering when the view's
  // fingering option is off.
  std::string VALIDATEAXEMARKS(const std::string& marks);
  std::string RESOLVESHIFTROOT();
  std::string RESOLVESHIFTAUTO();

  // ---- base slots
  std::string GETRESOLVECALC(const std::string& name) override;
  using TCvnAppAdmin::ONLOADHV;
  void ONLOADHV(const std::string& name, std::vector<std::string>& lines) override;
  void CREATENAVIGATION() override;
  void ONCREATE() override;
  void ONDESTROY() override;
  void ONTIMER(TObject* sender) override;
  void ONSYNTH(TObject* sender, int64_t a, int64_t b, int64_t c, const std::string& text) override;
  using TCvnAppAdmin::ONCMD;
  bool ONCMD(const std::string& command) override;
  void ONBACK(bool& handled) override;
  // The local file saves when asked to, not on every change: the volumes'
  // deferred save and the transient drill cache rely on it.
  TXmlFilePtr<TAppDataFile> CREATEDATAFILELOCAL() override;

  // ---- playback (kxv_admin_cmds.cpp)
  // Starts the player (notifies 112, then 123); false while it plays, when
  // it refuses, and in the media view (which the page plays).
  bool START() override;
  // Stops the player, else the profile's measurement; always notifies 109.
  bool STOP() override;
  bool ISPLAYING() override;
  bool GETHOLDING();
  void SETHOLDING(bool on);
  void PLAYINFO(int32_t loop, int32_t& tempo, bool& advance, bool& finished) override;
  bool CALLBACKS(const std::string& text) override;
  void PAGECALLBACK(int32_t code, int32_t subCode) override;

  // ---- keys from the page
  bool ONSPACE();
  bool ONENTER();
  bool ONESCAPE();
  bool ONBACK() { return ONESCAPE(); }

  // ---- drills, solo and demos (kxv_admin_cmds.cpp)
  bool GODRILLSHOME();
  // The page texts of the catalogue drills opened so far made again in
  // the current language (their scores and the exercise stay).
  void RETRANSLATEDRILLPAGE();
  // Loads the current drill into the exercise and makes its page (title,
  // text, score) unless it was made before; a page whose score a change of
  // theme took away gets it again.
  void LOADDRILLTUNE(const std::string& title);
  void CREATERANDOMDRILL();
  void DELETERANDOMDRILLS();
  void LOADSOLO();
  void LOADSPEEDCURVEDEMO();
  void LOADPROGRESSDEMO(int32_t tempo);
  void PLAYPROGRESSDEMO(TXMLNode* node);
  void RESETDEMOSPEEDCURVE();
  bool DEMOSCSTART();
  void UPDATEFBSELECTION();
  // A course page's example sound "kxv/clips/" + file from the resource
  // pack; nothing for a missing one.
  void PLAYCLIP(const std::string& file);

private:
  TXMLNode* local();   // the local file's root
  TXMLNode* synced();  // the synchronised file's root
  int32_t localInt(const std::string& key, int32_t def);
  int32_t syncInt(const std::string& key, int32_t def);
  void setLocalNow(const std::string& key, const std::string& value);
  void setSyncNow(const std::string& key, const std::string& value);
  void setVolume(const std::string& key, int32_t v);
  std::string shiftRow(int32_t stored, const std::string& command);
  void drillsBody(std::vector<std::string>& lines);
  void soloBody(std::vector<std::string>& lines);
  // The score and the page's text: side by side, or the text below.
  void scoreAndText(std::vector<std::string>& lines, const std::string& score,
                    const std::vector<std::string>& text, bool below);
  // Runs the stored "last_drills_cmd" again (only a drill command).
  void replayLastDrillsCmd();
  bool loadDrill(const std::string& command);
  bool barClick(const std::string& command);
  TBassSynth2* synth();
  bool stopping_ = false;  // inside STOP
};
