// The P2P self-test against the test bed, and its WAN-address lookup against
// a local page server on the lookup port, all inside network namespaces of
// the tests' own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "sdk/device/APP_SelfTest.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_SelfTest.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/pppp/PPPP_WanLookup.h"
#include "sdk/src/PPPP_DebugPrint.h"
#include "sdk/tz/TZ_SelfTest.h"

namespace {

using namespace std::chrono_literals;

// Checks the lookup and the self-test by what they leave behind: return values, captured stdout,
// the library's debug lines and the requests a local page server recorded. Tests that touch the
// network run their body through inNamespace, so port 80 and the loopback addresses are theirs
// alone. The page server, the lookup host and, where used, DebugLines must be in place before the
// library call they observe. The debug sink and the lookup host outlast a single call, so both are
// set to null by the end of a body.
const std::string kMarker =
    "\xEF\xBC\x9A";  // a full-width colon, whose last two bytes mark the address
const std::vector<std::string> kServers{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
constexpr const char* kServerList = "127.0.0.1,127.0.0.2,127.0.0.3";

template <typename Body>
void inNamespace(Body body) {
  std::string why;
  if (!testnet::runInNewNetNamespace(body, &why)) {
    // GTEST_SKIP returns from this helper only, so a test should have nothing after its
    // inNamespace call. A machine that cannot make a namespace skips the test and shows the reason
    // instead of failing.
    GTEST_SKIP() << why;
  }
}

// The library's debug lines while it lives.
class DebugLines {
 public:
  // Empties the list before the sink goes in, so lines kept from an earlier instance cannot
  // satisfy a check. Instances share the static list and the one sink, so only one should live at
  // a time.
  DebugLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    PPPP_SetDebugSink(&DebugLines::take);
  }
  ~DebugLines() { PPPP_SetDebugSink(nullptr); }
  bool has(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  // Counts matching lines, not matches: a line holding the text twice adds one.
  size_t count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(),
                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

 private:
  // The sink is a bare function pointer with no object attached, which is why this function and
  // the data it fills are static. The mutex covers lines printed from a thread other than the
  // test's.
  static void take(const char* line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  static inline std::mutex mutex_;
  static inline std::vector<std::string> lines_;
};

// A TCP server on port 80 of `ip` that answers each request with `page`,
// or stays silent.
class PageServer {
 public:
  PageServer(const char* ip, std::string page, bool answer = true)
      : page_(std::move(page)), answer_(answer) {
    sockaddr_storage at{};
    socklen_t len = 0;
    if (std::string(ip).find(':') != std::string::npos) {
      auto* a6 = reinterpret_cast<sockaddr_in6*>(&at);
      a6->sin6_family = AF_INET6;
      a6->sin6_port = htons(80);
      inet_pton(AF_INET6, ip, &a6->sin6_addr);
      len = sizeof *a6;
    } else {
      auto* a4 = reinterpret_cast<sockaddr_in*>(&at);
      a4->sin_family = AF_INET;
      a4->sin_port = htons(80);
      inet_pton(AF_INET, ip, &a4->sin_addr);
      len = sizeof *a4;
    }
    fd_ = socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // One test starts a second server on the same address right after the first is gone; without
    // this, connections still in TIME_WAIT could make that bind fail.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&at), len), 0) << "port 80 of " << ip;
    EXPECT_EQ(listen(fd_, 4), 0);
    // Started last, when the socket already listens and each member is constructed. A client that
    // connects before the thread reaches poll waits in the backlog.
    thread_ = std::thread([this] { serve(); });
  }
  // The thread must end before the descriptor is closed, or serve() could poll a number that has
  // been closed or reused.
  ~PageServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets an idle server notice stop_ soon, so the join in the destructor stays
      // short.
      if (poll(&p, 1, 50) != 1) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[2048];
      // A request may arrive in several pieces, so they are gathered up to the blank line that
      // ends the headers. Two seconds of silence or a closed connection ends the wait, and
      // whatever came in is still recorded.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) != 1) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        // Recorded before the reply goes out, so a client that has its answer is sure to find its
        // request in requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      if (answer_) {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(page_.size()) + "\r\n\r\n" + page_;
        // MSG_NOSIGNAL turns a client that has already hung up into a send error instead of a
        // SIGPIPE that would end the test program.
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      } else {
        // Holds the connection open without a byte for up to 60 x 50 ms = 3 s, longer than the
        // 1900 ms the silent-service test demands.
        for (int i = 0; i < 60 && !stop_; ++i) std::this_thread::sleep_for(50ms);
      }
      close(c);
    }
  }

