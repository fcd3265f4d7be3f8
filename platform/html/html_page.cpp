/*
 * Implements the callbacks through which litehtml measures and draws a page with Qt, the elements
 * it builds for certain tags, the built-in style sheet and the decoding of pictures. While a page
 * is parsed, create_element supplies elements and split_text cuts the text; create_font then hands
 * out numbers that text_width and draw_text turn back into cached fonts. The fonts are shared by
 * all containers of the process, while default font, client size, pictures and line order come
 * from the container's page, which also receives the inputs, the panels and the right-to-left
 * flag. Clipping works on a separate painter, which SetClipPainter has to set before a draw pass.
 */
#include "platform/html/html_page.h"
#include "platform/html/html_words.h"

#include <litehtml/el_anchor.h>

#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gui/gui_fontface.h"
#include "platform/gui/gui_pushbutton_qt.h"
#include "platform/gui/gui_textdirection_qt.h"

namespace cvn_html {

namespace {

// ---------------------------------------------------------------- fonts

struct FontEntry {
  QFont font;
  QFontMetrics metrics;
  // Copied out of the metrics once, so that create_font can answer for a cached font without
  // asking Qt again.
  int ascent, descent, height, xHeight;
  std::unordered_map<std::string, int> widths;  // litehtml measures word by word
};

// A font's handle is its place in this list plus one, so entries may be appended but not removed
// or reordered while a handle is in use. Each entry is held by pointer, so a reference from FontOf
// stays good when the list grows.
std::vector<std::unique_ptr<FontEntry>>& Fonts() {
  static std::vector<std::unique_ptr<FontEntry>> fonts;
  return fonts;
}

// Maps a font request, written out as one string, to its handle in Fonts().
std::map<std::string, litehtml::uint_ptr>& FontKeys() {
  static std::map<std::string, litehtml::uint_ptr> keys;
  return keys;
}

// Takes off one pair of matching quotes and the blanks outside and inside it: '" Arial "' gives
// Arial. A single quote character alone is shorter than a pair and stays as it is.
QString Unquote(QString s) {
  s = s.trimmed();
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.mid(1, s.size() - 2);
  return s.trimmed();
}

}  // namespace

QString InstalledFamily(const QString& face) {
  return QString::fromStdString(platform::InstalledFontFamily(face.toStdString()));
}

namespace {

// The handle must not be 0: h - 1 would wrap round to a huge index. The callers that get a handle
// from litehtml test for 0 first.
const FontEntry& FontOf(litehtml::uint_ptr h) { return *Fonts()[h - 1]; }

}  // namespace

// TColor holds red in its lowest byte: 0xFF8000 is red 0, green 128, blue 255. The result is
// opaque.
QColor ToQColor(TColor c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

static QColor ToQColor(const litehtml::web_color& c) {
  return QColor(c.red, c.green, c.blue, c.alpha);
}

// litehtml passes hdc through untouched, so whoever starts a draw must hand it a QPainter pointer
// in that argument.
static QPainter* PainterOf(litehtml::uint_ptr hdc) { return reinterpret_cast<QPainter*>(hdc); }

litehtml::uint_ptr Container::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                          litehtml::font_style italic, unsigned int decoration,
                                          litehtml::font_metrics* fm) {
  // Every argument that shapes the font is part of the key; one left out would give two different
  // fonts the same handle.
  const std::string key = std::string(faceName ? faceName : "") + "|" + std::to_string(size) + "|" +
                          std::to_string(weight) + "|" + std::to_string(int(italic)) + "|" +
                          std::to_string(decoration);
  auto& keys = FontKeys();
  auto it = keys.find(key);
  if (it == keys.end()) {
    QStringList families;
    for (const QString& part : QString::fromUtf8(faceName ? faceName : "").split(',')) {
      // The face is a CSS family list. Each name is unquoted and resolved on its own, and their
      // order is kept as Qt's order of fallback.
      const QString name = Unquote(part);
      if (!name.isEmpty()) families << InstalledFamily(name);
    }
    // Reached when the face is null, empty or holds nothing but commas and blanks.
    if (families.isEmpty()) families << "Liberation Sans";
    QFont font;
    font.setFamilies(families);
    // Qt refuses a pixel size of 0 or less, so such a request gets the smallest size instead.
    font.setPixelSize(size > 0 ? size : 1);
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font.setItalic(italic == litehtml::fontStyleItalic);
    font.setUnderline(decoration & litehtml::font_decoration_underline);
    font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    font.setOverline(decoration & litehtml::font_decoration_overline);
    font.setKerning(false);
    QFontMetrics m(font);
    Fonts().push_back(std::unique_ptr<FontEntry>(
        new FontEntry{font, m, m.ascent(), m.descent(), m.height(), m.xHeight(), {}}));
    // The size after the append is the new entry's index plus one: the first font gets 1, which
    // leaves 0 free to mean no font.
    it = keys.emplace(key, Fonts().size()).first;
  }
  const FontEntry& e = FontOf(it->second);
  if (fm) {
    fm->ascent = e.ascent;
    fm->descent = e.descent;
    fm->height = e.height;
    fm->x_height = e.xHeight;
    // Tells litehtml to draw the spaces too when the font has a line under, through or over it;
    // otherwise the line would break between words.
    fm->draw_spaces = e.font.underline() || e.font.strikeOut() || e.font.overline();
  }
  return it->second;
}

int Container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  if (!hFont) return 0;
  FontEntry& e = *Fonts()[hFont - 1];
  // Bounds the memory for pages with very many different words: the whole cache is dropped and
  // fills again as words are measured.
  if (e.widths.size() > 50000) e.widths.clear();
  // One lookup both finds a known word and makes room for a new one. The 0 is a placeholder that
  // the next line replaces when the word was not there.
  auto [it, added] = e.widths.try_emplace(text, 0);
  if (added) it->second = e.metrics.horizontalAdvance(QString::fromUtf8(text));
  return it->second;
}

