/*
 * Opens a resource pack, made of an index file and a data file, and serves its entries as strings,
 * streams, pictures, XML files or cached buffers. LOAD checks the entries and fills the lookup
 * maps; after that a request goes through FINDRESOURCE to an entry node and through readEntry to
 * its bytes. Without a pack lookups simply miss, and LOADSTREAM turns to the resources embedded in
 * the program. Streams from IMAGEREQUEST and spans from BUFFER remain owned by the TResources
 * object.
 */
#include "data/appresources.h"

#include <limits>

#include "data/appembedded.h"
#include "data/apppackformat.h"
#include "data/apppackscramble.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"

TResources* RESOURCES = nullptr;

namespace {
// Entries whose offset and size do not lie inside the data file.
constexpr int64_t BadEntry = 1;
}  // namespace

TResources::TResources(TComponent* owner, const std::string& fileName) : TComponent(owner) {
  LOAD(fileName);
}

TResources::~TResources() { CLEAR(); }

// Data and the nodes held in the two maps belong to Index, so they are dropped together with it.
// Spans from BUFFER and texts from ATSF2 refer to Buffers and must not be used after this call.
void TResources::CLEAR() {
  Index.reset();
  Data = nullptr;
  DataFile.reset();
  DataSize = 0;
  ImageStream.Clear();
  Buffers.clear();
  ByPath.clear();
  ByBaseName.clear();
  IndexFile.clear();
  Scrambled = false;
}

// A given file that exists is kept; otherwise the name is replaced by a default pack, or left
// empty when there is none. The suffix is the outer loop, so "common.dbx" in any folder comes
// before "common_release.dbx".
void TResources::FINDRESOURCES(std::string& fileName) const {
  if (!fileName.empty() && FILEEXISTS_W(fileName)) return;
  fileName.clear();
  for (const char* suffix : {"", "_release"}) {
    for (const std::string& folder :
         {MACAPPRESOURCES(), MACBUNDLEDIR() + "Resources/", MACLAZAPPRESOURCES()}) {
      if (folder.empty()) continue;
      const std::string candidate = folder + "common" + suffix + ".dbx";
      if (FILEEXISTS_W(candidate)) {
        fileName = candidate;
        return;
      }
    }
  }
}

