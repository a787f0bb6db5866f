/*
 * Builds the route table of one gateway and the handlers behind it. Request data of the wrong
 * shape is answered with kMalformedRequest and the first problem found. Apart from fetch-infos,
 * which hands a list of ids to the camera set, the routes go through onDevice, which finds the
 * caller's device on this gateway and runs the route's last step on it. Only view-angle-removal
 * and alias-name write to the device here; the other operations just answer.
 */
#include "testbed/cloud-sim/DeviceService.h"

#include <algorithm>

#include "testbed/cloud-sim/DataShape.h"
#include "testbed/cloud-sim/SimCrypto.h"

namespace cloudsim {
namespace {

using nlohmann::json;

Answer malformed(const std::string& problem) { return Answer::error(kMalformedRequest, problem); }

// A plain operation: the data must carry these members; the answer is an
// empty result.
struct PlainOperation {
  const char* path;
  // Checked in this order, so the first one that fails is the one reported; an empty list demands
  // nothing.
  std::vector<Member> members;
  bool scheduled = false;  // also carries "policies": three schedules
};

// Returns the first problem found, or nullopt when the schedules hold. The list itself is checked
// first, because operator[] on a const json must not be used with a key that is absent.
std::optional<std::string> policiesProblem(const json& data) {
  if (const auto problem = shapeProblem(data, {{"policies", Kind::ObjectList}})) return problem;
  // The count is exact: two schedules are refused just as four are.
  if (data["policies"].size() != 3) return std::string("\"policies\" needs three schedules");
  for (const auto& policy : data["policies"]) {
    if (const auto problem = shapeProblem(policy, {{"no", Kind::Text},
                                                   {"enable", Kind::Text},
                                                   {"startTime", Kind::Text},
                                                   {"endTime", Kind::Text},
                                                   {"weekDays", Kind::TextList}})) {
      return "a schedule: " + *problem;
    }
  }
  return std::nullopt;
}

}  // namespace

// Needs request.caller to be set. `handle` hands its answer out through the captured local, which
// is returned only when the lookup says Found. The other outcomes share the code known as
// kNoSuchDevice, and just the text tells a device of another gateway from an unknown one.
Answer DeviceService::onDevice(SimRequest& request, bool idInData,
                               const std::function<Answer(SimDevice&)>& handle) {
  const json& holder = idInData ? request.data : request.meta;
  const auto id = textMember(holder, "deviceId");
  if (!id) return malformed(idInData ? "data lacks \"deviceId\"" : "meta lacks \"deviceId\"");
  Answer answer;
  const auto found = cameras_.withDevice(request.caller->username, *id, gateway_,
                                         [&](SimDevice& device) { answer = handle(device); });
  switch (found) {
    case DeviceLookup::Found:
      return answer;
    case DeviceLookup::OtherGateway:
      return Answer::error(kNoSuchDevice, "device " + *id + " is served by another gateway");
    case DeviceLookup::NoSuchDevice:
      break;
  }
  return Answer::error(kNoSuchDevice, "no such device " + *id);
}

// Every entry is checked before the camera set is asked, so one bad entry refuses the whole
// request. The members dtype, scopes and isShare must be present, but only did is used.
Answer DeviceService::fetchInfos(SimRequest& request) {
  if (const auto problem = shapeProblem(request.data, {{"devices", Kind::ObjectList}}))
    return malformed(*problem);
  std::vector<std::string> ids;
  for (const auto& entry : request.data["devices"]) {
    if (const auto problem = shapeProblem(entry, {{"did", Kind::Text},
                                                  {"dtype", Kind::Text},
                                                  {"scopes", Kind::TextList},
                                                  {"isShare", Kind::Boolean}})) {
      return malformed("a device entry: " + *problem);
    }
    // Keeps the order of the request, and duplicates too.
    ids.push_back(entry["did"].get<std::string>());
  }
  request.notes["gateway"] = gateway_;
  return Answer::ok(cameras_.infosAnswer(request.caller->username, gateway_, ids));
}

// Builds a default answer, then lets the device's own liveSecToken settings override it key by
// key.
Answer DeviceService::liveSecToken(SimRequest& request, SimDevice& device) {
  if (const auto problem =
          shapeProblem(request.data, {{"reqType", Kind::Text}, {"quality", Kind::Text}})) {
    return malformed(*problem);
  }
  const std::string reqType = request.data["reqType"].get<std::string>();
  // The request types are texts, so they are compared as "1", "2" and "3", not as numbers.
  if (reqType != "1" && reqType != "2" && reqType != "3")
    return malformed("unknown reqType " + reqType);
  const std::string quality = request.data["quality"].get<std::string>();
  // Shared by both stream URLs: device "cam1" with quality "HD" gives "/live/cam1/HD". The quality
  // is taken as sent.
  const std::string path = "/live/" + device.deviceId + "/" + quality;
  json answer = {{"reqType", reqType},
                 {"stream",
                  {{"quality", quality},
                   {"localUrl", "rtsp://192.0.2.10:554" + path},
                   {"wanUrl", "rtsp://198.51.100.10:10554" + path}}},
                 {"token", randomToken()},
                 {"encrytMode", "1"},
                 {"sessionKey", randomToken()}};
  // Only request type "3" gets a reqServer; a device without STUN servers gets the fixed name.
  if (reqType == "3")
    answer["reqServer"] = device.stunServers.empty() ? "p2p.sim.invalid" : device.stunServers;
  // A null removes a default, an object is merged into a default object, and other values replace.
  // With {"token": null, "stream": {"quality": "SD"}} the token goes and the quality changes,
  // while both URLs stay and still carry the requested quality in their path.
  for (const auto& [key, value] : device.liveSecToken.items()) {
    if (value.is_null()) {
      // Erasing a key the answer lacks does nothing, so an override may name reqServer for all
      // request types.
      answer.erase(key);
    } else if (value.is_object() && answer.contains(key) && answer[key].is_object()) {
      // The merge goes one level deep: an object found in here replaces the inner default whole.
      for (const auto& [inner, innerValue] : value.items()) {
        if (innerValue.is_null()) {
          answer[key].erase(inner);
        } else {
          answer[key][inner] = innerValue;
        }
      }
    } else {
      // Also takes objects whose key has no default object; they are stored as they are, with
      // their inner nulls.
      answer[key] = value;
    }
  }
  return Answer::ok(answer);
}

// The handlers capture `this`, so the service must stay alive and in place for as long as one of
// them can be called.
std::vector<Route> DeviceService::routes() {
  std::vector<Route> routes;
  routes.push_back({"v1/fetch-infos", true, [this](SimRequest& r) { return fetchInfos(r); }});
  routes.push_back({"v1/live-sec-token", true, [this](SimRequest& r) {
                      // The lookup comes before the data check here, so an unknown device with bad
                      // data is answered with kNoSuchDevice, not kMalformedRequest. The inner
                      // lambda can hold references to locals because onDevice runs it before
                      // returning.
                      return onDevice(r, false, [&](SimDevice& d) { return liveSecToken(r, d); });
                    }});
  routes.push_back(
      {"v1/view-angle-removal", true, [this](SimRequest& r) {
         if (const auto problem = shapeProblem(r.data, {{"viewAngles", Kind::TextList}})) {
           return malformed(*problem);
         }
         const auto removed = textList(r.data, "viewAngles");
         return onDevice(r, false, [&](SimDevice& d) {
           // A device without this configuration has nothing to remove and still gets the empty
           // success answer.
           if (d.info && d.info->is_object() && d.info->contains("viewAnglesConfig")) {
             auto& angles = (*d.info)["viewAnglesConfig"]["viewAngles"];
             if (angles.is_array()) {
               json kept = json::array();
               for (const auto& a : angles) {
                 const auto id = textMember(a, "viewAngle");
                 // An entry without a text viewAngle cannot be matched and is kept. With angles
                 // "a", "b" and "c", a request for "b" and "x" leaves "a" and "c"; the unknown "x"
                 // is ignored.
                 if (!id || std::find(removed.begin(), removed.end(), *id) == removed.end()) {
                   kept.push_back(a);
                 }
               }
               // Writes through the reference into the device's info, so repeating the removal
               // finds no match and succeeds again.
               angles = kept;
             }
           }
           return Answer::ok(json::object());
         });
       }});
  routes.push_back({"v1/alias-name", true, [this](SimRequest& r) {
                      if (const auto problem = shapeProblem(r.data, {{"aliasName", Kind::Text}})) {
                        return malformed(*problem);
                      }
                      const std::string name = r.data["aliasName"].get<std::string>();
                      // The one route that takes the device id from the data; the other device
                      // routes read it from meta.
                      return onDevice(r, true, [&](SimDevice& d) {
                        d.conDevice["aliasName"] = name;
                        return Answer::ok(json::object());
                      });
                    }});
  routes.push_back(
      {"v1/upload-token", true, [this](SimRequest& r) {
         if (const auto problem = shapeProblem(
                 r.data, {{"resourceType", Kind::Text}, {"storageMode", Kind::Text}})) {
           return malformed(*problem);
         }
         return onDevice(r, false, [&](SimDevice& d) {
           // Drawn once and used twice, so that resourceId and the last part of uploadUrl agree.
           // The upload token is a separate draw.
           const std::string resource = randomToken().substr(0, 16);
           return Answer::ok(
               {{"resourceType", r.data["resourceType"]},
                {"resourceId", resource},
                {"storageMode", r.data["storageMode"]},
                {"uploadToken", randomToken()},
                {"uploadUrl", "https://upload.invalid/" + d.deviceId + "/" + resource},
                {"uploadTokenExpire", 3600}});
         });
       }});
  routes.push_back({"v1/time-config", true, [this](SimRequest& r) {
                      if (const auto problem = shapeProblem(r.data, {{"tzName", Kind::Text},
                                                                     {"tzValue", Kind::Text},
                                                                     {"autoAdjust", Kind::Text}})) {
                        return malformed(*problem);
                      }
                      // Echoes the settings without storing them. The check above guarantees that
                      // the three members exist.
                      return onDevice(r, false, [&](SimDevice&) {
                        return Answer::ok({{"value", "ok"},
                                           {"data",
                                            {{"tzName", r.data["tzName"]},
                                             {"tzValue", r.data["tzValue"]},
                                             {"autoAdjust", r.data["autoAdjust"]}}}});
                      });
                    }});
  routes.push_back(
      {"v1/upgrade-confirm", true, [this](SimRequest& r) {
         if (const auto problem = shapeProblem(r.data, {{"version", Kind::Text}}))
           return malformed(*problem);
         // The version must be present but is not compared with anything; a device that is found
         // always gets success.
         return onDevice(r, false, [](SimDevice&) { return Answer::ok({{"success", true}}); });
       }});
  routes.push_back({"v1/resource-reauth", true, [this](SimRequest& r) {
                      if (const auto problem =
                              shapeProblem(r.data, {{"did", Kind::Text},
                                                    {"url", Kind::Text},
                                                    {"resourceType", Kind::Text},
                                                    {"storageMode", Kind::Text}})) {
                        return malformed(*problem);
                      }
                      // The did in the data is only checked for its shape: the device, and the did
                      // in the answer, come from the id in meta.
                      return onDevice(r, false, [&](SimDevice& d) {
                        // "a/b.jpg" comes back as "a/b.jpg?renewed=1", so a renewed URL differs
                        // from the one sent.
                        return Answer::ok({{"url", r.data["url"].get<std::string>() + "?renewed=1"},
                                           {"did", d.deviceId},
                                           {"resourceType", r.data["resourceType"]}});
                      });
                    }});
  // No data members are demanded here; only the device has to exist.
  routes.push_back({"v1/cloud-stor-plan", true, [this](SimRequest& r) {
                      return onDevice(r, false,
                                      [](SimDevice&) { return Answer::ok(json::object()); });
                    }});

  // Operations that differ only in the data they demand; a trailing true adds the three schedules.
  // v1/snapshot wants a deviceId in its data, yet the device is still looked up by the one in
  // meta.
  const PlainOperation plain[] = {
      {"v1/ptz-control", {{"action", Kind::Text}}},
      {"v1/view-angle-turn", {{"viewAngle", Kind::Text}}},
      {"v1/move-monitor-config", {{"enable", Kind::Text}, {"susceptiveness", Kind::Text}}, true},
      {"v1/night-vision-config", {{"nightMode", Kind::Text}}},
      {"v1/audio-config", {{"micEnable", Kind::Text}, {"speakerVolume", Kind::Text}}},
      {"v1/orientation-config", {{"orientationValue", Kind::Text}}},
      {"v1/local-stor-config",
       {{"enable", Kind::Text},
        {"nasPath", Kind::Text},
        {"playUrlRoot", Kind::Text},
        {"quality", Kind::Text},
        {"storageType", Kind::Text},
        {"triggerMode", Kind::Text},
        {"writeMode", Kind::Text}},
       true},
      {"v1/cloud-stor-config", {{"enable", Kind::Text}}, true},
      {"v1/snapshot", {{"deviceId", Kind::Text}}},
      {"v1/upload-notify",
       {{"resourceType", Kind::Text},
        {"resourceId", Kind::Text},
        {"storageMode", Kind::Text},
        {"fileName", Kind::Text},
        {"viewAngle", Kind::Text}}},
      {"v1/remove", {}},
      {"v1/restart", {}},
      {"v1/reset", {}},
      {"v1/tfcard-format", {}},
      {"v1/sub-pairing-mode", {}},
  };
  for (const auto& op : plain) {
    // The members and the flag are copied into the handler, because the table is gone once this
    // method returns. The path points to a string literal, which lives as long as the program.
    routes.push_back(
        {op.path, true, [this, members = op.members, scheduled = op.scheduled](SimRequest& r) {
           for (const auto& m : members) {
             // One member per check keeps the report in table order; for v1/restart and the others
             // with no members the loop does not run.
             if (const auto problem = shapeProblem(r.data, {m})) return malformed(*problem);
           }
           if (scheduled) {
             // Comes after the plain members: v1/cloud-stor-config without "enable" reports that
             // first, even if its schedules are wrong too.
             if (const auto problem = policiesProblem(r.data)) return malformed(*problem);
           }
           // The lookup is done although the device is not touched, so that an unknown one is
           // still refused. Even v1/remove and v1/reset leave the device as it was.
           return onDevice(r, false, [](SimDevice&) { return Answer::ok(json::object()); });
         }});
  }
  return routes;
}

}  // namespace cloudsim
