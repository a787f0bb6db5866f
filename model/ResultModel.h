#pragma once
// Base of every decoded answer model. It has no fields; a model derives from
// it and declares its own field table with CAMCLIENT_MODEL_FIELDS. Decoding
// as ResultModel itself (the cloud client's plain request form) accepts any
// object and keeps nothing.

#include "model/mapper/ModelMapper.h"
#include "model/mapper/TextEnum.h"

namespace camclient::model {

struct ResultModel {
  CAMCLIENT_MODEL_FIELDS(ResultModel)
};

}  // namespace camclient::model
