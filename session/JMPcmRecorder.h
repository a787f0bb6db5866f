// The talk microphone: an OpenAL capture device at 8,000 Hz, mono, signed
// 16-bit, handing the captured PCM on in blocks of one buffer size (80 ms,
// 1,280 bytes, with the talk format) from a capture thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

namespace camclient::session {

struct PcmCaptureFormat {
  double sampleRate = 8000.0;
  uint32_t bytesPerPacket = 2;  // one 16-bit mono frame
  uint32_t channels = 1;
  uint32_t bitsPerChannel = 16;
};

// The capture buffer size: the smaller of half a second of sound and 1,280
// bytes. A format without a packet size uses `maxPacketSize` instead.
uint32_t computeRecordBufferSize(const PcmCaptureFormat& format, double seconds = 0.5,
                                 uint32_t maxPacketSize = 2);

// Milliseconds of the wall clock since 1970.
uint64_t wallClockMilliseconds();

class JMPcmRecorder {
 public:
  // Gets each filled buffer; runs on the capture thread.
  using Callback = std::function<void(std::span<const uint8_t> pcm)>;

  JMPcmRecorder(Callback callback, double sampleRate);
  ~JMPcmRecorder();
  JMPcmRecorder(const JMPcmRecorder&) = delete;
  JMPcmRecorder& operator=(const JMPcmRecorder&) = delete;

  // 1 when capturing (also when it already was), 0 when no capture device
  // could be opened or started.
  int start();
  // Stops capturing and closes the device; 1. Does nothing when stopped.
  int stop();
  bool isRunning() const { return running_.load(); }
  uint32_t bufferSize() const { return bufferSize_; }
  const PcmCaptureFormat& format() const { return format_; }

 private:
  void captureLoop();

  Callback callback_;
  PcmCaptureFormat format_;
  uint32_t bufferSize_;
  std::mutex mutex_;        // start and stop
  void* device_ = nullptr;  // ALCdevice*
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace camclient::session
