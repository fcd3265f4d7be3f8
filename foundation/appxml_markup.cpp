// The markup form of the node tree: the stream writer, the indented text
// writers, the reader, and the sub-files that hold parts of a tree.
#include <algorithm>
#include <memory>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "foundation/appxml_blocks.h"

// What a start tag told the reader beyond its attributes.
struct TXMLStartTag {
  bool selfClosing = false;
  // The value method ("EN") and the sub-file name ("_sub"): made only for
  // the few tags that have them.
  struct Extra {
    std::string method;
    std::string subName;
  };
  std::unique_ptr<Extra> extra;
  Extra& more() {
    if (!extra) extra = std::make_unique<Extra>();
    return *extra;
  }
};

namespace {

constexpr int32_t kReadWindow = 5000;
constexpr size_t kWriteBlock = 1024;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool holds(std::string_view text, char c) {
  return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

std::string_view trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && isBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// ------------------------------------------------------------ sub-file state

// The folders of the sub-file load or save that runs, and its depths. Only
// the thread that started it (the main thread) sees it; reads and writes on
// other threads never follow "_sub" names.
struct SubFileState {
  std::atomic<std::thread::id> owner{};
  std::vector<std::string> folders;
  int32_t loadDepth = 0;
  int32_t saveDepth = 0;
};

SubFileState& subState() {
  static SubFileState state;
  return state;
}

bool subFilesHere() {
  SubFileState& s = subState();
  return s.owner.load() == std::this_thread::get_id() && s.folders.size() == 1;
}

// Sub-file names become file names inside the sub-file folder: letters,
// digits, "_" and "-" only, 1 to 64 of them.
bool validSubName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), ISFILENAMECHAR);
}

class SubFileScope {
public:
  SubFileScope(const std::string& mainFile, bool load) {
    SubFileState& s = subState();
    const std::thread::id me = std::this_thread::get_id();
    if (s.owner.load() != me && s.owner.load() != std::thread::id()) return;  // another thread's
    s.owner.store(me);
    (load ? s.loadDepth : s.saveDepth) = 0;
    const std::string folder = EXTRACTFILEPATH_W(mainFile) + "_sub/";
    FORCEDIRECTORIES_W(folder);
    s.folders.push_back(folder);
    pushed_ = true;
  }
  ~SubFileScope() {
    if (!pushed_) return;
    SubFileState& s = subState();
    s.folders.pop_back();
    if (s.folders.empty()) s.owner.store(std::thread::id());
  }
  SubFileScope(const SubFileScope&) = delete;
  SubFileScope& operator=(const SubFileScope&) = delete;

private:
  bool pushed_ = false;
};

// ------------------------------------------------------------ start tags

// The attribute lines that can be written and read back: "!", "?" and "~"
// lines are never written; a value needs a quote character it does not
// hold, and no line may hold "<" or ">" (the reader ends a tag at the first
// ">").
void appendAttributes(const TXMLNode& node, std::string& out) {
  if (!node.Attributes) return;
  for (const std::string_view line : node.Attributes) {
    if (line.empty() || line[0] == '!' || line[0] == '?' || line[0] == '~') continue;
    const size_t eq = line.find('=');
    if (holds(line, '<') || holds(line, '>')) {
      _WARNING("Attribute not written, it holds < or >: " + std::string(line.substr(0, eq)) + " of " +
               node.Name);
      continue;
    }
    if (eq == std::string_view::npos || eq == 0) {
      out += ' ';
      out += line;
      continue;
    }
    const std::string_view name = trimmed(line.substr(0, eq));
    const std::string_view value = trimmed(line.substr(eq + 1));
    if (name.empty() || value.empty()) continue;
    const bool dq = holds(value, '"');
    if (dq && holds(value, '\'')) {
      _WARNING("Attribute not written, its value holds both quotes: " + std::string(name) + " of " +
               node.Name);
      continue;
    }
    const char quote = dq ? '\'' : '"';
    out += ' ';
    out += name;
    out += '=';
    out += quote;
    out += value;
    out += quote;
  }
}

void appendStartTag(const TXMLNode& node, std::string& out, bool selfClosing,
                    std::string_view method) {
  out += '<';
  out += node.Name;
  appendAttributes(node, out);
  if (node.UNI != 0) {
    out += " UNI=\"";
    out += std::to_string(node.UNI);
    out += '"';
  }
  if (!method.empty()) {
    out += " EN=\"";
    out += method;
    out += '"';
  }
  if (node.HASBINARY()) {
    out += " BINARY_SIZE=\"";
    out += std::to_string(node.Binary->GETSIZE());
    out += "\" BINARY_TYPE=\"";
    out += node.Binary->GETEXT();
    out += '"';
    if (node.Binary->Info != 0) {
      out += " BINARY_INFO=\"";
      out += std::to_string(node.Binary->Info);
      out += '"';
    }
  }
  if (selfClosing) out += " /";
  out += '>';
}

void appendEndTag(const TXMLNode& node, std::string& out) {
  out += "</";
  out += node.Name;
  out += '>';
}

// ------------------------------------------------------------ the stream writer

class Writer {
public:
  explicit Writer(TStream& stream)
      : stream_(stream), counting_(dynamic_cast<TwsFileStream*>(&stream)) {
    block_.reserve(kWriteBlock);
  }
  void put(std::string_view s) {
    if (block_.size() + s.size() > kWriteBlock) flush();
    if (s.size() > kWriteBlock) {
      if (ok_) ok_ = stream_.WriteString(s);
      return;
    }
    block_.append(s);
  }
  void blanks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) put(" ");
  }
  void flush() {
    if (ok_ && !block_.empty()) ok_ = stream_.WriteString(block_);
    block_.clear();
  }
  bool ok() const { return ok_; }
  TStream& stream() { return stream_; }
  TwsFileStream* counting() { return counting_; }
  std::string tag;  // scratch for start tags

private:
  TStream& stream_;
  TwsFileStream* counting_;
  std::string block_;
  bool ok_ = true;
};

// The sub-file name the writer honours for this node: only while a sub-file
// save runs on this thread and no sub-file is being written.
std::string subSaveName(const TXMLNode& node) {
  if (!subFilesHere() || subState().saveDepth != 0) return std::string();
  std::string name = node.GETATTRIBUTE("_sub");
  if (!name.empty() && !validSubName(name)) {
    _WARNING("Sub-file name ignored: " + name + " of " + node.Name);
    name.clear();
  }
  return name;
}

void writeNode(TXMLNode& node, Writer& w, int32_t width) {
  if (!w.ok()) return;
  if (node.Name.empty()) node.Name = "UnKnown";
  if (ISTRANSIENTNAME(node.Name)) return;
  const std::string sub = subSaveName(node);
  w.blanks(node.Level * width);
  if (node.HASWRITABLESUBNODES()) {
    w.tag.clear();
    appendStartTag(node, w.tag, false, {});
    w.put(w.tag);
    if (!sub.empty()) {
      w.flush();
      node.WRITETO_SUB(sub);
    } else {
      if (width > 0) w.put("\r\n");
      for (TXMLNode* child : node.Children()) writeNode(*child, w, width);
      w.blanks(node.Level * width);
    }
    w.tag.clear();
    appendEndTag(node, w.tag);
    w.put(w.tag);
  } else if (node.Name == "!") {
    w.put(node.Value);
  } else if (!node.Value.empty() || node.HASBINARY()) {
    std::string encoded, method;
    ENCODENODEVALUE(node.Value, encoded, method);
    w.tag.clear();
    appendStartTag(node, w.tag, false, method);
    w.put(w.tag);
    if (!sub.empty()) {
      w.flush();
      node.WRITETO_SUB(sub);
    } else if (!node.Value.empty()) {
      w.put(encoded);
    } else {
      w.flush();
      if (w.counting()) ++w.counting()->PayloadCount;
      if (w.ok()) node.Binary->SAVETOSTREAM(nullptr, w.stream(), false, false);
    }
    w.tag.clear();
    appendEndTag(node, w.tag);
    w.put(w.tag);
  } else {
    w.tag.clear();
    appendStartTag(node, w.tag, true, {});
    w.put(w.tag);
  }
  if (width > 0) w.put("\r\n");
}

