/*
 * Sets up a window with a title bar and accepts key presses without acting on them or calling the
 * base class.
 */
#include "app/KRAboutBaseWindow.h"

#include <QKeyEvent>

namespace camclient::app {

KRAboutBaseWindow::KRAboutBaseWindow(QWidget* parent) : MovableWindow(parent) {
  setObjectName(QStringLiteral("KRAboutBaseWindow"));
  // CustomizeWindowHint turns off the default title bar hints, so just those listed here apply.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
}

void KRAboutBaseWindow::keyPressEvent(QKeyEvent* event) { event->accept(); }

}  // namespace camclient::app
