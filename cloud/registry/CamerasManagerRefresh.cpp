// The device-list refresh of the camera registry: the device list (account
// service), then each device's service addresses (start-up service), then
// the device information per gateway address (device service). The caller
// hears "FetchDeviceList" once the list is stored (or with the error when
// the list failed), "FetchDeviceList" with the error when the configuration
// failed, and one call per device id of each information answer.
//
// The steps run in the cloud clients' completions, on the main queue; every
// registry operation takes the registry's lock for itself only, never across
// a request or a completion. The cloud clients look devices up in the shared
// registry, so the refresh is meant for CamerasManager::sharedInstance().

#include "cloud/registry/CamerasManagerRefresh.h"

#include <algorithm>

#include "cloud/UACNetManager.h"
#include "cloud/services/DeviceNetManager.h"
#include "cloud/services/SDCNetManager.h"
#include "model/app/AppConstants.h"

namespace camclient::cloud {

using model::CamerasManager;
using model::CamerasModel;
using model::CamerasSummaryModel;
using model::DevicesModel;

namespace {

const std::string kListTag(model::fetchDeviceListTag);

void report(const FetchCompletion& complete, const std::string& tag,
            const std::optional<ErrorModel>& error) {
  if (complete) complete(tag, error);
}

// An information answer without its list of devices would otherwise leave
// every requested device unreported.
ErrorModel missingInfosError() {
  return ErrorModel(kNoErrorCode, std::string("answer without device information"));
}

}  // namespace

void fetchCamerasListWithComplete(CamerasManager& registry, FetchCompletion complete) {
  UACNetManager::sharedInstance().fetchDeviceList(
      [&registry, complete = std::move(complete)](std::shared_ptr<DevicesModel> answer,
                                                  std::optional<ErrorModel> error) {
        if (error) {
          report(complete, kListTag, error);
          return;
        }
        registry.replaceDeviceList(answer.get());
        const auto devices = registry.devicesArray();
        // The caller hears of the list before anything of the later steps.
        report(complete, kListTag, std::nullopt);
        if (!devices.empty())
          fetchCamerasSummaryInfoWithDeviceIds_complete(registry, devices, complete);
      });
}

void fetchCamerasSummaryInfoWithDeviceIds_complete(CamerasManager& registry,
                                                   std::vector<std::string> deviceIds,
                                                   FetchCompletion complete) {
  auto& service = SDCNetManager::sharedInstance();
  service.fetchCameraSummaryWithDeviceIds_complete(
      deviceIds, [&registry, deviceIds, complete = std::move(complete)](
                     std::shared_ptr<CamerasSummaryModel> answer, std::optional<ErrorModel> error) {
        if (!answer || !answer->devices) {
          registry.applyReadinessRule(deviceIds);
          report(complete, kListTag, error);
          return;
        }
        for (const auto& summary : *answer->devices) {
          if (!summary) continue;
          if (summary->deviceId) {
            registry.cameraInfomation(*summary->deviceId)->setSummary(summary);
          } else {
            registry.applyReadinessRule(deviceIds);
            report(complete, kListTag, error);
          }
        }
        registry.copyGatewayAddressesToChildren();

        // One information request per gateway address, ids in answer order.
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        for (const auto& summary : *answer->devices) {
          if (!summary || !summary->deviceId) continue;
          const auto stored = registry.cameraSummary(*summary->deviceId);
          if (!stored || !stored->gatewayUrl) continue;
          auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const auto& g) { return g.first == *stored->gatewayUrl; });
          if (group == groups.end()) {
            groups.emplace_back(*stored->gatewayUrl, std::vector<std::string>{});
            group = std::prev(groups.end());
          }
          group->second.push_back(*summary->deviceId);
        }
        for (auto& group : groups)
          fetchCamerasInfos_complete(registry, std::move(group.second), complete);
      });
}

void fetchCamerasInfos_complete(CamerasManager& registry, std::vector<std::string> deviceIds,
                                FetchCompletion complete) {
  DeviceNetManager::sharedInstance().fetchCamerasInfosWithDeviceIds_scopes_complete(
      deviceIds, {},
      [&registry, deviceIds, complete = std::move(complete)](std::shared_ptr<CamerasModel> answer,
                                                             std::optional<ErrorModel> error) {
        if (!answer || !answer->infos) {
          if (answer) error = missingInfosError();
          registry.applyReadinessRule(deviceIds);
          for (const auto& id : deviceIds) report(complete, id, error);
          return;
        }
        for (const auto& entry : *answer->infos) {
          if (!entry || !entry->did) continue;
          const auto record = registry.cameraInfomation(*entry->did);
          record->setCamera(entry->info);
          record->applyReadinessRule();
          report(complete, *entry->did, error);
        }
      });
}

void fetchCameraInfo_complete(CamerasManager& registry, std::string deviceId,
                              FetchCompletion complete) {
  fetchCamerasInfos_complete(registry, {std::move(deviceId)}, std::move(complete));
}

}  // namespace camclient::cloud
