/*
 * Watches one window through an event filter and sorts its events into two streams of notices.
 * State changes are compared with the last known full-screen state, while resizes feed a
 * restartable single-shot timer. The flag changing_ links the two, keeping resizes caused by a
 * full-screen switch from being reported as live resizing.
 */
#include "home/WindowStateWatcher.h"

#include <QEvent>
#include <QWidget>

#include "platform/dispatch.h"

namespace camclient::home {
namespace {

void run(const std::function<void()>& handler) {
  if (handler) handler();
}

}  // namespace

WindowStateWatcher::WindowStateWatcher(QWidget* window, WindowStateHandlers handlers,
                                       QObject* parent)
    : QObject(parent), window_(window), handlers_(std::move(handlers)) {
  resizeRest_.setSingleShot(true);
  resizeRest_.setInterval(kResizeRestMs);
  connect(&resizeRest_, &QTimer::timeout, this, [this] {
    resizing_ = false;
    run(handlers_.endResize);
  });
  if (window_) {
    // Taken before the filter is installed, so a window already in full screen is not announced as
    // entering it.
    fullScreen_ = window_->isFullScreen();
    window_->installEventFilter(this);
  }
}

WindowStateWatcher::~WindowStateWatcher() {
  guard_.invalidate();
  if (window_) window_->removeEventFilter(this);
}

bool WindowStateWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::WindowStateChange) stateChanged();
    if (event->type() == QEvent::Resize && window_->isVisible()) resized();
  }
  return QObject::eventFilter(watched, event);
}

void WindowStateWatcher::stateChanged() {
  const bool full = window_->isFullScreen();
  // Minimising and maximising raise the same event type; without this test they would repeat a
  // full-screen notice.
  if (full == fullScreen_) return;
  fullScreen_ = full;
  changing_ = true;
  run(full ? handlers_.willEnterFullScreen : handlers_.willExitFullScreen);
  platform::mainQueue().async(guard_.wrap([this, full] {
    changing_ = false;
    run(full ? handlers_.didEnterFullScreen : handlers_.didExitFullScreen);
  }));
}

void WindowStateWatcher::resized() {
  if (changing_) return;
  if (!resizing_) {
    resizing_ = true;
    run(handlers_.beginResize);
  }
  // Starting a running timer restarts it: resizes at 0, 100 and 200 ms give one end at about 500
  // ms.
  resizeRest_.start();
}

}  // namespace camclient::home
