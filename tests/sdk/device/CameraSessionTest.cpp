// The device layer against the simulated camera through the test-bed P2P
// servers, on loopback inside a network namespace of the test's own (the
// protocol's ports are fixed): connection statuses, commands with their exact
// heads, answers, the A/V stream, channel-1 blocks, with and without RC4.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "fixtures/device/DeviceClient.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/system/Process.h"
#include "testbed/camera-sim/MediaTracks.h"

namespace {

using namespace devicetest;
using camclient::test::MediaClips;

const std::string kDid = "CAMS-001122-XYZ";
const std::string kKey = "ak-5be1c0d2";

// Two lower-case digits per byte, the form in which the camera's events show heads and payloads:
// 5, 0, 0, 31 becomes "0500001f".
std::string hex(const Bytes& b) {
  static constexpr char d[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s.push_back(d[v >> 4]);
    s.push_back(d[v & 15]);
  }
  return s;
}

// The reverse of hex(). A single digit left at the end is dropped, and std::stoi throws on a pair
// that does not start with a hex digit.
Bytes unhex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Two seconds of video, 50 frames at 25 per second, with a key interval of 10. The stream test
// depends on the rate for its time stamps and on the interval for the place of a switch.
std::string clip(int width, int height) {
  camclient::test::VideoClipSpec settings;
  settings.width = width;
  settings.height = height;
  settings.fps = 25;
  settings.frames = 50;
  settings.keyInterval = 10;
  return MediaClips::shared().video(settings).string();
}

std::string aacClip() {
  camclient::test::ToneClipSpec settings;
  settings.sampleRate = 16000;
  return MediaClips::shared().aacTone(settings).string();
}

// The 48 bytes a "QM01" head of ours must have on the wire.
Bytes expectedHead(uint16_t type, uint32_t size, uint8_t encMsg = 0, uint8_t encAv = 0,
                   const char* sub = nullptr) {
  // Bytes 0 to 3 are the magic, 4 and 5 the two encryption flags, 6 the type, 8 the payload size,
  // 12 onwards the sub-device name and 30 the value 127. Bytes not set here must be zero on the
  // wire as well.
  Bytes h(48, 0);
  std::memcpy(h.data(), "QM01", 4);
  h[4] = encMsg;
  h[5] = encAv;
  std::memcpy(h.data() + 6, &type, 2);
  std::memcpy(h.data() + 8, &size, 4);
  // The terminator comes from the zero fill. A name may have up to 17 characters before it would
  // run into byte 30.
  if (sub != nullptr) std::memcpy(h.data() + 12, sub, std::strlen(sub));
  h[30] = 127;
  return h;
}

// Copies the head out, as the bytes need not be aligned for the struct. The report must hold a
// whole head; the stream test checks its size before calling this.
tagAVHead avHead(const AvReport& f) {
  tagAVHead h;
  std::memcpy(&h, f.data.data(), sizeof h);
  return h;
}

// The bytes behind the 48-byte head. A shorter report would give an invalid range.
Bytes frameData(const AvReport& f) { return Bytes(f.data.begin() + 48, f.data.end()); }

template <typename Body>
void inTestBed(Body body, std::vector<std::string> serverArgs = {}) {
  // The skip leaves this helper only, so a test should have nothing after the call that relies on
  // the body having run.
  std::string why;
  if (!runWithServers(body, &why, std::move(serverArgs))) GTEST_SKIP() << why;
}

// A camera with one video file, connected without sign.
struct LiveCamera {
  LiveCamera(testbed::TestbedProcess& server, std::vector<std::string> extra = {}) : key(kKey) {
    std::vector<std::string> args{"--video", "1=" + clip(320, 240)};
    args.insert(args.end(), extra.begin(), extra.end());
    camera = startCamera(server, kDid, key, args);
  }
  // Declared before the camera so that it is destroyed after it: the key file's object outlives
  // the process started with it.
  SecretFile key;
  std::unique_ptr<testbed::TestbedProcess> camera;
};

// The server list has to be set before the connect call. A zero result means only that connecting
// has begun; how it ends is reported as a status. A failed assertion leaves this helper but not
// the test that called it.
void connect(const std::string& did, const tagAPP_SIGN& sign, const std::string& key = "") {
  ASSERT_EQ(APP_setServInfo(did.c_str(), kServerList), 0);
  ASSERT_EQ(APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                        static_cast<int>(key.size()), &sign, 7, nullptr),
            0);
}

