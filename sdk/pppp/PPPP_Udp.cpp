/*
 * Creates, binds and reads UDP sockets while callers deal only in IPv4 endpoints. The global mode
 * picks the family of new sockets and the form of the destination at each send, whereas binding
 * asks the socket itself for its family. Both receive calls wait in pollFor and then share
 * readDatagram, which turns an IPv6 sender back into an IPv4 one. Local addresses are found by
 * connecting a throwaway datagram socket and asking what the system bound it to.
 */
#include "sdk/pppp/PPPP_Udp.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sdk/pppp/PPPP_AddrInfo.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"

// The checks below compare with 1, so the unset value -1 behaves as IPv4 mode.
std::atomic<int> g_isIPV6{-1};

namespace {

// Waits until one of `fds` is ready or `timeoutMs` passes; retries when a
// signal interrupts the wait. The poll result.
int pollFor(pollfd* fds, nfds_t count, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so repeated signals cannot stretch the wait: a 500 ms wait
  // interrupted after 200 ms goes on with about 300.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  uint32_t remaining = timeoutMs;
  for (;;) {
    // poll takes a signed int and treats a negative one as no timeout, so the cap keeps a huge
    // wait such as 0xFFFFFFFF from turning into -1.
    const int n = poll(fds, count, static_cast<int>(std::min<uint32_t>(remaining, INT32_MAX)));
    if (n >= 0 || errno != EINTR) {
      return n;
    }
    const auto now = Clock::now();
    remaining =
        now >= deadline
            ? 0
            : static_cast<uint32_t>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
  }
}

// Reads one datagram and reduces its sender to an IPv4 address.
int readDatagram(int skt, void* buf, size_t len, sockaddr_in* from) {
  // Clearing first means a datagram shorter than the buffer is followed by zeros, not by bytes of
  // an earlier one. A datagram longer than `len` is cut to it.
  std::memset(buf, 0, len);
  sockaddr_storage sender{};
  socklen_t senderLen = sizeof(sender);
  const ssize_t n = recvfrom(skt, buf, len, 0, reinterpret_cast<sockaddr*>(&sender), &senderLen);
  if (n < 0) {
    return -1;
  }
  if (from != nullptr) {
    std::memset(from, 0, sizeof(*from));
    from->sin_family = AF_INET;
    if (sender.ss_family == AF_INET6) {
      const auto* six = reinterpret_cast<const sockaddr_in6*>(&sender);
      from->sin_port = six->sin6_port;
      // In a mapped address the IPv4 part sits in bytes 12 to 15. Address and port are in network
      // byte order on both sides, so they are copied unconverted.
      std::memcpy(&from->sin_addr, &six->sin6_addr.s6_addr[12], 4);
    } else if (sender.ss_family == AF_INET) {
      const auto* four = reinterpret_cast<const sockaddr_in*>(&sender);
      from->sin_port = four->sin_port;
      from->sin_addr = four->sin_addr;
    }
  }
  return static_cast<int>(n);
}

bool isSocketIPv6(int skt) {
  int domain = 0;
  socklen_t len = sizeof(domain);
  return getsockopt(skt, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0 && domain == AF_INET6;
}

}  // namespace

int PPPP_CreateUDPSocket() {
  const int family = g_isIPV6.load() == 1 ? AF_INET6 : AF_INET;
  const int skt = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return skt < 0 ? -1 : skt;
}

int PPPP_BindPort(int skt, uint16_t port, sockaddr_in* out) {
  if (port == 0) {
    return -1;
  }
  int rc;
  // Bind by the socket's own family: a mode switch after the socket was
  // made must not turn every bind into a failure.
  if (isSocketIPv6(skt)) {
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(port);
    rc = bind(skt, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
  } else {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    rc = bind(skt, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
  }
  // Filled even when the bind failed, so only the return value tells success; with port 0 it is
  // not touched.
  if (out != nullptr) {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
  }
  return rc == 0 ? port : -1;
}

int setup_listen_port(uint16_t port) {
  pppp::OwnedSocket owned(PPPP_CreateUDPSocket());
  const int skt = owned.fd();
  if (skt < 0) {
    return -1;
  }
  const int on = 1;
  // Address reuse has to be set before the bind it is meant to affect.
  if (setsockopt(skt, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
      setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    return -2;
  }
  if (PPPP_BindPort(skt, port, nullptr) < 0) {
    return -3;
  }
  // Gives up ownership, so the socket outlives this function and the caller must close it.
  return owned.release();
}

int PPPP_SendTo(const void* datagram, size_t len, int skt, const sockaddr_in* to) {
  if (g_isIPV6.load(std::memory_order_relaxed) == 1) {
    sockaddr_in6 six{};
    PPPP_MapToIPv6(to, &six);  // a failed mapping leaves an empty address: the send fails
    return static_cast<int>(
        sendto(skt, datagram, len, 0, reinterpret_cast<const sockaddr*>(&six), sizeof(six)));
  }
  sockaddr_in four = *to;
  four.sin_family = AF_INET;
  return static_cast<int>(
      sendto(skt, datagram, len, 0, reinterpret_cast<const sockaddr*>(&four), sizeof(four)));
}

int PPPP_RecvFrom(int skt, void* buf, size_t len, sockaddr_in* from, uint32_t timeoutMs) {
  pollfd fd{skt, POLLIN, 0};
  const int n = pollFor(&fd, 1, timeoutMs);
  // poll reports a closed descriptor as ready with POLLNVAL rather than failing. Other error
  // events go on to the read, which returns -1 for a pending socket error.
  if (n < 0 || (fd.revents & POLLNVAL) != 0) {
    return -1;
  }
  if (n == 0) {
    return 0;
  }
  return readDatagram(skt, buf, len, from);
}

int PPPP_RecvFrom3(int skt1, int skt2, int skt3, int* readSkt, void* buf, size_t len,
                   sockaddr_in* from, uint32_t timeoutMs) {
  if (readSkt != nullptr) {
    *readSkt = -1;
  }
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  for (int skt : {skt1, skt2, skt3}) {
    if (skt >= 0) {
      // Packs the present sockets to the front: with -1, 5 and 7 the array holds 5 and 7 and
      // `count` is 2. The kept order gives the priority below.
      fds[count++] = pollfd{skt, POLLIN, 0};
    }
  }
  if (count == 0) {
    return -1;
  }
  const int n = pollFor(fds.data(), count, timeoutMs);
  if (n < 0) {
    return -1;
  }
  if (n == 0) {
    return 0;
  }
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) {
      continue;
    }
    if ((fds[i].revents & POLLNVAL) != 0) {
      return -1;
    }
    if (readSkt != nullptr) {
      *readSkt = fds[i].fd;
    }
    // One datagram per call: when 5 and 7 are both ready, 5 is read and the datagram on 7 stays
    // queued for a later call. `readSkt` is already set, so a failed read still names its socket.
    return readDatagram(fds[i].fd, buf, len, from);
  }
  return 0;
}

const char* PPPP_AddrToText(int family, const void* rawAddr, char* text, size_t size) {
  if (family != AF_INET && family != AF_INET6) {
    return nullptr;
  }
  return inet_ntop(family, rawAddr, text, static_cast<socklen_t>(size));
}

const char* PPPP_GetLocalIPFor(const sockaddr* dest, char* text, size_t size) {
  socklen_t destLen;
  if (dest->sa_family == AF_INET) {
    destLen = sizeof(sockaddr_in);
  } else if (dest->sa_family == AF_INET6) {
    destLen = sizeof(sockaddr_in6);
  } else {
    std::snprintf(text, size, "unknown.(fa=%d)", dest->sa_family);
    return nullptr;
  }
  const pppp::OwnedSocket owned(socket(dest->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  const int skt = owned.fd();
  if (skt < 0) {
    return nullptr;
  }
  const char* result = nullptr;
  sockaddr_storage local{};
  socklen_t localLen = sizeof(local);
  // Connecting a datagram socket sends nothing; it makes the system choose a route and with it the
  // local address that getsockname then returns.
  if (connect(skt, dest, destLen) == 0 &&
      getsockname(skt, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) {
    const void* raw =
        local.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
    result = PPPP_AddrToText(local.ss_family, raw, text, size);
  }
  return result;
}

const char* PPPP_GetLocalIPToward(const sockaddr_in* dest, sockaddr_in* local, char* text,
                                  size_t size) {
  sockaddr_in to = *dest;
  to.sin_family = AF_INET;
  const char* result = PPPP_GetLocalIPFor(reinterpret_cast<const sockaddr*>(&to), text, size);
  if (local != nullptr) {
    std::memset(local, 0, sizeof(*local));
    local->sin_family = AF_INET;
    // The text is parsed back only after a success; otherwise the address in `local` stays all
    // zero.
    if (result != nullptr) {
      inet_pton(AF_INET, text, &local->sin_addr);
    }
  }
  return result;
}

void PPPP_V4MappedAddr(const sockaddr_in* in, sockaddr_in6* out) {
  std::memset(out, 0, sizeof(*out));
  out->sin6_family = AF_INET6;
  out->sin6_port = in->sin_port;
  // The memset supplies the ten leading zero bytes of the mapped prefix; IPv4 bytes 10 0 0 7 land
  // in positions 12 to 15.
  out->sin6_addr.s6_addr[10] = 0xFF;
  out->sin6_addr.s6_addr[11] = 0xFF;
  std::memcpy(&out->sin6_addr.s6_addr[12], &in->sin_addr, 4);
}

bool PPPP_V4FromMapped(const sockaddr_in6* in, sockaddr_in* out) {
  if (!IN6_IS_ADDR_V4MAPPED(&in->sin6_addr)) {
    return false;
  }
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = in->sin6_port;
  std::memcpy(&out->sin_addr, &in->sin6_addr.s6_addr[12], 4);
  return true;
}

// Builds the mapped address itself, without the PPPP_MapToIPv6 step of PPPP_SendTo, so no mapping
// can fail before the send.
int PPPP_SendToV4Mapped(const void* datagram, size_t len, int skt, const sockaddr_in* to) {
  if (g_isIPV6.load() != 1) {
    return PPPP_SendTo(datagram, len, skt, to);
  }
  sockaddr_in6 mapped;
  PPPP_V4MappedAddr(to, &mapped);
  return static_cast<int>(
      sendto(skt, datagram, len, 0, reinterpret_cast<const sockaddr*>(&mapped), sizeof(mapped)));
}
