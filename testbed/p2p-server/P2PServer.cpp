/*
 * Answers the requests of clients and devices over UDP in a single thread. open() binds the
 * sockets and must succeed before run(), whose loop passes each readable listener to serve(); that
 * parses one datagram and handle() picks the handler by message type. Accepted logins fill
 * devices_, and the peer-to-peer and relay requests look their target up there through
 * deviceState(). Relay services are kept apart in relayServices_, whose addresses lead the list
 * sent for a list request.
 */
#include "testbed/p2p-server/P2PServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <span>

#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "testbed/p2p-common/Endpoint.h"
#include "testbed/p2p-common/EventLine.h"
#include "testbed/p2p-common/StopSignal.h"

namespace {

constexpr int kPollMs = 100;
// MSG_P2P_REQ_ACK / MSG_RLY_REQ_ACK codes.
constexpr int8_t kAccepted = 0;
constexpr int8_t kUnknownId = -1;
constexpr int8_t kNotOnline = -2;
// Payload sizes of the two login forms.
constexpr size_t kLoginSize = 96;
constexpr size_t kLoginCrcSize = 100;

// Builds the key of devices_, for example "ABC-123-XYZ" for prefix ABC, number 123 and check code
// XYZ. Logins and lookups must both use it, or a device that logged in would read as unknown.
std::string deviceKey(const pppp::DeviceId& id) {
  return std::string(id.prefix) + "-" + std::to_string(id.sn) + "-" + id.checkCode;
}

}  // namespace

// log_ and relayServices_ read config_, not the moved-from parameter. This relies on config_ being
// declared before them in the class, as members are initialized in declaration order.
P2PServer::P2PServer(P2PServerConfig config)
    : config_(std::move(config)), log_(config_.log), relayServices_(config_.relayServiceDids) {}

bool P2PServer::open() {
  for (const sockaddr_in& at : config_.listen) {
    auto socket = testbed::UdpSocket::bind(at, error_);
    if (!socket) {
      return false;
    }
    Listener listener{std::move(*socket), -1};
    if (config_.helloAnswerPort) {
      sockaddr_in answerAt = at;
      // Same IP as the listener, only the port differs.
      answerAt.sin_port = htons(*config_.helloAnswerPort);
      auto answer = testbed::UdpSocket::bind(answerAt, error_);
      if (!answer) {
        return false;
      }
      // The size before the push_back is the index of the new socket. An index stays valid when
      // answerSockets_ grows, where a pointer could dangle.
      listener.helloAnswerSocket = static_cast<int>(answerSockets_.size());
      answerSockets_.push_back(std::move(*answer));
    }
    listeners_.push_back(std::move(listener));
  }
  return true;
}

void P2PServer::run() {
  std::string addresses = "[";
  for (const auto& l : listeners_) {
    if (addresses.size() > 1) addresses += ',';
    addresses += EventLine::quote(endpointText(l.socket.local()));
  }
  EventLine("ready").raw("listen", addresses + "]").print();

  std::vector<pollfd> fds;
  // listeners_ no longer changes after open(), so the set is built once and fds[i] always belongs
  // to listeners_[i].
  for (const auto& l : listeners_) {
    fds.push_back({l.socket.fd(), POLLIN, 0});
  }
  while (!stopRequested()) {
    for (auto& p : fds) {
      p.revents = 0;
    }
    // A timeout, or a poll() interrupted by a signal, leads back to the stopRequested() test, so a
    // stop is noticed within about 100 ms on an idle server.
    if (::poll(fds.data(), fds.size(), kPollMs) <= 0) {
      continue;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) != 0) {
        serve(listeners_[i], listeners_[i].socket.fd(), listeners_[i].socket.local());
      }
    }
  }
}

