// Network reachability: whether this machine has a usable default route.
//
// A monitor watches the kernel's routing tables and links through a netlink
// route socket. It counts the network as reachable when some default route
// (IPv4 or IPv6, any kind of link: wired, wireless, mobile, tunnels) leaves
// through a link that is up and has its carrier; loopback does not count.
// Its first report after start() is the starting state; afterwards it reports
// each change of the state, never the same state twice in a row. Reports are
// queued on the queue given at construction (the main queue by default).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch.h"

namespace platform {

enum class ReachabilityStatus {
  Undetermined,  // the routing tables could not be read
  NotReachable,
  Reachable,
};

const char* reachabilityStatusName(ReachabilityStatus status);

class ReachabilityMonitor {
 public:
  using Handler = std::function<void(ReachabilityStatus)>;

  // The application's monitor, reporting on the main queue.
  static ReachabilityMonitor& sharedMonitor();

  explicit ReachabilityMonitor(DispatchQueue& reportQueue = mainQueue());
  ~ReachabilityMonitor();
  ReachabilityMonitor(const ReachabilityMonitor&) = delete;
  ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

  // Starts watching (replacing the handler of an earlier start). The netlink
  // socket is opened in the calling thread's network namespace. False, with
  // the reason, when the socket cannot be opened; nothing is reported then.
  bool start(Handler handler, std::string* whyNot = nullptr);
  // Stops watching; no report is queued after it returns (reports already
  // queued are dropped when they run).
  void stop();

  bool isRunning() const;

 private:
  struct State;
  DispatchQueue& reportQueue_;
  std::shared_ptr<State> state_;
};

// Reads the routing tables and links of the calling thread's network
// namespace once and says whether a usable default route exists.
ReachabilityStatus currentReachability();

}  // namespace platform
