// The speed-trainer administrator's commands, drills and playback: the
// "kxv:" link commands of the module's pages, drill, solo and demo loading
// into THETUNE, the solo's bar selection, the player's start, stop and hold,
// its per-pass questions and callback strings, and the page's keys.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "audio/appspeedcurve.h"
#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/kxv_tune.h"

namespace {

// The longest command value that is looked at.
constexpr size_t kMaxValue = 10000;

// The first "=" splits, so later ones stay in the value: "kxv:clip=a=b" gives "a=b". A command
// without "=" gives an empty value.
std::string valueOf(const std::string& command) {
  const size_t eq = command.find('=');
  return eq == std::string::npos ? std::string() : command.substr(eq + 1, kMaxValue);
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::string shortened(const std::string& command) { return command.substr(0, 100); }

}  // namespace

// ------------------------------------------------------------ commands

bool TkxvAdmin::ONCMD(const std::string& command) {
  // A copy, because kxv:random_new puts the stored drill command in its place and lets it run on
  // into step 10. The steps are tried in order and the first match ends the method. A recognised
  // command returns true even when its value is refused, so the base class does not see it again.
  std::string cmd = command;
  // 1.
  if (PROFILE()->ONCMD(cmd)) return true;
  // 2.
  if (cmd.starts_with("kxv:drills_home")) {
    GODRILLSHOME();
    return true;
  }
  // 3. and 4.
  if (cmd.starts_with("kxv:demo_sc_start") || cmd.starts_with("kxv:demo_start")) {
    DEMOSCSTART();
    return true;
  }
  // 5.
  if (cmd.starts_with("kxv:demo_reset")) {
    RESETDEMOSPEEDCURVE();
    return true;
  }
  // 6.
  if (cmd.starts_with("kxv:clip=")) {
    // The page names the clip without its extension: "kxv:clip=a3" asks PLAYCLIP for "a3.mp3".
    PLAYCLIP(valueOf(cmd) + ".mp3");
    return true;
  }
  // 7.
  if (cmd.starts_with("kxv:toggle_")) {
    // One command may carry several of these names. Each one found acts, and the page is told once
    // at the end. "kxv:toggle_drill_fingering" flips a setting, while "kxv:toggle_shift_root=3"
    // stores the number 3.
    bool changed = false;
    if (contains(cmd, "profile_fingering")) {
      SETPROFILEFINGERING(!GETPROFILEFINGERING());
      changed = true;
    }
    if (contains(cmd, "drill_fingering")) {
      SETDRILLFINGERING(!GETDRILLFINGERING());
      changed = true;
    }
    if (contains(cmd, "solo_fingering")) {
      SETSOLOFINGERING(!GETSOLOFINGERING());
      changed = true;
    }
    const bool root = contains(cmd, "shift_root=");
    if (root || contains(cmd, "shift_auto=")) {
      int32_t n = 0;
      // A value that is no integer leaves the shift as it was, and on its own it sends no
      // callback.
      if (!TRYSTRTOINT32(valueOf(cmd), n)) {
        _WARNING("Not a shift: " + shortened(cmd));
      } else {
        if (root)
          SETSHIFTROOT(n);
        else
          SETSHIFTAUTO(n);
        changed = true;
      }
    }
    if (changed) PAGECALLBACK(1101, 121);
    return true;
  }
  // 8.
  if (cmd.starts_with("kxv:bar_click_")) return barClick(cmd);
  // 9.
  if (cmd.starts_with("kxv:random_new")) {
    // Playback stops before the phrase is replaced. The drill's node is cleared because
    // LOADDRILLTUNE keeps a page whose node has two or more children, and the old phrase's page
    // would stay. The stored command then runs again through loadDrill with the same id and title.
    STOP();
    TXmlDataFile* file = GETDATA();
    cmd = file ? file->VAL("~last_cmd") : std::string();
    if (TXMLNode* node = TEMPDRILLNODE()) node->CLEARDATA(false);
    if (!cmd.starts_with("kxv:drills.")) return TCvnAppAdmin::ONCMD(cmd);
  }
  // 10.
  if (cmd.starts_with("kxv:drills.")) return loadDrill(cmd);
  // 11.
  return TCvnAppAdmin::ONCMD(cmd);
}

void TkxvAdmin::ONSYNTH(TObject*, int64_t, int64_t, int64_t, const std::string& text) {
  if (contains(text, "kxv:")) ONCMD(text);
}

void TkxvAdmin::replayLastDrillsCmd() {
  // The stored command goes through ONCMD like a clicked link, so loadDrill checks its id again.
  TXmlDataFile* file = GETDATA();
  if (!file) return;
  const std::string cmd = file->VAL("last_drills_cmd");
  if (cmd.empty()) return;
  if (cmd.starts_with("kxv:drills.")) {
    ONCMD(cmd);
    return;
  }
  // The file is the user's to edit: only a drill command runs again.
  _WARNING("Stored drill command dropped: " + shortened(cmd));
  // Removed and saved at once, so the same text is not met and logged again by the next replay.
  file->DELETENODE("last_drills_cmd");
  file->SAVE("\t");
}

bool TkxvAdmin::loadDrill(const std::string& command) {
  // The id: after the first "." and then the first ":", up to the first ";".
  std::string rest = command.substr(command.find('.') + 1);
  // Traced with a link made by linkLine: "kxv:drills.Drill:3101;1.4 Zig zag" is "Drill:3101;1.4
  // Zig zag" after the first dot and "3101;1.4 Zig zag" after the colon, which gives id 3101 and
  // title "1.4 Zig zag". The first dot and the first semicolon count, so later ones stay in the
  // title.
  const size_t colon = rest.find(':');
  rest = colon == std::string::npos ? rest : rest.substr(colon + 1);
  const size_t semi = rest.find(';');
  const std::string idText = rest.substr(0, semi);
  int32_t id = 0;
  // Plain digits are required, so a sign or a blank is refused here. The range 1..9999 does not
  // prove that the page exists: for an id outside the catalogue LOADKXVPAGE adds no lines.
  if (idText.empty() ||
      !std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !TRYSTRTOINT32(idText, id) || id < 1 || id > 9999) {
    _WARNING("Not a drill: " + shortened(command));
    return true;
  }
  TXmlDataFile* file = GETDATA();
  // 1.
  if (file) {
    // Both commands leave the data before the drill loads and are written back after the page
    // callbacks, so while it loads neither of them names a drill that is not ready.
    file->DELETENODE("~last_cmd");
    file->DELETENODE("last_drills_cmd");
  }
  // 2.
  fCurrentDrill = id;
  SETLASTDRILL(id);
  // 3.
  LOADDRILLTUNE(semi == std::string::npos ? std::string() : rest.substr(semi + 1, kMaxValue));
  // 4.
  PAGECALLBACK(1101, 120);
  PAGECALLBACK(1101, 104);
  PAGECALLBACK(1101, 107);
  if (file) {
    file->FOCN("~last_cmd")->SETVALUE(command);
    file->FOCN("last_drills_cmd")->SETVALUE(command);
    file->SAVE("\t");
  }
  return true;
}

void TkxvAdmin::LOADDRILLTUNE(const std::string& title) {
  if (!THETUNE) return;
  // Another exercise: its score starts from the most fitting layout.
  fScoreNarrower = 0;
  // 1.
  if (fCurveData) fCurveData->UseCurve = true;
  // 2.
  std::string error;
  // The pages of these ids hold no notes, so the phrase is generated straight into THETUNE. Other
  // drills are read from their page lines, and an error text from the reading is shown on the page
  // further down.
  if (fCurrentDrill >= 3601 && fCurrentDrill <= 3609) {
    CREATERANDOMDRILL();
  } else {
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, fCurrentDrill, 0);
    THETUNE->STRINGLISTTODATA(lines, fCurrentDrill, &error);
  }
  fCurrentBar = -1;
  fCueSpan = 0;
  // 3.
  TXMLNode* node = TEMPDRILLNODE();
  if (!node) return;
  // Two or more children mean that the page was built on an earlier opening. It is kept as it is,
  // and the score is made again just when it is empty.
  if (node->Count() >= 2) {
    if (node->VAL("score").empty()) LOADDRILLSCORE(false);
    return;
  }
  node->FOCN("title")->SETVALUE(title);
  std::string html = "<h2>" + title + "</h2>";
  if (!error.empty()) html += "<p>" + XMLENCODE_HTML(error) + "</p>";
  // Description is read after the tune has been filled, because both ways of filling it above
  // provide the text.
  node->FOCN("html")->SETVALUE(html + THETUNE->Description);
  LOADDRILLSCORE(false);
  node->FOCN("tune")->SETVALUE(THETUNE->TUNEINFO(true));
}

