// The fretboard view's painting: the board in layers on a 32-bit surface,
// then the texts on the bitmap's canvas, then the bitmap on the screen.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrument.h"

namespace {

// Draws the whole view into the TAxe's bitmap and copies that to the screen. TAxe::Paint drives
// it: PAINTFRETBOARD refreshes the metrics, opens a TAxeScanLines on the bitmap and lets
// paintLayers draw back to front, so a later layer covers an earlier one. ENDUPDATE closes the
// pixel work before the button, the fret numbers and the finger numbers go through the canvas. The
// wood layer tiles a texture from a cache keyed by upper-case name; LOADAXEWOODS fills it and
// CVN_AXE_PAINT_DONE empties it. Exceptions are caught and logged with a step number, so a failed
// paint does not block the next one.
constexpr const char* kFont = "Tahoma";  // CVN_FONT

// ------------------------------------------------------------ the wood cache

struct TTexture {
  // Must be in upper case, because TEXTUREGET raises the asked name to upper case and then
  // compares exactly.
  std::string Key;
  // Held by pointer, so a surface stays at its address when the vector grows and pointers handed
  // out earlier remain valid.
  std::unique_ptr<TScanLines> Surface;
};
// Null until the first texture is stored, and null again after CVN_AXE_PAINT_DONE.
std::vector<TTexture>* Textures = nullptr;
// The pack entries already reported as unreadable in this run.
std::vector<std::string>* Reported = nullptr;
// Set before the loading loop runs, so woods that fail are not tried again on each call of
// LOADAXEWOODS.
bool WoodsLoaded = false;

// Changes ASCII letters only; other bytes, such as those of UTF-8 sequences, pass through
// unaltered whatever the locale.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Turns a path into a cache key: "resources:img/wood/maple.jpg" becomes "MAPLE". The folder is cut
// before the dot is searched, so a dot in a folder name cannot shorten the result.
std::string keyOf(const std::string& path) {
  std::string name = path;
  if (name.starts_with("resources:")) name.erase(0, 10);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return upper(name);
}

// The entry alone decides whether something was reported: a second, different text for the same
// entry stays silent too. CVN_AXE_PAINT_DONE clears this memory.
void warnOnce(const std::string& entry, const std::string& text) {
  if (!Reported) Reported = new std::vector<std::string>();
  if (std::find(Reported->begin(), Reported->end(), entry) != Reported->end()) return;
  Reported->push_back(entry);
  _WARNING(text);
}

// ------------------------------------------------------------ pixels

inline uint32_t grey(int v) { return TOPIXELWORD(0xFF000000u | (v << 16) | (v << 8) | v); }
// The parts are shifted in without masking, so each must lie in 0..255 or it spills into its
// neighbour.
inline uint32_t rgb(int r, int g, int b) { return TOPIXELWORD(0xFF000000u | (r << 16) | (g << 8) | b); }
// Writes the three colours only, unlike a whole word from rgb, which sets the top byte as well.
inline void setRgb(TPixel& p, uint8_t r, uint8_t g, uint8_t b) {
  p.r = r;
  p.g = g;
  p.b = b;
}
// Replaces the alpha of c. The clamp comes before the shift, so 300 gives 255 and a negative value
// gives 0 instead of wrapping.
inline TColor32 withAlpha(TColor32 c, int32_t a) {
  return (static_cast<TColor32>(std::clamp(a, 0, 255)) << 24) | (c & 0xFFFFFFu);
}

// The skin that paints: one whose period is 0 falls back to the next lower.
const TStringSkinRec* skinRec(TStringSkin skin) {
  // Stops above index 0, so a skin of 0 yields nullptr. A returned record has a period above 0,
  // which paintSegment relies on when it computes x % p.
  for (int32_t k = skin; k > 0; --k)
    if (SSD[static_cast<size_t>(k)].Period > 0) return &SSD[static_cast<size_t>(k)];
  return nullptr;
}

// Blends the skin colour of (row, phase) into the pixel at the opacity (0..255).
inline void blend(TPixel& p, const std::array<uint8_t, 3>& bgr, int32_t opacity) {
  if (opacity <= 0) return;
  if (opacity >= 255) {
    setRgb(p, bgr[2], bgr[1], bgr[0]);
    return;
  }
  // Both weights divide by 256 and truncate, so the sum cannot exceed 255. At full opacity the
  // formula would give 254 for 255, which is why that case is copied directly above. The colour
  // array is ordered blue, green, red.
  p.r = static_cast<uint8_t>(bgr[2] * opacity / 256 + p.r * (255 - opacity) / 256);
  p.g = static_cast<uint8_t>(bgr[1] * opacity / 256 + p.g * (255 - opacity) / 256);
  p.b = static_cast<uint8_t>(bgr[0] * opacity / 256 + p.b * (255 - opacity) / 256);
}

// The darkening of a slanted string's shadow row k of n (-1 and n lie just
// outside the string).
int32_t slantShade(int32_t k, int32_t n) {
  // For n = 5 the rows -1 to 5 give 10, 40, 80, 120, 80, 40, 10. The outer tests come first, so a
  // string of one row gets 10, 40, 10.
  if (k < -1 || k > n) return 0;
  if (k == -1 || k == n) return 10;
  if (k == 0 || k == n - 1) return 40;
  if (k == 1 || k == n - 2) return 80;
  return 120;
}

}  // namespace

// ============================================================ the wood cache

TScanLines* TEXTUREGET(const std::string& name) {
  // Expects the bare name, since folder and extension are not stripped here. The cache keeps
  // ownership: the pointer must not be deleted and dies with CVN_AXE_PAINT_DONE.
  if (!Textures) return nullptr;
  const std::string key = upper(name);
  for (TTexture& t : *Textures)
    if (t.Key == key) return t.Surface.get();
  return nullptr;
}

TScanLines* TEXTURELOAD(const std::string& key0, const std::string& path) {
  // A key that is already cached wins over the path: two files with the same base name share the
  // surface of the first one loaded.
  const std::string key = key0.empty() ? keyOf(path) : upper(key0);
  if (TScanLines* t = TEXTUREGET(key)) return t;
  std::unique_ptr<TScanLines> surface;
  // A stream carries no file name, so the extension is passed along, without its dot, to
  // CREATEFROMSTREAM.
  std::string extension = EXTRACTFILEEXT_W(path);
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  if (path.starts_with("resources:")) {
    const std::string entry = path.substr(10);
    std::unique_ptr<TMemoryStream> stream = RESOURCES ? RESOURCES->GETSTREAM(entry) : nullptr;
    // An absent and an empty entry are treated alike. Nothing is cached on failure, so a later
    // direct call tries again, but the warning is not repeated.
    if (!stream || stream->Size() == 0) {
      warnOnce(entry, "The wood texture " + entry + " is missing from the resource pack");
      return nullptr;
    }
    stream->SetPosition(0);
    surface = TScanLines::CREATEFROMSTREAM(*stream, extension);
    if (!surface || surface->Width() < 1 || surface->Height() < 1) {
      warnOnce(entry, "The wood texture " + entry + " cannot be read");
      return nullptr;
    }
  } else {
    // A file that cannot be loaded gives nullptr without a warning, unlike a pack entry.
    surface = TScanLines::CREATEFROMFILE(path);
    if (!surface || surface->Width() < 1) return nullptr;
  }
  if (!Textures) Textures = new std::vector<TTexture>();
  Textures->push_back({key, std::move(surface)});
  return Textures->back().Surface.get();
}

