/*
 * Keeps one user's camera resolutions in a map and mirrors each accepted change to that user's
 * JSON file. loadCameraStatus picks the file from the current user name, so it must run before the
 * first read or update and again after the user changes. A map that is absent, as opposed to
 * empty, means that no usable file is loaded.
 */
#include "session/CameraStatusManager.h"

#include <nlohmann/json.hpp>

#include "cloud/Login.h"
#include "platform/QBCacheFileManager.h"
#include "platform/SafePathComponent.h"
#include "platform/log.h"

namespace camclient::session {
namespace {

constexpr std::string_view kFolder = "CameraStatus";

std::string folderPath() {
  return platform::QBCacheFileManager::documentDirectoryPath() + "/" + std::string(kFolder);
}

}  // namespace

CameraStatusManager& CameraStatusManager::shareInstance() {
  static CameraStatusManager instance;
  return instance;
}

CameraStatusManager::CameraStatusManager() {
  if (!platform::QBCacheFileManager::isFileExists(folderPath())) {
    platform::QBCacheFileManager::newFilePathDocumentWithName(kFolder);
  }
}

void CameraStatusManager::loadCameraStatus() {
  const std::string user = cloud::Login::curUsername().value_or("");
  const std::string path = folderPath() + "/" + platform::safePathComponent(user) + ".plist";
  std::lock_guard lock(mutex_);
  // Set before anything else because writeLocked writes to this path.
  curCameraStatusPlistPath_ = path;
  if (!platform::QBCacheFileManager::isFileExists(path)) {
    // Replaces any map left from an earlier load, so another user's choices do not enter the new
    // file.
    curCameraStatusDictionary_.emplace();
    if (!writeLocked())
      platform::log::warning("camerastatus", "the resolution store could not be created");
    return;
  }
  // Dropped before reading, so that each early return below leaves no map: old entries cannot be
  // read, and later updates cannot overwrite a file that failed to parse.
  curCameraStatusDictionary_.reset();
  const auto bytes = platform::QBCacheFileManager::readFileWithFilePath(path);
  if (!bytes) return;
  // With exceptions turned off, bad JSON yields a discarded value, which the object check then
  // rejects.
  const auto root = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!root.is_object()) {
    platform::log::warning("camerastatus", "the resolution store is not a dictionary; ignored");
    return;
  }
  auto& dictionary = curCameraStatusDictionary_.emplace();
  for (const auto& [id, value] : root.items()) {
    // Other values are skipped and vanish from the file at the next update, which writes the map
    // alone: {"a":"2","b":3} keeps only a.
    if (value.is_string()) dictionary.emplace(id, value.get<std::string>());
  }
}

std::optional<std::string> CameraStatusManager::readResolutionWithDid(
    std::string_view cameraId) const {
  std::lock_guard lock(mutex_);
  if (!curCameraStatusDictionary_) return std::nullopt;
  const auto found = curCameraStatusDictionary_->find(cameraId);
  if (found == curCameraStatusDictionary_->end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// The map changes before the file does, so after a failed write reads still give the new value
// until the next load.
void CameraStatusManager::updateResolution(std::string_view resolution, std::string_view cameraId) {
  if (resolution.empty() || cameraId.empty()) return;
  std::lock_guard lock(mutex_);
  if (!curCameraStatusDictionary_ || curCameraStatusPlistPath_.empty()) return;
  (*curCameraStatusDictionary_)[std::string(cameraId)] = std::string(resolution);
  if (!writeLocked())
    platform::log::warning("camerastatus", "the resolution store could not be written");
}

std::string CameraStatusManager::curCameraStatusPlistPath() const {
  std::lock_guard lock(mutex_);
  return curCameraStatusPlistPath_;
}

// The caller must hold the lock and have made sure that the map exists, since it is dereferenced
// unchecked.
bool CameraStatusManager::writeLocked() const {
  const nlohmann::json root(*curCameraStatusDictionary_);
  const std::string text = root.dump(2);
  return platform::QBCacheFileManager::writeFileWithFilePath_data(
      curCameraStatusPlistPath_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace camclient::session
