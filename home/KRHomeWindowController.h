// The main window: a BaseWindow, titled "Home", whose content is KRHomeVC.
// AppDelegate makes it once, at the first sign-in.
#pragma once

#include <memory>

#include "app/KRMainWindowController.h"

namespace camclient::home {

class KRHomeVC;

class KRHomeWindowController : public app::KRMainWindowController {
  Q_OBJECT
 public:
  KRHomeWindowController();
  KRHomeVC* homeVC() const { return home_; }

 private:
  KRHomeVC* home_;
};

// For AppDelegate::setMainWindowFactory.
std::unique_ptr<app::KRMainWindowController> makeHomeWindow();

}  // namespace camclient::home
