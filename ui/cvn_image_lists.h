// CVN_IMAGE_LISTS: the shared image lists of the program's buttons, black
// glyphs drawn from the resource pack's SVG pictures. png_128 holds 27
// pictures of 128 x 128 from "imagelists/png_128/00.svg" to "26.svg" (0 a
// book, 4 automatic, 8 manual and 11 guideline mode, 12 to 15 a speaker with
// one to four waves, 16 a muted speaker, 19 play, 26 stop; the others
// empty). img_trainers2 holds the ear trainers' 5 pictures of 480 x 460 from
// "imagelists/img_trainers2/00.svg" to "04.svg" (1 a melodic line, 4 a note
// on a chord; the others empty).
#pragma once

#include <string>

#include "platform/gui/gui_component.h"
#include "ui/compressedimagelist.h"

class TdmImageLists : public TComponent {
public:
  // Draws the pictures from the resource pack; a missing or unreadable one
  // stays transparent and is logged as an error.
  explicit TdmImageLists(TComponent* owner = nullptr);
  ~TdmImageLists() override;
  TCompressedImageList* png_128 = nullptr;
  TCompressedImageList* img_trainers2 = nullptr;
};

// The module, made by the first GETIMAGELIST.
extern TdmImageLists* DMIMAGELISTS;

// The module's first image list whose name equals name, ignoring letter
// case; nullptr when there is none.
TImageList* GETIMAGELIST(const std::string& name);

// Unit end: frees the module.
void CVN_IMAGE_LISTS_DONE();
