/*
 * Draws the image lists once, on the first GETIMAGELIST, and finds them by name among the
 * components the module owns. The lists live until CVN_IMAGE_LISTS_DONE deletes the module.
 */
#include "ui/cvn_image_lists.h"

#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"

TdmImageLists* DMIMAGELISTS = nullptr;

namespace {

// A list of count pictures of width x height, drawn from the pack's
// "imagelists/" + name + "/00.svg" and on.
TCompressedImageList* makeList(TComponent* owner, const std::string& name, int32_t count,
                               int32_t width, int32_t height) {
  auto* list = new TCompressedImageList(owner);
  list->SetName(name);
  list->SetSize(width, height);
  for (int32_t i = 0; i < count; ++i) {
    const std::string entry = "imagelists/" + name + "/" + INTTOSTR(i, 2) + ".svg";
    const std::string svg = RESOURCES ? RESOURCES->GETSTRINGA(entry) : std::string();
    TBGRABitmap glyph(width, height);
    if (svg.empty())
      _ERROR("Image list " + name + ": missing " + entry);
    else if (!glyph.DrawSvg(svg, 0, 0, width, height))
      _ERROR("Image list " + name + ": unreadable " + entry);
    // Added even when drawing failed, so that a picture's index stays equal to its file number:
    // index 7 is "07.svg" whatever happened to 06.
    list->Add(glyph);
  }
  return list;
}

}  // namespace

TdmImageLists::TdmImageLists(TComponent* owner) : TComponent(owner) {
  SetName("dmImageLists");
  png_128 = makeList(this, "png_128", 27, 128, 128);
  img_trainers2 = makeList(this, "img_trainers2", 5, 480, 460);
}

TdmImageLists::~TdmImageLists() {
  // Only the shared module clears the pointer; destroying another instance leaves it alone. After
  // the clearing, GETIMAGELIST would build a new module.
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
