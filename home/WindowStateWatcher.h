// Turns what a top-level window goes through into the main window's
// full-screen and live-resize notices: a change into or out of full-screen
// state gives "will" at once and "did" on the next turn of the event loop,
// after the window has taken its new size; a run of resizes outside such a
// change gives "begin" at the first and "end" once the size has rested for
// a moment.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "platform/lifetime_guard.h"

namespace camclient::home {

struct WindowStateHandlers {
  std::function<void()> willEnterFullScreen;
  std::function<void()> didEnterFullScreen;
  std::function<void()> willExitFullScreen;
  std::function<void()> didExitFullScreen;
  std::function<void()> beginResize;
  std::function<void()> endResize;
};

class WindowStateWatcher : public QObject {
  Q_OBJECT

 public:
  // How long the size must stay put before a live resize counts as ended.
  static constexpr int kResizeRestMs = 300;

  WindowStateWatcher(QWidget* window, WindowStateHandlers handlers, QObject* parent = nullptr);
  ~WindowStateWatcher() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stateChanged();
  void resized();

  QPointer<QWidget> window_;
  WindowStateHandlers handlers_;
  bool fullScreen_ = false;
  bool resizing_ = false;
  // From a state change until its "did": resizes belong to the change.
  bool changing_ = false;
  QTimer resizeRest_;
  platform::LifetimeGuard guard_;
};

}  // namespace camclient::home