void TkxvAdmin::RETRANSLATEDRILLPAGE() {
  TXmlDataFile* file = GETDATA();
  if (!file) return;
  // Each drill opened so far keeps its page text under "Drill<id>"; the
  // random phrases' pages are made with their phrase and stay.
  for (TXMLNode* node : file->TEMP()->Children()) {
    int32_t id = 0;
    if (!node->Name.starts_with("Drill") || !TRYSTRTOINT32(node->Name.substr(5), id)) continue;
    if (id <= 3000 || id >= 4000 || (id >= 3601 && id <= 3609)) continue;
    // A node without "html" has no page to translate yet; LOADDRILLTUNE makes one when the drill
    // is opened.
    if (!node->FINDNODE("html", false)) continue;
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, id, 0);
    // The page is read into a tune of its own, so the exercise loaded in THETUNE, which may be
    // playing, is not replaced.
    TKxvTune page;
    std::string error;
    page.STRINGLISTTODATA(lines, id, &error);
    std::string html = "<h2>" + node->VAL("title") + "</h2>";
    if (!error.empty()) html += "<p>" + XMLENCODE_HTML(error) + "</p>";
    node->FOCN("html")->SETVALUE(html + page.Description);
  }
}

void TkxvAdmin::CREATERANDOMDRILL() {
  if (!THETUNE) return;
  const int32_t b = RANDOM(3);
  // c lies RANDOM(2) + 2 above b + 1 and is capped at 6. With b = 1 and a second draw of 0 the
  // call gets 2 and 4. The 2 or 4 further on agrees with the page texts, which speak of a phrase
  // repeated twice for 3601 and four times otherwise.
  const int32_t c = std::min(6, RANDOM(2) + b + 3);
  const bool first = fCurrentDrill == 3601;
  THETUNE->CREATERANDOMLICK(1, 3, 3, 3, b + 1, c, first ? 2 : 4, 2, first, !first);
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, fCurrentDrill, 0);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // LOADDRILLTUNE shows this text as the page. For 3603 to 3609 LOADKXVPAGE adds no lines, so the
  // text is empty.
  THETUNE->Description = text;
}

