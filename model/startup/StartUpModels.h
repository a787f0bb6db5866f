#pragma once
// The answer of the start-up service: the addresses of the cloud services
// and documents, the client's public address, and the current releases of
// the application per operating system.

#include <cstdint>

#include "model/ResultModel.h"

namespace camclient::model {

// How strongly an update is pressed; nothing reads it yet.
enum class ForceRule { Must, Optional, None };

struct ServerUrlsModel : ResultModel {
  OptionalText uacUrl;
  OptionalText agreementUrl;
  OptionalText privacyUrl;
  OptionalText cloudStorAgreementUrl;
  OptionalText capUrl;
  OptionalText emcPortalUrl;
  OptionalText storePortalUrl;
  OptionalText wanIp;  // the client's public address as the service saw it
  CAMCLIENT_MODEL_FIELDS(ServerUrlsModel, uacUrl, agreementUrl, privacyUrl, cloudStorAgreementUrl,
                         capUrl, emcPortalUrl, storePortalUrl, wanIp)
};

// One release entry.
struct AppModel : ResultModel {
  OptionalText os;
  std::vector<std::int64_t> osVers;
  OptionalText url;
  OptionalText urlType;
  OptionalText versionName;
  OptionalText versionValue;
  OptionalText priority;
  std::vector<std::string> mustUpgradeVersions;
  OptionalText mustUpgradeBeforeDays;
  OptionalText releaseDate;  // "yyyyMMdd"
  CAMCLIENT_MODEL_FIELDS(AppModel, os, osVers, url, urlType, versionName, versionValue, priority,
                         mustUpgradeVersions, mustUpgradeBeforeDays, releaseDate)
};

struct AppVersionModel : ResultModel {
  OptionalText appName;
  OptionalText appVendorCode;
  ModelList<AppModel> apps;
  CAMCLIENT_MODEL_FIELDS(AppVersionModel, appName, appVendorCode, apps)
};

// Answer of v1/app-startup.
struct StartUpModel : ResultModel {
  ModelRef<ServerUrlsModel> appConfig;
  ModelRef<AppVersionModel> appVersion;
  CAMCLIENT_MODEL_FIELDS(StartUpModel, appConfig, appVersion)
};

}  // namespace camclient::model
