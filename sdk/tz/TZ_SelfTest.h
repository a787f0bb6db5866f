// The session layer's entries to the P2P library's self-test.
#pragma once

// pppp_testStart.
void TZ_testStart(const char* servers, const char* area);
// pppp_testStop: the steps the last run completed.
int TZ_testStop();
