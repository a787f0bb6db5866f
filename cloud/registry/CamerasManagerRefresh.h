#pragma once
// The device-list refresh of the camera registry, built on the cloud
// clients: it asks the account, start-up and device services and fills the
// registry it is given through the registry's public operations. The
// registry itself knows nothing of the cloud.
//
// Completions run on the main queue, except where a step fails at once
// without a request. The cloud clients look devices up in the shared
// registry, so the refresh is meant for CamerasManager::sharedInstance().

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Framework/ErrorModel.h"
#include "model/registry/CamerasManager.h"

namespace camclient::cloud {

// The completion of the refresh: the tag "FetchDeviceList" (list and
// configuration steps) or one device id (information step), and the error
// of the step, if any.
using FetchCompletion =
    std::function<void(const std::string& tag, const std::optional<ErrorModel>& error)>;

// The whole refresh: the device list, then each device's service addresses,
// then the device information per gateway address.
void fetchCamerasListWithComplete(model::CamerasManager& registry, FetchCompletion complete);
// The later steps on their own, for the ids given.
void fetchCamerasSummaryInfoWithDeviceIds_complete(model::CamerasManager& registry,
                                                   std::vector<std::string> deviceIds,
                                                   FetchCompletion complete);
void fetchCamerasInfos_complete(model::CamerasManager& registry, std::vector<std::string> deviceIds,
                                FetchCompletion complete);
void fetchCameraInfo_complete(model::CamerasManager& registry, std::string deviceId,
                              FetchCompletion complete);

}  // namespace camclient::cloud
