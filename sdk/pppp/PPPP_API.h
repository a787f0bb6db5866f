// The P2P library's public surface: result codes, the session record handed
// to callers, library start and end, and the session API over the four
// ordered, reliable byte channels (0 to 3) of a session that is up.
// A session handle is the index (0..63) of the session's record.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "sdk/pppp/PPPP_Errors.h"

inline constexpr uint32_t PPPP_API_VERSION = 0x03000306;  // 3.0.3.6

// Filled by PPPP_GetSessionInfo (zeroed first).
struct st_PPPP_SessionInfo {
  int32_t Skt;
  sockaddr_in RemoteAddr;
  sockaddr_in MyLocalAddr;
  sockaddr_in MyWanAddr;
  int32_t ConnectTime;  // seconds since the session was set up
  char DID[64];
  uint8_t bCorD;  // 0 client, 1 device
  uint8_t bMode;  // 0 P2P, 1 relay
};

uint32_t PPPP_GetAPIVersion();

// 0; -5 for a null init text; 0 without effect when already initialised.
int PPPP_Initialize(const char* initText);
// Closes every open session, then ends the library: 0; -1 when not initialised.
int PPPP_DeInitialize();

// Waits until what was written has been sent and acknowledged (or the session
// failed), tells the peer, stops the session's threads, frees the session: 0;
// -1, -11. Must not be called from the session's own threads.
int PPPP_Close(int handle);
// As PPPP_Close without waiting for the send queues: 0; -1, -11.
int PPPP_ForceClose(int handle);

// 0; -1, -5 (null pointer), -11, -14, -20, -13, -12.
int PPPP_GetSessionInfo(int handle, st_PPPP_SessionInfo* info);

// Takes all `length` bytes for sending on the channel: the length; -1, -5,
// -11, -14, -20, -13, -12. Small writes are batched into 1024-byte packets.
int PPPP_ChannelWrite(int handle, uint8_t channel, const char* data, int length);

// Reads up to *length bytes, waiting up to `timeoutMs`: 0 with *length the
// bytes read (the whole request, or less when the time ran out after part of
// it arrived); -3 when nothing arrived in time (*length 0); -1, -5, -11, -14,
// -20; -13 or -12 when the session failed and the next packet is missing.
// A time-out of 0 takes what is already in order without waiting.
int PPPP_ChannelRead(int handle, uint8_t channel, char* buffer, int* length, uint32_t timeoutMs);

// Bytes queued for sending (written, not yet acknowledged; bytes still staged
// for a packet are not counted) and bytes waiting to be read; either pointer
// may be null: 0; -1, -5, -11, -14, -20, -13, -12.
int PPPP_ChannelBufferSize(int handle, uint8_t channel, uint32_t* writeSize, uint32_t* readSize);

// Empties every queue of channel 1..3 on this side only: 0; -1, -5 (channel 0
// or above 3), -11.
int PPPP_ResetBuffer(int handle, uint8_t channel);

// 0 with *loggedIn 1 when the last successful server login is less than 61
// seconds old, else 0; -1, -5.
int PPPP_LoginStatus_Check(uint8_t* loggedIn);

// Library-wide breaks: 0; -1 when not initialised.
int PPPP_Listen_Break();
int PPPP_Connect_BreakAll();

// Stores the relay-service switch; stops a running relay service: 0; -1.
int PPPP_SetRelayService(int on);

// The range local session ports are drawn from: -5 when high - low (16-bit)
// is below 64; else 0. (0, 0) means no range.
int PPPP_SetUDPPortRange(uint16_t low, uint16_t high);
