/*
 * Fills a widget through its palette, setting Base beside Window since item views and text editors
 * paint with Base.
 */
#include "app/WidgetBackground.h"

#include <QWidget>

namespace camclient::app {

void setBackgroundColor(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::Base, color);
  widget->setPalette(palette);
}

}  // namespace camclient::app
