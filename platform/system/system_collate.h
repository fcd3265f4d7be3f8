// Text order of the user's language: the one place where the program
// compares texts the way the user's locale sorts them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Compares two UTF-8 texts in the collation order of the system locale,
// letter case counting: -1, 0 or 1. Safe on any thread (each thread keeps
// its own collator).
int CompareLocale(std::string_view a, std::string_view b);

// Fixes the collation locale to a name such as "en_US" so that tests do not
// depend on the machine; an empty name returns to the system locale.
void SetCollationLocaleForTests(const std::string& name);

}  // namespace platform
