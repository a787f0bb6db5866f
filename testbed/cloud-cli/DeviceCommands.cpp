/*
 * Turns one device command into a registry refresh, then a listing or a request, one JSON result
 * and an exit status. runDeviceCommand first refuses options it can judge without the cloud, then
 * has fillRegistry run the main queue until the devices have reported. Only then does it print
 * them through deviceJson, or start a play or PTZ request and run the queue again until a
 * completion sets `done`. Callbacks write what the waiting predicate reads, so the queue has to
 * run for either wait to end early. Usage mistakes go to standard error with status 2, refusals
 * and timeouts to the ResultStream with status 1.
 */
#include "testbed/cloud-cli/DeviceCommands.h"

#include <chrono>
#include <map>

#include "cloud/Login.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "cloud/registry/CamerasManagerRefresh.h"
#include "cloud/services/DeviceNetManager.h"
#include "model/app/AppConstants.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"

namespace cloudcli {
namespace {

using namespace camclient;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

json text(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// What one refresh leaves behind for runDeviceCommand. `listed` means that the list request was
// answered, even with an error, which is then in `listError`. With both flags false the time ran
// out first.
struct RefreshOutcome {
  bool listed = false;
  bool signedOut = false;  // an answer closed the session (the refresh then never completes)
  std::optional<cloud::ErrorModel> listError;
  std::map<std::string, std::string> deviceErrors;  // id -> message
};

constexpr const char* kConfigurationErrorKey = "(configuration)";

// Whether the session has been closed (an answer with code 1008 signs it out,
// and the request that got it never completes). Looked at now and then only:
// the check reads the settings.
class SignOutWatch {
 public:
  // The wait may ask many times a second; within 200 ms of the last look the remembered answer is
  // returned, so a sign-out can be noticed that much late.
  bool signedOut() {
    const auto now = Clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(200)) return signedOut_;
    lastLook_ = now;
    signedOut_ = !cloud::Login::isLogin();
    return signedOut_;
  }

 private:
  Clock::time_point lastLook_{};
  bool signedOut_ = false;
};

constexpr const char* kSignedOutMessage =
    "the cloud closed the session (signed out); sign in again";

// Runs the device-list refresh until every listed device has reported, or
// nothing has arrived for a while (a device without information never
// reports), or the time is up.
RefreshOutcome fillRegistry(int timeoutSeconds, int settleSeconds) {
  auto& registry = model::CamerasManager::sharedInstance();
  // The callback holds these through shared pointers copied into it, so an answer that comes after
  // this function has returned still has somewhere to write. `last` starts at now, so the quiet
  // time counts from the call until something arrives.
  auto outcome = std::make_shared<RefreshOutcome>();
  auto reported = std::make_shared<std::map<std::string, bool>>();
  auto last = std::make_shared<Clock::time_point>(Clock::now());
  cloud::fetchCamerasListWithComplete(
      registry, [=](const std::string& tag, const std::optional<cloud::ErrorModel>& error) {
        *last = Clock::now();
        // The list's tag can come more than once. The first time settles the list and its error; a
        // later one with an error is filed under the configuration key and leaves `listError` as
        // it was. Neither counts as a device's report.
        if (tag == model::fetchDeviceListTag) {
          if (!outcome->listed) {
            outcome->listed = true;
            outcome->listError = error;
          } else if (error) {
            outcome->deviceErrors[kConfigurationErrorKey] = error->message();
          }
          return;
        }
        (*reported)[tag] = true;
        if (error) outcome->deviceErrors[tag] = error->message();
      });
  const auto quiet = std::chrono::seconds(settleSeconds);
  SignOutWatch watch;
  platform::mainQueue().runUntil(
      [&] {
        // Looked for first, since the list may then never come and the wait would last the full
        // timeout.
        if (watch.signedOut()) {
          outcome->signedOut = true;
          return true;
        }
        if (!outcome->listed) return false;
        if (outcome->listError) return true;
        // With no devices in the registry `all` stays true and the wait ends at once. Otherwise,
        // say two of three devices have reported: with a settle time of 5 the wait ends once more
        // than 5 s have passed since the last callback, and a new callback starts that count
        // again.
        bool all = true;
        for (const auto& id : registry.devicesArray()) all = all && reported->contains(id);
        return all || Clock::now() - *last > quiet;
      },
      std::chrono::seconds(timeoutSeconds));
  return *outcome;
}

// The id has to be one the registry has a record for, because `record` is dereferenced straight
// away; the listing passes ids from devicesArray().
json deviceJson(const std::string& id, const RefreshOutcome& outcome) {
  auto& facade = cloud::PlayViewDataManager::sharedInstance();
  auto& registry = model::CamerasManager::sharedInstance();
  const auto record = registry.cameraInfomation(id);
  const auto entry = record->conDevice();
  json qualities = json::array();
  if (const auto list = facade.getCameraReslutionArray(id)) {
    for (const auto& q : *list) qualities.push_back({{"number", q.number}, {"label", q.quality}});
  }
  const auto camera = record->camera();
  const auto capability = camera ? camera->capability : nullptr;
  json device = {
      {"deviceId", id},
      {"name", text(facade.getCameraName(id))},
      {"type", facade.cameraType(id)},
      {"shared", entry && entry->isShareDevice()},
      {"online", facade.cameraIsOnline(id)},
      {"ready", facade.cameraStatusIsOK(id) == 1},
      {"hasAccessKey", facade.getCameraAccessKey(id).has_value()},
      {"p2pServers", text(facade.getP2PServerUrl(id))},
      {"qualities", qualities},
      {"defaultQuality", text(facade.getDefaultCameraReslutionNum(id))},
  };
  // Without a capability record the whole object is null, so that unknown is not taken for a row
  // of unsupported features.
  if (capability) {
    device["capabilities"] = {{"ptz", text(facade.cameraIsSupportPtz(id))},
                              {"mic", facade.cameraIsSupportMic(id)},
                              {"speaker", facade.cameraIsSupportSpeaker(id) == 1},
                              {"duplexVoice", facade.cameraIsSupportDuplexVoice(id) == 1},
                              {"privLiveStream", facade.cameraIsSupportPrivLiveStream(id)},
                              {"whiteLightCtl", facade.cameraIsSupportWhiteLightCtrl(id)},
                              {"upnp", text(facade.cameraIsSupportUPNP(id))}};
  } else {
    device["capabilities"] = nullptr;
  }
  if (facade.cameraType(id) == "3") device["gatewayId"] = facade.getGatewayIdOfSubDevice(id);
  if (facade.cameraType(id) == "8") device["subDevices"] = facade.GateWaySubDevices(id);
  if (const auto it = outcome.deviceErrors.find(id); it != outcome.deviceErrors.end())
    device["error"] = it->second;
  return device;
}

int refusal(ResultStream& out, const std::string& message) {
  out.print({{"error", {{"message", message}}}});
  return 1;
}

// Every error the refresh reported, the devices' and the configuration's.
json refreshErrors(const RefreshOutcome& outcome) {
  json errors = json::array();
  for (const auto& [id, message] : outcome.deviceErrors) {
    errors.push_back({{"deviceId", id == kConfigurationErrorKey ? json(nullptr) : json(id)},
                      {"message", message}});
  }
  return errors;
}

// The PTZ actions the cloud defines.
const std::map<std::string, std::string>& ptzDirections() {
  static const std::map<std::string, std::string> kDirections = {
      {"10", "up"}, {"11", "down"}, {"8", "left"}, {"9", "right"}};
  return kDirections;
}

// Gives "10 (up), 11 (down), 8 (left), 9 (right)" for the usage message. The numbers are listed
// again here, and at() throws for one that ptzDirections() lacks, so a number has to leave both
// together.
std::string directionList() {
  std::string list;
  for (const auto& number : {"10", "11", "8", "9"}) {
    if (!list.empty()) list += ", ";
    list += std::string(number) + " (" + ptzDirections().at(number) + ")";
  }
  return list;
}

}  // namespace

// main hands a command to runDeviceCommand on this answer. What is neither `devices` nor `play` is
// run there as a PTZ move, so a name added here needs its own branch there.
bool isDeviceCommand(std::string_view command) {
  return command == "devices" || command == "play" || command == "ptz";
}

int runDeviceCommand(std::string_view command, const DeviceOptions& options, ResultStream& out) {
  if (command != "devices" && options.deviceId.empty()) {
    std::fprintf(stderr, "cloud-cli: %s needs --device\n", std::string(command).c_str());
    return 2;
  }
  if (command == "ptz" && options.direction.empty()) {
    std::fprintf(stderr, "cloud-cli: ptz needs --direction\n");
    return 2;
  }
  if (command == "ptz" && !ptzDirections().contains(options.direction)) {
    std::fprintf(stderr, "cloud-cli: --direction is one of %s, not '%s'\n", directionList().c_str(),
                 options.direction.c_str());
    return 2;
  }
  if (command == "play" && options.playType != "local" && options.playType != "upnp" &&
      options.playType != "p2p") {
    std::fprintf(stderr, "cloud-cli: --type is local, upnp or p2p\n");
    return 2;
  }
  if (!cloud::Login::isLogin()) return refusal(out, "no open session");

  // The refresh comes before play and ptz as well, ahead of the quality lookup. It has its own
  // timeout, and the request's wait below starts a new one: with 60 s given, such a command can
  // take about 120 s.
  const auto refreshed = fillRegistry(options.timeoutSeconds, options.settleSeconds);
  // Tested ahead of `listed`, which a closed session can leave false too; the other way round a
  // sign-out would be reported as a timeout.
  if (refreshed.signedOut) return refusal(out, kSignedOutMessage);
  if (!refreshed.listed) return refusal(out, "no device list within the time");
  if (refreshed.listError) {
    out.print({{"error", errorJson(*refreshed.listError)}});
    return 1;
  }
  auto& registry = model::CamerasManager::sharedInstance();

  if (command == "devices") {
    json devices = json::array();
    for (const auto& id : registry.devicesArray()) devices.push_back(deviceJson(id, refreshed));
    json listing = {{"devices", devices},
                    {"cameras", registry.camerasArray()},
                    {"ownCameras", registry.hostCamerasArray()},
                    {"sharedCameras", registry.sharedCamerasArray()},
                    {"gateways", registry.gatewayArray()}};
    if (!refreshed.deviceErrors.empty()) listing["errors"] = refreshErrors(refreshed);
    out.print(listing);
    // One failed device makes the status 1, though the listing with the other devices has been
    // printed in full.
    return refreshed.deviceErrors.empty() ? 0 : 1;
  }

  auto& facade = cloud::PlayViewDataManager::sharedInstance();
  const std::string& id = options.deviceId;
  bool done = false;
  json result = {{"deviceId", id}};
  bool failed = false;
  auto wait = [&] {
    SignOutWatch watch;
    bool signedOut = false;
    // `done` is tested first, so an answer that has come wins over a sign-out. The assignment
    // inside the predicate keeps the reason for stopping, which picks the message below.
    platform::mainQueue().runUntil([&] { return done || (signedOut = watch.signedOut()); },
                                   std::chrono::seconds(options.timeoutSeconds));
    if (!done) {
      result["error"] = {{"message", signedOut ? kSignedOutMessage : "no answer within the time"}};
      failed = true;
    }
    out.print(result);
    return failed ? 1 : 0;
  };

  if (command == "play") {
    // The quality can be checked only if the camera's list is known; without one the number is
    // passed on as given. This usage error shows up only after the refresh, unlike those above.
    if (const auto list = facade.getCameraReslutionArray(id); list && !options.quality.empty()) {
      std::string valid;
      bool known = false;
      for (const auto& q : *list) {
        known = known || q.number == options.quality;
        valid += (valid.empty() ? "" : ", ") + q.number + " (" + q.quality + ")";
      }
      if (!known) {
        std::fprintf(stderr, "cloud-cli: --quality for %s is one of %s, not '%s'\n", id.c_str(),
                     valid.c_str(), options.quality.c_str());
        return 2;
      }
    }
    const std::string quality = options.quality.empty()
                                    ? facade.getDefaultCameraReslutionNum(id).value_or("1")
                                    : options.quality;
    result["quality"] = quality;
    result["type"] = options.playType;
    auto urlDone = [&](std::optional<std::string> url, std::optional<std::string> error) {
      result["url"] = text(url);
      if (error) {
        result["error"] = {{"message", *error}};
        failed = true;
      }
      done = true;
    };
    if (options.playType == "local") {
      facade.getLocalPlayUrl_quality_complete(id, quality, urlDone);
    } else if (options.playType == "upnp") {
      facade.getUPNPPlayUrl_quality_complete(id, quality, urlDone);
    } else {
      facade.getP2PserverStart_quality_complete(
          id, quality,
          [&](std::optional<std::string> server, std::optional<std::string> localUrl,
              std::optional<std::string> error) {
            result["server"] = text(server);
            result["localUrl"] = text(localUrl);
            if (error) {
              result["error"] = {{"message", *error}};
              failed = true;
            }
            done = true;
          });
    }
    return wait();
  }

  // ptz: through the device service itself, so that the answer can be shown.
  result["direction"] = options.direction;
  cloud::DeviceNetManager::sharedInstance().ptzControl_action_complete(
      id, options.direction, [&](std::optional<cloud::ErrorModel> error) {
        if (error) {
          result["error"] = errorJson(*error);
          failed = true;
        }
        done = true;
      });
  return wait();
}

}  // namespace cloudcli