TEST(CameraSession, ConnectsWithoutSignAndAnswersCommandsWithExactHeads) {
  inTestBed([](testbed::TestbedProcess& server) {
    LiveCamera live(server);
    auto& camera = live.camera;
    DeviceClient client;
    connect(kDid, tagAPP_SIGN{});
    // Without a sign there is no answer to wait for, so exactly two statuses come.
    ASSERT_EQ(client.waitStatuses(kDid, 2, 20000),
              (std::vector<int32_t>{E_CONN_STATUS_CONNECTING, E_CONN_STATUS_CONNECTED}))
        << camera->transcript();
    const auto statuses = client.statuses(kDid);
    EXPECT_EQ(statuses[0].thread, statuses[1].thread) << "both from the connect thread";
    EXPECT_NE(statuses[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(statuses[1].mode == 1 || statuses[1].mode == 2);
    // A second connect for the same device is turned down while the session lives.
    const tagAPP_SIGN again{};
    EXPECT_EQ(APP_connect(kDid.c_str(), nullptr, 0, &again, 7, nullptr), APP_ERR_ALREADY_CONNECTED);

    uint8_t start[4] = {1, 0, 0, 0};
    // The return value counts the 48-byte head: 4 bytes of payload give 52, the 16 below give 64,
    // and none gives 48.
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 256, start, 4, 127), 52);
    const auto command = camera->waitForEvent("command", 5000, {{"code", 256}});
    ASSERT_TRUE(command) << camera->transcript();
    // The whole head is compared, so a stray byte in a field meant to be zero fails as well.
    EXPECT_EQ((*command)["head"], hex(expectedHead(256, 4)));
    EXPECT_EQ((*command)["payload"], "01000000");

    uint8_t ptz[16] = {3, 1};
    EXPECT_EQ(APP_send(kDid.c_str(), "sub-cam-7", 272, ptz, 16, 127), 64);
    const auto ptzCommand = camera->waitForEvent("command", 5000, {{"code", 272}});
    ASSERT_TRUE(ptzCommand);
    EXPECT_EQ((*ptzCommand)["head"], hex(expectedHead(272, 16, 0, 0, "sub-cam-7")));
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 260, nullptr, 0, 127), 48)
        << "a command without payload";

    const auto resp = client.waitMessage(kDid, 257, 5000);
    ASSERT_TRUE(resp);
    // The answer holds the result in byte 0 and the width at byte 4. Its size is checked before
    // those offsets are read.
    ASSERT_EQ(resp->payload.size(), 12u);
    EXPECT_EQ(resp->payload[0], 0);
    uint16_t width = 0;
    std::memcpy(&width, resp->payload.data() + 4, 2);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(resp->subDevId, "");
    EXPECT_EQ(resp->subDevIndex, 127);
    EXPECT_TRUE(client.waitMessage(kDid, 149, 5000));
    EXPECT_TRUE(client.waitMessage(kDid, 261, 5000));
    // 151 is the answer to a sign, and none was sent here.
    EXPECT_TRUE(client.messages(kDid, 151).empty());

    // Blocks on channel 0 (modes 0 and 1) and channel 1.
    uint8_t raw[5] = {'h', 'e', 'l', 'l', 'o'};
    // In modes 0 and 1 the data goes out as a bare block, and the return value counts the data
    // alone. The block's own 4-byte head starts with the length and ends with the type: "05000001"
    // is 5 bytes of type 1.
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 0, raw, 5, 1), 5);
    // A block is parsed once a head's worth of bytes is held behind it.
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 262, nullptr, 0, 127), 48);
    const auto block = camera->waitForEvent("block", 5000, {{"channel", 0}});
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)["head"], "05000001");
    EXPECT_EQ((*block)["payload"], hex(Bytes(raw, raw + 5)));
    size_t blockIndex = 0;
    // Repeats the search without waiting to learn the index of the block just found. The next
    // search starts behind it, as it would otherwise return the same block.
    camera->waitForEvent("block", 0, {{"channel", 0}}, 0, &blockIndex);
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 0, raw, 3, 0), 3);
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 262, nullptr, 0, 127), 48);
    const auto block0 = camera->waitForEvent("block", 5000, {{"channel", 0}}, blockIndex + 1);
    ASSERT_TRUE(block0);
    EXPECT_EQ((*block0)["head"], "03000000") << "mode 0: a block of type 0, no message head";

    // A message longer than the send buffer's first size.
    Bytes longPayload(4000);
    // The pattern wraps at 256 and changes with each byte, so a lost or shifted piece shows in the
    // comparison.
    for (size_t k = 0; k < longPayload.size(); ++k) longPayload[k] = static_cast<uint8_t>(k);
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 300, longPayload.data(), 4000, 127), 4048);
    const auto longCommand = camera->waitForEvent("command", 5000, {{"code", 300}});
    ASSERT_TRUE(longCommand);
    EXPECT_EQ((*longCommand)["payload"], hex(longPayload));
    // On channel 1 the return value does count the 4-byte block head, so an empty block gives 4.
    EXPECT_EQ(APPT_send(kDid.c_str(), nullptr, 0, 31), 4) << "an empty block opens the relay";
    const auto open = camera->waitForEvent("block", 5000, {{"channel", 1}});
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)["head"], "0000001f");
    Bytes buffer(64);
    // Capacity going in, received size coming out. The block comes back from the camera with its
    // type 31 and no data, so the length drops from 64 to 0.
    int length = 64;
    uint8_t type = 0;
    EXPECT_EQ(APPT_recv(kDid.c_str(), buffer.data(), &length, 3000, &type), 0);
    EXPECT_EQ(type, 31);
    EXPECT_EQ(length, 0);

    // Disconnect of a live session: status 6 on this thread, before the call returns.
    ASSERT_EQ(APP_disconnect(kDid.c_str()), 0);
    // No wait is needed, because the status is delivered before the disconnect call returns.
    const auto after = client.statuses(kDid);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].status, E_CONN_STATUS_DISCONNECT);
    EXPECT_EQ(after[2].mode, 0);
    EXPECT_EQ(after[2].thread, std::this_thread::get_id());
    EXPECT_EQ(APP_send(kDid.c_str(), nullptr, 258, start, 4, 127), APP_ERR_NO_SUCH_DEVICE);
    // The camera has to notice the end of the session too, not just the client.
    EXPECT_TRUE(camera->waitForEvent("closed", 10000));
  });
}

