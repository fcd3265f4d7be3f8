/*
 * Turns a picture's alpha channel into a compact run-length string and that string into C++ source
 * text. LOADCOVERAGE supplies one byte per pixel, ENCODE quantises and packs them row by row, and
 * ESCAPED makes the result fit for a literal. The functions share no state; the coverage vector
 * and the string carry everything between them.
 */
#include "tools/mask_encode.h"

#include "platform/gui/gui_bitmap.h"

namespace cvnmask {

namespace {

// Runs of one kind built from the fixed lengths, longest first: `big` for
// 128, `mid` for 64, `top` for 32, and first + n - 1 for 1 to 32.
void run(std::string& out, int32_t n, char big, char mid, char first) {
  // A run of 200 becomes big (128), mid (64) and first + 7 (8). Exactly 32 left over skips the
  // middle step and is written by the last line, as first + 31.
  for (; n >= 128; n -= 128) out += big;
  if (n >= 64) {
    out += mid;
    n -= 64;
  }
  if (n > 32) {
    out += static_cast<char>(first + 31);
    n -= 32;
  }
  if (n > 0) out += static_cast<char>(first + n - 1);
}

// Lengthens the current run by n with the repeat characters.
void repeat(std::string& out, int32_t n) {
  for (; n >= 128; n -= 128) out += 'x';
  if (n >= 64) {
    out += 'w';
    n -= 64;
  }
  if (n >= 32) {
    out += 'v';
    n -= 32;
  }
  // At most 31 remain here. The codes for 1 to 16 are "f" to "u", so 31 is written as "u" (16) and
  // "t" (15); n = 0 writes nothing.
  for (; n > 16; n -= 16) out += 'u';
  if (n > 0) out += static_cast<char>(101 + n);
}

}  // namespace

uint8_t QUANTISE(uint8_t c) {
  if (c == 0 || c == 255) return c;
  // Rounding up cannot reach 255, as the highest odd value here is 253, which gives 254; a partial
  // pixel therefore stays partial.
  return static_cast<uint8_t>(c % 2 ? c + 1 : c);
}

std::string ENCODE(std::string_view name, int32_t width, int32_t height,
                   const std::vector<uint8_t>& coverage) {
  if (name.find('=') != std::string_view::npos || width < 1 || height < 0 ||
      coverage.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return {};
  std::string out(name);
  out += '=';
  out += std::to_string(width);
  out += 'x';
  out += std::to_string(height);
  out += ':';
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = coverage.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width;) {
      // Runs are compared after quantising, so neighbours of 99 and 100 merge into one run of 100.
      const uint8_t q = QUANTISE(row[x]);
      int32_t n = 1;
      while (x + n < width && QUANTISE(row[x + n]) == q) ++n;
      // A run that reaches the row's end needs no length: one character closes the row, however
      // long the run is.
      const bool last = x + n == width;
      if (q == 0) {
        if (last) out += 'B';
        else run(out, n, 'A', '@', ' ');
      } else if (q == 255) {
        if (last) out += 'e';
        else run(out, n, 'd', 'c', 'C');
      } else {
        // One byte per partial pixel; equal bytes form one run, lengthened
        // by repeats, or by "y" to the row's end (never right after a byte
        // that already reached it).
        out += static_cast<char>(127 + q / 2);
        if (last && n > 1) out += 'y';
        else repeat(out, n - 1);
      }
      x += n;
    }
  }
  return out;
}

bool LOADCOVERAGE(const std::string& fileName, int32_t width, int32_t height,
                  std::vector<uint8_t>& coverage, std::string& error) {
  TBitmap bitmap;
  if (!bitmap.LoadFromFile(fileName)) {
    error = "cannot read the mask picture " + fileName;
    return false;
  }
  if (bitmap.Width() != width || bitmap.Height() != height) {
    error = "the mask picture " + fileName + " is " + std::to_string(bitmap.Width()) + "x" +
            std::to_string(bitmap.Height()) + ", not " + std::to_string(width) + "x" +
            std::to_string(height);
    return false;
  }
  // Filled with zeros first, so a row without a scan line stays transparent.
  coverage.assign(static_cast<size_t>(width) * height, 0);
  bitmap.BeginUpdate();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int32_t x = 0; row && x < width; ++x) coverage[static_cast<size_t>(y) * width + x] = row[4 * x];
  }
  bitmap.EndUpdate();
  return true;
}

std::string ESCAPED(std::string_view bytes) {
  std::string out = "\"";
  size_t line = 0;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
      ++line;
    } else {
      // Always three octal digits: a shorter escape would swallow a digit that follows it. Byte
      // 200 becomes \310.
      const char esc[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7)), 0};
      out += esc;
      line += 4;
    }
    // Tested only after a whole byte is written, so an escape is never split; a line can reach 79
    // characters. Adjacent literals are joined by the compiler.
    if (line >= 76) {
      out += "\"\n    \"";
      line = 0;
    }
  }
  return out + "\"";
}

}  // namespace cvnmask
