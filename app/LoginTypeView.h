// The login window's mode tabs: e-mail (left) and phone number (right), with
// an accent bar under the selected one. A press on the other tab runs that
// mode's closure, then switches the looks and bars; exactly one tab is
// selected at any time.
#pragma once

#include <QWidget>
#include <functional>

#include "app/DKRBAnswerButton.h"

namespace camclient::app {

class LoginTypeView : public QWidget {
  Q_OBJECT

 public:
  explicit LoginTypeView(QWidget* parent = nullptr);

  void setEmail(std::function<void()> closure) { email_ = std::move(closure); }
  const std::function<void()>& email() const { return email_; }
  void setPhoneNum(std::function<void()> closure) { phoneNum_ = std::move(closure); }
  const std::function<void()>& phoneNum() const { return phoneNum_; }

  // The tabs' actions.
  void EmailBtnPress(DKRBAnswerButton* sender);
  void PhoneBtnPress(DKRBAnswerButton* sender);
  // Switches to phone-number mode from code.
  void phoneType();

  DKRBAnswerButton* emailBtn() const { return emailBtn_; }
  DKRBAnswerButton* phoneBtn() const { return phoneBtn_; }
  QWidget* indicatorView() const { return indicatorView_; }
  QWidget* indicatorView_right() const { return indicatorView_right_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeBtns();
  void placeParts();
  // Selects `pressed` after running its closure, unless it is selected.
  void select(DKRBAnswerButton* pressed, const std::function<void()>& closure);

  std::function<void()> email_;
  std::function<void()> phoneNum_;
  DKRBAnswerButton* emailBtn_ = nullptr;
  DKRBAnswerButton* phoneBtn_ = nullptr;
  QWidget* indicatorView_ = nullptr;
  QWidget* indicatorView_right_ = nullptr;
};

}  // namespace camclient::app
