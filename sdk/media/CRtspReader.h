#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/03_UtilityLib/Common/FfmpegFormatHandles.h"
#include "sdk/media/TZ_MediaReader.h"

// An RTSP client over TCP with one read thread that hands every frame to a
// callback, and reconnects a live stream that ends.
class CRtspReader {
 public:
  CRtspReader(RTSP_FRAME_CB callback, void* userData) : callback_(callback), userData_(userData) {}
  CRtspReader(const CRtspReader&) = delete;
  CRtspReader& operator=(const CRtspReader&) = delete;
  ~CRtspReader() { close(); }

  int open(const char* url);
  int setUrl(const char* url);
  int close();

  // The connection options, under the names FFmpeg 5.1 knows.
  static void setConnectOptions(tz::ffmpeg::Dictionary& options);
  // Opens url with the options given; after a successful open, what FFmpeg
  // did not take is put in leftover ("name=value", one per option).
  int connect(const std::string& url, tz::ffmpeg::Dictionary& options,
              std::vector<std::string>& leftover);

 private:
  static int isReconnect(void* reader);
  void stopReading();
  void readLoop();
  bool reconnect();
  void findStreams();
  void deliver(const AVPacket& packet);
  // Waits up to ms unless the reader is being closed; false when it is.
  bool pause(int ms);
  std::string url() const;

  RTSP_FRAME_CB callback_;
  void* userData_;

  std::mutex lock_;  // open and close
  mutable std::mutex urlLock_;
  std::string url_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::mutex pauseLock_;
  std::condition_variable pauseWake_;

  // Owned by the read thread while it runs; by open and close otherwise.
  tz::ffmpeg::InputContextPtr input_;
  AVFormatContext* connecting_ = nullptr;
  int64_t connectTimeMs_ = 0;
  int videoStream_ = -1;
  int audioStream_ = -1;
  int dataStream_ = -1;
  uint32_t lastTimestampMs_ = 0;
  std::vector<uint8_t> frame_;
};
