// Image lists: pictures of one size, kept in order, with their own data
// form: width, height and count as 32-bit little-endian numbers, then one
// PNG strip in which image i stands at x = i x width (no strip for an empty
// list).
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <string_view>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_graphics.h"

class QImage;
class TBGRABitmap;

class TImageList : public TComponent {
public:
  explicit TImageList(TComponent* owner = nullptr);
  ~TImageList() override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Sets the size of the images; the list is emptied.
  void SetSize(int32_t width, int32_t height);
  int32_t Count() const;
  // Appends a copy of the picture at the list's size (its top left part, or
  // the picture on a transparent ground); answers its index.
  int32_t Add(const TGraphic& image);
  int32_t Add(const TBGRABitmap& image);
  void Clear();
  // Blends the image over dest with its top-left corner at (x, y), or with
  // blend false puts its pixels there as they are (what blending onto a
  // transparent bitmap gives); nothing for an index outside the list.
  void Draw(TBGRABitmap& dest, int32_t x, int32_t y, int32_t index, bool blend = true) const;
  // Makes dest a 32-bit copy of the image; false outside the list.
  bool GetBitmap(int32_t index, TBitmap& dest) const;

  // The list in its data form; empty when the strip cannot be encoded.
  std::string SaveData() const;
  // Replaces the list by the data; false (the list then empty) for data
  // that is not a whole list.
  bool LoadData(std::string_view data);

private:
  int32_t add(const QImage& image);
  int32_t width_ = 16;
  int32_t height_ = 16;
  struct Impl;
  std::unique_ptr<Impl> d;
};
