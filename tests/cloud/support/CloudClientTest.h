#pragma once
// Base of the tests that drive the cloud client against the simulated cloud:
// a running cloud-sim with one account, its deployment installed (every
// service base and the trusted certificate), a private session store, and
// helpers that run the main queue until a completion has arrived.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Framework/ErrorModel.h"
#include "cloud/NetManager.h"
#include "cloud/support/SessionStorage.h"
#include "fixtures/cloud/CloudSim.h"
#include "model/ResultModel.h"

namespace camclient::cloud::testing {

inline const std::string kUser = "ann@example.com";
inline const std::string kPassword = "correct horse";

// What the simulator's echo route hands back.
struct EchoResult : model::ResultModel {
  std::optional<std::string> text;
  std::optional<std::int64_t> n;
  CAMCLIENT_MODEL_FIELDS(EchoResult, text, n)
};

// A cloud client of its own for the tests (the managers of the application
// are single instances).
class TestManager : public NetManager {};

struct PlainResult {
  bool done = false;
  std::optional<ErrorModel> error;
  PlainCompletion completion() {
    return [this](std::optional<ErrorModel> e) {
      error = std::move(e);
      done = true;
    };
  }
};

template <model::Model M>
struct ModelResult {
  bool done = false;
  std::shared_ptr<M> model;
  std::optional<ErrorModel> error;
  ModelCompletion<M> completion() {
    return [this](std::shared_ptr<M> m, std::optional<ErrorModel> e) {
      model = std::move(m);
      error = std::move(e);
      done = true;
    };
  }
};

class CloudClientTest : public ::testing::Test {
 protected:
  CloudClientTest();
  explicit CloudClientTest(fixtures::CloudSim::Options options);

  // Runs the main queue on this (the main) thread until `done` or the time is up.
  static bool runUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The same for a condition that is costly to test (one that asks the
  // simulator): tested every 50 ms.
  static bool runUntilEventually(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Runs the main queue for a while, to see that nothing else arrives.
  static void runFor(std::chrono::milliseconds duration);

  // Signs in through the account manager and opens the session as the login
  // window does; gives the completion's error.
  std::optional<ErrorModel> signIn(const std::string& user = kUser,
                                   const std::string& password = kPassword);

  // A signed request to the simulator's echo route.
  NetRequest echoRequest(NetManager& manager, const nlohmann::json& data) const;
  ModelResult<EchoResult> echo(NetManager& manager, const nlohmann::json& data);

  // Sends threads x each signed echo requests, `each` from every one of
  // `threads` threads started together, each request with its own number;
  // runs the main queue until all have completed and gives how many came back
  // with their own number and no error.
  int echoFromThreads(NetManager& manager, int threads, int each);

  std::string base() const { return sim_.baseUrl(); }

  fixtures::CloudSim sim_;
  SessionStorage storage_;
};

}  // namespace camclient::cloud::testing
