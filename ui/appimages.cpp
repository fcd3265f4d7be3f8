/*
 * Answers picture requests of the HTML views by address. ONIMAGEREQUEST looks in ImageCache first,
 * then lets a registered painter, the described shapes and the button glyphs try in turn to write
 * into WorkStream; the first that writes anything ends the search. A finished picture either moves
 * into the cache or stays in WorkStream. In both cases the service keeps ownership of the stream
 * it hands out.
 */
#include "ui/appimages.h"

#include <cmath>
#include <cstdlib>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_controls.h"
#include "ui/appbmp.h"
#include "ui/appcolors.h"

std::unique_ptr<TStreamList> ImageCache;
std::unique_ptr<TMemoryStream> WorkStream;
std::vector<TPainterEntry> Painters;

// ------------------------------------------------------------ TStreamList

std::string TStreamList::key(std::string_view text) const {
  // Add and IndexOf both form their keys here, so a stored text and a sought one are folded alike.
  return caseSensitive_ ? std::string(text) : LOWERCASEA(text);
}

void TStreamList::SetObject(int32_t index, std::unique_ptr<TMemoryStream> stream) {
  // The stream held before is freed. With an index out of range nothing changes and the stream
  // passed in is freed on return.
  if (index >= 0 && index < Count()) items_[index].second = std::move(stream);
}

int32_t TStreamList::IndexOf(std::string_view text) const {
  const auto it = index_.find(key(text));
  return it == index_.end() ? -1 : it->second;
}

int32_t TStreamList::Add(const std::string& text, std::unique_ptr<TMemoryStream> stream) {
  // Entries are only appended, and removed all at once by Clear, so the positions kept in index_
  // stay right.
  const int32_t at = Count();
  items_.emplace_back(text, std::move(stream));
  index_.emplace(key(text), at);  // the first entry of a text wins
  return at;
}

void TStreamList::Clear() {
  items_.clear();
  index_.clear();
}

// ------------------------------------------------------------ the service