void Container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                          litehtml::uint_ptr hFont, litehtml::web_color color,
                          const litehtml::position& pos) {
  if (!hFont) return;
  QPainter* p = PainterOf(hdc);
  const FontEntry& e = FontOf(hFont);
  p->setFont(e.font);
  p->setPen(ToQColor(color));
  // A word with letters is laid out in its own direction: an Arabic word's
  // colon or closing bracket stands at its left end, where its reader meets
  // it last, and a Latin name inside keeps its order. A word of no letters
  // ("1.", "+1", "(2)") is one of the page's words placed left to right like
  // the others, and keeps its own order. Punctuation that reads right to
  // left among the line's pieces (see OrderLines) shows its brackets
  // mirrored; a word whose end punctuation reads the other way than its
  // letters is drawn in the parts the order placed.
  const auto draw = [&](int x, const QString& s, bool mirrored) {
    // Words with letters leave through the first branch, so mirrored has an effect on pieces
    // without letters alone.
    const PieceDirection kind = DirectionOfPiece(s.toStdString());
    const bool letters = kind == PieceDirection::Left || kind == PieceDirection::Right;
    if (letters) {
      p->setLayoutDirection(platform::TextDirectionOf(s));
      p->drawText(QPoint(x, pos.y + e.ascent), platform::WithDirectionMarks(s));
      return;
    }
    QString shown = s;
    if (mirrored) {
      // Read from the right: the characters from the right, each mirrored.
      QList<uint> cps = s.toUcs4();
      // Works on whole code points, so a character made of two UTF-16 units is not torn apart. For
      // example ")." is reversed to ".)" and then mirrored to ".(".
      std::reverse(cps.begin(), cps.end());
      for (uint& c : cps) c = QChar::mirroredChar(char32_t(c));
      shown = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
    }
    p->setLayoutDirection(Qt::LeftToRight);
    p->drawText(QPoint(x, pos.y + e.ascent), shown);
  };
  // The line order is keyed by the place where litehtml puts a piece, so the position has to match
  // exactly; a piece that is not found is drawn whole below.
  const auto parts = page_->lineOrder.parts.find({pos.x, pos.y});
  if (parts != page_->lineOrder.parts.end()) {
    std::string all;
    for (const LineOrder::Part& part : parts->second) all += part.text;
    // Two texts can start at the same point, so the parts are used when, joined, they are the very
    // text being drawn. Each part then stands dx to the right of the word's left edge.
    if (all == text) {
      for (const LineOrder::Part& part : parts->second)
        draw(pos.x + part.dx, QString::fromStdString(part.text), part.mirrored);
      return;
    }
  }
  QString s = QString::fromUtf8(text);
  const PieceDirection kind = DirectionOfPiece(text);
  const bool letters = kind == PieceDirection::Left || kind == PieceDirection::Right;
  if (!letters && page_->lineOrder.mirrored.count({pos.x, pos.y}))
    for (QChar& c : s) c = c.mirroredChar();
  p->setLayoutDirection(letters ? platform::TextDirectionOf(s) : Qt::LeftToRight);
  p->drawText(QPoint(pos.x, pos.y + e.ascent), platform::WithDirectionMarks(s));
}

// There are 96 pixels and 72 points to the inch. Multiplying first keeps the precision: 10 pt
// gives 960 / 72 = 13, whereas 96 / 72 alone would be cut to 1.
int Container::pt_to_px(int pt) const { return pt * 96 / 72; }
int Container::get_default_font_size() const { return page_->defFontPx; }
const litehtml::tchar_t* Container::get_default_font_name() const {
  return page_->defFontName.c_str();
}

void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  QPainter* p = PainterOf(hdc);
  // A marker picture that cannot be had falls through to the drawn shape.
  if (!marker.image.empty()) {
    if (const QImage* img = page_->Image(marker.image); img && !img->isNull()) {
      p->drawImage(QRect(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height), *img);
      return;
    }
  }
  const QColor c = ToQColor(marker.color);
  // The line order decides the left edge, looked up by the middle of the marker's height; a marker
  // picture above keeps the place litehtml gave it.
  const int left = page_->lineOrder.BulletLeft(marker.pos.x, marker.pos.width,
                                               marker.pos.y + marker.pos.height / 2);
  const QRectF r(left, marker.pos.y, marker.pos.width, marker.pos.height);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
      p->setPen(QPen(c, 1));
      p->setBrush(Qt::NoBrush);
      // Half a pixel in on each side, so that the one pixel wide outline stays inside the marker's
      // box.
      p->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case litehtml::list_style_type_disc:
      p->setPen(Qt::NoPen);
      p->setBrush(c);
      p->drawEllipse(r);
      break;
    case litehtml::list_style_type_square:
      p->fillRect(r, c);
      break;
    default:
      break;
  }
  p->restore();
}

