/*
 * Fills in the defaults for missing error parts and reads the message back.
 */
#include "Framework/ErrorModel.h"

namespace camclient::cloud {

ErrorModel::ErrorModel(std::optional<std::int64_t> code, std::optional<std::string> message)
    : eCode(code.value_or(kNoErrorCode)),
      eMessage(message ? std::move(*message) : std::string(kServerInternalError)) {}

const std::string& ErrorModel::message() const {
  // eMessage is public and can be reset, so the returned reference needs a string that outlives
  // the call.
  static const std::string kEmpty;
  return eMessage ? *eMessage : kEmpty;
}

}  // namespace camclient::cloud
