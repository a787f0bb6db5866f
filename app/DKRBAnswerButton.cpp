#include "app/DKRBAnswerButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/NSColorHex.h"

namespace camclient::app {

DKRBAnswerButton::DKRBAnswerButton(QWidget* parent) : QAbstractButton(parent) {
  // The defaults of every look.
  borderColor_ = {NSColorHex::colorWithRGB(0xC4C5CC), NSColorHex::colorWithRGB(0xC4C5CC),
                  NSColorHex::colorWithRGB(0xC4C5CC), NSColorHex::colorWithRGB(0x6482FA)};
  titleColor_ = {NSColorHex::colorWithRGB(0x616266), NSColorHex::colorWithRGB(0x616266),
                 NSColorHex::colorWithRGB(0x616266), NSColorHex::colorWithRGB(0x5574F2)};
  backgroundColor_ = {NSColorHex::colorWithRGB(0xF2F3FA), NSColorHex::colorWithRGB(0xF2F3FA),
                      NSColorHex::colorWithRGB(0xE8E9EB), NSColorHex::colorWithRGB(0xE0E7FF)};
  // A momentary push button without a focus ring: pointer clicks act, as on
  // the drawn buttons it stands for.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setCanSelected(true);
  setFontColor(titleColor_[Normal]);
}

void DKRBAnswerButton::updateButtonApperaceWithState(std::uint64_t state) {
  const std::size_t s = state < 4 ? static_cast<std::size_t>(state) : 0;
  if (!image_[s].isNull()) defaultImage_ = image_[s];
  if (!defaultImage_.isNull()) shownImage_ = defaultImage_;
  setFontColor(titleColor_[s]);
  if (hasBorder_) {
    layerRadius_ = cornerRadius_[s];
    layerBorderWidth_ = borderWidth_[s];
    layerBorderColor_ = borderColor_[s];
  } else {
    layerRadius_ = 0;
    layerBorderWidth_ = 0;
    layerBorderColor_ = Qt::transparent;
  }
  layerBackground_ = backgroundColor_[s];
  update();
}

void DKRBAnswerButton::setButtonState(std::uint64_t state) {
  if (state == buttonState_) return;
  buttonState_ = state;
  selected_ = state == Selected;
  updateButtonApperaceWithState(state);
}

void DKRBAnswerButton::setCanSelected(bool on) {
  canSelected_ = on;
  updateButtonApperaceWithState(buttonState_);
}

void DKRBAnswerButton::setHasBorder(bool on) {
  hasBorder_ = on;
  updateButtonApperaceWithState(buttonState_);
}

void DKRBAnswerButton::setTitle(const QString& title) {
  // A new title starts unstyled, then takes the normal title colour.
  title_ = title;
  setText(title);
  styledColor_ = QColor();
  styledFont_ = font();
  styledSpacing_ = 0;
  setFontColor(titleColor_[Normal]);
  updateGeometry();
  update();
}

// Styling stops at an empty title, and when the title already has the colour
// (the font and spacing then stay as they were).
void DKRBAnswerButton::setFontColor(const QColor& color) {
  if (title_.isEmpty()) return;
  if (styledColor_.isValid() && styledColor_ == color) return;
  styledColor_ = color;
  QFont font = this->font();
  if (titleFontSize_ > 0) {
    font.setPixelSize(static_cast<int>(titleFontSize_));
    font.setBold(false);
    styledSpacing_ = noSep_ ? 0.4 : 2.0;
  } else {
    font.setPixelSize(16);
    font.setBold(true);
    styledSpacing_ = noSep_ ? 0.0 : 2.0;
  }
  font.setLetterSpacing(QFont::AbsoluteSpacing, styledSpacing_);
  styledFont_ = font;
  update();
}

void DKRBAnswerButton::handleEnter() {
  if (cannotHover_) return;
  hover_ = true;
  if (!selected_) setButtonState(Hover);
}

void DKRBAnswerButton::handleLeave() {
  if (cannotHover_) return;
  hover_ = false;
  if (!selected_) setButtonState(Normal);
}

void DKRBAnswerButton::handlePress() {
  if (cannotHover_) return;
  mouseUp_ = false;
  if (isEnabled() && !selected_) setButtonState(Highlight);
}

void DKRBAnswerButton::handleRelease(bool inside) {
  // A disabled button never acts, whatever its pointer handling.
  if (!isEnabled()) {
    mouseUp_ = true;
    return;
  }
  if (cannotHover_) {
    sendAction();
    return;
  }
  mouseUp_ = true;
  hover_ = inside;
  if (canSelected_ && hover_) {
    selected_ = !selected_;
    setButtonState(selected_ ? Selected : Normal);
  } else if (!selected_) {
    setButtonState(Normal);
  }
  if (!hover_) return;
  sendAction();
}

// The action runs in a later turn of the event loop, not inside the release.
void DKRBAnswerButton::sendAction() {
  QMetaObject::invokeMethod(
      this, [this] { emit clicked(false); }, Qt::QueuedConnection);
}

void DKRBAnswerButton::enterEvent(QEnterEvent*) { handleEnter(); }
void DKRBAnswerButton::leaveEvent(QEvent*) { handleLeave(); }

// The press is not handed to the base button: its own tracking and clicked()
// do not run.
void DKRBAnswerButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  handlePress();
}

void DKRBAnswerButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  handleRelease(rect().contains(event->position().toPoint()));
}

void DKRBAnswerButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // Moved into a new parent view: the current look is applied again.
  if (event->type() == QEvent::ParentChange) updateButtonApperaceWithState(buttonState_);
}

QSize DKRBAnswerButton::sizeHint() const {
  const QFontMetrics metrics(styledFont_);
  QSize size(metrics.horizontalAdvance(title_) + 16, metrics.height() + 8);
  if (!shownImage_.isNull()) {
    const QSize image = shownImage_.deviceIndependentSize().toSize();
    size = QSize(size.width() + image.width(), std::max(size.height(), image.height() + 8));
  }
  return size;
}

void DKRBAnswerButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  // The layer: background clipped to the corner radius, border drawn inside.
  QPainterPath shape;
  shape.addRoundedRect(bounds, layerRadius_, layerRadius_);
  painter.fillPath(shape, layerBackground_);
  if (layerBorderWidth_ > 0 && layerBorderColor_.alpha() > 0) {
    const qreal half = layerBorderWidth_ / 2.0;
    const qreal radius = std::max(0.0, layerRadius_ - half);
    painter.setPen(QPen(layerBorderColor_, layerBorderWidth_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
  }
  // The image at its own size (smaller when the button is), left of the title.
  QSizeF imageSize;
  if (!shownImage_.isNull()) {
    imageSize = shownImage_.deviceIndependentSize();
    imageSize.scale(imageSize.boundedTo(bounds.size()), Qt::KeepAspectRatio);
  }
  const QFont font = styledFont_;
  const QFontMetricsF metrics(font);
  const qreal titleWidth = title_.isEmpty() ? 0 : metrics.horizontalAdvance(title_);
  const qreal gap = (!imageSize.isEmpty() && titleWidth > 0) ? 4 : 0;
  qreal x = (bounds.width() - imageSize.width() - gap - titleWidth) / 2.0;
  if (!imageSize.isEmpty()) {
    painter.drawPixmap(QRectF(QPointF(x, (bounds.height() - imageSize.height()) / 2.0), imageSize),
                       shownImage_, QRectF(QPointF(0, 0), shownImage_.size()));
    x += imageSize.width() + gap;
  }
  if (titleWidth > 0) {
    painter.setFont(font);
    painter.setPen(styledColor_.isValid() ? styledColor_ : palette().color(QPalette::ButtonText));
    painter.drawText(QRectF(x, 0, titleWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
  }
}

}  // namespace camclient::app
