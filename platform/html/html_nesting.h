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

struct TNestingCut {
  std::string Text;     // the HTML without the elements below maxDepth
  int32_t Cut = 0;      // the elements left out (their content with them)
  size_t FirstCut = 0;  // the byte offset of the first one in the input
  int32_t Depth = 0;    // the deepest level kept (maxDepth, or less when cut again)
  bool Plain = false;   // the page could not be cut: Text shows it as plain text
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
// of each). The cut's work and memory grow with the text's length (an
// end tag that rearranges formatting elements costs the levels above
// the one it moves).
TNestingCut CutDeepNesting(const std::string& html, int32_t maxDepth = kMaxNesting);

// The depth of the element tree the HTML parser of the views builds from
// html (its html element is level 1).
int32_t ParsedDepth(const std::string& html);

// The cut that a view lays out: CutDeepNesting, checked against the depth
// the parser builds (which adds its html and body elements); a shape the
// cut does not quite foresee is cut again with half the levels, one it does
// not foresee at all is shown as plain text. At most three cuts and three
// parses, so no page costs more than a few times its parse.
TNestingCut CutToParsedDepth(const std::string& html, int32_t maxDepth = kMaxNesting);

}  // namespace cvn_html
