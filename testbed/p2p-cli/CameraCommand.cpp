// p2p-cli's camera command: reaches a simulated (or any) camera through the
// device layer with its access key, asks for video and counts the frames.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

#include "sdk/device/APP_API.h"
#include "sdk/device/APP_Heads.h"
#include "sdk/device/E_AV_CODEC.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "testbed/p2p-cli/CliSetup.h"
#include "testbed/p2p-common/EventLine.h"

namespace {

constexpr uint32_t kVideoStartAnswer = 257;

// What the device layer reported, from its own threads.
struct CameraWatch {
  // Guards the fields below, which the callbacks write while runCamera waits on them.
  std::mutex mutex;
  std::condition_variable changed;
  int32_t status = E_CONN_STATUS_UNKNOWN;
  int mode = 0;
  int width = 0;
  int height = 0;
  long long video = 0;
  long long audio = 0;
  long long keyFrames = 0;

  // Blocks until ready() holds or the deadline passes. The predicate runs with the mutex held, so
  // it may read the fields directly but must not lock again.
  template <typename Ready>
  bool waitFor(Ready ready, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, ready);
  }
};

// Message callback: copies connection status and picture size into the watch, then wakes the
// waiter. Other messages change no field; the wake-up they cause only makes waitFor test its
// condition again.
int onMessage(const char*, uint32_t type, const unsigned char* payload, uint32_t size,
              const char* subDevId, uint8_t, void* user) {
  auto* watch = static_cast<CameraWatch*>(user);
  std::lock_guard lock(watch->mutex);
  // Reports that carry a sub-device id are skipped, so they cannot overwrite the camera's own
  // status. The copy below is cut to the smaller of message and struct, and a short report leaves
  // the remaining fields zero.
  if (type == E_MSG_CONN_STATUS && subDevId == nullptr && size >= sizeof(int32_t) + 1) {
    tagMSG_CONN_STATUS report{};
    std::memcpy(&report, payload, std::min<size_t>(size, sizeof report));
    watch->status = report.nStatus;
    watch->mode = report.nConnMode;
  } else if (type == kVideoStartAnswer && size >= 8) {
    uint16_t width = 0;
    uint16_t height = 0;
    // Width sits in bytes 4-5 and height in bytes 6-7, hence the minimum size of 8. On a
    // little-endian machine the bytes 80 07 38 04 read as 1920 by 1080.
    std::memcpy(&width, payload + 4, 2);
    std::memcpy(&height, payload + 6, 2);
    watch->width = width;
    watch->height = height;
  }
  watch->changed.notify_all();
  return 0;
}

// Counts one frame per call. Data too short for a header is dropped uncounted, and a codec other
// than H264 goes to the audio count. Key frames are counted within the video total, not beside it.
int onAv(const char*, const unsigned char* data, uint32_t size, void* user, uint8_t) {
  auto* watch = static_cast<CameraWatch*>(user);
  if (size < sizeof(tagAVHead)) return 0;
  tagAVHead head{};
  std::memcpy(&head, data, sizeof head);
  std::lock_guard lock(watch->mutex);
  if (head.nCodecID == E_AV_CODEC_H264) {
    ++watch->video;
    if (head.nFrameFlag == E_VIDEO_FRAME_FLAG_I) ++watch->keyFrames;
  } else {
    ++watch->audio;
  }
  watch->changed.notify_all();
  return 0;
}

// Statuses after which no more frames are expected; both waits in runCamera stop on them instead
// of running to the deadline.
bool connectionEnded(int32_t status) {
  return status == E_CONN_STATUS_WRONG_TOKEN || status == E_CONN_STATUS_EXCEED_MAX_USER ||
         status == E_CONN_STATUS_OFFLINE || status == E_CONN_STATUS_TIMEOUT ||
         status == E_CONN_STATUS_DISCONNECT;
}

// Takes the first line only and strips trailing carriage returns and spaces, so "ab12 \r" becomes
// "ab12". False if the file cannot be read or nothing is left.
bool readKey(const std::string& path, std::string& key) {
  std::ifstream in(path, std::ios::binary);
  if (!in || !std::getline(in, key)) return false;
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return !key.empty();
}

}  // namespace

