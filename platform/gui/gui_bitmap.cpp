/*
 * Holds pictures as Qt images in 32-bit ARGB, draws anti-aliased shapes and text into them, and
 * copies them onto canvases. Both ways of loading a TBitmap end in adopt, which notes the stored
 * depth and then converts the pixels. Direct row access works on a separate byte copy: BeginUpdate
 * fills it, ScanLine hands out rows of it, and only the outermost EndUpdate writes it back into
 * the picture. The shape methods of TBGRABitmap each open a short-lived painter on the image and
 * do nothing when that image is null.
 */
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_fontface.h"
#include "platform/gui/gui_textdirection_qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An alpha channel counts as 32 whatever the real depth, so a palette picture with a transparent
// entry gives 32. An opaque picture kept in 32-bit pixels gives 24, and an 8-bit grey one gives 8.
int32_t bitsOf(const QImage& img) {
  if (img.isNull()) return 0;
  if (img.hasAlphaChannel()) return 32;
  return img.depth() >= 24 ? 24 : img.depth();
}

// Right and Bottom lie just outside the rectangle: Left 2 and Right 5 give a width of 3.
QRect qrect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

// ------------------------------------------------------------ TBitmap

struct TBitmap::Impl {
  std::vector<uint8_t> rows;  // the open rows, four bytes a pixel
  int32_t rowsWidth = 0;
  int32_t rowsHeight = 0;
  // Depth of nested BeginUpdate calls; the rows exist only while it is above 0.
  int32_t updates = 0;
  int32_t bits = -1;  // -1: as the picture is
  TCanvas canvas;
};

// The canvas keeps the address of the picture object, so SetSize and adopt assign a new value to
// that object and the canvas goes on drawing into the current picture.
TBitmap::TBitmap() : d(std::make_unique<Impl>()) { d->canvas.Target = &MutableImage(); }
TBitmap::~TBitmap() = default;

// A picture that came neither through SetSize nor through adopt still has bits at -1 and is
// reported as 32.
int32_t TBitmap::PixelFormatBits() const {
  if (Empty()) return 0;
  return d->bits < 0 ? 32 : d->bits;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  // A size of 0 or less in either direction gives a null image, which makes the bitmap empty.
  QImage img(width > 0 ? width : 0, height > 0 ? height : 0, QImage::Format_ARGB32);
  // The memory of a new QImage is uninitialised, so it is cleared to transparent black.
  img.fill(0);
  MutableImage() = img;
  d->bits = 32;
}

// Takes a decoded picture (or, when decoding failed, becomes empty).
bool TBitmap::adopt(const QImage& img, bool decoded) {
  // A failed load also drops the picture held before; the bitmap does not fall back to it.
  if (!decoded) {
    MutableImage() = QImage();
    d->bits = 0;
    return false;
  }
  // The depth has to be read before the conversion, since afterwards every picture has 32 bits.
  d->bits = bitsOf(img);
  MutableImage() = img.convertToFormat(QImage::Format_ARGB32);
  return true;
}

bool TBitmap::LoadFromFile(const std::string& fileName) {
  QImage img;
  // adopt takes img by reference, so it sees the picture that load puts there while the arguments
  // are evaluated. An empty name skips the load and counts as a failure.
  return adopt(img, !fileName.empty() && img.load(QString::fromStdString(fileName)));
}

bool TBitmap::LoadFromBytesAs(std::string_view bytes, const std::string& extension) {
  std::string format = extension;
  // ".png" becomes "PNG" here; an empty extension passes a null format below, and Qt then works
  // out the format from the data.
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  QImage img;
  return adopt(img, !bytes.empty() && img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                       static_cast<int>(bytes.size()),
                                                       format.empty() ? nullptr : format.c_str()));
}

