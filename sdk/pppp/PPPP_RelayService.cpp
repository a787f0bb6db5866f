/*
 * Lets this process relay datagrams between one client and one device, on a UDP socket and thread
 * of its own. PPPP_RelayService_Start() claims the service and starts the thread; run() then
 * registers with the servers, gathers both peers, announces that the relay is ready and forwards
 * their traffic. The shared nSuperDeviceState holds the phase, and each loop also watches
 * nRelayService, so a change of either ends the phase at its next pass. All paths through run()
 * end in finish(), which returns the state to idle for a later start.
 */
#include "sdk/pppp/PPPP_RelayService.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <span>
#include <system_error>
#include <thread>

#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_Scrambler.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

PPPP_RelayDrops gRelayDrops;

namespace {

constexpr int kStateIdle = 0;
constexpr int kStateRegistering = 1;
constexpr int kStateRelaying = 2;
constexpr int kStateEnding = 3;

// Counted in passes rather than time: a message ends a pass early, so logins come closer together
// under traffic.
constexpr int kLoginEveryPasses = 400;
constexpr int kRepeatAnswers = 3;  // after the first answer, with a pause before each
constexpr auto kRepeatPause = std::chrono::milliseconds(10);
constexpr int kReadyAgainEveryPasses = 5;
constexpr int kBindAttempts = 1000;
constexpr size_t kReceiveBuffer = 1280;
constexpr size_t kRelayPacketSize = 84;
constexpr size_t kLoginAnswerSize = 16;
constexpr size_t kScrambledLoginAnswerSize = 20;
constexpr uint8_t kOwnDrwAlgo = 1;
// The pass limit expressed in milliseconds, for the clock check in relay().
constexpr uint32_t kIdleLimitMs = PPPP_RELAY_IDLE_PASSES * PPPP_RELAY_PASS_MS;

// An endpoint that is zero in both address and port stands for a peer not heard from yet.
bool known(const sockaddr_in& a) { return a.sin_addr.s_addr != INADDR_ANY || a.sin_port != 0; }

// The MagicWord is all that ties a relay slot to the peers the servers sent
// there, so it comes from the system's random source, not from a generator
// seeded with the clock.
uint32_t drawMagicWord() {
  uint32_t word = 0;
  // A failed or short read is not used; the word is then drawn from std::random_device.
  if (getrandom(&word, sizeof word, 0) != static_cast<ssize_t>(sizeof word)) {
    std::random_device device;
    word = device();
  }
  return word;
}

// One object serves one run on one thread, so its members need no lock; what is shared with other
// threads lives in gPPPP, gSession and gRelayDrops.
class RelayService {
 public:
  explicit RelayService(const PPPP_RelayIdentity& identity) : id_(identity) {}
  void run();

 private:
  bool running(int phase) const {
    return gPPPP.nRelayService.load() != 0 && gPPPP.nSuperDeviceState.load() == phase;
  }
  bool openSocket();
  void loadServers();
  void registerWithServers();
  void gatherPeers();
  void relay();
  void finish();

  // One message within a pass; false when the socket failed.
  bool receive(int& rc, sockaddr_in& from, uint8_t& type, std::span<const uint8_t>& payload);
  bool fromServer(const sockaddr_in& from) const;
  void sendLogin();
  void answerHelloTo(const sockaddr_in& from, std::span<const uint8_t> p);
  void answerRelayPort(const sockaddr_in& from);
  void takeLoginAnswer(const sockaddr_in& from, uint8_t type, std::span<const uint8_t> p);
  void takeRelayPacket(const sockaddr_in& from, std::span<const uint8_t> p);
  void noteRemoteAlgo(uint8_t algo) const;
  void sendReady(bool toClient, bool toDevice);

