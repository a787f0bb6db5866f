// One camera shown live: starts and stops the camera's stream through the
// connection manager, takes that camera's device messages and A/V packets
// from the manager's observers, feeds the packets to its own A/V pipeline,
// draws the pictures in its render view, plays the sound (not in a
// multi-screen tile), saves the camera's cover picture 4 s after the first
// picture, and takes snapshots and recordings for its owner.
//
// Threads: owners call it on the main thread. The observer blocks run on the
// SDK's receive thread; they only filter and queue packets there, and hop to
// the main queue for anything that changes the player's state. Device
// commands (stream start / stop, sound start / stop) go out through one
// serial queue per player, so a stop always reaches the camera before the
// start that follows it. Every block that outlives a call holds the player
// only through a lifetime guard: after the player is gone none of them runs.
#pragma once

#include <QProgressBar>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/KRIndicatorView.h"
#include "platform/dispatch.h"
#include "platform/lifetime_guard.h"
#include "session/JMHandleAVData.h"
#include "session/JMHandleAVDataOutput.h"
#include "session/VideoRenderView.h"

namespace camclient::home {

inline constexpr const char* kCameraPreviewNeedUpdate = "kCameraPreviewNeedUpdate";
inline constexpr const char* kShowSnapAnimationNotificationName =
    "kShowSnapAnimationNotificationName";

// Every method is optional: the defaults do nothing. All are called on the
// main queue.
class VideoPlayerDelegate {
 public:
  virtual void VideoPlayerEventMouseIn() {}
  virtual void VideoPlayerEventMouseOut() {}
  virtual void VideoPlayerEventVideoStart() {}
  virtual void VideoPlayerEventRetryAction() {}
  virtual void VideoPlayerEventVideoStoped() {}

 protected:
  ~VideoPlayerDelegate() = default;
};

class VideoPlayerVC : public QWidget, public session::JMHandleAVDataOutput {
  Q_OBJECT

 public:
  // Device message types the player reads.
  static constexpr std::uint32_t kBatteryWakeUpResp = 145;
  static constexpr std::uint32_t kDeviceParams = 149;
  static constexpr std::uint32_t kAudioStartResp = 261;
  // Audio codec the sound answer selects (AAC).
  static constexpr int kAudioCodecAAC = 259;
  static constexpr int kMinSampleRate = 8000;
  // The cover picture is taken this long after the first picture.
  static constexpr std::chrono::milliseconds kCoverDelay{4000};

  explicit VideoPlayerVC(QWidget* parent = nullptr);
  ~VideoPlayerVC() override;

  // Starts the live stream of the camera.
  void playVideoWithCameraId(const std::string& cameraId);
  void stopVideoWithCameraID(const std::string& cameraId);
  // Stops the stream and blanks the picture.
  void PlayerStop();
  // Stops the stream and keeps the last picture.
  void PlayerPause();
  // Before every start: whatever runs (stream, sound, recording) is stopped,
  // the recording finished, so the next start begins from nothing.
  void reSetPlayParam();
  bool isPlaying() const;

  void playAudioWithCameraId(const std::string& cameraId);
  void playAudio();
  void stopAudio();
  bool isPlayerAudioPlaying() const { return isAudioPlaying_; }

  // Saves the next picture as <folder>/<yyyy-MM-dd_HHmmss>.jpg and posts
  // kShowSnapAnimationNotificationName with its image; nothing is posted when
  // it could not be saved. The size is not used for the camera stream.
  void saveSnnapShotPath(const std::string& folder, int width, int height);
  // The pipeline's recording; the result is the pipeline's (0 started).
  int beginRecord(const std::string& path);
  void stopVideoRecording();
  bool isVideoRecording() const;

  // The render area: first value as width, second as height.
  void resizeVideoViewHeight(int width, int height);
  void videoShouldStopRender(bool stop);
  // Mouse entry and exit are reported for this rectangle (player coordinates).
  void updateTrackingArea(QRect rect);

