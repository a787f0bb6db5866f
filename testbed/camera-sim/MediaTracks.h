#pragma once
// The media a simulated camera streams, loaded from files: a video track
// (H.264 Annex B, split into access units) and an optional audio track (AAC
// frames with their ADTS headers taken off, or G.711 A-law in fixed chunks).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/device/E_AV_CODEC.h"
#include "testbed/camera-sim/AnnexB.h"

namespace camsim {

// Codec numbers of the A/V head.
inline constexpr uint16_t kCodecH264 = E_AV_CODEC_H264;
inline constexpr uint16_t kCodecG711A = E_AV_CODEC_G711A;
inline constexpr uint16_t kCodecAac = E_AV_CODEC_AAC;

struct MediaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct VideoTrack {
  std::filesystem::path file;
  int width = 0;
  int height = 0;
  int fps = 0;
  std::vector<AccessUnit> units;  // starts with a key unit
};

struct AudioFrame {
  std::vector<uint8_t> bytes;
};

struct AudioTrack {
  uint16_t codec = 0;
  int sampleRate = 0;
  int channels = 1;
  int samplesPerFrame = 0;
  std::vector<AudioFrame> frames;
};

// Bytes of G.711 A-law sent per frame: 40 ms at 8 kHz.
inline constexpr int kAlawFrameBytes = 320;

// Reads an H.264 Annex B file; its picture size and frame rate come from the
// stream's parameter sets. Throws MediaError when the file cannot be read,
// holds no key frame, or tells no frame rate.
VideoTrack loadVideoTrack(const std::filesystem::path& file);

// Reads an AAC file in ADTS form; every frame loses its ADTS header. Throws
// MediaError on a file that is not ADTS throughout.
AudioTrack loadAacTrack(const std::filesystem::path& file);

// Reads raw G.711 A-law bytes (8 kHz, one channel) in 320-byte frames.
// Throws MediaError when the file starts like another format (a video
// stream, an MP4, ADTS, WAV ...): such a file is not A-law.
AudioTrack loadAlawTrack(const std::filesystem::path& file);

}  // namespace camsim
