#include "app/BaseWindow.h"

#include <QKeyEvent>

#include "app/BaseTableView.h"

namespace camclient::app {

BaseWindow::BaseWindow(QWidget* parent) : MovableWindow(parent) {
  setObjectName(QStringLiteral("BaseWindow"));
}

void BaseWindow::keyPressEvent(QKeyEvent* event) {
  // Escape posts its notice; no key press goes on to the base class.
  postEscapeKeyNotice(*event);
  event->accept();
}

}  // namespace camclient::app
