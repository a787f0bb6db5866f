/*
 * Passes the connection manager's packets to a decoder and the decoder's pictures to the view.
 * play and stop work on the main thread while pictures arrive on the render thread, and
 * streamCamera_, under its mutex, tells the packet block whose data to let through. A play during
 * a running stream stops that one first.
 */
#include "multiscreen/TileLiveStream.h"

#include "platform/dispatch.h"
#include "session/KRConnectionManager.h"

namespace camclient::multiscreen {

TileLiveStream::TileLiveStream(session::VideoRenderView& view)
    : view_(view), avData_(std::make_unique<session::JMHandleAVData>()) {
  avData_->setDelegate(this);
}

TileLiveStream::~TileLiveStream() {
  auto& manager = session::KRConnectionManager::shareInstance();
  // The block uses avData_, so it must be gone before the pipeline is destroyed.
  manager.removeDataCallBack(owner_);  // waits for a delivery in progress
  if (playing_) manager.stopPlayPrivateStreamWithCameraID(cameraID_);
  avData_->setDelegate(nullptr);
  avData_.reset();
}

void TileLiveStream::ensureObserver() {
  auto& manager = session::KRConnectionManager::shareInstance();
  if (manager.hasAVObserver(owner_)) return;
  manager.addAVObserver(owner_, [this](const char* did, const std::uint8_t* data, std::uint32_t size) {
    if (!did || !data) return;
    {
      std::lock_guard lock(streamMutex_);
      if (streamCamera_.empty() || streamCamera_ != did) return;
    }
    // Runs after the lock is released, so decoding does not hold up play or stop.
    avData_->handleAVDataWithSNCode(did, std::span<const std::uint8_t>(data, size));
  });
}

void TileLiveStream::play(const std::string& cameraID, const std::string& quality) {
  auto& manager = session::KRConnectionManager::shareInstance();
  if (playing_) stop();
  ensureObserver();
  cameraID_ = cameraID;
  {
    std::lock_guard lock(streamMutex_);
    streamCamera_ = cameraID;
  }
  awaitingFirstPicture_ = true;
  avData_->startPlayVideo();
  playing_ = true;
  // Requested last, so the first packets already find the camera, the flag and the decoder set.
  manager.playPrivateStreamWithCameraID_resution(cameraID, quality);
}

void TileLiveStream::stop() {
  if (!playing_) return;
  playing_ = false;
  awaitingFirstPicture_ = false;
  {
    std::lock_guard lock(streamMutex_);
    streamCamera_.clear();
  }
  session::KRConnectionManager::shareInstance().stopPlayPrivateStreamWithCameraID(cameraID_);
  avData_->stopPlayVideo();
  view_.cleanPlayer();
}

void TileLiveStream::JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width, int high) {
  if (!data || size <= 0) return;
  view_.submitPicture(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)), width, high);
  // The exchange lets only the first picture of a start post the hop; playing_ is tested again
  // there because stop may run in between.
  if (awaitingFirstPicture_.exchange(false)) {
    platform::mainQueue().async(guard_.wrap([this] {
      if (playing_ && firstPicture_) firstPicture_();
    }));
  }
}

}  // namespace camclient::multiscreen
