// The set-up protocol thread, driven with crafted datagrams from sockets of
// the test: what it records, what it answers, and what it refuses to take
// from anyone but the session's own servers and relays.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/p2p/SetupSlot.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_ConnectPlan.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_Session.h"

namespace {

using testbed::drainMessages;
using testbed::kSlotDid;
using testbed::ofType;
using testbed::SetupSlot;
using testnet::ipv4Address;
using testnet::UdpSocket;

constexpr const char* kServerIp = "127.0.0.2";
constexpr const char* kForgerIp = "127.0.0.9";

sockaddr_in wanOf(const char* ip, uint16_t port = 5000) { return ipv4Address(ip, port); }

// The value is 1 until an answer has been taken.
int8_t p2pResult(const SetupSlot& slot) { return slot.session().P2PReqResult.load(); }

TEST(ProtoThread, NotOnlineFromOneServerGivesWayToAnAcceptanceFromAnother) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    UdpSocket other("127.0.0.3");
    {
      // The first argument is true for a device and false for a client. Then come the session's
      // servers and the public address it starts with.
      SetupSlot slot(false, {server.address(), other.address()}, wanOf("127.0.0.1"));
      PPPP_Proto_Send_P2PReqAck(server.fd(), &slot.address(), -2);
      ASSERT_TRUE(SetupSlot::waitFor([&] { return p2pResult(slot) == -2; }));
      // The "not online" of one server is not final, as the device may be known to another.
      PPPP_Proto_Send_P2PReqAck(other.fd(), &slot.address(), 0);
      ASSERT_TRUE(SetupSlot::waitFor([&] { return p2pResult(slot) == 0; }));
      // Once accepted, neither a late "not online" nor a refusal may undo it.
      PPPP_Proto_Send_P2PReqAck(server.fd(), &slot.address(), -2);
      PPPP_Proto_Send_P2PReqAck(server.fd(), &slot.address(), -1);
      // An ignored message leaves nothing to wait for, so the test gives the thread 200 ms to do
      // the wrong thing.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(p2pResult(slot), 0);
    }
    {
      // A refusal other than "not online" stays too.
      SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
      // The fresh slot starts from 1 again. Unlike -2, the -1 is not replaced by a later
      // acceptance.
      PPPP_Proto_Send_P2PReqAck(server.fd(), &slot.address(), -1);
      ASSERT_TRUE(SetupSlot::waitFor([&] { return p2pResult(slot) == -1; }));
      PPPP_Proto_Send_P2PReqAck(server.fd(), &slot.address(), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(p2pResult(slot), -1);
    }
  });
}

TEST(ProtoThread, ServerAnswersSetTheAddressesAndTheLogin) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    // Starts with no public address, so the one reported by the server is a visible change.
    SetupSlot slot(true, {server.address()}, wanOf("0.0.0.0", 0));
    const sockaddr_in seen = wanOf("198.51.100.20", 41000);
    PPPP_Proto_Send_HelloAck(server.fd(), &slot.address(), &seen);
    ASSERT_TRUE(SetupSlot::waitFor([&] {
      // The address is a plain structure shared with the thread, so it is read under the mutex.
      // The lock is taken anew for each try and released in between, which lets the thread write
      // it.
      std::lock_guard lock(gSessionMutex);
      return pppp::sameEndpoint(slot.session().MyWanAddr, seen);
    }));
    {
      std::lock_guard lock(gSessionMutex);
      // The local address towards the server, on the session's own port.
      EXPECT_EQ(slot.session().MyLocalAddr.sin_addr.s_addr,
                ipv4Address("127.0.0.1", 0).sin_addr.s_addr);
      EXPECT_EQ(slot.session().MyLocalAddr.sin_port, slot.address().sin_port);
    }
    EXPECT_EQ(gPPPP.tLastLogin.load(), 0);
    PPPP_Proto_Send_DevLgnAckCrc(server.fd(), &slot.address(), 0);
    // The login time is checked right after this without another wait, so it has to be stored no
    // later than the result.
    ASSERT_TRUE(SetupSlot::waitFor([&] { return slot.session().LoginResult.load() == 0; }));
    EXPECT_NE(gPPPP.tLastLogin.load(), 0);
    // A later refusal does replace an accepted login, whereas an accepted P2P request stays.
    PPPP_Proto_Send_DevLgnAck(server.fd(), &slot.address(), -2);
    EXPECT_TRUE(SetupSlot::waitFor([&] { return slot.session().LoginResult.load() == -2; }));
  });
}