void LOADAXEWOODS() {
  // Without a resource pack there is nothing to load yet.
  if (WoodsLoaded || !RESOURCES) return;
  WoodsLoaded = true;
  for (const char* wood : AXEWOODS) {
    // The dot is searched from position 10, behind "resources:". A wood listed as "oak" therefore
    // loads "resources:img/wood/oak.jpg" and is cached as OAK.
    std::string path = std::string("resources:img/wood/") + wood;
    if (path.find('.', 10) == std::string::npos) path += ".jpg";
    TEXTURELOAD("", path);
  }
}

// Also resets WoodsLoaded, so a following LOADAXEWOODS fills the cache afresh.
void CVN_AXE_PAINT_DONE() {
  delete Textures;
  Textures = nullptr;
  delete Reported;
  Reported = nullptr;
  WoodsLoaded = false;
}

// ============================================================ TAxeScanLines

void TAxeScanLines::CALCMETRICS(TAxe* view) {
  View = view;
  // A mark gets one share of the height: 140 pixels and 6 strings give 140 / 7 = 20. If the cell
  // between frets 12 and 13 is only 15 wide, the box shrinks to 15 and the font to round(15 / 20 *
  // 11) = 8.
  const int32_t box = view->Height() / (view->GETSTRINGCOUNT() + 1);
  MarkBoxWidth = MarkBoxHeight = box;
  MarkFontSize = 11;
  // The absolute value is needed because fret lines run right to left on a mirrored board.
  const int32_t cell = std::abs(view->FRETLINE(13) - view->FRETLINE(12));
  if (cell < box && box > 0) {
    MarkBoxWidth = MarkBoxHeight = cell;
    MarkFontSize = static_cast<int32_t>(std::lround(static_cast<double>(cell) / box * 11));
  }
}

// Draws one mark and returns its nominal box, which paintLayers joins into MarksPaintRect. The box
// is the same whether the kind draws a full shape, a smaller one or none.
TRect TAxeScanLines::PAINTMARK(const TMarkRec& mark) {
  const int32_t w = MarkBoxWidth, h = MarkBoxHeight;
  // The right and bottom edges are counted from the left and top, so odd sizes keep their full
  // width: X = 100 and w = 15 give 93 to 108.
  const TRect box{mark.X - w / 2, mark.Y - h / 2, mark.X - w / 2 + w, mark.Y - h / 2 + h};
  std::string text;
  // Kind 10 shows its question mark even when the notation asks for no text.
  if (mark.Kind == 10)
    text = "?";
  else if (mark.Notation != fnNoText)
    text = GETMARKTEXT(mark);
  if (!text.empty()) {
    Bitmap->Canvas().Font.Name = kFont;
    Bitmap->Canvas().Font.Style = 0;
    SETFONTSIZE(MarkFontSize + ((mark.Flags & MARKFLAG_LARGERTEXT) ? 2 : 0));
  }
  // Drawn before the shape so that the shape lies on top. It reaches a quarter of the box further
  // on each side: a box of 20 gets a frame of 30.
  if (mark.Flags & MARKFLAG_HIGHLIGHT) {
    const TRect frame{box.Left - w / 4, box.Top - h / 4, box.Right + w / 4, box.Bottom + h / 4};
    RECTANGLE(frame, 1, withAlpha(C32GRAY, 180), withAlpha(C32YELLOW, 180));
  }
  const TColor32 border = withAlpha(C32BLACK, mark.Alpha), fill = withAlpha(mark.ColorD, mark.Alpha);
  const TPoint centre{mark.X, mark.Y};
  const int32_t m = std::min(w, h);
  // A kind without a case here draws no shape, yet its text still follows; kind 10 is thus a
  // question mark alone.
  switch (mark.Kind) {
    case 1: CIRCLE(centre, 2.0, m / 2, border, fill); break;
    case 2:
    case 4: RECTANGLE(box, 2, border, fill); break;
    case 3: RECTOID(box, h / 3, 2, 0, border, fill); break;
    case 7: CROSS(centre, 2, m / 2 - 1, border, fill); break;
    case 8: CIRCLE(centre, 1.5, m / 4, border, fill); break;
    default: break;
  }
  if (!text.empty()) TEXTOUT(centre, 0, text, withAlpha(C32BLACK, mark.Alpha), true, false);
  return box;
}

// ============================================================ TAxe painting

void TAxe::Paint() {
  TMvmAxe::Paint();  // the paint box's own part: the requests are answered
  // The flag stops a nested paint, for instance one triggered from OnPaint, from drawing into the
  // bitmap while it is in use.
  if (!Showing() || Painting) return;
  Painting = true;
  // A library's exception loses this paint only: the flag is cleared, so
  // the next paint and the hover go on.
  int32_t step = 0;
  // The step number names the stage that was running, so the log shows where the exception came
  // from.
  try {
    PAINTFRETBOARD(true);
    step = 1;
    BMP2CANVAS();
    step = 2;
    // Taken over only after the copy to the screen. It is empty when no instrument is assigned or
    // the piano is shown, as PAINTFRETBOARD clears MarksPaintRect first.
    MarksRect = MarksPaintRect;
    step = 3;
    if (OnPaint) OnPaint(this);
    step = 4;
    DOCAPTURE();
  } catch (...) {
    _EXCEPT("Exception TAxe.Paint, Step: " + std::to_string(step));
  }
  Painting = false;
}

void TAxe::BMP2CANVAS() {
  if (!Bitmap || Bitmap->Width() < 1) return;
  try {
    Canvas().Draw(0, 0, *Bitmap);
  } catch (...) {
    // The view keeps its previous picture.
  }
}

// Returns n triples of red, green and blue bytes running from c1 to c2 along a half sine wave,
// slow at both ends. For n = 3 the weights are 0, 0.5 and 1, so a part going from 100 to 200
// yields 100, 150, 200. For n below 1 the result is empty.
std::string TAxe::CALCBORDERSHADOW(TColor32 c1, TColor32 c2, int32_t n) {
  std::string out;
  if (n < 1) return out;
  int32_t a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = static_cast<int32_t>((c1 >> (16 - 8 * k)) & 255);
    b[k] = static_cast<int32_t>((c2 >> (16 - 8 * k)) & 255);
    if (a[k] == 0) a[k] = 1;
    if (b[k] == 0) b[k] = 1;
  }
  // A single step takes the midpoint, because the formula below divides by n - 1.
  if (n == 1) {
    for (int k = 0; k < 3; ++k) out += static_cast<char>(a[k] / 2 + b[k] / 2);
    return out;
  }
  for (int32_t j = 0; j < n; ++j) {
    const double t = (std::sin(j * M_PI / (n - 1) - M_PI / 2) + 1) / 2;
    for (int k = 0; k < 3; ++k) out += static_cast<char>(a[k] + static_cast<int32_t>((b[k] - a[k]) * t));
  }
  return out;
}

