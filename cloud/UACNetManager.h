#pragma once
// The client of the account service: challenge, sign-in with the sealed
// password, and token refresh, with what is stored when they succeed. The
// tokens themselves live in the session credentials it is given (see
// SessionCredentials.h); its token calls read and write those.
//
// Token refreshes are shared: while one is in flight, every other request
// that needs one waits for it. An answer that arrives after the tokens
// changed otherwise (a newer sign-in, a sign-out) is dropped, so an older
// answer never overwrites newer tokens.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/ChallengeModel.h"
#include "cloud/NetManager.h"
#include "cloud/OauthModel.h"
#include "model/binding/BindingModels.h"
#include "model/device/DeviceListModels.h"

namespace camclient::cloud {

class UACNetManager final : public NetManager {
 public:
  static UACNetManager& sharedInstance();

  // The tokens in memory, or the empty text.
  std::string accessToken() const;
  std::string refreshToken() const;

  // Challenge with action "signin", then the sign-in. No error: signed in.
  void login_password_complete(std::string_view username, std::string_view password,
                               PlainCompletion completion);
  void requestChallenge(std::string_view username, std::string_view action,
                        ModelCompletion<ChallengeModel> completion);
  void postSignin(std::string_view username, std::string_view password,
                  const std::shared_ptr<ChallengeModel>& challenge, PlainCompletion completion);
  // Refreshes the tokens, or joins the refresh already in flight.
  void refreshAccessTokenWithComplete(PlainCompletion completion);

  // The account's other requests (cloud/account/UACAccountRequests.cpp).
  // Sealed ones ask for a challenge first; a failed challenge completes
  // with its error. The password change and reset need both keys of the
  // challenge and complete with an error without them.
  void regist_password_complete(std::string_view username, std::string_view password,
                                PlainCompletion complete);
  void changePassword_oldPsw_newPsw_complete(std::string_view username,
                                             std::string_view oldPassword,
                                             std::string_view newPassword,
                                             PlainCompletion complete);
  void resetPassword_password_complete(std::string_view username, std::string_view password,
                                       PlainCompletion complete);
  void deleteAccount_password_complete(std::string_view username, std::string_view password,
                                       PlainCompletion complete);
  void logoutWithComplete(PlainCompletion complete);
  void getCameraBindTokenWithDeviceId_complete(std::optional<std::string_view> deviceId,
                                               ModelCompletion<model::DeviceTokenModel> complete);
  void getCameraBindStatusWithDeviceId_complete(std::string_view deviceId,
                                                ModelCompletion<model::DeviceBindStatus> complete);
  void checkBindStatusWithBindToken_complete(std::string_view bindToken,
                                             ModelCompletion<model::DeviceBindStatus> complete);
  void changeNicknameWithDeviceId_nickname_complete(std::string_view deviceId,
                                                    std::string_view nickname,
                                                    PlainCompletion complete);
  void fetchDeviceList(ModelCompletion<model::DevicesModel> complete);
  void unbindCamera_deviceType_complete(std::string_view deviceId, std::string_view deviceType,
                                        PlainCompletion complete);
  void shareCamera_complete(std::string_view deviceId,
                            ModelCompletion<model::ShareCameraModel> complete);
  void bindInviteCamera_complete(std::string_view inviteCode, PlainCompletion complete);
  void unbindInvitedCamera_complete(std::string_view deviceId, PlainCompletion complete);
  void deleteShareEntry_inviteCode_complete(std::string_view deviceId, std::string_view inviteCode,
                                            PlainCompletion complete);
  void deleteShareAll_complete(std::string_view deviceId, PlainCompletion complete);
  void getShareInvitesInfo_complete(std::string_view deviceId,
                                    ModelCompletion<model::ShareUserInviteModel> complete);

  using SigningCredentials = SessionCredentials::Signing;
  // The bearer token and the signature key of one moment, taken together.
  SigningCredentials signingCredentials() const;

  // Copies a stored record's tokens; forgets the tokens and the stored record.
  void useTokensOf(const OauthModel& record);
  void discardTokens();

 private:
  UACNetManager();

  NetRequest signedAccountRequest(std::string_view path, const nlohmann::json& data) const;
  // Asks for a challenge with `action`, then runs `send` with its answer.
  void sealedRequest(std::string_view username, std::string_view action, bool needsKeys,
                     std::function<void(const std::shared_ptr<ChallengeModel>&)> send,
                     PlainCompletion complete);
};

}  // namespace camclient::cloud
