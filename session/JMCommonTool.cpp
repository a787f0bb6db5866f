/*
 * Builds the paths and names for a camera's files in the documents folder, and reads and writes
 * text settings. A recording path starts from the camera's folder, so asking for the path also
 * makes that folder on disk. No state is kept here; the two settings functions share the standard
 * defaults object.
 */
#include "session/JMCommonTool.h"

#include <QDateTime>
#include <filesystem>
#include <system_error>

#include "platform/QBCacheFileManager.h"
#include "platform/SafePathComponent.h"
#include "platform/log.h"
#include "platform/user_defaults.h"

namespace camclient::session {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTag = "camera-folder";

}  // namespace

std::string JMCommonTool::getCameraFolder(std::string_view name) {
  const fs::path folder = fs::path(platform::QBCacheFileManager::documentDirectoryPath()) /
                          platform::safePathComponent(name);
  platform::log::debug(kTag, "PP path=", folder.string());
  if (!platform::QBCacheFileManager::isFileDirectoryWithFilePath(folder.string())) {
    // With an error_code the filesystem call reports a failure in ec instead of throwing out of a
    // path lookup.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      platform::log::warning(kTag, "cannot make ", folder.string(), ": ", ec.message());
    } else {
      platform::log::debug(kTag, "made path=", folder.string());
    }
  }
  return folder.string();
}

std::string JMCommonTool::GetRecordFileNameWithSnCode(std::string_view serial) {
  // The stamp has whole seconds, so two calls for one serial within the same second give the same
  // name.
  const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss");
  return std::string(serial) + "_" + stamp.toStdString() + ".mp4";
}

std::string JMCommonTool::GetRecordPathWithSNCode_fileName(std::string_view serial,
                                                           std::string_view name) {
  return (fs::path(getCameraFolder(serial)) / platform::safePathComponent(name)).string();
}

void JMCommonTool::saveNSStringToUserDefaultsWithKey_Value(std::string_view key,
                                                           std::string_view value) {
  auto& defaults = platform::UserDefaults::standard();
  // A false result ends the call before the disk write.
  if (!defaults.setString(key, value)) return;
  if (auto result = defaults.synchronize(); !result) {
    platform::log::error("defaults", "setting not saved: ", result.error);
  }
}

std::optional<std::string> JMCommonTool::getNSStringValueWithKey(std::string_view key) {
  return platform::UserDefaults::standard().string(key);
}

}  // namespace camclient::session
