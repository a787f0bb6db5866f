/*
 * Answers questions about cameras by looking them up in the camera registry on each call; nothing
 * is cached here, so two calls in a row may see different states. Methods that take a device id
 * look up that device, while the "current" ones first ask AppVariable which camera is selected.
 * What comes back for a missing camera or section differs by method: none, 0, false, or a default
 * such as "480". The address getters at the end read from NetAPI and involve no camera.
 */
#include "cloud/facade/PlayViewDataManager.h"

#include <algorithm>

#include "cloud/NetAPI.h"
#include "model/app/AppVariable.h"
#include "model/registry/CamerasManager.h"

namespace camclient::cloud {

namespace {

using model::CamerasManager;

CamerasManager& registry() { return CamerasManager::sharedInstance(); }

// Follows camera -> section -> field; none when a step is missing.
template <class Section, class Field>
std::optional<Field> field(const std::shared_ptr<const model::CameraModel>& camera,
                           model::ModelRef<Section> model::CameraModel::*section,
                           std::optional<Field> Section::*member) {
  // Both the camera and the section may be null, and each is checked before it is followed. The
  // field is returned as a copy, so it stays valid after the camera object is released. A field
  // that is itself unset gives none too, so the caller cannot tell the three cases apart.
  if (!camera || !(camera.get()->*section)) return std::nullopt;
  return (camera.get()->*section).get()->*member;
}

// Returns shared ownership, so the capability outlives the temporary camera pointer that callers
// pass in.
std::shared_ptr<const model::WCapability> capabilityOf(
    const std::shared_ptr<const model::CameraModel>& camera) {
  return camera ? camera->capability : nullptr;
}

}  // namespace

PlayViewDataManager& PlayViewDataManager::sharedInstance() {
  static PlayViewDataManager instance;
  return instance;
}

std::shared_ptr<const model::CameraModel> PlayViewDataManager::cameraOf(
    std::string_view deviceId) const {
  return registry().cameraInfo(deviceId);
}

std::shared_ptr<const model::CameraModel> PlayViewDataManager::currentCamera() const {
  const auto id = model::AppVariable::sharedInstance().currentCameraId();
  // With no camera selected this is null, which field() and the other "current" methods turn into
  // their own empty result.
  return id ? cameraOf(*id) : nullptr;
}

PlayViewDataManager::OptionalText PlayViewDataManager::getCameraName(
    std::string_view deviceId) const {
  return registry().cameraInfomation(deviceId)->devAliasName();
}

// Searches all registered devices for the gateway that lists this device among its slaves. The
// first match in registry order wins, and the empty text means that no gateway lists it.
std::string PlayViewDataManager::getGatewayIdOfSubDevice(std::string_view deviceId) const {
  for (const auto& id : registry().devicesArray()) {
    const auto general = registry().devGeneralInfo(id);
    // Only devices of type "8" count as gateways; a device of another type is passed over even if
    // it has slaves.
    if (!general || general->deviceType != "8" || !general->slaves) continue;
    const auto& slaves = *general->slaves;
    if (std::find(slaves.begin(), slaves.end(), deviceId) != slaves.end()) return id;
  }
  return {};
}

PlayViewDataManager::OptionalText PlayViewDataManager::getP2PServerUrl(
    std::string_view deviceId) const {
  std::string id(deviceId);
  // A device of type "3" uses the servers of its gateway. If "S1" has type "3" and is among the
  // slaves of "G1", the summary of "G1" is read; a device of any other type is looked up under its
  // own id.
  if (cameraType(id) == "3") id = getGatewayIdOfSubDevice(id);
  const auto summary = registry().cameraSummary(id);
  return summary ? summary->stunServers : std::nullopt;
}

std::optional<std::vector<model::QualityModel>> PlayViewDataManager::getCameraReslutionArray(
    std::string_view deviceId) const {
  const auto capability = capabilityOf(cameraOf(deviceId));
  // None means that the capability is unknown, which differs from a known capability with an empty
  // list; the two callers below treat both alike.
  if (!capability) return std::nullopt;
  return capability->qualitiesArr();
}

PlayViewDataManager::OptionalText PlayViewDataManager::getDefaultCameraReslutionNum(
    std::string_view deviceId) const {
  const auto qualities = getCameraReslutionArray(deviceId);
  if (!qualities || qualities->empty()) return std::nullopt;
  // Prefers the second entry and falls back to the only one: with three qualities index 1 is
  // taken, with one quality index 0. The empty list was ruled out above, so the index is always in
  // range.
  return (*qualities)[qualities->size() >= 2 ? 1 : 0].number;
}

PlayViewDataManager::OptionalText PlayViewDataManager::getQuadScreenDefaultCameraReslutionNum(
    std::string_view deviceId) const {
  const auto qualities = getCameraReslutionArray(deviceId);
  if (!qualities || qualities->empty()) return std::nullopt;
  // Unlike the normal default, this takes the first entry however many there are.
  return qualities->front().number;
}

PlayViewDataManager::OptionalText PlayViewDataManager::getCameraAccessKey(
    std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::base, &model::BaseSetting::accessKey);
}

// Hands back the stored text without judging it, so the caller must compare it; the methods below
// that return int or bool already do so.
PlayViewDataManager::OptionalText PlayViewDataManager::cameraIsSupportPtz(
    std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::capability, &model::WCapability::ptz);
}

