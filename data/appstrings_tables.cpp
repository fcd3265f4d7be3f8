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
