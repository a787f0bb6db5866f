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
// (flags 0x1000004). Two figures per way: "ready", when the protocol thread
// marked the session ready (seen by a watcher thread polling every 50 us),
// and "returned", when PPPP_Connect returned it; the connect looks at the
// session once per 10 ms tick, which bounds the second from below.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_Session.h"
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

struct Sample {
  double readyMs = -1;     // the protocol thread made the session ready
  double returnedMs = -1;  // PPPP_Connect returned it
};

struct Figures {
  std::vector<double> ready;
  std::vector<double> returned;
  int failures = 0;
};

// Polls the session table until a session is ready or `stop` is set; the
// time of the first ready session since `t0`.
double watchForReady(Clock::time_point t0, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    for (const st_PPPP_Session& s : gSession) {
      if (s.Skt.load() >= 0 && s.bSessionReady.load() != 0) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return -1;
}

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

  // One connect; its times in ms (negative when it failed).
  Sample connectOnce(const Way& way) {
    Sample sample;
    if (!waitForFreshLogin()) {
      return sample;
    }
    std::atomic<bool> stop{false};
    const auto t0 = Clock::now();
    auto ready = std::async(std::launch::async, [&] { return watchForReady(t0, stop); });
    const int h = PPPP_Connect(kDid, 0, 15, way.flags, way.localIp);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    stop = true;
    const double readyMs = ready.get();
    if (h < 0) {
      std::fprintf(stderr, "%s connect failed: %d\n", way.name, h);
      return sample;
    }
    st_PPPP_SessionInfo info{};
    const bool rightWay = PPPP_GetSessionInfo(h, &info) == 0 && info.bMode == way.mode;
    PPPP_Close(h);
    if (rightWay) {
      sample.readyMs = readyMs;
      sample.returnedMs = ms;
    }
    return sample;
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
  const Sample warmUp = bench.connectOnce(ways[1]);
  std::printf("p2p_connect: first connect (with network detection): %.1f ms\n", warmUp.returnedMs);
  std::printf("%-6s %4s %6s | %-25s | %-25s\n", "way", "ok", "failed", "ready: median p95 max",
              "returned: median p95 max");
  for (const Way& way : ways) {
    Figures f;
    for (int i = 0; i < rounds; ++i) {
      const Sample s = bench.connectOnce(way);
      if (s.returnedMs < 0) {
        ++f.failures;
        continue;
      }
      f.ready.push_back(s.readyMs);
      f.returned.push_back(s.returnedMs);
    }
    if (f.returned.empty()) {
      std::printf("%-6s %4d %6d\n", way.name, 0, f.failures);
      continue;
    }
    const auto figures = [](const std::vector<double>& v) {
      char text[64];
      std::snprintf(text, sizeof text, "%6.2f %6.2f %6.2f ms", percentile(v, 0.5),
                    percentile(v, 0.95), *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    std::printf("%-6s %4zu %6d | %-25s | %-25s\n", way.name, f.returned.size(), f.failures,
                figures(f.ready).c_str(), figures(f.returned).c_str());
  }
  return 0;
}
