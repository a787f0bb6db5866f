// The status overlay over a live picture: a looping loading animation with a
// status text (codes 1 and 2), or a round retry button with a status text
// (code 4). Its parts are made when first needed and dropped by removeAll.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "app/DKRBAnswerButton.h"
#include "app/LottieView.h"

namespace camclient::app {

// The codes of showStatus_msg.
enum KRIndicatorStatus : std::int32_t {
  KRIndicatorLoading = 1,
  KRIndicatorLoadingAlt = 2,
  KRIndicatorRetry = 4,
};

class KRIndicatorView : public QWidget {
  Q_OBJECT

 public:
  explicit KRIndicatorView(QWidget* parent = nullptr);

  // 1 or 2: the loading animation, playing, and the text; 4: the retry
  // button and the text. Each rebuilds its parts. Any other code changes
  // nothing. The text is shown as plain text.
  void showStatus_msg(std::int32_t code, const QString& message);
  void hideLoadingView();
  void removeAll();
  // The retry button's action: runs BtnPressed when it is set.
  void retryBtnPressed();

  void setBtnPressed(std::function<void()> block) { BtnPressed_ = std::move(block); }
  const std::function<void()>& BtnPressed() const { return BtnPressed_; }

  // The parts, made, added and placed on first use.
  DKRBAnswerButton* retryBtn();
  QLabel* statusLabel();
  LottieView* AnimationView();
  // Whether each part exists now (without making it).
  bool hasRetryBtn() const { return retryBtn_ != nullptr; }
  bool hasStatusLabel() const { return statusLabel_ != nullptr; }
  bool hasAnimationView() const { return AnimationView_ != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initUI();
  void placeParts();

  std::function<void()> BtnPressed_;
  QPointer<DKRBAnswerButton> retryBtn_;
  QPointer<QLabel> statusLabel_;
  QPointer<LottieView> AnimationView_;
};

}  // namespace camclient::app
