// Line templates of the program's pages: conditional blocks, calculated
// inserts and the cut of the rest of the page, resolved in place.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The resolver: answers the text for a name (an insert) or for a whole
// condition line ("1" is true).
using TOnCalc = std::function<std::string(const std::string& name)>;

// The most inserts resolved in one line; a result that brings back its own
// insert stops here, the rest of the line stays and a warning is logged.
inline constexpr int CALCRESOLVELIMIT = 256;

// Applies the directives to the lines in place. Lines are only changed or
// emptied, never added or removed. A condition line begins "<if " and is
// longer than 6 characters; an exact "</if>" ends the open block, which is
// emptied (both lines included) when its condition was not "1"; a new
// condition line drops an open block (no nesting). "<calc NAME>" (its ">"
// within 100 characters) is replaced by the resolver's answer, searched again
// from the line's start; an answer holding "<cut_from_here>" empties its line
// and all following lines.
void DORESOLVECALC(std::vector<std::string>& lines, const TOnCalc& onCalc);
