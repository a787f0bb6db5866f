/*
 * Turns pictures into encoded bytes, files or other pictures, with no state kept between calls.
 * Saving and both compression calls go through encoded(), which gives nothing for a null picture
 * or a failed encoder. The resizing calls test their sizes with drawable() before they divide by
 * them. The three cover fits then paint onto a blankCanvas(), while the plain stretch leaves the
 * scaling to Qt.
 */
#include "session/UZImage.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "image";

bool isJpegPath(std::string_view path) {
  const QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  return text.endsWith(".jpg", Qt::CaseInsensitive) || text.endsWith(".jpeg", Qt::CaseInsensitive);
}

// A null picture stops here, so callers can pass the result of a failed decode straight in. A
// quality of -1 leaves the choice to Qt's encoder.
std::optional<QByteArray> encoded(const QImage& image, const char* format, int quality) {
  if (image.isNull()) return std::nullopt;
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality)) return std::nullopt;
  return data;
}

// Clamped before the conversion: 0.85 gives 85, and 3.0 gives 100.
int qualityOf(double rate) {
  return static_cast<int>(std::lround(std::clamp(rate, 0.0, 1.0) * 100));
}

// A new QImage has uninitialised pixels, so the fill is needed wherever the painting leaves a gap.
QImage blankCanvas(int width, int height) {
  QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  return canvas;
}

bool drawable(const QImage& image, int width, int height) {
  return !image.isNull() && image.width() > 0 && image.height() > 0 && width > 0 && height > 0;
}

}  // namespace

bool UZImage::saveImage_fileName(const QImage& image, std::string_view path) {
  const bool jpeg = isJpegPath(path);
  const auto data = encoded(image, jpeg ? "JPG" : "PNG", jpeg ? kJpegQuality : -1);
  if (!data) {
    platform::log::warning(kTag, "no picture data to save");
    return false;
  }
  QSaveFile file(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  // The order matters: the bytes go to a temporary file, a short write counts as a failure, and
  // only commit() puts the new file in place of the old one.
  if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
    platform::log::warning(kTag, "cannot save the picture: ", file.errorString().toStdString());
    file.cancelWriting();
    return false;
  }
  return true;
}

std::optional<QByteArray> UZImage::compressedImageDataWithImg_rate(const QImage& image,
                                                                   double rate) {
  return encoded(image, "JPG", qualityOf(rate));
}

std::optional<QByteArray> UZImage::compressImgData_toAimKB(const QByteArray& data,
                                                           std::int64_t aimKB) {
  if (data.isEmpty()) return std::nullopt;
  const QImage image = QImage::fromData(data);
  // The ratio only picks the quality. For 200000 bytes and an aim of 50 it is 0.25, so quality 25;
  // an aim above the input's size gives 100. The picture is encoded once, and the result may be
  // larger or smaller than the aim.
  const double rate = static_cast<double>(aimKB) * 1000.0 / static_cast<double>(data.size());
  auto result = encoded(image, "JPG", qualityOf(rate));
  if (result) {
    platform::log::debug(kTag, "final size ", static_cast<double>(result->size()) / 1000.0,
                         " KB, ratio ",
                         static_cast<double>(result->size()) / static_cast<double>(data.size()));
  }
  return result;
}

QImage UZImage::resizeImage_forSize(const QImage& image, QSize size) {
  if (!drawable(image, size.width(), size.height())) return {};
  // The conversion gives the result the same pixel format as the canvases of the other fits.
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage UZImage::resizeImage1_forSize(const QImage& image, int width, int height) {
  if (!drawable(image, width, height)) return {};
  const double ratioW = double(width) / image.width();
  const double ratioH = double(height) / image.height();
  const bool byWidth = ratioW > ratioH;  // on a tie the height's ratio counts
  const double scale = byWidth ? ratioW : ratioH;
  // The target's size measured in source pixels. For 400 x 200 into 100 x 100 the ratios are 0.25
  // and 0.5, so the scale is 0.5, the source part 200 x 200 and its origin (100, 0).
  const QSizeF source(width / scale, height / scale);
  const QPointF origin(byWidth ? 0.0 : (image.width() - source.width()) / 2,
                       byWidth ? (image.height() - source.height()) / 2 : 0.0);
  QImage canvas = blankCanvas(width, height);
  QPainter painter(&canvas);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, width, height), image, QRectF(origin, source));
  return canvas;
}

