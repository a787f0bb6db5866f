// The device layer against a device played by the test itself, which writes
// exactly the bytes a case needs: parse cases through a real channel, heads
// and status messages that cannot be trusted, long encrypted messages, a
// camera that never answers the sign, a disconnect while the receive thread
// is busy with the connection, teardown during a connect, and talk frames
// that do not hold what their head announces.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixtures/device/DeviceClient.h"
#include "fixtures/device/StreamFrames.h"
#include "fixtures/net/NetNamespace.h"
#include "sdk/device/DeviceCipher.h"
#include "sdk/pppp/PPPP_API.h"

namespace {

using namespace devicetest;
using Clock = std::chrono::steady_clock;

const std::string kKey = "ak-90f1e2";

// A connection between the device layer and an in-process device.
struct Link {
  Link(const std::string& did, const tagAPP_SIGN& sign, uint8_t encMsg = 0, uint8_t encAv = 0)
      : did(did), client(encMsg, encAv) {
    EXPECT_EQ(APP_setServInfo(did.c_str(), kServerList), 0);
    const size_t from = serverLines();
    device = std::make_unique<InProcessDevice>(did);
    if (server != nullptr) testbed::waitForLogin(*server, did, 15000, from);
    EXPECT_EQ(APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(kKey.data()),
                          static_cast<int>(kKey.size()), &sign, 7, nullptr),
              0);
    session = device->waitSession(20000);
    EXPECT_GE(session, 0) << "no client reached the device";
  }
  static size_t serverLines() { return server != nullptr ? server->lineCount() : 0; }
  // Answers the sign the client sends (in plain or under the key).
  void acceptSign(bool encrypted = false) {
    const Bytes sign = device->read(48 + 32, 10000);
    ASSERT_EQ(sign.size(), 80u);
    Bytes answer = {0, 0, 0, 0};
    if (encrypted) answer = rc4(answer);
    device->write(messageFrame(151, answer));
    client.waitStatuses(did, 2, 10000);
    ASSERT_EQ(client.statusValues(did).back(), E_CONN_STATUS_CONNECTED);
  }
  static Bytes rc4(Bytes data, size_t upTo = SIZE_MAX) {
    tz::device::Rc4State state{};
    tz::device::rc4Payload(state, tz::device::CipherDirection::Send,
                           {reinterpret_cast<const uint8_t*>(kKey.data()), kKey.size()},
                           {data.data(), std::min(upTo, data.size())});
    return data;
  }

  static inline testbed::TestbedProcess* server = nullptr;
  std::string did;
  DeviceClient client;
  std::unique_ptr<InProcessDevice> device;
  int session = -1;
};

