#include "platform/html/html_nesting.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cvn_html {
namespace {

// ------------------------------------------------------------ element kinds

// What the parser's tree construction does with an element of a name.
enum Kind : uint32_t {
  kVoid = 1u << 0,         // holds nothing
  kRawText = 1u << 1,      // its text is not markup, up to its end tag
  kSpecial = 1u << 2,      // the parser's "special" elements
  kBoundary = 1u << 3,     // ends the default scope
  kClosesP = 1u << 4,      // its start tag closes an open paragraph
  kFormatting = 1u << 5,   // kept in the list of active formatting elements
  kScopeEnd = 1u << 6,     // its end tag closes it when it is in scope, else nothing
  kNoRebuild = 1u << 7,    // its start tag does not reopen formatting elements
  kHeading = 1u << 8,
  kTablePart = 1u << 9,    // table, its sections, rows, cells, caption, colgroup, template
  kMarker = 1u << 10,      // puts a marker into the formatting list
  kBreaksOut = 1u << 11,   // leaves foreign content (svg, math)
  kIgnoredOutside = 1u << 12,  // a table part that only a table takes
};

struct KindEntry {
  const char* Name;
  uint32_t Bits;
};

constexpr uint32_t kBlock = kSpecial | kClosesP | kScopeEnd | kNoRebuild;

constexpr KindEntry kKinds[] = {
    {"address", kBlock},
    {"article", kBlock},
    {"aside", kBlock},
    {"blockquote", kBlock | kBreaksOut},
    {"center", kBlock | kBreaksOut},
    {"details", kBlock},
    {"dialog", kBlock},
    {"dir", kBlock},
    {"div", kBlock | kBreaksOut},
    {"dl", kBlock | kBreaksOut},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"footer", kBlock},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"main", kBlock},
    {"menu", kBlock | kBreaksOut},
    {"nav", kBlock},
    {"ol", kBlock | kBreaksOut},
    {"section", kBlock},
    {"summary", kBlock},
    {"ul", kBlock | kBreaksOut},
    {"listing", kBlock | kBreaksOut},
    {"pre", kBlock | kBreaksOut},
    {"p", kSpecial | kClosesP | kNoRebuild | kBreaksOut},
    {"h1", kSpecial | kClosesP | kNoRebuild | kHeading | kBreaksOut},
    {"h2", kSpecial | kClosesP | kNoRebuild | kHeading | kBreaksOut},
    {"h3", kSpecial | kClosesP | kNoRebuild | kHeading | kBreaksOut},
    {"h4", kSpecial | kClosesP | kNoRebuild | kHeading | kBreaksOut},
    {"h5", kSpecial | kClosesP | kNoRebuild | kHeading | kBreaksOut},
    {"h6", kSpecial | kClosesP | kNoRebuild | kHeading | kBreaksOut},
    {"form", kSpecial | kClosesP | kNoRebuild},
    {"li", kSpecial | kClosesP | kNoRebuild | kBreaksOut},
    {"dd", kSpecial | kClosesP | kNoRebuild | kBreaksOut},
    {"dt", kSpecial | kClosesP | kNoRebuild | kBreaksOut},
    {"plaintext", kSpecial | kClosesP | kNoRebuild | kRawText},
    {"hr", kSpecial | kClosesP | kNoRebuild | kVoid | kBreaksOut},
    {"xmp", kSpecial | kClosesP | kRawText},
    {"button", kSpecial | kScopeEnd},
    {"a", kFormatting},
    {"b", kFormatting | kBreaksOut},
    {"big", kFormatting | kBreaksOut},
    {"code", kFormatting | kBreaksOut},
    {"em", kFormatting | kBreaksOut},
    {"font", kFormatting | kBreaksOut},
    {"i", kFormatting | kBreaksOut},
    {"nobr", kFormatting | kBreaksOut},
    {"s", kFormatting | kBreaksOut},
    {"small", kFormatting | kBreaksOut},
    {"strike", kFormatting | kBreaksOut},
    {"strong", kFormatting | kBreaksOut},
    {"tt", kFormatting | kBreaksOut},
    {"u", kFormatting | kBreaksOut},
    {"applet", kSpecial | kBoundary | kMarker},
    {"marquee", kSpecial | kBoundary | kMarker},
    {"object", kSpecial | kBoundary | kMarker},
    {"table", kSpecial | kBoundary | kNoRebuild | kTablePart | kBreaksOut},
    {"caption", kSpecial | kBoundary | kNoRebuild | kTablePart | kMarker | kIgnoredOutside},
    {"colgroup", kSpecial | kNoRebuild | kTablePart | kIgnoredOutside},
    {"col", kSpecial | kNoRebuild | kVoid | kIgnoredOutside},
    {"tbody", kSpecial | kNoRebuild | kTablePart | kIgnoredOutside},
    {"thead", kSpecial | kNoRebuild | kTablePart | kIgnoredOutside},
    {"tfoot", kSpecial | kNoRebuild | kTablePart | kIgnoredOutside},
    {"tr", kSpecial | kNoRebuild | kTablePart | kIgnoredOutside},
    {"td", kSpecial | kBoundary | kNoRebuild | kTablePart | kMarker | kIgnoredOutside},
    {"th", kSpecial | kBoundary | kNoRebuild | kTablePart | kMarker | kIgnoredOutside},
    {"template", kSpecial | kBoundary | kNoRebuild | kTablePart | kMarker},
    {"html", kSpecial | kBoundary | kNoRebuild},
    {"head", kSpecial | kNoRebuild | kBreaksOut},
    {"body", kSpecial | kNoRebuild | kBreaksOut},
    {"frameset", kSpecial | kNoRebuild},
    {"frame", kSpecial | kNoRebuild | kVoid},
    {"area", kSpecial | kVoid},
    {"br", kSpecial | kVoid | kBreaksOut},
    {"embed", kSpecial | kVoid | kBreaksOut},
    {"img", kSpecial | kVoid | kBreaksOut},
    {"image", kVoid},
    {"input", kSpecial | kVoid},
    {"keygen", kSpecial | kVoid},
    {"wbr", kSpecial | kVoid},
    {"param", kSpecial | kVoid | kNoRebuild},
    {"source", kSpecial | kVoid | kNoRebuild},
    {"track", kSpecial | kVoid | kNoRebuild},
    {"base", kSpecial | kVoid | kNoRebuild},
    {"basefont", kSpecial | kVoid | kNoRebuild},
    {"bgsound", kSpecial | kVoid | kNoRebuild},
    {"link", kSpecial | kVoid | kNoRebuild},
    {"meta", kSpecial | kVoid | kNoRebuild | kBreaksOut},
    {"isindex", kSpecial | kVoid | kNoRebuild},
    {"script", kSpecial | kRawText | kNoRebuild},
    {"style", kSpecial | kRawText | kNoRebuild},
    {"title", kSpecial | kRawText | kNoRebuild},
    {"textarea", kSpecial | kRawText | kNoRebuild},
    {"iframe", kSpecial | kRawText | kNoRebuild},
    {"noembed", kSpecial | kRawText | kNoRebuild},
    {"noframes", kSpecial | kRawText | kNoRebuild},
    // Read as markup: the parser runs without scripts.
    {"noscript", kSpecial},
    {"select", kSpecial},
    {"rb", kNoRebuild},
    {"rtc", kNoRebuild},
    {"rp", kNoRebuild},
    {"rt", kNoRebuild},
    {"span", kBreaksOut},
    {"sub", kBreaksOut},
    {"sup", kBreaksOut},
    {"var", kBreaksOut},
    {"ruby", kBreaksOut},
    {"svg", 0},
    {"math", 0},
};

