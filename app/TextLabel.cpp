/*
 * Builds labels whose colour is set through the palette, so makeTextLabel() and later recolouring
 * share one path.
 */
#include "app/TextLabel.h"

namespace camclient::app {

QLabel* makeTextLabel(QWidget* parent, int pixelSize, const QColor& colour, Qt::Alignment alignment,
                      bool bold) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setAutoFillBackground(false);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  setTextColour(label, colour);
  return label;
}

void setTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  // QLabel draws plain text in the WindowText role; the palette is a copy and must be set back to
  // take effect.
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace camclient::app
