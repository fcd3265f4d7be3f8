// The envelope trainer's edge status, answer history and daily statistics.
#include <algorithm>
#include <cctype>
#include <set>

#include "data/appstrings.h"
#include "eartraining/appenvelopetrainer.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/system/system_locale.h"

namespace {

// The search starts at position 0 and can match only there, so this is a plain prefix test that
// doesn't scan the rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text after its leading non-digits.
std::string digitsAfterLetters(const std::string& text) {
  // The cast matters because isdigit is undefined for negative char values, which bytes above 127
  // can be.
  size_t i = 0;
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // "pass3" gives "3". Plain "pass" gives an empty string, which SETSTATUS counts as a first pass.
  return text.substr(i);
}

// Cuts text at line feeds and drops blank lines, so "1=a\n\n2=b" gives two entries. A last line
// without a line feed is still kept.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = TRIMCR(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    // When no line feed was found, end is the text size, so this step goes past it and ends the
    // loop.
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ------------------------------------------------------------ TEdge: status

std::string TEdge::GETSTATUS() {
  // The lookup doesn't create the node, so an edge without a status reads as an empty string.
  TXMLNode* node = FINDNODE("status", false);
  return node ? node->GETVALUE() : std::string();
}

// Status tests look at the prefix only, because repeated passes carry a number: "pass2" is as
// passed as "pass".
bool TEdge::ISPASSED() { return startsWith(GETSTATUS(), "pass"); }
bool TEdge::ISFAILED() { return startsWith(GETSTATUS(), "fail"); }
bool TEdge::ISREDO() { return startsWith(GETSTATUS(), "redo"); }

// An edge is open when it has no pass, fail or redo status and its requirements are passed. An
// edge without requirements is open at once, and a null requirement is skipped. A requirement in
// redo isn't passed, so it closes the edges above it.
bool TEdge::ISOPEN() {
  if (ISPASSED() || ISFAILED() || ISREDO()) return false;
  for (int32_t i = 0; i < REQUIRESCOUNT(); ++i) {
    TEdge* r = GETREQUIRES(i);
    if (r && !r->ISPASSED()) return false;
  }
  return true;
}

// With no requirements, there is no lower edge that SETSTATUS could send back to redo after the
// failure.
bool TEdge::ISFAILED1ST() { return ISFAILED() && REQUIRESCOUNT() == 0; }

std::string TEdge::GETRECENT() {
  TXMLNode* node = FINDNODE("recent", false);
  return node ? node->GETVALUE() : std::string();
}

// Puts the new mark in front, so the text runs from newest to oldest: "+" added to "-+" gives
// "+-+". A text that would begin with "^^" isn't stored, so "^" marks don't pile up.
void TEdge::ADDRECENT(const std::string& text) {
  TXMLNode* node = FOCN("recent");
  const std::string next = text + node->GETVALUE();
  if (next.rfind("^^", 0) != 0) node->SETVALUE(next);
}

// Without force an existing stamp is kept, so only the first call sets it. RECORDRESULT forces it
// on each answer it records.
void TEdge::SETLAST(bool force) {
  TXMLNode* node = FOCN("last");
  if (!force && !node->GETVALUE().empty()) return;
  node->SETVALUE(YYYYMMDDHHMMSS("", NOW()));
  // Kept with the history, so that a new trainer shows the same stamp.
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer && trainer->History) trainer->History->Values->SETSTR("last_" + SHORTNAME(), node->GETVALUE());
}

// The edge's own value wins, and 0 means it has none, so the trainer's value is used. Without a
// trainer the result is 0, which switches the matching rule in CALCNEWSTATUS off. The three
// getters below follow the same scheme.
int32_t TEdge::GETLEVELUPHIT() {
  const int32_t own = IVAL("up_hit", 0);
  return own != 0 ? own : (TRAINER() ? TRAINER()->LevelUpHit : 0);
}
int32_t TEdge::GETLEVELUPTOT() {
  const int32_t own = IVAL("up_tot", 0);
  return own != 0 ? own : (TRAINER() ? TRAINER()->LevelUpTot : 0);
}
int32_t TEdge::GETLEVELDNERR() {
  const int32_t own = IVAL("dn_err", 0);
  return own != 0 ? own : (TRAINER() ? TRAINER()->LevelDnErr : 0);
}
int32_t TEdge::GETLEVELDNTOT() {
  const int32_t own = IVAL("dn_tot", 0);
  return own != 0 ? own : (TRAINER() ? TRAINER()->LevelDnTot : 0);
}

