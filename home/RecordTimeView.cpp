/*
 * Counts timer ticks and shows them as a clock beside a blinking dot, over a translucent rounded
 * bar that the widget paints itself. showRecordView() has to come before beginSecondsAdd(): it
 * makes the label, the dot and a stopped timer, which the latter then starts. From there each
 * timeout enters timerAction(), which advances seconds_, flips the dot and refreshes the label.
 * The three children are held in QPointers, so a deleted one reads as null and the checks on it
 * work.
 */
#include "home/RecordTimeView.h"

#include <QPainter>
#include <QPainterPath>

#include "app/NSColorHex.h"

namespace camclient::home {

namespace {

constexpr int kTickMs = 1000;
constexpr int kLabelHeight = 15;
constexpr int kDotSide = 8;
constexpr int kInset = 5;

// The red dot: a rounded square of the recording colour.
class RecordDot : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, app::NSColorHex::colorWithRGB(app::HouseColor::kRecording));
  }
};

}  // namespace

RecordTimeView::RecordTimeView(QWidget* parent) : QWidget(parent) {
  setObjectName("RecordTimeView");
}

// Two ticks are taken off: tick 3 gives 00:00:01, and 3663 ticks give t = 3661, so 1 hour, 61 / 60
// = 1 minute and 1 second, 01:01:01.
QString RecordTimeView::elapsedText(std::int64_t seconds) {
  if (seconds < 3) return {};
  const std::int64_t t = seconds - 2;
  return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(t / 3600),
                           static_cast<long long>((t % 3600) / 60), static_cast<long long>(t % 60));
}

void RecordTimeView::showRecordView() {
  if (!timeLabel_) {
    timeLabel_ = new QLabel(QStringLiteral("00:00:00"), this);
    timeLabel_->setObjectName("timeLabel");
    timeLabel_->setAlignment(Qt::AlignCenter);
    QFont font = timeLabel_->font();
    font.setPixelSize(12);
    timeLabel_->setFont(font);
    timeLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  }
  if (!recordIndicator_) {
    recordIndicator_ = new RecordDot(this);
    recordIndicator_->setObjectName("recordIndicator");
  }
  // The label's rectangle also covers the dot's place, so the dot has to be stacked above it.
  recordIndicator_->raise();
  timeLabel_->show();
  recordIndicator_->show();
  placeSubviews();
  seconds_ = 0;
  indicatorFlag_ = false;
  // A new timer each time; the old one (if any) goes with its ticks.
  delete timer_;
  timer_ = new QTimer(this);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &RecordTimeView::timerAction);
}

void RecordTimeView::beginSecondsAdd() {
  if (!timer_) return;
  // Zero first, so the first tick comes at once; timerAction sets the second.
  timer_->start(0);
}

void RecordTimeView::timerAction() {
  // Left at interval 0 the timer would fire on each pass of the event loop. Later ticks skip the
  // call.
  if (timer_ && timer_->interval() != kTickMs) timer_->setInterval(kTickMs);
  ++seconds_;
  indicatorFlag_ = !indicatorFlag_;
  // The flag turns true on tick 1, so odd ticks hide the dot and even ones show it.
  if (recordIndicator_) recordIndicator_->setVisible(!indicatorFlag_);
  updateTimelabel();
}

void RecordTimeView::updateTimelabel() {
  if (seconds_ < 3 || !timeLabel_) return;
  timeLabel_->setText(elapsedText(seconds_));
}

void RecordTimeView::disMissRecordView() {
  if (timer_) {
    timer_->stop();
    delete timer_;
  }
  if (recordIndicator_) {
    delete recordIndicator_;
    delete timeLabel_;
  }
}

void RecordTimeView::placeSubviews() {
  if (timeLabel_)
    timeLabel_->setGeometry(kInset, (height() - kLabelHeight) / 2, width() - kInset, kLabelHeight);
  if (recordIndicator_)
    recordIndicator_->setGeometry(kInset, (height() - kDotSide) / 2, kDotSide, kDotSide);
}

void RecordTimeView::resizeEvent(QResizeEvent*) { placeSubviews(); }

void RecordTimeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 2, 2);
  painter.fillPath(path, app::NSColorHex::colorWithRGB_alpha(app::HouseColor::kDarkText, 0.4));
}

}  // namespace camclient::home
