/*
 * Seals a password for the account service and encodes the nonce that travels with it. One
 * makeNonce result must go to both sealPassword and encodeNonce, because the box opens only with
 * the nonce that sealed it. Failures in sealPassword come back as an empty optional.
 */
#include "cloud/SealedPassword.h"

#include "platform/crypto.h"

namespace camclient::cloud {
namespace {

using platform::crypto::Base64Variant;
constexpr Base64Variant kKeyVariant = Base64Variant::Standard;
constexpr Base64Variant kOutputVariant = Base64Variant::UrlSafeNoPadding;

}  // namespace

// A nonce must not repeat under the same key pair, so draw a new one for each box.
std::vector<std::uint8_t> makeNonce() {
  return platform::crypto::randomBytes(platform::crypto::kBoxNonceBytes);
}

std::string encodeNonce(std::span<const std::uint8_t> nonce) {
  return platform::crypto::base64Encode(nonce, kOutputVariant);
}

std::optional<std::string> sealPassword(std::string_view password,
                                        const std::optional<std::string>& serverPublicKey,
                                        const std::optional<std::string>& clientSecretKey,
                                        std::span<const std::uint8_t> nonce) {
  if (!serverPublicKey || !clientSecretKey) return std::nullopt;
  const auto server = platform::crypto::base64Decode(*serverPublicKey, kKeyVariant);
  const auto client = platform::crypto::base64Decode(*clientSecretKey, kKeyVariant);
  // Both keys must decode before their sizes are read, since the optionals are dereferenced next.
  if (!server || !client) return std::nullopt;
  if (server->size() != platform::crypto::kBoxPublicKeyBytes ||
      client->size() != platform::crypto::kBoxSecretKeyBytes ||
      nonce.size() != platform::crypto::kBoxNonceBytes) {
    return std::nullopt;
  }
  const auto box =
      platform::crypto::boxSeal(platform::crypto::bytesOf(password), nonce, *server, *client);
  if (!box) return std::nullopt;
  return platform::crypto::base64Encode(*box, kOutputVariant);
}

}  // namespace camclient::cloud
