// This computer's identity for the web API.
#pragma once

#include <string>

// A stable, application-specific id of this computer (never the raw machine
// id): upper-case 8-4-4-4-12 hexadecimal, empty when the computer has none.
std::string HARDWARESIGNATURE();
