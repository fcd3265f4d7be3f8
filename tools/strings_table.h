// The built-in translation tables as the developers keep them: one text
// file per table, UTF-8 with LF line ends, a header line "key" followed by
// the fifteen language codes, then one line per key with the key and the
// fifteen texts joined by TAB. No quoting and no escapes: every character
// of a cell is its own, trailing blanks included.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace cvnstrings {

// Column order of the tables, which is also the order of each record.
inline constexpr std::array<const char*, 15> kLanguages = {
    "ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
    "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"};

struct TableRow {
  int line = 0;  // 1-based line in the file
  std::string key;
  std::array<std::string, 15> cells;
};

struct Table {
  std::string path;
  std::vector<TableRow> rows;
};

// Parses a table text; structural faults (a wrong header, a line with the
// wrong number of cells, CR, a missing final LF, an empty key, a repeated
// key) go to errors as "path:line: message".
Table ParseTable(const std::string& path, const std::string& text, std::vector<std::string>& errors);

// Reads the file whole; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// The record of a row: per non-empty cell 0x01, code, 0x02, text, 0x03.
std::string RowRecord(const TableRow& row);

// Replaces every "@NAME@" of the given pairs.
std::string FillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace cvnstrings
