// The device layer's entries to the P2P library's self-test.
#pragma once

// TZ_testStart.
void APP_testStart(const char* servers, const char* area);
// TZ_testStop: the steps the last run completed.
int APP_testStop();
