// The one object through which the client talks to cameras over the P2P
// device SDK: it initialises the device layer with its two callbacks, gives
// the SDK each camera's P2P server list, connects a camera (with its access
// key and a 32-byte sign, or without), closes a connection, and sends every
// device command as a framed message on channel 127. Every well-formed
// device message and A/V packet is handed, unchanged, to the delegate.
//
// Received messages of a known type whose payload has the wrong size, and
// A/V packets that are not whole, are dropped and counted (stats()), so no
// reader ever reads past a payload's end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "session/DeviceMessages.h"
#include "session/JMPcmRecorder.h"

struct tagAVHead;

struct CAudioCodec;

namespace camclient::session {

// The receiver of what the facade gets from the SDK. Both methods have
// empty defaults, so a delegate overrides only what it wants. They run on the
// SDK's threads and must not block; the pointers are valid during the call.
class JMManagementProtocol {
 public:
  virtual ~JMManagementProtocol() = default;
  virtual void JMReceiveMsgDataWithSN(const char* did, uint32_t msgType, const uint8_t* msg,
                                      uint32_t msgSize, const char* subDevId, uint32_t subDevIndex);
  virtual void JMReceiveAVDataWithSN(const char* did, const uint8_t* data, uint32_t dataSize);
};

// Connect flags handed to the SDK.
inline constexpr int kConnectFlagsDefault = 7;           // LAN search, P2P, relay
inline constexpr int kConnectFlagsDoorbell = 0x1000004;  // relay, fast connect

class JMManagement {
 public:
  // Runs a connect's SDK call when the connect is still wanted (camera not
  // removed, no sign-out, no newer attempt) and says whether it did.
  using ConnectGate = std::function<bool(const std::function<void()>& connect)>;
  // Told the play URL of a camera without private stream before it is connected.
  using PlayUrlSink =
      std::function<void(const std::string& cameraId, bool inLan, const std::string& localUrl)>;
  // Replaces the facade's own talk upload (startSendTalkData) for a camera
  // that accepted this client's talk start.
  using TalkStarter = std::function<void(const std::string& cameraId)>;

  // Initialises the device layer (once per process; the SDK keeps the first
  // configuration it was given).
  JMManagement();
  ~JMManagement();
  JMManagement(const JMManagement&) = delete;
  JMManagement& operator=(const JMManagement&) = delete;

  void setDelegate(JMManagementProtocol* delegate) { delegate_.store(delegate); }
  void setPlayUrlSink(PlayUrlSink sink);
  void setTalkStarter(TalkStarter starter);

  void deInitAPI();
  int setSvervInfo(const std::string& deviceId, const std::string& serverIP);
  // Connects a camera: doorbells at once (relay, fast connect; only with
  // private stream), other cameras after the LAN probe, with key and sign
  // (private stream) or after the cloud's play parameters without them.
  void connectWithDeviceId(const std::string& deviceId, const std::string& serverIP,
                           ConnectGate gate = {});
  int disConnectWithDeviceID(const std::string& deviceId);

  int playVideoDeviceId(const std::string& deviceId, int resolution);
  int stopPlayVideoDeviceId(const std::string& deviceId);
  int startPlayAudioWithDeviceId(const std::string& deviceId);
  int stopPlayAudioWithDeviceId(const std::string& deviceId);
  int startTalkWithDeviceId(const std::string& deviceId);
  int stopTalkWithDeviceId(const std::string& deviceId);
  int changeVideoWithCameraID(const std::string& deviceId, int quality);
  int turnPTZCommon(uint8_t command, uint8_t param, const std::string& deviceId);
  int turnPTZUpDeviceId(const std::string& id) { return turnPTZCommon(PtzUp, 0, id); }
  int turnPTZDownDeviceId(const std::string& id) { return turnPTZCommon(PtzDown, 0, id); }
  int turnPTZLeftDeviceId(const std::string& id) { return turnPTZCommon(PtzLeft, 0, id); }
  int turnPTZRightDeviceId(const std::string& id) { return turnPTZCommon(PtzRight, 0, id); }
  int turnPTZUpContinueDeviceId(const std::string& id) { return turnPTZCommon(PtzUp, 1, id); }
  int turnPTZDownContinueDeviceId(const std::string& id) { return turnPTZCommon(PtzDown, 1, id); }
  int turnPTZLeftContinueDeviceId(const std::string& id) { return turnPTZCommon(PtzLeft, 1, id); }
  int turnPTZRightContinueDeviceId(const std::string& id) { return turnPTZCommon(PtzRight, 1, id); }
  int turnContinueStopDeviceId(const std::string& id) { return turnPTZCommon(PtzStop, 1, id); }
  int ZoomInStartDeviceId(const std::string& id) { return turnPTZCommon(PtzZoomIn, 1, id); }
  int ZoomOutStartDeviceId(const std::string& id) { return turnPTZCommon(PtzZoomOut, 1, id); }
  int FocusInStartDeviceId(const std::string& id) { return turnPTZCommon(PtzFocusIn, 1, id); }
  int FocusOutStartDeviceId(const std::string& id) { return turnPTZCommon(PtzFocusOut, 1, id); }
  int ZoomFocusStopDeviceId(const std::string& id) {
    return turnPTZCommon(PtzZoomFocusStop, 1, id);
  }
  int wakeUpBatteryCam(const std::string& deviceId);
  int camSleep(const std::string& deviceId);
  int batterySingleUpgade(const std::string& deviceId);
  int batterySingleRefactory(const std::string& deviceId);
  int batterySingleSnapshot(const std::string& deviceId);
  int remoteTFCardToggleWithCameraID(const std::string& deviceId, bool on = true);
  int openRemoteTFTcpConnection(const std::string& deviceId);
  int closeRemoteTFTcpConnection(const std::string& deviceId);