// Builds the edge's recent results from newest to oldest: "1" for an answer with Y, "0" for
// another answer, and a space plus the status for a status record. With the records Y, X, pass, Y
// in time order the result is "1 pass01", or "1 pass" if stopAtStatus is set.
std::string TEdge::RECENTHISTORY(bool stopAtOtherEdge, bool lastHourOnly, bool stopAtStatus) {
  std::string text;
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer || !trainer->History) return text;
  const std::vector<std::string>& records = trainer->History->Records;
  const std::string shortName = SHORTNAME();
  // TDateTime counts in days, so 1.0 / 24 is one hour.
  const TDateTime limit = NOW() - 1.0 / 24;
  // The index is unsigned. Testing before decrementing lets the loop reach record 0 and stop
  // without wrapping round.
  for (size_t i = records.size(); i-- > 0;) {
    const std::string& line = records[i];
    if (line.find("E_reset") != std::string::npos) break;
    // Leaving the loop here, instead of skipping the line, relies on the records being in time
    // order.
    if (lastHourOnly && HISTORYGETDATE(line) < limit) break;
    if (HISTORYGETCODEVALUE(line, 'E') != shortName) {
      if (stopAtOtherEdge) break;
      continue;
    }
    if (HISTORYHASCODE(line, 'S')) {
      text += " " + HISTORYGETCODEVALUE(line, 'S');
      if (stopAtStatus) break;
      continue;
    }
    text += HISTORYHASCODE(line, 'Y') ? "1" : "0";
  }
  return text;
}

// Counts answers from the newest back and returns "pass" or "fail" at the first count that
// satisfies a rule, else an empty string. With 4 hits in 5 for a pass and 3 errors in 5 for a
// fail, "11011" passes at its fifth answer and "0100" fails at its fourth.
std::string TEdge::CALCNEWSTATUS() {
  const std::string recent = RECENTHISTORY(false, true, true);
  const int32_t upHit = GETLEVELUPHIT(), upTot = GETLEVELUPTOT();
  const int32_t dnErr = GETLEVELDNERR(), dnTot = GETLEVELDNTOT();
  const bool manual = PUREMANUAL();
  int32_t total = 0, hits = 0;
  for (char c : recent) {
    // A status starts with a space, so counting ends there. Answers given before the last status
    // change are therefore not used for a second one.
    if (c != '0' && c != '1') break;
    ++total;
    if (c == '1') ++hits;
    const int32_t misses = total - hits;
    // The limits must be possible (total not below hits) and the edge not manual. The pass rule is
    // tested before the fail rule, so it wins if both hold at the same count.
    if (upHit > 0 && upTot >= upHit && !manual && hits >= upHit && total <= upTot) return "pass";
    if (dnErr > 0 && dnTot >= dnErr && !manual && misses >= dnErr && total <= dnTot) return "fail";
    // The total only grows, so once both windows are used up neither rule can still be met.
    if (!manual && upTot > 0 && dnTot > 0 && total >= upTot && total >= dnTot) break;
  }
  return std::string();
}

