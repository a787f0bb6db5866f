/*
 * Runs a UDP relay in a single thread: a control socket hands out relay ports, and one poll loop
 * serves that socket and the port of each pair. A pair first collects its two peer addresses in
 * gather(); from then on relay() passes other traffic through the impairment of its direction.
 * After each poll, tend() releases held datagrams, repeats the ready message and expires quiet
 * pairs. open() must succeed before run(), which dereferences the control socket.
 */
#include "testbed/p2p-relay/P2PRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <span>
#include <vector>

#include "sdk/pppp/PPPP_ProtoSend.h"
#include "testbed/p2p-common/Endpoint.h"
#include "testbed/p2p-common/EventLine.h"
#include "testbed/p2p-common/StopSignal.h"

namespace {

constexpr int kPollMs = 100;
constexpr auto kReadyResendEvery = std::chrono::milliseconds(500);
constexpr size_t kRelayPacketSize = 84;
constexpr uint8_t kRoleClient = 0;
constexpr uint8_t kDrwAlgo = 1;

// MSG_DONTWAIT keeps the loop from blocking when poll() reported a datagram that the system then
// discarded, for instance over a bad checksum.
ssize_t receive(int fd, uint8_t* buf, size_t size, sockaddr_in& from) {
  socklen_t len = sizeof from;
  return ::recvfrom(fd, buf, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
}

}  // namespace

P2PRelay::P2PRelay(P2PRelayConfig config)
    : config_(config), log_(config.log), random_(config.seed) {}

bool P2PRelay::open() {
  control_ = testbed::UdpSocket::bind(config_.listen, error_);
  return control_.has_value();
}

void P2PRelay::run() {
  EventLine("ready").text("listen", endpointText(control_->local())).print();
  std::vector<pollfd> fds;
  std::vector<Pair*> owners;
  while (!stopRequested()) {
    // The poll set is rebuilt each round because pairs come and go. owners runs parallel to fds,
    // and its null entry marks the control socket.
    fds.assign(1, {control_->fd(), POLLIN, 0});
    owners.assign(1, nullptr);
    for (Pair& p : pairs_) {
      fds.push_back({p.socket.fd(), POLLIN, 0});
      owners.push_back(&p);
    }
    if (::poll(fds.data(), fds.size(), kPollMs) > 0) {
      for (size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & POLLIN) == 0) {
          continue;
        }
        if (owners[i] == nullptr) {
          // This may append to pairs_ in the middle of the pass. The pointers in owners survive
          // that because pairs_ is a std::list, and the new pair is polled from the next round on.
          serveControl();
        } else {
          servePair(*owners[i]);
        }
      }
    }
    const auto now = Clock::now();
    for (auto it = pairs_.begin(); it != pairs_.end();) {
      // Pairs are erased only here, after the dispatch loop, so no pointer in owners is used once
      // its pair is gone.
      it = tend(*it, now) ? std::next(it) : pairs_.erase(it);
    }
  }
  for (Pair& p : pairs_) {
    close(p);
  }
}

