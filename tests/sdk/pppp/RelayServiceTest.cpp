// The relay service against crafted datagrams: who may start it, how it
// registers and learns its public address, which peers it accepts, what it
// forwards, and when it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/relay/RelayBench.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_RelayService.h"
#include "sdk/pppp/PPPP_Session.h"

namespace {

using namespace relaytest;
using testbed::Message;
using testbed::SetupSlot;
using testnet::ipv4Address;
using testnet::UdpSocket;
using Clock = std::chrono::steady_clock;

// The library object lives inside the namespace for exactly as long as the body runs. A failed
// ASSERT in a body returns from that lambda only, and GTEST_SKIP returns only from this helper, so
// tests keep no code after the call.
template <typename Body>
void inNamespace(Body body) {
  std::string why;
  if (!testnet::runInNewNetNamespace(
          [&] {
            testbed::P2PLibrary library;
            body();
          },
          &why)) {
    GTEST_SKIP() << why;
  }
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The next datagram that is not one of the relay's repeated ready messages.
std::optional<testnet::Datagram> receiveForwarded(const UdpSocket& socket) {
  // Each skipped ready message starts a fresh wait, and the loop ends once a wait brings nothing.
  // Datagrams that do not parse as a message are returned too, because forwarded data need not
  // have a header.
  while (auto d = socket.receive(2000)) {
    const auto m = testbed::messageOf(*d);
    if (!m || m->type != MSG_RLY_RDY) {
      return d;
    }
  }
  return std::nullopt;
}

TEST(RelayService, StartsOnlyWhenSwitchedOnAndAskedByTheDevicesServer) {
  inNamespace([] {
    RelayBench bench(false);
    bench.sendRun();
    EXPECT_FALSE(bench.awaitLogin(800)) << "started while switched off";
    EXPECT_EQ(serviceState(), 0);

    ASSERT_EQ(PPPP_SetRelayService(1), 0);
    // A request from the wrong sender is dropped by the slot's session, not by the relay, so the
    // session's own counter is compared with its value before.
    const uint32_t foreignBefore = bench.slot->session().drops.nForeign.load();
    bench.sendRun(&bench.stranger);
    EXPECT_FALSE(bench.awaitLogin(800)) << "started by a stranger";
    EXPECT_GT(bench.slot->session().drops.nForeign.load(), foreignBefore);

    bench.sendRun();
    const auto login = bench.awaitLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->payload.size(), 80u);
    pppp::DidPayload id;
    ASSERT_TRUE(pppp::parseDidPayload(login->payload, id));
    EXPECT_STREQ(id.did.prefix, "vrl");
    EXPECT_STREQ(id.did.checkCode, testbed::kSlotDid);
    const uint16_t port = ntohs(bench.relay.sin_port);
    EXPECT_GE(port, PPPP_RELAY_PORT_BASE);
    EXPECT_LT(port, PPPP_RELAY_PORT_BASE + PPPP_RELAY_PORT_SPAN);
    EXPECT_EQ(serviceState(), 1);
  });
}

TEST(RelayService, LearnsItsPublicAddressOnlyFromACheckedAnswerOfItsServer) {
  inNamespace([] {
    RelayBench bench(true);
    bench.sendRun();
    ASSERT_TRUE(bench.awaitLogin());
    const uint32_t malformedBefore = gRelayDrops.nMalformed.load();
    const uint32_t foreignBefore = gRelayDrops.nForeign.load();

    // The genuine answer goes first and the three bad ones follow. Had a later one been accepted,
    // it would have replaced port 4567 with 2222, 9999 or 9998, and the port request below would
    // show it.
    bench.server.sendTo(bench.relay, datagram(MSG_SDEV_LGN_ACK_CRC,
                                              scrambledAddress(ipv4Address("10.0.0.1", 4567))));
    auto damaged = scrambledAddress(ipv4Address("10.0.0.2", 2222));
    // One flipped bit is enough to fail the scrambler's check, so this answer counts as malformed
    // although it comes from the right server.
    damaged[3] ^= 0x40;
    bench.server.sendTo(bench.relay, datagram(MSG_SDEV_LGN_ACK_CRC, damaged));
    bench.stranger.sendTo(bench.relay, datagram(MSG_SDEV_LGN_ACK_CRC,
                                                scrambledAddress(ipv4Address("10.0.0.9", 9999))));
    bench.stranger.sendTo(
        bench.relay, datagram(MSG_SDEV_LGN_ACK, addressPayload(ipv4Address("10.0.0.9", 9998))));

    UdpSocket client;
    client.sendTo(bench.relay, datagram(MSG_RLY_HELLO));
    EXPECT_TRUE(awaitMessage(client, MSG_RLY_HELLO_ACK));
    uint16_t port = 0;
    ASSERT_TRUE(bench.requestPort(client, &port));
    EXPECT_EQ(port, 4567) << "the damaged or the stranger's answer was taken";
    // requestPort has already taken the first of the four copies, which leaves three in the
    // socket.
    EXPECT_EQ(testbed::ofType(testbed::drainMessages(client), MSG_RLY_PORT_ACK).size(), 3u)
        << "the port answer goes out four times";
    EXPECT_EQ(serviceState(), 2);
    EXPECT_GT(gRelayDrops.nMalformed.load(), malformedBefore);
    // Both of the stranger's answers count as foreign, the correctly scrambled one as well: the
    // sender is checked and not just the content.
    EXPECT_GE(gRelayDrops.nForeign.load(), foreignBefore + 2);
  });
}

TEST(RelayService, GreetsTheAddressesItsServerNamesFourTimes) {
  inNamespace([] {
    RelayBench bench(true);
    bench.sendRun();
    ASSERT_TRUE(bench.awaitLogin());
    UdpSocket first;
    UdpSocket second;
    // One MSG_HELLO_TO carries both address records back to back, so the relay has to walk the
    // whole payload.
    auto both = addressPayload(first.address());
    const auto secondAddr = addressPayload(second.address());
    both.insert(both.end(), secondAddr.begin(), secondAddr.end());

    bench.stranger.sendTo(bench.relay, datagram(MSG_HELLO_TO, both));
    EXPECT_TRUE(testbed::drainMessages(first).empty()) << "a stranger made the relay greet";

    bench.server.sendTo(bench.relay, datagram(MSG_HELLO_TO, both));
    for (const UdpSocket* s : {&first, &second}) {
      const auto got = testbed::drainMessages(*s);
      EXPECT_EQ(testbed::ofType(got, MSG_HELLO_TO_ACK).size(), 4u);
      // The total equals the number of acknowledgements, so nothing else reached these sockets.
      EXPECT_EQ(got.size(), 4u);
    }
  });
}

TEST(RelayService, AcceptsOnlyPeersWithItsMagicWordAndForwardsBetweenThemUnchanged) {
  inNamespace([] {
    RelayBench bench(true);
    ASSERT_TRUE(bench.startAndRegister());
    UdpSocket client;
    UdpSocket device;
    UdpSocket impostor("127.0.0.5");
    const auto magic = bench.requestPort(client);
    ASSERT_TRUE(magic);

    // The impostor takes the device's role, 1, with a MagicWord one too high. If it were accepted,
    // the relay would have a pair once the client presents itself, and the client would get a
    // ready message. Its absence shows that a single valid peer is not enough.
    impostor.sendTo(bench.relay, datagram(MSG_RLY_PKT, relayPacket(*magic + 1, 1)));
    client.sendTo(bench.relay, datagram(MSG_RLY_PKT, relayPacket(*magic, 0)));
    EXPECT_FALSE(awaitMessage(client, MSG_RLY_RDY, 500)) << "a wrong MagicWord made a peer";
    EXPECT_GE(gRelayDrops.nWrongMagic.load(), 1u);

    // With the second valid peer the pair is complete, and only now do both sides get the ready
    // message.
    device.sendTo(bench.relay, datagram(MSG_RLY_PKT, relayPacket(*magic, 1)));
    for (const UdpSocket* s : {&client, &device}) {
      const auto ready = awaitMessage(*s, MSG_RLY_RDY);
      ASSERT_TRUE(ready);
      EXPECT_EQ(ready->payload.size(), 88u);
      pppp::DidPayload id;
      ASSERT_TRUE(pppp::parseDidPayload(ready->payload, id));
      EXPECT_STREQ(id.did.prefix, "vrl");
      EXPECT_STREQ(id.did.checkCode, kTargetDid);
      EXPECT_EQ(id.nDRWAlgo, 1);
    }
    EXPECT_TRUE(impostor.drain(300).empty());

    // Anything the peers send goes through as it is, header or not.
    const auto toDevice = bytesOf("not even a P2P datagram");
    // The length 11 is explicit because the text holds zero bytes: four header bytes plus the
    // seven of "payload". Without it the string would end at the first zero.
    const auto toClient = datagram(MSG_DRW, bytesOf(std::string("\xD1\x00\x00\x07payload", 11)));
    // Empties both sockets of ready messages that are still queued before the forwarding checks.
    client.drain(100);
    device.drain(100);
    ASSERT_TRUE(client.sendTo(bench.relay, toDevice));
    auto got = receiveForwarded(device);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, toDevice);
    EXPECT_EQ(got->from.sin_port, bench.relay.sin_port) << "forwarded from the relay port";
    ASSERT_TRUE(device.sendTo(bench.relay, toClient));
    got = receiveForwarded(client);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, toClient);

    const uint32_t foreignBefore = gRelayDrops.nForeign.load();
    // By now both peers are fixed, so a third address is dropped whether or not it tried to join
    // earlier.
    impostor.sendTo(bench.relay, bytesOf("from a third address"));
    bench.stranger.sendTo(bench.relay, bytesOf("from the stranger"));
    for (const UdpSocket* s : {&client, &device}) {
      for (const auto& d : s->drain(400)) {
        EXPECT_NE(d.bytes, bytesOf("from a third address"));
        EXPECT_NE(d.bytes, bytesOf("from the stranger"));
      }
    }
    EXPECT_GE(gRelayDrops.nForeign.load(), foreignBefore + 2);
  });
}

