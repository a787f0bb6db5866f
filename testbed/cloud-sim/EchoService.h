#pragma once
// A signed diagnostic route of the simulator: "v1/sim-echo" answers with the
// request's "data" object as its result. Tests use it to exercise the request
// frame (signing, refresh before sending, envelope) without a real service.

#include "testbed/cloud-sim/SimService.h"

namespace cloudsim {

class EchoService final : public SimService {
 public:
  std::vector<Route> routes() override;
};

}  // namespace cloudsim
