// The four built-in translation tables: "Common_strings" (words of any
// interface), "Music_strings" (music terms and the General MIDI sounds),
// "CVN_strings" (the program's own texts) and "CVN_screen_strings" (the
// further texts of the program's screens, searched last). Their sources
// are the files in resources/strings/, turned into code at build time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One row: the English key and its translation record (per language 0x01,
// code, 0x02, text, 0x03).
struct TBuiltinRow {
  const char* Key;
  const char* Record;
};

struct TBuiltinTable {
  const char* Name;
  const TBuiltinRow* Rows;
  size_t Count;
};

const TBuiltinTable& BUILTINTABLE_COMMON();
const TBuiltinTable& BUILTINTABLE_MUSIC();
const TBuiltinTable& BUILTINTABLE_CVN();
const TBuiltinTable& BUILTINTABLE_SCREEN();

// The tables in registration order, which is also their lookup order.
std::vector<const TBuiltinTable*> BUILTINTABLES();

// Hands every row to the string store through _S_ADD_LOOKUP: per table the
// group mark first, then its rows in order. Runs once at start-up, before
// the store starts (the store queues the rows until then).
void REGISTERBUILTINTABLES();

// The text of the built-in tables for the English text in the language of
// that three-letter code ("deu"), without the string store (for what shows
// before it starts); the English text when no table has it in the language.
std::string BUILTINTEXT(const std::string& english, const std::string& language);
