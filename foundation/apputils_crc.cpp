// AppUtils: CRC-32 and hexadecimal text.
#include <array>

#include "foundation/apputils.h"

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Pushes the byte through eight shifts, mixing in the polynomial whenever a 1 bit drops out.
    // For n = 128 seven shifts leave 1 and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> CrcTable = makeCrcTable();

// A guard of the table: the sum of its entries and the CRC of the check text.
constexpr uint64_t tableSum(const std::array<uint32_t, 256>& t) {
  uint64_t s = 0;
  for (uint32_t v : t) s += v;
  return s;
}
constexpr uint32_t crcOf(std::string_view s) {
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : s) c = (c >> 8) ^ CrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF];
  return ~c;
}
// Across the 256 entries every bit is set exactly 128 times, so the sum is 128 * 0xFFFFFFFF.
constexpr uint64_t TableSum = 0x7FFFFFFF80ull;
static_assert(CrcTable[1] == 0x77073096u && CrcTable[255] == 0x2D02EF8Du);
static_assert(crcOf("123456789") == 0xCBF43926u);
static_assert(tableSum(CrcTable) == TableSum);

}  // namespace

// The running value goes in and out through crc, so a long input can be fed in consecutive pieces.
// A caller wanting the standard CRC starts with 0xFFFFFFFF and inverts the end value, as
// CALCSTRINGCRC32 does.
void CALCBUFFERCRC32(const void* buffer, size_t length, uint32_t& crc) {
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ CrcTable[(crc ^ p[i]) & 0xFF];
}

bool CALCSTRINGCRC32(std::string_view text, uint32_t& crc) {
  if (tableSum(CrcTable) != TableSum) {
    crc = 0;
    return false;
  }
  if (text.empty()) {
    crc = 0;
    return true;
  }
  uint32_t c = 0xFFFFFFFFu;
  CALCBUFFERCRC32(text.data(), text.size(), c);
  crc = ~c;
  return true;
}

std::string CRC32A(std::string_view text) {
  if (text.empty()) return std::string();
  uint32_t crc = 0;
  CALCSTRINGCRC32(text, crc);
  // A 32-bit value has up to ten decimal digits, so the padding sets a minimum and the width still
  // varies from 8 to 10.
  return ZFILL(std::to_string(crc), 8);
}

std::string STR2HEX(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    out += APPUTILS_HEXHI[static_cast<unsigned char>(c)];
    out += APPUTILS_HEXLO[static_cast<unsigned char>(c)];
  }
  return out;
}

std::string HEX2STR(std::string_view text) {
  if (text.size() % 2 != 0) return std::string(text);
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int32_t hi = HEXDIGITVALUE(text[i]), lo = HEXDIGITVALUE(text[i + 1]);
    // One bad digit discards what was decoded so far and returns the input.
    if (hi < 0 || lo < 0) return std::string(text);
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}