template <typename Body>
void inTestBed(Body body) {
  std::string why;
  const bool ran = runWithServers(
      [&](testbed::TestbedProcess& server) {
        Link::server = &server;
        body();
        Link::server = nullptr;
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

// CPU time (user + system, in clock ticks) a thread of this process used.
long threadCpuTicks(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

size_t threadCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(DeviceFaults, ParseCasesThroughARealChannelInPieces) {
  inTestBed([] {
    Link link("PCS-000101-XYZ", makeSign(kKey, 1));
    link.acceptSign();
    Bytes stream;
    std::vector<std::pair<uint32_t, Bytes>> expected;  // message type or 0 for A/V, and its bytes
    for (int i = 0; i < 5; ++i) {
      const Bytes payload = patternBytes(static_cast<size_t>(i * 61), static_cast<uint8_t>(i));
      append(stream, messageFrame(static_cast<uint16_t>(300 + i), payload));
      expected.emplace_back(300 + i, payload);
      const Bytes frame = avFrame(2, patternBytes(static_cast<size_t>(90 + 333 * i), 9));
      append(stream, frame);
      expected.emplace_back(0, frame);
      append(stream, patternBytes(static_cast<size_t>(i * 4), 0xB0));  // garbage to skip
    }
    size_t messagesSoFar = 0;
    size_t framesSoFar = 0;
    for (size_t piece : {size_t{1}, size_t{3}, size_t{47}, size_t{48}, size_t{49}, size_t{500},
                         size_t{1023}, size_t{1025}, stream.size()}) {
      SCOPED_TRACE(piece);
      link.device->writeInPieces(stream, piece, std::chrono::microseconds(piece < 10 ? 200 : 2000));
      messagesSoFar += 5;
      framesSoFar += 5;
      ASSERT_TRUE(link.client.waitFrames(link.did, framesSoFar, 20000));
      for (int type = 300; type < 305; ++type) {
        const auto m = link.client.messages(link.did, static_cast<uint32_t>(type));
        ASSERT_EQ(m.size(), messagesSoFar / 5);
        EXPECT_EQ(m.back().payload, expected[static_cast<size_t>(type - 300) * 2].second);
      }
      const auto frames = link.client.frames(link.did);
      for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(frames[framesSoFar - 5 + k].data, expected[k * 2 + 1].second) << "frame " << k;
      }
    }
  });
}

// Status messages too short for what is read from them are dropped; whole
// ones give status reports with the connection's mode.
TEST(DeviceFaults, ShortStatusMessagesAreRejected) {
  inTestBed([] {
    Link link("PCS-000102-XYZ", tagAPP_SIGN{});
    ASSERT_EQ(link.client.waitStatuses(link.did, 2, 20000).back(), E_CONN_STATUS_CONNECTED);
    const uint8_t mode = link.client.statuses(link.did)[1].mode;
    Bytes stream = messageFrame(151, {});
    append(stream, messageFrame(153, {5, 0}));
    append(stream, messageFrame(153, {5, 0, 0, 0}));
    append(stream, messageFrame(400, {1}));
    append(stream, messageFrame(151, {0}));
    Bytes exceed(56, 0);
    exceed[0] = 3;
    append(stream, messageFrame(153, exceed));
    link.device->write(stream);
    ASSERT_TRUE(link.client.waitMessage(link.did, 400, 10000));
    const auto values = link.client.waitStatuses(link.did, 5, 5000);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 10, E_CONN_STATUS_TIMEOUT, E_CONN_STATUS_CONNECTED,
                                            E_CONN_STATUS_EXCEED_MAX_USER}));
    const auto reports = link.client.statuses(link.did);
    for (size_t k = 2; k < reports.size(); ++k) EXPECT_EQ(reports[k].mode, mode) << "report " << k;
    EXPECT_TRUE(link.client.messages(link.did, 151).empty());
    EXPECT_TRUE(link.client.messages(link.did, 153).empty());
  });
}

