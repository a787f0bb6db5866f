// A table that turns the Escape key into the notification
// kEscKeyDownNotificationName (the main window leaves full screen on it).
// It takes no other key: arrows do not move its selection.
#pragma once

#include <QTableView>

class QKeyEvent;

namespace camclient::app {

// Posts kEscKeyDownNotificationName when the event's first character is
// Escape (27); a key event without characters is ignored. True when it posted.
bool postEscapeKeyNotice(const QKeyEvent& event);

class BaseTableView : public QTableView {
  Q_OBJECT

 public:
  explicit BaseTableView(QWidget* parent = nullptr) : QTableView(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace camclient::app
