/*
 * Reformats a transaction's time text by parsing it to seconds first, so the zone offset in the
 * text is resolved before formatting.
 */
#include "model/purchase/PurchaseModels.h"

#include "model/helpers/Timestamps.h"

namespace camclient::model {

OptionalText TransactionModel::transactionStartTime() const {
  if (!transactionTime) return std::nullopt;
  const auto seconds = secondsTimestampFromDateText("yyyy-MM-dd'T'HH:mm:ssZ", *transactionTime);
  if (!seconds) return std::nullopt;
  return formatSecondsTimestamp("yyyy-MM-dd HH:mm:ss", *seconds);
}

}  // namespace camclient::model
