// The pipeline's video road: packets made from ffmpeg clips go in, and the
// pictures handed to the delegate are compared with ffmpeg's own decode.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "AVStreamFeeder.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/device/APP_Heads.h"
#include "session/JMHandleAVData.h"

namespace {

using camclient::session::JMHandleAVData;
using namespace camclient::test;

// Clips encoded by ffmpeg are cut into camera packets and fed to the pipeline, and the MD5 sums of
// the delivered pictures are compared with those of ffmpeg's decode of the same clip. Because the
// lists are compared in order, a missing, repeated or swapped picture shows as well as a wrong
// pixel. The remaining tests disturb the stream with a size change, a backlog, bad packets, damage
// or a restart. They work out from the key frame interval which pictures must come through and
// which must be counted as dropped.
std::filesystem::path clip(int w, int h, int frames, int keyInterval) {
  return MediaClips::shared().video(videoClipSpec(VideoCodecKind::H264, w, h, frames, keyInterval));
}

std::vector<std::string> md5sOf(const std::filesystem::path& file) {
  // The clip is a bare H.264 stream without a container, so the input format is named.
  return frameMd5s(file, {"-f", "h264"});
}

std::vector<std::string> md5sSeen(const PictureCollector& collector) {
  std::vector<std::string> out;
  for (const auto& p : collector.pictures()) out.push_back(p.md5);
  return out;
}

struct Pipeline {
  PictureCollector collector;
  std::unique_ptr<JMHandleAVData> av = std::make_unique<JMHandleAVData>();
  Pipeline() { av->setDelegate(&collector); }
  // The pipeline holds a pointer to the collector and may still deliver from its loops, so it is
  // destroyed while the collector is alive.
  ~Pipeline() { av.reset(); }
};

TEST(PipelineVideo, PicturesAreFFmpegsDecodeAtEverySize) {
  struct Case {
    int w, h, frames;
  };
  // A size that is no multiple of the macroblock (cropped by the decoder),
  // and a picture larger than 2304 x 1296.
  for (const Case c : {Case{320, 240, 50}, Case{322, 182, 30}, Case{2560, 1440, 8}}) {
    // H.264 codes in blocks of 16 pixels, so 322x182 is stored as 336x192; an output that ignored
    // the cropping would fail the size and MD5 checks.
    const auto file = clip(c.w, c.h, c.frames, 25);
    Pipeline p;
    p.av->startPlayVideo();
    feed(*p.av, videoPackets(file, 1000), 2.0);
    ASSERT_TRUE(p.collector.waitFor(std::size_t(c.frames))) << c.w << "x" << c.h;
    EXPECT_EQ(md5sSeen(p.collector), md5sOf(file)) << c.w << "x" << c.h;
    for (const auto& picture : p.collector.pictures()) {
      EXPECT_EQ(picture.width, c.w);
      EXPECT_EQ(picture.height, c.h);
    }
    EXPECT_EQ(p.av->stats().videoTooLarge, 0u);
  }
}

TEST(PipelineVideo, ASizeChangeWaitsForAnIFrameOfTheNewSize) {
  const auto first = clip(320, 240, 25, 25);
  const auto second = clip(640, 360, 50, 25);
  auto packets = videoPackets(first, 1000);
  // The second clip starts at 2000 ms, right after the 25 frames of 40 ms of the first, so device
  // time runs on without a gap.
  auto more = videoPackets(second, 1000 + 25 * 40);
  // The new size's first key frame arrives flagged as a P frame: every
  // picture of the new size waits for the next I frame.
  more.front().bytes[offsetof(tagAVHead, nFrameFlag)] = 1;
  packets.insert(packets.end(), more.begin(), more.end());

  Pipeline p;
  p.av->startPlayVideo();
  feed(*p.av, packets, 2.0);
  ASSERT_TRUE(p.collector.waitFor(50));
  auto expected = md5sOf(first);
  const auto secondSums = md5sOf(second);
  expected.insert(expected.end(), secondSums.begin() + 25, secondSums.end());
  EXPECT_EQ(md5sSeen(p.collector), expected);
  EXPECT_EQ(p.av->stats().videoSizeChangeNotKey, 25u);
  EXPECT_EQ(p.collector.pictures().back().width, 640);
}

TEST(PipelineVideo, AfterABacklogFlushPicturesResumeAtTheNextIFrame) {
  // A key frame every 20 frames puts them at 0, 20, 40 and 60, so the first packet fed after the
  // loops start is a key frame.
  const auto file = clip(320, 240, 80, 20);
  const auto packets = videoPackets(file, 1000);
  Pipeline p;
  // Intake runs while the loops are stopped: 50 wait, the 51st empties the
  // list and is dropped, the next nine (P frames) wait.
  for (std::size_t i = 0; i < 60; ++i)
    p.av->handleAVDataWithSNCode("CAMTEST-000001", packets[i].bytes);
  EXPECT_EQ(p.av->stats().droppedBacklog, 51u);
  p.av->startPlayVideo();
  feed(*p.av, std::vector(packets.begin() + 60, packets.end()), 2.0);
  ASSERT_TRUE(p.collector.waitFor(20));
  const auto sums = md5sOf(file);
  EXPECT_EQ(md5sSeen(p.collector), std::vector(sums.begin() + 60, sums.end()));
  // Packets 51 to 59 were left in the list after the flush. They depend on pictures that were
  // dropped, so they are discarded until key frame 60.
  EXPECT_EQ(p.av->stats().videoBeforeKeyFrame, 9u);
}

TEST(PipelineVideo, BadPacketsAreDroppedAndCounted) {
  const auto file = clip(320, 240, 25, 25);
  Pipeline p;
  p.av->startPlayVideo();
  p.av->startPlayAudio();
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(3000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());

  const std::vector<std::uint8_t> shortPacket(20, 0);
  auto beyond = avPacket(E_AV_CODEC_H264, 100, 0, 25, std::span(noise).first(10));
  const std::int32_t claimed = 1000;
  // The header claims 1000 bytes where 10 follow. The bytes are copied in because a byte vector
  // gives no typed field to assign to.
  std::memcpy(beyond.data() + offsetof(tagAVHead, nDataSize), &claimed, sizeof claimed);
  auto negative = beyond;
  const std::int32_t below = -5;
  std::memcpy(negative.data() + offsetof(tagAVHead, nDataSize), &below, sizeof below);
  // The eight packets match the counters below: one too short, two with an impossible body size
  // (1000 and -5), one unknown codec, one undecodable picture, two oversized audio bodies and one
  // AAC packet with a rate that AAC does not define.
  for (const auto& packet :
       {shortPacket, beyond, negative, avPacket(99, 100, 0, 25, noise),
        avPacket(E_AV_CODEC_H264, 100, 0, 25, noise),
        avPacket(E_AV_CODEC_G711A, 100, 0, 0, std::vector<std::uint8_t>(5000, 0xD5), 8000, 1),
        avPacket(E_AV_CODEC_AAC, 100, 0, 0, std::vector<std::uint8_t>(4090, 0), 8000, 1),
        avPacket(E_AV_CODEC_AAC, 100, 0, 0, std::span(noise).first(200), 12345, 1)}) {
    p.av->handleAVDataWithSNCode("CAMTEST-000001", packet);
  }
  // The pipeline goes on with a good stream behind the bad packets.
  feed(*p.av, videoPackets(file, 1000), 2.0);
  ASSERT_TRUE(p.collector.waitFor(25));
  const auto stats = p.av->stats();
  EXPECT_EQ(stats.droppedShortPacket, 1u);
  EXPECT_EQ(stats.droppedBodyBeyondPacket, 2u);
  EXPECT_EQ(stats.droppedUnknownCodec, 1u);
  EXPECT_EQ(stats.videoDecodeFailed, 1u);
  EXPECT_EQ(stats.audioTooLarge, 2u);
  EXPECT_EQ(stats.audioUnknownRate, 1u);
  EXPECT_EQ(md5sSeen(p.collector), md5sOf(file));
}

TEST(PipelineVideo, ADamagedStreamRecoversAtTheNextIFrame) {
  const auto file = clip(320, 240, 50, 25);
  auto packets = videoPackets(file, 1000);
  std::mt19937 random(11);
  // Garbage over the middle of three P frames.
  for (std::size_t i = 5; i < 8; ++i) {
    auto& bytes = packets[i].bytes;
    // The damage starts four bytes past the middle of the body: with 400 bytes, from byte 204 on.
    // The packet header and the start of the picture data stay intact, so the packet still passes
    // intake as a P frame.
    for (std::size_t at = sizeof(tagAVHead) + 4 + (bytes.size() - sizeof(tagAVHead)) / 2;
         at < bytes.size(); ++at) {
      bytes[at] = static_cast<std::uint8_t>(random());
    }
  }
  Pipeline p;
  p.av->startPlayVideo();
  feed(*p.av, packets, 2.0);
  const auto sums = md5sOf(file);
  // How many damaged pictures the decoder still delivers is not fixed, so the test waits for the
  // last sum and not for a number of pictures.
  ASSERT_TRUE(p.collector.waitUntilLast(sums.back()));
  const auto seen = md5sSeen(p.collector);
  // From the second I frame on, every picture is exact.
  ASSERT_GE(seen.size(), 25u);
  EXPECT_EQ(std::vector(seen.end() - 25, seen.end()), std::vector(sums.begin() + 25, sums.end()));
}

TEST(PipelineVideo, DestroyedWhileItsLoopsRun) {
  const auto file = clip(320, 240, 50, 25);
  const auto packets = videoPackets(file, 1000);
  // Nothing is checked beyond the destructor returning without a crash or a hang. The delays of 0,
  // 30 and 60 ms catch the loops at different stages, and 40 packets stay below the 50 at which
  // the list is flushed.
  for (int round = 0; round < 3; ++round) {
    Pipeline p;
    p.av->startPlayVideo();
    p.av->startPlayAudio();
    for (std::size_t i = 0; i < 40; ++i)
      p.av->handleAVDataWithSNCode("CAMTEST-000001", packets[i].bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(30 * round));
  }
}

TEST(PipelineVideo, AfterAStopOrAQualitySwitchPicturesBeginAgainAtAnIFrame) {
  const auto file = clip(320, 240, 50, 25);
  const auto packets = videoPackets(file, 1000);
  const auto sums = md5sOf(file);
  struct Case {
    const char* name;
    std::function<void(JMHandleAVData&)> interrupt;
  };
  for (const Case& c :
       {Case{"stop and start",
             [](JMHandleAVData& av) {
               av.stopPlayVideo();
               av.startPlayVideo();
             }},
        Case{"quality switch", [](JMHandleAVData& av) { av.setIsChangeVideoQuality(true); }}}) {
    SCOPED_TRACE(c.name);
    Pipeline p;
    p.av->startPlayVideo();
    feed(*p.av, std::vector(packets.begin(), packets.begin() + 10), 2.0);
    ASSERT_TRUE(p.collector.waitFor(10));
    c.interrupt(*p.av);
    feed(*p.av, std::vector(packets.begin() + 10, packets.end()), 2.0);
    ASSERT_TRUE(p.collector.waitUntilLast(sums.back()));
    EXPECT_EQ(md5sSeen(p.collector).size(), 35u);
    EXPECT_EQ(p.av->stats().videoBeforeKeyFrame, 15u);
  }
}

}  // namespace
