/*
 * Wraps libsodium's Base64, SHA-256, HMAC-SHA256, random and comparison functions in standard
 * containers. initCrypto comes first, and its failure is thrown. The other helpers keep no state
 * between calls, and base64Decode reports bad input as an empty optional.
 */
#include "testbed/cloud-sim/SimCrypto.h"

#include <sodium.h>

#include <stdexcept>

namespace cloudsim {
namespace {

int sodiumVariant(Base64Variant variant) {
  return variant == Base64Variant::Original ? sodium_base64_VARIANT_ORIGINAL
                                            : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

}  // namespace

void initCrypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string base64Encode(const Bytes& bytes, Base64Variant variant) {
  const int v = sodiumVariant(variant);
  // The encoded length counts a terminating NUL: 3 bytes need 5 here, and the final resize leaves
  // 4 characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), v), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), v);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text, Base64Variant variant) {
  // An upper bound for either variant: 10 characters reserve 9 bytes and decode to at most 7. The
  // true length is set at the end.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium can succeed while stopping early at a foreign
  // character, so end must also have reached the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodiumVariant(variant)) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(sizeof digest * 2);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

Bytes hmacSha256(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state state;
  // The init/update/final form takes a key of any length, unlike the one-shot call with its fixed
  // key size.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  Bytes mac(crypto_auth_hmacsha256_BYTES);
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  randombytes_buf(out.data(), out.size());
  return out;
}

std::string randomToken() { return base64Encode(randomBytes(32), Base64Variant::UrlSafeNoPadding); }

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // sodium_memcmp takes a single length, so the sizes must match before it reads both buffers.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace cloudsim
