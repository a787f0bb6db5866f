/*
 * Draws a tab button from two image names, a title and a title colour. setSelected() picks the
 * lasting image and colour, while the mouse handlers swap the image for the time of a press.
 * Setting an image name alone changes nothing on screen; it takes effect at the next setSelected()
 * or mouse event that shows it.
 */
#include "app/TabbarBtn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "app/AppResources.h"
#include "app/NSColorHex.h"

namespace camclient::app {

TabbarBtn::TabbarBtn(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

void TabbarBtn::showImageNamed(const QString& name) {
  // The same name again neither reloads the image nor repaints.
  if (name == shownImageName_) return;
  shownImageName_ = name;
  image_ = name.isEmpty() ? QPixmap() : appImage(name);
  update();
}

void TabbarBtn::setSelected(bool on) {
  selected_ = on;
  if (on) {
    showImageNamed(downImageName_);
    setFontColor(NSColorHex::mainColor());
  } else {
    showImageNamed(normalImageName_);
    setFontColor(NSColorHex::colorWithRGB(HouseColor::kInactive));
  }
}

void TabbarBtn::setFontColor(const QColor& color) {
  // Without a title the colour is not even stored, so the text has to be set before setSelected()
  // for its colour to apply.
  if (text().isEmpty()) return;
  fontColor_ = color;
  update();
}

void TabbarBtn::mousePressEvent(QMouseEvent* event) {
  showImageNamed(downImageName_);
  QAbstractButton::mousePressEvent(event);
}

void TabbarBtn::mouseReleaseEvent(QMouseEvent* event) {
  // Done before the base handler, which emits clicked(), so a slot that calls setSelected() has
  // the last word on the image.
  if (!selected_) showImageNamed(normalImageName_);
  QAbstractButton::mouseReleaseEvent(event);
}

void TabbarBtn::leaveEvent(QEvent* event) {
  if (!selected_) showImageNamed(normalImageName_);
  QAbstractButton::leaveEvent(event);
}

void TabbarBtn::setRotation(double radians) {
  rotation_ = radians;
  update();
}

QSize TabbarBtn::sizeHint() const {
  // Falls back to 24 by 24 while no image is loaded. A 30 by 30 image without a title gives 38 by
  // 38, the 8 being spare room shared by both sides.
  const QSize image = image_.isNull() ? QSize(24, 24) : image_.deviceIndependentSize().toSize();
  const int titleHeight = text().isEmpty() ? 0 : fontMetrics().height() + 2;
  return {std::max(image.width(), fontMetrics().horizontalAdvance(text())) + 8,
          image.height() + titleHeight + 8};
}

// The image centred, with the title (when there is one) under it.
void TabbarBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (rotation_ != 0) {
    // Moves the origin to the centre and back around the turn; otherwise the button would swing
    // about its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(
        -qRadiansToDegrees(rotation_));  // the painter turns clockwise for positive angles
    painter.translate(-width() / 2.0, -height() / 2.0);
  }
  const int titleHeight = text().isEmpty() ? 0 : fontMetrics().height() + 2;
  if (!image_.isNull()) {
    QSizeF size = image_.deviceIndependentSize();
    // Capping the box at the image's own size means it is shrunk but never enlarged: in a free
    // area of 40 by 30, a 48 by 48 image becomes 30 by 30 and a 20 by 20 one keeps its size.
    size.scale(size.boundedTo(QSizeF(width(), height() - titleHeight)), Qt::KeepAspectRatio);
    const QPointF origin((width() - size.width()) / 2.0,
                         (height() - titleHeight - size.height()) / 2.0);
    // The target is in logical units but the source rectangle in the pixmap's own pixels, which
    // differ for high-density images.
    painter.drawPixmap(QRectF(origin, size), image_, QRectF(QPointF(0, 0), image_.size()));
  }
  if (titleHeight > 0) {
    painter.setPen(fontColor_.isValid() ? fontColor_ : palette().color(QPalette::ButtonText));
    painter.drawText(QRect(0, height() - titleHeight, width(), titleHeight), Qt::AlignCenter,
                     text());
  }
}

}  // namespace camclient::app
