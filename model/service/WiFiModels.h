#pragma once
// A Wi-Fi scan list and the answer of a gateway's Wi-Fi setting.

#include <cstdint>

#include "model/ResultModel.h"

namespace camclient::model {

enum class GatewayConnectStatus { Succuss, AnalysisFail, ConfigFail, PasswordError, TokenError };
inline constexpr auto kGatewayConnectStatuses = makeTextEnum<GatewayConnectStatus>({
    {GatewayConnectStatus::Succuss, "0"},
    {GatewayConnectStatus::AnalysisFail, "1"},
    {GatewayConnectStatus::ConfigFail, "2"},
    {GatewayConnectStatus::PasswordError, "3"},
    {GatewayConnectStatus::TokenError, "4"},
});

// One network of a scan list.
struct WiFiListModel : ResultModel {
  OptionalText ssid;
  bool open = false;
  std::int64_t signal = 30;
  CAMCLIENT_MODEL_FIELDS(WiFiListModel, ssid, open, signal)
};

struct WiFiResultModel : ResultModel {
  ModelList<WiFiListModel> wifilist;
  CAMCLIENT_MODEL_FIELDS(WiFiResultModel, wifilist)
};

struct WiFiResponseModel : ResultModel {
  OptionalText response;
  OptionalText code;
  ModelRef<WiFiResultModel> result;
  CAMCLIENT_MODEL_FIELDS(WiFiResponseModel, response, code, result)
};

struct GatewaySetWiFiModel : ResultModel {
  OptionalText response;
  OptionalText code;
  CAMCLIENT_MODEL_FIELDS(GatewaySetWiFiModel, response, code)

  // `code` ("2" when none); ConfigFail for an unknown code.
  GatewayConnectStatus connectStatus() const {
    return kGatewayConnectStatuses.fromRaw(code.value_or("2"))
        .value_or(GatewayConnectStatus::ConfigFail);
  }
};

}  // namespace camclient::model
