// The interface texts on the screens a user sees, in each of the fifteen
// translated languages: the language is chosen as on the Settings page, the
// home pages (the drill wizard's steps too), each course tab's first page
// with its bar, the ear trainer's two trainers, the speed trainer's drills,
// a drill's page and the solo, the note-input set-up and the window's menu
// are opened, and every text they
// show is collected (the HTML views' text, the controls' captions, the texts
// the painted controls draw, the menu items). The same screens are first
// visited in English. A text is reported when it is still English although
// it should not be:
// - a text the store was asked for and found no translation of, shown as
//   its English (with its inserts filled in), or
// - a text equal to a table key that has a translation for the language:
//   shown without asking the store, or
// - a text the English screens show, shown as it is in another language
//   (a text the program shows without the store), unless a table gives it
//   as that language's own text.
// A few texts stay English on purpose; they are listed below with why.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QString>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/cvn_input.h"
#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_instrument.h"
#include "eartraining/cvn_zqkt.h"
#include "home/cvn_home.h"
#include "home/cvn_home_account.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"
#include "home/cvn_home_settings.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_menus.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "speedtraining/kxv_data.h"
#include "eartraining/cvn_te_frame.h"
#include "ui/appbuttons.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_volumeknob.h"
#include "tests/app/program_window.h"

namespace {

const char* const kLanguages[] = {"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
                                  "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"};

// Texts that stay English in every language, and why: they are names, or
// written so in every language. where: a part of the place's description
// the entry is limited to (empty: anywhere).
struct Kept {
  const char* text;
  const char* where;
  const char* why;
};
const Kept kKept[] = {
    {"Pelmora", "", "a course's name"},
    {"Quillet", "", "a course's name"},
    {"Nimbrel", "", "a course's name"},
    {"Fennick", "", "a drill trainer's name"},
    {"Raskell", "", "a drill trainer's name"},
    {"Goviak", "", "a drill trainer's name"},
    {"CVN", "", "the program's name"},
    {"OK", "", "written so in every language"},
    {"ASIO", "", "the name of a sound-driver standard"},
    {"(ESC)", "", "the name of the key on the keyboard"},
};

// The note-on-chord trainer's interval symbols ("m3" minor third, "P5"
// perfect fifth): music notation, written so in every language.
bool intervalSymbol(const std::string& text) {
  static const std::set<std::string> symbols = {"m2", "M2", "m3", "M3", "P4", "#4",
                                                "P5", "m6", "M6", "m7", "M7"};
  return symbols.count(text) > 0;
}

// The languages' own names, as the language choice shows them.
const std::set<std::string>& languageNames() {
  static std::set<std::string> names;
  if (names.empty())
    for (int32_t i = 0; i < _S_LANGUAGE_COUNT(); ++i) names.insert(_S_LANGUAGE_NAME(i));
  return names;
}

// Whether every part of a text between " · " is in the set.
bool allPartsIn(const std::string& text, const std::set<std::string>& set) {
  size_t from = 0;
  while (true) {
    const size_t dot = text.find(" \u00b7 ", from);
    if (!set.count(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from))) return false;
    if (dot == std::string::npos) return true;
    from = dot + 4;
  }
}

// The instrument catalogue's instrument names.
bool instrumentName(const std::string& text) {
  if (!INSTRUMENTS) return false;
  for (int32_t i = 0; TCvnInstrument* instrument = INSTRUMENTS->GETINSTRUMENT(i); ++i)
    if (instrument->VAL("Name") == text) return true;
  return false;
}

bool kept(const std::string& text, const std::string& where) {
  for (const Kept& k : kKept)
    if (text == k.text && where.find(k.where) != std::string::npos) return true;
  if (intervalSymbol(text) || allPartsIn(text, languageNames()) || instrumentName(text)) return true;
  // Web and mail addresses.
  if (text.find('@') != std::string::npos || text.starts_with("www.")) return true;
  // The sound lists are filled with the General MIDI names as the
  // synthesiser's patch list gives them: the sounds' names.
  if (where.find("(sound list)") != std::string::npos) {
    for (const char* name : PATCHNAMES)
      if (text == name || text + " " == name) return true;
    for (const char* name : DRUMNOTENAMES)
      if (text == name) return true;
  }
  return false;
}

