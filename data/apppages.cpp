/*
 * Finds a page of the course texts by id or index, reads its strings in the current language and
 * turns each paragraph into a line of HTML. Title and body calls meet in findPage, which yields
 * the page node with its language nodes, and pageText then looks up the numbered strings. For a
 * body, READOPTIONS turns a paragraph's keywords into an option set and _S_FORMAT_TEXT_BLOCK wraps
 * the text by that set. The hidden-run flag passes from one paragraph to the next, so paragraphs
 * must be handled in document order.
 */
#include "data/apppages.h"

#include <cctype>
#include <mutex>
#include <shared_mutex>

#include "data/appdotmap.h"
#include "data/appstrings.h"
#include "foundation/appxml.h"

namespace {

bool lettersHave(const std::string& letters, const char* any) {
  return letters.find_first_of(any) != std::string::npos;
}

// An "o" attribute wins even when it is empty; "options" is read only when "o" is absent.
std::string pageLetters(TXMLNode* page) {
  if (page->HASATTRIBUTE("o")) return page->GETATTRIBUTE("o");
  return page->GETATTRIBUTE("options");
}

// A page found with the language nodes its texts are read from.
struct TFoundPage {
  TXMLNode* Page = nullptr;
  TXMLNode* Lang = nullptr;
  TXMLNode* Default = nullptr;
};

// An index within range selects by position; otherwise the id is compared with each page's id
// attribute and node name. Page stays null when nothing matches, even though the language nodes
// may be set, so callers must test Page.
TFoundPage findPage(const std::string& name, const std::string& pageId, int32_t index) {
  TFoundPage found;
  // An id such as "#3" is an index in disguise and selects index 3. "#-1" stays negative and falls
  // through to the search by id.
  if (index < 0 && pageId.starts_with("#")) {
    const std::string digits = pageId.substr(1, 10);
    int64_t n = 0;
    size_t i = 0;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) negative = digits[i++] == '-';
    for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])); ++i) n = n * 10 + (digits[i] - '0');
    index = static_cast<int32_t>(negative ? -n : n);
  }
  TXMLNode* unit = _S_PAGE_UNIT(name);
  TXMLNode* pages = unit ? unit->FINDCHILD("pages") : nullptr;
  if (!pages) return found;
  TXMLNode* strings = unit->FINDCHILD("strings");
  if (!strings || strings->Count() == 0) return found;
  // The first language node doubles as the default one, used when the current language has no node
  // of its own.
  found.Default = strings->Items(0);
  found.Lang = strings->FINDCHILD(_S_LANGUAGE_GET(_S_LANGUAGE_DEFAULT));
  if (!found.Lang) found.Lang = found.Default;
  if (index >= 0 && index < pages->Count()) {
    int32_t seen = 0;
    // Pages marked D do not use up an index. With four pages, the second marked D, indexes 0, 1
    // and 2 give the first, third and fourth page. Index 3 runs out of unmarked pages and falls
    // back to the raw position, which is the fourth again.
    for (TXMLNode* p : pages->Children()) {
      if (pageLetters(p).find('D') != std::string::npos) continue;
      if (seen++ == index) {
        found.Page = p;
        return found;
      }
    }
    found.Page = pages->Items(index);
    return found;
  }
  if (!pageId.empty())
    for (TXMLNode* p : pages->Children())
      if (p->GETATTRIBUTE("id") == pageId || p->Name == pageId) {
        found.Page = p;
        return found;
      }
  return found;
}

// The text "s" + number from the language node, else from the default one.
std::string pageText(const TFoundPage& found, const std::string& number) {
  const std::string id = "s" + number;
  std::string text;
  if (TXMLNode* n = found.Lang ? found.Lang->FINDCHILD(id) : nullptr) text = n->GETVALUE();
  // An empty string counts as missing, so an untranslated text appears in the default language.
  if (text.empty())
    if (TXMLNode* n = found.Default ? found.Default->FINDCHILD(id) : nullptr) text = n->GETVALUE();
  return text;
}

std::string titleOf(const std::string& name, const std::string& pageId, int32_t index) {
  TFoundPage found = findPage(name, pageId, index);
  if (!found.Page) return std::string();
  return pageText(found, found.Page->GETATTRIBUTE("t"));
}

