// The network test helpers that the P2P tests stand on: child programs and
// what they print, network namespaces (and that children live in them), and
// the lossy forwarder's impairments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "fixtures/net/LossyForwarder.h"
#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/system/Process.h"
#include "testbed/p2p-common/ChildProgram.h"

namespace {

TEST(ChildProgram, LinesExitStatusAndTermination) {
  // With exec the sleep takes the shell's place, so stop() ends the sleep itself. It stays alive
  // and silent, which makes both short waits below run out.
  testbed::ChildProgram talker("sh", {"-c", "echo one; echo two; exec sleep 30"});
  ASSERT_TRUE(talker.started());
  EXPECT_EQ(talker.readLine(5000), "one");
  EXPECT_EQ(talker.readLine(5000), "two");
  EXPECT_FALSE(talker.readLine(50).has_value());
  EXPECT_FALSE(talker.exitStatusWithin(10).has_value());
  EXPECT_EQ(talker.stop(), -1);  // ended by a signal

  testbed::ChildProgram quitter("sh", {"-c", "exit 3"});
  EXPECT_EQ(quitter.wait(5000), 3);

  testbed::ChildProgram missing("/nonexistent/program", {});
  // A missing program may show up as a failed start or as a child that ends with a non-zero
  // status; either is accepted.
  EXPECT_FALSE(missing.started() && missing.wait(5000) == 0);
}

TEST(NetNamespace, TheBodyAndItsChildrenSeeOnlyTheirOwnLoopback) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        testbed::ChildProgram ip("ip", {"-o", "link", "show"});
        ASSERT_TRUE(ip.started());
        const auto first = ip.readLine(5000);
        ASSERT_TRUE(first.has_value());
        EXPECT_NE(first->find("lo:"), std::string::npos);
        // Loopback starts down in a new namespace, so UP shows that the helper has brought it up
        // before running the body.
        EXPECT_NE(first->find("UP"), std::string::npos);
        EXPECT_FALSE(ip.readLine(1000).has_value());  // nothing but lo
        // Children started through the other process helper must land in the same namespace too.
        const auto shown =
            fixtures::runProcess({"ip", "-o", "link", "show"}, fixtures::StandardError::IntoOutput);
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.out.find("eth"), std::string::npos);
      },
      &why);
  // Where no namespace can be made the body has not run, so the test is skipped with the reason
  // instead of passing.
  if (!ran) GTEST_SKIP() << why;
}

TEST(LossyForwarder, ForwardsBothWaysAndLosesWhatItIsTold) {
  testnet::UdpSocket a, b, stranger;
  testnet::LossyForwarder forwarder(a.address(), b.address());
  const std::vector<uint8_t> hello = {1, 2, 3};
  ASSERT_TRUE(a.sendTo(forwarder.sideA(), hello));
  auto atB = b.receive(2000);
  ASSERT_TRUE(atB.has_value());
  EXPECT_EQ(atB->bytes, hello);
  // B sees the forwarder's side B as the sender, so a reply to that address travels back through
  // the forwarder to A.
  EXPECT_EQ(atB->from.sin_port, forwarder.sideB().sin_port);
  ASSERT_TRUE(b.sendTo(forwarder.sideB(), hello));
  EXPECT_TRUE(a.receive(2000).has_value());
  // Sent from a socket that is neither A nor B, this datagram counts under strangers and not under
  // received.
  ASSERT_TRUE(stranger.sendTo(forwarder.sideA(), hello));

  // Each datagram is handled under the impairments set when it arrives: wait
  // until the forwarder has taken it before changing them.
  const auto handled = [&](std::uint64_t received) {
    for (int i = 0; i < 1000 && forwarder.stats().received < received; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return forwarder.stats().received >= received;
  };
  ASSERT_TRUE(handled(2));

  testnet::Impairments everything;
  everything.loss = 1.0;
  forwarder.setImpairments(everything);
  ASSERT_TRUE(a.sendTo(forwarder.sideA(), hello));
  ASSERT_TRUE(handled(3));
  // The forwarder has already counted the datagram, so a short wait is enough to show that it was
  // dropped.
  EXPECT_FALSE(b.receive(100).has_value());

  testnet::Impairments twice;
  twice.duplicate = 1.0;
  forwarder.setImpairments(twice);
  ASSERT_TRUE(a.sendTo(forwarder.sideA(), hello));
  ASSERT_TRUE(handled(4));
  EXPECT_EQ(b.drain(1000).size(), 2u);

  testnet::Impairments late;
  late.reorder = 1.0;
  late.maxHoldMs = 20;
  forwarder.setImpairments(late);
  ASSERT_TRUE(a.sendTo(forwarder.sideA(), hello));
  EXPECT_TRUE(b.receive(5000).has_value());  // held, then sent after its time

  const testnet::ForwarderStats stats = forwarder.stats();
  EXPECT_EQ(stats.strangers, 1u);
  EXPECT_EQ(stats.dropped, 1u);
  EXPECT_EQ(stats.duplicated, 1u);
  EXPECT_EQ(stats.reordered, 1u);
  // Two plain datagrams plus one each for loss, duplication and reordering; the second copy of the
  // duplicate is not counted as received.
  EXPECT_EQ(stats.received, 5u);
}

}  // namespace
