// One cell of the 2×2 multi-screen grid: a top bar with the camera's name
// and a detail button, the live picture with its status overlay, and a
// bottom bar with play / stop and delete. A tile without a camera is covered
// by a white add-camera placeholder. The tile starts its camera through the
// same gates as the single view (configuration ready, cloud online,
// connection up) but never retries by itself; the user or the grid starts it
// again.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CountDownInstance.h"
#include "app/KRButton.h"
#include "home/CameraStatusView.h"
#include "home/KRResolutionView.h"
#include "home/PtzControlView.h"
#include "home/QuadNotifications.h"
#include "home/VideoPlayerVC.h"
#include "platform/lifetime_guard.h"
#include "platform/notification_center.h"

namespace camclient::multiscreen {

class SmallScreenPlayer : public QWidget, public home::VideoPlayerDelegate {
  Q_OBJECT

 public:
  static constexpr int kTopBarHeight = 32;
  static constexpr int kBottomBarHeight = 40;

  explicit SmallScreenPlayer(QWidget* parent = nullptr);
  ~SmallScreenPlayer() override;

  void playWithCameraID(const std::string& cameraID);
  void resetPlayer();
  void showAddCameraBtn();
  void hideAddCameraBtn();
  void updatePlayerLayout();
  void isFullscreenModel(bool fullscreen);

  void beginPlayLiveStream();
  void cameraRetryAction();
  bool cameraStatusIsOK() const;
  bool cameraIsOnline() const;
  void updateStatusView();
  void shouldStopRender(const platform::Notification& notification);
  void playBtnPressed();
  void deleAction();
  void detailBtnPressed();
  void addCameraAction();
  void didChangeResolution(const std::string& quality);

  // home::VideoPlayerDelegate.
  void VideoPlayerEventMouseIn() override;
  void VideoPlayerEventMouseOut() override;
  void VideoPlayerEventVideoStart() override;

  // The display status code of the camera (1 online, 2 offline, 4 upgrading,
  // 5 connecting, 6 share withdrawn), worked out when the tile gets it.
  static int tileStatusCode(const std::string& cameraID);

  void setAddCamera(std::function<void()> block) { addCamera_ = std::move(block); }
  void setDeleCamera(std::function<void(const std::string&)> block) {
    deleCamera_ = std::move(block);
  }
  void setCameraDetail(std::function<void(const std::string&)> block) {
    cameraDetail_ = std::move(block);
  }

  const std::optional<std::string>& cameraID() const { return cameraID_; }
  bool isPlaying() const { return player_->isPlaying(); }
  bool isFullscreen() const { return isFullscreen_; }
  int statusCode() const { return statusCode_; }
  QLabel* deviceNameLabel() const { return deviceNameLabel_; }
  QWidget* topView() const { return topView_; }
  QWidget* bottomView() const { return bottomView_; }
  QWidget* playHolderView() const { return playHolderView_; }
  home::VideoPlayerVC* player() const { return player_; }
  home::CameraStatusView* statusView() const { return statusView_; }
  home::PtzControlView* ptzView() const { return ptzView_; }
  home::KRResolutionView* resolutionView() const { return resolutionView_; }
  QWidget* addCameraView() const { return addCameraView_; }
  const std::vector<QWidget*>& addArray() const { return addArray_; }
  app::KRButton* playBtn() const { return playBtn_; }
  app::KRButton* deleBtn() const { return deleBtn_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void configView();
  void configAddCameraView();
  void removeAddCameraView();
  void layoutParts();
  void playBtnStatus();
  void pauseBtnStatus();

  std::optional<std::string> cameraID_;
  int statusCode_ = 5;
  bool isFullscreen_ = false;
  QLabel* deviceNameLabel_ = nullptr;
  QWidget* topView_ = nullptr;
  QWidget* bottomView_ = nullptr;
  QWidget* playHolderView_ = nullptr;
  home::VideoPlayerVC* player_ = nullptr;
  home::CameraStatusView* statusView_ = nullptr;
  home::PtzControlView* ptzView_ = nullptr;
  home::KRResolutionView* resolutionView_ = nullptr;
  QPointer<QWidget> addCameraView_;
  std::vector<QWidget*> addArray_;
  app::KRButton* detailBtn_ = nullptr;
  app::KRButton* playBtn_ = nullptr;
  app::KRButton* deleBtn_ = nullptr;
  app::CountDownInstance* countTimer_ = nullptr;
  std::function<void()> addCamera_;
  std::function<void(const std::string&)> deleCamera_;
  std::function<void(const std::string&)> cameraDetail_;
  platform::ObserverToken renderToken_;
  platform::LifetimeGuard guard_;  // declared last: main-queue hops end first
};

}  // namespace camclient::multiscreen
