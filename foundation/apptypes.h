// Small value types shared by the whole program.
#pragma once

#include "platform/system/system_types.h"
