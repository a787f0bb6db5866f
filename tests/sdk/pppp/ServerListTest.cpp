// The server-list text, the per-device server records and the address mode
// chosen when a list is registered.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_DeviceIdText.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_ServerList.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"

namespace {

using testbed::P2PLibrary;

std::vector<std::string> parse(const char* list, int* rc = nullptr) {
  char names[PPPP_SERVER_COUNT][PPPP_SERVER_NAME_SIZE];
  std::memset(names, 'x', sizeof names);
  const int r = PPPP_ParseServerList(list, names);
  if (rc != nullptr) *rc = r;
  return {names[0], names[1], names[2]};
}

TEST(ServerList, ParsesUpToThreeNames) {
  struct Row {
    const char* list;
    int rc;
    std::vector<std::string> names;
  } rows[] = {
      {"p=a.example,10.0.0.2,10.0.0.3;", 0, {"a.example", "10.0.0.2", "10.0.0.3"}},
      {"p=10.0.0.1,10.0.0.2;", 0, {"10.0.0.1", "10.0.0.2", ""}},
      {"p=1,2,3,4,5;", 0, {"1", "2", "3"}},
      {"p=10.0.0.1,;", 0, {"10.0.0.1", "", ""}},
      {"x=1;p=10.0.0.7;tail", 0, {"10.0.0.7", "", ""}},
      {"p=;", 0, {"", "", ""}},
      {"p=10.0.0.1,10.0.0.2", -2, {"", "", ""}},
      {"10.0.0.1;", -2, {"", "", ""}},
      {"", -2, {"", "", ""}},
  };
  for (const Row& r : rows) {
    int rc = 0;
    EXPECT_EQ(parse(r.list, &rc), r.names) << r.list;
    EXPECT_EQ(rc, r.rc) << r.list;
  }
}

TEST(ServerList, NamesAreCutAt39Characters) {
  const std::string longName(50, 'n');
  const auto names = parse(("p=" + longName + ",b;").c_str());
  EXPECT_EQ(names[0], std::string(39, 'n'));
  EXPECT_EQ(names[1], "b");
}

std::string addressText(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// The stored addresses of a device, or none.
std::vector<std::string> storedServers(const char* did) {
  std::lock_guard lock(gSessionMutex);
  const st_PPPP_ServerInfo* r = PPPP_FindServerInfo(did);
  if (r == nullptr) return {};
  return {addressText(r->ServerAddr[0]), addressText(r->ServerAddr[1]),
          addressText(r->ServerAddr[2])};
}

TEST(ServerInfo, RegisteringChecksItsArguments) {
  EXPECT_EQ(PPPP_SetServInfo("DEV", "p=127.0.0.1;"), ERROR_PPPP_NOT_INITIALIZED);
  P2PLibrary library;
  EXPECT_EQ(PPPP_SetServInfo(nullptr, "p=127.0.0.1;"), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(PPPP_SetServInfo("DEV", nullptr), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(PPPP_SetServInfo("DEV", ""), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(PPPP_SetServInfo(std::string(32, 'D').c_str(), "p=127.0.0.1;"),
            ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(PPPP_SetServInfo(std::string(31, 'D').c_str(), "p=127.0.0.1;"), 0);
  // A list that cannot be read leaves no record behind for a new device.
  EXPECT_EQ(PPPP_SetServInfo("NEWDEV", "p=127.0.0.1"), -2);
  EXPECT_TRUE(storedServers("NEWDEV").empty());
}

void checkRecords() {
  P2PLibrary library;
  ASSERT_EQ(PPPP_SetServInfo("DEV", "p=127.0.0.1,localhost;"), 0);
  EXPECT_EQ(storedServers("DEV"),
            (std::vector<std::string>{"127.0.0.1:60722", "127.0.0.1:60722", "0.0.0.0:60722"}));
  ASSERT_EQ(PPPP_SetServInfo("DEV", "p=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5;"), 0);
  EXPECT_EQ(storedServers("DEV"),
            (std::vector<std::string>{"127.0.0.2:60722", "127.0.0.3:60722", "127.0.0.4:60722"}));
  // A name that does not resolve keeps the address the server had.
  ASSERT_EQ(PPPP_SetServInfo("DEV", "p=no-such-host.invalid,127.0.0.9;"), 0);
  EXPECT_EQ(storedServers("DEV"),
            (std::vector<std::string>{"127.0.0.2:60722", "127.0.0.9:60722", "0.0.0.0:60722"}));
  // A bad list changes nothing.
  EXPECT_EQ(PPPP_SetServInfo("DEV", "127.0.0.7"), -2);
  EXPECT_EQ(storedServers("DEV")[1], "127.0.0.9:60722");
}

TEST(ServerInfo, RecordsHoldTheResolvedServersOnTheServerPort) {
  // In a namespace of its own: a name that does not resolve must not reach
  // the machine's resolver.
  testbed::inOwnNetwork(checkRecords);
}

TEST(ServerInfo, IPv4IsChosenWheneverItWorks) {
  testbed::inOwnNetwork([] {
    // Both families have a configured address, so both probes can go out.
    testbed::addLocalInterface("probe0", "10.210.0.1/24", "fd00:210::1/64");
    P2PLibrary library;
    PPPP_SetReachabilityProbe("10.210.0.2", "fd00:210::2");
    ASSERT_EQ(PPPP_SetServInfo("DEV", "p=127.0.0.1;"), 0);
    EXPECT_EQ(g_isIPV6.load(), 0);
    EXPECT_EQ(detect_IPV6_4(6), 1);
    // A probe address that cannot be resolved.
    PPPP_SetReachabilityProbe("no-such-host.invalid", nullptr);
    EXPECT_EQ(detect_IPV6_4(4), -1);
  });
}

TEST(ServerInfo, WithOnlyIPv6ServersAreResolvedThroughNat64AndDetectionDecides) {
  testbed::inOwnNetwork([] {
    testbed::addLocalInterface("probe0", "10.211.0.1/24", "fd00:211::1/64");
    P2PLibrary library;
    // IPv4 has no route to its probe address; IPv6 reaches its own.
    PPPP_SetReachabilityProbe("192.0.2.1", "fd00:211::2");
    EXPECT_EQ(detect_IPV6_4(4), 0);
    ASSERT_EQ(PPPP_SetServInfo("DEV", "p=10.0.0.5;"), 0);
    // Stored as the IPv4 address even though it was looked up as
    // 64:ff9b::10.0.0.5.
    EXPECT_EQ(storedServers("DEV")[0], "10.0.0.5:60722");
    // No server answered the IPv6 detection: back to IPv4, and the next
    // connect detects again.
    EXPECT_EQ(g_isIPV6.load(), 0);
    EXPECT_EQ(gPPPP.tLastNetworkDetect.load(), 0);

    g_isIPV6.store(1);
    sockaddr_storage resolved{};
    ASSERT_EQ(PPPP_ResolveName("10.0.0.5", &resolved), 0);
    ASSERT_EQ(resolved.ss_family, AF_INET6);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&resolved)->sin6_addr, text, sizeof text);
    EXPECT_STREQ(text, "64:ff9b::a00:5");
    g_isIPV6.store(0);
  });
}

TEST(DeviceIdText, FormatsGroupsOfLettersAndDigits) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"abc123def", "ABC-123-DEF"},
      {"ABC-123456-XYZ", "ABC-123456-XYZ"},
      {"12ab", "-12-AB"},
      {"ab12!cd", "AB-12"},
      {"", ""},
  };
  for (const Row& r : rows) {
    char out[200] = {};
    const int n = PPPP_FormatDID(r.in, out, sizeof out);
    EXPECT_STREQ(out, r.out) << r.in;
    EXPECT_EQ(n, static_cast<int>(std::strlen(r.out)));
  }
  // Never more than the room given, and no terminator of its own.
  char small[4];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(PPPP_FormatDID("abc123", small, sizeof small), 4);
  EXPECT_EQ(std::string(small, 4), "ABC-");
}

TEST(DeviceIdText, ChecksTheFormat) {
  EXPECT_EQ(PPPP_CheckDIDFormat("ABC-123456-XYZ"), 0);
  EXPECT_EQ(PPPP_CheckDIDFormat("A-1-"), 0);
  EXPECT_EQ(PPPP_CheckDIDFormat("abc-123-XYZ"), -1);
  EXPECT_EQ(PPPP_CheckDIDFormat("1BC-123-XYZ"), -1);
  EXPECT_EQ(PPPP_CheckDIDFormat("ABC-123456"), -1);
  EXPECT_EQ(PPPP_CheckDIDFormat("ABC-12-34-5"), -1);
  EXPECT_EQ(PPPP_CheckDIDFormat("ABC_123-456-X"), -1);
  EXPECT_EQ(PPPP_CheckDIDFormat(""), -1);
  EXPECT_EQ(PPPP_CheckDIDFormat(nullptr), -1);
}

}  // namespace
