// Payload encryption: the published RC4 keystream, started afresh for every
// payload, so that encrypting twice gives the same bytes and decrypting is
// the same call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/device/DeviceCipher.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tz::device::CipherDirection;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The data comes in by value and rc4Payload changes that copy in place, so the caller's bytes,
// such as c.cipher, stay intact for later comparisons.
Bytes apply(tz::device::Rc4State& state, CipherDirection direction, const Bytes& key, Bytes data) {
  tz::device::rc4Payload(state, direction, key, data);
  return data;
}

TEST(DeviceCipher, PublishedVectorsFromTheStartOfTheKeystreamEveryTime) {
  struct Case {
    const char* key;
    const char* plain;
    Bytes cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret",
       "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  // One state serves every key and pass, so a keystream position or key schedule left over from an
  // earlier payload would break the next comparison.
  tz::device::Rc4State state{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (CipherDirection d :
         {CipherDirection::Send, CipherDirection::Receive, CipherDirection::Send}) {
      EXPECT_EQ(apply(state, d, bytesOf(c.key), bytesOf(c.plain)), c.cipher);
    }
    // RC4 only XORs with the keystream: 'P' is 0x50 and encrypts to 0xBB, so the first key byte is
    // 0xEB, and 0xBB ^ 0xEB gives 0x50 again.
    EXPECT_EQ(apply(state, CipherDirection::Receive, bytesOf(c.key), c.cipher), bytesOf(c.plain));
  }
}

TEST(DeviceCipher, NoKeyOrNoDataChangesNothing) {
  tz::device::Rc4State state{};
  // RC4's key schedule indexes the key modulo its length, which has no meaning for an empty key;
  // the payload must pass through unchanged.
  EXPECT_EQ(apply(state, CipherDirection::Send, {}, bytesOf("plain")), bytesOf("plain"));
  EXPECT_EQ(apply(state, CipherDirection::Send, bytesOf("k"), {}), Bytes{});
}

}  // namespace
