/*
 * Loads media files whole into memory and cuts them into frames: H.264 access units, AAC payloads
 * without their ADTS headers, or fixed-size chunks of A-law. Each loader throws MediaError rather
 * than return a track without frames. The video loader goes through its file twice, once to split
 * it and once through FFmpeg for the picture size and frame rate. The A-law loader first compares
 * the opening bytes with the signatures of other formats.
 */
#include "testbed/camera-sim/MediaTracks.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include "testbed/camera-sim/AnnexB.h"

namespace camsim {
namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw MediaError("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StreamFacts {
  int width = 0;
  int height = 0;
  int fps = 0;
};

// Picture size and frame rate as FFmpeg reads them from the stream's SPS.
StreamFacts probeVideo(const std::filesystem::path& file) {
  // avformat_open_input allocates the context when it is given null and leaves it null on failure,
  // so the throw below has nothing to close.
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) {
    throw MediaError("cannot open " + file.string());
  }
  StreamFacts facts;
  // A file that opens but gives no stream facts keeps the zeros; loadVideoTrack then refuses it by
  // its frame rate.
  if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams > 0) {
    const AVStream* stream = context->streams[0];
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // Rounds to the nearest whole rate: 30000/1001 becomes (30000 + 500) / 1001 = 30. The test on
    // both parts keeps a zero denominator out of the division.
    if (rate.num > 0 && rate.den > 0)
      facts.fps = static_cast<int>((rate.num + rate.den / 2) / rate.den);
  }
  avformat_close_input(&context);
  return facts;
}

// Sampling rates in Hz by the 4-bit ADTS rate index. Indexes 13 to 15 have no entry, so they must
// be refused before the lookup.
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

VideoTrack loadVideoTrack(const std::filesystem::path& file) {
  VideoTrack track;
  track.file = file;
  std::vector<AccessUnit> units = splitAccessUnits(readFile(file));
  // Units before the first key frame cannot be decoded without earlier pictures, so they are left
  // out. Playout also counts on unit 0 being a key frame when it wraps around.
  const auto firstKey =
      std::find_if(units.begin(), units.end(), [](const AccessUnit& u) { return u.key; });
  if (firstKey == units.end()) throw MediaError(file.string() + " holds no key frame");
  track.units.assign(std::make_move_iterator(firstKey), std::make_move_iterator(units.end()));
  const StreamFacts facts = probeVideo(file);
  // Playout divides by the frame rate, so a zero must not get past this check.
  if (facts.fps <= 0 || facts.fps > 255)
    throw MediaError(file.string() + " tells no usable frame rate");
  track.width = facts.width;
  track.height = facts.height;
  track.fps = facts.fps;
  return track;
}

AudioTrack loadAacTrack(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = readFile(file);
  AudioTrack track;
  track.codec = kCodecAac;
  track.samplesPerFrame = 1024;
  size_t at = 0;
  while (at < bytes.size()) {
    // Seven bytes is the shortest ADTS header, so this size test also covers the fixed-offset
    // reads up to byte 5 below. The next two tests match the 12-bit sync word.
    if (bytes.size() - at < 7 || bytes[at] != 0xFF || (bytes[at + 1] & 0xF0) != 0xF0) {
      throw MediaError(file.string() + ": no ADTS header at byte " + std::to_string(at));
    }
    // The bit says that protection is absent, so 0 means a CRC is there and the header is two
    // bytes longer.
    const bool crc = (bytes[at + 1] & 0x01) == 0;
    const int rateIndex = (bytes[at + 2] >> 2) & 0x0F;
    const int channels = ((bytes[at + 2] & 0x01) << 2) | (bytes[at + 3] >> 6);
    // The 13-bit length spans three bytes and counts the header too. With 0x80, 0x2E, 0x7F it is 0
    // + 368 + 3 = 371, which leaves 364 bytes of AAC after a 7-byte header.
    const size_t length =
        (size_t(bytes[at + 3] & 0x03) << 11) | (size_t(bytes[at + 4]) << 3) | (bytes[at + 5] >> 5);
    const size_t header = crc ? 9 : 7;
    // Refusing a length that does not exceed the header rules out empty frames and makes each pass
    // move forward, so the loop must end.
    if (rateIndex >= 13 || length <= header || length > bytes.size() - at) {
      throw MediaError(file.string() + ": bad ADTS header at byte " + std::to_string(at));
    }
    // Rate and channels are overwritten by each frame, so the track ends up with those of the last
    // one.
    track.sampleRate = kAdtsRates[rateIndex];
    track.channels = channels > 0 ? channels : 1;
    track.frames.push_back({std::vector<uint8_t>(bytes.begin() + long(at + header),
                                                 bytes.begin() + long(at + length))});
    at += length;
  }
  if (track.frames.empty()) throw MediaError(file.string() + " holds no AAC frame");
  return track;
}

namespace {

// Raw A-law has no header of its own, so a file is refused when it starts the
// way another format does: the name of that format, or null.
const char* otherFormatAtStart(const std::vector<uint8_t>& b) {
  const auto starts = [&](std::initializer_list<uint8_t> prefix, size_t at = 0) {
    return b.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), b.begin() + long(at));
  };
  if (starts({0, 0, 1}) || starts({0, 0, 0, 1})) return "an H.264/HEVC stream";
  // An MP4 file begins with a 4-byte box size, so its type name is looked for at offset 4.
  if (starts({'f', 't', 'y', 'p'}, 4)) return "an MP4 file";
  if (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xF0) == 0xF0) return "AAC in ADTS form";
  if (starts({'R', 'I', 'F', 'F'})) return "a RIFF (WAV) file";
  if (starts({'I', 'D', '3'})) return "an MP3 file";
  if (starts({'O', 'g', 'g', 'S'})) return "an Ogg file";
  if (starts({0x1A, 0x45, 0xDF, 0xA3})) return "a Matroska file";
  return nullptr;
}

}  // namespace

AudioTrack loadAlawTrack(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = readFile(file);
  if (const char* other = otherFormatAtStart(bytes)) {
    throw MediaError(file.string() + " looks like " + other + ", not raw G.711 A-law audio");
  }
  AudioTrack track;
  track.codec = kCodecG711A;
  track.sampleRate = 8000;
  track.samplesPerFrame = kAlawFrameBytes;
  // Only full frames are taken: 1000 bytes give three frames of 320, and the last 40 bytes are
  // dropped.
  for (size_t at = 0; at + kAlawFrameBytes <= bytes.size(); at += kAlawFrameBytes) {
    track.frames.push_back({std::vector<uint8_t>(bytes.begin() + long(at),
                                                 bytes.begin() + long(at + kAlawFrameBytes))});
  }
  if (track.frames.empty()) throw MediaError(file.string() + " holds less than one A-law frame");
  return track;
}

}  // namespace camsim