  PPPP_RelayIdentity id_;
  pppp::OwnedSocket skt_;
  // Drawn once per run, handed out in answerRelayPort() and required back in takeRelayPacket().
  uint32_t magicWord_ = 0;
  sockaddr_in servers_[PPPP_SERVER_COUNT]{};
  sockaddr_in wanAddr_{};
  sockaddr_in deviceAddr_{};
  sockaddr_in clientAddr_{};
  char clientPrefix_[8]{};
  uint32_t clientSN_ = 0;
  char clientDID_[64]{};
  // receive() returns payload spans that point in here, so they hold only until the next receive.
  uint8_t buf_[kReceiveBuffer]{};
};

// The phase is tested before each step because the previous one may have ended through a stop, a
// timeout or a socket error; in those cases the rest is skipped and finish() still runs.
void RelayService::run() {
  if (!openSocket()) {
    PPPP_DebugPrint(1, "%s] no relay socket could be bound", __func__);
    finish();
    return;
  }
  magicWord_ = drawMagicWord();
  loadServers();
  registerWithServers();
  if (running(kStateRelaying)) {
    gatherPeers();
  }
  if (running(kStateRelaying)) {
    sendReady(true, true);
    relay();
  }
  finish();
}

bool RelayService::openSocket() {
  const int fd = PPPP_CreateUDPSocket();
  if (fd < 0) {
    return false;
  }
  // Owned before binding, so finish() releases the socket even when no port could be bound.
  skt_.reset(fd);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  std::minstd_rand ports(
      static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    // The remainder keeps the port between PPPP_RELAY_PORT_BASE and PPPP_RELAY_PORT_BASE +
    // PPPP_RELAY_PORT_SPAN - 1. A port may be drawn more than once, so the attempts are not all
    // different ports.
    const auto port = static_cast<uint16_t>(PPPP_RELAY_PORT_BASE + ports() % PPPP_RELAY_PORT_SPAN);
    if (PPPP_BindPort(fd, port, nullptr) > 0) {
      return true;
    }
  }
  return false;
}

// Copies the addresses under the lock, so the service does not hold a pointer into shared data. If
// the ID has no entry, servers_ stays zero: sendLogin() sends nothing and fromServer() matches no
// one.
void RelayService::loadServers() {
  std::lock_guard lock(gSessionMutex);
  const st_PPPP_ServerInfo* info = PPPP_FindServerInfo(id_.DID);
  if (info == nullptr) {
    std::printf("%s failed to get P2PServerAddr.\n", "PPPP_thread_SuperDevice");
    return;
  }
  for (int i = 0; i < PPPP_SERVER_COUNT; ++i) {
    servers_[i] = info->ServerAddr[i];
  }
}

// A timeout or a malformed datagram still returns true, with `rc` set and an empty payload, so
// callers must test `rc` before they use the message.
bool RelayService::receive(int& rc, sockaddr_in& from, uint8_t& type,
                           std::span<const uint8_t>& payload) {
  uint16_t size = 0;
  rc = PPPP_Proto_Recv_ALL(skt_.fd(), &from, PPPP_RELAY_PASS_MS, &type, &size, buf_, sizeof buf_);
  if (rc == PPPP_RECV_SOCKET_ERROR) {
    return false;
  }
  if (rc <= PPPP_RECV_BAD_MAGIC) {
    gRelayDrops.nMalformed.fetch_add(1);
  }
  payload = std::span<const uint8_t>(buf_, rc == PPPP_RECV_OK ? size : 0);
  return true;
}

bool RelayService::fromServer(const sockaddr_in& from) const {
  for (const auto& server : servers_) {
    if (server.sin_addr.s_addr != INADDR_ANY && server.sin_addr.s_addr == from.sin_addr.s_addr) {
      return true;
    }
  }
  gRelayDrops.nForeign.fetch_add(1);
  return false;
}

void RelayService::sendLogin() {
  for (const auto& server : servers_) {
    if (server.sin_addr.s_addr != INADDR_ANY) {
      PPPP_Proto_Send_SDevLgnCrc(skt_.fd(), &server, id_.Prefix, id_.SN, id_.DID);
    }
  }
}

void RelayService::answerHelloTo(const sockaddr_in& from, std::span<const uint8_t> p) {
  sockaddr_in first{};
  sockaddr_in second{};
  if (!fromServer(from) || !pppp::parseHelloTo(p, first, second)) {
    return;
  }
  // One answer plus three repeats makes four rounds, or eight packets, over about 30 ms.
  for (int i = 0; i <= kRepeatAnswers; ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(kRepeatPause);
    }
    PPPP_Proto_Send_HelloToAck(skt_.fd(), &first);
    PPPP_Proto_Send_HelloToAck(skt_.fd(), &second);
  }
}

