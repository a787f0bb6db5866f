// Remembers, per signed-in user, the stream resolution last chosen for each
// camera: camera id -> quality number text, kept in a JSON file
// <Documents>/CameraStatus/<user>.plist that is rewritten atomically on
// every change.
//
// One lock guards the dictionary and its file, since the live views read it
// on the main thread and the connect step reads and fills it off it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace camclient::session {

class CameraStatusManager {
 public:
  static CameraStatusManager& shareInstance();

  // Makes sure <Documents>/CameraStatus exists.
  CameraStatusManager();
  CameraStatusManager(const CameraStatusManager&) = delete;
  CameraStatusManager& operator=(const CameraStatusManager&) = delete;

  // (Re)loads the signed-in user's file; a missing file is created empty.
  // A file that cannot be read as a dictionary leaves the store without
  // one until the next successful load: reads give none, updates are dropped.
  void loadCameraStatus();
  // The stored resolution when it is a non-empty text.
  std::optional<std::string> readResolutionWithDid(std::string_view cameraId) const;
  // Stores and writes the whole dictionary; nothing for an empty argument.
  void updateResolution(std::string_view resolution, std::string_view cameraId);

  std::string curCameraStatusPlistPath() const;

 private:
  bool writeLocked() const;

  mutable std::mutex mutex_;
  std::optional<std::map<std::string, std::string, std::less<>>> curCameraStatusDictionary_;
  std::string curCameraStatusPlistPath_;
};

}  // namespace camclient::session
