/*
 * Turns the text fields of a plan and a memory card into a validity answer and a state, with fixed
 * fallbacks where a text is missing or unreadable.
 */
#include "model/camera/StorageModels.h"

#include "model/helpers/TextParsing.h"
#include "model/helpers/TextTrimming.h"
#include "model/helpers/Timestamps.h"

namespace camclient::model {

bool CloudStorPlan::serviceIsVaild(Date now) const {
  if (!sku || isBlank(*sku)) return false;
  const double end = validTsEnd ? parseDoubleValue(*validTsEnd).value_or(0) : 0;
  const double current = parseDoubleValue(makeMillisecondsTimestamp(now)).value_or(0);
  return end > current;
}

TFStatus TfCardConfig::tfStatus() const {
  return kTFStatuses.fromRaw(status.value_or("1")).value_or(TFStatus::NoCard);
}

}  // namespace camclient::model