// ------------------------------------------------------------ the text writers

struct TextWriter {
  std::string out;
  std::string prefix;
  std::string indent;
  bool separate;  // LF after every line
  bool noPrefix;  // indent "\r": no indentation at any level

  void endLine() {
    if (separate) out += '\n';
  }

  void node(const TXMLNode& n, bool isRoot) {
    if (n.Name.empty() || (ISTRANSIENTNAME(n.Name) && !isRoot)) return;
    if (n.HASWRITABLESUBNODES()) {
      out += prefix;
      appendStartTag(n, out, false, {});
      endLine();
      const size_t keep = prefix.size();
      if (!noPrefix) prefix += indent;
      for (const TXMLNode* child : n.Children()) node(*child, false);
      prefix.resize(keep);
      out += prefix;
      appendEndTag(n, out);
    } else if (n.Name == "!") {
      out += prefix;
      out += n.Value;
    } else if (!n.Value.empty()) {
      std::string encoded, method;
      ENCODENODEVALUE(n.Value, encoded, method);
      out += prefix;
      appendStartTag(n, out, false, method);
      out += encoded;
      appendEndTag(n, out);
    } else {
      out += prefix;
      appendStartTag(n, out, true, {});
    }
    endLine();
  }
};

void indentedText(const TXMLNode& n, const std::string& prefix, std::string& out) {
  if (n.Name.empty()) return;
  if (n.Children().empty()) {
    out += prefix;
    if (n.ISEMPTY(true)) {
      appendStartTag(n, out, true, {});
    } else {
      std::string encoded, method;
      ENCODENODEVALUE(n.Value, encoded, method);
      appendStartTag(n, out, false, method);
      out += encoded;
      appendEndTag(n, out);
    }
    out += "\r\n";
    return;
  }
  out += prefix;
  appendStartTag(n, out, false, {});
  out += "\r\n";
  const std::string inner = prefix + "  ";
  for (const TXMLNode* child : n.Children()) indentedText(*child, inner, out);
  out += prefix;
  appendEndTag(n, out);
  out += "\r\n";
}

// ------------------------------------------------------------ the reader

// The scans below read sixteen bytes at a time and may look at bytes past
// the end of the text they search, up to a limit that lies in the same
// memory: the read's window has kWindowSlack spare bytes behind it, so that
// a text in the window can be scanned to its very end without a byte loop.
// Bytes past the end are never taken for a hit.
constexpr int32_t kWindowSlack = 16;

// The first byte ch in [p, end), or end; bytes may be read up to limit (at
// or after end). Tags, attribute values and the texts between tags are
// short: an inline scan beats a call per search. Beyond the first 64 bytes
// the library's search, made for long runs, takes over.
#if defined(__SSE2__)
// The first of the 16 bytes at p that equals want's, end when it lies at or
// past end (a hit past the end is none); nullptr when there is none.
__attribute__((always_inline)) inline const char* hitIn16(const char* p, const char* end,
                                                          __m128i want) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want));
  if (mask == 0) return nullptr;
  const char* const hit = p + __builtin_ctz(static_cast<unsigned>(mask));
  return hit < end ? hit : end;
}
#endif

inline const char* findByte(const char* p, const char* end, const char* limit, char ch) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(ch);
  for (int round = 0; round < 4 && p < end && limit - p >= 16; ++round) {
    if (const char* const hit = hitIn16(p, end, want)) return hit;
    p += 16;
  }
  if (p >= end) return end;
  if (end - p >= 16) {
    const void* hit = std::memchr(p, ch, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
  }
#endif
  while (p < end && *p != ch) ++p;
  return p;
}

inline const char* findByte(const char* p, const char* end, char ch) {
  return findByte(p, end, end, ch);
}

// findByte for a text in the read's window, which ends at most kReadWindow
// bytes into it: every 16 bytes from a position before end lie in the
// window's memory, so the scan needs no other bound.
__attribute__((always_inline)) inline const char* findInWindow(const char* p, const char* end,
                                                               char ch) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(ch);
  const char* const inlineEnd = p + 64;
  while (p < end) {
    if (const char* const hit = hitIn16(p, end, want)) return hit;
    p += 16;
    if (p == inlineEnd && p < end) {
      const void* hit = std::memchr(p, ch, static_cast<size_t>(end - p));
      return hit ? static_cast<const char*>(hit) : end;
    }
  }
  return end;
#else
  return findByte(p, end, ch);
#endif
}

// The first byte in [p, end) that ends a name: a blank or a control
// character (code 32 or below), or with equalsToo also "="; end when none.
// Bytes may be read up to limit (at or after end).
inline const char* findNameEnd(const char* p, const char* end, const char* limit,
                               bool equalsToo) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i equals = _mm_set1_epi8(equalsToo ? '=' : ' ');
  while (p < end && limit - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes);
    const int mask = _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(bytes, equals)));
    if (mask != 0) {
      const char* const hit = p + __builtin_ctz(static_cast<unsigned>(mask));
      return hit < end ? hit : end;  // a hit past the end is none
    }
    p += 16;
  }
  if (p >= end) return end;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Eight bytes at a time in a word: the lowest byte flagged is the first
  // that is below 33 (or "="); flags above it may be false, it never is.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t hits = (word - kOnes * 33) & ~word & kHighs;
    if (equalsToo) {
      const uint64_t eq = word ^ (kOnes * '=');
      hits |= (eq - kOnes) & ~eq & kHighs;
    }
    if (hits != 0) return p + __builtin_ctzll(hits) / 8;
    p += 8;
  }
#endif
  while (p < end && !isBlank(*p) && !(equalsToo && *p == '=')) ++p;
  return p;
}

// How far the scans may read for a text ending at end: to the window's
// spare bytes when the text lies in the window, else to its end.
inline const char* readLimit(const TXMLReadContext& c, const char* end) {
  const auto at = reinterpret_cast<uintptr_t>(end);
  const auto window = reinterpret_cast<uintptr_t>(c.Buffer.data());
  return at >= window && at <= window + kReadWindow
             ? c.Buffer.data() + kReadWindow + kWindowSlack
             : end;
}

bool refill(TXMLReadContext& c) {
  const int64_t got = c.Stream->Read(c.Buffer.data(), kReadWindow);
  c.Position = 0;
  c.End = got > 0 ? static_cast<int32_t>(got) : 0;
  if (got < 0) c.StreamFailed = true;
  return got > 0;
}

// Appends the window's bytes to token up to and including c; false at the
// end of the stream (the bytes seen stay in token).
bool readUpTo(TXMLReadContext& c, char ch, std::string& token) {
  for (;;) {
    if (c.Position >= c.End && !refill(c)) return false;
    const char* base = c.Buffer.data() + c.Position;
    const size_t avail = static_cast<size_t>(c.End - c.Position);
    const char* hit = findInWindow(base, base + avail, ch);
    if (hit != base + avail) {
      const size_t n = static_cast<size_t>(hit - base) + 1;
      token.append(base, n);
      c.Position += static_cast<int32_t>(n);
      return true;
    }
    token.append(base, avail);
    c.Position = c.End;
  }
}

// Reads up to and including ch, the bytes from the window's byte at start
// (at or before the position) on: answered as a view into the window when
// the window held them all, else gathered in spill and answered from it.
__attribute__((always_inline)) inline bool readSpan(TXMLReadContext& c, char ch, int32_t start,
                                                   std::string& spill, std::string_view& out) {
  const char* base = c.Buffer.data();
  if (c.Position < c.End) {
    const char* hit = findInWindow(base + c.Position, base + c.End, ch);
    if (hit != base + c.End) {
      const int32_t stop = static_cast<int32_t>(hit - base) + 1;
      out = std::string_view(base + start, static_cast<size_t>(stop - start));
      c.Position = stop;
      return true;
    }
  }
  spill.assign(base + start, static_cast<size_t>(c.End - start));
  c.Position = c.End;
  const bool found = readUpTo(c, ch, spill);
  out = spill;
  return found;
}

