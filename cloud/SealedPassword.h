#pragma once
// The password as the account service takes it: sealed in a public-key box
// (crypto_box) for the server's key of one challenge, with a nonce drawn
// afresh for every request.
//
// Base64 conventions of the account service: the challenge's keys arrive in
// the standard alphabet with padding; the sealed password and the nonce go
// out in the URL-safe alphabet without padding. Decoding skips no character.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace camclient::cloud {

// 24 fresh random bytes (the box nonce).
std::vector<std::uint8_t> makeNonce();

// The nonce as the request carries it (32 characters for 24 bytes).
std::string encodeNonce(std::span<const std::uint8_t> nonce);

// The sealed password text, or none when a key is missing, does not decode,
// or is not 32 bytes long, or the nonce is not 24 bytes. Lengths are checked
// before the box is made.
std::optional<std::string> sealPassword(std::string_view password,
                                        const std::optional<std::string>& serverPublicKey,
                                        const std::optional<std::string>& clientSecretKey,
                                        std::span<const std::uint8_t> nonce);

}  // namespace camclient::cloud
