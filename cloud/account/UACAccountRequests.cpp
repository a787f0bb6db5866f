// The account service's requests beyond sign-in and refresh: account
// creation, password change and reset, server-side sign-out, account
// deletion, the device list, binding, renaming and sharing.

#include "cloud/NetAPI.h"
#include "cloud/SealedPassword.h"
#include "cloud/UACNetManager.h"
#include "model/app/AppConstants.h"

namespace camclient::cloud {
namespace {

using nlohmann::json;

// The password change and reset cannot seal anything without both keys; the
// caller hears of it instead of waiting for a completion that never comes.
ErrorModel incompleteChallengeError() {
  // The code is kNoErrorCode because no service answer stands behind this error. A caller
  // recognises the failure by the presence of the ErrorModel, not by its code.
  return ErrorModel(kNoErrorCode, std::string("the challenge answer lacks its keys"));
}

// Tests that the challenge and its two optional keys are present, not what they contain. A null
// challenge gives false, so a caller may pass the answer on unchecked.
bool hasBothKeys(const std::shared_ptr<ChallengeModel>& challenge) {
  return challenge && challenge->serverPubKey && challenge->clientSecretKey;
}

// The passwords of one request sealed with one fresh nonce for the
// challenge's keys; a password that cannot be sealed becomes the empty text.
struct Sealed {
  // Already encoded for the request body; the raw nonce does not leave seal().
  std::string nonce;
  // One entry for each password given to seal(), in the same order, so fixed indexes are valid in
  // the callers.
  std::vector<std::string> passwords;
};

// Accepts a null challenge and passes on no keys in that case. The result always has as many
// entries as the input: for {old, new} it is passwords[0] for the old one and passwords[1] for the
// new one, even when one of them could not be sealed. The views are read only during the call.
Sealed seal(std::initializer_list<std::string_view> passwords,
            const std::shared_ptr<ChallengeModel>& challenge) {
  const auto nonce = makeNonce();
  Sealed sealed{encodeNonce(nonce), {}};
  // An entry is added on failure too; skipping it would shift the later passwords to the wrong
  // index.
  for (const auto password : passwords) {
    sealed.passwords.push_back(
        sealPassword(password, challenge ? challenge->serverPubKey : std::nullopt,
                     challenge ? challenge->clientSecretKey : std::nullopt, nonce)
            .value_or(""));
  }
  return sealed;
}

}  // namespace

// Joins the account service's base address, the path and the common parameters merged with `data`;
// the last argument stays empty, as these requests have no query. The result is only built here,
// and the caller hands it to postRequest.
NetRequest UACNetManager::signedAccountRequest(std::string_view path, const json& data) const {
  return getRequestURL_apiString_body_query(NetAPI::sharedInstance().uacUrl(), path,
                                            basicParams(data), std::nullopt);
}

// The common first half of the requests that carry a password. Either `complete` gets the error of
// the challenge step or `send` runs, never both, so `send` must bring its own copy of the
// completion and see that it is called. That is why the callers below copy `complete` into their
// lambda and pass it here as well, instead of moving it.
void UACNetManager::sealedRequest(std::string_view username, std::string_view action,
                                  bool needsKeys,
                                  std::function<void(const std::shared_ptr<ChallengeModel>&)> send,
                                  PlainCompletion complete) {
  requestChallenge(username, action,
                   [needsKeys, send = std::move(send), complete = std::move(complete)](
                       std::shared_ptr<ChallengeModel> challenge, std::optional<ErrorModel> error) {
                     if (error) {
                       // The completion may be empty in this path, and calling an empty
                       // std::function would throw.
                       if (complete) complete(std::move(error));
                       return;
                     }
                     // With needsKeys false an incomplete or null challenge still reaches `send`,
                     // so such a callback must cope with missing keys, as seal() does.
                     if (needsKeys && !hasBothKeys(challenge)) {
                       if (complete) complete(incompleteChallengeError());
                       return;
                     }
                     send(challenge);
                   });
}

// Creates the account in two steps, a "signup" challenge and then v1/signup. needsKeys is false,
// so the request goes out even when the challenge lacks a key. The lambda holds its own strings
// because the views may be gone when the challenge is answered; `this` may be captured since the
// manager is the static instance of sharedInstance().
void UACNetManager::regist_password_complete(std::string_view username, std::string_view password,
                                             PlainCompletion complete) {
  sealedRequest(
      username, "signup", false,
      [this, username = std::string(username), password = std::string(password),
       complete](const std::shared_ptr<ChallengeModel>& challenge) {
        const auto sealed = seal({password}, challenge);
        postRequest(uacRequestUrl("v1/signup"),
                    basicParams(json{{"username", username},
                                     {"password", sealed.passwords[0]},
                                     {"nonce", sealed.nonce},
                                     {"agentName", agentName()},
                                     {"agentToken", agentToken()},
                                     {"vendor", model::kAppVendorCode}}),
                    complete);
      },
      complete);
}

// The user name serves only to obtain the challenge; the body of v1/change-password does not
// repeat it and carries the refresh token instead. Both keys are required, so without them neither
// password is sent and the caller gets incompleteChallengeError().
void UACNetManager::changePassword_oldPsw_newPsw_complete(std::string_view username,
                                                          std::string_view oldPassword,
                                                          std::string_view newPassword,
                                                          PlainCompletion complete) {
  sealedRequest(
      username, "changepassword", true,
      [this, oldPassword = std::string(oldPassword), newPassword = std::string(newPassword),
       complete](const std::shared_ptr<ChallengeModel>& challenge) {
        // One nonce seals both passwords.
        const auto sealed = seal({oldPassword, newPassword}, challenge);
        // The refresh token is read here, after the challenge was answered, so a refresh that
        // finished in between is taken into account. "password" is the old one, "newPassword" the
        // new one, following the order given to seal().
        postRequest(
            signedAccountRequest("v1/change-password", json{{"password", sealed.passwords[0]},
                                                            {"nonce", sealed.nonce},
                                                            {"agentName", agentName()},
                                                            {"agentToken", agentToken()},
                                                            {"osName", "ios"},
                                                            {"newPassword", sealed.passwords[1]},
                                                            {"refreshToken", refreshToken()}}),
            complete);
      },
      complete);
}

// Uses the same challenge action as the password change, but a different request: it goes through
// uacRequestUrl rather than signedAccountRequest, names the account in the body and sends neither
// an old password nor a refresh token. It therefore does not draw on the tokens held in memory.
void UACNetManager::resetPassword_password_complete(std::string_view username,
                                                    std::string_view password,
                                                    PlainCompletion complete) {
  sealedRequest(
      username, "changepassword", true,
      [this, username = std::string(username), password = std::string(password),
       complete](const std::shared_ptr<ChallengeModel>& challenge) {
        const auto sealed = seal({password}, challenge);
        postRequest(uacRequestUrl("v1/reset-password"),
                    basicParams(json{{"password", sealed.passwords[0]},
                                     {"nonce", sealed.nonce},
                                     {"agentName", agentName()},
                                     {"agentToken", agentToken()},
                                     {"username", username},
                                     {"vendor", model::kAppVendorCode}}),
                    complete);
      },
      complete);
}

// Deletion is what the service calls "logout", both as challenge action and as path; the plain
// sign-out is v1/signout in logoutWithComplete. Mixing up the two paths would turn a sign-out into
// a deletion request. The tokens held in memory are not touched here.
void UACNetManager::deleteAccount_password_complete(std::string_view username,
                                                    std::string_view password,
                                                    PlainCompletion complete) {
  sealedRequest(
      username, "logout", false,
      [this, username = std::string(username), password = std::string(password),
       complete](const std::shared_ptr<ChallengeModel>& challenge) {
        const auto sealed = seal({password}, challenge);
        postRequest(uacRequestUrl("v1/logout"),
                    basicParams(json{{"username", username},
                                     {"password", sealed.passwords[0]},
                                     {"nonce", sealed.nonce},
                                     {"agentName", agentName()},
                                     {"agentToken", agentToken()},
                                     {"osName", "ios"},
                                     {"clientId", ""},
                                     {"clientSecret", ""},
                                     {"refreshToken", refreshToken()},
                                     {"vendor", model::kAppVendorCode}}),
                    complete);
      },
      complete);
}

// Only tells the service; the answer goes straight to `complete` and the tokens in memory stay.
// The body needs the current refresh token, so this must be called before discardTokens(), after
// which there would be none to send.
void UACNetManager::logoutWithComplete(PlainCompletion complete) {
  // "osname" in lower case is the service's spelling for this request.
  postRequest(uacRequestUrl("v1/signout"),
              basicParams(json{{"agentName", agentName()},
                               {"agentToken", agentToken()},
                               {"osname", "ios"},
                               {"refreshToken", refreshToken()},
                               {"vendor", model::kAppVendorCode}}),
              std::move(complete));
}

void UACNetManager::getCameraBindTokenWithDeviceId_complete(
    std::optional<std::string_view> deviceId, ModelCompletion<model::DeviceTokenModel> complete) {
  json data = {{"agentName", agentName()}, {"agentToken", agentToken()}};
  // Without a device id the field is left out altogether, rather than sent as null.
  if (deviceId) data["deviceId"] = *deviceId;
  postRequest<model::DeviceTokenModel>(signedAccountRequest("v1/req-bind", data),
                                       std::move(complete));
}

void UACNetManager::getCameraBindStatusWithDeviceId_complete(
    std::string_view deviceId, ModelCompletion<model::DeviceBindStatus> complete) {
  // The JSON library reads a list of pairs that each begin with a text as an object, so this
  // becomes {"deviceId": <id>} and not an array. The id is copied into it, so the view need not
  // outlive the call.
  postRequest<model::DeviceBindStatus>(
      signedAccountRequest("v1/bind-status", json{{"deviceId", deviceId}}), std::move(complete));
}

// Gives the same model as the status request above, but looks it up by the bind token, for when
// the caller has no device id to ask with.
void UACNetManager::checkBindStatusWithBindToken_complete(
    std::string_view bindToken, ModelCompletion<model::DeviceBindStatus> complete) {
  postRequest<model::DeviceBindStatus>(
      signedAccountRequest("v1/check-bind", json{{"bindToken", bindToken}}), std::move(complete));
}

// The new nickname travels as "name". Nothing held locally is changed here, so a caller that shows
// the name must update or refetch it after success.
void UACNetManager::changeNicknameWithDeviceId_nickname_complete(std::string_view deviceId,
                                                                 std::string_view nickname,
                                                                 PlainCompletion complete) {
  postRequest(signedAccountRequest("v1/change-alias-name",
                                   json{{"deviceId", deviceId}, {"name", nickname}}),
              std::move(complete));
}

void UACNetManager::fetchDeviceList(ModelCompletion<model::DevicesModel> complete) {
  // json::object() gives an object without fields; a default-constructed json would be null
  // instead. This is also the one request here with a v2 path.
  postRequest<model::DevicesModel>(signedAccountRequest("v2/device-list", json::object()),
                                   std::move(complete));
}

// Needs the device type next to the id, unlike unbindInvitedCamera_complete, which has its own
// path and sends the id alone.
void UACNetManager::unbindCamera_deviceType_complete(std::string_view deviceId,
                                                     std::string_view deviceType,
                                                     PlainCompletion complete) {
  postRequest(
      signedAccountRequest("v1/unbind", json{{"deviceId", deviceId}, {"deviceType", deviceType}}),
      std::move(complete));
}

void UACNetManager::shareCamera_complete(std::string_view deviceId,
                                         ModelCompletion<model::ShareCameraModel> complete) {
  postRequest<model::ShareCameraModel>(
      signedAccountRequest("v1/share-camera", json{{"deviceId", deviceId}}), std::move(complete));
}

// Takes the invite code alone; no device id is sent with it.
void UACNetManager::bindInviteCamera_complete(std::string_view inviteCode,
                                              PlainCompletion complete) {
  postRequest(signedAccountRequest("v1/bind-invite-camera", json{{"inviteCode", inviteCode}}),
              std::move(complete));
}

void UACNetManager::unbindInvitedCamera_complete(std::string_view deviceId,
                                                 PlainCompletion complete) {
  postRequest(signedAccountRequest("v1/unbind-invite-camera", json{{"deviceId", deviceId}}),
              std::move(complete));
}

// Withdraws a single share, so the invite code must go along with the device id;
// deleteShareAll_complete sends only the id and covers the whole device.
void UACNetManager::deleteShareEntry_inviteCode_complete(std::string_view deviceId,
                                                         std::string_view inviteCode,
                                                         PlainCompletion complete) {
  postRequest(signedAccountRequest("v1/delete-share-entry",
                                   json{{"deviceId", deviceId}, {"inviteCode", inviteCode}}),
              std::move(complete));
}

void UACNetManager::deleteShareAll_complete(std::string_view deviceId, PlainCompletion complete) {
  postRequest(signedAccountRequest("v1/delete-share-all", json{{"deviceId", deviceId}}),
              std::move(complete));
}

void UACNetManager::getShareInvitesInfo_complete(
    std::string_view deviceId, ModelCompletion<model::ShareUserInviteModel> complete) {
  postRequest<model::ShareUserInviteModel>(
      signedAccountRequest("v1/get-share-info", json{{"deviceId", deviceId}}), std::move(complete));
}

}  // namespace camclient::cloud
