/*
 * Draws on 32-bit bitmaps through a cache of row pointers. BEGINUPDATE opens the bitmap and fills
 * the cache, GETLINE and its typed views hand the rows to the drawing methods, and ENDUPDATE
 * closes the bitmap and empties the cache; while it is empty, GETLINE gives nullptr and the pixel
 * loops skip their rows. Shapes are clipped to the surface before their loops and mix colours
 * channel by channel with weights from 0 to 255. Text is rendered to a surface of its own, whose
 * green channel then serves as the mask for the colour.
 */
#include "ui/appbmp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"

// Null until APPBMP_INIT has run, which switches the tracking on. Entries hold plain pointers to
// surfaces, which the destructor removes again.
std::unique_ptr<std::vector<TLeakEntry>> LeakList;

uint32_t TOPIXELWORD(TColor32 colour) {
  uint8_t bytes[4];
  // A colour holds alpha, red, green and blue from the top byte down. Memory byte k of the pixel
  // takes the eight bits at shift 8 x RGBX[k]. Going through bytes and memcpy gives a word that,
  // stored whole, has the memory order of TPixel, whatever the byte order of the machine.
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(colour >> (8 * RGBX[k]));
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

TColor32 FROMPIXELWORD(uint32_t word) {
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  TColor32 c = 0;
  // Uses the same shifts as TOPIXELWORD in the other direction. The widening to TColor32 comes
  // before the shift, so the top byte does not run into a sign bit.
  for (int k = 0; k < 4; ++k) c |= TColor32(bytes[k]) << (8 * RGBX[k]);
  return c;
}

TBGRAPixel TCOLOR322BGRAPIXEL(TColor32 colour) {
  // Lists the bytes from the lowest up by shifting, so the order does not depend on how the
  // machine stores an integer.
  const uint8_t bytes[4] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 24)};
  return TBGRAPixel::FROMTCOLOR32(bytes);
}