// A head announcing a size that can never fit is dropped with the bytes up
// to the next head, the frame behind it arrives, and the receive thread goes
// back to sleeping instead of spinning on a full buffer.
void expectBadHeadSkipped(const std::string& did, bool withSign, const Bytes& badHead) {
  inTestBed([&] {
    Link link(did, makeSign(kKey, withSign ? 1 : 0));
    if (withSign) {
      link.acceptSign();
    } else {
      ASSERT_EQ(link.client.waitStatuses(link.did, 2, 20000).back(), E_CONN_STATUS_CONNECTED);
    }
    Bytes stream = badHead;
    append(stream, Bytes(600000, 0x5A));  // more than the stream buffer, and no head in it
    const Bytes good = avFrame(2, patternBytes(700, 3));
    append(stream, good);
    testing::internal::CaptureStdout();
    link.device->write(stream);
    const bool arrived = link.client.waitFrames(link.did, 1, 20000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(arrived) << "the frame behind the bad head was lost";
    const auto frames = link.client.frames(link.did);
    EXPECT_EQ(frames.back().data, good);
    const pid_t receiveThread = frames.back().tid;
    const long before = threadCpuTicks(receiveThread);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = threadCpuTicks(receiveThread) - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "the receive thread spins";
  });
}

Bytes avHeadOfSize(int32_t size) {
  Bytes head = avFrame(2, {});
  std::memcpy(head.data() + 12, &size, 4);
  return head;
}

TEST(DeviceFaults, NegativeFrameSizeIsSkipped) {
  expectBadHeadSkipped("PCS-000103-XYZ", true, avHeadOfSize(-1));
}
TEST(DeviceFaults, FrameLargerThanTheBufferIsSkipped) {
  expectBadHeadSkipped("PCS-000104-XYZ", true, avHeadOfSize(MAX_AV_BUF));
}
TEST(DeviceFaults, BlockLargerThanTheBufferIsSkipped) {
  Bytes head(4);
  const APPT_HEAD h = makeApptHead(APPT_MAX_BLOCK, 1);
  std::memcpy(head.data(), &h, 4);
  expectBadHeadSkipped("PCS-000105-XYZ", false, head);
}

TEST(DeviceFaults, LongEncryptedMessageAndFullSubDeviceId) {
  inTestBed([] {
    Link link("PCS-000106-XYZ", makeSign(kKey, 1), 1, 1);
    link.acceptSign(true);
    const Bytes payload = patternBytes(10000, 4);  // five times the encryption scratch
    link.device->write(messageFrame(401, Link::rc4(payload), "ABCDEFGHIJKLMNOPQR", 2));
    const Bytes video = patternBytes(3000, 8);
    link.device->write(avFrame(2, Link::rc4(video, 2048)));
    const auto m = link.client.waitMessage(link.did, 401, 10000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, payload);
    EXPECT_EQ(m->subDevId, "ABCDEFGHIJKLMNOPQR") << "all 18 characters, terminated";
    EXPECT_EQ(m->subDevIndex, 2);
    ASSERT_TRUE(link.client.waitFrames(link.did, 1, 10000));
    const auto f = link.client.frames(link.did).front();
    EXPECT_EQ(Bytes(f.data.begin() + 48, f.data.end()), video);
  });
}

// A camera that takes the sign and never answers: the connect ends with
// status 5 and the session is closed, instead of "connecting" for ever.
TEST(DeviceFaults, UnansweredSignEndsWithTimeOut) {
  inTestBed([] {
    Link link("PCS-000107-XYZ", makeSign(kKey, 1));
    EXPECT_EQ(link.device->read(80, 10000).size(), 80u) << "the sign went out";
    const auto start = Clock::now();
    const auto values = link.client.waitStatuses(link.did, 2, 20000);
    ASSERT_EQ(values, (std::vector<int32_t>{E_CONN_STATUS_CONNECTING, E_CONN_STATUS_TIMEOUT}));
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(8));
    uint8_t byte = 0;
    EXPECT_EQ(APP_send(link.did.c_str(), nullptr, 256, &byte, 1, 127), APP_ERR_NO_SESSION)
        << "the record stays without its session";
    EXPECT_EQ(APP_disconnect(link.did.c_str()), 0);
    EXPECT_EQ(link.client.statuses(link.did).size(), 2u) << "no disconnect report";
  });
}

// APP_disconnect while the receive thread is inside a callback for the same
// connection waits for the callback, frees nothing under it, and nothing of
// that connection is delivered after it returns.
TEST(DeviceFaults, DisconnectWhileTheReceiveThreadServesTheConnection) {
  inTestBed([] {
    Link link("PCS-000108-XYZ", tagAPP_SIGN{});
    ASSERT_EQ(link.client.waitStatuses(link.did, 2, 20000).back(), E_CONN_STATUS_CONNECTED);
    std::atomic<bool> entered{false};
    std::atomic<int64_t> leftAt{0};
    link.client.setAvHook([&](const AvReport&) {
      if (link.client.frameCount(link.did) == 20 && !entered.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        leftAt = Clock::now().time_since_epoch().count();
      }
    });
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      const Bytes frame = avFrame(2, patternBytes(1500, 1));
      while (!stop) {
        if (PPPP_ChannelWrite(link.session, 0, reinterpret_cast<const char*>(frame.data()),
                              static_cast<int>(frame.size())) < 0) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(APP_disconnect(link.did.c_str()), 0);
    const int64_t returnedAt = Clock::now().time_since_epoch().count();
    const size_t delivered = link.client.frameCount(link.did);
    EXPECT_GE(returnedAt, leftAt.load()) << "returned while the callback still ran";
    EXPECT_NE(leftAt.load(), 0);
    const auto statuses = link.client.statuses(link.did);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[2].status, E_CONN_STATUS_DISCONNECT);
    EXPECT_EQ(statuses[2].thread, std::this_thread::get_id());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(link.client.frameCount(link.did), delivered) << "frames after the disconnect";
    stop = true;
    writer.join();
  });
}

