// The simulated camera's media side: access units of real H.264 clips made
// by ffmpeg, AAC without ADTS, A-law chunks, and the playout clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"
#include "testbed/camera-sim/AnnexB.h"
#include "testbed/camera-sim/MediaTracks.h"
#include "testbed/camera-sim/Playout.h"

namespace {

using camclient::test::MediaClips;
using camclient::test::VideoClipSpec;
using Bytes = std::vector<uint8_t>;

// Collects the NAL unit types of an Annex B buffer in order. Each start code 00 00 01 is followed
// by a header byte whose low five bits are the type, so 0x67 gives 7. The four-byte form 00 00 00
// 01 is found too, one byte later, and counted once. H.264 escapes this pattern inside a payload,
// so a match is a real start. Fewer than four bytes give an empty list.
std::vector<uint8_t> nalTypes(const Bytes& unit) {
  std::vector<uint8_t> types;
  for (size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) types.push_back(unit[i + 3] & 0x1F);
  }
  return types;
}

// Only the size, rate and length are set here; the other settings keep the defaults of
// VideoClipSpec.
std::filesystem::path clip(int width, int height, int fps, int frames, int keyInterval) {
  VideoClipSpec settings;
  settings.width = width;
  settings.height = height;
  settings.fps = fps;
  settings.frames = frames;
  settings.keyInterval = keyInterval;
  return MediaClips::shared().video(settings);
}

// An H.264 clip whose parameter sets appear only once, at its start.
std::filesystem::path clipWithHeadersOnce() {
  return MediaClips::shared().make("h264-headers-once.h264", {"-f",
                                                              "lavfi",
                                                              "-i",
                                                              "testsrc2=size=176x144:rate=10",
                                                              "-frames:v",
                                                              "25",
                                                              "-pix_fmt",
                                                              "yuv420p",
                                                              "-c:v",
                                                              "libx264",
                                                              "-profile:v",
                                                              "baseline",
                                                              "-preset",
                                                              "veryfast",
                                                              "-g",
                                                              "8",
                                                              "-keyint_min",
                                                              "8",
                                                              "-sc_threshold",
                                                              "0",
                                                              "-bf",
                                                              "0",
                                                              "-f",
                                                              "h264"});
}

TEST(CameraSimMedia, AccessUnitsAreTheClipsCodedPictures) {
  const auto file = clip(320, 240, 15, 30, 10);
  const auto packets = camclient::test::elementaryPackets(file);
  const auto units = camsim::splitAccessUnits(camclient::test::readFileBytes(file));
  // Has to be fatal, because the loop uses the index of a unit for packets as well.
  ASSERT_EQ(units.size(), packets.size());
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(units[i].bytes, packets[i].data);
    EXPECT_EQ(units[i].key, packets[i].key);
  }
  // 30 frames with a key frame every 10 put the key units at 0, 10 and 20.
  EXPECT_EQ(std::count_if(units.begin(), units.end(), [](const auto& u) { return u.key; }), 3);
}

TEST(CameraSimMedia, EveryKeyUnitCarriesTheParameterSets) {
  // 25 frames with a key frame every 8 give key units at 0, 8, 16 and 24. Only the first has
  // parameter sets in the file, so the splitter must add them to the other three.
  const auto file = clipWithHeadersOnce();
  const auto packets = camclient::test::elementaryPackets(file);
  const auto units = camsim::splitAccessUnits(camclient::test::readFileBytes(file));
  ASSERT_EQ(units.size(), packets.size());
  const Bytes& first = units[0].bytes;
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(i);
    const auto types = nalTypes(units[i].bytes);
    // Units between key frames must come through byte for byte, with nothing added.
    if (!units[i].key) {
      EXPECT_EQ(units[i].bytes, packets[i].data);
      continue;
    }
    // At least a sequence parameter set, a picture parameter set and one slice; being fatal, it
    // also guards the two index reads below.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], 7);
    EXPECT_EQ(types[1], 8);
    // Type 5 is a slice of an IDR picture, the kind a decoder can start from. It is searched for
    // and not expected at index 2, since other units may stand between.
    EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
    // Each later key unit decodes on its own, as after a switch or a late start.
    std::unique_ptr<CVideoCodec, void (*)(CVideoCodec*)> decoder(
        nullptr, [](CVideoCodec* c) { TZ_VideoCodec_Destroy(&c); });
    // The decoder is created through a plain pointer and then handed to the unique_ptr, which
    // destroys it at the end of each round. A new decoder per key unit matters: a reused one would
    // still know the parameter sets of an earlier unit, and the test would pass without them.
    CVideoCodec* raw = nullptr;
    ASSERT_EQ(TZ_VideoCodec_Create(1, &raw), 1);
    decoder.reset(raw);
    // A 4:2:0 picture has a full brightness plane and two colour planes of a quarter each: 176 *
    // 144 * 3 / 2 = 38016 bytes.
    std::vector<uint8_t> picture(176 * 144 * 3 / 2);
    std::int64_t length = static_cast<std::int64_t>(picture.size());
    int w = 0, h = 0;
    EXPECT_EQ(
        TZ_VideoCodec_Decode(raw, units[i].bytes.data(), 0, static_cast<int>(units[i].bytes.size()),
                             picture.data(), 0, &length, &w, &h),
        1);
    // The decoder was never told the size, so a right answer shows that it read the added
    // parameter sets.
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
  }
  EXPECT_EQ(nalTypes(first)[0], 7);
}