void Container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) {
  if (src) page_->Image(src);
}

// A picture that is missing or could not be decoded reports 0 by 0, so it asks for no room of its
// own.
void Container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                               litehtml::size& sz) {
  const QImage* img = src ? page_->Image(src) : nullptr;
  sz.width = img && !img->isNull() ? img->width() : 0;
  sz.height = img && !img->isNull() ? img->height() : 0;
}

// A rounded rectangle with CSS corner radii, scaled down together when
// adjacent corners would overlap.
static QPainterPath RoundedPath(const QRectF& b, const litehtml::border_radiuses& r,
                                qreal shrink = 0) {
  qreal tlx = r.top_left_x, tly = r.top_left_y, trx = r.top_right_x, try_ = r.top_right_y;
  qreal brx = r.bottom_right_x, bry = r.bottom_right_y, blx = r.bottom_left_x, bly = r.bottom_left_y;
  qreal f = 1;
  // Keeps the smallest ratio of room to radii over the four sides, and all radii shrink by it.
  // With a width of 100 and top radii of 80 and 70, f is 100 / 150, and the radii become about 53
  // and 47, which just fit.
  auto limit = [&](qreal sum, qreal room) {
    if (sum > room && sum > 0) f = std::min(f, room / sum);
  };
  const qreal w = b.width(), h = b.height();
  // The radii belong to the outer edge of the box, while b may already be moved in by shrink on
  // each side; adding it back compares them with the outer size.
  limit(tlx + trx, w + 2 * shrink);
  limit(blx + brx, w + 2 * shrink);
  limit(tly + bly, h + 2 * shrink);
  limit(try_ + bry, h + 2 * shrink);
  // A path that lies further in needs smaller radii to run parallel to the outer edge: radius 10
  // with shrink 2 gives 8. A radius smaller than shrink ends as a square corner.
  auto fit = [&](qreal v) { return std::max<qreal>(0, v * f - shrink); };
  tlx = fit(tlx); tly = fit(tly); trx = fit(trx); try_ = fit(try_);
  brx = fit(brx); bry = fit(bry); blx = fit(blx); bly = fit(bly);
  const qreal x = b.x(), y = b.y();
  QPainterPath path;
  // Goes clockwise from the end of the top left corner. arcTo takes the box of the full ellipse,
  // hence the doubled radii, and angles that grow counterclockwise from three o'clock, so each
  // corner sweeps -90 degrees.
  path.moveTo(x + tlx, y);
  path.lineTo(x + w - trx, y);
  if (trx > 0 && try_ > 0) path.arcTo(x + w - 2 * trx, y, 2 * trx, 2 * try_, 90, -90);
  path.lineTo(x + w, y + h - bry);
  if (brx > 0 && bry > 0) path.arcTo(x + w - 2 * brx, y + h - 2 * bry, 2 * brx, 2 * bry, 0, -90);
  path.lineTo(x + blx, y + h);
  if (blx > 0 && bly > 0) path.arcTo(x, y + h - 2 * bly, 2 * blx, 2 * bly, 270, -90);
  path.lineTo(x, y + tly);
  if (tlx > 0 && tly > 0) path.arcTo(x, y, 2 * tlx, 2 * tly, 180, -90);
  path.closeSubpath();
  return path;
}

static QPainterPath RoundedPath(const litehtml::position& b, const litehtml::border_radiuses& r) {
  return RoundedPath(QRectF(b.x, b.y, b.width, b.height), r);
}

static bool HasRadius(const litehtml::border_radiuses& r) {
  return r.top_left_x || r.top_left_y || r.top_right_x || r.top_right_y || r.bottom_left_x ||
         r.bottom_left_y || r.bottom_right_x || r.bottom_right_y;
}

void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  QPainter* p = PainterOf(hdc);
  // The clips and the antialiasing set below must not reach what is drawn next; the restore at the
  // end takes them back.
  p->save();
  const bool rounded = HasRadius(bg.border_radius);
  if (rounded) {
    p->setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps the clip that is already in force; replacing it would let the background
    // show outside a clipped ancestor.
    p->setClipPath(RoundedPath(bg.border_box, bg.border_radius), Qt::IntersectClip);
  }
  const QRect clip(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
  if (bg.color.alpha) p->fillRect(clip, ToQColor(bg.color));
  if (!bg.image.empty()) {
    const QImage* img = page_->Image(bg.image);
    // The size has to be above zero for the loops below as well: they step by it, and a step of 0
    // would never end.
    if (img && !img->isNull() && bg.image_size.width > 0 && bg.image_size.height > 0) {
      // Needed because tiles start before the box and run past it, and because a single picture
      // may be larger than it.
      p->setClipRect(clip, Qt::IntersectClip);
      const QSize size(bg.image_size.width, bg.image_size.height);
      // Scaled once here rather than for each tile.
      const QImage scaled = size == img->size() ? *img : img->scaled(size, Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation);
      const bool rx = bg.repeat == litehtml::background_repeat_repeat ||
                      bg.repeat == litehtml::background_repeat_repeat_x;
      const bool ry = bg.repeat == litehtml::background_repeat_repeat ||
                      bg.repeat == litehtml::background_repeat_repeat_y;
      // In a repeating direction the first tile is moved back until it covers the box's edge: at
      // position 30 with a width of 20 and the box at 0, x0 goes 30, 10, -10.
      int x0 = bg.position_x, y0 = bg.position_y;
      if (rx) while (x0 > clip.left()) x0 -= size.width();
      if (ry) while (y0 > clip.top()) y0 -= size.height();
      // Without repetition the test against the start value lets the loop run exactly once.
      // QRect's bottom() and right() are the last pixel inside, hence <= for the repeating case.
      for (int y = y0; ry ? y <= clip.bottom() : y == y0; y += size.height())
        for (int x = x0; rx ? x <= clip.right() : x == x0; x += size.width())
          p->drawImage(QPoint(x, y), scaled);
    }
  }
  p->restore();
}

