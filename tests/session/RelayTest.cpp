// The local TCP relays against the test bed: local clients on loopback,
// their bytes carried over the camera's P2P connection to camera-sim, which
// echoes raw-channel packets (the SD-card relay's far end) and writes
// channel-0 data blocks to a file (the RTSP relay's far end).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "fixtures/media/MediaTools.h"
#include "fixtures/system/Process.h"
#include "sdk/device/APP_API.h"
#include "session/RelayLocal.h"
#include "session/RemoteTFRelay.h"
#include "session/support/SessionTestBed.h"

namespace sessiontest {
namespace {

using camclient::session::RelayLocal;
using camclient::session::RemoteTFRelay;
using camclient::session::UniqueFd;

const std::string kCamera = "SESS-000041-RELAY";
constexpr auto kDeadline = std::chrono::seconds(120);

std::filesystem::path blocksPath() {
  return std::filesystem::temp_directory_path() /
         ("relay-blocks-" + std::to_string(::getpid()) + ".bin");
}

std::vector<uint8_t> patternBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

UniqueFd connectLocal(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return UniqueFd();
  return fd;
}

// Writes all bytes (blocking); false when the peer went away first.
bool sendAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent,
                             std::min<std::size_t>(bytes.size() - sent, 65536), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until `size` bytes came, the peer closed or the deadline passed.
std::vector<uint8_t> receiveUpTo(int fd, std::size_t size,
                                 std::chrono::seconds deadline = kDeadline) {
  std::vector<uint8_t> got;
  std::vector<uint8_t> chunk(65536);
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (got.size() < size && std::chrono::steady_clock::now() < until) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 200) <= 0) continue;
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
  }
  return got;
}

// True when the peer closes the connection before the deadline.
bool closedByPeer(int fd, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  std::vector<uint8_t> chunk(65536);
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 200) <= 0) continue;
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return true;
  }
  return false;
}

// One client echoing `bytes` through the SD-card relay: what came back.
std::vector<uint8_t> echoThrough(int port, const std::vector<uint8_t>& bytes) {
  UniqueFd client = connectLocal(port);
  if (!client.valid()) return {};
  auto writer = std::async(std::launch::async, [&] { return sendAll(client.get(), bytes); });
  auto got = receiveUpTo(client.get(), bytes.size());
  writer.wait();
  return got;
}

TEST(RelayPackets, SplittingAndHeads) {
  struct Case {
    const char* name;
    std::vector<uint8_t> held;
    int expected;
  };
  const std::vector<Case> cases = {
      {"fewer than 4 bytes", {0x02, 0x00, 0x00}, -3},
      {"zero length", {0x00, 0x00, 0x00, 0x2f, 0xAA}, -1},
      {"incomplete", {0x03, 0x00, 0x00, 0x2f, 0x01, 0x02}, -2},
      {"whole, with more behind", {0x02, 0x00, 0x00, 0x2f, 0x01, 0x02, 0x09}, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camclient::session::separateAPPTPack(c.held), c.expected) << c.name;
  }
  const auto head = camclient::session::makeRelayHead(0x01020304, 77, 0xBEEF);
  const std::array<uint8_t, 16> expected = {0x04, 0x03, 0x02, 0x01, 77,   0,    0, 0,
                                            0,    0,    0,    0,    0xEF, 0xBE, 0, 0};
  EXPECT_EQ(head, expected);
}

class RelayTest : public SessionTestBed {
 protected:
  RelayTest()
      : SessionTestBed({{.did = kCamera,
                         .cloudKey = "ak-relay-41",
                         .cameraArgs = {"--block-summary", "--blocks-file", blocksPath()}}}) {}

  void SetUp() override {
    SessionTestBed::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(connectAndWait(kCamera)) << transcripts();
  }
  void TearDown() override {
    SessionTestBed::TearDown();
    std::error_code ignored;
    std::filesystem::remove(blocksPath(), ignored);
  }
};

