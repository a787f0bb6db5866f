/*
 * Wraps libsodium's hash, HMAC, Base64, random and box functions in spans, vectors and optionals.
 * Functions that need the library pass through ensureSodium first, so callers have no set-up step.
 * What boxSeal makes from one side's secret key and the other side's public key, boxOpen reverses
 * with the opposite halves and the same nonce. Malformed Base64 or an unusable box gives nullopt,
 * while a library that cannot start throws.
 */
#include "platform/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace platform::crypto {
namespace {

// sodium_init is thread-safe and may be called repeatedly; doing it once here
// keeps the check out of every caller.
void ensureSodium() {
  // Concurrent first calls wait for one initialisation. If it throws, the static stays unset and
  // the next call tries again. sodium_init returns 1 when it has already run, so only a negative
  // result is a failure.
  static const bool ready = [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    return true;
  }();
  (void)ready;
}

int sodiumVariant(Base64Variant variant) {
  switch (variant) {
    case Base64Variant::Standard:
      return sodium_base64_VARIANT_ORIGINAL;
    case Base64Variant::StandardNoPadding:
      return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    case Base64Variant::UrlSafe:
      return sodium_base64_VARIANT_URLSAFE;
    case Base64Variant::UrlSafeNoPadding:
      return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  }
  // Reached only by a value outside the enumeration, which a cast can produce.
  return sodium_base64_VARIANT_ORIGINAL;
}

// libsodium declares its pointer arguments non-null even for zero lengths;
// an empty span may carry a null pointer.
const std::uint8_t* ptr(std::span<const std::uint8_t> data) {
  // Static, so the returned address stays valid after the call. The length passed beside it is
  // zero, so the byte is not read.
  static constexpr std::uint8_t kNothing = 0;
  return data.empty() ? &kNothing : data.data();
}

}  // namespace

// The span borrows the text's memory and must not outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Digest sha256(std::span<const std::uint8_t> data) {
  ensureSodium();
  Digest out{};
  crypto_hash_sha256(out.data(), ptr(data), data.size());
  return out;
}

Digest sha256(std::string_view text) { return sha256(bytesOf(text)); }

Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  ensureSodium();
  crypto_auth_hmacsha256_state state;
  // The streaming form takes a key of any length (longer keys are hashed first,
  // as the standard says); the one-shot form would demand exactly 32 bytes.
  crypto_auth_hmacsha256_init(&state, ptr(key), key.size());
  crypto_auth_hmacsha256_update(&state, ptr(message), message.size());
  Digest out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  // The state is derived from the key, so it is wiped before its stack space is reused. A plain
  // memset here could be optimised away.
  sodium_memzero(&state, sizeof state);
  return out;
}

Digest hmacSha256(std::string_view key, std::string_view message) {
  return hmacSha256(bytesOf(key), bytesOf(message));
}

std::string toHex(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t byte : data) {
    // The high half comes first: 0x4F gives "4f".
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

std::string base64Encode(std::span<const std::uint8_t> data, Base64Variant variant) {
  ensureSodium();
  const int sodium = sodiumVariant(variant);
  const std::size_t capacity = sodium_base64_encoded_len(data.size(), sodium);  // includes the NUL
  std::string out(capacity, '\0');
  sodium_bin2base64(out.data(), capacity, ptr(data), data.size(), sodium);
  // Cuts the terminating NUL off the string. One byte in the Standard variant has a capacity of 5
  // and a text of 4 characters, two of them padding.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text, Base64Variant variant) {
  ensureSodium();
  // Three bytes per four characters is an upper bound for every variant.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t written = 0;
  const char* end = nullptr;
  // Empty text is a valid encoding of no bytes, and returning here keeps a possibly null pointer
  // from the library.
  if (text.empty()) return Bytes{};
  const int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(),
                                   /*ignore=*/nullptr, &written, &end, sodiumVariant(variant));
  // Given an end pointer, sodium_base642bin can report success after stopping at a character it
  // does not accept, so the whole text counts as decoded only when `end` has reached its end.
  if (rc != 0 || end != text.data() + text.size()) return std::nullopt;
  // The buffer was sized by the upper bound: "TWFu" gets 4 / 4 * 3 + 3 = 6 bytes and fills 3.
  out.resize(written);
  return out;
}

void fillRandom(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  ensureSodium();
  randombytes_buf(out.data(), out.size());
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  fillRandom(out);
  return out;
}

BoxKeyPair boxKeyPair() {
  ensureSodium();
  BoxKeyPair pair{Bytes(crypto_box_PUBLICKEYBYTES), Bytes(crypto_box_SECRETKEYBYTES)};
  crypto_box_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

// The header repeats these lengths so that its users do not need sodium.h; the build stops here if
// they differ from the library's.
static_assert(kBoxPublicKeyBytes == crypto_box_PUBLICKEYBYTES);
static_assert(kBoxSecretKeyBytes == crypto_box_SECRETKEYBYTES);
static_assert(kBoxNonceBytes == crypto_box_NONCEBYTES);
static_assert(kBoxMacBytes == crypto_box_MACBYTES);

std::optional<Bytes> boxSeal(std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> nonce,
                             std::span<const std::uint8_t> recipientPublicKey,
                             std::span<const std::uint8_t> senderSecretKey) {
  // libsodium reads fixed lengths behind these pointers: check them first.
  if (nonce.size() != kBoxNonceBytes || recipientPublicKey.size() != kBoxPublicKeyBytes ||
      senderSecretKey.size() != kBoxSecretKeyBytes) {
    return std::nullopt;
  }
  ensureSodium();
  // A 100-byte message gives a 116-byte box. The nonce is not stored in it, so the caller must get
  // it to the recipient, and must not use it again with the same keys.
  Bytes box(message.size() + kBoxMacBytes);
  if (crypto_box_easy(box.data(), ptr(message), message.size(), nonce.data(),
                      recipientPublicKey.data(), senderSecretKey.data()) != 0) {
    return std::nullopt;  // a public key of low order
  }
  return box;
}

std::optional<Bytes> boxOpen(std::span<const std::uint8_t> box, std::span<const std::uint8_t> nonce,
                             std::span<const std::uint8_t> senderPublicKey,
                             std::span<const std::uint8_t> recipientSecretKey) {
  // The box length must be checked before the subtraction below, which would wrap around for fewer
  // than 16 bytes. Exactly 16 bytes is the box of an empty message.
  if (box.size() < kBoxMacBytes || nonce.size() != kBoxNonceBytes ||
      senderPublicKey.size() != kBoxPublicKeyBytes ||
      recipientSecretKey.size() != kBoxSecretKeyBytes) {
    return std::nullopt;
  }
  ensureSodium();
  Bytes message(box.size() - kBoxMacBytes);
  // The authenticator is verified before anything is decrypted, and on failure the buffer is
  // dropped, so no unverified bytes reach the caller.
  if (crypto_box_open_easy(message.data(), box.data(), box.size(), nonce.data(),
                           senderPublicKey.data(), recipientSecretKey.data()) != 0) {
    return std::nullopt;
  }
  return message;
}

}  // namespace platform::crypto