TEST(CameraSimMedia, VideoTrackKnowsItsSizeAndRate) {
  const auto track = camsim::loadVideoTrack(clip(320, 240, 15, 30, 10));
  EXPECT_EQ(track.width, 320);
  EXPECT_EQ(track.height, 240);
  EXPECT_EQ(track.fps, 15);
  EXPECT_EQ(track.units.size(), 30u);
  EXPECT_TRUE(track.units.front().key);
  // An audio file has no picture to load and must be refused with an exception, not returned as an
  // empty track.
  EXPECT_THROW(camsim::loadVideoTrack(MediaClips::shared().alawTone({})), camsim::MediaError);
}

TEST(CameraSimMedia, AacFramesLoseTheirAdtsHeaders) {
  camclient::test::ToneClipSpec settings;
  settings.sampleRate = 16000;
  const auto file = MediaClips::shared().aacTone(settings);
  // The same file is split independently by the media tools, with the headers still on, to give
  // the expected frames.
  const auto adts = camclient::test::splitAdtsFrames(camclient::test::readFileBytes(file));
  const auto track = camsim::loadAacTrack(file);
  EXPECT_EQ(track.codec, 259);
  EXPECT_EQ(track.sampleRate, 16000);
  EXPECT_EQ(track.channels, 1);
  ASSERT_EQ(track.frames.size(), adts.size());
  for (size_t i = 0; i < adts.size(); ++i) {
    // An ADTS header without a checksum is 7 bytes long; what follows it is the bare AAC frame.
    EXPECT_EQ(track.frames[i].bytes, Bytes(adts[i].begin() + 7, adts[i].end()));
  }
  EXPECT_THROW(camsim::loadAacTrack(MediaClips::shared().alawTone({})), camsim::MediaError);
}

TEST(CameraSimMedia, AlawComesInFortyMillisecondChunks) {
  const auto file = MediaClips::shared().alawTone({});  // 1 s at 8 kHz
  const auto track = camsim::loadAlawTrack(file);
  const Bytes all = camclient::test::readFileBytes(file);
  EXPECT_EQ(track.codec, 258);
  // A-law takes one byte per sample, so 40 ms at 8 kHz are 320 bytes, and one second gives 25
  // chunks. The division rounds down, so a shorter rest at the end would not count as a frame.
  ASSERT_EQ(track.frames.size(), all.size() / 320);
  // Chunk 3 starts at 3 * 320 = 960 and ends before 1280. Checking one from the middle shows that
  // the chunks follow each other without gap or overlap.
  EXPECT_EQ(track.frames[3].bytes, Bytes(all.begin() + 960, all.begin() + 1280));
  // Raw A-law has no header: a file that starts like another format is refused.
  EXPECT_THROW(camsim::loadAlawTrack(clip(320, 240, 15, 30, 10)), camsim::MediaError);
  EXPECT_THROW(camsim::loadAlawTrack(MediaClips::shared().aacTone({})), camsim::MediaError);
}

// Tracks made by hand: `n` units, a key unit every `keyEvery`.
camsim::VideoTrack handTrack(int fps, int n, int keyEvery, uint8_t tag) {
  // The tag marks the track in both its size and its data: tag 2 gives a width of 102, and its
  // unit 4 holds the bytes {2, 4}. A test can so tell from a frame alone which track and which
  // unit it came from.
  camsim::VideoTrack t;
  t.fps = fps;
  t.width = 100 + tag;
  t.height = 50 + tag;
  for (int i = 0; i < n; ++i)
    t.units.push_back({{tag, static_cast<uint8_t>(i)}, i % keyEvery == 0});
  return t;
}

