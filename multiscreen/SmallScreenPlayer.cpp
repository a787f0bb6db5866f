/*
 * Shows one camera at a time and moves between an empty tile under a placeholder and a playing
 * one. playWithCameraID records the camera and fills the top bar, then beginPlayLiveStream removes
 * the placeholder and checks readiness, online state and connection before the player starts.
 * Player events come back through the delegate methods and change the play icon and the hover
 * controls. resetPlayer returns the tile to its empty state. cameraID_ is the shared state that
 * tells the actions whether there is a camera to act on.
 */
#include "multiscreen/SmallScreenPlayer.h"

#include <QResizeEvent>

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/RQHudAlert.h"
#include "app/TextLabel.h"
#include "app/WidgetBackground.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "model/registry/CamerasManager.h"
#include "multiscreen/ImageButton.h"
#include "platform/dispatch.h"
#include "session/CameraStatusManager.h"
#include "session/KRConnectionManager.h"

namespace camclient::multiscreen {
namespace {

using app::NSColorHex;

constexpr std::uint32_t kTileColour = 0x333333;
constexpr double kPictureAspect = 1.7777777910232544;  // 16/9 in single precision

}  // namespace

// countTimer_ must exist before beginPlayLiveStream, which cancels it first, and configView must
// run before configAddCameraView, which lays out and raises widgets made there. The start at the
// end returns early, since a new tile has no camera.
SmallScreenPlayer::SmallScreenPlayer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SmallScreenPlayer"));
  app::initAppResources();
  countTimer_ = new app::CountDownInstance(this);
  renderToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      home::kQuadScreenPlayerShouldStopRender, [this](const platform::Notification& n) {
        // Posted on the main thread by the main window; hop anyway so a post
        // from elsewhere never touches the view off the main thread.
        if (platform::MainQueue::isMainThread()) {
          shouldStopRender(n);
          return;
        }
        // The notification is copied because the hop runs after this call has returned. If the
        // tile is deleted first, the QPointer is null and the hop does nothing.
        platform::mainQueue().async([self = QPointer<SmallScreenPlayer>(this), n] {
          if (self) self->shouldStopRender(n);
        });
      });
  configView();
  configAddCameraView();
  beginPlayLiveStream();
}

// The player is a child widget, destroyed by the QWidget base only after this class's own members
// are gone, so its delegate is cleared here to keep it from calling into a half-destroyed tile.
SmallScreenPlayer::~SmallScreenPlayer() {
  platform::NotificationCenter::defaultCenter().removeObserver(renderToken_);
  player_->setDelegate(nullptr);
}

void SmallScreenPlayer::configView() {
  app::setBackgroundColor(this, NSColorHex::colorWithRGB(kTileColour));

  playHolderView_ = new QWidget(this);
  playHolderView_->setObjectName(QStringLiteral("playHolderView"));
  player_ = new home::VideoPlayerVC(playHolderView_);
  player_->setObjectName(QStringLiteral("player"));
  player_->setIsQuadPlayer(true);  // a tile never plays sound
  player_->setIsPrivateStream(true);
  player_->setDelegate(this);
  player_->resize(100, 100);
  player_->updateTrackingArea(QRect(0, 0, 370, 208));
  player_->resizeVideoViewHeight(370, 208);
  ptzView_ = new home::PtzControlView(QRect(0, 0, 100, 100), "", playHolderView_);
  ptzView_->setObjectName(QStringLiteral("ptzView"));
  ptzView_->hide();

  // Created after playHolderView_, so the bars stack above the picture when full screen stretches
  // it over the whole tile.
  topView_ = new QWidget(this);
  topView_->setObjectName(QStringLiteral("topView"));
  app::setBackgroundColor(topView_, NSColorHex::colorWithRGB(kTileColour));
  deviceNameLabel_ =
      app::makeTextLabel(topView_, 14, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, true);
  deviceNameLabel_->setObjectName(QStringLiteral("deviceNameLabel"));
  detailBtn_ = makeImageButton(topView_, "detailButton", "camera_detail", 24);
  connect(detailBtn_, &QAbstractButton::clicked, this, [this] { detailBtnPressed(); });
  statusView_ = new home::CameraStatusView(topView_);
  statusView_->setObjectName(QStringLiteral("statusView"));
  statusView_->resize(home::CameraStatusView::kBadgeSize);
  statusView_->updateStatus(5);

  bottomView_ = new QWidget(this);
  bottomView_->setObjectName(QStringLiteral("bottomView"));
  app::setBackgroundColor(bottomView_, NSColorHex::colorWithRGB(kTileColour));
  playBtn_ = makeImageButton(bottomView_, "playBtn", "icon_play_dark_", 28);
  connect(playBtn_, &QAbstractButton::clicked, this, [this] { playBtnPressed(); });
  deleBtn_ = makeImageButton(bottomView_, "deleBtn", "icon_delete_mid_", 28);
  connect(deleBtn_, &QAbstractButton::clicked, this, [this] { deleAction(); });

  // In front of the placeholder: shown once a stream is started.
  resolutionView_ = new home::KRResolutionView(this);
  resolutionView_->setObjectName(QStringLiteral("resolutionView"));
  resolutionView_->resize(60, 25);
  resolutionView_->hide();
  resolutionView_->setDidSel(
      [self = QPointer<SmallScreenPlayer>(this)](const std::string& quality) {
        if (self) self->didChangeResolution(quality);
      });
  layoutParts();
}

