/*
 * Answers HTTP POSTs with the device id when the JSON body holds the right key. The constructor
 * parses the address and binds the port before it starts the serving thread, so port() is settled
 * once construction succeeds. The handler keeps its own copies of id and key.
 */
#include "testbed/camera-sim/ProbeServer.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "testbed/p2p-common/Endpoint.h"
#include "testbed/p2p-common/EventLine.h"

namespace camsim {

struct ProbeServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

ProbeServer::ProbeServer(const std::string& listen, std::string did, std::string accessKey)
    : state_(std::make_unique<State>()) {
  // The last colon splits host from port, so an IPv6 host keeps its own colons: "::1:8080" gives
  // "::1" and 8080.
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::runtime_error("--probe-listen wants HOST:PORT");
  const std::string host = listen.substr(0, colon);
  const auto written = parsePort(std::string_view(listen).substr(colon + 1));
  if (!written) throw std::runtime_error("--probe-listen has no valid port");
  const int port = *written;
  state_->server.Post(".*", [did, key = std::move(accessKey)](const httplib::Request& req,
                                                              httplib::Response& res) {
    // With exceptions switched off, malformed JSON yields a discarded value, which is not an
    // object and so ends in the 403 answer.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    const nlohmann::json* given = nullptr;
    if (body.is_object() && body.contains("data") && body["data"].is_object() &&
        body["data"].contains("accessKey")) {
      given = &body["data"]["accessKey"];
    }
    const bool accepted =
        given != nullptr && given->is_string() && given->get<std::string>() == key;
    EventLine("probe").text("path", req.path).boolean("accepted", accepted).print();
    if (accepted) {
      res.set_content(nlohmann::json{{"result", {{"deviceId", did}}}}.dump(), "application/json");
    } else {
      res.status = 403;
      res.set_content(R"({"result":{}})", "application/json");
    }
  });
  state_->port = port == 0 ? state_->server.bind_to_any_port(host)
                           : (state_->server.bind_to_port(host, port) ? port : -1);
  if (state_->port <= 0) throw std::runtime_error("cannot listen on " + listen);
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
}

int ProbeServer::port() const { return state_->port; }

ProbeServer::~ProbeServer() {
  // stop() makes listen_after_bind() return, which the join waits for; destroying a thread that is
  // still joinable would terminate the program.
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace camsim
