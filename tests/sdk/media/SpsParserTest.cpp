/*
 * Builds H.264 sequence parameter sets bit by bit, wraps them in start codes and checks what the
 * parser reads out of them. The bit writer makes the raw payload, escaping is applied to that
 * payload alone, and the start code and header byte go in front last; escaping after that step
 * would break up the start code. Size tests send the whole unit through PreGetWHFromIFrame, while
 * tests that look at single fields hand the escaped payload straight to parseH264Sps. The
 * remaining cases use truncated, overlong or foreign input and pin the return code together with
 * what happens to the output array.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/media/CBitstream.h"
#include "sdk/media/H264SpsParser.h"

namespace {

// Writes SPS fields the way an encoder does, so that each case states the
// syntax it stands for.
class BitWriter {
 public:
  // Writes the low bits of value, highest first. The loop test lowers i before the body uses it,
  // so bits == 0 writes nothing, which ue(0) relies on for its empty prefix.
  BitWriter& u(uint32_t bits, uint64_t value) {
    for (uint32_t i = bits; i-- > 0;) bit((value >> i) & 1);
    return *this;
  }
  // Exp-Golomb code: value + 1 in binary, after as many zeros as it has bits below its leading
  // one. For 4, v is 5 (101) and len is 2, giving 00 101. The 64-bit v keeps value + 1 from
  // wrapping for the largest 32-bit value.
  BitWriter& ue(uint64_t value) {
    const uint64_t v = value + 1;
    int len = 0;
    while ((v >> len) > 1) ++len;
    u(static_cast<uint32_t>(len), 0);
    return u(static_cast<uint32_t>(len + 1), v);
  }
  // Signed values alternate on the unsigned codes: 1 becomes 1, -1 becomes 2, 2 becomes 3, and -3
  // becomes 6.
  BitWriter& se(int64_t value) {
    return ue(value > 0 ? 2 * static_cast<uint64_t>(value) - 1 : 2 * static_cast<uint64_t>(-value));
  }
  // Pads a partial last byte with zeros on the right, so the bits 101 come out as 0xA0. It works
  // on a copy and adds no stop bit; a caller that wants one writes it as its last field.
  std::vector<uint8_t> rbsp() {
    std::vector<uint8_t> out = bytes_;
    if (used_ != 0) out.push_back(static_cast<uint8_t>(current_ << (8 - used_)));
    return out;
  }
  std::vector<uint8_t> bytes() { return rbsp(); }

 private:
  void bit(uint64_t b) {
    current_ = static_cast<uint8_t>((current_ << 1) | b);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  // Number of bits waiting in current_, 0 to 7 between calls; a full byte is moved to bytes_ at
  // once.
  int used_ = 0;
};

// Inserts emulation-prevention bytes as an encoder must.
std::vector<uint8_t> escape(const std::vector<uint8_t>& rbsp) {
  // A byte of 0 to 3 after two zeros gets a 3 in front. The inserted 3 breaks the run, so counting
  // restarts: 00 00 00 00 becomes 00 00 03 00 00.
  std::vector<uint8_t> out;
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The payload must already be escaped. The low five bits of the header give the unit type: 0x67 is
// type 7, an SPS.
std::vector<uint8_t> nal(const std::vector<uint8_t>& payload, uint8_t header = 0x67,
                         bool fourByteCode = true) {
  std::vector<uint8_t> out =
      fourByteCode ? std::vector<uint8_t>{0, 0, 0, 1} : std::vector<uint8_t>{0, 0, 1};
  out.push_back(header);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Comparing i + 1 with the size avoids an unsigned wrap on an empty string and drops an odd last
  // digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A baseline SPS with the given size in macroblocks; frame cropping and the
// rest are written as an encoder would, though the parser stops before them.
BitWriter baselineSps(uint32_t widthMbs, uint32_t heightMapUnits, bool frameMbsOnly) {
  BitWriter w;
  w.u(8, 66).u(8, 0xC0).u(8, 40).ue(0);
  w.ue(0).ue(2);  // log2_max_frame_num_minus4, pic_order_cnt_type 2
  w.ue(1).u(1, 0);
  // Sizes are coded minus one, so neither argument may be 0: 120 macroblocks are written as 119.
  // Without frameMbsOnly a map unit spans two macroblock rows, and one more flag follows, which
  // must be absent otherwise.
  w.ue(widthMbs - 1).ue(heightMapUnits - 1).u(1, frameMbsOnly ? 1 : 0);
  if (!frameMbsOnly) w.u(1, 0);
  // The cropping offset of 4 removes 8 rows in frame coding, 1088 to 1080. The expected heights
  // stay uncropped, so a parser that applied it would fail these tests.
  w.u(1, 1).u(1, 1).ue(0).ue(0).ue(0).ue(4).u(1, 0).u(1, 1);
  return w;
}

std::pair<int, int> sizeOf(const std::vector<uint8_t>& frame) {
  // Starting from -1 tells an untouched array from the zeros a truncated SPS yields.
  int wh[2] = {-1, -1};
  EXPECT_EQ(PreGetWHFromIFrame(frame.data(), static_cast<int>(frame.size()), wh, 2), 0);
  return {wh[0], wh[1]};
}

TEST(ExpGolomb, UnsignedAndSigned) {
  struct Case {
    const char* bits;
    uint32_t ue;
    int32_t se;
  };
  // Each string is one complete code. 00101 has two leading zeros and then 101, which is 5, so it
  // reads as 4 unsigned and, being even, as -2 signed.
  const Case cases[] = {{"1", 0, 0},
                        {"010", 1, 1},
                        {"011", 2, -1},
                        {"00100", 3, 2},
                        {"00101", 4, -2},
                        {"0000000000000001"
                         "000000000000000",
                         32767, 16384},
                        {"00000000000000000001"
                         "0000000000000000000",
                         524287, 262144}};
  for (const auto& c : cases) {
    BitWriter w;
    for (const char* p = c.bits; *p; ++p) w.u(1, *p == '1');
    const std::vector<uint8_t> bytes = w.bytes();
    // The reader is given the exact bit count, not whole bytes, so padding from bytes() cannot
    // hide a code that was read too short or too long.
    const uint32_t bits = static_cast<uint32_t>(std::string(c.bits).size());
    CBitstream a(bytes.data(), bits);
    EXPECT_EQ(h264ReadUe(&a), c.ue) << c.bits;
    EXPECT_EQ(a.bitsRemaining(), 0u) << c.bits;
    CBitstream b(bytes.data(), bits);
    EXPECT_EQ(h264ReadSe(&b), c.se) << c.bits;
  }
}

TEST(ExpGolomb, TruncatedCodeReadsAsError) {
  // Sixteen zeros hold no one bit to end the prefix, so the reader runs out of data inside the
  // code.
  const uint8_t zeros[] = {0, 0};
  CBitstream r(zeros, 16);
  EXPECT_EQ(h264ReadUe(&r), 0xFFFFFFFFu);
}

// Sizes come in steps of 16, hence 1088 for 1080 (68 * 16) and 368 for 360 (23 * 16). With field
// coding, 23 map units give 23 * 2 * 16 = 736.
TEST(SpsParser, CodedSizeInWholeMacroblocks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    int width, height;
  };
  const Case cases[] = {
      {"1920x1080 baseline", nal(escape(baselineSps(120, 68, true).rbsp())), 1920, 1088},
      {"640x360 baseline", nal(escape(baselineSps(40, 23, true).rbsp())), 640, 368},
      {"field coding doubles the map units", nal(escape(baselineSps(80, 23, false).rbsp())), 1280,
       736},
      {"three-byte start code", nal(escape(baselineSps(22, 18, true).rbsp()), 0x67, false), 352,
       288},
      // SPS units written by x264 through the ffmpeg tool.
      {"x264 baseline 1920x1080",
       fromHex("000000016742c028d900780227e5c044000003000400000300c83c60c920"), 1920, 1088},
      {"x264 high 640x360", fromHex("000000016764001eacd940a02ff97011000003000100000300320f162d96"),
       640, 368},
      {"x264 high interlaced 1280x720",
       fromHex("0000000167640020acd940500bbf2e0220000003002000000643e2c5b2c0"), 1280, 736},
      {"x264 high 4:4:4 640x360",
       fromHex("0000000167f4001e919b281405ff1380880000030008000003019078b16cb0"), 640, 368},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeOf(c.frame), std::make_pair(c.width, c.height)) << c.name;
  }
}

TEST(SpsParser, HighProfileWithScalingListsAndPicOrderCycle) {
  for (int chroma : {1, 3}) {
    BitWriter w;
    w.u(8, 100).u(8, 0).u(8, 31).ue(0);
    w.ue(static_cast<uint64_t>(chroma));
    if (chroma == 3) w.u(1, 0);
    w.ue(0).ue(0).u(1, 0).u(1, 1);
    // 4:4:4 carries four more 8x8 lists than the other formats, as well as the extra plane flag
    // written above. A wrong count would shift every later field, which the size checks at the end
    // would reveal.
    const int lists = chroma == 3 ? 12 : 8;
    for (int i = 0; i < lists; ++i) {
      w.u(1, 1);
      const int entries = i < 6 ? 16 : 64;
      // deltas: one step up, then zeros, which keep the value.
      w.se(8);
      // The running value starts at 8 and the first delta makes it 16. A value of 0 would end the
      // deltas early; as it stays 16, the list needs a code for every entry.
      for (int j = 1; j < entries; ++j) w.se(0);
    }
    w.ue(2).ue(1);  // log2_max_frame_num_minus4, pic_order_cnt_type 1
    w.u(1, 0).se(-3).se(5).ue(3).se(1).se(-1).se(2);
    w.ue(1).u(1, 0).ue(79).ue(44).u(1, 1).u(1, 1).u(1, 0).u(1, 0).u(1, 1);
    const std::vector<uint8_t> payload = escape(w.rbsp());
    H264SpsRecord sps;
    ASSERT_EQ(parseH264Sps(payload.data(), payload.size(), sps), 0);
    EXPECT_EQ(sps.profile_idc, 100);
    EXPECT_EQ(sps.level_idc, 31);
    EXPECT_EQ(sps.chroma_format_idc, static_cast<uint32_t>(chroma));
    EXPECT_EQ(sps.seq_scaling_matrix_present_flag, 1);
    EXPECT_EQ(sps.log2_max_frame_num_minus4, 2u);
    EXPECT_EQ(sps.pic_order_cnt_type, 1u);
    EXPECT_EQ(sps.offset_for_non_ref_pic, -3);
    EXPECT_EQ(sps.offset_for_top_to_bottom_field, 5);
    EXPECT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, 3u);
    EXPECT_EQ(sps.offset_for_ref_frame[0], 1);
    EXPECT_EQ(sps.offset_for_ref_frame[1], -1);
    EXPECT_EQ(sps.offset_for_ref_frame[2], 2);
    EXPECT_EQ(sps.width, 1280) << "chroma " << chroma;
    EXPECT_EQ(sps.height, 720) << "chroma " << chroma;
  }
}

TEST(SpsParser, EmulationPreventionBytesAreRemoved) {
  // A large offset puts 30 zero bits into the SPS, which an encoder escapes.
  BitWriter w;
  w.u(8, 66).u(8, 0).u(8, 30).ue(0).ue(0).ue(1);
  // The offset is coded as 30 zeros, a one and 30 more zeros. The final ue(0) declares an empty
  // cycle, so no per-frame offsets follow.
  w.u(1, 0).se(1 << 29).se(0).ue(0);
  w.ue(1).u(1, 0).ue(119).ue(67).u(1, 1).u(1, 1);
  const std::vector<uint8_t> raw = w.rbsp();
  const std::vector<uint8_t> escaped = escape(raw);
  ASSERT_GT(escaped.size(), raw.size()) << "the case must need an escape";
  H264SpsRecord sps;
  ASSERT_EQ(parseH264Sps(escaped.data(), escaped.size(), sps), 0);
  EXPECT_EQ(sps.offset_for_non_ref_pic, 1 << 29);
  EXPECT_EQ(sps.width, 1920);
  EXPECT_EQ(sps.height, 1088);
}

TEST(SpsParser, TruncatedSpsGivesZeros) {
  const std::vector<uint8_t> full = escape(baselineSps(120, 68, true).rbsp());
  // Four bytes hold profile, flags, level and the short codes up to the reference frame count;
  // width and height are cut off. The call still returns 0, which sizeOf checks, so callers must
  // look for a zero size.
  const std::vector<uint8_t> cut(full.begin(), full.begin() + 4);
  EXPECT_EQ(sizeOf(nal(cut)), std::make_pair(0, 0));
}

TEST(SpsParser, AbsurdPicOrderCycleEndsWithTheData) {
  BitWriter w;
  // The cycle claims almost 2^32 offsets but none follow. The parser has to stop when the bits run
  // out, keep the count as read and leave the size at 0.
  w.u(8, 66).u(8, 0).u(8, 30).ue(0).ue(0).ue(1).u(1, 0).se(0).se(0).ue(0xFFFFFFF0u);
  const std::vector<uint8_t> payload = w.rbsp();
  H264SpsRecord sps;
  EXPECT_EQ(parseH264Sps(payload.data(), payload.size(), sps), 0);
  EXPECT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, 0xFFFFFFF0u);
  EXPECT_EQ(sps.width, 0);
}

TEST(PreGetWHFromIFrame, RefusesWhatIsNotAnSps) {
  const std::vector<uint8_t> sps = nal(escape(baselineSps(120, 68, true).rbsp()));
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> pps = sps;
  // Index 4 is the header byte behind the four-byte start code; 0x68 is type 8, a picture
  // parameter set.
  pps[4] = 0x68;
  std::vector<uint8_t> noCode = sps;
  noCode[3] = 2;
  const Case cases[] = {{"PPS first", pps},
                        {"no start code", noCode},
                        {"four bytes", {0, 0, 1, 0x67}},
                        {"empty", {}}};
  for (const auto& c : cases) {
    int wh[2] = {-1, -1};
    EXPECT_EQ(PreGetWHFromIFrame(c.data.data(), static_cast<int>(c.data.size()), wh, 2), -2)
        << c.name;
    EXPECT_EQ(wh[0], -1) << c.name;
  }
  EXPECT_EQ(PreGetWHFromIFrame(nullptr, 100, nullptr, 2), -2);
}

TEST(PreGetWHFromIFrame, WritesTheSizeOnlyForACountAboveOne) {
  const std::vector<uint8_t> sps = nal(escape(baselineSps(120, 68, true).rbsp()));
  int wh[2] = {-1, -1};
  // A count of 1 still returns 0, so the return value does not tell a caller that nothing was
  // written.
  EXPECT_EQ(PreGetWHFromIFrame(sps.data(), static_cast<int>(sps.size()), wh, 1), 0);
  EXPECT_EQ(wh[0], -1);
  EXPECT_EQ(wh[1], -1);
  EXPECT_EQ(PreGetWHFromIFrame(sps.data(), static_cast<int>(sps.size()), wh, 2), 0);
  EXPECT_EQ(wh[0], 1920);
  EXPECT_EQ(wh[1], 1088);
}

TEST(PreGetWHFromIFrame, LongSpsIsReadUpToTheLimit) {
  // Bytes after the limit are not looked at; a long SPS still parses.
  std::vector<uint8_t> frame = nal(escape(baselineSps(120, 68, true).rbsp()));
  // The length includes the four-byte start code and the header, so 95 filler bytes lie beyond the
  // payload limit.
  frame.resize(kMaxSpsPayload + 100, 0xFF);
  EXPECT_EQ(sizeOf(frame), std::make_pair(1920, 1088));
}

}  // namespace
