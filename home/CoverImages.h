// The cover pictures of the camera rows and group covers: the camera's
// "{id}.jpg" in the signed-in user's cover folder when it is there, else the
// default picture, fitted to the size asked for by the rows' cover fit.
//
// Fitted pictures are kept by file, size and modification time, so a list
// that paints hundreds of rows decodes each cover once and a cover that the
// live player rewrites is read again. One loader per painting cell; main
// thread.
#pragma once

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <map>
#include <string>
#include <utility>

namespace camclient::home {

class CoverImages {
 public:
  // The path of the camera's cover file in the current user's folder (the
  // id made a plain file name, so no id reaches outside it); empty when no
  // user is signed in. The player writes covers there, the lists read them.
  static std::string coverPathOfCamera(const std::string& cameraId);
  // The default picture ("default_image_") fitted to `size`.
  static QImage defaultCover(QSize size);

  // The cover of the camera fitted to `size`; the default picture without
  // a readable cover file.
  QImage coverOfCamera(const std::string& cameraId, QSize size);

 private:
  QImage keptDefaultCover(QSize size);

  struct Entry {
    QDateTime modified;
    qint64 bytes = 0;
    QImage image;
  };
  QCache<QString, Entry> fitted_{48 * 1024};  // cost in KiB of pixels; the cache owns its entries
  std::map<std::pair<int, int>, QImage> defaults_;
};

}  // namespace camclient::home