namespace {

// MulDiv(a, b, 255) for a and b in 0 .. 255: the product over 255, halves
// rounded up; with the divisor known, the division is a multiplication.
inline int32_t mulDiv255(int32_t a, int32_t b) { return (a * b + 127) / 255; }

// The standard mix of a colour channel into a pixel channel at weight w,
// all three in 0 .. 255.
inline uint8_t mix(int32_t c, int32_t p, int32_t w) {
  // The two shares are rounded separately. Their sum stays within 255, because both grow with
  // their channels and reach w and 255 - w at most. For c = 200, p = 100 and w = 128 the shares
  // are 100 and 50, giving 150.
  return static_cast<uint8_t>(mulDiv255(c, w) + mulDiv255(p, 255 - w));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ------------------------------------------------------------ construction

TScanLines::TScanLines(TBitmap* bitmap) : Bitmap(bitmap) {
  // A null bitmap is accepted: it is registered as 0x0, and BEGINUPDATE then opens nothing.
  TRACKLEAK("X-BMP." + std::to_string(bitmap ? bitmap->Width() : 0) + "x" +
            std::to_string(bitmap ? bitmap->Height() : 0));
  BEGINUPDATE();
}

TScanLines::TScanLines(int32_t width, int32_t height) : Bitmap(new TBitmap), OwnsBitmap(true) {
  Bitmap->SetSize(width, height);
  BEGINUPDATE();
}

TScanLines::~TScanLines() {
  // Removes the entry while the surface still exists, so the register does not keep a pointer to
  // freed memory.
  if (LeakList)
    std::erase_if(*LeakList, [this](const TLeakEntry& e) { return e.Surface == this; });
  // Must come before the delete, since closing the rows calls into the bitmap. A bitmap that is
  // not owned is also left closed for its owner.
  ENDUPDATE();
  TextCache.reset();
  if (OwnsBitmap) delete Bitmap;
}

std::unique_ptr<TScanLines> TScanLines::CREATEFROMTEXT(const std::string& text, const TFont& font) {
  std::unique_ptr<TScanLines> s(new TScanLines());
  s->Text = text;
  s->Bitmap = new TBitmap;
  s->OwnsBitmap = true;
  s->Bitmap->Canvas().Font = font;
  platform::RenderText(*s->Bitmap, text, font);
  // Comes after the rendering, because BEGINUPDATE takes the size, the clip area and the row
  // pointers from the bitmap as it is at that moment.
  s->BEGINUPDATE();
  return s;
}

std::unique_ptr<TScanLines> TScanLines::CREATEFROMFILE(const std::string& fileName) {
  std::unique_ptr<TScanLines> s(new TScanLines());
  // Files ending in ".bmp" are loaded directly first. A name of six characters or fewer, such as
  // "ab.bmp", goes to IMPORTFILE at once.
  if (fileName.size() > 6 && lower(fileName.substr(fileName.size() - 4)) == ".bmp") {
    s->Bitmap = new TBitmap;
    s->OwnsBitmap = true;
    s->Bitmap->LoadFromFile(fileName);
  }
  // Drawing steps four bytes per pixel, so a bitmap of another depth is not used as it is;
  // IMPORTFILE replaces it with a 32-bit copy. On failure the unique_ptr frees whatever was
  // created so far.
  if (!s->Bitmap || s->Bitmap->Empty() || s->Bitmap->PixelFormatBits() != 32) {
    if (!s->IMPORTFILE(fileName)) {
      _ERROR("ScanLines: cannot read the picture " + fileName);
      return nullptr;
    }
  }
  s->BEGINUPDATE();
  return s;
}

std::unique_ptr<TScanLines> TScanLines::CREATEFROMSTREAM(TStream& stream, const std::string& extension) {
  std::unique_ptr<TScanLines> s(new TScanLines());
  stream.SetPosition(0);
  if (lower(extension) == ".bmp") {
    s->Bitmap = new TBitmap;
    s->OwnsBitmap = true;
    s->Bitmap->LoadFromBytesAs(stream.ReadRest(), extension);
  }
  if (!s->Bitmap || s->Bitmap->Empty() || s->Bitmap->PixelFormatBits() != 32) {
    if (!s->IMPORTSTREAM(stream, extension)) {
      _ERROR("ScanLines: cannot read the picture stream " + extension);
      return nullptr;
    }
  }
  // After an import the rows are already open and this does nothing; after a direct load it opens
  // them.
  s->BEGINUPDATE();
  return s;
}

// ------------------------------------------------------------ import

bool TScanLines::IMPORTFILE(const std::string& fileName) {
  TPicture picture;
  if (!picture.LoadFromFile(fileName)) return false;
  return importPicture(picture);
}

bool TScanLines::IMPORTSTREAM(TStream& stream, const std::string& extension) {
  // Rewinds again, because the direct ".bmp" attempt in CREATEFROMSTREAM may have read the stream
  // to its end.
  stream.SetPosition(0);
  TPicture picture;
  if (!picture.LoadFromBytes(stream.ReadRest(), extension)) return false;
  return importPicture(picture);
}

bool TScanLines::importPicture(TPicture& picture) {
  // Closes the rows of the previous bitmap before it is deleted; otherwise the cache would keep
  // pointers into freed memory and the BEGINUPDATE below would see open rows and do nothing.
  ENDUPDATE();
  if (OwnsBitmap) delete Bitmap;
  Bitmap = new TBitmap;
  OwnsBitmap = true;
  Bitmap->SetSize(picture.Width(), picture.Height());
  BEGINUPDATE();
  TBitmap& src = picture.Bitmap;
  // Decides how the alpha byte, the first of the four, is obtained: copied with the pixel, or set
  // to 255. Both ways step four bytes per source pixel.
  const bool withAlpha = src.PixelFormatBits() == 32;
  src.BeginUpdate();
  const int32_t w = Width();
  for (int32_t y = 0; y < Height(); ++y) {
    const uint8_t* from = src.ScanLine(y);
    uint8_t* to = GETLINE(y);
    if (!from || !to) continue;
    if (withAlpha) {
      std::memcpy(to, from, static_cast<size_t>(w) * 4);
    } else {
      // Pictures without alpha (24 bits, palettes, grey) become opaque.
      for (int32_t x = 0; x < w; ++x) {
        to[4 * x] = 255;
        to[4 * x + 1] = from[4 * x + 1];
        to[4 * x + 2] = from[4 * x + 2];
        to[4 * x + 3] = from[4 * x + 3];
      }
    }
  }
  src.EndUpdate();
  return true;
}

// ------------------------------------------------------------ row cache

void TScanLines::BEGINUPDATE() {
  // Rows doubles as the flag for an open surface. Calls therefore do not nest: a second
  // BEGINUPDATE changes nothing, and one ENDUPDATE closes the surface however often it was opened.
  if (!Rows.empty() || !Bitmap) return;
  Bounds = TRect{0, 0, Bitmap->Width(), Bitmap->Height()};
  // Opening resets the clip area to the whole bitmap, so a narrower Clip has to be set after this
  // call and is lost when the surface is closed and opened again.
  Clip = Bounds;
  Bitmap->BeginUpdate();
  Rows.resize(static_cast<size_t>(std::max(0, Bounds.Bottom)));
  for (int32_t r = 0; r < Bounds.Bottom; ++r) Rows[r] = Bitmap->ScanLine(r);
  // A surface without rows has nothing open.
  if (Rows.empty()) Bitmap->EndUpdate();
}

void TScanLines::ENDUPDATE() {
  if (Rows.empty()) return;
  Bitmap->EndUpdate();
  // Row pointers handed out earlier must not be used after this. Clearing makes GETLINE return
  // nullptr until the next BEGINUPDATE.
  Rows.clear();
}

PByteArray TScanLines::GETLINE(int32_t row) const {
  // The index is held against both the surface height and the cached rows. Callers take nullptr as
  // a row to skip, which is what lets drawing on a closed surface pass without effect.
  if (row < 0 || row >= Height() || Rows.empty() || row >= static_cast<int32_t>(Rows.size()))
    return nullptr;
  return Rows[row];
}

PColorArray TScanLines::GETCOLOR(int32_t row) const {
  // The same memory as GETPIXELS, seen as whole words: storing a word replaces the alpha too,
  // while the channel view can leave it alone.
  return reinterpret_cast<PColorArray>(GETLINE(row));
}

PPixelArray TScanLines::GETPIXELS(int32_t row) const {
  return reinterpret_cast<PPixelArray>(GETLINE(row));
}

// ------------------------------------------------------------ copying, clearing, filling

void TScanLines::COPYTOCANVAS(TCanvas& canvas) {
  const TRect r{0, 0, Width(), Height()};
  COPYTOCANVAS(canvas, r, r);
}

void TScanLines::COPYTOCANVAS(TCanvas& canvas, const TRect& destination, const TRect& source) {
  if (Bitmap) platform::CopyToCanvas(canvas, *Bitmap, destination, source);
}

void TScanLines::TRANSPARENT() {
  // Clears the colours as well as the alpha, over the full rows and without regard to Clip. With
  // the rows closed there is nothing to visit.
  for (uint8_t* row : Rows)
    if (row) std::memset(row, 0, static_cast<size_t>(Width()) * 4);
}

void TScanLines::ALLWHITE() {
  for (uint8_t* row : Rows)
    if (row) std::memset(row, 255, static_cast<size_t>(Width()) * 4);
}

void TScanLines::FILLRECT(TColor32 colour) { FILLRECT(0, 0, Width(), Height(), colour); }

void TScanLines::FILLRECT(const TRect& rect, TColor32 colour) {
  FILLRECT(rect.Left, rect.Top, rect.Right, rect.Bottom, colour);
}

void TScanLines::FILLRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 colour) {
  const int32_t a = colour >> 24;
  // A fill with alpha 0 leaves the pixels as they are; it does not clear them.
  if (a == 0) return;
  // The corners may come in either order, and the right and bottom edges are exclusive: from x 5
  // to 2 the columns 2, 3 and 4 are filled. Swapped or outlying input ends as an empty range at
  // worst.
  const int32_t left = std::max(0, std::min(x1, x2));
  const int32_t right = std::min(std::max(x1, x2), Width());
  const int32_t top = std::max(0, std::min(y1, y2));
  const int32_t bottom = std::min(std::max(y1, y2), Height());
  if (left >= right || top >= bottom) return;
  if (a == 255) {
    const uint32_t word = TOPIXELWORD(colour);
    PColorArray first = GETCOLOR(top);
    if (!first) return;
    // Just the first row is written pixel by pixel; the others copy its filled stretch with
    // memcpy.
    for (int32_t x = left; x < right; ++x) first[x] = word;
    const size_t span = static_cast<size_t>(right - left) * 4;
    for (int32_t y = top + 1; y < bottom; ++y)
      if (PByteArray row = GETLINE(y)) std::memcpy(row + 4 * left, GETLINE(top) + 4 * left, span);
    return;
  }
  const int32_t cr = (colour >> 16) & 255, cg = (colour >> 8) & 255, cb = colour & 255;
  for (int32_t y = top; y < bottom; ++y) {
    PPixelArray row = GETPIXELS(y);
    if (!row) continue;
    for (int32_t x = left; x < right; ++x) {
      TPixel& p = row[x];
      // A translucent fill makes the pixel opaque, whatever its alpha was before. The opaque
      // branch gets the same through the alpha inside the word.
      p.a = 255;
      p.r = mix(cr, p.r, a);
      p.g = mix(cg, p.g, a);
      p.b = mix(cb, p.b, a);
    }
  }
}

// ------------------------------------------------------------ leak register

void TScanLines::TRACKLEAK(const std::string& name) {
  if (!LeakList) return;
  // Drops a former entry of this surface first, so a renamed surface appears once, under its
  // latest name.
  std::erase_if(*LeakList, [this](const TLeakEntry& e) { return e.Surface == this; });
  LeakList->push_back({name, this});
}

void APPBMP_INIT() {
  // A repeated call keeps the register and its entries.
  if (!LeakList) LeakList = std::make_unique<std::vector<TLeakEntry>>();
}

void APPBMP_DONE() {
  // What is still registered here are surfaces that were not destroyed yet. One name per line goes
  // to the file; with an empty register no file is written.
  if (LeakList && !LeakList->empty()) {
    std::string text;
    for (const TLeakEntry& e : *LeakList) text += e.Name + "\n";
    const std::string file = EXEDIR() + "_leaks.txt";
    if (STRINGTOFILE(text, file))
      OPENFILE_W(file);
    else
      _WARNING("ScanLines: cannot write " + file);
  }
  // Surfaces destroyed later find a null register in their destructor and skip the removal.
  LeakList.reset();
}

// ------------------------------------------------------------ lines

namespace {

// The top-left corner of a w x h object placed at (x, y) by a clock code;
// codes outside the clock count as 0.
TPoint clockCorner(int32_t code, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The code tells where the object lies as seen from the point: 12 above it, 3 to its right, 6
  // below it. A 10 x 4 object at (50, 50) gets the corner (45, 46) for 12, (50, 48) for 3 and (45,
  // 48) for 0.
  switch (code) {
    case 1: case 2: return {x, y - h};
    case 3: return {x, y - h / 2};
    case 4: case 5: return {x, y};
    case 6: return {x - w / 2, y};
    case 7: case 8: return {x - w, y};
    case 9: return {x - w, y - h / 2};
    case 10: case 11: return {x - w, y - h};
    case 12: return {x - w / 2, y - h};
    default: return {x - w / 2, y - h / 2};
  }
}

// Built on floor, so it stays in 0 to 1 for negative values too: fpart(-0.25) is 0.75. LINE1 needs
// this for lines that start above or left of the surface.
double fpart(double v) { return v - std::floor(v); }
double rfpart(double v) { return 1 - fpart(v); }
// Halves to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }
int32_t roundEven32(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void TScanLines::RECTANGLE(const TRect& r, int32_t w, TColor32 border, TColor32 fill) {
  if ((border >> 24) != 0 && w > 0) {
    // The top and bottom bars take the corners and the side bars run between them. No pixel of a
    // normal frame is covered twice, which would show as darker corners with a translucent border.
    FILLRECT(r.Left, r.Top, r.Right, r.Top + w, border);
    FILLRECT(r.Left, r.Bottom - w, r.Right, r.Bottom, border);
    FILLRECT(r.Left, r.Top + w, r.Left + w, r.Bottom - w, border);
    FILLRECT(r.Right - w, r.Top + w, r.Right, r.Bottom - w, border);
  }
  // The fill is inset by w even if the border is transparent, so the frame area then stays
  // untouched.
  if ((fill >> 24) != 0) FILLRECT(r.Left + w, r.Top + w, r.Right - w, r.Bottom - w, fill);
}

TRect TScanLines::LINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 colour) {
  // Upright and level lines are one-pixel fills with the far end excluded: from (2, 5) to (6, 5)
  // the columns 2 to 5 are set. Slanted lines go to LINE1, which softens its edges and its ends.
  if (x1 == x2)
    FILLRECT(x1, y1, x1 + 1, y2, colour);
  else if (y1 == y2)
    FILLRECT(x1, y1, x2, y1 + 1, colour);
  else
    LINE1(x1, y1, x2, y2, colour);
  // The end points as given, not sorted into a left and a right.
  return TRect{x1, y1, x2, y2};
}

TRect TScanLines::LINE(const TPoint& p1, const TPoint& p2, TColor32 colour) {
  return LINE(p1.X, p1.Y, p2.X, p2.Y, colour);
}

void TScanLines::plot(double u, double v, double b, bool steep, TColor32 colour) {
  // u runs along the line's main axis and v across it. For a steep line these are y and x, so they
  // are swapped back here, after LINE1 has worked as if the line were flat.
  double px = roundEven(u), py = roundEven(v);
  if (steep) std::swap(px, py);
  // Tested on the doubles, before the conversion to int, which would be undefined for values out
  // of range. The negated form also turns away NaN.
  if (!(px >= 0 && px < Width() && py >= 0 && py < Height())) return;
  PPixelArray row = GETPIXELS(static_cast<int32_t>(py));
  if (!row) return;
  TPixel& p = row[static_cast<int32_t>(px)];
  const int32_t a = colour >> 24;
  // The coverage b times the colour's own alpha. Both shares are cut down to whole numbers: a
  // channel of 255 over 0 at half coverage gives 127.
  const double c = b * (a / 255.0);
  auto blend = [c](int32_t col, uint8_t pix) {
    return static_cast<uint8_t>(std::trunc(col * c) + std::trunc(pix * (1 - c)));
  };
  p.r = blend((colour >> 16) & 255, p.r);
  p.g = blend((colour >> 8) & 255, p.g);
  p.b = blend(colour & 255, p.b);
  // An opaque colour makes the pixel opaque even at partial coverage; a translucent one leaves the
  // pixel's alpha alone.
  if (a == 255) p.a = 255;
}

void TScanLines::LINE1(double x1, double y1, double x2, double y2, TColor32 colour) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  double dx = x2 - x1, dy = y2 - y1;
  // Walks along the longer axis, so the slope stays between -1 and 1 and the line has no holes. At
  // each step the two pixels next to the exact position share the coverage: at y = 3.25 row 3 gets
  // 0.75 and row 4 gets 0.25.
  const bool steep = std::fabs(dy) > std::fabs(dx);
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
    std::swap(dx, dy);
  }
  // The inner loop counts upwards, so the start must be the smaller coordinate. The slope is not
  // affected, since both differences would change their sign.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // A single point has no slope; it is drawn as a flat one.
  const double gradient = dx == 0 ? 0 : dy / dx;
  const double xe = roundEven(x1);
  const double ye = y1 + gradient * (xe - x1);
  // The share of the end pixel that the line covers lengthwise. For a whole coordinate it is one
  // half at both ends: rfpart(2.5) = 0.5 here and fpart(x2 + 0.5) = 0.5 for the other end.
  double gap = rfpart(x1 + 0.5);
  plot(xe, std::floor(ye), rfpart(ye) * gap, steep, colour);
  plot(xe, std::floor(ye) + 1, fpart(ye) * gap, steep, colour);
  double y = ye + gradient;
  const double xe2 = roundEven(x2);
  const double ye2 = y2 + gradient * (xe2 - x2);
  gap = fpart(x2 + 0.5);
  plot(xe2, std::floor(ye2), rfpart(ye2) * gap, steep, colour);
  plot(xe2, std::floor(ye2) + 1, fpart(ye2) * gap, steep, colour);
  // The inner pixels, only along the surface's extent: a line that starts
  // left of it enters with its y moved on, one that runs past it ends there.
  const double extent = steep ? Height() : Width();
  double from = xe + 1;
  if (from < 0) {
    // y must advance by the skipped steps before from is reset. A line that would begin at step
    // -10 gets 10 slopes added, so it enters the surface at the right height.
    y += gradient * (0 - from);
    from = 0;
  }
  // The end pixels were drawn above, so the loop stops one before xe2. The limit also bounds the
  // work by the surface size, however long the line is.
  const double to = std::min(xe2 - 1, extent - 1);
  for (double x = from; x <= to; x += 1) {
    plot(x, std::floor(y), rfpart(y), steep, colour);
    plot(x, std::floor(y) + 1, fpart(y), steep, colour);
    y += gradient;
  }
}