std::vector<std::string> htmlLines(const std::string& html, bool everyTag = false);

// The course texts, which this version has in English only: the course
// pages and lists, and the speed trainer's drill pages (their titles and
// instructions).
const std::vector<std::string>& courseTexts() {
  static std::vector<std::string> texts;
  if (!texts.empty()) return texts;
  const auto read = [](const std::string& path) {
    std::ifstream in(std::string(CVN_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  std::vector<std::string> sources;
  for (const char* course : {"resources/pack/zqkt/zqkt_course.pxml", "resources/pack/kxv/kxv_course.pxml"}) {
    const std::string xml = read(course);
    const size_t from = xml.find("<eng>"), to = xml.find("</eng>");
    if (from == std::string::npos || to == std::string::npos) continue;
    // Each string's text, its markup escaped in the file.
    std::string english = xml.substr(from + 5, to - from - 5);
    for (const std::string& piece : htmlLines(english, true)) sources.push_back(piece);
  }
  // The drill list's class headings ("1. Single Speed Training").
  std::vector<std::string> index;
  LOADKXVPAGE(index, 3000, 0);
  for (const std::string& line : index)
    for (size_t at = line.find("<b>"); at != std::string::npos; at = line.find("<b>", at + 3))
      sources.push_back(line.substr(at + 3, line.find("</b>", at) - at - 3));
  for (const TKxvPage& page : KXVPAGES()) {
    sources.push_back(page.Title);
    std::istringstream lines(read("resources/embedded/kxv/" + std::to_string(page.Id) + ".txt"));
    // Each instruction line after its mark ("li ", "li! ", "+ ").
    for (std::string line; std::getline(lines, line) && line != "---";)
      sources.push_back(line.substr(line.find(' ') == std::string::npos ? 0 : line.find(' ') + 1));
  }
  for (const std::string& source : sources)
    for (const std::string& piece : htmlLines(source, true))
      if (piece.size() >= 4) texts.push_back(piece);
  // The longest first, so that a text is taken out whole before its parts.
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return texts;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Whether a text has a word to read: two letters of the Latin alphabet in
// a row, other than a unit ("440 Hz"). Numbers, note names such as "C4"
// and signs are no English.
bool hasWord(const std::string& text) {
  static const std::set<std::string> units = {"Hz", "bpm", "ms", "dB"};
  std::string word;
  const auto isWord = [&] { return word.size() >= 2 && !units.count(word); };
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (isWord()) return true;
    word.clear();
  }
  return isWord();
}

// Whether nothing but course text is left to read, on the course tabs'
// pages and the speed trainer's views over them.
bool courseTextOnly(std::string text, const std::string& where) {
  if (where.find("the course tab") == std::string::npos &&
      where.find("the speed trainer's") == std::string::npos)
    return false;
  // The first or the last line of a course text that a painted list wrapped
  // (two words at least, ending at a blank of the whole).
  const std::string line = trimmed(text);
  if (line.find(' ') != std::string::npos)
    for (const std::string& course : courseTexts()) {
      if (course.size() <= line.size()) continue;
      if (course.compare(0, line.size(), line) == 0 && course[line.size()] == ' ') return true;
      const size_t tail = course.size() - line.size();
      if (course.compare(tail, line.size(), line) == 0 && course[tail - 1] == ' ') return true;
    }
  for (const std::string& course : courseTexts())
    for (size_t at; (at = text.find(course)) != std::string::npos;) text.erase(at, course.size());
  return !hasWord(text);
}

// ------------------------------------------------------------ texts

void collapse(std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    const bool b = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (b) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  s = out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void appendCodePoint(std::string& out, uint32_t cp) {
  const char32_t one = static_cast<char32_t>(cp);
  out += QString::fromUcs4(&one, 1).toStdString();
}

// The lines of text an HTML source shows: tags of blocks and line breaks
// end a line, other tags go, entities are decoded (a no-break space is a
// blank), comments, scripts and style sheets are left out.
std::vector<std::string> htmlLines(const std::string& html, bool everyTag) {
  static const std::set<std::string> blocks = {
      "p",  "br", "div", "td", "th", "tr", "li", "ul", "ol",  "table", "h1",  "h2",   "h3",
      "h4", "h5", "h6",  "hr", "title", "option", "center", "blockquote", "dd", "dt", "dl",
      "form", "input", "select", "textarea", "button", "img", "body", "head", "html", "tbody"};
  std::vector<std::string> lines;
  std::string line;
  const auto endLine = [&] {
    collapse(line);
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        const size_t end = html.find("-->", i + 4);
        i = end == std::string::npos ? html.size() : end + 3;
        continue;
      }
      const size_t end = html.find('>', i + 1);
      if (end == std::string::npos) break;
      size_t n = i + 1;
      if (n < end && html[n] == '/') ++n;
      size_t e = n;
      while (e < end && std::isalnum(static_cast<unsigned char>(html[e]))) ++e;
      const std::string name = lower(html.substr(n, e - n));
      i = end + 1;
      if ((name == "script" || name == "style") && html[n - 1] != '/') {
        const size_t close = lower(html).find("</" + name, i);
        i = close == std::string::npos ? html.size() : close;
        continue;
      }
      if (everyTag || blocks.count(name)) endLine();
      continue;
    }
    if (c == '&') {
      const size_t semi = html.find(';', i + 1);
      if (semi != std::string::npos && semi - i <= 10) {
        const std::string name = html.substr(i + 1, semi - i - 1);
        static const std::map<std::string, uint32_t> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '},
            {"copy", 0xA9}, {"reg", 0xAE}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
            {"laquo", 0xAB}, {"raquo", 0xBB}, {"middot", 0xB7}, {"bull", 0x2022}};
        uint32_t cp = 0;
        if (!name.empty() && name[0] == '#')
          cp = static_cast<uint32_t>(name.size() > 1 && (name[1] == 'x' || name[1] == 'X')
                                         ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                         : std::strtoul(name.c_str() + 1, nullptr, 10));
        else if (auto it = named.find(name); it != named.end())
          cp = it->second;
        if (cp) {
          if (cp == 0xA0) cp = ' ';
          appendCodePoint(line, cp);
          i = semi + 1;
          continue;
        }
      }
    }
    // A no-break space written as the character shows as a blank.
    if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < html.size() &&
        static_cast<unsigned char>(html[i + 1]) == 0xA0) {
      line += ' ';
      i += 2;
      continue;
    }
    line += c;
    ++i;
  }
  endLine();
  return lines;
}