// The elements of math and svg that act as HTML boundaries: the parser's
// integration points, special and scope ends there.
constexpr const char* kForeignBoundaries[] = {"math:mi",    "math:mo",          "math:mn",
                                              "math:ms",    "math:mtext",       "math:annotation-xml",
                                              "svg:foreignobject", "svg:desc", "svg:title"};

// Where an element lives: HTML, or the foreign content of svg or math.
enum Space : uint8_t { kHtml, kSvg, kMath };

// Further open formatting elements are left out (so that reopening them
// costs little), and templates nested deeper (the parser's time grows
// steeply with their nesting).
constexpr size_t kMaxFormatting = 32;
constexpr size_t kMaxTemplates = 4;
// The least budget of levels in the deeper half (see Cutter::deepCost):
// below it the layout's time is small whatever the shape.
constexpr int64_t kMinDeepBudget = 65536;
// The levels of all elements and words a page lays out, in eighths (see
// Cutter::crowdNeed): 3/5 of kMaxNesting², so that one chain of
// kMaxNesting elements (kMaxNesting² / 2 levels) fits with a fifth as many
// again besides. It follows the layout's time, not the depth cut's limit.
constexpr int64_t kLevelBudget = 8 * int64_t(kMaxNesting) * kMaxNesting * 3 / 5;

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

// ------------------------------------------------------------ the model

// The stack of open elements and the list of active formatting elements
// that the parser keeps, as far as they decide how deep its tree grows.
// Names are numbers (the known ones first); open elements carry a number of
// their own, so that the formatting list can name them.
class Model {
public:
  Model() {
    for (const KindEntry& k : kKinds) kinds_[size_t(nameOf(k.Name))] = k.Bits;
    for (const char* n : kForeignBoundaries) foreignBoundaryNames_.push_back(nameOf(n));
    N.html = nameOf("html"), N.head = nameOf("head"), N.body = nameOf("body");
    N.table = nameOf("table"), N.tbody = nameOf("tbody"), N.thead = nameOf("thead");
    N.tfoot = nameOf("tfoot"), N.tr = nameOf("tr"), N.td = nameOf("td"), N.th = nameOf("th");
    N.caption = nameOf("caption"), N.colgroup = nameOf("colgroup"), N.col = nameOf("col");
    N.templ = nameOf("template"), N.p = nameOf("p"), N.li = nameOf("li"), N.ol = nameOf("ol");
    N.ul = nameOf("ul"), N.dd = nameOf("dd"), N.dt = nameOf("dt"), N.button = nameOf("button");
    N.select = nameOf("select"), N.option = nameOf("option"), N.optgroup = nameOf("optgroup");
    N.form = nameOf("form"), N.nobr = nameOf("nobr"), N.a = nameOf("a"), N.svg = nameOf("svg");
    N.math = nameOf("math"), N.br = nameOf("br"), N.font = nameOf("font");
    N.address = nameOf("address"), N.div = nameOf("div"), N.applet = nameOf("applet");
    N.marquee = nameOf("marquee"), N.object = nameOf("object"), N.plaintext = nameOf("plaintext");
    for (int k = 0; k < 6; ++k) N.h[k] = nameOf(std::string("h") + char('1' + k));
  }

  // The numbers of the names the cut asks for.
  struct {
    int32_t html, head, body, table, tbody, thead, tfoot, tr, td, th, caption, colgroup, col, templ,
        p, li, ol, ul, dd, dt, button, select, option, optgroup, form, nobr, a, svg, math, br, font,
        address, div, applet, marquee, object, plaintext;
    int32_t h[6];
  } N{};

  struct Open {
    int32_t Name;
    uint8_t Foreign;  // its Space
    int32_t Id;
    bool Marked = false;  // it put a marker into the formatting list
    int32_t Children = 0;  // the elements made below it so far
  };
  struct Fmt {
    bool Marker;
    int32_t Name;
    int32_t Key;
    int32_t Id;
  };
  int32_t nameOf(std::string_view name) {
    auto it = names_.find(std::string(name));
    if (it != names_.end()) return it->second;
    const int32_t id = int32_t(names_.size());
    names_.emplace(std::string(name), id);
    texts_.emplace_back(name);
    kinds_.push_back(0);
    where_.emplace_back();
    return id;
  }
  // The number of the svg or math element of that name ("svg:" or "math:"
  // and its name): the parser's HTML rules never take it for the HTML
  // element.
  int32_t ForeignOf(int32_t name, uint8_t space) {
    auto& cache = space == kSvg ? svgOf_ : mathOf_;
    if (cache.size() <= size_t(name)) cache.resize(size_t(name) + 1, -1);
    if (cache[size_t(name)] < 0) {
      const std::string text = texts_[size_t(name)];
      const int32_t f = nameOf((space == kSvg ? "svg:" : "math:") + text);
      cache[size_t(name)] = f;
    }
    return cache[size_t(name)];
  }

  // The open elements of that name.
  size_t Count(int32_t name) const { return where_[size_t(name)].size(); }
  bool IsForeignBoundary(int32_t name) const {
    return std::find(foreignBoundaryNames_.begin(), foreignBoundaryNames_.end(), name) !=
           foreignBoundaryNames_.end();
  }
  int32_t keyOf(const std::string& key) {
    auto it = keys_.find(key);
    if (it != keys_.end()) return it->second;
    const int32_t k = int32_t(keys_.size());
    keys_.emplace(key, k);
    return k;
  }
  bool has(int32_t name, uint32_t bits) const { return (kinds_[size_t(name)] & bits) != 0; }

  int32_t Size() const { return int32_t(s_.size()); }
  const Open& At(int32_t i) const { return s_[size_t(i)]; }
  const Open* Top() const { return s_.empty() ? nullptr : &s_.back(); }

  // The open element of that name nearest the top; -1 when none.
  int32_t Nearest(int32_t name) const {
    const auto& w = where_[size_t(name)];
    return w.empty() ? -1 : w.back();
  }
  int32_t Nearest(std::initializer_list<int32_t> names) const {
    int32_t best = -1;
    for (int32_t n : names) best = std::max(best, Nearest(n));
    return best;
  }
  // The open elements of that name above index.
  int32_t CountAbove(int32_t name, int32_t index) const {
    const auto& w = where_[size_t(name)];
    return int32_t(w.end() - std::upper_bound(w.begin(), w.end(), index));
  }
  // The nearest element that ends the default scope; -1 when none.
  int32_t Boundary() const { return boundaries_.empty() ? -1 : boundaries_.back(); }
  int32_t NearestSpecial() const { return specials_.empty() ? -1 : specials_.back(); }
  // The nearest special element above index; -1 when none.
  int32_t SpecialAbove(int32_t index) const {
    auto it = std::upper_bound(specials_.begin(), specials_.end(), index);
    return it == specials_.end() ? -1 : *it;
  }
  // The nearest element where a list item's (or a definition's) start tag
  // stops looking for an open one: a foreign element, or a special one but
  // address, div and p; -1 when none.
  int32_t NearestStopper() const { return stoppers_.empty() ? -1 : stoppers_.back(); }
  // The nearest HTML (not foreign) element; -1 when none.
  int32_t NearestHtml() const { return htmls_.empty() ? -1 : htmls_.back(); }
  // Whether the element at index is in the default scope (plus the
  // boundaries given).
  bool InScope(int32_t index, std::initializer_list<int32_t> more = {}) const {
    if (index < 0) return false;
    if (Boundary() > index) return false;
    for (int32_t n : more)
      if (Nearest(n) > index) return false;
    return true;
  }

