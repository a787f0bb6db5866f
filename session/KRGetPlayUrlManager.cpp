#include "session/KRGetPlayUrlManager.h"

#include "cloud/facade/PlayViewDataManager.h"
#include "platform/http.h"
#include "platform/log.h"
#include "session/LanProbe.h"

namespace camclient::session {

std::shared_ptr<platform::DispatchQueue> lanProbeQueue() {
  static const auto queue = platform::makeSerialQueue("lanProbeQueue");
  return queue;
}

void KRGetPlayUrlManager::cameraIsInLanWitHCameraID(const std::string& cameraId, std::function<void()> success,
                                                    std::function<void()> failed) {
  cameraID_ = cameraId;
  auto& facade = cloud::PlayViewDataManager::sharedInstance();
  const auto url = facade.getCameraLocalDirectProbeUrl(cameraId);
  if (!url || !probeAddressAllowed(*url)) {
    platform::log::info("lanprobe", "camera ", cameraId, " has no probe address in a local range; not probed");
    failed();
    return;
  }
  const auto key = facade.getCameraAccessKey(cameraId);
  if (!key || key->empty()) {
    platform::log::info("lanprobe", "camera ", cameraId, " has no access key; not probed");
    failed();
    return;
  }
  platform::HttpRequest request;
  request.method = platform::HttpMethod::Post;
  request.url = *url;
  request.headers.push_back({"Content-Type", "application/json"});
  request.headers.push_back({"Cache-Control", "no-cache"});
  request.body = probeRequestBody(*key);
  request.timeout = kProbeTimeout;
  platform::HttpClient::shared().send(
      std::move(request),
      [cameraId, success = std::move(success), failed = std::move(failed)](platform::HttpResponse response) {
        if (!response.ok()) {
          platform::log::info("lanprobe", "camera ", cameraId, " not reached: ", platform::httpErrorName(response.error));
          failed();
          return;
        }
        if (probeAnswerNamesCamera(response.body, cameraId)) {
          success();
        } else {
          platform::log::info("lanprobe", "camera ", cameraId, " probe answered, but not for this camera");
          failed();
        }
      },
      lanProbeQueue());
}

}  // namespace camclient::session
