/*
 * Builds the main window around a new KRHomeVC and supplies the factory function that makes it.
 */
#include "home/KRHomeWindowController.h"

#include "app/BaseWindow.h"
#include "home/KRHomeVC.h"

namespace camclient::home {

// home_ is read back from the base, and the cast holds because that content is the KRHomeVC made
// here.
KRHomeWindowController::KRHomeWindowController()
    : app::KRMainWindowController(std::make_unique<app::BaseWindow>(), new KRHomeVC()),
      home_(static_cast<KRHomeVC*>(contentViewController())) {
  window()->setWindowTitle(QStringLiteral("Home"));
  window()->setObjectName(QStringLiteral("mainWindow"));
  home_->attachToWindow(window());
  window()->resize(home_->minimumSize());
}

std::unique_ptr<app::KRMainWindowController> makeHomeWindow() {
  return std::make_unique<KRHomeWindowController>();
}

}  // namespace camclient::home
