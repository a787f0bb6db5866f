// Turns a packed RGB24 picture (R, G, B per pixel, rows top to bottom, as
// the SDK's YUV converter writes it) into an image for snapshots and cover
// pictures.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>

namespace camclient::session {

class APICommon {
 public:
  // A deep copy of width x height pixels; a null image when the data holds
  // fewer than width x 3 x height bytes or a size is not positive.
  static QImage RGB888toImage(std::span<const std::uint8_t> rgb, long width, long height);
};

}  // namespace camclient::session
