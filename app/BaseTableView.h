// A table that turns the Escape key into the notification
// kEscKeyDownNotificationName (the main window leaves full screen on it).
// It takes no other key: arrows do not move its selection.
#pragma once

#include <QTableView>

namespace camclient::app {

class BaseTableView : public QTableView {
  Q_OBJECT

 public:
  explicit BaseTableView(QWidget* parent = nullptr) : QTableView(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace camclient::app
