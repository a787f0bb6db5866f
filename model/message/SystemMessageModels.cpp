/*
 * Derives display values from a system message's stored fields: the first url of a list, the
 * creation time as text and the pop-up action.
 */
#include "model/message/SystemMessageModels.h"

#include "model/helpers/Timestamps.h"

namespace camclient::model {

namespace {

OptionalText firstUrl(const ModelList<SystemImageModel>& list) {
  if (!list || list->empty()) return std::nullopt;
  return list->front()->url;
}

}  // namespace

OptionalText SystemMsgModel::detailImageUrl() const { return firstUrl(images); }

OptionalText SystemMsgModel::actionUrl() const { return firstUrl(acts); }

OptionalText SystemMsgModel::createDate() const {
  if (!cts) return std::nullopt;
  return formatMillisecondsTimestamp("yyyy.MM.dd HH:mm", *cts);
}

PopActionEnum SystemMsgModel::popAction() const {
  // Only a missing url gives None; a present but empty text still counts as Web.
  return actionUrl() ? PopActionEnum::Web : PopActionEnum::None;
}

}  // namespace camclient::model
