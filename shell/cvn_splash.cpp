#include "shell/cvn_splash.h"

bool ISSPLASHING() { return false; }

void SPLASH(const std::string&) {}