// Stores a status, writes it to the history and passes its effect on to neighbouring edges. An
// empty status is ignored, so RECORDRESULT can hand over the result of CALCNEWSTATUS unchecked.
void TEdge::SETSTATUS(const std::string& status) {
  if (status.empty()) return;
  TEnvelopeTrainer* trainer = TRAINER();
  std::string next = status;
  // Passing again raises the number: "pass" or "redo" becomes "pass2", and "redo2" becomes
  // "pass3".
  if (status == "pass" && (ISREDO() || ISPASSED())) {
    const std::string digits = digitsAfterLetters(GETSTATUS());
    const int64_t n = digits.empty() ? 1 : STRTOINT64(digits, 1);
    next = "pass" + std::to_string(n + 1);
  }
  // This has to come before the loops below, which call ISPASSED on the requirements of upper
  // edges, and this edge is one of them.
  FOCN("status")->SETVALUE(next);
  const std::string shortName = SHORTNAME();
  if (trainer && trainer->History) {
    // The record is what LOADSTATUSFROMHISTORY replays later, and it ends the count in
    // CALCNEWSTATUS.
    trainer->History->ADD("E" + shortName + "S" + next, false, true);
    trainer->History->Values->SETSTR("status_" + shortName, next);
  }
  if (startsWith(next, "pass")) {
    ADDRECENT("+");
    if (trainer) trainer->FIREEVENT(teEdgePassed, nullptr);
    // A failed edge above gets another try once its requirements are all passed again. Upper edges
    // that haven't failed are left alone.
    for (int32_t i = 0; i < REQUIREDBYCOUNT(); ++i) {
      TEdge* upper = GETREQUIREDBY(i);
      if (!upper || !upper->ISFAILED()) continue;
      bool all = true;
      for (int32_t k = 0; k < upper->REQUIRESCOUNT() && all; ++k)
        if (TEdge* r = upper->GETREQUIRES(k); r && !r->ISPASSED()) all = false;
      if (all) upper->REDO();
    }
  } else if (startsWith(next, "fail")) {
    ADDRECENT("-");
    if (trainer) trainer->FIREEVENT(teEdgeFailed, nullptr);
    // A failure sends passed requirements back for repetition. Passing them again later brings
    // this edge to redo through the loop above.
    for (int32_t i = 0; i < REQUIRESCOUNT(); ++i)
      if (TEdge* r = GETREQUIRES(i); r && r->ISPASSED()) r->REDO();
  }
}

// Keeps the number when the word changes, so "pass2" becomes "redo2" and the next pass counts on
// to "pass3". It bypasses SETSTATUS, so no event is fired, no recent mark is added and no other
// edge changes.
void TEdge::REDO() {
  if (ISREDO()) return;
  const std::string next = "redo" + digitsAfterLetters(GETSTATUS());
  FOCN("status")->SETVALUE(next);
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer && trainer->History) {
    trainer->History->ADD("E" + SHORTNAME() + "S" + next, false, true);
    trainer->History->Values->SETSTR("status_" + SHORTNAME(), next);
  }
}

// Records a question's answer once: the "saved" flag blocks a second call, and a result with
// neither Y nor X isn't an answer yet.
void TEdge::RECORDRESULT(TQuestion* question) {
  if (!question || question->VAL("saved") == "1") return;
  const std::string result = question->VAL("result");
  if (result.find('Y') == std::string::npos && result.find('X') == std::string::npos) return;
  TEnvelopeTrainer* trainer = TRAINER();
  SETLAST(true);
  if (trainer && trainer->History) {
    trainer->History->Values->SETSTR("last_" + SHORTNAME(), VAL("last"));
    trainer->History->ADD("E" + SHORTNAME() + result, false, true);
  }
  // The answer is added to the history first, because CALCNEWSTATUS takes its counts from there.
  SETSTATUS(CALCNEWSTATUS());
  question->FOCN("saved")->SETVALUE("1");
}

// ------------------------------------------------------------ replay and reset

void TEdges::LOADSTATUSFROMHISTORY() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer || !trainer->History) return;
  const std::vector<std::string>& records = trainer->History->Records;
  std::set<std::string> seen;
  for (size_t i = records.size(); i-- > 0;) {
    const std::string& line = records[i];
    if (line.find("=E_reset") != std::string::npos) break;
    const std::string status = HISTORYGETCODEVALUE(line, 'S');
    const std::string code = HISTORYGETCODEVALUE(line, 'E');
    if (status.empty() || code.empty()) continue;
    // Older statuses of the same edge are skipped, even if the newest one found no edge to apply
    // to.
    if (!seen.insert(code).second) continue;
    TEdge* edge = FINDEDGE("e_" + code);
    // A status the edge already has is kept.
    if (edge && edge->GETSTATUS().empty()) edge->FOCN("status")->SETVALUE(status);
  }
  for (TXMLNode* child : Children())
    if (auto* edge = dynamic_cast<TEdge*>(child)) {
      // The stamps come from the stored values and not from the records, so a reset doesn't hide
      // them.
      const std::string last = trainer->History->Values->GETSTR("last_" + edge->SHORTNAME());
      if (!last.empty()) edge->FOCN("last")->SETVALUE(last);
    }
}

