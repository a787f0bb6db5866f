#include "cloud/support/CloudClientTest.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/Deployment.h"
#include "cloud/Login.h"
#include "cloud/UACNetManager.h"
#include "platform/dispatch.h"

namespace camclient::cloud::testing {

CloudClientTest::CloudClientTest() : CloudClientTest(fixtures::CloudSim::Options{}) {}

CloudClientTest::CloudClientTest(fixtures::CloudSim::Options options) : sim_(std::move(options)) {
  std::string error;
  const auto deployment = loadDeployment(sim_.writeDeployment(), error);
  if (!deployment) throw std::runtime_error(error);
  installDeployment(*deployment);
}

bool CloudClientTest::runUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  return platform::mainQueue().runUntil(done, timeout);
}

bool CloudClientTest::runUntilEventually(const std::function<bool()>& done,
                                         std::chrono::milliseconds timeout) {
  auto next = std::chrono::steady_clock::now();
  return runUntil(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now < next) return false;
        next = now + std::chrono::milliseconds(50);
        return done();
      },
      timeout);
}

void CloudClientTest::runFor(std::chrono::milliseconds duration) {
  platform::mainQueue().runUntil([] { return false; }, duration);
}

std::optional<ErrorModel> CloudClientTest::signIn(const std::string& user,
                                                  const std::string& password) {
  PlainResult r;
  UACNetManager::sharedInstance().login_password_complete(user, password, r.completion());
  if (!runUntil([&] { return r.done; })) {
    ADD_FAILURE() << "sign-in did not complete";
    return ErrorModel(std::nullopt, std::string("no completion"));
  }
  if (!r.error) Login::doLogin_password(user, password);
  return r.error;
}

NetRequest CloudClientTest::echoRequest(NetManager& manager, const nlohmann::json& data) const {
  return manager.getRequestURL_apiString_body_query(base(), "v1/sim-echo",
                                                    NetManager::basicParams(data), std::nullopt);
}

ModelResult<EchoResult> CloudClientTest::echo(NetManager& manager, const nlohmann::json& data) {
  ModelResult<EchoResult> r;
  manager.postRequest<EchoResult>(echoRequest(manager, data), r.completion());
  EXPECT_TRUE(runUntil([&] { return r.done; })) << "echo did not complete";
  return r;
}

int CloudClientTest::echoFromThreads(NetManager& manager, int threads, int each) {
  std::atomic<int> ok{0};
  std::atomic<int> done{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        const std::int64_t n = t * 1000 + i;
        manager.postRequest<EchoResult>(
            echoRequest(manager, {{"n", n}}),
            [&, n](std::shared_ptr<EchoResult> m, std::optional<ErrorModel> e) {
              if (!e && m && m->n == n) {
                ++ok;
              } else {
                std::lock_guard lock(failuresMutex);
                failures.push_back(e ? e->message() : std::string("wrong or no model"));
              }
              ++done;
            });
      }
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_TRUE(runUntil([&] { return done == threads * each; })) << "not every request completed";
  // Completions still to come would find these counters gone: wait for them.
  if (done != threads * each)
    runUntil([&] { return done == threads * each; }, std::chrono::seconds(60));
  std::lock_guard lock(failuresMutex);
  for (const auto& failure : failures) ADD_FAILURE() << "request failed: " << failure;
  return ok;
}

}  // namespace camclient::cloud::testing
