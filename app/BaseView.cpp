/*
 * Paints the white panel itself, calling QWidget's paint handler directly and so passing over the
 * one of RoundedFillView.
 */
#include "app/BaseView.h"

#include <QPainter>
#include <QPainterPath>

namespace camclient::app {

void BaseView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(path, Qt::white);
}

}  // namespace camclient::app