void RelayService::answerRelayPort(const sockaddr_in& from) {
  // This is the port the servers saw, not the one bound locally, because a NAT on the way may have
  // changed it.
  const uint16_t port = ntohs(wanAddr_.sin_port);
  for (int i = 0; i <= kRepeatAnswers; ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(kRepeatPause);
    }
    PPPP_Proto_Send_RlyPortAck(skt_.fd(), &from, magicWord_, port);
  }
  // Moves on only from the registering state, so a state that another thread set in the meantime
  // is not overwritten.
  int expected = kStateRegistering;
  gPPPP.nSuperDeviceState.compare_exchange_strong(expected, kStateRelaying);
}

// Accepts a 16-byte plain answer, or a 20-byte scrambled one that yields exactly 16 bytes. A
// server's answer that fails these checks counts as malformed and leaves wanAddr_ as it was.
void RelayService::takeLoginAnswer(const sockaddr_in& from, uint8_t type,
                                   std::span<const uint8_t> p) {
  if (!fromServer(from)) {
    return;
  }
  sockaddr_in seen{};
  if (type == MSG_SDEV_LGN_ACK && p.size() == kLoginAnswerSize && pppp::parseAddress(p, 0, seen)) {
    wanAddr_ = seen;
    return;
  }
  if (type == MSG_SDEV_LGN_ACK_CRC && p.size() == kScrambledLoginAnswerSize) {
    uint8_t plain[kLoginAnswerSize];
    if (PPPP_UnscrambleWithKey(p.data(), static_cast<int>(p.size()), plain, sizeof plain) ==
            static_cast<int>(kLoginAnswerSize) &&
        pppp::parseAddress(std::span<const uint8_t>(plain), 0, seen)) {
      wanAddr_ = seen;
      return;
    }
    PPPP_DebugPrint(1, "%s] CRC Error!!", __func__);
  }
  gRelayDrops.nMalformed.fetch_add(1);
}

// Logins go out on passes 0, 400, 800 and so on. The loop normally ends when answerRelayPort()
// changes the state; after a socket error the state is still registering, so run() skips both
// relaying steps.
void RelayService::registerWithServers() {
  for (uint32_t pass = 0; running(kStateRegistering); ++pass) {
    if (pass % kLoginEveryPasses == 0) {
      sendLogin();
    }
    int rc = 0;
    sockaddr_in from{};
    uint8_t type = 0;
    std::span<const uint8_t> p;
    if (!receive(rc, from, type, p)) {
      return;
    }
    if (rc != PPPP_RECV_OK) {
      continue;
    }
    switch (type) {
      case MSG_HELLO_TO:
        answerHelloTo(from, p);
        break;
      case MSG_RLY_HELLO:
        // The relay hello and port requests have no payload; one that brings a payload is ignored.
        if (p.empty()) {
          PPPP_Proto_Send_RlyHelloAck(skt_.fd(), &from);
        }
        break;
      case MSG_RLY_PORT:
        if (p.empty()) {
          answerRelayPort(from);
        }
        break;
      case MSG_SDEV_LGN_ACK:
      case MSG_SDEV_LGN_ACK_CRC:
        takeLoginAnswer(from, type, p);
        break;
      default:
        break;
    }
  }
}

