// The local RTSP relay: a TCP listener on 127.0.0.1 for one local client
// (an RTSP player) whose bytes are forwarded to the camera as channel-0
// blocks of type 0; bytes from the camera go back to that client through
// sendRtspDataWithData. When another client connects after the first, the
// camera is told with a 10-byte marker block (type 1) and the newer client
// takes over; the older one is closed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "session/RelaySockets.h"

namespace camclient::session {

inline constexpr std::array<uint8_t, 10> kRelayMarker = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                                                         0xFF, 0x33, 0x00, 0x55, 0xAA};

class RelayLocal {
 public:
  // initWithCameraID: nothing when no listener could be made.
  static std::unique_ptr<RelayLocal> initWithCameraID(const std::string& cameraId);
  ~RelayLocal();
  RelayLocal(const RelayLocal&) = delete;
  RelayLocal& operator=(const RelayLocal&) = delete;

  // Sends the bytes to the connected client; false when there is none or it
  // stopped taking them (it is closed then).
  bool sendRtspDataWithData(std::span<const uint8_t> bytes);
  // Stops the relay and closes both sockets; waits for its thread.
  void relay_disconnect();
  // Registers the relay with the connection manager as message and A/V
  // observer (once).
  void addCallBackProcessData();
  int localPort() const { return localPort_; }
  void setLocalPort(int port) { localPort_ = port; }
  bool isRunning() const { return running_.load(); }
  bool hasClient() const;

 private:
  explicit RelayLocal(const std::string& cameraId);
  bool start();
  void pthread_read();
  void replaceClient(UniqueFd client);

  std::string pdev_id_;
  int localPort_ = 0;
  UniqueFd listener_;
  WakeEvent wake_;
  std::atomic<bool> running_{false};
  bool clientSeen_ = false;  // read thread only
  mutable std::mutex clientMutex_;
  UniqueFd client_;
  bool isAddCallBack_ = false;
  std::shared_ptr<const void> observerToken_;
  std::thread thread_;
};

}  // namespace camclient::session
