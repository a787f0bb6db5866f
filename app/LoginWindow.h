// The login window: a CustomWindow holding the login screen, in its window
// controller (which the application delegate keeps from the first sign-in).
#pragma once

#include <memory>

namespace camclient::app {

class KRMainWindowController;

std::unique_ptr<KRMainWindowController> makeLoginWindow();

}  // namespace camclient::app