void RelayService::noteRemoteAlgo(uint8_t algo) const {
  // The session that received MSG_SDEV_RUN learns the peers' DRW algorithm,
  // as long as its slot has not been freed or taken by another session since.
  if (id_.handle < 0 || id_.handle >= PPPP_MAX_SESSIONS) {
    return;
  }
  std::lock_guard lock(gSessionMutex);
  st_PPPP_Session& s = gSession[id_.handle];
  if (s.nGeneration.load() == id_.generation && s.Skt.load() != -1) {
    s.nDRWAlgoRemote.store(algo);
  }
}

// Sorts the sender by role. Until both peers are known, a newer packet with the same role replaces
// the earlier endpoint, so a peer whose port changed is followed.
void RelayService::takeRelayPacket(const sockaddr_in& from, std::span<const uint8_t> p) {
  pppp::RlyPktPayload packet;
  if (p.size() != kRelayPacketSize || !pppp::parseRlyPkt(p, packet)) {
    gRelayDrops.nMalformed.fetch_add(1);
    return;
  }
  if (packet.magicWord != magicWord_) {
    gRelayDrops.nWrongMagic.fetch_add(1);
    return;
  }
  noteRemoteAlgo(packet.nDRWAlgo);
  if (packet.role != 0) {
    deviceAddr_ = from;
    return;
  }
  clientAddr_ = from;
  std::memcpy(clientPrefix_, packet.did.raw.Prefix, sizeof clientPrefix_);
  // The fields come from the network and may lack a terminator, so the last byte is forced to zero
  // before they are used as strings.
  clientPrefix_[sizeof clientPrefix_ - 1] = '\0';
  clientSN_ = packet.did.sn;
  std::memcpy(clientDID_, packet.did.raw.CheckCode, sizeof clientDID_);
  clientDID_[sizeof clientDID_ - 1] = '\0';
}

// Ends when both peers are known or the phase changes. Only timeouts raise `idle`, and any
// well-formed message resets it, so the limit means that many timeouts without a valid message
// between them.
void RelayService::gatherPeers() {
  int idle = 0;
  while (running(kStateRelaying) && !(known(clientAddr_) && known(deviceAddr_))) {
    int rc = 0;
    sockaddr_in from{};
    uint8_t type = 0;
    std::span<const uint8_t> p;
    if (!receive(rc, from, type, p)) {
      gPPPP.nSuperDeviceState.store(kStateEnding);
      return;
    }
    if (rc != PPPP_RECV_OK) {
      if (rc == PPPP_RECV_TIMEOUT && ++idle >= PPPP_RELAY_IDLE_PASSES) {
        gPPPP.nSuperDeviceState.store(kStateEnding);
      }
      continue;
    }
    idle = 0;
    if (type == MSG_HELLO_TO) {
      answerHelloTo(from, p);
    } else if (type == MSG_RLY_PKT) {
      takeRelayPacket(from, p);
    }
  }
}

// Both peers get the identity from the client's relay packet, which parseOurs() on their side
// compares with their own session.
void RelayService::sendReady(bool toClient, bool toDevice) {
  if (toClient) {
    PPPP_Proto_Send_RlyRdy1(skt_.fd(), &clientAddr_, clientPrefix_, clientSN_, clientDID_,
                            kOwnDrwAlgo);
  }
  if (toDevice) {
    PPPP_Proto_Send_RlyRdy1(skt_.fd(), &deviceAddr_, clientPrefix_, clientSN_, clientDID_,
                            kOwnDrwAlgo);
  }
}