// A caption as shown: without its accelerator marks ("&&" shows one "&").
std::string shownCaption(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += caption[i];
  }
  collapse(out);
  return out;
}

// The English a key shows: without a "|=|" context part and "{{...}}" notes,
// escapes as the store turns them.
std::string keyEnglish(const std::string& key) {
  std::string s = key.substr(0, key.find("|=|"));
  for (size_t open; (open = s.find("{{")) != std::string::npos;) {
    const size_t close = s.find("}}", open);
    if (close == std::string::npos) break;
    s.erase(open, close + 2 - open);
  }
  for (size_t at; (at = s.find("\\n")) != std::string::npos;) s.replace(at, 2, "\n");
  for (size_t at; (at = s.find("\\r")) != std::string::npos;) s.replace(at, 2, "");
  return s;
}

bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the English form (its inserts "{n}" match anything) stands in the
// text as whole words.
bool showsForm(const std::string& text, const std::vector<std::string>& parts) {
  // parts: the literal pieces between the inserts, in order.
  size_t from = 0;
  while (true) {
    const size_t at = text.find(parts.front(), from);
    if (at == std::string::npos) return false;
    from = at + 1;
    if (at > 0 && letter(text[at - 1]) && letter(parts.front().front())) continue;
    size_t end = at + parts.front().size();
    bool ok = true;
    for (size_t p = 1; p < parts.size() && ok; ++p) {
      if (parts[p].empty()) continue;
      const size_t next = text.find(parts[p], end);
      if (next == std::string::npos) ok = false;
      else end = next + parts[p].size();
    }
    if (!ok) return false;
    const std::string& last = parts.back();
    if (!last.empty() && end < text.size() && letter(text[end]) && letter(last.back())) continue;
    return true;
  }
}

