// The live picture of one multi-screen tile: the camera's A/V packets, taken
// from the connection manager's observer table, decoded by the tile's own
// pipeline and drawn into its render view. No sound is ever started.
//
// The tile registers its A/V block again whenever the table no longer holds
// it (sign-out empties the tables while the tile lives on), so tiles play
// again after the next sign-in.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/lifetime_guard.h"
#include "session/JMHandleAVData.h"
#include "session/JMHandleAVDataOutput.h"
#include "session/VideoRenderView.h"

namespace camclient::multiscreen {

class TileLiveStream final : public session::JMHandleAVDataOutput {
 public:
  // The view is not owned and must outlive this object.
  explicit TileLiveStream(session::VideoRenderView& view);
  ~TileLiveStream() override;
  TileLiveStream(const TileLiveStream&) = delete;
  TileLiveStream& operator=(const TileLiveStream&) = delete;

  // Starts the camera's stream at the quality; the connection manager sends
  // it only while the camera is connected.
  void play(const std::string& cameraID, const std::string& quality);
  // Stops the stream and clears the picture; nothing while not playing.
  void stop();
  bool isPlaying() const { return playing_; }
  const std::string& cameraID() const { return cameraID_; }

  // Main thread: called once per start, at the first picture.
  void setFirstPictureHandler(std::function<void()> handler) { firstPicture_ = std::move(handler); }
  // Pictures are dropped while set (live resize, full-screen transitions).
  void setStopRender(bool stop) { view_.videoSholdStopRender(stop); }

  // session::JMHandleAVDataOutput, on the pipeline's render thread.
  void JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width, int high) override;

 private:
  void ensureObserver();

  session::VideoRenderView& view_;
  std::shared_ptr<int> owner_ = std::make_shared<int>(0);
  std::unique_ptr<session::JMHandleAVData> avData_;
  std::string cameraID_;  // main thread
  std::mutex streamMutex_;
  std::string streamCamera_;  // the camera whose packets are taken, guarded by streamMutex_
  bool playing_ = false;
  std::atomic<bool> awaitingFirstPicture_{false};
  std::function<void()> firstPicture_;
  platform::LifetimeGuard guard_;  // declared last: main-queue hops end first
};

}  // namespace camclient::multiscreen
