/*
 * Reads the picture size and other fields from an H.264 sequence parameter set. PreGetWHFromIFrame
 * checks the start code and NAL type, then gives the payload to parseH264Sps, which strips the
 * emulation bytes into a buffer of its own and walks it with one bit reader. The fields have no
 * offsets, so each read depends on the ones before it having taken exactly the right number of
 * bits.
 */
#include "sdk/media/H264SpsParser.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <memory>
#include <vector>

#include "sdk/media/CBitstream.h"
#include "sdk/media/MediaLog.h"

namespace {

struct ReaderDeleter {
  void operator()(CBitstream* r) const { deleteBitReader(r); }
};
using Reader = std::unique_ptr<CBitstream, ReaderDeleter>;

uint32_t u(CBitstream* r, uint32_t bits) { return bitReaderGetBits(r, bits); }

// Exp-Golomb ue(v): whole zero bytes first, then the leading zeros of the
// next (possibly partial) byte, then zeros + 1 bits minus 1.
}  // namespace

// For the bits 00101 two leading zeros are consumed, then three bits (101 = 5) are read, giving 5
// - 1 = 4.
uint32_t h264ReadUe(CBitstream* r) {
  uint32_t zeros = 0;
  while (bitReaderBitsRemaining(r) >= 8 && bitReaderPeekBits(r, 8) == 0) {
    bitReaderGetBits(r, 8);
    zeros += 8;
  }
  // With fewer than 8 bits left, the rest is shifted to the top of a byte so that the zero count
  // starts at the first unread bit: 001 becomes 0x20, with 2 leading zeros.
  const uint32_t left = bitReaderBitsRemaining(r);
  const uint32_t top =
      left >= 8 ? bitReaderPeekBits(r, 8) : bitReaderPeekBits(r, left) << (8 - left);
  const uint32_t leading = static_cast<uint32_t>(std::countl_zero(static_cast<uint8_t>(top)));
  bitReaderGetBits(r, leading);
  zeros += leading;
  return bitReaderGetBits(r, zeros + 1) - 1;  // a read error wraps, as the reader gives 0
}

int32_t h264ReadSe(CBitstream* r) {
  // Codes 1, 2, 3, 4 map to 1, -1, 2, -2. The 64-bit k keeps k + 1 from wrapping when the code is
  // 0xFFFFFFFF.
  const int64_t k = h264ReadUe(r);
  return static_cast<int32_t>((k & 1) ? (k + 1) / 2 : -(k / 2));
}

namespace {

uint32_t ue(CBitstream* r) { return h264ReadUe(r); }
int32_t se(CBitstream* r) { return h264ReadSe(r); }

// Profiles whose SPS carries the chroma format, bit depths and scaling lists.
bool hasChromaFields(uint8_t profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

// The values are dropped, but the deltas must be consumed just as a decoder would. Once next
// becomes 0 the list has no further deltas: a first delta of -8 gives 8 - 8 = 0, and the remaining
// entries read nothing. The sum is unsigned so that an extreme delta wraps instead of overflowing
// an int.
void skipScalingList(CBitstream* r, int entries) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < entries; ++j) {
    if (next != 0)
      next = static_cast<int>((static_cast<uint32_t>(last) + static_cast<uint32_t>(se(r))) & 0xFF);
    if (next != 0) last = next;
  }
}

// Macroblock counts times 16; a size that does not fit an int is no size.
int macroblocksToPixels(uint64_t units, uint64_t factor) {
  // units comes from 32-bit values and factor is at most 2, so the product fits 64 bits; 120 units
  // with factor 1 give 1920.
  const uint64_t pixels = units * 16 * factor;
  return pixels > static_cast<uint64_t>(INT_MAX) ? 0 : static_cast<int>(pixels);
}

std::vector<uint8_t> withoutEmulationPrevention(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (size_t i = 0; i < size;) {
    // An encoder inserts 03 after two zeros so that the payload cannot imitate a start code. 00 00
    // 03 01 becomes 00 00 01; left in, the 03 would shift every later field by 8 bits.
    if (i + 2 < size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 3) {
      out.push_back(0);
      out.push_back(0);
      i += 3;
    } else {
      out.push_back(data[i++]);
    }
  }
  return out;
}

}  // namespace

