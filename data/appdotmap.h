// Dot maps: a "<dotmap ...>" tag in a course text names a picture and a
// dot-map file of the resource pack; it is replaced by an image tag of the
// picture with numbered discs on its dots, followed by one legend line per
// dot in the current language. Rendered maps are cached by "id" for the
// program's lifetime. Main thread only.
#pragma once

#include <string>

#include "foundation/appstreams.h"
#include "platform/system/system_object.h"

class TXMLNode;

// The rendered picture of a map, named in the HTML by its object handle.
class TDotMapStream : public TObject, public TMemoryStream {};

// Replaces every dot-map tag of the text by its HTML.
void RESOLVEDOTMAPSA(std::string& text);
// The same; texts are UTF-8 already, so nothing is converted first.
void RESOLVEDOTMAPSW(std::string& text);
// The HTML of one tag; empty without a resource pack or without "img" or
// "dotmap".
std::string RESOLVEDOTMAPA(const std::string& tag);
// Frees the rendered pictures and the cache.
void DELETEDOTMAPS();
// The cache node "maps" (nullptr before the first map), for tests.
TXMLNode* DOTMAPCACHE();