TEST_F(RelayTest, SdCardRelayCarries10MegabytesEachWayInOrder) {
  const size_t from = camera(kCamera).lineCount();
  RemoteTFRelay relay(kCamera);
  ASSERT_TRUE(relay.isStillWorking());
  ASSERT_GT(relay.localPort(), 0);
  EXPECT_EQ(relay.currentRelayID(), kCamera);
  const auto on = camera(kCamera).waitForEvent("command", 10000, {{"code", 294}}, from);
  ASSERT_TRUE(on) << camera(kCamera).transcript();
  EXPECT_EQ((*on)["payload"], "0100000000000000");

  // A client that connects and leaves at once harms nothing.
  connectLocal(relay.localPort()).reset();

  const auto bytes = patternBytes(10 << 20, 1);
  const auto back = echoThrough(relay.localPort(), bytes);
  ASSERT_EQ(back.size(), bytes.size());
  EXPECT_TRUE(back == bytes) << "bytes came back changed or out of order";
  // The camera saw the client opened: a head-only packet of type 31.
  EXPECT_TRUE(
      camera(kCamera).waitForEvent("block", 10000, {{"channel", 1}, {"head", "1000001f"}}, from));

  const size_t beforeStop = camera(kCamera).lineCount();
  relay.relay_disconnect();
  EXPECT_FALSE(relay.isStillWorking());
  const auto off = camera(kCamera).waitForEvent("command", 10000, {{"code", 294}}, beforeStop);
  ASSERT_TRUE(off);
  EXPECT_EQ((*off)["payload"], "0000000000000000");
}

// Slows the loopback interface of the test's own network to `rate` while it
// lives, so that a large packet's bytes arrive over a long stretch of time.
class SlowLoopback {
 public:
  // A token bucket drops every packet larger than its burst, so loopback's
  // packets are made small enough to pass it.
  explicit SlowLoopback(const std::string& rate) {
    const auto mtu = fixtures::runProcess({"ip", "link", "set", "dev", "lo", "mtu", "1500"});
    const auto shaped = fixtures::runProcess({"tc", "qdisc", "replace", "dev", "lo", "root", "tbf",
                                              "rate", rate, "burst", "4kb", "latency", "400ms"});
    ok_ = mtu.exitCode == 0 && shaped.exitCode == 0;
    why_ = mtu.err + shaped.err;
  }
  ~SlowLoopback() {
    fixtures::runProcess({"tc", "qdisc", "del", "dev", "lo", "root"});
    fixtures::runProcess({"ip", "link", "set", "dev", "lo", "mtu", "65536"});
  }
  SlowLoopback(const SlowLoopback&) = delete;
  SlowLoopback& operator=(const SlowLoopback&) = delete;
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  bool ok_ = false;
  std::string why_;
};

// At 2 Mbit/s a packet of one client read (up to 100 KiB) takes far longer to
// arrive than a framed read of the camera waits; each must still come back
// whole, in order and without a tail left behind.
TEST_F(RelayTest, SdCardRelayCarriesPacketsThatArriveSlowlyWhole) {
  RemoteTFRelay relay(kCamera);
  ASSERT_TRUE(relay.isStillWorking());
  SlowLoopback slow("2mbit");
  if (!slow.ok()) GTEST_SKIP() << "loopback cannot be slowed: " << slow.why();
  const auto bytes = patternBytes(256 << 10, 3);
  const auto back = echoThrough(relay.localPort(), bytes);
  ASSERT_EQ(back.size(), bytes.size());
  EXPECT_TRUE(back == bytes) << "bytes came back changed or out of order";
  EXPECT_EQ(relay.stats().malformedPackets.load(), 0u);
  EXPECT_EQ(relay.stats().oversizePackets.load(), 0u);
}

