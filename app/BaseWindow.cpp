#include "app/BaseWindow.h"

#include <QKeyEvent>

#include "app/AppNotifications.h"
#include "platform/log.h"
#include "platform/notification_center.h"

namespace camclient::app {

BaseWindow::BaseWindow(QWidget* parent) : MovableWindow(parent) { setObjectName(QStringLiteral("BaseWindow")); }

void BaseWindow::keyPressEvent(QKeyEvent* event) {
  event->accept();
  const QString characters = event->text();
  if (characters.isEmpty() && event->key() != Qt::Key_Escape) return;
  if (event->key() == Qt::Key_Escape || characters.front() == QChar(27)) {
    platform::log::write(platform::log::Level::Debug, "app", "ESCAPE!");
    platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
  }
}

}  // namespace camclient::app
