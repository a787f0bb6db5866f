// Hashes, message authentication, Base64, random bytes and public-key boxes,
// over libsodium. Every function may be called from any thread; libsodium is
// initialised once, on first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;  // SHA-256 and HMAC-SHA256 output

// The bytes of a text, without copying (UTF-8 texts are hashed as their bytes).
std::span<const std::uint8_t> bytesOf(std::string_view text);

Digest sha256(std::span<const std::uint8_t> data);
Digest sha256(std::string_view text);

// HMAC-SHA256 (RFC 2104) with a key of any length, the empty key included.
Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
Digest hmacSha256(std::string_view key, std::string_view message);

// Lower-case hexadecimal, two digits per byte.
std::string toHex(std::span<const std::uint8_t> data);

enum class Base64Variant {
  Standard,           // A-Z a-z 0-9 + /, "=" padding
  StandardNoPadding,  // A-Z a-z 0-9 + /, no padding
  UrlSafe,            // A-Z a-z 0-9 - _, "=" padding
  UrlSafeNoPadding,   // A-Z a-z 0-9 - _, no padding
};

std::string base64Encode(std::span<const std::uint8_t> data,
                         Base64Variant variant = Base64Variant::Standard);

// Decodes the whole text in the given variant. No character is skipped:
// white space, characters of another alphabet, wrong or missing padding
// (for the padded variants) or trailing bytes all give std::nullopt.
std::optional<Bytes> base64Decode(std::string_view text,
                                  Base64Variant variant = Base64Variant::Standard);

void fillRandom(std::span<std::uint8_t> out);
Bytes randomBytes(std::size_t count);

// Public-key authenticated encryption (Curve25519, XSalsa20, Poly1305).
inline constexpr std::size_t kBoxPublicKeyBytes = 32;
inline constexpr std::size_t kBoxSecretKeyBytes = 32;
inline constexpr std::size_t kBoxNonceBytes = 24;
inline constexpr std::size_t kBoxMacBytes = 16;

struct BoxKeyPair {
  Bytes publicKey;  // kBoxPublicKeyBytes
  Bytes secretKey;  // kBoxSecretKeyBytes
};

BoxKeyPair boxKeyPair();

// Encrypts and authenticates `message` for the holder of `recipientPublicKey`,
// from the holder of `senderSecretKey`. The result is the 16-byte
// authenticator followed by the encrypted bytes (message size + kBoxMacBytes).
// std::nullopt when a key or the nonce has the wrong length.
std::optional<Bytes> boxSeal(std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> nonce,
                             std::span<const std::uint8_t> recipientPublicKey,
                             std::span<const std::uint8_t> senderSecretKey);

// Checks and decrypts the output of boxSeal. std::nullopt when a length is
// wrong, the box is shorter than its authenticator, or the box does not
// verify (altered bytes, wrong keys or nonce).
std::optional<Bytes> boxOpen(std::span<const std::uint8_t> box, std::span<const std::uint8_t> nonce,
                             std::span<const std::uint8_t> senderPublicKey,
                             std::span<const std::uint8_t> recipientSecretKey);

}  // namespace platform::crypto
