// AppUtils: markup and URL text helpers.
#include <algorithm>
#include <array>

#include "foundation/apputils.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Built at compile time. The predicate gets the index as an int from 0 to 255, so it never sees a
// negative char; lookups must convert with u8 first for the same reason.
template <typename F>
constexpr std::array<bool, 256> boolTable(F f) {
  std::array<bool, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = f(i);
  return t;
}

template <typename F>
constexpr std::array<char, 256> charTable(F f) {
  std::array<char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = f(i);
  return t;
}

// Space (32) and 127 are not flagged. This set is not the one URLENCODE uses: here "&" is flagged
// and space is not, while URLENCODE escapes space and lets "&" through. Changing one does not
// change the other.
constexpr auto NeedsEscape = boolTable(
    [](int b) { return b < 32 || b > 127 || b == '%' || b == '&' || b == '<' || b == '>'; });
// The two tables split a byte into its upper and lower four bits: 0xAB gives 0xAB >> 4 = 10, "A",
// and 0xAB & 15 = 11, "B".
constexpr auto HexHi = charTable([](int b) { return HexDigits[b >> 4]; });
constexpr auto HexLo = charTable([](int b) { return HexDigits[b & 15]; });
constexpr auto IsHex = boolTable([](int b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
});

// Holds the edges of the ranges at build time: 31 and 128 are the first values outside the plain
// span on either side.
static_assert(NeedsEscape['%'] && NeedsEscape[31] && NeedsEscape[128] && !NeedsEscape['a']);
static_assert(HexHi[0xAB] == 'A' && HexLo[0xAB] == 'B');

// Where char is signed, a byte such as 0xE9 is negative and would index before the start of a
// 256-entry table. Table lookups and the "<= 32" tests go through this cast.
unsigned char u8(char c) { return static_cast<unsigned char>(c); }

// Changes ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// pass unchanged and the length never changes. CLIPTONEXTTOKEN relies on that equal length.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Writes exactly three characters with upper-case digits: a line feed becomes "%0A".
void appendHex(std::string& out, char c) {
  out += '%';
  out += HexHi[u8(c)];
  out += HexLo[u8(c)];
}

}  // namespace

const std::array<bool, 256> APPUTILS_NEEDSESCAPE = NeedsEscape;
const std::array<char, 256> APPUTILS_HEXHI = HexHi;
const std::array<char, 256> APPUTILS_HEXLO = HexLo;
const std::array<bool, 256> APPUTILS_ISHEX = IsHex;

