/*
 * Constructs an otherwise plain QWidget and writes two debug lines to the "app" log.
 */
#include "app/KRBaseVC.h"

#include "platform/log.h"

namespace camclient::app {

KRBaseVC::KRBaseVC(QWidget* parent) : QWidget(parent) {
  platform::log::write(platform::log::Level::Debug, "app", "load view");
  platform::log::write(platform::log::Level::Debug, "app", "base view did load");
}

}  // namespace camclient::app