void TBitmap::BeginUpdate() {
  // Only the outermost call copies the pixels; a nested one must not, or it would overwrite
  // changes already made in the rows.
  if (d->updates++ > 0) return;
  QImage& img = MutableImage();
  // The loop below reads each scan line as QRgb words, which holds only for a 32-bit format.
  if (!img.isNull() && img.format() != QImage::Format_ARGB32)
    img = img.convertToFormat(QImage::Format_ARGB32);
  d->rowsWidth = img.width();
  d->rowsHeight = img.height();
  // The cast comes first so that the whole product is computed in size_t and not in 32 bits.
  d->rows.assign(static_cast<size_t>(d->rowsWidth) * d->rowsHeight * 4, 0);
  for (int32_t y = 0; y < d->rowsHeight; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* dst = d->rows.data() + static_cast<size_t>(y) * d->rowsWidth * 4;
    for (int32_t x = 0; x < d->rowsWidth; ++x) {
      const QRgb p = src[x];
      // Bytes go in the order alpha, red, green, blue whatever the machine's byte order: the pixel
      // 0x80FF4020 is stored as 80 FF 40 20. EndUpdate reads them back in the same order.
      dst[4 * x] = static_cast<uint8_t>(qAlpha(p));
      dst[4 * x + 1] = static_cast<uint8_t>(qRed(p));
      dst[4 * x + 2] = static_cast<uint8_t>(qGreen(p));
      dst[4 * x + 3] = static_cast<uint8_t>(qBlue(p));
    }
  }
}

void TBitmap::EndUpdate() {
  // A call without a matching BeginUpdate is ignored, which keeps the counter from going below 0.
  if (d->updates == 0 || --d->updates > 0) return;
  QImage& img = MutableImage();
  // A bitmap resized meanwhile keeps its new pixels.
  if (img.width() == d->rowsWidth && img.height() == d->rowsHeight) {
    for (int32_t y = 0; y < d->rowsHeight; ++y) {
      QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
      const uint8_t* src = d->rows.data() + static_cast<size_t>(y) * d->rowsWidth * 4;
      for (int32_t x = 0; x < d->rowsWidth; ++x)
        dst[x] = qRgba(src[4 * x + 1], src[4 * x + 2], src[4 * x + 3], src[4 * x]);
    }
  }
  // Clearing alone would keep the memory allocated. Row pointers handed out by ScanLine are
  // invalid from here on.
  d->rows.clear();
  d->rows.shrink_to_fit();
  d->rowsWidth = d->rowsHeight = 0;
}

uint8_t* TBitmap::ScanLine(int32_t row) {
  // Rows can be had only between BeginUpdate and the outermost EndUpdate; callers have to expect
  // nullptr at other times and for rows outside the copy.
  if (d->updates == 0 || row < 0 || row >= d->rowsHeight || d->rowsWidth == 0) return nullptr;
  return d->rows.data() + static_cast<size_t>(row) * d->rowsWidth * 4;
}

TCanvas& TBitmap::Canvas() { return d->canvas; }

// ------------------------------------------------------------ pixels and pictures

TBGRAPixel TBGRAPixel::FROMTCOLOR32(const uint8_t bytes[4]) {
  TBGRAPixel p;
  p.red = bytes[2];
  p.green = bytes[1];
  p.blue = bytes[0];
  p.alpha = bytes[3];
  return p;
}

// ------------------------------------------------------------ TBGRABitmap