int parseH264Sps(const uint8_t* payload, size_t size, H264SpsRecord& sps) {
  sps = H264SpsRecord{};
  const std::vector<uint8_t> rbsp =
      withoutEmulationPrevention(payload, std::min(size, kMaxSpsPayload));
  static const uint8_t kEmpty = 0;
  // data() of an empty vector may be null, so an empty payload gets the address of a static byte,
  // with a bit count of 0.
  Reader reader(createBitReader(rbsp.empty() ? &kEmpty : rbsp.data(),
                                static_cast<uint32_t>(rbsp.size() * 8)));
  if (!reader) return -3;
  CBitstream* r = reader.get();

  sps.profile_idc = static_cast<uint8_t>(u(r, 8));
  // Results that are not needed are still read, to move the reader to the next field.
  u(r, 8);  // constraint flags
  sps.level_idc = static_cast<uint8_t>(u(r, 8));
  ue(r);  // seq_parameter_set_id

  if (hasChromaFields(sps.profile_idc)) {
    sps.chroma_format_idc = ue(r);
    if (sps.chroma_format_idc == 3) sps.separate_colour_plane_flag = u(r, 1);
    sps.bit_depth_luma_minus8 = ue(r);
    sps.bit_depth_chroma_minus8 = ue(r);
    sps.qpprime_y_zero_transform_bypass_flag = static_cast<uint8_t>(u(r, 1));
    sps.seq_scaling_matrix_present_flag = static_cast<uint8_t>(u(r, 1));
    if (sps.seq_scaling_matrix_present_flag) {
      // The first six lists are 4x4 with 16 entries, the others 8x8 with 64; 4:4:4 video (chroma
      // format 3) has six 8x8 lists instead of two.
      const int lists = sps.chroma_format_idc == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        if (u(r, 1)) skipScalingList(r, i < 6 ? 16 : 64);
      }
    }
  }

  sps.log2_max_frame_num_minus4 = ue(r);
  sps.pic_order_cnt_type = ue(r);
  if (sps.pic_order_cnt_type == 0) {
    sps.log2_max_pic_order_cnt_lsb_minus4 = ue(r);
  } else if (sps.pic_order_cnt_type == 1) {
    sps.delta_pic_order_always_zero_flag = u(r, 1);
    sps.offset_for_non_ref_pic = se(r);
    sps.offset_for_top_to_bottom_field = se(r);
    sps.num_ref_frames_in_pic_order_cnt_cycle = ue(r);
    // The count comes from the data: the cycle ends with the data, so that an
    // absurd count cannot keep the parser busy.
    for (uint32_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      const uint32_t before = bitReaderBitsRemaining(r);
      // Entries past the array share its last slot, so a count of 300 stays in bounds while the
      // bits are still consumed.
      sps.offset_for_ref_frame[std::min<uint32_t>(i, 255)] = se(r);
      if (bitReaderBitsRemaining(r) == before) break;
    }
  }

  ue(r);    // max_num_ref_frames
  u(r, 1);  // gaps_in_frame_num_value_allowed_flag

  const uint32_t widthInMbsMinus1 = ue(r);
  const uint32_t heightInMapUnitsMinus1 = ue(r);
  sps.frame_mbs_only_flag = u(r, 1);
  // A read error makes ue give 0xFFFFFFFF, whose + 1 wraps to no size.
  sps.width = macroblocksToPixels(static_cast<uint32_t>(widthInMbsMinus1 + 1), 1);
  // With frame_mbs_only_flag 0 a map unit is two macroblocks high, hence the factor 2: a coded 33
  // gives 34 * 16 * 2 = 1088.
  sps.height = macroblocksToPixels(static_cast<uint32_t>(heightInMapUnitsMinus1 + 1),
                                   2 - (sps.frame_mbs_only_flag & 1));
  return 0;
}

extern "C" int PreGetWHFromIFrame(const unsigned char* data, int size, int* widthHeight,
                                  int count) {
  tz::media::mediaLog("1 PreGetWHFromIFrame, bIsFrame=%d, nDataSize=%d", 0, size);
  // More than 4 bytes are required, so data[header] exists even behind a four-byte start code.
  if (data == nullptr || size <= 4) return -2;
  size_t header = 0;
  if (data[0] == 0 && data[1] == 0 && data[2] == 1) {
    header = 3;
  } else if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
    header = 4;
  } else {
    return -2;
  }
  if ((data[header] & 0x1F) != 7) return -2;

  tz::media::mediaLog("2 PreGetWHFromIFrame, bIsFrame=%d, nDataSize=%d", 1, size);
  H264SpsRecord sps;
  const int result = parseH264Sps(data + header + 1, static_cast<size_t>(size) - header - 1, sps);
  if (result != 0) return result;
  tz::media::mediaLog("3 PreGetWHFromIFrame, w=%d, h=%d", sps.width, sps.height);
  // With a smaller count or a null array the call still returns 0, but the size is not handed out.
  // A truncated SPS can also end in 0 with a width or height of 0.
  if (count > 1 && widthHeight != nullptr) {
    widthHeight[0] = sps.width;
    widthHeight[1] = sps.height;
  }
  return 0;
}