// Returns 2 for bad options or an unusable key file, 1 if the device layer does not start or too
// few frames arrive, and 0 once the wanted number is reached.
int runCamera(const CliCommon& common, TestbedOptions& opts) {
  long long frames = 25;
  long long resolution = 1;
  if (!opts.number("frames", 1, 100000, frames) || !opts.number("resolution", 0, 255, resolution)) {
    std::fprintf(stderr, "p2p-cli: %s\n", opts.error().c_str());
    return 2;
  }
  const auto keyFile = opts.value("access-key-file");
  std::string key;
  if (!keyFile) {
    std::fprintf(stderr, "p2p-cli: --camera needs --access-key-file (see --help)\n");
    return 2;
  }
  if (!readKey(*keyFile, key)) {
    std::fprintf(stderr, "p2p-cli: no access key in %s\n", keyFile->c_str());
    return 2;
  }

  // The callbacks keep a pointer to this local, so APP_deInit has to run before the function
  // returns.
  CameraWatch watch;
  tagAPP_ENV env{};
  env.nEncryMethodOfMsg = opts.has("rc4-msg") ? 1 : 0;
  env.nEncryMethodOfAV = opts.has("rc4-av") ? 1 : 0;
  env.pCbMsg = &onMessage;
  env.pMsgUserData = &watch;
  env.pCbAv = &onAv;
  env.pAvUserData = &watch;
  if (APP_init(&env) != 0) {
    std::fprintf(stderr, "p2p-cli: the device layer did not start\n");
    return 1;
  }
  PPPP_SetReachabilityProbe(common.probeV4.c_str(), common.probeV6.c_str());
  std::string servers;
  for (const auto& server : common.servers) {
    if (!servers.empty()) servers += ',';
    servers += server;
  }
  EventLine line("camera");
  line.text("did", common.did);
  // One deadline covers both waits: with 15 seconds in all, a connection that takes 4 leaves 11
  // for the frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(common.timeoutSec);
  int result = APP_setServInfo(common.did.c_str(), servers.c_str());
  if (result == 0) {
    // The sign: MD5 of "t1:t2:access key", sent as the session's first message.
    tagAPP_SIGN sign{};
    // The text that is hashed must hold the same two times as the struct: nTime1 = 1000 gives
    // "1000:1001:" followed by the key.
    sign.nTime1 = static_cast<uint32_t>(std::time(nullptr));
    sign.nTime2 = sign.nTime1 + 1;
    sign.nSignFlag = 1;
    const std::string signed_ =
        std::to_string(sign.nTime1) + ":" + std::to_string(sign.nTime2) + ":" + key;
    APP_md5(signed_.data(), static_cast<uint32_t>(signed_.size()), sign.digest);
    result = APP_connect(common.did.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                         static_cast<int>(key.size()), &sign, 7, nullptr);
  }
  line.number("result", result);
  bool ok = false;
  if (result == 0) {
    // A zero result only means that the connect was started; its outcome arrives through
    // onMessage.
    watch.waitFor(
        [&] { return watch.status == E_CONN_STATUS_CONNECTED || connectionEnded(watch.status); },
        deadline);
    if (watch.status == E_CONN_STATUS_CONNECTED) {
      // A camera that refuses the sign closes the session: the layer then
      // reports status 2 (wrong token) and no frame comes.
      uint8_t start[4] = {static_cast<uint8_t>(resolution), 0, 0, 0};
      if (APP_send(common.did.c_str(), nullptr, 256, start, 4, APP_MODE_MESSAGE) > 0) {
        watch.waitFor([&] { return watch.video >= frames || connectionEnded(watch.status); },
                      deadline);
        APP_send(common.did.c_str(), nullptr, 258, nullptr, 0, APP_MODE_MESSAGE);
      }
    }
    // Callbacks may still be counting, so the figures are read under the lock. It is released at
    // the end of this block, before APP_disconnect, so a late callback can still take it.
    std::lock_guard lock(watch.mutex);
    line.number("status", watch.status)
        .text("mode", watch.mode == 1   ? "P2P"
                      : watch.mode == 2 ? "relay"
                                        : "none")
        .number("width", watch.width)
        .number("height", watch.height)
        .number("videoFrames", watch.video)
        .number("keyFrames", watch.keyFrames)
        .number("audioFrames", watch.audio);
    ok = watch.video >= frames;
    line.boolean("timedOut", !ok && watch.status == E_CONN_STATUS_CONNECTED);
  }
  APP_disconnect(common.did.c_str());
  APP_deInit();
  line.print();
  return ok ? 0 : 1;
}
