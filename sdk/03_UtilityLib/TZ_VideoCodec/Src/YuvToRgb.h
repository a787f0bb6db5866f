#pragma once
// Table-driven conversions of planar YUV 4:2:0 to packed RGB. Chroma terms
// are computed once per 2 x 2 block; every colour term is one table read and
// the clipping is a table read too. The tables are built once per process.

#include <cstdint>

#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/PlanarPicture.h"

namespace tz::video {

// BT.601 limited range in 16.16 fixed point to R, G, B bytes
// (width x 3 bytes per row, no padding).
void convertToRgb24(const PlanarPicture& picture, std::uint8_t* rgb);

// Full-range coefficients to RGB565, one little-endian 16-bit value per pixel
// (red in bits 15..11), width x 2 bytes per row.
void convertToRgb565(const PlanarPicture& picture, std::uint8_t* rgb);

}  // namespace tz::video