  // A new element below the top (which counts it as a child).
  void Push(int32_t name, uint8_t space) {
    if (space != kHtml) name = ForeignOf(name, space);
    ++(s_.empty() ? rootChildren_ : s_.back().Children);
    pushOpen({name, space, newId(), false});
    log({kPush});
  }
  // Elements made below the top that hold nothing (they are not pushed).
  void CountChildren(int32_t n) { (s_.empty() ? rootChildren_ : s_.back().Children) += n; }
  int32_t TopChildren() const { return s_.empty() ? rootChildren_ : s_.back().Children; }
  // Closes the element at index and every one above it.
  void PopTo(int32_t index) {
    if (index < 0) return;
    while (Size() > index) {
      // An element that put a marker takes the formatting elements since.
      if (s_.back().Marked) ClearToMarker();
      const Open o = s_.back();
      popOpen();
      log({kPop, 0, 0, 0, o});
    }
  }
  bool OnStack(int32_t openId) const { return IndexOf(openId) >= 0; }
  int32_t IndexOf(int32_t openId) const { return openId > 0 ? ids_[size_t(openId)].Pos : -1; }

  // ---- the list of active formatting elements
  const Fmt& ActiveAt(int32_t i) const { return a_[size_t(i)]; }
  int32_t LastMarker() const {
    for (int32_t i = int32_t(a_.size()) - 1; i >= 0; --i)
      if (a_[size_t(i)].Marker) return i;
    return -1;
  }
  int32_t FindActive(int32_t name) const {
    for (int32_t i = int32_t(a_.size()) - 1; i >= 0 && !a_[size_t(i)].Marker; --i)
      if (a_[size_t(i)].Name == name) return i;
    return -1;
  }
  int32_t ActiveIndexOf(int32_t openId) const {
    if (openId <= 0 || !ids_[size_t(openId)].Active) return -1;
    for (int32_t i = int32_t(a_.size()) - 1; i >= 0; --i)
      if (!a_[size_t(i)].Marker && a_[size_t(i)].Id == openId) return i;
    return -1;
  }
  size_t ActiveAfterMarker() const { return a_.size() - size_t(LastMarker() + 1); }
  // A marker for the top element.
  void AddMarker() {
    pushActive({true, -1, -1, -1});
    s_.back().Marked = true;
    log({kMark, Size() - 1});
  }
  void ClearToMarker() {
    while (!a_.empty()) {
      const bool marker = a_.back().Marker;
      popActive();
      if (marker) break;
    }
  }
  // The top element joins the list; of three alike after the last marker,
  // the earliest leaves it.
  void AddActive(int32_t key) {
    int32_t alike = 0, earliest = -1;
    for (int32_t i = int32_t(a_.size()) - 1; i >= 0 && !a_[size_t(i)].Marker; --i)
      if (a_[size_t(i)].Key == key) {
        ++alike;
        earliest = i;
      }
    if (alike >= 3) EraseActive(earliest);
    pushActive({false, s_.back().Name, key, s_.back().Id});
  }
  void EraseActive(int32_t i) {
    const Fmt f = a_[size_t(i)];
    if (f.Id > 0) ids_[size_t(f.Id)].Active = false;
    a_.erase(a_.begin() + i);
    log({kActiveErase, i, 0, 0, {}, f});
  }
  // How many formatting elements reopening them would push.
  int32_t RebuildCount() const {
    int32_t n = 0;
    for (int32_t i = int32_t(a_.size()) - 1; i >= 0; --i) {
      const Fmt& f = a_[size_t(i)];
      if (f.Marker || OnStack(f.Id)) break;
      ++n;
    }
    return n;
  }
  // Reopens the formatting elements that were closed (the parser does so
  // before text and most start tags).
  void Rebuild() {
    const int32_t n = RebuildCount();
    for (size_t i = a_.size() - size_t(n); i < a_.size(); ++i) {
      Push(a_[i].Name, kHtml);
      setActiveId(int32_t(i), s_.back().Id);
    }
  }

  // The adoption of a formatting element's end tag (the parser's
  // "adoption agency"), as it changes the stack; false when the tag is
  // to be taken as any other end tag. It rewrites the stack from the
  // formatting element up only.
  bool Adopt(int32_t name) {
    if (const Open* top = Top(); top && top->Name == name && !top->Foreign && ActiveIndexOf(top->Id) < 0) {
      PopTo(Size() - 1);
      return true;
    }
    for (int outer = 0; outer < 8; ++outer) {
      const int32_t fi = FindActive(name);
      if (fi < 0) return outer > 0;
      const int32_t fe = IndexOf(a_[size_t(fi)].Id);
      if (fe < 0) {
        EraseActive(fi);
        return true;
      }
      if (!InScope(fe)) return true;
      const int32_t fb = SpecialAbove(fe);
      if (fb < 0) {
        PopTo(fe);
        EraseActive(fi);
        return true;
      }
      // The elements between: formatting ones (three at most) are cloned,
      // the others leave the stack; the formatting element's clone goes
      // just above the furthest block.
      tail_.clear();
      int32_t counter = 0;
      for (int32_t j = fb - 1; j > fe; --j) {
        ++counter;
        int32_t ai = ActiveIndexOf(s_[size_t(j)].Id);
        if (counter > 3 && ai >= 0) {
          EraseActive(ai);
          ai = -1;
        }
        if (ai < 0) continue;
        Open clone = s_[size_t(j)];
        clone.Id = newId();
        clone.Children = 0;
        setActiveId(ai, clone.Id);
        tail_.push_back(clone);
      }
      std::reverse(tail_.begin(), tail_.end());
      tail_.push_back(s_[size_t(fb)]);
      Open clone = s_[size_t(fe)];
      clone.Id = newId();
      clone.Children = 0;
      const int32_t fi2 = ActiveIndexOf(s_[size_t(fe)].Id);
      if (fi2 >= 0) setActiveId(fi2, clone.Id);
      tail_.push_back(clone);
      tail_.insert(tail_.end(), s_.begin() + fb + 1, s_.end());
      ReplaceFrom(fe, tail_);
    }
    return true;
  }

  bool FormPointer = false;

  // Removes the element at index from the stack (the others keep their
  // order).
  void EraseAt(int32_t index) {
    tail_.assign(s_.begin() + index + 1, s_.end());
    ReplaceFrom(index, tail_);
  }

