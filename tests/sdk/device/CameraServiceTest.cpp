// The simulated camera's handling of one client: the sign, the commands and
// their answers, talk frames, and its stream, with and without RC4.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/device/StreamFrames.h"
#include "sdk/src/md5.h"
#include "testbed/camera-sim/CameraCommands.h"
#include "testbed/camera-sim/CameraService.h"

namespace {

using namespace devicetest;
using camsim::CameraService;
using camsim::CommandEvent;

// Used by the camera, the reading side and encrypted(), which must agree on it.
const std::string kAccessKey = "ak-3f9c2a";

// Six small units: a start code, the tag and the unit's index. The tag shows which track a frame
// came from, the index which unit. Units 0 and 3 are key units.
camsim::VideoTrack track(int tag, int width, int height, int fps) {
  camsim::VideoTrack t;
  t.width = width;
  t.height = height;
  t.fps = fps;
  for (int i = 0; i < 6; ++i)
    t.units.push_back(
        {{0, 0, 0, 1, static_cast<uint8_t>(tag), static_cast<uint8_t>(i)}, i % 3 == 0});
  return t;
}

camsim::AudioTrack aac() {
  camsim::AudioTrack a;
  a.codec = camsim::kCodecAac;
  a.sampleRate = 16000;
  // 1024 samples at 16000 Hz make a frame last 64 ms, which the audio test's time stamps rely on.
  a.samplesPerFrame = 1024;
  a.frames = {{{0x21, 0x10}}, {{0x21, 0x11}}};
  return a;
}

// Builds the 32-byte sign: the MD5 of "t1:t2:key" in bytes 0 to 15, t1 at 16, t2 at 20, a flag at
// 24 and zeros in the rest. The two numbers enter the digest as decimal text but travel as binary,
// so the receiver can rebuild the text and compare.
Bytes sign(const std::string& key, uint32_t t1, uint32_t t2) {
  const std::string text = std::to_string(t1) + ":" + std::to_string(t2) + ":" + key;
  Bytes payload(32, 0);
  MD5Buffer(text.data(), text.size(), payload.data());
  std::memcpy(payload.data() + 16, &t1, 4);
  std::memcpy(payload.data() + 20, &t2, 4);
  const uint32_t flag = 1;
  std::memcpy(payload.data() + 24, &flag, 4);
  return payload;
}

Bytes encrypted(const Bytes& plain) {
  Bytes out = plain;
  // The cipher works in place on the copy and starts from a fresh state, so each payload is
  // encrypted on its own and does not depend on earlier ones.
  tz::device::Rc4State state{};
  tz::device::rc4Payload(state, tz::device::CipherDirection::Send,
                         {reinterpret_cast<const uint8_t*>(kAccessKey.data()), kAccessKey.size()},
                         out);
  return out;
}

// A camera with two video tracks (resolution 1: 640x360, 2: 320x180) and AAC,
// whose output is read back the way the device layer reads it.
struct Camera {
  // One flag sets RC4 for messages and for media, on the camera and on the reading side alike. The
  // callbacks capture this object's address, so a Camera must not be copied or moved.
  explicit Camera(bool rc4 = false)
      : videos(makeTracks()),
        audio(aac()),
        playout(videos, &audio),
        service(
            camsim::CameraConfig{kAccessKey, rc4, rc4}, playout,
            [this](std::span<const uint8_t> b) {
              // The output is fed straight to the reader and reported as fully taken. No thread or
              // socket is involved, so answers can be checked right after send() or tick().
              client.feed(b.data(), b.size());
              return static_cast<int>(b.size());
            },
            [this](const CommandEvent& e) { events.push_back(e); }),
        client(clientRules(rc4)) {}

