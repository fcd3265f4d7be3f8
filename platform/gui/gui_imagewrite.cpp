/*
 * Encodes a graphic's picture into a memory buffer and returns the bytes as a string.
 */
#include "platform/gui/gui_imagewrite.h"

#include <QBuffer>
#include <QImage>

#include "platform/gui/gui_graphics.h"

namespace platform {

std::string SaveImageBytes(const TGraphic& graphic, const char* format, int quality) {
  const QImage& image = graphic.Image();
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // JPEG has no alpha: the picture is written as opaque RGB.
  const bool jpeg = format && (format[0] == 'J' || format[0] == 'j');
  // Only a format name starting with J or j leads to a conversion, and only for a picture with an
  // alpha channel; others are saved as they are.
  const QImage out = jpeg && image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
  if (!out.save(&buffer, format, quality)) return {};
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace platform
