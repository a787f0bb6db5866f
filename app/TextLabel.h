// The non-editable, borderless, clear text fields of the screens: plain text
// (never rich text: names and messages from the cloud or a camera are shown
// as they are) in the system font of a size and a colour.
#pragma once

#include <QColor>
#include <QLabel>

namespace camclient::app {

QLabel* makeTextLabel(QWidget* parent, int pixelSize, const QColor& colour,
                      Qt::Alignment alignment = Qt::AlignCenter, bool bold = false);

// Recolours a label made above.
void setTextColour(QLabel* label, const QColor& colour);

}  // namespace camclient::app