TEST(RelayService, RepeatsTheReadyMessageToAPeerNotHeardYet) {
  inNamespace([] {
    RelayBench bench(true);
    UdpSocket client;
    UdpSocket device;
    ASSERT_TRUE(bench.connectPeers(client, device));
    // The device speaks at once; the client stays silent.
    device.drain(0);
    // Any datagram from a peer marks it as heard, even one that is not a P2P message.
    device.sendTo(bench.relay, bytesOf("device speaks"));
    const auto atClient = testbed::drainMessages(client, 1200);
    EXPECT_GE(testbed::ofType(atClient, MSG_RLY_RDY).size(), 1u);
    EXPECT_TRUE(testbed::ofType(testbed::drainMessages(device, 100), MSG_RLY_RDY).empty())
        << "the device was heard and needs no repeat";
  });
}

TEST(RelayService, EndsAfterTheIdleTimeAndClosesBothPeers) {
  inNamespace([] {
    RelayBench bench(true);
    UdpSocket client;
    UdpSocket device;
    ASSERT_TRUE(bench.connectPeers(client, device));
    client.sendTo(bench.relay, bytesOf("last word"));
    // The idle time is measured from the last datagram of an accepted peer. The device never
    // speaks after this, so the client's word is the latest activity.
    const auto lastWord = Clock::now();
    ASSERT_TRUE(receiveForwarded(device));

    // A third party's datagrams do not hold the relay open.
    std::thread noise([&] {
      // Sixty sends 50 ms apart cover about three seconds of the idle time; the loop stops early
      // if the service ends.
      for (int i = 0; i < 60 && serviceState() != 0; ++i) {
        bench.stranger.sendTo(bench.relay, bytesOf("noise"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    const auto closeAtClient = awaitMessage(client, MSG_CLOSE, 15000);
    const double waited = secondsSince(lastWord);
    // The join must come before the ASSERT below. A failed ASSERT returns at once, and destroying
    // a thread that is still joinable terminates the process. The waiting time is taken before the
    // join so that the thread's remaining run does not lengthen it.
    noise.join();
    ASSERT_TRUE(closeAtClient) << "no MSG_CLOSE to the client";
    EXPECT_TRUE(awaitMessage(device, MSG_CLOSE, 2000)) << "no MSG_CLOSE to the device";
    EXPECT_GE(waited, 4.5) << "closed before the peers fell silent for 51 passes";
    // The state is polled because the close messages can arrive before it is back to 0.
    EXPECT_TRUE(SetupSlot::waitFor([] { return serviceState() == 0; }, 3000));

    // A later MSG_SDEV_RUN starts the service again.
    bench.sendRun();
    EXPECT_TRUE(bench.awaitLogin());
  });
}

TEST(RelayService, GivesUpWhenNoPeerPresentsItselfAfterThePortWasHandedOut) {
  inNamespace([] {
    RelayBench bench(true);
    ASSERT_TRUE(bench.startAndRegister());
    UdpSocket client;
    ASSERT_TRUE(bench.requestPort(client));
    const auto handedOut = Clock::now();
    // No peer ever joins in this test, so the handing out of the port is what the idle time is
    // measured from.
    EXPECT_TRUE(SetupSlot::waitFor([] { return serviceState() == 0; }, 15000));
    EXPECT_GE(secondsSince(handedOut), 4.5);
    EXPECT_FALSE(awaitMessage(client, MSG_CLOSE, 300))
        << "a peer that never presented itself was closed";
  });
}

TEST(RelayService, SwitchingItOffStopsTheServiceAndOnAgainLetsItStartAgain) {
  inNamespace([] {
    RelayBench bench(true);
    ASSERT_TRUE(bench.startAndRegister());
    EXPECT_EQ(serviceState(), 1);
    ASSERT_EQ(PPPP_SetRelayService(0), 0);
    // The state is read without waiting: the service must have stopped by the time the call
    // returns.
    EXPECT_EQ(serviceState(), 0);
    UdpSocket client;
    client.sendTo(bench.relay, datagram(MSG_RLY_HELLO));
    EXPECT_FALSE(awaitMessage(client, MSG_RLY_HELLO_ACK, 500))
        << "the stopped service still answers";

    ASSERT_EQ(PPPP_SetRelayService(1), 0);
    bench.sendRun();
    EXPECT_TRUE(bench.awaitLogin());
  });
}

TEST(RelayService, TellsTheStartingSessionThePeersAlgorithmWhileItIsStillThatSession) {
  inNamespace([] {
    RelayBench bench(true);
    ASSERT_TRUE(bench.startAndRegister());
    UdpSocket client;
    const auto magic = bench.requestPort(client);
    ASSERT_TRUE(magic);
    // Cleared first, so that a 1 seen afterwards can only come from the relay handling the
    // client's packet.
    bench.slot->session().nDRWAlgoRemote.store(0);
    client.sendTo(bench.relay, datagram(MSG_RLY_PKT, relayPacket(*magic, 0)));
    EXPECT_TRUE(
        SetupSlot::waitFor([&] { return bench.slot->session().nDRWAlgoRemote.load() == 1; }));

    // Once the slot is given back and taken by another session, that
    // session is left alone.
    const int handle = bench.slot->handle();
    // Gives the slot back while the relay keeps running; the handle was saved first because the
    // slot object is gone after this.
    bench.slot.reset();
    {
      std::lock_guard lock(gSessionMutex);
      // Sets the last taken slot to the one before the handle, so that the next search begins at
      // the handle. Adding PPPP_MAX_SESSIONS keeps the value from going negative: for handle 0 it
      // gives PPPP_MAX_SESSIONS - 1.
      gPPPP.nLastTakenSlot = (handle + PPPP_MAX_SESSIONS - 1) % PPPP_MAX_SESSIONS;
    }
    // The same index must come back, now as a different session; with another index the check
    // below would look at the wrong one.
    ASSERT_EQ(PPPP_Session_Acquire(), handle);
    gSession[handle].nDRWAlgoRemote.store(0);
    UdpSocket device;
    device.sendTo(bench.relay, datagram(MSG_RLY_PKT, relayPacket(*magic, 1)));
    // The ready message proves that the relay has handled the device's packet, so the 0 read next
    // is not merely an early look.
    EXPECT_TRUE(awaitMessage(device, MSG_RLY_RDY));
    EXPECT_EQ(gSession[handle].nDRWAlgoRemote.load(), 0);
    PPPP_Session_Release(handle);
  });
}

}  // namespace
