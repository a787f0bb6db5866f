/*
 * Plays one camera's stream in a widget and turns its pictures, sound and pointer movement into
 * calls on a delegate. A start registers observers and queues SDK commands on a serial queue;
 * packets then come back through handleAVPacket(), are matched to the current camera and go to the
 * pipeline, which returns pictures to JMVideoDataOutputWithData(). The first picture of a start
 * marks the player as playing and schedules the cover capture. Callbacks may run off the main
 * thread, so the camera id and the stream flags have their own mutexes, and view work hops to the
 * main queue through guard_.
 */
#include "home/VideoPlayerVC.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <cstring>

#include "app/UserProfileManager.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "home/CoverImages.h"
#include "platform/QBCacheFileManager.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "sdk/device/APP_Heads.h"
#include "session/CameraInfoBridge.h"
#include "session/CameraStatusManager.h"
#include "session/JMCommonTool.h"
#include "session/KRConnectionManager.h"
#include "session/OpenALPlayer.h"
#include "session/UZImage.h"

namespace camclient::home {

namespace {

constexpr int kStatusViewHeight = 100;
constexpr int kIndicatorSide = 60;
// The sound answer: u16 sample rate at offset 4, sample width at offset 6.
constexpr std::size_t kAudioAnswerRateOffset = 4;
constexpr std::size_t kAudioAnswerWidthOffset = 6;
// Offsets 0 to 6 must be present, so the shortest usable answer has 7 bytes.
constexpr std::size_t kAudioAnswerMinSize = kAudioAnswerWidthOffset + 1;
constexpr std::size_t kSubDevIdOffset = offsetof(tagAVHead, szSubDevID);

session::KRConnectionManager& connections() {
  return session::KRConnectionManager::shareInstance();
}

// A sub-device id of at most 18 bytes, NUL-padded or not.
std::string_view boundedId(const char* text) {
  if (text == nullptr) return {};
  // The view points into the caller's bytes and is not a copy, so it must not be kept past the
  // callback.
  return {text, strnlen(text, APP_SUBDEV_ID_SIZE)};
}

}  // namespace

VideoPlayerVC::VideoPlayerVC(QWidget* parent)
    : QWidget(parent),
      handleAVController_(std::make_unique<session::JMHandleAVData>()),
      observerOwner_(std::make_shared<int>(0)),
      commandQueue_(platform::makeSerialQueue("playerCommandQueue")) {
  setObjectName("VideoPlayerVC");
  configView();
  setupPlayer();
  handleAVController_->setDelegate(this);
}

VideoPlayerVC::~VideoPlayerVC() {
  // No delayed or hopped block runs from here on, and none is running.
  guard_.invalidate();
  removeCallBacks();
  // The pipeline is detached and destroyed here, while the render view it delivers pictures to
  // still exists; child widgets go later, in the QWidget destructor.
  handleAVController_->setDelegate(nullptr);
  handleAVController_.reset();
}

void VideoPlayerVC::configView() {
  playView_ = new QWidget(this);
  playView_->setObjectName("playView");
  indicator_ = new QProgressBar(this);
  indicator_->setObjectName("indicator");
  indicator_->setRange(0, 0);  // indeterminate
  indicator_->setTextVisible(false);
  indicator_->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
  indicator_->hide();  // hidden while stopped, and it is never started
  StatusView_ = new app::KRIndicatorView(this);
  StatusView_->setObjectName("StatusView");
  StatusView_->setGeometry(0, 0, 10, 1);
  StatusView_->raise();
  placeStatusView();
}

void VideoPlayerVC::setupPlayer() {
  // A child of playView_, so it stays beneath the indicator and the status view, which are later
  // siblings of playView_.
  renderViewController_ = new session::VideoRenderView(playView_);
  renderViewController_->setObjectName("renderViewController");
  renderViewController_->setGeometry(playView_->rect());
}

void VideoPlayerVC::resizeEvent(QResizeEvent*) {
  // playView_ is sized first because the render view takes its rectangle from it.
  playView_->setGeometry(rect());
  renderViewController_->setGeometry(playView_->rect());
  indicator_->setGeometry((width() - kIndicatorSide) / 2, (height() - kIndicatorSide) / 2,
                          kIndicatorSide, kIndicatorSide);
  placeStatusView();
}

void VideoPlayerVC::placeStatusView() {
  StatusView_->setGeometry(0, (height() - kStatusViewHeight) / 2, width(), kStatusViewHeight);
}

std::string VideoPlayerVC::playCameraID() const {
  // Returned by value, so callers can go on using the id after the lock is released and another
  // start has replaced it.
  std::lock_guard lock(cameraMutex_);
  return playCameraID_;
}

// ---- Start and stops ----

void VideoPlayerVC::playVideoWithCameraId(const std::string& cameraId) {
  // The previous camera's stream is stopped also when no picture came yet.
  if (const std::string previous = playCameraID(); !previous.empty() && streamStarted_) {
    stopStream(previous);
  }
  {
    // The id and its battery flag change under one lock; otherwise isForPlayedCamera() could match
    // a new id by the old camera's rule.
    std::lock_guard lock(cameraMutex_);
    playCameraID_ = cameraId;
    playCameraIsBattery_ = session::CameraInfoBridge::isBatteryCam(cameraId);
  }
  // Makes the next picture count as the first one again, which reports the video start and
  // schedules a cover.
  haveVideoOut_ = false;
  handleAVController_->callMeth();
  const std::string quality =
      session::CameraStatusManager::shareInstance().readResolutionWithDid(cameraId).value_or("");
  // Observers are registered before the start command is queued, so the camera's first answers
  // find a receiver.
  addCallBackProcessData();
  sendCommand([cameraId, quality] {
    connections().playPrivateStreamWithCameraID_resution(cameraId, quality);
  });
  {
    std::lock_guard lock(streamMutex_);
    streamStarted_ = true;
    isplaying_ = false;
  }
  isCoverSnap_ = false;
  // Outdates cover captures still waiting from earlier starts; saveSnap() compares this number.
  ++startCount_;
  handleAVController_->startPlayVideo();
  if (cloud::PlayViewDataManager::sharedInstance().cameraIsSupportMic(cameraId))
    playAudioWithCameraId(cameraId);
}

void VideoPlayerVC::stopStream(const std::string& cameraId) {
  {
    // The flags fall before the stop command is queued, so a picture still on its way is dropped
    // instead of marking the player as playing again.
    std::lock_guard lock(streamMutex_);
    streamStarted_ = false;
    isplaying_ = false;
  }
  // exchange() clears the flag and tells whether sound was on, so the sound is stopped once even
  // if stopAudio() follows.
  const bool withAudio = isAudioPlaying_.exchange(false);
  // The queue is serial: switching from camera A to B runs the stop of A before the start of B.
  // The id is captured by value because the block runs later.
  sendCommand([cameraId, withAudio] {
    connections().stopPlayPrivateStreamWithCameraID(cameraId);
    if (withAudio) connections().stopAudio(cameraId);
  });
  if (withAudio) handleAVController_->stopPlayAudio();
  handleAVController_->stopPlayVideo();
}

void VideoPlayerVC::stopVideoWithCameraID(const std::string& cameraId) {
  // Acts only after a first picture has come; PlayerStop() also covers a start that has shown none
  // yet.
  if (!isplaying_) return;
  stopStream(cameraId);
}

void VideoPlayerVC::PlayerStop() {
  const std::string cameraId = playCameraID();
  // A start that has not shown a picture yet is stopped too: its stream
  // would otherwise run on, and its first picture mark the player playing.
  // (Playing implies started: a picture marks the player only while started.)
  if (cameraId.empty() || !streamStarted_) return;
  stopStream(cameraId);  // the pipeline's video and sound too
  renderViewController_->cleanPlayer();
}

void VideoPlayerVC::PlayerPause() {
  const std::string cameraId = playCameraID();
  if (cameraId.empty()) return;
  stopVideoWithCameraID(cameraId);
  // If the stream was stopped above, its sound went with it and the flag is already clear. This
  // covers sound that was started while no picture had come yet.
  if (isAudioPlaying_) stopAudio();
}

void VideoPlayerVC::reSetPlayParam() {
  // A start that is still running (with or without a picture yet) is
  // stopped here: its stream, its sound and its recording, which the
  // pipeline finishes so that the file is complete.
  const std::string cameraId = playCameraID();
  if (!cameraId.empty() && streamStarted_) {
    stopStream(cameraId);
    renderViewController_->cleanPlayer();
  }
  // Reached with or without a running stream, so the flags are reset either way. The camera id is
  // kept.
  isplaying_ = false;
  isCoverSnap_ = false;
  haveVideoOut_ = false;
}

bool VideoPlayerVC::isPlaying() const { return !playCameraID().empty() && isplaying_; }

void VideoPlayerVC::sendCommand(std::function<void()> command) {
  commandQueue_->async(std::move(command));
}

// ---- Sound ----

void VideoPlayerVC::playAudioWithCameraId(const std::string& cameraId) {
  // A multi-screen tile leaves here with isAudioPlaying_ still false, so later stops send no sound
  // command for it.
  if (isQuadPlayer_) return;
  session::JMCommonTool::initAudioSessionForPlayer();
  isAudioPlaying_ = true;
  sendCommand([cameraId] { connections().startAudio(cameraId); });
  handleAVController_->startPlayAudio();
}

void VideoPlayerVC::playAudio() {
  // Needs a picture first, and resumes the sound of the camera currently played.
  if (isplaying_) playAudioWithCameraId(playCameraID());
}

void VideoPlayerVC::stopAudio() {
  if (!isAudioPlaying_.exchange(false)) return;
  stopAudioOf(playCameraID());
}

void VideoPlayerVC::stopAudioOf(const std::string& cameraId) {
  sendCommand([cameraId] { connections().stopAudio(cameraId); });
  handleAVController_->stopPlayAudio();
}

// ---- Observers ----

void VideoPlayerVC::addCallBackProcessData() {
  // Sign-out empties the connection manager's tables while a player that is
  // kept (a multi-screen tile) still has its flag set: register again then.
  if (isAddCallBack_ && connections().hasAVObserver(observerOwner_)) return;
  isAddCallBack_ = true;
  // The owner pointer is the key under which both observers are looked up and removed, and guard_
  // keeps the callbacks from running once the destructor has invalidated it.
  connections().addMsgObserver(
      observerOwner_,
      guard_.wrap([this](const char* did, std::uint32_t type, const std::uint8_t* msg,
                         std::uint32_t size, const char* subDevId,
                         std::uint32_t) { handleMessage(did, type, msg, size, subDevId); }));
  connections().addAVObserver(
      observerOwner_, guard_.wrap([this](const char* did, const std::uint8_t* data,
                                         std::uint32_t size) { handleAVPacket(did, data, size); }));
}

void VideoPlayerVC::removeCallBacks() {
  connections().removeObserverMsg(observerOwner_);
  connections().removeAVObserver(observerOwner_);
}

bool VideoPlayerVC::isForPlayedCamera(const char* did, std::string_view subDevId) const {
  std::lock_guard lock(cameraMutex_);
  // Needed because a packet without a sub-device id yields an empty view, which would equal an
  // empty camera id.
  if (playCameraID_.empty()) return false;
  // A battery camera is matched by sub-device id alone, and did is ignored; any other camera is
  // matched by did.
  if (playCameraIsBattery_) return subDevId == playCameraID_;
  return did != nullptr && playCameraID_ == did;
}

void VideoPlayerVC::handleMessage(const char* did, std::uint32_t msgType, const std::uint8_t* msg,
                                  std::uint32_t msgSize, const char* subDevId) {
  if (!isForPlayedCamera(did, boundedId(subDevId))) return;
  // A null msg becomes an empty payload whatever msgSize says, so the handlers need to check only
  // the size.
  const std::span<const std::uint8_t> payload(msg, msg == nullptr ? 0 : msgSize);
  switch (msgType) {
    case kAudioStartResp:
      handleAudioStartResponse(payload);
      break;
    case kBatteryWakeUpResp:
      handleWakeUpResponse(payload);
      break;
    case kDeviceParams:
      handleAVController_->setupDeviceParamInfo(payload);
      break;
    default:
      break;
  }
}

void VideoPlayerVC::handleAudioStartResponse(std::span<const std::uint8_t> payload) {
  // An answer too short to hold the format is dropped: the sound stays off
  // rather than being set up from bytes the camera never sent.
  if (payload.size() < kAudioAnswerMinSize) {
    platform::log::warning("player", "sound answer too short; ignored");
    return;
  }
  handleAVController_->changeAudioDecodeType(kAudioCodecAAC);
  const int format = payload[kAudioAnswerWidthOffset];
  // Low byte first: 0x40 then 0x1F gives 0x1F40 = 8000.
  const int rate = payload[kAudioAnswerRateOffset] | (payload[kAudioAnswerRateOffset + 1] << 8);
  audioformat_ = format;
  audioSampleRate_ = rate;
  // A width of 16 selects the 16-bit format and any other value the 8-bit one. The rate is raised
  // to kMinSampleRate if lower, while audioSampleRate_ keeps the camera's own number.
  handleAVController_->setupAudioPlayerWithBitRate(
      format == 16 ? session::OpenALPlayer::kFormatMono16 : session::OpenALPlayer::kFormatMono8,
      rate < kMinSampleRate ? kMinSampleRate : rate);
}

void VideoPlayerVC::handleWakeUpResponse(std::span<const std::uint8_t> payload) {
  // Only an answer whose first byte is 0 leads to a restart.
  if (payload.empty() || payload[0] != 0) return;
  // The restart runs on the main queue like every other start, not on the
  // SDK's receive thread, and asks for the sound once.
  platform::mainQueue().async(guard_.wrap([this] {
    // Read when the block runs, so a camera chosen in the meantime is the one restarted.
    const std::string cameraId = playCameraID();
    if (cameraId.empty()) return;
    playVideoWithCameraId(cameraId);
    // The start above asks for sound itself when the camera supports it; this covers the case
    // where it did not.
    if (!isAudioPlaying_) playAudioWithCameraId(cameraId);
  }));
}

void VideoPlayerVC::handleAVPacket(const char* did, const std::uint8_t* data,
                                   std::uint32_t dataSize) {
  if (data == nullptr || dataSize == 0 || data[0] == 0) return;
  std::string_view subDevId;
  // The id field must lie wholly inside the packet. With a shorter packet the id stays empty: a
  // battery camera's data is then dropped, while other cameras still match by did.
  if (dataSize >= kSubDevIdOffset + APP_SUBDEV_ID_SIZE) {
    const char* field = reinterpret_cast<const char*>(data + kSubDevIdOffset);
    subDevId = {field, strnlen(field, APP_SUBDEV_ID_SIZE)};
  }
  if (!isForPlayedCamera(did, subDevId)) return;
  handleAVController_->handleAVDataWithSNCode(did == nullptr ? "" : did, {data, dataSize});
}

// ---- Pictures ----

void VideoPlayerVC::JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width,
                                              int high) {
  if (data == nullptr || size <= 0) return;
  {
    // Checking and marking happen under one lock, so a stop cannot slip in between and leave a
    // stopped player marked as playing.
    std::lock_guard lock(streamMutex_);
    if (!streamStarted_) return;  // the stream was stopped while this picture was on its way
    isplaying_ = true;
  }
  // True for the first picture of a start only: exchange() lets one caller through until the next
  // start or reset clears the flag.
  if (!haveVideoOut_.exchange(true)) {
    // The start's number travels with the delayed task: if start 4 is followed by start 5 before
    // the delay is over, the task of start 4 finds 5 and leaves.
    const std::uint64_t start = startCount_;
    platform::mainQueue().async(guard_.wrap([this, start] {
      StatusView_->hideLoadingView();
      if (delegate_) delegate_->VideoPlayerEventVideoStart();
      platform::mainQueue().asyncAfter(kCoverDelay,
                                       guard_.wrap([this, start] { saveSnap(start); }));
    }));
  }
  // Copied here; drawn on the main thread, newer pictures replacing a waiting one.
  renderViewController_->submitPicture({data, static_cast<std::size_t>(size)}, width, high);
}