// addArray_ is emptied first because it holds raw pointers to children of the placeholder.
// addCameraView_ is a QPointer and turns null with the delete, so a second call does nothing and
// layoutParts can test it.
void SmallScreenPlayer::removeAddCameraView() {
  addArray_.clear();  // its parts go with it
  delete addCameraView_;
}

void SmallScreenPlayer::configAddCameraView() {
  removeAddCameraView();
  addCameraView_ = new QWidget(this);
  addCameraView_->setObjectName(QStringLiteral("addCameraView"));
  app::setBackgroundColor(addCameraView_, Qt::white);
  addCameraView_->setGeometry(rect());

  auto* addBtn = new app::KRButton(addCameraView_);
  addBtn->setObjectName(QStringLiteral("addCameraButton"));
  addBtn->setCorRadisWithBord(24);
  addBtn->setBorderNormalColor(NSColorHex::colorWithRGB(app::HouseColor::kSeparator));
  addBtn->setBorderHoverColor(NSColorHex::colorWithRGB(app::HouseColor::kSeparator));
  addBtn->setBorderHighlightColor(NSColorHex::colorWithRGB(app::HouseColor::kSeparator));
  addBtn->setBgColor(Qt::white);
  addBtn->setNormalImage(app::appImage(QStringLiteral("icon_add")));
  addBtn->updateButtonApperaceWithState(0);
  addBtn->resize(48, 48);
  connect(addBtn, &QAbstractButton::clicked, this, [this] { addCameraAction(); });
  auto* addLabel = app::makeTextLabel(addCameraView_, 14, NSColorHex::colorWithRGB(0x61727A));
  addLabel->setObjectName(QStringLiteral("addCameraLabel"));
  addLabel->setText(app::localizedString("quadScreen_add_camera"));
  addArray_ = {addBtn, addLabel};
  // Must come after addArray_ is filled, because layoutParts places the button and label only when
  // both are there.
  layoutParts();
  addCameraView_->show();
  addCameraView_->raise();
  resolutionView_->raise();
}

// Works everything out from the current size, mode and name, so it can be repeated after a change
// to one of them. Full screen gives the picture the whole tile; otherwise it gets what the bars
// leave: a 370 × 280 tile leaves 280 - 32 - 40 = 208.
void SmallScreenPlayer::layoutParts() {
  const int w = width();
  const int h = height();
  topView_->setGeometry(0, 0, w, kTopBarHeight);
  bottomView_->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
  if (isFullscreen_)
    playHolderView_->setGeometry(0, 0, w, h);
  else
    playHolderView_->setGeometry(0, kTopBarHeight, w,
                                 std::max(0, h - kTopBarHeight - kBottomBarHeight));
  // Keeps 80 pixels for the parts right of the name. At w = 370 a long name is cut to 290 and ends
  // at x = 295, which puts the detail button at 303.
  const int nameWidth = std::max(0, std::min(deviceNameLabel_->sizeHint().width(), w - 80));
  deviceNameLabel_->setGeometry(5, (kTopBarHeight - 20) / 2 + 1, nameWidth, 20);
  detailBtn_->move(deviceNameLabel_->geometry().right() + 1 + 8, (kTopBarHeight - 24) / 2);
  playBtn_->move(24, (kBottomBarHeight - 28) / 2);
  deleBtn_->move(w - 24 - 28, (kBottomBarHeight - 28) / 2);
  statusView_->move(w - 24 - statusView_->width(), (kTopBarHeight - statusView_->height()) / 2);
  resolutionView_->move(w - 76 - resolutionView_->width(), h - 7 - resolutionView_->height());
  if (addCameraView_) {
    addCameraView_->setGeometry(rect());
    if (addArray_.size() == 2) {
      addArray_[0]->move((w - 48) / 2, (h - 48) / 2);
      addArray_[1]->setGeometry(0, addArray_[0]->geometry().bottom() + 1 + 15, w, 20);
    }
  }
  updatePlayerLayout();
}

void SmallScreenPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

