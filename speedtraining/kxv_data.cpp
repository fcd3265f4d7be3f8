/*
 * Builds the lines of a catalogue page from its id and appends them to the caller's list.
 * LOADKXVPAGE checks the id against a static table and then picks the drill index, a random-phrase
 * page written out in code, or a page read from an embedded text resource. Drill pages of the last
 * two kinds get their options and closing lines from pageFooter. The builders collect a page in a
 * list of their own before appending it, because addItem looks for earlier items in the list it is
 * given and would otherwise find the caller's.
 */
#include "speedtraining/kxv_data.h"

#include <algorithm>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"

namespace {

// Puts a gap before an item unless it is the first one in the list.
void addItem(std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines) {
    if (l.find("<li>") != std::string::npos) {
      lines.push_back("<br><br>");
      // The loop has to end right after the push_back, which may move the vector's storage and
      // leave the loop's iterators invalid.
      break;
    }
  }
  lines.push_back("<li>");
  lines.push_back(text);
}

const TKxvPage* findPage(int32_t id) {
  for (const TKxvPage& p : KXVPAGES())
    if (p.Id == id) return &p;
  return nullptr;
}

// The link is the command that TkxvAdmin::loadDrill takes apart: the id up to the first semicolon,
// then the title. Page 3102 gives "kxv:drills.Drill:3102;1.1 String by string". The drill that
// equals current gets a bullet after its link.
std::string linkLine(const TKxvPage& p, int32_t current) {
  std::string line = std::string("<br>") + p.Index + "&nbsp;" + "<a href=\"kxv:drills.Drill:" + std::to_string(p.Id) +
                     ";" + p.Index + " " + p.Title + "\">" + p.Title + "</a>";
  if (p.Id == current) line += "&nbsp;&bull;";
  return line;
}

void classGroup(std::vector<std::string>& lines, int32_t cls, int32_t current) {
  static const char* headings[] = {"",
                                   "<font size=+1><b>1. Single Speed Training</b></font>",
                                   "<font size=+1><b>2. Double Speed Training</b></font>",
                                   "<font size=+1><b>3. Chromatic Speed Training</b></font>",
                                   "<font size=+1><b>4. Scale Speed Training</b></font>",
                                   "<font size=+1><b>5. Pattern Speed Training</b></font>",
                                   "<font size=+1><b>6. Random Speed Training</b></font>",
                                   "<font size=+1><b>7. Burst Speed & Special Drills</b></font>"};
  // cls is used directly as the index, so it must lie in 1..7; entry 0 is a filler.
  lines.push_back(headings[cls]);
  lines.push_back("<br>");
  // The links in the order of their numbers.
  std::vector<const TKxvPage*> links;
  // Compares the digit before the dot, so "3.2" belongs to class 3. An unlisted page has an empty
  // Index whose first character is the terminator; the first test fails on it, and the second
  // character is not read.
  for (const TKxvPage& p : KXVPAGES())
    if (p.Index[0] - '0' == cls && p.Index[1] == '.') links.push_back(&p);
  // The table is in id order, where 3101 is "1.4" and 3102 is "1.1", so the links need sorting.
  // The comparison is by text and holds while one digit follows the dot: "7.10" would come before
  // "7.2".
  std::sort(links.begin(), links.end(),
            [](const TKxvPage* a, const TKxvPage* b) { return std::string(a->Index) < std::string(b->Index); });
  for (size_t i = 0; i < links.size(); ++i) {
    // Sets a gap before the fourth link, "7.4".
    if (cls == 7 && i == 3) lines.push_back("<br>");
    lines.push_back(linkLine(*links[i], current));
  }
  lines.push_back("<br>");
  if (cls != 7) lines.push_back("<br>");
}

void indexPage(std::vector<std::string>& lines, int32_t current) {
  std::vector<std::string> page = {"<table border=0>", "<tr valign=top>"};
  // Each inner row is one column of the page, from top to bottom, and 0 is an empty place.
  const int32_t columns[3][3] = {{1, 3, 5}, {2, 4, 6}, {7, 0, 0}};
  for (int c = 0; c < 3; ++c) {
    if (c > 0) page.push_back("<td valign=top width=50>&nbsp;</td>");
    page.push_back("<td valign=top><nobr>");
    for (int32_t cls : columns[c])
      if (cls) classGroup(page, cls, current);
    page.push_back("</td>");
  }
  for (const char* l : {"</tr>", "</table>", "<p>&nbsp;", "<p>&nbsp;"}) page.push_back(l);
  for (std::string& l : page) {
    DELETEBETWEENTAGS("temp", l, true);
    lines.push_back(l);
  }
}

// The fretboard items and the footer of a drill page, and its end.
void pageFooter(std::vector<std::string>& page, int32_t id) {
  // The id decides the options: 3601 gets the start position, the automatic moving and the finger
  // switch, while 3704 gets just the way back. The lines that close the list and the page come
  // last, so the exercise text of an embedded page follows them.
  if (id < 3700) {
    addItem(page, _S("Change starting position on the fretboard:") + " <calc TranspRoot>");
    addItem(page, _S("Automatically play up and down the fretboard:") + " <calc TranspAuto>");
  }
  if (id > 3000 && id < 3700)
    addItem(page, _S("Show fingers:") +
                      " [<a href=\"kxv:toggle_drill_fingering\"><calc DrillFingeringYesNo></a>]");
  addItem(page, "<a href=\"kxv:drills_home\">" + _S("Back to Drills list") + "</a> (ESC)");
  page.push_back("</ul></p>");
  page.push_back("</html>");
}

