// What the device-session classes read of a camera's cloud data, in one
// place: private-stream support, access key, type, battery parent, the LAN
// probe, and the cloud's P2P play parameters. Class operations only; the
// data comes from the camera data facade, the app-wide state and the
// per-camera resolution store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/camera/CameraModels.h"

namespace camclient::session {

class CameraInfoBridge {
 public:
  using Text = std::optional<std::string>;

  CameraInfoBridge() = delete;

  static bool isSupportPrivateStream(const std::string& cameraId);
  // done(the camera's LAN address) when the probe finds the camera on the
  // local network, done(none) otherwise; runs on the probe's queue (or at
  // once when the camera cannot be probed).
  static void cameraIsInLan(const std::string& cameraId, std::function<void(Text lanAddress)> done);
  // A secret: never log it.
  static Text accessKeyWithCameraId(const std::string& cameraId);
  // The play parameters at the stored quality (the camera's default, which
  // is then stored, when none is): done(server, local URL) when the cloud
  // gave a server value, done(none, none) otherwise; on the main queue.
  static void sendP2PCommandToIPC(const std::string& cameraId,
                                  std::function<void(Text server, Text localUrl)> done);
  // The type code as a number; 0 when the type is empty or not a number.
  static int CameraType(const std::string& cameraId);
  static bool isBatteryCam(const std::string& cameraId);
  // The device through which a battery camera is addressed: the empty text.
  static std::string batteryParentID(const std::string& cameraId);
  // The device whose session carries the camera: a battery camera's parent,
  // any other camera itself.
  static std::string sessionDeviceId(const std::string& cameraId);

  // The camera selected in the user interface.
  static Text currentCameraID();
  static int currentCameraType();
  static Text currentCameraResolution();
  static Text currentCameraDefaultResolution();
  static Text currentCameraIsSupportPtz();
  static std::optional<std::vector<model::QualityModel>> CurrentResolutionArray();
};

}  // namespace camclient::session
