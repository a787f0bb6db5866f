/*
 * Finds out whether a usable default route exists by asking the kernel over a netlink route
 * socket, and watches for changes of that answer. currentReachability() dumps the links, then the
 * routes, and matches them by interface index. start() opens another socket, subscribed to change
 * events, and an eventfd; its watcher thread polls both, runs currentReachability() again after an
 * event and queues a changed result for the handler. stop() signals the eventfd, joins the thread
 * and then closes both descriptors. Queued reports share the State and check its generation before
 * they call the handler.
 */
#include "platform/reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace platform {
namespace {

constexpr const char* kTag = "reachability";

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  // The source is left at -1, so a descriptor has one owner and is closed once.
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the very descriptor it should keep.
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Call it right after the failing call, before another one can change errno.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// `groups` is a bit mask of the multicast groups to receive; 0 gives a socket used for requests
// alone. On failure the result is an empty Fd.
Fd openRouteSocket(unsigned groups, std::string* whyNot) {
  Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd) {
    if (whyNot) *whyNot = errnoText("netlink socket");
    return {};
  }
  // nl_pid stays 0, which lets the kernel assign a free port id, so several of these sockets can
  // be open at once.
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    if (whyNot) *whyNot = errnoText("netlink bind");
    return {};
  }
  return fd;
}

// Receives one datagram; only the kernel (port id 0) is listened to, so no
// other process on the machine can feed the monitor made-up routes.
// Returns the bytes received (0 for a datagram from someone else), -1 on error.
ssize_t receiveFromKernel(int fd, std::span<std::byte> buffer, int flags) {
  sockaddr_nl from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), flags,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) return -1;
  if (fromLength != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) return 0;
  return n;
}

// Sends a dump request and hands every answer message to `onMessage`.
// False when the dump could not be completed.
template <typename Request>
bool dump(int fd, std::uint16_t type, const Request& body,
          const std::function<void(const nlmsghdr&)>& onMessage) {
  struct {
    nlmsghdr head;
    Request body;
  } request{};
  // The length covers header and body: 16 + 12 = 28 bytes for an rtmsg, 16 + 16 = 32 for an
  // ifinfomsg.
  request.head.nlmsg_len = NLMSG_LENGTH(sizeof(Request));
  request.head.nlmsg_type = type;
  request.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  // Shared by the threads that run this request type. Successive dumps on one socket get different
  // numbers, so the loop below can skip answers left over from a dump that was given up early.
  static std::atomic<std::uint32_t> sequence{1};
  request.head.nlmsg_seq = sequence++;
  request.body = body;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.head.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0) {
    log::warning(kTag, errnoText("netlink dump request"));
    return false;
  }
  std::vector<std::byte> buffer(64 * 1024);
  // An answer may span several datagrams, so its end is the NLMSG_DONE message and not the end of
  // a datagram. A datagram from another sender comes back as 0 bytes: the inner loop then does
  // nothing and the next one is awaited.
  for (;;) {
    const ssize_t n = receiveFromKernel(fd, buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      log::warning(kTag, errnoText("netlink dump"));
      return false;
    }
    int left = static_cast<int>(n);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_seq != request.head.nlmsg_seq) continue;
      if (message->nlmsg_type == NLMSG_DONE) return true;
      if (message->nlmsg_type == NLMSG_ERROR) {
        log::warning(kTag, "netlink dump answered with an error");
        return false;
      }
      onMessage(*message);
    }
  }
}

// ifindex -> interface flags (IFF_*).
std::map<int, unsigned> readLinks(int fd, bool* ok) {
  // When the dump fails, `*ok` is false and this map holds just the links that arrived before the
  // failure.
  std::map<int, unsigned> links;
  ifinfomsg request{};
  request.ifi_family = AF_UNSPEC;
  *ok = dump(fd, RTM_GETLINK, request, [&](const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
      return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    links[info->ifi_index] = info->ifi_flags;
  });
  return links;
}

struct DefaultRoute {
  std::vector<int> outputLinks;  // empty when the route names no link (a next-hop object)
};

