/*
 * Forwards the device-side listen to PPPP_Listen, which takes the flags before the port.
 */
#include "sdk/tz/TZ_Listen.h"

#include "sdk/pppp/PPPP_Listen.h"

int TZ_Listen(const char* did, uint16_t port, int32_t timeoutAndFlags) {
  return PPPP_Listen(did, static_cast<uint32_t>(timeoutAndFlags), port, 1, "smart");
}
