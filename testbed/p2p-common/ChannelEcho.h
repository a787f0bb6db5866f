// Moving test data over the channels of a ready P2P session: the connecting
// side sends a known byte pattern on each channel and checks that the same
// bytes come back; the listening side sends back whatever it receives.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Byte `i` of the pattern sent on `channel`: not periodic at the library's
// 1024-byte packet size, so a lost, repeated or swapped packet shows.
uint8_t echoPatternByte(int channel, uint64_t i);

struct EchoCheck {
  int channel = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
  bool matched = false;
  int error = 0;  // the library's code that ended the channel early, 0 none
};

// Sends `bytes` on each channel and reads them back, all channels at once;
// gives up after `timeoutMs`. One result per channel, in the given order.
std::vector<EchoCheck> runEchoCheck(int session, const std::vector<int>& channels, uint64_t bytes,
                                    int timeoutMs);

// Sends back everything that arrives on channels 0..3 until the session fails
// or closes, or `stop` is set. Returns the library code that ended it and the
// bytes echoed.
int serveEcho(int session, const std::atomic<bool>& stop, uint64_t& echoed);