TPageLines& pageBody(const std::string& name, const std::string& pageId, int32_t index, TPageLines& list,
                     TTextPageOptions& po) {
  if (po.PageOptions.Has(tfoTitle)) {
    const std::string title = titleOf(name, pageId, pageId.empty() ? index : -1);
    // The title belongs to no paragraph, so users of the list must expect a null Object here.
    if (!title.empty()) list.push_back({"<h2><font color=green>" + title + "</font></h2><br>", nullptr});
  }
  TFoundPage found = findPage(name, pageId, index);
  if (!found.Page || !found.Lang) return list;
  TXMLNode* ps = found.Page->FINDCHILD("ps");
  if (!ps) return list;
  // The caller's options may arrive with Hide set; a body starts outside any hidden run.
  po.Hide = false;
  for (TXMLNode* para : ps->Children()) {
    std::string text = pageText(found, para->GETATTRIBUTE("t"));
    // Skipped before the keywords are read, so a paragraph without text neither starts nor ends a
    // hidden run.
    if (text.empty()) continue;
    po.READOPTIONS(para->GETATTRIBUTE("f"));
    // Paragraphs inside a hidden run add no line. The one that ends the run has already cleared
    // Hide, so it does add a line: an empty one, or silver text with tfoShowHidden.
    if (po.Hide) continue;
    RESOLVEDOTMAPSW(text);
    list.push_back({_S_FORMAT_TEXT_BLOCK(text, po.Options), para});
  }
  return list;
}

struct TKeyword {
  const char* Name;
  TTextFmtOption Member;
};

// Names must be lower case and free of blanks, because READOPTIONS brings the keywords into that
// form before comparing.
constexpr TKeyword KEYWORDS[] = {
    {"reg", tfoForAccount},     {"unreg", tfoForNoAccount},   {"b", tfoBold},
    {"bold", tfoBold},          {"i", tfoItalic},             {"italic", tfoItalic},
    {"u", tfoUnderline},        {"center", tfoCenter},        {"br", tfoBreak},
    {"nobreak", tfoNoBreak},    {"nobr", tfoNoBreak},         {"right", tfoRight},
    {"dquot", tfoDoubleQuotes}, {"quot", tfoSingleQuotes},    {"h1", tfoH1},
    {"h2", tfoH2},              {"h3", tfoH3},                {"h4", tfoH4},
    {"h5", tfoH5},              {"h6", tfoH6},                {"ol", tfoOlBegin},
    {"<ol>", tfoOlBegin},       {"/ol", tfoOlEnd},            {"</ol>", tfoOlEnd},
    {"ul", tfoUlBegin},         {"<ul>", tfoUlBegin},         {"/ul", tfoUlEnd},
    {"</ul>", tfoUlEnd},        {"li", tfoItem},              {"item", tfoItem},
    {"f", tfoFooter},           {"footer", tfoFooter},        {"dash", tfoDash},
    {"mdash", tfoMdash},        {"ndash", tfoNdash},          {"p", tfoPara},
    {"para", tfoPara},          {"nopara", tfoNoPara},        {"endpara", tfoEndPara},
    {"/p", tfoEndPara},         {"hide", tfoHidden},          {"hide_begin", tfoHideBegin},
    {"end", tfoHideBegin},      {"hide_end", tfoHideEnd},     {"notran", tfoNoTranslate},
};

}  // namespace

