// A view that fills its bounds with one colour as a rounded rectangle.
#pragma once

#include <QColor>
#include <QWidget>

namespace camclient::app {

class RoundedFillView : public QWidget {
  Q_OBJECT

 public:
  explicit RoundedFillView(QColor fill = Qt::white, qreal cornerRadius = 0,
                           QWidget* parent = nullptr);

  void setFillColor(const QColor& colour);
  QColor fillColor() const { return fill_; }
  void setCornerRadius(qreal radius);
  qreal cornerRadius() const { return cornerRadius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  qreal cornerRadius_;
};

}  // namespace camclient::app