void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                             const litehtml::position& pos, bool) {
  QPainter* p = PainterOf(hdc);
  auto visible = [](const litehtml::border& b) {
    return b.width > 0 && b.style != litehtml::border_style_none &&
           b.style != litehtml::border_style_hidden;
  };
  // A rounded border is one outline in the width and colour of the top side, and the other sides
  // are not looked at. If the top side is not visible, the straight sides below are drawn instead.
  if (HasRadius(borders.radius) && visible(borders.top)) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal w = borders.top.width;
    p->setPen(QPen(ToQColor(borders.top.color), w));
    p->setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path lies half the border's width inside the box; the
    // radii shrink by the same half.
    const QRectF box = QRectF(pos.x, pos.y, pos.width, pos.height).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p->drawPath(RoundedPath(box, borders.radius, w / 2));
    p->restore();
    return;
  }
  // Light falls from the top left. An inset border has its top and left sides darker and the
  // others lighter, which looks sunken; outset is the reverse. For #808080, a factor of 150 gives
  // about #555555 and #C0C0C0.
  auto shade = [](const litehtml::border& b, bool lightSide) {
    QColor c = ToQColor(b.color);
    if (b.style == litehtml::border_style_inset) c = lightSide ? c.darker(150) : c.lighter(150);
    if (b.style == litehtml::border_style_outset) c = lightSide ? c.lighter(150) : c.darker(150);
    return c;
  };
  // Each side is filled over its full length, corners included, so in a corner the side drawn
  // later covers the earlier one: left and right lie over top and bottom.
  if (visible(borders.top))
    p->fillRect(QRect(pos.x, pos.y, pos.width, borders.top.width), shade(borders.top, true));
  // litehtml's bottom() and right() are position plus size, one past the last pixel, so
  // subtracting the width puts the strip exactly against the edge.
  if (visible(borders.bottom))
    p->fillRect(QRect(pos.x, pos.bottom() - borders.bottom.width, pos.width, borders.bottom.width),
                shade(borders.bottom, false));
  if (visible(borders.left))
    p->fillRect(QRect(pos.x, pos.y, borders.left.width, pos.height), shade(borders.left, true));
  if (visible(borders.right))
    p->fillRect(QRect(pos.right() - borders.right.width, pos.y, borders.right.width, pos.height),
                shade(borders.right, false));
}

// Goes through QString so that letters beyond ASCII change case too. The byte length may change.
// Capitalizing touches the first character of the text alone, so it counts on being called word by
// word.
void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  QString s = QString::fromUtf8(text.c_str());
  if (tt == litehtml::text_transform_uppercase) s = s.toUpper();
  else if (tt == litehtml::text_transform_lowercase) s = s.toLower();
  else if (tt == litehtml::text_transform_capitalize && !s.isEmpty()) s[0] = s[0].toUpper();
  text = s.toStdString();
}

// The painter of the current draw pass is kept by the viewer; clips stack
// on it with save and restore.
static QPainter* gClipPainter = nullptr;

// Saves the painter's state before narrowing the clip, so that clips nest: each set_clip needs a
// del_clip on the same painter, in reverse order.
void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& r,
                         bool, bool) {
  if (!gClipPainter) return;
  gClipPainter->save();
  // Counts the states saved here; del_clip relies on it.
  ++clipDepth_;
  if (HasRadius(r)) gClipPainter->setClipPath(RoundedPath(pos, r), Qt::IntersectClip);
  else gClipPainter->setClipRect(QRect(pos.x, pos.y, pos.width, pos.height), Qt::IntersectClip);
}

void Container::del_clip() {
  // At depth 0 there is no state of ours to take back, and a restore would undo one that other
  // code saved.
  if (!gClipPainter || clipDepth_ == 0) return;
  --clipDepth_;
  gClipPainter->restore();
}

// Set this before a draw pass and clear it with null before the painter dies, as the pointer is
// kept until the next call. Changing it between a set_clip and its del_clip would restore the
// wrong painter.
void SetClipPainter(QPainter* p) { gClipPainter = p; }

void Container::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, page_->clientWidth, page_->clientHeight);
}

