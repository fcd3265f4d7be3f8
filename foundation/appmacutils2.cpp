/*
 * Passes on the platform layer's application-specific machine id as it stands.
 */
#include "foundation/appmacutils2.h"

#include "platform/system/system_folders.h"

std::string HARDWARESIGNATURE() { return platform::MachineAppSpecificId(); }
