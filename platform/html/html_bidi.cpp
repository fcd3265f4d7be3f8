#include "platform/html/html_bidi.h"

#include <litehtml/box.h>
#include <litehtml/html_tag.h>

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>

#include "platform/gui/gui_textdirection_qt.h"

namespace cvn_html {
namespace {

// A laid-out block's boxes and alignment, and a box's right edge: litehtml
// keeps them to itself, and they are read here after its layout only.
struct TagAccess : litehtml::html_tag {
  static litehtml::box::vector& Boxes(litehtml::html_tag& t) { return t.*(&TagAccess::m_boxes); }
  static litehtml::text_align Align(litehtml::html_tag& t) { return t.*(&TagAccess::m_text_align); }
  static bool Bulleted(litehtml::html_tag& t) {
    return t.get_display() == litehtml::display_list_item &&
           t.*(&TagAccess::m_list_style_type) != litehtml::list_style_type_none;
  }
};
struct BoxAccess : litehtml::box {
  static int Right(const litehtml::box& b) { return b.*(&BoxAccess::m_box_right); }
};

// Strong types as the neutrals see them: a number counts as right to left.
PieceDirection Strong(PieceDirection d) {
  return d == PieceDirection::Number ? PieceDirection::Right : d;
}
bool IsNeutral(PieceDirection d) { return d == PieceDirection::Neutral || d == PieceDirection::Blank; }

// One piece of a line: the laid-out element and the room it takes.
struct Piece {
  litehtml::element::ptr el;
  PieceDirection direction = PieceDirection::Neutral;
  int shiftLeft = 0, width = 0;  // the inline parents' edges on its left, and its whole width
  std::string text;              // a text piece's
  PieceEnds ends;
  // A parted piece's parts in reading order: the runs of its ends, each
  // paired bracket a part of its own, and its core.
  struct Segment {
    size_t from, size;
    int width;
    bool core;
    char32_t bracket;  // a paired bracket's character, else 0
  };
  std::vector<Segment> segments;
};

struct Line {
  litehtml::box* box;
  std::vector<Piece> pieces;
};

Piece PieceOf(const litehtml::element::ptr& el) {
  Piece p;
  p.el = el;
  if (el->is_white_space()) {
    p.direction = PieceDirection::Blank;
  } else if (el->get_display() == litehtml::display_inline_text) {
    el->get_text(p.text);
    p.direction = DirectionOfPiece(p.text);
    if (p.direction != PieceDirection::Neutral) p.ends = EndsOfPiece(p.text);
  }
  p.shiftLeft = el->get_inline_shift_left();
  p.width = el->width() + p.shiftLeft + el->get_inline_shift_right();
  return p;
}

bool Letters(PieceDirection d) { return d == PieceDirection::Left || d == PieceDirection::Right; }

// An opening or closing bracket that pairs with its mirror image ("(" and
// ")", "[" and "]"), or 0.
char32_t PairedBracket(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return (k == QChar::Punctuation_Open || k == QChar::Punctuation_Close) &&
                 QChar::mirroredChar(c) != c
             ? c
             : 0;
}

// A text of one paired bracket's character, or 0.
char32_t LoneBracket(const std::string& text) {
  const QList<uint> cps = QString::fromStdString(text).toUcs4();
  return cps.size() == 1 ? PairedBracket(cps.front()) : 0;
}

// Which pieces of a line are ordered in parts (their ends and their core):
// a word with punctuation at an end; a number so only when it is part of a
// sentence (a word of letters in the same element on the line: "9." at the
// end of an Arabic sentence, not a "10." or a "+1" of its own).
void PartPieces(Line& line) {
  for (Piece& p : line.pieces) {
    if (p.ends.lead == 0 && p.ends.trail == 0) continue;
    if (p.direction == PieceDirection::Number) {
      const auto parent = p.el->parent();
      bool sentence = false;
      for (const Piece& q : line.pieces)
        sentence = sentence || (Letters(q.direction) && q.el->parent() == parent);
      if (!sentence) continue;
    } else if (!Letters(p.direction)) {
      continue;
    }
    const auto doc = p.el->get_document();
    if (!doc) continue;
    const litehtml::uint_ptr font = p.el->get_font();
    std::vector<Piece::Segment> segments;
    int ends = 0;
    // An end's runs, a paired bracket on its own.
    const auto end = [&](size_t from, size_t size) {
      const QList<uint> cps = QString::fromStdString(p.text.substr(from, size)).toUcs4();
      size_t at = from;
      for (qsizetype i = 0; i < cps.size();) {
        const char32_t bracket = PairedBracket(cps[i]);
        qsizetype j = i + 1;
        if (!bracket)
          while (j < cps.size() && !PairedBracket(cps[j])) ++j;
        size_t bytes = 0;
        for (qsizetype k = i; k < j; ++k)
          bytes += cps[k] < 0x80 ? 1 : cps[k] < 0x800 ? 2 : cps[k] < 0x10000 ? 3 : 4;
        const int width = doc->container()->text_width(p.text.substr(at, bytes).c_str(), font);
        segments.push_back({at, bytes, width, false, bracket});
        ends += width;
        at += bytes;
        i = j;
      }
    };
    end(0, p.ends.lead);
    const size_t core = segments.size();
    segments.push_back({p.ends.lead, p.text.size() - p.ends.lead - p.ends.trail, 0, true, 0});
    end(p.text.size() - p.ends.trail, p.ends.trail);
    if (ends > p.width) continue;
    segments[core].width = p.width - ends;
    p.segments = std::move(segments);
  }
}

// A unit of a line's order: a piece, or a parted piece's segment.
struct Unit {
  PieceDirection direction;
  int width;
  char32_t bracket;  // a paired bracket's character, else 0
};

// The paired brackets among a line's units, as the Unicode algorithm pairs
// them: a closing bracket with the nearest open one of its kind.
std::vector<std::pair<size_t, size_t>> BracketPairs(const std::vector<Unit>& units) {
  std::vector<std::pair<size_t, size_t>> pairs;
  std::vector<size_t> open;
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t c = units[i].bracket;
    if (!c) continue;
    if (QChar::category(c) == QChar::Punctuation_Open) {
      if (open.size() < 63) open.push_back(i);
      continue;
    }
    for (size_t k = open.size(); k > 0; --k)
      if (QChar::mirroredChar(units[open[k - 1]].bracket) == c) {
        pairs.emplace_back(open[k - 1], i);
        open.resize(k - 1);
        break;
      }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Orders one paragraph: lines that follow one another in a block.
// The paragraph's direction is that of its first letter, as for a page
// part marked "auto" (a course's English text in an Arabic interface reads
// as English, an Arabic line in an English one as Arabic); a paragraph of
// no letters takes the interface's.
// room: what a right-to-left line leaves free at its right end (a list
// item's bullet); spare: what it may take at its left end for that (the
// list's margin, where a left-to-right item has its bullet). Answers where
// the first line ends when the paragraph reads right to left, else -1.
int OrderParagraph(std::vector<Line>& lines, bool rightToLeftInterface, bool alignedLeft, int room,
                   int spare, LineOrder& result) {
  bool anyRight = false, anyStrong = false, rightToLeft = rightToLeftInterface;
  for (const Line& line : lines)
    for (const Piece& p : line.pieces) {
      anyRight = anyRight || p.direction == PieceDirection::Right;
      if (!anyStrong && (p.direction == PieceDirection::Left || p.direction == PieceDirection::Right)) {
        anyStrong = true;
        rightToLeft = p.direction == PieceDirection::Right;
      }
    }
  // A left-to-right paragraph of no right-to-left piece stays as it is laid out.
  if (!rightToLeft && !anyRight) return -1;
  int firstLineRight = -1;
  // Each line is resolved on its own, its edges taken as the paragraph's:
  // a list of names broken after a right-to-left one ("العربية ·" | "· עברית")
  // keeps the separator at the start of the next line where it was put.
  for (Line& line : lines) {
    if (line.pieces.empty()) continue;
    PartPieces(line);
    std::vector<Unit> units;
    std::vector<size_t> firstOf(line.pieces.size());  // each piece's first unit
    for (size_t i = 0; i < line.pieces.size(); ++i) {
      const Piece& p = line.pieces[i];
      firstOf[i] = units.size();
      if (p.segments.empty()) {
        units.push_back({p.direction, p.width,
                         p.direction == PieceDirection::Neutral ? LoneBracket(p.text) : 0});
        continue;
      }
      for (const Piece::Segment& g : p.segments)
        units.push_back({g.core ? p.direction : PieceDirection::Neutral, g.width, g.bracket});
    }
    std::vector<PieceDirection> lineDirections;
    for (const Unit& u : units) lineDirections.push_back(u.direction);
    const std::vector<int> levels = PieceLevels(lineDirections, rightToLeft, BracketPairs(units));
    const std::vector<size_t> order = VisualOrder(levels, lineDirections, rightToLeft);

    const Piece& head = line.pieces.front();
    int x = head.el->get_position().x - head.el->content_margins_left() - head.shiftLeft;
    int width = 0;
    for (const Piece& p : line.pieces) width += p.width;
    const int boxLeft = line.box->left(), boxRight = BoxAccess::Right(*line.box);
    if (rightToLeft && alignedLeft && width <= boxRight - boxLeft - room + spare)
      x = boxRight - room - width;
    if (rightToLeft && firstLineRight < 0) firstLineRight = x + width;
    std::vector<int> unitX(units.size());
    for (const size_t i : order) {
      unitX[i] = x;
      x += units[i].width;
    }
    for (size_t i = 0; i < line.pieces.size(); ++i) {
      Piece& p = line.pieces[i];
      const size_t first = firstOf[i];
      const int margin = p.el->content_margins_left();
      if (p.segments.empty()) {
        p.el->get_position().x = unitX[first] + p.shiftLeft + margin;
        if (levels[first] % 2 == 1 && p.direction == PieceDirection::Neutral &&
            p.el->get_display() == litehtml::display_inline_text) {
          const litehtml::position at = p.el->get_placement();
          result.mirrored.emplace(at.x, at.y);
        }
        continue;
      }
      // Drawn whole, a word reads in its letters' direction (a number left
      // to right), its ends with it: where the order puts its parts so, it
      // is drawn whole.
      const size_t n = p.segments.size();
      const bool whole =
          Letters(p.direction) && platform::IsRightToLeftText(QString::fromStdString(p.text));
      size_t core = 0;
      while (!p.segments[core].core) ++core;
      int before = 0, after = 0;  // the ends' widths before and after the core in reading order
      bool asWhole = true;
      for (size_t k = 0; k < n; ++k) {
        const Piece::Segment& g = p.segments[k];
        if (k < core) before += g.width;
        if (k > core) after += g.width;
        if (!g.core && levels[first + k] % 2 != (whole ? 1 : 0)) asWhole = false;
        if (k + 1 < n) {
          const size_t u = first + k, v = u + 1;
          asWhole = asWhole && (whole ? unitX[v] + units[v].width == unitX[u]
                                      : unitX[u] + units[u].width == unitX[v]);
        }
      }
      const int coreX = unitX[first + core];
      if (asWhole) {
        int left = coreX;
        for (size_t k = 0; k < n; ++k) left = std::min(left, unitX[first + k]);
        p.el->get_position().x = left + p.shiftLeft + margin;
        continue;
      }
      // The piece keeps the room it would take drawn whole around its core.
      const int text = coreX + p.shiftLeft + margin;
      const int at = text - (whole ? after : before);
      p.el->get_position().x = at;
      std::vector<LineOrder::Part> parts;
      for (size_t k = 0; k < n; ++k) {
        const Piece::Segment& g = p.segments[k];
        const int dx = (g.core ? text : unitX[first + k] + margin) - at;
        parts.push_back({p.text.substr(g.from, g.size), dx, !g.core && levels[first + k] % 2 == 1});
      }
      const litehtml::position placed = p.el->get_placement();
      result.parts[{placed.x, placed.y}] = std::move(parts);
    }
  }
  return firstLineRight;
}

// bullet: the list item whose bullet this block's first line carries (the
// block itself, or the first block inside a list item: "<li><p>...").
void OrderBlock(litehtml::html_tag& tag, bool rightToLeftInterface, LineOrder& result,
                litehtml::html_tag* bullet) {
  const bool alignedLeft = TagAccess::Align(tag) == litehtml::text_align_left ||
                           TagAccess::Align(tag) == litehtml::text_align_justify;
  // A list item's bullet stands at its right in a right-to-left reading:
  // its lines leave an em free there.
  const int room = bullet ? bullet->get_font_size() : 0;
  // A line as wide as the item moves into the list's margin left of it, so
  // that each line of the item ends where the first one does.
  int spare = 0;
  if (const litehtml::element::ptr list = bullet ? bullet->parent() : nullptr) {
    const int listInside =
        list->get_placement().x - (list->content_margins_left() - list->margin_left());
    spare = std::clamp(bullet->get_placement().x - listInside, 0, room);
  }
  bool first = true;
  std::vector<Line> paragraph;
  const auto order = [&] {
    if (paragraph.empty()) return;
    const int right =
        OrderParagraph(paragraph, rightToLeftInterface, alignedLeft, room, spare, result);
    if (bullet && first && right >= 0) {
      const litehtml::position at = tag.get_placement();
      const int top = at.y + paragraph.front().box->top();
      result.listItems.push_back(
          {bullet->get_placement().x, top, top + paragraph.front().box->height(), at.x + right, room});
    }
    first = false;
    paragraph.clear();
  };
  for (const auto& box : TagAccess::Boxes(tag)) {
    if (box->get_type() != litehtml::box_line) {
      order();
      first = false;
      continue;
    }
    litehtml::elements_vector items;
    box->get_elements(items);
    Line line{box.get(), {}};
    for (const auto& el : items)
      if (!el->skip()) line.pieces.push_back(PieceOf(el));
    // A line break ends the paragraph in the Unicode sense too.
    const bool broken = !items.empty() && items.back()->is_break();
    paragraph.push_back(std::move(line));
    if (broken) order();
  }
  order();
}

void Walk(const litehtml::element::ptr& el, bool rightToLeftInterface, LineOrder& result,
          litehtml::html_tag* bullet) {
  if (!el) return;
  auto* tag = dynamic_cast<litehtml::html_tag*>(el.get());
  if (tag && TagAccess::Bulleted(*tag)) bullet = tag;
  // The bullet goes to the block's first line, or on to the block that
  // comes first in it.
  litehtml::element* firstBlock = nullptr;
  if (tag && !TagAccess::Boxes(*tag).empty()) {
    const auto& head = TagAccess::Boxes(*tag).front();
    if (head->get_type() == litehtml::box_line) {
      OrderBlock(*tag, rightToLeftInterface, result, bullet);
    } else {
      litehtml::elements_vector els;
      head->get_elements(els);
      if (!els.empty()) firstBlock = els.front().get();
      OrderBlock(*tag, rightToLeftInterface, result, nullptr);
    }
  }
  for (size_t i = 0; i < el->get_children_count(); ++i) {
    const litehtml::element::ptr child = el->get_child(int(i));
    Walk(child, rightToLeftInterface, result, child.get() == firstBlock ? bullet : nullptr);
  }
}

}  // namespace

PieceDirection DirectionOfPiece(const std::string& text) {
  bool left = false, digits = false;
  for (const char32_t cp : QString::fromUtf8(text).toUcs4()) {
    switch (QChar::direction(cp)) {
      case QChar::DirR:
      case QChar::DirAL:
        return PieceDirection::Right;
      case QChar::DirL:
        left = true;
        break;
      case QChar::DirEN:
      case QChar::DirAN:
        digits = true;
        break;
      default:
        break;
    }
  }
  if (left) return PieceDirection::Left;
  return digits ? PieceDirection::Number : PieceDirection::Neutral;
}

PieceEnds EndsOfPiece(const std::string& text) {
  const QList<uint> cps = QString::fromUtf8(text).toUcs4();
  const auto direction = [&](qsizetype i) { return QChar::direction(char32_t(cps[i])); };
  const auto core = [&](qsizetype i) {
    switch (direction(i)) {
      case QChar::DirL:
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirEN:
      case QChar::DirAN:
        return true;
      default:
        return false;
    }
  };
  const auto digit = [&](qsizetype i) {
    return direction(i) == QChar::DirEN || direction(i) == QChar::DirAN;
  };
  qsizetype first = 0, last = cps.size() - 1;
  while (first < cps.size() && !core(first)) ++first;
  if (first == cps.size()) return {};
  while (!core(last)) --last;
  // A sign before or after a digit is the number's ("$5", "50%").
  while (first > 0 && digit(first) && direction(first - 1) == QChar::DirET) --first;
  while (last + 1 < cps.size() && digit(last) && direction(last + 1) == QChar::DirET) ++last;
  // Accents follow their letter, and a joiner stays with the letter it
  // shapes (an Arabic letter shown in its joined form on its own).
  while (last + 1 < cps.size() &&
         (direction(last + 1) == QChar::DirNSM || direction(last + 1) == QChar::DirBN))
    ++last;
  while (first > 0 && direction(first - 1) == QChar::DirBN) --first;
  // The stops of "A.I.)" stay with the letters, as a Latin word's own.
  if (direction(last) == QChar::DirL) {
    const auto stop = [](uint c) {
      return c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '?';
    };
    qsizetype k = last + 1;
    while (k < cps.size() && stop(cps[k])) ++k;
    if (k > last + 1 && k < cps.size() && (cps[k] == ')' || cps[k] == ']' || cps[k] == '}'))
      last = k - 1;
  }
  const auto bytes = [&](qsizetype from, qsizetype to) {
    size_t n = 0;
    for (qsizetype i = from; i < to; ++i)
      n += cps[i] < 0x80 ? 1 : cps[i] < 0x800 ? 2 : cps[i] < 0x10000 ? 3 : 4;
    return n;
  };
  return {bytes(0, first), bytes(last + 1, cps.size())};
}

std::vector<int> PieceLevels(const std::vector<PieceDirection>& pieces, bool rightToLeft,
                             const std::vector<std::pair<size_t, size_t>>& bracketPairs) {
  const PieceDirection outside = rightToLeft ? PieceDirection::Right : PieceDirection::Left;
  std::vector<PieceDirection> types = pieces;
  // W7: a number after a left-to-right letter (or at the start of a
  // left-to-right paragraph) reads as left to right.
  PieceDirection lastStrong = outside;
  for (PieceDirection& t : types) {
    if (t == PieceDirection::Left || t == PieceDirection::Right) lastStrong = t;
    else if (t == PieceDirection::Number && lastStrong == PieceDirection::Left) t = PieceDirection::Left;
  }
  // N0: the two brackets of a pair take one direction: the paragraph's when
  // they hold a piece of it; the other when they hold only pieces of the
  // other and follow one too ("Guitar (Pro)" in a right-to-left line).
  for (const auto& [open, close] : bracketPairs) {
    if (open >= close || close >= types.size()) continue;
    bool same = false, other = false;
    for (size_t k = open + 1; k < close; ++k) {
      if (IsNeutral(types[k])) continue;
      (Strong(types[k]) == outside ? same : other) = true;
    }
    if (!same && !other) continue;
    PieceDirection resolved = outside;
    if (!same) {
      PieceDirection context = outside;
      for (size_t k = open; k > 0; --k)
        if (!IsNeutral(types[k - 1])) {
          context = Strong(types[k - 1]);
          break;
        }
      if (context != outside) resolved = context;
    }
    types[open] = types[close] = resolved;
  }
  // N1-N2: neutrals between two pieces of one direction take it, others the paragraph's.
  for (size_t i = 0; i < types.size();) {
    if (!IsNeutral(types[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < types.size() && IsNeutral(types[j])) ++j;
    const PieceDirection before = i == 0 ? outside : Strong(types[i - 1]);
    const PieceDirection after = j == types.size() ? outside : Strong(types[j]);
    const PieceDirection resolved = before == after ? before : outside;
    for (size_t k = i; k < j; ++k) types[k] = resolved;
    i = j;
  }
  // I1-I2.
  std::vector<int> levels(types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    switch (types[i]) {
      case PieceDirection::Right:
        levels[i] = 1;
        break;
      case PieceDirection::Number:
        levels[i] = 2;
        break;
      default:
        levels[i] = rightToLeft ? 2 : 0;
        break;
    }
  }
  return levels;
}

std::vector<size_t> VisualOrder(std::vector<int> levels, const std::vector<PieceDirection>& pieces,
                                bool rightToLeft) {
  const int base = rightToLeft ? 1 : 0;
  for (size_t i = levels.size(); i > 0 && pieces[i - 1] == PieceDirection::Blank; --i) levels[i - 1] = base;
  std::vector<size_t> order(levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (levels.empty()) return order;
  const int highest = *std::max_element(levels.begin(), levels.end());
  int lowestOdd = highest + 1;
  for (const int l : levels)
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  for (int level = highest; level >= lowestOdd; --level) {
    for (size_t i = 0; i < order.size();) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + i, order.begin() + j);
      i = j;
    }
  }
  return order;
}

LineOrder OrderLines(const litehtml::document::ptr& doc, bool rightToLeftInterface) {
  LineOrder result;
  if (doc) Walk(doc->root(), rightToLeftInterface, result, nullptr);
  return result;
}

int LineOrder::BulletLeft(int markerLeft, int width, int markerMiddle) const {
  // The bullet of an item drawn outside its text (left of the item's edge)
  // or inside it (at the edge), on the item's first line; it moves into the
  // room the line left free at its right.
  for (const ListItem& item : listItems)
    if (markerMiddle >= item.top && markerMiddle <= item.bottom && markerLeft >= item.left - 3 * item.room - 8 &&
        markerLeft <= item.left + 2 * item.room)
      return item.lineRight + std::max(1, (item.room - width) / 2);
  return markerLeft;
}

}  // namespace cvn_html