// Fits the largest 16:9 picture into the holder and centres it. A 400 × 200 holder is wider than
// that, so the height rules: 355 × 200 at x = 22. A 300 × 200 one is narrower, so the width rules:
// 300 × 168 at y = 15. An empty holder leaves the previous geometry in place.
void SmallScreenPlayer::updatePlayerLayout() {
  const double w = playHolderView_->width();
  const double h = playHolderView_->height();
  if (w <= 0 || h <= 0) return;
  double fittedW = w;
  double fittedH = 0.5625 * w;
  if (w / h >= kPictureAspect) {
    fittedW = kPictureAspect * h;
    fittedH = h;
  }
  player_->setGeometry(static_cast<int>((w - fittedW) / 2), static_cast<int>((h - fittedH) / 2),
                       static_cast<int>(fittedW), static_cast<int>(fittedH));
  player_->updateTrackingArea(QRect(0, 0, static_cast<int>(fittedW), static_cast<int>(fittedH)));
  player_->resizeVideoViewHeight(static_cast<int>(fittedW), static_cast<int>(fittedH));
  const int padBottom = isFullscreen_ ? 44 : 12;
  ptzView_->move(player_->x() + 12,
                 player_->geometry().bottom() + 1 - padBottom - ptzView_->height());
}

// Entering full screen hides the bars, and from then on the mouse events show and hide them. The
// resolution control returns only if it has a camera. layoutParts must run after the flag is set,
// because the holder's size depends on it.
void SmallScreenPlayer::isFullscreenModel(bool fullscreen) {
  isFullscreen_ = fullscreen;
  topView_->setVisible(!fullscreen);
  bottomView_->setVisible(!fullscreen);
  resolutionView_->setVisible(!fullscreen && !resolutionView_->cameraID().empty());
  layoutParts();
}

// The share check comes first, so an invalid share reports 6 whatever the cloud says. The cloud's
// numbers differ from the display's: 2 becomes 1, 1 becomes 2, 4 stays 4, and other values count
// as 5.
int SmallScreenPlayer::tileStatusCode(const std::string& cameraID) {
  const auto conDevice =
      model::CamerasManager::sharedInstance().cameraInfomation(cameraID)->conDevice();
  if (conDevice && conDevice->isShareDevice() && !conDevice->isShareVaild()) return 6;
  switch (cloud::PlayViewDataManager::sharedInstance().cameraIsOnline(cameraID)) {
    case 4:
      return 4;
    case 2:
      return 1;
    case 1:
      return 2;
    default:
      return 5;
  }
}

void SmallScreenPlayer::updateStatusView() {
  if (!cameraID_) return;
  statusCode_ = tileStatusCode(*cameraID_);
  statusView_->updateStatus(static_cast<std::uint64_t>(statusCode_));
}

// Ignored only when the same camera is already playing; a stopped one starts again. The layout
// follows the new text because the label's width and the detail button's position depend on the
// name.
void SmallScreenPlayer::playWithCameraID(const std::string& cameraID) {
  if (cameraID_ == cameraID && player_->isPlaying()) return;
  cameraID_ = cameraID;
  const auto name =
      model::CamerasManager::sharedInstance().cameraInfomation(cameraID)->devAliasName();
  deviceNameLabel_->setText(QString::fromStdString(name.value_or(std::string())));
  layoutParts();
  updateStatusView();
  beginPlayLiveStream();
}

bool SmallScreenPlayer::cameraStatusIsOK() const {
  return cameraID_ &&
         cloud::PlayViewDataManager::sharedInstance().cameraStatusIsOK(*cameraID_) == 1;
}

bool SmallScreenPlayer::cameraIsOnline() const {
  return cameraID_ && cloud::PlayViewDataManager::sharedInstance().CameraIsOnline(*cameraID_) == 2;
}

// Leaves without a message at a gate that fails, except for an offline camera, which stops the
// player and offers a retry. The placeholder goes before the readiness check, so a camera that is
// not ready still uncovers the bars. Nothing here waits for a gate to open: another call must
// follow.
void SmallScreenPlayer::beginPlayLiveStream() {
  countTimer_->cancel();
  if (!cameraID_ || cameraID_->empty()) return;
  removeAddCameraView();
  if (!cameraStatusIsOK()) return;
  const std::string& camera = *cameraID_;
  if (cameraIsOnline()) {
    auto& resolutions = session::CameraStatusManager::shareInstance();
    auto quality = resolutions.readResolutionWithDid(camera);
    // With no stored choice the camera's default is used and stored for later starts; without a
    // default that is the empty string.
    if (!quality) {
      quality = cloud::PlayViewDataManager::sharedInstance()
                    .getDefaultCameraReslutionNum(camera)
                    .value_or("");
      resolutions.updateResolution(*quality, camera);
    }
    if (session::KRConnectionManager::shareInstance().statusForCamera(camera) ==
        session::CameraConnectionStatusConnected) {
      player_->StatusView()->showStatus_msg(app::KRIndicatorLoading,
                                            app::localizedString("play_preraring"));
      player_->reSetPlayParam();
      player_->playVideoWithCameraId(camera);
      player_->setCameraID(camera);
      resolutionView_->loadCameraParamWithCameraID(camera);
      resolutionView_->setVisible(!isFullscreen_);
      ptzView_->setCameraID(camera);
    }
    return;
  }
  player_->PlayerStop();
  player_->StatusView()->showStatus_msg(app::KRIndicatorRetry,
                                        app::localizedString("play_error_offline"));
  player_->StatusView()->setBtnPressed([self = QPointer<SmallScreenPlayer>(this)] {
    if (self) self->cameraRetryAction();
  });
}

