/*
 * Holds the window in a unique_ptr, so it is destroyed with the controller, and shows, raises or
 * centres it on request.
 */
#include "app/KRMainWindowController.h"

#include <QGuiApplication>
#include <QScreen>

namespace camclient::app {

KRMainWindowController::KRMainWindowController(std::unique_ptr<MovableWindow> window,
                                               QWidget* content, QObject* parent)
    : QObject(parent), window_(std::move(window)) {
  // The window must not be null, as it is used without a test. Null content leaves its content
  // view as it is.
  if (content) window_->setContentView(content);
}

KRMainWindowController::~KRMainWindowController() = default;

void KRMainWindowController::showWindow() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void KRMainWindowController::center(const QWidget* over) {
  QRect area;
  if (over && over->isVisible()) {
    area = over->frameGeometry();
  } else {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen) area = screen->availableGeometry();
  }
  // With no usable area the window stays where it is.
  if (area.isEmpty()) return;
  // The frame geometry includes the title bar, and move() also positions the frame, so the two
  // agree.
  QRect frame = window_->frameGeometry();
  frame.moveCenter(area.center());
  window_->move(frame.topLeft());
}

}  // namespace camclient::app
