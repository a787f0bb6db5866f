// One row of the camera list: the camera's cover, its name, its display
// status badge and, on the selected row, a darkened cover with the looping
// "playing" animation. Rows are reused: every setModel shows the given
// model whole (name when it has one, badge, selection look and cover).
#pragma once

#include <QMenu>
#include <memory>

#include "app/BaseView.h"
#include "home/CameraStatusView.h"
#include "home/CameraViewModel.h"
#include "home/CoverImages.h"
#include "home/HomeRowCell.h"

namespace camclient::home {

// The host of the rows (the main window); every method is optional.
class KRCameraCellDelegate {
 public:
  virtual void KRCameraCellRefreshAction() {}

 protected:
  ~KRCameraCellDelegate() = default;
};

class KRCameraCell : public HomeRowCell {
  Q_OBJECT

 public:
  // The size covers are fitted to.
  static constexpr QSize kCoverSize{213, 86};

  explicit KRCameraCell(QWidget* parent = nullptr);

  void setModel(CameraViewModelRef model);
  const CameraViewModelRef& model() const { return model_; }

  // The host; it must outlive the row or be cleared.
  void setDelegate(KRCameraCellDelegate* delegate) { delegate_ = delegate; }
  KRCameraCellDelegate* delegate() const { return delegate_; }

  // The "Refrsh" item of the row's menu.
  void refreshAction();
  QMenu* menu() const { return menu_; }

  // The rows' cover fit: a new image of exactly width x height.
  static QImage resizeImage_size(const QImage& image, int width, int height);

  app::BaseImageView* image() const { return image_; }
  CameraStatusView* statusView() const { return statusView_; }

 protected:
  void layoutRow() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CameraViewModelRef model_;
  KRCameraCellDelegate* delegate_ = nullptr;
  app::BaseImageView* image_ = nullptr;
  CameraStatusView* statusView_ = nullptr;
  QMenu* menu_ = nullptr;
  CoverImages covers_;
};

}  // namespace camclient::home