void TAxe::PAINTFRETBOARD(bool /*flag*/) {
  MarksPaintRect = TRect{};
  if (!Instrument) {
    const int32_t w = std::max(Width(), 1), h = std::max(Height(), 1);
    // This branch returns before CALCMETRICS, so it fits the bitmap to the view itself, at least 1
    // by 1, and only when the size differs.
    if (Bitmap->Width() != w || Bitmap->Height() != h) Bitmap->SetSize(w, h);
    TCanvas& c = Bitmap->Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color = 0xF0F0F0;
    c.FillRect(TRect{0, 0, w, h});
    c.Font.Name = kFont;
    c.Font.Size = 10;
    c.Font.Style = 0;
    c.Font.Color = 0;
    c.TextOut(100, 30, "Instrument not assigned. Call Load()");
    return;
  }
  if (ISPIANO()) return;  // the keyboard child paints itself
  HoverPainted = false;
  // An exception in any step ends the picture there; the surface is freed
  // in every case.
  int32_t step = 0;
  try {
    CALCMETRICS();
    step = 1;
    {
      TAxeScanLines sl(Bitmap.get());
      // Points at a local object, so it must be null again before that object is destroyed, both
      // on the normal way and on an exception.
      Surface = &sl;
      try {
        sl.CALCMETRICS(this);
        sl.FILLRECT(C32LIME);
        step = 2;
        paintLayers(sl);
      } catch (...) {
        Surface = nullptr;
        throw;
      }
      Surface = nullptr;
      step = 3;
      sl.ENDUPDATE();
    }
    step = 4;
    TCanvas& canvas = Bitmap->Canvas();
    if (ChangeInstrMode != 0) PAINT_CHANGEINSTRBUTTON(canvas);
    step = 5;
    if (Params.FretNumbers) DRAWFRETNUMBERS(canvas, 0);
    step = 6;
    // PAINTFINGERNUMBER reads BaseX and BaseY, which the fingering layer of paintLayers has just
    // computed, so this has to come after the layers.
    if (Fingers->CANPAINT() && Fingers->EditMode)
      for (int32_t i = 1; i <= 4; ++i) Fingers->GETFINGERINFO(i)->PAINTFINGERNUMBER(canvas);
  } catch (...) {
    _EXCEPT("Exception TAxe.PaintFretboard, Step: " + std::to_string(step));
  }
}

namespace {
// A function-local static is built on first use and shared by the setter and paintLayers. While it
// is empty, nothing extra runs.
std::function<void()>& paintFault() {
  static std::function<void()> fault;
  return fault;
}
}  // namespace

// The function given here runs at the start of each paintLayers. What it throws is caught and
// logged by PAINTFRETBOARD; an empty function switches it off.
void SETAXEPAINTFAULT(std::function<void()> fault) { paintFault() = std::move(fault); }

