// The head that opens every page: the UTF-8 meta tag, the title, a style
// block in the theme's colours and the highlight script; and the inline
// styles of form inputs.
#pragma once

#include <string>
#include <string_view>

// The page colours; "black", "white", "blue", "red" and "blue" until
// APPLYTHEMETOCSS copies the palette in.
extern std::string CSSFG, CSSBG, CSSLINKCOLOR, CSSLINKOVER, CSSLINKACTIVE;

// Everything up to and including "<body>"; the caller appends the body and
// "</body></html>".
std::string HTMLHEAD(const std::string& title);
// Copies the palette into the page colours (as "#RRGGBB").
void APPLYTHEMETOCSS();
std::string STYLEINPUT();
std::string STYLESUBMIT();
// A text for a page: XMLENCODE_HTML, and the two quote characters too, so
// that it may also stand in an attribute value of either quoting.
std::string HTMLATTR(std::string_view text);
