// The login window: movable by its background, with a close button only
// (no zoom or minimise).
#pragma once

#include "app/MovableWindow.h"

namespace camclient::app {

class CustomWindow : public MovableWindow {
  Q_OBJECT
 public:
  explicit CustomWindow(QWidget* parent = nullptr);
};

}  // namespace camclient::app
