/*
 * Turns start-up and capability requests into answers, taking device data from a CameraSet that
 * the services hold by reference. Each route's lambda captures its service, so the service must
 * outlive the routes it hands out. The start-up handlers check the shape of the request data first
 * and answer kMalformedRequest before they touch the cameras. The capability route goes straight
 * to the lookup and reports an empty result as kNoSuchDevice.
 */
#include "testbed/cloud-sim/StartUpService.h"

#include "testbed/cloud-sim/DataShape.h"

namespace cloudsim {

std::vector<Route> StartUpService::routes() {
  return {{"v1/app-startup", true, [this](SimRequest& r) { return appStartUp(r); }},
          {"v1/dev-config", true, [this](SimRequest& r) { return devConfig(r); }},
          {"v1/wipe-data", true, [this](SimRequest& r) { return wipeData(r); }}};
}

Answer StartUpService::appStartUp(SimRequest& request) {
  if (const auto problem = shapeProblem(request.data, {{"appVendorCode", Kind::Text}})) {
    return Answer::error(kMalformedRequest, *problem);
  }
  return Answer::ok(cameras_.startUpAnswer());
}

Answer StartUpService::devConfig(SimRequest& request) {
  if (const auto problem = shapeProblem(request.data, {{"devices", Kind::ObjectList}})) {
    return Answer::error(kMalformedRequest, *problem);
  }
  std::vector<std::string> ids;
  for (const auto& entry : request.data["devices"]) {
    if (const auto problem =
            shapeProblem(entry, {{"deviceId", Kind::Text}, {"deviceType", Kind::Text}})) {
      return Answer::error(kMalformedRequest, "a device entry: " + *problem);
    }
    ids.push_back(entry["deviceId"].get<std::string>());
  }
  // Reached only once all entries have passed, so a refused request leaves no count here. An id
  // that is listed twice counts twice.
  request.notes["requestedIds"] = ids.size();
  return Answer::ok(cameras_.summariesAnswer(request.caller->username, ids));
}

Answer StartUpService::wipeData(SimRequest& request) {
  if (const auto problem = shapeProblem(request.data, {{"dids", Kind::TextList}})) {
    return Answer::error(kMalformedRequest, *problem);
  }
  for (const auto& id : textList(request.data, "dids")) {
    const auto found = cameras_.withDevice(request.caller->username, id, "", [](SimDevice&) {});
    // The first id not found for this caller ends the request with an error that names it; later
    // ids are not looked up.
    if (found != DeviceLookup::Found) return Answer::error(kNoSuchDevice, "no such device " + id);
  }
  return Answer::ok(nlohmann::json::object());
}

std::vector<Route> CapabilityService::routes() {
  return {{"v1/capability", true, [this](SimRequest& r) {
             const auto answer =
                 cameras_.capabilityAnswer(r.caller->username, textMember(r.data, "deviceId"),
                                           textMember(r.data, "deviceMode"));
             if (!answer) return Answer::error(kNoSuchDevice, "no such device or device model");
             return Answer::ok(*answer);
           }}};
}

}  // namespace cloudsim
