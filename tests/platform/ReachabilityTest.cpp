/*
 * Checks platform::currentReachability() and platform::ReachabilityMonitor against real kernel
 * links and routes. The link tests run in a fresh network namespace, where `ip` commands build a
 * veth link, break it and mend it, while the monitor's callback fills a mutex-guarded Reports.
 * Each stage must be seen before the next begins, since waitForLast looks only at the newest
 * status. When the namespace cannot be had, these tests skip with the reason; the main-queue test
 * uses the host's own network and accepts whatever state it finds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/system/MustRun.h"
#include "platform/reachability.h"

using namespace std::chrono_literals;
using platform::ReachabilityStatus;

namespace {

// The reports of a monitor, in the order they arrived.
class Reports {
 public:
  void add(ReachabilityStatus status) {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
    changed_.notify_all();
  }
  // Waits until the last report is `expected` (generous: the machine may be loaded).
  bool waitForLast(ReachabilityStatus expected, std::chrono::seconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    // Only the newest status counts, so a wait for Reachable also succeeds on an earlier Reachable
    // that nothing has replaced. The predicate is tested under the mutex before sleeping, so a
    // report that came before the call is not missed.
    return changed_.wait_for(lock, timeout,
                             [&] { return !statuses_.empty() && statuses_.back() == expected; });
  }
  std::vector<ReachabilityStatus> all() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReachabilityStatus> statuses_;
};

// Splits at single spaces and hands mustRun an argument list: "link set wan1 up" becomes ip, link,
// set, wan1, up. There is no quoting, and a double space would yield an empty argument.
void ip(const std::string& arguments) {
  std::vector<std::string> argv{"ip"};
  std::size_t begin = 0;
  while (begin < arguments.size()) {
    const std::size_t end = arguments.find(' ', begin);
    argv.push_back(arguments.substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  fixtures::mustRun(argv);
}

// One link scenario. Each string is one `ip` command line without the leading `ip`, run in order;
// takeDown must not be empty, as its first step is run again after stop().
struct LinkCase {
  const char* name;
  std::vector<std::string> setUp;      // makes a default route over a working link
  std::vector<std::string> takeDown;   // takes the route's link away
  std::vector<std::string> bringBack;  // gives it back
};

// Wired links (a veth pair whose far end loses its carrier, a link set down
// and up again with its route re-added) and IPv6 all count.
const LinkCase kLinkCases[] = {
    {"wired IPv4, carrier lost at the far end",
     {"link add wan0 type veth peer name wan1", "addr add 10.77.0.1/24 dev wan0",
      "link set wan1 up", "link set wan0 up", "route add default via 10.77.0.2 dev wan0"},
     {"link set wan1 down"},
     {"link set wan1 up"}},
    {"wired IPv4, link set down (its routes go with it)",
     {"link add wan0 type veth peer name wan1", "addr add 10.77.0.1/24 dev wan0",
      "link set wan1 up", "link set wan0 up", "route add default via 10.77.0.2 dev wan0"},
     {"link set wan0 down"},
     {"link set wan0 up", "route add default via 10.77.0.2 dev wan0"}},
    {"IPv6 default route over a device route",
     {"link add wan0 type veth peer name wan1", "link set wan1 up", "link set wan0 up",
      "-6 route add default dev wan0"},
     {"-6 route del default dev wan0"},
     {"-6 route add default dev wan0"}},
};

void PrintTo(const LinkCase& linkCase, std::ostream* out) { *out << linkCase.name; }

class ReachabilityLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(ReachabilityLinkTest, ReportsTheStartingStateThenEachChange) {
  const LinkCase& linkCase = GetParam();
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [&] {
        // Only loopback: no usable route.
        EXPECT_EQ(platform::currentReachability(), ReachabilityStatus::NotReachable);
        auto reportQueue = platform::makeSerialQueue("reach-reports");
        Reports reports;
        // Declared after the queue and the reports it uses, so it is destroyed before them when an
        // ASSERT leaves the lambda early.
        platform::ReachabilityMonitor monitor(*reportQueue);
        std::string whyNot;
        ASSERT_TRUE(monitor.start([&](ReachabilityStatus status) { reports.add(status); }, &whyNot))
            << whyNot;
        ASSERT_TRUE(reports.waitForLast(ReachabilityStatus::NotReachable)) << "no starting report";

        for (const auto& step : linkCase.setUp) ip(step);
        ASSERT_TRUE(reports.waitForLast(ReachabilityStatus::Reachable)) << "route up not reported";
        EXPECT_EQ(platform::currentReachability(), ReachabilityStatus::Reachable);

        for (const auto& step : linkCase.takeDown) ip(step);
        ASSERT_TRUE(reports.waitForLast(ReachabilityStatus::NotReachable))
            << "link loss not reported";

        for (const auto& step : linkCase.bringBack) ip(step);
        ASSERT_TRUE(reports.waitForLast(ReachabilityStatus::Reachable)) << "recovery not reported";

        monitor.stop();
        const auto seen = reports.all();
        // Never the same state twice in a row.
        for (std::size_t i = 1; i < seen.size(); ++i)
          EXPECT_NE(seen[i], seen[i - 1]) << "report " << i;
        // Start, route up, link lost, recovery: NotReachable, Reachable, NotReachable, Reachable.
        // The several commands of one stage must not add reports of their own.
        EXPECT_EQ(seen.size(), 4u);

        // Nothing arrives after stop().
        ip(linkCase.takeDown.front());
        // Long enough for a late report to show: the link was just taken away again, which a
        // running monitor would report.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(reports.all().size(), seen.size());
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

INSTANTIATE_TEST_SUITE_P(Links, ReachabilityLinkTest, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                           // Test names allow only letters, digits and underscores, so the index
                           // is used, as in case0, not the descriptive name with its spaces and
                           // commas.
                           return "case" + std::to_string(info.index);
                         });

TEST(ReachabilityTest, LoopbackAndRoutesThroughDownLinksDoNotCount) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [&] {
        ip("route add default dev lo");
        EXPECT_EQ(platform::currentReachability(), ReachabilityStatus::NotReachable)
            << "loopback counted";
        ip("route del default dev lo");
        // A veth whose far end is down has no carrier: its route is there but unusable.
        ip("link add wan0 type veth peer name wan1");
        ip("addr add 10.78.0.1/24 dev wan0");
        ip("link set wan0 up");
        ip("route add default via 10.78.0.2 dev wan0");
        EXPECT_EQ(platform::currentReachability(), ReachabilityStatus::NotReachable)
            << "no-carrier link counted";
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

TEST(ReachabilityTest, ReportsOnTheMainQueueByDefaultAndStopsDelivering) {
  platform::ReachabilityMonitor monitor;
  std::vector<ReachabilityStatus> seen;
  bool onMain = false;
  ASSERT_TRUE(monitor.start([&](ReachabilityStatus status) {
    onMain = platform::MainQueue::isMainThread();
    seen.push_back(status);
  }));
  // Reports run on this thread while runUntil works through the main queue, so `seen` needs no
  // lock.
  ASSERT_TRUE(platform::mainQueue().runUntil([&] { return !seen.empty(); }, 20s));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(seen.front(), platform::currentReachability());
  EXPECT_TRUE(monitor.isRunning());

  // A report queued before stop() is dropped when it runs.
  monitor.stop();
  ASSERT_TRUE(monitor.start([&](ReachabilityStatus status) { seen.push_back(status); }));
  monitor.stop();
  // The predicate is never true, so the queue runs for the full 500 ms and a starting report left
  // by the second start() gets its chance to run.
  platform::mainQueue().runUntil([] { return false; }, 500ms);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(monitor.isRunning());
}

}  // namespace
