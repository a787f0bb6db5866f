/*
 * Answers questions about a camera from the cloud data facade, the resolution store and the
 * app-wide state, keeping nothing itself. The functions for the current camera first read the
 * selected id and give none, or 0 for the type, when there is no selection. The LAN probe and the
 * P2P request answer through callbacks; the rest return directly.
 */
#include "session/CameraInfoBridge.h"

#include <charconv>
#include <memory>

#include "cloud/facade/PlayViewDataManager.h"
#include "model/app/AppVariable.h"
#include "session/CameraStatusManager.h"
#include "session/KRGetPlayUrlManager.h"

namespace camclient::session {
namespace {

cloud::PlayViewDataManager& facade() { return cloud::PlayViewDataManager::sharedInstance(); }

// The whole text must be a number that fits an int: "3" gives 3, while "3a", " 3", "+3" and
// "99999999999" give 0.
int typeNumber(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

bool CameraInfoBridge::isSupportPrivateStream(const std::string& cameraId) {
  return facade().cameraIsSupportPrivLiveStream(cameraId);
}

void CameraInfoBridge::cameraIsInLan(const std::string& cameraId, std::function<void(Text)> done) {
  // The manager lives until its probe has completed.
  auto manager = std::make_shared<KRGetPlayUrlManager>();
  // Both outcome callbacks need done, which can be moved only once, so they share a single copy.
  auto shared = std::make_shared<std::function<void(Text)>>(std::move(done));
  // The id is captured by value because the caller's string may be gone when the probe ends. The
  // address is read from the facade only after the probe has succeeded.
  manager->cameraIsInLanWitHCameraID(
      cameraId,
      [manager, shared, cameraId] { (*shared)(facade().getCameraLocalNetwork(cameraId)); },
      [manager, shared] { (*shared)(std::nullopt); });
}

CameraInfoBridge::Text CameraInfoBridge::accessKeyWithCameraId(const std::string& cameraId) {
  return facade().getCameraAccessKey(cameraId);
}

void CameraInfoBridge::sendP2PCommandToIPC(const std::string& cameraId,
                                           std::function<void(Text, Text)> done) {
  auto& store = CameraStatusManager::shareInstance();
  // A stored choice wins over the camera's default. The store drops the default when it has no
  // dictionary loaded, but the request still goes out with it; with neither value, an empty
  // quality is sent.
  Text quality = store.readResolutionWithDid(cameraId);
  if (!quality) {
    quality = facade().getDefaultCameraReslutionNum(cameraId);
    if (quality) store.updateResolution(*quality, cameraId);
  }
  facade().getP2PserverStart_quality_complete(
      cameraId, quality.value_or(""),
      [done = std::move(done)](Text server, Text localUrl, Text /*error*/) {
        // An empty server value counts as failure, and then the local URL is withheld too, so a
        // caller never gets a URL without a server.
        if (server && !server->empty()) {
          done(std::move(server), std::move(localUrl));
        } else {
          done(std::nullopt, std::nullopt);
        }
      });
}

int CameraInfoBridge::CameraType(const std::string& cameraId) {
  return typeNumber(facade().cameraType(cameraId));
}

bool CameraInfoBridge::isBatteryCam(const std::string& cameraId) {
  return CameraType(cameraId) == 3;
}

// For a battery camera (type 3) the result is empty, as batteryParentID gives the empty text for
// every id; callers must expect that.
std::string CameraInfoBridge::sessionDeviceId(const std::string& cameraId) {
  return isBatteryCam(cameraId) ? batteryParentID(cameraId) : cameraId;
}

std::string CameraInfoBridge::batteryParentID(const std::string& /*cameraId*/) { return {}; }

CameraInfoBridge::Text CameraInfoBridge::currentCameraID() {
  return model::AppVariable::sharedInstance().currentCameraId();
}

// 0 means either that no camera is selected or that its type is not a number.
int CameraInfoBridge::currentCameraType() {
  const auto id = currentCameraID();
  return id ? CameraType(*id) : 0;
}

// Only the stored choice: unlike the P2P request, this neither falls back to the default nor
// stores it.
CameraInfoBridge::Text CameraInfoBridge::currentCameraResolution() {
  const auto id = currentCameraID();
  return id ? CameraStatusManager::shareInstance().readResolutionWithDid(*id) : std::nullopt;
}

CameraInfoBridge::Text CameraInfoBridge::currentCameraDefaultResolution() {
  const auto id = currentCameraID();
  return id ? facade().getDefaultCameraReslutionNum(*id) : std::nullopt;
}

CameraInfoBridge::Text CameraInfoBridge::currentCameraIsSupportPtz() {
  const auto id = currentCameraID();
  return id ? facade().cameraIsSupportPtz(*id) : std::nullopt;
}

std::optional<std::vector<model::QualityModel>> CameraInfoBridge::CurrentResolutionArray() {
  const auto id = currentCameraID();
  return id ? facade().getCameraReslutionArray(*id) : std::nullopt;
}

}  // namespace camclient::session
