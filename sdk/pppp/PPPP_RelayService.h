// The relay service: a device running the P2P library can relay other
// peers' sessions. When one of its servers sends MSG_SDEV_RUN to a session in
// set-up, and the service is switched on (PPPP_SetRelayService), the service
// thread registers with the device's servers, hands a client a relay port and
// a MagicWord, waits for the client and the target device to present
// themselves with MSG_RLY_PKT, tells both that the relay is ready and then
// forwards datagrams between them until they fall silent.
//
// One service runs per process. Its switch, its state
// (gPPPP.nSuperDeviceState: 0 not running, 1 registering, 2 relaying,
// 3 ending) and its thread live in gPPPP; everything else belongs to the
// service thread.
//
// Only the device's own servers may start the service, tell it its public
// address or have it greet addresses (MSG_HELLO_TO); the same messages from
// anywhere else are dropped and counted as foreign.
#pragma once

#include <atomic>
#include <cstdint>

// The device the service speaks for: the session that received MSG_SDEV_RUN.
struct PPPP_RelayIdentity {
  int handle = -1;          // that session's slot
  uint32_t generation = 0;  // which take of the slot it was
  char Prefix[8] = {};
  uint32_t SN = 0;
  char DID[64] = {};
};

// Datagrams the service dropped, by cause (process-wide, never reset).
struct PPPP_RelayDrops {
  std::atomic<uint32_t> nMalformed{0};  // bad header or size, a login answer that fails its check
  std::atomic<uint32_t> nForeign{
      0};  // a server-only message from elsewhere, relayed data from a third address
  std::atomic<uint32_t> nWrongMagic{0};  // MSG_RLY_PKT with another MagicWord
};
extern PPPP_RelayDrops gRelayDrops;

// Silence that ends gathering or relaying: 51 passes of 100 ms.
inline constexpr int PPPP_RELAY_IDLE_PASSES = 51;
inline constexpr uint32_t PPPP_RELAY_PASS_MS = 100;
// Relay ports are drawn from 2000 .. 8999.
inline constexpr uint16_t PPPP_RELAY_PORT_BASE = 2000;
inline constexpr uint16_t PPPP_RELAY_PORT_SPAN = 7000;

// Starts the service thread for the session `handle` (whose prefix, serial
// number and device ID are given) when the service is switched on and not
// running: true when it was started. Called by the protocol thread.
bool PPPP_RelayService_Start(int handle, const char* prefix, uint32_t sn, const char* did);

// The service thread's body.
void PPPP_thread_SuperDevice(PPPP_RelayIdentity identity);
