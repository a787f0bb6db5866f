// A window controller: owns one top-level window and shows it. It is the
// controller of the login window and of the secondary windows, and the base
// of the main window's controller.
#pragma once

#include <QObject>
#include <memory>

#include "app/MovableWindow.h"

namespace camclient::app {

class KRMainWindowController : public QObject {
  Q_OBJECT
 public:
  // Takes the window; `content` (may be null) becomes its content view.
  KRMainWindowController(std::unique_ptr<MovableWindow> window, QWidget* content,
                         QObject* parent = nullptr);
  ~KRMainWindowController() override;

  MovableWindow* window() const { return window_.get(); }
  QWidget* contentViewController() const { return window_->contentView(); }

  // Shows the window and brings it to the front with the keyboard focus.
  void showWindow();
  // Puts the window in the middle of its screen (or of `over`'s, when given).
  void center(const QWidget* over = nullptr);

 private:
  std::unique_ptr<MovableWindow> window_;
};

}  // namespace camclient::app