void TAxe::paintLayers(TAxeScanLines& sl) {
  if (paintFault()) paintFault()();
  const int32_t W = sl.Width(), H = sl.Height();
  if (W < 1 || H < 1) return;
  // Board rows clipped to the surface; frets, strings, nut and saddle loop or test against these
  // and so need no further vertical check.
  const int32_t boardTop = std::max(BoardRect.Top, 0), boardBottom = std::min(BoardRect.Bottom, H);
  const bool up = ISFIRSTSTRINGUP(), nutLeft = ISNUTLEFT();
  const bool blackWood = Instrument->ISBLACKWOOD(), dark = DARKWOOD();
  const int32_t nStrings = GETSTRINGCOUNT(), nFrets = GETFRETCOUNT();
  // Rows from..to include both ends, while columns x1..x2 exclude x2. Both are clipped to the
  // surface, so callers may pass ranges that reach outside.
  auto fillRows = [&](int32_t from, int32_t to, int32_t x1, int32_t x2, uint32_t word) {
    x1 = std::max(x1, 0);
    x2 = std::min(x2, W);
    for (int32_t y = std::max(from, 0); y <= std::min(to, H - 1); ++y) {
      PColorArray row = sl.GETCOLOR(y);
      for (int32_t x = x1; x < x2; ++x) row[x] = word;
    }
  };

  // ---- borders
  if (FrontBand.Height > 0)
    fillRows(FrontBand.FirstRow, FrontBand.LastRow, 0, W,
             TOPIXELWORD(withAlpha(up ? TopBorder.Color : BottomBorder.Color, 255)));
  auto border = [&](const TAxeBorder& b, const TAxeBorderSide& side, bool top) {
    if (b.Height <= 0) return;
    auto gradient = [&](const std::string& colours, int32_t x1, int32_t x2) {
      // Each three bytes colour one row, starting at the row next to the board: upwards from
      // LastRow for the top border, downwards from FirstRow for the bottom one.
      for (size_t j = 0; j * 3 + 2 < colours.size(); ++j) {
        const int32_t y = top ? b.LastRow - static_cast<int32_t>(j) : b.FirstRow + static_cast<int32_t>(j);
        if (y < b.FirstRow || y > b.LastRow) continue;
        fillRows(y, y, x1, x2,
                 rgb(static_cast<uint8_t>(colours[j * 3]), static_cast<uint8_t>(colours[j * 3 + 1]),
                     static_cast<uint8_t>(colours[j * 3 + 2])));
      }
    };
    gradient(CALCBORDERSHADOW(b.ShadowColor, b.Color, b.ShadowDepth), side.Width, W);
    if (side.Width > 0) gradient(CALCBORDERSHADOW(side.Shadow2, side.Shadow1, b.ShadowDepth), 0, side.Width);
    // Fills the part beyond the shadow and meets its outermost row. With rows 0 to 9 at the top
    // and a depth of 4, the gradient takes rows 9 to 6 and the flat colour rows 0 to 6.
    if (b.ShadowDepth < b.Height) {
      const uint32_t word = TOPIXELWORD(withAlpha(b.Color, 255));
      if (top)
        fillRows(b.FirstRow, b.LastRow - b.ShadowDepth + 1, 0, W, word);
      else
        fillRows(b.FirstRow + b.ShadowDepth - 1, b.LastRow, 0, W, word);
    }
  };
  border(TopBorder, TopSide, true);
  border(BottomBorder, BottomSide, false);

  // ---- wood
  const TRect wood{BoardRect.Left, TopBinding.Bottom, BoardRect.Right, BottomBinding.Top};
  if (blackWood) {
    sl.FILLRECT(wood, C32BLACK8);
  } else {
    // The white ground remains visible when the cache has no texture under WoodName, as after a
    // failed load.
    sl.FILLRECT(wood, C32WHITE);
    if (TScanLines* texture = TEXTUREGET(WoodName)) sl.TILE(wood, *texture);
  }

  // ---- binding
  if (HASBINDING()) {
    const int32_t bh = BINDINGHEIGHT();
    sl.FILLRECT(TopBinding, BindingColor);
    sl.FILLRECT(BottomBinding, BindingColor);
    sl.FILLRECT(TRect{BoardRect.Left, BoardRect.Top, BoardRect.Left + bh, BoardRect.Bottom}, BindingColor);
    sl.FILLRECT(TRect{BoardRect.Right - bh, BoardRect.Top, BoardRect.Right, BoardRect.Bottom}, BindingColor);
  }

  // ---- inlays
  if (Params.Dots != fdNone && nStrings > 0) {
    const TColor32 colour = dark ? C32ANTIQUEWHITE : C32DARKSLATEGRAY;
    const int32_t y1 = GETSTRINGY0(1), y2 = GETSTRINGY0(2), yLast = GETSTRINGY0(nStrings);
    int32_t r = 0, cy = 0, dy = 0, dx = 0;
    if (Params.Dots == fdSmallEdge) {
      // The dots sit halfway between the last string and the board's edge. With the string at 180
      // and the edge at 200 they centre on 190 with radius 5, and a pair stands 10 pixels to
      // either side of the cell's middle.
      const int32_t edge = up ? BoardRect.Bottom : BoardRect.Top;
      cy = (yLast + edge) / 2;
      r = std::max(static_cast<int32_t>(std::lround(0.25 * std::abs(edge - yLast))), 2);
      dx = 2 * r;
    } else {
      // The radius is bound by both the cell width and the string spacing, so a dot stays within
      // its cell on high frets and on narrow boards.
      r = std::min(static_cast<int32_t>(std::lround(0.22 * std::abs(FRETLINE(12) - FRETLINE(11)))),
                   static_cast<int32_t>(0.4 * std::abs(y2 - y1)));
      cy = (y1 + yLast) / 2;
      dy = std::abs(y2 - y1);
      // Puts a pair midway between strings. At a spacing of 20, six strings use 20, since the
      // centre already lies in a gap; five use 30, as the centre is on string 3; three use 10.
      if (nStrings == 3)
        dy = dy / 2;
      else if (nStrings % 2 == 1)
        dy = dy + dy / 2;
    }
    const std::string list = Instrument->DOTSPOSITION();
    size_t start = 0;
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      int32_t n = 0;
      std::string item = list.substr(start, comma - start);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      while (!item.empty() && item.back() == ' ') item.pop_back();
      // Moved past the comma before the item is tested, so a refused item cannot stall the loop.
      // After the last item start becomes size + 1 and ends it.
      start = comma + 1;
      if (!TRYSTRTOINT32(item, n) || n < 1 || n > nFrets) continue;
      const int32_t x = CELLMIDDLE(n);
      if (Params.Dots == fdRectAuto) {
        // Ordered by value because mirrored boards have the higher fret further left. A cell from
        // 100 to 172 loses 6 pixels at each side, then 5 percent of the remaining 60, so the block
        // runs from 109 up to but not including 164.
        const int32_t a = std::min(FRETLINE(n - 1), FRETLINE(n)), z = std::max(FRETLINE(n - 1), FRETLINE(n));
        const int32_t o = static_cast<int32_t>(std::lround(0.05 * ((z - 6) - (a + 6))));
        const int32_t v = static_cast<int32_t>(std::lround(0.34 * std::abs(yLast - y1)));
        sl.FILLRECT(TRect{a + 6 + o, cy - v, z - 6 - o + 1, cy + v + 1}, colour);
      } else if (n % 12 != 0) {
        sl.CIRCLE(TPoint{x, cy}, r, colour);
      } else {
        // Every twelfth fret gets two dots. Either dx or dy is 0: side by side for the small edge
        // dots, one above the other otherwise.
        sl.CIRCLE(TPoint{x - dx, cy - dy}, r, colour);
        sl.CIRCLE(TPoint{x + dx, cy + dy}, r, colour);
      }
    }
  }

  // ---- frets, or the lines of a fretless board
  if (!ISFRETLESS()) {
    const uint32_t bar[6] = {grey(220), grey(180), grey(180), grey(180), grey(180), grey(120)};
    for (int32_t n = 1; n <= nFrets; ++n) {
      // The bar is six pixels wide and starts two left of the fret line, light on its left side
      // and dark on its right.
      const int32_t x0 = FRETLINE(n) - 2;
      // Clipping also moves the start within the bar: a fret line at 1 gives x0 = -1, so copying
      // starts at column 0 with bar[1] and takes five pixels.
      const int32_t from = std::max(x0, 0), to = std::min(x0 + 6, W);
      if (from >= to) continue;
      for (int32_t y = boardTop; y < boardBottom; ++y)
        std::memcpy(sl.GETCOLOR(y) + from, bar + (from - x0), static_cast<size_t>(to - from) * 4);
    }
  } else {
    const uint32_t word = grey(Instrument->ISARCHI() || blackWood ? 70 : 200);
    auto line = [&](int32_t x) {
      if (x >= 0 && x < W)
        for (int32_t y = boardTop; y < boardBottom; ++y) sl.GETCOLOR(y)[x] = word;
    };
    for (int32_t n = 1; n <= nFrets; ++n) {
      if (n % 12 != 0) {
        line(FRETLINE(n));
      } else {
        // Octave frets are marked by two lines three pixels apart instead of a single one.
        line(FRETLINE(n) - 1);
        line(FRETLINE(n) + 2);
      }
    }
  }

  // ---- strings: the shadow pass and the string pass
  const bool bodyRange = BridgeView == bvCompact || BridgeView == bvScale;
  // Tells whether column x lies over the body, where the string shadows fall four rows lower. It
  // is false for views other than the compact and scale ones.
  auto inBody = [&](int32_t x, bool straight) {
    if (!bodyRange) return false;
    return (straight ? x > BodyFrom : x >= BodyFrom) && x < BodyTo;
  };
  // Paints one stretch of a string, or its shadow, for the columns XFrom to XTo inclusive. The
  // shadow offsets may differ at the two ends, so a level string can have a slanted shadow and
  // take the other branch.
  auto paintSegment = [&](const TStringSegment& seg, const TStringSkinRec& skin, int32_t top, bool shadow) {
    int32_t y1 = top + seg.LeftYOffset, y2 = top + seg.RightYOffset;
    if (shadow) {
      y1 += seg.LeftShadow;
      y2 += seg.RightShadow;
    }
    const int32_t x1 = seg.XFrom, x2 = seg.XTo;
    const int32_t from = std::max(x1, 0), to = std::min(x2, W - 1);
    if (from > to) return;
    const int32_t n = skin.Thickness, p = skin.Period;
    auto boardRow = [&](int32_t y) { return y >= boardTop && y < boardBottom; };
    if (y1 == y2) {
      for (int32_t r = 0; r < n; ++r) {
        const int32_t y = y1 + r;
        if (!shadow) {
          if (!boardRow(y)) continue;
          PPixelArray row = sl.GETPIXELS(y);
          const int32_t opacity = skin.Opacity[static_cast<size_t>(r)];
          // The phase comes from the absolute column, not from the segment's start, so the winding
          // pattern runs on unbroken across segments. Clipping keeps x at 0 or more, hence the
          // index is valid.
          for (int32_t x = from; x <= to; ++x) blend(row[x], skin.Colors[static_cast<size_t>(r)][static_cast<size_t>(x % p)], opacity);
        } else {
          const int32_t s = skin.Shadow[static_cast<size_t>(r)];
          if (s == 0) continue;
          // A shadow value of 100 keeps 400/512 of the brightness on dark wood and 200/512 on
          // lighter wood. Zero is skipped above, because it would otherwise darken as well.
          int32_t factor = 500 - s;
          if (!dark) factor /= 2;
          for (int32_t x = from; x <= to; ++x) {
            // Decided for each column, since one segment may cross the border of the body.
            const int32_t yy = inBody(x, true) ? y + 4 : y;
            if (!boardRow(yy)) continue;
            TPixel& px = sl.GETPIXELS(yy)[x];
            px.r = static_cast<uint8_t>(px.r * factor / 512);
            px.g = static_cast<uint8_t>(px.g * factor / 512);
            px.b = static_cast<uint8_t>(px.b * factor / 512);
          }
        }
      }
      return;
    }
    // Slanted: the top edge in 1/256 pixel, column by column.
    const int64_t span = static_cast<int64_t>(x2) - x1 + 1;
    for (int32_t x = from; x <= to; ++x) {
      // The drop is spread over the number of columns, so the last one stops a step short of y2.
      // From 10 to 14 over 8 columns the edge runs 10, 10.5 and so on up to 13.5.
      const int64_t edge = static_cast<int64_t>(y1) * 256 + (static_cast<int64_t>(y2 - y1) * 256 * (x - x1)) / span;
      // Rounds down also below zero, where plain division would round up: an edge of -1 gives row
      // -1 and a fraction of 255. The fraction therefore stays in 0..255.
      const int32_t iy = static_cast<int32_t>(edge >= 0 ? edge / 256 : -((-edge + 255) / 256));
      const int32_t frac = static_cast<int32_t>(edge - static_cast<int64_t>(iy) * 256);
      if (!shadow) {
        // Pixel row iy + k holds skin row k - 1 over frac and row k over the rest.
        for (int32_t k = 0; k <= n; ++k) {
          const int32_t y = iy + k;
          if (!boardRow(y)) continue;
          TPixel& px = sl.GETPIXELS(y)[x];
          if (k >= 1 && frac > 0)
            blend(px, skin.Colors[static_cast<size_t>(k - 1)][static_cast<size_t>(x % p)],
                  skin.Opacity[static_cast<size_t>(k - 1)] * frac / 256);
          if (k < n)
            blend(px, skin.Colors[static_cast<size_t>(k)][static_cast<size_t>(x % p)],
                  skin.Opacity[static_cast<size_t>(k)] * (256 - frac) / 256);
        }
      } else {
        // The shading covers rows -1 to n and the fraction pushes part of it one row further down,
        // hence the loop to n + 1. It is at most 120, so the factor below stays positive.
        for (int32_t k = -1; k <= n + 1; ++k) {
          const int32_t shade = (slantShade(k, n) * (256 - frac) + slantShade(k - 1, n) * frac) / 256;
          if (shade == 0) continue;
          const int32_t y = inBody(x, false) ? iy + k + 4 : iy + k;
          if (!boardRow(y)) continue;
          TPixel& px = sl.GETPIXELS(y)[x];
          px.r = static_cast<uint8_t>(px.r * (255 - shade) / 256);
          px.g = static_cast<uint8_t>(px.g * (255 - shade) / 256);
          px.b = static_cast<uint8_t>(px.b * (255 - shade) / 256);
        }
      }
    }
  };
  auto stringPass = [&](bool shadow) {
    for (int32_t s = 1; s <= StringsMetrics->GETCOUNT(); ++s) {
      const TStringMetrics* m = StringsMetrics->GETSTRINGMETRICS(s);
      if (!m || !m->Root) continue;
      const TStringSkinRec* skin1 = skinRec(m->Skin1);
      const TStringSkinRec* skin2 = m->Skin2 ? skinRec(m->Skin2) : nullptr;
      // The segments form a tree; the walk starts at its leftmost leaf and then follows the Next
      // links.
      const TStringSegment* leaf = m->Root;
      while (leaf->LeftChild) leaf = leaf->LeftChild;
      for (; leaf; leaf = leaf->Next) {
        if (skin1) paintSegment(*leaf, *skin1, m->Top, shadow);
        if (skin2) paintSegment(*leaf, *skin2, m->SecondTop, shadow);
      }
    }
  };
  // The shadows of all strings come before any string, so none darkens a neighbour, and before the
  // nut and saddle, which cover them. Black wood shows no string shadows.
  if (!blackWood) stringPass(true);

  // ---- nut and saddle
  auto post = [&](int32_t x, int32_t from, int32_t to) {
    // Paints an upright bar: a body from x + from to x + to, one lighter column on its left and
    // two darker ones on its right. The nut, from -4 to 3, thus covers 11 columns in all.
    for (int32_t y = boardTop; y < boardBottom; ++y) {
      PPixelArray row = sl.GETPIXELS(y);
      const PColorArray words = sl.GETCOLOR(y);
      const uint32_t body = rgb(220, 222, 225);
      for (int32_t i = x + from; i <= x + to; ++i)
        if (i >= 0 && i < W) words[i] = body;
      if (x + from - 1 >= 0 && x + from - 1 < W) setRgb(row[x + from - 1], 240, 242, 245);
      if (x + to + 1 >= 0 && x + to + 1 < W) setRgb(row[x + to + 1], 190, 202, 200);
      if (x + to + 2 >= 0 && x + to + 2 < W) setRgb(row[x + to + 2], 180, 182, 185);
    }
  };
  post(NUTX(), -4, 3);
  if (bodyRange) post(BRIDGEX(), -1, 0);
  stringPass(false);

  // ---- the five-string banjo's neck
  if (Banjo && BanjoCutCode != 0) {
    const int32_t k = BanjoCutRect.Bottom - BanjoCutRect.Top;
    // A source row for which GETCOLOR gives null leaves the pixel white; this is how the area cut
    // from the neck is filled.
    auto copyColumn = [&](int32_t x, int32_t y, int32_t source) {
      PColorArray dst = sl.GETCOLOR(y);
      const PColorArray src = sl.GETCOLOR(source);
      dst[x] = src ? src[x] : 0xFFFFFFFFu;
    };
    // Moves one column by o rows, starting at edgeRow. The loop runs towards its source, so each
    // pixel is read before it is overwritten; the reverse order would smear one row over the
    // column.
    auto shiftColumn = [&](int32_t x, int32_t o, int32_t edgeRow, bool upwards) {
      if (x < 0 || x >= W || o <= 0) return;
      if (upwards)
        for (int32_t y = std::min(edgeRow, H - 1); y >= 0; --y) copyColumn(x, y, y - o);
      else
        for (int32_t y = std::max(edgeRow, 0); y < H; ++y) copyColumn(x, y, y + o);
    };
    // Codes 1 and 11 cut at the top edge, the others at the bottom. The columns of the cut move by
    // its full depth k, those of the transition by a growing part of it.
    const bool upwards = BanjoCutCode == 1 || BanjoCutCode == 11;
    for (int32_t x = BanjoCutRect.Left; x < BanjoCutRect.Right; ++x)
      shiftColumn(x, k, upwards ? BanjoCutRect.Bottom : BanjoCutRect.Top, upwards);
    // The two extra in w keep the slope strictly between no cut and the full one: 9 columns give w
    // = 10, so a depth of 20 is passed in offsets 2, 4 and so on up to 18.
    const int32_t L = BanjoTransitionRect.Left, R = BanjoTransitionRect.Right, w = R - L + 2;
    for (int32_t j = L; j <= R; ++j) {
      const int32_t num = (BanjoCutCode == 1 || BanjoCutCode == 5) ? j - L + 1 : R - j + 1;
      const int32_t o = static_cast<int32_t>(std::lround(static_cast<double>(k) * num / w));
      if (upwards)
        shiftColumn(j, o, BanjoCutRect.Bottom - k + o, true);
      else
        shiftColumn(j, o, BanjoCutRect.Top + k - o, false);
    }
  }

  // ---- fret range
  if (FretRangeMode != 0) {
    // Must run before the range's coordinates are read below. Low and high are then sorted by x,
    // as the lower fret lies on the right when the nut does.
    FRETRANGECALCPOS();
    const int32_t lo = std::min(FretRangeLowX, FretRangeHighX), hi = std::max(FretRangeLowX, FretRangeHighX);
    if (FretRangeMode == 2 || FretRangeMode == 3) {
      sl.GRAYSCALE(TRect{BoardRect.Left, 0, lo, H}, 40, 160, 215);
      sl.GRAYSCALE(TRect{hi + 1, 0, BoardRect.Right, H}, 40, 160, 215);
    }
    sl.FILLRECT(TRect{FretRangeLowX, FretRangeTopY, FretRangeLowX + 1, FretRangeBottomY + 1}, C32GREEN);
    sl.FILLRECT(TRect{FretRangeHighX, FretRangeTopY, FretRangeHighX + 1, FretRangeBottomY + 1}, C32GREEN);
    if (FretRangeCanDragFlag) {
      // With the nut on the left a lower fret lies further left, so canDec decides about the left
      // triangle; with the nut on the right the roles swap.
      auto handle = [&](const TRect& r, int32_t edge, bool canDec, bool canInc) {
        // Left of the edge a left-pointing triangle, right of it a right-pointing one.
        const bool leftDec = nutLeft ? canDec : canInc, rightInc = nutLeft ? canInc : canDec;
        if (leftDec) sl.TRIANGLE(TRect{r.Left, r.Top, edge - 1, r.Bottom}, 9, C32BLACK, C32WHITE);
        if (rightInc) sl.TRIANGLE(TRect{edge + 1, r.Top, r.Right, r.Bottom}, 3, C32BLACK, C32WHITE);
      };
      handle(FretRangeLowHandle, FretRangeLowX, FRETRANGELOCANDEC() > 0, FRETRANGELOCANINC() > 0);
      handle(FretRangeHighHandle, FretRangeHighX, FRETRANGEHICANDEC() > 0, FRETRANGEHICANINC() > 0);
    }
  }

  // ---- red square
  const TRedSquareDisplay display = Params.RedSquareDisplay;
  if (display != rsNone) {
    // Must come before RedSquareRect is used; q refers to the member itself, not to a copy.
    REDSQUARECALCPOS();
    const TRect& q = RedSquareRect;
    if (display == rsRedCorners) {
      sl.CORNER(TPoint{q.Right, q.Top}, 1, 18, C32RED, C32RED);
      sl.CORNER(TPoint{q.Right, q.Bottom}, 4, 18, C32RED, C32RED);
      sl.CORNER(TPoint{q.Left, q.Bottom}, 7, 18, C32RED, C32RED);
      sl.CORNER(TPoint{q.Left, q.Top}, 11, 18, C32RED, C32RED);
    }
    if (display == rsRedLinePaled1 || display == rsRedLineGrayed1 || display == rsRedLineGrayed2) {
      const TRect& b = BoardRect;
      // Four strips surround the square: above, left, right and below. They do not overlap, so no
      // pixel is greyed twice, and the min and max keep them on the board when the square reaches
      // past it.
      sl.GRAYSCALE(TRect{b.Left, b.Top, b.Right, std::max(b.Top, q.Top)}, 40, 160, 215);
      sl.GRAYSCALE(TRect{b.Left, std::max(b.Top, q.Top), std::max(b.Left, q.Left), std::min(b.Bottom, q.Bottom)}, 40, 160, 215);
      sl.GRAYSCALE(TRect{std::min(b.Right, q.Right), std::max(b.Top, q.Top), b.Right, std::min(b.Bottom, q.Bottom)}, 40, 160, 215);
      sl.GRAYSCALE(TRect{b.Left, std::min(b.Bottom, q.Bottom), b.Right, b.Bottom}, 40, 160, 215);
    }
    if (display == rsRedLine || display == rsRedLineGrayed1 || display == rsRedLineGrayed2)
      sl.RECTANGLE(q, 2, C32RED, C32NONE);
  }

  // ---- fingering overlay
  if (Fingers->CANPAINT() && nStrings > 0 && nFrets > 0) {
    auto cellWidth = [&](int32_t c) {
      // The clamp lets fret 0 borrow the width of cell 1, as there is no fret line before it.
      c = std::clamp(c, 1, std::max(nFrets, 1));
      return std::abs(FRETLINE(c) - FRETLINE(c - 1));
    };
    // A finger is about a third of the middle cell: a width of 41 gives u = 14, hence tip widths
    // of 12, 14, 13 and 11 for fingers 1 to 4, and bases two wider.
    const int32_t u = (cellWidth(nFrets / 2) + 1) / 3;
    static constexpr int32_t tipLess[5] = {0, 2, 0, 1, 3};
    const int32_t d = nutLeft ? 1 : -1;
    const int32_t middleBase = u + 2;
    // side is 1 when the fingers come from the top of the view and -1 when they come from below.
    // baseY is where their bases start and spread the room for fanning them out by string.
    int32_t side = 0, baseY = 0, spread = 0;
    if (up) {
      side = 1;
      baseY = middleBase - 3;
      spread = std::max(0, BoardRect.Top - middleBase + 3) / 2;
    } else {
      side = -1;
      baseY = H - middleBase + 2;
      spread = std::max(0, baseY - BoardRect.Bottom) / 2;
    }
    // Converts a percentage of cells into pixels from fret f, cell by cell, because the widths
    // differ. With cells of 30, 28 and 26 pixels, 250 percent gives 30 + 28 + 13 = 71.
    auto shift = [&](int32_t f, int32_t pc) {
      int32_t result = 0, cell = f;
      while (pc >= 100) {
        result += cellWidth(cell);
        ++cell;
        pc -= 100;
      }
      while (pc <= -100) {
        --cell;
        result -= cellWidth(cell);
        pc += 100;
      }
      return result + cellWidth(cell) * pc / 100;
    };
    for (int32_t i = 1; i <= 4; ++i) {
      TFingerInfo* fi = Fingers->GETFINGERINFO(i);
      const int32_t s = fi->Strg, f = std::clamp(fi->Fret, 0, nFrets);
      const bool noSpan = fi->Span < 1;
      fi->TipWidth = static_cast<int16_t>(u - tipLess[i]);
      fi->BaseWidth = static_cast<int16_t>(fi->TipWidth + 2);
      fi->CellWidth = cellWidth(f);
      const int32_t x0 = NOTEX(f);
      fi->BaseX = x0 + d * shift(f, fi->BaseOffset - 10);
      // A finger on no string, or on string 1 without a span, stands upright with its tip in line
      // with its base. Without a span the tip is also drawn back 10 pixels towards the base.
      fi->TipX = (s <= 0 || (s == 1 && noSpan)) ? fi->BaseX : x0 + d * shift(f, fi->TipOffset);
      fi->TipY = GETSTRINGY(std::max(s, 0), f) - (noSpan ? side * 10 : 0);
      fi->BaseY = side * (spread * std::max(s, 0) / nStrings) + baseY;
      // Keeps the tip at least one pixel beyond the base on the board's side, so the finger cannot
      // flip over.
      if (side > 0 && fi->TipY < fi->BaseY + 1) fi->TipY = fi->BaseY + 1;
      if (side < 0 && fi->TipY > fi->BaseY - 1) fi->TipY = fi->BaseY - 1;
    }
    // Both calls need the positions of all four fingers, so they follow the loop, and they precede
    // the drawing so that adjusted values reach the picture.
    Fingers->ADJUSTPOSITIONS(d, ISFRETLESS());
    Fingers->CALCSELECTRECTS();
    static constexpr int32_t defaultAlpha[4] = {0, 180, 150, 210};
    for (int32_t i = 1; i <= 4; ++i) {
      TFingerInfo* fi = Fingers->GETFINGERINFO(i);
      const int32_t state = (Fingers->EditMode && Fingers->SelectedFinger == i) ? 3 : fi->Span >= 1 ? 1 : 2;
      // An Alpha of 0 picks the default for the state and 1 hides the finger. The overlay then
      // scales it: 180 at an OverlayAlpha of 128 becomes 128 * 180 / 255 = 90.
      int32_t a = fi->Alpha == 0 ? defaultAlpha[state] : fi->Alpha == 1 ? 0 : fi->Alpha;
      a = Fingers->OverlayAlpha * a / 255;
      if (a <= 0) continue;
      sl.OVALOID(fi->TipX, fi->TipY, fi->TipWidth / 2, fi->BaseX, fi->BaseY, fi->BaseWidth / 2,
                 withAlpha(C32BLACK, a), withAlpha(C32SANDYBROWN, a), 1, 0);
    }
  }

  // ---- marks
  for (int32_t s = 1; s <= nStrings; ++s)
    for (int32_t f = 0; f <= nFrets; ++f) {
      const PMarkRec mark = MarkInfo->GETMARK(s, f);
      if (!mark || mark->Kind == 0) continue;
      const TRect r = sl.PAINTMARK(*mark);
      // An empty width means no mark has been painted yet; the first box is taken as it is, so the
      // union does not stretch to the origin.
      if (MarksPaintRect.Right <= MarksPaintRect.Left) {
        MarksPaintRect = r;
      } else {
        MarksPaintRect.Left = std::min(MarksPaintRect.Left, r.Left);
        MarksPaintRect.Top = std::min(MarksPaintRect.Top, r.Top);
        MarksPaintRect.Right = std::max(MarksPaintRect.Right, r.Right);
        MarksPaintRect.Bottom = std::max(MarksPaintRect.Bottom, r.Bottom);
      }
    }

  // ---- hover
  if (HoverMode != hmNone && HoverString >= 1 && !Params.RedSquareDragging && !RedSquareHandleHover &&
      ChangeInstrMode == 0) {
    // PAINTFRETBOARD clears this flag before the layers, so it tells whether the current picture
    // contains a hover.
    HoverPainted = true;
    const TPoint centre{(HoverRect.Left + HoverRect.Right) / 2, (HoverRect.Top + HoverRect.Bottom) / 2};
    if (HoverMode == hmRing) {
      sl.PAINTMASKSTRING(HOVERRINGMASK(), C32RED, centre, -1, 255);
    } else if (HoverMode == hmNoteName) {
      TCanvas& c = Bitmap->Canvas();
      c.Font.Name = kFont;
      c.Font.Style = 0;
      sl.SETFONTSIZE(MarkInfo ? sl.MarkFontSize : 11);
      const std::string name = GETNOTENAME(SF2MIDI(HoverString, HoverFret), HoverDirection >= 0, false);
      // The width comes from one fixed note name and only the height from the shown one, so the
      // box does not change its width from note to note. The name is written last because the
      // box's fill would cover it.
      const TRect wide = sl.TEXTOUT(centre, 0, GETNOTENAME(8, true, false), C32BLACK, false, true);
      const TRect text = sl.TEXTOUT(centre, 0, name, C32BLACK, false, true);
      const int32_t bw = wide.Right - wide.Left, bh = text.Bottom - text.Top;
      const TRect box{centre.X - bw / 2 - 2, centre.Y - bh / 2 - 2, centre.X - bw / 2 + bw + 2,
                      centre.Y - bh / 2 + bh + 2};
      sl.RECTANGLE(box, 1, C32RED, C32YELLOW);
      sl.TEXTOUT(centre, 0, name, C32BLACK, false, false);
    }
  }
}