QImage UZImage::resizeImage2_forSize(const QImage& image, int width, int height) {
  if (!drawable(image, width, height)) return {};
  QRectF target(0, 0, width, height);
  if (image.size() != QSize(width, height)) {
    const double ratioW = double(width) / image.width();
    const double ratioH = double(height) / image.height();
    const double scale = std::max(ratioW, ratioH);
    // Rounding up keeps the scaled picture from falling short of the target and leaving a
    // transparent edge: 301 x 200 into 100 x 100 scales by 0.5 to 150.5, drawn 151 wide.
    const QSizeF scaled(std::ceil(image.width() * scale), std::ceil(image.height() * scale));
    // The offset is zero or negative, here -25.5, and the canvas clips what hangs over on both
    // sides.
    const double x = ratioH > ratioW ? (width - scaled.width()) / 2 : 0.0;
    const double y = ratioW > ratioH ? (height - scaled.height()) / 2 : 0.0;
    target = QRectF(QPointF(x, y), scaled);
  }
  QImage canvas = blankCanvas(width, height);
  QPainter painter(&canvas);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  return canvas;
}

// Both sizes must be positive, since nothing is tested here; resizeImage_size does so before it
// calls. The axis with the larger ratio is kept whole and the other is cut: 400 x 200 into 100 x
// 100 keeps the height and takes 200 columns from x = 100.
QRect UZImage::coverCropRect(QSize source, QSize target) {
  // Ratios in single precision, as the fit has always been computed.
  const float ratioH = float(target.height()) / float(source.height());
  const float ratioW = float(target.width()) / float(source.width());
  QSize part = source;
  if (ratioH >= ratioW) {
    part.setWidth(int(std::floor(float(target.width()) / ratioH)));
  } else {
    part.setHeight(int(std::floor(float(target.height()) / ratioW)));
  }
  // Single-precision division can round upwards; the bound keeps the part inside the picture and
  // the origin below from going negative.
  part = part.boundedTo(source);
  const QPoint origin((source.width() - part.width()) / 2, (source.height() - part.height()) / 2);
  return {origin, part};
}

QImage UZImage::resizeImage_size(const QImage& image, int width, int height) {
  if (!drawable(image, width, height)) return {};
  const QRect part = coverCropRect(image.size(), QSize(width, height));
  QImage canvas = blankCanvas(width, height);
  QPainter painter(&canvas);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRect(0, 0, width, height), image, part);
  return canvas;
}

// The first pass measures the canvas, the second paints. A null picture has zero width and height,
// so it takes no room in the row.
QImage UZImage::jointedImageWithImages(const QList<QImage>& images) {
  int width = 0;
  int height = 0;
  for (const auto& image : images) {
    width += image.width();
    height = std::max(height, image.height());
  }
  platform::log::debug(kTag, "size : ", width, " x ", height);
  if (width <= 0 || height <= 0) return {};
  QImage canvas = blankCanvas(width, height);
  QPainter painter(&canvas);
  int x = 0;
  for (const auto& image : images) {
    // Qt's y axis points down, so a 60-high picture beside a 100-high one starts at y = 40 to
    // stand on the bottom edge.
    painter.drawImage(QPoint(x, height - image.height()), image);
    x += image.width();
  }
  return canvas;
}

// Grabbing renders the widget with its children, so it belongs on the GUI thread.
QImage UZImage::imageFromView(QWidget& view) { return view.grab().toImage(); }

}  // namespace camclient::session
