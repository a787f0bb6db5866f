/*
 * Draws the label's text itself, placing it by an inset frame and top alignment; only the
 * horizontal part of the label's alignment is used.
 */
#include "app/BaseTextFieldCell.h"

#include <QPainter>
#include <cmath>

namespace camclient::app {

QRectF BaseTextFieldCell::adjustedFrame(const QRectF& frame, qreal fontHeight) {
  const float line = std::ceil(static_cast<float>(fontHeight));
  // Height 40 and font height 16.3 give floor((40 - 17) / 2) - 5 = 6; height 20 gives -4, so the
  // frame grows by 4 at both ends.
  const auto inset = static_cast<long>(std::floor((frame.height() - line) / 2.0) - 5.0);
  return frame.adjusted(0, static_cast<qreal>(inset), 0, -static_cast<qreal>(inset));
}

QRectF BaseTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame) const {
  return adjustedFrame(frame, QFontMetricsF(font()).height());
}

void BaseTextFieldCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
  painter.drawText(adjustedFrameToVerticallyCenterText(contentsRect()), horizontal | Qt::AlignTop,
                   text());
}

}  // namespace camclient::app