// Old records stay in the history. The marker added here is what makes RECENTHISTORY and
// LOADSTATUSFROMHISTORY stop before reaching them. The open list is updated last, as it depends on
// the removed statuses.
void TEnvelopeTrainer::RESETHISTORY() {
  for (TXMLNode* child : EDGES()->Children()) child->DELETENODE("status");
  if (History) History->ADD("E_reset", false, false);
  UPDATEOPENEDGELIST();
}

// ------------------------------------------------------------ TEnvelopeHistory

TEnvelopeHistory::~TEnvelopeHistory() {
  ONDESTROY();
  delete DailyStats;
  DailyStats = nullptr;
}

void TEnvelopeHistory::ONCREATE() {
  // Releasing the pointer hands ownership to this object, whose destructor deletes it.
  DailyStats = TXMLNode::CREATE<TDailyStats>("stats").release();
  // Keeps Records in step with added lines, so the edges' calculations see a new answer without a
  // reload.
  OnAddLine = [this](const std::string& line) { Records.push_back(line); };
}

void TEnvelopeHistory::ONDESTROY() {}

void TEnvelopeHistory::ONLOAD() {
  // Clearing first keeps a repeated load from doubling the records.
  Records.clear();
  Records.reserve(static_cast<size_t>(HistoryLines.Count()));
  for (int32_t i = 0; i < HistoryLines.Count(); ++i) Records.push_back(HistoryLines.Strings(i));
}

std::vector<std::string> TEnvelopeHistory::GETFROMDAY(TXMLNode* day) {
  std::vector<std::string> lines = TAppHistory::GETFROMDAY(day);
  // The shortcut table hangs on the day's parent, so sibling days share it. Without a parent the
  // lines are returned as read.
  if (day && day->Parent) DECOMPRESSDATA(lines, day->Parent->FINDNODE("shortcuts", false));
  return lines;
}

void TEnvelopeHistory::ADDTODAY(const std::string& line, TXMLNode* day) {
  TAppHistory::ADDTODAY(line, day);
}

// Uses the trainer's own folder if it names one, creating it when absent, and otherwise the
// inherited folder.
std::string TEnvelopeHistory::DIR() {
  const std::string own = Trainer ? Trainer->HISTORYDIR() : std::string();
  if (own.empty()) return TAppHistory::DIR();
  const std::string folder = DIRSLASH(own);
  if (!DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  return folder;
}

// Replaces a number after "=E" with the text the table gives for it. With the entry "12=abc", a
// line ending in "=E12Y" ends in "=EabcY". Numbers without an entry stay as they are.
void TEnvelopeHistory::DECOMPRESSDATA(std::vector<std::string>& lines, TXMLNode* shortcuts) {
  if (!shortcuts) return;
  const std::vector<std::string> table = splitLines(shortcuts->GETVALUE());
  for (std::string& line : lines) {
    const size_t mark = line.find("=E");
    if (mark == std::string::npos || mark == 0) continue;
    const size_t k = mark + 2;
    // An underscore marks records such as "E_reset", which name no edge.
    if (line.size() < k + 2 || line[k] == '_') continue;
    size_t end = k;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == k) continue;
    const std::string number = line.substr(k, end - k);
    // Including the "=" in the comparison keeps number 1 from matching the entry "12=abc".
    for (const std::string& entry : table)
      if (entry.rfind(number + "=", 0) == 0) {
        line.replace(k, number.size(), entry.substr(number.size() + 1));
        break;
      }
  }
}