namespace {
std::string baseName(const std::string& path) {
  const size_t cut = path.find_last_of("/:\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
}  // namespace

void TResources::LOAD(const std::string& fileName) {
  CLEAR();
  std::string index = fileName;
  FINDRESOURCES(index);
  // A missing or very short index, like a missing data file below, leaves the object empty without
  // logging; files that are present but cannot be read or opened are logged.
  if (index.empty() || GETFILESIZE_W(index) < 100) return;
  std::string dataName = index;
  // The two names differ in the last letter only: "common.dbx" goes with "common.dbz".
  dataName.back() = 'z';
  if (!FILEEXISTS_W(dataName)) return;

  std::string bytes, text;
  if (!FILETOSTRINGEX(index, bytes, false, false) || !PACKINDEXTEXT(bytes, text)) {
    _ERROR("Resource pack index cannot be read: " + index);
    return;
  }
  Index = TXMLNode::CREATEFROMSOURCE(text);
  DataFile = TFileStream::Open(dataName, fmOpenRead);
  if (!Index || !DataFile) {
    _ERROR("Resource pack cannot be opened: " + index);
    CLEAR();
    return;
  }
  DataSize = DataFile->Size();
  Data = Index->FOCN("data");
  // On the data node "o" holds flags, with 16 marking a scrambled file; on the entries below it
  // the same attribute is a byte offset.
  Scrambled = (Data->GETATTRIBUTEINT("o") & 16) != 0;
  IndexFile = index;

  // Every entry must lie inside the data file; one that does not is logged
  // once and answers as missing.
  for (TXMLNode* entry : Data->Children()) {
    const int64_t o = entry->GETATTRIBUTEINT("o");
    const int64_t z = entry->GETATTRIBUTEINT("z");
    // Subtracting avoids the overflow that o + z could cause with huge values. In a file of 1000
    // bytes, offset 900 allows size 100 but not 101.
    const bool inside = o >= 0 && z >= 0 && o <= DataSize && z <= DataSize - o;
    entry->Tag = inside ? 0 : BadEntry;
    if (!inside) {
      _ERROR("Resource pack entry outside its data file: " + entry->Value + " o=" +
             std::to_string(o) + " z=" + std::to_string(z));
      continue;
    }
    ByPath.emplace(entry->Value, entry);
    ByBaseName.emplace(baseName(entry->Value), entry);
  }
}

// The steps build on each other, as each prefix is recognised only at the start of what is left. A
// lower-cased "resources:/apps/demo/assets/pic.png" loses "resources:", then "/assets", then the
// leading slash and last "apps/", which leaves "demo/pic.png". Seven characters are erased from
// "/assets/" so that one slash still separates the parts.
std::string TResources::NORMALISENAME(const std::string& name) {
  std::string n = FIXPATH(LOWERCASEA(name));
  if (n.starts_with("resources:")) n.erase(0, 10);
  const size_t assets = n.find("/assets/");
  if (assets != std::string::npos && assets > 0) n.erase(assets, 7);
  size_t lead = 0;
  while (lead < n.size() && (n[lead] == '/' || n[lead] == ':')) ++lead;
  n.erase(0, lead);
  if (n.starts_with("apps/")) n.erase(0, 5);
  return n;
}

TXMLNode* TResources::FINDRESOURCE(const std::string& name) const {
  if (!Data) return nullptr;
  const std::string wanted = NORMALISENAME(name);
  if (auto it = ByPath.find(wanted); it != ByPath.end()) return it->second;
  // A path that is not in the pack can still match by its file name alone, whatever folder was
  // asked for.
  if (auto it = ByBaseName.find(baseName(wanted)); it != ByBaseName.end()) return it->second;
  return nullptr;
}

// A null entry gives false, so callers can pass the result of FINDRESOURCE unchecked. An entry of
// size zero is a success with empty bytes.
bool TResources::readEntry(const TXMLNode* entry, std::string& bytes) {
  bytes.clear();
  if (!entry || !DataFile || entry->Tag == BadEntry) return false;
  const int64_t o = entry->GETATTRIBUTEINT("o");
  const int64_t z = entry->GETATTRIBUTEINT("z");
  bytes.resize(static_cast<size_t>(z));
  if (z > 0) {
    if (DataFile->Seek(o, soBeginning) != o || DataFile->Read(bytes.data(), z) != z) {
      _ERROR("Resource pack entry cannot be read: " + entry->Value);
      bytes.clear();
      return false;
    }
    if (Scrambled) PACKSCRAMBLE(bytes.data(), bytes.size(), o);
  }
  return true;
}

// A missing entry and an empty one look the same here; GETSTREAM tells them apart by returning
// null for the missing one.
std::string TResources::GETSTRINGA(const std::string& name) {
  std::string bytes;
  readEntry(FINDRESOURCE(name), bytes);
  return bytes;
}

std::unique_ptr<TMemoryStream> TResources::GETSTREAM(const std::string& name) {
  std::string bytes;
  if (!readEntry(FINDRESOURCE(name), bytes)) return nullptr;
  return std::make_unique<TMemoryStream>(std::move(bytes));
}

TXmlFilePtr<TXmlFile> TResources::GETXMLFILE(const std::string& name) {
  const TXMLNode* entry = FINDRESOURCE(name);
  std::string text;
  if (!readEntry(entry, text)) return nullptr;
  TXmlFilePtr<TXmlFile> file(new TXmlFile());
  file->SETSOURCE(text);
  // The file carries the path stored in the index, which may differ from the name asked for.
  file->FileName = entry->Value;
  return file;
}

namespace {
template <typename T>
std::unique_ptr<T> picture(std::unique_ptr<TMemoryStream> s) {
  if (!s) return nullptr;
  auto p = std::make_unique<T>();
  if (!p->LoadFromBytes(s->Bytes())) return nullptr;
  return p;
}
}  // namespace

std::unique_ptr<TBitmap> TResources::GETBITMAP(const std::string& name) {
  return picture<TBitmap>(GETSTREAM(name));
}

std::unique_ptr<TPortableNetworkGraphic> TResources::GETPNG(const std::string& name) {
  return picture<TPortableNetworkGraphic>(GETSTREAM(name));
}

bool TResources::LOADSTREAM(const std::string& name, TStream* stream) {
  std::string bytes;
  // The embedded resources are searched with the name exactly as given, without NORMALISENAME. A
  // null stream also ends here, as false.
  if (!stream || !readEntry(FINDRESOURCE(name), bytes)) return LOAD_RT_RCDATA(name, stream);
  return stream->WriteString(bytes) || bytes.empty();
}

// One stream serves all requests, so its content is lost at the next call. It is rewound because
// writing leaves the position at the end.
TMemoryStream* TResources::IMAGEREQUEST(const std::string& name) {
  ImageStream.Clear();
  if (!LOADSTREAM(name, &ImageStream)) return nullptr;
  ImageStream.SetPosition(0);
  return &ImageStream;
}

bool TResources::IMAGEREQUEST(const std::string& name, TStream*& stream) {
  TMemoryStream* s = IMAGEREQUEST(name);
  if (!s) return false;
  stream = s;
  return true;
}

// The key is the name as given, so two spellings of one resource are cached separately. Each
// buffer is allocated on its own, so its address stays the same as the map grows. Misses and empty
// entries are not cached and are looked up again.
TResourceBuffer* TResources::cachedBuffer(const std::string& name) {
  auto it = Buffers.find(name);
  if (it != Buffers.end()) return it->second.get();
  std::string bytes;
  if (!readEntry(FINDRESOURCE(name), bytes) || bytes.empty()) return nullptr;
  auto buffer = std::make_unique<TResourceBuffer>();
  buffer->Bytes = std::move(bytes);
  return Buffers.emplace(name, std::move(buffer)).first->second.get();
}

std::span<const uint8_t> TResources::BUFFER(const std::string& name) {
  const TResourceBuffer* b = cachedBuffer(name);
  if (!b) return {};
  return {reinterpret_cast<const uint8_t*>(b->Bytes.data()), b->Bytes.size()};
}

// "piano" becomes "SoundFont/piano.sf2". The result is "@" followed by the buffer object as text,
// which RESOURCEBUFFER turns back into its bytes.
std::string TResources::ATSF2(const std::string& name) {
  std::string n = name;
  if (n.find(".sf2") == std::string::npos) n += ".sf2";
  if (n.find('/') == std::string::npos) n = "SoundFont/" + n;
  return "@" + OBJ2STR(cachedBuffer(n));
}

std::span<const uint8_t> RESOURCEBUFFER(const std::string& text) {
  if (!text.starts_with("@")) return {};
  // The cast gives an empty span when the object is of another type.
  const auto* b = dynamic_cast<const TResourceBuffer*>(STR2OBJ(std::string_view(text).substr(1)));
  if (!b) return {};
  return {reinterpret_cast<const uint8_t*>(b->Bytes.data()), b->Bytes.size()};
}

// The table ends at a row with a null name, and names must match exactly, including case. The
// stream is rewound so that the caller can read from the start.
bool LOAD_RT_RCDATA(const std::string& name, TStream* stream) {
  if (!stream) return false;
  for (const TEmbeddedResource* r = EMBEDDEDRESOURCES(); r->Name; ++r) {
    if (name != r->Name) continue;
    stream->WriteBuffer(r->Bytes, static_cast<int64_t>(r->Size));
    stream->SetPosition(0);
    return stream->Size() > 0;
  }
  return false;
}
