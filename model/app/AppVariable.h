#pragma once
// Process-wide user-interface state shared by the screens and the cloud
// facade, above all the id of the selected camera. The camera list writes it
// on the main thread while the camera-session layer reads it from others, so
// every access takes the instance's lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/startup/StartUpModels.h"

namespace camclient::model {

enum class NetEntrance { addDevice, cameraSetting };

class AppVariable {
 public:
  // The single instance, made on first use.
  static AppVariable& sharedInstance();

  AppVariable() = default;
  AppVariable(const AppVariable&) = delete;
  AppVariable& operator=(const AppVariable&) = delete;

  std::optional<std::string> currentCameraId() const;
  void setCurrentCameraId(std::optional<std::string> id);

  NetEntrance netConfigEntrance() const;
  void setNetConfigEntrance(NetEntrance entrance);

  bool refreshCloudData() const;
  void setRefreshCloudData(bool value);

  bool refreshAlertData() const;
  void setRefreshAlertData(bool value);

  std::string appstoreVersion() const;
  void setAppstoreVersion(std::string version);

  bool pushToNotiMessage() const;
  void setPushToNotiMessage(bool value);

  std::shared_ptr<StartUpModel> startUpModel() const;
  void setStartUpModel(std::shared_ptr<StartUpModel> model);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> currentCameraId_;
  NetEntrance netConfigEntrance_ = NetEntrance::addDevice;
  bool refreshCloudData_ = false;
  bool refreshAlertData_ = false;
  std::string appstoreVersion_;
  bool pushToNotiMessage_ = false;
  std::shared_ptr<StartUpModel> startUpModel_;
};

}  // namespace camclient::model
