#pragma once
// The answer of v1/fetch-infos: one configuration record per camera, each a
// container of optional sections.

#include "model/camera/BaseSetting.h"
#include "model/camera/Capability.h"
#include "model/camera/DeviceSettingModels.h"
#include "model/camera/LiveStreamModels.h"
#include "model/camera/StorageModels.h"

namespace camclient::model {

// The configuration of one camera; a section the server leaves out stays none.
struct CameraModel : ResultModel {
  ModelRef<BaseSetting> base;
  ModelRef<WCapability> capability;
  ModelRef<StreamConfig> streamConfig;
  ModelRef<LivePolicy> livePolicy;
  ModelRef<NetworkConfig> networkConfig;
  ModelRef<ViewAnglesConfig> viewAnglesConfig;
  ModelRef<MonitorConfig> moveMonitorConfig;
  ModelRef<MonitorConfig> soundMonitorConfig;
  ModelRef<CloudStorConfig> cloudStorConfig;
  ModelRef<CloudStorPlan> cloudStorPlan;
  ModelRef<AudioConfig> audioConfig;
  ModelRef<PictureConfig> pictureConfig;
  ModelRef<TimeConfig> timeConfig;
  ModelRef<TfCardConfig> tfcardConfig;
  ModelRef<NewFwversionModel> newFwversion;
  CAMCLIENT_MODEL_FIELDS(CameraModel, base, capability, streamConfig, livePolicy, networkConfig,
                         viewAnglesConfig, moveMonitorConfig, soundMonitorConfig, cloudStorConfig,
                         cloudStorPlan, audioConfig, pictureConfig, timeConfig, tfcardConfig,
                         newFwversion)
};

// One entry of the answer.
struct CameraInfoModel : ResultModel {
  OptionalText did;  // the camera's device id
  ModelRef<CameraModel> info;
  CAMCLIENT_MODEL_FIELDS(CameraInfoModel, did, info)
};

struct CamerasModel : ResultModel {
  ModelList<CameraInfoModel> infos;
  CAMCLIENT_MODEL_FIELDS(CamerasModel, infos)
};

}  // namespace camclient::model
