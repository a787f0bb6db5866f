/*
 * Tests the reader that hands out a media file frame by frame, each as a 24-byte head followed by
 * its payload in one buffer of the caller. Clips are generated by ffmpeg, opened through the C
 * functions and read to the end, and the results are compared with what libavformat, ffprobe and
 * ffmpeg find in the same file. H.264 has to arrive as Annex B and AAC with ADTS headers, while
 * other codecs pass unchanged. The remaining tests cover seeking, reopening and the result codes,
 * where a frame that fails must not stop the ones after it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClipPackets.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/media/TZ_MediaReader.h"

namespace {

using camclient::test::MediaClips;
namespace fs = std::filesystem;

// One delivered frame, split into its head and as many payload bytes as the head announces.
struct Frame {
  tagMEDIA_FRAME_HEAD head{};
  std::vector<uint8_t> payload;
};

// A reader handle that is destroyed with the test.
class FileReader {
 public:
  FileReader() { EXPECT_EQ(TZ_MediaFile_Create(&handle_), 0); }
  ~FileReader() { TZ_MediaFile_Destroy(&handle_); }
  CMediaFileReader* get() const { return handle_; }
  // info may be null when a test does not need the stream details.
  int open(const fs::path& path, tagMEDIA_FILE_INFO* info = nullptr) {
    return TZ_MediaFile_Open(handle_, path.c_str(), info);
  }
  // One frame, or the error code in result.
  int read(Frame& frame, int capacity = kMediaFrameBufferSize) {
    // The fill byte replaces whatever the previous frame left, so a head the reader did not write
    // cannot pass for a real one. The capacity must be at least 24, because the head is copied out
    // and 24 is subtracted from the buffer size below.
    buffer_.assign(static_cast<size_t>(capacity), 0xEE);
    const int result = TZ_MediaFile_ReadFrame(handle_, buffer_.data(), capacity);
    std::memcpy(&frame.head, buffer_.data(), sizeof frame.head);
    // The payload is cut to the buffer, because a call that fails before writing a head leaves
    // 0xEE bytes there and the size would read as 0xEEEEEEEE.
    frame.payload.assign(
        buffer_.begin() + 24,
        buffer_.begin() + 24 + std::min<size_t>(frame.head.payloadSize, buffer_.size() - 24));
    return result;
  }
  // Stops at any result other than 0, an error as well as the end of the file. A test that must
  // tell them apart has to read once more or compare the number of frames.
  std::vector<Frame> readAll() {
    std::vector<Frame> frames;
    Frame f;
    while (read(f) == 0) frames.push_back(f);
    return frames;
  }

 private:
  CMediaFileReader* handle_ = nullptr;
  std::vector<uint8_t> buffer_;
};

// testsrc2 in four slices per picture (so every sample holds several NAL
// units), with AAC at the given rate and channel count, in MP4.
fs::path avClip(int seconds, int rate, int channels) {
  // All three parameters are in the name, so clips with different settings do not share a file.
  // With 25 pictures a second, -g 25 gives a key frame at least once a second, which the seek test
  // relies on, and -bf 0 keeps the pictures in display order.
  const std::string name = "av-" + std::to_string(seconds) + "s-" + std::to_string(rate) + "-" +
                           std::to_string(channels) + ".mp4";
  return MediaClips::shared().make(
      name, {"-f",           "lavfi",
             "-i",           "testsrc2=size=320x240:rate=25",
             "-f",           "lavfi",
             "-i",           "sine=frequency=1000:sample_rate=" + std::to_string(rate),
             "-t",           std::to_string(seconds),
             "-c:v",         "libx264",
             "-preset",      "veryfast",
             "-bf",          "0",
             "-g",           "25",
             "-x264-params", "slices=4",
             "-pix_fmt",     "yuv420p",
             "-c:a",         "aac",
             "-ac",          std::to_string(channels),
             "-f",           "mp4"});
}

// Strings together the payloads of one codec in reading order, which gives a raw stream that
// ffmpeg can decode without a container.
std::vector<uint8_t> join(const std::vector<Frame>& frames, int codec) {
  std::vector<uint8_t> out;
  for (const auto& f : frames) {
    if (f.head.codec == codec) out.insert(out.end(), f.payload.begin(), f.payload.end());
  }
  return out;
}

// Callers take these structures straight out of raw memory, so their layout is part of the
// interface. The payload begins at byte 24, right where the head ends.
TEST(MediaFileReader, HeadLayout) {
  EXPECT_EQ(offsetof(tagMEDIA_FRAME_HEAD, codec), 0u);
  EXPECT_EQ(offsetof(tagMEDIA_FRAME_HEAD, frameType), 4u);
  EXPECT_EQ(offsetof(tagMEDIA_FRAME_HEAD, payloadSize), 8u);
  EXPECT_EQ(offsetof(tagMEDIA_FRAME_HEAD, timestampMs), 12u);
  EXPECT_EQ(sizeof(tagMEDIA_FRAME_HEAD), 24u);
  EXPECT_EQ(offsetof(tagMEDIA_FILE_INFO, durationSeconds), 28u);
  EXPECT_EQ(offsetof(tagMEDIA_FILE_INFO, fileSize), 32u);
  EXPECT_EQ(sizeof(tagMEDIA_FILE_INFO), 40u);
}

// The codes depend on the call: -1 is a bad argument, and -2 is a file that cannot be opened or a
// read without an open file. From open, -3 means there is neither video nor audio; from a read it
// means the end.
TEST(MediaFileReader, NullHandleAndBadArguments) {
  unsigned char byte = 0;
  EXPECT_EQ(TZ_MediaFile_Create(nullptr), -1);
  EXPECT_EQ(TZ_MediaFile_Open(nullptr, "x", nullptr), -1);
  EXPECT_EQ(TZ_MediaFile_Seek(nullptr, 1), -1);
  EXPECT_EQ(TZ_MediaFile_ReadFrame(nullptr, &byte, 1), -1);
  EXPECT_EQ(TZ_MediaFile_Close(nullptr), -1);
  EXPECT_EQ(TZ_MediaFile_Destroy(nullptr), -1);

  FileReader r;
  EXPECT_EQ(TZ_MediaFile_Open(r.get(), nullptr, nullptr), -1);
  // A path of 300 characters is refused as an argument, with -1, and does not count as a missing
  // file, which would be -2.
  EXPECT_EQ(r.open(std::string(300, 'a')), -1);
  EXPECT_EQ(r.open("/nonexistent/clip.mp4"), -2);
  Frame f;
  EXPECT_EQ(r.read(f), -2) << "not open";
  // Neither video nor audio: a subtitle file.
  const fs::path subtitles = media_test::testOutputFolder() / "only.srt";
  // A complete cue from 00:00:00,000 to 00:00:01,000, so the file is recognised as subtitles and
  // only its kind of stream is the reason to refuse it.
  camclient::test::writeFileBytes(
      subtitles, std::vector<uint8_t>{'1', '\n', '0', '0', ':', '0', '0', ':',  '0', '0',  ',', '0',
                                      '0', '0',  ' ', '-', '-', '>', ' ', '0',  '0', ':',  '0', '0',
                                      ':', '0',  '1', ',', '0', '0', '0', '\n', 'x', '\n', '\n'});
  EXPECT_EQ(r.open(subtitles), -3);
}

TEST(MediaFileReader, CapacityIsCheckedBeforeAnythingIsRead) {
  FileReader r;
  ASSERT_EQ(r.open(avClip(2, 16000, 1)), 0);
  // One byte less than the required capacity. The refused call must neither write to the buffer,
  // which keeps its 0xAB, nor take a frame from the file.
  std::vector<uint8_t> buffer(kMediaFrameBufferSize - 1, 0xAB);
  EXPECT_EQ(TZ_MediaFile_ReadFrame(r.get(), buffer.data(), static_cast<int>(buffer.size())), -1);
  EXPECT_EQ(buffer[0], 0xAB);
  Frame first;
  ASSERT_EQ(r.read(first), 0);
  EXPECT_EQ(first.head.timestampMs, 0u) << "the short buffer consumed nothing";
}

// Compares each frame with the packet it came from, then decodes the collected streams. The first
// part finds wrong heads and times, the second finds damage to the data that the heads do not
// show.
TEST(MediaFileReader, Mp4ToAnnexBAndAdts) {
  const fs::path clip = avClip(2, 44100, 2);
  FileReader r;
  tagMEDIA_FILE_INFO info{};
  ASSERT_EQ(r.open(clip, &info), 0);
  EXPECT_EQ(info.videoCodec, E_AV_CODEC_H264);
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  EXPECT_EQ(info.audioCodec, E_AV_CODEC_AAC);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.durationSeconds, 2);
  EXPECT_EQ(info.fileSize, static_cast<int64_t>(fs::file_size(clip)));

  const std::vector<Frame> frames = r.readAll();
  Frame after;
  EXPECT_EQ(r.read(after), -3);
  EXPECT_EQ(r.read(after), -3) << "the end stays the end";

  const auto source = media_test::probe(clip, "packet", "packet=codec_type,pts_time,flags");
  ASSERT_EQ(frames.size(), source.size());
  size_t videoFrames = 0;
  // Frames and ffprobe's packets are both in file order, so equal indexes belong together. Times
  // are rounded to the nearest millisecond: 0.023220 s gives 23.22 + 0.5, cut to 23, and a priming
  // packet at -0.023220 s is raised to 0.
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const auto& p = source[i];
    // Priming frames before 0 are given at 0.
    EXPECT_EQ(f.head.timestampMs,
              static_cast<uint32_t>(std::max(0.0, std::stod(p.at("pts_time")) * 1000 + 0.5)))
        << i;
    EXPECT_EQ(f.head.payloadSize, f.payload.size());
    if (p.at("codec_type") == "video") {
      ++videoFrames;
      const bool key = p.at("flags").find('K') != std::string::npos;
      EXPECT_EQ(f.head.codec, E_AV_CODEC_H264);
      EXPECT_EQ(f.head.frameType, key ? MEDIA_FRAME_VIDEO_KEY : MEDIA_FRAME_VIDEO);
      const std::vector<int> types = media_test::annexBNalTypes(f.payload);
      ASSERT_GE(types.size(), 4u) << "four slices per picture, each converted";
      // Type 5 is a slice of a key picture and type 1 a slice of any other. Finding all four shows
      // that every length field in the sample was replaced, not just the first.
      EXPECT_EQ(std::count(types.begin(), types.end(), key ? 5 : 1), 4) << i;
      // An MP4 like this keeps the SPS (7) and PPS (8) in its header and not in the samples. The
      // reader has to put them before each key frame, or a raw stream could not be decoded.
      if (key) {
        EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 2), (std::vector<int>{7, 8}));
      }
      EXPECT_EQ(std::memcmp(f.payload.data(), "\0\0\0\1", 4), 0);
    } else {
      EXPECT_EQ(f.head.codec, E_AV_CODEC_AAC);
      EXPECT_EQ(f.head.frameType, MEDIA_FRAME_AAC_ADTS);
      ASSERT_GE(f.payload.size(), 7u);
      // The low bit of 0xF9 says that there is no checksum, so the header is 7 bytes long. The
      // channel count is spread over two bytes: with 0x50 0x80 the third byte gives LC, rate index
      // 4 and a high bit of 0, and the top bits of the fourth give 2.
      const uint8_t* h = f.payload.data();
      EXPECT_EQ(h[0], 0xFF);
      EXPECT_EQ(h[1], 0xF9);
      EXPECT_EQ((h[2] >> 6) + 1, 2) << "AAC LC";
      EXPECT_EQ((h[2] >> 2) & 0xF, 4) << "44100 Hz";
      EXPECT_EQ(((h[2] & 1) << 2) | (h[3] >> 6), 2) << "two channels";
      // The length stored in the header includes the header itself, so it must equal the whole
      // payload.
      EXPECT_EQ(camclient::test::adtsFrameLength(h), f.payload.size());
    }
  }
  // Two seconds at 25 pictures each; this also proves that the video branch above was really
  // taken.
  EXPECT_EQ(videoFrames, 50u);

  // The Annex B stream and the ADTS stream decode as the MP4's own streams do.
  const fs::path out = media_test::testOutputFolder();
  camclient::test::writeFileBytes(out / "video.h264", join(frames, E_AV_CODEC_H264));
  camclient::test::writeFileBytes(out / "audio.aac", join(frames, E_AV_CODEC_AAC));
  EXPECT_EQ(camclient::test::frameMd5s(out / "video.h264", {"-f", "h264"}),
            camclient::test::frameMd5s(clip, {"-an"}));
  // The AAC frames are the MP4's packets, each behind its ADTS header.
  const auto packets = media_test::readPackets(clip, AVMEDIA_TYPE_AUDIO);
  // Seven bytes are removed from each frame, the size of an ADTS header without checksum.
  std::vector<std::vector<uint8_t>> adtsBodies;
  for (const auto& f : frames) {
    if (f.head.codec == E_AV_CODEC_AAC)
      adtsBodies.emplace_back(f.payload.begin() + 7, f.payload.end());
  }
  ASSERT_EQ(adtsBodies.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(adtsBodies[i], packets[i].data) << "audio " << i;
  // ffmpeg decodes the ADTS stream to the MP4's samples; the MP4 drops the
  // encoder's priming frame at its start, which ADTS cannot say.
  const auto fromAdts = camclient::test::frameMd5s(out / "audio.aac", {"-f", "aac"});
  const auto fromMp4 = camclient::test::frameMd5s(clip, {"-vn"});
  ASSERT_EQ(fromAdts.size(), fromMp4.size() + 1);
  EXPECT_TRUE(std::equal(fromMp4.begin(), fromMp4.end(), fromAdts.begin() + 1));
}

// One missing stream is no error: the video fields are 0 and opening succeeds. Opening fails only
// if audio is missing as well.
TEST(MediaFileReader, AudioOnlyFile) {
  const fs::path clip = MediaClips::shared().make(
      "tone-only.m4a", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=16000", "-t", "1",
                        "-c:a", "aac", "-ac", "1", "-f", "mp4"});
  FileReader r;
  tagMEDIA_FILE_INFO info{};
  ASSERT_EQ(r.open(clip, &info), 0);
  EXPECT_EQ(info.videoCodec, 0);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
  EXPECT_EQ(info.audioCodec, E_AV_CODEC_AAC);
  EXPECT_EQ(info.sampleRate, 16000);
  EXPECT_EQ(info.channels, 1);
  const auto frames = r.readAll();
  ASSERT_FALSE(frames.empty());
  // The rate index is 8 here, compared with 4 for 44100 Hz. Mono fits in the top two bits of the
  // next byte.
  EXPECT_EQ((frames[0].payload[2] >> 2) & 0xF, 8) << "16000 Hz";
  EXPECT_EQ(frames[0].payload[3] >> 6, 1) << "mono";
}

// The payloads must equal the container's packets byte for byte, with no header added. Each JPEG
// picture stands alone, so each is marked as a key frame.
TEST(MediaFileReader, AlawAndMjpegAreDeliveredAsTheyAre) {
  const fs::path clip = MediaClips::shared().make(
      "mjpeg-alaw.mov",
      {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-f", "lavfi", "-i",
       "sine=sample_rate=8000", "-t", "1", "-c:v", "mjpeg", "-c:a", "pcm_alaw", "-f", "mov"});
  FileReader r;
  tagMEDIA_FILE_INFO info{};
  ASSERT_EQ(r.open(clip, &info), 0);
  EXPECT_EQ(info.videoCodec, E_AV_CODEC_MJPEG);
  EXPECT_EQ(info.audioCodec, E_AV_CODEC_G711A);
  const auto frames = r.readAll();
  const auto source = media_test::readPackets(clip, AVMEDIA_TYPE_VIDEO);
  size_t v = 0;
  for (const auto& f : frames) {
    if (f.head.codec == E_AV_CODEC_MJPEG) {
      // Guards the index below in case the reader delivers more pictures than the file has; the
      // check after the loop finds missing ones.
      ASSERT_LT(v, source.size());
      EXPECT_EQ(f.payload, source[v++].data);
      EXPECT_EQ(f.head.frameType, MEDIA_FRAME_VIDEO_KEY);
    } else {
      EXPECT_EQ(f.head.codec, E_AV_CODEC_G711A);
      EXPECT_EQ(f.head.frameType, MEDIA_FRAME_AUDIO);
    }
  }
  EXPECT_EQ(v, source.size());
}

TEST(MediaFileReader, Seek) {
  // Twelve seconds, so that the target of 10 s lies well inside the clip.
  const fs::path clip = avClip(12, 8000, 1);
  FileReader r;
  // A target set while closed is not kept.
  EXPECT_EQ(TZ_MediaFile_Seek(r.get(), 5), 0);
  ASSERT_EQ(r.open(clip), 0);
  Frame f;
  ASSERT_EQ(r.read(f), 0);
  // A start near 0 shows that the 5 s asked for before opening had no effect.
  EXPECT_LT(f.head.timestampMs, 100u);

  ASSERT_EQ(TZ_MediaFile_Seek(r.get(), 10), 0);
  // The first frames after a seek may be audio, so the check waits for the first video frame.
  do {
    ASSERT_EQ(r.read(f), 0);
  } while (f.head.codec != E_AV_CODEC_H264);
  EXPECT_EQ(f.head.frameType, MEDIA_FRAME_VIDEO_KEY);
  EXPECT_LE(f.head.timestampMs, 10000u);
  EXPECT_GT(f.head.timestampMs, 9000u) << "the key frame at or before 10 s (one each second)";

  // A target of 0 is never applied: reading goes on from where it was.
  const uint32_t before = f.head.timestampMs;
  ASSERT_EQ(TZ_MediaFile_Seek(r.get(), 0), 0);
  ASSERT_EQ(r.read(f), 0);
  // Audio and video are interleaved, so the next frame may be slightly older than the last
  // picture. The 100 ms allow for that and would still expose a jump back to the start.
  EXPECT_GE(f.head.timestampMs + 100, before);
}

TEST(MediaFileReader, FrameLargerThanTheBufferIsRefused) {
  // Raw pictures of 640x480 4:2:0 are 460,800 bytes: more than the frame buffer.
  const fs::path clip = MediaClips::shared().make(
      "raw-640x480.mov", {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=5", "-frames:v", "2",
                          "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-f", "mov"});
  FileReader r;
  ASSERT_EQ(r.open(clip), 0);
  Frame f;
  // The refused picture is used up. The clip has two, so the larger buffer gets the second one and
  // the read after that finds the end.
  EXPECT_EQ(r.read(f), -5);
  EXPECT_EQ(f.head.payloadSize, 0u) << "no half-built frame";
  // A buffer that holds it gets the next one whole.
  ASSERT_EQ(r.read(f, 24 + 460800), 0);
  EXPECT_EQ(f.head.payloadSize, 460800u);
  // Raw video has no codec number in this interface and is delivered with 0.
  EXPECT_EQ(f.head.codec, 0);
  EXPECT_EQ(r.read(f), -3);
}

TEST(MediaFileReader, BrokenConfigurationRecordIsRefused) {
  // The same clip with the PPS length in its avcC record set to 0. (With
  // an SPS of length 0 FFmpeg's own parser already takes the key flags
  // off the frames, so no key frame would reach the check.)
  std::vector<uint8_t> bytes = camclient::test::readFileBytes(avClip(2, 16000, 1));
  const std::string box = "avcC";
  const auto at = std::search(bytes.begin(), bytes.end(), box.begin(), box.end());
  ASSERT_NE(at, bytes.end());
  // The record starts after the four letters of the box name. Its bytes 6 and 7 hold the SPS
  // length, high byte first, the SPS starts at byte 8, and the PPS count and length follow it.
  // With an SPS of 24 bytes the count is at byte 32 and the length at 33 and 34.
  const size_t record = static_cast<size_t>(at - bytes.begin()) + 4;
  ASSERT_EQ(bytes[record], 1) << "configuration version";
  const size_t spsLength = (size_t{bytes[record + 6]} << 8) | bytes[record + 7];
  const size_t pps = record + 8 + spsLength;
  ASSERT_EQ(bytes[pps], 1) << "one PPS";
  bytes[pps + 1] = 0;
  bytes[pps + 2] = 0;
  const fs::path broken = media_test::testOutputFolder() / "broken.mp4";
  camclient::test::writeFileBytes(broken, bytes);

  FileReader r;
  ASSERT_EQ(r.open(broken), 0);
  Frame f;
  int result = 0;
  // Audio frames may come first and are read normally. The loop ends at the first failure or video
  // frame, and the first video frame is a key frame, which needs the damaged parameter sets.
  do {
    result = r.read(f);
  } while (result == 0 && f.head.codec != E_AV_CODEC_H264);
  EXPECT_EQ(result, -4);
  EXPECT_EQ(f.head.payloadSize, 0u);
  // Reading goes on with the next frame.
  EXPECT_EQ(r.read(f), 0);
}

TEST(MediaFileReader, ReopenAndClose) {
  FileReader r;
  ASSERT_EQ(r.open(avClip(2, 16000, 1)), 0);
  Frame f;
  ASSERT_EQ(r.read(f), 0);
  // The second read moves further into the first file, so the time of 0 after reopening must come
  // from the new one.
  ASSERT_EQ(r.read(f), 0);
  // Opening again starts the new file from its beginning.
  ASSERT_EQ(r.open(avClip(2, 44100, 2)), 0);
  ASSERT_EQ(r.read(f), 0);
  EXPECT_EQ(f.head.timestampMs, 0u);
  // Closing keeps the handle valid: a read reports -2, as before any open, and the destructor of
  // FileReader still destroys it.
  EXPECT_EQ(TZ_MediaFile_Close(r.get()), 0);
  EXPECT_EQ(r.read(f), -2);
}

}  // namespace
