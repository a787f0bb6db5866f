#pragma once
// Baseline JFIF encoder for one planar YUV 4:2:0 picture: 4:4:4 sampling in
// the file (chroma repeated over each 2 x 2 square), the standard tables,
// floating-point AAN forward DCT. Partial blocks at the right and bottom
// edges repeat the last column and row.

#include <cstdint>
#include <optional>
#include <span>

#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/PlanarPicture.h"

namespace tz::jpeg {

// Quantisation entry for a standard entry at a quality (1..100).
int scaledQuantEntry(int standardEntry, int quality);

// Writes the JPEG into output; the byte count, or none when it does not fit.
std::optional<std::size_t> encodeJpeg(const video::PlanarPicture& picture, int quality,
                                      std::span<std::uint8_t> output);

}  // namespace tz::jpeg