  int fd_ = -1;
  std::string page_;
  bool answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

std::string pageWith(const std::string& address) {
  return "<html><body><p>Your address" + kMarker + address + "</p></body></html>";
}

TEST(WanLookup, FindsTheAddressAfterTheMarker) {
  struct Case {
    std::string page;
    std::optional<std::string> address;
  };
  const std::string filler(600, 'x');
  // An address ends at "<" or "/" and is cut at 40 characters, so 50 nines give 40. A marker with
  // nothing behind it gives an empty string, which is distinct from the nullopt for no marker.
  const Case cases[] = {
      {"ip" + kMarker + "198.51.100.7<br>", "198.51.100.7"},
      {"ip" + kMarker + "198.51.100.8/24", "198.51.100.8"},
      {"ip" + kMarker + "2001:db8::5</p>", "2001:db8::5"},
      {"ip" + kMarker + std::string(50, '9'), std::string(40, '9')},
      {"ip" + kMarker, ""},
      {"no marker here <b>198.51.100.9</b>", std::nullopt},
      {filler + kMarker + "198.51.100.10<", std::nullopt},  // beyond the bytes looked at
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PPPP_WanAddressInPage(std::span<const char>(c.page.data(), c.page.size())), c.address)
        << c.page.substr(0, 60);
  }
}

TEST(WanLookup, AsksTheServiceThatIsSetOverEachFamily) {
  inNamespace([] {
    PageServer v4("127.0.0.1", pageWith("198.51.100.23"));
    PageServer v6("::1", pageWith("2001:db8::17"));
    DebugLines debug;
    struct Case {
      const char* host;
      int family;
      std::optional<std::string> address;
    };
    const Case cases[] = {
        {"localhost", AF_INET, "198.51.100.23"},
        {"127.0.0.1", AF_INET, "198.51.100.23"},
        {"::1", AF_INET6, "2001:db8::17"},
        {"::1", AF_INET, std::nullopt},        // no IPv4 address for that host
        {"", AF_INET, std::nullopt},           // no service set: nothing is asked
        {"127.0.0.4", AF_INET, std::nullopt},  // nobody listens there
    };
    for (const auto& c : cases) {
      PPPP_SetWanLookupHost(c.host);
      EXPECT_EQ(PPPP_LookupWanAddress(c.family), c.address) << c.host << " family " << c.family;
    }
    PPPP_SetWanLookupHost(nullptr);
    EXPECT_TRUE(debug.has("wan_ip=198.51.100.23"));
    EXPECT_TRUE(debug.has("wan_ip=2001:db8::17"));
    const auto asked = v4.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].starts_with("GET / HTTP/1.1\r\n")) << asked[0];
    EXPECT_NE(asked[0].find("\r\nHost: localhost\r\n"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos) << asked[1];
    for (const char* header : {"Connection: keep-alive", "User-Agent: Mozilla/5.0",
                               "Accept: ", "Accept-Encoding: gzip, deflate", "Accept-Language: "}) {
      EXPECT_NE(asked[0].find(header), std::string::npos) << header;
    }
    EXPECT_EQ(v6.requests().size(), 1u);
  });
}

TEST(WanLookup, GivesUpOnAServiceThatDoesNotAnswerOrSaysNothingUseful) {
  inNamespace([] {
    {
      PageServer silent("127.0.0.1", "", false);
      PPPP_SetWanLookupHost("127.0.0.1");
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(PPPP_LookupWanAddress(AF_INET));
      // Shows that the lookup connected and waited, since a refused connection would return
      // nullopt at once.
      EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms) << "did not wait for the answer";
    }
    PageServer useless("127.0.0.1", "<html>nothing to see</html>");
    EXPECT_FALSE(PPPP_LookupWanAddress(AF_INET));
    // One recorded request proves the nullopt came from the page's content and not from a failed
    // connection.
    EXPECT_EQ(useless.requests().size(), 1u);
    PPPP_SetWanLookupHost(nullptr);
  });
}

