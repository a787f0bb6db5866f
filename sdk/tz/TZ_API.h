#pragma once
// The session layer: a thin layer over the P2P library that fixes its
// start-up options, wraps the server list, translates session information,
// frames channel-0 writes with the 4-byte block head and offers a framed
// read that waits for a whole block. It keeps no per-session state; its only
// state is one write mutex shared by all sessions. Codes of the P2P library
// pass through unchanged.

#include <netinet/in.h>

#include <cstdint>

// Codes of this layer besides those of the P2P library.
enum : int {
  TZ_ERROR_TIME_OUT = -3,  // a framed read saw no whole head in time
  TZ_ERROR_INVALID_PARAMETER = -5,
  TZ_ERROR_BUFFER_TOO_SMALL = -23,  // the caller's buffer is smaller than the block
};

// Longest server list that fits "p=%s;" into the 256-byte text handed on.
inline constexpr int TZ_MAX_SERVER_LIST = 251;

struct st_TZ_SessionInfo {
  int32_t Skt;
  uint8_t bCorD;        // 0 this side is the client, 1 the device
  uint8_t bMode;        // 0 P2P, 1 relay
  int32_t ConnectTime;  // seconds since the session was set up
  sockaddr_in RemoteAddr;
  sockaddr_in MyLocalAddr;
  sockaddr_in MyWanAddr;
  char DID[40];  // always NUL-terminated; a longer device ID is cut
};

uint32_t TZ_GetAPIVersion();
// Starts the P2P library with the relay service off: the library's result.
int TZ_Initialize();
// Breaks every listen and connect, then ends the library (closing every session).
int TZ_DeInitialize();
// Hands the device's server list (at most 251 characters) to the library as
// "p=<list>;": its result; -5 for a null argument or a longer list.
int TZ_SetServInfo(const char* did, const char* serverList, const char* unused);
int TZ_ListenBreak();
// A session handle 0..63 or a negative library code.
int TZ_Connect(const char* did, uint16_t localPort, int timeoutSec, int connectFlags,
               const char* localIpOfDev);
int TZ_ConnectBreak(const char* did);
// Plays the device `did`: logs in to its servers and waits for a client (the
// low 24 bits of `timeoutAndFlags` are the time-out in seconds, bit 24 fast
// ticks without network detection, bit 25 multicast announcements). A
// session handle or a negative library code.
int TZ_Listen(const char* did, uint16_t port, int32_t timeoutAndFlags);
int TZ_CheckSessionInfo(int handle, st_TZ_SessionInfo* info);

// Channel-0 write. Modes 0 and 1: the data behind a block head whose type is
// the mode, head and data kept together against other framed writes; the
// result is the data length (0 for an empty block) or a negative code, and
// -5 for a block longer than a head can announce. Any other mode: the data
// as it is (it carries its own head).
int TZ_Send(int handle, const void* data, int length, uint8_t mode);
// An unframed write on channel 1..3: the library's result; -5 for channel 0.
int TZ_SendChannel(int handle, uint8_t channel, const void* data, int length);
// Channel 0: bytes waiting to be read (which != 0) or queued for sending (which == 0).
int TZ_GetP2PBufSizeUsed(int handle, int which);
// As TZ_GetP2PBufSizeUsed for channels 1 to 4; -5 for channel 0 or 5 and above.
int TZ_CheckBufferSize(int handle, uint8_t channel, int which);
// Channel 1..3 (-5 for 0): with a time-out or a type pointer, a framed read of
// one block (0 with *length its bytes, or a negative code with *length 0);
// otherwise one plain read without waiting.
int TZ_RecvChannel(int handle, uint8_t channel, void* buffer, int* length, int timeoutMs,
                   uint8_t* type);
// A framed read of one block on channel 0, the time-out in seconds.
int TZ_Recv(int handle, void* buffer, int* length, int timeoutSec, uint8_t* type);
// One plain read on channel 0.
int TZ_RecvRaw(int handle, void* buffer, int* length, int timeoutMs);
// PPPP_ForceClose for a handle of 0 or more; 0 for a negative one.
int TZ_ForceClose(int handle);
