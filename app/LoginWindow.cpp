/*
 * Assembles the login window, its screen and the controller that takes the window over, then gives
 * the screen a pointer back to that controller, which must exist first.
 */
#include "app/LoginWindow.h"

#include "app/CustomWindow.h"
#include "app/KRMainWindowController.h"
#include "app/ViewController.h"

namespace camclient::app {

std::unique_ptr<KRMainWindowController> makeLoginWindow() {
  auto window = std::make_unique<CustomWindow>();
  window->setWindowTitle(QStringLiteral("Kestrova Cloud"));
  window->resize(360, 420);
  auto* screen = new ViewController();
  auto controller = std::make_unique<KRMainWindowController>(std::move(window), screen);
  screen->setWindowController(controller.get());
  return controller;
}

}  // namespace camclient::app
