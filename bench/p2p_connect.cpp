// Time from a connect call to a ready session, for each of the three ways a
// client reaches a device, against the P2P test bed on loopback.
//
//   p2p_connect [connects per way, default 25]
//
// The benchmark moves into a network namespace of its own (the protocol's
// ports are fixed; it needs root) and runs there: three P2P servers
// (127.0.0.1-3), a relay, and a device played by p2p-cli --listen, each a
// process of its own; the client is this process. Before each connect it
// waits until the device, listening again after the previous session, has
// logged in to its servers. One connect beforehand runs the network
// detection that a first connect does, so the figures show the ways
// themselves. Ways: LAN = a LAN search sent to the device's address (flags
// 0x1), punch = through the servers (flags 0x2), relay = relay only, fast
// (flags 0x1000004).
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "testbed/p2p-common/ChildProgram.h"

using Clock = std::chrono::steady_clock;
using testbed::ChildProgram;

namespace {

constexpr const char* kDid = "BENCH-DEVICE";
constexpr const char* kServers = "127.0.0.1,127.0.0.2,127.0.0.3";
constexpr const char* kRelay = "127.0.0.1:32100";

bool enterOwnNetwork(std::string& why) {
  if (unshare(CLONE_NEWNET) != 0) {
    why =
        std::string("cannot make a network namespace: ") + std::strerror(errno) + " (run as root)";
    return false;
  }
  const int skt = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = ioctl(skt, SIOCGIFFLAGS, &req) == 0 &&
                  (req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP),
                   ioctl(skt, SIOCSIFFLAGS, &req) == 0);
  close(skt);
  if (!up) {
    why = "cannot bring lo up";
  }
  return up;
}

std::unique_ptr<ChildProgram> start(const char* program, std::vector<std::string> args,
                                    const char* readyEvent) {
  auto p = std::make_unique<ChildProgram>(std::string(CAMCLIENT_BIN_DIR) + "/" + program,
                                          std::move(args));
  if (!p->started() || !p->waitForEvent(readyEvent, 10000)) {
    std::fprintf(stderr, "%s did not start: %s\n%s", program, p->startError().c_str(),
                 p->transcript().c_str());
    return nullptr;
  }
  return p;
}

struct Way {
  const char* name;
  uint32_t flags;
  const char* localIp;
  int mode;  // the session mode it must give: 0 P2P, 1 relay
};

struct Figures {
  std::vector<double> ms;
  int failures = 0;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

class Bench {
 public:
  bool setUp() {
    relay_ = start("p2p-relay", {"--listen", kRelay}, "ready");
    server_ = start("p2p-server", {"--listen", kServers, "--relay", kRelay}, "ready");
    device_ = start("p2p-cli", {"--listen", "--did", kDid, "--servers", kServers}, "listening");
    if (!relay_ || !server_ || !device_) {
      return false;
    }
    PPPP_Initialize("bench");
    PPPP_SetReachabilityProbe("127.0.0.1", "::1");
    const std::string list = std::string("p=") + kServers + ";";
    return PPPP_SetServInfo(kDid, list.c_str()) == 0;
  }

  ~Bench() { PPPP_DeInitialize(); }

  // One connect; its time in ms, or a negative value when it failed.
  double connectOnce(const Way& way) {
    if (!waitForFreshLogin()) {
      return -1;
    }
    const auto t0 = Clock::now();
    const int h = PPPP_Connect(kDid, 0, 15, way.flags, way.localIp);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (h < 0) {
      std::fprintf(stderr, "%s connect failed: %d\n", way.name, h);
      return -1;
    }
    st_PPPP_SessionInfo info{};
    const bool rightWay = PPPP_GetSessionInfo(h, &info) == 0 && info.bMode == way.mode;
    PPPP_Close(h);
    return rightWay ? ms : -1;
  }

 private:
  // The device listens again after each session; wait for its login from
  // the new session socket.
  bool waitForFreshLogin() {
    size_t index = 0;
    if (!server_->waitForEvent("login", 15000, nlohmann::json::object(), nextLogin_, &index)) {
      std::fprintf(stderr, "the device did not log in again\n%s", server_->transcript().c_str());
      return false;
    }
    nextLogin_ = index + 1;
    return true;
  }

  std::unique_ptr<ChildProgram> relay_;
  std::unique_ptr<ChildProgram> server_;
  std::unique_ptr<ChildProgram> device_;
  size_t nextLogin_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  std::string why;
  if (!enterOwnNetwork(why)) {
    std::printf("p2p_connect: skipped: %s\n", why.c_str());
    return 0;
  }
  Bench bench;
  if (!bench.setUp()) {
    return 1;
  }
  const Way ways[] = {
      {"LAN", PPPP_FLAG_LAN_SEARCH, "127.0.0.1", 0},
      {"punch", PPPP_FLAG_P2P, nullptr, 0},
      {"relay", PPPP_FLAG_FAST | PPPP_FLAG_RELAY, nullptr, 1},
  };
  // The first connect of a process runs network detection first.
  const double warmUp = bench.connectOnce(ways[1]);
  std::printf("p2p_connect: first connect (with network detection): %.1f ms\n", warmUp);
  std::printf("%-6s %5s %6s %9s %9s %9s %9s\n", "way", "ok", "failed", "median", "p95", "min",
              "max");
  for (const Way& way : ways) {
    Figures f;
    for (int i = 0; i < rounds; ++i) {
      const double ms = bench.connectOnce(way);
      if (ms < 0) {
        ++f.failures;
      } else {
        f.ms.push_back(ms);
      }
    }
    if (f.ms.empty()) {
      std::printf("%-6s %5d %6d\n", way.name, 0, f.failures);
      continue;
    }
    std::printf("%-6s %5zu %6d %7.1fms %7.1fms %7.1fms %7.1fms\n", way.name, f.ms.size(),
                f.failures, percentile(f.ms, 0.5), percentile(f.ms, 0.95),
                *std::min_element(f.ms.begin(), f.ms.end()),
                *std::max_element(f.ms.begin(), f.ms.end()));
  }
  return 0;
}
