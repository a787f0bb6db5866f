/*
 * Shows short messages in one shared panel that is reused from alert to alert and moved into the
 * window it is meant for. alertWithWindow_type_message() sets the text and the parent, then
 * showWindow() places the panel, fades it in and, except for a stay alert, starts a timer and an
 * application-wide click watch. The timer, a press on the panel or one outside it leads to
 * dismiss(), which fades it out.
 */
#include "app/RQHudAlert.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <cmath>

#include "app/TextLabel.h"

namespace camclient::app {
namespace {

constexpr int kDismissAfterMs = 2000;
constexpr int kFadeMs = 250;
constexpr double kShownAlpha = 0.5;
constexpr int kBottomGap = 5;
constexpr int kTextPadding = 20;
// The panel's size until a type-5 alert fits it to its text.
constexpr QSize kPanelSize{300, 40};

}  // namespace

void RQHudAlertWindow::mousePressEvent(QMouseEvent*) { emit pressed(); }

RQHudAlert& RQHudAlert::shared() {
  // Owned by the application object, so it goes before the application does.
  static QPointer<RQHudAlert> instance;
  // The QPointer turns null when the application object deletes the alert, so a later call makes a
  // new one.
  if (!instance) {
    instance = new RQHudAlert();
    instance->setParent(QCoreApplication::instance());
  }
  return *instance;
}

RQHudAlert::RQHudAlert() {
  dismissTimer_.setSingleShot(true);
  connect(&dismissTimer_, &QTimer::timeout, this, &RQHudAlert::dismiss);
  fade_.setDuration(kFadeMs);
  connect(&fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setAlpha(value.toDouble()); });
  connect(&fade_, &QVariantAnimation::finished, this, [this] {
    setAlpha(fadeTarget_);
    // The end of the fade hides the panel, not dismiss(), so it stays visible while it fades out.
    if (fadeTarget_ <= 0 && window_) window_->hide();
  });
}

RQHudAlert::~RQHudAlert() {
  removeClickWatch();
  // A panel inside a window belongs to that window; one on its own is ours.
  if (window_ && !window_->parentWidget()) delete window_;
}

void RQHudAlert::loadWindow() {
  if (window_) return;
  window_ = new RQHudAlertWindow();
  window_->setObjectName("RQHudAlert");
  window_->resize(kPanelSize);
  window_->setCornerRadius(4);
  messageField_ = makeTextLabel(window_, 14, Qt::white);
  messageField_->setObjectName("messageField");
  auto* layout = new QHBoxLayout(window_);
  layout->setContentsMargins(kTextPadding / 2, 0, kTextPadding / 2, 0);
  layout->addWidget(messageField_);
  connect(window_, &RQHudAlertWindow::pressed, this, &RQHudAlert::mouseDown);
}

void RQHudAlert::alertWithWindow_type_message(QWidget* window, std::int32_t type,
                                              const QString& message) {
  RQHudAlert& alert = shared();
  alert.loadWindow();
  alert.alertType_ = type;
  alert.messageField_->setWordWrap(type != RQHudAlertFitText);
  alert.messageField_->setText(message);
  QWidget* top = window ? window->window() : nullptr;
  // A panel without a parent goes through here each time; the first time, this gives it the
  // tool-window flags it was not created with.
  if (alert.window_->parentWidget() != top || !alert.window_->parentWidget()) {
    if (top) {
      alert.window_->setParent(top);
    } else {
      alert.window_->setParent(nullptr,
                               Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
  }
  alert.parentWindow_ = top;
  alert.showWindow(top);
}

void RQHudAlert::dismisWindow() { shared().dismiss(); }

void RQHudAlert::showWindow(QWidget*) {
  // Stopping a running fade-out does not emit finished, so the old fade cannot hide the new alert.
  fade_.stop();
  setAlpha(0);
  // Undoes what dismiss() set on the same panel, so that it takes presses again.
  window_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  window_->show();
  window_->raise();
  updateWindowPosition();
  fadeTo(kShownAlpha);
  if (alertType_ == RQHudAlertStay) return;
  dismissTimer_.start(kDismissAfterMs);
  removeClickWatch();
  qApp->installEventFilter(this);
  clickEvent_ = true;
}

void RQHudAlert::updateWindowPosition() {
  if (!parentWindow_ || !window_) return;
  if (alertType_ == RQHudAlertFitText) {
    const QFontMetricsF metrics(messageField_->font());
    // A text 100.3 wide rounds up to 101 and gives a panel of 121; the extra 20 is the layout's
    // two margins of 10.
    const auto width = static_cast<int>(
        std::ceil(static_cast<float>(metrics.horizontalAdvance(messageField_->text()))));
    window_->resize(width + kTextPadding, window_->height());
  }
  const QSize area = parentWindow_->size();
  // In an 800 x 600 window a 300 x 40 panel goes to (250, 555), in the window's own coordinates.
  window_->move(area.width() / 2 - window_->width() / 2,
                area.height() - kBottomGap - window_->height());
}

void RQHudAlert::dismiss() {
  dismissTimer_.stop();
  if (!window_) return;
  // From now on clicks go through to what lies under the panel.
  window_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  fadeTo(0);
}

void RQHudAlert::mouseDown() {
  if (alertType_ != RQHudAlertStay) dismiss();
}

void RQHudAlert::setAlpha(double alpha) {
  alpha_ = alpha;
  if (!window_) return;
  // Window opacity works only on top-level widgets, so a panel inside a window needs a graphics
  // effect.
  if (window_->parentWidget()) {
    if (!opacity_) {
      opacity_ = new QGraphicsOpacityEffect(window_);
      window_->setGraphicsEffect(opacity_);
    }
    opacity_->setOpacity(alpha);
  } else {
    if (opacity_) window_->setGraphicsEffect(nullptr);
    window_->setWindowOpacity(alpha);
  }
}

void RQHudAlert::fadeTo(double alpha) {
  fade_.stop();
  fadeTarget_ = alpha;
  // Starting from the present alpha lets a fade-out that interrupts a fade-in at 0.3 go on from
  // 0.3 without a jump.
  fade_.setStartValue(alpha_);
  fade_.setEndValue(alpha);
  fade_.start();
}

void RQHudAlert::removeClickWatch() {
  // The alert is a child of the application object, so its destructor can run when qApp is already
  // null.
  if (clickEvent_ && qApp) qApp->removeEventFilter(this);
  clickEvent_ = false;
}

// The click watch: a left or right press outside the panel fades it at once;
// the press itself goes on to its target.
bool RQHudAlert::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) return false;
  const auto* press = static_cast<QMouseEvent*>(event);
  if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
  // A hidden panel counts as outside too, so the first press after a timed fade ends the watch.
  const bool outside = !window_ || !window_->isVisible() ||
                       !QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size())
                            .contains(press->globalPosition().toPoint());
  if (outside) {
    removeClickWatch();
    dismiss();
  }
  return false;
}

}  // namespace camclient::app