void TkxvAdmin::DELETERANDOMDRILLS() {
  TXmlDataFile* file = GETDATA();
  if (!file) return;
  // The nodes are emptied, not removed, so the list being walked keeps its children. The next
  // opening of a random drill then builds its page from the new phrase.
  for (TXMLNode* child : file->TEMP()->Children())
    if (child->Name.starts_with("Drill360")) child->CLEARDATA(false);
}

bool TkxvAdmin::GODRILLSHOME() {
  // False tells ONESCAPE that no drill was open and nothing was closed.
  if (GETGV() != gvDrills || fCurrentDrill == 0) return false;
  if (ISPLAYING()) STOP();
  if (TXmlDataFile* file = GETDATA()) {
    // Without the stored command replayLastDrillsCmd has nothing to open, so the drills list stays
    // in view.
    file->DELETENODE("last_drills_cmd");
    file->SAVE("\t");
  }
  fCurrentBar = -1;
  fCueSpan = 0;
  DELETERANDOMDRILLS();
  // Cleared before the callbacks, so whatever they redraw finds no drill open.
  fCurrentDrill = 0;
  PAGECALLBACK(1101, 102);
  PAGECALLBACK(1101, 120);
  PAGECALLBACK(1101, 103);
  PAGECALLBACK(1101, 107);
  return true;
}

