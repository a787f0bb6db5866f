// The recording indicator laid over the live picture: a blinking red dot and
// the elapsed time, driven by a one-second timer. The first two ticks only
// blink, so the time shown starts counting at the third tick.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

namespace camclient::home {

class RecordTimeView : public QWidget {
  Q_OBJECT

 public:
  explicit RecordTimeView(QWidget* parent = nullptr);

  // Shows a fresh label ("00:00:00") and dot and makes a paused timer.
  void showRecordView();
  // Starts the timer: the first tick at once, then one a second.
  void beginSecondsAdd();
  // One tick: counts, blinks the dot, updates the label.
  void timerAction();
  void updateTimelabel();
  // Drops the timer, the label and the dot; nothing when idle.
  void disMissRecordView();

  // The label text for a tick count (below 3 ticks: none).
  static QString elapsedText(std::int64_t seconds);

  std::int32_t seconds() const { return seconds_; }
  bool indicatorFlag() const { return indicatorFlag_; }
  QTimer* timer() const { return timer_; }
  QLabel* timeLabel() const { return timeLabel_; }
  QWidget* recordIndicator() const { return recordIndicator_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeSubviews();

  std::int32_t seconds_ = 0;
  bool indicatorFlag_ = false;
  QPointer<QTimer> timer_;
  QPointer<QLabel> timeLabel_;
  QPointer<QWidget> recordIndicator_;
};

}  // namespace camclient::home