void randomPage(std::vector<std::string>& lines, int32_t id) {
  // These pages carry no exercise text. CREATERANDOMDRILL makes the phrase and joins these lines
  // into the tune's Description.
  std::vector<std::string> page = {"<html>", "<p><ul>"};
  const bool linear = id == 3601;
  addItem(page, _S(linear ? "This exercise is based on a random phrase of 8 notes, played up and down and repeated twice."
                          : "This exercise is based on a random phrase of 8 notes repeated four times."));
  addItem(page, _S("The actual phrase is created on the spot, and changes every time you reopen this page."));
  page.push_back(_S("If you want a different phrase now, <a href=\"kxv:random_new\">click here to create a new one.</a>"));
  if (linear) {
    addItem(page, _S("This exercise is called \"linear\" because the notes always go from low to high and back."));
  } else {
    addItem(page, _S("This exercise is called \"non-linear\" because the notes may go up and down within the phrase."));
    page.push_back(_S("(Non-linear phrases are usually more difficult to play than linear ones.)"));
  }
  addItem(page, _S("TIP: Start by practicing the phrase at a slow constant speed."));
  page.push_back(_S("Start the speed curve trainer only after you have memorized the phrase and can play it "
                    "smoothly at a slow speed."));
  addItem(page, _S("TIP: The more unusual and strange the phrase feels, the more you will benefit by practicing it."));
  pageFooter(page, id);
  lines.insert(lines.end(), page.begin(), page.end());
}

// A drill or demo page from its embedded text.
void embeddedPage(std::vector<std::string>& lines, int32_t id, bool drill) {
  const std::string name = "kxv/" + std::to_string(id) + ".txt";
  TMemoryStream stream;
  // A missing resource returns before anything is appended, so the caller's list stays as it was.
  if (!LOAD_RT_RCDATA(name, &stream)) {
    _ERROR("LOADKXVPAGE: the embedded page " + name + " is missing or empty");
    return;
  }
  const std::vector<std::string> text = SPLITLINES(stream.Bytes());
  size_t at = 0;
  std::vector<std::string> page;
  if (drill) {
    page = {"<html>", "<p><ul>"};
    // Lines that begin with none of the three marks are skipped. _S translates the text, and "li!
    // " items go in as they are.
    for (; at < text.size() && text[at] != "---"; ++at) {
      const std::string& l = text[at];
      if (l.rfind("li! ", 0) == 0) addItem(page, l.substr(4));
      else if (l.rfind("li ", 0) == 0) addItem(page, _S(l.substr(3)));
      else if (l.rfind("+ ", 0) == 0) page.push_back(_S(l.substr(2)));
    }
    pageFooter(page, id);
  } else {
    // A demo page shows no explanation, so this just moves on to the "---".
    for (; at < text.size() && text[at] != "---"; ++at) {
    }
  }
  // Without a "---" line at already equals the size, and no exercise text is added.
  if (at < text.size()) ++at;  // the "---"
  page.insert(page.end(), text.begin() + long(at), text.end());
  lines.insert(lines.end(), page.begin(), page.end());
}

}  // namespace

// Built on the first call and shared from then on. A new drill needs an entry here and its
// embedded text; to appear on the index, its Index must begin with a digit from 1 to 7 and a dot.
const std::vector<TKxvPage>& KXVPAGES() {
  static const std::vector<TKxvPage> pages = {
      {1011, "", "(demo phrase, ascending)"},
      {1012, "", "(demo phrase, descending)"},
      {3000, "", "(index of all drills)"},
      {3101, "1.4", "Zig zag"},
      {3102, "1.1", "String by string"},
      {3103, "1.3", "Chromatic"},
      {3104, "1.2", "Diagonal"},
      {3201, "", "(not on the index)"},
      {3202, "2.3", "Right hand stamina"},
      {3203, "", "(not on the index)"},
      {3204, "2.2", "Single to double, long"},
      {3205, "2.1", "Single to double, short"},
      {3301, "3.1", "Fixed position"},
      {3302, "3.2", "Moving position"},
      {3303, "3.3", "Chromatic scale"},
      {3408, "4.6", "Diminished"},
      {3411, "4.1", "Position 1 ([C]AGED)"},
      {3412, "4.2", "Position 2 (C[A]GED)"},
      {3413, "4.3", "Position 3 (CA[G]ED)"},
      {3414, "4.4", "Position 4 (CAG[E]D)"},
      {3415, "4.5", "Position 5 (CAGE[D])"},
      {3501, "5.1", "1234 Pattern"},
      {3503, "5.2", "13 Pattern"},
      {3504, "5.3", "1357 Arpeggio"},
      {3505, "5.4", "1357-6543 Combo"},
      {3601, "6.1", "Linear phrases"},
      {3602, "6.2", "Non-linear phrases"},
      {3701, "7.1", "Pull-off burst"},
      {3702, "7.2", "Hammer-on burst"},
      {3703, "7.3", "Tapping (32nd notes)"},
      {3704, "7.4", "Sweep Picking ex. 1"},
      {3705, "7.5", "Sweep Picking ex. 2"},
      {3706, "7.6", "Ex. 3 (2-chord sweep)"},
      {4000, "", "(the long solo)"},
  };
  return pages;
}

void LOADKXVPAGE(std::vector<std::string>& lines, int32_t id, int32_t current) {
  // An id outside the table ends here, so 3603 to 3609, which LOADDRILLTUNE treats as random
  // drills, add no lines.
  if (!findPage(id)) return;
  if (id == 3000) indexPage(lines, current);
  else if (id == 3601 || id == 3602) randomPage(lines, id);
  else embeddedPage(lines, id, id > 3000 && id < 4000);
}