// Appends to `routes`, so one list can gather both address families.
void readDefaultRoutes(int fd, unsigned char family, std::vector<DefaultRoute>& routes, bool* ok) {
  rtmsg request{};
  request.rtm_family = family;
  *ok = dump(fd, RTM_GETROUTE, request, [&](const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
      return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
    // A destination prefix of length 0 matches any address, which is what makes a default route; a
    // /24 route has length 24 and is left out. The type test drops defaults that refuse traffic,
    // such as unreachable or blackhole routes.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
    if ((route->rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) != 0) return;
    DefaultRoute found;
    int left = static_cast<int>(RTM_PAYLOAD(&message));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
      if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int)) {
        int index = 0;
        std::memcpy(&index, RTA_DATA(attribute), sizeof index);
        found.outputLinks.push_back(index);
      } else if (attribute->rta_type == RTA_MULTIPATH) {
        // One attribute packs several hops, each stating its own length. That length is checked
        // before stepping on: a length of 0 would keep the loop on the same hop for good, and one
        // beyond hopsLeft would lead past the attribute.
        int hopsLeft = static_cast<int>(RTA_PAYLOAD(attribute));
        const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
        while (hopsLeft >= static_cast<int>(sizeof(rtnexthop)) &&
               hop->rtnh_len >= sizeof(rtnexthop) && hop->rtnh_len <= hopsLeft) {
          if ((hop->rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) == 0)
            found.outputLinks.push_back(hop->rtnh_ifindex);
          hopsLeft -= RTNH_ALIGN(hop->rtnh_len);
          hop = RTNH_NEXT(hop);
        }
        // Pushing an empty list here would make currentReachability() take the route for one
        // through a next-hop object and count it as reachable.
        if (found.outputLinks.empty()) return;  // every hop is down
      }
    }
    routes.push_back(std::move(found));
  });
}

// An index missing from the map counts as unusable, for example a link that appeared after the
// link dump. Flags 0x41 (up 0x1, running 0x40) pass; 0x49 fails because it adds loopback 0x8, and
// 0x1 alone fails because the link is not running.
bool linkIsUsable(const std::map<int, unsigned>& links, int index) {
  const auto link = links.find(index);
  if (link == links.end()) return false;
  const unsigned flags = link->second;
  return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
}

}  // namespace

const char* reachabilityStatusName(ReachabilityStatus status) {
  switch (status) {
    case ReachabilityStatus::Undetermined:
      return "undetermined";
    case ReachabilityStatus::NotReachable:
      return "not reachable";
    case ReachabilityStatus::Reachable:
      return "reachable";
  }
  // Reached just for a value outside the three enumerators, such as one made by a cast.
  return "?";
}

ReachabilityStatus currentReachability() {
  std::string why;
  // No groups: this socket carries the three dumps below, one after another, and no change events
  // that could mix with their answers.
  const Fd fd = openRouteSocket(0, &why);
  if (!fd) {
    log::warning(kTag, why);
    return ReachabilityStatus::Undetermined;
  }
  bool linksOk = false;
  const auto links = readLinks(fd.get(), &linksOk);
  std::vector<DefaultRoute> routes;
  bool v4Ok = false;
  bool v6Ok = false;
  readDefaultRoutes(fd.get(), AF_INET, routes, &v4Ok);
  readDefaultRoutes(fd.get(), AF_INET6, routes, &v6Ok);
  // Without the links no route can be judged, but one address family that could be read is enough
  // to go on.
  if (!linksOk || (!v4Ok && !v6Ok)) return ReachabilityStatus::Undetermined;
  for (const DefaultRoute& route : routes) {
    // A route through a next-hop object names no link here; the kernel
    // withdraws such routes when their link goes, so it counts as it stands.
    if (route.outputLinks.empty()) return ReachabilityStatus::Reachable;
    // One usable link is enough, so a multipath route counts while at least one of its hops works.
    for (int index : route.outputLinks) {
      if (linkIsUsable(links, index)) return ReachabilityStatus::Reachable;
    }
  }
  return ReachabilityStatus::NotReachable;
}

// Held by a shared_ptr while reports keep a weak_ptr: a report still queued when the monitor is
// destroyed finds it expired and returns, instead of touching freed memory.
struct ReachabilityMonitor::State {
  std::mutex mutex;
  Handler handler;
  std::uint64_t generation = 0;  // a report runs only while its start is current
  bool running = false;
  Fd events;  // netlink socket subscribed to link, address and route changes
  Fd wakeUp;  // eventfd that tells the watcher to end
  std::thread watcher;
};

ReachabilityMonitor& ReachabilityMonitor::sharedMonitor() {
  static ReachabilityMonitor monitor;
  return monitor;
}

