// Base of the application's top-level windows: the window can be dragged by
// its background (a press that no control took starts a system move), and it
// announces that it is about to close.
#pragma once

#include <QWidget>

namespace camclient::app {

class MovableWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MovableWindow(QWidget* parent = nullptr);

  // The window's content: fills the window, owned by it.
  void setContentView(QWidget* content);
  QWidget* contentView() const { return content_; }

 signals:
  // Sent before the window closes (a close the user or the code asked for).
  void windowWillClose();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* content_ = nullptr;
};

}  // namespace camclient::app
