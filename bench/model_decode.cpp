// Decoding and encoding a v1/fetch-infos answer of many cameras, the largest
// answer the client maps.

#include <benchmark/benchmark.h>

#include <fstream>

#include "model/camera/CameraModels.h"

namespace {

using namespace camclient::model;

// Builds the answer from a single fixture entry, copied once per camera. Only the did differs (D0,
// D1, ...), so the size grows evenly with the count.
nlohmann::json answerOf(std::size_t cameras) {
  std::ifstream in(std::string(CAMCLIENT_SOURCE_DIR) +
                   "/tests/fixtures/model/json/CameraInfoModel.json");
  const auto entry = nlohmann::json::parse(in);
  auto infos = nlohmann::json::array();
  for (std::size_t i = 0; i < cameras; ++i) {
    auto e = entry;
    e["did"] = "D" + std::to_string(i);
    infos.push_back(std::move(e));
  }
  // The JSON library reads a list of pairs that start with a string as an object, so this is an
  // object with the one key infos.
  return {{"infos", infos}};
}

// The answer is built outside the timed loop. Counting cameras as items makes the rates for 1 and
// 64 comparable per camera.
void decodeCameras(benchmark::State& state) {
  const auto json = answerOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(decodeModel<CamerasModel>(json));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(decodeCameras)->Arg(1)->Arg(64);

// Parses the text in every iteration, so its gap to decodeCameras with 64 is the cost of parsing.
void parseAndDecodeCameras(benchmark::State& state) {
  const auto text = answerOf(static_cast<std::size_t>(state.range(0))).dump();
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeModel<CamerasModel>(nlohmann::json::parse(text)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parseAndDecodeCameras)->Arg(64);

void encodeCameras(benchmark::State& state) {
  // Decoded once, untimed; the fixture must decode, since the result is dereferenced below.
  const auto model = decodeModel<CamerasModel>(answerOf(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(encodeModel(*model));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(encodeCameras)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
