// The camera list of the main window: rows of KRCameraCell over a
// CameraListModel; the row menu's "Refrsh" reaches the cells' host.
#pragma once

#include "home/CameraListModel.h"
#include "home/CellListView.h"
#include "home/KRCameraCell.h"

namespace camclient::home {

class CameraListView
    : public HostedCellListView<KRCameraCell, KRCameraCellDelegate, CameraViewModelRef,
                                CameraListModel::ViewModelRole, CameraListModel::IsSelectedRole> {
 public:
  explicit CameraListView(QWidget* parent = nullptr) : HostedCellListView("cameraList", parent) {}

 protected:
  void showRowMenu(QWidget& cell, const QPoint& globalPos) override;
};

}  // namespace camclient::home
