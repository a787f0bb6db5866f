/*
 * Checks the crypto functions in three ways: digests against known hex strings, Base64 by encoding
 * and decoding back per variant, and sealed boxes by opening them with right and wrong inputs. The
 * box tests share a fixture with two fresh key pairs and a fresh nonce, so box bytes differ from
 * run to run and are judged by size, round trip and refusal. Decoding, sealing and opening report
 * failure through an empty optional, which keeps a failure apart from an empty result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto.h"

namespace crypto = platform::crypto;
using crypto::Base64Variant;
using crypto::Bytes;

namespace {

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Crypto, Sha256MatchesPublishedDigests) {
  EXPECT_EQ(crypto::toHex(crypto::sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(crypto::toHex(crypto::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes of text plus the padding byte and the 8-byte length make 65, one more than SHA-256's
  // 64-byte block, so this input needs a second block although the text alone fits in one.
  EXPECT_EQ(
      crypto::toHex(crypto::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
  struct Case {
    Bytes key;
    std::string message;
    std::string digest;
  };
  // Keys of 20, 4, 131 and 0 bytes lie on both sides of the 64-byte block. The order matters: the
  // check after the loop takes its digest from cases[1].
  const std::vector<Case> cases = {
      {Bytes(20, 0x0b), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytes("Jefe"), "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the hash's block is hashed first.
      {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      // The empty key (a session without sign token signs with it).
      {Bytes{}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crypto::toHex(crypto::hmacSha256(c.key, crypto::bytesOf(c.message))), c.digest)
        << c.message;
  }
  // The overload that takes text for both arguments must agree with the one that takes bytes.
  EXPECT_EQ(crypto::toHex(crypto::hmacSha256("Jefe", "what do ya want for nothing?")),
            cases[1].digest);
}

TEST(Crypto, Base64EncodesEveryVariant) {
  struct Case {
    Bytes data;
    Base64Variant variant;
    std::string text;
  };
  // The 16 bits split into 111110, 111111 and 1111 filled up with 00, that is 62, 63 and 60: "+/8"
  // in the standard alphabet and "-_8" in the URL-safe one.
  const Bytes high{0xfb, 0xff};  // uses both characters that differ between alphabets
  // One, two and three input bytes give two, three and four characters; the padded variants fill
  // up to four with "=".
  const std::vector<Case> cases = {
      {bytes(""), Base64Variant::Standard, ""},
      {bytes("f"), Base64Variant::Standard, "Zg=="},
      {bytes("fo"), Base64Variant::Standard, "Zm8="},
      {bytes("foo"), Base64Variant::Standard, "Zm9v"},
      {bytes("foobar"), Base64Variant::Standard, "Zm9vYmFy"},
      {bytes("f"), Base64Variant::StandardNoPadding, "Zg"},
      {bytes("fo"), Base64Variant::UrlSafeNoPadding, "Zm8"},
      {high, Base64Variant::Standard, "+/8="},
      {high, Base64Variant::StandardNoPadding, "+/8"},
      {high, Base64Variant::UrlSafe, "-_8="},
      {high, Base64Variant::UrlSafeNoPadding, "-_8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crypto::base64Encode(c.data, c.variant), c.text);
    auto decoded = crypto::base64Decode(c.text, c.variant);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(*decoded, c.data) << c.text;
  }
}

TEST(Crypto, Base64RejectsMalformedText) {
  struct Case {
    std::string text;
    Base64Variant variant;
  };
  // The explicit length 4 keeps the zero byte and the "v" after it. Built from the literal alone,
  // the string would end at "Zm" and be refused for its missing padding instead.
  const std::vector<Case> cases = {
      {"Zg", Base64Variant::Standard},             // padding missing
      {"Zg=", Base64Variant::Standard},            // padding short
      {"Zg==", Base64Variant::StandardNoPadding},  // padding where none is allowed
      {"+/8=", Base64Variant::UrlSafe},            // other alphabet
      {"-_8=", Base64Variant::Standard},
      {" Zm9v", Base64Variant::Standard},  // no character is skipped
      {"Zm9v\n", Base64Variant::Standard},
      {"Zm9v====", Base64Variant::Standard},    // trailing bytes
      {"Z", Base64Variant::StandardNoPadding},  // a lone character holds no byte
      {std::string("Zm\0v", 4), Base64Variant::Standard},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(crypto::base64Decode(c.text, c.variant).has_value()) << c.text;
  }
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer) {
  EXPECT_TRUE(crypto::randomBytes(0).empty());
  const Bytes a = crypto::randomBytes(32);
  const Bytes b = crypto::randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two honest 32-byte draws are equal with a chance of 1 in 2^256, so equality means a generator
  // that repeats itself.
  EXPECT_NE(a, b);
}

// GoogleTest builds a new fixture object per test, so keys and nonce are not shared between tests.
class CryptoBox : public ::testing::Test {
 protected:
  crypto::BoxKeyPair alice = crypto::boxKeyPair();
  crypto::BoxKeyPair bob = crypto::boxKeyPair();
  Bytes nonce = crypto::randomBytes(crypto::kBoxNonceBytes);
  Bytes message = bytes("correct horse battery staple");
};

TEST_F(CryptoBox, SealedBoxOpensForTheRecipientOnly) {
  ASSERT_EQ(alice.publicKey.size(), crypto::kBoxPublicKeyBytes);
  ASSERT_EQ(alice.secretKey.size(), crypto::kBoxSecretKeyBytes);
  EXPECT_NE(alice.publicKey, bob.publicKey);

  // Sealing takes the recipient's public key and the sender's secret key; opening below takes the
  // opposite half of each pair.
  auto box = crypto::boxSeal(message, nonce, bob.publicKey, alice.secretKey);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->size(), message.size() + crypto::kBoxMacBytes);

  auto opened = crypto::boxOpen(*box, nonce, alice.publicKey, bob.secretKey);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, message);

  // A stranger's key replaces first the recipient's secret key, then the sender's public key: the
  // box is bound to both sides, not just to its reader.
  const crypto::BoxKeyPair eve = crypto::boxKeyPair();
  EXPECT_FALSE(crypto::boxOpen(*box, nonce, alice.publicKey, eve.secretKey).has_value());
  EXPECT_FALSE(crypto::boxOpen(*box, nonce, eve.publicKey, bob.secretKey).has_value());
  // The box has room for message and authenticator only, so the nonce travels separately, and one
  // flipped bit in it must be enough to fail.
  Bytes otherNonce = nonce;
  otherNonce[0] ^= 1;
  EXPECT_FALSE(crypto::boxOpen(*box, otherNonce, alice.publicKey, bob.secretKey).has_value());
}

TEST_F(CryptoBox, AlteredBoxDoesNotOpen) {
  const Bytes box = *crypto::boxSeal(message, nonce, bob.publicKey, alice.secretKey);
  // Whichever end of the box holds the authenticator, these offsets hit both it and the encrypted
  // message.
  for (std::size_t i : {std::size_t{0}, crypto::kBoxMacBytes, box.size() - 1}) {
    Bytes altered = box;
    altered[i] ^= 0x80;
    EXPECT_FALSE(crypto::boxOpen(altered, nonce, alice.publicKey, bob.secretKey).has_value()) << i;
  }
  // Still longer than an authenticator, so a minimum-length check lets it pass and authentication
  // itself has to refuse it.
  const Bytes truncated(box.begin(), box.end() - 1);
  EXPECT_FALSE(crypto::boxOpen(truncated, nonce, alice.publicKey, bob.secretKey).has_value());
}

TEST_F(CryptoBox, EmptyMessageStillCarriesItsAuthenticator) {
  auto box = crypto::boxSeal({}, nonce, bob.publicKey, alice.secretKey);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->size(), crypto::kBoxMacBytes);
  auto opened = crypto::boxOpen(*box, nonce, alice.publicKey, bob.secretKey);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->empty());
}

// Buffers of exactly the wrong size: had libsodium been called with them, it
// would read past their end and AddressSanitizer would stop the test.
TEST_F(CryptoBox, WrongLengthsAreRefusedBeforeUse) {
  const Bytes shortKey(crypto::kBoxPublicKeyBytes - 1, 1);
  // A key that is too long would not be read past its end, so only a check for the exact length
  // refuses it.
  const Bytes longKey(crypto::kBoxPublicKeyBytes + 1, 1);
  const Bytes shortNonce(crypto::kBoxNonceBytes - 1, 1);
  EXPECT_FALSE(crypto::boxSeal(message, nonce, shortKey, alice.secretKey).has_value());
  EXPECT_FALSE(crypto::boxSeal(message, nonce, longKey, alice.secretKey).has_value());
  EXPECT_FALSE(crypto::boxSeal(message, nonce, bob.publicKey, shortKey).has_value());
  EXPECT_FALSE(crypto::boxSeal(message, shortNonce, bob.publicKey, alice.secretKey).has_value());

  const Bytes box = *crypto::boxSeal(message, nonce, bob.publicKey, alice.secretKey);
  EXPECT_FALSE(crypto::boxOpen(box, shortNonce, alice.publicKey, bob.secretKey).has_value());
  EXPECT_FALSE(crypto::boxOpen(box, nonce, shortKey, bob.secretKey).has_value());
  EXPECT_FALSE(crypto::boxOpen(box, nonce, alice.publicKey, shortKey).has_value());
  // Box size minus authenticator size would be -1 here, a huge number in unsigned arithmetic, so
  // the length has to be checked before that subtraction.
  const Bytes tooShort(crypto::kBoxMacBytes - 1, 0);
  EXPECT_FALSE(crypto::boxOpen(tooShort, nonce, alice.publicKey, bob.secretKey).has_value());
}

}  // namespace
