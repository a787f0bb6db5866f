#pragma once
// The one object the application layers ask about a camera: what the cloud
// knows of it (read from the camera registry) and the few cloud operations
// they need (play parameters, the LAN probe, PTZ moves, view angles, a
// record refresh and the token refresh).
//
// It holds no data. Every per-camera query looks the id up in the registry
// (an id it has never seen gets an empty record there) and follows the
// record to one field, giving the stated value when any step is missing.
// Queries may be made from any thread; the registry guards itself.
// Completions of cloud operations run on the main queue, except where an
// operation fails at once without a request (no summary for the camera):
// then they run on the calling thread before the call returns.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/camera/CameraModels.h"

namespace camclient::cloud {

class PlayViewDataManager {
 public:
  using OptionalText = std::optional<std::string>;
  using UrlCompletion = std::function<void(OptionalText url, OptionalText errorText)>;
  using ServerCompletion =
      std::function<void(OptionalText server, OptionalText localUrl, OptionalText errorText)>;
  using ErrorTextCompletion = std::function<void(OptionalText errorText)>;
  using ProbeCompletion = std::function<void(bool reachable)>;

  // Play-parameter requests give up after this many failed attempts.
  static constexpr int kPlayTokenAttempts = 3;

  static PlayViewDataManager& sharedInstance();

  // Queries of one camera.
  OptionalText getCameraName(std::string_view deviceId) const;
  // The P2P server list; a battery camera uses its gateway's.
  OptionalText getP2PServerUrl(std::string_view deviceId) const;
  // The first gateway in device-list order that lists the device as a
  // child; empty when none does.
  std::string getGatewayIdOfSubDevice(std::string_view deviceId) const;
  std::optional<std::vector<model::QualityModel>> getCameraReslutionArray(
      std::string_view deviceId) const;
  // The second quality's number with two or more, the first's with one.
  OptionalText getDefaultCameraReslutionNum(std::string_view deviceId) const;
  OptionalText getQuadScreenDefaultCameraReslutionNum(std::string_view deviceId) const;
  OptionalText getCameraAccessKey(std::string_view deviceId) const;  // a secret: never log it
  OptionalText cameraIsSupportPtz(std::string_view deviceId) const;
  int cameraIsSupportDuplexVoice(std::string_view deviceId) const;  // 1 or 0
  int cameraStatusIsOK(std::string_view deviceId) const;            // 1 when the record is ready
  bool cameraStatusIsNotReady(std::string_view deviceId) const;
  int cameraIsSupportSpeaker(std::string_view deviceId) const;  // 1 or 0
  bool cameraIsSupportMic(std::string_view deviceId) const;
  OptionalText getCameraLocalNetwork(std::string_view deviceId) const;
  OptionalText getCameraLocalDirectProbeUrl(std::string_view deviceId) const;
  OptionalText getCameraWanIP(std::string_view deviceId) const;
  OptionalText cameraIsSupportUPNP(std::string_view deviceId) const;
  // The cloud's online state: 1 offline, 2 online, 4 upgrading, 8
  // hibernating; 1 without a configuration.
  std::int64_t CameraIsOnline(std::string_view deviceId) const;
  std::int64_t cameraIsOnline(std::string_view deviceId) const;
  // "1" camera, "2" lock, "3" battery camera, "4" doorbell, "8" gateway.
  std::string cameraType(std::string_view deviceId) const;
  std::string getCameraTzvalue(std::string_view deviceId) const;  // "480" when unknown
  bool cameraIsSupportPrivLiveStream(std::string_view deviceId) const;
  bool cameraIsSupportWhiteLightCtrl(std::string_view deviceId) const;
  std::vector<std::string> GateWaySubDevices(std::string_view gatewayId) const;

  // Queries of the camera selected in the user interface.
  model::ModelList<model::ViewAngle> getCurrentAngleList() const;
  OptionalText currentCameraIsSupportUPNP() const;
  OptionalText currentCameraTFStatus() const;
  int currentCameraPlanIsVaild() const;  // 1 or 0

  // Addresses of the client's configuration.
  std::string getAppWanIP() const;
  std::string getprivacyUrl() const;
  std::string getAgreementUrl() const;

  // Play parameters: one completion after at most three attempts (none when
  // an answer signs the session out).
  void getLocalPlayUrl_quality_complete(std::string_view deviceId, std::string_view quality,
                                        UrlCompletion complete);
  void getUPNPPlayUrl_quality_complete(std::string_view deviceId, std::string_view quality,
                                       UrlCompletion complete);
  void getP2PserverStart_quality_complete(std::string_view deviceId, std::string_view quality,
                                          ServerCompletion complete);
  // HEAD of the camera's probe address with a 1 s time-out: true when it
  // answers 2xx or 401, false for another status, no completion without an
  // answer or without a probe address.
  void cameraIsInLocalNetwork_complete(std::string_view deviceId, ProbeCompletion complete);
  // The probe's time-out (1 s unless changed); tests on a loaded machine
  // widen it so that a slow handshake is not taken for silence.
  void setLocalProbeTimeout(std::chrono::milliseconds timeout);
  void cameraPtzControl_direction(std::string_view deviceId, std::string_view direction);
  void cameraViewAngleDele_viewAngles_complete(std::string_view deviceId,
                                               std::span<const std::string> viewAngles,
                                               ErrorTextCompletion complete);
  void cameraViewAngleTurn_viewAngle(std::string_view deviceId, std::string_view viewAngle);
  // Refreshes the camera's summary and information; called per report.
  void updateCameraInfo_complete(std::string_view deviceId, ErrorTextCompletion complete);
  // The token refresh: the server's message when the account was signed in
  // on another device (code 1011), none otherwise.
  void refreshTokenWithComplete(ErrorTextCompletion complete);

 private:
  PlayViewDataManager() = default;

  std::shared_ptr<const model::CameraModel> cameraOf(std::string_view deviceId) const;
  std::shared_ptr<const model::CameraModel> currentCamera() const;
  void requestPlayToken(
      std::string deviceId, std::string reqType, std::string quality, int attempt,
      std::function<void(std::shared_ptr<model::LiveSecToken>, OptionalText)> done);

  std::atomic<std::chrono::milliseconds::rep> localProbeTimeoutMs_{1000};
};

}  // namespace camclient::cloud