void P2PRelay::serveControl() {
  uint8_t raw[PPPP_RECV_DATAGRAM_SIZE];
  sockaddr_in from{};
  const ssize_t n = receive(control_->fd(), raw, sizeof raw, from);
  if (n <= 0) {
    return;
  }
  const sockaddr_in& local = control_->local();
  pppp::Datagram d;
  if (const int rc = pppp::parseDatagram({raw, static_cast<size_t>(n)}, d); rc != 0) {
    log_.malformed(from, local, static_cast<size_t>(n), rc);
    return;
  }
  log_.received(from, local, d.type, d.size);
  if (d.type == MSG_RLY_HELLO && d.size == 0) {
    log_.sent(local, from, MSG_RLY_HELLO_ACK, 0,
              PPPP_Proto_Send_RlyHelloAck(control_->fd(), &from));
  } else if (d.type == MSG_RLY_PORT && d.size == 0) {
    sockaddr_in at = local;
    // The relay port shares the IP of the control address; port 0 lets the system pick a free one.
    at.sin_port = 0;
    auto socket = testbed::UdpSocket::bind(at, error_);
    if (!socket) {
      std::fprintf(stderr, "p2p-relay: %s\n", error_.c_str());
      return;
    }
    const auto now = Clock::now();
    // Braced initializers are evaluated left to right, so the MagicWord, the seed of toDevice and
    // the seed of toClient come from random_ in that fixed order. Reordering these fields would
    // change what a given seed produces.
    Pair& pair = pairs_.emplace_back(Pair{std::move(*socket),
                                          static_cast<uint32_t>(random_()),
                                          {},
                                          {},
                                          {},
                                          false,
                                          false,
                                          false,
                                          now,
                                          now,
                                          LinkImpairment(config_.rates, random_()),
                                          LinkImpairment(config_.rates, random_()),
                                          0});
    const uint16_t port = ntohs(pair.socket.local().sin_port);
    log_.sent(local, from, MSG_RLY_PORT_ACK, 8,
              PPPP_Proto_Send_RlyPortAck(control_->fd(), &from, pair.magicWord, port));
  }
}

void P2PRelay::servePair(Pair& pair) {
  uint8_t raw[PPPP_RECV_DATAGRAM_SIZE];
  sockaddr_in from{};
  const ssize_t n = receive(pair.socket.fd(), raw, sizeof raw, from);
  if (n <= 0) {
    return;
  }
  const size_t length = static_cast<size_t>(n);
  pppp::Datagram d;
  const bool wellFormed = pppp::parseDatagram({raw, length}, d) == 0;
  if (wellFormed) {
    log_.received(from, pair.socket.local(), d.type, d.size);
  }
  // A MSG_RLY_PKT goes to gather() even while relaying, so it is never forwarded. Once the pair
  // relays, everything else goes to relay() as raw bytes, including what the parser rejected.
  if (wellFormed && d.type == MSG_RLY_PKT) {
    gather(pair, from, d);
  } else if (pair.relaying) {
    relay(pair, from, raw, length);
  } else if (!wellFormed) {
    log_.malformed(from, pair.socket.local(), length, -3);
  }
}

void P2PRelay::gather(Pair& pair, const sockaddr_in& from, const pppp::Datagram& d) {
  pppp::RlyPktPayload pkt;
  if (d.size != kRelayPacketSize || !pppp::parseRlyPkt(d.payload, pkt) ||
      pkt.magicWord != pair.magicWord) {
    return;  // not for this relay port
  }
  pair.lastActivity = Clock::now();
  if (pair.relaying) {
    // A peer that missed the ready message presents itself again.
    if ((pair.client && pppp::sameEndpoint(*pair.client, from)) ||
        (pair.device && pppp::sameEndpoint(*pair.device, from))) {
      sendReady(pair, from);
    }
    return;
  }
  // Until both sides are known, a repeated presentation overwrites the address of its role, so the
  // latest one wins. Any role other than kRoleClient counts as the device.
  if (pkt.role == kRoleClient) {
    pair.client = from;
    // sendReady() puts this id into the message for both sides, so the device's own id is not
    // kept.
    pair.clientId = pkt.did;
  } else {
    pair.device = from;
  }
  if (pair.client && pair.device) {
    pair.relaying = true;
    // Starting the resend timer here makes the first repeat due 500 ms after the messages sent
    // below.
    pair.lastReadyResend = pair.lastActivity;
    sendReady(pair, *pair.client);
    sendReady(pair, *pair.device);
    EventLine("relaying")
        .number("port", ntohs(pair.socket.local().sin_port))
        .text("client", endpointText(*pair.client))
        .text("device", endpointText(*pair.device))
        .print();
  }
}

void P2PRelay::sendReady(Pair& pair, const sockaddr_in& to) {
  const pppp::DeviceId& id = pair.clientId;
  log_.sent(
      pair.socket.local(), to, MSG_RLY_RDY, 88,
      PPPP_Proto_Send_RlyRdy1(pair.socket.fd(), &to, id.prefix, id.sn, id.checkCode, kDrwAlgo));
}

