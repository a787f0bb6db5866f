// The process-wide session table and library state, for the library's own
// code (connect, listen, protocol and DRW threads) and its tests.
//
// Locking: gSessionMutex guards every record's packet lists, staging
// buffers, indexes, addresses and flags. Fields declared std::atomic may also
// be read (and, where noted, written) without it; a flag written under the
// mutex and read by a loop without it only delays that loop by one turn.
// While a slot is being set up (Skt -2, or its socket open and the protocol
// thread running), its plain fields belong to the set-up: the connect or
// listen and its protocol thread, which must take gSessionMutex around the
// plain fields they share. Once the DRW threads run, only the session API and
// those threads touch the record, always under gSessionMutex.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_PacketList.h"
#include "sdk/src/StrMap.h"

inline constexpr int PPPP_MAX_SESSIONS = 64;
inline constexpr int PPPP_CHANNELS = 4;
inline constexpr uint16_t PPPP_DRW_PACKET_DATA = 1024;  // bytes of a packet cut by the writer
inline constexpr uint16_t PPPP_ACK_QUEUE = 82;          // AckIndex entries per channel
inline constexpr uint16_t PPPP_WINDOW_OFFSET_MAX =
    110;  // SlidWindowSizeOffSet; the window is it + 10
inline constexpr uint32_t PPPP_RECV_LIST_LIMIT = 131072;  // bytes a channel's receive list may hold
inline constexpr int32_t PPPP_GAP_TIMEOUT_SEC = 6;

// A staged packet being read can be as large as a received datagram allows.
inline constexpr size_t PPPP_READ_BUF_SIZE = 1432;

// Datagrams a session's receive thread dropped, by cause.
struct st_PPPP_DropCounts {
  std::atomic<uint32_t> nForeign{0};    // from an address that is not the peer
  std::atomic<uint32_t> nMalformed{0};  // bad header, size, DRW head or index list
  std::atomic<uint32_t> nUnacked{
      0};  // DRW packets refused without acknowledgement (empty, queue full)
};

struct st_PPPP_Session {
  sockaddr_in RemoteAddr{};             // the peer, or the relay
  sockaddr_in MyLocalAddr{};            // this side's LAN address
  sockaddr_in MyWanAddr{};              // this side's public address as the servers saw it
  std::atomic<int32_t> Skt{-1};         // -1 free, -2 being set up, else the session's UDP socket
  std::atomic<int32_t> ConnectTime{0};  // PPPP_NowSec() when the session was set up
  uint8_t bCorD = 0;                    // 0 client, 1 device
  uint8_t bMode = 0;                    // 0 P2P, 1 relay
  std::atomic<uint8_t> bExit_recv_proto{0};
  std::atomic<uint8_t> bExit_DRW{0};
  std::atomic<uint8_t> bSessionReady{0};
  std::atomic<uint8_t> bClosed_Timeout{0};
  std::atomic<uint8_t> bClosed_Remote{0};
  std::atomic<uint8_t> bClosed_Local{0};
  std::atomic<uint8_t> bClosed_NoMemory{0};
  std::atomic<uint8_t> bNeedRelayServer{0};
  std::atomic<uint8_t> bConnectBreak{0};
  std::atomic<uint8_t> nDRWAlgoRemote{
      0};  // 0 selects the first DRW algorithm, anything else algorithm 1
  std::atomic<uint32_t> tmRlyPortAck{0};
  int32_t nSendInterval_ms = 0;  // algorithm 1's send period
  uint32_t nLastSend_ms = 0;     // clock of algorithm 1's last send step
  std::thread hthread_recv_proto;
  std::thread hthread_recv_DRW;
  std::thread hthread_send_DRW;
  // The socket Skt names, once adopted: closed when the record is cleared.
  pppp::OwnedSocket ownedSkt;
  sockaddr_in P2PAddr1{}, P2PAddr2{}, P2PAddr3{};
  sockaddr_in RLYAddr{};
  std::atomic<int8_t> P2PReqResult{1};
  std::atomic<int8_t> LoginResult{1};
  std::atomic<int8_t> RLYReqResult{0};
  char Prefix[8]{};
  char DID[64]{};
  uint32_t SN = 0;
  std::atomic<uint32_t> MagicWord{0};

  // Per channel.
  st_PPPP_PacketList LL_Write[PPPP_CHANNELS]{};   // written, not yet taken for sending
  st_PPPP_PacketList LL_ToSend[PPPP_CHANNELS]{};  // to be sent (new, or again)
  st_PPPP_PacketList LL_Sent[PPPP_CHANNELS]{};    // sent, not yet acknowledged
  st_PPPP_PacketList LL_Recv[PPPP_CHANNELS]{};    // received, not yet read, in index order
  uint16_t nWriteIndex[PPPP_CHANNELS]{};
  uint16_t nReadIndex[PPPP_CHANNELS]{};
  uint8_t WriteBuf[PPPP_CHANNELS][PPPP_DRW_PACKET_DATA]{};
  uint8_t ReadBuf[PPPP_CHANNELS][PPPP_READ_BUF_SIZE]{};
  uint16_t nWriteBufSize[PPPP_CHANNELS]{};
  uint16_t nReadBufPos[PPPP_CHANNELS]{};
  uint16_t nReadBufSize[PPPP_CHANNELS]{};
  uint16_t AckIndex[PPPP_CHANNELS][PPPP_ACK_QUEUE]{};
  uint16_t nAckCount[PPPP_CHANNELS]{};
  uint16_t SlidWindowSizeOffSet[PPPP_CHANNELS]{};
  int32_t tGapStart[PPPP_CHANNELS]{};  // PPPP_NowSec() the reader first met the gap; 0 none