// The literal pieces of each form of a key ("one||many"), as shown.
std::vector<std::vector<std::string>> formsOf(const std::string& key) {
  std::vector<std::vector<std::string>> forms;
  std::string english = keyEnglish(key);
  size_t start = 0;
  while (true) {
    const size_t bar = english.find("||", start);
    std::string form = english.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    std::string plain;
    for (const std::string& l : htmlLines(form)) plain += (plain.empty() ? "" : " ") + l;
    std::vector<std::string> parts;
    std::string piece;
    for (size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == '{' && i + 2 < plain.size() && plain[i + 1] >= '1' && plain[i + 1] <= '9' &&
          plain[i + 2] == '}') {
        collapse(piece);
        parts.push_back(piece);
        piece.clear();
        i += 2;
        continue;
      }
      piece += plain[i];
    }
    collapse(piece);
    parts.push_back(piece);
    // Leading empty pieces (a form that starts with an insert) drop out.
    while (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());
    bool letters = false;
    for (const auto& p : parts)
      for (char c : p) letters = letters || (c >= 'A' && c <= 'z' && std::isalpha(static_cast<unsigned char>(c)));
    if (letters && !parts.front().empty()) forms.push_back(parts);
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  return forms;
}

// ------------------------------------------------------------ the check

struct ShownText {
  std::string text;
  std::string where;
};

class ScreenTexts : public apptest::ProgramWindow {
protected:
  void SetUp() override {
    ProgramWindow::SetUp();
    platform::SetDialogAnswerer([](const TMessageDialog&) { return mrCancel; });
    // The texts the tables translate, per language: key's English -> whether
    // this language has a text other than the English.
    for (const TBuiltinTable* table : BUILTINTABLES())
      for (size_t i = 0; i < table->Count; ++i) {
        const TBuiltinRow& row = table->Rows[i];
        std::string english = keyEnglish(row.Key);
        if (english.find("||") != std::string::npos || english.find('{') != std::string::npos) continue;
        collapse(english);
        const std::string record = row.Record;
        for (const char* lang : kLanguages) {
          const std::string mark = std::string("\x01") + lang + "\x02";
          const size_t at = record.find(mark);
          if (at == std::string::npos) continue;
          const size_t begin = at + mark.size();
          std::string text = record.substr(begin, record.find('\x03', begin) - begin);
          collapse(text);
          if (!text.empty() && text != english) translated[lang].insert(english);
          if (!text.empty()) texts[lang].insert(text);
        }
      }
  }
  void TearDown() override {
    if (THEAPPSTRINGS) THEAPPSTRINGS->RECORDMISSES(false);
    platform::SetModalRunnerForTests(nullptr);
    platform::SetDialogAnswerer(nullptr);
    ProgramWindow::TearDown();
  }

  void add(const std::string& text, const std::string& where) {
    std::string t = text;
    collapse(t);
    if (!t.empty()) shown.push_back({t, where});
  }
  void addCaption(const std::string& caption, const std::string& where) { add(shownCaption(caption), where); }

