// Names of the calendar in the user's language.
#pragma once

#include <string>

namespace platform {

// The short name of a month (1..12) in the system locale, such as "Mar";
// empty outside 1..12.
std::string ShortMonthName(int month);

// Fixes the locale of the month names to a name such as "en_US" so that
// tests do not depend on the machine; an empty name returns to the system
// locale.
void SetMonthNameLocaleForTests(const std::string& name);

}  // namespace platform
