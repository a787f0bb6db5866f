#pragma once
#include <cstddef>
#include <cstdint>

// The fields of an H.264 sequence parameter set that the parser reads; all
// zero until parsed. Names and meanings are those of the SPS syntax.
struct H264SpsRecord {
  uint8_t profile_idc = 0;
  uint8_t level_idc = 0;
  uint32_t chroma_format_idc = 0;
  uint32_t separate_colour_plane_flag = 0;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint8_t qpprime_y_zero_transform_bypass_flag = 0;
  uint8_t seq_scaling_matrix_present_flag = 0;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint32_t frame_mbs_only_flag = 0;
  uint32_t delta_pic_order_always_zero_flag = 0;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
  int32_t offset_for_ref_frame[256] = {};
  int width = 0;   // coded width in pixels, whole macroblocks
  int height = 0;  // coded height in pixels, whole macroblocks
};

class CBitstream;

// Exp-Golomb codes as the SPS uses them, read through the plain reader
// wrapper (a read error reads as 0 bits, so ue then gives 0xFFFFFFFF).
uint32_t h264ReadUe(CBitstream* reader);
int32_t h264ReadSe(CBitstream* reader);

// Largest SPS payload (bytes after the NAL header) that is looked at.
inline constexpr size_t kMaxSpsPayload = 2048;

// Parses the SPS payload that follows the NAL header byte. Read errors give
// zero values, so a truncated SPS yields zeros rather than a failure.
// 0, or -3 when the bit reader cannot be made.
int parseH264Sps(const uint8_t* payload, size_t size, H264SpsRecord& sps);

// The coded picture size of a frame that begins with an SPS NAL unit
// (00 00 01 or 00 00 00 01, then NAL type 7). With count above 1 the width
// and the height are written to widthHeight[0] and widthHeight[1].
// 0; -2 when the data is not an SPS NAL unit (nothing written); -3 when the
// bit reader cannot be made.
extern "C" int PreGetWHFromIFrame(const unsigned char* data, int size, int* widthHeight, int count);
