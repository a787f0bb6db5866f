// A text field whose text stands vertically centred: it draws its text in a
// frame inset from top and bottom by what centres a line of its font.
#pragma once

#include <QLabel>
#include <QRectF>

namespace camclient::app {

class BaseTextFieldCell : public QLabel {
  Q_OBJECT

 public:
  explicit BaseTextFieldCell(QWidget* parent = nullptr) : QLabel(parent) {}

  // The frame inset vertically (not horizontally) by
  // d = floor((H - ceil(F)) / 2) - 5, H the frame's height and F the height of
  // the font's bounding rectangle; a negative d makes the frame taller.
  static QRectF adjustedFrame(const QRectF& frame, qreal fontHeight);
  QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace camclient::app
