// Fills a widget's background with one colour (what a layer-backed view with
// a background colour is in the window layouts).
#pragma once

#include <QColor>

class QWidget;

namespace camclient::app {

void setBackgroundColor(QWidget* widget, const QColor& color);

}  // namespace camclient::app
