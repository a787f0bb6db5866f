// A diagnostic run of the P2P library: it starts the library, registers a
// server list for the fixed test device, tries one connect, runs network
// detection once in IPv4 and once in IPv6 mode, ends the library and asks
// the WAN-address lookup service (PPPP_WanLookup.h) for this machine's
// public address over IPv4 and IPv6. Findings go to the debug print and
// standard output; the one result is the number of steps completed, read
// (and cleared) by pppp_testStop.
#pragma once

inline constexpr const char* PPPP_SELFTEST_DID = "TEST_QMZR";
// Steps of a complete run.
inline constexpr int PPPP_SELFTEST_STEPS = 6;

// Runs the whole test on the calling thread (up to about 20 s). `servers` is
// a server list as the session layer takes it ("a,b,c"); `area` is a
// second text that is only checked for presence. Nothing but the two
// standard-output lines happens when either is null.
void pppp_testStart(const char* servers, const char* area);
// Ends the library, returns the step counter and sets it to 0.
int pppp_testStop();
