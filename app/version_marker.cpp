// The version text inside the program's binary, where GETVERSIONSTR finds it.
#include "foundation/appversion.h"

extern "C" {
extern const char CVN_FILE_VERSION[];
[[gnu::used]] const char CVN_FILE_VERSION[] = CVN_VERSION_MARKER_PREFIX CVN_VERSION_TEXT;
}
