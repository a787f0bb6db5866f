/*
 * Drives the recording API with encoded frames from generated clips and reads the resulting files
 * back with a prober and a decoder. The order under test is create, open, frames, close: open only
 * stores the settings, the first video key frame creates the file and sets time zero, and audio is
 * accepted after that. Each refusal has its own negative code, so the tests check exact values.
 * Later tests break the sequence with failing headers, a full disk, a killed process, a missing
 * close and frames arriving from a second thread. The source clips are built once and shared by
 * the fixtures.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ClipPackets.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/system/Process.h"
#include "sdk/media/TZ_MP4.h"

namespace {

using camclient::test::MediaClips;
using camclient::test::MediaPacket;
using camclient::test::videoClipSpec;
using camclient::test::VideoCodecKind;
using media_test::ClipPacket;
namespace fs = std::filesystem;

// Type codes as open takes them. Video and audio types are read separately: 259 is AAC as an audio
// type, yet the same number is accepted as H.264 when given as the video type.
constexpr int kH264 = 2;
constexpr int kMjpeg = 1;
constexpr int kAlaw = 258;
constexpr int kAac = 259;

// A writer handle that is destroyed with the test.
class Writer {
 public:
  // ASSERT cannot be used in a constructor, as it returns from the function; a failed create is
  // therefore only recorded and the test body still runs.
  Writer() { EXPECT_EQ(TZMP4_Create(&handle_), 0); }
  // Leaving the scope destroys the writer, which also finishes a recording that is still open.
  // Tests that read the file afterwards rely on this by putting the writer in a block of its own.
  ~Writer() {
    if (handle_ != nullptr) TZMP4_Destroy(&handle_);
  }
  CMp4Writer* get() const { return handle_; }
  CMp4Writer** address() { return &handle_; }
  int open(const std::string& path, int videoType = kH264, int audioType = kAac, int rate = 8000,
           int channels = 1, int width = 0, int height = 0) {
    return TZMP4_OpenMp4File(handle_, path.c_str(), width, height, videoType, rate, channels,
                             audioType);
  }
  // Works for a packet type that has data and key members, and turns the key flag into the 1 or 0
  // the API takes.
  template <typename Packet>
  int video(const Packet& p, int timestamp) {
    return video(p.data, timestamp, p.key ? 1 : 0);
  }
  int video(const std::vector<uint8_t>& d, int timestamp, int key) {
    return TZMP4_AddVideoFrame(handle_, d.data(), 0, static_cast<int>(d.size()), timestamp, key);
  }
  int audio(const std::vector<uint8_t>& d, unsigned timestamp) {
    return TZMP4_AddAudioFrame(handle_, d.data(), 0, static_cast<int64_t>(d.size()), timestamp);
  }
  int close() { return TZMP4_CloseMp4File(handle_); }

 private:
  CMp4Writer* handle_ = nullptr;
};

// Clips shared by the tests of one process, made once.
struct Clips {
  fs::path h264Path;
  std::vector<MediaPacket> h264;            // 320x240, 25 frames, a key frame every 10
  std::vector<std::vector<uint8_t>> aac8k;  // ADTS frames
  Clips() {
    h264Path = MediaClips::shared().video(videoClipSpec(VideoCodecKind::H264, 320, 240, 25, 10));
    h264 = camclient::test::elementaryPackets(h264Path);
    aac8k = camclient::test::splitAdtsFrames(camclient::test::readFileBytes(
        MediaClips::shared().aacTone({.sampleRate = 8000, .seconds = 1.0})));
  }
};

const Clips& clips() {
  // Built on the first call and kept for the rest of the process. The fixture's SetUp makes that
  // call, so a test that forks finds the clips ready in the child and runs no encoder there.
  static const Clips shared;
  return shared;
}

class Mp4Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests pick frames by position: 0 and 10 as key frames, 1 as a frame that depends on an
    // earlier one. If the encoder placed them differently, the checks further down would fail for
    // misleading reasons, so the layout is confirmed first.
    ASSERT_EQ(clips().h264.size(), 25u);
    ASSERT_TRUE(clips().h264[0].key && clips().h264[10].key && !clips().h264[1].key);
    ASSERT_FALSE(clips().aac8k.empty());
  }
  const std::vector<MediaPacket>& h264() const { return clips().h264; }
  const std::vector<uint8_t>& aacFrame() const { return clips().aac8k[1]; }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  const fs::path dir = media_test::testOutputFolder();
};

// Packets of one kind as a player sees them; with rawTimes, the times the
// track stores, before the edit list places the track on the timeline
// (edit lists are in milliseconds and round a start that is not).
std::vector<media_test::ProbeRecord> packetsOf(const std::string& path, const std::string& type,
                                               bool rawTimes = false) {
  std::vector<media_test::ProbeRecord> out;
  const std::vector<std::string> options =
      rawTimes ? std::vector<std::string>{"-ignore_editlist", "1"} : std::vector<std::string>{};
  for (auto& p : media_test::probe(path, "packet", "packet=codec_type,pts,size,flags", options)) {
    if (p["codec_type"] == type) out.push_back(p);
  }
  return out;
}

// Times are in ticks of the track's own time base: 1/90000 s for video, so 40 ms are 3600, and one
// sample period for audio, so 100 ms at 8000 Hz are 800. A pts that is not a number makes
// std::stoll throw, which fails the test.
std::vector<int64_t> ptsOf(const std::string& path, const std::string& type,
                           bool rawTimes = false) {
  std::vector<int64_t> pts;
  for (auto& p : packetsOf(path, type, rawTimes)) pts.push_back(std::stoll(p["pts"]));
  return pts;
}

// Gives one difference fewer than there are times, and nothing for fewer than two. {800, 808, 816,
// 8000} becomes {8, 8, 7184}, so a shift of the whole track does not show.
std::vector<int64_t> stepsOf(const std::vector<int64_t>& pts) {
  std::vector<int64_t> steps;
  for (size_t i = 1; i < pts.size(); ++i) steps.push_back(pts[i] - pts[i - 1]);
  return steps;
}

std::string majorBrand(const std::string& path) {
  const std::vector<uint8_t> bytes = camclient::test::readFileBytes(path);
  // An MP4 or QuickTime file begins with a box: four bytes of size, the type "ftyp", then the
  // four-character major brand. The length is tested first because a shorter file would be read
  // past its end.
  if (bytes.size() < 12 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return "";
  return std::string(bytes.begin() + 8, bytes.begin() + 12);
}

// Motion JPEG frames of testsrc2, one JPEG per frame.
fs::path mjpegClip(int width, int height, int frames) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Size and frame count are part of the name, so that clips made with different settings do not
  // share one.
  return MediaClips::shared().make(
      "mjpeg-" + size + "-" + std::to_string(frames) + ".mjpeg",
      {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25", "-frames:v",
       std::to_string(frames), "-c:v", "mjpeg", "-f", "mjpeg"});
}

TEST(Mp4WriterApi, NullHandleAndVersion) {
  const uint8_t byte = 0;
  EXPECT_EQ(TZMP4_OpenMp4File(nullptr, "/tmp/x.mp4", 0, 0, 2, 8000, 1, 259), -1);
  EXPECT_EQ(TZMP4_AddVideoFrame(nullptr, &byte, 0, 1, 0, 1), -1);
  EXPECT_EQ(TZMP4_AddAudioFrame(nullptr, &byte, 0, 1, 0), -1);
  EXPECT_EQ(TZMP4_CloseMp4File(nullptr), -1);
  EXPECT_EQ(TZMP4_Destroy(nullptr), -1);
  CMp4Writer* none = nullptr;
  EXPECT_EQ(TZMP4_Destroy(&none), -1);
  EXPECT_EQ(TZMP4_Create(nullptr), -1);

  // The version number comes back whatever the buffer. The text is written only when the length
  // passed is large enough: 220 leaves the array as it was, 256 gets the text.
  EXPECT_EQ(TZMP4_GetVersion(nullptr, 0), 0x1000700);
  char small[16] = "untouched";
  EXPECT_EQ(TZMP4_GetVersion(small, 220), 0x1000700);
  EXPECT_STREQ(small, "untouched");
  char text[256] = {};
  EXPECT_EQ(TZMP4_GetVersion(text, sizeof text), 0x1000700);
  const std::string version = text;
  EXPECT_EQ(version.rfind("Mp4 lib.ver:1.0.7.0;bulid:2019-09-07;fingerprint:", 0), 0u) << version;
  // 12 is the length of "fingerprint:" itself, so this counts the characters that follow it.
  EXPECT_EQ(version.size() - version.find("fingerprint:") - 12, 44u);
}

TEST(Mp4WriterApi, DestroyClearsTheHandle) {
  CMp4Writer* handle = nullptr;
  ASSERT_EQ(TZMP4_Create(&handle), 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(TZMP4_Destroy(&handle), 0);
  EXPECT_EQ(handle, nullptr);
}

TEST(Mp4WriterApi, MakeADTSHeader) {
  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5};
  uint8_t out[32] = {};
  int index = -1;
  // Offset 1 and length 4 select the bytes 2 to 5; with the 7-byte header the result is 11 bytes
  // long.
  EXPECT_EQ(TZMP4_MakeADTSHeader(&index, out, 8000, raw.data(), 1, 4), 11);
  EXPECT_EQ(index, 11);
  // 0x6C holds rate index 11 (binary 01 1011 0 0) and 0x40 one channel. The length 11 is spread
  // over three bytes: its top two bits are 0, the middle eight are 1, and the low three (3)
  // shifted left by 5 give 0x60, which with five set bits below makes 0x7F.
  const uint8_t expected8k[] = {0xFF, 0xF9, 0x6C, 0x40, 0x01, 0x7F, 0xFC, 2, 3, 4, 5};
  EXPECT_EQ(std::memcmp(out, expected8k, sizeof expected8k), 0);
  // The index found first is kept, whatever rate later calls give.
  EXPECT_EQ(TZMP4_MakeADTSHeader(&index, out, 44100, raw.data(), 0, 5), 12);
  EXPECT_EQ(out[2], 0x6C);
  int index441 = -1;
  EXPECT_EQ(TZMP4_MakeADTSHeader(&index441, out, 44100, raw.data(), 0, 5), 12);
  EXPECT_EQ(index441, 4);
  EXPECT_EQ(out[2], 0x50);

  EXPECT_EQ(TZMP4_MakeADTSHeader(nullptr, out, 8000, raw.data(), 0, 5), -1);
  int unknown = -1;
  // Here an unlisted rate is an error and the index stays negative, unlike appendAdtsHeader, which
  // falls back to the index of 8000 Hz.
  EXPECT_EQ(TZMP4_MakeADTSHeader(&unknown, out, 12345, raw.data(), 0, 5), -1);
  EXPECT_LT(unknown, 0);
  std::vector<uint8_t> big(8200);
  std::vector<uint8_t> bigOut(8300);
  int i8k = -1;
  // 8184 + 7 is 8191, the largest 13-bit number; one byte more has to be refused.
  EXPECT_EQ(TZMP4_MakeADTSHeader(&i8k, bigOut.data(), 8000, big.data(), 0, 8184), 8191);
  EXPECT_EQ(TZMP4_MakeADTSHeader(&i8k, bigOut.data(), 8000, big.data(), 0, 8185), -1)
      << "the 13-bit length cannot hold it";
}

TEST_F(Mp4Writer, OpenRefusesBadArguments) {
  struct Case {
    const char* name;
    const char* path;
    int width, height, videoType, rate, channels, audioType, expected;
  };
  const std::string path = file("out.mp4");
  const std::string longPath = dir.string() + "/" + std::string(1100, 'a');
  // -1 stands for a bad path or size, -2 for the video type and -3 for the audio settings. Rate
  // and channels matter only when there is audio: zeros are refused with type 259 but accepted
  // with type 0 or a negative one.
  const Case cases[] = {
      {"null path", nullptr, 0, 0, 2, 8000, 1, 259, -1},
      {"negative width", path.c_str(), -1, 0, 2, 8000, 1, 259, -1},
      {"negative height", path.c_str(), 0, -1, 2, 8000, 1, 259, -1},
      {"path too long", longPath.c_str(), 0, 0, 2, 8000, 1, 259, -1},
      {"video type 0", path.c_str(), 0, 0, 0, 8000, 1, 259, -2},
      {"video type 260", path.c_str(), 0, 0, 260, 8000, 1, 259, -2},
      {"audio type 300", path.c_str(), 0, 0, 2, 8000, 1, 300, -3},
      {"audio type 255", path.c_str(), 0, 0, 2, 8000, 1, 255, -3},
      {"audio without a rate", path.c_str(), 0, 0, 2, 0, 1, 259, -3},
      {"audio without channels", path.c_str(), 0, 0, 2, 8000, 0, 258, -3},
      {"no audio", path.c_str(), 0, 0, 2, 0, 0, 0, 0},
      {"negative audio type is no audio", path.c_str(), 0, 0, 2, 0, 0, -5, 0},
      {"video type 259 is H.264", path.c_str(), 0, 0, 259, 8000, 1, 256, 0},
      {"G.726", path.c_str(), 0, 0, 1, 8000, 1, 257, 0},
  };
  for (const auto& c : cases) {
    // A new writer for each row, so that no row depends on what an earlier open left behind.
    Writer w;
    EXPECT_EQ(TZMP4_OpenMp4File(w.get(), c.path, c.width, c.height, c.videoType, c.rate, c.channels,
                                c.audioType),
              c.expected)
        << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name << ": open alone creates no file";
  }
}

TEST_F(Mp4Writer, NothingIsWrittenBeforeTheFirstKeyFrame) {
  Writer w;
  const std::string path = file("out.mp4");
  ASSERT_EQ(w.open(path), 0);
  // The codes tell the two states apart: while waiting for a key frame video gets -1 and audio -4;
  // after close they get -6 and -2. Closing a recording that never started still succeeds and
  // leaves no file.
  EXPECT_EQ(w.video(h264()[1], 1000), -1);
  EXPECT_EQ(w.audio(aacFrame(), 1000), -4);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(w.close(), 0);
  EXPECT_FALSE(fs::exists(path));
  // After close every add is refused.
  EXPECT_EQ(w.video(h264()[0], 1000), -6);
  EXPECT_EQ(w.audio(aacFrame(), 1000), -2);
}

TEST_F(Mp4Writer, FirstKeyFrameWritesTheHeaderAndTheSliceAlone) {
  // The second key frame of the clip is SPS, PPS and one IDR slice.
  const MediaPacket& key = h264()[10];
  ASSERT_EQ(media_test::annexBNalTypes(key.data), (std::vector<int>{7, 8, 5}));
  Writer w;
  const std::string path = file("out.mp4");
  ASSERT_EQ(w.open(path, kH264, 0), 0);  // no size given: it comes from the frame
  ASSERT_EQ(w.video(key, 5000), 0);
  EXPECT_TRUE(fs::exists(path));
  ASSERT_EQ(w.video(h264()[11], 5040), 0);
  ASSERT_EQ(w.close(), 0);

  ASSERT_TRUE(media_test::readsAndDecodesCleanly(path));
  auto streams = media_test::probe(path, "stream", "stream=codec_name,width,height,time_base");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["width"], "320");
  EXPECT_EQ(streams[0]["height"], "240");
  EXPECT_EQ(streams[0]["time_base"], "1/90000");
  const auto packets = media_test::readPackets(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_EQ(packets.size(), 2u);
  // The SPS and PPS (types 7 and 8) are in the file header, so the sample stores only the IDR
  // slice, type 5.
  EXPECT_EQ(media_test::avccNalTypes(packets[0].data), std::vector<int>{5});
  EXPECT_TRUE(packets[0].key);
  // Times count from the first frame, which lands at 90 ticks (1 ms) and not at 0. The second is
  // 5040 - 5000 = 40 ms, or 3600 ticks, and is not shifted by that millisecond.
  EXPECT_EQ(ptsOf(path, "video"), (std::vector<int64_t>{90, 3600}));
}

TEST_F(Mp4Writer, VideoTimestampsStayStrictlyIncreasing) {
  struct Case {
    const char* name;
    std::vector<int> timestamps;
    std::vector<int64_t> pts;
  };
  // 0x7FFFFFF0, then 40 and 80 ms later: past INT32_MAX, where the int wraps.
  const auto after = [](uint32_t base, uint32_t ms) { return static_cast<int>(base + ms); };
  // 0x7FFFFFF0 + 40 is 0x80000018, a negative int. Only a difference taken in 32-bit unsigned
  // arithmetic still gives 40 ms, so these rows expect the same times as the steady ones.
  const uint32_t wrap = 0x7FFFFFF0u;
  // Each expected time is the larger of the distance from the first frame in ticks and the
  // previous time plus 90. In "repeated and backwards" the second 1040 would give 3600 again and
  // becomes 3690, 1020 becomes 3780, and 1120 is far enough ahead to get its true value, 120 * 90
  // = 10800.
  const Case cases[] = {
      {"steady", {1000, 1040, 1080}, {90, 3600, 7200}},
      {"equal to the first", {1000, 1000, 1040}, {90, 180, 3600}},
      {"repeated and backwards", {1000, 1040, 1040, 1020, 1120}, {90, 3600, 3690, 3780, 10800}},
      {"before the first", {1000, 900, 1040}, {90, 180, 3600}},
      {"across the 32-bit wrap",
       {after(wrap, 0), after(wrap, 40), after(wrap, 80)},
       {90, 3600, 7200}},
  };
  for (const auto& c : cases) {
    const std::vector<int>& timestamps = c.timestamps;
    const std::vector<int64_t>& expected = c.pts;
    Writer w;
    const std::string path = file("ts.mp4");
    ASSERT_EQ(w.open(path, kH264, 0), 0);
    for (size_t i = 0; i < timestamps.size(); ++i)
      ASSERT_EQ(w.video(h264()[i], timestamps[i]), 0) << c.name << i;
    ASSERT_EQ(w.close(), 0) << c.name;
    std::string errors;
    EXPECT_TRUE(media_test::readsAndDecodesCleanly(path, &errors)) << c.name << errors;
    EXPECT_EQ(ptsOf(path, "video"), expected) << c.name;
    // The cases share one file name; removing it keeps a case from reading the file of the one
    // before.
    fs::remove(path);
  }
}

// The frame is 8000 Hz AAC whatever rate is opened, which is enough here because the test looks at
// times and stream settings and does not compare decoded sound.
TEST_F(Mp4Writer, AudioTimestampsAreExactAtEveryRate) {
  const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                       22050, 16000, 12000, 11025, 8000,  7350};
  for (int rate : rates) {
    Writer w;
    const std::string path = file("audio.mp4");
    ASSERT_EQ(w.open(path, kH264, kAac, rate, 1), 0);
    // This frame sets time zero at 10000, so audio at 9999 would lie before the start of the file
    // and is refused.
    ASSERT_EQ(w.video(h264()[0], 10000), 0);
    EXPECT_EQ(w.audio(aacFrame(), 9999), -3) << "older than the first video frame";
    ASSERT_EQ(w.audio(aacFrame(), 10100), 0);
    ASSERT_EQ(w.audio(aacFrame(), 10100), 0);  // not later: 1 ms after the last
    ASSERT_EQ(w.audio(aacFrame(), 10050), 0);  // earlier: 1 ms after the last again
    ASSERT_EQ(w.audio(aacFrame(), 11000), 0);
    ASSERT_EQ(w.video(h264()[1], 11040), 0);
    ASSERT_EQ(w.close(), 0);
    auto streams = media_test::probe(path, "stream", "stream=codec_type,time_base,sample_rate");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1]["time_base"], "1/" + std::to_string(rate));
    const int64_t r = rate;
    // Offsets of 100, 101, 102 and 1000 ms in samples, rounded down. At 11025 Hz they are 1102,
    // 1113, 1124 and 11025, so the steps are 11, 11 and 9901.
    const std::vector<int64_t> expected = {100 * r / 1000, 101 * r / 1000, 102 * r / 1000, r};
    // Within the track the times are exact; the track's start is placed on
    // the timeline to the millisecond.
    EXPECT_EQ(stepsOf(ptsOf(path, "audio", true)), stepsOf(expected)) << rate << " Hz";
    const std::vector<int64_t> shown = ptsOf(path, "audio");
    ASSERT_EQ(shown.size(), expected.size());
    // The tolerance is one millisecond in samples, for example 11.025 at 11025 Hz.
    EXPECT_NEAR(static_cast<double>(shown[0]), static_cast<double>(expected[0]), r / 1000.0)
        << rate << " Hz";
    // At 8000 Hz a millisecond is exactly 8 samples, so placing the start to the millisecond loses
    // nothing and the shown times must match too.
    if (rate == 8000) {
      EXPECT_EQ(shown, expected);
    }
    fs::remove(path);
  }
}

TEST_F(Mp4Writer, AudioWithoutAnAudioStream) {
  Writer w;
  ASSERT_EQ(w.open(file("v.mp4"), kH264, 0), 0);
  ASSERT_EQ(w.video(h264()[0], 0), 0);
  // The file has begun, so this is not the -4 of audio that comes too early: -5 means open was
  // told there is no audio.
  EXPECT_EQ(w.audio(aacFrame(), 40), -5);
  EXPECT_EQ(w.close(), 0);
}

TEST_F(Mp4Writer, ContainerFollowsTheCodecs) {
  const auto jpegs = media_test::readPackets(mjpegClip(160, 120, 2), AVMEDIA_TYPE_VIDEO, "mjpeg");
  ASSERT_EQ(jpegs.size(), 2u);
  struct Case {
    int videoType, audioType;
    const char* brand;
  };
  // H.264 with AAC or without audio gives an MP4 brand; Motion JPEG, A-law and type 256 give
  // QuickTime, whose brand ends in two spaces. The file name is the same in every row, so the
  // choice cannot come from its extension.
  const Case cases[] = {{kH264, kAac, "isom"}, {kH264, 0, "isom"},  {kH264, kAlaw, "qt  "},
                        {kH264, 256, "qt  "},  {kMjpeg, 0, "qt  "}, {kMjpeg, kAac, "qt  "}};
  for (const auto& c : cases) {
    Writer w;
    const std::string path = file("c.out");
    // The size matters for Motion JPEG, where the header fails without one. No audio frame is sent
    // in these cases, so a file with an empty audio track has to read cleanly as well.
    ASSERT_EQ(w.open(path, c.videoType, c.audioType, 8000, 1, 160, 120), 0);
    if (c.videoType == kH264) {
      ASSERT_EQ(w.video(h264()[0], 0), 0);
    } else {
      ASSERT_EQ(w.video(jpegs[0].data, 0, 1), 0);
      ASSERT_EQ(w.video(jpegs[1].data, 100, 1), 0);
    }
    ASSERT_EQ(w.close(), 0);
    EXPECT_EQ(majorBrand(path), c.brand) << c.videoType << "/" << c.audioType;
    EXPECT_TRUE(media_test::readsAndDecodesCleanly(path)) << c.videoType << "/" << c.audioType;
    fs::remove(path);
  }
}

// Later key frames lose SPS and PPS only when they repeat those of the
// header; a new size keeps its parameter sets, so players follow it.
TEST_F(Mp4Writer, ResolutionChangeWhileRecording) {
  const auto small = camclient::test::elementaryPackets(
      MediaClips::shared().video(videoClipSpec(VideoCodecKind::H264, 176, 144, 12, 6)));
  ASSERT_EQ(small.size(), 12u);
  const auto& first = h264();

  Writer w;
  const std::string path = file("switch.mp4");
  ASSERT_EQ(w.open(path, kH264, 0), 0);
  int ts = 0;
  // Collects the same bytes as a plain H.264 stream, which serves as the reference for the decoded
  // pictures below.
  std::vector<uint8_t> joined;
  for (const auto& p : first) {
    ASSERT_EQ(w.video(p, ts += 40), 0);
    joined.insert(joined.end(), p.data.begin(), p.data.end());
  }
  for (const auto& p : small) {
    ASSERT_EQ(w.video(p, ts += 40), 0);
    joined.insert(joined.end(), p.data.begin(), p.data.end());
  }
  ASSERT_EQ(w.close(), 0);
  const std::string joinedPath = file("joined.h264");
  camclient::test::writeFileBytes(joinedPath, joined);

  const auto written = media_test::readPackets(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_EQ(written.size(), first.size() + small.size());
  // Packet 10 is the second key frame of the first clip. Packet 25 opens the smaller clip, and
  // packet 31 (25 + 6) is that clip's next key frame: its parameter sets are kept too, because the
  // comparison is with the header and not with the previous key frame.
  EXPECT_EQ(media_test::avccNalTypes(written[10].data), std::vector<int>{5})
      << "repeated SPS/PPS are dropped";
  EXPECT_EQ(media_test::avccNalTypes(written[25].data), (std::vector<int>{7, 8, 6, 5}))
      << "new ones are kept";
  EXPECT_EQ(media_test::avccNalTypes(written[31].data), (std::vector<int>{7, 8, 5}));
  std::string errors;
  EXPECT_TRUE(media_test::readsAndDecodesCleanly(path, &errors)) << errors;
  // Both sizes decode exactly as the elementary stream they came from.
  const auto expected = camclient::test::frameMd5s(joinedPath, {"-an"});
  ASSERT_EQ(expected.size(), 37u);
  EXPECT_EQ(camclient::test::frameMd5s(path, {"-an"}), expected);
}

TEST_F(Mp4Writer, KeyFrameWithoutParameterSetsIsWrittenWhole) {
  // A key frame that carries only its slice must not lose any of it: the
  // same key frame with and without its SPS and PPS is stored the same.
  const MediaPacket& key = h264()[10];
  std::vector<uint8_t> idr = key.data;
  // Cut SPS and PPS off the key frame: find the IDR unit's start code.
  size_t at = 0;
  // The search starts at 4 to get past the start code of the SPS at the front. It looks for 0, 0,
  // 1 followed by a byte whose low five bits are 5. A start code may have three or four bytes, so
  // a zero just before the match is counted as part of it.
  for (size_t i = 4; i + 4 < idr.size(); ++i) {
    if (idr[i] == 0 && idr[i + 1] == 0 && idr[i + 2] == 1 && (idr[i + 3] & 0x1F) == 5) {
      at = idr[i - 1] == 0 ? i - 1 : i;
      break;
    }
  }
  // 0 means no IDR slice was found; the erase would then remove nothing and the test would compare
  // two identical inputs.
  ASSERT_GT(at, 0u);
  idr.erase(idr.begin(), idr.begin() + static_cast<std::ptrdiff_t>(at));
  Writer w;
  const std::string path = file("idr.mp4");
  ASSERT_EQ(w.open(path, kH264, 0), 0);
  ASSERT_EQ(w.video(h264()[0], 0), 0);
  for (int i = 1; i < 10; ++i) ASSERT_EQ(w.video(h264()[i], i * 40), 0);
  // Packet 10 is the bare slice and packet 11 the complete key frame. Together with the ten frames
  // before them that makes the 12 packets expected below.
  ASSERT_EQ(w.video(idr, 400, 1), 0);
  ASSERT_EQ(w.video(key, 440), 0);
  ASSERT_EQ(w.close(), 0);
  const auto written = media_test::readPackets(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_EQ(written.size(), 12u);
  EXPECT_EQ(media_test::avccNalTypes(written[10].data), std::vector<int>{5});
  EXPECT_EQ(written[10].data, written[11].data) << "the same slice, nothing cut from it";
}

struct RemuxCase {
  // Also becomes the test's name, where GoogleTest allows only letters, digits and underscores and
  // wants each one to be unique.
  const char* name;
  int videoType;
  int audioType;
  const char* audioCodec;  // tone clip codec, or nullptr
  int rate;
  int channels;
  const char* videoCodecName;
  const char* audioCodecName;
};

class Mp4Remux : public ::testing::TestWithParam<RemuxCase> {
 protected:
  const fs::path dir = media_test::testOutputFolder();
};

// A clip made by ffmpeg goes through the writer frame by frame, the way a
// camera's frames arrive, and comes out with the same packets and pictures.
TEST_P(Mp4Remux, MatchesTheSource) {
  const RemuxCase& c = GetParam();
  fs::path videoPath;
  std::vector<ClipPacket> video;
  if (c.videoType == kH264) {
    videoPath = MediaClips::shared().video(videoClipSpec(VideoCodecKind::H264, 352, 288, 50, 12));
    for (auto& p : camclient::test::elementaryPackets(videoPath))
      video.push_back({std::move(p.data), p.key, 0});
  } else {
    videoPath = mjpegClip(320, 240, 50);
    video = media_test::readPackets(videoPath, AVMEDIA_TYPE_VIDEO, "mjpeg");
  }
  ASSERT_EQ(video.size(), 50u);
  // Audio frames with their times in ms: ADTS frames of 1024 samples, or
  // A-law in blocks of 40 ms.
  std::vector<ClipPacket> audio;
  if (c.audioCodec != nullptr && std::string(c.audioCodec) == "aac") {
    const fs::path tone = MediaClips::shared().make(
        "tone-" + std::to_string(c.rate) + "-" + std::to_string(c.channels) + ".aac",
        {"-f", "lavfi", "-i",
         "sine=frequency=1000:sample_rate=" + std::to_string(c.rate) + ":duration=2", "-ac",
         std::to_string(c.channels), "-c:a", "aac", "-f", "adts"});
    int64_t samples = 0;
    // The time is derived from the running sample total, not by adding rounded steps, so rounding
    // errors do not pile up. At 44100 Hz the frames start at 0, 23 and 46 ms, at 8000 Hz at 0, 128
    // and 256 ms.
    for (auto& f : camclient::test::splitAdtsFrames(camclient::test::readFileBytes(tone))) {
      audio.push_back({std::move(f), true, samples * 1000 / c.rate});
      samples += 1024;
    }
  } else if (c.audioCodec != nullptr) {
    const auto bytes = camclient::test::readFileBytes(
        MediaClips::shared().alawTone({.sampleRate = c.rate, .seconds = 2.0}));
    // A-law has one byte per sample, so 8000 / 25 = 320 bytes last 40 ms. An incomplete block at
    // the end is left out.
    const size_t block = static_cast<size_t>(c.rate / 25);
    for (size_t at = 0; at + block <= bytes.size(); at += block) {
      audio.push_back(
          {std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + block)),
           true, static_cast<int64_t>(at * 1000 / static_cast<size_t>(c.rate))});
    }
  }
  if (c.audioCodec != nullptr) {
    ASSERT_GT(audio.size(), 10u);
  }

  Writer w;
  const std::string path = (dir / "out.mp4").string();
  ASSERT_EQ(w.open(path, c.videoType, c.audioType, c.rate, c.channels, 320, 240), 0);
  const unsigned base = 100000;
  size_t a = 0;
  for (size_t i = 0; i < video.size(); ++i) {
    const unsigned ts = base + static_cast<unsigned>(i) * 40;
    ASSERT_EQ(
        w.video(video[i].data, static_cast<int>(ts), video[i].key || c.videoType == kMjpeg ? 1 : 0),
        0)
        << i;
    // After each video frame come the audio frames that start within its 40 ms. The first video
    // frame therefore precedes all audio, as the writer demands. With 8000 Hz AAC, the audio frame
    // at 128 ms follows video frame 3, which covers 120 to 160 ms.
    for (; a < audio.size() && base + audio[a].ptsMs < ts + 40; ++a) {
      ASSERT_EQ(w.audio(audio[a].data, base + static_cast<unsigned>(audio[a].ptsMs)), 0) << a;
    }
  }
  ASSERT_EQ(w.close(), 0);

  std::string errors;
  ASSERT_TRUE(media_test::readsAndDecodesCleanly(path, &errors)) << errors;
  auto streams = media_test::probe(
      path, "stream", "stream=codec_type,codec_name,width,height,sample_rate,channels");
  ASSERT_EQ(streams.size(), c.audioCodec != nullptr ? 2u : 1u);
  EXPECT_EQ(streams[0]["codec_name"], c.videoCodecName);
  // H.264 takes its size from the first key frame, whatever open said.
  EXPECT_EQ(streams[0]["width"], c.videoType == kH264 ? "352" : "320");
  EXPECT_EQ(streams[0]["height"], c.videoType == kH264 ? "288" : "240");
  if (c.audioCodec != nullptr) {
    EXPECT_EQ(streams[1]["codec_name"], c.audioCodecName);
    EXPECT_EQ(streams[1]["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(streams[1]["channels"], std::to_string(c.channels));
  }

  // Video: one packet per frame, key flags as in the source, same pictures.
  const auto videoPackets = packetsOf(path, "video");
  ASSERT_EQ(videoPackets.size(), video.size());
  for (size_t i = 0; i < video.size(); ++i) {
    // The prober marks a key frame with K in the flags. Every Motion JPEG frame was sent as one,
    // since each picture stands alone.
    const bool key = videoPackets[i].at("flags").find('K') != std::string::npos;
    EXPECT_EQ(key, video[i].key || c.videoType == kMjpeg) << "frame " << i;
  }
  const auto expectedFrames = camclient::test::frameMd5s(videoPath, {"-an"});
  ASSERT_EQ(expectedFrames.size(), video.size());
  EXPECT_EQ(camclient::test::frameMd5s(path, {"-an"}), expectedFrames);

  // Audio: the stored packets are the source's, without ADTS headers.
  if (c.audioCodec != nullptr) {
    const auto stored = media_test::readPackets(path, AVMEDIA_TYPE_AUDIO);
    // The count sent, not audio.size(): sound that starts after the last picture's 40 ms is not
    // sent.
    ASSERT_EQ(stored.size(), a);
    // An ADTS header without a checksum is 7 bytes; A-law blocks have no header, so they are
    // compared from the first byte.
    const size_t header = std::string(c.audioCodec) == "aac" ? 7 : 0;
    for (size_t i = 0; i < a; ++i) {
      ASSERT_EQ(stored[i].data,
                std::vector<uint8_t>(audio[i].data.begin() + static_cast<std::ptrdiff_t>(header),
                                     audio[i].data.end()))
          << "audio packet " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, Mp4Remux,
    ::testing::Values(RemuxCase{"H264_AAC_8k_mono", kH264, kAac, "aac", 8000, 1, "h264", "aac"},
                      RemuxCase{"H264_AAC_44k1_stereo", kH264, kAac, "aac", 44100, 2, "h264",
                                "aac"},
                      RemuxCase{"H264_Alaw", kH264, kAlaw, "alaw", 8000, 1, "h264", "pcm_alaw"},
                      RemuxCase{"H264_alone", kH264, 0, nullptr, 0, 0, "h264", nullptr},
                      RemuxCase{"MJPEG_Alaw", kMjpeg, kAlaw, "alaw", 8000, 1, "mjpeg", "pcm_alaw"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mp4Writer, KeepsAFileThatWasAlreadyAtThePath) {
  const std::string path = file("precious.mp4");
  const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
  camclient::test::writeFileBytes(path, precious);
  {
    Writer w;
    // Neither a refused open nor a recording that got no key frame may touch the file, so its four
    // bytes are compared after the block.
    EXPECT_EQ(w.open(path, kH264, 300), -3);
    EXPECT_EQ(w.open(path), 0);
    EXPECT_EQ(w.video(h264()[1], 0), -1);
    EXPECT_EQ(w.close(), 0);
  }
  EXPECT_EQ(camclient::test::readFileBytes(path), precious);
  {
    // A header that cannot be written (no size known for Motion JPEG) on a
    // file that was there already: the file stays.
    Writer w;
    ASSERT_EQ(w.open(path, kMjpeg, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(w.video(h264()[0].data, 0, 1), -2);
    EXPECT_EQ(w.close(), 0);
  }
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(Mp4Writer, RemovesOnlyTheFileItCreatedWhenTheHeaderFails) {
  const std::string path = file("mine.mov");
  Writer w;
  ASSERT_EQ(w.open(path, kMjpeg, 0, 0, 0, 0, 0), 0);
  // The bytes are H.264, but what fails is the header: open gave no size, and for Motion JPEG the
  // writer does not take one from the frame.
  EXPECT_EQ(w.video(h264()[0].data, 0, 1), -2);
  EXPECT_FALSE(fs::exists(path)) << "the writer's own file goes with the failed header";
  // The writer starts over on a fresh context at the next frame.
  EXPECT_EQ(w.video(h264()[0].data, 40, 1), -2);
  EXPECT_EQ(w.close(), 0);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Mp4Writer, HeaderRetriedAfterAFailedOne) {
  // /dev/full takes the open but fails the header write, which goes out with
  // the first fragment once every track has its first frame: at the first
  // video frame without audio, at the first audio frame with it. The next
  // key frame tries again on a fresh context, and the device is never removed.
  {
    Writer w;
    ASSERT_EQ(w.open("/dev/full", kH264, 0), 0);
    EXPECT_EQ(w.video(h264()[0], 0), -3);
    // After the failure the writer is back to waiting for a key frame, so this frame gets the same
    // -1 as at the start of a recording.
    EXPECT_EQ(w.video(h264()[1], 40), -1);
    EXPECT_EQ(w.video(h264()[10], 400), -3);
    EXPECT_EQ(w.close(), 0);
  }
  {
    Writer w;
    ASSERT_EQ(w.open("/dev/full", kH264, kAac), 0);
    EXPECT_EQ(w.video(h264()[0], 0), 0);
    // Writes to /dev/full fail with ENOSPC. Here the FFmpeg error itself comes back from the audio
    // call, whereas a failing video call returns the writer's own -3.
    EXPECT_EQ(w.audio(aacFrame(), 20), AVERROR(ENOSPC));
    EXPECT_EQ(w.video(h264()[1], 40), -1);
    EXPECT_EQ(w.audio(aacFrame(), 60), -4);
    EXPECT_EQ(w.video(h264()[10], 400), 0);
    EXPECT_EQ(w.audio(aacFrame(), 420), AVERROR(ENOSPC));
    EXPECT_EQ(w.close(), 0);
  }
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// What was recorded before the disk filled, or before the writer's process
// died, plays without the trailer: the file is written in fragments, one per
// key frame.
class Mp4WriterCutShort : public Mp4Writer {
 protected:
  // Frames 0..n-1 of the clip, again and again, 40 ms apart; a key frame
  // every 10. The first failing result, or 0.
  static int record(Writer& w, int frames, bool withAudio) {
    for (int i = 0; i < frames; ++i) {
      // The clip repeats after 25 frames while the time keeps rising. Frame 25 is clip frame 0
      // again, a key frame, so the stream can be decoded across the seam.
      int result = w.video(clips().h264[static_cast<size_t>(i % 25)], i * 40);
      if (result != 0) return result;
      // Audio lies halfway between two pictures, so it is never older than the first video frame.
      if (withAudio &&
          (result = w.audio(clips().aac8k[1], static_cast<unsigned>(i * 40 + 20))) != 0)
        return result;
    }
    return 0;
  }
  static int playableVideoFrames(const std::string& path) {
    std::string errors;
    // ADD_FAILURE is used because ASSERT works only in functions that return void. The -1 then
    // fails the caller's minimum as well.
    if (!media_test::readsAndDecodesCleanly(path, &errors)) {
      ADD_FAILURE() << errors;
      return -1;
    }
    return static_cast<int>(packetsOf(path, "video").size());
  }
};

TEST_F(Mp4WriterCutShort, FullDiskKeepsWhatCameBefore) {
  // A 256 KiB file system of its own.
  const fs::path mount = dir / "small-disk";
  fs::create_directories(mount);
  const auto mounted =
      fixtures::runProcess({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount.string()});
  // Mounting needs privileges the test run may not have, so the test is skipped rather than
  // failed.
  if (mounted.exitCode != 0) GTEST_SKIP() << "cannot mount a tmpfs: " << mounted.err;
  // Unmounts on every way out, including an ASSERT that returns early. It is declared before the
  // loop, so the writer inside has been destroyed and has let go of its file by then.
  struct Unmount {
    fs::path at;
    ~Unmount() { fixtures::runProcess({"umount", at.string()}); }
  } unmount{mount};

  for (const bool withAudio : {false, true}) {
    const std::string path = (mount / (withAudio ? "av.mp4" : "v.mp4")).string();
    Writer w;
    ASSERT_EQ(w.open(path, kH264, withAudio ? kAac : 0), 0);
    // The frame count is only an upper bound: record stops at the first refused frame, which is
    // expected long before, once the 256 KiB are used up.
    const int failed = record(w, 100000, withAudio);
    EXPECT_LT(failed, 0) << "the disk never filled";
    w.close();  // the trailer does not fit either
    const int frames = playableVideoFrames(path);
    // Ten frames are the first key frame and those up to the next one, the least a completed
    // fragment can hold.
    EXPECT_GE(frames, 10) << "nothing of the recording plays; audio " << withAudio;
    // Frees the space for the second pass, which needs the same small disk for a recording with
    // audio.
    fs::remove(path);
  }
}

TEST_F(Mp4WriterCutShort, KilledWriterLeavesAPlayableFile) {
  const std::string path = file("killed.mp4");
  fs::remove(path);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves only by _exit or the signal. A normal return would go on running the
  // remaining tests in a second process.
  if (child == 0) {
    Writer w;
    if (w.open(path, kH264, kAac) != 0) _exit(101);
    // 95 frames have key frames at 0, 10, 20, 25 and so on up to 70, 75 and 85. The parent asks
    // for 75 frames, which are those before the last two fragments.
    if (record(w, 95, true) != 0) _exit(102);
    // SIGKILL cannot be caught, so no destructor runs and nothing gets the chance to finish the
    // file.
    std::raise(SIGKILL);  // no close, no trailer
    _exit(103);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << " (101 open, 102 frame)";
  // Key frames come every 10 or 5 frames (the clip is 25 long, key at 0, 10
  // and 20); the fragments before the last ones were on disk.
  EXPECT_GE(playableVideoFrames(path), 75);
  EXPECT_FALSE(packetsOf(path, "audio").empty());
}

TEST_F(Mp4Writer, FailedTrailerIsReported) {
  // In a child whose file-size limit the trailer crosses.
  const std::string path = file("full.mp4");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, crossing the file-size limit kills the process with this signal. Ignored, it
    // makes the write fail with an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4000, 4000};
    // Set after the fork, so the limit holds for the child alone and the parent's later files are
    // unaffected.
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = 0;
    {
      Writer w;
      if (w.open(path, kH264, 0) != 0) _exit(101);
      // These five frames hold a single key frame and each must still be accepted. The failure has
      // to come from close, or the child exits with 102.
      for (int i = 0; i < 5; ++i) {
        if (w.video(h264()[i], i * 40) != 0) _exit(102);
      }
      result = w.close();
    }
    // Inverted on purpose: the child succeeds, with exit code 0, when close returned an error.
    _exit(result < 0 ? 0 : 103);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "101 open, 102 frame, 103 close reported success";
}

TEST_F(Mp4Writer, OpeningOverAnUnclosedRecordingFinishesIt) {
  const std::string first = file("first.mp4");
  const std::string second = file("second.mp4");
  Writer w;
  ASSERT_EQ(w.open(first), 0);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(w.video(h264()[i], 1000 + i * 40), 0);
  ASSERT_EQ(w.audio(aacFrame(), 1100), 0);
  // No close before this: opening has to finish the first file, which is read back below with all
  // 12 pictures and its one audio frame.
  ASSERT_EQ(w.open(second), 0);
  EXPECT_EQ(w.audio(aacFrame(), 1500), -4) << "the new recording has no header yet";
  for (int i = 0; i < 5; ++i) ASSERT_EQ(w.video(h264()[i], 2000 + i * 40), 0);
  ASSERT_EQ(w.close(), 0);
  std::string errors;
  ASSERT_TRUE(media_test::readsAndDecodesCleanly(first, &errors)) << errors;
  EXPECT_EQ(packetsOf(first, "video").size(), 12u);
  EXPECT_EQ(packetsOf(first, "audio").size(), 1u);
  ASSERT_TRUE(media_test::readsAndDecodesCleanly(second, &errors)) << errors;
  EXPECT_EQ(packetsOf(second, "video").size(), 5u);
}

TEST_F(Mp4Writer, DestroyFinishesAnOpenRecording) {
  const std::string path = file("destroyed.mp4");
  {
    Writer w;
    ASSERT_EQ(w.open(path), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(w.video(h264()[i], i * 40), 0);
  }
  // The block above ended without a close, so the file was finished by the writer's destructor.
  ASSERT_TRUE(media_test::readsAndDecodesCleanly(path));
  EXPECT_EQ(packetsOf(path, "video").size(), 3u);
}

TEST_F(Mp4Writer, ReusedForTheNextFile) {
  // The live view's 30-minute split: close, then open the next file.
  Writer w;
  for (int part = 0; part < 3; ++part) {
    const std::string path = file("part" + std::to_string(part) + ".mp4");
    ASSERT_EQ(w.open(path), 0);
    // 1800000 ms are 30 minutes, so the third part starts at 3600000. If time zero were carried
    // over from the previous file, the first picture would not be at 90 ticks, nor the audio at
    // 100 ms * 8 = 800.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(w.video(h264()[i], part * 1800000 + i * 40), 0);
    ASSERT_EQ(w.audio(aacFrame(), static_cast<unsigned>(part * 1800000 + 100)), 0);
    ASSERT_EQ(w.close(), 0);
    ASSERT_TRUE(media_test::readsAndDecodesCleanly(path));
    EXPECT_EQ(ptsOf(path, "video").front(), 90) << "each file starts at its own first frame";
    EXPECT_EQ(ptsOf(path, "audio"), std::vector<int64_t>{800});
  }
}

TEST_F(Mp4Writer, FramesRacingWithOpenAndClose) {
  // Frames come from the decode thread while open and close come from the
  // main thread: no add may write into a recording being torn down.
  Writer w;
  std::atomic<bool> running{true};
  std::thread feeder([&] {
    unsigned ts = 0;
    size_t i = 0;
    while (running) {
      // Results are ignored, since refusals are normal here: between close and open, and after
      // each open until the next key frame comes round. The time runs on across files, as a live
      // stream's would.
      w.video(h264()[i % h264().size()], static_cast<int>(ts));
      w.audio(aacFrame(), ts + 5);
      ts += 40;
      ++i;
    }
  });
  std::vector<std::string> paths;
  for (int round = 0; round < 20; ++round) {
    paths.push_back(file("race" + std::to_string(round) + ".mp4"));
    EXPECT_EQ(w.open(paths.back()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(w.close(), 0);
  }
  // The feeder uses the writer and the flag by reference, so it is joined before they go out of
  // scope and before the files are read.
  running = false;
  feeder.join();
  for (const auto& path : paths) {
    // A round in which no key frame arrived has no file. Those that exist must be complete,
    // wherever close cut into the stream of frames.
    if (fs::exists(path)) {
      std::string errors;
      EXPECT_TRUE(media_test::readsAndDecodesCleanly(path, &errors)) << path << errors;
    }
  }
}

}  // namespace