// ---- Cover picture and snapshot ----

void VideoPlayerVC::saveSnap(std::uint64_t start) {
  if (start != startCount_ || !isplaying_ || !haveVideoOut_) return;
  saveVideoPreview();
}

void VideoPlayerVC::saveVideoPreview() {
  const auto profile = app::UserProfileManager::shareInstance();
  if (!profile || cameraID_.empty()) return;
  const std::string temporary = profile->cameraPreviewPathTemp();
  const std::string cover = CoverImages::coverPathOfCamera(cameraID_);
  // The block captures the two paths and not the player, so it does not depend on the player still
  // being there when the picture arrives.
  handleAVController_->capturePicture(temporary, [temporary, cover](const QImage& image) {
    if (image.isNull()) return;
    if (!session::UZImage::saveImage_fileName(image, cover)) {
      platform::log::warning("player", "the cover picture could not be saved");
      return;
    }
    // Temporary files are removed after the cover is saved, and the notification comes last, so
    // its receivers find the new cover in place.
    platform::QBCacheFileManager::deleSubFileItemWithDirectory(temporary);
    platform::NotificationCenter::defaultCenter().post(kCameraPreviewNeedUpdate);
  });
}

// The two numbers are ignored. The picture is sent along with the notification, the same one that
// makes SideTabView shake its local-files button.
void VideoPlayerVC::saveSnnapShotPath(const std::string& folder, int, int) {
  handleAVController_->capturePicture(folder, [](const QImage& image) {
    if (image.isNull()) return;
    platform::NotificationCenter::defaultCenter().post(kShowSnapAnimationNotificationName, image);
  });
}