// Centres each number in its cell, which works in either direction of the fret lines. The clear
// brush lets the picture show behind the digits; it is set back to solid for later canvas users.
void TAxe::DRAWFRETNUMBERS(TCanvas& canvas, int32_t y) {
  canvas.Font.Name = kFont;
  canvas.Font.Size = 7;
  canvas.Font.Style = 0;
  canvas.Font.Color = 0;
  canvas.Brush.Style = bsClear;
  for (int32_t n = 1; n <= GETFRETCOUNT(); ++n) {
    const std::string text = std::to_string(n);
    const int32_t a = FRETLINE(n - 1), b = FRETLINE(n);
    canvas.TextOut((a + b) / 2 - canvas.TextWidth(text) / 2, y, text);
  }
  canvas.Brush.Style = bsSolid;
}

void TAxe::PAINT_CHANGEINSTRBUTTON(TCanvas& canvas) {
  TColor pen = 0, brush = 0;
  // TColor holds red in its low byte, so 0x0000FF is red and 0x00FFFF is yellow. Any other state
  // draws nothing and leaves the canvas settings alone.
  switch (ChangeInstrState) {
    case 1:
    case 4: pen = 0x808080; brush = 0xC0C0C0; break;
    case 2: pen = 0x0000FF; brush = 0xFFFFFF; break;
    case 3: pen = 0x0000FF; brush = 0x00FFFF; break;
    default: return;
  }
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  canvas.Pen.Color = pen;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = brush;
  canvas.Rectangle(ChangeInstrRect);
  canvas.Brush.Style = bsClear;
  canvas.Font.Name = kFont;
  canvas.Font.Size = 10;
  canvas.Font.Style = 0;
  canvas.Font.Color = 0;
  const std::string caption = WIDETOUTF8(ChangeInstrCaption);
  const int32_t tw = canvas.TextWidth(caption), th = canvas.TextHeight(caption);
  canvas.TextOut((ChangeInstrRect.Left + ChangeInstrRect.Right - tw) / 2,
                 (ChangeInstrRect.Top + ChangeInstrRect.Bottom - th) / 2, caption);
  canvas.Brush.Style = bsSolid;
}