  // The tags equal the resolution numbers, and the rates differ (a frame each 50 or 100 ms), so a
  // mix-up of tracks shows in content and timing.
  static std::map<int, camsim::VideoTrack> makeTracks() {
    std::map<int, camsim::VideoTrack> m;
    m.emplace(1, track(1, 640, 360, 20));
    m.emplace(2, track(2, 320, 180, 10));
    return m;
  }
  static tz::device::StreamRules clientRules(bool rc4) {
    tz::device::StreamRules r;
    r.headsOnly = true;
    r.decryptMessages = r.decryptAv = rc4;
    r.key = {reinterpret_cast<const uint8_t*>(kAccessKey.data()), kAccessKey.size()};
    return r;
  }
  // The time is a plain number in milliseconds handed in by the test; nothing here waits for a
  // real clock.
  void send(const Bytes& bytes, uint64_t now = 0) { service.receive(bytes, now); }
  std::vector<Delivery> answers(uint32_t type) const {
    std::vector<Delivery> out;
    for (const auto& d : client.sink.got) {
      if (d.kind == Delivery::Message && d.type == type) out.push_back(d);
    }
    return out;
  }
  // The heads of the media frames in order of arrival. They are copied out because the bytes need
  // not be aligned for the struct.
  std::vector<tagAVHead> frameHeads() const {
    std::vector<tagAVHead> out;
    for (const auto& d : client.sink.got) {
      if (d.kind != Delivery::Av) continue;
      tagAVHead h;
      std::memcpy(&h, d.bytes.data(), sizeof h);
      out.push_back(h);
    }
    return out;
  }

  // Members are built in this order. The playout is given the tracks and the audio's address, so
  // both stand before it. The client comes after the service whose callback feeds it, so that
  // callback must not run until construction is complete.
  std::map<int, camsim::VideoTrack> videos;
  camsim::AudioTrack audio;
  camsim::Playout playout;
  std::vector<CommandEvent> events;
  CameraService service;
  StreamHarness client;
};

TEST(CameraService, ChecksTheSignAgainstItsAccessKey) {
  struct Case {
    const char* name;
    std::string key;
    uint8_t answer;
  };
  for (const Case& c : {Case{"right key", kAccessKey, 0}, Case{"wrong key", "other", 1}}) {
    SCOPED_TRACE(c.name);
    Camera cam;
    cam.send(messageFrame(camsim::E_MSG_CONN_TOKEN, sign(c.key, 1700000000, 1700000001)));
    // Ends the test if no event came, since the lines below index the first one.
    ASSERT_EQ(cam.events.size(), 1u);
    EXPECT_EQ(cam.events[0].code, 150);
    EXPECT_TRUE(cam.events[0].redacted);
    EXPECT_TRUE(cam.events[0].payload.empty()) << "a sign is never reported";
    EXPECT_EQ(cam.events[0].signAccepted, c.answer == 0);
    const auto resp = cam.answers(camsim::E_MSG_CONN_TOKEN_RESP);
    ASSERT_EQ(resp.size(), 1u);
    EXPECT_EQ(resp[0].bytes[0], c.answer);
    EXPECT_EQ(cam.service.refused(), c.answer != 0);
  }
}

TEST(CameraService, RefusedClientGetsNoAnswersOrMedia) {
  Camera cam;
  cam.send(messageFrame(camsim::E_MSG_CONN_TOKEN, sign("bad", 1, 2)));
  cam.send(messageFrame(camsim::E_MSG_VIDEO_START, {1, 0, 0, 0}));
  // Late enough that frames would be due if the start command had been obeyed.
  cam.service.tick(1000);
  EXPECT_EQ(cam.events.size(), 2u) << "commands are still reported";
  EXPECT_TRUE(cam.answers(camsim::E_MSG_VIDEO_START_RESP).empty());
  EXPECT_TRUE(cam.frameHeads().empty());
}

TEST(CameraService, VideoStartAnswersAndStreamsTheChosenResolution) {
  Camera cam;
  // The first payload byte picks the resolution: 2 is the 320x180 track at 10 frames per second.
  const Bytes start = messageFrame(camsim::E_MSG_VIDEO_START, {2, 0, 0, 0}, "sub-1", 4);
  cam.send(start, 1000);
  ASSERT_EQ(cam.events.size(), 1u);
  EXPECT_EQ(cam.events[0].payload, (Bytes{2, 0, 0, 0}));
  // The event carries the 48-byte head as it was received, so it is compared byte for byte.
  EXPECT_EQ(cam.events[0].head, Bytes(start.begin(), start.begin() + 48));
  const auto resp = cam.answers(camsim::E_MSG_VIDEO_START_RESP);
  ASSERT_EQ(resp.size(), 1u);
  camsim::tagMSG_VIDEO_START_RESP r;
  // The size is checked first so that the copy cannot read past a short answer.
  ASSERT_EQ(resp[0].bytes.size(), sizeof r);
  std::memcpy(&r, resp[0].bytes.data(), sizeof r);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.param.video.width, 320);
  EXPECT_EQ(r.param.video.height, 180);
  // The start command also brings the stream's parameters as a second message, without a request
  // for them.
  const auto params = cam.answers(camsim::E_MSG_DEV_PARAMS);
  ASSERT_EQ(params.size(), 1u);
  camsim::tagMSG_DEV_PARAM_SET p;
  ASSERT_EQ(params[0].bytes.size(), sizeof p);
  std::memcpy(&p, params[0].bytes.data(), sizeof p);
  EXPECT_EQ(p.v_nWidth[0], 320);
  EXPECT_EQ(p.a_nSampleRate, 16000);

