/*
 * Passes the self-test's start and stop straight to the P2P library.
 */
#include "sdk/tz/TZ_SelfTest.h"

#include "sdk/pppp/PPPP_SelfTest.h"

void TZ_testStart(const char* servers, const char* area) { pppp_testStart(servers, area); }

int TZ_testStop() { return pppp_testStop(); }
