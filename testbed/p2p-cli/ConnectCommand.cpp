// p2p-cli's connect: reaches a device by its ID and prints the outcome.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "testbed/p2p-cli/CliSetup.h"
#include "testbed/p2p-common/ChannelEcho.h"
#include "testbed/p2p-common/EventLine.h"

namespace {

// Ends a connect that outlives the run's time limit: the library's own
// time-out covers only part of the set-up (network detection comes first), so
// at the limit the connect is broken off; if the library is still busy a
// second later, the run ends with a time-out line.
class ConnectDeadline {
 public:
  ConnectDeadline(std::string did, std::chrono::seconds limit)
      : did_(std::move(did)), thread_([this, limit] { watch(limit); }) {}
  ~ConnectDeadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ConnectDeadline(const ConnectDeadline&) = delete;
  ConnectDeadline& operator=(const ConnectDeadline&) = delete;

  bool expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, limit, [this] { return done_; })) return;
    expired_ = true;
    lock.unlock();
    PPPP_Connect_Break(did_.c_str());
    PPPP_Connect_BreakAll();
    lock.lock();
    if (changed_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) return;
    // Still inside the library: report and end here, holding the lock so the
    // connect's own line can never follow this one.
    EventLine("connect")
        .text("did", did_)
        .number("result", ERROR_PPPP_TIME_OUT)
        .boolean("timedOut", true)
        .print();
    std::_Exit(1);
  }

  std::string did_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool expired_ = false;
  std::thread thread_;
};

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
    if (json.size() > 1) json += ',';
    json += item.str();
  }
  return json + "]";
}

}  // namespace

int runConnect(const CliCommon& common, TestbedOptions& opts) {
  long long flags = PPPP_FLAG_LAN_SEARCH | PPPP_FLAG_P2P | PPPP_FLAG_RELAY;
  long long echoBytes = 0;
  long long echoTimeoutSec = 60;
  if (!opts.number("flags", 1, 0xFFFFFFFFLL, flags) ||
      !opts.number("echo", 0, 1LL << 32, echoBytes) ||
      !opts.number("echo-timeout", 1, 3600, echoTimeoutSec)) {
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
  int handle = 0;
  bool brokenOff = false;
  {
    const ConnectDeadline deadline(common.did, std::chrono::seconds(common.timeoutSec));
    handle = PPPP_Connect(common.did.c_str(), static_cast<uint16_t>(common.port),
                          static_cast<int>(common.timeoutSec), static_cast<uint32_t>(flags),
                          localIp.empty() ? nullptr : localIp.c_str());
    brokenOff = deadline.expired() && handle < 0;
  }
  EventLine line("connect");
  line.text("did", common.did).number("result", handle);
  if (brokenOff) line.boolean("timedOut", true);
  bool ok = handle >= 0;
  if (handle >= 0) {
    line.raw("session", sessionFacts(handle));
    if (echoBytes > 0) {
      bool matched = false;
      line.raw("echo", echoJson(runEchoCheck(handle, channels, static_cast<uint64_t>(echoBytes),
                                             static_cast<int>(echoTimeoutSec * 1000)),
                                matched));
      ok = matched;
    }
    PPPP_Close(handle);
  }
  line.print();
  PPPP_DeInitialize();
  return ok ? 0 : 1;
}