TEST(ProtoThread, ServerMessagesFromAnyoneElseChangeNothing) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    UdpSocket forger(kForgerIp);
    UdpSocket peer("127.0.0.1");
    UdpSocket relay("127.0.0.1");
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    st_PPPP_Session& s = slot.session();
    // Puts the session in the state in which it would act on a relay list. Without it, the silence
    // at the relay would prove nothing about the check of the sender.
    s.RLYReqResult = PPPP_RLY_LIST_REQUESTED;
    s.bNeedRelayServer = 1;
    const sockaddr_in to = slot.address();
    const sockaddr_in fakeWan = wanOf("203.0.113.1", 1);
    // The peer has the same IP address as the session's public one, so a punch would go to this
    // exact port and this one socket is enough to see it.
    const sockaddr_in peerAddr = peer.address();
    const sockaddr_in relayAddr = relay.address();

    PPPP_Proto_Send_HelloAck(forger.fd(), &to, &fakeWan);
    PPPP_Proto_Send_DevLgnAck(forger.fd(), &to, -1);
    PPPP_Proto_Send_P2PReqAck(forger.fd(), &to, -1);
    PPPP_Proto_Send_PunchTo(forger.fd(), &to, &peerAddr);
    PPPP_Proto_Send_ListReqAck(forger.fd(), &to, 1, &relayAddr);
    PPPP_Proto_Send_RlyTo(forger.fd(), &to, &relayAddr, 0x1234);
    // Six forged messages were sent. Waiting until six are counted as foreign makes sure each was
    // handled before the checks that nothing changed.
    ASSERT_TRUE(SetupSlot::waitFor([&] { return s.drops.nForeign.load() >= 6; }));

    // Both results are still at 1, their value before any answer.
    EXPECT_EQ(s.P2PReqResult.load(), 1);
    EXPECT_EQ(s.LoginResult.load(), 1);
    EXPECT_EQ(s.RLYReqResult.load(), PPPP_RLY_LIST_REQUESTED);
    {
      std::lock_guard lock(gSessionMutex);
      EXPECT_EQ(s.MyWanAddr.sin_addr.s_addr, wanOf("127.0.0.1").sin_addr.s_addr);
    }
    EXPECT_TRUE(drainMessages(peer, 200).empty()) << "punched for a forged MSG_PUNCH_TO";
    EXPECT_TRUE(drainMessages(relay, 100).empty()) << "followed a forged relay list or MSG_RLY_TO";

    // The same messages from the server are taken.
    PPPP_Proto_Send_PunchTo(server.fd(), &to, &peerAddr);
    PPPP_Proto_Send_ListReqAck(server.fd(), &to, 1, &relayAddr);
    PPPP_Proto_Send_P2PReqAck(server.fd(), &to, -1);
    // This answer was sent last, so once it shows, the two messages before it have normally been
    // handled as well.
    EXPECT_TRUE(SetupSlot::waitFor([&] { return s.P2PReqResult.load() == -1; }));
    EXPECT_FALSE(ofType(drainMessages(peer), MSG_PUNCH_PKT).empty());
    // The list names one relay, so exactly one hello goes out.
    EXPECT_EQ(ofType(drainMessages(relay), MSG_RLY_HELLO).size(), 1u);
  });
}

// Sockets bound to every port in [low, high] of `ip`.
std::vector<std::unique_ptr<UdpSocket>> portRange(const char* ip, int low, int high) {
  std::vector<std::unique_ptr<UdpSocket>> sockets;
  // The counter is an int because the range may end at 65535: a 16-bit counter would wrap to 0
  // there and the loop would never end.
  for (int p = low; p <= high; ++p) {
    sockets.push_back(std::make_unique<UdpSocket>(ip, static_cast<uint16_t>(p)));
  }
  return sockets;
}

// Counts the punches waiting on a socket, but only in the long form: 76 identity bytes, then a 1,
// then padding up to 88. Reading takes them off the socket, so a second call counts only what came
// since.
size_t punchesAt(const UdpSocket& socket) {
  size_t n = 0;
  for (const auto& m : drainMessages(socket, 150)) {
    n += m.type == MSG_PUNCH_PKT && m.payload.size() == 88 && m.payload[76] == 1 ? 1 : 0;
  }
  return n;
}

