// A whole relayed session through the test bed: a P2P server tells a device
// to run the relay service, the service registers, a client connects to
// another device through it, data goes both ways, and the service ends once
// the peers fall silent.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/p2p/SetupSlot.h"
#include "fixtures/relay/RelayBench.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_ConnectPlan.h"
#include "sdk/pppp/PPPP_Listen.h"
#include "testbed/p2p-common/Endpoint.h"

namespace {

using namespace testbed;
using Clock = std::chrono::steady_clock;

constexpr const char* kServiceDid = "RELAY-SERVICE-1";
constexpr const char* kTargetDid = "RELAYED-DEVICE-1";
const std::vector<std::string> kServers{"127.0.0.1", "127.0.0.2", "127.0.0.3"};

TEST(RelayedSession, CarriesAClientDeviceSessionThroughTheRelayServiceUntilItFallsSilent) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        P2PLibrary library;
        auto server = startServer(kServers, {"--relay-service", kServiceDid});
        auto target = startDevice(kTargetDid, kServers, {"--fast"});
        ASSERT_TRUE(waitForLogin(*server, kTargetDid));

        // This process runs the relay service: its listen logs in, the
        // server answers with MSG_SDEV_RUN, the service registers.
        ASSERT_EQ(PPPP_SetRelayService(1), 0);
        registerServers(kServiceDid, kServers);
        auto serviceListen = std::async(std::launch::async, [] {
          return PPPP_Listen(kServiceDid, 120 | PPPP_FLAG_FAST, 0, 1, "relay");
        });
        const auto registered =
            server->waitForEvent("relay-service", 15000, {{"did", kServiceDid}});
        ASSERT_TRUE(registered) << server->transcript();
        const auto serviceAddr = parseEndpoint((*registered)["from"].get<std::string>(), 0);
        ASSERT_TRUE(serviceAddr);

        // A relay-only connect to the other device goes through it.
        registerServers(kTargetDid, kServers);
        const int handle =
            PPPP_Connect(kTargetDid, 0, 15, PPPP_FLAG_FAST | PPPP_FLAG_RELAY, nullptr);
        ASSERT_GE(handle, 0) << server->transcript();
        st_PPPP_SessionInfo info{};
        ASSERT_EQ(PPPP_GetSessionInfo(handle, &info), 0);
        EXPECT_EQ(info.bMode, 1);
        EXPECT_TRUE(pppp::sameEndpoint(info.RemoteAddr, *serviceAddr))
            << "the session does not run through the relay service";
        EXPECT_EQ(relaytest::serviceState(), 2);
        ASSERT_TRUE(target->waitForEvent("ready", 5000, {{"did", kTargetDid}}))
            << target->transcript();

        expectEchoOnAllChannels(handle, 96 * 1024);

        EXPECT_EQ(PPPP_Close(handle), 0);
        const auto closedAt = Clock::now();
        EXPECT_TRUE(target->waitForEvent("closed", 10000)) << target->transcript();
        EXPECT_TRUE(SetupSlot::waitFor([] { return relaytest::serviceState() == 0; }, 20000))
            << "the relay did not end after the peers fell silent";
        EXPECT_GE(std::chrono::duration<double>(Clock::now() - closedAt).count(), 4.5)
            << "the relay ended before the idle time";

        PPPP_Listen_Break();
        EXPECT_EQ(serviceListen.get(), ERROR_PPPP_USER_LISTEN_BREAK);
      },
      &why);
  if (!ran) {
    GTEST_SKIP() << why;
  }
}

}  // namespace
