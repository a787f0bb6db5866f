/*
 * Shapes results as JSON and prints them to a private copy of standard output. ResultStream makes
 * that copy first and then points the original descriptor at standard error or /dev/null, so that
 * other code's prints do not mix with the results.
 */
#include "testbed/cloud-cli/CliOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace cloudcli {

nlohmann::json publicFields(const std::shared_ptr<camclient::cloud::OauthModel>& record) {
  if (!record) return nullptr;
  nlohmann::json j = nlohmann::json::object();
  auto number = [&](const char* key, const std::optional<std::int64_t>& v) {
    // An absent value is written as null, so the key is there either way.
    j[key] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
  };
  number("accessExpiresIn", record->accessExpiresIn);
  number("refreshExpiresIn", record->refreshExpiresIn);
  number("accessExpiresTmp", record->accessExpiresTmp);
  number("refreshExpiresTmp", record->refreshExpiresTmp);
  j["scope"] = record->scope ? nlohmann::json(*record->scope) : nlohmann::json(nullptr);
  j["tokenType"] = record->tokenType ? nlohmann::json(*record->tokenType) : nlohmann::json(nullptr);
  // Tokens are shown only as present or not; their text stays out of the output.
  j["hasAccessToken"] = record->accessToken && !record->accessToken->empty();
  j["hasRefreshToken"] = record->refreshToken && !record->refreshToken->empty();
  j["hasSignToken"] = record->signToken && !record->signToken->empty();
  return j;
}

nlohmann::json errorJson(const camclient::cloud::ErrorModel& error) {
  return {{"code", error.code()}, {"message", error.message()}};
}

ResultStream::ResultStream(bool verbose) {
  // Text still in the buffer would otherwise come out after the switch and go to the new target.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  if (saved < 0) return;
  out_ = fdopen(saved, "w");
  if (verbose) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return;
  }
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(discard >= 0 ? discard : STDERR_FILENO, STDOUT_FILENO);
  if (discard >= 0) close(discard);
}

ResultStream::~ResultStream() {
  if (out_) std::fclose(out_);
}

void ResultStream::print(const nlohmann::json& result) {
  std::FILE* out = out_ ? out_ : stderr;
  std::fprintf(out, "%s\n", result.dump(2).c_str());
  std::fflush(out);
}

}  // namespace cloudcli
