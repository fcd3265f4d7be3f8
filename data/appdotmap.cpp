#include "data/appdotmap.h"

#include <memory>
#include <vector>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/appxml.h"
#include "foundation/apputils.h"

namespace {

struct TDotMapCache {
  std::unique_ptr<TXMLNode> Maps;
  std::vector<std::unique_ptr<TDotMapStream>> Streams;
};

TDotMapCache& cache() {
  static TDotMapCache c;
  return c;
}

TXMLNode* childNamed(TXMLNode* node, const std::string& name) {
  if (!node) return nullptr;
  for (TXMLNode* c : node->Children())
    if (c->Name == name) return c;
  return nullptr;
}

TXMLNode* newMap(const std::string& tag, const std::string& id) {
  TDotMapCache& c = cache();
  if (!c.Maps) c.Maps = TXMLNode::CREATE("maps");
  TXMLNode* map = c.Maps->ADDNEWNODE("m");
  map->Tag = 1;
  map->SETATTRIBUTE("id", id);
  for (const char* name : {"img", "dotmap", "width", "height", "align", "clip"}) {
    const std::string value = EXTRACTTAGATTR(tag, name);
    if (!value.empty()) map->SETATTRIBUTE(name, value);
  }
  c.Streams.push_back(std::make_unique<TDotMapStream>());
  map->Obj = c.Streams.back().get();
  if (auto file = RESOURCES->GETXMLFILE(map->GETATTRIBUTE("dotmap"))) {
    auto root = TXMLNode::CREATE("dotmap");
    root->COPYFROM(file.get());
    root->Name = "dotmap";
    map->ADDNODE(std::move(root));
  }
  // The picture with its discs is drawn into the stream by the picture
  // layer; until it offers that drawing the stream stays empty.
  return map;
}

}  // namespace

TXMLNode* DOTMAPCACHE() { return cache().Maps.get(); }

void DELETEDOTMAPS() {
  TDotMapCache& c = cache();
  c.Maps.reset();
  c.Streams.clear();
}

std::string RESOLVEDOTMAPA(const std::string& tag) {
  if (!RESOURCES) return {};
  const std::string img = EXTRACTTAGATTR(tag, "img");
  const std::string dotmap = EXTRACTTAGATTR(tag, "dotmap");
  std::string id = EXTRACTTAGATTR(tag, "id");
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
  TXMLNode* file = childNamed(map, "dotmap");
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
  if (TXMLNode* dots = childNamed(file, "dots"))
    for (TXMLNode* dot : dots->Children()) {
      std::string legend;
      if (TXMLNode* t = childNamed(dot, lang)) legend = t->GETVALUE();
      if (legend.empty())
        if (TXMLNode* t = childNamed(dot, _S_LANGUAGE_DEFAULT)) legend = t->GETVALUE();
      if (legend.empty()) continue;
      html += "\r\n<p>(" + dot->Name.substr(1, 2) + ") " + legend;
    }
  return html + "\r\n";
}

void RESOLVEDOTMAPSA(std::string& text) {
  size_t pos = 0;
  while ((pos = text.find("<dotmap ", pos)) != std::string::npos) {
    const size_t end = text.find('>', pos);
    if (end == std::string::npos) break;
    const std::string tag = text.substr(pos, end + 1 - pos);
    const std::string html = RESOLVEDOTMAPA(tag);
    text.replace(pos, tag.size(), html);
  }
}

void RESOLVEDOTMAPSW(std::string& text) { RESOLVEDOTMAPSA(text); }