TEST(ProtoThread, PunchToSendsThreeRoundsOverTheSevenPortsAroundThePeer) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    const auto ports = portRange("127.0.0.5", 39997, 40003);
    // This address differs from the session's public one, which makes the thread try the ports
    // around the peer and not the exact one alone.
    const sockaddr_in peer = ipv4Address("127.0.0.5", 40000);
    PPPP_Proto_Send_PunchTo(server.fd(), &slot.address(), &peer);
    size_t total = 0;
    for (size_t i = 0; i < ports.size(); ++i) {
      const size_t n = punchesAt(*ports[i]);
      // Index 3 is port 40000, the peer's own. It gets one packet on top of the three rounds, so
      // the total is 3 * 7 + 1 = 22.
      EXPECT_EQ(n, i == 3 ? 4u : 3u) << "port " << 39997 + i;
      total += n;
    }
    EXPECT_EQ(total, 22u);
  });
}

TEST(ProtoThread, PunchWindowEndsAtTheTopPortAndTheThreadGoesOn) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    const auto ports = portRange("127.0.0.5", 65531, 65535);
    // Three ports either way would be 65531 to 65537. The last two do not exist, so five ports
    // remain and must be reached without wrapping round to low numbers.
    const sockaddr_in peer = ipv4Address("127.0.0.5", 65534);
    PPPP_Proto_Send_PunchTo(server.fd(), &slot.address(), &peer);
    // Index 3 is 65534, the peer's own port, with its one extra packet.
    const size_t expected[] = {3, 3, 3, 4, 3};
    for (size_t i = 0; i < ports.size(); ++i) {
      EXPECT_EQ(punchesAt(*ports[i]), expected[i]) << "port " << 65531 + i;
    }
    // Still answering.
    UdpSocket searcher("127.0.0.1");
    const sockaddr_in to = slot.address();
    // A LAN search is a bare header. The single punch that answers it shows that the thread left
    // the punching loop and reads its socket again.
    ASSERT_TRUE(searcher.sendTo(to, std::vector<uint8_t>{0xF1, MSG_LAN_SEARCH, 0, 0}));
    EXPECT_EQ(punchesAt(searcher), 1u);
  });
}

TEST(ProtoThread, PeersBehindTheSamePublicAddressGetFourPacketsAtTheExactPort) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    // The IP address equals the peer's but the port does not: the address alone decides that both
    // are behind the same public address.
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1", 7777));
    UdpSocket peer("127.0.0.1");
    // One port below the peer. With the window of ports it would get three packets, so its silence
    // shows that only the exact port was used.
    UdpSocket below("127.0.0.1", static_cast<uint16_t>(peer.port() - 1));
    const sockaddr_in peerAddr = peer.address();
    PPPP_Proto_Send_PunchTo(server.fd(), &slot.address(), &peerAddr);
    EXPECT_EQ(punchesAt(peer), 4u);
    EXPECT_EQ(punchesAt(below), 0u);
    // A punch target of 0.0.0.0 is ignored.
    const sockaddr_in none = ipv4Address("0.0.0.0", peer.port());
    PPPP_Proto_Send_PunchTo(server.fd(), &slot.address(), &none);
    // The four earlier packets have been read already, so anything counted here would come from
    // the second message.
    EXPECT_EQ(punchesAt(peer), 0u);
  });
}

TEST(ProtoThread, AClientAnswersPunchesForItsDeviceOnly) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    UdpSocket peer("127.0.0.1");
    // Each of these three punches is wrong in one part only: the check code, then the prefix, then
    // the number. All three parts must match the slot's device.
    PPPP_Proto_Send_PunchPkt1(peer.fd(), &slot.address(), "vrl", 0, "OTHER-DEVICE", 1);
    PPPP_Proto_Send_PunchPkt1(peer.fd(), &slot.address(), "abc", 0, kSlotDid, 1);
    PPPP_Proto_Send_PunchPkt1(peer.fd(), &slot.address(), "vrl", 5, kSlotDid, 1);
    EXPECT_EQ(punchesAt(peer), 0u);
    PPPP_Proto_Send_PunchPkt(peer.fd(), &slot.address(), "vrl", 0, kSlotDid);
    // The punch came in the short form, but the answer is in the long form, the only one punchesAt
    // counts.
    EXPECT_EQ(punchesAt(peer), 1u);
    // Answering a punch does not make a client ready.
    EXPECT_EQ(slot.session().bSessionReady.load(), 0);
  });
}

