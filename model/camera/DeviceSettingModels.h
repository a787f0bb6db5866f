#pragma once
// The remaining sections of a camera's configuration: network facts, stored
// PTZ view angles, monitoring and cloud-recording schedules, and the audio,
// picture and time settings.

#include <cstdint>

#include "model/ResultModel.h"

namespace camclient::model {

struct NetworkConfig : ResultModel {
  OptionalText ethMac;
  OptionalText localDirectProbeUrl;  // probe address inside the camera's LAN
  OptionalText localIp;              // the camera's LAN address
  OptionalText localIpMask;
  OptionalText wanIp;
  OptionalText wlanMac;
  OptionalText ssid;
  OptionalText netLinkType;
  CAMCLIENT_MODEL_FIELDS(NetworkConfig, ethMac, localDirectProbeUrl, localIp, localIpMask, wanIp,
                         wlanMac, ssid, netLinkType)
};

// One stored view angle (a PTZ preset).
struct ViewAngle : ResultModel {
  OptionalText viewAngle;  // the preset's identifier
  OptionalText url;        // address of the preset's picture
  CAMCLIENT_MODEL_FIELDS(ViewAngle, viewAngle, url)
};

struct ViewAnglesConfig : ResultModel {
  ModelList<ViewAngle> viewAngles;
  CAMCLIENT_MODEL_FIELDS(ViewAnglesConfig, viewAngles)
};

// One time policy of a schedule. Copies are independent (the week days are
// copied by value).
struct Policy : ResultModel {
  OptionalText no;
  bool enable = false;
  OptionalText format;
  OptionalText quality;
  OptionalText startTime;
  OptionalText endTime;
  OptionalTextList weekDays;
  OptionalText respondMode;
  CAMCLIENT_MODEL_FIELDS(Policy, no, enable, format, quality, startTime, endTime, weekDays,
                         respondMode)

  // The stored time as "HH:mm": the colons removed, then the first two
  // characters, ":" and the next two. None for a time of four characters or
  // fewer, or one with fewer than four left once its colons are gone.
  OptionalText formatStartTime() const;
  OptionalText formatEndTime() const;
};

struct MonitorConfig : ResultModel {
  bool enable = false;
  std::optional<std::int64_t> susceptiveness;
  ModelList<Policy> policies;
  CAMCLIENT_MODEL_FIELDS(MonitorConfig, enable, susceptiveness, policies)
};

struct CloudStorConfig : ResultModel {
  std::optional<bool> enable;  // unlike MonitorConfig, absent is told apart from false
  OptionalText quality;
  ModelList<Policy> policies;
  CAMCLIENT_MODEL_FIELDS(CloudStorConfig, enable, quality, policies)
};

struct AudioConfig : ResultModel {
  OptionalText micEnable;
  OptionalText speakerVolume;
  CAMCLIENT_MODEL_FIELDS(AudioConfig, micEnable, speakerVolume)
};

struct PictureConfig : ResultModel {
  OptionalText brightness;
  OptionalText contrast;
  OptionalText saturation;
  OptionalText sharpness;
  CAMCLIENT_MODEL_FIELDS(PictureConfig, brightness, contrast, saturation, sharpness)
};

struct TimeConfig : ResultModel {
  OptionalText tzName;
  OptionalText tzValue;  // time-zone offset as text
  OptionalText dst;
  CAMCLIENT_MODEL_FIELDS(TimeConfig, tzName, tzValue, dst)
};

}  // namespace camclient::model
