#pragma once
// The `capability` section of a camera's configuration, the stream
// resolutions parsed from it, and the answer of the capability service.

#include <string>
#include <vector>

#include "model/ResultModel.h"

namespace camclient::model {

// One selectable stream resolution: the label of the resolution menu and the
// quality number sent to the cloud and the camera.
class QualityModel {
 public:
  QualityModel(std::string qualityLabel, std::string qualityNumber)
      : quality(std::move(qualityLabel)), number(std::move(qualityNumber)) {}

  std::string quality;
  std::string number;

  friend bool operator==(const QualityModel&, const QualityModel&) = default;
};

struct WCapability : ResultModel {
  OptionalText audioSample;
  OptionalText autoTrack;
  OptionalText battery;
  OptionalText diagnose;
  OptionalText duplexVoice;
  OptionalText encryptMode;
  OptionalText localStorRmt;
  OptionalText localStorageTypes;
  OptionalText networkConfig;
  OptionalText pirDetect;
  OptionalText ptz;
  OptionalText whiteLightCtl;
  OptionalText opticalZoom;
  OptionalText variFocus;
  OptionalText qualities;  // "number:label" items joined by ","
  OptionalText streams;
  OptionalText voiceDetect;
  OptionalText privLiveStream;
  bool onvif = false;
  bool mic = true;  // a section without the key reports a microphone
  bool speaker = true;
  bool indicatorLightCtl = false;
  bool hibernate = false;
  bool wlanOnlineSet = false;
  bool pelco = false;
  bool newtz = false;
  CAMCLIENT_MODEL_FIELDS(WCapability, audioSample, autoTrack, battery, diagnose, duplexVoice,
                         encryptMode, localStorRmt, localStorageTypes, networkConfig, pirDetect,
                         ptz, whiteLightCtl, opticalZoom, variFocus, qualities, streams,
                         voiceDetect, privLiveStream, onvif, mic, speaker, indicatorLightCtl,
                         hibernate, wlanOnlineSet, pelco, newtz)

  // The resolutions of `qualities` in text order: each item with exactly one
  // ":" gives number (before) and label (after), trimmed of spaces and tabs;
  // other items are skipped. Empty when nothing parses.
  std::vector<QualityModel> qualitiesArr() const;
  bool isPtzCamera() const { return ptz == "1"; }
};

// Answer of v1/capability.
struct CapabilityModel : ResultModel {
  ModelRef<WCapability> capability;
  OptionalText deviceMode;
  OptionalText vendorCode;
  CAMCLIENT_MODEL_FIELDS(CapabilityModel, capability, deviceMode, vendorCode)
};

}  // namespace camclient::model