TEST_F(RelayTest, SixClientsAtOnceEachGetOnlyTheirOwnBytesAndASeventhIsRefused) {
  RemoteTFRelay relay(kCamera);
  ASSERT_TRUE(relay.isStillWorking());
  constexpr int kClients = RemoteTFRelay::kSlots;
  std::vector<UniqueFd> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(connectLocal(relay.localPort()));
    ASSERT_TRUE(clients.back().valid());
  }
  // Accepting happens on the relay's thread; the seventh comes after all six.
  ASSERT_TRUE(waitFor([&] { return camera(kCamera).lines().size() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  UniqueFd seventh = connectLocal(relay.localPort());
  ASSERT_TRUE(seventh.valid());
  EXPECT_TRUE(closedByPeer(seventh.get())) << "a seventh client is refused";
  EXPECT_EQ(relay.stats().refusedClients.load(), 1u);

  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::future<std::vector<uint8_t>>> received;
  std::vector<std::future<bool>> writers;
  for (int i = 0; i < kClients; ++i) sent.push_back(patternBytes(1 << 20, 100 + i));
  constexpr auto kSixDeadline = std::chrono::seconds(60);
  for (int i = 0; i < kClients; ++i) {
    const int fd = clients[i].get();
    writers.push_back(
        std::async(std::launch::async, [fd, &bytes = sent[i]] { return sendAll(fd, bytes); }));
    received.push_back(std::async(std::launch::async, [fd, size = sent[i].size()] {
      return receiveUpTo(fd, size, kSixDeadline);
    }));
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_TRUE(writers[i].get());
    const auto got = received[i].get();
    EXPECT_EQ(got.size(), sent[i].size()) << "client " << i;
    EXPECT_TRUE(got == sent[i]) << "client " << i << "; unrouted "
                                << relay.stats().unroutedPackets.load() << ", malformed "
                                << relay.stats().malformedPackets.load();
  }
  // A slot set free by a client that leaves is taken by the next one.
  clients[2].reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto bytes = patternBytes(64 << 10, 7);
  EXPECT_TRUE(echoThrough(relay.localPort(), bytes) == bytes);
  EXPECT_EQ(relay.stats().refusedClients.load(), 1u);
}

TEST_F(RelayTest, AClientThatNeverReadsHoldsBytesBackWithoutLosingOthers) {
  RemoteTFRelay relay(kCamera);
  ASSERT_TRUE(relay.isStillWorking());
  UniqueFd stuck = connectLocal(relay.localPort());
  ASSERT_TRUE(stuck.valid());
  const int small = 4096;
  ::setsockopt(stuck.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::atomic<bool> stop{false};
  // It writes as long as the relay takes its bytes, and reads nothing.
  auto writer = std::async(std::launch::async, [&] {
    const auto chunk = patternBytes(64 << 10, 3);
    std::size_t total = 0;
    while (!stop.load() && total < (8u << 20)) {
      pollfd out{stuck.get(), POLLOUT, 0};
      if (::poll(&out, 1, 200) <= 0) continue;
      const ssize_t n =
          ::send(stuck.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) break;
      if (n > 0) total += static_cast<std::size_t>(n);
    }
    return total;
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(relay.isStillWorking());
  stop.store(true);
  writer.wait();
  stuck.reset();  // once it is gone the relay goes on for everyone else
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto bytes = patternBytes(1 << 20, 9);
  EXPECT_TRUE(echoThrough(relay.localPort(), bytes) == bytes);
}

TEST_F(RelayTest, PacketsForNoClientAreDroppedAndOnesThatNeverFitCloseTheirClient) {
  RemoteTFRelay relay(kCamera);
  ASSERT_TRUE(relay.isStillWorking());
  const size_t from = camera(kCamera).lineCount();
  UniqueFd client = connectLocal(relay.localPort());
  ASSERT_TRUE(client.valid());
  // The client's socket number, as its open packet told the camera.
  const auto open =
      camera(kCamera).waitForEvent("block", 20000, {{"channel", 1}, {"head", "1000001f"}}, from);
  ASSERT_TRUE(open) << camera(kCamera).transcript();
  const std::string hexHead = (*open)["payload"];
  const int32_t number = static_cast<int32_t>(std::stoul(hexHead.substr(8, 2), nullptr, 16) |
                                              std::stoul(hexHead.substr(10, 2), nullptr, 16) << 8);

  // The camera echoes what it gets, so these come back to the relay.
  struct Case {
    const char* name;
    int32_t client;
    std::size_t dataSize;
  };
  const Case cases[] = {
      {"a client this relay does not have", 9999, 100},
      {"larger than a slot's queue", number, 200000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> packet(camclient::session::kRelayHeadSize + c.dataSize, 0x5A);
    const auto head =
        camclient::session::makeRelayHead(1, c.client, static_cast<uint16_t>(relay.localPort()));
    std::copy(head.begin(), head.end(), packet.begin());
    ASSERT_GT(APPT_send(kCamera.c_str(), packet.data(), static_cast<int>(packet.size()), 47), 0);
  }
  EXPECT_TRUE(waitFor([&] { return relay.stats().unroutedPackets.load() >= 1; }));
  EXPECT_TRUE(waitFor([&] { return relay.stats().oversizePackets.load() == 1; }));
  EXPECT_TRUE(closedByPeer(client.get())) << "the client of the packet that never fits is closed";
  // The relay goes on for other clients.
  const auto bytes = patternBytes(256 << 10, 21);
  EXPECT_TRUE(echoThrough(relay.localPort(), bytes) == bytes);
}

TEST_F(RelayTest, TheCameraSessionBreakingClosesTheClients) {
  RemoteTFRelay relay(kCamera);
  ASSERT_TRUE(relay.isStillWorking());
  UniqueFd client = connectLocal(relay.localPort());
  ASSERT_TRUE(client.valid());
  const auto bytes = patternBytes(10 << 20, 5);
  auto writer = std::async(std::launch::async, [&] { return sendAll(client.get(), bytes); });
  auto first = receiveUpTo(client.get(), 1 << 20);
  ASSERT_GE(first.size(), 1u << 20);
  stopCamera(kCamera);
  EXPECT_TRUE(closedByPeer(client.get(), std::chrono::seconds(90)))
      << "the client is told by closing it";
  ::shutdown(client.get(), SHUT_RDWR);
  writer.wait();
  EXPECT_TRUE(waitFor([&] { return !relay.isStillWorking(); }, std::chrono::seconds(60)));
}

TEST_F(RelayTest, LocalRelayForwards10MegabytesAndMarksEveryLaterClient) {
  auto relay = RelayLocal::initWithCameraID(kCamera);
  ASSERT_TRUE(relay);
  ASSERT_GT(relay->localPort(), 0);
  const size_t from = camera(kCamera).lineCount();
  UniqueFd first = connectLocal(relay->localPort());
  ASSERT_TRUE(first.valid());
  const auto bytes = patternBytes(10 << 20, 11);
  ASSERT_TRUE(sendAll(first.get(), bytes));
  ASSERT_TRUE(waitFor(
      [&] {
        std::error_code error;
        return std::filesystem::file_size(blocksPath(), error) >= bytes.size();
      },
      kDeadline))
      << camera(kCamera).errors();
  EXPECT_TRUE(camclient::test::readFileBytes(blocksPath()) == bytes);
  EXPECT_FALSE(
      camera(kCamera).waitForEvent("block", 0, {{"channel", 0}, {"head", "0a000001"}}, from))
      << "no marker for the first client";

  // The second client: the camera gets the marker, the first is closed, and
  // the camera's bytes go to the newer one.
  UniqueFd second = connectLocal(relay->localPort());
  ASSERT_TRUE(second.valid());
  // The camera reads its stream in heads of at least 48 bytes, so the short
  // marker shows once the new client's request follows it.
  const std::string request =
      "OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: relay-test\r\n\r\n";
  ASSERT_TRUE(
      sendAll(second.get(), {reinterpret_cast<const uint8_t*>(request.data()), request.size()}));
  const auto marker =
      camera(kCamera).waitForEvent("block", 20000, {{"channel", 0}, {"head", "0a000001"}}, from);
  ASSERT_TRUE(marker) << camera(kCamera).transcript();
  EXPECT_EQ((*marker)["payload"], "aabbccddeeff330055aa");
  EXPECT_TRUE(closedByPeer(first.get()));
  ASSERT_TRUE(waitFor([&] {
    std::error_code error;
    return std::filesystem::file_size(blocksPath(), error) >= bytes.size() + request.size();
  }));
  const auto all = camclient::test::readFileBytes(blocksPath());
  EXPECT_EQ(std::string(all.begin() + static_cast<std::ptrdiff_t>(bytes.size()), all.end()),
            request)
      << "the marker is not data; the newer client's bytes follow the older's";
  ASSERT_TRUE(waitFor([&] { return relay->hasClient(); }));
  const auto answer = patternBytes(256 << 10, 12);
  auto reader =
      std::async(std::launch::async, [&] { return receiveUpTo(second.get(), answer.size()); });
  EXPECT_TRUE(relay->sendRtspDataWithData(answer));
  EXPECT_TRUE(reader.get() == answer);

  relay->relay_disconnect();
  EXPECT_TRUE(closedByPeer(second.get()));
  EXPECT_FALSE(connectLocal(relay->localPort()).valid()) << "the listener is closed";
}

}  // namespace
}  // namespace sessiontest
