// p2p-cli's connect: reaches a device by its ID and prints the outcome.
#include <cstdio>
#include <string>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "testbed/p2p-cli/CliSetup.h"
#include "testbed/p2p-common/ChannelEcho.h"
#include "testbed/p2p-common/EventLine.h"

namespace {

constexpr int kEchoTimeoutMs = 60000;

std::string echoJson(const std::vector<EchoCheck>& checks, bool& allMatched) {
  std::string json = "[";
  allMatched = true;
  for (const auto& c : checks) {
    allMatched = allMatched && c.matched;
    EventLine item;
    item.number("channel", c.channel)
        .number("sent", static_cast<long long>(c.sent))
        .number("received", static_cast<long long>(c.received))
        .boolean("matched", c.matched);
    if (c.error != 0) {
      item.number("error", c.error);
    }
    json += (json.size() > 1 ? "," : "") + item.str();
  }
  return json + "]";
}

}  // namespace

int runConnect(const CliCommon& common, TestbedOptions& opts) {
  long long flags = PPPP_FLAG_LAN_SEARCH | PPPP_FLAG_P2P | PPPP_FLAG_RELAY;
  long long echoBytes = 0;
  if (!opts.number("flags", 1, 0xFFFFFFFFLL, flags) ||
      !opts.number("echo", 0, 1LL << 32, echoBytes)) {
    std::fprintf(stderr, "p2p-cli: %s\n", opts.error().c_str());
    return 2;
  }
  std::vector<int> channels;
  for (const auto& c : opts.list("channels")) {
    if (c.size() != 1 || c[0] < '0' || c[0] > '3') {
      std::fprintf(stderr, "p2p-cli: --channels wants channels 0 to 3, not '%s'\n", c.c_str());
      return 2;
    }
    channels.push_back(c[0] - '0');
  }
  if (channels.empty()) {
    channels = {0, 1, 2, 3};
  }
  if (!setUpLibrary(common)) {
    return 1;
  }
  const std::string localIp = opts.valueOr("local-ip", "");
  const int handle = PPPP_Connect(common.did.c_str(), static_cast<uint16_t>(common.port),
                                  static_cast<int>(common.timeoutSec), static_cast<uint32_t>(flags),
                                  localIp.empty() ? nullptr : localIp.c_str());
  EventLine line("connect");
  line.text("did", common.did).number("result", handle);
  bool ok = handle >= 0;
  if (handle >= 0) {
    line.raw("session", sessionFacts(handle));
    if (echoBytes > 0) {
      bool matched = false;
      line.raw("echo", echoJson(runEchoCheck(handle, channels, static_cast<uint64_t>(echoBytes),
                                             kEchoTimeoutMs),
                                matched));
      ok = matched;
    }
    PPPP_Close(handle);
  }
  line.print();
  PPPP_DeInitialize();
  return ok ? 0 : 1;
}
