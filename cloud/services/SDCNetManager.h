#pragma once
// The client of the start-up service, the one service whose address is fixed
// (NetAPI::sdcUrl): the start-up configuration, which says where the other
// services live; each device's service addresses (v1/dev-config); and a data
// wipe for a list of devices.
//
// The start-up answer's addresses are copied into NetAPI before the caller's
// completion runs, so that whatever the completion starts (the device-list
// fetch after sign-in) already uses them. Only the addresses the answer
// carries are copied, and a service base is taken only when it is a trusted
// address (ServiceAddress.h): bearer tokens and signatures go there. A
// refused address keeps the current one and is reported in the log.

#include <string>
#include <vector>

#include "cloud/NetManager.h"
#include "model/device/DeviceListModels.h"
#include "model/startup/StartUpModels.h"

namespace camclient::cloud {

class SDCNetManager final : public NetManager {
 public:
  static SDCNetManager& sharedInstance();

  void fetchCameraSummaryWithDeviceIds_complete(
      const std::vector<std::string>& deviceIds,
      ModelCompletion<model::CamerasSummaryModel> complete);
  void appStartUpWithComplete(ModelCompletion<model::StartUpModel> complete);
  void wipeDataWithDeviceIds_complete(const std::vector<std::string>& deviceIds,
                                      PlainCompletion complete);

  // Copies the answer's addresses into NetAPI (see above). Gives the names
  // of the fields that were refused.
  static std::vector<std::string> applyServerUrls(const model::ServerUrlsModel& urls);

 private:
  SDCNetManager() = default;
  NetRequest signedRequest(std::string_view path, const nlohmann::json& data) const;
};

}  // namespace camclient::cloud