  // The texts of the controls under root that show (all == true: every
  // control of the form, shown or not, as a form of tab pages holds them).
  void collectControls(TControl* root, const std::string& where, bool all) {
    if (!root || (!all && !root->Visible())) return;
    if (auto* view = dynamic_cast<THtmlViewer*>(root)) {
      const std::string place = Home() && view == Home()->FHV ? "the user line" : where;
      const std::string html = view->DocumentSource();
      for (const std::string& line : htmlLines(html, false)) add(line, place);
      // The pieces between any two tags (a label before a link, say) for
      // the texts shown as they are.
      for (const std::string& piece : htmlLines(html, true)) pieces.push_back({piece, place});
    } else if (auto* knob = dynamic_cast<TVolumeKnob*>(root)) {
      addCaption(knob->Caption(), where + " (knob)");
    } else if (auto* graphic = dynamic_cast<TGraphicControl*>(root)) {
      addCaption(graphic->Caption(), where);
    } else if (auto* speed = dynamic_cast<TSpeedButton*>(root)) {
      addCaption(speed->Caption(), where);
    }
    for (TControl* child : root->ChildList()) collectControls(child, where, all);
  }
  // The toolkit's own texts: labels, buttons, tabs, group titles, list
  // headers and the fields' and lists' texts.
  void collectWidgets(QWidget* top, const std::string& where, bool all) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (!all && !w->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(w)) {
        QString text = label->text();
        if (Qt::mightBeRichText(text)) {
          for (const std::string& line : htmlLines(text.toStdString())) add(line, where);
        } else {
          addCaption(text.toStdString(), where);
        }
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        addCaption(button->text().toStdString(), where);
      } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < bar->count(); ++i) addCaption(bar->tabText(i).toStdString(), where);
      } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        addCaption(group->title().toStdString(), where);
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A list of General MIDI sounds is told apart by its first entry.
        const bool sounds = combo->count() > 0 && (combo->itemText(0).toStdString() == PATCHNAMES[0] ||
                                                   combo->itemText(0).toStdString() == DRUMNOTENAMES[0]);
        for (int i = 0; i < combo->count(); ++i)
          add(combo->itemText(i).toStdString(), sounds ? where + " (sound list)" : where);
      } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        add(edit->placeholderText().toStdString(), where);
      } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        if (QTreeWidgetItem* head = tree->headerItem())
          for (int c = 0; c < head->columnCount(); ++c) add(head->text(c).toStdString(), where + " (list header)");
      }
    }
  }
  // The texts the painted controls draw as the window is painted whole.
  void collectPainted(const std::string& where) {
    std::vector<std::string> drawn;
    platform::SetPaintedTextRecorderForTests([&](const std::string& text) { drawn.push_back(text); });
    Grab();
    platform::SetPaintedTextRecorderForTests(nullptr);
    for (const std::string& text : drawn) add(text, where + " (painted)");
  }
  void collectWindow(const std::string& where) {
    collectControls(form, where, false);
    collectWidgets(Window(), where, false);
    collectPainted(where);
    if (Home() && Home()->Showing())
      for (THomeMenuItem item : Home()->MenuList) add(Home()->MENUCAPTION(item), where + " (home menu)");
  }
  // The menu bar's items that do not show in full on the bar (put away
  // under its extension button, or cut by its edge).
  std::vector<std::string> hiddenMenuItems() {
    std::vector<std::string> hidden;
    for (QMenuBar* bar : Window()->findChildren<QMenuBar*>()) {
      if (!bar->isVisible()) continue;
      for (QAction* action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QRect r = bar->actionGeometry(action);
        if (r.isEmpty() || !bar->rect().contains(r)) hidden.push_back(action->text().toStdString());
      }
    }
    return hidden;
  }
  void collectMenu() {
    std::vector<TMenuItem*> items{MAINMENU ? MAINMENU->Items() : nullptr};
    while (!items.empty()) {
      TMenuItem* item = items.back();
      items.pop_back();
      if (!item) continue;
      if (item != MAINMENU->Items() && item->Caption() != "-") addCaption(item->Caption(), "the window's menu");
      for (int32_t i = 0; i < item->Count(); ++i) items.push_back(item->Items(i));
    }
  }

  void chooseLanguage(const std::string& code) {
    CVNADMIN->OPENTAB(CVNADMIN->GETOPENTABS(0), true);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
    Home()->OPENMENUITEM(miSettings);
    auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
    ASSERT_TRUE(settings && WaitFor([&] { return settings->Showing(); }));
    ClickLink(settings->FHV, "cmd:language=" + code);
    ASSERT_TRUE(WaitFor([&] { return _S_LANGUAGE_GET("") == code; })) << code;
    Settle(100);
  }
  void showTab(TTabInfo* tab, const std::string& where) {
    TCvnModule* module = CVNADMIN->OPENTAB(tab, true);
    ASSERT_TRUE(module && WaitFor([&] { return module->Showing(); })) << where;
    Settle(60);
    collectWindow(where);
  }
  void visitHome() {
    TTabInfo* homeTab = CVNADMIN->GETOPENTABS(0);
    CVNADMIN->OPENTAB(homeTab, true);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
    for (int32_t i = miBackup; i < miUnused; ++i) {
      const auto item = static_cast<THomeMenuItem>(i);
      Home()->OPENMENUITEM(item);
      TCvnFrame* page = Home()->PAGE(item);
      if (!page) continue;
      WaitFor([&] { return page->Showing(); }, 3000);
      Settle(40);
      static const char* const names[] = {"", "Backup", "Courses", "Drills", "Help", "Instruments",
                                          "Mailbox", "Account", "Settings", "About", "System",
                                          "Tools", "Tutorials", "Tuning", "Videos"};
      collectWindow(std::string("home page ") + names[i]);
      if (item == miAccount) {
        // Its forms, each as its link opens it, and back.
        auto* account = dynamic_cast<TCvnHomeAccount*>(page);
        for (const char* status : {"create_form", "login_form", "recover_form"}) {
          if (!account) break;
          account->SETSTATUS(status);
          Settle(60);
          collectWindow(std::string("the account page's ") + status);
        }
        if (account) account->SETSTATUS("unreg");
      }
      if (item == miDrills) {
        // "New drill": the trainer, the instrument, the tuning, the title
        // form, then cancelled.
        auto* drills = dynamic_cast<TCvnHomeDrills*>(page);
        if (!drills) continue;
        Click(CentreOf(drills->Button1));
        Settle(60);
        collectWindow("the drill wizard");
        ClickLink(drills->FHV, "Goviak");
        Settle(40);
        // The catalogue's instrument, by its name in the chosen language.
        ClickLink(drills->FHV, _S("Guitar (classical)"));
        Settle(40);
        const std::string source = drills->FHV->DocumentSource();
        if (const size_t at = source.find("href=\"wiz:tuning@"); at != std::string::npos) {
          const size_t from = at + 6;
          ClickLink(drills->FHV, source.substr(from, source.find('"', from) - from));
          Settle(40);
        }
        collectWindow("the drill wizard's title form");
        ClickLink(drills->FHV, "wiz:stop");
        Settle(40);
      }
    }
  }

  // Every screen of the visit: the home pages, then each course tab.
  void visitAll() {
    visitHome();
    for (int32_t i = 1; i < CVNADMIN->GETOPENTABCOUNT(); ++i) {
      TTabInfo* tab = CVNADMIN->GETOPENTABS(i);
      showTab(tab, "the course tab " + tab->Name);
      TCvnModule* module = tab->MODULE();
      if (auto* zqkt = dynamic_cast<TCvnZQKT*>(module)) {
        // Each trainer with its side bar and settings, the set-up of the
        // note input, and back to the course's first page.
        for (const auto& [tag, name] : {std::pair<int32_t, const char*>{3, "the ear trainer's lines view"},
                                        {6, "the ear trainer's note-on-chord view"}}) {
          Click(CentreOf(zqkt->MAINBUTTON(tag)));
          WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }, 3000);
          Settle(60);
          collectWindow(name);
        }
        if (auto* input = dynamic_cast<TfrNoteInput*>(zqkt->FNoteInput)) input->OPENSETUP();
        Click(CentreOf(zqkt->MAINBUTTON(0)));
        WaitFor([&] { return zqkt->FHV->Showing(); }, 3000);
      }
      if (auto* kxv = dynamic_cast<TCvnKXV*>(module)) {
        Click(CentreOf(kxv->btnSettings));
        WaitFor([&] { return kxv->Settings && kxv->Settings->Showing(); }, 3000);
        Settle(60);
        collectWindow("the speed trainer's settings");
        Click(CentreOf(kxv->btnSettings));
        // The drills with the speed curve beside them, and a drill's page
        // (the view shows the drill last opened; its link goes back to the
        // list).
        Click(CentreOf(kxv->btnDrills));
        Settle(150);
        const auto listShown = [&] { return kxv->FHV->LinkRect("kxv:drills_home").Right == 0; };
        if (!listShown()) {
          collectWindow("the speed trainer's drill page");
          ClickLink(kxv->FHV, "kxv:drills_home");
          WaitFor(listShown, 3000);
          Settle(100);
        }
        collectWindow("the speed trainer's drills");
        ClickLink(kxv->FHV, "String by string");
        WaitFor([&] { return !listShown(); }, 3000);
        Settle(150);
        collectWindow("the speed trainer's drill page");
        // The solo with its score and its keys.
        Click(CentreOf(kxv->btnSolo));
        Settle(200);
        collectWindow("the speed trainer's solo");
        Click(CentreOf(kxv->btnCourse));
        Settle(100);
      }
    }
  }

  // Whether the text is the language's own: a text of its tables, one with
  // the page's colon after it ("Navigation:"), or one followed by a value
  // or a name ("Version: 3.1", "Instrument: Guitar").
  bool ownText(const std::string& code, const std::string& text) {
    const std::set<std::string>& own = texts[code];
    if (own.count(text)) return true;
    if (text.size() > 1 && text.back() == ':' && own.count(text.substr(0, text.size() - 1))) return true;
    for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
      const std::string label = text.substr(0, blank), rest = text.substr(blank + 1);
      if (own.count(label) && (!hasWord(rest) || kept(rest, ""))) return true;
    }
    return false;
  }

  std::vector<ShownText> shown, pieces;
  std::map<std::string, std::set<std::string>> translated;
  // Every text of the tables per language: a shown text among them is a
  // translation (French writes "Wide" as "Large"), not English.
  std::map<std::string, std::set<std::string>> texts;
};