int VideoPlayerVC::beginRecord(const std::string& path) {
  return handleAVController_->startLocalRecord(path);
}

void VideoPlayerVC::stopVideoRecording() { handleAVController_->stopLocalRecord(); }

bool VideoPlayerVC::isVideoRecording() const { return handleAVController_->isRecording(); }

// ---- Render area and pointer ----

void VideoPlayerVC::resizeVideoViewHeight(int width, int height) {
  // The size is applied on the main queue, so this may be called from another thread; guard_ drops
  // the call if the player is gone.
  platform::mainQueue().async(guard_.wrap(
      [this, width, height] { renderViewController_->setVideoAreaSize(width, height); }));
}

void VideoPlayerVC::videoShouldStopRender(bool stop) {
  renderViewController_->videoSholdStopRender(stop);
}

void VideoPlayerVC::updateTrackingArea(QRect rect) {
  track_ = rect;
  // Without tracking, Qt sends move events only while a button is held. The two inner widgets
  // cover the player, so they need it as well.
  setMouseTracking(true);
  playView_->setMouseTracking(true);
  renderViewController_->setMouseTracking(true);
}

void VideoPlayerVC::setPointerInside(bool inside) {
  // The delegate hears of changes only, so repeated moves on the same side of the border are
  // silent.
  if (inside == pointerInside_) return;
  pointerInside_ = inside;
  if (!delegate_) return;
  if (inside) {
    delegate_->VideoPlayerEventMouseIn();
  } else {
    delegate_->VideoPlayerEventMouseOut();
  }
}

void VideoPlayerVC::enterEvent(QEnterEvent* event) {
  // A null track_ makes the whole widget count. With an area 100 by 50 at the origin, entering at
  // (20, 70) reports nothing, and a later move to (20, 30) reports the pointer as in.
  setPointerInside(track_.isNull() || track_.contains(event->position().toPoint()));
}

void VideoPlayerVC::leaveEvent(QEvent*) { setPointerInside(false); }

void VideoPlayerVC::mouseMoveEvent(QMouseEvent* event) {
  if (!track_.isNull()) setPointerInside(track_.contains(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

}  // namespace camclient::home
