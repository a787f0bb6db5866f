// The three ways a client reaches a device, end to end against the test bed
// (P2P servers, relay and device as processes of their own), each followed by
// data both ways on every channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/p2p/SetupSlot.h"
#include "fixtures/system/MustRun.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_Session.h"

namespace {

using namespace testbed;

constexpr uint64_t kEchoBytes = 200 * 1024;
const std::vector<std::string> kServers = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
constexpr const char* kRelay = "127.0.0.1:32100";

// The network namespace of /proc/`who` ("thread-self" or a pid), as text.
std::string netNamespaceOf(const std::string& who) {
  char link[64] = {};
  const std::string path =
      who == "thread-self" ? "/proc/thread-self/ns/net" : "/proc/" + who + "/ns/net";
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// Connects as a client and checks mode and data; closes the session.
void connectAndEcho(const std::string& did, uint32_t flags, int expectedMode,
                    const char* localIp = nullptr) {
  const int h = PPPP_Connect(did.c_str(), 0, 15, flags, localIp);
  ASSERT_GE(h, 0) << "flags 0x" << std::hex << flags;
  EXPECT_EQ(sessionMode(h), expectedMode);
  expectEchoOnAllChannels(h, kEchoBytes);
  EXPECT_EQ(PPPP_Close(h), 0);
}

TEST(ConnectWays, LanSearchToTheDevicesAddress) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    auto device = startDevice("LAN-UNICAST", {"127.0.0.1"}, {"--no-login", "--fast"});
    registerServers("LAN-UNICAST", {"127.0.0.1"});
    connectAndEcho("LAN-UNICAST", PPPP_FLAG_LAN_SEARCH, 0, "127.0.0.1");
  });
}

TEST(ConnectWays, MulticastSearchOnTheLan) {
  inOwnNetwork([] {
    testnet::enableLoopbackMulticast();
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    auto device = startDevice("LAN-MCAST", {"127.0.0.1"}, {"--no-login", "--fast"});
    registerServers("LAN-MCAST", {"127.0.0.1"});
    connectAndEcho("LAN-MCAST", PPPP_FLAG_MULTICAST, 0);
  });
}

TEST(ConnectWays, TheDevicesMulticastAnnouncementReachesAWaitingClient) {
  inOwnNetwork([] {
    testnet::enableLoopbackMulticast();
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    registerServers("LAN-ANNOUNCE", {"127.0.0.1"});
    // The client only asks the servers (which say "not online"); what
    // reaches it is the device's own announcement.
    auto connect = std::async(std::launch::async, [] {
      return PPPP_Connect("LAN-ANNOUNCE", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr);
    });
    // Announcements go out on every second listen: the first, of one
    // second, passes silently.
    auto device = startDevice("LAN-ANNOUNCE", {"127.0.0.1"},
                              {"--no-login", "--fast", "--multicast", "--timeout", "1"});
    const int h = connect.get();
    ASSERT_GE(h, 0);
    EXPECT_TRUE(device->waitForEvent("listen-failed", 1000, {{"result", -3}}));
    EXPECT_EQ(sessionMode(h), 0);
    EXPECT_EQ(gSession[h].P2PReqResult.load(), -2);
    expectEchoOnAllChannels(h, kEchoBytes);
    PPPP_Close(h);
  });
}