// ------------------------------------------------------------ text

TPoint CLOCKCORNER(int32_t code, int32_t x, int32_t y, int32_t w, int32_t h) {
  return clockCorner(code, x, y, w, h);
}

TRect TScanLines::TEXTOUT(const TPoint& point, int32_t code, const std::string& text,
                          TColor32 colour, bool useCache, bool measureOnly) {
  const int32_t a = colour >> 24;
  const uint32_t word = TOPIXELWORD(colour);
  TScanLines* ts = nullptr;
  std::unique_ptr<TScanLines> own;
  // The search runs even when useCache is false, which affects just the storing. The text alone is
  // the key, without the font; CLEARCACHE drops the surfaces rendered so far.
  if (TextCache)
    for (TTextCacheEntry& e : *TextCache)
      if (e.Text == text) {
        ts = e.Surface.get();
        break;
      }
  if (!ts) {
    own = CREATEFROMTEXT(text, Bitmap ? Bitmap->Canvas().Font : TFont());
    ts = own.get();
    if (useCache) {
      if (!TextCache) TextCache = std::make_unique<std::vector<TTextCacheEntry>>();
      // ts stays valid after the move: ownership of the surface passes to the cache entry, but the
      // surface itself does not move, not even when the vector grows.
      TextCache->push_back({text, std::move(own)});
    }
  }
  const int32_t tw = ts->Clip.Right - ts->Clip.Left, th = ts->Clip.Bottom - ts->Clip.Top;
  const TPoint c = clockCorner(code, point.X, point.Y, tw, th);
  const TRect box{c.X, c.Y, c.X + tw, c.Y + th};
  // Measuring has rendered the text already, as its size comes from the surface's clip area. With
  // useCache a later drawing call finds it ready.
  if (measureOnly) return box;
  // Columns are clipped once before the loops; the rows are tested as they come, with an early end
  // below the surface.
  const int32_t x0 = std::max(0, box.Left), x1 = std::min(box.Right, Width());
  if (x0 >= x1) return box;
  const int32_t cr = (colour >> 16) & 255, cg = (colour >> 8) & 255, cb = colour & 255;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    if (y < 0) continue;
    if (y >= Height()) break;
    PPixelArray dst = GETPIXELS(y);
    PPixelArray src = ts->GETPIXELS(y - box.Top + ts->Clip.Top);
    if (!dst || !src) continue;
    for (int32_t x = x0; x < x1; ++x) {
      // The green channel of the rendered text is the coverage, scaled by the colour's alpha: 128
      // at alpha 128 gives 64. The value 255 comes up just when both are 255, and then the whole
      // word can be stored. A mixed pixel keeps its alpha.
      const int32_t k = src[x - box.Left + ts->Clip.Left].g * a / 255;
      if (k == 0) continue;
      if (k == 255) {
        reinterpret_cast<PColorArray>(dst)[x] = word;
        continue;
      }
      TPixel& p = dst[x];
      p.r = mix(cr, p.r, k);
      p.g = mix(cg, p.g, k);
      p.b = mix(cb, p.b, k);
    }
  }
  return box;
}

void TScanLines::SETFONTSIZE(int32_t size) {
  if (Bitmap) Bitmap->Canvas().Font.Size = size;
}

void TScanLines::CLEARCACHE() {
  if (TextCache)
    for (TTextCacheEntry& e : *TextCache)
      if (e.Surface) e.Surface->ENDUPDATE();
  TextCache.reset();
}

// ------------------------------------------------------------ shapes

void TScanLines::span(int32_t row, int32_t x1, int32_t x2, uint32_t word) {
  PColorArray line = GETCOLOR(row);
  if (!line) return;
  // Both ends are inclusive here, unlike in FILLRECT, so x1 = x2 paints one pixel. The word
  // replaces the pixel without mixing, which also means that spans may overlap.
  const int32_t from = std::max(0, x1), to = std::min(x2, Width() - 1);
  for (int32_t x = from; x <= to; ++x) line[x] = word;
}

TRect TScanLines::POLY(const std::vector<TPoint>& points, TColor32 border, TColor32 fill) {
  const size_t n = points.size();
  if (n < 3) return TRect{};
  TRect box{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const TPoint& p : points) {
    box.Left = std::min(box.Left, p.X);
    box.Top = std::min(box.Top, p.Y);
    box.Right = std::max(box.Right, p.X);
    box.Bottom = std::max(box.Bottom, p.Y);
  }
  // From here on the right and bottom edges are exclusive. The box is then clipped to the surface,
  // and this clipped box is also the result.
  box.Right += 1;
  box.Bottom += 1;
  box.Left = std::max(box.Left, 0);
  box.Top = std::max(box.Top, 0);
  box.Right = std::min(box.Right, Width());
  box.Bottom = std::min(box.Bottom, Height());
  const int32_t f = fill >> 24;
  if (f > 0) {
    const int32_t cr = (fill >> 16) & 255, cg = (fill >> 8) & 255, cb = fill & 255;
    const uint32_t word = TOPIXELWORD(fill);
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
      PPixelArray row = GETPIXELS(y);
      if (!row) continue;
      for (int32_t x = box.Left; x < box.Right; ++x) {
        // Even-odd rule along the pixel's column: each edge that crosses the column below the
        // pixel flips the state. In the square from (0, 0) to (4, 4) the pixel (2, 2) has just the
        // bottom edge below it and is inside; (2, 5) has none and is outside.
        bool inside = false;
        // From the last point to the first, then between consecutive points.
        for (size_t i = 0; i < n; ++i) {
          TPoint pa = points[i == 0 ? n - 1 : i - 1], pb = points[i];
          // With pa on the left, both differences in x are positive for an edge that crosses the
          // column, so the heights can be compared by multiplying across, without a division.
          // Testing both ends with "<" counts a shared corner once.
          if (pa.X > pb.X) std::swap(pa, pb);
          if ((pa.X < x) != (pb.X < x) &&
              (int64_t(y) - pa.Y) * (int64_t(pb.X) - pa.X) < (int64_t(pb.Y) - pa.Y) * (int64_t(x) - pa.X))
            inside = !inside;
        }
        if (!inside) continue;
        if (f == 255) {
          reinterpret_cast<PColorArray>(row)[x] = word;
        } else {
          TPixel& p = row[x];
          p.r = mix(cr, p.r, f);
          p.g = mix(cg, p.g, f);
          p.b = mix(cb, p.b, f);
        }
      }
    }
  }
  // The outline is drawn over the fill and closed by the edge from the last point to the first.
  if ((border >> 24) > 0)
    for (size_t i = 0; i < n; ++i) LINE(points[i], points[(i + 1) % n], border);
  return box;
}

namespace {

// Declared here because TRIANGLE uses it; the definition stands further down, before OVALOID.
int32_t mulDiv64(int64_t a, int64_t b, int64_t c);

int32_t clampTo32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The k of 0 .. n for which row = base + sign x k lies on a surface of the
// height; empty (from > to) when none does.
void rowsOnSurface(int64_t base, int sign, int64_t n, int32_t height, int64_t& from, int64_t& to) {
  // Solves 0 <= row < height for k. With base 5, sign -1, n 10 and height 4 this gives k from 2 to
  // 5, which are the rows 3 down to 0.
  if (sign > 0) {
    from = -base;
    to = height - 1 - base;
  } else {
    from = base - (height - 1);
    to = base;
  }
  from = std::max<int64_t>(from, 0);
  to = std::min(to, n);
}

}  // namespace

// LINE for end points that may lie far outside the 32-bit range: straight
// lines are clipped fills, others LINE1.
void TScanLines::lineWide(int64_t x1, int64_t y1, int64_t x2, int64_t y2, TColor32 colour) {
  if (x1 == x2)
    FILLRECT(clampTo32(x1), clampTo32(y1), clampTo32(x1 + 1), clampTo32(y2), colour);
  else if (y1 == y2)
    FILLRECT(clampTo32(x1), clampTo32(y1), clampTo32(x2), clampTo32(y1 + 1), colour);
  else
    LINE1(double(x1), double(y1), double(x2), double(y2), colour);
}