void TTextPageOptions::READOPTIONS(const std::string& keywords) {
  // Starting again from the page's set keeps one paragraph's formatting out of the next; only Hide
  // survives.
  Options = PageOptions;
  std::string k;
  for (char c : keywords)
    if (static_cast<unsigned char>(c) > 32) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (k.empty()) {
    Options.Include(tfoPara);
    return;
  }
  // Commas separate keywords and blanks are already gone, so " B, H2 " becomes ",b,h2,". The outer
  // commas limit matches to whole words: "b" is not found in ",nobreak,".
  k = "," + k + ",";
  auto has = [&k](const char* word) { return k.find("," + std::string(word) + ",") != std::string::npos; };
  if (has("hide_begin") || has("end")) {
    Hide = true;
    Options.Include(tfoHidden).Include(tfoHideBegin);
  }
  // This must come before hide_end clears Hide, so that the paragraph closing the run is still
  // marked hidden.
  if (Hide) Options.Include(tfoHidden);
  if (has("hide_end")) {
    Options.Include(tfoHideEnd);
    Hide = false;
  }
  for (const TKeyword& kw : KEYWORDS)
    if (has(kw.Name)) Options.Include(kw.Member);
  // Text with no paragraph, break or heading choice becomes a paragraph: "b" alone gives bold text
  // in a paragraph, "nopara,b" just bold text. The loop relies on tfoH1 to tfoH6 having
  // consecutive ordinals.
  bool block = Options.Has(tfoPara) || Options.Has(tfoNoPara) || Options.Has(tfoBreak);
  for (int32_t h = tfoH1; h <= tfoH6; ++h) block = block || Options.Has(static_cast<TTextFmtOption>(h));
  if (!block) Options.Include(tfoPara);
}

// Only units with Tag 1 or 2 qualify. The shared lock covers the search alone, and the node
// returned still belongs to the store.
TXMLNode* _S_PAGE_UNIT(const std::string& name) {
  if (!THEAPPSTRINGS) return nullptr;
  std::shared_lock lock(THEAPPSTRINGS->Lock);
  for (TXMLNode* unit : THEAPPSTRINGS->Units.Children())
    if ((unit->Tag == 1 || unit->Tag == 2) && (name.empty() || unit->Name == name)) return unit;
  return nullptr;
}

int32_t _S_PAGE_COUNT(const std::string& name) {
  TXMLNode* unit = _S_PAGE_UNIT(name);
  TXMLNode* pages = unit ? unit->FINDCHILD("pages") : nullptr;
  if (!pages) return 0;
  int32_t count = 0;
  for (TXMLNode* p : pages->Children())
    if (!lettersHave(pageLetters(p), "D!I")) ++count;
  pages->SETATTRIBUTEINT("count", count);
  return count;
}

int32_t _S_PAGE_INDEXCOUNT(const std::string& name) {
  TXMLNode* unit = _S_PAGE_UNIT(name);
  TXMLNode* pages = unit ? unit->FINDCHILD("pages") : nullptr;
  if (!pages) return 0;
  int32_t count = 0;
  for (TXMLNode* p : pages->Children())
    if (pageLetters(p).find('D') == std::string::npos) ++count;
  return count;
}

std::string _S_PAGE_TITLE(const std::string& name, const std::string& pageId) { return titleOf(name, pageId, -1); }

std::string _S_PAGE_TITLE(const std::string& name, int32_t index) { return titleOf(name, std::string(), index); }

std::string _S_PAGE_OPTIONS(const std::string& name, int32_t index) {
  TFoundPage found = findPage(name, std::string(), index);
  return found.Page ? pageLetters(found.Page) : std::string("0");
}

std::unique_ptr<TPageLines> _S_PAGE_BODY(const std::string& name, const std::string& pageId,
                                         const TTextFmtOptions& fmt) {
  auto list = std::make_unique<TPageLines>();
  _S_PAGE_BODY(name, pageId, *list, fmt);
  return list;
}

// Lines are appended without clearing the list, so a list used again keeps its earlier lines.
TPageLines& _S_PAGE_BODY(const std::string& name, const std::string& pageId, TPageLines& list,
                         const TTextFmtOptions& fmt) {
  TTextPageOptions po;
  po.INITPAGE(fmt);
  return pageBody(name, pageId, -1, list, po);
}

TPageLines& _S_PAGE_BODY(const std::string& name, int32_t index, TPageLines& list, const TTextFmtOptions& fmt) {
  TTextPageOptions po;
  po.INITPAGE(fmt);
  return pageBody(name, std::string(), index, list, po);
}

// The options are taken by value, so the caller's copy is not changed. INITREG has to be called
// after INITPAGE, which replaces the whole page set and would drop the account member.
TPageLines& _S_PAGE_BODY(const std::string& name, int32_t index, TPageLines& list, TTextPageOptions pageOptions) {
  return pageBody(name, std::string(), index, list, pageOptions);
}

