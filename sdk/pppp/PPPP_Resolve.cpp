/*
 * Turns server names into socket addresses and tests whether a datagram of one IP version can
 * leave this machine. Every lookup goes through lookUp, which asks getaddrinfo for datagram
 * addresses and owns the returned list. The name functions are stacked: PPPP___ResolveHostName
 * calls get_ipv4addr_byname, which calls PPPP_ResolveName, and each layer narrows the result. The
 * address mode g_isIPV6 is only read here; the probe targets are the one piece of state kept,
 * under their own mutex.
 */
#include "sdk/pppp/PPPP_Resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

// The probe targets: public DNS servers unless a caller moved them.
struct ProbeTargets {
  std::mutex mutex;
  std::string ipv4 = "8.8.8.8";
  std::string ipv6 = "2001:4860:4860::8888";
};
ProbeTargets& probeTargets() {
  static ProbeTargets targets;
  return targets;
}

struct AddrInfoFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// getaddrinfo into an owned list; the getaddrinfo result.
int lookUp(const char* host, const char* service, int family, int flags, AddrInfoList& out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = flags;
  addrinfo* result = nullptr;
  const int rc = getaddrinfo(host, service, &hints, &result);
  // The list pointer is meaningful only when rc is 0, so a failure stores null, for which
  // unique_ptr never runs the deleter.
  out.reset(rc == 0 ? result : nullptr);
  return rc;
}

bool isDottedIPv4(const char* name) {
  in_addr a{};
  return inet_pton(AF_INET, name, &a) == 1;
}

}  // namespace

void PPPP_SetReachabilityProbe(const char* ipv4Host, const char* ipv6Host) {
  ProbeTargets& t = probeTargets();
  std::lock_guard lock(t.mutex);
  if (ipv4Host != nullptr) {
    t.ipv4 = ipv4Host;
  }
  if (ipv6Host != nullptr) {
    t.ipv6 = ipv6Host;
  }
}

int detect_IPV6_4(int version) {
  const int family = version == 6 ? AF_INET6 : AF_INET;
  std::string host;
  {
    ProbeTargets& t = probeTargets();
    std::lock_guard lock(t.mutex);
    // The text is copied under the lock, so the slow lookup and the send run without it and a
    // concurrent PPPP_SetReachabilityProbe cannot change the string in use.
    host = version == 6 ? t.ipv6 : t.ipv4;
  }
  const pppp::OwnedSocket owned(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  const int skt = owned.fd();
  if (skt < 0) {
    return 0;
  }
  AddrInfoList results;
  if (lookUp(host.c_str(), PPPP_PROBE_SERVICE, family, AI_ADDRCONFIG, results) != 0) {
    return -1;
  }
  int sent = 0;
  for (const addrinfo* a = results.get(); a != nullptr && sent == 0; a = a->ai_next) {
    if (a->ai_family != family) {
      continue;
    }
    // For UDP, success means that the system found a route and accepted the byte, not that it
    // arrived. The first success ends the loop.
    if (sendto(skt, "H", 1, 0, a->ai_addr, a->ai_addrlen) == 1) {
      sent = 1;
    }
  }
  return sent;
}

int PPPP_ResolveName(const char* name, sockaddr_storage* out) {
  if (name == nullptr || out == nullptr) {
    return -1;
  }
  std::string dotted = name;
  if (std::strcmp(name, "255.255.255.255") != 0 && !isDottedIPv4(name)) {
    AddrInfoList hosts;
    if (lookUp(name, nullptr, AF_INET, 0, hosts) != 0 || hosts == nullptr) {
      return -1;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* first = reinterpret_cast<const sockaddr_in*>(hosts->ai_addr);
    inet_ntop(AF_INET, &first->sin_addr, text, sizeof text);
    dotted = text;
  }
  const bool ipv6 = g_isIPV6.load() == 1;
  // Dotted text may stand for the last four bytes of an IPv6 literal, so the name has to be
  // reduced to a.b.c.d first. Bytes 12 to 15 of the result then hold a, b, c and d, which is where
  // get_ipv4addr_byname reads them back.
  const std::string target = ipv6 ? "64:ff9b::" + dotted : dotted;
  AddrInfoList results;
  if (lookUp(target.c_str(), "0", ipv6 ? AF_INET6 : AF_INET, 0, results) != 0) {
    return -1;
  }
  if (results == nullptr) {
    return -2;
  }
  std::memset(out, 0, sizeof *out);
  std::memcpy(out, results->ai_addr, std::min<size_t>(results->ai_addrlen, sizeof *out));
  return 0;
}

int get_ipv4addr_byname(const char* name, in_addr* out) {
  sockaddr_storage resolved{};
  const int rc = PPPP_ResolveName(name, &resolved);
  if (rc != 0) {
    return rc;
  }
  if (resolved.ss_family == AF_INET6) {
    const auto* six = reinterpret_cast<const sockaddr_in6*>(&resolved);
    std::memcpy(out, &six->sin6_addr.s6_addr[12], 4);
  } else {
    *out = reinterpret_cast<const sockaddr_in*>(&resolved)->sin_addr;
  }
  return 0;
}

int PPPP___ResolveHostName(const char* name, sockaddr_in* out) {
  in_addr addr{};
  if (out == nullptr || get_ipv4addr_byname(name, &addr) != 0) {
    PPPP_DebugPrint(1, "%s_%d]  '%s' failed!!", __func__, __LINE__, name != nullptr ? name : "");
    return ERROR_PPPP_RESOLVE_FAILED;
  }
  // Only the address is written: family and port stay as the caller had them, and a failure leaves
  // the whole structure untouched.
  out->sin_addr = addr;
  return 0;
}
