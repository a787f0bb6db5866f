// Gives a popover a plain white background: the root view of a popover's
// content puts a white background view behind everything else in the
// popover's window when it is placed in one.
#pragma once

#include <QWidget>

namespace camclient::app {

// Fills its bounds with white.
class MyPopoverBackgroundView : public QWidget {
  Q_OBJECT

 public:
  explicit MyPopoverBackgroundView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MyPopoverRootView : public QWidget {
  Q_OBJECT

 public:
  explicit MyPopoverRootView(QWidget* parent = nullptr);

  // Adds the background to the window this view is in (once per window).
  void viewDidMoveToWindow();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace camclient::app
