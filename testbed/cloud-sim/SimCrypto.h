#pragma once
// The simulated cloud's own crypto helpers over libsodium. They are kept apart
// from the client's platform layer on purpose: the simulator checks what the
// client computed, so it must not share the client's code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloudsim {

using Bytes = std::vector<std::uint8_t>;

// The account service's Base64 conventions: the challenge keys travel in the
// standard alphabet with padding, the sealed password and the nonce in the
// URL-safe alphabet without padding.
enum class Base64Variant { Original, UrlSafeNoPadding };

// Must be called once before any other helper (sodium_init).
void initCrypto();

std::string base64Encode(const Bytes& bytes, Base64Variant variant);
// Strict decoding: no characters are ignored; none on any malformed input.
std::optional<Bytes> base64Decode(std::string_view text, Base64Variant variant);

std::string sha256Hex(std::string_view data);
Bytes hmacSha256(std::string_view key, std::string_view message);
Bytes randomBytes(std::size_t count);
// A fresh random token text (32 random bytes, URL-safe Base64).
std::string randomToken();
// Equal length and equal content, compared in constant time.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace cloudsim