// APP_deInit during a connect breaks it and waits for its thread: when it
// returns, no thread of the layer is left and nothing more is reported.
TEST(DeviceFaults, DeInitWaitsForConnectThreads) {
  std::string why;
  if (!testnet::runInNewNetNamespace(
          [&] {
            const size_t threadsBefore = threadCount();
            auto client = std::make_unique<DeviceClient>();
            // Servers that are not there: the connect would run its whole 12 s.
            ASSERT_EQ(APP_setServInfo("PCS-000109-XYZ", "127.0.0.9,127.0.0.10,127.0.0.11"), 0);
            const tagAPP_SIGN sign{};
            ASSERT_EQ(APP_connect("PCS-000109-XYZ", nullptr, 0, &sign, 7, nullptr), 0);
            ASSERT_EQ(client->waitStatuses("PCS-000109-XYZ", 1, 5000).size(), 1u);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_GT(threadCount(), threadsBefore);
            DeviceClient* raw = client.get();
            APP_deInit();
            // A thread that has finished its work may take a moment to leave the
            // task list; one that was not waited for would stay for seconds.
            for (int i = 0; i < 100 && threadCount() > threadsBefore; ++i) {
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(threadCount(), threadsBefore) << "a thread of the layer outlived APP_deInit";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(raw->statuses("PCS-000109-XYZ").size(), 1u) << "reports after APP_deInit";
            client.reset();
          },
          &why)) {
    GTEST_SKIP() << why;
  }
}

// Talk frames: one that is shorter than its head, or whose head announces
// more data than it holds, is refused; a whole one goes out with its first
// 2048 data bytes encrypted, and the caller's frame keeps its data.
TEST(DeviceFaults, TalkFramesMustHoldWhatTheirHeadSays) {
  inTestBed([] {
    Link link("PCS-000110-XYZ", tagAPP_SIGN{}, 0, 1);
    ASSERT_EQ(link.client.waitStatuses(link.did, 2, 20000).back(), E_CONN_STATUS_CONNECTED);
    Bytes shortFrame(40, 0);
    EXPECT_EQ(APP_send(link.did.c_str(), nullptr, 266, shortFrame.data(), 40, 127),
              APP_ERR_INVALID_PARAMETER);
    Bytes overstated = avFrame(258, patternBytes(100, 1));
    const int32_t claims = 200;
    std::memcpy(overstated.data() + 12, &claims, 4);
    EXPECT_EQ(APP_send(link.did.c_str(), nullptr, 266, overstated.data(),
                       static_cast<int>(overstated.size()), 127),
              APP_ERR_INVALID_PARAMETER);
    Bytes negative = avFrame(258, patternBytes(100, 1));
    const int32_t minus = -4;
    std::memcpy(negative.data() + 12, &minus, 4);
    EXPECT_EQ(APP_send(link.did.c_str(), nullptr, 266, negative.data(),
                       static_cast<int>(negative.size()), 127),
              APP_ERR_INVALID_PARAMETER);

    const Bytes data = patternBytes(3000, 5);
    Bytes talk = avFrame(258, data);
    EXPECT_EQ(
        APP_send(link.did.c_str(), "sub-1", 266, talk.data(), static_cast<int>(talk.size()), 127),
        3048);
    EXPECT_EQ(Bytes(talk.begin() + 48, talk.end()), data)
        << "the caller's frame is not left encrypted";
    const Bytes wire = link.device->read(3048, 10000);
    ASSERT_EQ(wire.size(), 3048u) << "only the whole frame went out";
    EXPECT_EQ(std::memcmp(wire.data(), "QM02", 4), 0);
    EXPECT_EQ(wire[4], 127);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wire.data() + 26)), "sub-1");
    EXPECT_EQ(Bytes(wire.begin() + 48, wire.end()), Link::rc4(data, 2048));
  });
}

}  // namespace