void P2PRelay::relay(Pair& pair, const sockaddr_in& from, const uint8_t* raw, size_t length) {
  // Both optionals are engaged here, since servePair() calls this only once relaying is set, and
  // gather() sets that only when both addresses are known.
  const bool fromClient = pppp::sameEndpoint(*pair.client, from);
  const bool fromDevice = pppp::sameEndpoint(*pair.device, from);
  if (!fromClient && !fromDevice) {
    log_.forwarded(from, pair.socket.local(), length, "drop-stranger");
    return;
  }
  // Reached only for the two peers, so datagrams from strangers do not postpone the idle close.
  // The flag set next ends the ready resends to that side.
  pair.lastActivity = Clock::now();
  (fromClient ? pair.heardClient : pair.heardDevice) = true;
  const sockaddr_in& to = fromClient ? *pair.device : *pair.client;
  LinkImpairment& link = fromClient ? pair.toDevice : pair.toClient;
  const auto out = link.pass(std::vector<uint8_t>(raw, raw + length));
  // An empty result means dropped or held back. Both are logged as "impair", but only drops enter
  // the count printed by close().
  if (out.empty()) {
    log_.forwarded(from, to, length, "impair");
  }
  // Up to three datagrams can leave for one arrival: with A held back and B drawn for duplication,
  // the order is B, B, A.
  for (const auto& datagram : out) {
    ::sendto(pair.socket.fd(), datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    log_.forwarded(from, to, datagram.size(), "forward");
    ++pair.forwarded;
  }
}

bool P2PRelay::tend(Pair& pair, Clock::time_point now) {
  if (pair.relaying) {
    const struct {
      LinkImpairment& link;
      const sockaddr_in& to;
    } links[] = {{pair.toDevice, *pair.device}, {pair.toClient, *pair.client}};
    for (const auto& l : links) {
      // lastActivity covers both directions, so a held datagram is released only after 100 ms
      // without traffic from either peer.
      if (now - pair.lastActivity >= std::chrono::milliseconds(kPollMs)) {
        if (auto held = l.link.flush()) {
          ::sendto(pair.socket.fd(), held->data(), held->size(), 0,
                   reinterpret_cast<const sockaddr*>(&l.to), sizeof l.to);
        }
      }
    }
    // UDP may lose the ready message, so it is repeated, at most every 500 ms, to a side that has
    // not yet sent anything to forward.
    if (now - pair.lastReadyResend >= kReadyResendEvery &&
        (!pair.heardClient || !pair.heardDevice)) {
      pair.lastReadyResend = now;
      if (!pair.heardClient) {
        sendReady(pair, *pair.client);
      }
      if (!pair.heardDevice) {
        sendReady(pair, *pair.device);
      }
    }
  }
  // Pairs that never got both peers expire by the same rule. With 5100 ms, a pair idle for 5099 ms
  // stays and one idle for 5100 ms closes; the poll timeout of 100 ms sets how often a quiet relay
  // checks.
  if (now - pair.lastActivity < config_.idleClose) {
    return true;
  }
  close(pair);
  return false;
}

void P2PRelay::close(Pair& pair) {
  // Either address may be empty when the pair closes before both peers presented themselves; only
  // a known peer gets MSG_CLOSE.
  for (const auto& peer : {pair.client, pair.device}) {
    if (peer) {
      log_.sent(pair.socket.local(), *peer, MSG_CLOSE, 0,
                PPPP_Proto_Send_Close(pair.socket.fd(), &*peer));
    }
  }
  EventLine("closed")
      .number("port", ntohs(pair.socket.local().sin_port))
      .boolean("relayed", pair.relaying)
      .number("forwarded", static_cast<long long>(pair.forwarded))
      .number("impaired", static_cast<long long>(pair.toDevice.dropped() + pair.toClient.dropped()))
      .print();
}
