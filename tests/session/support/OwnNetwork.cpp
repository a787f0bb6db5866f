#include "session/support/OwnNetwork.h"

#include "fixtures/net/NetNamespace.h"

namespace sessiontest {
namespace {

struct Entered {
  bool ok = false;
  std::string why;
};

Entered enter() {
  Entered result;
  result.ok = testnet::enterNewNetNamespace(&result.why);
  return result;
}

// Before main: no thread of the client exists yet.
const Entered gEntered = enter();

}  // namespace

bool inOwnNetwork(std::string* whyNot) {
  if (!gEntered.ok && whyNot != nullptr) *whyNot = gEntered.why;
  return gEntered.ok;
}

}  // namespace sessiontest
