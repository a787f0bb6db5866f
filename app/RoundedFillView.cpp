/*
 * Paints a widget's whole rectangle in one colour with rounded corners, and each setter schedules
 * a repaint so the next paintEvent() picks up the new value.
 */
#include "app/RoundedFillView.h"

#include <QPainter>
#include <QPainterPath>

namespace camclient::app {

RoundedFillView::RoundedFillView(QColor fill, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), fill_(fill), cornerRadius_(cornerRadius) {
  // Leaves the corners outside the rounded path see-through instead of filled with a background.
  setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedFillView::setFillColor(const QColor& colour) {
  fill_ = colour;
  update();
}

void RoundedFillView::setCornerRadius(qreal radius) {
  cornerRadius_ = radius;
  update();
}

void RoundedFillView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  painter.fillPath(path, fill_);
}

}  // namespace camclient::app