// Every frame the camera writes reaches the A/V callback whole and in order:
// the access units of its file, stamped from one clock at the file's rate,
// with a switch to a key frame of the other file; and the audio frames.
void expectWholeStream(bool rc4) {
  inTestBed([rc4](testbed::TestbedProcess& server) {
    SecretFile key(kKey);
    const std::string hd = clip(320, 240);
    const std::string sd = clip(160, 120);
    std::vector<std::string> args{"--video", "1=" + hd, "--video", "2=" + sd, "--audio", aacClip()};
    // The camera's switches and the client's two flags below must match, or each side would read
    // the other's bytes wrongly.
    if (rc4) args.insert(args.end(), {"--rc4-msg", "--rc4-av"});
    auto camera = startCamera(server, kDid, key, args);
    DeviceClient client(rc4 ? 1 : 0, rc4 ? 1 : 0);
    connect(kDid, makeSign(kKey, 1), kKey);
    ASSERT_EQ(client.waitStatuses(kDid, 2, 20000).back(), E_CONN_STATUS_CONNECTED)
        << camera->transcript();

    // The files given to the camera are loaded again here as the reference for the bytes received.
    const camsim::VideoTrack hdTrack = camsim::loadVideoTrack(hd);
    const camsim::VideoTrack sdTrack = camsim::loadVideoTrack(sd);
    const camsim::AudioTrack audio = camsim::loadAacTrack(aacClip());
    uint8_t start[4] = {1, 0, 0, 0};
    ASSERT_GT(APP_send(kDid.c_str(), nullptr, 256, start, 4, 127), 0);
    const auto command = camera->waitForEvent("command", 5000, {{"code", 256}});
    ASSERT_TRUE(command);
    // With RC4 this shows that the client encrypted and the camera decrypted with the same key;
    // the width below shows the same for the other direction.
    EXPECT_EQ((*command)["payload"], "01000000") << "the camera reads the command as it was meant";
    const auto resp = client.waitMessage(kDid, 257, 5000);
    ASSERT_TRUE(resp);
    uint16_t width = 0;
    std::memcpy(&width, resp->payload.data() + 4, 2);
    EXPECT_EQ(width, 320) << "the answer reads as it was meant";

    // Audio has not been started yet, so these 15 frames are video of the first file. The check
    // further down that the switch came at frame 15 or later relies on this.
    ASSERT_TRUE(client.waitFrames(kDid, 15, 10000));
    // From here on the camera is to send track 2, the 160x120 file.
    uint8_t quality[4] = {2, 0, 0, 0};
    ASSERT_GT(APP_send(kDid.c_str(), nullptr, 270, quality, 4, 127), 0);
    uint8_t audioStart = 0;
    ASSERT_GT(APP_send(kDid.c_str(), nullptr, 260, &audioStart, 0, 127), 0);
    ASSERT_TRUE(client.waitFrames(kDid, 60, 10000));

    const auto frames = client.frames(kDid);
    // These point into the local copy of the frames, which must stay unchanged while they are
    // used.
    std::vector<const AvReport*> video;
    std::vector<const AvReport*> sound;
    for (const AvReport& f : frames) {
      ASSERT_EQ(f.type, 127);
      ASSERT_GE(f.data.size(), 48u);
      const tagAVHead h = avHead(f);
      ASSERT_EQ(std::memcmp(h.magic, "QM02", 4), 0);
      // The size in the head does not include the head itself. Codec 2 is video, and the rest is
      // taken as sound.
      ASSERT_EQ(f.data.size(), 48u + static_cast<uint32_t>(h.nDataSize)) << "whole frames";
      (h.nCodecID == 2 ? video : sound).push_back(&f);
    }
    // Video: units 0, 1, 2, ... of the first file, then from a key unit of the second.
    size_t i = 0;
    uint64_t firstStamp = avHead(*video[0]).nTimeStamp;
    // The width tells the files apart: 320 is the first, 160 the second. When the loop ends, i is
    // the number of frames sent before the switch.
    for (; i < video.size() && avHead(*video[i]).stParam.video.nWidth == 320; ++i) {
      const tagAVHead h = avHead(*video[i]);
      // The camera starts over at the end of the file, hence the modulo: frame 52 would be unit 2
      // of 50.
      ASSERT_EQ(frameData(*video[i]), hdTrack.units[i % hdTrack.units.size()].bytes)
          << "frame " << i;
      EXPECT_EQ(h.nFrameFlag == E_VIDEO_FRAME_FLAG_I, hdTrack.units[i].key);
      // At 25 frames per second the stamps are 40 ms apart, so frame 15 is 600 ms after the first.
      EXPECT_EQ(h.nTimeStamp, firstStamp + i * 1000 / 25);
      EXPECT_EQ(h.nFrameRate, 25);
    }
    ASSERT_LT(i, video.size()) << "the switch arrived";
    ASSERT_GE(i, 15u);
    const tagAVHead switched = avHead(*video[i]);
    EXPECT_EQ(switched.nFrameFlag, E_VIDEO_FRAME_FLAG_I);
    EXPECT_EQ(switched.stParam.video.nHeight, 120);
    // Still counted from the first file's first frame: the switch neither restarts the clock nor
    // leaves a gap.
    EXPECT_EQ(switched.nTimeStamp, firstStamp + i * 1000 / 25) << "one time line across the switch";
    // The second file is entered at the same position and not at its beginning, moved on to the
    // next key unit. With a key unit at each tenth place, a switch at frame 17 goes on with unit
    // 20.
    size_t unit = i;
    while (!sdTrack.units[unit % sdTrack.units.size()].key) ++unit;
    // Frame and unit advance together from here, so a frame lost or sent twice after the switch
    // breaks the comparison.
    for (size_t k = i; k < video.size(); ++k, ++unit) {
      ASSERT_EQ(frameData(*video[k]), sdTrack.units[unit % sdTrack.units.size()].bytes)
          << "frame " << k;
    }
    // Audio: AAC frames without their ADTS headers, in order.
    ASSERT_FALSE(sound.empty());
    // The audio has its own count and starts at the file's first frame, whatever the video has
    // reached.
    for (size_t k = 0; k < sound.size(); ++k) {
      const tagAVHead h = avHead(*sound[k]);
      EXPECT_EQ(h.nCodecID, 259);
      EXPECT_EQ(h.stParam.audio.nSampleRate, 16000);
      ASSERT_EQ(frameData(*sound[k]), audio.frames[k % audio.frames.size()].bytes)
          << "audio frame " << k;
    }
    for (const AvReport& f : frames)
      EXPECT_EQ(f.thread, frames.front().thread) << "all on the receive thread";
  });
}