// Takes one datagram per call; if more are queued, the socket stays readable and the next poll()
// returns at once. MSG_DONTWAIT avoids blocking when the reported datagram is no longer there.
void P2PServer::serve(const Listener& at, int fd, const sockaddr_in& local) {
  uint8_t raw[PPPP_RECV_DATAGRAM_SIZE];
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  const ssize_t n =
      ::recvfrom(fd, raw, sizeof raw, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (n <= 0) {
    return;
  }
  pppp::Datagram d;
  const int rc = pppp::parseDatagram(std::span<const uint8_t>(raw, static_cast<size_t>(n)), d);
  if (rc != 0) {
    log_.malformed(from, local, static_cast<size_t>(n), rc);
    return;
  }
  log_.received(from, local, d.type, d.size);
  handle(at, fd, local, from, d.type, d.payload.data(), d.payload.size());
}

void P2PServer::handle(const Listener& at, int fd, const sockaddr_in& local,
                       const sockaddr_in& from, uint8_t type, const uint8_t* payload, size_t size) {
  switch (type) {
    case MSG_HELLO:
      onHello(at, fd, local, from);
      break;
    case MSG_DEV_LGN:
    case MSG_DEV_LGN_CRC:
      onLogin(fd, local, from, payload, size, type == MSG_DEV_LGN_CRC);
      break;
    case MSG_P2P_REQ:
      onP2PRequest(fd, local, from, payload, size);
      break;
    case MSG_LIST_REQ1:
      onListRequest(fd, local, from, payload, size);
      break;
    case MSG_RLY_REQ:
      onRelayRequest(fd, local, from, payload, size);
      break;
    case MSG_SDEV_LGN:
    case MSG_SDEV_LGN_CRC:
      onRelayServiceLogin(fd, local, from, type, payload, size);
      break;
    default:
      break;  // not a request this server answers
  }
}

void P2PServer::onHello(const Listener& at, int fd, const sockaddr_in& local,
                        const sockaddr_in& from) {
  const sockaddr_in seen = config_.helloAckAddress.value_or(from);
  int answerFd = fd;
  sockaddr_in answerFrom = local;
  // With helloAnswerPort set, the answer leaves from a different socket than the request came in
  // on, and the log must name that socket's address as the sender.
  if (at.helloAnswerSocket >= 0) {
    const testbed::UdpSocket& s = answerSockets_[static_cast<size_t>(at.helloAnswerSocket)];
    answerFd = s.fd();
    answerFrom = s.local();
  }
  logSent(answerFrom, from, MSG_HELLO_ACK, 16, PPPP_Proto_Send_HelloAck(answerFd, &from, &seen));
}

void P2PServer::onLogin(int fd, const sockaddr_in& local, const sockaddr_in& from,
                        const uint8_t* payload, size_t size, bool crcForm) {
  pppp::DevLgnPayload login;
  // The size must match the form exactly, 100 bytes with CRC and 96 without; a login of the other
  // form's size is logged as malformed and gets no answer.
  if (size != (crcForm ? kLoginCrcSize : kLoginSize) ||
      !pppp::parseDevLgn(std::span<const uint8_t>(payload, size), login)) {
    log_.malformed(from, local, size, -4);
    return;
  }
  const int8_t result = config_.loginResult;
  if (crcForm) {
    logSent(local, from, MSG_DEV_LGN_ACK_CRC, 8, PPPP_Proto_Send_DevLgnAckCrc(fd, &from, result));
  } else {
    logSent(local, from, MSG_DEV_LGN_ACK, 4, PPPP_Proto_Send_DevLgnAck(fd, &from, result));
  }
  // A refused login is answered but not recorded: a new device stays unknown, and one recorded
  // earlier keeps its old address and login time.
  if (result != kAccepted) {
    return;
  }
  const std::string key = deviceKey(login.did);
  // try_emplace leaves an existing entry alone and reports through `added` whether the device is
  // new. `moved` has to be worked out before publicAddr is overwritten below.
  auto [it, added] = devices_.try_emplace(key);
  const bool moved = !added && !pppp::sameEndpoint(it->second.publicAddr, from);
  it->second.publicAddr = from;
  it->second.localAddr = login.localAddr;
  it->second.lastLogin = std::chrono::steady_clock::now();
  // Repeated logins from the same endpoint only refresh lastLogin; the event is printed for a new
  // device or a changed address.
  if (added || moved) {
    EventLine("login")
        .text("did", login.did.checkCode)
        .text("from", endpointText(from))
        .text("server", endpointText(local))
        .print();
  }
  // Sent on each accepted login, not just the first, so a device that restarted or missed the
  // message is told again.
  if (relayServices_.runsOn(login.did.checkCode)) {
    logSent(local, from, MSG_SDEV_RUN, 0, PPPP_Proto_Send_SDevRun(fd, &from));
  }
}

void P2PServer::onRelayServiceLogin(int fd, const sockaddr_in& local, const sockaddr_in& from,
                                    uint8_t type, const uint8_t* payload, size_t size) {
  // registerService() sends the answer itself; this method only logs the outcome and prints the
  // event.
  const auto r =
      relayServices_.registerService(fd, from, type, std::span<const uint8_t>(payload, size));
  if (!r.wellFormed) {
    log_.malformed(from, local, size, -4);
    return;
  }
  logSent(local, from, type, type == MSG_SDEV_LGN_CRC ? 20 : 16, r.answerResult);
  if (r.added) {
    EventLine("relay-service")
        .text("did", r.did)
        .text("from", endpointText(from))
        .text("server", endpointText(local))
        .print();
  }
}

// Sets *device for a login that is too old as well, and leaves it untouched for an unknown id, so
// callers start with a null pointer. The pointer refers into devices_, whose map nodes do not move
// when others are added.
int8_t P2PServer::deviceState(const std::string& key, const Device** device) const {
  const auto it = devices_.find(key);
  if (it == devices_.end()) {
    return kUnknownId;
  }
  *device = &it->second;
  const auto age = std::chrono::steady_clock::now() - it->second.lastLogin;
  // The limit is inclusive: with a window of 60 s, a login exactly 60 s old still counts as
  // online.
  return age > config_.onlineWindow ? kNotOnline : kAccepted;
}

void P2PServer::onP2PRequest(int fd, const sockaddr_in& local, const sockaddr_in& from,
                             const uint8_t* payload, size_t size) {
  pppp::P2PReqPayload request;
  if (!pppp::parseP2PReq(std::span<const uint8_t>(payload, size), request)) {
    log_.malformed(from, local, size, -4);
    return;
  }
  const Device* device = nullptr;
  int8_t result = deviceState(deviceKey(request.did), &device);
  // The configured code replaces the looked-up one but not `device`. A forced 0 for an unknown id
  // therefore leaves `device` null, which the check below catches, while for an expired login it
  // still punches towards the last known address.
  if (config_.p2pResult) {
    result = *config_.p2pResult;
  }
  logSent(local, from, MSG_P2P_REQ_ACK, 4, PPPP_Proto_Send_P2PReqAck(fd, &from, result));
  if (result != kAccepted || device == nullptr || !config_.punch) {
    return;
  }
  // Each side learns the other's public address and punches towards it.
  logSent(local, from, MSG_PUNCH_TO, 16, PPPP_Proto_Send_PunchTo(fd, &from, &device->publicAddr));
  logSent(local, device->publicAddr, MSG_PUNCH_TO, 16,
          PPPP_Proto_Send_PunchTo(fd, &device->publicAddr, &from));
}

void P2PServer::onListRequest(int fd, const sockaddr_in& local, const sockaddr_in& from,
                              const uint8_t* payload, size_t size) {
  pppp::DidPayload request;
  if (!pppp::parseDidPayload(std::span<const uint8_t>(payload, size), request)) {
    log_.malformed(from, local, size, -4);
    return;
  }
  // Registered relay services first, then the configured relays.
  std::vector<sockaddr_in> relays = relayServices_.addresses();
  relays.insert(relays.end(), config_.relays.begin(), config_.relays.end());
  const int count = static_cast<int>(relays.size());
  // The logged size is a 4-byte part plus 16 bytes per relay, so three relays give 52.
  logSent(local, from, MSG_LIST_REQ_ACK, 4 + 16 * static_cast<size_t>(count),
          PPPP_Proto_Send_ListReqAck(fd, &from, count, relays.data()));
}

void P2PServer::onRelayRequest(int fd, const sockaddr_in& local, const sockaddr_in& from,
                               const uint8_t* payload, size_t size) {
  pppp::RlyReqPayload request;
  if (!pppp::parseRlyReq(std::span<const uint8_t>(payload, size), request)) {
    log_.malformed(from, local, size, -4);
    return;
  }
  const Device* device = nullptr;
  const int8_t result = deviceState(deviceKey(request.did), &device);
  // p2pResult does not apply here: the answer depends only on the login table. The relay address
  // and MagicWord sent on below are copied from the client's request, and the server does not
  // compare them with its own relay list.
  logSent(local, from, MSG_RLY_REQ_ACK, 4, PPPP_Proto_Send_RlyReqAck(fd, &from, result));
  if (result != kAccepted || device == nullptr) {
    return;
  }
  // The device and the client both present themselves to the relay once told to.
  logSent(local, device->publicAddr, MSG_RLY_TO, 20,
          PPPP_Proto_Send_RlyTo(fd, &device->publicAddr, &request.relay, request.magicWord));
  logSent(local, from, MSG_RLY_TO, 20,
          PPPP_Proto_Send_RlyTo(fd, &from, &request.relay, request.magicWord));
}

// Callers pass the return value of a send, so the datagram has already been attempted when this
// line is logged.
void P2PServer::logSent(const sockaddr_in& local, const sockaddr_in& to, uint8_t type, size_t size,
                        int result) const {
  log_.sent(local, to, type, size, result);
}