  cam.service.tick(1250);  // 10 fps: frames at 1000, 1100, 1200
  // The first frame is due at the time of the start command itself, and the one at 1300 is not due
  // yet.
  auto heads = cam.frameHeads();
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].nCodecID, 2);
  EXPECT_EQ(heads[0].nTimeStamp, 1000u);
  EXPECT_EQ(heads[2].nTimeStamp, 1200u);
  EXPECT_EQ(heads[0].nFrameFlag, E_VIDEO_FRAME_FLAG_I);
  EXPECT_NE(heads[1].nFrameFlag, E_VIDEO_FRAME_FLAG_I);
  EXPECT_EQ(heads[0].stParam.video.nWidth, 320);
  EXPECT_EQ(heads[0].nFrameRate, 10);

  // A quality switch goes on with a key frame of the other track, in time.
  cam.send(messageFrame(camsim::E_MSG_VIDEO_QUALITY, {1, 0, 0, 0}), 1250);
  // The switch at 1250 does not restart the clock: the next frame keeps its slot at 1300, 100 ms
  // after the last.
  cam.service.tick(1300);
  heads = cam.frameHeads();
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(heads[3].nTimeStamp, 1300u);
  EXPECT_EQ(heads[3].stParam.video.nWidth, 640);
  EXPECT_EQ(heads[3].nFrameFlag, E_VIDEO_FRAME_FLAG_I);

  cam.send(messageFrame(camsim::E_MSG_VIDEO_STOP, {0, 0, 0, 0}), 1300);
  // At 20 frames per second a stream still running would have many frames due by now.
  cam.service.tick(5000);
  EXPECT_EQ(cam.frameHeads().size(), 4u);
  // With the stream stopped nothing is scheduled, so there is no next time to wake up for.
  EXPECT_FALSE(cam.service.nextDueMs());
}