// Forwards datagrams unparsed and unchanged, choosing the direction by the sender's full endpoint.
// A peer whose address or port changes after gathering is therefore counted as foreign.
void RelayService::relay() {
  uint8_t raw[kReceiveBuffer];
  bool heardClient = false;
  bool heardDevice = false;
  int idlePasses = 0;
  uint32_t lastForward = PPPP_TickMs();
  while (running(kStateRelaying)) {
    sockaddr_in from{};
    const int n = PPPP_RecvFrom(skt_.fd(), raw, sizeof raw, &from, PPPP_RELAY_PASS_MS);
    if (n < 0) {
      return;
    }
    if (n > 0 && pppp::sameEndpoint(from, clientAddr_)) {
      PPPP_SendTo(raw, static_cast<size_t>(n), skt_.fd(), &deviceAddr_);
      heardClient = true;
    } else if (n > 0 && pppp::sameEndpoint(from, deviceAddr_)) {
      PPPP_SendTo(raw, static_cast<size_t>(n), skt_.fd(), &clientAddr_);
      heardDevice = true;
    } else {
      if (n > 0) {
        gRelayDrops.nForeign.fetch_add(1);
      } else if (++idlePasses % kReadyAgainEveryPasses == 0) {
        sendReady(!heardClient, !heardDevice);
      }
      // Silence of the two peers ends the relay; datagrams of third
      // parties do not keep it open.
      if (idlePasses >= PPPP_RELAY_IDLE_PASSES || PPPP_TickMs() - lastForward >= kIdleLimitMs) {
        return;
      }
      continue;
    }
    idlePasses = 0;
    lastForward = PPPP_TickMs();
  }
}

// The close messages need the open socket, so they go first. Idle is stored last, because from
// then on PPPP_RelayService_Start() may join this thread and begin a new run.
void RelayService::finish() {
  gPPPP.nSuperDeviceState.store(kStateEnding);
  if (skt_.fd() >= 0) {
    if (known(deviceAddr_)) {
      PPPP_Proto_Send_Close(skt_.fd(), &deviceAddr_);
    }
    if (known(clientAddr_)) {
      PPPP_Proto_Send_Close(skt_.fd(), &clientAddr_);
    }
  }
  skt_.reset();
  gPPPP.nSuperDeviceState.store(kStateIdle);
}

}  // namespace

bool PPPP_RelayService_Start(int handle, const char* prefix, uint32_t sn, const char* did) {
  if (prefix == nullptr || did == nullptr) {
    return false;
  }
  // Makes the idle test and the claim of the service one step, so of two simultaneous callers only
  // one starts it.
  std::lock_guard relayLock(gPPPP.relayMutex);
  if (!gPPPP.bInitialized.load() || gPPPP.nRelayService.load() == 0 ||
      gPPPP.nSuperDeviceState.load() != kStateIdle) {
    return false;
  }
  if (gPPPP.hthread_SuperDevice.joinable()) {
    // The idle state shows that finish() is done, so this waits just for the thread to exit.
    // Without the join, assigning a new thread below would end the process.
    gPPPP.hthread_SuperDevice.join();  // a service that ended by itself
  }
  PPPP_RelayIdentity identity;
  identity.handle = handle;
  if (handle >= 0 && handle < PPPP_MAX_SESSIONS) {
    // Remembered so that noteRemoteAlgo() can tell this session from a later one in the same slot.
    identity.generation = gSession[handle].nGeneration.load();
  }
  std::strncpy(identity.Prefix, prefix, sizeof identity.Prefix - 1);
  identity.SN = sn;
  std::strncpy(identity.DID, did, sizeof identity.DID - 1);
  // Set before the thread exists, since its registering loop would end at once in any other state.
  // If the thread cannot be created, the claim is taken back.
  gPPPP.nSuperDeviceState.store(kStateRegistering);
  try {
    gPPPP.hthread_SuperDevice = std::thread(PPPP_thread_SuperDevice, identity);
  } catch (const std::system_error&) {
    gPPPP.nSuperDeviceState.store(kStateIdle);
    return false;
  }
  return true;
}

// The identity is passed by value, so the thread does not depend on the caller's strings.
void PPPP_thread_SuperDevice(PPPP_RelayIdentity identity) { RelayService(identity).run(); }