TEST(ProtoThread, ADeviceBecomesReadyOnTheClientsPunch) {
  // The short punch has no byte for the algorithm, which must then be recorded as 0. The long form
  // carries it, here as 1.
  struct Row {
    bool longForm;
    uint8_t algo;
  } rows[] = {{false, 0}, {true, 1}};
  for (const Row& row : rows) {
    testbed::inOwnNetworkWithLibrary([row] {
      UdpSocket server(kServerIp);
      SetupSlot slot(true, {server.address()}, wanOf("127.0.0.1"));
      UdpSocket client("127.0.0.1");
      if (row.longForm) {
        PPPP_Proto_Send_PunchPkt1(client.fd(), &slot.address(), "vrl", 0, kSlotDid, 1);
      } else {
        PPPP_Proto_Send_PunchPkt(client.fd(), &slot.address(), "vrl", 0, kSlotDid);
      }
      ASSERT_TRUE(SetupSlot::waitFor([&] { return slot.session().bSessionReady.load() == 1; }));
      const auto ready = ofType(drainMessages(client), MSG_P2P_RDY);
      // Becoming ready is announced with four packets, in the 88-byte form even if the punch was
      // short.
      ASSERT_EQ(ready.size(), 4u);
      EXPECT_EQ(ready[0].payload.size(), 88u);
      st_PPPP_Session& s = slot.session();
      // Declared after the slot, so the mutex is released before the slot is destroyed.
      std::lock_guard lock(gSessionMutex);
      EXPECT_TRUE(pppp::sameEndpoint(s.RemoteAddr, client.address()));
      // 0 stands for a direct connection; a session through a relay has 1.
      EXPECT_EQ(s.bMode, 0);
      EXPECT_EQ(s.nDRWAlgoRemote.load(), row.algo);
      // With the session ready, the set-up thread is told to end.
      EXPECT_EQ(s.bExit_recv_proto.load(), 1);
    });
  }
}

// Builds the datagram by hand, because the normal sender writes only the 80-byte form. The header
// gives the true payload length, so sizes 79 and 81 pass the general size check and have to be
// caught by the check for this message. Bytes not set stay zero, which includes the number at
// offset 8.
std::vector<uint8_t> multicastSearch(size_t payload, const char* did) {
  std::vector<uint8_t> d(4 + payload, 0);
  d[0] = 0xF1;
  d[1] = MSG_LAN_SEARCH_MULTICAST;
  d[2] = static_cast<uint8_t>(payload >> 8);
  d[3] = static_cast<uint8_t>(payload);
  std::memcpy(&d[4], "vrl", 3);
  if (payload >= 80) {
    // The check code starts 16 bytes into the payload. Copying at most 63 characters leaves the
    // last byte of its 64-byte field zero.
    std::strncpy(reinterpret_cast<char*>(&d[4 + 16]), did, 63);
  }
  return d;
}

TEST(ProtoThread, MulticastSearchesOfTheWrongSizeOrDeviceAreIgnored) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    UdpSocket searcher("127.0.0.1");
    {
      SetupSlot slot(true, {server.address()}, wanOf("127.0.0.1"));
      for (size_t size : {79u, 81u}) {
        ASSERT_TRUE(searcher.sendTo(slot.address(), multicastSearch(size, kSlotDid)));
      }
      ASSERT_TRUE(searcher.sendTo(slot.address(), multicastSearch(80, "OTHER")));
      EXPECT_TRUE(drainMessages(searcher).empty());
      // The same search with the right size and device is answered, so the silence before was due
      // to the content and not to a thread that had stopped.
      ASSERT_TRUE(searcher.sendTo(slot.address(), multicastSearch(80, kSlotDid)));
      EXPECT_EQ(ofType(drainMessages(searcher), MSG_PUNCH_PKT).size(), 1u);
    }
    {
      // A client answers a device's announcement with a multicast punch.
      SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
      ASSERT_TRUE(searcher.sendTo(slot.address(), multicastSearch(80, kSlotDid)));
      // The answer has its own type, MSG_PUNCH_PKT_DMCAST, where the device above answered with an
      // ordinary punch.
      const auto answers = ofType(drainMessages(searcher), MSG_PUNCH_PKT_DMCAST);
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].payload.size(), 88u);
      // The device's multicast punch back makes the client ready.
      PPPP_Proto_Send_PunchPktDMcast(searcher.fd(), &slot.address(), "vrl", 0, kSlotDid, 1);
      // This is what sets it apart from an ordinary punch, which a client answers without becoming
      // ready.
      ASSERT_TRUE(SetupSlot::waitFor([&] { return slot.session().bSessionReady.load() == 1; }));
      EXPECT_EQ(ofType(drainMessages(searcher), MSG_P2P_RDY).size(), 4u);
    }
  });
}

