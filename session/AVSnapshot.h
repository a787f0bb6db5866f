// Saves one decoded picture as a JPEG snapshot: converted to RGB24 by the
// SDK, made an image and written through UZImage.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "session/JMVideoFrame.h"

namespace camclient::session {

// Called once per request: with the saved image, or with a null image when
// the request failed or was replaced by a newer one.
using SnapshotCallback = std::function<void(const QImage&)>;

struct SnapshotRequest {
  std::string path;           // a folder, or the file itself
  bool pathIsFolder = true;   // folder: the file is <folder>/<yyyy-MM-dd_HHmmss>.jpg
  SnapshotCallback callback;  // may be empty
};

// Makes sure the camera's folder (the documents folder + snCode) exists,
// then writes the picture; the request's callback is called exactly once.
void saveSnapshot(const JMVideoFrame& frame, const std::string& snCode,
                  const SnapshotRequest& request);

// Local time as "yyyy-MM-dd_HHmmss".
std::string currentDateStr();

}  // namespace camclient::session
