/*
 * Builds the main camera screen and steers it: side tabs, camera and group lists, title bar, live
 * player with its overlays, and tool bar. A chosen row is stored as the selection, and a queued
 * start checks that selection, the share and the connection before the player runs. Notifications
 * from other threads are moved to the main queue before they touch a view. The selected camera id,
 * viewType_ and islogOut_ decide what a late callback may still do. Sign-out, loss of network and
 * closing each stop the recording first, then the stream, then the connections.
 */
#include "home/KRHomeVC.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <any>

#include "app/AppDelegate.h"
#include "app/CountDownManager.h"
#include "app/CountDownView.h"
#include "app/KRIndicatorView.h"
#include "app/KRMainWindowController.h"
#include "app/LocalizedStrings.h"
#include "app/MovableWindow.h"
#include "app/NSColorHex.h"
#include "app/NotificationNames.h"
#include "app/RQHudAlert.h"
#include "app/StartupManager.h"
#include "app/UserProfileManager.h"
#include "app/Version.h"
#include "app/WidgetBackground.h"
#include "cloud/Login.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "cloud/registry/CamerasManagerRefresh.h"
#include "cloud/services/SDCNetManager.h"
#include "home/CameraListModel.h"
#include "home/CameraListView.h"
#include "home/GroupListPanel.h"
#include "home/HomeCounts.h"
#include "home/HomeNotificationNames.h"
#include "home/KRResolutionView.h"
#include "home/LocalFolders.h"
#include "home/PtzControlView.h"
#include "home/QuadNotifications.h"
#include "home/QuadScreenView.h"
#include "home/RecordTimeView.h"
#include "home/SnapFlyAnimation.h"
#include "home/UpdateAddress.h"
#include "home/WindowStateWatcher.h"
#include "model/app/AppVariable.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/user_defaults.h"
#include "session/CameraStatusManager.h"
#include "session/KRConnectionManager.h"

namespace camclient::home {
namespace {

constexpr const char* kTag = "home";
constexpr std::int32_t kHudType = 5;
constexpr std::int32_t kLiveTypeRemote = 3;
// Compared with the status the connection manager gives for a camera. The 2 tested in
// cameraIsOnline comes from the play data manager and is a separate value that happens to be
// equal.
constexpr int kConnected = 2;

session::KRConnectionManager& connections() {
  return session::KRConnectionManager::shareInstance();
}
model::CamerasManager& registry() { return model::CamerasManager::sharedInstance(); }
cloud::PlayViewDataManager& playData() { return cloud::PlayViewDataManager::sharedInstance(); }

// The text of a notification's object (a camera id, a message), or empty.
std::string objectText(const platform::Notification& notification) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the types
  // are tried in turn. The match is exact: a std::string object is not found as const char*, which
  // is why each text type has its own test. An object of another type ends as empty text.
  if (const auto* text = std::any_cast<std::string>(&notification.object)) return *text;
  if (const auto* text = std::any_cast<const char*>(&notification.object))
    return *text ? *text : "";
  if (const auto* text = std::any_cast<QString>(&notification.object)) return text->toStdString();
  return {};
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QColor colour,
                  int pointSize) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Camera names and other outside text reach these labels, so markup in them must appear as typed
  // instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSize(pointSize);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QWidget* makePanel(QWidget* parent, const char* name, QColor colour) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  app::setBackgroundColor(panel, colour);
  return panel;
}

}  // namespace

// The order matters: initUI makes the views that loadData and the notification handlers use
// without null checks, so the device list request and the observers come after it. The network
// monitor starts last, since its handler stops the player and changes the tool bar.
KRHomeVC::KRHomeVC(QWidget* parent) : app::KRBaseVC(parent) {
  setObjectName(QStringLiteral("KRHomeVC"));
  setMinimumSize(kLeftWidth + kCenterWidth + kLiveMinWidth,
                 kTitleHeight + kLiveMinHeight + kToolBarHeight);
  session::CameraStatusManager::shareInstance().loadCameraStatus();
  initUI();
  fetchDeviceList();
  registerObservers();
  beginNetworkMonitor();
  // The first start of this build is marked; the user's groups are kept.
  QuadGroupStore::markBuildStarted(platform::UserDefaults::standard(), app::kShortVersionString);
}