TEST_F(ScreenTexts, NoScreenShowsEnglishInAnotherLanguage) {
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NE(Courses(), nullptr);
  // Every course's tab, opened once as the user does.
  const int32_t courses = Courses()->COURSECOUNT();
  for (int32_t row = 0; row < courses; ++row) {
    DoubleCourseClick(row);
    ASSERT_TRUE(WaitFor([&] { return !Home()->Showing(); })) << "course row " << row;
    Settle(200);
    CVNADMIN->OPENTAB(CVNADMIN->GETOPENTABS(0), true);
    ASSERT_TRUE(WaitFor([&] { return Home()->Showing(); }));
  }
  ASSERT_EQ(CVNADMIN->GETOPENTABCOUNT(), 1 + courses);

  // The note-input set-up shows as a dialog; its texts are read while it shows.
  platform::SetModalRunnerForTests([&](TForm& dialog) {
    collectControls(&dialog, "the note-input set-up", true);
    collectWidgets(dialog.Widget(), "the note-input set-up", true);
    addCaption(dialog.Caption(), "the note-input set-up");
  });

  // The English screens first: every text they show.
  if (_S_LANGUAGE_GET("") != "eng") chooseLanguage("eng");
  shown.clear();
  pieces.clear();
  visitAll();
  collectMenu();
  std::set<std::string> english;
  for (const std::vector<ShownText>* list : {&shown, &pieces})
    for (const ShownText& s : *list) english.insert(trimmed(s.text));
  ASSERT_TRUE(english.count("Settings")) << "the English screens were not visited";

  std::map<std::string, std::vector<std::string>> reports;
  const char* only = getenv("CVN_TEXTS_ONLY");
  for (const char* code : kLanguages) {
    if (only && std::string(only) != code) continue;
    SCOPED_TRACE(code);
    // Recorded from the choice on: the pages are made again in the new
    // language as it changes.
    THEAPPSTRINGS->RECORDMISSES(true);
    THEAPPSTRINGS->TAKEMISSES();
    chooseLanguage(code);
    shown.clear();
    pieces.clear();
    visitAll();
    collectMenu();
    for (const std::string& item : hiddenMenuItems())
      reports[code].push_back(std::string(code) + ": " + item + ": the window's menu bar (not shown in full)");
    const std::set<std::string> misses = THEAPPSTRINGS->TAKEMISSES();
    THEAPPSTRINGS->RECORDMISSES(false);
    if (getenv("CVN_TEXTS_DEBUG")) {
      for (const std::string& m : misses) std::printf("MISS %s\t%s\n", code, m.c_str());
      for (const ShownText& s : shown) std::printf("SHOWN %s\t%s\t%s\n", code, s.where.c_str(), s.text.c_str());
    }
    // (a) Missed lookups shown as their English.
    std::set<std::string> reported;
    std::vector<std::string>& out = reports[code];
    for (const std::string& key : misses) {
      for (const auto& form : formsOf(key)) {
        for (const ShownText& s : shown) {
          if (!showsForm(s.text, form)) continue;
          std::string english = keyEnglish(key);
          collapse(english);
          if (kept(english, s.where) || courseTextOnly(s.text, s.where) || !reported.insert(english).second) break;
          out.push_back(std::string(code) + ": " + english + ": " + s.where + " (no translation)");
          break;
        }
      }
    }
    // (b) Table keys shown as they are: no lookup was made.
    // A label's colon is the page's own: "Text size:" shows the key "Text size".
    const std::set<std::string>& keys = translated[code];
    std::vector<ShownText> candidates = shown;
    candidates.insert(candidates.end(), pieces.begin(), pieces.end());
    for (const ShownText& s : candidates) {
      std::string text = s.text;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::string bare = text;
      if (!bare.empty() && bare.back() == ':') bare.pop_back();
      if ((!keys.count(text) && !keys.count(bare)) || texts[code].count(text)) continue;
      if (kept(text, s.where) || courseTextOnly(text, s.where) || !reported.insert(text).second) continue;
      out.push_back(std::string(code) + ": " + text + ": " + s.where + " (shown without the tables)");
    }
    // (c) Texts of the English screens shown as they are.
    for (const ShownText& s : candidates) {
      const std::string text = trimmed(s.text);
      if (!hasWord(text) || !english.count(text) || ownText(code, text)) continue;
      if (kept(text, s.where) || courseTextOnly(text, s.where) || !reported.insert(text).second) continue;
      out.push_back(std::string(code) + ": " + text + ": " + s.where + " (as on the English screens)");
    }
  }

  std::string all;
  for (const char* code : kLanguages) {
    std::printf("%s: %zu English texts\n", code, reports[code].size());
    for (const std::string& r : reports[code]) all += r + "\n";
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("checked 15 languages in %.1f s\n", seconds);
  EXPECT_TRUE(all.empty()) << "texts still English:\n" << all;
}

}  // namespace
