// The main window: movable by its background. A key press that no control
// of the window took is dropped, except Escape, which posts
// "kEscKeyDownNotificationName".
#pragma once

#include "app/MovableWindow.h"

namespace camclient::app {

class BaseWindow : public MovableWindow {
  Q_OBJECT
 public:
  explicit BaseWindow(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace camclient::app
