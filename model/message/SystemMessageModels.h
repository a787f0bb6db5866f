#pragma once
// The cloud's system messages to the user and the account's message status,
// with the action kinds of a message and the codes of pushed notifications.

#include "model/ResultModel.h"

namespace camclient::model {

enum class PopActionEnum { Web, InApp, None };

enum class EMCAction { EMC_ALERT, EMC_CAM_ROM, EMC_SYSTEM_MSG, EMC_KICK_OUT, EMC_NONE };
inline constexpr auto kEMCActions = makeTextEnum<EMCAction>({
    {EMCAction::EMC_ALERT, "5010"},
    {EMCAction::EMC_CAM_ROM, "1010"},
    {EMCAction::EMC_SYSTEM_MSG, "9010"},
    {EMCAction::EMC_KICK_OUT, "9020"},
    {EMCAction::EMC_NONE, "404"},
});

struct SystemMsgStatusModel : ResultModel {
  OptionalText status;  // "1" when a new message waits
  OptionalText latest;
  CAMCLIENT_MODEL_FIELDS(SystemMsgStatusModel, status, latest)

  bool haveNewMessage() const { return status == "1"; }
};

// One picture or link of a message.
struct SystemImageModel : ResultModel {
  OptionalText _id;
  OptionalText url;
  OptionalText tags;
  CAMCLIENT_MODEL_FIELDS(SystemImageModel, _id, url, tags)
};

struct SystemMsgModel : ResultModel {
  OptionalText langCode;
  OptionalText countryCode;
  OptionalText appVendorCode;
  OptionalText category;
  OptionalText type;
  OptionalText title;
  OptionalText content;
  ModelList<SystemImageModel> images;
  ModelList<SystemImageModel> avs;
  ModelList<SystemImageModel> acts;  // action links
  OptionalText params;
  OptionalText cts;  // creation time, milliseconds since 1970
  CAMCLIENT_MODEL_FIELDS(SystemMsgModel, langCode, countryCode, appVendorCode, category, type,
                         title, content, images, avs, acts, params, cts)

  // The `url` of the first image, none without images.
  OptionalText detailImageUrl() const;
  // The `url` of the first action link, none without links.
  OptionalText actionUrl() const;
  // `cts` as "yyyy.MM.dd HH:mm" local time; none when absent or no number.
  OptionalText createDate() const;
  // Web when there is an action address, None otherwise.
  PopActionEnum popAction() const;
};

struct SystemMsgListModel : ResultModel {
  ModelList<SystemMsgModel> messages;
  CAMCLIENT_MODEL_FIELDS(SystemMsgListModel, messages)
};

}  // namespace camclient::model
