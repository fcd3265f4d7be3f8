#include "platform/html/html_nesting.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cvn_html {
namespace {

using Names = std::unordered_set<std::string_view>;

const Names& voidElements() {
  static const Names n = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                          "meta", "param", "source", "track", "wbr", "keygen", "basefont",
                          "bgsound", "frame", "isindex"};
  return n;
}

// Elements whose text is not markup, up to their end tag.
const Names& rawTextElements() {
  static const Names n = {"script", "style", "textarea", "title", "xmp",
                          "iframe", "noembed", "noframes", "noscript"};
  return n;
}

// Start tags that end an open paragraph.
const Names& paragraphEnders() {
  static const Names n = {"address", "article", "aside", "blockquote", "center", "details",
                          "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                          "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                          "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6",
                          "pre", "listing", "form", "table", "hr", "li", "dd", "dt", "xmp"};
  return n;
}

const Names& headings() {
  static const Names n = {"h1", "h2", "h3", "h4", "h5", "h6"};
  return n;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The case-blind position of "</" + name from from on, npos when none.
size_t findEndTag(const std::string& html, const std::string& name, size_t from) {
  for (size_t p = html.find("</", from); p != std::string::npos; p = html.find("</", p + 2)) {
    size_t k = 0;
    while (k < name.size() && p + 2 + k < html.size() && lower(html[p + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return p;
  }
  return std::string::npos;
}

// The open elements, with the positions of each name for quick look-ups.
struct OpenElements {
  std::vector<std::string> Stack;
  std::unordered_map<std::string, std::vector<int32_t>> Where;

  int32_t Size() const { return int32_t(Stack.size()); }
  int32_t Nearest(const std::string& name) const {
    auto it = Where.find(name);
    return it == Where.end() || it->second.empty() ? -1 : it->second.back();
  }
  int32_t Nearest(std::initializer_list<const char*> names) const {
    int32_t best = -1;
    for (const char* n : names) best = std::max(best, Nearest(std::string(n)));
    return best;
  }
  void Push(const std::string& name) {
    Where[name].push_back(Size());
    Stack.push_back(name);
  }
  // Closes the element at index and every one inside it.
  void PopTo(int32_t index) {
    while (Size() > index && index >= 0) {
      Where[Stack.back()].pop_back();
      Stack.pop_back();
    }
  }
};

// The boundaries that formatting and paragraph closes do not cross.
constexpr std::initializer_list<const char*> kScope = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"};

}  // namespace

TNestingCut CutDeepNesting(const std::string& html, int32_t maxDepth) {
  TNestingCut result;
  std::string& out = result.Text;
  out.reserve(html.size());
  OpenElements open;
  int32_t skipLevel = -1;  // >= 0: the element at this index and its content are left out
  auto skipping = [&] { return skipLevel >= 0; };
  auto leaveSkipWhenClosed = [&] {
    if (skipLevel >= 0 && open.Size() <= skipLevel) skipLevel = -1;
  };
  auto noteCut = [&](size_t at) {
    if (result.Cut++ == 0) result.FirstCut = at;
  };
  auto emit = [&](size_t from, size_t to) {
    if (!skipping()) out.append(html, from, to - from);
  };

  size_t i = 0;
  const size_t n = html.size();
  while (i < n) {
    const size_t lt = html.find('<', i);
    if (lt == std::string::npos) {
      emit(i, n);
      break;
    }
    emit(i, lt);
    i = lt;
    // Comments, declarations and processing instructions.
    if (html.compare(i, 4, "<!--") == 0) {
      const size_t end = html.find("-->", i + 4);
      const size_t stop = end == std::string::npos ? n : end + 3;
      emit(i, stop);
      i = stop;
      continue;
    }
    const bool endTag = i + 1 < n && html[i + 1] == '/';
    const size_t nameAt = i + (endTag ? 2 : 1);
    if (nameAt >= n || !isAlpha(html[nameAt])) {
      if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?' || endTag)) {
        const size_t end = html.find('>', i);
        const size_t stop = end == std::string::npos ? n : end + 1;
        emit(i, stop);
        i = stop;
      } else {
        emit(i, i + 1);  // a "<" of the text
        ++i;
      }
      continue;
    }
    size_t p = nameAt;
    std::string name;
    while (p < n && !isSpace(html[p]) && html[p] != '/' && html[p] != '>') name += lower(html[p++]);
    // The rest of the tag, quoted attribute values included.
    bool afterEquals = false;
    while (p < n && html[p] != '>') {
      const char c = html[p];
      if ((c == '"' || c == '\'') && afterEquals) {
        const size_t close = html.find(c, p + 1);
        p = close == std::string::npos ? n : close + 1;
        afterEquals = false;
        continue;
      }
      if (c == '=') afterEquals = true;
      else if (!isSpace(c)) afterEquals = false;
      ++p;
    }
    const size_t tagEnd = p < n ? p + 1 : n;
    const bool selfClosing = p < n && p > nameAt && html[p - 1] == '/';

    if (endTag) {
      const int32_t index = name == "html" || name == "body" ? -1 : open.Nearest(name);
      if (index < 0) {
        emit(i, tagEnd);
      } else {
        const bool keep = !skipping() || index < skipLevel;
        open.PopTo(index);
        leaveSkipWhenClosed();
        if (keep) out.append(html, i, tagEnd - i);
      }
      i = tagEnd;
      continue;
    }

    // What this start tag closes.
    if (paragraphEnders().count(name)) {
      const int32_t para = open.Nearest("p");
      if (para > std::max(open.Nearest(kScope), open.Nearest("button"))) open.PopTo(para);
    }
    if (name == "li") {
      const int32_t item = open.Nearest("li");
      if (item > std::max(open.Nearest(kScope), open.Nearest({"ul", "ol", "menu"}))) open.PopTo(item);
    } else if (name == "dd" || name == "dt") {
      const int32_t item = open.Nearest({"dd", "dt"});
      if (item > std::max(open.Nearest(kScope), open.Nearest("dl"))) open.PopTo(item);
    } else if (name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead" ||
               name == "tfoot") {
      const bool cell = name == "td" || name == "th";
      const int32_t row = cell ? open.Nearest({"td", "th"})
                          : name == "tr" ? open.Nearest("tr")
                                         : open.Nearest({"tbody", "thead", "tfoot"});
      if (row > open.Nearest({"table", "template", "html"})) open.PopTo(row);
    } else if (name == "option" || name == "optgroup") {
      if (!open.Stack.empty() && open.Stack.back() == "option") open.PopTo(open.Size() - 1);
    } else if (name == "a" || name == "nobr" || name == "button") {
      const int32_t same = open.Nearest(name);
      if (same >= 0 && same > open.Nearest(kScope)) open.PopTo(same);
    } else if (headings().count(name)) {
      if (!open.Stack.empty() && headings().count(open.Stack.back())) open.PopTo(open.Size() - 1);
    } else if (name == "body") {
      open.PopTo(open.Nearest("head"));
    }
    leaveSkipWhenClosed();

    const bool foreign = name == "svg" || name == "math" || open.Nearest({"svg", "math"}) >= 0;
    const bool holdsNothing = voidElements().count(name) || (selfClosing && foreign) ||
                              ((name == "html" || name == "head" || name == "body") &&
                               open.Nearest(name) >= 0);
    const bool tooDeep = open.Size() + 1 > maxDepth;
    if (!skipping() && tooDeep) noteCut(i);
    const bool keep = !skipping() && !tooDeep;
    if (!holdsNothing) {
      if (keep || skipping()) {
        open.Push(name);
      } else {
        skipLevel = open.Size();
        open.Push(name);
      }
    }
    if (keep) out.append(html, i, tagEnd - i);
    i = tagEnd;
    if (!holdsNothing && rawTextElements().count(name)) {
      const size_t end = findEndTag(html, name, i);
      const size_t stop = end == std::string::npos ? n : end;
      emit(i, stop);
      i = stop;
    }
  }
  return result;
}

}  // namespace cvn_html