// A "<!" or "<?" token read up to a ">" that lies inside it: a comment runs
// to "-->", character data to "]]>", a processing instruction to "?>", and a
// document type to the ">" after its internal subset (brackets, quotes and
// the subset's comments followed). The state carries the scan of a document
// type over the token's growth.
struct DeclarationScan {
  size_t done = 9;  // the bytes of the token scanned so far
  char quote = 0;
  int32_t depth = 0;
  bool comment = false;
};

bool declarationOpen(std::string_view tok, DeclarationScan& s) {
  // The token ends with ">": "<?>" counts as closed, as it always did.
  if (startsWith(tok, "<?")) return tok.compare(tok.size() - 2, 2, "?>") != 0;
  if (startsWith(tok, "<!--")) return tok.size() < 7 || tok.compare(tok.size() - 3, 3, "-->") != 0;
  if (startsWith(tok, "<![CDATA["))
    return tok.size() < 12 || tok.compare(tok.size() - 3, 3, "]]>") != 0;
  if (!startsWith(tok, "<!DOCTYPE")) return false;
  for (size_t i = s.done; i < tok.size(); ++i) {
    const char ch = tok[i];
    if (s.comment) {
      if (ch == '>' && tok[i - 1] == '-' && tok[i - 2] == '-') s.comment = false;
    } else if (s.quote) {
      if (ch == s.quote) s.quote = 0;
    } else if (ch == '"' || ch == '\'') {
      s.quote = ch;
    } else if (ch == '[') {
      ++s.depth;
    } else if (ch == ']') {
      if (s.depth > 0) --s.depth;
    } else if (ch == '<' && s.depth > 0 && tok.compare(i, 4, "<!--") == 0) {
      s.comment = true;
      i += 3;
    }
  }
  s.done = tok.size();
  return s.comment || s.quote != 0 || s.depth > 0;
}

// Reads on while the "<!" or "<?" token holds a ">" that does not end it; false
// at the end of the stream.
bool completeDeclaration(TXMLReadContext& c, std::string& token) {
  DeclarationScan scan;
  while (declarationOpen(token, scan))
    if (!readUpTo(c, '>', token)) return false;
  return true;
}

std::string positionText(TXMLReadContext& c) {
  const int64_t p = c.Stream->Position();
  return p < 0 ? std::string(" - position unknown (stream error)")
               : " - Position: " + std::to_string(p);
}

// A structural error ends the whole read; a stream failure ends it the same
// way and is logged with the place where it met the reader.
void fail(TXMLReadContext& c, const std::string& text, const char* place) {
  c.Error = text + positionText(c);
  if (c.StreamFailed) _EXCEPT(std::string("XML reader ") + place + ": stream read failed");
}

// Whether the first and the last word of n bytes (one to two words long)
// at a and b are the same.
template <class Word>
inline bool sameWordEnds(const char* a, const char* b, size_t n) {
  Word a1, a2, b1, b2;
  std::memcpy(&a1, a, sizeof(Word));
  std::memcpy(&b1, b, sizeof(Word));
  std::memcpy(&a2, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b2, b + n - sizeof(Word), sizeof(Word));
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

// Whether n bytes at a and b are the same; the short names of end tags
// without a call.
__attribute__((always_inline)) inline bool sameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8 && n <= 16) return sameWordEnds<uint64_t>(a, b, n);
  if (n >= 4 && n < 8) return sameWordEnds<uint32_t>(a, b, n);
  if (n < 4) {
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

bool isEndTagOf(std::string_view token, std::string_view name) {
  return token.size() == name.size() + 3 && token[0] == '<' && token[1] == '/' &&
         token.back() == '>' && sameBytes(token.data() + 2, name.data(), name.size());
}

// The element name of a child's start tag token.
std::string_view elementName(const TXMLReadContext& c, std::string_view token) {
  // The token runs from its "<" to its ">", so it has both.
  const char* const from = token.data() + 1;
  const char* end = token.data() + token.size() - 1;
  // "<x/>", "<x />" and "<x/ >" all close themselves.
  const char* last = end;
  while (last > from && isBlank(last[-1])) --last;
  if (last > from && last[-1] == '/') end = last - 1;
  return std::string_view(
      from, static_cast<size_t>(findNameEnd(from, end, readLimit(c, end), false) - from));
}

using StartTag = TXMLStartTag;

// Whether the writers can write this element name so that it reads back as
// itself: a name ending in "/" would be read as a tag that closes itself,
// one beginning with "!" or "?" as a comment or an instruction.
bool writableElementName(std::string_view name) {
  return name.empty() || (name.back() != '/' && name.front() != '!' && name.front() != '?');
}

// The attributes of one start tag that go to the attribute list, in their
// order: names match without regard to ASCII case, as for SETATTRIBUTE, and
// a later attribute replaces an earlier one of that name in its place. The
// lines are made once the tag is parsed, all of them in one allocation.
class PendingAttributes {
public:
  __attribute__((always_inline)) void add(std::string_view name, std::string_view value) {
    // Names that differ in length or first letter differ: most tags need
    // no letter-by-letter test at all.
    const uint32_t key = keyOf(name);
    // A key whose bit is not set yet is new: the common case needs no loop.
    const uint64_t bit = uint64_t(1) << ((key ^ (key >> 8) * 7) & 63);
    const bool seen = (seen_ & bit) != 0;
    seen_ |= bit;
    const size_t local = count_ < kLocal ? count_ : kLocal;
    if (seen)
      for (size_t k = 0; k < local; ++k)
        if (keys_[k] == key && sameName(local_[k].nameView(), name)) {
          local_[k] = Item(name, value);
          replaced_ = true;
          return;
        }
    if (count_ >= kLocal) {
      addBeyond(key, name, value);
      return;
    }
    local_[count_] = Item(name, value);
    keys_[count_] = key;
    bytes_ += name.size() + (value.empty() ? 0 : 1 + value.size());
    ++count_;
  }
  void store(TXMLNode& node, bool sourceSlack) {
    if (count_ == 0) return;
    // Counted as they came while no line was replaced and all are local.
    const size_t bytes = count_ <= kLocal && !replaced_ ? bytes_ : countBytes();
    node.Attributes.Reserve(count_, bytes);
    for (size_t k = 0; k < count_; ++k) {
      const Item& item = at(k);
      node.Attributes.AppendReserved(item.nameView(), item.valueView(), sourceSlack);
    }
  }

private:
  // Plain views, so that the array below is not cleared for every tag.
  struct Item {
    Item() {}
    Item(std::string_view n, std::string_view v)
        : name(n.data()), nameSize(n.size()), value(v.data()), valueSize(v.size()) {}
    std::string_view nameView() const { return {name, nameSize}; }
    std::string_view valueView() const { return {value, valueSize}; }
    const char* name;
    size_t nameSize;
    const char* value;
    size_t valueSize;
  };
  static constexpr size_t kLocal = 24;
  static uint32_t keyOf(std::string_view name) {
    const auto first = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
    const uint32_t folded = first >= 'a' && first <= 'z' ? first - 32u : first;
    return static_cast<uint32_t>(name.size()) << 8 | folded;
  }
  static bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x == y) continue;
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) return false;
    }
    return true;
  }
  Item& at(size_t k) { return k < kLocal ? local_[k] : more_[k - kLocal]; }
  size_t countBytes() {
    size_t bytes = 0;
    for (size_t k = 0; k < count_; ++k) {
      const Item& item = at(k);
      bytes += item.nameSize + (item.valueSize == 0 ? 0 : 1 + item.valueSize);
    }
    return bytes;
  }
  // A line past the local ones: rare, so kept out of the inlined path.
  __attribute__((noinline)) void addBeyond(uint32_t key, std::string_view name,
                                           std::string_view value) {
    for (size_t k = 0; k < more_.size(); ++k)
      if (moreKeys_[k] == key && sameName(more_[k].nameView(), name)) {
        more_[k] = Item(name, value);
        return;
      }
    more_.emplace_back(name, value);
    moreKeys_.push_back(key);
    ++count_;
  }
  Item local_[kLocal];
  uint32_t keys_[kLocal];
  std::vector<Item> more_;
  std::vector<uint32_t> moreKeys_;
  size_t count_ = 0;
  uint64_t seen_ = 0;      // a bit for each key added (some keys share one)
  size_t bytes_ = 0;       // of the local lines, while none was replaced
  bool replaced_ = false;  // a local line was replaced
};

