/*
 * Passes both calls straight to the session layer, keeping no state.
 */
#include "sdk/device/APP_SelfTest.h"

#include "sdk/tz/TZ_SelfTest.h"

void APP_testStart(const char* servers, const char* area) { TZ_testStart(servers, area); }

int APP_testStop() { return TZ_testStop(); }