// Media queries see the client area both as the window and as the device. The resolution of 96
// agrees with pt_to_px.
void Container::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = media.device_width = page_->clientWidth;
  media.height = media.device_height = page_->clientHeight;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void Container::split_text(const char* text,
                           const std::function<void(const litehtml::tchar_t*)>& on_word,
                           const std::function<void(const litehtml::tchar_t*)>& on_space) {
  const std::string all(text);
  // The flag is raised here and not lowered again, so one text with right-to-left letters marks
  // the page whatever the later texts hold.
  if (HasRightToLeft(all)) page_->rightToLeftText = true;
  SplitPageText(
      all, [&](const std::string& w) { on_word(w.c_str()); },
      [&](const std::string& b) { on_space(b.c_str()); });
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture = "";
}

// ---------------------------------------------------------------- shims

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which bytes above 127 would be where char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Null means the attribute is absent, an empty string that it is there without a value; the
// callers tell the two apart. The pointer is into the map and lasts as long as the entry does.
const char* AttrOf(const litehtml::string_map& attrs, const char* name) {
  auto it = attrs.find(name);
  return it == attrs.end() ? nullptr : it->second.c_str();
}

// A child's line box: litehtml keeps it to itself.
struct ElementAccess : litehtml::element {
  // A derived class may name a protected member through itself, and the member pointer so formed
  // has the base's type, so it can be applied to any element.
  static litehtml::box* Box(const litehtml::element& e) { return e.*(&ElementAccess::m_box); }
};

// An inline element (a link, a bold word, a span) as the pointer and its
// background find it: one rectangle on each line it lies on, from its
// leftmost to its rightmost piece there. The line order (see OrderLines)
// may have put its words in another order than the source's, an Arabic
// link's first word right of its last; measured from the first to the last
// piece, as litehtml measures it, such a link would have no room to click.
template <class Base>
class InlineElement : public Base {
public:
  using Base::Base;
  void get_inline_boxes(litehtml::position::vector& boxes) override {
    // One rectangle under construction. The line pointer serves as an identity to compare and is
    // not followed.
    struct Row {
      litehtml::box* line;
      int left, right, top, bottom;
    };
    std::vector<Row> rows;
    const std::function<void(const litehtml::element&)> collect =
        [&](const litehtml::element& parent) {
          for (size_t i = 0; i < parent.get_children_count(); ++i) {
            const litehtml::element::ptr el = parent.get_child(int(i));
            if (el->skip()) continue;
            litehtml::box* line = ElementAccess::Box(*el);
            if (!line) {
              // An inline element without a line box is not placed itself; its children are, so
              // the search goes down into it. Anything else without a box has no place in a line.
              if (el->get_display() == litehtml::display_inline) collect(*el);
              continue;
            }
            // left() and right() include the margins; taking them off leaves the edges that can be
            // clicked.
            const int left = el->left() + el->margin_left(),
                      right = el->right() - el->margin_right();
            const int top = el->top(), bottom = el->bottom();
            // Compares with the last row alone, as the pieces of a line follow one another in
            // source order. A link with two words on one line and a third on the next gives two
            // rows.
            if (rows.empty() || rows.back().line != line) {
              rows.push_back({line, left, right, top, bottom});
              continue;
            }
            Row& row = rows.back();
            // The order of the pieces across the line is not relied on: a first word at 60 to 90
            // and a last one at 10 to 50 give a row from 10 to 90.
            row.left = std::min(row.left, left), row.right = std::max(row.right, right);
            row.top = std::min(row.top, top), row.bottom = std::max(row.bottom, bottom);
          }
        };
    collect(*this);
    boxes.clear();
    const litehtml::margins &pad = this->m_padding, &border = this->m_borders;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      // Side padding and border belong to the two ends of the element, not to each line break.
      // With padding 3 and border 1, a single row from 10 to 90 gets a box at 6 that is 88 wide.
      const int before = i == 0 ? pad.left + border.left : 0;
      const int after = i + 1 == rows.size() ? pad.right + border.right : 0;
      boxes.emplace_back(row.left - before, row.top - pad.top - border.top,
                         row.right - row.left + before + after,
                         row.bottom - row.top + pad.top + pad.bottom + border.top + border.bottom);
    }
  }
};

// <font face size color>: presentational hints below the page's rules.
class FontElement : public InlineElement<litehtml::html_tag> {
public:
  using InlineElement::InlineElement;
  // The attributes become style properties before the base class turns properties into layout
  // values. A property that the page's rules have already set wins. On a reparse they are in
  // m_style from the first time.
  void parse_styles(bool is_reparse) override {
    if (!is_reparse) {
      if (const char* c = get_attr("color"); c && !m_style.get_property("color"))
        m_style.add_property("color", c, nullptr, false, this);
      if (const char* f = get_attr("face"); f && !m_style.get_property("font-family"))
        m_style.add_property("font-family", f, nullptr, false, this);
      if (const char* s = get_attr("size"); s && *s && !m_style.get_property("font-size")) {
        int n = std::atoi(s);
        // A sign makes the size relative to 3, the normal one: "+1" gives 4 and "-2" gives 1.
        if (*s == '+' || *s == '-') n = 3 + n;
        static const double kScale[] = {0.6, 0.8, 1.0, 1.2, 1.5, 2.0, 3.0};
        // Keeps the index inside the table: "+9" becomes 12 and then 7, and a text that is no
        // number reads as 0 and becomes 1.
        n = std::clamp(n, 1, 7);
        const auto doc = get_document();
        // With a default font of 16 pixels, size 4 gives 16 * 1.2 + 0.5 = 19.7, so 19 pixels.
        const int px = int(doc->container()->get_default_font_size() * kScale[n - 1] + 0.5);
        m_style.add_property("font-size", (std::to_string(px) + "px").c_str(), nullptr, false, this);
      }
    }
    html_tag::parse_styles(is_reparse);
  }
};