void applyAttribute(TXMLNode& node, TXMLReadContext& c, StartTag& tag, PendingAttributes& stored,
                    std::string_view name, std::string_view value) {
  int32_t number = 0;
  // Only these few names mean something to the reader itself.
  const char first = name.empty() ? '\0' : name[0];
  if (first == 'U' && name == "UNI") {
    if (TRYSTRTOINT32(value, number)) {
      node.UNI = number;
      // The largest number leaves the count where it is: one more would not
      // fit, and later children are still numbered from there.
      if (node.Parent && node.UNI >= node.Parent->NextUNI && node.UNI < INT32_MAX)
        node.Parent->NextUNI = node.UNI + 1;
    }
  } else if (first == 'B' && name == "BINARY_SIZE") {
    if (TRYSTRTOINT32(value, number)) {
      std::string ext;
      if (node.Binary && node.Binary->Start == -3) ext = node.Binary->Extension;
      node.CLEARBINARY();
      ++c.Payloads;
      if (c.Counting) ++c.Counting->PayloadCount;
      node.CREATEBINARY(c.SharedStream, -2, number);
      node.Binary->Extension = ext;
    }
  } else if (first == 'B' && name == "BINARY_TYPE") {
    if (!node.Binary) {
      node.Binary = new TXMLBinaryInfo();
      node.Binary->Mode = bmInSource;
      node.Binary->Start = -3;
    }
    node.Binary->Extension.assign(value);
  } else if (first == 'B' && name == "BINARY_INFO") {
    if (node.Binary && TRYSTRTOINT32(value, number)) node.Binary->Info = number;
  } else if (first == 'E' && name == "EN") {
    tag.more().method.assign(value);
  } else {
    stored.add(name, value);
    if (first == '_' && name == "_sub" && c.SubFiles && subState().loadDepth == 0)
      tag.more().subName.assign(value);
  }
}

// The attributes of a start tag: inner is the tag's trimmed inner text,
// the attributes begin at i. A function of its own, so that its scans keep
// their positions in registers whatever the reader's loop around it holds.
__attribute__((noinline)) void parseAttributes(TXMLNode& node, TXMLReadContext& c, StartTag& tag,
                                               std::string_view inner, size_t i) {
  const size_t n = inner.size();
  const char* const base = inner.data();
  const char* const limit = readLimit(c, base + n);
  PendingAttributes stored;
  while (i < n) {
    while (i < n && isBlank(inner[i])) ++i;
    if (i >= n) break;
#if defined(__SSE2__)
    // The common shape, name="value" in 32 bytes: the name's end and the
    // closing quote come from the same two loads.
    if (limit - (base + i) >= 32) {
      const char* const p = base + i;
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const __m128i space = _mm_set1_epi8(' '), equals = _mm_set1_epi8('='),
                    quote = _mm_set1_epi8('"');
      const auto stops = [&](__m128i b) {
        return static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(b, space), b), _mm_cmpeq_epi8(b, equals))));
      };
      const auto quotes = [&](__m128i b) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, quote)));
      };
      const uint32_t stop = stops(lo) | stops(hi) << 16;
      if (stop != 0) {
        const size_t end = static_cast<size_t>(__builtin_ctz(stop));
        if (end + 2 < 32 && end + 1 < n - i && p[end] == '=' && p[end + 1] == '"') {
          const uint32_t after = (quotes(lo) | quotes(hi) << 16) & ~((2u << (end + 1)) - 1);
          // A longer value: its quote is searched on behind the 32 bytes.
          const size_t close =
              after        ? static_cast<size_t>(__builtin_ctz(after))
              : n - i > 32 ? static_cast<size_t>(findByte(p + 32, base + n, limit, '"') - p)
                           : n - i;
          if (close < n - i) {
            const std::string_view name(p, end), value(p + end + 2, close - end - 2);
            i += close + 1;
            const char first = name.empty() ? '\0' : name[0];
            if (first == 'U' || first == 'B' || first == 'E' || first == '_')
              applyAttribute(node, c, tag, stored, name, value);
            else
              stored.add(name, value);
            continue;
          }
        }
      }
    }
#endif
    const size_t nameStart = i;
    i = static_cast<size_t>(findNameEnd(base + i, base + n, limit, true) - base);
    const std::string_view name(base + nameStart, i - nameStart);
    size_t j = i;
    while (j < n && isBlank(inner[j])) ++j;
    if (j >= n || inner[j] != '=') {
      applyAttribute(node, c, tag, stored, name, {});
      i = j;
      continue;
    }
    ++j;
    while (j < n && isBlank(inner[j])) ++j;
    std::string_view value;
    if (j < n && (inner[j] == '"' || inner[j] == '\'')) {
      const char* const from = inner.data() + j + 1;
      const char* const close = findByte(from, inner.data() + n, limit, inner[j]);
      if (close == inner.data() + n) break;  // this one and the rest are lost
      value = std::string_view(from, static_cast<size_t>(close - from));
      i = static_cast<size_t>(close - inner.data()) + 1;
    } else {
      const size_t k = static_cast<size_t>(findNameEnd(base + j, base + n, limit, false) - base);
      value = std::string_view(base + j, k - j);
      i = k;
    }
    // Only names beginning with these letters mean something to the
    // reader; the others go to the list at once.
    const char first = name.empty() ? '\0' : name[0];
    if (first == 'U' || first == 'B' || first == 'E' || first == '_')
      applyAttribute(node, c, tag, stored, name, value);
    else
      stored.add(name, value);
  }
  // Every name and value ends by the inner text's end: 16 bytes from any
  // of them lie in the window when it has that much room behind that end.
  stored.store(node, limit - (base + n) >= 16);
}

// nameSize: the length of the element name when the caller has taken it
// from this token already (npos: not known).
__attribute__((always_inline)) inline void parseStartTag(TXMLNode& node, TXMLReadContext& c,
                                                        std::string_view token, StartTag& tag,
                                                        size_t nameSize = std::string_view::npos) {
  if (nameSize != std::string_view::npos && nameSize > 0 &&
      (token.size() == nameSize + 2 ||
       (token.size() == nameSize + 3 && token[nameSize + 1] == '/'))) {
    // "<name>" or "<name/>" with the caller's name: nothing else to scan.
    tag.selfClosing = token.size() == nameSize + 3;
  } else if (token.size() > 2) {
    // Closed by a "/" before the ">", blanks after that slash or not: the
    // writer writes " />", and "<x/ >" is the same empty leaf, not an
    // element named "x/".
    std::string_view inner = token.substr(1, token.size() - 2);
    while (!inner.empty() && isBlank(inner.back())) inner.remove_suffix(1);
    tag.selfClosing = !inner.empty() && inner.back() == '/';
    if (tag.selfClosing) inner.remove_suffix(1);
    inner = trimmed(inner);
    const size_t n = inner.size();
    const char* const base = inner.data();
    // The caller's name is this one when nothing was trimmed off the front.
    size_t i = nameSize != std::string_view::npos && !isBlank(token[1]) && nameSize <= n
                   ? nameSize
                   : static_cast<size_t>(
                         findNameEnd(base, base + n, readLimit(c, base + n), false) - base);
    const std::string_view elementName = inner.substr(0, i);
    // A name the caller took from this token is the node's name already.
    if (nameSize == std::string_view::npos || i != nameSize || node.Name.size() != nameSize)
      if (node.Name != elementName) node.Name.assign(elementName);
    if (i < n && writableElementName(elementName)) parseAttributes(node, c, tag, inner, i);
  }
  if (!writableElementName(node.Name)) {
    fail(c, "Element name that cannot be written back: " + node.Name, "B2N.1");
    return;
  }
  if (!c.PendingHeader.empty()) {
    node.SETXMLHEADER(c.PendingHeader);
    c.PendingHeader.clear();
  }
  if (!c.PendingComments.empty()) {
    node.ADDXMLCOMMENTS(c.PendingComments);
    c.PendingComments.clear();
  }
}

