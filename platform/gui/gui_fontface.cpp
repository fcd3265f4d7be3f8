/*
 * Lower-cases a copy of the name, ASCII letters only, and compares it with the known faces; a name
 * that matches none comes back as given, capitals included.
 */
#include "platform/gui/gui_fontface.h"

namespace platform {

std::string InstalledFontFamily(const std::string& face) {
  std::string f = face;
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (f == "arial" || f == "helvetica" || f == "sans-serif" || f == "verdana") return "Liberation Sans";
  if (f == "tahoma") return "DejaVu Sans";
  if (f == "times" || f == "times new roman" || f == "serif") return "Liberation Serif";
  if (f == "courier" || f == "courier new" || f == "monospace") return "Liberation Mono";
  return face;
}

}  // namespace platform
