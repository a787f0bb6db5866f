// The about window: movable by its background, with a close button only;
// every key press that reaches the window itself is dropped.
#pragma once

#include "app/MovableWindow.h"

namespace camclient::app {

class KRAboutBaseWindow : public MovableWindow {
  Q_OBJECT
 public:
  explicit KRAboutBaseWindow(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace camclient::app
