#pragma once
// Base of every decoded answer model. It has no fields; a model derives from
// it and declares its own field table with CAMCLIENT_MODEL_FIELDS. Decoding
// as ResultModel itself (the cloud client's plain request form) accepts any
// object and keeps nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/mapper/ModelMapper.h"
#include "model/mapper/TextEnum.h"

namespace camclient::model {

// Field types of the answer models.
using OptionalText = std::optional<std::string>;
using OptionalTextList = std::optional<std::vector<std::string>>;
template <class M>
using ModelRef = std::shared_ptr<M>;  // none when the section is absent
template <class M>
using ModelList = std::optional<std::vector<std::shared_ptr<M>>>;

struct ResultModel {
  CAMCLIENT_MODEL_FIELDS(ResultModel)
};

}  // namespace camclient::model
