// The nesting of the HTML a view lays out. litehtml's layout time grows with
// the square of the element depth and its tree is built by recursion, so a
// view takes at most as many levels as the program's markup reader does;
// deeper elements are cut out of the text before it reaches litehtml.
#pragma once

#include <cstdint>
#include <string>

namespace cvn_html {

// The deepest element level a view lays out (the markup reader's limit).
inline constexpr int32_t kMaxNesting = 1000;
// The attributes of one element a view reads (the parser's time grows with
// the square of their count); the rest are left out.
inline constexpr int32_t kMaxAttributes = 64;
// The elements a view lays out below one element, and on the whole page;
// inside tables each open table counts an element twice over, as the
// layout of a table lays its content out twice. What comes past either cap
// is left out, with its content. (Words and the spaces between them, which
// litehtml lays out as elements too but at an eighth of the cost, count
// towards the levels a page lays out: see CutDeepNesting.)
inline constexpr int32_t kMaxChildren = 2000;
inline constexpr int64_t kMaxElements = 10000;

// The caps a cut applies besides the depth (tests of the depth alone lift
// them).
struct TLayoutCaps {
  int32_t Attributes = kMaxAttributes;
  int32_t Children = kMaxChildren;
  int64_t Elements = kMaxElements;
  bool Levels = true;  // the levels of all elements and words together
};
inline constexpr TLayoutCaps kNoLayoutCaps{INT32_MAX - 1, INT32_MAX, INT64_MAX / 4, false};

struct TNestingCut {
  std::string Text;     // the HTML without the elements below maxDepth
  int32_t Cut = 0;      // the elements left out (their content with them)
  size_t FirstCut = 0;  // the byte offset of the first one in the input
  int32_t Depth = 0;    // the deepest level kept (maxDepth, or less when cut again)
  bool Plain = false;   // the page could not be cut: Text shows it as plain text
  // Past the caps of one level and of the page: the elements and texts
  // left out (their content with them) and the byte of the first.
  int32_t Crowded = 0;
  size_t FirstCrowded = 0;
  // Attributes left out past kMaxAttributes of an element, and the byte of
  // the first.
  int32_t Attributes = 0;
  size_t FirstAttribute = 0;
};

// The text with every element deeper than maxDepth left out together with
// its content. Levels are counted as the views' HTML parser nests the tags
// (the HTML tree construction as far as it decides the depth): empty
// elements (br, img, ...) hold nothing; a start tag closes what the parser
// closes (a paragraph, list item, heading, table cell or row) and the
// parser's implied table sections and rows count; an end tag closes only
// what is in its scope (not across object, table, td, th, caption, applet,
// marquee, template, and for other elements not across a "special" one);
// formatting elements that the parser reopens (b, i, a, ... after a close)
// count where it reopens them, as does its adoption of misnested ones; svg
// and math hold foreign content; text in script, style, textarea, title,
// xmp, iframe, noembed and noframes is not markup (noscript is); comments
// are skipped. Inside tables fewer levels are allowed: each open table
// halves the depth allowed (the layout of a table lays its content out
// twice). More than 32 formatting elements open at once and templates
// nested more than four deep are left out too (the parser's time grows
// steeply with them), and so is what comes in the deeper half of the
// levels once the elements and words there hold about as many levels as
// one chain of maxDepth elements (the layout's time grows with the level
// of each). Past kMaxAttributes attributes of a tag, kMaxChildren elements
// below one element, kMaxElements on the page (elements in tables counted
// twice for each open table) and the levels a page lays out (the levels of
// all its elements, and of its words at an eighth, together at most 3/5 of
// kMaxNesting²), the rest is left out too; a text is kept up to the word
// that fits. The cut's work and memory grow with the text's length (an end
// tag that rearranges formatting elements costs the levels above the one
// it moves).
TNestingCut CutDeepNesting(const std::string& html, int32_t maxDepth = kMaxNesting,
                           const TLayoutCaps& caps = TLayoutCaps{});

// The depth of the element tree the HTML parser of the views builds from
// html (its html element is level 1).
int32_t ParsedDepth(const std::string& html);

// The cut that a view lays out: CutDeepNesting, checked against the depth
// the parser builds (which adds its html and body elements); a shape the
// cut does not quite foresee is cut again with half the levels, one it does
// not foresee at all is shown as plain text. At most three cuts and three
// parses, so no page costs more than a few times its parse.
TNestingCut CutToParsedDepth(const std::string& html, int32_t maxDepth = kMaxNesting,
                             const TLayoutCaps& caps = TLayoutCaps{});

}  // namespace cvn_html
