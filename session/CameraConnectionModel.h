// One camera's connection record as the connection manager keeps it.
// Callers get copies (snapshots); the manager alone changes its records.
#pragma once

#include <cstdint>
#include <string>

namespace camclient::session {

enum CameraConnectionStatus : int {
  CameraConnectionStatusNone = 0,  // no record
  CameraConnectionStatusConnecting = 1,
  CameraConnectionStatusConnected = 2,
  CameraConnectionStatusFailed = 3,  // failed or hibernating
  CameraConnectionStatusOffline = 4,
  CameraConnectionStatusNotConnected = 5,
  CameraConnectionStatusDisconnected = 6,
};

struct CameraConnectionModel {
  bool needChangeQuality = false;
  int LiveType = 0;
  bool isPlaying = false;
  bool isInLAN = false;
  bool isRelayType = false;  // never set: no record is marked as reached through a relay
  bool autoReconnectEnable = false;
  bool isSharedBatteryGateway = false;
  int type = 0;
  std::string cameraID;  // empty for the gateway record of a shared battery camera
  std::string playUrl;
  int status = CameraConnectionStatusNotConnected;
  std::string subDevID;  // the gateway record's battery camera
  std::string currentQuality;

  // Bookkeeping of the manager: which record this is (never reused), which
  // connect attempt is current, and how many failures since the last connect.
  uint64_t serial = 0;
  uint64_t attempt = 0;
  int failures = 0;
};

}  // namespace camclient::session
