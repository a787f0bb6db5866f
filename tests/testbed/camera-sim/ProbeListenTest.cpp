// The simulated camera's LAN probe server: port 0 takes a free port that the
// "ready" line names, the probe answers only the camera's own key, and an
// address it cannot use ends the program with the reason. Each camera runs
// in a network namespace of its own, so its listen stays inside.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/device/DeviceClient.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/p2p/P2PTestBed.h"

namespace {

using camclient::test::MediaClips;
using camclient::test::VideoClipSpec;
using nlohmann::json;

// Starts camera-sim as a separate program and checks its probe server from outside. On the good
// path the "ready" event gives the port, an HTTP post carries a key there, and both the HTTP
// answer and the camera's own "probe" event are compared. On the bad path the program must end by
// itself, and its exit code and error text are what counts. The two tests share the argument
// builder and one key, which each of them writes to a secret file before a launch.
constexpr const char* kKey = "ak-probe-4242";

// The key travels as a file path, so the caller keeps its SecretFile alive while the camera runs.
std::vector<std::string> cameraArgs(const std::string& did, const devicetest::SecretFile& key,
                                    const std::string& probeListen) {
  VideoClipSpec clip;
  clip.width = 160;
  clip.height = 120;
  clip.frames = 10;
  return {"--did",
          did,
          "--servers",
          devicetest::kServerList,
          "--access-key-file",
          key.path(),
          "--video",
          "1=" + MediaClips::shared().video(clip).string(),
          "--probe-listen",
          probeListen};
}

// The result is false only when no HTTP answer came back. A refusal such as 403 is still a true
// result, so callers first test the result and then its status.
httplib::Result postProbe(int port, const std::string& accessKey) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  return client.Post("/probe", json{{"data", {{"accessKey", accessKey}}}}.dump(),
                     "application/json");
}

// A TCP socket listening on a free port of 127.0.0.1, closed when it goes.
class ListeningSocket {
 public:
  // The port is stored only when every call in the chain succeeded. After a failure it stays 0,
  // which the test asserts against before it uses the number.
  ListeningSocket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Zeroed, so sin_port is 0 and the kernel picks the port. getsockname then overwrites this
    // address with the one really bound.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ListeningSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(CameraSimProbe, PortZeroTakesAFreePortThatReadyNames) {
  testbed::inOwnNetwork([] {
    const devicetest::SecretFile key(kKey);
    // Both cameras are launched before either is waited for and stay up together, so two equal
    // ports could not go unnoticed as a port freed and taken again.
    auto first =
        testbed::launch("camera-sim", cameraArgs("PROBE-000001-AAAAA", key, "127.0.0.1:0"));
    auto second =
        testbed::launch("camera-sim", cameraArgs("PROBE-000002-BBBBB", key, "127.0.0.1:0"));
    const auto firstReady = first->waitForEvent("ready", 30000);
    const auto secondReady = second->waitForEvent("ready", 30000);
    ASSERT_TRUE(firstReady && secondReady) << first->transcript() << second->transcript();
    // A "ready" event without the field gives 0 and fails the checks below.
    const int port = firstReady->value("probePort", 0);
    const int otherPort = secondReady->value("probePort", 0);
    EXPECT_GT(port, 0);
    EXPECT_GT(otherPort, 0);
    EXPECT_NE(port, otherPort);

    const auto accepted = postProbe(port, kKey);
    ASSERT_TRUE(accepted) << httplib::to_string(accepted.error());
    EXPECT_EQ(accepted->status, 200);
    // Parsing without exceptions turns a bad body into a discarded value, which then fails the
    // comparison instead of throwing.
    EXPECT_EQ(json::parse(accepted->body, nullptr, false),
              (json{{"result", {{"deviceId", "PROBE-000001-AAAAA"}}}}));
    // The wrong key goes to the second camera, so each camera has one probe to report and the two
    // events below cannot be confused.
    const auto refused = postProbe(otherPort, "ak-someone-else");
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    EXPECT_EQ(refused->status, 403);
    EXPECT_TRUE(first->waitForEvent("probe", 10000, {{"accepted", true}}));
    EXPECT_TRUE(second->waitForEvent("probe", 10000, {{"accepted", false}}));
  });
}

TEST(CameraSimProbe, AnAddressItCannotUseEndsTheProgram) {
  testbed::inOwnNetwork([] {
    const devicetest::SecretFile key(kKey);
    // A port that is taken: held by a listening socket of this test (one
    // without port sharing, which would let the camera bind beside it).
    const ListeningSocket holder;
    const int taken = holder.port();
    ASSERT_GT(taken, 0);
    // The first two rows lack a colon or a host. The next four have both but a port that is empty,
    // a word, negative, or 65536, one above the largest port. Only the last row is well formed and
    // fails at listening.
    const struct {
      std::string listen;
      std::string said;
    } rows[] = {
        {"127.0.0.1", "wants HOST:PORT"},
        {":8080", "wants HOST:PORT"},
        {"127.0.0.1:", "no valid port"},
        {"127.0.0.1:http", "no valid port"},
        {"127.0.0.1:-1", "no valid port"},
        {"127.0.0.1:65536", "no valid port"},
        {"127.0.0.1:" + std::to_string(taken), "cannot listen on"},
    };
    for (const auto& row : rows) {
      auto camera =
          testbed::launch("camera-sim", cameraArgs("PROBE-000003-CCCCC", key, row.listen));
      EXPECT_EQ(camera->wait(30000), 2) << row.listen << "\n" << camera->transcript();
      EXPECT_NE(camera->errors().find(row.said), std::string::npos) << row.listen << "\n"
                                                                    << camera->errors();
      // The program has already ended, so there is nothing to wait for: a zero time-out just looks
      // at what it reported.
      EXPECT_FALSE(camera->waitForEvent("ready", 0)) << row.listen;
    }
  });
}

}  // namespace