TRect TScanLines::CORNER(const TPoint& point, int32_t code, int32_t size, TColor32 border,
                         TColor32 fill) {
  int64_t sz = size;
  if (code >= 13 && code <= 24) {
    code -= 12;
    // Codes 13 to 24 repeat 1 to 12 with the diagonal ones enlarged: code 13 with size 10 becomes
    // code 1 with size 14, while code 15 becomes 3 and keeps 10. It is computed in 64 bits, so a
    // large size does not overflow.
    if (code % 3 != 0) sz = sz * 14 / 10;  // the diagonal corners
  }
  if (code < 0 || code > 12) return TRect{};
  const int64_t px = point.X, py = point.Y, fullN = sz - 1;
  // A corner that reaches further past the surface than this looks the same:
  // its spans cover the rows and columns anyway and its outlines run at 0 or
  // 45 degrees, with their ends off the surface.
  const int64_t n = std::min<int64_t>(fullN, int64_t(Width()) + Height() + std::abs(px) + std::abs(py) + 2);
  struct Seg {
    int64_t x1, y1, x2, y2;
  };
  // The first two sides meet at the given point; the third lies opposite it. The return value
  // below relies on that order.
  auto segments = [&](int64_t n) -> std::array<Seg, 3> {
    switch (code) {
      case 0: case 12: return {{{px, py, px + n, py + n}, {px, py, px - n, py + n}, {px - n, py + n, px + n, py + n}}};
      case 1: case 2: return {{{px - n, py, px, py}, {px, py, px, py + n}, {px - n, py, px, py + n}}};
      case 3: return {{{px - n, py - n, px, py}, {px - n, py + n, px, py}, {px - n, py - n, px - n, py + n}}};
      case 4: case 5: return {{{px - n, py, px, py}, {px, py - n, px, py}, {px - n, py, px, py - n}}};
      case 6: return {{{px, py, px + n, py - n}, {px, py, px - n, py - n}, {px - n, py - n, px + n, py - n}}};
      case 7: case 8: return {{{px, py, px + n, py}, {px, py, px, py - n}, {px + n, py, px, py - n}}};
      case 9: return {{{px + n, py - n, px, py}, {px + n, py + n, px, py}, {px + n, py - n, px + n, py + n}}};
      default: return {{{px, py, px + n, py}, {px, py, px, py + n}, {px, py + n, px + n, py}}};  // 10, 11
    }
  };
  if ((fill >> 24) != 0) {
    const uint32_t w = TOPIXELWORD(fill);
    // Each span's row is base + sign x k; only the k whose row is on the
    // surface are visited.
    auto spans = [&](int64_t base, int sign, auto&& cols) {
      // cols(k) gives the two inclusive column ends of row k in 64 bits. They are clamped just for
      // the call; span does the clipping to the surface.
      int64_t from, to;
      rowsOnSurface(base, sign, n, Height(), from, to);
      for (int64_t k = from; k <= to; ++k) {
        const auto [c1, c2] = cols(k);
        span(static_cast<int32_t>(base + sign * k), clampTo32(c1), clampTo32(c2), w);
      }
    };
    using P = std::pair<int64_t, int64_t>;
    switch (code) {
      case 0: case 12: spans(py, 1, [&](int64_t k) { return P{px - k, px + k}; }); break;
      // Counted from the far end upwards: k = 0 is the single pixel at row py + n, and k = n is
      // the full width at row py.
      case 1: case 2: spans(py + n, -1, [&](int64_t k) { return P{px - k, px}; }); break;
      case 3:
        // The wedge is painted as a lower and an upper half that share row py. Painting it twice
        // changes nothing, as span overwrites.
        spans(py, 1, [&](int64_t k) { return P{px - n, px - k}; });
        spans(py, -1, [&](int64_t k) { return P{px - n, px - k}; });
        break;
      case 4: case 5: spans(py - n, 1, [&](int64_t k) { return P{px - k, px}; }); break;
      case 6: spans(py, -1, [&](int64_t k) { return P{px - k, px + k}; }); break;
      case 7: case 8: spans(py, -1, [&](int64_t k) { return P{px, px + n - k}; }); break;
      case 9:
        spans(py, 1, [&](int64_t k) { return P{px + k, px + n}; });
        spans(py, -1, [&](int64_t k) { return P{px + k, px + n}; });
        break;
      default: spans(py, 1, [&](int64_t k) { return P{px, px + n - k}; }); break;
    }
  }
  if ((border >> 24) != 0)
    for (const Seg& g : segments(n)) lineWide(g.x1, g.y1, g.x2, g.y2, border);
  // The side opposite the point, at full size and with no clipping to the surface. For code 12 at
  // (50, 50) with size 11 it runs from (40, 60) to (60, 60).
  const Seg last = segments(fullN)[2];
  return TRect{clampTo32(last.x1), clampTo32(last.y1), clampTo32(last.x2), clampTo32(last.y2)};
}

void TScanLines::TRIANGLE(const TRect& R, int32_t code, TColor32 border, TColor32 fill) {
  // Code 12 becomes 0, and 13 to 23 repeat 1 to 11. Negative codes with a remainder draw nothing.
  const int32_t e = code % 12;
  if (e < 0) return;
  // Taken in 64 bits, as the difference of two 32-bit edges can exceed the 32-bit range.
  const int64_t W = std::abs(int64_t(R.Right) - R.Left), H = std::abs(int64_t(R.Bottom) - R.Top);
  const int64_t w2 = W / 2, h2 = H / 2;
  const int64_t X0 = (int64_t(R.Left) + R.Right) / 2, Y0 = (int64_t(R.Top) + R.Bottom) / 2;
  if ((fill >> 24) != 0) {
    const uint32_t w = TOPIXELWORD(fill);
    // Row i of the triangle is R.Top + base + sign x i; only the i whose row
    // is on the surface are visited.
    auto rows = [&](int64_t base, int sign, int64_t last, auto&& cols) {
      int64_t from, to;
      // last is inclusive, so a height H gives up to H + 1 rows, and the row at the bottom edge is
      // painted too.
      rowsOnSurface(R.Top + base, sign, last, Height(), from, to);
      for (int64_t i = from; i <= to; ++i) {
        const auto [c1, c2] = cols(i);
        span(static_cast<int32_t>(R.Top + base + sign * i), clampTo32(R.Left + c1), clampTo32(R.Left + c2), w);
      }
    };
    using P = std::pair<int64_t, int64_t>;
    // The columns the slanted side has moved after i rows. With W = 20 and H = 10, row 5 gives 10;
    // the symmetric forms take half of it to each side, here the columns 5 to 15.
    auto across = [&](int64_t i) -> int64_t { return mulDiv64(W, i, H); };
    switch (e) {
      case 0: case 6: {
        auto half = [&](int64_t i) {
          const int64_t h = across(i) / 2;
          return P{w2 - h, w2 + h};
        };
        // Code 0 has its tip at the top and counts down; code 6 uses the same widths from the
        // bottom row up, which puts the tip at the bottom.
        if (e == 0) rows(0, 1, H, half);
        else rows(H, -1, H, half);
        break;
      }
      case 1: case 2: rows(0, 1, H, [&](int64_t i) { return P{across(i), W}; }); break;
      case 3: case 9: {
        // Two halves grow from the middle row h2, where the triangle is widest, and narrow to the
        // tips at the top and bottom edges. Measuring against h2 instead of H makes each half use
        // the full width.
        auto cols = [&](int64_t i) {
          const int64_t x = mulDiv64(W, i, h2);
          return e == 3 ? P{0, W - x} : P{x, W};
        };
        rows(h2, 1, h2, cols);
        rows(h2, -1, h2, cols);
        break;
      }
      case 4: case 5: rows(H, -1, H, [&](int64_t i) { return P{across(i), W}; }); break;
      case 7: case 8: rows(H, -1, H, [&](int64_t i) { return P{0, W - across(i)}; }); break;
      default: rows(0, 1, H, [&](int64_t i) { return P{0, W - across(i)}; }); break;  // 10, 11
    }
  }
  if ((border >> 24) == 0) return;
  const int64_t l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
  auto line = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) { lineWide(x1, y1, x2, y2, border); };
  // Named sides for the switch below, which adds the slanted ones. The outline uses the corners as
  // given, while X0 and Y0 are the middles where the tips lie.
  auto top = [&] { line(l, t, r, t); };
  auto right = [&] { line(r, t, r, b); };
  auto bottom = [&] { line(l, b, r, b); };
  auto left = [&] { line(l, t, l, b); };
  switch (e) {
    case 0: bottom(); line(l, b, X0, t); line(r, b, X0, t); break;
    case 1: case 2: top(); right(); line(l, t, r, b); break;
    case 3: left(); line(l, t, r, Y0); line(l, b, r, Y0); break;
    case 4: case 5: right(); bottom(); line(l, b, r, t); break;
    case 6: top(); line(l, t, X0, b); line(r, t, X0, b); break;
    case 7: case 8: bottom(); left(); line(l, t, r, b); break;
    case 9: right(); line(r, t, l, Y0); line(r, b, l, Y0); break;
    default: top(); left(); line(l, b, r, t); break;
  }
}

