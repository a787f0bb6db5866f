/*
 * Checks a packed RGB buffer against its claimed size and copies it into an image.
 */
#include "session/APICommon.h"

namespace camclient::session {

QImage APICommon::RGB888toImage(std::span<const std::uint8_t> rgb, long width, long height) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return {};
  const auto rowBytes = static_cast<qsizetype>(width) * 3;
  if (rgb.size() < static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height)) return {};
  // The view only borrows `rgb`, hence the copy below. The row length is passed because QImage
  // otherwise expects rows padded to 4 bytes.
  const QImage view(rgb.data(), static_cast<int>(width), static_cast<int>(height), rowBytes,
                    QImage::Format_RGB888);
  return view.copy();
}

}  // namespace camclient::session
