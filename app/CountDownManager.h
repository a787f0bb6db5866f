// The process-wide count-down, used by the main window's live view.
#pragma once

#include "app/CountDown.h"

namespace camclient::app {

class CountDownManager : public CountDown {
  Q_OBJECT

 public:
  // Made on first use (on the main thread) and kept until the process ends.
  static CountDownManager& sharedManager();
  // Cancels the shared count-down.
  static void cancel();

 private:
  CountDownManager() = default;
};

}  // namespace camclient::app
