// What signing costs per request: the body's bytes, the canonical request with
// its SHA-256, the string to sign and the HMAC, for a small body (a sign-in's
// size) and a large one (a device list request for many devices).

#include <benchmark/benchmark.h>

#include "Framework/NetRequest.h"
#include "cloud/RequestSigning.h"
#include "platform/MacUUID.h"

namespace {

using namespace camclient::cloud;

nlohmann::json bodyWithDevices(int devices) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < devices; ++i) {
    list.push_back({{"did", "DEV-" + std::to_string(100000 + i)},
                    {"dtype", "1"},
                    {"scopes", nlohmann::json::array()},
                    {"isShare", false}});
  }
  return {{"meta",
           {{"locale", "en"}, {"localtz", 60}, {"appVendorCode", "KRC"}, {"appName", "kestrova"}}},
          {"data", {{"devices", list}}}};
}

void signBody(benchmark::State& state) {
  const auto body = bodyWithDevices(static_cast<int>(state.range(0)));
  const std::string signToken = "0123456789abcdef0123456789abcdef";
  const auto bytes = static_cast<std::int64_t>(serializeBody(body).size());
  for (auto _ : state) {
    const std::string text = serializeBody(body);
    const std::string canonical = canonicalRequest("v1/fetch-infos", text, nullptr);
    const std::string signature =
        requestSignature(signToken, stringToSign("1700000000123", canonical));
    benchmark::DoNotOptimize(signature);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(signBody)->Arg(1)->Arg(100)->Arg(2000);

// The agent token is asked for again with every signed request.
void agentToken(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::MacUUID::uuidForDevice());
}
BENCHMARK(agentToken);

}  // namespace

BENCHMARK_MAIN();
