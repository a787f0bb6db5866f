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
#include "app/AppNotifications.h"
#include "app/BaseTableView.h"
#include "app/CountDownManager.h"
#include "app/CountDownView.h"
#include "app/KRIndicatorView.h"
#include "app/KRMainWindowController.h"
#include "app/LocalizedStrings.h"
#include "app/MovableWindow.h"
#include "app/NSColorHex.h"
#include "app/RQHudAlert.h"
#include "app/StartupManager.h"
#include "app/UserProfileManager.h"
#include "app/WidgetBackground.h"
#include "cloud/Login.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "cloud/registry/CamerasManagerRefresh.h"
#include "cloud/services/SDCNetManager.h"
#include "home/HomeCameraListModel.h"
#include "home/HomeNotificationNames.h"
#include "home/UpdateAddress.h"
#include "model/app/AppVariable.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "session/CameraStatusManager.h"
#include "session/KRConnectionManager.h"

namespace camclient::home {
namespace {

constexpr const char* kTag = "home";
constexpr std::int32_t kHudType = 5;
constexpr std::int32_t kLiveTypeRemote = 3;
constexpr int kConnected = 2;

session::KRConnectionManager& connections() { return session::KRConnectionManager::shareInstance(); }
model::CamerasManager& registry() { return model::CamerasManager::sharedInstance(); }
cloud::PlayViewDataManager& playData() { return cloud::PlayViewDataManager::sharedInstance(); }

// The text of a notification's object (a camera id, a message), or empty.
std::string objectText(const platform::Notification& notification) {
  if (const auto* text = std::any_cast<std::string>(&notification.object)) return *text;
  if (const auto* text = std::any_cast<const char*>(&notification.object)) return *text ? *text : "";
  if (const auto* text = std::any_cast<QString>(&notification.object)) return text->toStdString();
  return {};
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QColor colour, int pointSize) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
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

KRHomeVC::KRHomeVC(QWidget* parent) : app::KRBaseVC(parent) {
  setObjectName(QStringLiteral("KRHomeVC"));
  setMinimumSize(kLeftWidth + kCenterWidth + kLiveMinWidth, kTitleHeight + kLiveMinHeight + kToolBarHeight);
  session::CameraStatusManager::shareInstance().loadCameraStatus();
  initUI();
  fetchDeviceList();
  registerObservers();
  beginNetworkMonitor();
}

KRHomeVC::~KRHomeVC() {
  guard_.invalidate();
  platform::ReachabilityMonitor::sharedMonitor().stop();
  for (const auto& token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void KRHomeVC::initUI() {
  leftBackgroundView = makePanel(this, "leftBackgroundView", Qt::white);
  listHeader_ = makePanel(this, "listHeader", QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  deviceCountLabel = makeLabel(listHeader_, "deviceCountLabel", deviceCountValue(std::nullopt),
                               app::NSColorHex::colorWithRGB(0x263238), 12);
  centerBackgroundView = makePanel(this, "centerBackgroundView", Qt::darkGray);
  titleBar_ = makePanel(this, "titleBar", app::NSColorHex::colorWithRGB(0x393E40));
  deviceNameLabel = makeLabel(titleBar_, "deviceNameLabel", QString(), Qt::white, 14);
  playHolderView = makePanel(this, "playHolderView", app::NSColorHex::colorWithRGB(0x333333));
  toolBarArea_ = makePanel(this, "toolBarArea", app::NSColorHex::colorWithRGB(0x393E40));

  statusView_ = new app::KRIndicatorView(playHolderView);
  statusView_->setObjectName(QStringLiteral("statusView"));
  statusView_->hide();

  countDown = new app::CountDownView(playHolderView);
  countDown->setObjectName(QStringLiteral("countDown"));
  countDown->setBtnPressed(guard_.wrap([this] {
    if (countDown->countMsg().toInt() < 1) cameraRetryAction();
    hideCountDown();
  }));
  countDown->hide();
  makeTableView();
  placeViews();
}

void KRHomeVC::makeTableView() {
  tableView = new app::BaseTableView(centerBackgroundView);
  tableView->setObjectName(QStringLiteral("tableView"));
  cameraModelList_ = new HomeCameraListModel(this);
  tableView->setModel(cameraModelList_);
  tableView->horizontalHeader()->hide();
  tableView->verticalHeader()->hide();
  tableView->horizontalHeader()->setStretchLastSection(true);
  tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
  tableView->setShowGrid(false);
  tableView->setFocusPolicy(Qt::NoFocus);
  tableView->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  app::setBackgroundColor(tableView->viewport(), QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  connect(tableView, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { tableViewSelectionDidChange(index.row()); });
}

void KRHomeVC::placeViews() {
  const int w = width();
  const int h = height();
  const int right = kLeftWidth + kCenterWidth;
  leftBackgroundView->setGeometry(0, 0, kLeftWidth, h);
  listHeader_->setGeometry(kLeftWidth, 0, kCenterWidth, kHeaderHeight);
  deviceCountLabel->setGeometry(12, (kHeaderHeight - 15) / 2, kCenterWidth - 12, 15);
  centerBackgroundView->setGeometry(kLeftWidth, kHeaderHeight, kCenterWidth, h - kHeaderHeight);
  tableView->setGeometry(0, 0, kCenterWidth, h - kHeaderHeight);
  titleBar_->setGeometry(right, 0, w - right, kTitleHeight);
  deviceNameLabel->setGeometry(26, (kTitleHeight - 15) / 2, w - right - 26, 15);
  playHolderView->setGeometry(right, kTitleHeight, w - right, h - kTitleHeight - kToolBarHeight);
  toolBarArea_->setGeometry(right, h - kToolBarHeight, w - right, kToolBarHeight);
  screenResize();
}

void KRHomeVC::screenResize() {
  // The picture area keeps 16:9 inside the live area.
  constexpr float kRatio = 16.0f / 9.0f;
  const float liveW = static_cast<float>(playHolderView->width());
  const float liveH = static_cast<float>(playHolderView->height());
  if (liveW <= 0 || liveH <= 0) return;
  float videoW = liveW;
  float videoH = 0.5625f * liveW;
  if (liveW / liveH >= kRatio) {
    videoW = kRatio * liveH;
    videoH = liveH;
  }
  const QRect video(static_cast<int>((liveW - videoW) / 2), static_cast<int>((liveH - videoH) / 2),
                    static_cast<int>(videoW), static_cast<int>(videoH));
  statusView_->setGeometry(video);
  countDown->setGeometry((playHolderView->width() - 210) / 2, playHolderView->height() - 15 - 25, 210, 25);
}

void KRHomeVC::resizeEvent(QResizeEvent* event) {
  app::KRBaseVC::resizeEvent(event);
  placeViews();
}

void KRHomeVC::showEvent(QShowEvent* event) {
  app::KRBaseVC::showEvent(event);
  viewDidAppear();
}

void KRHomeVC::attachToWindow(app::MovableWindow* window) {
  window_ = window;
  if (window != nullptr) connect(window, &app::MovableWindow::windowWillClose, this, &KRHomeVC::endApp);
}

void KRHomeVC::viewDidAppear() {
  if (!islogOut_) return;
  cameraModelList_->setSelectedCamera({});
  cameraModelList_->setRows({});
  session::CameraStatusManager::shareInstance().loadCameraStatus();
  statusView_->hideLoadingView();
  statusView_->hide();
  fetchDeviceList();
  islogOut_ = false;
}

void KRHomeVC::fetchDeviceList() {
  cloud::fetchCamerasListWithComplete(
      registry(), guard_.wrap([this](const std::string& tag, const std::optional<cloud::ErrorModel>&) {
        if (tag == "FetchDeviceList") {
          loadData();
          connections().loadCameras();
          return;
        }
        // The camera's information arrived (or its request failed): connect it shortly after.
        platform::mainQueue().asyncAfter(std::chrono::milliseconds(kConnectDelayMs),
                                         guard_.wrap([tag] { connections().connectWithCameraID(tag); }));
      }));
}

void KRHomeVC::loadData() {
  std::vector<HomeCameraRow> rows;
  for (const auto& id : registry().devicesArray()) {
    const auto name = playData().getCameraName(id);
    rows.push_back({id, QString::fromStdString(name.value_or(id)), false});
  }
  const std::string selected = cameraModelList_->selectedCamera();
  cameraModelList_->setRows(std::move(rows));
  if (!selected.empty() && cameraModelList_->selectedRow() < 0) {
    // The watched camera is gone from the account: nothing may keep showing it.
    cameraModelList_->setSelectedCamera({});
    model::AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
    connections().stopPlayPrivateStreamWithCameraID(selected);
    statusView_->hideLoadingView();
    statusView_->hide();
    hideCountDown();
    app::CountDownManager::cancel();
    deviceNameLabel->clear();
  } else if (const int row = cameraModelList_->selectedRow(); row >= 0) {
    // A rename shows at once in the title bar.
    deviceNameLabel->setText(cameraModelList_->rows()[static_cast<std::size_t>(row)].cameraName);
    tableView->selectRow(row);
  }
  deviceCountLabel->setText(deviceCountValue(cameraModelList_->rows().size()));
}

void KRHomeVC::updateCountStrings() {
  if (viewType_ == 1) deviceCountLabel->setText(deviceCountValue(cameraModelList_->rows().size()));
}

std::int64_t KRHomeVC::currentSelIndex() const { return cameraModelList_->selectedRow(); }
const std::string& KRHomeVC::selectedCameraId() const { return cameraModelList_->selectedCamera(); }

std::vector<std::string> KRHomeVC::cameraIds() const {
  std::vector<std::string> ids;
  for (const auto& row : cameraModelList_->rows()) ids.push_back(row.cameraID);
  return ids;
}

void KRHomeVC::tableViewSelectionDidChange(int row) {
  if (viewType_ != 1 || row < 0 || row >= cameraModelList_->rowCount() || row == currentSelIndex()) return;
  const HomeCameraRow entry = cameraModelList_->rows()[static_cast<std::size_t>(row)];
  model::AppVariable::sharedInstance().setCurrentCameraId(entry.cameraID);
  if (const std::string previous = cameraModelList_->selectedCamera(); !previous.empty()) {
    connections().stopPlayPrivateStreamWithCameraID(previous);
  }
  // The previous camera's overlay goes with its stream.
  statusView_->hideLoadingView();
  statusView_->hide();
  getPlayUrlWithCameraID(entry.cameraID);
  deviceNameLabel->setText(entry.cameraName);
  cameraModelList_->setSelectedCamera(entry.cameraID);
  tableView->selectRow(row);
}

void KRHomeVC::getPlayUrlWithCameraID(const std::string& cameraId) {
  // Always queued, so a start asked for by the selection runs with the selection stored.
  platform::mainQueue().async(guard_.wrap([this, cameraId] { getPlayUrlWithCameraIDOnMainThread(cameraId); }));
}

bool KRHomeVC::cameraStatusIsOK(const std::string& cameraId) const {
  return playData().cameraStatusIsOK(cameraId) == 1;
}

bool KRHomeVC::cameraIsOnline(const std::string& cameraId) const {
  return playData().CameraIsOnline(cameraId) == 2 && connections().statusForCamera(cameraId) == kConnected;
}

void KRHomeVC::getPlayUrlWithCameraIDOnMainThread(const std::string& cameraId) {
  app::CountDownManager::cancel();
  hideCountDown();
  // A start queued for a camera that is no longer the selected one, or no
  // longer in the list, is dropped.
  if (cameraId != cameraModelList_->selectedCamera() && !cameraModelList_->selectedCamera().empty()) return;
  if (cameraModelList_->rowOfCamera(cameraId) < 0) return;
  if (!cameraStatusIsOK(cameraId)) return;
  if (const auto info = registry().cameraInfomation(cameraId)) {
    if (const auto device = info->conDevice(); device && device->isShareDevice() && !device->isShareVaild()) {
      showHud(app::localizedString("home_deleted_by_owner"));
      return;
    }
  }
  if (cameraIsOnline(cameraId)) {
    auto& resolutions = session::CameraStatusManager::shareInstance();
    const std::string current = model::AppVariable::sharedInstance().currentCameraId().value_or(cameraId);
    if (!resolutions.readResolutionWithDid(current)) {
      if (const auto fallback = playData().getDefaultCameraReslutionNum(current)) {
        resolutions.updateResolution(*fallback, current);
      }
    }
    const auto record = connections().modelFoeCameraID(cameraId);
    if (record && record->status == kConnected) {
      statusView_->show();
      statusView_->raise();
      statusView_->showStatus_msg(app::KRIndicatorLoading, app::localizedString("play_preraring"));
      liveType_ = kLiveTypeRemote;
      emit liveStartRequested(QString::fromStdString(cameraId));
    }
    return;
  }
  connections().stopPlayPrivateStreamWithCameraID(cameraId);
  statusView_->show();
  statusView_->raise();
  statusView_->showStatus_msg(app::KRIndicatorRetry, app::localizedString("play_error_offline"));
  statusView_->setBtnPressed(guard_.wrap([this] { cameraRetryAction(); }));
}

void KRHomeVC::cameraRetryAction() {
  const std::string cameraId = cameraModelList_->selectedCamera();
  if (cameraId.empty() || cameraModelList_->selectedRow() < 0) return;
  connections().disConnectRecord(cameraId);
  getPlayUrlWithCameraID(cameraId);
}

void KRHomeVC::updateViewModel(const std::string& cameraId) {
  const int row = cameraModelList_->rowOfCamera(cameraId);
  if (row < 0) return;
  cameraModelList_->reloadRow(row);
  if (cameraModelList_->selectedRow() < 0) {
    if (row == 0 && viewType_ == 1 && connections().statusForCamera(cameraId) == kConnected) {
      tableViewSelectionDidChange(0);
    }
    return;
  }
  if (cameraModelList_->selectedCamera() == cameraId) getPlayUrlWithCameraID(cameraId);
}

void KRHomeVC::updateCameraPreView() { cameraModelList_->reloadRow(cameraModelList_->selectedRow()); }

void KRHomeVC::KRCameraCellRefreshAction() {
  cameraModelList_->setSelectedCamera({});
  fetchDeviceList();
}

void KRHomeVC::hideCountDown() {
  if (countDown->isVisible()) countDown->hide();
}

void KRHomeVC::showHud(const QString& message) {
  QWidget* anchor = window_ ? static_cast<QWidget*>(window_.data()) : window();
  app::RQHudAlert::alertWithWindow_type_message(anchor, kHudType, message);
}

void KRHomeVC::showSheet(const QString& text, const QString& informative, const std::vector<QString>& buttons,
                         std::function<void()> first) {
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
    QPushButton* button = sheet->addButton(title, firstButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    if (!firstButton) {
      firstButton = button;
      button->setObjectName(QStringLiteral("sheetFirstButton"));
    }
  }
  connect(sheet, &QMessageBox::buttonClicked, this, [firstButton, first = std::move(first)](QAbstractButton* b) {
    if (b == firstButton && first) first();
  });
  sheet_ = sheet;
  sheet->open();
}

void KRHomeVC::logOut() {
  showSheet(app::localizedString("signout_confirm_msg"), app::localizedString("signout_confirm_desc"),
            {app::localizedString("common_confirm"), app::localizedString("common_cancel")},
            [this] { logOutAction(); });
}

void KRHomeVC::logOutFromOtherDevice(const QString& serverText) {
  // The server's text is shown as plain text, as received.
  showSheet(serverText, QString(), {app::localizedString("common_confirm")}, [this] { logOutAction(); });
}

void KRHomeVC::logOutAction() {
  const std::string watched = cameraModelList_->selectedCamera();
  if (!watched.empty()) connections().stopPlayPrivateStreamWithCameraID(watched);
  app::CountDownManager::cancel();
  hideCountDown();
  islogOut_ = true;
  cameraModelList_->setSelectedCamera({});
  cameraModelList_->setRows({});
  model::AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
  deviceCountLabel->clear();
  deviceNameLabel->clear();
  statusView_->hideLoadingView();
  statusView_->hide();
  app::UserProfileManager::resetInstance();
  connections().Clean();
  registry().clearAccountCameras();
  if (auto* delegate = app::AppDelegate::shared()) delegate->setAutoClose(true);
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
    showSheet(title, tips, {app::localizedString("common_confirm"), app::localizedString("common_cancel")}, open);
    return;
  }
  const std::string watched = cameraModelList_->selectedCamera();
  if (!watched.empty()) connections().stopPlayPrivateStreamWithCameraID(watched);
  showSheet(title, tips, {app::localizedString("common_confirm")}, [open] {
    open();
    if (auto* delegate = app::AppDelegate::shared()) delegate->terminate(0);
  });
}

void KRHomeVC::beginNetworkMonitor() {
  networkMonitorBegin_ = false;
  std::string why;
  if (!platform::ReachabilityMonitor::sharedMonitor().start(
          guard_.wrap([this](platform::ReachabilityStatus status) { processWifiStatus(status); }), &why)) {
    platform::log::warning(kTag, "no reachability monitor: ", why);
  }
}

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

void KRHomeVC::networkDown() {
  const std::string watched = cameraModelList_->selectedCamera();
  if (!watched.empty()) connections().stopPlayPrivateStreamWithCameraID(watched);
  connections().DisconnectAllcam();
}

void KRHomeVC::networkRecovery() {
  cloud::SDCNetManager::sharedInstance().appStartUpWithComplete(
      guard_.wrap([](std::shared_ptr<model::StartUpModel> startup, std::optional<cloud::ErrorModel> error) {
        if (!startup || error) return;  // cameras stay disconnected until the next recovery
        app::StartupManager::shareInstance().setModel(std::move(startup));
        connections().setNetworkChange(true);
        connections().connctAllCAm();
      }));
}

void KRHomeVC::endApp() {
  platform::log::info(kTag, "windowClose notify");
  if (window_ && window_->isFullScreen()) return;
  const std::string watched = cameraModelList_->selectedCamera();
  if (!watched.empty()) connections().stopPlayPrivateStreamWithCameraID(watched);
  if (auto* delegate = app::AppDelegate::shared()) {
    delegate->terminate(0);
  } else {
    QCoreApplication::exit(0);
  }
}

void KRHomeVC::registerObservers() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Observers may be called on any thread: each moves to the main queue first.
  auto onMain = [this](std::function<void(const std::string&)> handler) {
    return [this, handler = std::move(handler)](const platform::Notification& notification) {
      platform::mainQueue().async(guard_.wrap([handler, text = objectText(notification)] { handler(text); }));
    };
  };
  observers_.push_back(center.addObserver(kCameraPreviewNeedUpdate, onMain([this](const std::string&) {
                                            updateCameraPreView();
                                          })));
  observers_.push_back(center.addObserver(std::string(app::kNeedUpdateNotificationName),
                                          onMain([this](const std::string&) { appVersionUpdate(); })));
  observers_.push_back(center.addObserver(app::kAccountLoginOtherDeviceNotificationName,
                                          onMain([this](const std::string& text) {
                                            logOutFromOtherDevice(QString::fromStdString(text));
                                          })));
  observers_.push_back(center.addObserver(kShowHudMsgNotificationName, onMain([this](const std::string& text) {
                                            showHud(QString::fromStdString(text));
                                          })));
  observers_.push_back(center.addObserver(session::kShouldUpdateOnlineStatusKey,
                                          onMain([this](const std::string& cameraId) {
                                            platform::log::debug(kTag, "shouldUpdateCameraStatus:", cameraId);
                                            if (!cameraId.empty()) updateViewModel(cameraId);
                                          })));
}

}  // namespace camclient::home
