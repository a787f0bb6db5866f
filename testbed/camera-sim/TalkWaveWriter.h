#pragma once
// Writes the talk sound a client sends (G.711 A-law bodies of its 266
// frames) decoded to a WAV file: 8,000 Hz, mono, signed 16-bit. The header
// is brought up to date after every frame, so the file can be read while the
// camera runs.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

struct CAudioCodec;

namespace camsim {

class TalkWaveWriter {
 public:
  // Throws std::runtime_error when the file cannot be made.
  explicit TalkWaveWriter(const std::string& path);
  ~TalkWaveWriter();
  TalkWaveWriter(const TalkWaveWriter&) = delete;
  TalkWaveWriter& operator=(const TalkWaveWriter&) = delete;

  // Appends one frame body; false when it could not be decoded or written.
  bool append(std::span<const uint8_t> alaw);

 private:
  void writeHeader();

  std::fstream file_;
  CAudioCodec* decoder_ = nullptr;
  uint32_t dataBytes_ = 0;
};

}  // namespace camsim