  // A start tag's changes are kept or, when it is left out, undone: each
  // change is noted from Begin on, and Rollback undoes them (in the
  // reverse order), so that undoing costs what the changes cost.
  void Begin() {
    undo_.clear();
    tails_.clear();
    logging_ = true;
    formPointerBefore_ = FormPointer;
  }
  void Commit() {
    logging_ = false;
    undo_.clear();
    tails_.clear();
  }
  void Rollback() {
    logging_ = false;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      const Undo& u = *it;
      switch (u.What) {
        case kPush:
          popOpen();
          --(s_.empty() ? rootChildren_ : s_.back().Children);
          break;
        case kPop: pushOpen(u.O); break;
        case kTail:
          while (Size() > u.A) popOpen();
          for (int32_t k = 0; k < u.C; ++k) pushOpen(tails_[size_t(u.B + k)]);
          break;
        case kMark: s_[size_t(u.A)].Marked = false; break;
        case kActivePush:
          if (a_.back().Id > 0) ids_[size_t(a_.back().Id)].Active = false;
          a_.pop_back();
          break;
        case kActivePop:
          a_.push_back(u.F);
          if (u.F.Id > 0) ids_[size_t(u.F.Id)].Active = true;
          break;
        case kActiveErase:
          a_.insert(a_.begin() + u.A, u.F);
          if (u.F.Id > 0) ids_[size_t(u.F.Id)].Active = true;
          break;
        case kActiveId:
          ids_[size_t(a_[size_t(u.A)].Id)].Active = false;
          a_[size_t(u.A)].Id = u.B;
          if (u.B > 0) ids_[size_t(u.B)].Active = true;
          break;
      }
    }
    FormPointer = formPointerBefore_;
    undo_.clear();
    tails_.clear();
  }

private:
  enum Op : uint8_t { kPush, kPop, kTail, kMark, kActivePush, kActivePop, kActiveErase, kActiveId };
  struct Undo {
    Op What;
    int32_t A = 0, B = 0, C = 0;
    Open O{};
    Fmt F{};
  };
  // Where an element (by its number) is on the stack, and whether the
  // formatting list names it.
  struct IdState {
    int32_t Pos = -1;
    bool Active = false;
  };

  void log(const Undo& u) {
    if (logging_) undo_.push_back(u);
  }
  int32_t newId() {
    ids_.emplace_back();
    return int32_t(ids_.size() - 1);
  }
  // The stack from index from on becomes tail.
  void ReplaceFrom(int32_t from, const std::vector<Open>& tail) {
    if (logging_) {
      undo_.push_back({kTail, from, int32_t(tails_.size()), Size() - from});
      tails_.insert(tails_.end(), s_.begin() + from, s_.end());
    }
    while (Size() > from) popOpen();
    for (const Open& o : tail) pushOpen(o);
  }
  void pushActive(const Fmt& f) {
    a_.push_back(f);
    if (f.Id > 0) ids_[size_t(f.Id)].Active = true;
    log({kActivePush});
  }
  void popActive() {
    const Fmt f = a_.back();
    if (f.Id > 0) ids_[size_t(f.Id)].Active = false;
    a_.pop_back();
    log({kActivePop, 0, 0, 0, {}, f});
  }
  void setActiveId(int32_t i, int32_t id) {
    Fmt& f = a_[size_t(i)];
    log({kActiveId, i, f.Id});
    if (f.Id > 0) ids_[size_t(f.Id)].Active = false;
    f.Id = id;
    if (id > 0) ids_[size_t(id)].Active = true;
  }

  bool isBoundary(const Open& o) const {
    return o.Foreign ? IsForeignBoundary(o.Name) : has(o.Name, kBoundary);
  }
  bool isStopper(const Open& o) const {
    return (o.Foreign || has(o.Name, kSpecial)) && o.Name != N.address && o.Name != N.div &&
           o.Name != N.p;
  }
  void pushOpen(const Open& o) {
    const int32_t index = Size();
    s_.push_back(o);
    where_[size_t(o.Name)].push_back(index);
    if (isBoundary(o)) boundaries_.push_back(index);
    if (o.Foreign ? isBoundary(o) : has(o.Name, kSpecial)) specials_.push_back(index);
    if (isStopper(o)) stoppers_.push_back(index);
    if (!o.Foreign) htmls_.push_back(index);
    ids_[size_t(o.Id)].Pos = index;
  }
  void popOpen() {
    const int32_t index = Size() - 1;
    const Open& o = s_.back();
    where_[size_t(o.Name)].pop_back();
    for (std::vector<int32_t>* list : {&boundaries_, &specials_, &stoppers_, &htmls_})
      if (!list->empty() && list->back() == index) list->pop_back();
    ids_[size_t(o.Id)].Pos = -1;
    s_.pop_back();
  }

  std::unordered_map<std::string, int32_t> names_;
  std::vector<std::string> texts_;
  std::vector<int32_t> svgOf_, mathOf_;
  std::unordered_map<std::string, int32_t> keys_;
  std::vector<uint32_t> kinds_;
  std::vector<std::vector<int32_t>> where_;
  std::vector<int32_t> foreignBoundaryNames_;
  std::vector<Open> s_;
  int32_t rootChildren_ = 0;  // the elements made below body (the stack's bottom)
  std::vector<int32_t> boundaries_, specials_, stoppers_, htmls_;
  std::vector<IdState> ids_{IdState{}};  // number 0 names no element
  std::vector<Fmt> a_;
  std::vector<Open> tail_;
  bool logging_ = false;
  bool formPointerBefore_ = false;
  std::vector<Undo> undo_;
  std::vector<Open> tails_;
};

// ------------------------------------------------------------ the cut

class Cutter {
public:
  Cutter(const std::string& html, int32_t maxDepth, const TLayoutCaps& caps)
      : html_(html),
        max_(std::max(maxDepth, 1)),
        caps_(caps),
        deepBudget_(std::max<int64_t>(int64_t(max_) * max_ / 2, kMinDeepBudget)),
        levelBudget_(caps.Levels ? kLevelBudget : INT64_MAX / 4) {
    result_.Text.reserve(html.size());
    result_.Depth = max_;
  }

  TNestingCut Run();

private:
  enum class Outcome { Emit, Drop, Skip };

  bool skipping() const { return skip_ >= 0; }
  void emit(size_t from, size_t to) {
    if (!skipping()) result_.Text.append(html_, from, to - from);
  }
  // What was left out, by the reason that startTag, endTag or text gave.
  void noteCut(size_t at) {
    if (reason_ == kCrowd) {
      if (result_.Crowded++ == 0) result_.FirstCrowded = at;
    } else if (result_.Cut++ == 0) {
      result_.FirstCut = at;
    }
  }
  void noteAttributes(int32_t n, size_t at) {
    if (result_.Attributes == 0) result_.FirstAttribute = at;
    result_.Attributes += n;
  }
  // Foreign content (svg, math) outside their integration points, which
  // take HTML.
  bool inForeign() const {
    const Model::Open* top = m_.Top();
    return top && top->Foreign && !m_.IsForeignBoundary(top->Name);
  }

  // The select's own mode: an open select with nothing above it but its
  // options and groups.
  bool inSelect() const {
    const int32_t sel = m_.Nearest(m_.N.select);
    if (sel < 0) return false;
    return m_.Size() - 1 - sel == m_.CountAbove(m_.N.option, sel) + m_.CountAbove(m_.N.optgroup, sel);
  }

  // The deepest level allowed here: the views' layout time doubles with
  // every table around an element, so each open table (and more ones
  // about to open) halves it.
  int32_t allowed(int32_t moreTables = 0) const {
    const int64_t tables = int64_t(m_.Count(m_.N.table)) + moreTables;
    return tables >= 20 ? 1 : std::max<int32_t>(1, int32_t(max_ >> tables));
  }

