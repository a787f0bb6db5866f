/*
 * Maps the answer code to a bind state; an empty optional equals neither number, so falls through.
 */
#include "model/binding/BindingModels.h"

namespace camclient::model {

BindStatus DeviceBindStatus::bindStatus() const {
  if (retCode == 0) return BindStatus::Success;
  if (retCode == 7) return BindStatus::BoundByOther;
  return BindStatus::Binding;
}

}  // namespace camclient::model
