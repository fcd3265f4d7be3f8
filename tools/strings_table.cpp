/*
 * Turns a table text into rows and builds the output forms made from them. ParseTable cuts the
 * text into lines and these into cells, reports structural faults and keeps the rows that pass, so
 * one bad line does not hide the faults of the next. RowRecord packs a row's texts with their
 * language codes, and FillPlaceholders puts values in place of marks.
 */
#include "tools/strings_table.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace cvnstrings {

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    // A line with n tabs gives n + 1 fields, so empty cells and a trailing tab are kept and the
    // count can be checked against 16.
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::string where(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

Table ParseTable(const std::string& path, const std::string& text, std::vector<std::string>& errors) {
  Table table;
  table.path = path;
  if (text.empty()) {
    errors.push_back(where(path, 1) + "the file is empty");
    return table;
  }
  if (text.back() != '\n') errors.push_back(where(path, 1) + "the last line does not end in LF");
  std::set<std::string> seen;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Steps over the LF, so a final LF ends the loop without an empty extra line, and a last line
    // without LF is still parsed.
    start = end + 1;
    ++lineNo;
    if (line.find('\r') != std::string::npos) {
      errors.push_back(where(path, lineNo) + "CR in the line");
      continue;
    }
    const std::vector<std::string> fields = splitTabs(line);
    if (lineNo == 1) {
      bool good = fields.size() == 16 && fields[0] == "key";
      for (size_t i = 0; good && i < kLanguages.size(); ++i) good = fields[i + 1] == kLanguages[i];
      if (!good) errors.push_back(where(path, 1) + "the header is not \"key\" and the fifteen language codes");
      continue;
    }
    if (fields.size() != 16) {
      errors.push_back(where(path, lineNo) + std::to_string(fields.size()) + " fields, expected 16");
      continue;
    }
    TableRow row;
    row.line = lineNo;
    row.key = fields[0];
    for (size_t i = 0; i < 15; ++i) row.cells[i] = fields[i + 1];
    if (row.key.empty()) {
      errors.push_back(where(path, lineNo) + "empty key");
      continue;
    }
    // The first row of a repeated key stays in the table; later ones are reported and dropped.
    if (!seen.insert(row.key).second) {
      errors.push_back(where(path, lineNo) + "the key \"" + row.key + "\" is repeated");
      continue;
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::string RowRecord(const TableRow& row) {
  std::string record;
  for (size_t i = 0; i < row.cells.size(); ++i) {
    if (row.cells[i].empty()) continue;
    record += '\x01';
    record += kLanguages[i];
    record += '\x02';
    record += row.cells[i];
    record += '\x03';
  }
  return record;
}

std::string FillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string mark = "@" + name + "@";
    size_t pos = 0;
    while ((pos = text.find(mark, pos)) != std::string::npos) {
      text.replace(pos, mark.size(), value);
      // Continues behind the inserted value, so a value that contains its own mark is not replaced
      // again without end. Marks of later pairs inside it are still filled.
      pos += value.size();
    }
  }
  return text;
}

}  // namespace cvnstrings