TEST(CameraSession, StreamArrivesWholeAndInOrder) { expectWholeStream(false); }
TEST(CameraSession, StreamArrivesWholeAndInOrderWithRc4) { expectWholeStream(true); }

TEST(CameraSession, SignIsAcceptedOrRefused) {
  struct Case {
    const char* name;
    std::string key;
    int32_t status;
  };
  // The refusal is a status of its own and not a general connection failure.
  for (const Case& c : {Case{"right key", kKey, E_CONN_STATUS_CONNECTED},
                        Case{"wrong key", "ak-wrong", E_CONN_STATUS_WRONG_TOKEN}}) {
    SCOPED_TRACE(c.name);
    // Each case gets fresh servers and a fresh camera, so the first session cannot affect the
    // second.
    inTestBed([&](testbed::TestbedProcess& server) {
      LiveCamera live(server);
      auto& camera = live.camera;
      DeviceClient client;
      connect(kDid, makeSign(c.key, 1), c.key);
      const auto values = client.waitStatuses(kDid, 2, 20000);
      ASSERT_EQ(values, (std::vector<int32_t>{E_CONN_STATUS_CONNECTING, c.status}))
          << camera->transcript();
      const auto statuses = client.statuses(kDid);
      // Without a sign both statuses come from the connect thread. Here the outcome is known only
      // once the camera's answer has been received.
      EXPECT_NE(statuses[1].thread, statuses[0].thread)
          << "the answer comes through the receive thread";
      const auto sign = camera->waitForEvent("command", 5000, {{"code", 150}});
      ASSERT_TRUE(sign);
      EXPECT_EQ((*sign)["head"], hex(expectedHead(150, 32)));
      EXPECT_FALSE(sign->contains("payload")) << "the camera never shows a sign";
      EXPECT_TRUE(client.messages(kDid, 151).empty()) << "the answer is consumed";
      uint8_t start[4] = {1, 0, 0, 0};
      EXPECT_GT(APP_send(kDid.c_str(), nullptr, 256, start, 4, 127), 0)
          << "a refused session stays up";
      // For the refused session this waits out the full 2 seconds, as silence is the expected
      // result.
      const bool answered = client.waitMessage(kDid, 257, 2000).has_value();
      EXPECT_EQ(answered, c.status == E_CONN_STATUS_CONNECTED);
    });
  }
}