// A camera that is still offline ends in the same retry message, so the user can press again.
void SmallScreenPlayer::cameraRetryAction() {
  if (cameraID_) session::KRConnectionManager::shareInstance().disConnectRecord(*cameraID_);
  beginPlayLiveStream();
}

// The stop icon is set only from here, once video has started, so a start that fails leaves the
// icon as it was.
void SmallScreenPlayer::VideoPlayerEventVideoStart() { pauseBtnStatus(); }

// Outside full screen the bars are visible already, so hovering adds only the PTZ control, and
// only for a camera whose support flag is the string "1".
void SmallScreenPlayer::VideoPlayerEventMouseIn() {
  if (isFullscreen_) {
    topView_->show();
    bottomView_->show();
    if (!resolutionView_->cameraID().empty()) resolutionView_->show();
  }
  if (cameraID_ &&
      cloud::PlayViewDataManager::sharedInstance().cameraIsSupportPtz(*cameraID_) == "1")
    ptzView_->show();
}

void SmallScreenPlayer::VideoPlayerEventMouseOut() {
  if (isFullscreen_) {
    topView_->hide();
    bottomView_->hide();
    resolutionView_->hide();
  }
  ptzView_->hide();
}

// Refused with a notice while nothing plays, and the choice is then not stored. Otherwise it is
// stored as well as applied to the running stream, so beginPlayLiveStream reads it at the next
// start.
void SmallScreenPlayer::didChangeResolution(const std::string& quality) {
  if (!cameraID_ || !player_->isPlaying()) {
    app::RQHudAlert::alertWithWindow_type_message(window(), 5,
                                                  app::localizedString("play_msg_not_play"));
    return;
  }
  session::CameraStatusManager::shareInstance().updateResolution(quality, *cameraID_);
  resolutionView_->loadResolution(quality);
  session::KRConnectionManager::shareInstance().changeResolution_Quilt(*cameraID_, quality);
  player_->setCameraID(*cameraID_);
}

void SmallScreenPlayer::playBtnStatus() {
  playBtn_->setNormalImage(app::appImage(QStringLiteral("icon_play_dark_")));
  playBtn_->updateButtonApperaceWithState(0);
}

void SmallScreenPlayer::pauseBtnStatus() {
  playBtn_->setNormalImage(app::appImage(QStringLiteral("icon_stop_dark_")));
  playBtn_->updateButtonApperaceWithState(0);
}

void SmallScreenPlayer::playBtnPressed() {
  if (player_->isPlaying()) {
    countTimer_->cancel();
    player_->PlayerPause();
    playBtnStatus();
    return;
  }
  beginPlayLiveStream();
}

// The pointer form of any_cast gives null for a payload that is not a std::string; that is
// ignored, as is text other than "yes" or "no".
void SmallScreenPlayer::shouldStopRender(const platform::Notification& notification) {
  const auto* text = std::any_cast<std::string>(&notification.object);
  if (!text) return;
  if (*text == "yes") player_->videoShouldStopRender(true);
  if (*text == "no") player_->videoShouldStopRender(false);
}

void SmallScreenPlayer::deleAction() {
  if (deleCamera_ && cameraID_) deleCamera_(*cameraID_);
}

void SmallScreenPlayer::detailBtnPressed() {
  if (cameraDetail_ && cameraID_) cameraDetail_(*cameraID_);
}

void SmallScreenPlayer::addCameraAction() {
  if (addCamera_) addCamera_();
}

// Does nothing once the placeholder is gone, because addArray_ is empty then.
void SmallScreenPlayer::showAddCameraBtn() {
  for (auto* part : addArray_) part->show();
}

void SmallScreenPlayer::hideAddCameraBtn() {
  for (auto* part : addArray_) part->hide();
}

void SmallScreenPlayer::resetPlayer() {
  // Also a start still waiting for its first picture: no stream is left
  // running for a tile that no longer shows the camera.
  player_->reSetPlayParam();
  playBtnStatus();
  // From here on the actions and status updates find no camera and return early.
  cameraID_.reset();
  configAddCameraView();
}

}  // namespace camclient::multiscreen
