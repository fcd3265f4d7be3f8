// The installed font family for a face name of the program's texts: Tahoma
// is DejaVu Sans, Arial, Helvetica and Verdana Liberation Sans, Times
// Liberation Serif, Courier Liberation Mono (the faces the pages name too);
// other names stay.
#pragma once

#include <string>

namespace platform {
std::string InstalledFontFamily(const std::string& face);
}  // namespace platform
