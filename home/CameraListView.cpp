/*
 * Opens a camera cell's own menu and returns without waiting for a choice.
 */
#include "home/CameraListView.h"

namespace camclient::home {

void CameraListView::showRowMenu(QWidget& cell, const QPoint& globalPos) {
  static_cast<KRCameraCell&>(cell).menu()->popup(globalPos);
}

}  // namespace camclient::home
