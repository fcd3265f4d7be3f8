// cvnmask: writes the built-in mask strings from their coverage pictures.
//
//   cvnmask --out FILE NAME WIDTH HEIGHT PICTURE [NAME WIDTH HEIGHT PICTURE ...]
//       writes one string constant per mask, in the order given, as the
//       lines of an initialiser list; stops (exit 1, naming the file) when a
//       picture is missing, unreadable or not of its size.
//   cvnmask --decode MASK OUT.png
//       paints the mask string black on white into a PNG picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/mask_encode.h"
#include "ui/appbmp.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "cvnmask: %s\n", message.c_str());
  return 1;
}

bool number(const char* text, int32_t& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 1 || v > 100000) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int decode(const std::string& mask, const std::string& out) {
  TScanLines probe(0, 0);
  const TRect box = probe.PAINTMASKSTRING(mask, 0xFF000000, {0, 0}, 4, 0);
  if (box.Right < 1 || box.Bottom < 1) return fail("the mask has no pixels");
  TScanLines surface(box.Right, box.Bottom);
  surface.ALLWHITE();
  surface.PAINTMASKSTRING(mask, 0xFF000000, {0, 0}, 4, 255);
  surface.ENDUPDATE();
  const std::string png = surface.Bitmap->SaveToBytes("PNG");
  std::ofstream file(out, std::ios::binary);
  if (png.empty() || !(file << png) || !file.flush()) return fail("cannot write " + out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--decode") return decode(args[1], args[2]);
  if (args.size() < 6 || args[0] != "--out" || (args.size() - 2) % 4 != 0)
    return fail("usage: cvnmask --out FILE (NAME WIDTH HEIGHT PICTURE)... | --decode MASK OUT.png");
  std::string text = "// Made by cvnmask from the coverage pictures; not to be edited.\n";
  for (size_t i = 2; i < args.size(); i += 4) {
    const std::string& name = args[i];
    int32_t w = 0, h = 0;
    if (!number(args[i + 1].c_str(), w) || !number(args[i + 2].c_str(), h))
      return fail("the size of " + name + " is no size: " + args[i + 1] + "x" + args[i + 2]);
    std::vector<uint8_t> coverage;
    std::string error;
    if (!cvnmask::LOADCOVERAGE(args[i + 3], w, h, coverage, error)) return fail(error);
    const std::string mask = cvnmask::ENCODE(name, w, h, coverage);
    if (mask.empty()) return fail("the mask name " + name + " holds \"=\"");
    text += "    std::string_view{" + cvnmask::ESCAPED(mask) + "},\n";
  }
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  if (!(file << text) || !file.flush()) return fail("cannot write " + args[1]);
  return 0;
}