KRHomeVC::~KRHomeVC() {
  // Goes first, so that callbacks wrapped by the guard and still waiting in the main queue or a
  // timer do not run against a half-destroyed object.
  guard_.invalidate();
  // The group rows keep a plain pointer to this object as their host. Qt deletes child widgets in
  // the base class destructor, after this class's part is gone, so the pointer is cleared while it
  // is still valid.
  groupList_->setCellDelegate(nullptr);
  platform::ReachabilityMonitor::sharedMonitor().stop();
  for (const auto& token : observers_)
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// Creates the views once, hidden where they depend on a running picture, and ends with placeViews,
// which needs every one of them to exist. Callbacks that capture this go through the guard; the
// local folder one captures nothing and needs no guard.
void KRHomeVC::initUI() {
  leftBackgroundView = makePanel(this, "leftBackgroundView", Qt::white);
  sideTabView = new SideTabView(leftBackgroundView);
  sideTabView->setObjectName(QStringLiteral("sideTabView"));
  sideTabView->setAvator(guard_.wrap([this] { logOut(); }));
  sideTabView->setLocalFile([](int choice) { revealLocalFolder(choice); });
  sideTabView->setItemAction(guard_.wrap([this](int tag) {
    if (tag == 1) loadCameraView();
    if (tag == 2) loadQuadScreenView();
    if (tag == 3) loadNinthScreenView();
  }));
  listHeader_ = makePanel(this, "listHeader", QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  deviceCountLabel = makeLabel(listHeader_, "deviceCountLabel", deviceCountValue(std::nullopt),
                               app::NSColorHex::colorWithRGB(0x263238), 12);
  centerBackgroundView = makePanel(this, "centerBackgroundView", Qt::darkGray);
  titleBar_ = makePanel(this, "titleBar", app::NSColorHex::colorWithRGB(0x393E40));
  deviceNameLabel = makeLabel(titleBar_, "deviceNameLabel", QString(), Qt::white, 14);
  playHolderView = makePanel(this, "playHolderView", app::NSColorHex::colorWithRGB(0x333333));

  controlView = new BottomControlView(this);
  controlView->setObjectName(QStringLiteral("controlView"));
  controlView->setDelegate(this);
  resolutionView = new KRResolutionView(this);
  resolutionView->setObjectName(QStringLiteral("resolutionView"));
  resolutionView->setDidSel(
      guard_.wrap([this](const std::string& quality) { didChangeResolution(quality); }));
  resolutionView->hide();

  // The player, with the overlays above its picture.
  player_ = new VideoPlayerVC(playHolderView);
  player_->setObjectName(QStringLiteral("player"));
  player_->setIsPrivateStream(true);
  player_->setDelegate(this);
  // No camera is known yet, so the pad starts with an empty id. A successful start in
  // getPlayUrlWithCameraIDOnMainThread gives it the real one, and the mouse entering the picture
  // shows it.
  ptzView = PtzControlView::initWithFrame_cameraID(QRect(0, 0, 120, 120), "", playHolderView);
  ptzView->setObjectName(QStringLiteral("ptzView"));
  ptzView->hide();
  timeView = new RecordTimeView(playHolderView);
  timeView->setObjectName(QStringLiteral("timeView"));
  timeView->hide();
  countDown = new app::CountDownView(playHolderView);
  countDown->setObjectName(QStringLiteral("countDown"));
  countDown->setBtnPressed(guard_.wrap([this] {
    // toInt gives 0 for text that is not a number, so both "0" and a non-numeric message retry the
    // camera. With "7" still showing, the press only hides the count.
    if (countDown->countMsg().toInt() < 1) cameraRetryAction();
    hideCountDown();
  }));
  countDown->hide();
  makeTableView();
  placeViews();
}

// Both lists share the same parent and the same place, and both report clicks to
// tableViewSelectionDidChange, where viewType_ decides whether the row means a camera or a group.
// The group list starts hidden.
void KRHomeVC::makeTableView() {
  cameraModelList_ = new CameraListModel(this);
  tableView = new CameraListView(centerBackgroundView);
  tableView->setObjectName(QStringLiteral("tableView"));
  tableView->setCellDelegate(this);
  tableView->setModel(cameraModelList_);
  tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tableView->setFocusPolicy(Qt::NoFocus);
  app::setBackgroundColor(tableView->viewport(), QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  connect(tableView, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { tableViewSelectionDidChange(index.row()); });
  groupList_ = new GroupListPanel(centerBackgroundView);
  groupList_->setCellDelegate(this);
  groupList_->setRowClicked(guard_.wrap([this](int row) { tableViewSelectionDidChange(row); }));
  groupList_->hide();
}

// Sets each geometry from the current size and column widths, with no state carried over from the
// last layout, so it can be called again at any time once initUI has made the views. screenResize
// runs last because it reads the size playHolderView has just been given.
void KRHomeVC::placeViews() {
  const int w = width();
  const int h = height();
  // In the player's full mode both columns are 0 wide; the list header
  // keeps its width and lies under the title bar then.
  const int right = leftWidth_ + centerWidth_;
  leftBackgroundView->setGeometry(0, 0, leftWidth_, h);
  // Uses the constant width, not leftWidth_: when the column shrinks to 0 the parent clips the
  // tabs, and their own layout is not squeezed. The two lists below keep kCenterWidth for the same
  // effect.
  sideTabView->setGeometry(0, 0, kLeftWidth, h);
  listHeader_->setGeometry(leftWidth_, 0, kCenterWidth, kHeaderHeight);
  deviceCountLabel->setGeometry(12, (kHeaderHeight - 15) / 2, kCenterWidth - 12, 15);
  centerBackgroundView->setGeometry(leftWidth_, kHeaderHeight, centerWidth_, h - kHeaderHeight);
  tableView->setGeometry(0, 0, kCenterWidth, h - kHeaderHeight);
  groupList_->setGeometry(0, 0, kCenterWidth, h - kHeaderHeight);
  titleBar_->setGeometry(right, 0, w - right, kTitleHeight);
  deviceNameLabel->setGeometry(26, (kTitleHeight - 15) / 2, w - right - 26, 15);
  playHolderView->setGeometry(right, kTitleHeight, w - right, h - kTitleHeight - kToolBarHeight);
  controlView->setGeometry(right, h - kToolBarHeight, w - right, kToolBarHeight);
  // The quality menu: right edge 245 left of the tool bar's, bottom 12 below its middle.
  resolutionView->setGeometry(w - 245 - 60, h - kToolBarHeight / 2 + 12 - 25, 60, 25);
  resolutionView->raise();
  placeQuadScreenView();
  screenResize();
}

// Fits the largest 16:9 picture into the live area, centred, and hangs the overlays on it. An area
// of 1000 x 500 has ratio 2.0, so height rules: 888 x 500 at x 55. An area of 800 x 600 has ratio
// 1.33, so width rules: 800 x 450 at y 75. Fractions are cut off by the casts.
void KRHomeVC::screenResize() {
  // The picture keeps 16:9 inside the live area (single-precision ratio).
  constexpr float kRatio = 1.7777777910232544f;
  const float liveW = static_cast<float>(playHolderView->width());
  const float liveH = static_cast<float>(playHolderView->height());
  // An area without width or height leaves the old geometry in place; it also keeps the ratio
  // below from dividing by zero.
  if (liveW <= 0 || liveH <= 0) return;
  float videoW = liveW;
  float videoH = 0.5625f * liveW;
  if (liveW / liveH >= kRatio) {
    videoW = kRatio * liveH;
    videoH = liveH;
  }
  const QRect video(static_cast<int>((liveW - videoW) / 2), static_cast<int>((liveH - videoH) / 2),
                    static_cast<int>(videoW), static_cast<int>(videoH));
  player_->setGeometry(video);
  // The tracking rectangle is in the player's own coordinates, so it starts at 0, 0 and not at the
  // picture's place in the live area.
  player_->updateTrackingArea(QRect(0, 0, static_cast<int>(videoW), static_cast<int>(videoH)));
  player_->resizeVideoViewHeight(static_cast<int>(videoW), static_cast<int>(videoH));
  // QRect::bottom() is top + height - 1, hence the + 1. With the 800 x 450 picture at y 75 the
  // bottom edge is 525, and the pad's top comes to 525 - 12 - 120 = 393.
  ptzView->setGeometry(video.left() + 12, video.bottom() + 1 - 12 - 120, 120, 120);
  timeView->setGeometry((playHolderView->width() - 100) / 2, 15, 100, 25);
  countDown->setGeometry((playHolderView->width() - 210) / 2, playHolderView->height() - 15 - 25,
                         210, 25);
  ptzView->raise();
  timeView->raise();
  countDown->raise();
}

void KRHomeVC::resizeEvent(QResizeEvent* event) {
  app::KRBaseVC::resizeEvent(event);
  placeViews();
}

void KRHomeVC::showEvent(QShowEvent* event) {
  app::KRBaseVC::showEvent(event);
  viewDidAppear();
}

// Call it once per window: each call adds another windowWillClose connection, and endApp would run
// once for each. A null window is accepted; messages and sheets then attach to this view or its
// top-level window.
void KRHomeVC::attachToWindow(app::MovableWindow* window) {
  window_ = window;
  if (window != nullptr)
    connect(window, &app::MovableWindow::windowWillClose, this, &KRHomeVC::endApp);
  watchWindow();
}

// Does its work only on the first showing after a sign-out, since the constructor has already
// loaded everything for the first start. The registry is emptied before the list is rebuilt, so no
// row of the earlier account appears while the new list is being fetched.
void KRHomeVC::viewDidAppear() {
  if (!islogOut_) return;
  cameraModelList_->setSelectedCameraId(std::nullopt);
  groupList_->clearSelection();
  // Back to the camera view: the tiles stay stopped until a group is chosen.
  sideTabView->selectItmeWithIndex(0);
  registry().clearAccountCameras();
  cameraModelList_->loadCameras();
  session::CameraStatusManager::shareInstance().loadCameraStatus();
  player_->StatusView()->hideLoadingView();
  fetchDeviceList();
  islogOut_ = false;
}

// One callback serves two kinds of answer, told apart by the tag. "FetchDeviceList" means the
// whole list is in, so the rows and the connection records are rebuilt; any other tag is a camera
// id, and that camera is connected after kConnectDelayMs. The error is not looked at in either
// case.
void KRHomeVC::fetchDeviceList() {
  cloud::fetchCamerasListWithComplete(
      registry(),
      guard_.wrap([this](const std::string& tag, const std::optional<cloud::ErrorModel>&) {
        if (tag == "FetchDeviceList") {
          loadData();
          connections().loadCameras();
          return;
        }
        // The camera's information arrived (or its request failed): connect it shortly after.
        platform::mainQueue().asyncAfter(
            std::chrono::milliseconds(kConnectDelayMs),
            guard_.wrap([tag] { connections().connectWithCameraID(tag); }));
      }));
}

// Rebuilds the rows from the registry and brings the rest of the screen in line with them. The
// selected id is read before the reload and looked up after it, so a camera that merely moved to
// another row stays selected and keeps playing.
void KRHomeVC::loadData() {
  const std::string selected = selectedCameraId();
  cameraModelList_->loadCameras();
  if (!selected.empty() && !cameraModelList_->rowOfCamera(selected)) {
    // The watched camera is gone from the account: nothing may keep playing,
    // recording or showing it.
    cameraModelList_->setSelectedCameraId(std::nullopt);
    model::AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
    stopRecordingIfAny();
    player_->PlayerStop();
    player_->StatusView()->hideLoadingView();
    app::CountDownManager::cancel();
    hideCountDown();
    ptzView->hide();
    controlView->playIcon();
    deviceNameLabel->clear();
  } else if (const auto row = cameraModelList_->rowOfCamera(selected)) {
    // A rename shows at once in the title bar.
    deviceNameLabel->setText(QString::fromStdString(cameraModelList_->modelAt(*row)->cameraName()));
  }
  updateCountStrings();
}

// The label counts whatever list is showing: cameras in view 1, groups in view 2. In other views
// it keeps its text.
void KRHomeVC::updateCountStrings() {
  if (viewType_ == 1) deviceCountLabel->setText(deviceCountValue(cameraModelList_->rowCount()));
  if (viewType_ == 2) deviceCountLabel->setText(groupCountValue(groupList_->rows().size()));
}

std::string KRHomeVC::selectedCameraId() const {
  return cameraModelList_->selectedCameraId().value_or("");
}

// Gives -1 both when nothing is selected and when the selected id has no row, so callers need only
// one test. The row is looked up each time because a reload may move it.
std::int64_t KRHomeVC::currentSelIndex() const {
  const auto selected = cameraModelList_->selectedCameraId();
  if (!selected) return -1;
  return cameraModelList_->rowOfCamera(*selected).value_or(-1);
}

// The id to act on: empty unless the selection also has a row. selectedCameraId, by contrast,
// returns the stored id even if it is not listed.
std::string KRHomeVC::selectedRowCamera() const {
  return currentSelIndex() < 0 ? std::string() : selectedCameraId();
}

std::vector<std::string> KRHomeVC::cameraIds() const {
  std::vector<std::string> ids;
  for (int row = 0; row < cameraModelList_->rowCount(); ++row)
    ids.push_back(cameraModelList_->modelAt(row)->cameraID());
  return ids;
}

// Entry point for clicks in both lists and for the automatic choice in updateViewModel. A click on
// the row already selected is ignored, so it does not restart the picture; retry and the play
// button do that instead.
void KRHomeVC::tableViewSelectionDidChange(int row) {
  if (viewType_ == 2) {
    groupSelectionDidChange(row);
    return;
  }
  if (viewType_ != 1 || row < 0 || row >= cameraModelList_->rowCount() || row == currentSelIndex())
    return;
  const CameraViewModelRef entry = cameraModelList_->modelAt(row);
  model::AppVariable::sharedInstance().setCurrentCameraId(entry->cameraID());
  // The recording belongs to the camera being left, so it is closed before that camera's stream
  // stops and the new start is queued.
  stopRecordingIfAny();
  if (player_->isPlaying()) player_->PlayerStop();
  getPlayUrlWithCameraID(entry->cameraID());
  deviceNameLabel->setText(QString::fromStdString(entry->cameraName()));
  cameraModelList_->setSelectedCameraId(entry->cameraID());
  ptzView->hide();
}

void KRHomeVC::getPlayUrlWithCameraID(const std::string& cameraId) {
  // Always queued, so a start asked for by the selection runs with the selection stored.
  platform::mainQueue().async(
      guard_.wrap([this, cameraId] { getPlayUrlWithCameraIDOnMainThread(cameraId); }));
}

bool KRHomeVC::cameraStatusIsOK(const std::string& cameraId) const {
  return playData().cameraStatusIsOK(cameraId) == 1;
}

// Both sources must agree: the play data manager has to report the camera online and the
// connection manager has to hold a live connection. A camera that is online but not yet connected
// counts as offline here; its later status notification brings another start through
// updateViewModel.
bool KRHomeVC::cameraIsOnline(const std::string& cameraId) const {
  return playData().CameraIsOnline(cameraId) == 2 &&
         connections().statusForCamera(cameraId) == kConnected;
}

// The single place where the live picture starts. It runs some time after it was asked for, so it
// trusts nothing from that moment and tests view, selection, status, share and connection again.
// It ends in a start, a message that the share is gone, the offline view with a retry button, or
// nothing.
void KRHomeVC::getPlayUrlWithCameraIDOnMainThread(const std::string& cameraId) {
  app::CountDownManager::cancel();
  hideCountDown();
  // A start queued for a camera that is no longer selected, or no longer
  // listed, is dropped: only the camera shown may play. The selection is
  // kept while the group view shows, but the single view behind the grid
  // never plays.
  if (viewType_ != 1 || cameraId != selectedRowCamera()) return;
  if (!cameraStatusIsOK(cameraId)) return;
  if (const auto info = registry().cameraInfomation(cameraId)) {
    if (const auto device = info->conDevice();
        device && device->isShareDevice() && !device->isShareVaild()) {
      showHud(app::localizedString("home_deleted_by_owner"));
      return;
    }
  }
  if (cameraIsOnline(cameraId)) {
    auto& resolutions = session::CameraStatusManager::shareInstance();
    const std::string current =
        model::AppVariable::sharedInstance().currentCameraId().value_or(cameraId);
    // A quality is stored only when the camera has none yet, so the user's earlier choice survives
    // each restart. If there is no default either, nothing is stored and the start goes on.
    if (!resolutions.readResolutionWithDid(current)) {
      if (const auto fallback = playData().getDefaultCameraReslutionNum(current)) {
        resolutions.updateResolution(*fallback, current);
      }
    }
    const auto record = connections().modelFoeCameraID(cameraId);
    // The connection is read a second time, through its record, which may be missing or have
    // changed since cameraIsOnline looked. In that case nothing starts and the offline view is not
    // shown.
    if (record && record->status == kConnected) {
      player_->StatusView()->showStatus_msg(app::KRIndicatorLoading,
                                            app::localizedString("play_preraring"));
      liveType_ = kLiveTypeRemote;
      player_->reSetPlayParam();
      // Brings the record button and clock in line with the player after its parameters were reset
      // and before the new picture starts.
      syncRecordingControls();
      player_->playVideoWithCameraId(cameraId);
      player_->setCameraID(current);
      resolutionView->loadCameraParamWithCameraID(cameraId);
      resolutionView->show();
      resolutionView->raise();
      ptzView->setCameraID(cameraId);
    }
    return;
  }
  player_->PlayerStop();
  syncRecordingControls();
  player_->StatusView()->showStatus_msg(app::KRIndicatorRetry,
                                        app::localizedString("play_error_offline"));
  // The button is given its action on each failure, and the action looks up the selection when
  // pressed, so a retry concerns the camera selected then, not the one that failed here.
  player_->StatusView()->setBtnPressed(guard_.wrap([this] { cameraRetryAction(); }));
}

// Drops the existing connection before queuing the start. Without a selected and listed camera
// there is nothing to retry.
void KRHomeVC::cameraRetryAction() {
  const std::string cameraId = selectedRowCamera();
  if (cameraId.empty()) return;
  connections().disConnectRecord(cameraId);
  getPlayUrlWithCameraID(cameraId);
}

// Reacts to a camera's status change. With nothing selected, only the first row may choose itself,
// and only in the camera view once it is connected; other cameras are ignored, so the screen does
// not jump to whichever connects first. With a selection, only news of that camera queues a start.
void KRHomeVC::updateViewModel(const std::string& cameraId) {
  const auto row = cameraModelList_->rowOfCamera(cameraId);
  if (!row) return;
  // The row's badge follows the same notification in the list model itself.
  if (currentSelIndex() < 0) {
    if (*row == 0 && viewType_ == 1 && connections().statusForCamera(cameraId) == kConnected) {
      tableViewSelectionDidChange(0);
    }
    return;
  }
  if (selectedCameraId() == cameraId) getPlayUrlWithCameraID(cameraId);
}

void KRHomeVC::updateCameraPreView() {
  if (const std::string selected = selectedRowCamera(); !selected.empty())
    cameraModelList_->updateCameraStatus(selected);
}

void KRHomeVC::KRCameraCellRefreshAction() {
  // With the selection cleared before the fetch, loadData does not treat the old camera as removed
  // from the account, and updateViewModel may choose the first row again when it reports
  // connected.
  cameraModelList_->setSelectedCameraId(std::nullopt);
  fetchDeviceList();
}

// ---- Tool bar ----

void KRHomeVC::BottomControlViewPlayAction() {
  // Works as a toggle on the selected camera. While playing, it closes the recording before
  // pausing and cancels the countdown; otherwise it queues a normal start, which makes its own
  // checks. A camera without a connection gets only the message.
  const std::string cameraId = selectedRowCamera();
  if (cameraId.empty()) return;
  if (connections().statusForCamera(cameraId) != kConnected) {
    showHud(app::localizedString("play_msg_not_play"));
    return;
  }
  if (player_->isPlaying()) {
    stopRecordingIfAny();
    player_->PlayerPause();
    app::CountDownManager::cancel();
    hideCountDown();
    controlView->playIcon();
    return;
  }
  getPlayUrlWithCameraID(cameraId);
  hideCountDown();
}

// Gate for the actions that need a running picture: it shows the message itself, so callers simply
// return on false.
bool KRHomeVC::isPlayingOrSay() {
  if (player_->isPlaying()) return true;
  showHud(app::localizedString("play_msg_not_play"));
  return false;
}

void KRHomeVC::BottomControlViewSnapAction() {
  if (!isPlayingOrSay()) return;
  player_->saveSnnapShotPath(app::UserProfileManager::shareInstance()->cameraSnapPath(), 0, 0);
}

QLabel* KRHomeVC::snapAnimationWithNsimage(const QImage& picture) {
  // Both ends are mapped into this view's coordinates, because the player and the button sit in
  // different parents. The target is a single pixel at the button's centre, so the picture shrinks
  // as it flies.
  const QRect from(player_->mapTo(this, QPoint(0, 0)), player_->size());
  // The picture lands on the local-files button, which shakes on the same
  // notification: that is where the file can be found.
  const auto* files = sideTabView->localBtn();
  const QRect to(files->mapTo(this, files->rect().center()), QSize(1, 1));
  return flySnapshot(this, picture, from, to);
}

void KRHomeVC::BottomControlViewMuteAction() {
  if (!isPlayingOrSay()) return;
  if (player_->isPlayerAudioPlaying()) {
    player_->stopAudio();
  } else {
    player_->playAudio();
  }
  // This call flips the icon, so it must run exactly once for each change of the sound;
  // syncRecordingControls compares before calling it for the same reason.
  controlView->updateIconAtIndex(BottomControlView::Mute);
}

void KRHomeVC::BottomControlViewRecordAction() {
  if (!isPlayingOrSay()) return;
  if (player_->isVideoRecording()) {
    player_->stopVideoRecording();
  } else {
    const int result = player_->beginRecord(
        app::UserProfileManager::shareInstance()->cameraVideoRecordPathWithFileName());
    // A negative result means no recording began. The controls are then set from the player's real
    // state, so the record button stays unlit after a failure.
    if (result < 0) platform::log::warning(kTag, "recording not started: ", result);
  }
  syncRecordingControls();
}

// Derives the record button and the clock from the player instead of from the click that led here.
// It acts only where they differ, so repeated calls are harmless: the button is not flipped back
// and a running clock is not started again.
void KRHomeVC::syncRecordingControls() {
  const bool recording = player_->isVideoRecording();
  if (controlView->btnArray()[BottomControlView::Record]->selected() != recording) {
    controlView->updateIconAtIndex(BottomControlView::Record);
  }
  if (recording && !timeView->isVisible()) {
    timeView->show();
    timeView->raise();
    timeView->showRecordView();
    timeView->beginSecondsAdd();
  } else if (!recording && timeView->isVisible()) {
    timeView->hide();
    timeView->disMissRecordView();
  }
}

void KRHomeVC::stopRecordingIfAny() {
  if (player_->isVideoRecording()) player_->stopVideoRecording();
  syncRecordingControls();
}

// Stores the quality for the current camera before telling the menu, the connection and the
// player, so a later start finds the new value. A recording does not continue across the change;
// it is ended here.
void KRHomeVC::didChangeResolution(const std::string& quality) {
  if (!isPlayingOrSay()) return;
  const std::string current = model::AppVariable::sharedInstance().currentCameraId().value_or("");
  session::CameraStatusManager::shareInstance().updateResolution(quality, current);
  resolutionView->loadResolution(quality);
  connections().changeResolution_Quilt(current, quality);
  player_->setCameraID(current);
  stopRecordingIfAny();
}

// ---- Live player events ----

void KRHomeVC::VideoPlayerEventMouseIn() {
  const auto current = model::AppVariable::sharedInstance().currentCameraId();
  // The pad appears only for a camera whose support value is exactly "1"; a missing value counts
  // as no support.
  if (current && playData().cameraIsSupportPtz(*current).value_or("") == "1") {
    ptzView->show();
    ptzView->raise();
  }
}

void KRHomeVC::VideoPlayerEventMouseOut() { ptzView->hide(); }

void KRHomeVC::VideoPlayerEventVideoStart() {
  screenResize();
  controlView->pauseIcon();
}

void KRHomeVC::VideoPlayerEventVideoStoped() {
  app::CountDownManager::cancel();
  // A count still running, such as "5", is hidden with the picture. One that has reached 0 stays
  // visible, because its button is then the way to retry.
  if (countDown->isVisible() && countDown->countMsg().toInt() > 0) countDown->hide();
  syncRecordingControls();
  controlView->playIcon();
  // A stop event may arrive after sign-out; without this the status view could stay over the empty
  // player.
  if (islogOut_) player_->StatusView()->hideLoadingView();
}

void KRHomeVC::hideCountDown() {
  if (countDown->isVisible()) countDown->hide();
}

void KRHomeVC::showHud(const QString& message) {
  QWidget* anchor = window_ ? static_cast<QWidget*>(window_.data()) : window();
  app::RQHudAlert::alertWithWindow_type_message(anchor, kHudType, message);
}

// Shows one sheet at a time, closing the earlier one. Only the first title runs the action; the
// others just dismiss. open() does not block, so the caller goes on at once and whatever must wait
// for the answer belongs in the action.
void KRHomeVC::showSheet(const QString& text, const QString& informative,
                         const std::vector<QString>& buttons, std::function<void()> first) {
  if (sheet_) sheet_->close();
  auto* sheet = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::NoButton,
                                window_ ? static_cast<QWidget*>(window_.data()) : this);
  sheet->setObjectName(QStringLiteral("homeSheet"));
  sheet->setTextFormat(Qt::PlainText);
  sheet->setInformativeText(informative);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* firstButton = nullptr;
  for (const auto& title : buttons) {
    QPushButton* button =
        sheet->addButton(title, firstButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    if (!firstButton) {
      firstButton = button;
      button->setObjectName(QStringLiteral("sheetFirstButton"));
    }
  }
  // This view is the connection's context, so a click after its destruction calls nothing. Closing
  // the sheet from code is not a click and does not run the action either.
  connect(sheet, &QMessageBox::buttonClicked, this,
          [firstButton, first = std::move(first)](QAbstractButton* b) {
            if (b == firstButton && first) first();
          });
  sheet_ = sheet;
  sheet->open();
}

void KRHomeVC::logOut() {
  showSheet(app::localizedString("signout_confirm_msg"),
            app::localizedString("signout_confirm_desc"),
            {app::localizedString("common_confirm"), app::localizedString("common_cancel")},
            [this] { logOutAction(); });
}

// A single button, so unlike logOut there is no way to decline: the session has already been taken
// over elsewhere.
void KRHomeVC::logOutFromOtherDevice(const QString& serverText) {
  // The server's text is shown as plain text, as received.
  showSheet(serverText, QString(), {app::localizedString("common_confirm")},
            [this] { logOutAction(); });
}

// Clears the account from the screen at once and leaves the login window for a delayed second
// step. islogOut_ is set before the connections are cleaned, so stop events that follow see it,
// and it stays set until viewDidAppear loads the next account.
void KRHomeVC::logOutAction() {
  stopRecordingIfAny();
  player_->PlayerStop();
  // No tile keeps playing a camera of the account that signs out.
  if (multiScreen_) multiScreen_->stopAll();
  groupList_->clearSelection();
  app::CountDownManager::cancel();
  hideCountDown();
  controlView->playIcon();
  islogOut_ = true;
  cameraModelList_->setSelectedCameraId(std::nullopt);
  model::AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
  // Every camera disconnected and the observer tables emptied (the player's
  // included: it registers again at its next start); the registry forgets
  // the account before the list is rebuilt, so the list stays empty.
  connections().Clean();
  registry().clearAccountCameras();
  cameraModelList_->loadCameras();
  deviceCountLabel->clear();
  deviceNameLabel->clear();
  ptzView->hide();
  player_->StatusView()->hideLoadingView();
  app::UserProfileManager::resetInstance();
  player_->resetPlayerStatus();
  if (auto* delegate = app::AppDelegate::shared()) delegate->setAutoClose(true);
  // Runs kSignOutTailMs later and only if this view still exists. The login window is shown before
  // the main window is hidden.
  platform::mainQueue().asyncAfter(std::chrono::milliseconds(kSignOutTailMs), guard_.wrap([this] {
    cloud::Login::doLogout();
    if (auto* delegate = app::AppDelegate::shared()) {
      delegate->stopRefreshToken();
      if (auto* login = delegate->loginWindow()) {
        login->center();
        login->showWindow();
      }
    }
    if (window_) window_->hide();
  }));
}

// An optional update can be cancelled; a forced one disables the player and offers one button that
// ends the application. If the address is refused the sheet still appears, but its button opens no
// page.
void KRHomeVC::appVersionUpdate() {
  const auto& startup = app::StartupManager::shareInstance();
  if (!startup.isNeedUpdate()) return;
  const auto url = safeUpdateUrl(startup.updateUrl().value_or(""));
  if (!url) platform::log::warning(kTag, "update address refused: not an https address");
  auto open = [url] {
    if (url) QDesktopServices::openUrl(*url);
  };
  const QString title = app::localizedString("dialog_new_version_1");
  const QString tips = app::localizedString("home_force_tips");
  if (!startup.isForceUpdate()) {
    showSheet(title, tips,
              {app::localizedString("common_confirm"), app::localizedString("common_cancel")},
              open);
    return;
  }
  player_->Disable();
  showSheet(title, tips, {app::localizedString("common_confirm")}, [open] {
    open();
    if (auto* delegate = app::AppDelegate::shared()) delegate->terminate(0);
  });
}

void KRHomeVC::beginNetworkMonitor() {
  // Reset before the start, because the first report after it is taken as the starting state and
  // not as a change.
  networkMonitorBegin_ = false;
  std::string why;
  if (!platform::ReachabilityMonitor::sharedMonitor().start(
          guard_.wrap([this](platform::ReachabilityStatus status) { processWifiStatus(status); }),
          &why)) {
    platform::log::warning(kTag, "no reachability monitor: ", why);
  }
}

// Turns reports into changes. For the sequence reachable, unreachable, reachable the first is only
// noted, the second calls networkDown and the third networkRecovery. Without the flag the first
// report would already run a recovery beside the constructor's own loading.
void KRHomeVC::processWifiStatus(platform::ReachabilityStatus status) {
  if (!networkMonitorBegin_) {
    networkMonitorBegin_ = true;  // the starting state
    return;
  }
  if (status == platform::ReachabilityStatus::Reachable) {
    networkRecovery();
  } else {
    networkDown();
  }
}

// The selection is kept, so once the selected camera reports its status again after the recovery,
// updateViewModel queues its start.
void KRHomeVC::networkDown() {
  stopRecordingIfAny();
  player_->PlayerStop();
  controlView->playIcon();
  connections().DisconnectAllcam();
}

// Startup data is fetched anew and stored before any camera reconnects, and the network-change
// mark is set before connctAllCAm so that it is in place when connecting begins.
void KRHomeVC::networkRecovery() {
  cloud::SDCNetManager::sharedInstance().appStartUpWithComplete(guard_.wrap(
      [](std::shared_ptr<model::StartUpModel> startup, std::optional<cloud::ErrorModel> error) {
        if (!startup || error) return;  // cameras stay disconnected until the next recovery
        app::StartupManager::shareInstance().setModel(std::move(startup));
        connections().setNetworkChange(true);
        connections().connctAllCAm();
      }));
}

void KRHomeVC::endApp() {
  platform::log::info(kTag, "windowClose notify");
  // A close signal in full screen is only logged; the application goes on.
  if (window_ && window_->isFullScreen()) return;
  // Finish the recording (its file complete and playable) and stop the
  // stream before the application ends; AppDelegate writes the settings.
  stopRecordingIfAny();
  player_->PlayerStop();
  if (multiScreen_) multiScreen_->stopAll();
  connections().Clean();
  if (auto* delegate = app::AppDelegate::shared()) {
    delegate->terminate(0);
  } else {
    QCoreApplication::exit(0);
  }
}

// Subscribes to the application's notifications and keeps the tokens that the destructor uses to
// remove them. A new observer that touches views should go through onMain, or queue its work the
// same way as the snapshot one.
void KRHomeVC::registerObservers() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Observers may be called on any thread: each moves to the main queue first.
  auto onMain = [this](std::function<void(const std::string&)> handler) {
    return [this, handler = std::move(handler)](const platform::Notification& notification) {
      // The text is taken out on the posting thread and copied into the queued call, so the
      // handler does not depend on the notification still existing when it runs.
      platform::mainQueue().async(
          guard_.wrap([handler, text = objectText(notification)] { handler(text); }));
    };
  };
  observers_.push_back(center.addObserver(
      kCameraPreviewNeedUpdate, onMain([this](const std::string&) { updateCameraPreView(); })));
  observers_.push_back(
      center.addObserver(std::string(app::kNeedUpdateNotificationName),
                         onMain([this](const std::string&) { appVersionUpdate(); })));
  observers_.push_back(center.addObserver(app::kAccountLoginOtherDeviceNotificationName,
                                          onMain([this](const std::string& text) {
                                            logOutFromOtherDevice(QString::fromStdString(text));
                                          })));
  // The snapshot's picture arrives from the capture thread; QImage's data is
  // shared between threads safely, the view is made on the main queue.
  observers_.push_back(center.addObserver(
      kShowSnapAnimationNotificationName, [this](const platform::Notification& notification) {
        const auto* picture = std::any_cast<QImage>(&notification.object);
        if (!picture || picture->isNull()) return;
        platform::mainQueue().async(
            guard_.wrap([this, image = *picture] { snapAnimationWithNsimage(image); }));
      }));
  observers_.push_back(center.addObserver(
      kShowHudMsgNotificationName,
      onMain([this](const std::string& text) { showHud(QString::fromStdString(text)); })));
  observers_.push_back(center.addObserver(
      session::kShouldUpdateOnlineStatusKey, onMain([this](const std::string& cameraId) {
        platform::log::debug(kTag, "shouldUpdateCameraStatus:", cameraId);
        // An object that is not text arrives as an empty id and is dropped here, since it names no
        // camera.
        if (!cameraId.empty()) updateViewModel(cameraId);
      })));
  observers_.push_back(center.addObserver(
      kShouldUpdateQuadTable,
      onMain([this](const std::string& object) { shouldUpadQuadTable(object); })));
  observers_.push_back(center.addObserver(
      kquadGotoCameraDetail,
      onMain([this](const std::string& cameraId) { showCameraDetailView(cameraId); })));
  observers_.push_back(
      center.addObserver(app::kEscKeyDownNotificationName,
                         onMain([this](const std::string&) { escKeyDownAction(); })));
}

}  // namespace camclient::home
