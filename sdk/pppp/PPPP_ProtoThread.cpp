/*
 * Runs the set-up of one session as a receive loop on one thread: run() takes a datagram from up
 * to three sockets, dispatch() picks the handler for its type, and the handler answers on the
 * session socket and records the outcome in the shared session slot. Where a handler changes the
 * session, it first checks the sender or the device ID in the payload. RLYReqResult orders the
 * relay steps, from list to hellos, chosen relay, port answer and request. Direct and relayed
 * paths both end in makeReadyLocked(), which stops the loop. gSessionMutex is held for short
 * updates and not while handlers send or sleep.
 */
#include "sdk/pppp/PPPP_ProtoThread.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_ConnectPlan.h"
#include "sdk/pppp/PPPP_Icmp.h"
#include "sdk/pppp/PPPP_Interfaces.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_PunchTargets.h"
#include "sdk/pppp/PPPP_RelayService.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

// The wait per receive, so run() looks at bExit_recv_proto again about every 50 ms when nothing
// arrives.
constexpr uint32_t kWaitMs = 50;
constexpr size_t kReceiveBuffer = 1280;
constexpr uint8_t kOwnDrwAlgo = 1;
constexpr int kReadyRepeats = 4;
constexpr auto kReadyPause = std::chrono::milliseconds(10);
constexpr auto kRelayHelloPause = std::chrono::milliseconds(100);
constexpr int kRelayPacketRepeats = 4;
constexpr size_t kMulticastSearchSize = 80;
constexpr uint8_t kModeP2P = 0;
constexpr uint8_t kModeRelay = 1;

// Sockets the thread opened itself.
using pppp::OwnedSocket;

// The LAN-search sockets of a set-up: a device's on 32108 and 32107, a
// client's on 32106 (each -1 when it cannot be opened).
struct LanSockets {
  int lan = -1;
  int multicast = -1;
};

// A failure is passed on as exactly -1, the value LanSockets uses for a missing socket, and set-up
// goes on without it.
int openListenSocket(uint16_t port, bool joinGroup) {
  const int fd = setup_listen_port(port);
  if (fd >= 0 && joinGroup) {
    setMReqOpt(fd);
  }
  return fd < 0 ? -1 : fd;
}

// Returns the port in host byte order, or 0 when getsockname() fails. The storage type has room
// for either address family, so the family must be read before choosing the cast.
uint16_t boundPortOf(int skt) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(skt, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return 0;
  }
  return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                 : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// LanSockets holds plain descriptors and closes nothing, so whoever receives the result must hand