// Table cells take their table's cellpadding and border.
class CellElement : public litehtml::el_td {
public:
  using el_td::el_td;
  void parse_styles(bool is_reparse) override {
    if (!is_reparse) {
      // Looks for the nearest enclosing table, so a nested table's cells follow their own table.
      // Without one, the default padding holds and no border is added.
      litehtml::element::ptr table = parent();
      while (table && std::strcmp(table->get_tagName(), "table") != 0) table = table->parent();
      const char* padding = "1px";
      // Owns the characters that padding may point to, so it has to live until the properties are
      // added below.
      std::string own;
      if (table) {
        if (const char* cp = table->get_attr("cellpadding")) {
          own = std::to_string(std::max(0, std::atoi(cp))) + "px";
          padding = own.c_str();
        }
        // The attribute only switches the cell borders on; their width stays 1px, even for
        // border="5". One side's style answers for all four: if the page has set it, no side is
        // touched.
        if (const char* b = table->get_attr("border");
            b && std::atoi(b) > 0 && !m_style.get_property("border-top-style")) {
          // Longhands: cheaper than the shorthand's parser, cell by cell.
          for (const char* side : {"top", "right", "bottom", "left"}) {
            const std::string prefix = std::string("border-") + side;
            m_style.add_property((prefix + "-width").c_str(), "1px", nullptr, false, this);
            m_style.add_property((prefix + "-style").c_str(), "inset", nullptr, false, this);
            m_style.add_property((prefix + "-color").c_str(), "#808080", nullptr, false, this);
          }
        }
      }
      // The left padding answers for all four sides in the same way.
      if (!m_style.get_property("padding-left")) {
        for (const char* name : {"padding-top", "padding-right", "padding-bottom", "padding-left"})
          m_style.add_property(name, padding, nullptr, false, this);
      }
    }
    el_td::parse_styles(is_reparse);
  }
};

}  // namespace

// Creates the real Qt widget while the page is still being parsed, so the page's viewport and
// field font must be set before that. The widget's size is settled here because parse_styles
// passes it on to the layout.
InputElement::InputElement(const std::shared_ptr<litehtml::document>& doc, Page* p,
                           const litehtml::string_map& attributes)
    : html_tag(doc), page(p) {
  const char* t = AttrOf(attributes, "type");
  type = Lower(t ? t : "text");
  // Types without a widget of their own here, such as checkbox or email, become text fields.
  if (type != "password" && type != "hidden" && type != "submit" && type != "button") type = "text";
  for (const auto& [k, v] : attributes) attrs.emplace_back(k, v);
  // A hidden input keeps its attributes but gets no widget, so the other methods test for one.
  if (type == "hidden") return;
  const char* value = AttrOf(attributes, "value");
  QFontMetrics fm(page->fieldFont);
  if (type == "submit" || type == "button") {
    // An empty value attribute gives an empty caption; the default is for a missing one.
    const char* caption = value ? value : type == "submit" ? "Submit" : "";
    auto* b = new platform::KeyPushButton(QString::fromUtf8(caption), page->viewport);
    b->setFont(page->fieldFont);
    // Keeps the Enter key in a surrounding dialog from pressing this button by itself.
    b->setAutoDefault(false);
    b->resize(b->sizeHint());
    widget = b;
  } else {
    auto* e = new QLineEdit(page->viewport);
    e->setFont(page->fieldFont);
    if (value) e->setText(QString::fromUtf8(value));
    if (type == "password") e->setEchoMode(QLineEdit::Password);
    if (const char* ml = AttrOf(attributes, "maxlength"); ml && std::atoi(ml) > 0)
      e->setMaxLength(std::atoi(ml));
    const char* sz = AttrOf(attributes, "size");
    const int chars = sz && std::atoi(sz) > 0 ? std::atoi(sz) : 20;
    // Room for the wanted number of average characters plus 8 pixels for the frame: 20 characters
    // of 7 pixels give 148.
    e->resize(chars * fm.averageCharWidth() + 8, e->sizeHint().height());
    widget = e;
  }
  // Stays out of sight until the layout has found its place.
  widget->hide();
  const int h = widget->height();
  // The distance from the widget's bottom up to the text's baseline, taking the text as centred:
  // with height 24, font height 16 and ascent 12 it is 24 - (4 + 12) = 8.
  baseline = h - ((h - fm.height()) / 2 + fm.ascent());
}

InputElement::~InputElement() {
  // Deferred, because a page can be replaced from within a signal of this very widget, which must
  // then outlive the call.
  if (widget) widget->deleteLater();
}