// Takes both cases: "b" gives 98 - 97 + 10 = 11. The decoders below test both characters with
// IsHex first, so the -1 never gets into their byte arithmetic.
int32_t HEXDIGITVALUE(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string UPPERCASEA(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upper(c);
  return s;
}

std::string LOWERCASEA(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lower(c);
  return s;
}

// Sizes can be compared first because case folding is byte for byte. Letters outside ASCII must
// match exactly.
bool SAMETEXTA(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Counts every control character up to and including space, also tab, line breaks and the zero
// byte. Bytes from 128 up are not blank, thanks to the unsigned cast.
bool ISWHITESPACE(char c) { return u8(c) <= 32; }

// ------------------------------------------------------------ escaping

std::string XMLENCODE_HTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Works on the source characters, so the "&" of an entity written here is not encoded again.
    // An entity already in the input is: "&lt;" becomes "&amp;lt;", and XMLDECODE_HTML turns that
    // back into "&lt;". Quotes pass unchanged.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A single pass from left to right that undoes XMLENCODE_HTML. Text produced by a replacement is
// not looked at again, so "&amp;lt;" gives "&lt;" and not "<". Other entities are copied as they
// stand.
std::string XMLDECODE_HTML(std::string_view text) {
  // The shortest entity has four characters, so shorter text cannot hold one.
  if (text.size() <= 3) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view at = text.substr(i);
    if (at.starts_with("&lt;")) {
      out += '<';
      // Three here and one from the loop step skip the four characters of the entity; "&amp;"
      // below needs one more.
      i += 3;
    } else if (at.starts_with("&gt;")) {
      out += '>';
      i += 3;
    } else if (at.starts_with("&amp;")) {
      out += '&';
      i += 4;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string XMLENCODE_URL(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // "%" has to be escaped along with the brackets, or a "%3C" already in the text would decode
    // to "<". As it is, "%3C" becomes "%253C" and one decoding pass restores it.
    if (c == '%' || c == '<' || c == '>')
      appendHex(out, c);
    else
      out += c;
  }
  return out;
}

namespace {
// One pass of "%" + two hexadecimal digits -> byte; answers whether it
// changed anything.
bool decodePercentPass(std::string& s) {
  std::string out;
  out.reserve(s.size());
  bool changed = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text. A "%" without two hexadecimal digits is kept as an
    // ordinary character, unlike in URLDECODEA: "5%" and "%zz" come out unchanged.
    if (s[i] == '%' && i + 2 < s.size() && IsHex[u8(s[i + 1])] && IsHex[u8(s[i + 2])]) {
      // "%3C" gives 3 * 16 + 12 = 60, the code of "<".
      out += static_cast<char>(HEXDIGITVALUE(s[i + 1]) * 16 + HEXDIGITVALUE(s[i + 2]));
      i += 2;
      changed = true;
    } else {
      out += s[i];
    }
  }
  s.swap(out);
  return changed;
}
}  // namespace

// Without repeat, exactly one pass runs. With it, passes go on until one changes nothing: "%253C"
// becomes "%3C", then "<". This must end, because a pass that changes something makes the text
// shorter.
std::string XMLDECODE_URL(std::string_view text, bool repeat) {
  std::string s(text);
  // The loop body is empty because the pass in the condition does the work. It stands before "&&
  // repeat" so that it runs at least once.
  while (decodePercentPass(s) && repeat) {
  }
  return s;
}

// Keeps the characters that give an address its structure, such as ":", "/", "?", "&" and "=", so
// a whole address can be passed in. Space becomes "%20", not "+". An existing "%" is escaped too,
// so encoding twice gives a different result: "%20" turns into "%2520".
std::string URLENCODE(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char b = u8(c);
    if (b <= 32 || b >= 128 || c == '*' || c == '#' || c == '%' || c == '<' || c == '>' ||
        c == '[' || c == ']' || c == '\\' || c == '@')
      appendHex(out, c);
    else
      out += c;
  }
  return out;
}

std::string URLDECODEA(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // The "%" and the next two characters are always consumed; a pair that
      // is not hexadecimal gives nothing.
      if (i + 2 < text.size() && IsHex[u8(text[i + 1])] && IsHex[u8(text[i + 2])])
        out += static_cast<char>(HEXDIGITVALUE(text[i + 1]) * 16 + HEXDIGITVALUE(text[i + 2]));
      // Runs for valid and invalid pairs alike. Near the end this can carry i past the text, which
      // the loop condition catches: "ab%4" gives "ab".
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// ------------------------------------------------------------ tags

std::string REMOVETAGS(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  for (char c : text) {
    // The order of these three tests matters: "<" raises the depth before the copy and ">" lowers
    // it after, so both brackets are dropped with what they enclose. "a<b>c" gives "ac".
    if (c == '<') ++depth;
    if (depth == 0) out += c;
    if (c == '>') --depth;
  }
  return out;
}

// Blanks and control characters between the tags do not count as content, so "<p> </p>" answers
// true, and so does an empty text.
bool ONLYTAGS(std::string_view text) {
  for (char c : REMOVETAGS(text))
    if (u8(c) > 32) return false;
  return true;
}

std::string EXTRACTTAGCONTENT(std::string_view text, std::string_view name,
                              const std::string& def) {
  // The opening tag is matched literally and with its case, so a tag with attributes is not found.
  // The first opening and the first closing tag count; nesting is not followed.
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const size_t p1 = text.find(open);
  const size_t p2 = text.find(close);
  if (p1 == std::string_view::npos || p2 == std::string_view::npos || p2 < p1) return def;
  // In "<a>hi</a>" p1 is 0, b is 3 and p2 is 5, so two characters are taken from index 3.
  const size_t b = p1 + open.size();
  // Keeps the unsigned p2 - b from wrapping to a huge length.
  if (p2 < b) return def;
  return std::string(text.substr(b, p2 - b));
}

namespace {

// A token of a tag: trimmed, without a pair of enclosing quotes, without the
// quotes around a value after "=", trimmed again.
std::string cleanToken(std::string_view raw) {
  std::string t = TRIMCR(raw);
  if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
    t = t.substr(1, t.size() - 2);
  const size_t eq = t.find('=');
  if (eq != std::string::npos && eq + 1 < t.size()) {
    const char q = t[eq + 1];
    // The size test makes sure that the opening and closing quote are two different characters;
    // a="  alone keeps its quote. For a="x" eq is 1 and the size 5, so 5 - 1 - 3 = 1 character of
    // value is kept.
    if ((q == '"' || q == '\'') && t.size() >= eq + 3 && t.back() == q)
      t = t.substr(0, eq + 1) + t.substr(eq + 2, t.size() - eq - 3);
  }
  return TRIMCR(t);
}

}  // namespace

// Splits a tag into its name, as item 0, and its attributes as "key=value" items. <a href="x y" b
// = c> gives "a", "href=x y" and "b=c". The list is emptied first and stays empty when the text is
// not enclosed in "<" and ">" or has nothing between them.
void PARSETAG(std::string_view tag, std::vector<std::string>& list, bool quoteValues) {
  (void)quoteValues;  // every caller takes the values without their quotes
  list.clear();
  std::string t = TRIMCR(tag);
  if (t.size() <= 2 || t.front() != '<' || t.back() != '>') return;
  // The closing bracket becomes a blank so that the last token ends like the others and does not
  // carry the ">".
  t.back() = ' ';

  // Joins an attribute written with blanks around its "=": for "b = c" the token "=" is appended
  // to "b", and "c" then goes to the item that ends in "=".
  auto add = [&list](const std::string& token) {
    if (token.empty()) return;
    if (token.front() == '=') {
      if (list.empty())
        list.push_back(token);
      else
        list.back() += token;
    } else if (!list.empty() && !list.back().empty() && list.back().back() == '=') {
      list.back() += token;
    } else {
      list.push_back(token);
    }
  };

  size_t i = 1;
  while (i < t.size()) {
    while (i < t.size() && ISWHITESPACE(t[i])) ++i;
    if (i >= t.size()) break;
    const size_t start = i;
    char quote = 0;
    // Blanks inside quotes do not split a token, and the other kind of quote has no effect there.
    // A quote that is never closed runs to the end of the tag.
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (quote) {
        if (c == quote) {
          ++i;
          break;  // the closing quote ends the token
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (ISWHITESPACE(c)) {
        break;
      }
    }
    add(cleanToken(std::string_view(t).substr(start, i - start)));
  }
}

std::string EXTRACTATTRVALUE(std::string_view tag, std::string_view name) {
  std::vector<std::string> items;
  PARSETAG(tag, items);
  const std::string wanted = TRIMCR(name);
  // Starts at 1 because item 0 is the tag's name. The first attribute with a matching key wins. An
  // empty answer can mean that the attribute is missing, has no "=", or has an empty value.
  for (size_t i = 1; i < items.size(); ++i) {
    const std::string& item = items[i];
    const size_t eq = item.find('=');
    const std::string key = TRIMCR(std::string_view(item).substr(0, eq));
    if (SAMETEXTA(key, wanted)) return eq == std::string::npos ? std::string() : item.substr(eq + 1);
  }
  return std::string();
}

std::string EXTRACTTAGATTR(std::string_view tag, std::string_view name) {
  return EXTRACTATTRVALUE(tag, name);
}

// Positions are 1-based, and both outputs are 0 on failure. A bare name gets its "<" here; a name
// that already starts with "<" is used without trimming. Letter case is ignored.
bool FINDNEXTTAG(std::string_view text, std::string_view tag, int32_t start, int32_t& position,
                 int32_t& length) {
  position = 0;
  length = 0;
  std::string t = !tag.empty() && tag.front() == '<' ? std::string(tag)
                                                     : "<" + UPPERCASEA(TRIMCR(tag));
  if (t.size() < 2) return false;
  for (char& c : t) c = upper(c);
  // Leaves room for one character after the match, so text[at + t.size()] below is in range: with
  // 8 characters of text and "<B", last is 6 and the index reaches 7 at most. Signed, because the
  // text can be shorter than the tag.
  const int64_t last = static_cast<int64_t>(text.size()) - static_cast<int64_t>(t.size());
  for (int64_t p = start < 1 ? 1 : start; p <= last; ++p) {
    const size_t at = static_cast<size_t>(p - 1);
    bool same = true;
    for (size_t k = 0; k < t.size() && same; ++k) same = upper(text[at + k]) == t[k];
    if (!same) continue;
    const char after = text[at + t.size()];
    // Without this test a search for "<B" would also stop at "<BODY".
    if (!(ISWHITESPACE(after) || after == '>')) continue;
    const size_t close = text.find('>', at + t.size());
    if (close == std::string_view::npos) continue;
    position = static_cast<int32_t>(p);
    // Counts both brackets, so position + length is the 1-based position right after the tag.
    length = static_cast<int32_t>(close - at + 1);
    return true;
  }
  return false;
}

// Edits text in place, so newContent must not be a view into text: the first replacement may move
// or overwrite its characters. An opening tag is paired with the next closing tag after it,
// without following nesting.
int32_t REPLACEBETWEENTAGS(std::string_view name, std::string& text, std::string_view newContent,
                           bool includeTags) {
  const std::string tag = UPPERCASEA(TRIMCR(name));
  const std::string closing = "/" + tag;
  int32_t count = 0;
  int32_t from = 1;
  for (;;) {
    int32_t p1 = 0, l1 = 0, p2 = 0, l2 = 0;
    if (!FINDNEXTTAG(text, tag, from, p1, l1)) break;
    if (!FINDNEXTTAG(text, closing, p1 + l1, p2, l2)) break;
    if (includeTags) {
      // For "x<b>hi</b>y" p1 is 2, p2 is 7 and l2 is 4, so 7 + 4 - 2 = 9 characters go, the whole
      // of "<b>hi</b>".
      text.replace(static_cast<size_t>(p1 - 1), static_cast<size_t>(p2 + l2 - p1), newContent);
      // Goes on behind the inserted text. Otherwise new content that holds the same tag would be
      // replaced again without end.
      from = p1 + static_cast<int32_t>(newContent.size());
    } else {
      const size_t b = static_cast<size_t>(p1 - 1 + l1);
      text.replace(b, static_cast<size_t>(p2 - 1) - b, newContent);
      // The 1-based position after the closing tag, which has moved with the new content. In the
      // example above b is 4; with "abc" inserted this is 4 + 3 + 1 + 4 = 12, the "y".
      from = static_cast<int32_t>(b + newContent.size()) + 1 + l2;
    }
    ++count;
  }
  return count;
}

int32_t DELETEBETWEENTAGS(std::string_view name, std::string& text, bool includeTags) {
  return REPLACEBETWEENTAGS(name, text, "", includeTags);
}

// Meant to be called in a loop until it answers false. An empty token between two separators still
// answers true while text remains: "a,,b" gives "a", "" and "b". An empty separator takes the
// whole text as one token.
bool CLIPTONEXTTOKEN(std::string& text, std::string& token, std::string_view separator,
                     bool caseSensitive) {
  size_t p = std::string::npos;
  if (!separator.empty()) {
    // A position found in the upper-case copy also fits the original, since UPPERCASEA keeps the
    // length.
    p = caseSensitive ? text.find(separator) : UPPERCASEA(text).find(UPPERCASEA(separator));
  }
  if (p == std::string::npos) {
    token = TRIMCR(text);
    text.clear();
    return !token.empty();
  }
  token = TRIMCR(std::string_view(text).substr(0, p));
  text = TRIMCR(std::string_view(text).substr(p + separator.size()));
  return !token.empty() || !text.empty();
}

void SCANSTRINGFORTAGS(std::string_view text, TSCANCALLBACK callback, int64_t userValue) {
  if (!callback) return;
  // Positions (0-based) of the nearest ">" to the right and of the nearest
  // comment end "-->"; npos when none is remembered.
  size_t gt = std::string_view::npos;
  size_t commentEnd = std::string_view::npos;
  // Runs from the end to the start, so the callback gets the last tag first: "<a><b>" reports
  // "<b>" at 4, then "<a>" at 1. GETTEXTINSIDETAGS depends on this order.
  for (size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c == '>') {
      // A comment's end is kept apart from gt so that tags inside the comment can still be paired.
      // In "<!-- <b> -->" first "<b>" is reported, then the whole comment.
      if (i >= 2 && text[i - 1] == '-' && text[i - 2] == '-')
        commentEnd = i;
      else
        gt = i;
    } else if (c == '<') {
      if (gt != std::string_view::npos) {
        callback(std::string(text.substr(i, gt - i + 1)), static_cast<int32_t>(i + 1), userValue);
        // Each ">" is used once; a stray "<" further left must not pair with it again.
        gt = std::string_view::npos;
      } else if (commentEnd != std::string_view::npos && text.substr(i).starts_with("<!--")) {
        callback(std::string(text.substr(i, commentEnd - i + 1)), static_cast<int32_t>(i + 1),
                 userValue);
        commentEnd = std::string_view::npos;
      }
    }
  }
}

namespace {
// State carried between the callbacks of one scan. The two tags are views, so the caller's strings
// must outlive the scan.
struct InsideTagsScan {
  std::string_view startTag, endTag;
  int64_t begin = 0;  // 1-based, 0 when not found
  int64_t end = 0;    // 1-based, inclusive
  bool endSeen = false;
};

// Later calls overwrite earlier ones, and the scan runs backwards, so the leftmost pair stays:
// "<b>1</b><b>2</b>" ends with begin 4 and end 4, which is "1". The whole tag text is compared, so
// "<b class=x>" does not match "<b>".
void insideTagsCallback(const std::string& tag, int32_t position, int64_t userValue) {
  auto* scan = reinterpret_cast<InsideTagsScan*>(static_cast<intptr_t>(userValue));
  if (SAMETEXTA(tag, scan->endTag)) {
    scan->end = position - 1;
    // A start tag counts only once an end tag has been met to its right.
    scan->endSeen = true;
  } else if (scan->endSeen && SAMETEXTA(tag, scan->startTag)) {
    scan->begin = position + static_cast<int64_t>(tag.size());
  }
}
}  // namespace

std::string GETTEXTINSIDETAGS(std::string_view text, std::string_view startTag,
                              std::string_view endTag) {
  // The scan's state travels in the callback's user value, so the routine is
  // safe on any thread.
  InsideTagsScan scan{startTag, endTag};
  SCANSTRINGFORTAGS(text, insideTagsCallback,
                    static_cast<int64_t>(reinterpret_cast<intptr_t>(&scan)));
  // With nothing between the tags end is one less than begin: "<b></b>" gives begin 4 and end 3.
  if (scan.begin == 0 || scan.end < scan.begin) return std::string();
  return std::string(text.substr(static_cast<size_t>(scan.begin - 1),
                                 static_cast<size_t>(scan.end - scan.begin + 1)));
}

// Two passes: the first checks the permitted characters and the single "@", which may not come
// first; the second checks the form of the part after it.
bool VALIDEMAIL(std::string_view text) {
  auto isAlnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  size_t at = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isAlnum(c) || c == '+' || c == ',' || c == '-' || c == '.' || c == '_') continue;
    if (c != '@') return false;
    if (at != std::string_view::npos || i == 0) return false;
    at = i;
  }
  if (at == std::string_view::npos) return false;
  // After the "@": a letter or digit, later a ".", later a letter or digit.
  int stage = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (stage == 0 && isAlnum(c))
      stage = 1;
    else if (stage == 1 && c == '.')
      stage = 2;
    else if (stage == 2 && isAlnum(c))
      return true;
  }
  return false;
}
