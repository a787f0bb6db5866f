#include "home/HomeRowCell.h"

#include <QPainter>
#include <QPainterPath>

#include "app/NSColorHex.h"

namespace camclient::home {

namespace {

constexpr int kCardInsetX = 12;
constexpr int kCardInsetY = 7;
constexpr int kCoverBottomGap = 28;
constexpr int kNameLeft = 15;
constexpr int kNameBottom = 5;
constexpr int kNameHeight = 20;
constexpr int kShadowStripHeight = 20;
constexpr QSize kAnimationSize{24, 24};

}  // namespace

HomeRowCell::HomeRowCell(int nameRightInset, QWidget* parent)
    : QWidget(parent), nameRightInset_(nameRightInset) {
  setAttribute(Qt::WA_TranslucentBackground);
  cellBackground_ = new app::BaseView(this);
  cellBackground_->setObjectName(QStringLiteral("cellBackground"));
  playShaowView_ = new app::RoundedFillView(
      app::NSColorHex::colorWithRGB_alpha(app::HouseColor::kDarkText, 0.3), 0, cellBackground_);
  playShaowView_->setObjectName(QStringLiteral("playShaowView"));
  playShaowView_->hide();
  cameraName_ = new QLabel(cellBackground_);
  cameraName_->setObjectName(QStringLiteral("cameraName"));
  cameraName_->setTextFormat(Qt::PlainText);  // names come from the cloud
  QFont font = cameraName_->font();
  font.setPointSizeF(13);
  font.setBold(true);
  cameraName_->setFont(font);
  showSelected(false);
  resize(kRowSize);
}

QColor HomeRowCell::selectedNameColor() { return app::NSColorHex::mainColor(); }

// The secondary label colour of the desktop: black at half strength.
QColor HomeRowCell::nameColor() { return QColor(0, 0, 0, 128); }

app::LottieView* HomeRowCell::AnimationView() {
  if (!animationView_) {
    animationView_ =
        app::LottieView::loopingAnimationNamed(QStringLiteral("Playing.json"), playShaowView_);
    animationView_->setObjectName(QStringLiteral("AnimationView"));
    animationView_->resize(kAnimationSize);
    animationView_->move((playShaowView_->width() - kAnimationSize.width()) / 2,
                         (playShaowView_->height() - kAnimationSize.height()) / 2);
    animationView_->show();
  }
  return animationView_;
}

void HomeRowCell::showSelected(bool selected) {
  QPalette palette = cameraName_->palette();
  palette.setColor(QPalette::WindowText, selected ? selectedNameColor() : nameColor());
  cameraName_->setPalette(palette);
  playShaowView_->setVisible(selected);
  if (selected) {
    AnimationView()->play();
  } else if (animationView_) {
    animationView_->stop();
  }
}

QRect HomeRowCell::coverRect() const {
  return {0, 0, cellBackground_->width(), std::max(0, cellBackground_->height() - kCoverBottomGap)};
}

void HomeRowCell::placeCover(QWidget* cover) {
  cover_ = cover;
  cover_->setObjectName(QStringLiteral("image"));
  cover_->stackUnder(playShaowView_);
  cover_->setGeometry(coverRect());
}

void HomeRowCell::resizeEvent(QResizeEvent*) { relayout(); }

void HomeRowCell::relayout() {
  cellBackground_->setGeometry(
      rect().adjusted(kCardInsetX, kCardInsetY, -kCardInsetX, -kCardInsetY));
  const QRect cover = coverRect();
  if (cover_) cover_->setGeometry(cover);
  playShaowView_->setGeometry(cover);
  if (animationView_) {
    animationView_->move((cover.width() - kAnimationSize.width()) / 2,
                         (cover.height() - kAnimationSize.height()) / 2);
  }
  const int card = cellBackground_->width();
  cameraName_->setGeometry(kNameLeft, cellBackground_->height() - kNameBottom - kNameHeight,
                           std::max(0, card - kNameLeft - nameRightInset_), kNameHeight);
  layoutRow();
}

// The shadow strip: a soft shadow of the card's lower 20 points, 4 points
// lower, in the dark text colour at 0.3, blurred over about 3 points.
void HomeRowCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect card = cellBackground_->geometry();
  const QRectF strip(card.left(), card.bottom() + 1 - kShadowStripHeight + 4, card.width(),
                     kShadowStripHeight);
  QColor shade = app::NSColorHex::colorWithRGB(app::HouseColor::kDarkText);
  for (int spread = 3; spread >= 1; --spread) {
    shade.setAlphaF(0.3 / 3);
    QPainterPath path;
    path.addRoundedRect(strip.adjusted(-spread, -spread, spread, spread), 5 + spread, 5 + spread);
    painter.fillPath(path, shade);
  }
}

}  // namespace camclient::home
