// Sealing the password for the account service: the box opens with the other
// half of each key pair, lengths are checked before the box is made, and the
// nonce is fresh each time.

#include <gtest/gtest.h>

#include <set>

#include "cloud/SealedPassword.h"
#include "platform/crypto.h"

namespace camclient::cloud {
namespace {

namespace crypto = platform::crypto;

struct Challenge {
  crypto::BoxKeyPair server = crypto::boxKeyPair();
  crypto::BoxKeyPair client = crypto::boxKeyPair();
  std::string serverPublic() const {
    return crypto::base64Encode(server.publicKey, crypto::Base64Variant::Standard);
  }
  std::string clientSecret() const {
    return crypto::base64Encode(client.secretKey, crypto::Base64Variant::Standard);
  }
};

std::optional<std::string> openSealed(const Challenge& c, const std::string& sealed,
                                      std::span<const std::uint8_t> nonce) {
  const auto box = crypto::base64Decode(sealed, crypto::Base64Variant::UrlSafeNoPadding);
  if (!box) return std::nullopt;
  const auto plain = crypto::boxOpen(*box, nonce, c.client.publicKey, c.server.secretKey);
  if (!plain) return std::nullopt;
  return std::string(plain->begin(), plain->end());
}

TEST(SealPassword, TheServerOpensTheBox) {
  const Challenge c;
  const auto nonce = makeNonce();
  for (const std::string password : {"secret", "pässwörd ☃", ""}) {
    const auto sealed = sealPassword(password, c.serverPublic(), c.clientSecret(), nonce);
    ASSERT_TRUE(sealed);
    const auto box = crypto::base64Decode(*sealed, crypto::Base64Variant::UrlSafeNoPadding);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), password.size() + 16);  // UTF-8 bytes plus the authenticator
    EXPECT_EQ(openSealed(c, *sealed, nonce), password);
  }
}

TEST(SealPassword, GivesNoneForUnusableKeysOrNonce) {
  const Challenge c;
  const auto nonce = makeNonce();
  const std::string shortKey =
      crypto::base64Encode(crypto::randomBytes(31), crypto::Base64Variant::Standard);
  const std::string longKey =
      crypto::base64Encode(crypto::randomBytes(33), crypto::Base64Variant::Standard);
  const std::string urlSafeKey =
      crypto::base64Encode(c.server.publicKey, crypto::Base64Variant::UrlSafeNoPadding);
  struct Case {
    std::optional<std::string> server;
    std::optional<std::string> client;
    std::size_t nonceBytes;
  };
  const Case cases[] = {
      {std::nullopt, c.clientSecret(), 24},
      {c.serverPublic(), std::nullopt, 24},
      {"not base64!", c.clientSecret(), 24},
      {c.serverPublic() + " ", c.clientSecret(), 24},  // no character is skipped
      {shortKey, c.clientSecret(), 24},
      {c.serverPublic(), longKey, 24},
      {c.serverPublic(), c.clientSecret(), 23},
      {c.serverPublic(), c.clientSecret(), 25},
  };
  for (const auto& k : cases) {
    const auto n = crypto::randomBytes(k.nonceBytes);
    EXPECT_FALSE(sealPassword("pw", k.server, k.client, n));
  }
  // The keys use the standard alphabet; a URL-safe text without padding is
  // another variant (here it has no "=" so padding alone tells them apart).
  EXPECT_FALSE(sealPassword("pw", urlSafeKey, c.clientSecret(), nonce));
}

TEST(SealPassword, NonceIsFreshAndEncodedIn32Characters) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    const auto nonce = makeNonce();
    ASSERT_EQ(nonce.size(), 24u);
    const std::string text = encodeNonce(nonce);
    EXPECT_EQ(text.size(), 32u);
    EXPECT_TRUE(seen.insert(text).second);
  }
}

}  // namespace
}  // namespace camclient::cloud
