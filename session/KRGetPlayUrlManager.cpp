/*
 * Finds a play URL for an online camera by trying routes in order: the local network, then a UPnP
 * mapping, then a P2P relay reached through a local port. The local route is tried only when
 * camera and app share a WAN address and an HTTP probe is answered by that very camera. Results go
 * through succeed() and fail(), which use the callbacks stored by the latest request. channelNum_
 * and needToQiut_ coordinate relay setup with reset(), which may be called before the relay has a
 * channel. Pending callbacks hold a shared reference to the manager, so it has to be owned by a
 * shared_ptr.
 */
#include "session/KRGetPlayUrlManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cloud/facade/PlayViewDataManager.h"
#include "platform/http.h"
#include "platform/log.h"
#include "session/LanProbe.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "lanprobe";

cloud::PlayViewDataManager& facade() { return cloud::PlayViewDataManager::sharedInstance(); }

// Sends the probe of the camera when it may be sent; done(in LAN) exactly once.
void sendProbe(const std::string& cameraId, std::function<void(bool)> done) {
  // The address check comes before the access key is read, because the request body is built from
  // that key and goes to this URL. Both early exits call done on the caller's own thread, before
  // sendProbe returns.
  const auto url = facade().getCameraLocalDirectProbeUrl(cameraId);
  if (!url || !probeAddressAllowed(*url)) {
    platform::log::info(kTag, "camera ", cameraId,
                        " has no probe address in a local range; not probed");
    done(false);
    return;
  }
  const auto key = facade().getCameraAccessKey(cameraId);
  if (!key || key->empty()) {
    platform::log::info(kTag, "camera ", cameraId, " has no access key; not probed");
    done(false);
    return;
  }
  platform::HttpRequest request;
  request.method = platform::HttpMethod::Post;
  request.url = *url;
  request.headers.push_back({"Content-Type", "application/json"});
  request.headers.push_back({"Cache-Control", "no-cache"});
  request.body = probeRequestBody(*key);
  request.timeout = KRGetPlayUrlManager::kProbeTimeout;
  platform::HttpClient::shared().send(
      std::move(request),
      [cameraId, done = std::move(done)](platform::HttpResponse response) {
        if (!response.ok()) {
          platform::log::info(kTag, "camera ", cameraId,
                              " not reached: ", platform::httpErrorName(response.error));
          // Another device may hold the stored address, so a successful HTTP answer counts only if
          // its body names this camera.
          done(false);
        } else if (probeAnswerNamesCamera(response.body, cameraId)) {
          done(true);
        } else {
          platform::log::info(kTag, "camera ", cameraId,
                              " probe answered, but not for this camera");
          done(false);
        }
      },
      lanProbeQueue());
}

}  // namespace

std::shared_ptr<platform::DispatchQueue> lanProbeQueue() {
  // Built on the first call and shared by the whole process; the static initialisation is
  // thread-safe.
  static const auto queue = platform::makeSerialQueue("lanProbeQueue");
  return queue;
}

// Runs the probe alone, without the WAN comparison, and leaves the stored play callbacks
// untouched. Both arguments must be callable, since an empty std::function throws when invoked.
void KRGetPlayUrlManager::cameraIsInLanWitHCameraID(const std::string& cameraId,
                                                    std::function<void()> success,
                                                    std::function<void()> failed) {
  cameraID_ = cameraId;
  sendProbe(cameraId, [success = std::move(success), failed = std::move(failed)](bool inLan) {
    inLan ? success() : failed();
  });
}

void KRGetPlayUrlManager::succeed(const std::string& url, int kind) {
  Success success;
  {
    // The callback is copied under the lock and called after it is released, because a callback
    // may start another request, which takes mutex_ again. It stays stored afterwards, so a later
    // result reaches the same callback.
    std::lock_guard lock(mutex_);
    success = success_;
  }
  if (success) success(url, kind);
}

void KRGetPlayUrlManager::fail(int code) {
  Failure failed;
  {
    std::lock_guard lock(mutex_);
    failed = failed_;
  }
  if (failed) failed(code);
}

