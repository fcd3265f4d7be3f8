#include "ui/cvn_image_lists.h"

#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"

TdmImageLists* DMIMAGELISTS = nullptr;

namespace {
constexpr int32_t kGlyphs = 27;
constexpr int32_t kSide = 128;
}  // namespace

TdmImageLists::TdmImageLists(TComponent* owner) : TComponent(owner) {
  SetName("dmImageLists");
  png_128 = new TCompressedImageList(this);
  png_128->SetName("png_128");
  png_128->SetSize(kSide, kSide);
  for (int32_t i = 0; i < kGlyphs; ++i) {
    const std::string entry = "imagelists/png_128/" + INTTOSTR(i, 2) + ".svg";
    const std::string svg = RESOURCES ? RESOURCES->GETSTRINGA(entry) : std::string();
    TBGRABitmap glyph(kSide, kSide);
    if (svg.empty())
      _ERROR("Image list png_128: missing " + entry);
    else if (!glyph.DrawSvg(svg, 0, 0, kSide, kSide))
      _ERROR("Image list png_128: unreadable " + entry);
    png_128->Add(glyph);
  }
}

TdmImageLists::~TdmImageLists() {
  if (DMIMAGELISTS == this) DMIMAGELISTS = nullptr;
}

TImageList* GETIMAGELIST(const std::string& name) {
  if (!DMIMAGELISTS) DMIMAGELISTS = new TdmImageLists(nullptr);
  for (int i = 0; i < DMIMAGELISTS->ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TImageList*>(DMIMAGELISTS->Components(i)))
      if (SAMETEXTA(list->Name(), name)) return list;
  return nullptr;
}

void CVN_IMAGE_LISTS_DONE() { delete DMIMAGELISTS; }
