/*
 * Replaces "<dotmap ...>" tags in a text by HTML: a picture with numbered dots and a legend
 * paragraph per dot. RESOLVEDOTMAPSA finds the tags and RESOLVEDOTMAPA turns one into HTML, taking
 * its map from a cache shared by all calls or having newMap build it and draw the picture into a
 * stream. The HTML names that stream object instead of holding the picture, so the cache must live
 * as long as the HTML is in use. DELETEDOTMAPS ends both maps and streams.
 */
#include "data/appdotmap.h"

#include <algorithm>
#include <cmath>

#include <memory>
#include <vector>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/appxml.h"
#include "foundation/apputils.h"

namespace {

// Each map node's Obj is a plain pointer to a stream owned by Streams. The streams are held by
// unique_ptr, so they keep their address when the vector grows.
struct TDotMapCache {
  std::unique_ptr<TXMLNode> Maps;
  std::vector<std::unique_ptr<TDotMapStream>> Streams;
};

TDotMapCache& cache() {
  static TDotMapCache c;
  return c;
}

// Draws the map's picture with a yellow numbered disc on every dot into its
// stream, in the picture's own format; the stream stays empty when the
// picture does not load.
void renderMap(TXMLNode& map, TMemoryStream& stream) {
  const std::string img = map.GETATTRIBUTE("img");
  std::unique_ptr<TGraphic> picture;
  const char* format = nullptr;
  // The extension is searched anywhere in the name and in lower case only. A name with neither
  // extension leaves picture null, and the function returns before writing.
  if (img.find(".png") != std::string::npos) {
    picture = RESOURCES->GETPNG(img);
    format = "PNG";
  } else if (img.find(".bmp") != std::string::npos) {
    picture = RESOURCES->GETBITMAP(img);
    format = "BMP";
  }
  if (!picture || picture->Empty()) return;

  // The clip: four numbers, missing or wrong ones 0.
  int32_t clip[4] = {0, 0, 0, 0};
  std::string rest = map.GETATTRIBUTE("clip"), item;
  for (int i = 0; i < 4 && !rest.empty(); ++i) {
    CLIPTONEXTTOKEN(rest, item, ",", true);
    clip[i] = static_cast<int32_t>(STRTOINT64(item, 0));
  }
  // "10,20,110,80" has differences of 100 and 60 and is cropped. "10,20" leaves the last two at 0,
  // so the differences are negative and the whole picture stays. Cropping comes before drawing, so
  // dot positions count within the cropped picture.
  if (clip[2] - clip[0] > 0 && clip[3] - clip[1] > 0) picture->Crop(clip[0], clip[1], clip[2], clip[3]);

  const std::string font = "Arial";
  int32_t w99 = 0, h99 = 0;
  TGraphic::TextExtent("99", font, 12, w99, h99);
  // One radius serves all dots, measured on the widest label expected. 0.7 of the longer side is
  // about half the diagonal of a square, so the digits fit inside: 16 x 14 gives 11.2, rounded to
  // 11.
  const int32_t radius = static_cast<int32_t>(std::nearbyint(0.7 * std::max(w99, h99)));
  if (TXMLNode* file = map.FINDCHILD("dotmap"))
    if (TXMLNode* dots = file->FINDCHILD("dots"))
      for (TXMLNode* dot : dots->Children()) {
        const int64_t x = dot->GETATTRIBUTEINT("x"), y = dot->GETATTRIBUTEINT("y");
        // A 0 in either coordinate means the dot has no place: it is not drawn, but its legend
        // still appears.
        if (x == 0 || y == 0) continue;
        // Drops the leading letter and keeps at most two characters: "d7" gives "7", "d12" gives
        // "12".
        const std::string number = dot->Name.substr(1, 2);
        picture->DrawDisc(static_cast<int32_t>(x), static_cast<int32_t>(y), radius,
                          0x00FFFF /* yellow */, 0x000080 /* dark red */);
        int32_t tw = 0, th = 0;
        TGraphic::TextExtent(number, font, 12, tw, th);
        picture->DrawText(static_cast<int32_t>(x - tw / 2), static_cast<int32_t>(y - th / 2), number,
                          font, 12, 0x000000);
      }
  stream.Clear();
  stream.WriteString(picture->SaveToBytes(format));
  // Back to the start, so that a reader gets the picture from its first byte.
  stream.SetPosition(0);
}

TXMLNode* newMap(const std::string& tag, const std::string& id) {
  TDotMapCache& c = cache();
  if (!c.Maps) c.Maps = TXMLNode::CREATE("maps");
  TXMLNode* map = c.Maps->ADDNEWNODE("m");
  map->Tag = 1;
  map->SETATTRIBUTE("id", id);
  for (const char* name : {"img", "dotmap", "width", "height", "align", "clip"}) {
    const std::string value = EXTRACTTAGATTR(tag, name);
    // Empty values are left out, so HASATTRIBUTE later tells whether the tag gave a width, height
    // or align.
    if (!value.empty()) map->SETATTRIBUTE(name, value);
  }
  c.Streams.push_back(std::make_unique<TDotMapStream>());
  map->Obj = c.Streams.back().get();
  if (auto file = RESOURCES->GETXMLFILE(map->GETATTRIBUTE("dotmap"))) {
    // The loaded tree itself becomes the child, with its inner attributes
    // (a copy would keep attributes of leaves only, losing the positions).
    TXMLNode* root = file.release();
    // renderMap and RESOLVEDOTMAPA look the tree up under this name, whatever its root was called.
    // It must be attached before renderMap runs, or no dots are drawn. Without a file the map has
    // a picture but no dots and no legend.
    root->Name = "dotmap";
    map->ADDNODE(std::unique_ptr<TXMLNode>(root));
  }
  renderMap(*map, *c.Streams.back());
  return map;
}

}  // namespace

