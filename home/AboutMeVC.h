// The content of the side tab's account popover: the signed-in account's
// name above a sign-out row that runs `tap` when clicked.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace camclient::home {

class AboutMeVC : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kViewSize{200, 96};

  explicit AboutMeVC(QWidget* parent = nullptr);

  // Before every appearance: the label shows the current sign-in's account
  // name (empty when nobody is signed in).
  void viewWillAppear();
  // The sign-out row.
  void click();

  void setTap(std::function<void()> tap) { tap_ = std::move(tap); }
  const std::function<void()>& tap() const { return tap_; }

  QLabel* AccountLabel() const { return accountLabel_; }
  QPushButton* signOutButton() const { return signOutButton_; }

  QSize sizeHint() const override { return kViewSize; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* upperHalf_ = nullptr;
  QWidget* lowerHalf_ = nullptr;
  QLabel* meImage_ = nullptr;
  QLabel* accountLabel_ = nullptr;
  QLabel* signOutImage_ = nullptr;
  QLabel* signOutLabel_ = nullptr;
  QLabel* arrowImage_ = nullptr;
  QPushButton* signOutButton_ = nullptr;
  std::function<void()> tap_;
};

}  // namespace camclient::home
