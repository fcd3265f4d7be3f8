/*
 * Stores node values without "<" or ">" in them, together with a short method name that tells how
 * to get them back. ENCODENODEVALUE picks the mildest encoding that can be undone for the given
 * text, and DECODENODEVALUE chooses the reverse step by that name. The two must be changed
 * together, and encoded text is of use only with its method.
 */
#include <cstring>

#include "foundation/apputils.h"

// Chooses entities for encoding only; decoding goes by the stored method, so values written under
// either setting stay readable.
bool TXMLNODEENCODEXML = false;

namespace {

std::string replaced(std::string_view text, char lt, char gt) {
  std::string out(text);
  for (char& c : out) {
    if (c == '<')
      c = lt;
    else if (c == '>')
      c = gt;
  }
  return out;
}

// Turns back every lt and gt character, also one that was in the text from the start. So the
// encoder may choose a pair only when the value holds neither of its characters.
std::string restored(std::string_view text, char lt, char gt) {
  std::string out(text);
  for (char& c : out) {
    if (c == lt)
      c = '<';
    else if (c == gt)
      c = '>';
  }
  return out;
}

// Only the first text is folded; the second must already be in upper case.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The method names, assigned as strings (a literal assigned to a string
// trips a false GCC 12 warning in optimised builds).
const std::string kMethodXml = "XML", kMethodS = "S", kMethodU = "U", kMethodC = "C";

bool holds(std::string_view text, char c) {
  return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

}  // namespace

void ENCODENODEVALUE(std::string_view value, std::string& encoded, std::string& method) {
  if (!holds(value, '<') && !holds(value, '>')) {
    encoded.assign(value);
    method.clear();
  } else if (TXMLNODEENCODEXML) {
    encoded = XMLENCODE_HTML(value);
    // "a<b" becomes "a[b" with S; "x[0]<y" already holds square brackets and becomes "x[0]{y" with
    // C; a value with both kinds falls back to U and "%3C".
    method = kMethodXml;
  } else if (!holds(value, '[') && !holds(value, ']')) {
    encoded = replaced(value, '[', ']');
    method = kMethodS;
  } else if (holds(value, '{') || holds(value, '}')) {
    encoded = XMLENCODE_URL(value);
    method = kMethodU;
  } else {
    encoded = replaced(value, '{', '}');
    method = kMethodC;
  }
}

// The methods are compared against upper-case spellings.
std::string DECODENODEVALUE(std::string_view encoded, std::string_view method) {
  if (method.empty()) return std::string(encoded);
  if (equalsNoCase(method, "U") || equalsNoCase(method, "URL"))
    return XMLDECODE_URL(encoded, false);
  if (equalsNoCase(method, "H") || equalsNoCase(method, "HTML") || equalsNoCase(method, "XML") ||
      equalsNoCase(method, "X"))
    return XMLDECODE_HTML(encoded);
  if (equalsNoCase(method, "S")) return restored(encoded, '[', ']');
  if (equalsNoCase(method, "C")) return restored(encoded, '{', '}');
  return std::string(encoded);
}
