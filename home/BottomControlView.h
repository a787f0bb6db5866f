// The tool bar under the live picture: five icon buttons (mute, snapshot,
// play / stop, record, full screen) on a 48-point strip. The bar only reports
// which button was pressed; the owner decides what happens and flips the
// button's icon afterwards with updateIconAtIndex.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstddef>

#include "app/KRButton.h"

namespace camclient::home {

// Every method is optional: the defaults do nothing.
class BottomControlViewDelegate {
 public:
  virtual void BottomControlViewPlayAction() {}
  virtual void BottomControlViewSnapAction() {}
  virtual void BottomControlViewMuteAction() {}
  virtual void BottomControlViewRecordAction() {}
  virtual void BottomControlViewFullScreenAction() {}

 protected:
  ~BottomControlViewDelegate() = default;
};

class BottomControlView : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::size_t kButtonCount = 5;
  enum Tag : int { Mute = 0, Snapshot = 1, PlayStop = 2, Record = 3, FullScreen = 4 };

  explicit BottomControlView(QWidget* parent = nullptr);

  // Not owned; the owner clears it before it goes.
  void setDelegate(BottomControlViewDelegate* delegate) { delegate_ = delegate; }
  BottomControlViewDelegate* delegate() const { return delegate_; }

  // Dispatches a press of the button with that tag to the delegate.
  void controlAction(app::KRButton* sender);
  // Flips the selected state of button `index` (0 to 4) and shows its icon.
  void updateIconAtIndex(std::size_t index);
  // The stream stopped: button 2 selected, showing "play".
  void playIcon();
  // The first picture arrived: button 2 not selected, showing "stop".
  void pauseIcon();

  QWidget* playControlView() const { return playControlView_; }
  const std::array<app::KRButton*, kButtonCount>& btnArray() const { return btnArray_; }
  // The image name button `index` shows in the given state.
  static const char* iconName(std::size_t index, bool selected);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setButtonSelected(std::size_t index, bool selected);
  void placeButtons();

  BottomControlViewDelegate* delegate_ = nullptr;
  QWidget* playControlView_ = nullptr;
  std::array<app::KRButton*, kButtonCount> btnArray_{};
};

}  // namespace camclient::home
