// Picture helpers: saving as JPEG or PNG by the file's extension, JPEG
// compression, resizing (stretched and the two centred-crop "cover" fits),
// joining pictures side by side, and a picture of a widget.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string_view>

class QWidget;

namespace camclient::session {

class UZImage : public QImage {
 public:
  using QImage::QImage;

  // JPEG quality used for ".jpg"/".jpeg" files (a compression factor of 0.85).
  static constexpr int kJpegQuality = 85;

  // Encodes the picture as JPEG when the path ends in ".jpg" or ".jpeg" (any
  // case), as PNG otherwise, and replaces the file whole (a temporary file is
  // renamed over it). False for an empty picture or when the data could not
  // be written (missing folder, full disk); then the old file is untouched.
  static bool saveImage_fileName(const QImage& image, std::string_view path);

  // JPEG data of the picture at compression factor `rate` (0 to 1);
  // nullopt for an empty picture.
  static std::optional<QByteArray> compressedImageDataWithImg_rate(const QImage& image,
                                                                   double rate);
  // JPEG data of the picture encoded in `data`, at the factor
  // (aimKB * 1000) / data length, kept within 0 to 1. nullopt for empty or
  // undecodable data.
  static std::optional<QByteArray> compressImgData_toAimKB(const QByteArray& data,
                                                           std::int64_t aimKB);

  // The whole picture stretched over `size`; empty for an empty picture or size.
  static QImage resizeImage_forSize(const QImage& image, QSize size);
  // Cover fit: the picture scaled so that it covers width × height, the
  // overflowing axis cropped around its centre. Empty for an empty picture or
  // target size.
  static QImage resizeImage1_forSize(const QImage& image, int width, int height);
  // The same fit, drawing the whole picture at a scaled size rounded up to
  // whole pixels.
  static QImage resizeImage2_forSize(const QImage& image, int width, int height);
  // The cover fit of the camera rows, group covers and group editor: a part
  // of whole pixels with the target's aspect ratio, centred in the picture
  // (its size and origin rounded down), drawn over the whole target with a
  // fast, low-quality scaling. Empty for an empty picture or target size.
  static QImage resizeImage_size(const QImage& image, int width, int height);
  // The part of a w x h picture that resizeImage_size draws.
  static QRect coverCropRect(QSize source, QSize target);

  // One picture as wide as the sum of the widths and as tall as the tallest,
  // the pictures side by side from the left, each on the bottom edge.
  static QImage jointedImageWithImages(const QList<QImage>& images);

  // What the widget shows, at its size.
  static QImage imageFromView(QWidget& view);
};

}  // namespace camclient::session
