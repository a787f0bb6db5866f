// The main window's content: the side column, the camera list with its count
// header, and the live area with its title bar, the live player, the PTZ pad,
// the recording timer, the quality menu and the tool bar. It keeps the list in step with the camera
// registry and the connection manager, decides when the selected camera may start live, signs the
// user out, prompts for updates, follows the network's reachability and ends the application when
// its own window closes.
//
// Made once, at the first sign-in, and kept for the process; sign-out empties
// the lists and hides the window, and the next showing restarts the list.
// Main thread; work that arrives on other threads moves to the main queue.
#pragma once

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/KRBaseVC.h"
#include "home/BottomControlView.h"
#include "home/KRCameraCell.h"
#include "home/SideTabView.h"
#include "home/VideoPlayerVC.h"
#include "platform/lifetime_guard.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"

namespace camclient::app {
class CountDownView;
class MovableWindow;
}  // namespace camclient::app

namespace camclient::home {

class CameraListModel;
class CameraListView;
class KRResolutionView;
class PtzControlView;
class RecordTimeView;

class KRHomeVC : public app::KRBaseVC,
                 public BottomControlViewDelegate,
                 public KRCameraCellDelegate,
                 public VideoPlayerDelegate {
  Q_OBJECT
 public:
  // Sizes of the screen's columns and bars.
  static constexpr int kLeftWidth = 72;
  static constexpr int kCenterWidth = 240;
  static constexpr int kHeaderHeight = 32;
  static constexpr int kTitleHeight = 32;
  static constexpr int kToolBarHeight = 48;
  static constexpr int kLiveMinWidth = 741;
  static constexpr int kLiveMinHeight = 552;
  static constexpr int kRowHeight = 128;
  // Delay of a camera's connect after its information arrived.
  static constexpr int kConnectDelayMs = 100;
  // Delay of the login window after the sign-out's clean-up.
  static constexpr int kSignOutTailMs = 100;

  explicit KRHomeVC(QWidget* parent = nullptr);
  ~KRHomeVC() override;

  // The window this view is the content of: only its own close and resize
  // are acted on (other windows of the application are not this one's).
  void attachToWindow(app::MovableWindow* window);

  // Restart after a sign-out, when the window is shown again.
  void viewDidAppear();

  void fetchDeviceList();
  void loadData();
  void updateCountStrings();

  // Selection by row (the list's handler); the selected camera is kept by id.
  void tableViewSelectionDidChange(int row);
  // Queues the live start of the camera on the main queue.
  void getPlayUrlWithCameraID(const std::string& cameraId);
  void cameraRetryAction();
  void updateViewModel(const std::string& cameraId);
  void updateCameraPreView();
  void KRCameraCellRefreshAction() override;

  // Tool bar.
  void BottomControlViewPlayAction() override;
  void BottomControlViewSnapAction() override;
  void BottomControlViewMuteAction() override;
  // The snapshot's fly-to-files animation (the flying view, for tests).
  QLabel* snapAnimationWithNsimage(const QImage& picture);
  void BottomControlViewRecordAction() override;
  void didChangeResolution(const std::string& quality);

  // Live player.
  void VideoPlayerEventMouseIn() override;
  void VideoPlayerEventMouseOut() override;
  void VideoPlayerEventVideoStart() override;
  void VideoPlayerEventVideoStoped() override;

  // Sign-out: the confirmation sheet, then logOutAction.
  void logOut();
  void logOutFromOtherDevice(const QString& serverText);
  void logOutAction();

  void appVersionUpdate();

  void processWifiStatus(platform::ReachabilityStatus status);
  void networkDown();
  void networkRecovery();

  // The window is closing: outside full screen every recording is finished,
  // the streams stopped, and the application ends with status 0.
  void endApp();
  void screenResize();

  // State, for the window's users and its tests.
  std::int64_t currentSelIndex() const;
  std::string selectedCameraId() const;
  std::int32_t liveType() const { return liveType_; }
  bool islogOut() const { return islogOut_; }
  bool networkMonitorBegin() const { return networkMonitorBegin_; }
  std::vector<std::string> cameraIds() const;
  CameraListModel* cameraModelList() const { return cameraModelList_; }
  QMessageBox* currentSheet() const { return sheet_; }
  VideoPlayerVC* player() const { return player_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initUI();
  void makeTableView();
  void registerObservers();
  void beginNetworkMonitor();
  void getPlayUrlWithCameraIDOnMainThread(const std::string& cameraId);
  bool cameraStatusIsOK(const std::string& cameraId) const;
  bool cameraIsOnline(const std::string& cameraId) const;
  void showHud(const QString& message);
  void showSheet(const QString& text, const QString& informative,
                 const std::vector<QString>& buttons, std::function<void()> first);
  void placeViews();
  void hideCountDown();
  // The record button and the timer show the pipeline's recording state,
  // whatever path started or ended the recording.
  void syncRecordingControls();
  void stopRecordingIfAny();
  // True while the player plays; otherwise the HUD says that nothing plays.
  bool isPlayingOrSay();
  std::string selectedRowCamera() const;

  // Screen.
  QWidget* leftBackgroundView = nullptr;
  // The left column's buttons: the camera view, the account popover with
  // sign-out, and the local folders of snapshots and recordings.
  SideTabView* sideTabView = nullptr;
  QWidget* listHeader_ = nullptr;
  QWidget* centerBackgroundView = nullptr;
  QWidget* titleBar_ = nullptr;
  QWidget* playHolderView = nullptr;
  QLabel* deviceCountLabel = nullptr;
  QLabel* deviceNameLabel = nullptr;
  CameraListView* tableView = nullptr;
  VideoPlayerVC* player_ = nullptr;
  BottomControlView* controlView = nullptr;
  PtzControlView* ptzView = nullptr;
  RecordTimeView* timeView = nullptr;
  KRResolutionView* resolutionView = nullptr;
  app::CountDownView* countDown = nullptr;
  CameraListModel* cameraModelList_ = nullptr;
  QPointer<QMessageBox> sheet_;
  QPointer<app::MovableWindow> window_;

  // State.
  std::int32_t liveType_ = 0;
  std::uint64_t viewType_ = 1;
  bool networkMonitorBegin_ = false;
  bool islogOut_ = false;
  std::vector<platform::ObserverToken> observers_;

  platform::LifetimeGuard guard_;  // last: invalidated first
};

}  // namespace camclient::home