  void setCameraID(std::string_view cameraID) { cameraID_ = cameraID; }
  const std::string& cameraID() const { return cameraID_; }
  void setIsPrivateStream(bool on) { isPrivateStream_ = on; }
  bool isPrivateStream() const { return isPrivateStream_; }
  void setIsQuadPlayer(bool on) { isQuadPlayer_ = on; }
  bool isQuadPlayer() const { return isQuadPlayer_; }
  // Not owned; the owner clears it before it goes.
  void setDelegate(VideoPlayerDelegate* delegate) { delegate_ = delegate; }
  // The network-stream mode is refused from now on.
  void Disable() { playerDisable_ = true; }
  // The observers were removed by the owner: the next start registers them again.
  void resetPlayerStatus() { isAddCallBack_ = false; }

  app::KRIndicatorView* StatusView() const { return StatusView_; }
  session::VideoRenderView* renderViewController() const { return renderViewController_; }
  session::JMHandleAVData& handleAVController() { return *handleAVController_; }
  QWidget* playView() const { return playView_; }
  QProgressBar* indicator() const { return indicator_; }
  std::string playCameraID() const;
  bool haveVideoOut() const { return haveVideoOut_; }
  int audioformat() const { return audioformat_; }
  int audioSampleRate() const { return audioSampleRate_; }

  // The pipeline's render queue: one picture.
  void JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width,
                                 int high) override;

  // The observer blocks' work, on the SDK receive thread (public for the
  // tests that feed the player directly).
  void handleMessage(const char* did, std::uint32_t msgType, const std::uint8_t* msg,
                     std::uint32_t msgSize, const char* subDevId);
  void handleAVPacket(const char* did, const std::uint8_t* data, std::uint32_t dataSize);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void configView();
  void setupPlayer();
  void addCallBackProcessData();
  void removeCallBacks();
  // The camera filter of both observers.
  bool isForPlayedCamera(const char* did, std::string_view subDevId) const;
  void handleAudioStartResponse(std::span<const std::uint8_t> payload);
  void handleWakeUpResponse(std::span<const std::uint8_t> payload);
  // Queues a device command on the player's command queue.
  void sendCommand(std::function<void()> command);
  void stopStream(const std::string& cameraId);
  void stopAudioOf(const std::string& cameraId);
  void saveSnap(std::uint64_t start);
  void saveVideoPreview();
  void placeStatusView();
  void setPointerInside(bool inside);

  // Set on the main thread; read by the observer blocks.
  mutable std::mutex cameraMutex_;
  std::string playCameraID_;
  bool playCameraIsBattery_ = false;

  std::atomic<bool> isplaying_{false};
  std::atomic<bool> haveVideoOut_{false};
  std::atomic<bool> isAudioPlaying_{false};
  std::atomic<std::uint64_t> startCount_{0};  // which start the pictures belong to
  // A start was sent and not yet stopped. A picture marks the player playing
  // only while it holds, tested and marked under streamMutex_, so a picture
  // still on its way when the stream stops cannot mark it playing again.
  std::mutex streamMutex_;
  std::atomic<bool> streamStarted_{false};
  bool isCoverSnap_ = false;
  bool isAddCallBack_ = false;
  bool playerDisable_ = false;
  bool isPrivateStream_ = true;
  bool isQuadPlayer_ = false;
  std::atomic<int> audioformat_{0};
  std::atomic<int> audioSampleRate_{0};
  std::string cameraID_;
  QRect track_;
  bool pointerInside_ = false;
  VideoPlayerDelegate* delegate_ = nullptr;

  QWidget* playView_ = nullptr;
  QProgressBar* indicator_ = nullptr;  // a busy spinner, configured and left stopped
  app::KRIndicatorView* StatusView_ = nullptr;
  session::VideoRenderView* renderViewController_ = nullptr;
  std::unique_ptr<session::JMHandleAVData> handleAVController_;

  // Keys the player's entries in the connection manager's observer tables.
  std::shared_ptr<int> observerOwner_;
  std::shared_ptr<platform::DispatchQueue> commandQueue_;
  platform::LifetimeGuard guard_;  // last: invalidated first
};

}  // namespace camclient::home
