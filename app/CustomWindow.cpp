/*
 * Adds an object name and a fixed set of title-bar flags to a movable window.
 */
#include "app/CustomWindow.h"

namespace camclient::app {

CustomWindow::CustomWindow(QWidget* parent) : MovableWindow(parent) {
  setObjectName(QStringLiteral("CustomWindow"));
  // CustomizeWindowHint switches off the default title-bar buttons, so only the hints listed here
  // apply.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
}

}  // namespace camclient::app
