// The order of the pieces of a page's lines in a right-to-left reading.
//
// litehtml places the pieces of a line (words, links, fields, pictures)
// from left to right in the order of the source, and breaks lines between
// them. After each layout the pieces of every line are put in the order of
// the Unicode bidirectional algorithm. A paragraph takes the direction of its
// first letter (of the interface language when it has none), as a browser
// does for page parts marked "auto": in Arabic or Hebrew a label stands
// right of its choices, a sentence's link at its left end, and a line starts
// at the right edge; an English text stays as it is. A Latin name keeps its
// words' order. The page's blocks, tables and columns are not mirrored.
#pragma once

#include <litehtml/litehtml.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cvn_html {

// What a piece of a line counts as in the ordering.
enum class PieceDirection {
  Left,     // holds a left-to-right letter and no right-to-left one
  Right,    // holds a right-to-left letter
  Number,   // digits without letters ("3.0", "12")
  Neutral,  // punctuation, a blank, a field or a picture
  Blank,    // a blank: neutral, and at a line's end it keeps the paragraph's side
};

// The direction a text piece counts as.
PieceDirection DirectionOfPiece(const std::string& text);

// The punctuation at the ends of a text piece, in bytes of its UTF-8 text:
// what stands before its first and after its last letter or digit. A
// percent or currency sign next to a digit counts with the digits (a
// number's own), a direction mark as a letter, an accent or a joiner with
// its letter, and stops between a Latin letter and a closing bracket with
// the letters ("(A.I.)" has the ends "(" and ")"). The ends read in the
// direction of the words around them: the full stop after "CVN" at the end
// of an Arabic sentence stands left of it.
struct PieceEnds {
  size_t lead = 0, trail = 0;
};
PieceEnds EndsOfPiece(const std::string& text);

// The embedding level of each piece of one line of a paragraph (in reading order),
// resolved as the Unicode algorithm resolves characters (weak types W7,
// paired brackets N0, neutrals N1-N2, implicit levels I1-I2), with the
// paragraph at level 1 when rightToLeft and at 0 otherwise. bracketPairs:
// the places of the neutral pieces that are an opening bracket and its
// closing one, by the opening one's place.
std::vector<int> PieceLevels(const std::vector<PieceDirection>& pieces, bool rightToLeft,
                             const std::vector<std::pair<size_t, size_t>>& bracketPairs = {});

// The visual order, from left to right, of one line's pieces given their
// levels in reading order (L1: blanks at the line's end take the paragraph's
// level; L2: runs reversed from the highest level down to the lowest odd).
std::vector<size_t> VisualOrder(std::vector<int> levels, const std::vector<PieceDirection>& pieces,
                                bool rightToLeft);

// What the drawing needs to know of the order: where a piece of
// punctuation reads right to left (its brackets are drawn mirrored there,
// "[" as "]", as the Unicode algorithm asks), by the piece's place in the
// document; and where a right-to-left list item's first line ends, so that
// its bullet stands right of it.
struct LineOrder {
  std::set<std::pair<int, int>> mirrored;
  // A word whose end punctuation reads in the other direction than its
  // letters, by its place: it is drawn in parts, each at its offset from
  // that place.
  struct Part {
    std::string text;
    int dx = 0;
    bool mirrored =
        false;  // punctuation read right to left: drawn mirrored, its characters from the right
  };
  std::map<std::pair<int, int>, std::vector<Part>> parts;
  struct ListItem {
    int left, top, bottom;  // the item's content edge and its first line
    int lineRight;          // where its first line ends
    int room;               // the room left free right of it for the bullet
  };
  std::vector<ListItem> listItems;

  // The left edge for a bullet drawn at markerLeft (width wide, its middle
  // at markerMiddle) in the document: right of its list item's first line
  // when that reads right to left, else markerLeft.
  int BulletLeft(int markerLeft, int width, int markerMiddle) const;
};

// Puts the pieces of every line of the laid-out document in visual order;
// a line of a right-to-left paragraph whose block is aligned left (the
// default) is moved to the block's right edge (a list item's keeps room for
// its bullet there). Called after each render.
LineOrder OrderLines(const litehtml::document::ptr& doc, bool rightToLeftInterface);

}  // namespace cvn_html
