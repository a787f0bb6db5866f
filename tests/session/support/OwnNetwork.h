// The session tests run in a network namespace of their own, entered by the
// main thread before the test binary starts anything else: the P2P
// protocol's ports are fixed, and every thread the client starts (SDK,
// HTTP worker, dispatch pool) then lives in the namespace with the test
// bed's processes. Needs root; without it the tests that bind the fixed
// ports skip.
#pragma once

#include <string>

namespace sessiontest {

// Whether the namespace was entered; when not, why.
bool inOwnNetwork(std::string* whyNot = nullptr);

}  // namespace sessiontest

#define SESSION_REQUIRE_OWN_NETWORK()                              \
  do {                                                             \
    std::string why_;                                              \
    if (!::sessiontest::inOwnNetwork(&why_)) GTEST_SKIP() << why_; \
  } while (false)
