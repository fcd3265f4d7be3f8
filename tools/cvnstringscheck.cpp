// Checks the translation tables.
//
//   cvnstringscheck [--allow-empty] [--any-keys] common.tsv music.tsv cvn.tsv [screen.tsv]
//
// Prints one line per fault and exits with 1 when there is any.
// --allow-empty accepts cells without a text; --any-keys skips the check of
// the key columns against the shipped ones. The fourth table holds keys of
// its own, none of them a key of the first three.
#include <iostream>
#include <string>
#include <vector>

#include "tools/strings_check.h"

int main(int argc, char** argv) {
  cvnstrings::CheckOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--allow-empty")
      options.Complete = false;
    else if (a == "--any-keys")
      options.KeyColumns = false;
    else if (!a.empty() && a[0] == '-') {
      std::cerr << "usage: cvnstringscheck [--allow-empty] [--any-keys] table.tsv ...\n";
      return 2;
    } else
      files.push_back(a);
  }
  if (files.empty()) {
    std::cerr << "usage: cvnstringscheck [--allow-empty] [--any-keys] table.tsv ...\n";
    return 2;
  }
  std::vector<std::string> faults;
  std::vector<cvnstrings::Table> tables;
  for (const auto& f : files) {
    std::string text;
    if (!cvnstrings::ReadWholeFile(f, text)) {
      faults.push_back(f + ": cannot be read");
      continue;
    }
    tables.push_back(cvnstrings::ParseTable(f, text, faults));
  }
  if (faults.empty()) faults = cvnstrings::CheckTables(tables, options);
  for (const auto& f : faults) std::cout << f << "\n";
  if (!faults.empty()) {
    std::cout << faults.size() << " faults\n";
    return 1;
  }
  size_t rows = 0;
  for (const auto& t : tables) rows += t.rows.size();
  std::cout << "translation tables: " << rows << " rows, no faults\n";
  return 0;
}
