// Byte-by-byte builders of expected P2P datagrams, written independently of
// the library's own writers so that a wrong offset or byte order shows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

inline Bytes header(uint8_t type, uint16_t size) {
  return {0xF1, type, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size & 0xFF)};
}

inline Bytes zeros(size_t n) { return Bytes(n, 0); }

// A text in a field of `width` bytes, NUL-padded (the text must fit).
inline Bytes field(const std::string& text, size_t width) {
  Bytes b(width, 0);
  for (size_t i = 0; i < text.size() && i < width; ++i) {
    b[i] = static_cast<uint8_t>(text[i]);
  }
  return b;
}

// st_PPPP_SockAddr of a.b.c.d:port: family 00 02, port little-endian,
// address little-endian (d c b a), eight zeros.
inline Bytes sockAddr(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  return {0x00,
          0x02,
          static_cast<uint8_t>(port & 0xFF),
          static_cast<uint8_t>(port >> 8),
          d,
          c,
          b,
          a,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0};
}

inline Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// st_PPPP_DID: prefix in 8 bytes, SN big-endian, check code in 64 bytes.
inline Bytes did(const std::string& prefix, uint32_t sn, const std::string& checkCode) {
  return cat({field(prefix, 8), be32(sn), field(checkCode, 64)});
}

}  // namespace wire
