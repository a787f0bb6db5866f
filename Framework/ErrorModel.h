#pragma once
// The one error record every completion of the cloud client carries: a code
// (a server code, a transport error code, or -1) and the text shown to the
// user. Both are always present once constructed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace camclient::cloud {

inline constexpr std::int64_t kNoErrorCode = -1;
inline constexpr std::string_view kServerInternalError = "server internal error";
inline constexpr std::string_view kServerModelIsNil = "server model is nil";

class ErrorModel {
 public:
  // A missing code becomes -1, a missing message "server internal error".
  ErrorModel(std::optional<std::int64_t> code, std::optional<std::string> message);

  std::optional<std::int64_t> eCode;
  std::optional<std::string> eMessage;

  std::int64_t code() const { return eCode.value_or(kNoErrorCode); }
  const std::string& message() const;

  friend bool operator==(const ErrorModel&, const ErrorModel&) = default;
};

}  // namespace camclient::cloud