// both to an owner exactly once.
LanSockets openLanSockets(bool device) {
  LanSockets sockets;
  if (device) {
    sockets.lan = openListenSocket(PPPP_LAN_SEARCH_PORT, false);
  }
  sockets.multicast =
      openListenSocket(device ? PPPP_MULTICAST_SEARCH_PORT : PPPP_MULTICAST_CLIENT_PORT, true);
  return sockets;
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// With `withPort` the whole endpoint must match, as for a relay port a server named. Without it
// the address is enough, as for a relay's hello answer, which may come from another port than the
// listed one.
bool contains(const std::vector<sockaddr_in>& list, const sockaddr_in& a, bool withPort) {
  for (const auto& e : list) {
    if (withPort ? pppp::sameEndpoint(e, a) : sameAddress(e, a)) {
      return true;
    }
  }
  return false;
}

// Keeps the list free of duplicates, so repeated answers naming the same relay do not make it
// grow.
void remember(std::vector<sockaddr_in>& list, const sockaddr_in& a) {
  if (!contains(list, a, true)) {
    list.push_back(a);
  }
}

// Copies the role, device identity, servers and socket number at construction, so handlers read
// them without locking. Only `s_` refers to the live slot that other threads also see; its plain
// fields are written under gSessionMutex.
class SetupProtocol {
 public:
  // Takes over the LAN-search sockets.
  SetupProtocol(int handle, LanSockets sockets);
  void run();

 private:
  void dispatch(const sockaddr_in& from, uint8_t type, std::span<const uint8_t> p);

  void onHelloAck(const sockaddr_in& from, std::span<const uint8_t> p);
  void onLoginAck(const sockaddr_in& from, std::span<const uint8_t> p);
  void onP2PReqAck(const sockaddr_in& from, std::span<const uint8_t> p);
  void onMulticastSearch(const sockaddr_in& from, std::span<const uint8_t> p);
  void onPunchTo(const sockaddr_in& from, std::span<const uint8_t> p);
  void onPunchPacket(const sockaddr_in& from, std::span<const uint8_t> p);
  void onP2PReady(const sockaddr_in& from, std::span<const uint8_t> p);
  void onPunchDMcast(const sockaddr_in& from, std::span<const uint8_t> p);
  void onRelayList(const sockaddr_in& from, std::span<const uint8_t> p);
  void onRelayHelloAck(const sockaddr_in& from);
  void onRelayPortAck(const sockaddr_in& from, std::span<const uint8_t> p);
  void onRelayReqAck(const sockaddr_in& from);
  void onRelayTo(const sockaddr_in& from, std::span<const uint8_t> p);
  void onRelayReady(const sockaddr_in& from, std::span<const uint8_t> p);
  void onRelayServiceRun(const sockaddr_in& from);

  // Whether `from` is one of the session's servers; counts it foreign if not.
  bool fromServer(const sockaddr_in& from, const char* what);
  void foreign(const sockaddr_in& from, const char* what);
  // A set-up message about this session's device.
  bool parseOurs(std::span<const uint8_t> p, pppp::DidPayload& out) const;
  void sendPunch(const sockaddr_in& to);
  void sendReadyBurst(const sockaddr_in& to);
  // Confirms a punch with the ready burst and makes the session ready,
  // unless it already is.
  void confirmPunch(const sockaddr_in& from, uint8_t algo);
  void refreshLocalAddress(const sockaddr_in& toward);
  void refreshLocalAddressIfUnknown(const sockaddr_in& toward);
  // Makes the session ready; the caller holds gSessionMutex.
  void makeReadyLocked(const sockaddr_in& from, uint8_t mode, uint8_t algo);

  int handle_;
  st_PPPP_Session& s_;
  int skt_;
  bool device_;
  char prefix_[8];
  char did_[64];
  uint32_t sn_;
  sockaddr_in servers_[3];
  // Host byte order; refreshLocalAddress() converts it when it fills the session's local address.
  uint16_t boundPort_;
  OwnedSocket lan_;
  OwnedSocket multicast_;
  std::vector<sockaddr_in> listedRelays_;  // from the servers' relay lists
  std::vector<sockaddr_in> namedRelays_;   // relay ports the servers sent us to
  // Private to this thread, so the loop ends after makeReadyLocked() whatever happens to the
  // shared exit flag afterwards.
  bool done_ = false;
};

// boundPort_ is computed from skt_, which works because members are initialised in declaration
// order and skt_ is declared first. The object owns the two LAN-search sockets from here on, but
// skt_ is a plain number and stays open when the object goes.
SetupProtocol::SetupProtocol(int handle, LanSockets sockets)
    : handle_(handle),
      s_(gSession[handle]),
      skt_(s_.Skt.load()),
      device_(s_.bCorD != 0),
      sn_(s_.SN),
      servers_{s_.P2PAddr1, s_.P2PAddr2, s_.P2PAddr3},
      boundPort_(boundPortOf(skt_)),
      lan_(sockets.lan),
      multicast_(sockets.multicast) {
  std::memcpy(prefix_, s_.Prefix, sizeof prefix_);
  std::memcpy(did_, s_.DID, sizeof did_);
}

void SetupProtocol::run() {
  uint8_t buf[kReceiveBuffer];
  while (!done_ && s_.bExit_recv_proto.load() == 0) {
    sockaddr_in from{};
    uint8_t type = 0;
    uint16_t size = 0;
    int readFrom = -1;
    const int rc = PPPP_Proto_Recv_ALL3(skt_, lan_.fd(), multicast_.fd(), &readFrom, &from, kWaitMs,
                                        &type, &size, buf, sizeof buf);
    if (rc != PPPP_RECV_OK) {
      // Codes at or below PPPP_RECV_BAD_MAGIC count as malformed datagrams. Any other failure just
      // leads to the next pass, which tests the exit flag again.
      if (rc <= PPPP_RECV_BAD_MAGIC) {
        s_.drops.nMalformed.fetch_add(1);
      }
      continue;
    }
    PPPP_DebugPrint(1, "%s] session %d recv type 0x%02x size %u from %08x:%u", __func__, handle_,
                    type, size, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    // The span covers just the received payload and points into `buf`, so a handler must not keep
    // it after it returns; the next receive overwrites the bytes.
    dispatch(from, type, std::span<const uint8_t>(buf, size));
  }
}

void SetupProtocol::dispatch(const sockaddr_in& from, uint8_t type, std::span<const uint8_t> p) {
  switch (type) {
    case MSG_HELLO_ACK:
      return onHelloAck(from, p);
    case MSG_DEV_LGN_ACK:
    case MSG_DEV_LGN_ACK_CRC:
      return onLoginAck(from, p);
    case MSG_P2P_REQ_ACK:
      return onP2PReqAck(from, p);
    // A search needs no handler of its own: the punch sent back carries this session's device ID,
    // and the searcher's next message drives the set-up on.
    case MSG_LAN_SEARCH:
      return sendPunch(from);
    case MSG_LAN_SEARCH_MULTICAST:
      return onMulticastSearch(from, p);
    case MSG_PUNCH_TO:
      return onPunchTo(from, p);
    case MSG_PUNCH_PKT:
      return onPunchPacket(from, p);
    case MSG_P2P_RDY:
      return onP2PReady(from, p);
    case MSG_PUNCH_PKT_DMCAST:
      return onPunchDMcast(from, p);
    case MSG_LIST_REQ_ACK:
      return onRelayList(from, p);
    case MSG_RLY_HELLO_ACK:
      return onRelayHelloAck(from);
    case MSG_RLY_PORT_ACK:
      return onRelayPortAck(from, p);
    case MSG_RLY_REQ_ACK:
      return onRelayReqAck(from);
    case MSG_RLY_TO:
      return onRelayTo(from, p);
    case MSG_RLY_RDY:
      return onRelayReady(from, p);
    case MSG_SDEV_RUN:
      return onRelayServiceRun(from);
    default:
      return;  // not a set-up message
  }
}

// Returns nothing, so that a handler can count, log and leave in one statement; `what` is used
// just for the log text.
void SetupProtocol::foreign(const sockaddr_in& from, const char* what) {
  s_.drops.nForeign.fetch_add(1);
  PPPP_DebugPrint(1, "%s] session %d: %s from %08x:%u ignored", __func__, handle_, what,
                  ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
}

bool SetupProtocol::fromServer(const sockaddr_in& from, const char* what) {
  for (const auto& server : servers_) {
    // An unset server slot has address zero and is skipped, so it can never match. Ports are not
    // compared, so a server may answer from a different port than the one it was contacted on.
    if (server.sin_addr.s_addr != INADDR_ANY && sameAddress(server, from)) {
      return true;
    }
  }
  foreign(from, what);
  return false;
}

// The identity is compared only after parsing succeeded, because `out` is not meaningful before
// that. Callers then read the peer's nDRWAlgo from the same `out`.
bool SetupProtocol::parseOurs(std::span<const uint8_t> p, pppp::DidPayload& out) const {
  return pppp::parseDidPayload(p, out) && out.did.sameDevice(prefix_, sn_, did_);
}

void SetupProtocol::sendPunch(const sockaddr_in& to) {
  PPPP_Proto_Send_PunchPkt1(skt_, &to, prefix_, sn_, did_, kOwnDrwAlgo);
}

// UDP may lose a packet, so the message is repeated. The pause comes before each repeat and not
// after the last: sends happen at about 0, 10, 20 and 30 ms, and the thread receives nothing
// meanwhile.
void SetupProtocol::sendReadyBurst(const sockaddr_in& to) {
  for (int i = 0; i < kReadyRepeats; ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(kReadyPause);
    }
    PPPP_Proto_Send_P2PRdy1(skt_, &to, prefix_, sn_, did_, kOwnDrwAlgo);
  }
}

// Finds the local address used to reach `toward` and publishes it twice, as text in the net info
// and in binary form in the session. The lookup runs before the lock is taken, and when it fails
// both earlier values stay.
void SetupProtocol::refreshLocalAddress(const sockaddr_in& toward) {
  sockaddr_in local{};
  char text[16] = {};
  if (PPPP_GetLocalIPToward(&toward, &local, text, sizeof text) == nullptr) {
    return;
  }
  PPPP_NetInfo_SetLanIP(text);
  std::lock_guard lock(gSessionMutex);
  s_.MyLocalAddr.sin_family = AF_INET;
  s_.MyLocalAddr.sin_addr = local.sin_addr;
  // The lookup supplies only the address; the port has to be that of the session socket, through
  // which the peer will be reached.
  s_.MyLocalAddr.sin_port = htons(boundPort_);
}

void SetupProtocol::refreshLocalAddressIfUnknown(const sockaddr_in& toward) {
  char lan[16];
  PPPP_NetInfo_LanIP(lan);
  if (std::strncmp(lan, "0.0", 3) == 0) {
    refreshLocalAddress(toward);
  }
}

// The payload holds this side's address as the server saw it. It becomes MyWanAddr, which
// onPunchTo() later compares with the peer's address to choose the punch pattern.
void SetupProtocol::onHelloAck(const sockaddr_in& from, std::span<const uint8_t> p) {
  sockaddr_in seen{};
  if (!fromServer(from, "MSG_HELLO_ACK") || !pppp::parseAddress(p, 0, seen)) {
    return;
  }
  {
    std::lock_guard lock(gSessionMutex);
    s_.MyWanAddr = seen;
    s_.MyWanAddr.sin_family = AF_INET;
  }
  refreshLocalAddress(from);
}

// Each valid answer overwrites LoginResult, so the latest one counts, while the library-wide
// tLastLogin moves only on result 0.
void SetupProtocol::onLoginAck(const sockaddr_in& from, std::span<const uint8_t> p) {
  int8_t result = 0;
  if (!fromServer(from, "MSG_DEV_LGN_ACK") || !pppp::parseResultByte(p, result)) {
    return;
  }
  s_.LoginResult.store(result);
  if (result == 0) {
    gPPPP.tLastLogin.store(PPPP_NowSec());
  }
  refreshLocalAddressIfUnknown(from);
}

void SetupProtocol::onP2PReqAck(const sockaddr_in& from, std::span<const uint8_t> p) {
  int8_t result = 0;
  if (!fromServer(from, "MSG_P2P_REQ_ACK") || !pppp::parseResultByte(p, result)) {
    return;
  }
  // A "not online" from one server gives way to an acceptance from another;
  // every other answer stays.
  int8_t current = s_.P2PReqResult.load();
  // A failed exchange reloads `current`, so the condition is tested again on the newest value.
  // With -2 stored, an incoming 0 replaces it; a later -2 from another server then finds 0 and
  // changes nothing.
  while ((current == 1 || current == -2) &&
         !s_.P2PReqResult.compare_exchange_weak(current, result)) {
  }
  refreshLocalAddressIfUnknown(from);
}

// The search must be exactly 80 bytes long, and the comparison covers the whole 64-byte ID field,
// so the bytes after the terminator have to agree as well. The device answers with a normal punch,
// while a client answers with the DMcast form that onPunchDMcast() handles on the other side.
void SetupProtocol::onMulticastSearch(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::LanSearchMulticastPayload search;
  if (p.size() != kMulticastSearchSize || !pppp::parseLanSearchMulticast(p, search) ||
      std::memcmp(search.rawCheckCode, did_, sizeof did_) != 0) {
    return;
  }
  if (device_) {
    sendPunch(from);
  } else {
    icmp_send(&from, static_cast<uint32_t>(handle_));
    PPPP_Proto_Send_PunchPktDMcast(skt_, &from, prefix_, sn_, did_, kOwnDrwAlgo);
  }
}

// A peer address of zero is refused, since there would be nowhere to punch. The WAN address is
// copied under the lock so that the packets go out without it.
void SetupProtocol::onPunchTo(const sockaddr_in& from, std::span<const uint8_t> p) {
  sockaddr_in peer{};
  if (!fromServer(from, "MSG_PUNCH_TO") || !pppp::parseAddress(p, 0, peer) ||
      peer.sin_addr.s_addr == INADDR_ANY) {
    return;
  }
  sockaddr_in myWan{};
  {
    std::lock_guard lock(gSessionMutex);
    myWan = s_.MyWanAddr;
  }
  // While MyWanAddr is still zero, the non-zero peer address cannot equal it and the port spread
  // is used: for peer port 5000 that is 1 + 3 x 7 = 22 packets over ports 4997 to 5003.
  for (const sockaddr_in& to : PPPP_PunchTargets(peer, myWan)) {
    sendPunch(to);
  }
}

// In the normal punch exchange the device decides: a client only punches back, and the device that
// receives that punch confirms it. Its ready burst then completes the client in onP2PReady().
void SetupProtocol::onPunchPacket(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::DidPayload punch;
  if (!parseOurs(p, punch)) {
    return;
  }
  if (!device_) {
    sendPunch(from);
    return;
  }
  confirmPunch(from, punch.nDRWAlgo);
}

// The burst goes out before the session is marked ready and before the lock is taken, so
// gSessionMutex is not held through the pauses. The first peer to get here wins; a punch that
// finds the session ready is left unanswered.
void SetupProtocol::confirmPunch(const sockaddr_in& from, uint8_t algo) {
  if (s_.bSessionReady.load() == 0) {
    sendReadyBurst(from);
    std::lock_guard lock(gSessionMutex);
    makeReadyLocked(from, kModeP2P, algo);
  }
}

// The sender has confirmed the punch already, so no reply is needed and its endpoint is taken as
// the remote address. The remaining copies of the burst are not handled here, because the loop
// ends after the first.
void SetupProtocol::onP2PReady(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::DidPayload ready;
  if (parseOurs(p, ready)) {
    std::lock_guard lock(gSessionMutex);
    makeReadyLocked(from, kModeP2P, ready.nDRWAlgo);
  }
}

// The roles are the reverse of onPunchPacket(): the device punches back and the client confirms. A
// full exchange is the device's search, the client's DMcast punch, the device's DMcast punch, then
// the client's ready burst, which the device takes in onP2PReady().
void SetupProtocol::onPunchDMcast(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::DidPayload punch;
  if (!parseOurs(p, punch)) {
    return;
  }
  if (device_) {
    PPPP_Proto_Send_PunchPktDMcast(skt_, &from, prefix_, sn_, did_, kOwnDrwAlgo);
    return;
  }
  confirmPunch(from, punch.nDRWAlgo);
}

void SetupProtocol::onRelayList(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::ListReqAckPayload list;
  if (!fromServer(from, "MSG_LIST_REQ_ACK") || !pppp::parseListReqAck(p, list)) {
    return;
  }
  bool waitBetween = false;
  {
    std::lock_guard lock(gSessionMutex);
    const int8_t state = s_.RLYReqResult.load();
    // The first list is taken in the requested state. Once hellos are out, further lists are used
    // only when bNeedRelayServer is at least 1, so that relays known to other servers are tried
    // too.
    const bool wanted = state == PPPP_RLY_LIST_REQUESTED ||
                        (state == PPPP_RLY_HELLOS_SENT && s_.bNeedRelayServer.load() >= 1);
    if (!wanted) {
      return;
    }
    // The state is tested and moved under one lock, and the pause setting is read with it; the
    // hellos follow unlocked because they may sleep.
    s_.RLYReqResult.store(PPPP_RLY_HELLOS_SENT);
    waitBetween = s_.bNeedRelayServer.load() == 0;
  }
  for (int i = 0; i < list.count; ++i) {
    remember(listedRelays_, list.relays[i]);
    // The pause comes before each hello, the first included, so three relays take about 300 ms.
    // Relays early in the list get a head start, as onRelayHelloAck() chooses the first to answer.
    if (waitBetween) {
      std::this_thread::sleep_for(kRelayHelloPause);
    }
    PPPP_Proto_Send_RlyHello(skt_, &list.relays[i]);
  }
}

// Picks one relay: the first accepted answer moves the state on, and later ones find it changed
// and are dropped. The lock makes the test and the choice of RLYAddr one step.
void SetupProtocol::onRelayHelloAck(const sockaddr_in& from) {
  if (!contains(listedRelays_, from, false)) {
    return foreign(from, "MSG_RLY_HELLO_ACK");
  }
  {
    std::lock_guard lock(gSessionMutex);
    const int8_t state = s_.RLYReqResult.load();
    // listedRelays_ fills only after hellos were started, so finding the list-requested state here
    // means a new list was asked for meanwhile; answers to the earlier hellos still count.
    if (state != PPPP_RLY_HELLOS_SENT && state != PPPP_RLY_LIST_REQUESTED) {
      return;  // the first relay to answer was chosen already
    }
    s_.RLYReqResult.store(PPPP_RLY_RELAY_CHOSEN);
    s_.RLYAddr = from;
  }
  PPPP_Proto_Send_RlyPort(skt_, &from);
}

// The payload is parsed before the sender is checked, because the only valid sender is RLYAddr,
// which must be read under the lock. Moving to PPPP_RLY_REQUEST_SENT makes repeated answers
// harmless: they no longer match an accepted state.
void SetupProtocol::onRelayPortAck(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::RlyPortAckPayload answer;
  if (!pppp::parseRlyPortAck(p, answer)) {
    return;
  }
  sockaddr_in relay{};
  uint32_t magic = 0;
  {
    std::lock_guard lock(gSessionMutex);
    const int8_t state = s_.RLYReqResult.load();
    if (state != PPPP_RLY_RELAY_CHOSEN && state != PPPP_RLY_HELLOS_SENT &&
        state != PPPP_RLY_LIST_REQUESTED) {
      return;
    }
    if (s_.RLYAddr.sin_addr.s_addr == INADDR_ANY || !sameAddress(s_.RLYAddr, from)) {
      foreign(from, "MSG_RLY_PORT_ACK");
      return;
    }
    s_.RLYReqResult.store(PPPP_RLY_REQUEST_SENT);
    const uint32_t now = PPPP_TickMs();
    // A tick count of exactly 0 is stored as 1, so the field is non-zero once a port answer has
    // arrived.
    s_.tmRlyPortAck.store(now != 0 ? now : 1);
    // RLYAddr so far held the endpoint that answered the hello; from here it holds the port on
    // which the relay takes this session's traffic.
    s_.RLYAddr.sin_port = htons(answer.port);
    s_.MagicWord.store(answer.magicWord);
    relay = s_.RLYAddr;
    magic = answer.magicWord;
  }
  // The request goes to each configured server, using the copies made under the lock. The magic
  // word goes along, so that the server can pass it on to the other side.
  for (const auto& server : servers_) {
    if (server.sin_addr.s_addr != INADDR_ANY) {
      PPPP_Proto_Send_RlyReq(skt_, &server, prefix_, sn_, did_, &relay, magic);
    }
  }
}

// Only the first acknowledgement changes anything. bNeedRelayServer is raised from 0 to 1, and a
// higher value is left alone.
void SetupProtocol::onRelayReqAck(const sockaddr_in& from) {
  if (!fromServer(from, "MSG_RLY_REQ_ACK")) {
    return;
  }
  std::lock_guard lock(gSessionMutex);
  if (s_.RLYReqResult.load() == PPPP_RLY_REQUEST_SENT) {
    s_.RLYReqResult.store(PPPP_RLY_REQUEST_ACKED);
    if (s_.bNeedRelayServer.load() == 0) {
      s_.bNeedRelayServer.store(1);
    }
  }
}

void SetupProtocol::onRelayTo(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::RlyToPayload to;
  if (!fromServer(from, "MSG_RLY_TO") || !pppp::parseRlyTo(p, to)) {
    return;
  }
  // Recorded by full endpoint before the packets are sent, since onRelayReady() accepts a ready
  // message only from an endpoint in this list.
  remember(namedRelays_, to.relay);
  for (int i = 0; i < kRelayPacketRepeats; ++i) {
    // The relay sorts its two peers by the role sent here, 0 for the client and anything else for
    // the device, and drops packets whose magic word is not its own.
    PPPP_Proto_Send_RlyPkt(skt_, &to.relay, prefix_, sn_, did_, s_.bCorD, to.magicWord,
                           kOwnDrwAlgo);
  }
}

void SetupProtocol::onRelayReady(const sockaddr_in& from, std::span<const uint8_t> p) {
  if (!contains(namedRelays_, from, true)) {
    return foreign(from, "MSG_RLY_RDY");
  }
  pppp::DidPayload ready;
  if (!parseOurs(p, ready)) {
    return;
  }
  // The lock covers both the scan of all sessions and the update, so two sessions cannot claim the
  // same relay endpoint in between.
  std::lock_guard lock(gSessionMutex);
  for (const st_PPPP_Session& other : gSession) {
    // A relay port that another session already talks to is taken.
    if (other.Skt.load() != -1 && pppp::sameEndpoint(other.RemoteAddr, from)) {
      return;
    }
  }
  makeReadyLocked(from, kModeRelay, ready.nDRWAlgo);
  s_.RLYReqResult.store(PPPP_RLY_READY);
}

// The result of the start is not used, so this session's set-up goes on in the same way when the
// service is refused.
void SetupProtocol::onRelayServiceRun(const sockaddr_in& from) {
  if (fromServer(from, "MSG_SDEV_RUN")) {
    PPPP_RelayService_Start(handle_, prefix_, sn_, did_);
  }
}

// bSessionReady is stored after the address, mode, algorithm and connect time, so a thread that
// reads it as 1 also sees those values. Moving the store up would expose a ready session with an
// old remote address.
void SetupProtocol::makeReadyLocked(const sockaddr_in& from, uint8_t mode, uint8_t algo) {
  s_.RemoteAddr = from;
  s_.RemoteAddr.sin_family = AF_INET;
  s_.bMode = mode;
  s_.nDRWAlgoRemote.store(algo);
  s_.ConnectTime.store(PPPP_NowSec());
  s_.bSessionReady.store(1);
  s_.bExit_recv_proto.store(1);
  done_ = true;
}

}  // namespace

// Runs the set-up on the calling thread and returns when the loop ends; the temporary object holds
// the LAN-search sockets until then.
void PPPP_thread_recv_Proto(int handle) {
  SetupProtocol(handle, openLanSockets(gSession[handle].bCorD != 0)).run();
}

int PPPP_StartProtoThread(int handle) {
  // The LAN-search sockets are open before the starter goes on, so that a
  // search (or a login that makes the device known) never finds them closed.
  const LanSockets sockets = openLanSockets(gSession[handle].bCorD != 0);
  try {
    // hthread_recv_proto must not be joinable here, since assigning to a joinable std::thread ends
    // the process. The descriptors are captured as plain numbers, and the object built in the new
    // thread becomes their owner.
    gSession[handle].hthread_recv_proto =
        std::thread([handle, sockets] { SetupProtocol(handle, sockets).run(); });
  } catch (const std::system_error&) {
    // No thread took the sockets over: they close here.
    const OwnedSocket lan(sockets.lan);
    const OwnedSocket multicast(sockets.multicast);
    return ERROR_PPPP_FAIL_TO_CREATE_THREAD;
  }
  return 0;
}
