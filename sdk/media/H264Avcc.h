#pragma once
// The MP4 form of H.264: a decoder configuration record holding the SPS and
// PPS, and samples whose NAL units carry big-endian length fields.
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/media/MediaFrameWriter.h"

namespace tz::media {

struct AvccConfig {
  int lengthSize = 4;  // bytes of each NAL unit's length field
  std::vector<std::span<const uint8_t>> sps;
  std::vector<std::span<const uint8_t>> pps;
};

enum class AvccResult { Ok, NotAvcc, Malformed };

// Reads the record; every length is checked against the bytes given. An SPS
// or PPS of length 0 is malformed.
AvccResult parseAvccConfig(std::span<const uint8_t> record, AvccConfig& config);

// Appends each parameter set behind a 00 00 00 01 start code.
bool appendParameterSets(MediaFrameWriter& writer, const AvccConfig& config);

// Appends every NAL unit of a sample behind a 00 00 00 01 start code; false
// when a length runs past the sample or the frame does not fit.
bool appendSampleAsAnnexB(MediaFrameWriter& writer, std::span<const uint8_t> sample,
                          int lengthSize);

}  // namespace tz::media