  // The views' layout time grows with the level of every element and word
  // laid out besides (each looks its style up through the elements around
  // it), so the levels of what lies in the deeper half of the levels
  // allowed are counted: together at most maxDepth² / 2 (what one chain of
  // maxDepth elements holds there, and at least kMinDeepBudget); what comes
  // there later is left out. The cost of levels more elements and then
  // units (words and spaces) inside them, 0 when they stay shallow.
  int64_t deepCost(int32_t levels, int64_t units = 0) const {
    const int64_t half = allowed() / 2;
    const int64_t first = m_.Size() + extra_ + 1;
    int64_t cost = 0;
    for (int64_t level = first; level < first + levels; ++level)
      if (level > half) cost += level;
    if (first + levels > half) cost += units * (first + levels);
    return cost;
  }
  // Whether that cost is still within the budget; if so it is spent.
  bool spend(int64_t cost) {
    if (cost > deepBudget_ - deepSpent_) return false;
    deepSpent_ += cost;
    return true;
  }

  // The page's caps on what its layout holds besides the depth: elements
  // (each open table counting them twice over), elements below the top,
  // and the levels of all elements and words together (the layout's time
  // grows with the level of each; a word costs about an eighth of an
  // element, so levels are counted in eighths: 8 for an element's level,
  // 1 for a word's).
  struct Need {
    int64_t Elements = 0;
    int64_t Eighths = 0;
  };
  // What levels more elements (the first below the top) and then units
  // of text inside them need.
  Need crowdNeed(int32_t levels, int64_t units = 0) const {
    const size_t tables = m_.Count(m_.N.table);
    const int64_t weight = int64_t(1) << std::min<size_t>(tables, 20);
    Need need;
    need.Elements = levels * weight;
    const int64_t first = m_.Size() + extra_ + 1;
    for (int64_t level = first; level < first + levels; ++level) need.Eighths += 8 * level;
    need.Eighths += units * (first + levels);
    return need;
  }
  bool crowdFits(const Need& need, bool belowTop) const {
    if (need.Elements > caps_.Elements - elementsSpent_) return false;
    if (need.Eighths > levelBudget_ - levelsSpent_) return false;
    return !belowTop || m_.TopChildren() < caps_.Children;
  }
  void crowdSpend(const Need& need) {
    elementsSpent_ += need.Elements;
    levelsSpent_ += need.Eighths;
  }

  // The nearest table part; -1 when none.
  int32_t tableContext() const {
    const auto& n = m_.N;
    return m_.Nearest(
        {n.table, n.tbody, n.thead, n.tfoot, n.tr, n.td, n.th, n.caption, n.colgroup, n.templ});
  }

  Outcome startTag(int32_t name, int32_t key, bool selfClosing, bool fontBreaksOut);
  // false: the tag is left out (the parser would make an element too deep).
  bool endTag(int32_t name);
  // The end of the part of the text kept: to for all of it, from for none.
  size_t text(size_t from, size_t to);
  // The start tag's effect on the model once it is kept: the pushes it
  // needs beyond the closes.
  void closeP() {
    const int32_t p = m_.Nearest(m_.N.p);
    if (p >= 0 && m_.InScope(p, {m_.N.button})) m_.PopTo(p);
  }

  const std::string& html_;
  const int32_t max_;
  const TLayoutCaps caps_;
  TNestingCut result_;
  Model m_;
  int32_t skip_ = -1;  // >= 0: the element at this index and its content are left out
  int32_t extra_ = 0;  // levels of the tree above the stack (a form that left it)
  const int64_t deepBudget_;
  int64_t deepSpent_ = 0;
  const int64_t levelBudget_;  // in eighths of a level
  int64_t levelsSpent_ = 0;
  int64_t elementsSpent_ = 0;
  enum Reason { kDepth, kCrowd } reason_ = kDepth;  // why the last cut was made
  bool html_element_ = false;  // the last start tag made an HTML element (not svg, math)
};

