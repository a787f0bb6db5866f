// The DRW reliable channels: numbered packets, batched acknowledgements,
// resends, keep-alives and close over a session's UDP socket, in the two
// algorithms a peer may announce (0: the first algorithm, non-zero:
// algorithm 1).
//
// The timing core has no clock and no socket of its own: every step takes the
// session record and the time, and sends what it has to send through the
// message senders on the record's socket to its RemoteAddr. The two threads
// only receive, take the time, lock and call these steps; tests drive the
// steps directly with made-up times.
#pragma once

#include <cstdint>
#include <span>

#include "sdk/pppp/PPPP_Session.h"

// The time a step runs at: the library's 32-bit millisecond clock and the
// seconds of the same clock (PPPP_NowSec).
struct DrwTime {
  uint32_t ms = 0;
  int32_t sec = 0;
};
DrwTime drwTimeNow();

// State local to a session's receive thread.
struct DrwRecvCounters {
  uint32_t nAlive = 0;    // keep-alives sent without an answer
  uint16_t nTimeout = 0;  // receive time-outs counted (first algorithm)
  uint32_t nRuns = 0;     // periodic runs (algorithm 1)
  int32_t nLastRunSec = 0;
};

inline constexpr uint32_t DRW_RECV_WAIT_ORIGIN_MS = 40;
inline constexpr uint32_t DRW_RECV_WAIT_ALGO1_MS = 5;
inline constexpr uint32_t DRW_SEND_PERIOD_ORIGIN_MS = 40;
inline constexpr int32_t DRW_SEND_INTERVAL_ALGO1_MS = 8;
inline constexpr uint32_t DRW_IN_FLIGHT_ORIGIN = 256;
inline constexpr uint32_t DRW_IN_FLIGHT_ALGO1 = 128;
inline constexpr uint16_t DRW_ACK_BATCH_ORIGIN = 79;
inline constexpr uint16_t DRW_ACK_BATCH_ALGO1 = 17;

inline bool drwUsesAlgo1(const st_PPPP_Session& s) { return s.nDRWAlgoRemote.load() != 0; }

// Appends one packet with the channel's next write index to LL_Write: the
// length, or -1 when no packet could be allocated. Under gSessionMutex.
int drwWriteBlock(st_PPPP_Session& s, uint8_t ch, const uint8_t* data, uint32_t length);
int PPPP_Write_Block(int handle, uint8_t ch, const uint8_t* data, uint32_t length);

// Handles one message from the session's peer (the caller checked the
// sender). Returns the channels (bit mask) whose receive list gained a packet.
// Under gSessionMutex.
uint32_t drwHandleMessage(st_PPPP_Session& s, DrwRecvCounters& counters, uint8_t type,
                          std::span<const uint8_t> payload, DrwTime now);

// The receive thread's periodic work after a receive result (0 a message was
// handled, PPPP_RECV_TIMEOUT, PPPP_RECV_SOCKET_ERROR). Under gSessionMutex.
void drwPeriodicOrigin(st_PPPP_Session& s, DrwRecvCounters& counters, int recvResult);
void drwPeriodicAlgo1(st_PPPP_Session& s, DrwRecvCounters& counters, int recvResult, DrwTime now);

// One send turn of the first algorithm; one send step of algorithm 1. Under gSessionMutex.
void drwSendTurnOrigin(st_PPPP_Session& s, DrwTime now);
void drwSendStepAlgo1(st_PPPP_Session& s, DrwTime now);
// Whether algorithm 1's send step is due.
bool drwSendStepDue(const st_PPPP_Session& s, DrwTime now);

// Sends the channel's queued acknowledgements, if any. Under gSessionMutex.
void drwFlushAcks(st_PPPP_Session& s, uint8_t ch);

// The end of a successful set-up: the slot holds the session's socket
// (Skt), RemoteAddr, bCorD, bMode, nDRWAlgoRemote, DID and ConnectTime.
// Clears the closing flags, initialises the four channels and starts the
// DRW receive and send threads. 0, or ERROR_PPPP_FAIL_TO_CREATE_THREAD.
int PPPP_Session_StartDRW(int handle);

// The session threads and the loops they run, by session handle.
void PPPP_thread_recv_DRW(int handle);
void PPPP_thread_send_DRW(int handle);
void recvDRWbyOriginAlgorithm(int handle);
void sendDRWbyOriginAlgorithm(int handle);
void recvDRWbyAlgo_1(int handle);
// Algorithm 1's send step for a session, as both threads run it (under gSessionMutex).
void sendDRWbyAlgo_1(int handle);