TEST(ConnectWays, BroadcastSearchReachesADeviceOnTheSameSubnet) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    // The device lives in a namespace of its own, joined to this one by a
    // veth pair: 10.77.0.1/24 here, 10.77.0.2/24 there.
    const std::string script =
        "ip link set lo up; "
        "while ! ip link show vdev >/dev/null 2>&1; do sleep 0.05; done; "
        "ip addr add 10.77.0.2/24 dev vdev && ip link set vdev up && exec " +
        programPath("p2p-cli") + " --listen --did LAN-BCAST --servers 127.0.0.1 --no-login --fast";
    auto device = launch("/usr/bin/unshare", {"-n", "--", "/bin/sh", "-c", script});
    ASSERT_TRUE(device->started());
    // The veth end can only be moved once the child has its own namespace.
    ASSERT_TRUE(SetupSlot::waitFor(
        [&] {
          return netNamespaceOf(std::to_string(device->pid())) != netNamespaceOf("thread-self");
        },
        5000));
    fixtures::mustRun({"ip", "link", "add", "vcli", "type", "veth", "peer", "name", "vdev", "netns",
                       std::to_string(device->pid())});
    fixtures::mustRun({"ip", "addr", "add", "10.77.0.1/24", "dev", "vcli"});
    fixtures::mustRun({"ip", "link", "set", "vcli", "up"});
    ASSERT_TRUE(device->waitForEvent("listening", 10000)) << device->transcript();
    registerServers("LAN-BCAST", {"127.0.0.1"});
    const int h = PPPP_Connect("LAN-BCAST", 0, 15, PPPP_FLAG_LAN_SEARCH | PPPP_FLAG_P2P, nullptr);
    ASSERT_GE(h, 0) << device->transcript();
    st_PPPP_SessionInfo info{};
    ASSERT_EQ(PPPP_GetSessionInfo(h, &info), 0);
    EXPECT_EQ(info.bMode, 0);
    EXPECT_EQ(info.RemoteAddr.sin_addr.s_addr,
              testnet::ipv4Address("10.77.0.2", 0).sin_addr.s_addr);
    expectEchoOnAllChannels(h, kEchoBytes);
    PPPP_Close(h);
  });
}

// A way through the device's servers: the device logs in to them first.
struct ServerWay {
  const char* name;
  std::vector<std::string> serverArgs;
  bool relay;  // a relay is on the servers' list
  std::vector<std::string> relayArgs;
  uint32_t flags;
  int mode;
};

void PrintTo(const ServerWay& way, std::ostream* os) { *os << way.name; }

class ConnectThroughServers : public testing::TestWithParam<ServerWay> {};

TEST_P(ConnectThroughServers, ReachesTheDeviceAndCarriesData) {
  const ServerWay& way = GetParam();
  inOwnNetwork([&] {
    P2PLibrary library;
    std::unique_ptr<TestbedProcess> relay;
    std::vector<std::string> serverArgs = way.serverArgs;
    if (way.relay) {
      relay = startRelay(kRelay, way.relayArgs);
      serverArgs.insert(serverArgs.end(), {"--relay", kRelay});
    }
    // Device IDs of the server records hold at most 31 characters.
    const std::string did = "DEV-" + std::string(way.name).substr(0, 20);
    auto server = startServer(kServers, serverArgs);
    auto device = startDevice(did, kServers);
    ASSERT_TRUE(waitForLogin(*server, did));
    registerServers(did, kServers);
    connectAndEcho(did, way.flags, way.mode);
    if (relay) {
      EXPECT_TRUE(relay->waitForEvent("relaying", 1000)) << relay->transcript();
    }
    if ((way.flags & PPPP_FLAG_P2P) == 0) {
      // Without the P2P bit the servers are asked for relay steps only.
      EXPECT_EQ(server->errors().find("MSG_P2P_REQ "), std::string::npos);
      EXPECT_NE(server->errors().find("MSG_LIST_REQ1"), std::string::npos);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConnectThroughServers,
    testing::Values(
        ServerWay{"Punch", {}, false, {}, PPPP_FLAG_P2P, 0},
        // Every side is told its public address is 127.0.0.9, while the punch
        // targets are the real ones: the client punches a window of ports.
        ServerWay{"PunchPortWindow", {"--hello-ack", "127.0.0.9:1"}, false, {}, PPPP_FLAG_P2P, 0},
        ServerWay{"RelayStraightAwayThroughALossyRelay",
                  {},
                  true,
                  {"--loss", "5", "--duplicate", "5", "--reorder", "5"},
                  PPPP_FLAG_FAST | PPPP_FLAG_RELAY,
                  1},
        ServerWay{"RelayWhenTheServersWithholdPunching",
                  {"--no-punch"},
                  true,
                  {},
                  PPPP_FLAG_LAN_SEARCH | PPPP_FLAG_P2P | PPPP_FLAG_RELAY,
                  1}),
    [](const testing::TestParamInfo<ServerWay>& info) { return info.param.name; });

}  // namespace
