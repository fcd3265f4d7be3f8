// AppUtils: integers, number text, rectangles.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/apputils.h"

// ------------------------------------------------------------ integers

int32_t IBETWEEN(int32_t low, int32_t value, int32_t high) {
  // The upper bound is applied last, so it wins when the bounds are crossed: IBETWEEN(5, 1, 3)
  // gives 3.
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

int32_t IMIN(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t IMAX(int32_t a, int32_t b) { return a > b ? a : b; }
int64_t IMIN64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t IMAX64(int64_t a, int64_t b) { return a > b ? a : b; }
uint64_t IMAXQ(uint64_t a, uint64_t b) { return a > b ? a : b; }

// Multiplies in 64 bits, so the product cannot overflow before the division. -1 stands for failure
// but is also a possible true result, so callers cannot tell the two apart by the value alone.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  if (b == c) return a;
  const int64_t p = int64_t(a) * b;
  const int64_t ap = p < 0 ? -p : p;
  const int64_t ac = c < 0 ? -int64_t(c) : int64_t(c);
  // Works on magnitudes so that both signs round alike: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 *
  // 1 / 2 gives -3.
  int64_t q = (ap + ac / 2) / ac;  // halves away from zero
  if ((p < 0) != (c < 0)) q = -q;
  // A quotient beyond 32 bits has no answer; -1 as for c = 0.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

// A function, not an operator: both a and b are evaluated before the call, whatever the condition.
// The same goes for the variants below.
int32_t IFTHENI(bool condition, int32_t a, int32_t b) { return condition ? a : b; }
uint32_t IFTHENDW(bool condition, uint32_t a, uint32_t b) { return condition ? a : b; }
std::string IFTHENS(bool condition, const std::string& a, const std::string& b) {
  return condition ? a : b;
}
TColor IFTHENTCOLOR(bool condition, TColor a, TColor b) { return condition ? a : b; }
TRect IFTHENRECT(bool condition, const TRect& a, const TRect& b) { return condition ? a : b; }

// ------------------------------------------------------------ number text

namespace {

// n counts digits only and the minus sign comes on top: "5" with n = 3 and negative gives "-005".
// The size is cast to int so that a zero or negative n means no padding instead of turning into a
// huge unsigned number.
std::string padded(std::string digits, int n, bool negative) {
  if (static_cast<int>(digits.size()) < n) digits.insert(0, n - digits.size(), '0');
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

// Negates in unsigned arithmetic, because the lowest int64_t has no positive counterpart. It gives
// 2^63 correctly here.
uint64_t magnitude(int64_t value) {
  return value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

std::string unsignedText(uint64_t v, int base) {
  // Large enough for the bases used: 64 bits need at most 20 decimal or 16 hexadecimal digits.
  // std::to_chars writes no closing zero, so the length comes from r.ptr.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string s(buf, r.ptr);
  // std::to_chars writes hexadecimal letters in lower case.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string INTTOSTR(int64_t value, int digits) {
  return padded(unsignedText(magnitude(value), 10), digits, value < 0);
}

// A negative value is written as a sign and its magnitude, not as two's complement: -255 with 4
// digits gives "-00FF".
std::string INTTOHEX(int64_t value, int digits) {
  return padded(unsignedText(magnitude(value), 16), digits, value < 0);
}

std::string ZFILL(const std::string& text, int n) { return padded(text, n, false); }

// Here the sign counts towards the width, unlike in INTTOSTR: ZFILL(-5, 4) gives "-005",
// INTTOSTR(-5, 4) gives "-0005".
std::string ZFILL(int64_t value, int n) {
  if (value < 0) return padded(unsignedText(magnitude(value), 10), n - 1, true);
  return padded(unsignedText(magnitude(value), 10), n, false);
}

// Accepts an optional sign and decimal digits, nothing else; a blank anywhere gives def, so trim
// first where needed.
int64_t STRTOINT64(std::string_view text, int64_t def) {
  if (text.empty()) return def;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
    // A lone "+" counts as 0, a lone "-" as def. TRYSTRTOINT32 turns the "+" away itself.
    if (text.size() == 1) return negative ? def : 0;
  }
  // Accumulate the magnitude; a value beyond the 64-bit range gives def.
  uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return def;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps. At the upper limit, which ends in 807, v =
    // 922337203685477580 still accepts the digit 7, since (limit - 7) / 10 equals v, but refuses
    // 8.
    if (v > (limit - d) / 10) return def;
    v = v * 10 + d;
  }
  // The magnitude 2^63 does not fit int64_t and so cannot be converted and negated like the
  // others.
  if (negative) return v == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min()
                                                  : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

bool TRYSTRTOINT32(std::string_view text, int32_t& value) {
  // INT64_MIN serves as the failure mark. It lies outside the 32-bit range, so no acceptable
  // number is lost. On failure value keeps what it held.
  const int64_t v = STRTOINT64(text, INT64_MIN);
  if (v == INT64_MIN || v < INT32_MIN || v > INT32_MAX || text == "+") return false;
  value = static_cast<int32_t>(v);
  return true;
}

double STR2FLOAT(std::string_view text, double def) {
  if (text.empty()) return def;
  std::string s(text);
  // Only the first comma becomes a point: "1,5" reads as 1.5, while "1,234.5" becomes "1.234.5"
  // and gives def.
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars does not take a leading "+", so it is skipped here. A second sign has to be
  // refused by hand, or "+-1" would read as -1.
  if (*first == '+') {
    ++first;
    if (first != last && (*first == '-' || *first == '+')) return def;
  }
  if (first == last) return def;
  double v = 0;
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  // The whole text must be used up, so "12abc" and trailing blanks give def, as does a number out
  // of range. The result does not depend on the locale.
  if (r.ec != std::errc() || r.ptr != last) return def;
  return v;
}

bool ISNUMERIC(std::string_view text, bool allowPoint, bool allowHexPrefix) {
  if (allowHexPrefix && !text.empty() && (text[0] == '$' || text[0] == '#' || text[0] == 'x'))
    text.remove_prefix(1);
  // Tested after the prefix is removed, so a prefix alone is not a number.
  if (text.empty()) return false;
  bool pointSeen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') continue;
    // A minus is accepted only in first place, counted after the prefix. A plus sign and an
    // exponent are refused.
    if (c == '-' && i == 0) continue;
    if (c == '.' && allowPoint && !pointSeen) {
      pointSeen = true;
      continue;
    }
    return false;
  }
  return true;
}

// Hours are neither padded nor limited to a day: 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 5, so
// "1:02:05". The sign is put in front once, and the parts are taken from the magnitude.
std::string FORMATHMS(int64_t seconds) {
  const bool negative = seconds < 0;
  const uint64_t s = magnitude(seconds);
  return (negative ? "-" : "") + std::to_string(s / 3600) + ":" + INTTOSTR((s / 60) % 60, 2) +
         ":" + INTTOSTR(s % 60, 2);
}

std::string FORMATFRIENDLYHMS(int64_t seconds) {
  // Negative times end up here as well. The lines below cut off instead of rounding: 119 gives "1
  // min", 3725 gives "1:02".
  if (seconds < 60) return std::to_string(seconds) + " sec";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds / 3600) + ":" + INTTOSTR((seconds / 60) % 60, 2);
}

// Strips control characters as well as blanks, the zero byte included. Text made up only of these
// gives an empty string; the tests of b against e keep both loops inside the text.
std::string TRIMCR(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

std::string CLEANLINEBREAKSA(std::string_view text, std::string_view lineBreak) {
  const std::string trimmed = TRIMCR(text);
  // With any other line break the text is only trimmed and its own breaks stay.
  if (lineBreak != "\r\n" && lineBreak != "\n" && lineBreak != "\r") return trimmed;
  std::string out;
  out.reserve(trimmed.size() + trimmed.size() / 16);
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '\r') {
      // "\r\n" counts as one break; without the skip it would be written twice. Breaks at either
      // end are already gone through the trimming above.
      if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
      out += lineBreak;
    } else if (c == '\n') {
      out += lineBreak;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> SPLITLINES(std::string_view text, bool lfOnly) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // With lfOnly a "\r" in the middle of a line stays part of it. Otherwise "\r", "\n" and "\r\n"
    // each end a line.
    if (c != '\n' && (lfOnly || c != '\r')) continue;
    size_t end = i;
    if (lfOnly && end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    if (!lfOnly && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A break at the very end adds no empty line, but one in the middle does: "a\n" gives one line,
  // "a\n\nb" gives "a", "" and "b".
  if (start < text.size()) {
    std::string_view last = text.substr(start);
    if (lfOnly && last.back() == '\r') last.remove_suffix(1);
    lines.emplace_back(last);
  }
  return lines;
}

// ------------------------------------------------------------ rectangles

bool SETRECT(TRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rect = TRect{left, top, right, bottom};
  return true;
}

// Moves each side, so the width changes by 2 * dx. Negative values shrink, and nothing stops the
// sides from crossing.
bool INFLATERECT(TRect& rect, int32_t dx, int32_t dy) {
  rect.Left -= dx;
  rect.Right += dx;
  rect.Top -= dy;
  rect.Bottom += dy;
  return true;
}

bool OFFSETRECT(TRect& rect, int32_t dx, int32_t dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
  return true;
}

// The result is written even when the answer is false, and then its sides may be crossed.
// Rectangles that only touch do not intersect. Each assignment reads only the side it writes, so
// result may be the same object as a or b.
bool INTERSECTRECT(TRect& result, const TRect& a, const TRect& b) {
  result.Left = std::max(a.Left, b.Left);
  result.Top = std::max(a.Top, b.Top);
  result.Right = std::min(a.Right, b.Right);
  result.Bottom = std::min(a.Bottom, b.Bottom);
  return result.Right > result.Left && result.Bottom > result.Top;
}

// All four edges belong to the rectangle, the right and bottom ones too, so a point on an edge
// shared by two rectangles is in both.
bool PTINRECT(const TRect& rect, const TPoint& point) {
  return point.X >= rect.Left && point.X <= rect.Right && point.Y >= rect.Top &&
         point.Y <= rect.Bottom;
}

TPoint POINT(int32_t x, int32_t y) { return TPoint{x, y}; }

int32_t R_X0(const TRect& rect) {
  // Adds in 64 bits so that large coordinates do not overflow. Halves go towards zero: -3 and 0
  // give -1.
  return static_cast<int32_t>((int64_t(rect.Left) + rect.Right) / 2);
}
int32_t R_Y0(const TRect& rect) {
  return static_cast<int32_t>((int64_t(rect.Top) + rect.Bottom) / 2);
}
int32_t R_WIDTH(const TRect& rect) { return std::abs(rect.Right - rect.Left); }
int32_t R_HEIGHT(const TRect& rect) { return std::abs(rect.Bottom - rect.Top); }
int64_t R_AREA(const TRect& rect) {
  return std::llabs((int64_t(rect.Right) - rect.Left) * (int64_t(rect.Bottom) - rect.Top));
}

std::string RECT2STR(const TRect& rect) {
  return std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
         std::to_string(rect.Right) + "," + std::to_string(rect.Bottom);
}

namespace {
// Round half to even, held inside the 32-bit range.
int32_t roundToInt(double v) {
  // Infinities and not-a-number become 0, since converting them to an integer is undefined. The
  // limits below are tested before the cast for the same reason.
  if (!std::isfinite(v)) return 0;
  v = std::nearbyint(v);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
}  // namespace

// Brings width / height into the given range by shrinking, never by growing: too narrow cuts the
// height, too wide cuts the width. The anchor decides which edge stays in place. As long as
// minRatio is not above maxRatio, at most one of the two steps runs.
void MASSAGERECT(TRect& rect, double minRatio, double maxRatio, int32_t anchor) {
  const double w = rect.Right - rect.Left;
  const double h = rect.Bottom - rect.Top;
  if (h == 0) return;  // no ratio to fit
  const double r = w / h;
  if (minRatio > r) {
    // h * r is the width, so this is width / minRatio: 100 by 100 with minRatio 2 gives a height
    // of 50.
    const int32_t nh = roundToInt(h * r / minRatio);
    if (anchor < 0) {
      rect.Top = rect.Bottom - nh;
    } else if (anchor == 0 || anchor == 3 || anchor == 9) {
      // Centres the new height: Top 0, Bottom 100 and nh 50 give 25, then 75. Bottom is taken from
      // the new Top, so the height is exactly nh even when the half was cut off.
      rect.Top = static_cast<int32_t>((int64_t(rect.Top) + rect.Bottom - nh) / 2);
      rect.Bottom = rect.Top + nh;
    } else if (anchor == 1 || anchor == 2 || anchor == 10 || anchor == 11 || anchor == 12) {
      rect.Bottom = rect.Top + nh;
    } else {
      rect.Top = rect.Bottom - nh;
    }
  }
  if (maxRatio < r) {
    const int32_t nw = roundToInt(w * maxRatio / r);
    // 1 to 5 keep the right edge and 7 to 11 the left; the rest, such as 0, 6, 12 and negative
    // values, centre the width.
    if (anchor >= 1 && anchor <= 5) {
      rect.Left = rect.Right - nw;
    } else if (anchor >= 7 && anchor <= 11) {
      rect.Right = rect.Left + nw;
    } else {
      rect.Left = static_cast<int32_t>((int64_t(rect.Left) + rect.Right - nw) / 2);
      rect.Right = rect.Left + nw;
    }
  }
}