std::string streamName(TStream& stream) {
  if (auto* f = dynamic_cast<TwsFileStream*>(&stream)) return f->FileName();
  if (auto* f = dynamic_cast<TFileStream*>(&stream)) return f->FileName();
  return "(memory)";
}

// The window of the thread's last read, taken up by its next one: a start
// that reads thousands of files asks for no window memory per file. A read
// inside a read (a sub-file) finds none and makes its own.
thread_local std::string tSpareWindow;

// Lends the spare window to a read for its whole length.
class WindowLoan {
public:
  explicit WindowLoan(std::string& window) : window_(window) { window_.swap(tSpareWindow); }
  ~WindowLoan() { window_.swap(tSpareWindow); }
  WindowLoan(const WindowLoan&) = delete;
  WindowLoan& operator=(const WindowLoan&) = delete;

private:
  std::string& window_;
};

bool readRoot(TXMLNode& node, TStream& stream, std::shared_ptr<TStream> shared,
              const std::string& name, std::string* error, int32_t* payloads = nullptr,
              bool logError = true) {
  TXMLReadContext c;
  WindowLoan loan(c.Buffer);
  c.Stream = &stream;
  c.SharedStream = std::move(shared);
  c.Counting = dynamic_cast<TwsFileStream*>(&stream);
  // Bytes a former read left in it lie past the end of what this one reads.
  c.Buffer.resize(kReadWindow + kWindowSlack);
  c.SubFiles = subFilesHere();
  c.Depth = 1;
  const bool hadContent = !node.Children().empty() || !node.Value.empty();
  node.BEFOREREAD();
  {
    // No notice runs while the tree is half built; one follows the read,
    // and the read counts as one edit of the tree.
    TXMLNoticeHold hold;
    ++xmlblocks::tReadingEdits;
    node.READ(c, std::string());
    // Too deep: nothing of that input stays.
    if (c.TooDeep) node.CLEARDATA(false);
    --xmlblocks::tReadingEdits;
  }
  node.MARKEDITED();
  node.AFTERREAD();
  if (hadContent || !node.Children().empty())
    node.NOTIFYSTRUCTURECHANGE();
  else if (!node.Value.empty())
    node.CHANGE();
  if (payloads) *payloads = c.Payloads;
  if (error) *error = c.Error;
  if (c.Error.empty()) return true;
  if (logError) _ERROR("XML read error in " + name + ": " + c.Error);
  return false;
}

}  // namespace

// ============================================================ TXMLNode: writing

bool TXMLNode::WRITE(TStream& stream, int32_t indentWidth) {
  Writer w(stream);
  writeNode(*this, w, indentWidth);
  w.flush();
  return w.ok();
}

std::string TXMLNode::NAMETAGOPEN(bool selfClosing, const std::string& method) {
  if (Name.empty()) Name = "xml";
  std::string out;
  appendStartTag(*this, out, selfClosing, method);
  return out;
}

std::string TXMLNode::INDENTEDTEXT2(const std::string& indent) {
  TextWriter t;
  t.indent = indent;
  t.separate = !indent.empty();
  t.noPrefix = indent == "\r";
  const std::string header = GETXMLHEADER();
  if (!header.empty()) {
    t.out += header;
    t.endLine();
  }
  for (const std::string& line : XMLPROLOGLINES()) {
    t.out += line;
    t.endLine();
  }
  t.node(*this, true);
  return std::move(t.out);
}

std::string TXMLNode::INDENTEDTEXT(const std::string& prefix) {
  std::string out;
  indentedText(*this, prefix, out);
  return out;
}

std::string TXMLNode::PREINDENTEDTEXT() {
  const std::string text = INDENTEDTEXT2("  ");
  std::string out = "<pre>";
  out.reserve(text.size() + 32);
  for (char ch : text) {
    if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else
      out += ch;
  }
  out += "</pre>";
  return out;
}

std::string TXMLNode::GETSOURCE() {
  TMemoryStream memory;
  if (!WRITE(memory, 0)) {
    LOGMESSAGE("TXmlNode GetSource exception: " + Name);
    return std::string();
  }
  return memory.TakeBytes();
}

void TXMLNode::SETSOURCE(const std::string& text) {
  std::string error;
  readSource(text, error, true);
}

bool TXMLNode::SETSOURCE(const std::string& text, std::string& error) {
  return readSource(text, error, false);
}

namespace {

// The caller's text read as a stream, without a copy of it.
class TTextView : public TStream {
public:
  explicit TTextView(const std::string& text) : text_(text) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t size = Size();
    if (count <= 0 || pos_ >= size) return 0;
    const int64_t n = std::min(count, size - pos_);
    std::memcpy(buffer, text_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t p = offset;
    if (origin == soCurrent) p = pos_ + offset;
    if (origin == soEnd) p = Size() + offset;
    if (p < 0) return -1;
    pos_ = p;
    return pos_;
  }
  int64_t Size() override { return static_cast<int64_t>(text_.size()); }
  bool SetSize(int64_t) override { return false; }

private:
  const std::string& text_;
  int64_t pos_ = 0;
};

}  // namespace

bool TXMLNode::readSource(const std::string& text, std::string& error, bool logError) {
  CLEARDATA(false);
  error.clear();
  bool ok = true;
  if (!text.empty()) {
    // Read from the text itself, so that a large text is not held twice;
    // only a text with byte payloads, which must keep their bytes, is read
    // again from a copy that the node keeps.
    int32_t payloads = 0;
    {
      TTextView view(text);
      std::shared_ptr<TStream> unowned(std::shared_ptr<TStream>(), &view);
      ok = readRoot(*this, view, unowned, "(text)", &error, &payloads, logError);
    }
    if (payloads > 0) {
      CLEARDATA(false);
      error.clear();
      payloads = 0;
      auto memory = std::make_shared<TMemoryStream>(text);
      ok = readRoot(*this, *memory, memory, "(text)", &error, &payloads, logError);
      // Payloads share the memory copy in any case; the node keeps it too.
      if (payloads > 0) SourceStream = memory;
    }
  }
  if (Parent) DELETEATTRIBUTE("V");
  return ok;
}

std::unique_ptr<TXMLNode> TXMLNode::CREATEFROMSOURCE(const std::string& text) {
  std::unique_ptr<TXMLNode> node = CREATE("X");
  node->SETSOURCE(text);
  return node;
}

std::unique_ptr<TXMLNode> TXMLNode::CLONEME() {
  std::unique_ptr<TXMLNode> copy = CREATE(Name);
  copy->SETSOURCE(GETSOURCE());
  return copy;
}

// ============================================================ TXMLNode: reading

bool TXMLNode::READ(TStream& stream, std::string* error) {
  // The caller owns the stream: payloads read here refer to it without
  // keeping it alive.
  std::shared_ptr<TStream> unowned(std::shared_ptr<TStream>(), &stream);
  return readRoot(*this, stream, unowned, streamName(stream), error);
}

