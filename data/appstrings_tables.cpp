/*
 * Feeds the built-in translation tables to the string store and can also search them directly for
 * one text, both in the order BUILTINTABLES gives.
 */
#include "data/appstrings_tables.h"

#include "data/appstrings.h"

std::vector<const TBuiltinTable*> BUILTINTABLES() {
  return {&BUILTINTABLE_COMMON(), &BUILTINTABLE_MUSIC(), &BUILTINTABLE_CVN(), &BUILTINTABLE_SCREEN()};
}

void REGISTERBUILTINTABLES() {
  for (const TBuiltinTable* table : BUILTINTABLES()) {
    _S_ADD_LOOKUP("[[Group]]", table->Name);
    for (size_t i = 0; i < table->Count; ++i) _S_ADD_LOOKUP(table->Rows[i].Key, table->Rows[i].Record);
  }
}

std::string BUILTINTEXT(const std::string& english, const std::string& language) {
  if (language.empty() || language == "eng") return english;
  for (const TBuiltinTable* table : BUILTINTABLES())
    for (size_t i = 0; i < table->Count; ++i) {
      if (english != table->Rows[i].Key) continue;
      const std::string_view record = table->Rows[i].Record;
      // The bytes around the code make it match only as a whole language field, not as letters
      // inside a translated text.
      const std::string mark = "\x01" + language + "\x02";
      const size_t at = record.find(mark);
      // A row without this language does not end the search: a later row or table with the same
      // key may have it.
      if (at == std::string_view::npos) continue;
      const size_t from = at + mark.size();
      const size_t to = record.find('\x03', from);
      return std::string(
          record.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    }
  return english;
}
