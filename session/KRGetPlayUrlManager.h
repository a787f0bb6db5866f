// The camera LAN probe (an HTTP POST with the camera's access key to the
// camera's own direct-probe address, answered within 1.0 s by a camera on
// the same network with its device id) and the play-URL search built on it:
// the local URL when the camera is on this network, else the UPnP URL, else
// a URL through a local TCP relay.
//
// A manager is shared (std::make_shared): its steps keep it alive while they
// run on the probe's queue, global queues and the main queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/dispatch.h"
#include "session/KRP2PHelper.h"

namespace camclient::session {

class KRGetPlayUrlManager : public std::enable_shared_from_this<KRGetPlayUrlManager> {
 public:
  static constexpr std::chrono::milliseconds kProbeTimeout{1000};

  // Kinds of a found URL and codes of a failed search.
  enum PlayUrlKind { PlayUrlLocal = 1, PlayUrlUpnp = 2, PlayUrlRelay = 3 };
  enum PlayUrlFailure { PlayUrlNotOnline = 1, PlayUrlCloudFailed = 2, PlayUrlRelayFailed = 5 };
  using Success = std::function<void(const std::string& url, int kind)>;
  using Failure = std::function<void(int code)>;

  KRGetPlayUrlManager() = default;

  // Probes camera `cameraId`: success() when its probe address answers with
  // its own device id, failed() otherwise (no address, an address outside
  // the local ranges, no access key, a transport error or time-out, any
  // other answer). Exactly one of them runs, on the probe's queue, or on the
  // calling thread when the probe cannot be sent at all. Neither the key nor
  // the answer's body is logged.
  void cameraIsInLanWitHCameraID(const std::string& cameraId, std::function<void()> success,
                                 std::function<void()> failed);

  // The play-URL search at the quality set before (the camera's default
  // when none): failure(1) when the cloud does not report the camera online;
  // the local URL (kind 1) when the camera's public address is the
  // client's and its probe answers; else the UPnP URL (kind 2) when the
  // camera supports UPnP; else the relay step (kind 3). Failed cloud
  // requests give failure(2).
  void getPlayUrlWithCameraID(const std::string& cameraId, Success success, Failure failed);
  // Asks for one kind only at `quality`.
  void changeResolutionWithCameraID(const std::string& cameraId, const std::string& quality,
                                    int liveType, Success success, Failure failed);
  // Tears the relay down, or marks a pending set-up to be dropped.
  void reset();

  // A free local TCP port (bound to port 0 and released), or -1.
  static int freeLocalTcpPort();
  // `localUrl` with the text between "://" and "/live/" replaced by
  // 127.0.0.1 and `port`; unchanged when it has no such part.
  static std::string relayPlayUrl(const std::string& localUrl, int port);

  const std::string& cameraID() const { return cameraID_; }
  void setQualiNum(std::string quality) { qualiNum_ = std::move(quality); }
  const std::string& qualiNum() const { return qualiNum_; }
  int channelNum() const { return channelNum_.load(); }
  bool needToQiut() const { return needToQiut_.load(); }
  int localPort() const { return localPort_.load(); }

 private:
  void probeThen(std::function<void(bool inLan)> next);
  void playLocalCameraStream();
  void cameraGetUPNPUrl();
  void globalP2PR();
  void succeed(const std::string& url, int kind);
  void fail(int code);

  std::atomic<bool> needToQiut_{false};
  std::atomic<int> localPort_{0};
  std::atomic<int> channelNum_{-1};
  std::string qualiNum_;
  std::string cameraID_;
  std::mutex mutex_;  // the relay object and the result blocks
  std::shared_ptr<KRP2PHelper> P2PHelper_;
  Success success_;
  Failure failed_;
};

// The queue on which probe completions run.
std::shared_ptr<platform::DispatchQueue> lanProbeQueue();

}  // namespace camclient::session