void TkxvAdmin::LOADSOLO() {
  fCurrentBar = -1;
  fCueSpan = 0;
  fScoreNarrower = 0;
  if (!THETUNE) return;
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 4000, 0);
  THETUNE->STRINGLISTTODATA(lines, 4000);
  // Comes after the loading, because the selected bar range is written into the tune itself.
  UPDATEFBSELECTION();
}

void TkxvAdmin::UPDATEFBSELECTION() {
  if (THETUNE) {
    THETUNE->BarFrom = int16_t(GETFBBARFROM());
    THETUNE->BarTo = int16_t(GETFBBARTO());
  }
  PAGECALLBACK(1101, 125);
}

bool TkxvAdmin::barClick(const std::string& command) {
  // 0 and 99 stand for an open end, so 0 to 99 means that no bars are selected.
  const int32_t from0 = GETFBBARFROM();
  const int32_t to0 = GETFBBARTO();
  const bool none = from0 == 0 && to0 == 99;
  int32_t from = from0, to = to0;
  const size_t at = command.find('@');
  if (contains(command, "_OFF")) {
    if (none) return true;
    from = 0;
    to = 99;
  } else if (at == std::string::npos) {
    int32_t n = 0;
    if (!TRYSTRTOINT32(valueOf(command), n)) {
      _WARNING("Not a bar: " + shortened(command));
      return true;
    }
    n = std::clamp(n, 0, 99);
    if (contains(command, "_left")) {
      // A click on the bar that is already the start opens that end again. A start beyond the end
      // opens the end instead: with 3 to 8 selected, a left click on 12 gives 12 to 99. The other
      // branch mirrors this: with 10 to 20, a click on 5 gives 0 to 5.
      if (n == from) n = 0;
      from = n;
      if (to < n) to = 99;
    } else {
      if (n == to) n = 99;
      to = n;
      if (n < from) from = 0;
    }
  } else {
    std::string text = command.substr(at + 1, 20);
    // "@=4" and "@4" both read as 4.
    if (text.starts_with("=")) text.erase(0, 1);
    int32_t k = 0;
    if (!TRYSTRTOINT32(text, k) || k < -99 || k > 99) {
      _WARNING("Not a bar offset: " + shortened(command));
      return true;
    }
    // Without a selection, or towards an end that is already open, there is nothing to move.
    if (none || (from == 0 && k < 0) || (to == 99 && k > 0)) return true;
    // The shift keeps the length of the selection and stops at the limits: 90 to 97 moved by 4
    // would end at 101 and becomes 92 to 99, and 2 to 9 moved by -4 becomes 0 to 7.
    const int32_t span = to - from;
    if (from + k < 0) {
      from = 0;
      to = span;
    } else if (to + k > 99) {
      from = 99 - span;
      to = 99;
    } else {
      from += k;
      to += k;
    }
  }
  // An unchanged selection returns here, so playback goes on and the score is not made again.
  if (from == from0 && to == to0) return true;
  // The settings are stored first, because UPDATEFBSELECTION reads them back into the tune, and
  // the score is made after that.
  SETFBBARFROM(from);
  SETFBBARTO(to);
  STOP();
  UPDATEFBSELECTION();
  LOADDRILLSCORE(true);
  PAGECALLBACK(1101, 121);
  return true;
}

// ------------------------------------------------------------ demos

void TkxvAdmin::LOADSPEEDCURVEDEMO() {
  fCurrentBar = -1;
  fCueSpan = 0;
  if (fCurveData) fCurveData->UseCurve = true;
  if (!THETUNE) return;
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 1011, 0);
  THETUNE->STRINGLISTTODATA(lines, 1011);
}

void TkxvAdmin::RESETDEMOSPEEDCURVE() { PAGECALLBACK(1101, 127); }

bool TkxvAdmin::DEMOSCSTART() { return START(); }

