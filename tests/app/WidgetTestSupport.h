// Helpers of the widget tests: windows shown under the test display, pixels
// read from grabs, pointer events routed through the window as real ones are.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>

#include "app/AppResources.h"

namespace camclient::app::testing {

// Shows a top-level widget of the given size and waits until it is on screen.
inline void showWindow(QWidget& window, QSize size = {400, 300}) {
  initAppResources();
  window.resize(size);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
}

// Fills the widget's background with the colour.
inline void fillBackground(QWidget& widget, QColor colour) {
  widget.setAutoFillBackground(true);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, colour);
  widget.setPalette(palette);
}

inline QColor pixelAt(QWidget& widget, QPoint point) {
  const QImage image = widget.grab().toImage();
  return image.pixelColor(point * image.devicePixelRatio());
}

inline bool sameColour(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor rgb(std::uint32_t value) { return QColor::fromRgb(value & 0xFFFFFFu); }

// Whether any pixel of the rectangle is within the tolerance of the colour.
inline bool regionHasColour(const QImage& image, QRect rect, QColor colour, int tolerance = 40) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (sameColour(image.pixelColor(x, y), colour, tolerance)) return true;
  return false;
}

// Whether the image holds any pixel that is not fully transparent.
inline bool hasVisiblePixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > 0) return true;
  return false;
}

// Pointer events through the widget's window: the window finds the widget
// under the pointer (hidden and mouse-transparent widgets are passed over)
// and sends enter and leave events as for a real pointer.
inline QPoint inWindow(QWidget& widget, QPoint local) {
  return widget.mapTo(widget.window(), local);
}

inline void moveTo(QWidget& widget, QPoint local) {
  QTest::mouseMove(widget.window()->windowHandle(), inWindow(widget, local));
}
inline void pressAt(QWidget& widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mousePress(widget.window()->windowHandle(), button, {}, inWindow(widget, local));
}
inline void releaseAt(QWidget& widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseRelease(widget.window()->windowHandle(), button, {}, inWindow(widget, local));
}
inline void clickAt(QWidget& widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
  moveTo(widget, local);
  pressAt(widget, local, button);
  releaseAt(widget, local, button);
}

}  // namespace camclient::app::testing
