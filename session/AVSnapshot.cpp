/*
 * Converts a decoded YUV420 picture to an RGB image, writes it to the requested place and then
 * reports through the request's callback, on the caller's thread. A failed conversion, an empty
 * path and a failed write all reach the callback as the same null image; only the failed write is
 * logged.
 */
#include "session/AVSnapshot.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/log.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"
#include "session/APICommon.h"
#include "session/JMCommonTool.h"
#include "session/UZImage.h"

namespace camclient::session {
namespace {

QImage pictureImage(const JMVideoFrame& frame) {
  if (frame.width <= 0 || frame.high <= 0) return {};
  // Three bytes per pixel, widened before multiplying so that the product is not computed in int:
  // 1920 x 1080 takes 6,220,800 bytes.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) *
                                static_cast<std::size_t>(frame.high) * 3);
  // Starts as the buffer's size and is passed by address; the image is made from as many bytes as
  // it holds after the call.
  std::int64_t length = static_cast<std::int64_t>(rgb.size());
  // The picture is the first dataLength bytes of its buffer (all of it when unset).
  const std::size_t pictureBytes = frame.dataLength != 0
                                       ? std::min<std::size_t>(frame.dataLength, frame.data.size())
                                       : frame.data.size();
  if (TZ_VideoCodec_YUV420ToRGB24(frame.data.data(), static_cast<std::int64_t>(pictureBytes),
                                  rgb.data(), &length, frame.width, frame.high) <= 0) {
    return {};
  }
  return APICommon::RGB888toImage(std::span(rgb).first(static_cast<std::size_t>(length)),
                                  frame.width, frame.high);
}

}  // namespace

// Fixed-width fields from year to second make the names sort by time, and there is no colon, which
// Windows refuses in file names.
std::string currentDateStr() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")).toStdString();
}

void saveSnapshot(const JMVideoFrame& frame, const std::string& snCode,
                  const SnapshotRequest& request) {
  const QImage image = pictureImage(frame);
  bool saved = false;
  if (!image.isNull()) {
    JMCommonTool::getCameraFolder(snCode);
    if (!request.path.empty()) {
      const std::string file =
          request.pathIsFolder
              ? (std::filesystem::path(request.path) / (currentDateStr() + ".jpg")).string()
              : request.path;
      saved = UZImage::saveImage_fileName(image, file);
      if (!saved) platform::log::warning("snapshot", "the snapshot could not be written");
    }
  }
  if (request.callback) request.callback(saved ? image : QImage());
}

}  // namespace camclient::session