void TkxvAdmin::LOADPROGRESSDEMO(int32_t tempo) {
  fCurrentBar = -1;
  fCueSpan = 0;
  if (!THETUNE) return;
  // The faster the tempo, the more lines are played: 24 up to 120, 26 up to 140, and 32 above 180.
  const size_t most = tempo <= 120   ? 24
                      : tempo <= 140 ? 26
                      : tempo <= 160 ? 28
                      : tempo <= 180 ? 30
                                     : 32;
  std::vector<std::string> page;
  LOADKXVPAGE(page, 3505, 0);
  std::vector<std::string> lines;
  for (const std::string& line : page) {
    if (lines.size() >= most) break;
    // Page 3505 begins with its explanation. Lines with an "@" after their first character are
    // kept, and the others are dropped.
    if (line.find('@', 1) != std::string::npos) lines.push_back(line);
  }
  // The marker goes in front of the last eight lines: with 24 lines at index 16. With fewer than
  // eight it goes to the top.
  const size_t fade = lines.size() >= 8 ? lines.size() - 8 : 0;
  lines.insert(lines.begin() + std::ptrdiff_t(fade), "# FADE-OUT");
  THETUNE->STRINGLISTTODATA(lines, 3505);
}

void TkxvAdmin::PLAYPROGRESSDEMO(TXMLNode* node) {
  if (!node) return;
  STOP();
  int32_t tempo = 0;
  // The first speed of class 5, under the name that classKey in kxv_images.cpp gives it. An
  // unreadable value becomes 0, which selects the 24-line version.
  if (!TRYSTRTOINT32(node->GETATTRIBUTE("c5m1"), tempo)) tempo = 0;
  LOADPROGRESSDEMO(tempo);
  if (fPlayer) fPlayer->PLAYPROGRESSDEMO(tempo);
}

void TkxvAdmin::PLAYCLIP(const std::string& file) {
  // 1.
  std::unique_ptr<TMemoryStream> stream;
  const bool reuse = fShortClip && fShortClip->GETATTRIBUTE("fn") == file;
  if (!reuse) {
    // The new clip is fetched before the old one is stopped, so a name without a resource returns
    // here and the current sound plays on.
    stream = RESOURCES ? RESOURCES->GETSTREAM("kxv/clips/" + file) : nullptr;
    if (!stream) return;
  }
  // 2.
  if (!fShortClip) {
    fShortClip = std::make_unique<TAudioClip>();
    fShortClip->Name = "clip";
  }
  if (fShortClip->GETPLAYING()) {
    fShortClip->STOP();
    // Messages run meanwhile: the program may begin closing, and an
    // administrator reached other than through its page may be gone.
    const uint64_t self = Handle();
    const bool waited = DELAY(250);
    // The handle test has to come first: the test of fShortClip reads a member, which is not
    // allowed once the object is gone.
    if (TObject::FromHandle(self) != this || !waited || ISCLOSING() || !fShortClip) return;
  }
  // 3.
  if (stream) {
    stream->SetPosition(0);
    if (!fShortClip->LOAD(std::move(stream))) {
      // Without "fn" the next request for this file loads it afresh instead of reusing a clip that
      // failed to load.
      fShortClip->DELETEATTRIBUTE("fn");
      return;
    }
    fShortClip->SETATTRIBUTE("fn", file);
  }
  // 4.
  fShortClip->SETVOL100(GETVOLAUDIO());
  fShortClip->PLAY(cpmWhole, true, 0);
}

// ------------------------------------------------------------ playback

bool TkxvAdmin::START() {
  // Sent even when nothing starts below.
  PAGECALLBACK(1101, 112);
  if (GETGV() == gvMedia) {
    UPDATEVOLAUDIO();
    PAGECALLBACK(1101, 110);
    PAGECALLBACK(1101, 107);
    return false;
  }
  if (!fPlayer || fPlayer->Playing) return false;
  fCurrentBar = -1;
  if (!fPlayer->PLAY(true, false, GETSHIFTROOT(), GETSHIFTAUTO())) return false;
  PAGECALLBACK(1101, 123);
  return true;
}