// A start tag of the kept text: its closes, its reopening of formatting
// elements and its pushes, all or none (too deep: Skip, or Drop for an
// element that holds nothing).
Cutter::Outcome Cutter::startTag(int32_t name, int32_t key, bool selfClosing, bool fontBreaksOut) {
  html_element_ = false;
  auto tooDeep = [&](int32_t levels, int32_t tables = 0) {
    return m_.Size() + extra_ + levels > allowed(tables);
  };
  const bool isVoid = m_.has(name, kVoid);

  if (inForeign()) {
    if (m_.has(name, kBreaksOut) && (name != m_.N.font || fontBreaksOut)) {
      // Back to HTML: the foreign elements close.
      while (inForeign()) m_.PopTo(m_.Size() - 1);
    } else {
      // One that closes itself is made too, and closed.
      const Outcome refused = selfClosing ? Outcome::Drop : Outcome::Skip;
      const Need need = crowdNeed(1);
      if (!crowdFits(need, true)) return reason_ = kCrowd, refused;
      if (tooDeep(1) || !spend(deepCost(1))) return reason_ = kDepth, refused;
      crowdSpend(need);
      const uint8_t space = name == m_.N.svg ? kSvg : name == m_.N.math ? kMath : m_.Top()->Foreign;
      if (selfClosing)
        m_.CountChildren(1);
      else
        m_.Push(name, space);
      return Outcome::Emit;
    }
  }

  if (name == m_.N.html || name == m_.N.body || name == m_.N.head) return Outcome::Emit;
  if (inSelect()) {
    // A select takes its options and groups, scripts and templates; the
    // fields and table parts end it; everything else is ignored.
    const int32_t sel = m_.Nearest(m_.N.select);
    const bool tablePart = m_.has(name, kIgnoredOutside) || name == m_.N.table;
    if (name == m_.N.select) {
      m_.PopTo(sel);
      return Outcome::Emit;
    }
    // A select in a table (not in a template) ends at table parts.
    const int32_t table = m_.Nearest(m_.N.table);
    const bool inTable = table >= 0 && table < sel && table > m_.Nearest(m_.N.templ);
    if (name == m_.nameOf("input") || name == m_.nameOf("keygen") || name == m_.nameOf("textarea") ||
        (tablePart && inTable)) {
      m_.PopTo(sel);  // and on as outside the select
    } else if (name == m_.N.option || name == m_.N.optgroup) {
      if (m_.Top()->Name == m_.N.option) m_.PopTo(m_.Size() - 1);
      if (name == m_.N.optgroup && m_.Top()->Name == m_.N.optgroup) m_.PopTo(m_.Size() - 1);
      const Need need = crowdNeed(1);
      if (!crowdFits(need, true)) return reason_ = kCrowd, Outcome::Skip;
      if (tooDeep(1) || !spend(deepCost(1))) return reason_ = kDepth, Outcome::Skip;
      crowdSpend(need);
      html_element_ = true;
      m_.Push(name, kHtml);
      return Outcome::Emit;
    } else if (name != m_.N.templ && name != m_.nameOf("script")) {
      return Outcome::Emit;
    }
  }
  // What the parser ignores, and what is left out before anything changes.
  if (name == m_.N.form && m_.FormPointer && m_.Count(m_.N.templ) == 0) return Outcome::Emit;
  reason_ = kDepth;
  if (m_.has(name, kFormatting) && m_.ActiveAfterMarker() >= kMaxFormatting) return Outcome::Drop;
  if (name == m_.N.templ && m_.Count(m_.N.templ) >= kMaxTemplates) return Outcome::Skip;


  // The tag may yet be left out: its closes are then undone.
  m_.Begin();
  struct Kept {
    Model& m;
    ~Kept() { m.Commit(); }
  } kept{m_};
  auto refuse = [&](Outcome o) {
    m_.Rollback();
    return o;
  };

  // Table parts: what the table's modes make of them.
  int32_t implied = 0;  // tbody, tr or colgroup the parser adds before it
  // Inside a template (and no table in it) the parts come as they are
  // written.
  const bool inTemplate = m_.Nearest(m_.N.templ) > m_.Nearest(m_.N.table);
  if ((m_.has(name, kIgnoredOutside) || name == m_.N.table) && !inTemplate) {
    for (int guard = 0; guard < 8; ++guard) {
      const int32_t t = tableContext();
      if (t < 0) {
        if (name == m_.N.table) break;
        return Outcome::Emit;  // ignored outside a table
      }
      const int32_t at = m_.At(t).Name;
      const bool cell = at == m_.N.td || at == m_.N.th;
      if (at == m_.N.templ) {
        break;  // a template takes any part as it comes
      } else if (cell) {
        if (name == m_.N.table) break;  // a table in a cell
        m_.PopTo(t);  // the cell closes
      } else if (at == m_.N.caption) {
        // A table in a caption nests; the other parts end the caption.
        if (m_.has(name, kIgnoredOutside)) {
          m_.PopTo(t);
        } else {
          break;
        }
      } else if (at == m_.N.colgroup) {
        if (name == m_.N.col) break;
        m_.PopTo(t);
      } else if (at == m_.N.tr) {
        if (name == m_.N.td || name == m_.N.th) break;
        m_.PopTo(t);
      } else if (at == m_.N.tbody || at == m_.N.thead || at == m_.N.tfoot) {
        if (name == m_.N.tr) break;
        if (name == m_.N.td || name == m_.N.th) {
          implied = 1;  // a row
          break;
        }
        m_.PopTo(t);
      } else {  // a table
        if (name == m_.N.table) {
          m_.PopTo(t);  // the open table ends; the new one follows it
          continue;
        }
        if (name == m_.N.td || name == m_.N.th) implied = 2;
        else if (name == m_.N.tr) implied = 1;
        else if (name == m_.N.col) implied = 1;
        break;
      }
    }
  }

  // What it closes.
  if (m_.has(name, kClosesP)) closeP();
  if (m_.has(name, kHeading) && m_.Top() && m_.has(m_.Top()->Name, kHeading) && !m_.Top()->Foreign)
    m_.PopTo(m_.Size() - 1);
  if (name == m_.N.li || name == m_.N.dd || name == m_.N.dt) {
    // An open one closes unless a special element (but address, div and
    // p) or a foreign one comes first.
    const bool li = name == m_.N.li;
    const int32_t i = m_.NearestStopper();
    if (i >= 0) {
      const Model::Open& o = m_.At(i);
      const bool same = li ? o.Name == m_.N.li : (o.Name == m_.N.dd || o.Name == m_.N.dt);
      if (same && !o.Foreign) m_.PopTo(i);
    }
    closeP();
  }
  if (name == m_.N.button) {
    const int32_t b = m_.Nearest(m_.N.button);
    if (m_.InScope(b)) m_.PopTo(b);
  }
  if (name == m_.N.option || name == m_.N.optgroup) {
    if (m_.Top() && m_.Top()->Name == m_.N.option) m_.PopTo(m_.Size() - 1);
  }
  if (name == m_.N.select) {
    const int32_t open = m_.Nearest(m_.N.select);
    if (open >= 0 && open > tableContext()) {
      m_.PopTo(open);  // a select in a select ends it
      return Outcome::Emit;
    }
  }
  if (name == m_.N.a) {
    const int32_t fi = m_.FindActive(name);
    if (fi >= 0) {
      const int32_t openId = m_.ActiveAt(fi).Id;
      m_.Adopt(name);
      const int32_t still = m_.ActiveIndexOf(openId);
      if (still >= 0) m_.EraseActive(still);
      const int32_t at = m_.IndexOf(openId);
      if (at >= 0) m_.EraseAt(at);
    }
  }
  if (name == m_.N.nobr) {
    m_.Rebuild();
    const int32_t n = m_.Nearest(name);
    if (m_.InScope(n)) m_.Adopt(name);
  }

  // Reopened formatting elements, implied parts, then the element.
  const bool rebuilds = !m_.has(name, kNoRebuild);
  const int32_t reopened = rebuilds ? m_.RebuildCount() : 0;
  const bool holdsNothing = isVoid || ((name == m_.N.svg || name == m_.N.math) && selfClosing);
  const Outcome refused = holdsNothing ? Outcome::Drop : Outcome::Skip;
  const Need need = crowdNeed(reopened + implied + 1);
  if (!crowdFits(need, true)) {
    reason_ = kCrowd;
    return refuse(refused);
  }
  if (tooDeep(reopened + implied + 1, name == m_.N.table ? 1 : 0) ||
      !spend(deepCost(reopened + implied + 1))) {
    reason_ = kDepth;
    return refuse(refused);
  }
  crowdSpend(need);
  if (rebuilds) m_.Rebuild();
  if (implied == 2) {
    m_.Push(m_.N.tbody, kHtml);
    m_.Push(m_.N.tr, kHtml);
  } else if (implied == 1) {
    const int32_t t = tableContext();
    const bool body = t >= 0 && m_.At(t).Name != m_.N.table;
    m_.Push(name == m_.N.col ? m_.N.colgroup : body ? m_.N.tr : m_.N.tbody, kHtml);
  }
  if (holdsNothing) {
    m_.CountChildren(1);
    return Outcome::Emit;
  }
  const uint8_t space = name == m_.N.svg ? kSvg : name == m_.N.math ? kMath : kHtml;
  html_element_ = space == kHtml;
  m_.Push(name, space);
  if (m_.has(name, kMarker)) m_.AddMarker();
  if (m_.has(name, kFormatting)) m_.AddActive(key);
  if (name == m_.N.form && m_.Nearest(m_.N.templ) < 0) m_.FormPointer = true;
  return Outcome::Emit;
}

