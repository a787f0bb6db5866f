// The 2x2 cover of a group row: four quadrants (top-left, top-right,
// bottom-left, bottom-right) split by white lines; slot n shows the cover
// of the group's camera in that slot, a slot without a camera plain grey.
#pragma once

#include <QList>
#include <QWidget>
#include <vector>

#include "app/BaseView.h"
#include "home/CoverImages.h"
#include "home/QuadTableModel.h"

namespace camclient::home {

class QuadCoverView : public QWidget {
  Q_OBJECT

 public:
  // The size each camera's cover is fitted to.
  static constexpr QSize kQuadrantCoverSize{98, 42};

  explicit QuadCoverView(QWidget* parent = nullptr);

  // Every quadrant is emptied to grey, then each camera is shown in the
  // quadrant of its slot.
  void setCameraList(const std::vector<singleCameraModel>& cameraList);
  const std::vector<singleCameraModel>& cameraList() const { return cameraList_; }
  const QList<app::BaseImageView*>& picArray() const { return picArray_; }

  static QImage resizeImage_size(const QImage& image, int width, int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<app::BaseImageView*> picArray_;
  std::vector<singleCameraModel> cameraList_;
  QWidget* horizontalLine_ = nullptr;
  QWidget* verticalLine_ = nullptr;
  CoverImages covers_;
};

}  // namespace camclient::home