void InputElement::parse_styles(bool is_reparse) {
  if (!is_reparse && type == "hidden") m_style.add_property("display", "none", nullptr, false, this);
  // Without a size from the page, the widget's own size becomes the element's, so that the layout
  // keeps that much room free.
  if (!is_reparse && widget) {
    if (!m_style.get_property("width"))
      m_style.add_property("width", (std::to_string(widget->width()) + "px").c_str(), nullptr,
                           false, this);
    if (!m_style.get_property("height"))
      m_style.add_property("height", (std::to_string(widget->height()) + "px").c_str(), nullptr,
                           false, this);
  }
  html_tag::parse_styles(is_reparse);
  if (widget) {
    // Done after the base class and on each reparse, so the widget follows the styles as they
    // change. Both palette roles are set because a text field paints with one and a button with
    // the other.
    auto* cont = get_document()->container();
    QPalette pal = widget->palette();
    // The false asks for the element's own property: an inherited colour is not taken over, and
    // the widget keeps its usual one.
    if (const char* bg = get_style_property("background-color", false, nullptr)) {
      const QColor c = ToQColor(litehtml::web_color::from_string(bg, cont));
      pal.setColor(QPalette::Base, c);
      pal.setColor(QPalette::Button, c);
    }
    if (const char* fg = get_style_property("color", false, nullptr)) {
      const QColor c = ToQColor(litehtml::web_color::from_string(fg, cont));
      pal.setColor(QPalette::Text, c);
      pal.setColor(QPalette::ButtonText, c);
    }
    widget->setPalette(pal);
  }
}

// litehtml counts from the bottom of the box with its margin, so the margin is added to line the
// field's text up with the words beside it.
int InputElement::get_base_line() { return widget ? baseline + margin_bottom() : 0; }

PanelElement::PanelElement(const std::shared_ptr<litehtml::document>& doc, Page* p,
                           const litehtml::string_map& attributes)
    : html_tag(doc), page(p) {
  const char* n = AttrOf(attributes, "name");
  const char* t = AttrOf(attributes, "type");
  const char* s = AttrOf(attributes, "src");
  name = n ? n : "";
  type = t ? t : "";
  src = s ? s : "";
  panel = new THtmlPanel(page->viewport);
  // Shown once the view has laid the page out.
  panel->SetVisible(false);
  const char* w = AttrOf(attributes, "width");
  const char* h = AttrOf(attributes, "height");
  // atoi reads the leading digits, so "50%" means 50 pixels here; negative sizes become 0, and a
  // missing attribute gives 100 by 50.
  panel->SetBounds(0, 0, w ? std::max(0, std::atoi(w)) : 100, h ? std::max(0, std::atoi(h)) : 50);
}

// The element owns the panel, which goes at once with it.
PanelElement::~PanelElement() { delete panel; }

// Hands the panel's size to the layout as width and height, unless the page's rules set them.
void PanelElement::parse_styles(bool is_reparse) {
  if (!is_reparse) {
    if (!m_style.get_property("width"))
      m_style.add_property("width", (std::to_string(panel->Width()) + "px").c_str(), nullptr,
                           false, this);
    if (!m_style.get_property("height"))
      m_style.add_property("height", (std::to_string(panel->Height()) + "px").c_str(), nullptr,
                           false, this);
  }
  html_tag::parse_styles(is_reparse);
}

std::shared_ptr<litehtml::element> Container::create_element(
    const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc) {
  // Compared as it stands, so the tag name has to come in lower case, as the HTML parser delivers
  // it.
  const char* t = tag_name;
  if (!std::strcmp(t, "font")) return std::make_shared<FontElement>(doc);
  if (!std::strcmp(t, "a")) return std::make_shared<InlineElement<litehtml::el_anchor>>(doc);
  // Tags whose words can spread over several lines and be reordered there. One that is missing
  // here is still laid out, but with litehtml's own way of finding its boxes.
  static const std::set<std::string> inlineTags = {
      "span", "b",   "strong", "i",   "em",    "u",    "s",    "strike", "small", "big", "code",
      "tt",   "kbd", "sub",    "sup", "label", "abbr", "nobr", "q",      "cite",  "var"};
  if (inlineTags.count(t)) return std::make_shared<InlineElement<litehtml::html_tag>>(doc);
  if (!std::strcmp(t, "td") || !std::strcmp(t, "th")) return std::make_shared<CellElement>(doc);
  if (!std::strcmp(t, "input")) {
    auto el = std::make_shared<InputElement>(doc, page_, attributes);
    // Listed with the page in the order of creation, so that it can reach the element's widget
    // later.
    page_->inputs.push_back(el);
    return el;
  }
  if (!std::strcmp(t, "panel")) {
    auto el = std::make_shared<PanelElement>(doc, page_, attributes);
    page_->panels.push_back(el);
    return el;
  }
  // Null lets litehtml make its own element for the tag.
  return nullptr;
}

// ---------------------------------------------------------------- style sheet

