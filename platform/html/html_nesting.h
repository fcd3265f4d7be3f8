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
};

// The text with every element deeper than maxDepth left out together with
// its content. Levels are counted as a browser's parser nests the tags:
// empty elements (br, img, ...) hold nothing, a paragraph, list item, table
// cell or row closes the open one its start ends, an end tag closes the
// nearest open element of its name (and those inside it), text in script,
// style, textarea and title is not markup, comments are skipped. Linear in
// the text's length.
TNestingCut CutDeepNesting(const std::string& html, int32_t maxDepth = kMaxNesting);

}  // namespace cvn_html