TEST(CameraSession, OfflineCameraIsReportedAsOffline) {
  inTestBed(
      [](testbed::TestbedProcess&) {
        DeviceClient client;
        connect(kDid, tagAPP_SIGN{});
        // The connect call itself succeeds for an offline camera; the failure arrives later as the
        // second status, so the wait is longer than in the other tests.
        EXPECT_EQ(client.waitStatuses(kDid, 2, 30000),
                  (std::vector<int32_t>{E_CONN_STATUS_CONNECTING, E_CONN_STATUS_OFFLINE}));
        // The connection entry still exists after the failure and can be closed, but no session
        // was up and so there is no third status.
        EXPECT_EQ(APP_disconnect(kDid.c_str()), 0);
        EXPECT_EQ(client.statuses(kDid).size(), 2u) << "no disconnect report without a session";
      },
      {"--offline"});
}

TEST(CameraSession, CameraGoingAwayIsReportedFromTheReceiveThread) {
  inTestBed([](testbed::TestbedProcess& server) {
    LiveCamera live(server);
    auto& camera = live.camera;
    DeviceClient client;
    connect(kDid, tagAPP_SIGN{});
    ASSERT_EQ(client.waitStatuses(kDid, 2, 20000).back(), E_CONN_STATUS_CONNECTED);
    uint8_t start[4] = {1, 0, 0, 0};
    APP_send(kDid.c_str(), nullptr, 256, start, 4, 127);
    // Frames are needed first, because they tell which thread is the receive thread for the
    // comparison below.
    ASSERT_TRUE(client.waitFrames(kDid, 3, 10000));
    // The camera process is ended from outside, so the client has to find out by itself.
    camera->stop();
    const auto values = client.waitStatuses(kDid, 3, 15000);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2], E_CONN_STATUS_DISCONNECT);
    EXPECT_EQ(client.statuses(kDid)[2].thread, client.frames(kDid).front().thread);
    // Unlike after an offline result, the lost session has already removed its entry, and there is
    // nothing left to close.
    EXPECT_EQ(APP_disconnect(kDid.c_str()), APP_ERR_NO_SUCH_DEVICE) << "the connection is gone";
  });
}