void TAxe::CHANGEINSTRCALCMETRICS() {
  const TRect old = ChangeInstrRect;
  // Without a button the rectangle is put outside the view, so no width or height remains.
  if (ChangeInstrMode != 1 && ChangeInstrMode != 2) {
    ChangeInstrRect = TRect{-1, -1, -1, -1};
  } else {
    TCanvas& canvas = Bitmap->Canvas();
    canvas.Font.Name = kFont;
    canvas.Font.Size = 10;
    canvas.Font.Style = 0;
    const int32_t w = canvas.TextWidth(WIDETOUTF8(ChangeInstrCaption)), h = canvas.TextHeight("H");
    const TFretboardView v = GETVIEW();
    const int32_t W = Width();
    TRect r;
    if (v == fvPiano) {
      r = TRect{6, 7, 6 + w + 20, 7 + h + 8};
    } else {
      // The button is w + 20 wide on either side. With a view of 600 and a caption of 100 it spans
      // 460 to 580 on the right, or 20 to 140 on the left.
      if (v == fvNormal || v == fvLeftyFront) {
        r.Left = W - w - 40;
        r.Right = W - 20;
      } else {
        r.Left = 20;
        r.Right = w + 40;
      }
      if (v == fvFront || v == fvLeftyFront) {
        r.Top = BoardRect.Top + 3;
        r.Bottom = BoardRect.Top + h + 11;
      } else {
        r.Bottom = BoardRect.Bottom - 3;
        r.Top = BoardRect.Bottom - h - 11;
      }
    }
    ChangeInstrRect = r;
  }
  // Raises the bit only when the rectangle really changed, and never clears it here.
  if (!(old == ChangeInstrRect)) ChangeInstrLayoutFlags |= 1;
}

