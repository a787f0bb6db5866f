/*
 * Passes the stored path to QBCacheFileManager, and takes a recursive total or a single file's
 * size depending on whether the kind is None.
 */
#include "platform/QBCacheFileModel.h"

#include "platform/QBCacheFileManager.h"

namespace platform {

FileKind QBCacheFileModel::fileType() const {
  return QBCacheFileManager::fileTypeReadWithFilePath(filePath_);
}

std::optional<std::string> QBCacheFileModel::fileSize() const {
  if (fileType() == FileKind::None) {
    return QBCacheFileManager::fileSizeTotalStringWithDirectory(filePath_);
  }
  return QBCacheFileManager::fileSizeStringWithFilePath(filePath_);
}

}  // namespace platform