TEST(SelfTest, WithoutAServerListOnlyPrintsItsTwoLines) {
  struct Case {
    const char* servers;
    const char* area;
    const char* shown;
  };
  // Each row leaves one argument null, and either one is enough to stop the run. The comparison is
  // exact, so a further printed line would fail it.
  for (const Case& c : {Case{nullptr, "area", "(null)"}, Case{"127.0.0.1", nullptr, "127.0.0.1"}}) {
    testing::internal::CaptureStdout();
    pppp_testStart(c.servers, c.area);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("1 pppp_testStart, pServArea=") + c.shown +
                       " \n2 pppp_testStart, pServArea=" + c.shown + " \n");
    EXPECT_FALSE(gPPPP.bInitialized.load()) << "the library was started";
    EXPECT_EQ(pppp_testStop(), 0);
  }
}

TEST(SelfTest, ACompleteRunAgainstTheTestBedCountsSixSteps) {
  inNamespace([] {
    auto server = testbed::startServer(kServers);
    auto device = testbed::startDevice(PPPP_SELFTEST_DID, kServers, {"--fast"});
    // The device must be logged in before the self-test starts, as its test connect looks for this
    // DID.
    ASSERT_TRUE(testbed::waitForLogin(*server, PPPP_SELFTEST_DID));
    PPPP_SetReachabilityProbe("127.0.0.1", "::1");
    PageServer lookup("127.0.0.1", pageWith("198.51.100.23"));
    PPPP_SetWanLookupHost("localhost");
    DebugLines debug;

    testing::internal::CaptureStdout();
    APP_testStart(kServerList, "area");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find(std::string("1 pppp_testStart, pServArea=") + kServerList),
              std::string::npos)
        << out;
    EXPECT_TRUE(device->waitForEvent("ready", 1000))
        << "the test connect did not reach the device\n"
        << device->transcript();
    EXPECT_TRUE(device->waitForEvent("closed", 10000)) << "the test session was not closed\n"
                                                       << device->transcript();
    EXPECT_TRUE(debug.has("session mode"));
    // The text stops before the version digit, so detection lines of either family are counted.
    EXPECT_EQ(debug.count("detection (IPv"), 2u);
    EXPECT_TRUE(debug.has("wan_ip=198.51.100.23"));
    EXPECT_EQ(lookup.requests().size(), 1u);
    EXPECT_EQ(g_isIPV6.load(), 0);
    EXPECT_FALSE(gPPPP.bInitialized.load()) << "the library was left running";
    PPPP_SetWanLookupHost(nullptr);

    EXPECT_EQ(APP_testStop(), PPPP_SELFTEST_STEPS);
    EXPECT_EQ(TZ_testStop(), 0);
  });
}

TEST(SelfTest, AServerListThatCannotBeSetSkipsTheSessionButRunsDetectionAndLookups) {
  inNamespace([] {
    PPPP_SetReachabilityProbe("127.0.0.1", "::1");
    PageServer lookup("127.0.0.1", pageWith("198.51.100.23"));
    PPPP_SetWanLookupHost("127.0.0.1");
    DebugLines debug;
    const std::string tooLong(300, 'a');

    testing::internal::CaptureStdout();
    pppp_testStart(tooLong.c_str(), "area");
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(debug.has("server list = -5"));
    EXPECT_FALSE(debug.has("session mode")) << "session information was read";
    EXPECT_EQ(debug.count("detection (IPv"), 2u);
    EXPECT_TRUE(debug.has("wan_ip=198.51.100.23"));
    PPPP_SetWanLookupHost(nullptr);
    // The skipped session still counts: the total equals that of a complete run.
    EXPECT_EQ(pppp_testStop(), PPPP_SELFTEST_STEPS);
  });
}

}  // namespace