static std::string HtmlColor(TColor c) {
  // Seven characters and the closing zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

std::string MasterStyleSheet(const std::string& fontName, int fontPx, TColor fg, TColor link) {
  // Kept short: litehtml tests every element against every selector.
  static const char* kSheet = R"CSS(
html, body, div, p, h1, h2, h3, h4, h5, h6, ol, ul, center, pre, form, blockquote, dl, dt, dd, hr {
  display: block; }
head, style, script, title { display: none; }
li { display: list-item; }
body { list-style-type: disc; list-style-position: inside; }
ol, ul { list-style-position: outside; }
p, dl, ol, ul, form, blockquote { margin-top: 1em; margin-bottom: 1em; }
li ul, li ol { margin-top: 0; margin-bottom: 0; }
ol, ul { padding-left: 40px; }
ol { list-style-type: decimal; }
ul { list-style-type: disc; }
li ul { list-style-type: circle; }
dd { margin-left: 40px; }
blockquote { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong { font-weight: bold; }
i, em { font-style: italic; }
u { text-decoration: underline; }
s, strike { text-decoration: line-through; }
tt, code { font-family: monospace; }
pre { font-family: monospace; white-space: pre; margin-top: 1em; margin-bottom: 1em; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
hr { border: 1px inset #808080; margin-top: 0.5em; margin-bottom: 0.5em; height: 0; }
center { text-align: center; }
nobr { white-space: nowrap; }
br { display: inline-block; }
a:link { cursor: pointer; text-decoration: underline; }
img { display: inline-block; }
img[align=left] { float: left; }
img[align=right] { float: right; }
table { display: table; border-spacing: 2px; border-collapse: separate; }
table[border] { border: 1px outset #808080; }
table[border="0"] { border-style: none; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td { display: table-cell; vertical-align: inherit; }
th { display: table-cell; vertical-align: inherit; font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
input { display: inline-block; margin: 1px 2px; }
panel { display: inline-block; }
)CSS";
  std::string s = kSheet;
  // Set on the root so that every element inherits it and the em sizes above build on it: with 16
  // pixels an h1 is 32. The font name stands between quotes as given, so it must not hold a quote
  // itself.
  s += "html { font-family: \"" + fontName + "\"; font-size: " + std::to_string(fontPx) +
       "px; color: " + HtmlColor(fg) + "; }\n";
  s += "a:link { color: " + HtmlColor(link) + "; }\n";
  return s;
}

// ---------------------------------------------------------------- pictures

namespace {

// Builds the number byte by byte, so neither the alignment of p nor the machine's byte order
// matters. The cast keeps a top byte of 128 or more from overflowing a signed int.
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Uncompressed 32-bit BMPs carry alpha in their fourth byte, which the
// toolkit's reader drops; read them here. A header that names the fourth
// byte as alpha (the alpha mask of a V4 or V5 header) is taken at its word
// even when every alpha byte is 0; without one, all-zero alpha bytes mean a
// picture without alpha, which shows opaque.
QImage DecodeBmp32(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // The file header takes 14 bytes and the smallest info header read here 40; the fixed offsets
  // below lie within these 54.
  if (n < 54 || b[0] != 'B' || b[1] != 'M') return {};
  const uint32_t dataOffset = Le32(b + 10), headerSize = Le32(b + 14);
  if (headerSize < 40 || n < 14 + size_t(headerSize)) return {};
  const int32_t w = int32_t(Le32(b + 18));
  // A negative height means that the rows are stored from the top down.
  const int32_t hRaw = int32_t(Le32(b + 22));
  const uint16_t bpp = Le16(b + 28);
  const uint32_t compression = Le32(b + 30);
  // Compression 0 is plain pixels, 3 is plain pixels with channel masks after the basic header.
  if (bpp != 32 || (compression != 0 && compression != 3) || w <= 0 || hRaw == 0 || w > 16384)
    return {};
  // The three masks end at byte 66, and they must describe the order blue, green, red that the
  // loop below reads.
  if (compression == 3 && (n < 66 || Le32(b + 54) != 0x00FF0000u || Le32(b + 58) != 0x0000FF00u ||
                           Le32(b + 62) != 0x000000FFu))
    return {};  // other channel layouts: the toolkit's reader
  const int32_t h = hRaw < 0 ? -hRaw : hRaw;
  // Dividing instead of multiplying cannot overflow, and the offset is tested before it is
  // subtracted. For 10 by 10 pixels, 399 bytes give 99 pixels and 9 full rows, which is refused.
  if (h > 16384 || dataOffset > n || (n - dataOffset) / 4 / size_t(w) < size_t(h)) return {};
  QImage img(w, h, QImage::Format_ARGB32);
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    // In the usual bottom-up file, row y is found at h - 1 - y. Rows of 32-bit pixels end on a
    // four byte boundary by themselves, so there is no padding to skip.
    const unsigned char* row = b + dataOffset + size_t(hRaw < 0 ? y : h - 1 - y) * w * 4;
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const unsigned char* px = row + x * 4;
      out[x] = qRgba(px[2], px[1], px[0], px[3]);
      anyAlpha |= px[3] != 0;
    }
  }
  // The alpha mask occupies bytes 66 to 69, so both the header and the data must reach that far
  // before it is read.
  const bool alphaNamed = headerSize >= 56 && n >= 70 && Le32(b + 66) == 0xFF000000u;
  if (!anyAlpha && !alphaNamed) {
    for (int y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < w; ++x) out[x] |= 0xFF000000u;
    }
  }
  return img;
}

}  // namespace

QImage DecodeImage(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Comes first because Qt's reader would accept these files too, without their alpha. For
  // anything it does not handle it returns a null image, and Qt gets its turn.
  QImage img = DecodeBmp32(bytes);
  if (!img.isNull()) return img;
  // If Qt cannot read the data either, the image stays null, which the drawing code tests for.
  img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
  return img;
}

}  // namespace cvn_html