// Rebuilds the per-day statistics from the records, adds practice time, then merges days down to
// the wanted number of points. Pass counts run on from day to day, while tests, hits and time
// belong to their day.
void TEnvelopeHistory::CALCDAILYSTATS(int32_t points) {
  TDailyStats* stats = DailyStats;
  if (!stats) return;
  // Same points and same number of records means the present figures stay. COMPRESSPOINTS stores
  // the points for this test.
  if (stats->Points == points && stats->RecordCount == static_cast<int32_t>(Records.size())) return;
  stats->CLEARDATA(false);
  stats->CLEARATTRIBUTES();
  stats->RecordCount = static_cast<int32_t>(Records.size());

  std::vector<std::string> passed;  // sorted
  int64_t tests = 0, hits = 0;
  for (const std::string& record : Records) {
    std::string text = record + "!";
    const size_t f = text.find('=');
    if (f == std::string::npos || f + 1 <= 4) continue;
    // Both stamp forms must yield the same nine-character key, a letter and eight digits, since
    // the activity times below look days up by it.
    const std::string dayKey = f + 1 > 11 ? text.substr(0, 9) : TIMESTAMPABC2MMDD(text.substr(0, 7));
    const std::string code = HISTORYGETCODEVALUE(text, 'E');
    text = text.substr(f + 1);
    // An edge in redo still counts as passed here until a fail removes it. Skipping before the
    // lookup also avoids creating a day for such a record.
    if (text.find("redo") != std::string::npos) continue;
    // A reset is no answer.
    if (text.rfind("E_reset", 0) == 0) continue;
    TXMLNode* day = stats->FINDNODE(dayKey, true);
    const bool isPass = text.find("pass") != std::string::npos;
    const bool isFail = text.find("fail") != std::string::npos;
    if (isPass || isFail) {
      if (code.empty()) continue;
      auto at = std::lower_bound(passed.begin(), passed.end(), code);
      const bool known = at != passed.end() && *at == code;
      // The set holds each edge once, so "pass2" doesn't raise the count again.
      if (isPass && !known) passed.insert(at, code);
      if (!isPass && isFail && known) passed.erase(at);
      day->SETATTRIBUTEINT("pass", static_cast<int64_t>(passed.size()));
    } else {
      // A day that starts with an answer takes over the running count. Otherwise a day without
      // status changes would show 0 and look like a loss of all levels.
      if (day->ATTRIBUTECOUNT() == 0) day->SETATTRIBUTEINT("pass", static_cast<int64_t>(passed.size()));
      day->INCREMENTATTRIBUTE("test", 1);
      ++tests;
      if (text.find('Y') != std::string::npos) {
        day->INCREMENTATTRIBUTE("yes", 1);
        ++hits;
      }
    }
  }
  // The names hold year, month and day in that order, so sorting by name puts the days in time
  // order, which the two closing steps need.
  stats->SORTBYNAME(false, false, false);
  stats->SETATTRIBUTEINT("test", tests);
  stats->SETATTRIBUTEINT("yes", hits);

  int64_t total = 0;
  if (std::unique_ptr<TXMLNode> activity = EXPORTACTIVITYXML(""))
    for (TXMLNode* month : activity->Children())
      for (TXMLNode* dayNode : month->Children()) {
        if (month->Name.size() < 7 || dayNode->Name.size() < 3) continue;
        const int64_t seconds = dayNode->GETATTRIBUTEINT("sec");
        const std::string key = "D" + month->Name.substr(1, 6) + dayNode->Name.substr(1, 2);
        // Time on a day without a statistics node goes into the total only.
        if (TXMLNode* day = stats->FINDNODE(key, false)) day->INCREMENTATTRIBUTE("time", seconds);
        total += seconds;
      }
  stats->SETATTRIBUTEINT("time", total);
  // Merging comes first, because the daily gains are differences between the points that remain.
  stats->COMPRESSPOINTS(points);
  stats->CALCCUMULATIVEPROGRESS();
}

// ------------------------------------------------------------ TDailyStats

void TDailyStats::COMPRESSPOINTS(int32_t points) {
  Points = points;
  const int64_t d = Count();
  if (points <= 0 || points >= d) return;
  std::vector<TXMLNode*> days(Children().begin(), Children().end());
  std::vector<TXMLNode*> merged;
  auto roundHalfUp = [](int64_t numerator, int64_t denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
  };
  for (int64_t k = 0; k < points; ++k) {
    const int64_t from = roundHalfUp(d * k, points);
    const int64_t to = roundHalfUp(d * (k + 1), points) - 1;
    if (from >= d) break;
    TXMLNode* first = days[static_cast<size_t>(from)];
    for (int64_t i = from + 1; i <= to && i < d; ++i) {
      TXMLNode* day = days[static_cast<size_t>(i)];
      // Tests, hits and time are sums, but the pass count is a running figure, so the group takes
      // it from its last day.
      for (const char* name : {"test", "yes", "time"})
        first->SETATTRIBUTEINT(name, first->GETATTRIBUTEINT(name) + day->GETATTRIBUTEINT(name));
      if (i == to) {
        first->SETATTRIBUTEINT("pass", day->GETATTRIBUTEINT("pass"));
        first->SETATTRIBUTE("until", day->Name);
      }
      merged.push_back(day);
    }
  }
  // Deleting waits until the merging is done, so the pointers in days stay valid throughout.
  for (TXMLNode* day : merged) DELETENODE(day);
}

