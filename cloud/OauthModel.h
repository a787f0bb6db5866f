#pragma once
// The session's token record, as the account service issues it at sign-in and
// refresh, with the two expiry stamps the client adds, and its archive form
// (the bytes kept in the secret store).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/ResultModel.h"

namespace camclient::cloud {

// Whole seconds since 1970 now, as the session's expiry rules read the clock.
std::int64_t currentSecondsTimestamp();

struct OauthModel : model::ResultModel {
  std::optional<std::int64_t> accessExpiresIn;   // seconds, from the answer
  std::optional<std::string> accessToken;        // bearer token of signed requests
  std::optional<std::int64_t> refreshExpiresIn;  // seconds, from the answer
  std::optional<std::string> refreshToken;
  std::optional<std::string> scope;
  std::optional<std::string> tokenType;
  std::optional<std::string> signToken;           // key of the request signature
  std::optional<std::int64_t> refreshExpiresTmp;  // seconds since 1970, stamped here
  std::optional<std::int64_t> accessExpiresTmp;   // seconds since 1970, stamped here

  CAMCLIENT_MODEL_FIELDS(OauthModel, accessExpiresIn, accessToken, refreshExpiresIn, refreshToken,
                         scope, tokenType, signToken, refreshExpiresTmp, accessExpiresTmp)

  // Stamps the refresh expiry at now + refreshExpiresIn and the access expiry
  // at (a second clock reading) + 3/4 of accessExpiresIn, so the access token
  // counts as run out before the server stops taking it. A missing lifetime
  // counts 0; sums that would leave the 64-bit range stop at its end.
  void setExpiresTime(const std::function<std::int64_t()>& clock = currentSecondsTimestamp);

  // The archive: a JSON object naming the class "OauthModel" and holding the
  // nine fields under their own names (absent ones left out).
  std::string archive() const;
  // None for bytes that are no archive or an archive of another class.
  static std::shared_ptr<OauthModel> unarchive(std::string_view bytes);
};

}  // namespace camclient::cloud
