// CompressedImageList: an image list whose stored data is a zlib stream
// (level 9) holding the list's own data form (platform/gui/gui_imagelist.h).
#pragma once

#include "foundation/appstreams.h"
#include "platform/gui/gui_imagelist.h"

class TCompressedImageList : public TImageList {
public:
  using TImageList::TImageList;

  // Inflates the data from the stream's position and reads the list from
  // it. A stream that is not a whole compressed list leaves the list empty,
  // logs an error and answers false.
  bool READDATA(TStream& stream);
  // Writes the list's data, deflated at the highest level, into the stream;
  // false (logged) when it could not be written whole.
  bool WRITEDATA(TStream& stream);
};