TEST(ProtoThread, RelayStepsTakeTheFirstRelayAndOnlyTheRelayTheServersNamed) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    UdpSocket first("127.0.0.6");
    UdpSocket second("127.0.0.7");
    // The relay's second socket: the same address as `first` but another port, so the two can be
    // told apart by port only.
    UdpSocket relayPort("127.0.0.6");
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    st_PPPP_Session& s = slot.session();
    const sockaddr_in to = slot.address();
    // A relay port answer before any relay list is ignored.
    PPPP_Proto_Send_RlyPortAck(first.fd(), &to, 0xAABBCCDD, relayPort.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Still 0, as no relay step has begun.
    EXPECT_EQ(s.RLYReqResult.load(), 0);

    s.bNeedRelayServer = 1;
    s.RLYReqResult = PPPP_RLY_LIST_REQUESTED;  // as the strategy sets it with MSG_LIST_REQ1
    const sockaddr_in relays[2] = {first.address(), second.address()};
    PPPP_Proto_Send_ListReqAck(server.fd(), &to, 2, relays);
    // Every relay in the list gets one hello; the choice is made later, by who answers.
    ASSERT_EQ(ofType(drainMessages(first), MSG_RLY_HELLO).size(), 1u);
    ASSERT_EQ(ofType(drainMessages(second), MSG_RLY_HELLO).size(), 1u);
    EXPECT_EQ(s.RLYReqResult.load(), PPPP_RLY_HELLOS_SENT);

    PPPP_Proto_Send_RlyHelloAck(first.fd(), &to);
    EXPECT_EQ(ofType(drainMessages(first), MSG_RLY_PORT).size(), 1u);
    // The first relay to answer has been chosen, so the second one's answer comes too late and
    // gets no port request.
    PPPP_Proto_Send_RlyHelloAck(second.fd(), &to);
    EXPECT_TRUE(ofType(drainMessages(second), MSG_RLY_PORT).empty());
    EXPECT_EQ(s.RLYReqResult.load(), PPPP_RLY_RELAY_CHOSEN);

    // Only the chosen relay's port answer counts.
    PPPP_Proto_Send_RlyPortAck(second.fd(), &to, 0x11111111, 9);
    // The answer of the relay that was not chosen goes out first and with another magic word. If
    // it were taken, the request below would carry 0x11111111.
    PPPP_Proto_Send_RlyPortAck(first.fd(), &to, 0xAABBCCDD, relayPort.port());
    const auto requests = ofType(drainMessages(server), MSG_RLY_REQ);
    ASSERT_EQ(requests.size(), 1u);
    pppp::RlyReqPayload request;
    ASSERT_TRUE(pppp::parseRlyReq(requests[0].payload, request));
    // The request names the chosen relay's address together with the port from its answer.
    EXPECT_TRUE(pppp::sameEndpoint(request.relay, relayPort.address()));
    EXPECT_EQ(request.magicWord, 0xAABBCCDDu);
    EXPECT_EQ(s.RLYReqResult.load(), PPPP_RLY_REQUEST_SENT);
    // The time of the port answer has been noted; 0 would mean that none had come.
    EXPECT_NE(s.tmRlyPortAck.load(), 0u);

    PPPP_Proto_Send_RlyReqAck(server.fd(), &to, 0);
    ASSERT_TRUE(
        SetupSlot::waitFor([&] { return s.RLYReqResult.load() == PPPP_RLY_REQUEST_ACKED; }));

    // The servers send the client to the relay port: four relay packets.
    const sockaddr_in port = relayPort.address();
    // The relay port and magic word are the ones agreed above, and the packets to the relay must
    // carry that same magic word.
    PPPP_Proto_Send_RlyTo(server.fd(), &to, &port, 0xAABBCCDD);
    const auto packets = ofType(drainMessages(relayPort), MSG_RLY_PKT);
    ASSERT_EQ(packets.size(), 4u);
    pppp::RlyPktPayload pkt;
    ASSERT_TRUE(pppp::parseRlyPkt(packets[0].payload, pkt));
    EXPECT_EQ(pkt.magicWord, 0xAABBCCDDu);
    EXPECT_EQ(pkt.role, 0);
    EXPECT_STREQ(pkt.did.checkCode, kSlotDid);

    // A ready message from any other endpoint is not the relay's.
    PPPP_Proto_Send_RlyRdy1(second.fd(), &to, "vrl", 0, kSlotDid, 1);
    // Right address but wrong port: the whole endpoint has to match, so even the chosen relay's
    // main socket is not accepted.
    PPPP_Proto_Send_RlyRdy1(first.fd(), &to, "vrl", 0, kSlotDid, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(s.bSessionReady.load(), 0);
    PPPP_Proto_Send_RlyRdy1(relayPort.fd(), &to, "vrl", 0, kSlotDid, 1);
    ASSERT_TRUE(SetupSlot::waitFor([&] { return s.bSessionReady.load() == 1; }));
    std::lock_guard lock(gSessionMutex);
    // 1 marks a session through a relay, and the remote address is then the relay port and not the
    // peer.
    EXPECT_EQ(s.bMode, 1);
    EXPECT_EQ(s.RLYReqResult.load(), PPPP_RLY_READY);
    EXPECT_TRUE(pppp::sameEndpoint(s.RemoteAddr, relayPort.address()));
    EXPECT_EQ(s.nDRWAlgoRemote.load(), 1);
  });
}