int PlayViewDataManager::cameraIsSupportDuplexVoice(std::string_view deviceId) const {
  // Comparing an optional with "1" is false when it holds nothing, so an unknown camera, a missing
  // capability and an unset field all give 0.
  return field(cameraOf(deviceId), &model::CameraModel::capability,
               &model::WCapability::duplexVoice) == "1"
             ? 1
             : 0;
}

int PlayViewDataManager::cameraStatusIsOK(std::string_view deviceId) const {
  return registry().cameraInfomation(deviceId)->state() == model::DeviceStateReady ? 1 : 0;
}

// The exact opposite of cameraStatusIsOK for the same state: every state except DeviceStateReady
// counts as not ready.
bool PlayViewDataManager::cameraStatusIsNotReady(std::string_view deviceId) const {
  return registry().cameraInfomation(deviceId)->state() != model::DeviceStateReady;
}

int PlayViewDataManager::cameraIsSupportSpeaker(std::string_view deviceId) const {
  const auto capability = capabilityOf(cameraOf(deviceId));
  return capability && capability->speaker ? 1 : 0;
}

bool PlayViewDataManager::cameraIsSupportMic(std::string_view deviceId) const {
  const auto capability = capabilityOf(cameraOf(deviceId));
  return capability && capability->mic;
}

PlayViewDataManager::OptionalText PlayViewDataManager::getCameraLocalNetwork(
    std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::networkConfig,
               &model::NetworkConfig::localIp);
}

PlayViewDataManager::OptionalText PlayViewDataManager::getCameraLocalDirectProbeUrl(
    std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::networkConfig,
               &model::NetworkConfig::localDirectProbeUrl);
}

PlayViewDataManager::OptionalText PlayViewDataManager::getCameraWanIP(
    std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::base, &model::BaseSetting::remoteAddr);
}

PlayViewDataManager::OptionalText PlayViewDataManager::cameraIsSupportUPNP(
    std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::livePolicy, &model::LivePolicy::upnp);
}

std::int64_t PlayViewDataManager::CameraIsOnline(std::string_view deviceId) const {
  const auto camera = cameraOf(deviceId);
  // Without a camera or its base section the answer is 1, not 0, so this value alone does not
  // prove that the device is known.
  return camera && camera->base ? camera->base->onlineStatus : 1;
}

std::int64_t PlayViewDataManager::cameraIsOnline(std::string_view deviceId) const {
  return CameraIsOnline(deviceId);
}

std::string PlayViewDataManager::cameraType(std::string_view deviceId) const {
  return std::string(
      model::kConDeviceTypes.rawValue(registry().cameraInfomation(deviceId)->conDeviceType()));
}

std::string PlayViewDataManager::getCameraTzvalue(std::string_view deviceId) const {
  // "480" stands in whenever the camera, its time section or the value is missing.
  return field(cameraOf(deviceId), &model::CameraModel::timeConfig, &model::TimeConfig::tzValue)
      .value_or("480");
}

bool PlayViewDataManager::cameraIsSupportPrivLiveStream(std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::capability,
               &model::WCapability::privLiveStream) == "1";
}

bool PlayViewDataManager::cameraIsSupportWhiteLightCtrl(std::string_view deviceId) const {
  return field(cameraOf(deviceId), &model::CameraModel::capability,
               &model::WCapability::whiteLightCtl) == "1";
}

std::vector<std::string> PlayViewDataManager::GateWaySubDevices(std::string_view gatewayId) const {
  const auto general = registry().devGeneralInfo(gatewayId);
  // A device that is unknown or has no slave list gives an empty vector, the same as a gateway
  // with an empty list.
  if (!general || !general->slaves) return {};
  return *general->slaves;
}

model::ModelList<model::ViewAngle> PlayViewDataManager::getCurrentAngleList() const {
  const auto camera = currentCamera();
  if (!camera || !camera->viewAnglesConfig) return std::nullopt;
  return camera->viewAnglesConfig->viewAngles;
}

PlayViewDataManager::OptionalText PlayViewDataManager::currentCameraIsSupportUPNP() const {
  return field(currentCamera(), &model::CameraModel::livePolicy, &model::LivePolicy::upnp);
}

PlayViewDataManager::OptionalText PlayViewDataManager::currentCameraTFStatus() const {
  return field(currentCamera(), &model::CameraModel::tfcardConfig, &model::TfCardConfig::status);
}

int PlayViewDataManager::currentCameraPlanIsVaild() const {
  const auto camera = currentCamera();
  // Each pointer is tested before the next is used, so a missing camera or plan counts as no valid
  // plan and gives 0.
  return camera && camera->cloudStorPlan && camera->cloudStorPlan->serviceIsVaild() ? 1 : 0;
}

std::string PlayViewDataManager::getAppWanIP() const { return NetAPI::sharedInstance().wanIP(); }
std::string PlayViewDataManager::getprivacyUrl() const {
  return NetAPI::sharedInstance().privacyUrl();
}
std::string PlayViewDataManager::getAgreementUrl() const {
  return NetAPI::sharedInstance().agreementUrl();
}

}  // namespace camclient::cloud