TRect TScanLines::CROSS(const TPoint& point, int32_t passes, int32_t S32, TColor32 border,
                        TColor32 fill) {
  // h is a quarter of S and sets the width of the bars: S = 20 gives 5, and S = 10 gives 2, since
  // 2.5 is rounded to the even neighbour.
  const int64_t px = point.X, py = point.Y, S = S32, h = roundEven32(S32 * 0.25);
  // The bars' lines run at 45 degrees: the falling ones along x - y =
  // px - py + 2i (+1), the rising ones along x + y = px + py + 2i (+1); only
  // the i whose diagonal can meet the surface are drawn.
  auto floorDiv2 = [](int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  auto ceilDiv2 = [](int64_t v) { return v >= 0 ? (v + 1) / 2 : -((-v) / 2); };
  const int64_t W = Width(), H = Height();
  const int64_t fallFrom = std::max(-h, ceilDiv2(-(H + 2) - (px - py))),
                fallTo = std::min(h, floorDiv2(W + 2 - (px - py)));
  for (int64_t i = fallFrom; i <= fallTo; ++i) {
    lineWide(px + i - S, py - i - S, px + i + S, py - i + S, fill);
    // Neighbouring diagonals lie two apart in x - y, so a line moved by one pixel goes between
    // them to close the gap. There is one gap fewer than there are lines, hence i < h.
    if (i < h) lineWide(px + i - S + 1, py - i - S, px + i + S, py - i + S - 1, fill);
  }
  const int64_t riseFrom = std::max(-h, ceilDiv2(-2 - (px + py))),
                riseTo = std::min(h, floorDiv2(W + H + 2 - (px + py)));
  for (int64_t i = riseFrom; i <= riseTo; ++i) {
    lineWide(px + i - S, py + i + S, px + i + S, py + i - S, fill);
    if (i < h) lineWide(px + i - S + 1, py + i + S, px + i + S + 1, py + i - S, fill);
  }
  if (passes > 0) {
    struct Q {
      int64_t X, Y;
    };
    // The outline's corners clockwise from the upper notch: entries 0, 3, 6 and 9 are the four
    // inner notches, the pairs between them are the ends of the arms.
    Q q[12] = {{px, py - 2 * h},         {px - h + S, py - h - S}, {px + h + S, py + h - S},
               {px + 2 * h, py},         {px + h + S, py - h + S}, {px - h + S, py + h + S},
               {px, py + 2 * h},         {px + h - S, py + h + S}, {px - h - S, py - h + S},
               {px - 2 * h, py},         {px - h - S, py + h - S}, {px + h - S, py - h - S}};
    for (int32_t pass = 0; pass < passes; ++pass) {
      for (int i = 0; i < 12; ++i) lineWide(q[i].X, q[i].Y, q[(i + 1) % 12].X, q[(i + 1) % 12].Y, border);
      // Thickens the border inwards: after each pass the upper three corners move down, the right
      // ones left, the lower ones up and the left ones right, by one pixel each.
      for (int i : {0, 1, 11}) q[i].Y += 1;
      for (int i : {2, 3, 4}) q[i].X -= 1;
      for (int i : {5, 6, 7}) q[i].Y -= 1;
      for (int i : {8, 9, 10}) q[i].X += 1;
    }
  }
  return TRect{clampTo32(px - S), clampTo32(py - S), clampTo32(px + S), clampTo32(py + S)};
}

TRect TScanLines::PLUSMINUS(bool plus, const TPoint& point, int32_t b, int32_t S, TColor32 border,
                            TColor32 fill) {
  // Half the thickness of a bar: S = 10 gives 3, so the level bar H is 20 wide and 6 high, and V
  // is the same turned upright.
  const int32_t px = point.X, py = point.Y, t = roundEven32(S * 0.3);
  const TRect H{px - S, py - t, px + S, py + t};
  if (!plus) {
    RECTANGLE(H, b, border, fill);
    return H;
  }
  const TRect V{px - t, py - S, px + t, py + S};
  const TRect Hs{H.Left + b, H.Top + b, H.Right - b, H.Bottom - b};
  const TRect Vs{V.Left + b, V.Top + b, V.Right - b, V.Bottom - b};
  // The plus is filled in three parts that do not overlap, the level bar and the upright one above
  // and below it. Filling both bars whole would mix a translucent colour twice in the middle.
  FILLRECT(Hs, fill);
  FILLRECT(Vs.Left, Vs.Top, Vs.Right, Hs.Top, fill);
  FILLRECT(Vs.Left, Hs.Bottom, Vs.Right, Vs.Bottom, fill);
  if (b > 0) {
    FILLRECT(V.Left, V.Top, V.Right, V.Top + b, border);
    FILLRECT(V.Left, V.Bottom - b, V.Right, V.Bottom, border);
    // The edges of the level bar run on to the inside of the upright bar's border, b pixels past
    // V. That closes the four inner corners, and the upright edges can stop at H.Top and start
    // again at H.Bottom.
    FILLRECT(H.Left, H.Top, Vs.Left, H.Top + b, border);
    FILLRECT(H.Left, H.Bottom - b, Vs.Left, H.Bottom, border);
    FILLRECT(Vs.Right, H.Top, H.Right, H.Top + b, border);
    FILLRECT(Vs.Right, H.Bottom - b, H.Right, H.Bottom, border);
    FILLRECT(H.Left, H.Top + b, H.Left + b, H.Bottom - b, border);
    FILLRECT(H.Right - b, H.Top + b, H.Right, H.Bottom - b, border);
    FILLRECT(V.Left, V.Top + b, V.Left + b, H.Top, border);
    FILLRECT(V.Right - b, V.Top + b, V.Right, H.Top, border);
    FILLRECT(V.Left, H.Bottom, V.Left + b, V.Bottom - b, border);
    FILLRECT(V.Right - b, H.Bottom, V.Right, V.Bottom - b, border);
  }
  return H;
}

void TScanLines::TILE(const TRect& rect, const TScanLines& source) {
  TRect R{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, Width()),
          std::min(rect.Bottom, Height())};
  // The source area lies inside the source.
  const TRect C{std::max(source.Clip.Left, source.Bounds.Left), std::max(source.Clip.Top, source.Bounds.Top),
                std::min(source.Clip.Right, source.Bounds.Right),
                std::min(source.Clip.Bottom, source.Bounds.Bottom)};
  // A source without an area has nothing to tile.
  if (R.Left >= R.Right || R.Top >= R.Bottom || C.Right <= C.Left || C.Bottom <= C.Top) return;
  // The first tile, cut to the target if the source is larger. The pattern starts at the clipped
  // corner of the target, and the two steps below repeat from this tile.
  const TRect T{R.Left, R.Top, std::min(R.Left + C.Right - C.Left, R.Right),
                std::min(R.Top + C.Bottom - C.Top, R.Bottom)};
  const size_t tileBytes = static_cast<size_t>(T.Right - T.Left) * 4;
  for (int32_t y = T.Top; y < T.Bottom; ++y) {
    PByteArray dst = GETLINE(y);
    PByteArray src = source.GETLINE(C.Top + y - T.Top);
    if (!dst || !src) {
      _EXCEPT("ScanLines.Tile");
      continue;
    }
    // memmove, so that overlapping stretches come out right when the source is this same surface.
    std::memmove(dst + 4 * T.Left, src + 4 * C.Left, tileBytes);
  }
  for (int32_t y = T.Top; y < T.Bottom; ++y) {
    PByteArray row = GETLINE(y);
    if (!row) continue;
    int32_t end = T.Right;  // the band so far runs from T.Left to end
    while (end < R.Right) {
      // Doubles the finished band with each copy: a tile 10 wide fills a target of 75 in steps of
      // 20, 40 and 75. The band is a whole number of tiles until the last copy, so the pattern
      // stays in step.
      const int32_t n = std::min(end - T.Left, R.Right - end);
      std::memmove(row + 4 * end, row + 4 * T.Left, static_cast<size_t>(n) * 4);
      end += n;
    }
  }
  const int32_t th = T.Bottom - T.Top;
  const size_t bandBytes = static_cast<size_t>(R.Right - T.Left) * 4;
  for (int32_t y = T.Bottom; y < R.Bottom; ++y) {
    PByteArray dst = GETLINE(y);
    // Rows below the first tile repeat it with period th, copying rows that already have their
    // full width.
    PByteArray src = GETLINE(T.Top + (y - T.Bottom) % th);
    if (dst && src) std::memmove(dst + 4 * T.Left, src + 4 * T.Left, bandBytes);
  }
}

void TScanLines::GRAYSCALE(const TRect& R, int32_t percent, int32_t low, int32_t high) {
  if (percent < 0) return;
  // The weight of the grey: 0 percent leaves the channels apart, 100 makes them equal, and more
  // counts as 100. A negative percentage does nothing.
  const int32_t m = MulDiv(255, std::min(percent, 100), 100);
  if (R.Right < 0 || R.Left >= Width()) return;
  int32_t ramp[256];
  // Maps brightness 0 to 255 onto low to high, so the result can be dimmed or lightened as well as
  // greyed, even at 0 percent.
  for (int32_t i = 0; i < 256; ++i) ramp[i] = low + MulDiv(high - low, i, 255);
  // A channel v of a pixel whose mean is i becomes grey[i] + own[v]: the
  // grey's share and the channel's share, each worked out once per call.
  int32_t grey[256], own[256];
  for (int32_t i = 0; i < 256; ++i) {
    grey[i] = m == 255 ? ramp[i] : m == 0 ? 0 : MulDiv(ramp[i], m, 255);
    own[i] = m == 255 ? 0 : m == 0 ? ramp[i] : MulDiv(ramp[i], 255 - m, 255);
  }
  const int32_t x0 = std::max(R.Left, 0), x1 = std::min(R.Right, Width());
  for (int32_t y = std::max(R.Top, 0); y < std::min(R.Bottom, Height()); ++y) {
    PPixelArray row = GETPIXELS(y);
    if (!row) continue;
    for (int32_t x = x0; x < x1; ++x) {
      TPixel& p = row[x];
      // At 50 percent, m is 128. With low 0 and high 255, a pixel (200, 100, 60) has the mean 120
      // and the grey share 60; its own shares are 100, 50 and 30, which gives (160, 110, 90).
      const int32_t g = grey[(p.r + p.g + p.b) / 3];
      p.r = static_cast<uint8_t>(g + own[p.r]);
      p.g = static_cast<uint8_t>(g + own[p.g]);
      p.b = static_cast<uint8_t>(g + own[p.b]);
    }
  }
}

// ------------------------------------------------------------ round shapes

namespace {

// The pixels that a round shape of scan half-size n round the centre may
// touch, clipped to the surface before any loop starts: a huge radius costs
// no more than the surface. False when nothing of it lies on the surface.
bool roundBox(const TPoint& c, double n, int32_t width, int32_t height, int32_t& x0, int32_t& x1,
              int32_t& y0, int32_t& y1) {
  // Written as a negation so that NaN is turned away together with negative sizes.
  if (!(n >= 0)) return false;
  // Clips while the values are doubles; the conversions below then see just numbers that fit on
  // the surface.
  const double l = std::max(0.0, c.X - n), r = std::min(width - 1.0, c.X + n);
  const double t = std::max(0.0, c.Y - n), b = std::min(height - 1.0, c.Y + n);
  if (l > r || t > b) return false;
  x0 = static_cast<int32_t>(l);
  x1 = static_cast<int32_t>(r);
  y0 = static_cast<int32_t>(t);
  y1 = static_cast<int32_t>(b);
  return true;
}

// Visits the pixels of a round shape's scan box, with their distances from
// the centre across and down.
template <class F>
void scanRound(TScanLines& s, const TPoint& c, double r, F&& pixel) {
  int32_t x0, x1, y0, y1;
  // Two pixels are added to the radius so that partly covered edge pixels are inside the box; the
  // callback decides which ones to paint.
  if (!roundBox(c, std::trunc(r + 2), s.Width(), s.Height(), x0, x1, y0, y1)) return;
  for (int32_t y = y0; y <= y1; ++y) {
    PPixelArray row = s.GETPIXELS(y);
    if (!row) continue;
    const double dy = std::fabs(double(y) - c.Y);
    for (int32_t x = x0; x <= x1; ++x) pixel(row, x, std::fabs(double(x) - c.X), dy);
  }
}

struct RGB {
  int32_t r, g, b;
};
RGB channels(TColor32 c) { return {int32_t(c >> 16) & 255, int32_t(c >> 8) & 255, int32_t(c) & 255}; }

void mixInto(TPixel& p, const RGB& c, int32_t w) {
  p.r = mix(c.r, p.r, w);
  p.g = mix(c.g, p.g, w);
  p.b = mix(c.b, p.b, w);
}

}  // namespace

