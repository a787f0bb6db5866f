#pragma once
// Small helpers shared by the codec tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

namespace camclient::test {

// MD5 in lower-case hex, as ffmpeg's framemd5 prints it.
inline std::string md5Hex(const std::uint8_t* data, size_t size) {
  std::uint8_t digest[16];
  av_md5_sum(digest, data, size);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : digest) {
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  return text;
}

// Samples as little-endian PCM bytes.
inline std::vector<std::uint8_t> pcmBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace camclient::test