namespace {

// The node that answers CREATENODE for the children of node: the question
// climbs through plain nodes and stops at the first node of another class
// (which may override the factory) or at the root.
TXMLNode* factoryOf(TXMLNode* node, TXMLNode* parentFactory) {
  if (typeid(*node) != typeid(TXMLNode) || !node->Parent || node->Parent == node) return node;
  if (parentFactory) return parentFactory;
  TXMLNode* n = node;
  while (typeid(*n) == typeid(TXMLNode) && n->Parent && n->Parent != n) n = n->Parent;
  return n;
}

}  // namespace

// setValueText for a child the reader has just made: no payload, no
// children, no tracking, notices held; only a "trash" line goes, as
// UNTRASH would take it.
__attribute__((always_inline)) inline void TXMLNode::storeReadValue(std::string_view text) {
  if (text.empty()) return;
  Value.append(text.data(), text.size());
  if (Attributes && hasTrashLine(Attributes)) UNTRASH();
}

__attribute__((always_inline)) inline TXMLNode* TXMLNode::addPlainReadChild(std::string_view name) {
  // The memory operator new would give, cut here without a call.
  TXMLNode* const child =
      xmlblocks::kNodeBlocks ? ::new (xmlblocks::plainNodeMemory()) TXMLNode : new TXMLNode;
  child->Level = Level + 1;
  child->Parent = this;
  child->Name.append(name.data(), name.size());
  FList.push_back(child);
  if (NextUNI > 0) child->UNI = TAKEUNI();
  child->TXMLNode::AFTERADD();  // a plain node's own, which does nothing
  return child;
}

TXMLNode* TXMLNode::addReadChild(TXMLNode* factory, std::string_view name, std::string_view value) {
  // A plain factory without a registered class for the name makes a plain
  // node, as CREATENODE would.
  if (typeid(*factory) == typeid(TXMLNode) && (!factory->Parent || factory->Parent == factory) &&
      (!sAnyClass || !hasClassFor(name))) {
    TXMLNode* const child = addPlainReadChild(name);
    if (!value.empty()) child->setValueText(value);
    return child;
  }
  TXMLNode* const child = makeChild(factory, std::string(name), std::string(value));
  if (!child) return nullptr;
  FList.push_back(child);
  if (NextUNI > 0) child->UNI = TAKEUNI();
  child->AFTERADD();
  return child;
}

namespace {

// The text of a leaf and its end tag "</name>" when both follow in the
// window: the read moves past them; false, and nothing read, otherwise.
__attribute__((always_inline)) inline bool readLeafText(TXMLReadContext& c, std::string_view name,
                                                        std::string_view& text) {
  if (c.Position >= c.End) return false;
  const char* const base = c.Buffer.data();
  const char* const end = base + c.End;
  const char* const lt = findInWindow(base + c.Position, end, '<');
  const size_t n = name.size();
  if (lt == end || static_cast<size_t>(end - lt) < n + 3) return false;
  if (lt[1] != '/' || lt[n + 2] != '>' || !sameBytes(lt + 2, name.data(), n)) return false;
  text = std::string_view(base + c.Position, static_cast<size_t>(lt - base - c.Position));
  c.Position = static_cast<int32_t>(lt - base) + static_cast<int32_t>(n) + 3;
  return true;
}

}  // namespace

void TXMLNode::READ(TXMLReadContext& c, const std::string& startTag) { readElement(c, startTag); }

void TXMLNode::readElement(TXMLReadContext& c, std::string_view startTag) {
  const bool plain = typeid(*this) == typeid(TXMLNode);
  // A plain node just made has nothing to clear.
  if (!plain || !FList.empty() || !Value.empty() || Attributes || Binary || SourceStream)
    CLEARDATA(false);
  TXMLNode* const factory = factoryOf(this, c.Factory);
  // A plain factory makes plain children, but for the names of registered
  // classes (CREATENODE's own rule).
  const bool plainChildren = typeid(*factory) == typeid(TXMLNode) &&
                             (!factory->Parent || factory->Parent == factory);
  const bool tracked = TrackModified;
  TrackModified = false;
  std::string& token = c.Token;
  std::string& text = c.Text;
  if (startTag.empty()) {
    for (;;) {
      text.clear();  // the text before a tag is dropped
      if (!readUpTo(c, '<', text)) {
        fail(c, "Missing <tag> start tag", "1");
        break;
      }
      token.assign(1, '<');
      if (!readUpTo(c, '>', token)) {
        fail(c, "Missing > at end of tag", "1");
        break;
      }
      if (token.size() > 1 && (token[1] == '!' || token[1] == '?') &&
          !completeDeclaration(c, token)) {
        fail(c, "Missing > at end of tag", "1");
        break;
      }
      if (startsWith(token, "<?")) {
        c.PendingHeader = token;
      } else if (startsWith(token, "<!")) {
        c.PendingComments.push_back(token);
      } else {
        break;
      }
    }
    if (!c.Error.empty()) {
      if (tracked) SETTRACKMODIFIED(true);
      return;
    }
    startTag = token;
  }
  StartTag tag;
  // Parsed before the loop below reads on: the start tag may lie in the
  // window or in the context's token.
  parseStartTag(*this, c, startTag, tag);
  readContent(c, tag, false, plain, factory, plainChildren, tracked);
}

void TXMLNode::readContent(TXMLReadContext& c, TXMLStartTag& tag, bool fresh, bool plain,
                           TXMLNode* factory, bool plainChildren, bool tracked) {
  std::string& token = c.Token;
  std::string& text = c.Text;
  // At the end tag: the text before it, the value of a leaf.
  bool ended = false;
  std::string_view leafText;

  while (c.Error.empty()) {
    if (Binary && HASBINARY()) {
      const int64_t unread = c.End - c.Position;
      UPDATEBINARYSTART(c.Stream->Position() - unread);
      const int64_t size = Binary->Size;
      if (size <= unread) {
        c.Position += static_cast<int32_t>(size);
      } else {
        c.Position = c.End = 0;
        if (c.Stream->Seek(size - unread, soCurrent) < 0) {
          c.StreamFailed = true;
          fail(c, "Missing </tag> end tag", "2.1");
          break;
        }
      }
    }
    if (tag.selfClosing) break;
    // The text and the tag after it are views into the window while it
    // holds them, else copies in the context's text and token.
    std::string_view before, tok;
    if (!readSpan(c, '<', c.Position, text, before)) {
      fail(c, "Missing </tag> end tag", "2.1.1");
      break;
    }
    before.remove_suffix(1);
    // This element's own end tag, as the tag after a leaf's text mostly
    // is: compared in the window, without a search for its ">".
    if (const size_t n = Name.size(); c.End - c.Position >= static_cast<int32_t>(n) + 2) {
      const char* const at = c.Buffer.data() + c.Position;
      if (at[0] == '/' && at[n + 1] == '>' && sameBytes(at + 1, Name.data(), n)) {
        c.Position += static_cast<int32_t>(n) + 2;
        ended = true;
        leafText = before;
        break;
      }
    }
    const int32_t tagStart = c.Position - 1;  // the "<" just read
    const char* const windowEnd = c.Buffer.data() + c.End;
    const char* hit =
        c.Position < c.End ? findInWindow(c.Buffer.data() + c.Position, windowEnd, '>') : windowEnd;
    if (hit != windowEnd) {
      const int32_t stop = static_cast<int32_t>(hit - c.Buffer.data()) + 1;
      tok = std::string_view(c.Buffer.data() + tagStart, static_cast<size_t>(stop - tagStart));
      c.Position = stop;
    } else {
      // The window is refilled below: the text moves out of it first.
      if (before.data() != text.data()) {
        text.assign(before);
        before = text;
      }
      if (!readSpan(c, '>', tagStart, token, tok)) {
        fail(c, "Missing > at end of tag", "2.1.1");
        break;
      }
    }
    if (tok.size() > 1 && (tok[1] == '!' || tok[1] == '?')) {
      DeclarationScan scan;
      if (declarationOpen(tok, scan)) {
        if (tok.data() != token.data()) token.assign(tok);
        if (!completeDeclaration(c, token)) {
          fail(c, "Missing > at end of tag", "2.1.1");
          break;
        }
        tok = token;
      }
    }
    if (isEndTagOf(tok, Name)) {
      ended = true;
      leafText = before;
      break;
    }
    if (Binary && HASBINARY()) {
      c.Error = "Binary data not followed by closing tag";
      break;
    }
    // A token begins with "<" and ends with ">": it has a second byte.
    if (tok[1] == '!') {
      addReadChild(factory, "!", tok);
    } else if (tok[1] == '?') {
      continue;
    } else {
      if (c.Depth >= XMLMAXDEPTH) {
        c.TooDeep = true;
        fail(c, "Elements nested deeper than " + std::to_string(XMLMAXDEPTH) + " levels", "2.1.3");
        break;
      }
      const std::string_view name = elementName(c, tok);
      if (FList.empty()) FList.reserve(4);  // spares the first regrowths
      TXMLNode* const outer = c.Factory;
      const bool outerPlain = c.PlainFactory;
      ++c.Depth;
      TXMLNode* const child = plainChildren && (!sAnyClass || !hasClassFor(name))
                                  ? addPlainReadChild(name)
                                  : addReadChild(factory, name, {});
      if (child) {
        c.Factory = factory;
        c.PlainFactory = plainChildren;
        if (typeid(*child) == typeid(TXMLNode)) {
          // The child's own read, its start tag parsed here: a tag that
          // closes itself, or a leaf whose end follows in the window, needs
          // nothing more.
          StartTag childTag;
          std::string_view leaf;
          parseStartTag(*child, c, tok, childTag, name.size());
          if (!childTag.extra && !child->Binary && c.Error.empty() &&
              (childTag.selfClosing || readLeafText(c, name, leaf)))
            child->storeReadValue(leaf);
          else
            child->readContent(c, childTag, true, true, factory, plainChildren, false);
        } else {
          if (tok.data() != token.data()) token.assign(tok);
          if (!KEEPUNREAD(*child) || !child->keepMarkup(c, token)) child->READ(c, token);
        }
      } else {
        // No class would make this element: read it past and drop it.
        c.Factory = nullptr;
        GETXMLNODE(std::string(name))->readElement(c, tok);
      }
      --c.Depth;
      c.Factory = outer;
      c.PlainFactory = outerPlain;
    }
  }
  if (ended && FList.empty() && !(Binary && HASBINARY())) {
    if (tag.extra && !tag.extra->method.empty())
      Value = DECODENODEVALUE(leafText, tag.extra->method);
    else if (fresh && !Binary && Value.empty())
      storeReadValue(leafText);
    else if (plain)
      setValueText(leafText);
    else
      SETVALUE(std::string(leafText));
  }
  if (tag.extra && !tag.extra->subName.empty()) READFROM_SUB(tag.extra->subName);
  if (tracked) SETTRACKMODIFIED(true);
}

