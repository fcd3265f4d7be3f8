// AppResources: the read-only resource pack (an index "common.dbx" and its
// data file "common.dbz") with the program's shipped files: course texts,
// string tables, the instrument catalogue, pictures, the sound font, clips.
//
// Main thread only: reads share the data file's position, and IMAGEREQUEST
// reuses one stream.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <span>
#include <string>

#include "foundation/appstreams.h"
#include "foundation/appxml.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_graphics.h"

class TResources;

// The pack's sound-font buffers are named by handles of these holders.
class TResourceBuffer : public TObject {
public:
  std::string Bytes;
};

class TResources : public TComponent {
public:
  // An empty fileName searches the installation for the pack.
  TResources(TComponent* owner, const std::string& fileName);
  ~TResources() override;

  void LOAD(const std::string& fileName);
  void CLEAR();
  bool Loaded() const { return Index != nullptr; }
  // Sets fileName to the index found in the installation when it is empty
  // or names no file; empty when none is found.
  void FINDRESOURCES(std::string& fileName) const;

  TXMLNode* FINDRESOURCE(const std::string& name) const;
  std::string GETSTRINGA(const std::string& name);
  std::unique_ptr<TMemoryStream> GETSTREAM(const std::string& name);
  // A new file tree parsed from the entry's text, its FileName the entry's
  // path; nullptr when not found.
  TXmlFilePtr<TXmlFile> GETXMLFILE(const std::string& name);
  // A new picture decoded from the entry; nullptr when not found or no
  // picture.
  std::unique_ptr<TBitmap> GETBITMAP(const std::string& name);
  std::unique_ptr<TPortableNetworkGraphic> GETPNG(const std::string& name);
  bool LOADSTREAM(const std::string& name, TStream* stream);
  // The shared stream, refilled by every call (nullptr when not found).
  TMemoryStream* IMAGEREQUEST(const std::string& name);
  bool IMAGEREQUEST(const std::string& name, TStream*& stream);
  // A cached copy of the entry, valid until CLEAR; empty when missing or
  // empty.
  std::span<const uint8_t> BUFFER(const std::string& name);
  // "@" + the handle of the sound font's cached buffer ("@0" when missing).
  std::string ATSF2(const std::string& name);

  // The normalised form of a requested name.
  static std::string NORMALISENAME(const std::string& name);

  std::string IndexFile;  // the index in use, empty without a pack
  bool Scrambled = false;

private:
  bool readEntry(const TXMLNode* entry, std::string& bytes);
  TResourceBuffer* cachedBuffer(const std::string& name);

  std::unique_ptr<TXMLNode> Index;
  TXMLNode* Data = nullptr;
  std::unique_ptr<TFileStream> DataFile;
  int64_t DataSize = 0;
  TMemoryStream ImageStream;
  std::map<std::string, std::unique_ptr<TResourceBuffer>> Buffers;
  // The first good entry of each path and of each base name, in index order.
  std::unordered_map<std::string, TXMLNode*> ByPath, ByBaseName;
};

// The pack of the program, made by the central administrator.
extern TResources* RESOURCES;

// The bytes of a buffer named by ATSF2's text ("@" + handle); empty for an
// unknown, stale or foreign handle.
std::span<const uint8_t> RESOURCEBUFFER(const std::string& text);

// The program's own embedded resources: copies the named one into stream
// (position 0 afterwards); true when the stream is then not empty.
bool LOAD_RT_RCDATA(const std::string& name, TStream* stream);
