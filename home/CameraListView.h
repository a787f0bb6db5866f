// The camera list of the main window: rows of KRCameraCell over a
// CameraListModel; the row menu's "Refrsh" reaches the cells' delegate.
#pragma once

#include "home/CameraListModel.h"
#include "home/CellListView.h"
#include "home/KRCameraCell.h"

namespace camclient::home {

class CameraListView : public CellListView {
  Q_OBJECT

 public:
  explicit CameraListView(QWidget* parent = nullptr);

  // The host of every row (painted, selected and menu rows alike).
  void setCellDelegate(KRCameraCellDelegate* delegate);
  KRCameraCellDelegate* cellDelegate() const { return cellDelegate_; }

 protected:
  void showRowMenu(QWidget& cell, const QPoint& globalPos) override;

 private:
  KRCameraCellDelegate* cellDelegate_ = nullptr;
};

}  // namespace camclient::home
