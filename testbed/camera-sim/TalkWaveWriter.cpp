/*
 * Decodes A-law frames to 16-bit PCM and appends them to a WAV file. The constructor writes a
 * header for zero data bytes, and that claims the 44 bytes which later rewrites fill in place.
 * dataBytes_ counts the PCM bytes written and feeds both size fields of the header.
 */
#include "testbed/camera-sim/TalkWaveWriter.h"

#include <stdexcept>
#include <vector>

#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"

namespace camsim {
namespace {

constexpr uint32_t kRate = 8000;
constexpr uint16_t kBits = 16;
constexpr uint16_t kChannels = 1;

// WAV numbers are little-endian: 8000 (0x1F40) is written as 40 1F 00 00.
void put32(std::vector<char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::vector<char>& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

TalkWaveWriter::TalkWaveWriter(const std::string& path) {
  file_.open(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!file_) throw std::runtime_error("cannot write the talk file " + path);
  if (TZ_AudioCodec_Create(TZ_AUDIO_G711A, &decoder_) != 1)
    throw std::runtime_error("no G.711 decoder");
  writeHeader();
}

TalkWaveWriter::~TalkWaveWriter() { TZ_AudioCodec_Destroy(&decoder_); }

void TalkWaveWriter::writeHeader() {
  std::vector<char> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's head make 36.
  put32(h, 36 + dataBytes_);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(h, 16);
  put16(h, 1);  // PCM
  put16(h, kChannels);
  put32(h, kRate);
  put32(h, kRate * kChannels * kBits / 8);
  put16(h, kChannels * kBits / 8);
  put16(h, kBits);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(h, dataBytes_);
  file_.seekp(0);
  file_.write(h.data(), static_cast<std::streamsize>(h.size()));
  file_.seekp(0, std::ios::end);
}

bool TalkWaveWriter::append(std::span<const uint8_t> alaw) {
  if (alaw.empty()) return true;
  // Each A-law byte decodes to one 2-byte sample, so 320 bytes need room for 640.
  std::vector<uint8_t> pcm(alaw.size() * 2);
  int length = static_cast<int>(pcm.size());
  if (TZ_AudioCodec_Decode(decoder_, alaw.data(), static_cast<int>(alaw.size()), pcm.data(),
                           &length) != 1 ||
      length <= 0) {
    return false;
  }
  file_.seekp(0, std::ios::end);
  file_.write(reinterpret_cast<const char*>(pcm.data()), length);
  dataBytes_ += static_cast<uint32_t>(length);
  writeHeader();
  file_.flush();
  return static_cast<bool>(file_);
}

}  // namespace camsim
