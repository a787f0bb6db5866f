// MD5 against the RFC 1321 test suite and block-boundary inputs; RC4 against
// the published test vectors (RFC 6229 and the classic short ones).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/src/md5.h"
#include "sdk/src/rc4.h"

namespace {

std::string hexOf(const uint8_t* bytes, size_t n) {
  std::string text;
  // Two hex digits and the terminator that snprintf adds.
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), "%02x", bytes[i]);
    text += b;
  }
  return text;
}

std::string md5Hex(const std::string& input) {
  uint8_t digest[16];
  MD5Buffer(input.data(), input.size(), digest);
  return hexOf(digest, 16);
}

// Padding adds one marker byte and an 8-byte length. 55 bytes fill a block exactly (55 + 1 + 8 =
// 64), while 56 spill into a second one.
TEST(Md5, Rfc1321TestSuiteAndBlockBoundaries) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // The padding's edge cases: 55 and 56 bytes, one block less one, one and two whole blocks.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const auto& [input, digest] : vectors) {
    SCOPED_TRACE(input.size());
    EXPECT_EQ(md5Hex(input), digest);
  }
}

// The cuts run 0, 7, 14 up to 196, so the first update may be empty, end inside a block or span
// several blocks. The digest must not depend on where the input was divided.
TEST(Md5, PiecewiseUpdatesEqualOneUpdateAndFinalZeroesTheContext) {
  std::string input(200, '\0');
  for (size_t i = 0; i < input.size(); ++i) {
    // 13 is odd, so the 200 byte values are all different, and bytes that are lost, repeated or
    // put in the wrong place change the digest.
    input[i] = static_cast<char>(i * 13 + 1);
  }
  const std::string whole = md5Hex(input);
  for (size_t cut = 0; cut <= input.size(); cut += 7) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, input.data(), cut);
    MD5Update(&context, input.data() + cut, input.size() - cut);
    uint8_t digest[16];
    MD5Final(digest, &context);
    EXPECT_EQ(hexOf(digest, 16), whole) << "cut at " << cut;
    const MD5Context zero{};
    // The whole structure is compared, so buffered input has to be cleared along with the running
    // state.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(zero)), 0);
  }
}

TEST(Md5, FileDigestCoversTheWholeFile) {
  // mkstemp replaces the X's in place, so the template must be a writable string, and `path` is
  // valid only while pathText is unchanged.
  std::string pathText = testing::TempDir() + "md5-file-XXXXXX";
  char* path = pathText.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 31 + 7);
  }
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  char hex[33];
  // Filled with non-zero bytes so that STREQ passes only if MD5File writes the terminator after
  // the 32 digits itself.
  std::memset(hex, 'x', sizeof(hex));
  EXPECT_EQ(MD5File(path, hex), 1);
  EXPECT_STREQ(hex,
               "7aa168c7ccb71034c84662c1f56456e1");  // two whole 4096-byte blocks and a partial one
  unlink(path);
  // With the file gone, opening it fails and the result is 0 instead of 1.
  EXPECT_EQ(MD5File(path, hex), 0);
}

// RC4 XORs its keystream with the data, so encrypting zeros yields the keystream itself. The key
// is scheduled anew on each call, so the output starts at offset 0.
std::vector<uint8_t> keystream(const std::vector<uint8_t>& key, size_t length) {
  rc4_state state;
  rc4_ks(&state, key.data(), key.size());
  std::vector<uint8_t> zeros(length, 0), out(length);
  rc4_encrypt(&state, zeros.data(), out.data(), length);
  return out;
}

TEST(Rc4, Rfc6229Keystreams) {
  struct Row {
    std::vector<uint8_t> key;
    size_t offset;
    const char* stream;
  };
  std::vector<uint8_t> key256;
  // The 256-bit key is the 32 bytes 1 to 32 in ascending order.
  for (uint8_t i = 1; i <= 32; ++i) {
    key256.push_back(i);
  }
  const std::vector<Row> rows = {
      {{1, 2, 3, 4, 5}, 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {{1, 2, 3, 4, 5}, 16, "6982944f18fc82d589c403a47a0d0919"},
      {{1, 2, 3, 4, 5}, 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {{1, 2, 3, 4, 5}, 4096, "ff25b58995996707e51fbdf08b34d875"},
      {key256, 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {key256, 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    // The stream cannot be entered midway: for offset 4096 all 4112 bytes are generated and the
    // last 16 compared. The high offsets also show that the counters wrap correctly past 256.
    const std::vector<uint8_t> ks = keystream(row.key, row.offset + 16);
    EXPECT_EQ(hexOf(ks.data() + row.offset, 16), row.stream);
  }
}

// One state serves both directions. If they shared counters, decryption would go on from where
// encryption stopped, and the plaintext would not come back.
TEST(Rc4, ClassicVectorsAndBothDirections) {
  const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& [key, plain, cipher] : rows) {
    SCOPED_TRACE(key);
    rc4_state state;
    rc4_ks(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::vector<uint8_t> out(plain.size());
    rc4_encrypt(&state, reinterpret_cast<const uint8_t*>(plain.data()), out.data(), out.size());
    EXPECT_EQ(hexOf(out.data(), out.size()), cipher);
    // The receive direction has its own counters: it starts at the keystream's beginning too.
    std::vector<uint8_t> back(out.size());
    rc4_decrypt(&state, out.data(), back.data(), back.size());
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
  }
}

TEST(Rc4, AFreshScheduleDecryptsAndDirectionsContinueTheirStreams) {
  const uint8_t key[] = "camera-access-key";
  std::vector<uint8_t> payload(3000);
  for (size_t i = 0; i < payload.size(); ++i) {
    // Mixing in i >> 3 keeps the payload from simply repeating every 256 bytes, so a keystream
    // that is out of step shows up.
    payload[i] = static_cast<uint8_t>(i ^ (i >> 3));
  }
  rc4_state sender;
  // The size less one leaves out the string's terminating NUL, which would otherwise count as a
  // key byte and change the whole stream.
  rc4_ks(&sender, key, sizeof(key) - 1);
  std::vector<uint8_t> cipher(payload.size());
  // Two calls continue one keystream exactly as one call would.
  rc4_encrypt(&sender, payload.data(), cipher.data(), 1000);
  // Had the second call restarted the stream, the single 3000-byte decryption below would go wrong
  // from byte 1000 on.
  rc4_encrypt(&sender, payload.data() + 1000, cipher.data() + 1000, 2000);

  rc4_state receiver;
  rc4_ks(&receiver, key, sizeof(key) - 1);
  std::vector<uint8_t> plain(payload.size());
  rc4_decrypt(&receiver, cipher.data(), plain.data(), plain.size());
  EXPECT_EQ(plain, payload);

  // In place.
  rc4_ks(&receiver, key, sizeof(key) - 1);
  // The schedule was run again because the receive counters already stood 3000 bytes into the
  // stream. With input and output the same buffer, each byte has to be read before it is
  // overwritten.
  rc4_decrypt(&receiver, cipher.data(), cipher.data(), cipher.size());
  EXPECT_EQ(cipher, payload);
}

}  // namespace