// ============================================================ markup kept unread

namespace {

// The markup texts kept unread, each held once however many nodes keep
// it; a text goes with the last node that keeps it.
class KeptTexts {
public:
  std::shared_ptr<const std::string> share(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto known = texts_.find(text);
    if (known != texts_.end()) {
      if (std::shared_ptr<const std::string> same = known->second.lock()) return same;
      texts_.erase(known);
    }
    const auto* kept = new std::string(text);
    std::shared_ptr<const std::string> shared(kept, [this](const std::string* gone) { forget(gone); });
    texts_.emplace(std::string_view(*kept), shared);
    return shared;
  }

private:
  void forget(const std::string* gone) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto entry = texts_.find(std::string_view(*gone));
      // The same text kept again since has an entry of its own.
      if (entry != texts_.end() && entry->first.data() == gone->data()) texts_.erase(entry);
    }
    delete gone;
  }
  std::mutex lock_;
  std::unordered_map<std::string_view, std::weak_ptr<const std::string>> texts_;
};

// The text each node keeps unread. Trees of several threads may keep
// markup at once, hence the lock; a text is let go outside it.
class KeptNodes {
public:
  void keep(const TXMLNode* node, std::shared_ptr<const std::string> text) {
    std::lock_guard<std::mutex> hold(lock_);
    byNode_[node] = std::move(text);
  }
  std::shared_ptr<const std::string> take(const TXMLNode* node) {
    std::shared_ptr<const std::string> text;
    std::lock_guard<std::mutex> hold(lock_);
    if (const auto it = byNode_.find(node); it != byNode_.end()) {
      text = std::move(it->second);
      byNode_.erase(it);
    }
    return text;
  }
  std::shared_ptr<const std::string> get(const TXMLNode* node) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = byNode_.find(node);
    return it == byNode_.end() ? nullptr : it->second;
  }

private:
  std::mutex lock_;
  std::unordered_map<const TXMLNode*, std::shared_ptr<const std::string>> byNode_;
};

// Both live as long as the program: nodes may go at its very end.
KeptTexts& keptTexts() {
  static auto* texts = new KeptTexts;
  return *texts;
}
KeptNodes& keptNodes() {
  static auto* nodes = new KeptNodes;
  return *nodes;
}

// The markup of the element being kept, gathered here before it is shared,
// and where the names of its elements open lie in it.
thread_local std::string tKeptScratch;
thread_local std::vector<std::pair<size_t, size_t>> tKeptOpen;

}  // namespace

bool TXMLNode::KEEPUNREAD(const TXMLNode&) { return false; }

std::shared_ptr<const std::string> TXMLNode::KEPTMARKUP() const {
  return kept_ ? keptNodes().get(this) : nullptr;
}

void TXMLNode::dropKept() {
  kept_ = false;
  // Let go here, outside the table's lock.
  const std::shared_ptr<const std::string> gone = keptNodes().take(this);
}

void TXMLNode::KEEPAGAIN(std::shared_ptr<const std::string> markup) {
  if (!markup) return;
  // Each child leaves the tree before it goes: nothing it does on its way
  // reaches the tree above.
  while (!FList.empty()) {
    TXMLNode* child = FList.back();
    FList.pop_back();
    child->Parent = nullptr;
    delete child;
  }
  keptNodes().keep(this, std::move(markup));
  kept_ = true;
}

namespace {

// The kept element's bytes as the scan of keepMarkup passes them: the
// window's bytes from seg on are not in the markup yet; they go there
// whole, when the window is read again and at the end.
struct KeptScan {
  TXMLReadContext& c;
  std::string& markup;
  int32_t seg;
  void flush() {
    markup.append(c.Buffer.data() + seg, static_cast<size_t>(c.Position - seg));
    seg = c.Position;
  }
  // Past the next ch; false at the end of the stream (all in the markup).
  bool past(char ch) {
    for (;;) {
      const char* const base = c.Buffer.data();
      const char* hit = findInWindow(base + c.Position, base + c.End, ch);
      if (hit != base + c.End) {
        c.Position = static_cast<int32_t>(hit - base) + 1;
        return true;
      }
      c.Position = c.End;
      flush();
      const bool more = refill(c);
      seg = 0;
      if (!more) return false;
    }
  }
  // Where a window byte lies in the markup once it is there.
  size_t at(int32_t window) const { return markup.size() + static_cast<size_t>(window - seg); }
  // The bytes of the markup from offset on, size of them: in the markup
  // or still in the window.
  std::string_view bytes(size_t offset, size_t size) const {
    if (offset < markup.size()) return std::string_view(markup.data() + offset, size);
    return std::string_view(c.Buffer.data() + seg + (offset - markup.size()), size);
  }
};

}  // namespace

