// APPIMAGES: the generic image service of the HTML views: cached pictures,
// streams passed by handle, pictures painted on request by registered
// painters, dots and rectangles described in the address, and the glyphs of
// speed buttons. Main thread only.
//
// Addresses it serves:
//   "stream=" or "stream:" and an object handle (characters 8 to 27): that
//     live TObjectStream;
//   "paint:" name "." arguments: the painter of that name ("nocache"
//     anywhere keeps the picture out of the cache);
//   "appimages:dot" or "appimages:rect", optionally "." extension, "?" and
//     parameters, as markup ("<size>30</size>") or a list ("size=30;col_fill=RED",
//     "&" instead of ";" when the text holds one);
//   "glyph:" and a component name: that speed button's glyph.
// Pictures leave as 32-bit BMPs with alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/appstreams.h"
#include "platform/gui/gui_component.h"
#include "platform/system/system_object.h"

// A list of texts, each with the stream of its picture (or none yet).
// Look-ups ignore ASCII letter case unless the list is case-sensitive.
class TStreamList {
public:
  explicit TStreamList(bool caseSensitive) : caseSensitive_(caseSensitive) {}
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::string& Strings(int32_t index) const { return items_[index].first; }
  TMemoryStream* Objects(int32_t index) const { return items_[index].second.get(); }
  void SetObject(int32_t index, std::unique_ptr<TMemoryStream> stream);
  // The first entry of the text, -1 when there is none.
  int32_t IndexOf(std::string_view text) const;
  int32_t Add(const std::string& text, std::unique_ptr<TMemoryStream> stream);
  void Clear();

private:
  std::string key(std::string_view text) const;
  bool caseSensitive_;
  std::vector<std::pair<std::string, std::unique_ptr<TMemoryStream>>> items_;
  std::unordered_map<std::string, int32_t> index_;
};

// Writes a picture (any format the view reads) for the arguments.
using TImagePainter = void (*)(const std::string& args, TStream& stream);

struct TPainterEntry {
  std::string Name;
  TImagePainter Painter = nullptr;
};

// The service's state, made on the first request and freed by
// APPIMAGES_DONE. A picture that is not cached stays in WorkStream until
// the next request.
extern std::unique_ptr<TStreamList> ImageCache;
extern std::unique_ptr<TMemoryStream> WorkStream;
extern std::vector<TPainterEntry> Painters;

namespace appimages {

// Serves the address: true with stream set when a picture was found or
// made; the "stream=" form sets the stream it names and answers false.
// root is where "glyph:" searches (nullptr: the main window).
bool ONIMAGEREQUEST(const std::string& address, TStream*& stream, bool useCache,
                    TComponent* root);

}  // namespace appimages

// Adds the painter, or replaces the routine of the one of that name.
void REGISTERPAINTER(const std::string& name, TImagePainter painter);
// Frees every cached stream and empties ImageCache.
void CLEARIMAGECACHE();
// Unit end: the painters, the cache and the work stream go.
void APPIMAGES_DONE();
