/*
 * Opens the default OpenAL capture device and runs a thread that polls it, takes out PCM in blocks
 * of one fixed size and passes them to the callback. The constructor settles the rate and the
 * block size. start() and stop() share one mutex, so they cannot overlap, while the loop watches
 * running_ without it. stop() joins the thread, so it must not be called from the callback.
 */
#include "session/JMPcmRecorder.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/log.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "pcmrecorder";
constexpr uint32_t kMaxBufferBytes = 1280;
// How long the capture thread rests when less than one buffer is waiting.
constexpr auto kPollRest = std::chrono::milliseconds(10);

}  // namespace

// With the talk format, 8,000 x 2 x 0.5 gives 8,000 bytes, which is cut to 1,280; at 1,000 Hz the
// result is 1,000 bytes and stays as it is.
uint32_t computeRecordBufferSize(const PcmCaptureFormat& format, double seconds,
                                 uint32_t maxPacketSize) {
  const uint32_t packet = format.bytesPerPacket != 0 ? format.bytesPerPacket : maxPacketSize;
  const double bytes = format.sampleRate * packet * seconds;
  return bytes > kMaxBufferBytes ? kMaxBufferBytes : static_cast<uint32_t>(bytes);
}

uint64_t wallClockMilliseconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

JMPcmRecorder::JMPcmRecorder(Callback callback, double sampleRate)
    : callback_(std::move(callback)) {
  format_.sampleRate = sampleRate;
  bufferSize_ = computeRecordBufferSize(format_);
}

JMPcmRecorder::~JMPcmRecorder() { stop(); }

int JMPcmRecorder::start() {
  std::lock_guard lock(mutex_);
  if (running_.load()) return 1;
  const auto frequency = static_cast<ALCuint>(format_.sampleRate);
  // The device's own ring holds a second of sound, so a late turn of the
  // capture thread loses nothing.
  const auto ringSamples = static_cast<ALCsizei>(frequency);
  ALCdevice* device = alcCaptureOpenDevice(nullptr, frequency, AL_FORMAT_MONO16, ringSamples);
  if (device == nullptr) {
    platform::log::error(kTag, "can't establish new queue");
    return 0;
  }
  alcCaptureStart(device);
  if (alcGetError(device) != ALC_NO_ERROR) {
    platform::log::error(kTag, "Could not start Audio Queue status: ", alcGetError(device));
    alcCaptureCloseDevice(device);
    return 0;
  }
  device_ = device;
  // device_ and running_ must be set before the thread starts, since captureLoop() reads both at
  // once; with running_ still false it would end immediately.
  running_.store(true);
  thread_ = std::thread([this] { captureLoop(); });
  return 1;
}

int JMPcmRecorder::stop() {
  std::lock_guard lock(mutex_);
  if (!running_.load()) return 1;
  running_.store(false);
  // The join comes before the close, because until then the loop may still be reading samples from
  // the device.
  if (thread_.joinable()) thread_.join();
  auto* device = static_cast<ALCdevice*>(device_);
  alcCaptureStop(device);
  alcCaptureCloseDevice(device);
  device_ = nullptr;
  return 1;
}

void JMPcmRecorder::captureLoop() {
  auto* device = static_cast<ALCdevice*>(device_);
  // OpenAL counts samples, not bytes: 1,280 / 2 = 640 samples, which is 80 ms at 8,000 Hz.
  const auto samplesPerBuffer = static_cast<ALCint>(bufferSize_ / format_.bytesPerPacket);
  std::vector<uint8_t> buffer(bufferSize_);
  while (running_.load()) {
    ALCint waiting = 0;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    if (waiting < samplesPerBuffer || samplesPerBuffer <= 0) {
      std::this_thread::sleep_for(kPollRest);
      continue;
    }
    alcCaptureSamples(device, buffer.data(), samplesPerBuffer);
    if (callback_) callback_(buffer);
  }
}

}  // namespace camclient::session
