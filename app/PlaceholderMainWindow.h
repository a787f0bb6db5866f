// The main window until its own controller is built: a plain main window
// (BaseWindow, 400 x 200) with an empty content controller.
#pragma once

#include <memory>

namespace camclient::app {

class KRMainWindowController;

std::unique_ptr<KRMainWindowController> makePlaceholderMainWindow();

}  // namespace camclient::app
