/*
 * Paints a translucent dark sheet over its own area and keeps a box with a playing animation in
 * the middle. Construction starts it all: initUI asks for AnimationView, which asks for bgView as
 * its parent, so that one call makes both parts. placeParts runs as each part is made and again on
 * every resize.
 */
#include "app/KRLoadingView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "app/NSColorHex.h"
#include "app/RoundedFillView.h"

namespace camclient::app {
namespace {

constexpr int kBoxSide = 80;
constexpr int kAnimationSide = 40;

}  // namespace

KRLoadingView::KRLoadingView(QWidget* parent) : QWidget(parent) { initUI(); }

void KRLoadingView::initUI() {
  setAttribute(Qt::WA_TranslucentBackground);
  AnimationView()->play();
}

QWidget* KRLoadingView::bgView() {
  if (!bgView_) {
    bgView_ = new RoundedFillView(Qt::white, 4, this);
    bgView_->setObjectName("bgView");
    auto* shadow = new QGraphicsDropShadowEffect(bgView_);
    shadow->setColor(NSColorHex::colorWithRGB_alpha(HouseColor::kDarkText, 0.3));
    shadow->setBlurRadius(6);
    // With no offset the blur spreads evenly around the box instead of falling to one side.
    shadow->setOffset(0, 0);
    bgView_->setGraphicsEffect(shadow);
    placeParts();
    bgView_->show();
  }
  return bgView_;
}

LottieView* KRLoadingView::AnimationView() {
  if (!AnimationView_) {
    // As a child of the box, the animation moves with it and is deleted with it, which also clears
    // the QPointer.
    AnimationView_ = LottieView::loopingAnimationNamed("kest_loading.json", bgView());
    AnimationView_->setObjectName("AnimationView");
    placeParts();
    AnimationView_->show();
  }
  return AnimationView_;
}

// The box centred in the overlay, the animation centred in the box.
void KRLoadingView::placeParts() {
  // A 400 by 300 overlay puts the box at (160, 110). The animation's offset is relative to the
  // box, so it stays (80 - 40) / 2 = 20 at any overlay size.
  if (bgView_)
    bgView_->setGeometry((width() - kBoxSide) / 2, (height() - kBoxSide) / 2, kBoxSide, kBoxSide);
  if (AnimationView_) {
    const int offset = (kBoxSide - kAnimationSide) / 2;
    AnimationView_->setGeometry(offset, offset, kAnimationSide, kAnimationSide);
  }
}

void KRLoadingView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), NSColorHex::colorWithRGB_alpha(HouseColor::kDarkText, 0.35));
}

void KRLoadingView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

}  // namespace camclient::app