bool TkxvAdmin::STOP() {
  // The player calls back here when it stops; the outer call notifies.
  if (stopping_) return false;
  stopping_ = true;
  // The profile is asked when the player had nothing to stop. Callback 109 goes out in either
  // case, and the result tells ONESCAPE whether the key was used up.
  bool stopped = fPlayer && fPlayer->STOP();
  if (!stopped && fProfile) stopped = fProfile->STOP();
  stopping_ = false;
  fCurrentBar = -1;
  PAGECALLBACK(1101, 109);
  return stopped;
}

bool TkxvAdmin::ISPLAYING() {
  if (fPlayer && fPlayer->Playing) return true;
  if (GETGV() != gvMedia || !fClips) return false;
  TAudioClip* clip = fClips->GETSELECTEDCLIP();
  return clip && (clip->GETPLAYING() || clip->ISSPEEDCURVEPLAYING());
}

bool TkxvAdmin::GETHOLDING() { return fPlayer && fPlayer->GETHOLDING(); }

void TkxvAdmin::SETHOLDING(bool on) {
  if (fPlayer) fPlayer->SETHOLDING(on);
}

void TkxvAdmin::PLAYINFO(int32_t loop, int32_t& tempo, bool& advance, bool& finished) {
  // Without fCurveData tempo keeps the caller's value. In curve mode with LoopsPerPoint 4, loops
  // up to 4 stay on the point and loop 5 advances, unless Hold is on.
  advance = false;
  finished = false;
  if (!fCurveData) return;
  if (fCurveData->UseCurve) {
    tempo = 60;
    advance = loop > fCurveData->LoopsPerPoint && !fCurveData->Hold;
  } else {
    tempo = fCurveData->PlainMM;
    finished = fCurveData->PlainLoopLimit > 0 && loop > fCurveData->LoopsPerPoint;
  }
}

bool TkxvAdmin::CALLBACKS(const std::string& text) {
  if (contains(text, ":bar=")) {
    // At most three characters are taken and cut at the first non-digit: ":bar=12;" reads "12;"
    // and gives 12.
    std::string digits = text.substr(text.find('=') + 1, 3);
    digits.resize(size_t(
        std::find_if(digits.begin(), digits.end(), [](char c) { return c < '0' || c > '9'; }) -
        digits.begin()));
    int32_t bar = 0;
    if (TRYSTRTOINT32(digits, bar)) {
      fCurrentBar = bar;
      PAGECALLBACK(1101, 123);
    }
  } else if (contains(text, ":cue=")) {
    const std::string v = text.substr(text.find('=') + 1, 3);
    // A digit, one character of whatever kind, and a digit: "2/4" gives a span of 4 - 2 + 1 = 3,
    // and "0/4" gives 0.
    if (v.size() == 3 && v[0] >= '0' && v[0] <= '9' && v[2] >= '0' && v[2] <= '9') {
      const int32_t j = v[0] - '0';
      const int32_t n = v[2] - '0';
      fCueSpan = j == 0 ? 0 : n - j + 1;
      PAGECALLBACK(1101, 124);
    }
  }
  // The text is passed on even when it was used above.
  return OnPageCallbacks ? OnPageCallbacks(text) : false;
}

void TkxvAdmin::PAGECALLBACK(int32_t code, int32_t subCode) {
  if (fPageCallback) fPageCallback(code, subCode);
}

// ------------------------------------------------------------ keys

bool TkxvAdmin::ONSPACE() { return GETGV() == gvProfile && PROFILE()->ONSPACE(); }

bool TkxvAdmin::ONENTER() { return GETGV() == gvProfile && PROFILE()->ONENTER(); }

bool TkxvAdmin::ONESCAPE() {
  // One press does one thing: the profile is asked first, then playback stops, and a press with
  // nothing to stop closes the open drill.
  if (GETGV() == gvProfile && PROFILE()->ONESCAPE()) return true;
  if (STOP()) return true;
  return GODRILLSHOME();
}

void TkxvAdmin::ONBACK(bool& handled) { handled = ONESCAPE(); }
