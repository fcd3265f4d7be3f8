/*
 * Finds the highest speed at which a user can play a test exercise cleanly and then just play
 * along, and keeps the results per exercise class. ONCMD picks a class and loads its tune, START
 * plays it at 30 beats per minute, ONSPACE raises the tempo and ONENTER records first the clean
 * and then the play-along speed. SAVEPROFILE writes the pair to the history, from which
 * UPDATECHART rebuilds the chart data; DEMOCHART fills similar nodes from a course page or
 * built-in tables. ONLOADHV draws the page from Class, Running and CleanSpeed, so these must be
 * set before update is called.
 */
#include "speedtraining/kxv_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "audio/appspeedcurve.h"
#include "data/apppages.h"
#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"
#include "ui/appcolors.h"

namespace {

// The integer of the whole text (digits only, at most 9); false otherwise.
bool wholeInt(std::string_view text, int32_t& value) {
  // Nine digits reach 999999999 at most, which fits an int32_t, so the sum below cannot overflow.
  // On failure value keeps what it had.
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Cuts spaces and control characters at both ends. The cast to uint8_t keeps bytes above 127, as
// in UTF-8 text, from counting as negative and being cut.
std::string trimmed(std::string_view text) {
  while (!text.empty() && uint8_t(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && uint8_t(text.back()) <= 32) text.remove_suffix(1);
  return std::string(text);
}

int32_t intOrZero(std::string_view text) {
  int32_t v = 0;
  return wholeInt(text, v) ? v : 0;
}

// The test exercises of the classes 1 to 5.
const std::vector<std::string>& testLines(int32_t profileClass) {
  // An entry is string, fret and finger: "5-3 @1" is string 5, fret 3, finger 1. A "-" entry has
  // no "@", so LOADTUNE adds no fingering to it.
  static const std::array<std::vector<std::string>, 5> lines = {{
      {"5-3 @1 /U", "-", "5-3 @1", "-", "5-4 @2 /S", "-", "5-4 @2", "-", "5-5 @3", "-", "5-5 @3", "-",
       "5-6 @4 /S", "-", "5-6 @4", "-"},
      {"5-3 @1 /U", "5-3 @1", "5-3 @1", "5-3 @1", "5-4 @2 /S", "5-4 @2", "5-4 @2", "5-4 @2", "5-5 @3",
       "5-5 @3", "5-5 @3", "5-5 @3", "5-6 @4 /S", "5-6 @4", "5-6 @4", "5-6 @4"},
      {"5-3 @1 /U /S", "5-4 @2", "5-5 @3", "5-6 @4", "4-3 @1", "4-4 @2", "4-5 @3", "4-6 @4", "3-3 @1 /U",
       "3-4 @2", "3-5 @3", "3-6 @4", "4-3 @1 /U", "4-4 @2", "4-5 @3", "4-6 @4"},
      {"5-3 @2 /U", "5-5 @4", "4-2 @1", "4-3 @2", "4-5 @4", "3-2 @1", "3-4 @3", "3-5 @4", "2-3 @2",
       "3-5 @4", "3-4 @3", "3-2 @1", "4-5 @4", "4-3 @2", "4-2 @1", "5-5 @4"},
      {"4-2 @1 /U", "4-3 @2", "4-5 @4", "3-2 @1", "4-3 @2", "4-5 @4", "3-2 @1", "3-4 @3", "4-5 @4",
       "3-2 @1", "3-4 @3", "3-5 @4", "3-4 @3", "3-2 @1", "4-5 @4", "4-3 @2"},
  }};
  // The class must be 1 to 5, as it is used as an index without a check; LOADTUNE calls this only
  // from kpcSingle to kpcPattern.
  return lines[size_t(profileClass - 1)];
}

// The built-in demo charts: base day, then eight points (day, base, p2 .. p10).
struct TDemoTable {
  const char* Name;
  int32_t BaseDay;
  std::array<std::array<int32_t, 11>, 8> Points;
};
const std::array<TDemoTable, 3> kDemos = {{
    {"demo1", 43879,
     {{{0, 70, 15, 10, 10, 0, 10, 10, 15, 15, 30},
       {1, 75, 25, 15, 15, 5, 15, 5, 10, 20, 30},
       {3, 80, 15, 5, 10, 15, 15, 5, 10, 25, 20},
       {5, 95, 20, 10, 15, 15, 10, 10, 5, 30, 15},
       {9, 110, 15, 5, 10, 10, 15, 15, 10, 25, 25},
       {14, 115, 15, 5, 10, 5, 15, 20, 15, 20, 15},
       {28, 120, 15, 10, 15, 10, 20, 15, 5, 20, 20},
       {45, 125, 10, 10, 15, 15, 10, 10, 10, 20, 25}}}},
    {"demo2", 43056,
     {{{0, 120, 15, 10, 10, 5, 10, 20, 15, 30, 30},
       {2, 125, 25, 15, 10, 5, 15, 20, 15, 25, 30},
       {3, 130, 15, 15, 5, 5, 15, 20, 15, 20, 30},
       {5, 130, 10, 10, 5, 5, 15, 20, 15, 20, 30},
       {11, 135, 10, 5, 10, 5, 15, 20, 15, 20, 30},
       {21, 145, 15, 10, 15, 5, 15, 20, 15, 20, 30},
       {28, 150, 10, 5, 15, 5, 15, 20, 15, 20, 30},
       {45, 155, 10, 5, 5, 5, 15, 20, 15, 20, 30}}}},
    {"demo3", 44351,
     {{{0, 30, 15, 10, 10, 5, 10, 20, 15, 30, 30},
       {2, 30, 25, 15, 15, 5, 15, 20, 15, 25, 30},
       {3, 35, 25, 5, 10, 5, 15, 20, 15, 20, 30},
       {6, 45, 25, 5, 15, 5, 15, 20, 15, 20, 30},
       {13, 60, 35, 10, 20, 5, 15, 20, 15, 20, 30},
       {17, 80, 30, 5, 20, 5, 15, 20, 15, 20, 30},
       {21, 90, 35, 10, 15, 5, 15, 20, 15, 20, 30},
       {22, 95, 25, 15, 10, 5, 15, 20, 15, 20, 30}}}},
}};

// Appends one point to the demo chart's class lists.
void addDemoPoint(std::array<std::string, 6>& lists, int32_t baseDay, const std::array<int32_t, 11>& p) {
  // The point is a chain of increments from class 5 down to class 1, each speed capped at 200. The
  // first point of demo1 gives class 5 the speeds 70 and 85; class 4 adds 10 to the clean 70, then
  // 10 more, for 80 and 90; class 1 ends at 105 and 135.
  int32_t clean = std::min(p[1], 200);
  int32_t play = std::min(clean + p[2], 200);
  auto add = [&](int32_t c) {
    std::string& list = lists[size_t(c)];
    if (!list.empty()) list += ",";
    list += std::to_string(baseDay + p[0]) + "," + std::to_string(clean) + "," + std::to_string(play);
  };
  add(5);
  // Each class builds on the clean speed of the class before it, not on its play-along speed, and
  // uses two values of the point: 3 and 4 for class 4, up to 9 and 10 for class 1.
  for (int32_t c = 4, k = 3; c >= 1; --c, k += 2) {
    clean = std::min(clean + p[size_t(k)], 200);
    play = std::min(clean + p[size_t(k + 1)], 200);
    add(c);
  }
}

}  // namespace

std::string PROFILECLASSNAME(int32_t profileClass) {
  switch (profileClass) {
    case kpcSingle: return _S("Single");
    case kpcDouble: return _S("Double");
    case kpcChromatic: return _S("Chromatic");
    case kpcScale: return _S("Scale");
    case kpcPattern: return _S("Pattern");
    case kpcRandom: return _S("Random");
    default: return {};
  }
}

// Accepts the stored form with or without the class in front: "3M80,95" and "M80,95" both give 80
// and 95. Without an M or a comma, or with nothing on one side of the comma, both results stay 0.
void READPROFILEMM(std::string_view text, int32_t& clean, int32_t& playAlong) {
  clean = 0;
  playAlong = 0;
  const size_t m = text.find('M');
  if (m == std::string_view::npos) return;
  const std::string_view rest = text.substr(m + 1);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return;
  const size_t p = comma + 1;  // 1-based
  if (p <= 1 || p >= rest.size()) return;
  clean = intOrZero(rest.substr(0, comma));
  playAlong = intOrZero(rest.substr(comma + 1, 10));
}

// Reads string and fret from fixed places, so both must be single digits. The playing finger sits
// on its own string and the others wait on the string numbered one lower, one fret per finger.
// "5-4 @2" puts finger 2 on string 5, fret 4, and fingers 1, 3 and 4 on string 4, frets 3, 5 and
// 6.
std::string PROFILEFINGERINGCODE(std::string_view line) {
  const size_t at = line.find('@');
  if (line.size() < 3 || at == std::string_view::npos || at + 1 >= line.size()) return {};
  const int32_t e = line[0] - '0', f = line[2] - '0', l = line[at + 1] - '0';
  // String 1 has no lower neighbour, so there all fingers stay on it.
  const int32_t m = e < 2 ? e : e - 1;
  std::string code = " [FV=2";
  for (int32_t i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    code += ",F" + n + "S=" + std::to_string(i == l ? e : m) + ",F" + n + "F=" + std::to_string(f - l + i) +
            ",F" + n + "P=" + (i == l ? "1" : "0");
  }
  return code + ",E=1]";
}

// ------------------------------------------------------------ TKxvProfile

TKxvProfile::TKxvProfile(TComponent* owner, const std::string& name, const std::string& prefix,
                         TTimeResolution resolution)
    : TAppHistory(owner, name, prefix, resolution) {
  // The check captures this object, so the destructor has to replace it with an empty one.
  kxv_images::SETCHARTNODECHECK([this](TXMLNode* node) { return OFFERS(node); });
}

TKxvProfile::~TKxvProfile() { kxv_images::SETCHARTNODECHECK({}); }

// Compares node pointers, not names: only the user's own chart and the direct children of "~demo"
// are accepted.
bool TKxvProfile::OFFERS(const TXMLNode* node) {
  if (!node) return false;
  if (node == CHART()) return true;
  const TXMLNode* demo = GETDATA()->FINDCHILD("~demo");
  return demo && node->Parent == demo;
}

void TKxvProfile::update() {
  if (OnUpdate) OnUpdate(this, 1101, 120);
}

// Gives 0 as long as CurveState is not set; START takes it from the player.
int32_t TKxvProfile::plainMM() const { return CurveState ? CurveState->PlainMM : 0; }

bool TKxvProfile::ONCMD(const std::string& cmd) {
  if (cmd.find("profile_ready=") != std::string::npos) {
    BUSY(1, "profile_ready");
    const size_t eq = cmd.find('=');
    // Only the first character after "=" counts: "profile_ready=3" selects class 3, and anything
    // but a digit selects the random class.
    Class = eq + 1 < cmd.size() && cmd[eq + 1] >= '0' && cmd[eq + 1] <= '9' ? cmd[eq + 1] - '0' : kpcRandom;
    LOADTUNE();
    update();
    BUSY(-1, "profile_ready");
    return true;
  }
  if (cmd.find("profile_run") != std::string::npos) {
    START(Class);
    update();
    return true;
  }
  if (cmd.find("profile_home") != std::string::npos) {
    GOHOME();
    return true;
  }
  return false;
}

void TKxvProfile::START(int32_t profileClass) {
  if (!Player || Player->Playing) return;
  CurveState = Player->CurveData;
  if (!CurveState) return;
  // The profile needs plain mode, because UPDATEMM ignores tempo changes while a curve is in use.
  // The start value 30 is also the lowest clean speed SAVEPROFILE accepts.
  CurveState->UseCurve = false;
  CurveState->PlainMM = 30;
  Class = profileClass;
  CleanSpeed = PlayAlongSpeed = 0;
  Running = true;
  update();
  Player->PLAY(false, false, 0, 0);
}

bool TKxvProfile::STOP() {
  const bool stopped = Player && Player->STOP();
  // True if either the player or the profile was active. Running is cleared before update, so the
  // page is drawn as stopped.
  const bool result = stopped || Running;
  Running = false;
  if (result) update();
  return result;
}

void TKxvProfile::NEXTMM() {
  BUSY(1, "profile tempo");
  if (CurveState) {
    // The tempo climbs 30, 35 and so on to 195. The step to 200 is not played but ends the test
    // through finishAtTop.
    CurveState->PlainMM += 5;
    if (CurveState->PlainMM < 200) {
      if (Player) Player->UPDATEMM();
      update();
      // The busy count is still raised during the delay, so ONSPACE and ONENTER refuse further
      // keys until it is over.
      DELAY(25);
    } else {
      finishAtTop();
    }
  }
  BUSY(-1, "profile tempo");
}

// Fills in what was not recorded on the way up. With no clean speed both become 200; with a clean
// speed of 150 the pair is 150 and 200.
void TKxvProfile::finishAtTop() {
  if (CleanSpeed == 0) CleanSpeed = 200;
  if (PlayAlongSpeed < CleanSpeed) PlayAlongSpeed = 200;
  // Saved before STOP, whose update draws the page from the stored result.
  SAVEPROFILE(Class, CleanSpeed, PlayAlongSpeed);
  STOP();
  UPDATECHART();
}

bool TKxvProfile::GOHOME() {
  if (Class == kpcNone) return false;
  STOP();
  Class = kpcNone;
  update();
  return true;
}

bool TKxvProfile::ONSPACE() {
  if (ISBUSY() || ISHOME()) return false;
  if (Running)
    NEXTMM();
  else
    START(Class);
  return true;
}

// Enter has three meanings: start, record the clean speed, record the play-along speed. Enter at
// 80 stores 80 as clean and moves on to 85; Enter again at 95 saves the pair 80 and 95.
bool TKxvProfile::ONENTER() {
  if (ISBUSY() || ISHOME()) return false;
  BUSY(1, "profile enter");
  if (!Running) {
    START(Class);
  } else if (CleanSpeed == 0) {
    // Read before NEXTMM raises the tempo. At 195 that step also finishes the test, with 195 and
    // 200 as the result.
    CleanSpeed = plainMM();
    NEXTMM();
  } else {
    PlayAlongSpeed = plainMM();
    SAVEPROFILE(Class, CleanSpeed, PlayAlongSpeed);
    UPDATECHART();
    STOP();
  }
  BUSY(-1, "profile enter");
  return true;
}

// Goes back one level at a time: the first press stops a running test, the next leaves the class.
// GOHOME does both at once.
bool TKxvProfile::ONESCAPE() {
  if (Running) {
    STOP();
    return true;
  }
  if (Class != kpcNone) {
    Class = kpcNone;
    update();
    return true;
  }
  return false;
}

int32_t TKxvProfile::RANDOMTUNEID() {
  ++RandomCounter;
  // Stays within 10000 to 19999, apart from the fixed ids 2010 to 2050 of the classes 1 to 5.
  // QUEUEAXEMARKS draws no background marks for ids this high.
  return RandomCounter % 10000 + 10000;
}

void TKxvProfile::LOADTUNE() {
  if (!Tune) return;
  std::vector<std::string> lines;
  int32_t id = Class * 10 + 2000;
  if (Class >= kpcSingle && Class <= kpcPattern) {
    for (const std::string& line : testLines(Class))
      lines.push_back(line.find('@') != std::string::npos && line.find('[') == std::string::npos
                          ? line + PROFILEFINGERINGCODE(line)
                          : line);
  } else {
    RANDOMIZE();
    // The lick is created in Tune itself, then written out as text lines and read back below, so
    // it takes the same way in as the fixed exercises and gets a new id.
    Tune->CREATERANDOMLICK(1, 3, 3, 3, 2, 5, 1, 4, true, false);
    for (int32_t i = 0; i < Tune->NoteCount; ++i) {
      const TNoteRec& n = Tune->Notes[size_t(i)];
      lines.push_back(std::to_string(n.String) + "-" + std::to_string(n.Fret) + " @" +
                      std::to_string(n.Finger) + " /U");
    }
    id = RANDOMTUNEID();
  }
  if (!lines.empty()) Tune->STRINGLISTTODATA(lines, id, nullptr);
}

void TKxvProfile::SAVEPROFILE(int32_t profileClass, int32_t clean, int32_t playAlong) {
  // Pairs with a clean speed below 30, or a play-along speed below the clean one, are dropped
  // silently.
  if (clean < 30 || playAlong < clean) return;
  const std::string value = "M" + std::to_string(clean) + "," + std::to_string(playAlong);
  // The result is kept twice: the history gets "P3M80,95" as one more record for the chart, while
  // Values holds only the latest, "M80,95" under "P3".
  ADD("P" + std::to_string(profileClass) + value, false, true);
  Values->SETSTR("P" + std::to_string(profileClass), value);
}

std::string TKxvProfile::PROFILESTRING(int32_t profileClass) {
  return Values->GETSTR("P" + std::to_string(profileClass));
}

// The text goes into a quoted attribute unescaped, so it must not contain quotes; the callers pass
// speeds or a stored result.
std::string TKxvProfile::PROFIIMG(const std::string& kind, const std::string& text) const {
  return "<img src=\"paint:kxv.profile_" + kind + "=" + text + ",nocache\" border=0 noborder>";
}

TXMLNode* TKxvProfile::CHART() { return GETDATA()->FINDNODE("~chart", true); }

void TKxvProfile::UPDATECHART() {
  TXMLNode* chart = CHART();
  for (int32_t c = 1; c <= 5; ++c)
    chart->FINDNODE("~current", true)->FINDNODE("C" + std::to_string(c), true)->SETVALUE(PROFILESTRING(c));
  // Per class its points in record order, one a day: a later record of a
  // day replaces that day's point and every point after it. Each class
  // keeps where its days stand, so a record costs the same however long
  // the history.
  struct Point {
    int64_t Day;
    int32_t Clean, Play;
  };
  // Six places for five classes, so the class number is the index and place 0 stays empty.
  std::array<std::vector<Point>, 6> lists;
  std::array<std::unordered_map<int64_t, size_t>, 6> where;
  for (int32_t k = 0; k < HistoryLines.Count(); ++k) {
    const std::string& line = HistoryLines.Strings(k);
    const size_t at = line.find("=P");
    if (at == std::string::npos || at < 2) continue;
    const std::string rest = line.substr(at + 2);
    // After "=P" the shortest full record is seven characters, as in "3M80,95", because saved
    // speeds have at least two digits.
    if (rest.size() < 7 || rest[0] < '1' || rest[0] > '5') continue;
    const TDateTime date = HISTORYGETDATE(line);
    if (date <= 0) continue;
    int32_t clean = 0, play = 0;
    READPROFILEMM(rest, clean, play);
    // Dropping the time of day makes all records of one date share a point.
    const int64_t day = int64_t(std::floor(date));
    const size_t c = size_t(rest[0] - '0');
    std::vector<Point>& list = lists[c];
    std::unordered_map<int64_t, size_t>& index = where[c];
    if (const auto found = index.find(day); found != index.end()) {
      // With points for days 10, 12 and 15, another record of day 12 removes 12 and 15 and is then
      // added, leaving 10 and 12.
      const size_t cut = found->second;
      // The removed days must leave the index too, or a later record would find a position that no
      // longer holds its day.
      for (size_t i = cut; i < list.size(); ++i) index.erase(list[i].Day);
      list.resize(cut);
    }
    index[day] = list.size();
    list.push_back({day, clean, play});
  }
  // "@" + day, clean and play-along speed, the points joined by commas.
  for (size_t c = 1; c <= 5; ++c) {
    std::string text;
    for (const Point& p : lists[c]) {
      if (!text.empty()) text += ',';
      text += '@';
      text += std::to_string(p.Day);
      text += ',';
      text += std::to_string(p.Clean);
      text += ',';
      text += std::to_string(p.Play);
    }
    chart->FINDNODE("C" + std::to_string(c), true)->SETVALUE(text);
  }
  // The id is the number of history lines, so it changes when a record is added.
  chart->SETATTRIBUTEINT("id", HistoryLines.Count());
}

TXMLNode* TKxvProfile::DEMOCHART(const std::string& name) {
  TXMLNode* node = GETDATA()->FINDNODE("~demo", true)->FINDNODE(name, true);
  auto reset = [&] {
    node->CLEARDATA(false);
    node->SETATTRIBUTE("demo", "1");
  };
  reset();
  std::array<std::string, 6> lists;
  bool inside = false, haveBase = false, ok = true, any = false;
  int32_t baseDay = 0;
  std::unique_ptr<TPageLines> body = _S_PAGE_BODY("kxv_course", name, TTextFmtOptions());
  for (const TPageLine& pageLine : *body) {
    for (std::string line : SPLITLINES(pageLine.Text)) {
      line = trimmed(line);
      if (!inside) {
        // The marker may stand anywhere in its line, and that line itself is not read as data.
        inside = line.find("DEMO.BEGIN") != std::string::npos;
        continue;
      }
      if (line == "DEMO.END") {
        inside = false;
        continue;
      }
      std::erase_if(line, [](char c) { return uint8_t(c) <= 32; });
      // Lines inside the block that do not begin with a digit are skipped as plain text.
      if (line.empty() || line[0] < '0' || line[0] > '9') continue;
      // Length tells the two kinds of line apart: a base day has at most 9 digits, while eleven
      // values with their commas take at least 21 characters. A short line that is not a whole
      // number rejects the page data.
      if (line.size() <= 9) {
        if (!wholeInt(line, baseDay)) {
          ok = false;
          break;
        }
        haveBase = true;
        continue;
      }
      std::vector<std::string> items;
      size_t from = 0;
      for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
        items.push_back(line.substr(from, comma - from));
      items.push_back(line.substr(from));
      std::array<int32_t, 11> point{};
      // Fewer than eleven values reject the page data; further values are ignored.
      ok = items.size() >= 11;
      for (size_t k = 0; ok && k < 11; ++k) ok = wholeInt(items[k], point[k]);
      if (!ok) break;
      addDemoPoint(lists, baseDay, point);
      any = true;
    }
    if (!ok) break;
  }
  // Only a bad value is logged; a page without a base day or points changes to the built-in data
  // silently. Points already read are thrown away, so the two sources never mix. A name not in
  // kDemos leaves all five lists empty.
  if (!ok || !haveBase || !any) {
    if (!ok) _WARNING("DEMOCHART " + name + ": a demo value of the course page is no number; built-in data used");
    lists = {};
    reset();
    for (const TDemoTable& table : kDemos)
      if (name == table.Name)
        for (const auto& point : table.Points) addDemoPoint(lists, table.BaseDay, point);
  }
  for (int32_t c = 1; c <= 5; ++c) node->FINDNODE("C" + std::to_string(c), true)->SETVALUE(lists[size_t(c)]);
  return node;
}

// ------------------------------------------------------------ the view

void TKxvProfile::ONLOADHV(std::vector<std::string>& lines) {
  // Green, made light enough to read on the dark theme's ground.
  const std::string green = COLOR2HTML(READABLECOLOR(0x008000, CLTHEMEBG), true);
  lines.push_back("<b><font size=+1 color=" + green + ">" + _S("Speed Profile") +
                  (Class != kpcNone ? " &ndash; " + PROFILECLASSNAME(Class) : std::string()) +
                  "</font></b><br>");
  // Without a class the page is only the choice of five, each with the picture of its stored
  // result. The random class is not offered here.
  if (Class == kpcNone) {
    lines.push_back("<br>");
    lines.push_back("<table>");
    lines.push_back("<tr valign=top>");
    for (int32_t i = 1; i <= 5; ++i) {
      lines.push_back("<td width=90>");
      lines.push_back("<a href=\"kxv:profile_ready=" + std::to_string(i) + "\">");
      lines.push_back(PROFILECLASSNAME(i));
      lines.push_back("<br>");
      lines.push_back(PROFIIMG("img", PROFILESTRING(i)));
      lines.push_back("<br>");
      lines.push_back(PROFILECLASSNAME(i));
      lines.push_back("</td>");
    }
    lines.push_back("</tr></table>");
    return;
  }
  // A running test shows the clean speed so far and the current tempo, such as "80,85"; otherwise
  // the stored result is drawn.
  const std::string picture = Running
                                  ? PROFIIMG("run", std::to_string(CleanSpeed) + "," + std::to_string(plainMM()))
                                  : PROFIIMG("img", PROFILESTRING(Class));
  lines.push_back("<table cellspacing=0 cellpadding=4><tr valign=top><td valign=top>" + picture +
                  "</td><td valign=top>");
  if (Tune) lines.push_back(Tune->SCOREHTMLTABLE(true, true));
  // If no ProfileFingering function is set, the setting shows as No.
  const std::string fingering = "<p>" + _S("Show fingering") +
                                ": <a href=\"kxv:toggle_profile_fingering\">" +
                                (ProfileFingering && ProfileFingering() ? _S_YES() : _S_NO()) + "</a>";
  if (Running) {
    lines.push_back("<li>" + _S("Play along with the trainer"));
    lines.push_back("<li>" + _S("Current speed: {1}", TSInserts{plainMM()}));
    // A recorded clean speed marks the second phase, in which the same two keys judge playing
    // along instead of clean playing.
    if (CleanSpeed > 0) {
      lines.push_back("<li>" + _S("If you can still play along, even with a few mistakes, press [SPACE]"));
      lines.push_back("<li>" + _S("If you cannot play along any more, press [ENTER]"));
    } else {
      lines.push_back("<li>" + _S("If you can play along at this speed without mistakes, press [SPACE]"));
      lines.push_back("<li>" + _S("If you are making mistakes, or not playing clean, press [ENTER]"));
    }
    lines.push_back(fingering);
    lines.push_back("<p><a href=\"kxv:profile_home\">QUIT</a> (ESC)");
  } else {
    lines.push_back("<p><a href=\"kxv:profile_run\">START</a> (SPACE)");
    lines.push_back("<p><a href=\"kxv:profile_home\">BACK</a> (ESC)");
    lines.push_back(fingering);
  }
  lines.push_back("</td></tr></table>");
}