namespace {

QColor qcolour(TBGRAPixel c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// A painter on the picture, anti-aliased, with the pixel centres on whole
// numbers.
class ShapePainter : public QPainter {
public:
  explicit ShapePainter(QImage* image) : QPainter(image) {
    setRenderHint(QPainter::Antialiasing, true);
    // With the shift, a rectangle from 0 to 9 has its edges in the middle of pixels 0 and 9, which
    // are half covered; to fill both fully, pass -0.5 to 9.5.
    translate(0.5, 0.5);
  }
  void fillOnly(TBGRAPixel fill) {
    // A new painter has a thin black pen, which would otherwise outline the shape.
    setPen(Qt::NoPen);
    setBrush(qcolour(fill));
  }
  void outlined(TBGRAPixel pen, double width, TBGRAPixel fill) {
    // Qt draws a pen of width 0 as a one-pixel line, so no outline has to be asked for with NoPen.
    if (width > 0) {
      QPen p(qcolour(pen));
      p.setWidthF(width);
      p.setJoinStyle(Qt::MiterJoin);
      setPen(p);
    } else {
      setPen(Qt::NoPen);
    }
    setBrush(qcolour(fill));
  }
};

// Sorts the coordinates so that any two opposite corners give a rectangle without negative sizes.
QRectF corners(double x1, double y1, double x2, double y2) {
  return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

}  // namespace

TBGRABitmap::TBGRABitmap(int32_t width, int32_t height)
    : image_(std::make_unique<QImage>(width > 0 ? width : 0, height > 0 ? height : 0,
                                      QImage::Format_ARGB32)) {
  image_->fill(0);
}

TBGRABitmap::~TBGRABitmap() = default;

int32_t TBGRABitmap::Width() const { return image_->width(); }
int32_t TBGRABitmap::Height() const { return image_->height(); }

TBGRAPixel TBGRABitmap::GetPixel(int32_t x, int32_t y) const {
  // A null image has width and height 0, so every position counts as outside and no scan line is
  // read.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return {};
  const QRgb p = reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x];
  return {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)),
          static_cast<uint8_t>(qBlue(p)), static_cast<uint8_t>(qAlpha(p))};
}

void TBGRABitmap::Fill(TBGRAPixel c) { image_->fill(qRgba(c.red, c.green, c.blue, c.alpha)); }

void TBGRABitmap::FillRectAntialias(double x1, double y1, double x2, double y2, TBGRAPixel colour) {
  // A painter cannot be opened on a null image; the other drawing methods return early for the
  // same reason.
  if (image_->isNull()) return;
  ShapePainter p(image_.get());
  p.fillOnly(colour);
  p.drawRect(corners(x1, y1, x2, y2));
}

void TBGRABitmap::RoundRectAntialias(double x1, double y1, double x2, double y2, double rx,
                                     double ry, TBGRAPixel pen, double penWidth, TBGRAPixel fill) {
  if (image_->isNull()) return;
  ShapePainter p(image_.get());
  p.outlined(pen, penWidth, fill);
  // AbsoluteSize makes the radii pixels; Qt can also take them as percentages of the rectangle.
  p.drawRoundedRect(corners(x1, y1, x2, y2), rx, ry, Qt::AbsoluteSize);
}

void TBGRABitmap::EllipseAntialias(double x, double y, double rx, double ry, TBGRAPixel pen,
                                   double penWidth, TBGRAPixel fill) {
  if (image_->isNull()) return;
  ShapePainter p(image_.get());
  p.outlined(pen, penWidth, fill);
  // The outline straddles the edge: with rx 10 and a pen of 2 the shape reaches 11 from the
  // centre, and the plain fill ends at 9.
  p.drawEllipse(QPointF(x, y), rx, ry);
}

void TBGRABitmap::FillChordAntialias(double x, double y, double rx, double ry,
                                             double startAngle, double endAngle, TBGRAPixel colour) {
  if (image_->isNull()) return;
  const double degrees = 180.0 / M_PI;
  QPainterPath path;
  const QRectF box(x - rx, y - ry, 2 * rx, 2 * ry);
  // Without this move the arc would be joined by a line to the path's start at (0, 0).
  path.arcMoveTo(box, startAngle * degrees);
  // Qt wants the start and the sweep in degrees, not the end: from -pi/2 to pi/2 becomes start
  // -90, sweep 180. A smaller end angle gives a negative sweep, which runs clockwise.
  path.arcTo(box, startAngle * degrees, (endAngle - startAngle) * degrees);
  path.closeSubpath();
  ShapePainter p(image_.get());
  p.fillOnly(colour);
  p.drawPath(path);
}