void KRGetPlayUrlManager::getPlayUrlWithCameraID(const std::string& cameraId, Success success,
                                                 Failure failed) {
  // -1 means the relay has reported nothing yet, -2 that its setup failed; other values come from
  // the channel the relay reported.
  channelNum_ = -1;
  needToQiut_ = false;
  cameraID_ = cameraId;
  if (facade().cameraIsOnline(cameraId) != 2) {
    // Reported straight to the argument: the new callbacks are not stored yet, so those of an
    // earlier request stay in place.
    failed(PlayUrlNotOnline);
    return;
  }
  // A quality chosen earlier, for instance by changeResolutionWithCameraID, is kept; the camera's
  // default fills in only when there is none.
  if (qualiNum_.empty()) qualiNum_ = facade().getDefaultCameraReslutionNum(cameraId).value_or("");
  {
    std::lock_guard lock(mutex_);
    success_ = std::move(success);
    failed_ = std::move(failed);
  }
  const auto cameraWan = facade().getCameraWanIP(cameraId);
  const std::string appWan = facade().getAppWanIP();
  // Equal WAN addresses suggest a common router, which the probe then has to confirm. An unknown
  // or different address skips the probe and its timeout.
  if (!cameraWan || cameraWan->empty() || *cameraWan != appWan) {
    cameraGetUPNPUrl();
    return;
  }
  auto self = shared_from_this();
  sendProbe(cameraId, [self](bool inLan) {
    inLan ? self->playLocalCameraStream() : self->cameraGetUPNPUrl();
  });
}

void KRGetPlayUrlManager::playLocalCameraStream() {
  auto self = shared_from_this();
  facade().getLocalPlayUrl_quality_complete(cameraID_, qualiNum_, [self](auto url, auto error) {
    if (error) {
      platform::log::info(kTag, "local play URL of ", self->cameraID_, ": ", *error);
      self->fail(PlayUrlCloudFailed);
    } else if (url && !url->empty()) {
      self->succeed(*url, PlayUrlLocal);
    }
  });
}

void KRGetPlayUrlManager::cameraGetUPNPUrl() {
  auto self = shared_from_this();
  // The relay step is moved to a global queue, so it does not run on the thread that delivered the
  // UPnP answer.
  const auto toRelay = [self] {
    platform::globalQueue(platform::QueuePriority::Default).async([self] { self->globalP2PR(); });
  };
  if (facade().cameraIsSupportUPNP(cameraID_) != "1") {
    toRelay();
    return;
  }
  facade().getUPNPPlayUrl_quality_complete(
      cameraID_, qualiNum_, [self, toRelay](auto url, auto error) {
        if (error) {
          platform::log::info(kTag, "UPnP play URL of ", self->cameraID_, ": ", *error);
          self->fail(PlayUrlCloudFailed);
        } else if (url && !url->empty()) {
          self->succeed(*url, PlayUrlUpnp);
        } else {
          // An empty answer without an error means no UPnP URL, so the relay is tried; an error
          // ends the request instead.
          toRelay();
        }
      });
}

void KRGetPlayUrlManager::globalP2PR() {
  auto self = shared_from_this();
  const std::string servers = facade().getP2PServerUrl(cameraID_).value_or("");
  platform::log::info(kTag, "beginP2P -----", cameraID_);
  facade().getP2PserverStart_quality_complete(
      cameraID_, qualiNum_, [self, servers](auto server, auto localUrl, auto /*error*/) {
        // The error argument is ignored here; a missing or empty server alone decides the failure.
        if (!server || server->empty()) {
          if (!self->needToQiut_) self->fail(PlayUrlCloudFailed);
          return;
        }
        auto helper = std::make_shared<KRP2PHelper>();
        {
          // The helper is stored before the relay starts, so a reset() during setup finds it.
          std::lock_guard lock(self->mutex_);
          self->P2PHelper_ = helper;
        }
        self->localPort_ = freeLocalTcpPort();
        platform::log::info(kTag, "beginP2P__start");
        const std::string url = localUrl.value_or("");
        helper->tcpRelayInitWithDeviceID(
            self->cameraID_, servers, *server, self->localPort_.load(),
            [self, url](const std::string& channel) {
              // The number is stored before the quit flag is tested, so the reset() below gets
              // past its -1 branch and closes this channel.
              self->channelNum_ = std::atoi(channel.c_str());
              if (self->needToQiut_) {
                self->reset();
                return;
              }
              platform::mainQueue().async([self, url] {
                self->succeed(relayPlayUrl(url, self->localPort_.load()), PlayUrlRelay);
              });
            },
            [self] {
              self->channelNum_ = -2;
              if (!self->needToQiut_) self->fail(PlayUrlRelayFailed);
            });
      });
}