// An end tag of the kept text.
bool Cutter::endTag(int32_t name) {
  // In foreign content the nearest foreign element of the name closes.
  if (m_.Top() && m_.Top()->Foreign) {
    const int32_t svg = m_.ForeignOf(name, kSvg), math = m_.ForeignOf(name, kMath);
    const int32_t i = std::max(m_.Nearest(svg), m_.Nearest(math));
    if (i > m_.NearestHtml()) {  // only foreign elements above it
      m_.PopTo(i);
      return true;
    }
  }
  auto anyOther = [&] {
    const int32_t i = m_.Nearest(name);
    if (i < 0 || m_.NearestSpecial() > i) return true;  // a special element in between: ignored
    m_.PopTo(i);
    return true;
  };
  if (name == m_.N.html || name == m_.N.body || name == m_.N.head) return true;
  if (inSelect() && name != m_.N.templ) {
    const Model::Open* top = m_.Top();
    if (name == m_.N.select) {
      m_.PopTo(m_.Nearest(name));
    } else if (name == m_.N.option && top->Name == m_.N.option) {
      m_.PopTo(m_.Size() - 1);
    } else if (name == m_.N.optgroup) {
      if (top->Name == m_.N.option && m_.Size() >= 2 && m_.At(m_.Size() - 2).Name == m_.N.optgroup)
        m_.PopTo(m_.Size() - 1);
      if (m_.Top()->Name == m_.N.optgroup) m_.PopTo(m_.Size() - 1);
    } else if (m_.has(name, kTablePart) && name != m_.N.templ) {
      // A table part's end ends the select in its table.
      const int32_t part = m_.Nearest(name);
      const int32_t table = m_.Nearest(m_.N.table);
      if (part >= 0 && part < m_.Nearest(m_.N.select) && table > m_.Nearest(m_.N.templ)) {
        m_.PopTo(m_.Nearest(m_.N.select));
        endTag(name);
      }
    }
    return true;
  }
  if (name == m_.N.p) {
    const int32_t p = m_.Nearest(name);
    if (m_.InScope(p, {m_.N.button})) {
      m_.PopTo(p);
      return true;
    }
    // Without an open paragraph the parser makes an empty one here.
    const Need need = crowdNeed(1);
    if (!crowdFits(need, true)) return reason_ = kCrowd, false;
    reason_ = kDepth;
    if (m_.Size() + extra_ + 1 > allowed() || !spend(deepCost(1))) return false;
    crowdSpend(need);
    m_.CountChildren(1);
    return true;
  }

  if (name == m_.N.li) {
    const int32_t li = m_.Nearest(name);
    if (m_.InScope(li, {m_.N.ol, m_.N.ul})) m_.PopTo(li);
    return true;
  }
  if (name == m_.N.dd || name == m_.N.dt) {
    const int32_t d = m_.Nearest(name);
    if (m_.InScope(d)) m_.PopTo(d);
    return true;
  }
  if (m_.has(name, kHeading)) {
    int32_t h = -1;
    for (int32_t k : m_.N.h) h = std::max(h, m_.Nearest(k));
    if (m_.InScope(h)) m_.PopTo(h);
    return true;
  }
  if (m_.has(name, kFormatting)) {
    if (!m_.Adopt(name)) anyOther();
    return true;
  }
  if (name == m_.N.applet || name == m_.N.marquee || name == m_.N.object ||
      name == m_.N.templ) {
    const int32_t i = m_.Nearest(name);
    if (name == m_.N.templ ? i >= 0 : m_.InScope(i)) m_.PopTo(i);
    return true;
  }
  if (m_.has(name, kTablePart)) {  // table, its sections, rows, cells, caption, colgroup
    // Parts a template took as written may not be open in the parser:
    // their ends close nothing here.
    if (name != m_.N.table && m_.Nearest(m_.N.templ) > m_.Nearest(m_.N.table)) return true;
    const int32_t i = m_.Nearest(name);
    const int32_t boundary = name == m_.N.table ? m_.Nearest(m_.N.templ)
                                                    : m_.Nearest({m_.N.table, m_.N.templ});
    if (i >= 0 && i > boundary) m_.PopTo(i);
    return true;
  }
  if (name == m_.N.select) {
    const int32_t i = m_.Nearest(name);
    if (i >= 0 && i > tableContext()) m_.PopTo(i);
    return true;
  }
  if (name == m_.N.form) {
    if (m_.Nearest(m_.N.templ) >= 0) {
      const int32_t i = m_.Nearest(name);
      if (m_.InScope(i)) m_.PopTo(i);
      return true;
    }
    const bool pointer = m_.FormPointer;
    m_.FormPointer = false;
    const int32_t i = m_.Nearest(name);
    if (pointer && m_.InScope(i)) {
      // It leaves the stack but stays in the tree, around what follows.
      if (i < m_.Size() - 1) extra_ = 1;
      m_.EraseAt(i);
    }
    return true;
  }
  if (m_.has(name, kScopeEnd)) {
    const int32_t i = m_.Nearest(name);
    if (m_.InScope(i)) m_.PopTo(i);
    return true;
  }
  return anyOther();
}

// Text of the kept markup: it reopens the closed formatting elements; too
// deep for them, it is left out. Past a budget, the words that fit are
// kept and the rest left out.
size_t Cutter::text(size_t from, size_t to) {
  bool blank = true;
  for (size_t i = from; i < to && blank; ++i) blank = isSpace(html_[i]);
  const int32_t t = tableContext();
  const Model::Open* top = m_.Top();
  const bool inTable = t >= 0 && top && !top->Foreign && m_.has(top->Name, kTablePart) &&
                       top->Name != m_.N.td && top->Name != m_.N.th &&
                       top->Name != m_.N.caption && top->Name != m_.N.templ;
  if (blank && inTable) return to;
  if (inForeign() || inSelect()) return to;
  const int32_t reopened = m_.RebuildCount();
  reason_ = kDepth;
  if (m_.Size() + extra_ + reopened > allowed()) return from;
  // Its words and the spaces between them.
  int64_t units = 0;
  for (size_t i = from; i < to; ++i)
    if (i == from || isSpace(html_[i]) != isSpace(html_[i - 1])) ++units;
  // What the reopened elements cost, then each unit.
  const Need base = crowdNeed(reopened), one = crowdNeed(reopened, 1);
  const int64_t unitEighths = one.Eighths - base.Eighths;
  const int64_t deepBase = deepCost(reopened), unitDeep = deepCost(reopened, 1) - deepBase;
  if (!crowdFits(base, reopened > 0)) return reason_ = kCrowd, from;
  if (deepBase > deepBudget_ - deepSpent_) return reason_ = kDepth, from;
  int64_t kept = units;
  if (unitEighths > 0) {
    const int64_t room = (levelBudget_ - levelsSpent_ - base.Eighths) / unitEighths;
    if (room < kept) kept = room, reason_ = kCrowd;
  }
  if (unitDeep > 0) {
    const int64_t room = (deepBudget_ - deepSpent_ - deepBase) / unitDeep;
    if (room < kept) kept = room, reason_ = kDepth;
  }
  if (kept <= 0) return from;
  crowdSpend({base.Elements, base.Eighths + kept * unitEighths});
  deepSpent_ += deepBase + kept * unitDeep;
  m_.Rebuild();
  if (kept == units) return to;
  // The end of the last unit kept.
  int64_t seen = 0;
  for (size_t i = from; i < to; ++i)
    if ((i == from || isSpace(html_[i]) != isSpace(html_[i - 1])) && seen++ == kept) return i;
  return to;
}

