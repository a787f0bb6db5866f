/*
 * Keeps a white widget behind the other children of whatever window the root view sits in. event()
 * notices a new parent or a show and calls viewDidMoveToWindow(), which adds the background unless
 * the window already has one. From then on an event filter on that window resizes it.
 */
#include "app/MyPopoverRootView.h"

#include <QEvent>
#include <QPainter>

namespace camclient::app {

MyPopoverBackgroundView::MyPopoverBackgroundView(QWidget* parent) : QWidget(parent) {
  setObjectName("MyPopoverBackgroundView");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MyPopoverBackgroundView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Qt::white);
}

MyPopoverRootView::MyPopoverRootView(QWidget* parent) : QWidget(parent) {}

bool MyPopoverRootView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) viewDidMoveToWindow();
  return handled;
}

void MyPopoverRootView::viewDidMoveToWindow() {
  QWidget* frame = window();
  if (!frame) return;
  for (QObject* child : frame->children()) {
    if (qobject_cast<MyPopoverBackgroundView*>(child)) return;
  }
  auto* background = new MyPopoverBackgroundView(frame);
  background->setGeometry(frame->rect());
  // A new child is stacked on top of its siblings, so without this the background would cover the
  // content.
  background->lower();
  background->show();
  // It follows the window's size.
  frame->installEventFilter(this);
}

bool MyPopoverRootView::eventFilter(QObject* watched, QEvent* event) {
  // A filter left on a former window is ignored once the view has moved to another one.
  if (event->type() == QEvent::Resize && watched == window()) {
    for (QObject* child : window()->children()) {
      if (auto* background = qobject_cast<MyPopoverBackgroundView*>(child))
        background->setGeometry(window()->rect());
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace camclient::app
