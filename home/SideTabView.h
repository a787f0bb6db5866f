// The left column of the main window: the view buttons (camera list,
// multi-screen groups, and a nine-screen button that stays hidden), the
// avatar button with the account popover, and the local-files button with
// its pictures / movies chooser. Everything is reported through three
// closures set by the owner. Shortly after a snapshot the local-files button
// shakes, to show where the picture went.
#pragma once

#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/TabbarBtn.h"
#include "app/localFileTypeVC.h"
#include "home/AboutMeVC.h"
#include "platform/notification_center.h"

namespace camclient::home {

class SideTabView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 72;
  // The folder choices given to `localFile`.
  static constexpr int kPicturesChoice = 11;
  static constexpr int kMoviesChoice = 22;
  // The shake: +7, 0, -7, 0, +7 degrees in 0.1 s, three times.
  static constexpr double kShakeAngle = 0.12217304763960307;
  static constexpr int kShakeDurationMs = 100;
  static constexpr int kShakeRepeats = 3;
  static constexpr int kShakeDelayMs = 700;

  explicit SideTabView(QWidget* parent = nullptr);
  ~SideTabView() override;

  // The owner's closures: sign-out, folder choice (11 pictures, 22 movies)
  // and view choice (the pressed view button's tag).
  void setAvator(std::function<void()> block) { avator_ = std::move(block); }
  void setLocalFile(std::function<void(int)> block) { localFile_ = std::move(block); }
  void setItemAction(std::function<void(int)> block) { itemAction_ = std::move(block); }

  // A view button pressed: it becomes the selected one, then itemAction gets
  // its tag (also when it was selected already).
  void itembtnClicked(app::TabbarBtn* button);
  // 0 camera list, 1 groups, 2 nine-screen, as if pressed; others nothing.
  void selectItmeWithIndex(int index);
  // Shows the account popover / the local-files chooser at the sender's
  // right edge.
  void avtorClick(QWidget* sender);
  void localFileAction(QWidget* sender);
  // The snapshot notification: the shake 0.7 s later on the main queue.
  void animationAction();
  // Shakes the local-files button; a new shake replaces a running one.
  void beginShakeAnimation();

  QWidget* view() const { return view_; }
  app::TabbarBtn* cameraBtn() const { return cameraBtn_; }
  app::TabbarBtn* quadScrBtn() const { return quadScrBtn_; }
  app::TabbarBtn* nineScrBtn() const { return nineScrBtn_; }
  app::TabbarBtn* localBtn() const { return localBtn_; }
  QPushButton* avatorBtn() const { return avatorBtn_; }
  app::TabbarBtn* lastSelectBtn() const { return lastSelectBtn_; }
  // Made on first use.
  QWidget* popOver();
  QWidget* localPopOver();
  AboutMeVC* aboutMe() const { return aboutMe_; }
  app::localFileTypeVC* localFileType() const { return localFileType_; }
  const QVariantAnimation& shakeAnimation() const { return shake_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  app::TabbarBtn* makeTab(const char* name, std::int64_t tag, const char* normalImage,
                          const char* selectedImage);
  void showAtRightEdge(QWidget* popover, QWidget* sender);
  // Any thread: the shake of that view 0.7 s from now on the main queue.
  static void scheduleShake(std::weak_ptr<SideTabView*> view);

  QWidget* view_ = nullptr;
  app::TabbarBtn* cameraBtn_ = nullptr;
  app::TabbarBtn* quadScrBtn_ = nullptr;
  app::TabbarBtn* nineScrBtn_ = nullptr;
  app::TabbarBtn* localBtn_ = nullptr;
  QPushButton* avatorBtn_ = nullptr;
  app::TabbarBtn* lastSelectBtn_ = nullptr;
  QWidget* popOver_ = nullptr;
  AboutMeVC* aboutMe_ = nullptr;
  QWidget* localPopOver_ = nullptr;
  app::localFileTypeVC* localFileType_ = nullptr;
  QVariantAnimation shake_;
  std::function<void()> avator_;
  std::function<void(int)> localFile_;
  std::function<void(int)> itemAction_;
  platform::ObserverToken snapToken_;
  // Main-queue tasks hold this weakly, so none runs after the view is gone.
  std::shared_ptr<SideTabView*> self_;
};

}  // namespace camclient::home
