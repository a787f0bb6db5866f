// The reconnect schedule (a pure function of failures and a jitter draw, so
// no clock is needed) and the observer tables' removal rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "session/ObserverTable.h"
#include "session/ReconnectBackoff.h"

namespace camclient::session {
namespace {

using std::chrono::milliseconds;

// Pins the reconnect delays with exact numbers, then checks whom an observer table still calls
// once owners are replaced, removed or destroyed. Fixed draws keep the delays free of chance; real
// draws are only checked for their range. Delivery runs on the test's own thread except where a
// removal must meet a running block.
TEST(ReconnectSchedule, DoublesFromFirstDelayUpToTheCapWithBoundedJitter) {
  const ReconnectPolicy policy;  // 1.3 s doubling to 60 s, +/- 20 %
  struct Case {
    int failures;
    double draw;
    milliseconds delay;
  };
  // Six failures give 1300 * 2^5 = 41600 ms. Seven would give 83200, cut to 60000 before the
  // jitter, as draw 0.0 yields 60000 * 0.8 = 48000; draw 1.0 shows the cap holding after it too.
  // Zero failures count as one, and draw -3.0 as 0.0.
  const Case cases[] = {
      {0, 0.5, milliseconds(1300)},   {1, 0.5, milliseconds(1300)},  {2, 0.5, milliseconds(2600)},
      {3, 0.5, milliseconds(5200)},   {6, 0.5, milliseconds(41600)}, {7, 0.5, milliseconds(60000)},
      {40, 0.5, milliseconds(60000)}, {1, 0.0, milliseconds(1040)},  {1, 1.0, milliseconds(1560)},
      {7, 1.0, milliseconds(60000)},  {7, 0.0, milliseconds(48000)}, {1, -3.0, milliseconds(1040)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reconnectDelay(policy, c.failures, c.draw), c.delay)
        << c.failures << " failures, draw " << c.draw;
  }
  for (int i = 0; i < 100; ++i) {
    const double draw = jitterDraw();
    EXPECT_GE(draw, 0.0);
    EXPECT_LE(draw, 1.0);
  }
}

TEST(ObserverTableRules, ReplacesRemovesAndForgetsOwnersThatAreGone) {
  ObserverTable<int> table;
  std::vector<int> calls;
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  table.add(a, [&](int v) { calls.push_back(100 + v); });
  table.add(a, [&](int v) { calls.push_back(200 + v); });  // replaces a's block
  table.add(b, [&](int v) { calls.push_back(300 + v); });
  table.deliver(1);
  // Sorted so that the check does not depend on the order in which owners are called.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<int>{201, 301}));
  // Drops the last reference to b: the table must not keep its owners alive.
  b.reset();
  calls.clear();
  table.deliver(2);
  EXPECT_EQ(calls, std::vector<int>{202});
  EXPECT_EQ(table.size(), 1u);
  table.remove(a);
  calls.clear();
  table.deliver(3);
  EXPECT_TRUE(calls.empty());
}

TEST(ObserverTableRules, RemovalDuringDeliveryWaitsAndIsFinal) {
  ObserverTable<int> table;
  auto owner = std::make_shared<int>(1);
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  std::atomic<bool> callRunningAfterRemove{false};
  std::atomic<bool> removed{false};
  table.add(owner, [&](int) {
    calls++;
    inside = true;
    while (!release) std::this_thread::sleep_for(milliseconds(1));
    if (removed) callRunningAfterRemove = true;
    inside = false;
  });
  std::thread deliverer([&] { table.deliver(1); });
  while (!inside) std::this_thread::sleep_for(milliseconds(1));
  std::thread remover([&] {
    table.remove(owner);
    removed = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  // Not an ASSERT: returning here would destroy joinable threads and end the process.
  EXPECT_FALSE(removed) << "removal returned while the block was still running";
  // Must precede the joins, or the block would spin forever and neither thread could finish.
  release = true;
  remover.join();
  deliverer.join();
  EXPECT_FALSE(callRunningAfterRemove);
  table.deliver(2);
  EXPECT_EQ(calls.load(), 1);

  // A block may remove itself.
  auto self = std::make_shared<int>(2);
  int selfCalls = 0;
  // Here the removal comes from the delivering thread, so waiting for the running block would
  // deadlock.
  table.add(self, [&](int) {
    ++selfCalls;
    table.remove(self);
  });
  table.deliver(3);
  table.deliver(4);
  EXPECT_EQ(selfCalls, 1);
}

}  // namespace
}  // namespace camclient::session