bool TXMLNode::keepMarkup(TXMLReadContext& c, std::string_view startTag) {
  // The start tag of the bare name, "<name>".
  if (!c.Stream || startTag.size() != Name.size() + 2 || startTag.compare(1, Name.size(), Name) != 0)
    return false;
  std::string& markup = tKeptScratch;
  markup.assign(startTag);
  KeptScan scan{c, markup, c.Position};
  // The elements open, as where their names lie in the markup.
  std::vector<std::pair<size_t, size_t>>& open = tKeptOpen;
  open.assign(1, {1, Name.size()});
  bool elements = false, whole = false;
  // The tokens as the reader takes them: text up to a "<", a tag up to the
  // next ">", each looked at where it lies.
  for (;;) {
    if (!scan.past('<')) break;
    const int32_t from = c.Position - 1;
    std::string_view tag;
    const char* const base = c.Buffer.data();
    const char* close = findInWindow(base + c.Position, base + c.End, '>');
    if (close != base + c.End) {
      c.Position = static_cast<int32_t>(close - base) + 1;
      tag = std::string_view(base + from, static_cast<size_t>(c.Position - from));
    } else {
      // A tag across two windows is looked at in the markup.
      const size_t tagAt = scan.at(from);
      if (!scan.past('>')) break;
      scan.flush();
      tag = std::string_view(markup.data() + tagAt, markup.size() - tagAt);
    }
    if (tag.size() < 3 || tag[1] == '!' || tag[1] == '?' || isBlank(tag[1])) break;
    if (tag[1] == '/') {
      const auto [nameAt, nameSize] = open.back();
      if (tag.size() != nameSize + 3 || tag.back() != '>' ||
          !sameBytes(tag.data() + 2, scan.bytes(nameAt, nameSize).data(), nameSize))
        break;
      open.pop_back();
      if (open.empty()) {
        whole = elements;
        break;
      }
      continue;
    }
    // A start tag: none that the reader reads for more than its attribute
    // lines (a payload, a sub-file).
    elements = true;
    std::string_view inner = tag.substr(1, tag.size() - 2);
    while (!inner.empty() && isBlank(inner.back())) inner.remove_suffix(1);
    const std::string_view name = elementName(c, tag);
    const std::string_view rest = tag.substr(1 + name.size());
    if (rest.size() > 1 && (rest.find("BINARY_") != std::string_view::npos ||
                            rest.find("_sub") != std::string_view::npos))
      break;
    if (!inner.empty() && inner.back() == '/') continue;  // it closes itself
    if (name.empty() || !writableElementName(name) ||
        c.Depth + static_cast<int32_t>(open.size()) + 1 >= XMLMAXDEPTH)
      break;
    const int32_t nameFrom = static_cast<int32_t>(name.data() - base);
    const bool inWindow = name.data() >= base && name.data() < base + c.End;
    open.emplace_back(inWindow ? scan.at(nameFrom) : static_cast<size_t>(name.data() - markup.data()),
                      name.size());
  }
  scan.flush();
  if (whole) {
    keptNodes().keep(this, keptTexts().share(markup));
    kept_ = true;
    return true;
  }
  // Not kept: the read goes back to the element's first byte after its
  // start tag, and the reader reads the element as it reads any.
  const int64_t back = static_cast<int64_t>(c.End - c.Position) +
                       static_cast<int64_t>(markup.size() - startTag.size());
  c.Position = c.End = 0;
  if (c.Stream->Seek(-back, soCurrent) < 0) {
    c.StreamFailed = true;
    fail(c, "Missing </tag> end tag", "2.1.4");
    return true;
  }
  return false;
}

void TXMLNode::READKEPT() {
  const std::shared_ptr<const std::string> markup = keptNodes().take(this);
  kept_ = false;
  if (!markup) return;
  TTextView text(*markup);
  TXMLReadContext c;
  WindowLoan loan(c.Buffer);
  c.Stream = &text;
  c.Buffer.resize(kReadWindow + kWindowSlack);
  c.Depth = 1;
  {
    // As the reader reads a child of a class of its own after its start
    // tag, the bare name: its children and its value, nothing noticed and
    // nothing counted as an edit.
    TXMLNoticeHold hold;
    ++xmlblocks::tReadingEdits;
    std::string startTag;
    readUpTo(c, '>', startTag);
    StartTag tag;
    TXMLNode* const factory = factoryOf(this, nullptr);
    const bool plainChildren = typeid(*factory) == typeid(TXMLNode) &&
                               (!factory->Parent || factory->Parent == factory);
    const bool tracked = TrackModified;
    TrackModified = false;
    readContent(c, tag, false, typeid(*this) == typeid(TXMLNode), factory, plainChildren, tracked);
    --xmlblocks::tReadingEdits;
  }
  if (!c.Error.empty()) _ERROR("XML read error in the markup kept of " + Name + ": " + c.Error);
}

bool TXMLNode::LOADFROMSTREAM(std::shared_ptr<TStream> stream, bool keepStream,
                              std::string* error) {
  CLEARDATA(false);
  CLOSEFILE();
  if (!stream) return false;
  const bool ok = readRoot(*this, *stream, stream, streamName(*stream), error);
  if (keepStream) SourceStream = std::move(stream);
  return ok;
}

std::unique_ptr<TwsFileStream> TXMLNode::OPENFILESTREAM(const std::string& file) {
  return TwsFileStream::Open(file, fmOpenRead);
}

bool TXMLNode::LOADFROMFILEW(const std::string& file, std::string* error) {
  CLEARDATA(false);
  CLOSEFILE();
  if (error) error->clear();
  if (!FILEEXISTS_W(file)) return true;
  const bool tracked = TrackModified;
  SETTRACKMODIFIED(false);
  std::shared_ptr<TwsFileStream> stream = OPENFILESTREAM(file);
  bool ok = false;
  if (!stream) {
    const std::string text = "The file cannot be opened";
    _ERROR("XML read error in " + file + ": " + text);
    if (error) *error = text;
  } else {
    stream->PayloadCount = 0;
    ok = readRoot(*this, *stream, stream, file, error);
    if (stream->PayloadCount > 0) SourceStream = stream;
  }
  if (tracked) SETTRACKMODIFIED(true);
  return ok;
}

// ============================================================ sub-files

bool TXMLNode::LOADFROMFILE_SUB(const std::string& file, std::string* error) {
  SubFileScope scope(file, true);
  return LOADFROMFILE(file, error);
}

bool TXMLNode::SAVETOFILE_SUB(const std::string& file) {
  SubFileScope scope(file, false);
  return SAVETOFILE(file, 0, false, false);
}

// The file of a sub-file name in the folder of the file being read or
// written; empty (with a warning for a bad name) when there is none.
std::string TXMLNode::subFilePath(const std::string& name) {
  if (!subFilesHere() || name.empty()) return std::string();
  if (!validSubName(name)) {
    _WARNING("Sub-file name ignored: " + name + " of " + Name);
    return std::string();
  }
  return subState().folders.front() + name + ".xmlsub";
}

bool TXMLNode::READFROM_SUB(const std::string& name) {
  const std::string path = subFilePath(name);
  if (path.empty()) return false;
  SubFileState& s = subState();
  if (!FILEEXISTS_W(path)) return false;
  ++s.loadDepth;
  const bool ok = LOADFROMFILE(path);
  --s.loadDepth;
  SETATTRIBUTE("_sub", name);
  return ok;
}

bool TXMLNode::WRITETO_SUB(const std::string& name) {
  const std::string path = subFilePath(name);
  if (path.empty()) return false;
  SubFileState& s = subState();
  for (;;) {
    // The save replaces the file by a rename; a failed save leaves the old
    // file, which must not count as written.
    ++s.saveDepth;
    const bool saved = SAVETOFILE(path, 0, false, false);
    --s.saveDepth;
    const bool exists = FILEEXISTS_W(path);
    if (saved && exists && GETFILESIZE_W(path) > 3) return true;
    const char* code = saved && exists ? "2" : "1";
    const int32_t answer = MESSAGEDLGEX(
        BOXTEXT("Error ({1}) writing file {2}", {code, path}) + "\r\n" + BOXTEXT("Try again?"),
        mtError, mbYes | mbNo, nullptr);
    if (answer != mrYes) return false;
    DELAY(1);  // lets pending messages through
  }
}