camsim::AudioTrack handAudio(int rate, int samples, int n) {
  // Only the rate and the samples per frame decide the timing: 320 samples at 8000 Hz last 40 ms.
  // The two data bytes just number the frame.
  camsim::AudioTrack a;
  a.codec = 258;
  a.sampleRate = rate;
  a.samplesPerFrame = samples;
  for (int i = 0; i < n; ++i) a.frames.push_back({{0xAA, static_cast<uint8_t>(i)}});
  return a;
}

TEST(CameraSimPlayout, VideoAndAudioShareOneMillisecondClock) {
  std::map<int, camsim::VideoTrack> videos;
  videos.emplace(1, handTrack(15, 4, 2, 1));
  const camsim::AudioTrack audio = handAudio(8000, 320, 3);
  camsim::Playout p(videos, &audio);
  // Nothing is due before a track has been started.
  EXPECT_FALSE(p.nextDueMs());
  p.startVideo(1, 1000);
  p.startAudio(1000);
  std::vector<std::pair<bool, uint64_t>> got;
  std::vector<Bytes> videoBytes;
  // The test plays the clock itself in steps of 1 ms, so the result does not depend on the speed
  // of the machine.
  for (uint64_t now = 1000; now <= 1300; ++now) {
    // One millisecond can hold two frames, as at 1000 and 1200, so the frames are taken until none
    // is left.
    while (auto f = p.takeDue(now)) {
      EXPECT_EQ(f->timestampMs, now) << "a frame leaves when it is due";
      got.emplace_back(f->video, f->timestampMs);
      if (f->video) videoBytes.push_back(*f->bytes);
    }
  }
  // Video times are counted from the start and rounded down: 1000 + 2 * 1000 / 15 is 1133. Adding
  // a rounded 66 ms each time would give 1132 and drift away from the sound. Where both are due at
  // once, video comes first. The three audio frames run out after 1080, so 1120 already belongs to
  // the second round.
  const std::vector<std::pair<bool, uint64_t>> expected = {
      {true, 1000},  {false, 1000}, {false, 1040}, {true, 1066}, {false, 1080},
      {false, 1120}, {true, 1133},  {false, 1160}, {true, 1200}, {false, 1200},
      {false, 1240}, {true, 1266},  {false, 1280}};
  EXPECT_EQ(got, expected);
  // The track loops at its end.
  EXPECT_EQ(videoBytes[4], (Bytes{1, 0}));
}

TEST(CameraSimPlayout, SwitchGoesOnFromAKeyFrameOfTheOtherTrack) {
  std::map<int, camsim::VideoTrack> videos;
  // Track 1 sends every 100 ms with key units at 0 and 5; track 2 sends every 50 ms with key units
  // at 0, 4 and 8.
  videos.emplace(1, handTrack(10, 10, 5, 1));
  videos.emplace(2, handTrack(20, 10, 4, 2));
  camsim::Playout p(videos, nullptr);
  p.startVideo(7, 0);  // an unknown number plays the first track
  EXPECT_EQ(p.currentVideo().width, 101);
  for (uint64_t now = 0; now <= 100; ++now) p.takeDue(now);  // units 0 and 1 sent
  // Position 2 would be next on track 1, due at 200 ms. On track 2 that position is no key unit,
  // so playing moves ahead to unit 4.
  p.selectVideo(2);
  std::vector<camsim::DueFrame> frames;
  for (uint64_t now = 101; now <= 300; ++now) {
    while (auto f = p.takeDue(now)) frames.push_back(*f);
  }
  ASSERT_FALSE(frames.empty());
  // The switch keeps the due time of the old track for its first frame; the new track's 50 ms
  // spacing starts after it, which puts the next frame at 250.
  EXPECT_EQ(frames[0].timestampMs, 200u) << "no gap and no jump back in the time line";
  EXPECT_TRUE(frames[0].key);
  EXPECT_EQ(*frames[0].bytes, (Bytes{2, 4})) << "the first key unit at or after position 2";
  EXPECT_EQ(frames[0].width, 102);
  EXPECT_EQ(frames[1].timestampMs, 250u);
  // Selecting the track in use changes nothing.
  const uint64_t nextDue = *p.nextDueMs();
  p.selectVideo(2);
  EXPECT_EQ(*p.nextDueMs(), nextDue);
}

}  // namespace
