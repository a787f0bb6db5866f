#include "Framework/NetRequest.h"

namespace camclient::cloud {

std::string serializeBody(const nlohmann::json& body) {
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace camclient::cloud
