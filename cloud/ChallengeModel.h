#pragma once
// The answer of the account service's challenge: a key pair made for this
// one request. The client seals the password to `serverPubKey` with
// `clientSecretKey`; it does not read `clientPubKey`.

#include <optional>
#include <string>

#include "model/ResultModel.h"

namespace camclient::cloud {

struct ChallengeModel : model::ResultModel {
  std::optional<std::string> serverPubKey;     // 32 bytes, Base64
  std::optional<std::string> clientPubKey;     // 32 bytes, Base64
  std::optional<std::string> clientSecretKey;  // 32 bytes, Base64

  CAMCLIENT_MODEL_FIELDS(ChallengeModel, serverPubKey, clientPubKey, clientSecretKey)
};

}  // namespace camclient::cloud