TNestingCut Cutter::Run() {
  const size_t n = html_.size();
  size_t i = 0;
  auto leaveSkipWhenClosed = [&] {
    if (skip_ >= 0 && m_.Size() <= skip_) skip_ = -1;
  };
  while (i < n) {
    const size_t lt = html_.find('<', i);
    const size_t textEnd = lt == std::string::npos ? n : lt;
    if (textEnd > i) {
      const size_t kept = skipping() ? textEnd : text(i, textEnd);
      emit(i, kept);
      if (kept < textEnd) noteCut(kept);
    }
    if (lt == std::string::npos) break;
    i = lt;
    // Comments, declarations and processing instructions.
    if (html_.compare(i, 4, "<!--") == 0) {
      const size_t end = html_.find("-->", i + 4);
      const size_t stop = end == std::string::npos ? n : end + 3;
      emit(i, stop);
      i = stop;
      continue;
    }
    const bool isEnd = i + 1 < n && html_[i + 1] == '/';
    const size_t nameAt = i + (isEnd ? 2 : 1);
    if (nameAt >= n || !isAlpha(html_[nameAt])) {
      if (i + 1 < n && (html_[i + 1] == '!' || html_[i + 1] == '?' || isEnd)) {
        const size_t end = html_.find('>', i);
        const size_t stop = end == std::string::npos ? n : end + 1;
        emit(i, stop);
        i = stop;
      } else {
        // A "<" of the text.
        if (skipping() || text(i, i + 1) > i)
          emit(i, i + 1);
        else
          noteCut(i);
        ++i;
      }
      continue;
    }
    size_t p = nameAt;
    std::string nameText;
    while (p < n && !isSpace(html_[p]) && html_[p] != '/' && html_[p] != '>') nameText += lower(html_[p++]);
    // The attributes: the key that tells formatting elements alike.
    std::vector<std::string> attributes;
    bool afterEquals = false, inValue = false;
    std::string current;
    // Past the cap of attributes the tag's text ends at the next one.
    int32_t attributeCount = 0;
    size_t attributeCut = std::string::npos;
    while (p < n && html_[p] != '>') {
      const char c = html_[p];
      if (current.empty() && !inValue && !isSpace(c) && c != '/' &&
          ++attributeCount == caps_.Attributes + 1)
        attributeCut = p;
      if ((c == '"' || c == '\'') && afterEquals) {
        const size_t close = html_.find(c, p + 1);
        const size_t stop = close == std::string::npos ? n : close;
        current.append(html_, p + 1, stop - p - 1);
        p = close == std::string::npos ? n : close + 1;
        afterEquals = false;
        continue;
      }
      if (c == '=' && !inValue) {
        afterEquals = inValue = true;
        current += '=';
      } else if (isSpace(c) || c == '/') {
        if (!afterEquals && !current.empty()) {
          if (attributeCount <= caps_.Attributes) attributes.push_back(current);
          current.clear();
          inValue = false;
        }
      } else {
        afterEquals = false;
        current += inValue ? c : lower(c);
      }
      ++p;
    }
    if (!current.empty() && attributeCount <= caps_.Attributes) attributes.push_back(current);
    const size_t tagEnd = p < n ? p + 1 : n;
    const bool selfClosing = p < n && p > nameAt && html_[p - 1] == '/';
    // The tag as kept: without the attributes past the cap.
    auto emitTag = [&] {
      if (attributeCut == std::string::npos) {
        emit(i, tagEnd);
        return;
      }
      emit(i, attributeCut);
      if (!skipping()) result_.Text += selfClosing ? "/>" : ">";
      noteAttributes(attributeCount - caps_.Attributes, attributeCut);
    };
    const int32_t name = m_.nameOf(nameText);

    if (isEnd) {
      if (skipping()) {
        const int32_t index = m_.Nearest(name);
        if (index >= skip_) {
          m_.PopTo(index);
          leaveSkipWhenClosed();
          i = tagEnd;
          continue;
        }
        if (index < 0) {
          i = tagEnd;
          continue;
        }
        // It closes kept elements: the skipped ones end with it.
        m_.PopTo(skip_);
        skip_ = -1;
      }
      if (name == m_.N.br) {
        // The parser reads "</br>" as "<br>".
        if (startTag(name, 0, false, false) == Outcome::Emit)
          emitTag();
        else
          noteCut(i);
      } else if (endTag(name)) {
        emitTag();
      } else {
        noteCut(i);
      }
      i = tagEnd;
      continue;
    }

    bool raw = false;
    if (skipping()) {
      if (!m_.has(name, kVoid) && !selfClosing) m_.Push(name, kHtml);
      raw = true;
    } else {
      // Formatting elements alike (name and attributes) count as one.
      int32_t key = 0;
      bool fontBreaksOut = false;
      if (m_.has(name, kFormatting)) {
        std::sort(attributes.begin(), attributes.end());
        std::string text = nameText;
        for (const std::string& a : attributes) {
          text += '\x01';
          text += a;
          const std::string attribute = a.substr(0, a.find('='));
          if (attribute == "color" || attribute == "face" || attribute == "size") fontBreaksOut = true;
        }
        key = m_.keyOf(text);
      }
      switch (startTag(name, key, selfClosing, fontBreaksOut)) {
        case Outcome::Emit:
          emitTag();
          raw = html_element_;
          break;
        case Outcome::Drop: noteCut(i); break;
        case Outcome::Skip:
          noteCut(i);
          skip_ = m_.Size();
          m_.CountChildren(-1);  // left out: no child of the top
          m_.Push(name, kHtml);
          raw = true;
          break;
      }
    }
    i = tagEnd;
    // "/>" does not close an HTML element: its text is raw all the same.
    if (raw && m_.has(name, kRawText)) {
      // Its text, not markup, up to its end tag (plaintext: to the end).
      const size_t end = name == m_.N.plaintext ? std::string::npos : findEndTag(html_, nameText, i);
      const size_t stop = end == std::string::npos ? n : end;
      emit(i, stop);
      i = stop;
    }
  }
  return std::move(result_);
}

// The depth of the tree the parser builds (html is level 1).
int32_t depthOf(GumboNode* root) {
  int32_t best = 0;
  std::vector<std::pair<GumboNode*, int32_t>> todo{{root, 1}};
  while (!todo.empty()) {
    const auto [node, depth] = todo.back();
    todo.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    best = std::max(best, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned k = 0; k < children.length; ++k)
      todo.push_back({static_cast<GumboNode*>(children.data[k]), depth + 1});
  }
  return best;
}

}  // namespace

TNestingCut CutDeepNesting(const std::string& html, int32_t maxDepth, const TLayoutCaps& caps) {
  return Cutter(html, maxDepth, caps).Run();
}

int32_t ParsedDepth(const std::string& html) {
  // No parse errors are kept: each would copy the stack of open elements,
  // which for a deep page costs more than the parse.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (!output) return 0;
  const int32_t depth = depthOf(output->root);
  gumbo_destroy_output(&options, output);
  return depth;
}

TNestingCut CutToParsedDepth(const std::string& html, int32_t maxDepth, const TLayoutCaps& caps) {
  TNestingCut cut = CutDeepNesting(html, maxDepth, caps);
  // The parser's own root elements (html, body) come on top of the levels
  // the cut counts.
  const int32_t allowed = maxDepth + 2;
  if (ParsedDepth(cut.Text) <= allowed) return cut;
  // A shape the cut does not quite foresee: half the levels once.
  TNestingCut again = CutDeepNesting(html, std::max<int32_t>(maxDepth / 2, 1), caps);
  again.Cut = std::max(again.Cut, 1);
  if (ParsedDepth(again.Text) <= allowed) return again;
  // One it does not foresee at all: the page as plain text.
  std::string plain = "<pre>";
  for (char c : html) {
    if (c == '<')
      plain += "&lt;";
    else if (c == '&')
      plain += "&amp;";
    else
      plain += c;
  }
  plain += "</pre>";
  again.Text = std::move(plain);
  again.Plain = true;
  return again;
}

}  // namespace cvn_html
