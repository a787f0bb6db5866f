/*
 * Gives its callers one count-down whose counts and blocks they all share.
 */
#include "app/CountDownManager.h"

namespace camclient::app {

CountDownManager& CountDownManager::sharedManager() {
  static CountDownManager shared;
  return shared;
}

// The qualified name reaches the inherited method; a plain cancel() would call this function
// again.
void CountDownManager::cancel() { sharedManager().CountDown::cancel(); }

}  // namespace camclient::app
