// The overlay of the viewing limit of a camera reached through a relay: "Stop
// after" and the seconds left (or "Have stopped"), an info button that opens
// a transient popover with the explanation, and a continue button whose
// action the host supplies. The host decides when it shows and what it says.
#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>

#include "app/DKRBAnswerButton.h"
#include "app/RoundedFillView.h"

namespace camclient::app {

class CountDownView : public RoundedFillView {
  Q_OBJECT

 public:
  explicit CountDownView(QWidget* parent = nullptr);

  // Shows a seconds-left value: "<n>s" after "Stop after" while n > 0, else
  // "Have stopped" alone. n is the text's leading integer (0 without one).
  void setCountMsg(const QString& text);
  QString countMsg() const { return countMsg_; }
  void setBtnPressed(std::function<void()> block) { btnPressed_ = std::move(block); }
  const std::function<void()>& btnPressed() const { return btnPressed_; }

  // The continue button's action: runs btnPressed when set.
  void btnAction();
  // Shows the popover below the sender (or below this view without one).
  void infoAction(QWidget* sender);
  // The transient popover holding a WhyStopVC, made on first use.
  QWidget* popOver();

  QLabel* stopLabel() const { return stopLabel_; }
  QLabel* timeLabel() const { return timeLabel_; }
  DKRBAnswerButton* infoBtn() const { return infoBtn_; }
  DKRBAnswerButton* continueBtn() const { return continueBtn_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initUI();
  void placeParts();

  std::function<void()> btnPressed_;
  QString countMsg_;
  QPointer<QWidget> popOver_;
  QLabel* stopLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  DKRBAnswerButton* infoBtn_ = nullptr;
  DKRBAnswerButton* continueBtn_ = nullptr;
};

}  // namespace camclient::app
