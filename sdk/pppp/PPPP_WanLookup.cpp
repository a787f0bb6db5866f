/*
 * Finds this machine's public address by fetching a page from a configured host over TCP and
 * cutting the address out of the answer. The lookup copies the host under a mutex, picks a service
 * address that passes a datagram probe, then connects, sends one request and reads once. A failure
 * at any step logs its reason and ends the lookup with nothing. The host is the only state shared
 * between calls.
 */
#include "sdk/pppp/PPPP_WanLookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

// Applies to each poll separately, so the connect and the answer each get the full 2 seconds.
constexpr int kWaitMs = 2000;
constexpr size_t kReceiveSize = 1024;
constexpr size_t kLookedAt = 512;
constexpr size_t kMaxAddressText = 40;

std::mutex hostMutex;
std::string lookupHost;  // guarded by hostMutex

// Owns the list from getaddrinfo and frees it on every return path. Copying is deleted because two
// owners would free the same list; out() is for an empty object, as a list already held would be
// overwritten and lost.
class AddrInfo {
 public:
  AddrInfo() = default;
  ~AddrInfo() {
    if (list_ != nullptr) {
      freeaddrinfo(list_);
    }
  }
  AddrInfo(const AddrInfo&) = delete;
  AddrInfo& operator=(const AddrInfo&) = delete;
  addrinfo** out() { return &list_; }
  const addrinfo* first() const { return list_; }

 private:
  addrinfo* list_ = nullptr;
};

// The first resolved address of `family` that a datagram socket can be
// connected to (nothing is sent by that).
bool resolveService(const std::string& host, int family, sockaddr_storage& out, socklen_t& outLen) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  AddrInfo found;
  if (getaddrinfo(host.c_str(), PPPP_WAN_LOOKUP_PORT, &hints, found.out()) != 0) {
    return false;
  }
  for (const addrinfo* a = found.first(); a != nullptr; a = a->ai_next) {
    // Connecting a datagram socket fails at once when the system has no route, so such an address
    // is skipped without a TCP attempt.
    pppp::OwnedSocket probe(socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (probe.fd() >= 0 && connect(probe.fd(), a->ai_addr, a->ai_addrlen) == 0 &&
        a->ai_addrlen <= sizeof out) {
      std::memcpy(&out, a->ai_addr, a->ai_addrlen);
      outLen = a->ai_addrlen;
      return true;
    }
  }
  return false;
}

bool waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, kWaitMs) == 1 && (p.revents & events) != 0;
}

// A connect that gives up after the wait instead of the system's long retries.
bool connectWithin(int fd, const sockaddr_storage& to, socklen_t len) {
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&to), len) == 0;
  if (!ok && errno == EINPROGRESS && waitFor(fd, POLLOUT)) {
    int error = 0;
    socklen_t errorLen = sizeof error;
    // A socket also turns writable when its connect has failed, so SO_ERROR decides.
    ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLen) == 0 && error == 0;
  }
  // Puts the earlier flags back, so that the later send and recv block as before.
  fcntl(fd, F_SETFL, flags);
  return ok;
}

std::string requestFor(const std::string& host) {
  return "GET / HTTP/1.1\r\n"
         "Host: " +
         host +
         "\r\n"
         "Connection: keep-alive\r\n"
         "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0 Safari/537.36\r\n"
         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
         "Accept-Encoding: gzip, deflate\r\n"
         "Accept-Language: en-US,en;q=0.9\r\n"
         "\r\n";
}

std::optional<std::string> failed(const char* why, int family) {
  PPPP_DebugPrint(1, "%s] %s (family %d)", "PPPP_LookupWanAddress", why, family);
  return std::nullopt;
}

}  // namespace

void PPPP_SetWanLookupHost(const char* host) {
  std::lock_guard lock(hostMutex);
  lookupHost = host != nullptr ? host : "";
}

std::string PPPP_WanLookupHost() {
  std::lock_guard lock(hostMutex);
  return lookupHost;
}

std::optional<std::string> PPPP_WanAddressInPage(std::span<const char> page) {
  const auto seen = page.first(std::min(page.size(), kLookedAt));
  // Adding to `i` instead of subtracting from the unsigned size keeps an empty page from wrapping
  // around.
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    // Plain char may be signed, where 0xBC reads as -68 and would never match; hence the casts.
    if (static_cast<unsigned char>(seen[i]) == 0xBC &&
        static_cast<unsigned char>(seen[i + 1]) == 0x9A) {
      std::string text;
      for (size_t j = i + 2; j < seen.size() && text.size() < kMaxAddressText; ++j) {
        if (seen[j] == '<' || seen[j] == '/') {
          break;
        }
        text += seen[j];
      }
      // The bytes BC 9A x y < give "xy". The text is not checked to be an address, and it is empty
      // when a terminator follows the marker at once.
      return text;
    }
  }
  return std::nullopt;
}

std::optional<std::string> PPPP_LookupWanAddress(int family) {
  const std::string host = PPPP_WanLookupHost();
  if (host.empty()) {
    return failed("no lookup service set", family);
  }
  pppp::OwnedSocket tcp(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (tcp.fd() < 0) {
    return failed("no socket", family);
  }
  sockaddr_storage service{};
  socklen_t serviceLen = 0;
  if (!resolveService(host, family, service, serviceLen)) {
    return failed("no address for the lookup service", family);
  }
  if (!connectWithin(tcp.fd(), service, serviceLen)) {
    return failed("connect failed", family);
  }
  const std::string request = requestFor(host);
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE;
  // a partial send counts as a failure.
  if (send(tcp.fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return failed("send failed", family);
  }
  if (!waitFor(tcp.fd(), POLLIN)) {
    return failed("no answer", family);
  }
  char page[kReceiveSize];
  // Reads once, since a keep-alive connection may stay open after the page. HTTP headers are not
  // stripped and count towards the 512 bytes searched.
  const ssize_t n = recv(tcp.fd(), page, sizeof page, 0);
  if (n <= 0) {
    return failed("receive failed", family);
  }
  auto address = PPPP_WanAddressInPage(std::span<const char>(page, static_cast<size_t>(n)));
  if (!address) {
    return failed("no address in the answer", family);
  }
  PPPP_DebugPrint(1, "wan_ip=%s\n", address->c_str());
  return address;
}