void TBGRABitmap::FillPieAntialias(double x, double y, double rx, double ry, double startAngle,
                                   double endAngle, TBGRAPixel colour) {
  if (image_->isNull()) return;
  const double degrees = 180.0 / M_PI;
  QPainterPath path;
  const QRectF box(x - rx, y - ry, 2 * rx, 2 * ry);
  // Starting in the centre makes arcTo add the first straight side, and closing the path adds the
  // second.
  path.moveTo(x, y);
  path.arcTo(box, startAngle * degrees, (endAngle - startAngle) * degrees);
  path.closeSubpath();
  ShapePainter p(image_.get());
  p.fillOnly(colour);
  p.drawPath(path);
}

void TBGRABitmap::FillPolyAntialias(const std::vector<TPointF>& points, TBGRAPixel colour) {
  // Fewer than three points enclose no area.
  if (image_->isNull() || points.size() < 3) return;
  QPolygonF poly;
  for (const TPointF& q : points) poly << QPointF(q.x, q.y);
  ShapePainter p(image_.get());
  p.fillOnly(colour);
  p.drawPolygon(poly, Qt::OddEvenFill);
}

void TBGRABitmap::DrawLineAntialias(double x1, double y1, double x2, double y2, TBGRAPixel colour,
                                    double width) {
  // Written as a negation so that a NaN width is turned away too.
  if (image_->isNull() || !(width > 0)) return;
  ShapePainter p(image_.get());
  QPen pen(qcolour(colour));
  pen.setWidthF(width);
  // The round ends add half the width on both sides: a line of width 4 from x 10 to 20 reaches
  // from 8 to 22.
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TBGRABitmap::Draw(TCanvas& canvas, int32_t x, int32_t y) const {
  if (!canvas.Target || canvas.Target->isNull() || image_->isNull()) return;
  QPainter painter(canvas.Target);
  // The painter's default mode is source-over, which does the blending.
  painter.drawImage(QPoint(x, y), *image_);
}

const QImage& TBGRABitmap::Image() const { return *image_; }

// ------------------------------------------------------------ pictures

bool TPicture::LoadFromFile(const std::string& fileName) { return Bitmap.LoadFromFile(fileName); }

bool TPicture::LoadFromBytes(std::string_view bytes, const std::string& extension) {
  return Bitmap.LoadFromBytesAs(bytes, extension);
}

namespace platform {

void RenderText(TBitmap& bitmap, const std::string& text, const TFont& font) {
  QFont f(QString::fromStdString(InstalledFontFamily(font.Name)));
  // Qt refuses point sizes of 0 or less, so 1 is the smallest used.
  f.setPointSize(font.Size > 0 ? font.Size : 1);
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  // Subpixel smoothing would give the three colour bytes different coverage values.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  const QString s = QString::fromStdString(text);
  const QFontMetrics fm(f);
  // An empty text has no advance, so the bitmap becomes empty and nothing is drawn.
  bitmap.SetSize(fm.horizontalAdvance(s), fm.height());
  if (bitmap.Empty()) return;
  QImage& img = *bitmap.Canvas().Target;
  // SetSize leaves the pixels transparent; on opaque black, the white text turns coverage into
  // plain grey levels.
  img.fill(qRgba(0, 0, 0, 255));
  QPainter painter(&img);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(f);
  painter.setPen(QColor(255, 255, 255));
  painter.setLayoutDirection(platform::TextDirectionOf(s));
  // drawText takes the baseline, so the ascent puts the top of the font's line at row 0.
  painter.drawText(0, fm.ascent(), platform::WithDirectionMarks(s));
}

void CopyToCanvas(TCanvas& canvas, const TBitmap& bitmap, const TRect& destination,
                  const TRect& source) {
  if (!canvas.Target || canvas.Target->isNull() || bitmap.Empty()) return;
  QPainter painter(canvas.Target);
  // Source mode overwrites the target, alpha included, where the default mode would blend. No
  // smoothing hint is set, so scaling picks existing pixels and mixes no new colours.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(qrect(destination), bitmap.Image(), qrect(source));
}

}  // namespace platform
