// The consistency check of the translation tables: each text keeps what its
// key needs at run time (inserts, the "||" forms, HTML tags, placeholders,
// accelerators, a trailing blank), and the key columns stay as shipped.
#pragma once

#include <string>
#include <vector>

#include "tools/strings_table.h"

namespace cvnstrings {

struct CheckOptions {
  // Every cell must hold a text.
  bool Complete = true;
  // The first three tables' key columns must be the shipped ones, in order;
  // a fourth table (the screens' texts) may follow with keys of its own.
  bool KeyColumns = true;
};

// The English text that a key shows: the key without its "{{...}}" notes and
// without a "|=|" context part.
std::string ShownEnglish(const std::string& key);

// The faults of one text against its key (empty: none). An empty text is
// not judged here.
std::vector<std::string> CheckCell(const std::string& key, const std::string& language, const std::string& text);

// The faults of the tables, given in the order "common", "music", "cvn"
// and, when there, "screen", each as "file:line: language: message". A
// table after the first three may not repeat a key of one of them.
std::vector<std::string> CheckTables(const std::vector<Table>& tables, const CheckOptions& options);

}  // namespace cvnstrings
