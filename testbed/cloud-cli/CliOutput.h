#pragma once
// What cloud-cli prints: one JSON object per command on its standard output.
// A token record is shown by its public fields only; whether a token is
// present is said, never the token.

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "Framework/ErrorModel.h"
#include "cloud/OauthModel.h"

namespace cloudcli {

nlohmann::json publicFields(const std::shared_ptr<camclient::cloud::OauthModel>& record);
nlohmann::json errorJson(const camclient::cloud::ErrorModel& error);

// The client's own debug lines go to standard output; the command keeps the
// real standard output for its result and sends everything else written
// there to standard error when `verbose`, else nowhere.
class ResultStream {
 public:
  explicit ResultStream(bool verbose);
  ~ResultStream();
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;

  void print(const nlohmann::json& result);

 private:
  std::FILE* out_ = nullptr;
};

}  // namespace cloudcli