  // Bookkeeping of this implementation.
  std::atomic<uint32_t> nGeneration{0};  // counts up each time the slot is taken or freed
  std::mutex closeMutex;                 // one close at a time
  std::condition_variable
      recvReady[PPPP_CHANNELS];  // a packet or a close flag for the channel's reader
  st_PPPP_DropCounts drops;
  void* (*allocatePacket)(size_t) = nullptr;  // packet allocation (malloc); tests make it fail
};

extern st_PPPP_Session gSession[PPPP_MAX_SESSIONS];
extern std::mutex gSessionMutex;  // the session mutex
extern std::mutex gNetworkMutex;  // the network mutex: address mode and network detection

// Network information (36 bytes): what detection found out.
struct st_PPPP_NetInfo {
  uint8_t bFlagHelloAck;
  uint8_t bFlagDetectRun;
  uint8_t bFlagServerHello;
  uint8_t NATType;
  char MyLanIP[16];
  char MyWanIP[16];
};
static_assert(sizeof(st_PPPP_NetInfo) == 36);
extern st_PPPP_NetInfo gNetInfo;  // guarded by gNetworkMutex

// Library-wide state.
struct st_PPPP_Library {
  std::atomic<bool> bInitialized{false};
  std::atomic<uint8_t> bListenBreak{0};
  std::atomic<uint32_t> nListenCounter{0};
  std::atomic<uint8_t> bConnectBreakAll{0};
  std::atomic<int32_t> tLastNetworkDetect{0};  // PPPP_NowSec(); 0 never
  std::atomic<int32_t> tLastLogin{0};  // PPPP_NowSec() of the last successful server login; 0 never
  // Device ID -> server record, guarded by gSessionMutex. Each record is one
  // malloc'ed block: PPPP_DeInitialize frees them with free().
  StrMap* pServerMap = nullptr;

  // Relay service: the switch, the service thread's state (0 not running,
  // 1 registering, 2 relaying, 3 ending) and the thread, started and joined
  // under relayMutex.
  std::atomic<int> nRelayService{0};
  std::atomic<int> nSuperDeviceState{0};
  std::thread hthread_SuperDevice;
  std::mutex relayMutex;

  // Local UDP port range (0, 0 = none) and the next port of it.
  std::mutex portMutex;
  uint16_t nPortLow = 0;
  uint16_t nPortHigh = 0;
  uint16_t nPortNext = 0;

  int nLastTakenSlot = PPPP_MAX_SESSIONS - 1;  // guarded by gSessionMutex
};
extern st_PPPP_Library gPPPP;

// Monotonic seconds, never 0 (so that 0 can mean "not set").
int32_t PPPP_NowSec();

// The next port of the configured range (low, low + 1, ..., high, low, ...),
// or 0 when no range is set.
uint16_t PPPP_NextUDPPort();

// Takes a free slot for a session to be set up, looking at the slots in turn
// after the slot taken last: the slot is cleared (the set-up need not clear
// it again), Skt becomes -2, P2PReqResult and LoginResult 1, and nGeneration
// counts up (a break or close meant for an earlier session in the slot can
// tell it is not this one). Its handle, or ERROR_PPPP_MAX_SESSION.
int PPPP_Session_Acquire();

// Gives back a slot whose set-up failed: cleared and free (Skt -1), its
// socket closed. The caller has joined the protocol thread.
void PPPP_Session_Release(int handle);

// Makes `skt` the record's socket: Skt names it, and the record closes it
// when it is cleared (PPPP_Session_ResetRecord), so a session's socket is
// closed once, by whoever frees the slot. Under gSessionMutex, or by the
// set-up that holds the slot.
void PPPP_Session_AdoptSocket(st_PPPP_Session& s, pppp::OwnedSocket skt);

// Clears the closing flags (bExit_DRW and the four bClosed_*).
void PPPP_Session_ClearCloseFlags(st_PPPP_Session& s);
// Empties every channel's queues and read buffer, and starts its write
// index, window and gap clock at 0. Under gSessionMutex.
void PPPP_Session_ResetChannels(st_PPPP_Session& s);

// Empties a channel's four packet lists, its staging buffers and its
// acknowledgement queue, and starts its read index at 0; the write index,
// the window and the gap clock stay. Under gSessionMutex.
void PPPP_Session_ResetChannelQueues(st_PPPP_Session& s, uint8_t ch);

// Clears a record to its free state, closing the socket it adopted; the
// caller holds gSessionMutex and no thread of the record runs.
void PPPP_Session_ResetRecord(st_PPPP_Session& s);

// One turn of a blocking read on channel `ch`, under gSessionMutex, at time
// `nowSec`: copies into `out` (room for `wanted` more bytes) what is in order.
enum class ReadTurn {
  Took,        // the next packet was taken (and copied as far as wanted)
  Empty,       // nothing received on the channel
  Gap,         // packets received, but not the next one
  GapTimedOut  // the next packet has been missing for 6 seconds: the session is marked timed out
};
ReadTurn PPPP_Session_ReadTurn(st_PPPP_Session& s, uint8_t ch, uint8_t* out, uint32_t wanted,
                               uint32_t& copied, int32_t nowSec);

// Wakes the readers of the channels in `mask` (bit per channel), and calls
// the readable hook (when one is set) with the session's handle.
void PPPP_Session_WakeReaders(st_PPPP_Session& s, uint32_t mask);

// A function called, outside the session mutex and on a DRW thread, whenever
// a session received bytes or ended, so that a reader polling many sessions
// can wake at once instead of at its next poll. Null clears it.
void PPPP_SetReadableHook(void (*hook)(int handle));
