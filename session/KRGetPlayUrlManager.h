// The camera LAN probe: an HTTP POST with the camera's access key to the
// camera's own direct-probe address, answered within 1.0 s by a camera on
// the same network with its device id.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dispatch.h"

namespace camclient::session {

class KRGetPlayUrlManager {
 public:
  static constexpr std::chrono::milliseconds kProbeTimeout{1000};

  KRGetPlayUrlManager() = default;

  // Probes camera `cameraId`: success() when its probe address answers with
  // its own device id, failed() otherwise (no address, an address outside
  // the local ranges, no access key, a transport error or time-out, any
  // other answer). Exactly one of them runs, on the probe's queue, or on the
  // calling thread when the probe cannot be sent at all. Neither the key nor
  // the answer's body is logged.
  void cameraIsInLanWitHCameraID(const std::string& cameraId, std::function<void()> success,
                                 std::function<void()> failed);

  const std::string& cameraID() const { return cameraID_; }

 private:
  std::string cameraID_;
};

// The queue on which probe completions run.
std::shared_ptr<platform::DispatchQueue> lanProbeQueue();

}  // namespace camclient::session