namespace {

// The largest side of a dot or rect picture.
constexpr int32_t kMaxSide = 4096;

void ensureState() {
  if (!ImageCache) ImageCache = std::make_unique<TStreamList>(false);
  if (!WorkStream) WorkStream = std::make_unique<TMemoryStream>();
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The parameters of an "appimages" address as a node named after the kind;
// nullptr when they give none.
std::unique_ptr<TXMLNode> parameters(const std::string& kind, const std::string& text) {
  // Markup is wrapped in an element named after the kind, because several parameters side by side
  // have no common root and would not parse as one document.
  if (text.size() > 7 && text.front() == '<' && text.back() == '>') {
    auto node = TXMLNode::CREATE(kind);
    TMemoryStream markup("<" + kind + ">" + text + "</" + kind + ">");
    std::string error;
    if (!node->READ(markup, &error)) return nullptr;
    return node;
  }
  if (text.find('=') == std::string::npos) return nullptr;
  const char separator = text.find('&') != std::string::npos ? '&' : ';';
  auto node = TXMLNode::CREATE(kind);
  size_t from = 0;
  // The last item ends at the text's end, which sets from to size + 1 and stops the loop. Empty
  // items, as between two separators, are skipped, and an item without "=" becomes a node without
  // a value.
  while (from <= text.size()) {
    size_t end = text.find(separator, from);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(from, end - from);
    if (!item.empty()) {
      const size_t eq = item.find('=');
      if (eq == std::string::npos)
        node->ADDNEWNODE(item);
      else
        node->ADDNEWNODE(item.substr(0, eq), URLDECODEA(item.substr(eq + 1)));
    }
    from = end + 1;
  }
  return node;
}

// A side of the picture; 0 (warned) outside 1 to kMaxSide.
int32_t side(TXMLNode& p, const std::string& address) {
  // Without a size the picture is 25 pixels wide and high.
  const int32_t size = p.IVAL("size", 25);
  if (size < 1 || size > kMaxSide) {
    _WARNING("Image size outside 1 to " + std::to_string(kMaxSide) + ": " + address);
    return 0;
  }
  return size;
}

// A number of the picture; its default (warned) beyond 10 times the side.
double bounded(double value, double def, int32_t size, const char* name,
               const std::string& address) {
  // At size 25 the limit is 250 either way; NaN and infinity fail the first test. With sides up to
  // 4096 an accepted value is at most 40960, so paintRect can convert it to int32_t without
  // overflow.
  if (std::isfinite(value) && std::fabs(value) <= 10.0 * size) return value;
  _WARNING(std::string("Image parameter ") + name + " out of range: " + address);
  return def;
}

void saveSurface(TScanLines& surface, TStream& stream) {
  surface.ENDUPDATE();
  stream.WriteString(surface.Bitmap->SaveToBytes("BMP32"));
}

void paintDot(TXMLNode& p, const std::string& address, TStream& stream) {
  const int32_t size = side(p, address);
  if (size == 0) return;
  const TColor32 border = STRINGTOCOLOR32(p.S_VAL("col_border"));
  const TColor32 fill = STRINGTOCOLOR32(p.S_VAL("col_fill"));
  const double width = bounded(p.RVAL("border", 1.0), 1.0, size, "border", address);
  // The default radius keeps the circle just inside the picture: at size 30 it is 14.1 around the
  // centre (15, 15).
  const double radius = bounded(p.RVAL("radius", size * 0.47), size * 0.47, size, "radius", address);
  TScanLines surface(size, size);
  surface.TRANSPARENT();
  surface.CIRCLE(TPoint{size / 2, size / 2}, width, radius, border, fill);
  saveSurface(surface, stream);
}

void paintRect(TXMLNode& p, const std::string& address, TStream& stream) {
  const int32_t size = side(p, address);
  if (size == 0) return;
  const TColor32 border = STRINGTOCOLOR32(p.S_VAL("col_border"));
  const TColor32 fill = STRINGTOCOLOR32(p.S_VAL("col_fill"));
  auto number = [&](const char* name) {
    return static_cast<int32_t>(bounded(p.IVAL(name, 0), 0, size, name, address));
  };
  const int32_t width = number("width"), height = number("height");
  const int32_t margin = number("margin"), borderWidth = number("border");
  TScanLines surface(size, size);
  // Width and height are separate from size, which only sets the bitmap. A 30 by 20 rectangle with
  // margin 2 is drawn at (2, 2, 28, 18).
  TRect r{0, 0, width, height};
  if (margin > 0) {
    surface.TRANSPARENT();
    INFLATERECT(r, -margin, -margin);
  }
  surface.RECTANGLE(r, borderWidth, border, fill);
  saveSurface(surface, stream);
}

// "appimages:" kind [ "." extension ] "?" parameters.
void paintDescribed(const std::string& address, TStream& stream) {
  const std::string lower = LOWERCASEA(address);
  if (!startsWith(lower, "appimages:")) return;
  const size_t q = address.find('?');
  if (q == std::string::npos) return;
  // Ten is the length of "appimages:". For "appimages:dot.bmp?size=30" the "?" is at 17, which
  // gives "dot.bmp" and then "dot". The parameters are cut from the original address, so their
  // values keep their letter case.
  std::string kind = lower.substr(10, q - 10);
  const size_t dot = kind.find('.');
  if (dot != std::string::npos) kind.erase(dot);
  if (kind != "dot" && kind != "rect") return;
  std::unique_ptr<TXMLNode> p = parameters(kind, address.substr(q + 1));
  if (!p) return;
  if (kind == "dot")
    paintDot(*p, address, stream);
  else
    paintRect(*p, address, stream);
}

// The first component of the name (lower case) at or below c, depth first.
TComponent* findNamed(TComponent* c, const std::string& name) {
  if (!c) return nullptr;
  if (LOWERCASEA(c->Name()) == name) return c;
  for (int i = 0; i < c->ComponentCount(); ++i)
    if (TComponent* found = findNamed(c->Components(i), name)) return found;
  return nullptr;
}

void paintGlyph(const std::string& address, TComponent* root, TStream& stream) {
  // Six is the length of "glyph:". Only the first component of the name is looked at: if it is not
  // a speed button, nothing is written and the request fails.
  const std::string name = LOWERCASEA(address.substr(6, 100));
  if (!root) root = platform::Application().MainForm();
  if (auto* button = dynamic_cast<TSpeedButton*>(findNamed(root, name)))
    stream.WriteString(button->Glyph().SaveToBytes("BMP32"));
}

}  // namespace

namespace appimages {

bool ONIMAGEREQUEST(const std::string& address, TStream*& stream, bool useCache,
                    TComponent* root) {
  ensureState();
  const int32_t cached = ImageCache->IndexOf(address);
  if (cached >= 0 && ImageCache->Objects(cached)) {
    stream = ImageCache->Objects(cached);
    stream->SetPosition(0);
    return true;
  }
  // This also ends the life of the previous uncached picture, so a view must have read it before
  // it sends the next request.
  WorkStream->Clear();
  const std::string lower = LOWERCASEA(address);
  if (startsWith(lower, "stream=") || startsWith(lower, "stream:")) {
    // Only a live stream object counts; any other handle names nothing.
    if (auto* s = dynamic_cast<TObjectStream*>(STR2OBJ(address.size() > 7 ? address.substr(7, 20)
                                                                          : std::string())))
      stream = s;
    return false;
  }
  // The prefix matches in any letter case, but the painter's name must be written exactly as it
  // was registered.
  if (startsWith(lower, "paint:")) {
    const std::string rest = address.substr(6);
    const size_t dot = rest.find('.');
    const std::string name = rest.substr(0, dot);
    const std::string args = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    for (const TPainterEntry& p : Painters)
      if (p.Name == name) {
        if (p.Painter) {
          // A painter that writes nothing leaves the stream empty, and the request ends as not
          // found.
          p.Painter(args, *WorkStream);
          if (lower.find("nocache") != std::string::npos) useCache = false;
        }
        break;
      }
  }
  if (WorkStream->Size() == 0) paintDescribed(address, *WorkStream);
  if (WorkStream->Size() == 0 && startsWith(lower, "glyph:")) paintGlyph(address, root, *WorkStream);
  if (WorkStream->Size() == 0) return false;
  WorkStream->SetPosition(0);
  // Taken before the move below: the cache then owns the same stream object, so the pointer stays
  // valid, and WorkStream gets a new one for the next request.
  stream = WorkStream.get();
  if (useCache) {
    ImageCache->Add(address, std::move(WorkStream));
    WorkStream = std::make_unique<TMemoryStream>();
  }
  return true;
}

}  // namespace appimages

void REGISTERPAINTER(const std::string& name, TImagePainter painter) {
  // Replacing a routine leaves the pictures already cached from the old one in place until
  // CLEARIMAGECACHE.
  for (TPainterEntry& p : Painters)
    if (p.Name == name) {
      p.Painter = painter;
      return;
    }
  Painters.push_back(TPainterEntry{name, painter});
}

void CLEARIMAGECACHE() {
  // Stream pointers handed out from the cache become invalid here.
  if (ImageCache) ImageCache->Clear();
}

void APPIMAGES_DONE() {
  // A request after this would make the cache and work stream again, but find no painters until
  // they are registered anew.
  Painters.clear();
  CLEARIMAGECACHE();
  ImageCache.reset();
  WorkStream.reset();
}