TEST(ProtoThread, ARelayPortAnotherSessionUsesIsNotTakenTwice) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    UdpSocket relayPort("127.0.0.6");
    SetupSlot busy(false, {server.address()}, wanOf("127.0.0.1"));
    {
      std::lock_guard lock(gSessionMutex);
      // Makes the relay port look taken by another session. It is written under the mutex because
      // the thread reads session addresses as well.
      busy.session().RemoteAddr = relayPort.address();
    }
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    const sockaddr_in to = slot.address();
    const sockaddr_in port = relayPort.address();
    PPPP_Proto_Send_RlyTo(server.fd(), &to, &port, 7);
    // The relay packets still go out. The port is refused only when the ready message arrives.
    ASSERT_EQ(ofType(drainMessages(relayPort), MSG_RLY_PKT).size(), 4u);
    // The message is correct in itself and comes from the expected relay port, so only the other
    // session's use of that endpoint can stop it.
    PPPP_Proto_Send_RlyRdy1(relayPort.fd(), &to, "vrl", 0, kSlotDid, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(slot.session().bSessionReady.load(), 0);
  });
}

TEST(ProtoThread, MalformedDatagramsAreCountedAndDropped) {
  testbed::inOwnNetworkWithLibrary([] {
    UdpSocket server(kServerIp);
    SetupSlot slot(false, {server.address()}, wanOf("127.0.0.1"));
    const sockaddr_in to = slot.address();
    // All are sent from the real server's address, so it is not the check of the sender that stops
    // them. The first two fail on the magic byte or the size. The last two agree with their
    // headers, 4 + 0 and 4 + 2 bytes, and only turn out too short for their type.
    const std::vector<std::vector<uint8_t>> junk = {
        {0x00, MSG_PUNCH_TO, 0, 16},           // bad magic
        {0xF1, MSG_PUNCH_TO, 0, 16, 1, 2, 3},  // shorter than it says
        {0xF1, MSG_P2P_REQ_ACK, 0, 0},         // no result byte
        {0xF1, MSG_PUNCH_TO, 0, 2, 0, 2},      // address cut short
    };
    for (const auto& j : junk) {
      ASSERT_TRUE(server.sendTo(to, j));
    }
    ASSERT_TRUE(SetupSlot::waitFor([&] { return slot.session().drops.nMalformed.load() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The answer without a result byte must not be taken for an acceptance with result 0, so the
    // value is still 1.
    EXPECT_EQ(p2pResult(slot), 1);
    // And the thread still works.
    PPPP_Proto_Send_P2PReqAck(server.fd(), &to, 0);
    EXPECT_TRUE(SetupSlot::waitFor([&] { return p2pResult(slot) == 0; }));
  });
}

}  // namespace
