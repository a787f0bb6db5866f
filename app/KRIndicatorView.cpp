/*
 * Shows one of two states, each built afresh: showStatus_msg drops the old parts, then calls the
 * getters, which make, place and show what is needed. The parts are held in QPointers, so one that
 * is deleted reads as null and is made again on next use. A click on the retry button reaches the
 * owner through retryBtnPressed and the stored block.
 */
#include "app/KRIndicatorView.h"

#include "app/AppResources.h"
#include "app/TextLabel.h"

namespace camclient::app {
namespace {

constexpr int kAnimationSide = 70;
constexpr int kLabelHeight = 25;
constexpr int kRetrySide = 50;
constexpr int kRetryTop = 10;

// Takes a part out of the overlay; it is deleted in a later turn, since the
// retry button may be the one whose action is running.
template <typename Widget>
void drop(QPointer<Widget>& part) {
  if (!part) return;
  // Hidden at once because deleteLater leaves the widget alive until the event loop runs again.
  // Clearing the pointer makes the next getter call build a new part instead of returning the one
  // about to go.
  part->hide();
  part->deleteLater();
  part = nullptr;
}

}  // namespace

KRIndicatorView::KRIndicatorView(QWidget* parent) : QWidget(parent) { initUI(); }

void KRIndicatorView::initUI() {
  // Clear: only the parts draw.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void KRIndicatorView::showStatus_msg(std::int32_t code, const QString& message) {
  switch (code) {
    case KRIndicatorLoading:
    case KRIndicatorLoadingAlt:
      removeAll();
      AnimationView()->play();
      statusLabel()->setText(message);
      break;
    case KRIndicatorRetry:
      removeAll();
      retryBtn()->show();
      statusLabel()->setText(message);
      break;
    default:
      break;
  }
}

void KRIndicatorView::hideLoadingView() { removeAll(); }

void KRIndicatorView::removeAll() {
  drop(retryBtn_);
  drop(statusLabel_);
  drop(AnimationView_);
}

void KRIndicatorView::retryBtnPressed() {
  // Calling an empty std::function throws std::bad_function_call, so a click with no block set
  // must stop here.
  if (BtnPressed_) BtnPressed_();
}

DKRBAnswerButton* KRIndicatorView::retryBtn() {
  if (!retryBtn_) {
    retryBtn_ = new DKRBAnswerButton(this);
    retryBtn_->setObjectName("retryBtn");
    retryBtn_->setNormalImage(appImage("icon_refresh_"));
    retryBtn_->setBackgroundNormalColor(Qt::white);
    retryBtn_->setTitle("");
    retryBtn_->setHasBorder(true);
    retryBtn_->setCanSelected(false);
    // 25 is half of kRetrySide (50), which turns the square button into a circle. Change the radii
    // together with that constant.
    retryBtn_->setCornerNormalRadius(25);
    retryBtn_->setCornerHoverRadius(25);
    retryBtn_->setCornerHighlightRadius(25);
    retryBtn_->setCornerSelectedRadius(25);
    // The radii above are only stored, and setHasBorder applied the look before they were set, so
    // the look is applied again here. It also makes the normal image the default, which the looks
    // without an image of their own keep showing.
    retryBtn_->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
    connect(retryBtn_, &QAbstractButton::clicked, this, &KRIndicatorView::retryBtnPressed);
    // Placed at creation, since an overlay that already has its size may get no resize event
    // afterwards.
    placeParts();
    retryBtn_->show();
  }
  return retryBtn_;
}

QLabel* KRIndicatorView::statusLabel() {
  if (!statusLabel_) {
    statusLabel_ = makeTextLabel(this, 18, Qt::white);
    statusLabel_->setObjectName("statusLabel");
    placeParts();
    statusLabel_->show();
  }
  return statusLabel_;
}

LottieView* KRIndicatorView::AnimationView() {
  if (!AnimationView_) {
    AnimationView_ = LottieView::loopingAnimationNamed("Kest_loading_w", this);
    AnimationView_->setObjectName("AnimationView");
    placeParts();
    AnimationView_->show();
  }
  return AnimationView_;
}

// The animation at the top centre, the text along the bottom edge, the retry
// button centred 10 below the top.
void KRIndicatorView::placeParts() {
  // In an overlay 300 wide and 120 high the animation starts at x = 150 - 35 = 115, the retry
  // button at x = 150 - 25 = 125, and the text fills y = 95 to 120. Parts that do not exist are
  // skipped, so this can run at any time.
  if (AnimationView_)
    AnimationView_->setGeometry(width() / 2 - kAnimationSide / 2, 0, kAnimationSide,
                                kAnimationSide);
  if (statusLabel_) statusLabel_->setGeometry(0, height() - kLabelHeight, width(), kLabelHeight);
  if (retryBtn_)
    retryBtn_->setGeometry(width() / 2 - kRetrySide / 2, kRetryTop, kRetrySide, kRetrySide);
}

void KRIndicatorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

}  // namespace camclient::app