  // Talk upload: a new microphone capture (replacing any running one) whose
  // every 80 ms of sound goes to the talk camera as one G.711 A-law frame
  // (message 266). 0; the capture's own failures are logged.
  int startSendTalkData();
  // The capture callback's body: collects PCM and sends a frame once 1,280
  // bytes are there (at most one frame per call).
  void processRecordAudioBuf(std::span<const uint8_t> pcm);
  // The talk frame's head fields: codec, rate, channels, body size, time stamp.
  static void assembleAVHead(tagAVHead& head, int bodySize, uint64_t timeStampMs);
  // Whether a talk capture is running (for checks).
  bool isTalkCapturing() const;
  // The talk frames handed to the SDK so far (for checks).
  uint64_t talkFramesSent() const { return talkFramesSent_.load(); }

  // The camera whose talk this client started, if any.
  std::optional<std::string> currentTalkDid() const;
  const ReceiveStats& stats() const { return stats_; }
  // The G.711 A-law talk encoder.
  CAudioCodec* talkEncoder() const { return m_pAudioHandleG711_; }

  // The SDK's callbacks.
  static int cb_recv_msg(const char* did, uint32_t msgType, const unsigned char* msg,
                         uint32_t msgSize, const char* subDevId, uint8_t subDevIndex, void* user);
  static int cb_recv_av(const char* did, const unsigned char* data, uint32_t dataSize, void* user,
                        uint8_t type);

 private:
  struct Address {
    std::string deviceId;
    std::optional<std::string> subDevId;
  };
  // Battery cameras go through their parent with their own id as sub-device.
  static Address batteryAware(const std::string& cameraId);
  static Address parentForm(const std::string& cameraId);
  static Address cameraOnly(const std::string& cameraId) { return {cameraId, std::nullopt}; }
  static int send(const Address& to, uint16_t code, std::span<const uint8_t> payload);
  void receiveMessage(const char* did, uint32_t msgType, const uint8_t* msg, uint32_t msgSize,
                      const char* subDevId, uint8_t subDevIndex);
  void receiveAv(const char* did, const uint8_t* data, uint32_t dataSize, uint8_t type);
  void handleTalkAnswer(const std::string& did, std::span<const uint8_t> payload);
  void connectAfterProbe(const std::string& deviceId, const std::string& serverIP,
                         const std::optional<std::string>& lanAddress, const ConnectGate& gate);

  std::atomic<JMManagementProtocol*> delegate_{nullptr};
  CAudioCodec* m_pAudioHandleG711_ = nullptr;
  mutable std::mutex mutex_;
  PlayUrlSink playUrlSink_;
  TalkStarter talkStarter_;
  std::optional<std::string> currentTalkDid_;
  ReceiveStats stats_;

  // Talk capture. The recorder is replaced or deleted under its mutex; the
  // PCM and frame buffers belong to the capture thread.
  static constexpr std::size_t kTalkBlockBytes = 1280;
  mutable std::mutex recorderMutex_;
  std::unique_ptr<JMPcmRecorder> recorder_;
  std::array<uint8_t, 2 * kTalkBlockBytes> m_pAudioPCMDataBuffer_{};
  std::size_t bufferDataSize_ = 0;
  std::array<uint8_t, kTalkBlockBytes> m_pAudioG711aDataBuffer_{};
  std::atomic<uint64_t> talkFramesSent_{0};
};

}  // namespace camclient::session
