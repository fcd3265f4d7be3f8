// AppGlobal: the account state that lower units may ask about. The central
// administrator installs its test when it is created and removes it when it
// goes; main thread only.
#pragma once

#include <functional>

// Whether the current user has an account; empty at start.
extern std::function<bool()> GETUSERREGISTERED;

// The answer of GETUSERREGISTERED when it is set, else false.
bool ISUSERREGISTERED();
