// The account state hook.
#include "foundation/appglobal.h"

std::function<bool()> GETUSERREGISTERED;

bool ISUSERREGISTERED() { return GETUSERREGISTERED ? GETUSERREGISTERED() : false; }
