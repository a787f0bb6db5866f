// p2p-cli --listen: plays the device, one session after another.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Listen.h"
#include "testbed/p2p-cli/CliSetup.h"
#include "testbed/p2p-common/ChannelEcho.h"
#include "testbed/p2p-common/EventLine.h"
#include "testbed/p2p-common/StopSignal.h"

namespace {

// Ends a running listen when the program is asked to stop.
class StopWatcher {
 public:
  // The thread polls every 50 ms. It sets stop_ before breaking the listen, so the loop in
  // runListen already sees the stop when PPPP_Listen returns.
  StopWatcher()
      : thread_([this] {
          while (!done_.load()) {
            if (stopRequested()) {
              stop_.store(true);
              PPPP_Listen_Break();
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  // Joining can take up to one 50 ms sleep, since the thread looks at done_ only between sleeps.
  ~StopWatcher() {
    done_.store(true);
    thread_.join();
  }
  const std::atomic<bool>& stop() const { return stop_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  // Declared last so that both flags are initialised before the thread starts to use them.
  std::thread thread_;
};

}  // namespace

int runListen(const CliCommon& common, TestbedOptions& opts) {
  long long sessions = 0;
  if (!opts.number("sessions", 0, 1000000, sessions)) {
    std::fprintf(stderr, "p2p-cli: %s\n", opts.error().c_str());
    return 2;
  }
  // The time-out shares one word with the flags. Its upper limit of 86400 is below 2^17 (131072),
  // so it occupies only the low 17 bits.
  uint32_t timeoutAndFlags = static_cast<uint32_t>(common.timeoutSec);
  if (opts.has("fast")) {
    timeoutAndFlags |= PPPP_FLAG_FAST;
  }
  if (opts.has("multicast")) {
    timeoutAndFlags |= PPPP_FLAG_MULTICAST;
  }
  const char login = opts.has("no-login") ? 0 : 1;
  const bool echo = !opts.has("no-echo");
  if (!setUpLibrary(common)) {
    return 1;
  }
  int status = 0;
  {
    // Scoped to this block so that the watcher thread has ended before PPPP_DeInitialize runs; it
    // could otherwise call PPPP_Listen_Break on a library already shut down.
    StopWatcher watcher;
    // Only sessions that were opened count as served: with --sessions 2, a listen that times out
    // in between still leaves two to serve. Zero means no limit.
    for (long long served = 0; !watcher.stop().load() && (sessions == 0 || served < sessions);) {
      EventLine("listening").text("did", common.did).print();
      const int handle = PPPP_Listen(common.did.c_str(), timeoutAndFlags,
                                     static_cast<uint16_t>(common.port), login, "testbed");
      if (handle < 0) {
        EventLine("listen-failed").text("did", common.did).number("result", handle).print();
        // A time-out listens again, a break asked for by the user ends with status 0, and other
        // codes end with status 1.
        if (handle != ERROR_PPPP_TIME_OUT) {
          status = handle == ERROR_PPPP_USER_LISTEN_BREAK ? 0 : 1;
          break;
        }
        continue;
      }
      ++served;
      EventLine("ready")
          .text("did", common.did)
          .number("result", handle)
          .raw("session", sessionFacts(handle))
          .print();
      uint64_t echoed = 0;
      int ended = 0;
      if (echo) {
        // Gives 0 when the stop flag ended the echo, otherwise the library code that ended the
        // session.
        ended = serveEcho(handle, watcher.stop(), echoed);
      } else {
        // Hold the session until it fails or the peer closes it.
        while (!watcher.stop().load() &&
               (ended = PPPP_ChannelBufferSize(handle, 0, nullptr, nullptr)) == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
      EventLine("closed")
          .number("result", ended)
          .number("echoed", static_cast<long long>(echoed))
          .print();
      PPPP_ForceClose(handle);
    }
  }
  PPPP_DeInitialize();
  return status;
}
