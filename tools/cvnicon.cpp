// cvnicon: makes the program's icon from the logo maker's figure.
//
//   cvnicon OUTDIR ID
//       writes OUTDIR/48x48/apps/ID.png, 128x128 and 256x256 the same way
//       (the logo maker's figure on a transparent square) and
//       OUTDIR/scalable/apps/ID.svg, the same figure as vector shapes: the
//       icon theme layout of the desktop, under the application id.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_screen.h"
#include "ui/cvn_logo.h"

namespace {

bool writeFile(const std::string& file, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (bytes.empty() || !(out << bytes) || !out.flush()) {
    std::fprintf(stderr, "cvnicon: cannot write %s\n", file.c_str());
    return false;
  }
  return true;
}

std::string num(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

// The figure of the logo maker as SVG shapes on a 1000 x 1000 square: the
// same layout and the same order of drawing.
std::string figureSvg() {
  const double W = 1000, H = 1000;
  auto hl = [H](const char* p) { return H * LOGOPARAM(p) / 1000; };
  auto wl = [W](const char* p) { return W * LOGOPARAM(p) / 1000; };
  const auto [cx, y0, neckTop, neckBottom, neckLeft, neckRight, headBottom, headTop, headLeft,
              headRight, bodyTop, bodyBottom, bodyLeft, bodyRight, shou] = LOGOLAYOUT(W, H);
  const std::string red = "#f00000", white = "#ffffff";

  std::string svg;
  auto rect = [&](double x1, double y1, double x2, double y2, double rx, double ry,
                  const std::string& fill, const std::string& stroke, double strokeWidth) {
    svg += "  <rect x=\"" + num(x1) + "\" y=\"" + num(y1) + "\" width=\"" + num(x2 - x1) +
           "\" height=\"" + num(y2 - y1) + "\"";
    if (rx > 0) svg += " rx=\"" + num(rx) + "\" ry=\"" + num(ry) + "\"";
    svg += " fill=\"" + fill + "\"";
    if (!stroke.empty())
      svg += " stroke=\"" + stroke + "\" stroke-width=\"" + num(strokeWidth) + "\"";
    svg += "/>\n";
  };
  // Half an ellipse round (x, y), closed by its vertical chord: the right
  // half or the left one.
  auto halfEllipse = [&](double x, double y, double rx, double ry, bool right) {
    svg += "  <path d=\"M " + num(x) + " " + num(y - ry) + " A " + num(rx) + " " + num(ry) +
           " 0 0 " + (right ? "1" : "0") + " " + num(x) + " " + num(y + ry) + " Z\" fill=\"" + red +
           "\"/>\n";
  };

  // The knob on top: a stem and a ring.
  {
    const double d = hl("saha_d"), t = hl("saha_t"), r = hl("saha_r");
    rect(cx - 0.6 * t, headTop - d - t, cx + 0.6 * t, headTop + 1, 0, 0, red, "", 0);
    svg += "  <circle cx=\"" + num(cx) + "\" cy=\"" + num(headTop - d - r) + "\" r=\"" + num(r) +
           "\" fill=\"" + white + "\" stroke=\"" + red + "\" stroke-width=\"" + num(t) + "\"/>\n";
  }
  // The head and the ears.
  {
    const double t = hl("head_t");
    rect(headLeft + t / 2, headTop + t / 2, headRight - t / 2, headBottom - t / 2, 0.75 * t,
         0.75 * t, white, red, t);
    const double h = hl("ears_h") / 2, w = wl("ears_w"), middle = (headTop + headBottom) / 2;
    halfEllipse(headRight - 1, middle, w, h, true);
    halfEllipse(headLeft + 1, middle, w, h, false);
  }
  // The neck and the body with its shoulders.
  rect(neckLeft, neckTop - 1, neckRight, neckBottom + 1, 0, 0, red, "", 0);
  {
    const double s = 1.4 * shou;
    rect(bodyLeft, bodyTop, bodyRight, bodyTop + 2 * s, 0.9 * (bodyRight - neckRight), shou, red,
         red, 1);
    rect(bodyLeft, bodyTop + s, bodyRight, bodyBottom, 0, 0, red, "", 0);
  }
  // The arms and the baton in the left hand.
  const double armA = hl("arms_h") / 2, armD = wl("arms_d"), armW = hl("arms_w");
  halfEllipse(bodyRight + armD, bodyTop + shou + armA, armW, armA, true);
  halfEllipse(bodyLeft - armD, bodyTop + shou + armA, armW, armA, false);
  {
    const double x1 = bodyLeft - armD - armW - wl("baton_x"), y1 = bodyTop + shou + hl("baton_y");
    svg += "  <line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x1 - wl("baton_w")) +
           "\" y2=\"" + num(y1 - hl("baton_h")) + "\" stroke=\"" + red + "\" stroke-width=\"" +
           num(wl("baton_t")) + "\" stroke-linecap=\"round\"/>\n";
  }
  // The legs.
  {
    const double h = hl("legs_h") / 2, w = wl("legs_w"), B = bodyBottom;
    rect(bodyLeft, B - 1, bodyLeft + w, B + h, 0, 0, red, "", 0);
    rect(bodyRight - w, B - 1, bodyRight, B + h, 0, 0, red, "", 0);
    rect(bodyLeft + 1, B - 1, bodyLeft + w - 1, B + 2 * h, 0.45 * w, h, red, red, 1);
    rect(bodyRight - w + 1, B - 1, bodyRight - 1, B + 2 * h, 0.45 * w, h, red, red, 1);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
         "viewBox=\"0 0 1000 1000\">\n"
         "  <title>Corvalen 3</title>\n" +
         svg + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cvnicon OUTDIR ID\n");
    return 1;
  }
  const std::string dir = argv[1], id = argv[2];
  for (int32_t size : {48, 128, 256}) {
    TLogoMaker maker(nullptr);
    std::unique_ptr<TBGRABitmap> logo = maker.MAKEBGRA(3, size, size, -1);
    if (!logo) return 1;
    TBitmap picture;
    picture.SetSize(size, size);
    logo->CopyToCanvas(picture.Canvas(), 0, 0);
    const std::string side = std::to_string(size);
    if (!writeFile(dir + "/" + side + "x" + side + "/apps/" + id + ".png",
                   picture.SaveToBytes("PNG")))
      return 1;
  }
  return writeFile(dir + "/scalable/apps/" + id + ".svg", figureSvg()) ? 0 : 1;
}
