#include "home/CameraListView.h"

namespace camclient::home {

CameraListView::CameraListView(QWidget* parent)
    : CellListView([](QWidget* parent) { return new KRCameraCell(parent); },
                   [this](QWidget& cell, const QModelIndex& index) {
                     auto& row = static_cast<KRCameraCell&>(cell);
                     row.setDelegate(cellDelegate_);
                     row.setModel(index.data(CameraListModel::ViewModelRole).value<CameraViewModelRef>());
                   },
                   CameraListModel::IsSelectedRole, parent) {
  setObjectName(QStringLiteral("cameraList"));
}

void CameraListView::setCellDelegate(KRCameraCellDelegate* delegate) {
  cellDelegate_ = delegate;
  if (auto* cell = qobject_cast<KRCameraCell*>(selectedCell())) cell->setDelegate(delegate);
}

void CameraListView::showRowMenu(QWidget& cell, const QPoint& globalPos) {
  static_cast<KRCameraCell&>(cell).menu()->popup(globalPos);
}

}  // namespace camclient::home
