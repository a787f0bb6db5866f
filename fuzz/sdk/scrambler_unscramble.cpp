// Fuzzes the scrambler's readers: unscrambling arbitrary bytes under a key
// taken from the input, and decoding arbitrary letter-pair texts. Output
// buffers have exactly the size promised, so any overrun is caught; whatever
// is scrambled must unscramble to itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/pppp/PPPP_Scrambler.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // First byte: length of a key that follows (high bit: no key at all).
  const std::size_t keyLength = std::min<std::size_t>(data[0] & 0x7F, size - 1);
  const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  const char* keyText = (data[0] & 0x80) != 0 ? nullptr : key.c_str();
  const std::uint8_t* body = data + 1 + keyLength;
  const int length = static_cast<int>(size - 1 - keyLength);

  std::vector<unsigned char> plain(length >= 4 ? length - 4 : 0);
  const int n =
      PPPP_Unscramble(body, length, plain.data(), static_cast<int>(plain.size()), keyText);
  require(n == -1 || n == length - 4);
  if (n >= 0) {
    std::vector<unsigned char> again(static_cast<std::size_t>(n) + 4);
    require(PPPP_Scramble(plain.data(), n, again.data(), static_cast<int>(again.size()), keyText) ==
            length);
    require(std::equal(again.begin(), again.end(), body));
  }
  std::vector<unsigned char> unkeyed(plain.size());
  const int u =
      PPPP_UnscrambleWithKey(body, length, unkeyed.data(), static_cast<int>(unkeyed.size()));
  require(u == -1 || u == length - 4);

  std::vector<unsigned char> scrambled(static_cast<std::size_t>(length) + 4);
  require(PPPP_Scramble(body, length, scrambled.data(), static_cast<int>(scrambled.size()),
                        keyText) == length + 4);
  std::vector<unsigned char> back(static_cast<std::size_t>(length));
  require(PPPP_Unscramble(scrambled.data(), length + 4, back.data(), length, keyText) == length);
  require(std::equal(back.begin(), back.end(), body));

  const std::string text(reinterpret_cast<const char*>(body), static_cast<std::size_t>(length));
  const int outSize = 1 + (data[0] % 32);
  std::vector<unsigned char> decoded(static_cast<std::size_t>(outSize));
  const int d = PPPP_DecodeString(text.c_str(), decoded.data(), outSize);
  require(d == 0 || d == -1);
  return 0;
}
