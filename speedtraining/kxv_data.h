// KXV_DATA: the speed trainer's built-in catalogue of exercises: the index
// of all drills (page 3000), the drill pages (an HTML explanation followed
// by the exercise text) and the demo exercises, chosen by page id. The
// drills' sentences and notes are embedded resources "kxv/<id>.txt": the
// sentences ("li " an item, "+ " a continuation of the item before, "li! "
// an item that is not translated), a line "---", then the exercise text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TKxvPage {
  int32_t Id;
  const char* Index;  // the number on the index page, "" when not listed
  const char* Title;
};
// The catalogue's pages in id order.
const std::vector<TKxvPage>& KXVPAGES();

// Appends the lines of page id (nothing for an id not in the catalogue, or,
// with one error in the log, for a page whose embedded text is missing);
// current marks that drill on the index page.
void LOADKXVPAGE(std::vector<std::string>& lines, int32_t id, int32_t current);
