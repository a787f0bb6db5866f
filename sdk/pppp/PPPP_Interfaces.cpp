/*
 * Keeps one process-wide list of the IPv4 interfaces that are up and sends LAN-search datagrams to
 * their broadcast addresses. PPPP_GetInterfaces has to run before each PPPP_BroadcastToInterfaces,
 * because the broadcast empties the list when it is done. Each function that touches the list
 * takes its lock itself, so none of them may be called with that lock held. Joining the multicast
 * group is separate and uses no list.
 */
#include "sdk/pppp/PPPP_Interfaces.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

// The interface list is filled by a LAN search and read right after it; its
// own lock keeps two searches from tearing it.
struct InterfaceList {
  std::mutex mutex;
  std::array<PPPP_Interface, PPPP_MAX_INTERFACES> entries{};
  int count = 0;
};
InterfaceList& interfaceList() {
  static InterfaceList list;
  return list;
}

}  // namespace

int PPPP_GetInterfaces() {
  InterfaceList& list = interfaceList();
  std::lock_guard lock(list.mutex);
  list.count = 0;
  const pppp::OwnedSocket owned(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const int skt = owned.fd();
  if (skt < 0) {
    std::fprintf(stderr, "socket failed: %s\n", std::strerror(errno));
    return 0;
  }
  alignas(ifreq) char buffer[2000];
  ifconf conf{};
  conf.ifc_len = sizeof(buffer);
  conf.ifc_buf = buffer;
  if (ioctl(skt, SIOCGIFCONF, &conf) != 0) {
    std::fprintf(stderr, "ioctl error: %s\n", std::strerror(errno));
    return 0;
  }
  // The kernel sets ifc_len to the number of bytes it filled, so the quotient counts the records
  // returned, not the room in the buffer.
  const size_t entries = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
  // Points into list.entries, which stay in place while the lock is held, so the name remains
  // valid across passes.
  const char* previousName = nullptr;
  for (size_t i = 0; i < entries && list.count < PPPP_MAX_INTERFACES; ++i) {
    ifreq entry;
    std::memcpy(&entry, buffer + i * sizeof(ifreq), sizeof(ifreq));
    if (entry.ifr_addr.sa_family != AF_INET) {
      continue;
    }
    char name[IFNAMSIZ] = {};
    std::memcpy(name, entry.ifr_name, IFNAMSIZ - 1);
    // An alias such as "eth0:1" is cut to "eth0", so that it compares equal to its parent
    // interface.
    if (char* colon = std::strchr(name, ':')) {
      *colon = '\0';
    }
    // Only the last kept entry is compared, so an interface keeps its first usable address and
    // further ones listed directly after it are dropped.
    if (previousName != nullptr && std::strcmp(previousName, name) == 0) {
      continue;
    }
    sockaddr_in addr;
    std::memcpy(&addr, &entry.ifr_addr, sizeof(addr));
    ifreq flags{};
    // The flags are asked for under the full name, alias suffix included, not under the shortened
    // one.
    std::memcpy(flags.ifr_name, entry.ifr_name, IFNAMSIZ);
    if (ioctl(skt, SIOCGIFFLAGS, &flags) != 0 || (flags.ifr_flags & IFF_UP) == 0) {
      continue;
    }
    PPPP_Interface& kept = list.entries[static_cast<size_t>(list.count)];
    std::memset(&kept, 0, sizeof(kept));
    std::memcpy(kept.name, name, sizeof(kept.name));
    inet_ntop(AF_INET, &addr.sin_addr, kept.ip, sizeof(kept.ip));
    kept.addr = addr.sin_addr;
    previousName = kept.name;
    ++list.count;
  }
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
  if (i < 0 || i >= list.count) {
    return false;
  }
  *out = list.entries[static_cast<size_t>(i)];
  return true;
}

in_addr PPPP_BroadcastAddressOf(in_addr interfaceAddr) {
  // A /24 broadcast whatever the real netmask: the last byte becomes 255.
  in_addr broadcast = interfaceAddr;
  reinterpret_cast<uint8_t*>(&broadcast.s_addr)[3] = 255;
  return broadcast;
}

int PPPP_BroadcastToInterfaces(const void* datagram, size_t len, int skt, uint16_t port) {
  std::array<PPPP_Interface, PPPP_MAX_INTERFACES> entries;
  int count;
  {
    InterfaceList& list = interfaceList();
    std::lock_guard lock(list.mutex);
    // Works on a copy so that the lock is not held while sending; it also has to be free again
    // before PPPP_FreeInterfaces takes it below.
    entries = list.entries;
    count = list.count;
  }
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    const in_addr addr = entries[static_cast<size_t>(i)].addr;
    if (addr.s_addr == htonl(INADDR_LOOPBACK)) {
      continue;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = PPPP_BroadcastAddressOf(addr);
    if (PPPP_SendTo(datagram, len, skt, &to) >= 0) {
      ++sent;
    }
  }
  PPPP_FreeInterfaces();
  return sent;
}

int setMReqOpt(int skt) {
  ip_mreq mreq{};
  inet_pton(AF_INET, PPPP_MREQ_GROUP_ADDR, &mreq.imr_multiaddr);
  // With no interface named, the system chooses the one on which the group is joined.
  mreq.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(skt, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
    PPPP_DebugPrint(1, "%s IP_ADD_MEMBERSHIP failed. errno=%d", __func__, errno);
    return -1;
  }
  return 0;
}