// Talk frames and channel-1 blocks with RC4: the camera reads them in plain,
// the caller's frame is not left encrypted, and the echoed block is
// decrypted on receipt as it was encrypted when sent.
TEST(CameraSession, TalkFramesAndBlocksWithRc4) {
  inTestBed([](testbed::TestbedProcess& server) {
    LiveCamera live(server, {"--rc4-msg", "--rc4-av"});
    auto& camera = live.camera;
    DeviceClient client(1, 1);
    connect(kDid, makeSign(kKey, 1), kKey);
    ASSERT_EQ(client.waitStatuses(kDid, 2, 20000).back(), E_CONN_STATUS_CONNECTED)
        << camera->transcript();

    // The caller supplies the media head together with the 3000 data bytes, and the head's data
    // size must match them.
    Bytes talk(48 + 3000);
    tagAVHead head{};
    head.nCodecID = 258;
    head.nDataSize = 3000;
    std::memcpy(talk.data(), &head, sizeof head);
    for (size_t k = 48; k < talk.size(); ++k) talk[k] = static_cast<uint8_t>(k * 13);
    // Kept for two checks: what the camera read, and that sending did not leave the caller's data
    // encrypted.
    const Bytes before = talk;
    // The result is the buffer's own size, 3048. No message head is added, since the frame already
    // has its 48-byte media head.
    EXPECT_EQ(APP_send(kDid.c_str(), "sub-2", 266, talk.data(), static_cast<int>(talk.size()), 127),
              static_cast<int>(talk.size()));
    const auto got = camera->waitForEvent("command", 5000, {{"code", 266}});
    ASSERT_TRUE(got) << camera->transcript();
    EXPECT_EQ((*got)["payload"], hex(Bytes(before.begin() + 48, before.end())));
    const Bytes sentHead = unhex((*got)["head"]);
    ASSERT_EQ(sentHead.size(), 48u);
    EXPECT_EQ(std::memcmp(sentHead.data(), "QM02", 4), 0);
    EXPECT_EQ(sentHead[4], 127);
    // The sub-device name passed to the send call stands at byte 26 in this kind of head, not at
    // byte 12 as in a message head.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sentHead.data() + 26)), "sub-2");
    // Compared from byte 48 on; nothing is claimed here about the caller's head.
    EXPECT_TRUE(std::equal(talk.begin() + 48, talk.end(), before.begin() + 48))
        << "the caller's data is untouched";

    Bytes data(5000);
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 7 + 1);
    // 5000 bytes of data and the 4-byte block head.
    EXPECT_EQ(APPT_send(kDid.c_str(), data.data(), static_cast<int>(data.size()), 9), 5004);
    const auto block = camera->waitForEvent("block", 5000, {{"channel", 1}});
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)["payload"], hex(data)) << "the camera reads the block in plain";
    // Larger than the block on purpose: the call reports the real size in the length, and the
    // buffer is cut to it before the comparison.
    Bytes back(8000);
    int length = static_cast<int>(back.size());
    uint8_t type = 0;
    ASSERT_EQ(APPT_recv(kDid.c_str(), back.data(), &length, 3000, &type), 0);
    EXPECT_EQ(type, 9);
    back.resize(static_cast<size_t>(length));
    EXPECT_EQ(back, data) << "decrypted on receipt";
    EXPECT_EQ(APPT_recv(kDid.c_str(), nullptr, nullptr, 0, nullptr), 0) << "nothing more waits";
  });
}