std::string _S_FORMAT_TEXT_BLOCK(const std::string& text, const TTextFmtOptions& o) {
  // Hidden is tested first, so hidden text that is shown gets the silver colour and no other
  // format, whatever its account members say.
  if (o.Has(tfoHidden)) return o.Has(tfoShowHidden) ? "<font color=silver>" + text + "</font>" : std::string();
  // With neither user member set, paragraphs for both kinds of user are dropped.
  if (o.Has(tfoForAccount) && !o.Has(tfoUserWithAccount)) return std::string();
  if (o.Has(tfoForNoAccount) && !o.Has(tfoUserWithoutAccount)) return std::string();
  if (text == "<li>") return text;
  std::string prefix, suffix;
  // Heading and inline closers are later put in front of this one, list ends behind it. The text
  // is thus followed by bold, heading, paragraph and list closers in that order.
  if (o.Has(tfoEndPara)) suffix += "</p>";
  // Right alignment takes effect only on a paragraph, while centring without one uses a center
  // element.
  if (o.Has(tfoPara)) {
    prefix = (o.Has(tfoCenter) ? "<p align=center>" : o.Has(tfoRight) ? "<p align=right>" : "<p>") + prefix;
  } else if (o.Has(tfoCenter)) {
    prefix = "<center>" + prefix;
    suffix += "</center>";
  }
  if (o.Has(tfoBreak)) prefix += "<br>";
  // Only the lowest heading level in the set is used. tfoH3 is 22, so 22 - 20 + 1 gives level 3.
  for (int32_t h = tfoH1; h <= tfoH6; ++h)
    if (o.Has(static_cast<TTextFmtOption>(h))) {
      const std::string n = std::to_string(h - tfoH1 + 1);
      prefix += "<h" + n + ">";
      suffix = "</h" + n + ">" + suffix;
      break;
    }
  if (o.Has(tfoUlBegin)) prefix += "<ul>";
  if (o.Has(tfoOlBegin)) prefix += "<ol>";
  if (o.Has(tfoUlEnd)) suffix += "</ul>";
  if (o.Has(tfoOlEnd)) suffix += "</ol>";
  if (o.Has(tfoItem)) prefix += "<li>";
  if (o.Has(tfoMdash))
    prefix += "&mdash; ";
  else if (o.Has(tfoNdash))
    prefix += "&ndash; ";
  else if (o.Has(tfoDash))
    prefix += "- ";
  struct TWrap {
    TTextFmtOption Member;
    const char* Open;
    const char* Close;
  };
  // The order of the rows is the order of nesting, outermost first: bold with double quotes puts
  // the quotes inside the bold. Openers are added at the end and closers at the front, which keeps
  // the pairs matched.
  static constexpr TWrap WRAPS[] = {
      {tfoBold, "<b>", "</b>"},
      {tfoItalic, "<i>", "</i>"},
      {tfoDoubleQuotes, "&ldquo;", "&rdquo;"},
      {tfoSingleQuotes, "&lsquo;", "&rsquo;"},
      {tfoFooter, "<footer>", "</footer>"},
      {tfoUnderline, "<u>", "</u>"},
      {tfoNoBreak, "<nobr>", "</nobr>"},
  };
  for (const TWrap& w : WRAPS)
    if (o.Has(w.Member)) {
      prefix += w.Open;
      suffix = w.Close + suffix;
    }
  return prefix + text + suffix;
}

// Each step wraps the result of the steps before it, so the order of the code counts and that of
// the letters does not. Both "2b." and ".b2" turn "Intro" into a level 2 heading around bold
// "Intro...". The letters p, l and r add an opening tag only.
void _S_APPLYFMT(std::string& s, const std::string& letters) {
  auto has = [&letters](char c) { return letters.find(c) != std::string::npos; };
  if (has('.')) s += "...";
  if (has('b')) s = "<b>" + s + "</b>";
  if (has('i')) s = "<i>" + s + "</i>";
  if (has('p')) s = "<p>" + s;
  if (has('l')) s = "<li>" + s;
  if (has('r')) s = "<br>" + s;
  for (char h = '1'; h <= '4'; ++h)
    if (has(h)) {
      s = std::string("<h") + h + ">" + s + "</h" + h + ">";
      break;
    }
}
