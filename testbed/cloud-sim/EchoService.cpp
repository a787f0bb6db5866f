/*
 * Returns a request's data unchanged and notes the caller's name, empty without a caller.
 */
#include "testbed/cloud-sim/EchoService.h"

namespace cloudsim {

std::vector<Route> EchoService::routes() {
  return {{"v1/sim-echo", true, [](SimRequest& r) {
             r.notes["caller"] = r.caller ? r.caller->username : "";
             return Answer::ok(r.data);
           }}};
}

}  // namespace cloudsim
