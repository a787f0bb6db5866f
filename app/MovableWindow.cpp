/*
 * Hosts one content widget in a layout without margins and hands background drags to the window
 * system, with a signal sent ahead of the base class's close handling.
 */
#include "app/MovableWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace camclient::app {

MovableWindow::MovableWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void MovableWindow::setContentView(QWidget* content) {
  if (content_ == content) return;
  if (content_) {
    layout()->removeWidget(content_);
    // Deleted later from the event loop, so the old content may itself be what led to this call.
    content_->deleteLater();
  }
  content_ = content;
  if (content_) layout()->addWidget(content_);
}

void MovableWindow::mousePressEvent(QMouseEvent* event) {
  // windowHandle() is null until the native window exists.
  if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void MovableWindow::closeEvent(QCloseEvent* event) {
  emit windowWillClose();
  QWidget::closeEvent(event);
}

}  // namespace camclient::app
