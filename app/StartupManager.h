// The start-up configuration the cloud's start-up service returned, and what
// follows from it: whether a newer release of the application is offered,
// whether installing it is mandatory, its download address, and the client's
// public address as the service saw it. Every evaluation is announced with
// kNeedUpdateNotificationName. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/startup/StartUpModels.h"

namespace camclient::app {

inline constexpr std::string_view kNeedUpdateNotificationName = "kNeedUpdateNotificationName";

class StartupManager {
 public:
  // The system name of this application's release entries.
  static constexpr std::string_view kReleaseOs = "macos";

  struct Decision {
    bool isNeedUpdate = false;
    bool isForceUpdate = false;
    std::optional<std::string> updateUrl;  // set when isNeedUpdate
  };

  static StartupManager& shareInstance();

  // Stores the configuration, evaluates it against this build's version and
  // posts kNeedUpdateNotificationName (no object), every time.
  void setModel(std::shared_ptr<const model::StartUpModel> model);

  // The first release entry for kReleaseOs, or none.
  std::shared_ptr<const model::AppModel> currentOsModel() const;
  static std::shared_ptr<const model::AppModel> currentOsModel(const model::StartUpModel* model);

  // What the configuration means for a build of `version` (major.minor.yymmdd,
  // the build date read from its characters 4 to 9). An update is offered
  // only for a release dated strictly after the build; it is mandatory for
  // priority "9", and for priority "4" when the version is listed in
  // mustUpgradeVersions or the release is more than mustUpgradeBeforeDays
  // days newer. Nothing is offered for a version too short to hold a date or
  // whose date does not read, nor for a release date that does not read; a
  // missing or malformed mustUpgradeBeforeDays forces nothing.
  static Decision evaluate(const model::StartUpModel* model, std::string_view version);

  // Seconds since 1970 of a "yyyyMMdd" text at local midnight; 0 when the
  // text is missing or does not read.
  static std::int64_t timeIntervalWithDateString(std::optional<std::string_view> text);

  bool isNeedUpdate() const { return isNeedUpdate_; }
  bool isForceUpdate() const { return isForceUpdate_; }
  // The download address of the last offered release (kept when a later
  // evaluation offers none).
  const std::optional<std::string>& updateUrl() const { return updateUrl_; }
  const std::optional<std::string>& latestWanIp() const { return latestWanIp_; }
  const std::shared_ptr<const model::StartUpModel>& model() const { return model_; }

  // The build's short version string.
  static std::string_view shortVersionString();

 private:
  StartupManager() = default;

  bool isNeedUpdate_ = false;
  bool isForceUpdate_ = false;
  std::optional<std::string> updateUrl_;
  std::optional<std::string> latestWanIp_;
  std::shared_ptr<const model::StartUpModel> model_;
};

}  // namespace camclient::app