// p2p-cli's camera command, as the test bed's guide runs it by hand: the
// right access key gets video frames, a wrong one the wrong-token status.
TEST(CameraSession, CliReachesTheCameraWithItsAccessKey) {
  inTestBed([](testbed::TestbedProcess& server) {
    LiveCamera live(server);
    SecretFile wrongKey("ak-not-this-one");
    // The key travels as a file path, so it does not appear among the program's arguments.
    struct Case {
      std::string keyFile;
      int exitCode;
      int status;
    };
    const std::vector<Case> cases = {{live.key.path(), 0, E_CONN_STATUS_CONNECTED},
                                     {wrongKey.path(), 1, E_CONN_STATUS_WRONG_TOKEN}};
    for (const auto& c : cases) {
      const auto ran = fixtures::runProcess({testbed::programPath("p2p-cli"), "--camera", "--did",
                                             kDid, "--servers", kServerList, "--access-key-file",
                                             c.keyFile, "--frames", "20", "--timeout", "30"});
      EXPECT_EQ(ran.exitCode, c.exitCode) << ran.out << ran.err << live.camera->transcript();
      // Parsing without exceptions gives a discarded value for bad output, which the next check
      // turns into a failure that shows the text.
      const auto line = nlohmann::json::parse(ran.out, nullptr, false);
      ASSERT_TRUE(line.is_object()) << ran.out;
      EXPECT_EQ(line["status"], c.status) << ran.out;
      // Checked in both cases: the key must not appear in the output, even when the tool was given
      // a different one.
      EXPECT_EQ(ran.out.find(kKey), std::string::npos) << "the access key was printed";
      if (c.exitCode == 0) {
        // At least the 20 frames asked for; more may have arrived before the tool stopped.
        EXPECT_GE(line["videoFrames"].get<int>(), 20) << ran.out;
        EXPECT_GE(line["keyFrames"].get<int>(), 1) << ran.out;
        EXPECT_EQ(line["width"], 320);
        EXPECT_EQ(line["height"], 240);
      } else {
        EXPECT_EQ(line["videoFrames"], 0) << ran.out;
      }
    }
  });
}

}  // namespace
