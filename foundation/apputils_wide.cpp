// AppUtils: UTF-8 and UTF-16 text.
#include "foundation/apputils.h"

namespace {

// Decodes one code point at i (advancing i); U+FFFD for a malformed sequence.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // A missing or wrong continuation byte is not consumed, so the next call reads it as a new
    // start: C3 41 gives U+FFFD and then "A".
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // Indexed by extra, the smallest code point that needs so many continuation bytes. It refuses
  // overlong forms: C0 80 decodes to 0, which is below 0x80.
  static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Picks the length by the size of cp and puts the high bits first: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string UTF8TOWIDE(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = decodeUtf8(text, i);
    if (cp >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, which gives D83D
      // and DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string WIDETOUTF8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // Only a high unit directly followed by a low one makes a pair, and both are consumed. A
    // surrogate left alone becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

size_t UTF8LENGTH(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    // Decoded only to advance i; a malformed sequence counts as one character.
    decodeUtf8(text, i);
    ++n;
  }
  return n;
}

std::string UTF8COPY(std::string_view text, size_t count) {
  size_t i = 0;
  // Steps over whole code points, so the cut does not fall inside a well-formed sequence. A text
  // shorter than count is copied whole.
  for (size_t n = 0; n < count && i < text.size(); ++n) decodeUtf8(text, i);
  return std::string(text.substr(0, i));
}

std::string READABLETEXT(std::string_view text, size_t maxChars) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = decodeUtf8(text, i);
    const std::string_view bytes = text.substr(start, i - start);
    std::string piece;
    // decodeUtf8 answers U+FFFD for bad bytes and for a real U+FFFD alike; the bytes tell them
    // apart, and the real one is kept as text.
    if (cp == 0xFFFD && bytes != "\xEF\xBF\xBD") {
      // Not UTF-8: this byte alone, the next one read afresh.
      i = start + 1;
      const unsigned char b = static_cast<unsigned char>(text[start]);
      piece = {'%', APPUTILS_HEXHI[b], APPUTILS_HEXLO[b]};
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      // Control characters from U+0080 on take two bytes and so two escapes: U+0085 becomes
      // %C2%85.
      for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        piece += {'%', APPUTILS_HEXHI[b], APPUTILS_HEXLO[b]};
      }
    } else {
      piece.assign(bytes);
    }
    // An escape counts with its full length, 3 for each byte, while a plain character, "%" itself
    // included, counts 1. The closing "..." is not counted in maxChars.
    const size_t n = piece[0] == '%' ? piece.size() : 1;
    if (chars + n > maxChars) {
      out += "...";
      break;
    }
    out += piece;
    chars += n;
  }
  return out;
}

bool ISREADABLETEXT(std::string_view text, size_t maxChars) {
  return READABLETEXT(text, maxChars) == text;
}