// Turns the running pass count into a gain per day: counts of 3, 5 and 4 give 3, 2 and -1. Needs
// the days in time order.
void TDailyStats::CALCCUMULATIVEPROGRESS() {
  int64_t previous = 0, sofar = 0;
  for (TXMLNode* day : Children()) {
    const int64_t pass = day->GETATTRIBUTEINT("pass");
    day->SETATTRIBUTEINT("pass_today", pass - previous);
    previous = pass;
    sofar += day->GETATTRIBUTEINT("time");
    day->SETATTRIBUTEINT("time_sofar", sofar);
  }
}

std::string TDailyStats::NAMETODATESTR(const std::string& name) {
  const std::string rest = name.empty() ? std::string() : name.substr(1);
  // Anything but eight digits is returned without its first character. The check also keeps stoi
  // from throwing on text that isn't a number.
  if (rest.size() != 8 || !std::all_of(rest.begin(), rest.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return rest;
  const int month = std::stoi(rest.substr(4, 2));
  const int day = std::stoi(rest.substr(6, 2));
  return rest.substr(0, 4) + " " + platform::ShortMonthName(month) + " " + std::to_string(day);
}

std::vector<std::string> TDailyStats::DAYTOSTRINGS(int32_t index) {
  // An index out of range becomes null, which asks for the totals.
  return DAYTOSTRINGS(index >= 0 && index < Count() ? Items(index) : nullptr);
}

// Returns seven lines in fixed positions, with empty strings where there is nothing to show, or no
// lines at all if there are no days. Null or this object itself selects the totals.
std::vector<std::string> TDailyStats::DAYTOSTRINGS(TXMLNode* day) {
  std::vector<std::string> lines;
  if (Count() == 0) return lines;
  const bool totals = day == nullptr || day == this;
  TXMLNode* firstDay = Items(0);
  TXMLNode* lastDay = Items(Count() - 1);
  TXMLNode* source = totals ? static_cast<TXMLNode*>(this) : day;

  const std::string date = NAMETODATESTR(totals ? firstDay->Name : day->Name);
  lines.push_back(_S("Date") + ": " + date);

  // After merging, the last point may cover several days, so its "until" is the true end. Its own
  // name serves only when that is empty.
  std::string until = totals ? lastDay->GETATTRIBUTE("until") : day->GETATTRIBUTE("until");
  if (totals && until.empty() && Count() >= 2) until = lastDay->Name;
  const std::string untilDate = until.empty() ? std::string() : NAMETODATESTR(until);
  lines.push_back(untilDate.empty() || untilDate == date ? std::string() : ". " + untilDate);

  const int64_t time = source->GETATTRIBUTEINT("time");
  lines.push_back(_S("Time") + ": " + FORMATFRIENDLYHMS(time));

  // The last running count is already the overall result, while a single day shows its gain, which
  // may be negative.
  const int64_t levels = totals ? lastDay->GETATTRIBUTEINT("pass") : day->GETATTRIBUTEINT("pass_today");
  const std::string levelText =
      levels > 0 ? "+" + std::to_string(levels) : (levels == 0 ? std::string("-") : std::to_string(levels));
  lines.push_back(_S("Levels") + ": " + levelText);

  const int64_t test = source->GETATTRIBUTEINT("test");
  const int64_t yes = source->GETATTRIBUTEINT("yes");
  if (test == 0) {
    lines.insert(lines.end(), 3, std::string());
  } else {
    lines.push_back(_S("Tests") + ": " + std::to_string(test));
    lines.push_back(_S("Score") + ": " + std::to_string(yes * 100 / std::max<int64_t>(1, test)) + "%");
    // Whole minutes are used, with at least one: 20 tests in 150 seconds count as 2 minutes and
    // give 10.
    lines.push_back(_S("Speed") + ": " + std::to_string(test / std::max<int64_t>(1, time / 60)) +
                    " Test/min");
  }
  return lines;
}