// ============================================================ hover ring

namespace {
// "Mask=31x31:" and the ring's body, as cvnmask wrote it.
inline constexpr std::array<std::string_view, 1> RINGMASK = {
#include "instruments/cvn_axe_ring.inc"
};
}  // namespace

const std::string& TAxe::HOVERRINGMASK() {
  // Anchored at its centre: "Mask=31x31@15x15:".
  static const std::string mask = [] {
    // Built once and kept, since callers receive a reference. The anchor goes in front of the
    // first colon, where the size ends; text without a colon stays as it is.
    std::string m(RINGMASK[0]);
    const size_t colon = m.find(':');
    if (colon != std::string::npos) m.insert(colon, "@15x15");
    return m;
  }();
  return mask;
}

// ============================================================ finger numbers

void TFingerInfo::PAINTFINGERNUMBER(TCanvas& canvas) {
  canvas.Font.Name = kFont;
  canvas.Font.Size = 9;
  canvas.Font.Style = fsBold;
  canvas.Font.Color = 0;
  canvas.Brush.Style = bsSolid;
  // A finger without an owner counts as not selected and gets the white ground.
  canvas.Brush.Color = Owner && Owner->SelectedFinger == FingerNumber ? 0x0000FF : 0xFFFFFF;
  const std::string text = std::to_string(FingerNumber);
  canvas.TextOut(BaseX - canvas.TextWidth(text) / 2, BaseY - canvas.TextHeight(text) / 2, text);
}