// Keeps a reference, so the queue must outlive the monitor; the watcher thread calls async() on it
// until stop() has joined it.
ReachabilityMonitor::ReachabilityMonitor(DispatchQueue& reportQueue)
    : reportQueue_(reportQueue), state_(std::make_shared<State>()) {}

ReachabilityMonitor::~ReachabilityMonitor() { stop(); }

bool ReachabilityMonitor::isRunning() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

bool ReachabilityMonitor::start(Handler handler, std::string* whyNot) {
  // An earlier watch ends even if this start then fails, which leaves the monitor stopped.
  stop();
  constexpr unsigned groups =
      RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  // Subscribed before the watcher first reads the state. A change between that read and the first
  // poll() waits in this socket and wakes the thread; subscribing later would miss it.
  Fd events = openRouteSocket(groups, whyNot);
  if (!events) return false;
  Fd wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeUp) {
    if (whyNot) *whyNot = errnoText("eventfd");
    return false;
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
    generation = ++state_->generation;
    state_->running = true;
    state_->events = std::move(events);
    state_->wakeUp = std::move(wakeUp);
  }
  const int eventsFd = state_->events.get();
  const int wakeUpFd = state_->wakeUp.get();
  std::weak_ptr<State> weakState = state_;
  DispatchQueue& queue = reportQueue_;
  auto report = [weakState, generation, &queue](ReachabilityStatus status) {
    queue.async([weakState, generation, status] {
      const auto state = weakState.lock();
      if (!state) return;
      Handler handler;
      {
        std::lock_guard lock(state->mutex);
        // Drops reports of an earlier start. The first start has generation 1; a second one calls
        // stop(), giving 2, and then takes 3, so a report queued under 1 no longer matches
        // although running is true again.
        if (!state->running || state->generation != generation) return;
        // Copied so that it is called without the mutex: a handler may then call start(), stop()
        // or isRunning(), which lock it.
        handler = state->handler;
      }
      if (handler) handler(status);
    });
  };
  // The thread is made here, so it watches the caller's network namespace.
  state_->watcher = std::thread([eventsFd, wakeUpFd, report] {
    ReachabilityStatus last = currentReachability();
    report(last);
    std::array<pollfd, 2> watched{pollfd{eventsFd, POLLIN, 0}, pollfd{wakeUpFd, POLLIN, 0}};
    std::vector<std::byte> buffer(64 * 1024);
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        log::error(kTag, errnoText("poll"));
        return;
      }
      // Tested before the events, so a stop is not delayed by another read of the tables.
      if (watched[1].revents != 0) return;
      // What changed is not looked at: the whole state is read again.
      // A full receive buffer (ENOBUFS) lost some events, which a fresh read
      // covers as well.
      bool fromKernel = false;
      // Empties the socket first, so a burst of messages costs one read of the tables.
      // MSG_DONTWAIT makes the receive fail instead of block once nothing is left, which ends the
      // loop.
      for (;;) {
        const ssize_t n = receiveFromKernel(eventsFd, buffer, MSG_DONTWAIT);
        if (n < 0 && errno == ENOBUFS) {
          fromKernel = true;
          continue;
        }
        if (n < 0) break;
        if (n > 0) fromKernel = true;
      }
      if (!fromKernel) continue;
      const ReachabilityStatus now = currentReachability();
      if (now != last) {
        log::info(kTag, "network ", reachabilityStatusName(now));
        last = now;
        report(now);
      }
    }
  });
  return true;
}

void ReachabilityMonitor::stop() {
  std::thread watcher;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->running) return;
    state_->running = false;
    ++state_->generation;
    // An eventfd takes an 8-byte integer. The watcher does not read it back, so it stays readable
    // and is noticed even if the thread is busy with a dump when the signal comes.
    const std::uint64_t one = 1;
    if (::write(state_->wakeUp.get(), &one, sizeof one) < 0)
      log::error(kTag, errnoText("eventfd write"));
    watcher = std::move(state_->watcher);
  }
  // Joined without the mutex, so isRunning() and queued reports are not held up while the watcher
  // finishes a dump.
  if (watcher.joinable()) watcher.join();
  std::lock_guard lock(state_->mutex);
  // Closed after the join because the watcher uses the bare descriptor numbers; closed earlier, a
  // number could be reused for another file while the thread still polls it.
  state_->events.reset();
  state_->wakeUp.reset();
}

}  // namespace platform
