#include "home/CoverImages.h"

#include <QFileInfo>

#include "app/AppResources.h"
#include "app/UserProfileManager.h"
#include "platform/QBCacheFileManager.h"
#include "platform/SafePathComponent.h"
#include "session/UZImage.h"

namespace camclient::home {

std::string CoverImages::coverPathOfCamera(const std::string& cameraId) {
  const auto profile = app::UserProfileManager::shareInstance();
  if (!profile) return {};
  return profile->cameraPreviewPath() + "/" + platform::safePathComponent(cameraId) + ".jpg";
}

QImage CoverImages::defaultCover(QSize size) {
  return session::UZImage::resizeImage_size(app::appImage("default_image_").toImage(), size.width(),
                                            size.height());
}

QImage CoverImages::keptDefaultCover(QSize size) {
  auto& kept = defaults_[{size.width(), size.height()}];
  if (kept.isNull()) kept = defaultCover(size);
  return kept;
}

QImage CoverImages::coverOfCamera(const std::string& cameraId, QSize size) {
  const std::string path = coverPathOfCamera(cameraId);
  if (!platform::QBCacheFileManager::isFileExists(path)) return keptDefaultCover(size);
  const QFileInfo file(QString::fromStdString(path));
  const QString key =
      file.filePath() + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
  if (const Entry* kept = fitted_.object(key);
      kept && kept->modified == file.lastModified() && kept->bytes == file.size()) {
    return kept->image;
  }
  QImage fitted =
      session::UZImage::resizeImage_size(QImage(file.filePath()), size.width(), size.height());
  if (fitted.isNull()) return keptDefaultCover(size);  // not a picture we can read
  auto* entry = new Entry{file.lastModified(), file.size(), fitted};
  fitted_.insert(key, entry, std::max<qsizetype>(1, fitted.sizeInBytes() / 1024));
  return fitted;
}

}  // namespace camclient::home