// ============================================================ arrows

void TMvmAxe::PAINTARROWS() {
  if (!ArrowList || !Bitmap) return;
  TCanvas& canvas = Bitmap->Canvas();
  for (const std::string& line : *ArrowList) {
    // Five decimal integers separated by the characters 1 to 6.
    std::vector<std::string> fields(1);
    for (char ch : line) {
      // Two separators in a row produce an empty field. Fields beyond the fifth are ignored, while
      // a line with fewer, or with one that is no integer among the first five, is skipped.
      if (ch >= 1 && ch <= 6)
        fields.emplace_back();
      else
        fields.back() += ch;
    }
    if (fields.size() < 5) continue;
    int32_t v[5] = {};
    bool ok = true;
    for (int i = 0; i < 5; ++i) ok = ok && TRYSTRTOINT32(fields[static_cast<size_t>(i)], v[i]);
    if (!ok) continue;
    int32_t x = 0, y = 0;
    ARROWCALCPOS(v[0], v[1], v[2], x, y);
    // Both start at 0, so a position that ARROWCALCPOS leaves unset draws no arrow.
    if (x == 0 || y == 0) continue;
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = v[4];
    canvas.Pen.Style = psSolid;
    canvas.Pen.Width = 1;
    canvas.Pen.Color = 0;
    // The arrow points down with its tip at (x, y): a head 24 wide and 12 high, and above it a
    // shaft 12 wide that ends 36 pixels over the tip.
    canvas.Polygon({{x, y}, {x + 12, y - 12}, {x + 6, y - 12}, {x + 6, y - 36}, {x - 6, y - 36},
                    {x - 6, y - 12}, {x - 12, y - 12}});
  }
}
