/*
 * Recognises Escape by the character the key event carries, not by its key code. The table accepts
 * each key press it handles, whether or not a notice was posted.
 */
#include "app/BaseTableView.h"

#include <QKeyEvent>

#include "app/NotificationNames.h"
#include "platform/log.h"
#include "platform/notification_center.h"

namespace camclient::app {

bool postEscapeKeyNotice(const QKeyEvent& event) {
  const QString characters = event.text();
  // Keys such as Shift alone carry no text, and front() needs a non-empty string.
  if (characters.isEmpty() || characters.front() != QChar(27)) return false;
  platform::log::write(platform::log::Level::Info, "table", "ESCAPE!");
  platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
  return true;
}

void BaseTableView::keyPressEvent(QKeyEvent* event) {
  postEscapeKeyNotice(*event);
  // Taken here, never passed on to the table.
  event->accept();
}

}  // namespace camclient::app