TEST(CameraService, AudioAndTalkAnswers) {
  Camera cam;
  cam.send(messageFrame(camsim::E_MSG_AUDIO_START, {}), 0);
  const auto resp = cam.answers(camsim::E_MSG_AUDIO_START_RESP);
  ASSERT_EQ(resp.size(), 1u);
  // The audio answer uses the same struct as the video one and fills the audio side of its
  // parameters.
  camsim::tagMSG_VIDEO_START_RESP r;
  std::memcpy(&r, resp[0].bytes.data(), sizeof r);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.param.audio.sampleRate, 16000);
  EXPECT_EQ(r.param.audio.sampleBits, 16);
  EXPECT_EQ(r.param.audio.channels, 1);
  cam.service.tick(130);  // 64 ms per AAC frame: 0, 64, 128
  const auto heads = cam.frameHeads();
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[1].nCodecID, camsim::kCodecAac);
  EXPECT_EQ(heads[1].nTimeStamp, 64u);
  EXPECT_EQ(heads[1].stParam.audio.nSampleRate, 16000);
  // Stops the audio so that the talk checks below run without a stream.
  cam.send(messageFrame(camsim::E_MSG_AUDIO_STOP, {}), 130);

  cam.send(messageFrame(camsim::E_MSG_TALK_START, {}), 130);
  const auto talk = cam.answers(camsim::E_MSG_TALK_START_RESP);
  ASSERT_EQ(talk.size(), 1u);
  EXPECT_EQ(talk[0].bytes[0], 0);
  // A talk frame has a 48-byte media head of its own in front of the 320 data bytes; the event
  // must split it there.
  const Bytes talkFrame = avFrame(camsim::kCodecG711A, patternBytes(320, 5));
  cam.send(talkFrame, 140);
  ASSERT_EQ(cam.events.back().code, camsim::E_MSG_TALK_DATA);
  EXPECT_EQ(cam.events.back().head, Bytes(talkFrame.begin(), talkFrame.begin() + 48));
  EXPECT_EQ(cam.events.back().payload, patternBytes(320, 5));
  cam.send(messageFrame(camsim::E_MSG_PTZ, Bytes(16, 0)), 150);
  EXPECT_EQ(cam.events.back().code, camsim::E_MSG_PTZ);
}

TEST(CameraService, WakeUpChecksItsDigestLikeTheSign) {
  Camera cam;
  Bytes wake = sign(kAccessKey, 5, 6);
  // Clears the flag and the four bytes after it. The digest covers the two numbers and the key but
  // not the flag, so it stays valid.
  std::memset(wake.data() + 24, 0, 8);  // flag 0
  cam.send(messageFrame(camsim::E_MSG_BATTERY_WAKEUP, wake));
  Bytes bad = wake;
  // One flipped bit in the digest is enough to be refused.
  bad[0] ^= 1;
  cam.send(messageFrame(camsim::E_MSG_BATTERY_WAKEUP, bad));
  const auto resp = cam.answers(camsim::E_MSG_BATTERY_WAKEUP_RESP);
  ASSERT_EQ(resp.size(), 2u);
  EXPECT_EQ(resp[0].bytes[0], 0);
  EXPECT_NE(resp[1].bytes[0], 0);
  // The wake-up payload holds a digest made with the key, so it is kept out of the event like the
  // sign's.
  EXPECT_TRUE(cam.events[0].payload.empty());
}

TEST(CameraService, EncryptedBothWays) {
  Camera cam(true);
  // Only the payload is encrypted; the head around it stays readable.
  cam.send(messageFrame(camsim::E_MSG_VIDEO_START, encrypted({1, 0, 0, 0})), 0);
  ASSERT_EQ(cam.events.size(), 1u);
  EXPECT_EQ(cam.events[0].payload, (Bytes{1, 0, 0, 0})) << "the command is read decrypted";
  // The first frame is due at the very time of the start command, so a tick at 0 yields exactly
  // one.
  cam.service.tick(0);
  const auto resp = cam.answers(camsim::E_MSG_VIDEO_START_RESP);
  ASSERT_EQ(resp.size(), 1u);
  camsim::tagMSG_VIDEO_START_RESP r;
  std::memcpy(&r, resp[0].bytes.data(), sizeof r);
  EXPECT_EQ(r.param.video.width, 640) << "the answer decrypts with the same key";
  ASSERT_EQ(cam.frameHeads().size(), 1u);
  // The tick came after the answers, so the last delivery is the media frame.
  const Delivery& frame = cam.client.sink.got.back();
  // Behind the 48-byte head stands unit 0 of track 1: start code, tag 1, index 0.
  EXPECT_EQ(Bytes(frame.bytes.begin() + 48, frame.bytes.end()), (Bytes{0, 0, 0, 1, 1, 0}));
}

}  // namespace
