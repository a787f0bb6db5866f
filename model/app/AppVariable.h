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

  std::optional<std::string> currentCameraId() const { return read(currentCameraId_); }
  void setCurrentCameraId(std::optional<std::string> id) { write(currentCameraId_, std::move(id)); }

  NetEntrance netConfigEntrance() const { return read(netConfigEntrance_); }
  void setNetConfigEntrance(NetEntrance entrance) { write(netConfigEntrance_, entrance); }

  bool refreshCloudData() const { return read(refreshCloudData_); }
  void setRefreshCloudData(bool value) { write(refreshCloudData_, value); }

  bool refreshAlertData() const { return read(refreshAlertData_); }
  void setRefreshAlertData(bool value) { write(refreshAlertData_, value); }

  std::string appstoreVersion() const { return read(appstoreVersion_); }
  void setAppstoreVersion(std::string version) { write(appstoreVersion_, std::move(version)); }

  bool pushToNotiMessage() const { return read(pushToNotiMessage_); }
  void setPushToNotiMessage(bool value) { write(pushToNotiMessage_, value); }

  std::shared_ptr<StartUpModel> startUpModel() const { return read(startUpModel_); }
  void setStartUpModel(std::shared_ptr<StartUpModel> model) {
    write(startUpModel_, std::move(model));
  }

 private:
  template <class T>
  T read(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  template <class T>
  void write(T& field, T value) {
    std::lock_guard lock(mutex_);
    field = std::move(value);
  }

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