void TScanLines::CIRCLE(const TPoint& C, double r, TColor32 colour) {
  if (!std::isfinite(r)) return;
  const int32_t a = colour >> 24;
  const uint32_t word = TOPIXELWORD(colour);
  const RGB c = channels(colour);
  scanRound(*this, C, r, [&](PPixelArray row, int32_t x, double dx, double dy) {
    // t is the depth inside the edge in pixels. The sum dx + dy is at least the true distance, so
    // the first test finds pixels that are surely deep inside and saves their square root.
    const double t = r - 1 > dx + dy ? 2 : r - std::sqrt(dx * dx + dy * dy);
    if (t < 0) return;
    if (t >= 1) {
      if (a == 255)
        reinterpret_cast<PColorArray>(row)[x] = word;
      else
        mixInto(row[x], c, a);
    } else {
      // On the last pixel the depth is the coverage: with r = 5, a pixel at distance 4.5 has t =
      // 0.5 and, for alpha 255, the weight 128.
      mixInto(row[x], c, roundEven32(a * t));
    }
  });
}

void TScanLines::CIRCLE(const TPoint& C, double b, double r, TColor32 border, TColor32 fill) {
  if (!std::isfinite(b) || !std::isfinite(r)) return;
  // A border this thin is left out, and the plain circle in the fill colour takes over.
  if (b < 0.1) {
    CIRCLE(C, r, fill);
    return;
  }
  // The border's alpha is the mixing weight for the fill colour as well. Where it is 255, the
  // inner pixels take the fill's word unmixed.
  const int32_t a = border >> 24;
  const uint32_t fillWord = TOPIXELWORD(fill);
  const RGB bc = channels(border), fc = channels(fill);
  // The edge colour of a thin border, blended from the border into the fill;
  // D = 100 would make the border's share negative, which stops at 0.
  auto thinEdge = [&](double t) {
    // D is the fill's percentage: it rises to 50 while t goes through the border and from there to
    // 100 at t = 1. With b = 0.5, t = 0.25 gives 25 and t = 0.75 gives 75. It is used for b below
    // 1, so 1 - b is not zero.
    const int32_t D = b > t ? roundEven32(50 * t / b) : roundEven32((t - b) / (1 - b) * 50) + 50;
    auto one = [D](int32_t bv, int32_t fv) {
      return std::clamp(MulDiv(bv, 99 - D, 100) + MulDiv(fv, D, 100), 0, 255);
    };
    return RGB{one(bc.r, fc.r), one(bc.g, fc.g), one(bc.b, fc.b)};
  };
  auto edge = [&](TPixel& p, const RGB& c, int32_t k) {
    if (p.a != 0) {
      mixInto(p, c, k);
      // Keeps the larger alpha, so an edge does not make an already more opaque pixel more
      // transparent.
      p.a = static_cast<uint8_t>(std::max<int32_t>(a, p.a));
    } else {
      // A transparent background takes the colour itself.
      p.r = static_cast<uint8_t>(c.r);
      p.g = static_cast<uint8_t>(c.g);
      p.b = static_cast<uint8_t>(c.b);
      p.a = static_cast<uint8_t>(a);
    }
  };
  scanRound(*this, C, r, [&](PPixelArray row, int32_t x, double dx, double dy) {
    const double s = dx + dy;
    double t;
    // As in the plain circle, the sum of the distances stands in for the root: this far inside,
    // the pixel is pure fill. t is then set to a large value so that the tests below end in the
    // fill branch.
    if (r - b - 1 > s) {
      if (a == 255) {
        reinterpret_cast<PColorArray>(row)[x] = fillWord;
        return;
      }
      t = 10000;
    } else {
      // dx + dy is at most about 1.42 times the distance, so a sum beyond 1.6 r lies outside the
      // circle, and the corners of the box are skipped without a root.
      if (s > 1.6 * r) return;
      t = r - std::sqrt(dx * dx + dy * dy);
    }
    if (t < 0) return;
    TPixel& p = row[x];
    if (t >= 1) {
      if (t < b) {
        mixInto(p, bc, a);
      } else if (t <= b + 1) {
        // The one pixel where border and fill meet: u is the share of the fill, from 0 at depth b
        // to 1 at depth b + 1.
        const double u = t - b;
        auto one = [u](int32_t bv, int32_t fv) {
          return static_cast<int32_t>(std::trunc(bv * (1 - u)) + std::trunc(fv * u));
        };
        mixInto(p, RGB{one(bc.r, fc.r), one(bc.g, fc.g), one(bc.b, fc.b)}, a);
      } else if (a == 255) {
        reinterpret_cast<PColorArray>(row)[x] = fillWord;
        return;
      } else {
        mixInto(p, fc, a);
      }
      p.a = static_cast<uint8_t>(std::max<int32_t>(a, p.a));
    } else {
      const int32_t k = roundEven32(a * t);
      edge(p, b >= 1 ? bc : thinEdge(t), k);
    }
  });
}