// Null until the first map is made and again after DELETEDOTMAPS; the cache keeps ownership.
TXMLNode* DOTMAPCACHE() { return cache().Maps.get(); }

void DELETEDOTMAPS() {
  TDotMapCache& c = cache();
  // The nodes go first, so none is left pointing to a freed stream.
  c.Maps.reset();
  c.Streams.clear();
}

std::string RESOLVEDOTMAPA(const std::string& tag) {
  if (!RESOURCES) return {};
  const std::string img = EXTRACTTAGATTR(tag, "img");
  const std::string dotmap = EXTRACTTAGATTR(tag, "dotmap");
  std::string id = EXTRACTTAGATTR(tag, "id");
  // Tags without an id share one map per dotmap file. The first such tag fixes picture, size and
  // clip; a second one needs its own id to differ.
  if (id.empty()) id = dotmap;
  if (img.empty() || dotmap.empty()) return {};
  TXMLNode* map = nullptr;
  if (TXMLNode* maps = DOTMAPCACHE())
    for (TXMLNode* m : maps->Children())
      if (m->GETATTRIBUTE("id") == id) {
        map = m;
        break;
      }
  if (!map) map = newMap(tag, id);
  TXMLNode* file = map->FINDCHILD("dotmap");
  if (map->Tag == 1) {
    map->Tag = 0;
    for (int n = 1; n <= 50 && file; ++n) {
      const std::string d = "d" + std::to_string(n);
      const std::string x = EXTRACTTAGATTR(tag, d + "x");
      const std::string y = EXTRACTTAGATTR(tag, d + "y");
      if (!ISNUMERIC(x, false, false) || !ISNUMERIC(y, false, false)) break;
      TXMLNode* dot = file->FINDNODE("dots>" + d, true);
      dot->SETATTRIBUTE("x", x);
      dot->SETATTRIBUTE("y", y);
    }
  }
  std::string html = "<p><img src=\"Stream=" + OBJ2STR(dynamic_cast<TObject*>(map->Obj)) + "\"";
  for (const char* name : {"width", "height", "align"})
    if (map->HASATTRIBUTE(name)) html += std::string(" ") + name + "=\"" + map->GETATTRIBUTE(name) + "\"";
  html += " border=\"0\">";
  const std::string lang = _S_LANGUAGE_GET(_S_LANGUAGE_DEFAULT);
  if (TXMLNode* dots = file ? file->FINDCHILD("dots") : nullptr)
    for (TXMLNode* dot : dots->Children()) {
      std::string legend;
      if (TXMLNode* t = dot->FINDCHILD(lang)) legend = t->GETVALUE();
      // The current language comes first, then the default one. A dot with neither text gets no
      // legend line.
      if (legend.empty())
        if (TXMLNode* t = dot->FINDCHILD(_S_LANGUAGE_DEFAULT)) legend = t->GETVALUE();
      if (legend.empty()) continue;
      html += "\r\n<p>(" + dot->Name.substr(1, 2) + ") " + legend;
    }
  return html + "\r\n";
}

void RESOLVEDOTMAPSA(std::string& text) {
  size_t pos = 0;
  while ((pos = text.find("<dotmap ", pos)) != std::string::npos) {
    const size_t end = text.find('>', pos);
    // An opening without a closing ">" ends the pass and stays in the text. The first ">" closes
    // the tag, even inside an attribute value.
    if (end == std::string::npos) break;
    const std::string tag = text.substr(pos, end + 1 - pos);
    const std::string html = RESOLVEDOTMAPA(tag);
    // A tag that can't be resolved yields an empty string and so vanishes from the text.
    text.replace(pos, tag.size(), html);
  }
}

void RESOLVEDOTMAPSW(std::string& text) { RESOLVEDOTMAPSA(text); }
