/*
 * Wraps the system's UDP sockets, clocks, name lookup and interface queries so that callers deal
 * mostly in IPv4 addresses. g_isIPV6 picks the family of new sockets and the address form used for
 * sending, while received senders are reduced to IPv4 again. A LAN search fills one shared
 * interface list, and the broadcast copies that list, sends to each kept interface and empties it,
 * so each broadcast needs a fresh fill. Receiving goes through one poll loop that keeps its
 * deadline across signals, then reads a single datagram.
 */
#include "sdk/pppp/PPPP_Socket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

// Just the value 1 selects IPv6; the initial -1 behaves as IPv4 throughout this code.
std::atomic<int> g_isIPV6{-1};

namespace {

uint64_t monotonicNs() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// The interface list is filled by a LAN search and read right after it; its
// own lock keeps two searches from tearing it.
struct InterfaceList {
  std::mutex mutex;
  std::array<PPPP_Interface, PPPP_MAX_INTERFACES> entries{};
  int count = 0;
};
InterfaceList& interfaceList() {
  // Built on first use, and the language makes that construction thread-safe; the list's own mutex
  // guards what happens afterwards.
  static InterfaceList list;
  return list;
}

std::atomic<uint16_t> icmpSequence{0};

// Waits until one of `fds` is ready or `timeoutMs` passes; retries when a
// signal interrupts the wait. The poll result.
int pollFor(pollfd* fds, nfds_t count, uint32_t timeoutMs) {
  // The deadline is fixed once, so repeated signals cannot stretch the wait: a 1000 ms wait
  // interrupted after 400 ms polls again for about 600.
  const uint64_t deadline = monotonicNs() + static_cast<uint64_t>(timeoutMs) * 1000000ULL;
  uint32_t remaining = timeoutMs;
  for (;;) {
    // Without the cap, a timeout above INT32_MAX would turn negative in the cast, and poll waits
    // without limit on a negative timeout.
    const int n = poll(fds, count, static_cast<int>(std::min<uint32_t>(remaining, INT32_MAX)));
    if (n >= 0 || errno != EINTR) {
      return n;
    }
    const uint64_t now = monotonicNs();
    // The comparison comes first because the unsigned subtraction would wrap once the deadline has
    // passed.
    remaining = now >= deadline ? 0 : static_cast<uint32_t>((deadline - now) / 1000000ULL);
  }
}

// Reads one datagram and reduces its sender to an IPv4 address.
int readDatagram(int skt, void* buf, size_t len, sockaddr_in* from) {
  // Bytes beyond a short datagram therefore read as 0. The buffer is cleared even when the receive
  // then fails.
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
      // In an IPv4-mapped address, bytes 12 to 15 hold the IPv4 address in network order, so they
      // can be copied unchanged.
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
  // A failed query counts as "not IPv6", which sends PPPP_BindPort down its IPv4 branch.
  return getsockopt(skt, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0 && domain == AF_INET6;
}

}  // namespace

// The value wraps after 2^32 ms, about 49.7 days, so intervals should be taken by unsigned
// subtraction.
uint32_t PPPP_TickMs() { return static_cast<uint32_t>(monotonicNs() / 1000000ULL); }

// Wraps after about 71.6 minutes, so it suits short intervals and seeds.
uint32_t PPPP_TickUs() { return static_cast<uint32_t>(monotonicNs() / 1000ULL); }

// Seeds the C library's generator, which is shared by the whole process.
void PPPP_Srand(unsigned seed) { std::srand(seed); }

int PPPP_Rand() { return std::rand(); }

namespace {
std::atomic<void (*)(const char*)> debugSink{nullptr};
}  // namespace

void PPPP_SetDebugSink(void (*sink)(const char* line)) { debugSink.store(sink); }

void PPPP_DebugPrint(int /*levelMask*/, const char* format, ...) {
  // Loaded once, so clearing the sink between the test and the call cannot lead to a null call.
  void (*sink)(const char*) = debugSink.load();
  if (sink == nullptr) {
    return;
  }
  char line[512];
  va_list args;
  va_start(args, format);
  // Output longer than 511 characters is cut. The sink gets a pointer into this stack buffer, so
  // it must copy the text if it keeps it, and it runs on the caller's thread under whatever locks
  // the caller holds.
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  sink(line);
}

int PPPP_CreateUDPSocket() {
  const int family = g_isIPV6.load() == 1 ? AF_INET6 : AF_INET;
  // The family is settled here for the socket's whole life; a later mode change affects new
  // sockets alone. SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
  const int skt = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return skt < 0 ? -1 : skt;
}

int PPPP_BindPort(int skt, uint16_t port, sockaddr_in* out) {
  // Port 0 would let the system choose a port, which the return value could not name.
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
  // `out` receives the port and a zero address even when the bind failed, so success shows in the
  // return value alone.
  if (out != nullptr) {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
  }
  return rc == 0 ? port : -1;
}

// The negative result names the stage that failed: -1 for no socket, -2 for an option, -3 for the
// bind. The last two close the socket first; on success the caller owns it. The options come
// before the bind because address reuse has no effect on a bind already made.
int setup_listen_port(uint16_t port) {
  const int skt = PPPP_CreateUDPSocket();
  if (skt < 0) {
    return -1;
  }
  const int on = 1;
  if (setsockopt(skt, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
      setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    close(skt);
    return -2;
  }
  if (PPPP_BindPort(skt, port, nullptr) < 0) {
    close(skt);
    return -3;
  }
  return skt;
}

// The address goes through the resolver as text, so the outcome depends on whether the system
// offers an IPv6 form of a numeric IPv4 address. PPPP_V4MappedAddr converts without a lookup. On
// failure `out` is all zero.
int PPPP_MapToIPv6(const sockaddr_in* in, sockaddr_in6* out) {
  std::memset(out, 0, sizeof(*out));
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) {
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* result = nullptr;
  if (getaddrinfo(text, nullptr, &hints, &result) != 0 || result == nullptr) {
    return -1;
  }
  std::memcpy(out, result->ai_addr, std::min<size_t>(result->ai_addrlen, sizeof(*out)));
  freeaddrinfo(result);
  // The lookup was given no service, so the port has to be set after the copy above, which would
  // overwrite an earlier value.
  out->sin6_port = in->sin_port;
  return 0;
}

int PPPP_SendTo(const void* datagram, size_t len, int skt, const sockaddr_in* to) {
  // The mode decides the address form here, not the socket's family as in PPPP_BindPort, so `skt`
  // should have been created under the current mode.
  if (g_isIPV6.load(std::memory_order_relaxed) == 1) {
    sockaddr_in6 six{};
    PPPP_MapToIPv6(to, &six);  // a failed mapping leaves an empty address: the send fails
    return static_cast<int>(sendto(skt, datagram, len, 0, reinterpret_cast<const sockaddr*>(&six), sizeof(six)));
  }
  // Working on a copy lets the family be filled in without touching the caller's address, which
  // may have left it unset.
  sockaddr_in four = *to;
  four.sin_family = AF_INET;
  return static_cast<int>(sendto(skt, datagram, len, 0, reinterpret_cast<const sockaddr*>(&four), sizeof(four)));
}

int PPPP_RecvFrom(int skt, void* buf, size_t len, sockaddr_in* from, uint32_t timeoutMs) {
  pollfd fd{skt, POLLIN, 0};
  const int n = pollFor(&fd, 1, timeoutMs);
  // Poll counts an invalid descriptor as ready, so n is positive and POLLNVAL must be tested
  // separately. Other error states go on to the read, which reports them.
  if (n < 0 || (fd.revents & POLLNVAL) != 0) {
    return -1;
  }
  // 0 means the time ran out; a datagram without any bytes also yields 0 from the read below.
  if (n == 0) {
    return 0;
  }
  return readDatagram(skt, buf, len, from);
}

int PPPP_RecvFrom3(int skt1, int skt2, int skt3, int* readSkt, void* buf, size_t len, sockaddr_in* from,
                   uint32_t timeoutMs) {
  if (readSkt != nullptr) {
    *readSkt = -1;
  }
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  // Negative descriptors are left out, so callers may pass -1 for sockets they do not have; with
  // none left the call fails at once instead of sleeping.
  for (int skt : {skt1, skt2, skt3}) {
    if (skt >= 0) {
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
  // One datagram is read per call, and earlier arguments win: if skt1 and skt3 are both ready,
  // skt1 is read and the datagram on skt3 stays queued for a later call.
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
    return readDatagram(fds[i].fd, buf, len, from);
  }
  return 0;
}

const char* PPPP_AddrToText(int family, const void* rawAddr, char* text, size_t size) {
  if (family != AF_INET && family != AF_INET6) {
    return nullptr;
  }
  // Null also results when `size` is too small for the text.
  return inet_ntop(family, rawAddr, text, static_cast<socklen_t>(size));
}

const char* PPPP_GetLocalIPFor(const sockaddr* dest, char* text, size_t size) {
  socklen_t destLen;
  if (dest->sa_family == AF_INET) {
    destLen = sizeof(sockaddr_in);
  } else if (dest->sa_family == AF_INET6) {
    destLen = sizeof(sockaddr_in6);
  } else {
    // `text` is written although the result is null, so callers must not take a filled buffer as
    // success.
    std::snprintf(text, size, "unknown.(fa=%d)", dest->sa_family);
    return nullptr;
  }
  const int skt = socket(dest->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (skt < 0) {
    return nullptr;
  }
  const char* result = nullptr;
  sockaddr_storage local{};
  socklen_t localLen = sizeof(local);
  // Connecting a UDP socket sends nothing; it makes the system choose a route and with it the
  // source address, which getsockname then reads back.
  if (connect(skt, dest, destLen) == 0 && getsockname(skt, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) {
    const void* raw = local.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
    result = PPPP_AddrToText(local.ss_family, raw, text, size);
  }
  close(skt);
  return result;
}

// Fills `local` with the address alone: its port stays 0, and a failed lookup leaves the address 0
// as well.
const char* PPPP_GetLocalIPToward(const sockaddr_in* dest, sockaddr_in* local, char* text, size_t size) {
  sockaddr_in to = *dest;
  to.sin_family = AF_INET;
  const char* result = PPPP_GetLocalIPFor(reinterpret_cast<const sockaddr*>(&to), text, size);
  if (local != nullptr) {
    std::memset(local, 0, sizeof(*local));
    local->sin_family = AF_INET;
    if (result != nullptr) {
      inet_pton(AF_INET, text, &local->sin_addr);
    }
  }
  return result;
}

int PPPP_GetInterfaces() {
  InterfaceList& list = interfaceList();
  std::lock_guard lock(list.mutex);
  list.count = 0;
  const int skt = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (skt < 0) {
    std::fprintf(stderr, "socket failed: %s\n", std::strerror(errno));
    return 0;
  }
  // The system reports at most what fits here: 2000 bytes hold 50 entries where an ifreq takes 40.
  alignas(ifreq) char buffer[2000];
  ifconf conf{};
  conf.ifc_len = sizeof(buffer);
  conf.ifc_buf = buffer;
  if (ioctl(skt, SIOCGIFCONF, &conf) != 0) {
    std::fprintf(stderr, "ioctl error: %s\n", std::strerror(errno));
    close(skt);
    return 0;
  }
  const size_t entries = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
  const char* previousName = nullptr;
  for (size_t i = 0; i < entries && list.count < PPPP_MAX_INTERFACES; ++i) {
    ifreq entry;
    std::memcpy(&entry, buffer + i * sizeof(ifreq), sizeof(ifreq));
    if (entry.ifr_addr.sa_family != AF_INET) {
      continue;
    }
    char name[IFNAMSIZ] = {};
    std::memcpy(name, entry.ifr_name, IFNAMSIZ - 1);
    // An alias loses its suffix and then matches the interface kept just before it, so eth0,
    // eth0:1, eth1 gives eth0 and eth1. The comparison covers the last kept entry alone, so equal
    // names must be adjacent to merge.
    if (char* colon = std::strchr(name, ':')) {
      *colon = '\0';
    }
    if (previousName != nullptr && std::strcmp(previousName, name) == 0) {
      continue;
    }
    sockaddr_in addr;
    std::memcpy(&addr, &entry.ifr_addr, sizeof(addr));
    ifreq flags{};
    // The flags are asked for under the full name, alias suffix included, not the shortened one.
    std::memcpy(flags.ifr_name, entry.ifr_name, IFNAMSIZ);
    if (ioctl(skt, SIOCGIFFLAGS, &flags) != 0 || (flags.ifr_flags & IFF_UP) == 0) {
      continue;
    }
    PPPP_Interface& kept = list.entries[static_cast<size_t>(list.count)];
    std::memset(&kept, 0, sizeof(kept));
    // The copy takes the full size of kept.name out of `name`, so that field must not be larger
    // than IFNAMSIZ.
    std::memcpy(kept.name, name, sizeof(kept.name));
    inet_ntop(AF_INET, &addr.sin_addr, kept.ip, sizeof(kept.ip));
    kept.addr = addr.sin_addr;
    previousName = kept.name;
    ++list.count;
  }
  close(skt);
  return list.count;
}

void PPPP_FreeInterfaces() {
  InterfaceList& list = interfaceList();
  std::lock_guard lock(list.mutex);
  list.entries = {};
  list.count = 0;
}

bool PPPP_InterfaceAt(int i, PPPP_Interface* out) {
  InterfaceList& list = interfaceList();
  std::lock_guard lock(list.mutex);
  // The bounds test and the copy share one lock, so a search that empties the list meanwhile
  // cannot leave the caller with a half-changed entry.
  if (i < 0 || i >= list.count) {
    return false;
  }
  *out = list.entries[static_cast<size_t>(i)];
  return true;
}

in_addr PPPP_BroadcastAddressOf(in_addr interfaceAddr) {
  // A /24 broadcast whatever the real netmask: the last byte becomes 255.
  in_addr broadcast = interfaceAddr;
  // s_addr is kept in network order, so byte 3 in memory is the last part of the address on any
  // host byte order.
  reinterpret_cast<uint8_t*>(&broadcast.s_addr)[3] = 255;
  return broadcast;
}

int PPPP_BroadcastToInterfaces(const void* datagram, size_t len, int skt, uint16_t port) {
  std::array<PPPP_Interface, PPPP_MAX_INTERFACES> entries;
  int count;
  {
    InterfaceList& list = interfaceList();
    std::lock_guard lock(list.mutex);
    // The sends work on a copy, so the list's lock is not held during network calls.
    entries = list.entries;
    count = list.count;
  }
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    const in_addr addr = entries[static_cast<size_t>(i)].addr;
    // This skips an entry with the standard loopback address; other addresses of the loopback
    // range would pass.
    if (addr.s_addr == htonl(INADDR_LOOPBACK)) {
      continue;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = PPPP_BroadcastAddressOf(addr);
    // A failed send is merely left out of the count, and the remaining interfaces are still tried.
    if (PPPP_SendTo(datagram, len, skt, &to) >= 0) {
      ++sent;
    }
  }
  // This takes the list's lock itself, so the scope that made the copy must have ended by now.
  PPPP_FreeInterfaces();
  return sent;
}

int setMReqOpt(int skt) {
  ip_mreq mreq{};
  inet_pton(AF_INET, PPPP_MREQ_GROUP_ADDR, &mreq.imr_multiaddr);
  // The wildcard leaves the choice of interface for the membership to the system.
  mreq.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(skt, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
    PPPP_DebugPrint(1, "%s IP_ADD_MEMBERSHIP failed. errno=%d", __func__, errno);
    return -1;
  }
  return 0;
}

uint16_t icmp_checksum(const void* data, size_t len) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < len; i += 2) {
    uint16_t word;
    std::memcpy(&word, bytes + i, 2);
    // Words are added as they lie in memory, so the result is stored back without a byte swap. The
    // 32-bit sum cannot overflow for input up to 131074 bytes.
    sum += word;
  }
  if (i < len) {
    uint16_t last = 0;
    // An odd last byte counts as a word whose second byte in memory is 0.
    std::memcpy(&last, bytes + i, 1);
    sum += last;
  }
  // Two folds are needed because the first can carry again: 0x2FFFE becomes 0x10000, then 0x10001,
  // whose low half 0x0001 is inverted to 0xFFFE.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

void icmp_send(const sockaddr_in* dest, uint32_t identifier) {
  const int skt = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (skt < 0) {
    std::printf("failed to icmp_send. errno=%d \n", errno);
    return;
  }
  // Just the low 16 bits survive: 0x12345 is sent as 0x2345.
  const auto id = static_cast<uint16_t>(identifier);
  // An unprivileged ICMP socket writes its bound "port" as the echo
  // identifier; binding it keeps the identifier the caller asked for.
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = id;
  (void)bind(skt, reinterpret_cast<const sockaddr*>(&self), sizeof(self));

  std::array<uint8_t, 64> packet{};
  // The first echo carries 1, and the counter passes from 65535 to 0.
  const uint16_t sequence = static_cast<uint16_t>(icmpSequence.fetch_add(1) + 1);
  const uint32_t stamp = PPPP_TickUs();
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  std::memcpy(&packet[4], &id, 2);
  std::memcpy(&packet[6], &sequence, 2);
  std::memcpy(&packet[8], &stamp, 4);
  // The checksum field must still be zero while the sum is taken, which the zeroed packet ensures,
  // so this step follows all the other fields.
  const uint16_t sum = icmp_checksum(packet.data(), packet.size());
  std::memcpy(&packet[2], &sum, 2);

  sockaddr_in to = *dest;
  to.sin_family = AF_INET;
  const ssize_t n = sendto(skt, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  if (n >= 0) {
    std::printf("icmp_send %d \n", static_cast<int>(n));
  } else {
    std::fprintf(stderr, "icmp_send error: %s\n", std::strerror(errno));
  }
  close(skt);
}

int PPPP_ResolveFirst(const char* host, int family, sockaddr_storage* out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (host == nullptr || getaddrinfo(host, nullptr, &hints, &result) != 0) {
    return -1;
  }
  int rc = -1;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    // Each result overwrites the one before, so with several addresses `out` ends up with the last
    // in the list. A failed lookup leaves it untouched.
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out, ai->ai_addr, std::min<size_t>(ai->ai_addrlen, sizeof(*out)));
    rc = 0;
  }
  freeaddrinfo(result);
  return rc;
}

void PPPP_V4MappedAddr(const sockaddr_in* in, sockaddr_in6* out) {
  std::memset(out, 0, sizeof(*out));
  out->sin6_family = AF_INET6;
  out->sin6_port = in->sin_port;
  // Ten zero bytes, two of 0xFF and then the four IPv4 bytes form the mapped address; the port is
  // already in network order.
  out->sin6_addr.s6_addr[10] = 0xFF;
  out->sin6_addr.s6_addr[11] = 0xFF;
  std::memcpy(&out->sin6_addr.s6_addr[12], &in->sin_addr, 4);
}

bool PPPP_V4FromMapped(const sockaddr_in6* in, sockaddr_in* out) {
  // For other addresses `out` is left as it was, so the result must be checked before using it.
  if (!IN6_IS_ADDR_V4MAPPED(&in->sin6_addr)) {
    return false;
  }
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = in->sin6_port;
  std::memcpy(&out->sin_addr, &in->sin6_addr.s6_addr[12], 4);
  return true;
}

// In IPv6 mode this builds the mapped address directly, so unlike PPPP_SendTo it does no lookup
// per datagram; in other modes the two behave alike.
int PPPP_SendToV4Mapped(const void* datagram, size_t len, int skt, const sockaddr_in* to) {
  if (g_isIPV6.load() != 1) {
    return PPPP_SendTo(datagram, len, skt, to);
  }
  sockaddr_in6 mapped;
  PPPP_V4MappedAddr(to, &mapped);
  return static_cast<int>(sendto(skt, datagram, len, 0, reinterpret_cast<const sockaddr*>(&mapped), sizeof(mapped)));
}
