/*
 * Computes SHA-256 and HMAC-SHA256 through OpenSSL and turns the raw bytes into text, keeping no
 * state between calls.
 */
#include "cloud/support/OpenSslReference.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace camclient::cloud::testing {

std::string opensslSha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // The high nibble goes first, so byte 0x2f becomes "2f".
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

std::string opensslUrlSafeHmac(const std::string& key, const std::string& message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: a 32-byte MAC needs 4 *
  // 11 + 1 = 45, and resizing to the returned 44 drops the NUL.
  std::string b64(4 * ((length + 2) / 3) + 1, '\0');
  b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                                      mac, static_cast<int>(length))));
  std::string out;
  for (char c : b64) {
    // For a 32-byte MAC one "=" is dropped, leaving 43 characters.
    if (c == '+')
      out.push_back('-');
    else if (c == '/')
      out.push_back('_');
    else if (c != '=')
      out.push_back(c);
  }
  return out;
}

}  // namespace camclient::cloud::testing
