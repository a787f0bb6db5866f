/*
 * Turns a side-tab choice into a folder path from the shared user profile and hands that path to
 * the desktop to open.
 */
#include "home/LocalFolders.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/UserProfileManager.h"
#include "home/SideTabView.h"
#include "platform/log.h"

namespace camclient::home {

std::optional<std::string> localFolderOfChoice(int choice) {
  const auto profile = app::UserProfileManager::shareInstance();
  switch (choice) {
    case SideTabView::kPicturesChoice:
      return profile->cameraSnapPath();
    case SideTabView::kMoviesChoice:
      return profile->cameraVideoRecordPath();
    default:
      return std::nullopt;
  }
}

bool revealLocalFolder(int choice) {
  const auto folder = localFolderOfChoice(choice);
  // An unknown choice fails without a log entry; the warning below is kept for a desktop that
  // refused.
  if (!folder) return false;
  // fromLocalFile treats the text as a path, so a character such as # in a folder name is not read
  // as URL syntax.
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(*folder)))) return true;
  platform::log::warning("home", "the file manager did not open the local folder");
  return false;
}

}  // namespace camclient::home