// Fetches a URL of the new quality over the route already in use, named by liveType, without
// probing or falling back to another route.
void KRGetPlayUrlManager::changeResolutionWithCameraID(const std::string& cameraId,
                                                       const std::string& quality, int liveType,
                                                       Success success, Failure failed) {
  qualiNum_ = quality;
  cameraID_ = cameraId;
  {
    std::lock_guard lock(mutex_);
    success_ = std::move(success);
    failed_ = std::move(failed);
  }
  auto self = shared_from_this();
  switch (liveType) {
    case PlayUrlRelay:
      facade().getP2PserverStart_quality_complete(
          cameraId, quality, [self](auto server, auto localUrl, auto error) {
            if (error || !server || server->empty()) {
              self->fail(PlayUrlCloudFailed);
            } else {
              // The running relay is reused: no new helper is started, and the new URL is pointed
              // at the port chosen in globalP2PR().
              self->succeed(relayPlayUrl(localUrl.value_or(""), self->localPort_.load()),
                            PlayUrlRelay);
            }
          });
      break;
    case PlayUrlUpnp:
      facade().getUPNPPlayUrl_quality_complete(cameraId, quality, [self](auto url, auto error) {
        if (error) {
          self->fail(PlayUrlCloudFailed);
        } else if (url && !url->empty()) {
          self->succeed(*url, PlayUrlUpnp);
        }
      });
      break;
    case PlayUrlLocal:
      playLocalCameraStream();
      break;
    default:
      break;
  }
}

void KRGetPlayUrlManager::reset() {
  std::shared_ptr<KRP2PHelper> helper;
  {
    std::lock_guard lock(mutex_);
    helper = P2PHelper_;
  }
  if (!helper) return;
  auto self = shared_from_this();
  platform::globalQueue(platform::QueuePriority::Default).async([self, helper] {
    // Setup is still under way and there is no channel number to close. The flag hands the job to
    // the relay's success callback, which calls reset() again.
    if (self->channelNum_ == -1) {
      self->needToQiut_ = true;
      return;
    }
    helper->tcpRelayDeinit(self->channelNum_);
    // The member reference is dropped 300 ms after the close, under mutex_ because globalP2PR()
    // writes it too.
    platform::mainQueue().asyncAfter(std::chrono::milliseconds(300), [self] {
      std::lock_guard lock(self->mutex_);
      self->P2PHelper_.reset();
    });
  });
}

int KRGetPlayUrlManager::freeLocalTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    platform::log::error(kTag, "socket() error:", std::strerror(errno));
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  int port = -1;
  socklen_t length = sizeof address;
  // sin_port is still zero from the initialisation, which makes the kernel pick a free port;
  // getsockname() then reads back which one. On failure port stays -1.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    platform::log::error(kTag, "bind() error:", std::strerror(errno));
  } else if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    platform::log::error(kTag, "getsockname() error:", std::strerror(errno));
  } else {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

std::string KRGetPlayUrlManager::relayPlayUrl(const std::string& localUrl, int port) {
  const size_t scheme = localUrl.find("://");
  if (scheme == std::string::npos) return localUrl;
  const size_t hostStart = scheme + 3;
  const size_t live = localUrl.find("/live/", hostStart);
  if (live == std::string::npos) return localUrl;
  return localUrl.substr(0, hostStart) + "127.0.0.1:" + std::to_string(port) +
         localUrl.substr(live);
}

}  // namespace camclient::session