namespace {

// MulDiv of wider values: shapes far beyond any surface pass 64-bit
// coordinates, which are clamped into its 32-bit range first.
int32_t mulDiv64(int64_t a, int64_t b, int64_t c) {
  return MulDiv(clampTo32(a), clampTo32(b), clampTo32(c));
}

int64_t roundEven64(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

void TScanLines::OVALOID(int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2, int32_t r2,
                         TColor32 border, TColor32 fill, uint8_t w, uint8_t stripes) {
  const int32_t A = fill >> 24;
  const RGB fc = channels(fill), bc = channels(border), ec = w > 0 ? bc : fc;
  // Makes circle 1 the upper one. The table counts rows from y1, and the formulas below need dy to
  // be zero or more.
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(r1, r2);
  }
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const int64_t d = roundEven64(std::sqrt(double(dx) * dx + double(dy) * dy));
  // Coinciding centres: d = 0 and MulDiv gives -1 for both.
  const int64_t o1 = mulDiv64(dx, r1, d), o2 = mulDiv64(dx, r2, d);

  // The span table in quarter pixels, rows y1 - 40 to y1 + 300; writes
  // outside it are dropped and reads give 0.
  constexpr int64_t kFirst = -40, kLast = 300;
  std::array<int64_t, kLast - kFirst + 1> L{}, R{};
  auto in = [](int64_t t) { return t >= kFirst && t <= kLast; };
  auto leftOf = [&](int64_t t) { return in(t) ? L[t - kFirst] : 0; };
  auto rightOf = [&](int64_t t) { return in(t) ? R[t - kFirst] : 0; };
  auto circle = [&](int64_t x, int64_t t0, int64_t r) {
    // Only the b whose rows t0 + b or t0 - b lie in the table.
    const int64_t bFrom = std::max<int64_t>({0, t0 - kLast, kFirst - t0});
    const int64_t bTo = std::min<int64_t>(r, std::max(kLast - t0, t0 - kFirst));
    for (int64_t b = bFrom; b <= bTo; ++b) {
      // Half the circle's width at b rows from its centre, in quarter pixels: r = 5 and b = 3 give
      // 16, which is 4 pixels.
      const int64_t h = b == 0 ? 4 * r : roundEven64(std::sqrt(double(r) * r - double(b) * b) * 4);
      for (int64_t t : {t0 + b, t0 - b}) {
        if (!in(t)) continue;
        int64_t& l = L[t - kFirst];
        int64_t& rr = R[t - kFirst];
        // Left and right both 0 mean an unused row, which takes the first values as they are.
        // Later ones widen the span, so the table holds the union of the two circles.
        l = l == 0 && rr == 0 ? 4 * x - h : std::min(l, 4 * x - h);
        rr = std::max(rr, 4 * x + h);
      }
    }
  };
  circle(x1, 0, r1);
  // Read before circle 2 is entered, because its rows may overlap and widen these; the sides must
  // start on the outline of circle 1.
  const int64_t R1 = rightOf(-o1), L1 = leftOf(o1);
  circle(x2, dy, r2);
  const int64_t L2 = leftOf(dy + o2), R2 = rightOf(dy - o2);
  for (int64_t t = kFirst; t <= kLast; ++t) {
    // Straight sides between the touching rows, by interpolation. From 40 at row 0 to 80 at row
    // 10, row 5 gets 60. The touching rows themselves keep the circles' values.
    if (-o1 < t && t < dy - o2) R[t - kFirst] = R1 + mulDiv64(t + o1, R2 - R1, dy - o2 + o1);
    if (o1 < t && t < dy + o2) L[t - kFirst] = L1 + mulDiv64(t - o1, L2 - L1, dy + o2 - o1);
  }
  const int64_t W4 = 4 * int64_t(Width());
  for (size_t i = 0; i < L.size(); ++i) {
    // Rows wholly to the left or right of the surface are emptied and others are cut to it. A cut
    // right end becomes W4 - 1, the last quarter of the last column.
    if (R[i] <= 0) L[i] = R[i] = 0;
    else if (L[i] < 0) L[i] = 0;
    if (L[i] >= W4) L[i] = R[i] = 0;
    else if (R[i] >= W4) R[i] = W4 - 1;
  }

  int32_t bg[256];
  // The pixel's share of the mix, tabulated once per call for the weight 255 - A; put adds the
  // colour's share to it.
  for (int32_t v = 0; v < 256; ++v) bg[v] = MulDiv(v, 255 - A, 256);
  const int32_t width = Width();
  auto put = [&](TPixel& p, int32_t r, int32_t g, int32_t b) {
    if (A == 255) {
      p.r = static_cast<uint8_t>(r);
      p.g = static_cast<uint8_t>(g);
      p.b = static_cast<uint8_t>(b);
    } else {
      p.r = static_cast<uint8_t>(bg[p.r] + mulDiv255(r, A));
      p.g = static_cast<uint8_t>(bg[p.g] + mulDiv255(g, A));
      p.b = static_cast<uint8_t>(bg[p.b] + mulDiv255(b, A));
    }
  };
  auto edge = [&](TPixel& p, int32_t q) {
    p.r = static_cast<uint8_t>(MulDiv(ec.r, q, 256) + MulDiv(p.r, 255 - q, 256));
    p.g = static_cast<uint8_t>(MulDiv(ec.g, q, 256) + MulDiv(p.g, 255 - q, 256));
    p.b = static_cast<uint8_t>(MulDiv(ec.b, q, 256) + MulDiv(p.b, 255 - q, 256));
  };
  // Runs f over the columns a to b (inclusive) that lie on the surface.
  auto columns = [width](int64_t a, int64_t b, auto&& f) {
    for (int64_t x = std::max<int64_t>(a, 0); x <= std::min<int64_t>(b, width - 1); ++x)
      f(static_cast<int32_t>(x));
  };

  // The rows from the top of circle 1 to the bottom of circle 2, within the
  // table and the surface; a shape that runs past table row 300 ends there
  // and draws no fade rows.
  const int64_t yFrom = std::max<int64_t>({int64_t(y1) - r1, int64_t(y1) + kFirst, 0});
  const int64_t yTo = std::min<int64_t>({int64_t(y2) + r2, int64_t(y1) + kLast, int64_t(Height()) - 1});
  const bool cutOff = int64_t(y2) + r2 > int64_t(y1) + kLast;
  int64_t firstRow = -1, lastRow = -1;
  for (int64_t y = yFrom; y <= yTo; ++y) {
    // With stripes = 2 each third row is left out, counted by the surface row and not by the
    // shape, so the stripes of neighbouring shapes line up.
    if (stripes > 0 && y % (stripes + 1) == stripes) continue;
    const int64_t t = y - y1, Lq = leftOf(t), Rq = rightOf(t);
    // Splits the quarter pixels into whole columns and a remainder: 41 is column 10 with remainder
    // 1, so three quarters of that column are covered.
    const int64_t xl = Lq / 4, fl = Lq % 4, xr = Rq / 4, fr = Rq % 4;
    if (!(xr > 0 && xr - xl >= 4)) continue;
    // The first and last rows really drawn are remembered, as the fade rows sit next to them and
    // take their edges.
    if (firstRow < 0) firstRow = y;
    lastRow = y;
    PPixelArray row = GETPIXELS(static_cast<int32_t>(y));
    if (!row) continue;
    columns(xl, xl, [&](int32_t x) {
      edge(row[x], MulDiv(A, static_cast<int32_t>(4 - fl), 4));
      row[x].a = 255;
    });
    const int32_t f4 = static_cast<int32_t>(fl), r4 = static_cast<int32_t>(fr);
    // The partly covered outer column already shows some of the border, so the border columns
    // inside it take the rest: the smaller the outer share, the more border colour here. This
    // keeps the border's visible width even along a slope.
    const RGB lm{MulDiv(fc.r, 4 - f4, 4) + MulDiv(bc.r, f4, 4), MulDiv(fc.g, 4 - f4, 4) + MulDiv(bc.g, f4, 4),
                 MulDiv(fc.b, 4 - f4, 4) + MulDiv(bc.b, f4, 4)};
    const RGB rm{MulDiv(fc.r, r4, 4) + MulDiv(bc.r, 4 - r4, 4), MulDiv(fc.g, r4, 4) + MulDiv(bc.g, 4 - r4, 4),
                 MulDiv(fc.b, r4, 4) + MulDiv(bc.b, 4 - r4, 4)};
    columns(xl + 1, xl + w, [&](int32_t x) { put(row[x], lm.r, lm.g, lm.b); });
    columns(xl + w + 1, xr - w, [&](int32_t x) { put(row[x], fc.r, fc.g, fc.b); });
    columns(xr - w + 1, xr, [&](int32_t x) { put(row[x], rm.r, rm.g, rm.b); });
    if (fr > 0) columns(xr + 1, xr + 1, [&](int32_t x) { edge(row[x], MulDiv(A, r4, 4)); });
  }
  if (cutOff || firstRow < 0) return;

  // The fade rows above the first and below the last drawn row, with the
  // edges of that row: strongest in the middle, vanishing to the ends.
  auto fade = [&](int64_t y, int64_t edgesRow) {
    if (y < 1 || y >= Height() || !in(y - y1)) return;
    const int64_t xl = leftOf(edgesRow - y1) / 4, xr = rightOf(edgesRow - y1) / 4;
    if (xr - (xl + 1) < 2) return;
    PPixelArray row = GETPIXELS(static_cast<int32_t>(y));
    if (!row) return;
    const int64_t m = (xl + 1 + xr) / 2;
    columns(xl + 1, xr, [&](int32_t x) {
      // h is 0 in the middle and rises to A at the ends. The pixel's own share l then goes from
      // 255 - A to 255. With A = 255, xl = 10 and xr = 20 the middle is 15, and column 20 keeps
      // its colour.
      const int32_t h = mulDiv64(A, std::abs(x - m), m - xl);
      const int32_t l = (255 - A + h) & 255;
      TPixel& p = row[x];
      p.a = 255;
      p.r = static_cast<uint8_t>(MulDiv(p.r, l, 256) + MulDiv(ec.r, 255 - l, 256));
      p.g = static_cast<uint8_t>(MulDiv(p.g, l, 256) + MulDiv(ec.g, 255 - l, 256));
      p.b = static_cast<uint8_t>(MulDiv(p.b, l, 256) + MulDiv(ec.b, 255 - l, 256));
    });
  };
  fade(firstRow - 1, firstRow);
  fade(lastRow + 1, lastRow);
}

void TScanLines::RECTOID(const TRect& Rc, int32_t radius, int32_t w, int32_t shadow, TColor32 border,
                         TColor32 fill) {
  // The inner rectangle is inset by D, and a pixel's distance from it decides its colour. A border
  // wider than the radius sets D, so the border still fits outside the inner rectangle.
  const int64_t D = std::max(radius, w);
  const int64_t IL = Rc.Left + D, IT = Rc.Top + D, IR = Rc.Right - D, IB = Rc.Bottom - D;
  const int64_t grow = int64_t(shadow) + 1;
  const int64_t x0 = std::max<int64_t>(Rc.Left - grow, 0), x1 = std::min<int64_t>(Rc.Right + grow, Width() - 1);
  const int64_t y0 = std::max<int64_t>(Rc.Top - grow, 0), y1 = std::min<int64_t>(Rc.Bottom + grow, Height() - 1);
  const int32_t a = fill >> 24;
  const uint32_t fillWord = TOPIXELWORD(fill), borderWord = TOPIXELWORD(border);
  const RGB fc = channels(fill), bc = channels(border);
  // Distances in 1/64 pixel.
  const int64_t F = (D - w) * 64, E0 = D * 64 - 64, E1 = D * 64;
  // S - E0 equals SW, so a distance below S always gives an offset below SW. A shadow smaller than
  // 2 sets S to 0 and is not drawn.
  const int64_t S = shadow < 2 ? 0 : (int64_t(shadow) + D) * 64, SW = (int64_t(shadow) + 1) * 64;
  constexpr int32_t kShadowDepth = 58;
  // The shadow's darkening g at a distance past E0 (below SW): darkest at
  // the edge, fading out with a raised cosine; by table for the usual widths.
  auto shadowAt = [SW](int64_t past) {
    const double f = std::fabs(double(past)) / double(SW);
    // Grows from 0 at the edge to 58 at the end of the shadow. shade multiplies by (197 + g) /
    // 255, so the pixel is darkest at the edge and unchanged where 197 + 58 = 255.
    return f <= 0 ? 0 : f >= 1 ? kShadowDepth : roundEven32(kShadowDepth * (1 + std::sin(f * M_PI - M_PI / 2)) / 2);
  };
  constexpr int64_t kTable = 4096;
  std::array<uint8_t, kTable> shadowTable;
  // The table reaches to SW = 4096, a shadow of 63 pixels; beyond that shadowAt is called for each
  // pixel.
  const bool tabled = S > 0 && SW <= kTable;
  if (tabled)
    for (int64_t d = 0; d < SW; ++d) shadowTable[d] = static_cast<uint8_t>(shadowAt(d));
  auto corner = [](int64_t ax, int64_t ay) {
    return roundEven64(std::sqrt(double(ax) * ax + double(ay) * ay) * 64);
  };
  auto shade = [&](TPixel& p, int64_t delta) {
    const RGB back = a < 255 ? RGB{mulDiv255(p.r, 255 - a), mulDiv255(p.g, 255 - a), mulDiv255(p.b, 255 - a)}
                             : RGB{0, 0, 0};
    auto set = [&](int32_t r, int32_t g, int32_t b) {
      if (a == 255) {
        p.r = static_cast<uint8_t>(r);
        p.g = static_cast<uint8_t>(g);
        p.b = static_cast<uint8_t>(b);
      } else {
        p.r = static_cast<uint8_t>(mulDiv255(r, a) + back.r);
        p.g = static_cast<uint8_t>(mulDiv255(g, a) + back.g);
        p.b = static_cast<uint8_t>(mulDiv255(b, a) + back.b);
      }
    };
    if (delta < F - 64) {
      if (a == 255) std::memcpy(&p, &fillWord, 4);
      else set(fc.r, fc.g, fc.b);
    } else if (delta < F) {
      const int32_t u = static_cast<int32_t>(F - delta), v = static_cast<int32_t>(delta - F + 64);
      set(MulDiv(fc.r, u, 64) + MulDiv(bc.r, v, 64), MulDiv(fc.g, u, 64) + MulDiv(bc.g, v, 64),
          MulDiv(fc.b, u, 64) + MulDiv(bc.b, v, 64));
    } else if (delta < E0) {
      if (a == 255) std::memcpy(&p, &borderWord, 4);
      else set(bc.r, bc.g, bc.b);
    } else {
      // The shadow darkens the pixel first, and the edge is then mixed over the darkened value. In
      // the other order the border's own edge pixels would be darkened too.
      if (delta < S) {
        const int32_t g = tabled ? shadowTable[delta - E0] : shadowAt(delta - E0);
        p.r = static_cast<uint8_t>(mulDiv255(p.r, 197 + g));
        p.g = static_cast<uint8_t>(mulDiv255(p.g, 197 + g));
        p.b = static_cast<uint8_t>(mulDiv255(p.b, 197 + g));
      }
      if (delta < E1) {
        const int32_t u = static_cast<int32_t>(E1 - delta), v = static_cast<int32_t>(delta - E0);
        set(MulDiv(bc.r, u, 64) + MulDiv(p.r, v, 64), MulDiv(bc.g, u, 64) + MulDiv(p.g, v, 64),
            MulDiv(bc.b, u, 64) + MulDiv(p.b, v, 64));
      }
    }
  };
  // The columns strictly between I.Left and I.Right share one distance per
  // row; where that writes whole pixels they are written as a span.
  const int64_t mFrom = std::max(x0, IL + 1), mTo = std::min(x1, IR - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    PPixelArray row = GETPIXELS(static_cast<int32_t>(y));
    if (!row) continue;
    const int side = y <= IT ? -1 : y < IB ? 0 : 1;  // above, inside, below
    const int64_t dy = side < 0 ? IT - y : side == 0 ? 0 : y - IB;
    // Between the rows IT and IB the middle columns are inside the inner rectangle. The large
    // negative value stands for that and falls below F - 64, thus into the fill.
    const int64_t middle = side < 0 ? (IT - y) * 64 : side > 0 ? (y - IB) * 64 : -100000;
    for (int64_t x = x0; x <= x1; ++x) {
      if (x == mFrom && mFrom <= mTo) {
        // A span needs an opaque fill and a distance in a zone of one colour; in the transitions
        // and the shadow the result depends on the pixel and shade has to run.
        const bool whole = a == 255 && (middle < F - 64 || (middle >= F && middle < E0));
        if (whole) {
          const uint32_t word = middle < F - 64 ? fillWord : borderWord;
          PColorArray words = reinterpret_cast<PColorArray>(row);
          std::fill(words + mFrom, words + mTo + 1, word);
        } else {
          for (int64_t m = mFrom; m <= mTo; ++m) shade(row[m], middle);
        }
        // The middle stretch is finished at one go. The loop's own step then continues with the
        // first column after it.
        x = mTo;
        continue;
      }
      // Beside the inner rectangle the distance is measured straight across; diagonally from a
      // corner the root is needed, which is what rounds the corners.
      const int64_t delta = x <= IL ? (side == 0 ? (IL - x) * 64 : corner(IL - x, dy))
                                    : side == 0 ? (x - IR) * 64 : corner(x - IR, dy);
      shade(row[x], delta);
    }
  }
}

// ------------------------------------------------------------ mask strings

namespace {

// A header number is read as far as 2^30: no mask is that large, and every
// sum of coordinates below stays in 64 bits.
constexpr int64_t kMaskFieldLimit = int64_t(1) << 30;

TRect maskBox(int64_t x, int64_t y, int64_t w, int64_t h) {
  return TRect{clampTo32(x), clampTo32(y), clampTo32(x + w), clampTo32(y + h)};
}

// The kinds of runs: none, transparent, opaque, or the partial byte itself.
constexpr int32_t kRunNone = 0, kRunClear = 1, kRunSolid = 2;

}  // namespace

TRect TScanLines::PAINTMASKSTRING(std::string_view mask, TColor32 colour, const TPoint& point,
                                  int32_t anchor, int32_t alpha) {
  return PAINTMASKSTRINGX(mask, colour, point, anchor, alpha);
}

TRect TScanLines::PAINTMASKSTRINGX(std::string_view mask, TColor32 colour, const TPoint& point,
                                   int32_t anchor, int32_t alpha) {
  if (mask.empty()) return TRect{};
  alpha = std::clamp(alpha, 0, 255);
  const uint32_t word = TOPIXELWORD(colour);
  const RGB rgb = channels(colour);

  // The header: name "=" W "x" H [("," | "@") X0 ("." | "x") Y0] ":".
  enum { kName, kWidth, kHeight, kX0, kY0, kBody } field = kName;
  int64_t number = 0, W = 0, H = 0, X0 = 0, Y0 = 0;
  bool digits = false;
  size_t i = 0;
  auto take = [&] {
    const int64_t v = number;
    number = 0;
    digits = false;
    return v;
  };
  for (; i < mask.size() && field != kBody; ++i) {
    const char ch = mask[i];
    if (field == kName) {
      if (ch == '=') field = kWidth;
      continue;
    }
    if (ch >= '0' && ch <= '9') {
      // Capped after each digit, so a long row of digits cannot overflow the 64 bits.
      number = std::min(number * 10 + (ch - '0'), kMaskFieldLimit);
      digits = true;
      continue;
    }
    if (!digits) continue;  // a separator with no digits before it, or a stray character
    if (field == kWidth && ch == 'x') {
      W = take();
      // Half the size is the default anchor point; a header with its own X0 and Y0 replaces it
      // further on.
      X0 = W / 2;
      // Besides having nothing to paint, a width of 0 would make the body's rows end with each
      // byte.
      if (W < 1) return TRect{};
      field = kHeight;
    } else if (field == kHeight && (ch == ',' || ch == '@' || ch == ':')) {
      H = take();
      Y0 = H / 2;
      field = ch == ':' ? kBody : kX0;
    } else if (field == kX0 && (ch == '.' || ch == 'x')) {
      X0 = take();
      field = kY0;
    } else if (field == kY0 && ch == ':') {
      Y0 = take();
      field = kBody;
    }
  }
  if (field != kBody) {
    // The header never ended: nothing painted, the box of what was read.
    if (field == kWidth) W = number;
    if (field == kHeight) H = number;
    return maskBox(point.X, point.Y, W, H);
  }

  int64_t px = point.X, py = point.Y;
  // 0 to 12 place the box by the clock, as clockCorner does; -1 puts the header's anchor point on
  // the given point. With another value the point is the top-left corner.
  if (anchor >= 0 && anchor <= 12) {
    switch (anchor) {
      case 1: case 2: py -= H; break;
      case 3: py -= H / 2; break;
      case 4: case 5: break;
      case 6: px -= W / 2; break;
      case 7: case 8: px -= W; break;
      case 9: px -= W; py -= H / 2; break;
      case 10: case 11: px -= W; py -= H; break;
      case 12: px -= W / 2; py -= H; break;
      default: px -= W / 2; py -= H / 2; break;
    }
  } else if (anchor == -1) {
    px -= X0;
    py -= Y0;
  }
  const TRect result = maskBox(px, py, W, H);

  // mix(colour, pixel, alpha) = solid + keep[pixel].
  const RGB solid{mulDiv255(rgb.r, alpha), mulDiv255(rgb.g, alpha), mulDiv255(rgb.b, alpha)};
  // Filled for alpha below 255 and read just in that case, so the opaque path does not pay for it.
  uint8_t keep[256];
  if (alpha < 255)
    for (int32_t v = 0; v < 256; ++v) keep[v] = static_cast<uint8_t>(mulDiv255(v, 255 - alpha));

  // The body: runs of a kind, painted as spans when they end.
  int64_t x = 0, y = 0, pending = 0;
  int32_t kind = kRunNone;
  const int64_t surfaceW = Width();
  auto paint = [&](int64_t n) {
    const int64_t row = py + y;
    if (row < 0 || row >= Height()) return;
    // Clipping is done on 64-bit columns, so a mask placed far outside the surface gives an empty
    // range and not a wrapped one.
    const int64_t from = std::max<int64_t>(px + x, 0), to = std::min(px + x + n, surfaceW);
    PPixelArray line = GETPIXELS(static_cast<int32_t>(row));
    if (!line || from >= to) return;
    if (kind == kRunSolid && alpha == 255) {
      PColorArray words = reinterpret_cast<PColorArray>(line);
      for (int64_t c = from; c < to; ++c) words[c] = word;
      return;
    }
    if (kind == kRunSolid) {
      // Opaque runs below alpha 255 all mix at weight alpha: by table.
      for (int64_t c = from; c < to; ++c) {
        TPixel& p = line[c];
        p.r = static_cast<uint8_t>(solid.r + keep[p.r]);
        p.g = static_cast<uint8_t>(solid.g + keep[p.g]);
        p.b = static_cast<uint8_t>(solid.b + keep[p.b]);
      }
      return;
    }
    // A partial run mixes at one weight: the colour's share once per run.
    const int32_t w = mulDiv255((kind - 127) * 2, alpha), rest = 255 - w;
    const RGB share{mulDiv255(rgb.r, w), mulDiv255(rgb.g, w), mulDiv255(rgb.b, w)};
    for (int64_t c = from; c < to; ++c) {
      TPixel& p = line[c];
      p.r = static_cast<uint8_t>(share.r + mulDiv255(p.r, rest));
      p.g = static_cast<uint8_t>(share.g + mulDiv255(p.g, rest));
      p.b = static_cast<uint8_t>(share.b + mulDiv255(p.b, rest));
    }
  };
  auto endRun = [&] {
    // What lies past the row's end is dropped.
    if (kind != kRunNone && kind != kRunClear && pending > 0 && alpha > 0)
      paint(std::min(pending, W - x));
    // Transparent runs move on without painting. With W = 8, x = 6 and 5 pending, two pixels are
    // painted, the other three are dropped and the next row starts at 0.
    x += pending;
    pending = 0;
    if (x >= W) {
      x = 0;
      ++y;
    }
    kind = kRunNone;
  };
  for (; i < mask.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(mask[i]);
    int32_t k = kRunNone;
    if (b >= 32 && b <= 65) k = kRunClear;
    else if (b >= 67 && b <= 100) k = kRunSolid;
    else if (b >= 128 && b <= 254) k = b;
    if (k != kRunNone) {
      // Bytes of the same kind just add to the pending length, so a long run is painted in one
      // piece. A change of kind paints the old run first.
      if (kind != k) endRun();
      kind = k;
      pending += RunLengths[b];
    } else if (b == 'B' || b == 'e') {
      k = b == 'B' ? kRunClear : kRunSolid;
      if (kind != k) endRun();
      kind = k;
      // Sets the length instead of adding to it: x has not moved for the pending pixels yet, so W
      // - x covers them and the rest of the row.
      pending = W - x;
      endRun();
    } else if (b >= 102 && b <= 120) {
      // Lengthens the current run and leaves its kind alone. Directly after a row's end there is
      // no kind, and the length is then passed over unpainted.
      pending += RunLengths[b];
    } else if (b == 'y') {
      pending = W - x;
      endRun();
    }
    // Ends the row as soon as it is full, so x + pending is below W whenever the next byte is
    // read.
    if (x + pending >= W) endRun();
  }
  // Paints a run that the end of the string has left open in the middle of a row.
  endRun();
  return result;
}
