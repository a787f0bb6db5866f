#include "model/app/AppVariable.h"

namespace camclient::model {

AppVariable& AppVariable::sharedInstance() {
  static AppVariable instance;
  return instance;
}

std::optional<std::string> AppVariable::currentCameraId() const {
  std::lock_guard lock(mutex_);
  return currentCameraId_;
}

void AppVariable::setCurrentCameraId(std::optional<std::string> id) {
  std::lock_guard lock(mutex_);
  currentCameraId_ = std::move(id);
}

NetEntrance AppVariable::netConfigEntrance() const {
  std::lock_guard lock(mutex_);
  return netConfigEntrance_;
}

void AppVariable::setNetConfigEntrance(NetEntrance entrance) {
  std::lock_guard lock(mutex_);
  netConfigEntrance_ = entrance;
}

bool AppVariable::refreshCloudData() const {
  std::lock_guard lock(mutex_);
  return refreshCloudData_;
}

void AppVariable::setRefreshCloudData(bool value) {
  std::lock_guard lock(mutex_);
  refreshCloudData_ = value;
}

bool AppVariable::refreshAlertData() const {
  std::lock_guard lock(mutex_);
  return refreshAlertData_;
}

void AppVariable::setRefreshAlertData(bool value) {
  std::lock_guard lock(mutex_);
  refreshAlertData_ = value;
}

std::string AppVariable::appstoreVersion() const {
  std::lock_guard lock(mutex_);
  return appstoreVersion_;
}

void AppVariable::setAppstoreVersion(std::string version) {
  std::lock_guard lock(mutex_);
  appstoreVersion_ = std::move(version);
}

bool AppVariable::pushToNotiMessage() const {
  std::lock_guard lock(mutex_);
  return pushToNotiMessage_;
}

void AppVariable::setPushToNotiMessage(bool value) {
  std::lock_guard lock(mutex_);
  pushToNotiMessage_ = value;
}

std::shared_ptr<StartUpModel> AppVariable::startUpModel() const {
  std::lock_guard lock(mutex_);
  return startUpModel_;
}

void AppVariable::setStartUpModel(std::shared_ptr<StartUpModel> model) {
  std::lock_guard lock(mutex_);
  startUpModel_ = std::move(model);
}

}  // namespace camclient::model
