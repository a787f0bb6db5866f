/*
 * Builds the table of account and device routes, each a name, a flag and a handler that turns a
 * request into an Answer. Handlers that read data fields check their shape first, since the reads
 * take them as texts that exist. Device records live in `cameras_` and are reached by the caller's
 * username and a device id; onDevice runs a change on the one found. Invites are kept in the
 * device record, bind tokens in the service itself under `mutex_`. Handlers that need either hold
 * `this`, so the service has to outlive the routes it returned.
 */
#include "testbed/cloud-sim/AccountDevicesService.h"

#include "testbed/cloud-sim/DataShape.h"
#include "testbed/cloud-sim/SimCrypto.h"

namespace cloudsim {
namespace {

using nlohmann::json;

Answer malformed(const std::string& problem) { return Answer::error(kMalformedRequest, problem); }

// Makes sure that the invite record and its list exist, replacing an `invites` that is no array,
// and returns a reference into the device. Use it inside a withDevice change, where the device is
// at hand.
json& invitesOf(SimDevice& device) {
  if (!device.invite) device.invite = json{{"deviceId", device.deviceId}};
  json& invite = *device.invite;
  if (!invite.contains("invites") || !invite["invites"].is_array())
    invite["invites"] = json::array();
  return invite["invites"];
}

}  // namespace

// `change` runs only if the caller's device is found. `result` is fixed before that, so a handler
// that answers with something read from the device has to carry it out of `change` itself, as
// v1/get-share-info does. request.caller must be set.
Answer AccountDevicesService::onDevice(SimRequest& request,
                                       const std::function<void(SimDevice&)>& change,
                                       const json& result) {
  if (const auto problem = shapeProblem(request.data, {{"deviceId", Kind::Text}}))
    return malformed(*problem);
  const std::string id = request.data["deviceId"].get<std::string>();
  if (cameras_.withDevice(request.caller->username, id, "", change) != DeviceLookup::Found) {
    return Answer::error(kNoSuchDevice, "no such device " + id);
  }
  return Answer::ok(result);
}

std::vector<Route> AccountDevicesService::routes() {
  std::vector<Route> routes;
  routes.push_back({"v2/device-list", true, [this](SimRequest& r) {
                      return Answer::ok(cameras_.deviceListAnswer(r.caller->username));
                    }});
  routes.push_back({"v1/change-alias-name", true, [this](SimRequest& r) {
                      // Only the name is checked here; onDevice checks the deviceId.
                      if (const auto problem = shapeProblem(r.data, {{"name", Kind::Text}}))
                        return malformed(*problem);
                      const std::string name = r.data["name"].get<std::string>();
                      return onDevice(r, [&](SimDevice& d) { d.conDevice["aliasName"] = name; });
                    }});
  routes.push_back(
      {"v1/unbind", true, [this](SimRequest& r) {
         // deviceType has to be there but takes no part in the removal, which goes by username and
         // id.
         if (const auto problem =
                 shapeProblem(r.data, {{"deviceId", Kind::Text}, {"deviceType", Kind::Text}})) {
           return malformed(*problem);
         }
         if (!cameras_.removeDevice(r.caller->username, r.data["deviceId"].get<std::string>())) {
           return Answer::error(kNoSuchDevice, "no such device");
         }
         return Answer::ok(json::object());
       }});
  routes.push_back({"v1/req-bind", true, [this](SimRequest& r) {
                      if (const auto problem = shapeProblem(
                              r.data, {{"agentName", Kind::Text}, {"agentToken", Kind::Text}})) {
                        return malformed(*problem);
                      }
                      const std::string token = randomToken();
                      // Guards `bindTokens_` here and in v1/check-bind; the token is made before
                      // the lock is taken.
                      std::lock_guard lock(mutex_);
                      bindTokens_.insert(token);
                      return Answer::ok({{"token", token}, {"expireSec", 600}});
                    }});
  routes.push_back({"v1/bind-status", true, [this](SimRequest& r) {
                      if (const auto problem = shapeProblem(r.data, {{"deviceId", Kind::Text}}))
                        return malformed(*problem);
                      const std::string id = r.data["deviceId"].get<std::string>();
                      // The empty change makes withDevice a plain test of whether the caller has
                      // the device. Not having it is a normal answer with retCode 1, not an error.
                      const bool bound =
                          cameras_.withDevice(r.caller->username, id, "", [](SimDevice&) {}) ==
                          DeviceLookup::Found;
                      json result = {{"deviceId", id}, {"retCode", bound ? 0 : 1}};
                      if (bound) result["oriAccount"] = {{"username", r.caller->username}};
                      return Answer::ok(result);
                    }});
  routes.push_back({"v1/check-bind", true, [this](SimRequest& r) {
                      if (const auto problem = shapeProblem(r.data, {{"bindToken", Kind::Text}}))
                        return malformed(*problem);
                      std::lock_guard lock(mutex_);
                      if (!bindTokens_.contains(r.data["bindToken"].get<std::string>())) {
                        return malformed("unknown bind token");
                      }
                      return Answer::ok({{"retCode", 1}});  // no camera has used it yet
                    }});
  routes.push_back({"v1/share-camera", true, [this](SimRequest& r) {
                      // Made outside the change because the same code goes into the stored invite
                      // and into the answer's shareurl.
                      const std::string code = randomToken().substr(0, 12);
                      return onDevice(
                          r,
                          [&](SimDevice& d) {
                            invitesOf(d).push_back({{"inviteCode", code},
                                                    {"status", "0"},
                                                    {"url", "https://share.invalid/" + code}});
                          },
                          {{"shareurl", "https://share.invalid/" + code}});
                    }});
  routes.push_back({"v1/get-share-info", true, [this](SimRequest& r) {
                      // Stays null only if the change never ran, and then onDevice's error is the
                      // answer. Otherwise the change has copied a record that invitesOf made sure
                      // exists, and onDevice's own ok answer is dropped.
                      json invite;
                      const Answer answer = onDevice(r, [&](SimDevice& d) {
                        invitesOf(d);
                        invite = *d.invite;
                      });
                      return invite.is_null() ? answer : Answer::ok({{"userinvite", invite}});
                    }});
  routes.push_back({"v1/bind-invite-camera", true, [](SimRequest& r) {
                      // Only the form of the request is checked; no device or invite changes.
                      if (const auto problem = shapeProblem(r.data, {{"inviteCode", Kind::Text}}))
                        return malformed(*problem);
                      return Answer::ok(json::object());
                    }});
  routes.push_back(
      {"v1/unbind-invite-camera", true, [this](SimRequest& r) {
         if (const auto problem = shapeProblem(r.data, {{"deviceId", Kind::Text}}))
           return malformed(*problem);
         if (!cameras_.removeDevice(r.caller->username, r.data["deviceId"].get<std::string>())) {
           return Answer::error(kNoSuchDevice, "no such device");
         }
         return Answer::ok(json::object());
       }});
  routes.push_back({"v1/delete-share-entry", true, [this](SimRequest& r) {
                      if (const auto problem = shapeProblem(r.data, {{"inviteCode", Kind::Text}}))
                        return malformed(*problem);
                      const std::string code = r.data["inviteCode"].get<std::string>();
                      return onDevice(r, [&](SimDevice& d) {
                        json& invites = invitesOf(d);
                        // erase() makes `it` unusable, so the loop stops at the first match. An
                        // unknown code removes nothing and still gets the ok answer.
                        for (auto it = invites.begin(); it != invites.end(); ++it) {
                          if (it->value("inviteCode", "") == code) {
                            invites.erase(it);
                            break;
                          }
                        }
                      });
                    }});
  routes.push_back({"v1/delete-share-all", true, [this](SimRequest& r) {
                      // Assigns through the reference, so only the list is emptied and the rest of
                      // the invite record stays.
                      return onDevice(r, [](SimDevice& d) { invitesOf(d) = json::array(); });
                    }});
  // The one route with `false` as its flag, and its handler does not touch r.caller.
  routes.push_back({"v1/signout", false, [](SimRequest& r) {
                      if (const auto problem = shapeProblem(r.data, {{"agentName", Kind::Text},
                                                                     {"agentToken", Kind::Text},
                                                                     {"osname", Kind::Text},
                                                                     {"refreshToken", Kind::Text},
                                                                     {"vendor", Kind::Text}})) {
                        return malformed(*problem);
                      }
                      return Answer::ok(json::object());
                    }});
  return routes;
}

}  // namespace cloudsim
