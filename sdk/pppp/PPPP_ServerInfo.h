// Per-device P2P server records: each device ID that a caller registered
// (PPPP_SetServInfo) has the names and resolved addresses of its three
// servers, and the connect in progress for it. Registering also decides the
// library's address mode (IPv4, or IPv6 behind NAT64).
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "sdk/pppp/PPPP_ServerList.h"

inline constexpr int PPPP_DID_RECORD_SIZE = 32;  // device-ID key: at most 31 characters

struct st_PPPP_ServerInfo {
  char DID[PPPP_DID_RECORD_SIZE];
  char ServerName[PPPP_SERVER_COUNT][PPPP_SERVER_NAME_SIZE];
  sockaddr_in ServerAddr[PPPP_SERVER_COUNT];  // IPv4, port 60722; 0.0.0.0 for an empty name
  // The connect in progress for this device: its session handle (-1 none)
  // and which take of that slot it is (the slot's generation), so that a
  // break never reaches a later session that happens to hold the slot.
  int16_t nConnectHandle;
  uint32_t nConnectGeneration;
};

// Registers or refreshes the servers of `did` from a list "p=a,b,c;":
// 0; -1 not initialised; -5 null or empty arguments, or a device ID of 32 or
// more characters; -2 a list without "p=" or ";" (a record made by this call
// is removed again); -20 when the record cannot be stored.
int PPPP_SetServInfo(const char* did, const char* serverList);

// The record of `did`, or null. The caller holds gSessionMutex.
st_PPPP_ServerInfo* PPPP_FindServerInfo(const char* did);
