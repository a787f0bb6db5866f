/*
 * Lays out the signed-in account's folders for covers, snapshots and recordings, and names the
 * recordings. Building the instance creates the folders; the path methods then only compose
 * strings. The snapshot and movie paths look the account up at each call, but personalPath_ is
 * fixed at construction, so after a change of account resetInstance() is needed before
 * shareInstance() yields the new personal folder.
 */
#include "app/UserProfileManager.h"

#include <fcntl.h>
#include <stdio.h>

#include <QDateTime>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "cloud/Login.h"
#include "platform/QBCacheFileManager.h"
#include "platform/SafePathComponent.h"
#include "platform/dispatch.h"
#include "platform/log.h"

namespace camclient::app {
namespace {

namespace fs = std::filesystem;
using platform::QBCacheFileManager;

constexpr std::string_view kTag = "user-folders";
// The number of characters after the prefix that are carried over into the final name.
constexpr std::size_t kTemporaryStampLength = 20;

// The one slot behind shareInstance() and resetInstance(), made at first use.
std::shared_ptr<UserProfileManager>& current() {
  static std::shared_ptr<UserProfileManager> instance;
  return instance;
}

// The signed-in account's folder name.
std::string userComponent() {
  // The account name passes through safePathComponent() before it becomes part of a path; with
  // nobody signed in, an empty name is passed.
  return platform::safePathComponent(cloud::Login::curUsername().value_or(std::string()));
}

std::string recordPrefix() { return std::string(UserProfileManager::kProductFolder) + "-record-"; }

fs::path snapFolder() {
  return fs::path(QBCacheFileManager::picturesDirectoryPath()) /
         std::string(UserProfileManager::kProductFolder) / userComponent();
}

fs::path movieFolder() {
  return fs::path(QBCacheFileManager::moviesDirectoryPath()) /
         std::string(UserProfileManager::kProductFolder) / userComponent();
}

// Makes the folder (with parents) when it is missing; failures are logged by
// the file utilities and later writes into it fail in their turn.
void ensureFolder(const fs::path& folder) {
  QBCacheFileManager::newFilePathWithPath_name(folder.parent_path().string(),
                                               folder.filename().string());
}

// Renames without replacing an existing file.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  // The kernel checks and renames in one step, so no file can appear between a test and the move.
  // On failure, such as an existing target, the recording stays where it was under its temporary
  // name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  platform::log::warning(kTag, "temporary recording not moved to ", to.string(), ": ",
                         std::strerror(errno));
  return false;
}

// Moves finished recordings out of ".temp" under their final names. The prefix may stand anywhere
// in the name; the 20 characters after it are kept and whatever follows, including the old
// extension, is replaced by ".mov". Files without the prefix or with fewer characters after it are
// left alone, and of two names sharing those 20 characters only the first is moved.
void moveTemporaryRecordings() {
  const fs::path movies = movieFolder();
  // Lies inside the movie folder, which normally keeps both on one file system; a rename cannot
  // cross to another.
  const fs::path temp = movies / ".temp";
  const std::string_view prefix = UserProfileManager::kTemporaryRecordingPrefix;
  for (const auto& name : QBCacheFileManager::subFilesPathsWithFilePath(temp.string())
                              .value_or(std::vector<std::string>{})) {
    const auto at = name.find(prefix);
    if (at == std::string::npos) continue;
    const std::string_view rest = std::string_view(name).substr(at + prefix.size());
    if (rest.size() < kTemporaryStampLength) continue;
    const std::string finalName =
        recordPrefix() + std::string(rest.substr(0, kTemporaryStampLength)) + ".mov";
    moveWithoutReplacing(temp / name, movies / finalName);
  }
}

}  // namespace

std::shared_ptr<UserProfileManager> UserProfileManager::shareInstance() {
  auto& instance = current();
  if (!instance) instance = std::make_shared<UserProfileManager>(Key{});
  return instance;
}

// Drops only this reference: callers still holding the old instance keep it alive with its old
// personal path.
void UserProfileManager::resetInstance() { current().reset(); }

UserProfileManager::UserProfileManager(Key) {
  const std::string user = userComponent();
  const fs::path personal = fs::path(QBCacheFileManager::documentDirectoryPath()) / user;
  // The cover folders are made for an existing user folder too, so a folder
  // from an earlier version (or made by hand) gets them.
  ensureFolder(personal);
  ensureFolder(personal / "cover");
  ensureFolder(personal / "cover" / "temp");
  personalPath_ = personal.string();

  ensureFolder(snapFolder());
  const fs::path movies = movieFolder();
  ensureFolder(movies);
  ensureFolder(movies / ".temp");
}

std::string UserProfileManager::cameraPreviewPath() const {
  return (fs::path(personalPath_) / "cover").string();
}

std::string UserProfileManager::cameraPreviewPathTemp() const {
  return (fs::path(personalPath_) / "cover" / "temp").string();
}

std::string UserProfileManager::cameraSnapPath() const { return snapFolder().string(); }

std::string UserProfileManager::cameraVideoRecordPath() const { return movieFolder().string(); }

std::string UserProfileManager::cameraVideoRecordTempPath() const {
  return (movieFolder() / ".temp").string();
}

std::string UserProfileManager::cameraVideoRecordPathWithFileName() {
  const fs::path folder = movieFolder();
  const std::string base = recordPrefix() + dateStringWithDate();
  // The search and the insertion below share one lock, so two threads cannot be given the same
  // name.
  std::lock_guard lock(namesMutex_);
  std::string candidate = (folder / (base + ".mp4")).string();
  // A name given out may not exist on disk yet, so both the set and the disk are checked. Two
  // calls within one second get base.mp4 and base-2.mp4, a third base-3.mp4.
  for (int n = 2; namesGiven_.contains(candidate) || QBCacheFileManager::isFileExists(candidate);
       ++n) {
    candidate = (folder / (base + "-" + std::to_string(n) + ".mp4")).string();
  }
  namesGiven_.insert(candidate);
  return candidate;
}

void UserProfileManager::renameVideoFileName() {
  // The lambda captures nothing, so it still runs after resetInstance(); the account's folder is
  // looked up when it runs, a second later, not at this call.
  platform::mainQueue().asyncAfter(std::chrono::seconds(1), [] { moveTemporaryRecordings(); });
}

std::string UserProfileManager::dateStringWithDate() {
  // Local time to the second, with hyphens in place of colons; the fixed-width fields, largest
  // first, make names sort by time.
  return QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm-ss").toStdString();
}

}  // namespace camclient::app
