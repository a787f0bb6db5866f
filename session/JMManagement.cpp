/*
 * Turns the client's calls into SDK connects and messages, and passes what the SDK receives on to
 * one delegate. The static callbacks find the live object through gCurrent, check each message or
 * packet and forward it within the same call. A connect picks its route by camera type and stream
 * support and may wait for lookups first. For talk, a sent start request records the camera, its
 * answer starts the capture, and encoded blocks go out until a stop forgets the camera. mutex_
 * guards the talk target and the two hooks, recorderMutex_ the recorder.
 */
#include "session/JMManagement.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"
#include "sdk/device/APP_API.h"
#include "sdk/device/E_AV_CODEC.h"
#include "session/CameraInfoBridge.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "jmmanagement";

// The facade the SDK's callbacks reach. The device layer keeps the first
// configuration it was given, so callbacks go to the facade alive now
// rather than to the user data of that configuration.
std::atomic<JMManagement*> gCurrent{nullptr};

// Unix time in whole seconds, cut to 32 bits.
uint32_t wallClockSeconds() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Builds the sign that goes with a connect. The two clock readings are normally equal and differ
// by one when a second turns between them.
tagAPP_SIGN signFor(const std::string& accessKey, uint32_t flag) {
  const uint32_t t1 = wallClockSeconds();
  const uint32_t t2 = wallClockSeconds();
  const auto bytes = makeSignBytes(accessKey, t1, t2, flag);
  tagAPP_SIGN sign{};
  // Copies sizeof sign bytes, so makeSignBytes() must return at least that many, laid out as the
  // struct is.
  std::memcpy(&sign, bytes.data(), sizeof sign);
  return sign;
}

// The SDK may pass null for an ID, and a null pointer must not reach the log as text.
const char* orNone(const char* text) { return text != nullptr ? text : "(none)"; }

// Without a gate the connect runs at once. Otherwise the gate decides, and false means that it did
// not run it. The callers' lambdas capture locals by reference, so a gate has to run the function
// before it returns and must not keep it.
void runGated(const JMManagement::ConnectGate& gate, const std::function<void()>& connect) {
  if (!gate) {
    connect();
  } else if (!gate(connect)) {
    platform::log::info(kTag, "a connect that is no longer wanted was not started");
  }
}

}  // namespace

// Both handlers are empty here, so a delegate can take just the kind of data it needs.
void JMManagementProtocol::JMReceiveMsgDataWithSN(const char*, uint32_t, const uint8_t*, uint32_t,
                                                  const char*, uint32_t) {}
void JMManagementProtocol::JMReceiveAVDataWithSN(const char*, const uint8_t*, uint32_t) {}

JMManagement::JMManagement() {
  // Only talk needs the encoder, so a failure is logged and the rest is set up as usual;
  // processRecordAudioBuf() returns early on a null handle.
  if (TZ_AudioCodec_Create(3, &m_pAudioHandleG711_) != 1) {
    platform::log::error(kTag, "the talk encoder could not be made");
  }
  // Published before APP_init(), so that a callback arriving during the initialisation already
  // finds this object.
  gCurrent.store(this);
  tagAPP_ENV env{};
  env.bAutoReconnect = 1;
  env.nEncryMethodOfMsg = 0;
  env.nEncryMethodOfAV = 0;
  env.pCbMsg = &JMManagement::cb_recv_msg;
  env.pMsgUserData = this;
  env.pCbAv = &JMManagement::cb_recv_av;
  env.pAvUserData = this;
  APP_init(&env);
  platform::log::info(kTag, "API Version:【", APP_getVersion(), "】");
  std::array<char, 1024> version{};
  TZ_AudioCodec_GetVersion(version.data(), static_cast<int>(version.size()));
  platform::log::info(kTag, "Audio API Version:【", version.data(), "】");
}

JMManagement::~JMManagement() {
  {
    // The capture thread uses the encoder: it ends first.
    std::lock_guard lock(recorderMutex_);
    recorder_.reset();
  }
  JMManagement* self = this;
  // Clears the pointer only if it still names this object; a facade created in the meantime stays
  // current. The exchange needs a variable for the expected value, hence self.
  gCurrent.compare_exchange_strong(self, nullptr);
  TZ_AudioCodec_Destroy(&m_pAudioHandleG711_);
}

void JMManagement::setPlayUrlSink(PlayUrlSink sink) {
  // The play-parameter answer may read the sink on another thread; it takes a copy under the same
  // lock.
  std::lock_guard lock(mutex_);
  playUrlSink_ = std::move(sink);
}

void JMManagement::setTalkStarter(TalkStarter starter) {
  std::lock_guard lock(mutex_);
  talkStarter_ = std::move(starter);
}

// The destructor does not call this, so destroying the facade leaves the SDK initialised.
void JMManagement::deInitAPI() { APP_deInit(); }

int JMManagement::setSvervInfo(const std::string& deviceId, const std::string& serverIP) {
  return APP_setServInfo(deviceId.c_str(), serverIP.c_str());
}

void JMManagement::connectWithDeviceId(const std::string& deviceId, const std::string& serverIP,
                                       ConnectGate gate) {
  const bool privateStream = CameraInfoBridge::isSupportPrivateStream(deviceId);
  // This type skips the LAN probe and connects within the call, with no LAN address. The server is
  // set even if the camera has no private stream and no connect follows.
  if (CameraInfoBridge::CameraType(deviceId) == 4) {
    setSvervInfo(deviceId, serverIP);
    if (!privateStream) return;
    const std::string key = CameraInfoBridge::accessKeyWithCameraId(deviceId).value_or("");
    runGated(gate, [&] {
      const tagAPP_SIGN sign = signFor(key, 1);
      const int rc =
          APP_connect(deviceId.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                      static_cast<int>(key.size()), &sign, kConnectFlagsDoorbell, nullptr);
      platform::log::info(kTag, "APP_connect(", deviceId, ")=", rc);
    });
    return;
  }
  // The answer may come after this call has returned, so the IDs and the gate are held by value.
  // The object itself is held as a plain pointer and has to outlive a pending probe.
  CameraInfoBridge::cameraIsInLan(deviceId, [this, deviceId, serverIP, gate = std::move(gate)](
                                                std::optional<std::string> lanAddress) {
    connectAfterProbe(deviceId, serverIP, lanAddress, gate);
  });
}

void JMManagement::connectAfterProbe(const std::string& deviceId, const std::string& serverIP,
                                     const std::optional<std::string>& lanAddress,
                                     const ConnectGate& gate) {
  const int serv = setSvervInfo(deviceId, serverIP);
  // An empty address counts as no LAN. The pointer looks into lanAddress and is good only during
  // this call.
  const char* lan = lanAddress && !lanAddress->empty() ? lanAddress->c_str() : nullptr;
  if (CameraInfoBridge::isSupportPrivateStream(deviceId)) {
    platform::log::info(kTag, "APP_setServInfo(.)=", serv);
    const std::string key = CameraInfoBridge::accessKeyWithCameraId(deviceId).value_or("");
    runGated(gate, [&] {
      const tagAPP_SIGN sign = signFor(key, 1);
      const int rc = APP_connect(deviceId.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                                 static_cast<int>(key.size()), &sign, kConnectFlagsDefault, lan);
      platform::log::info(kTag, "APP_connect(", deviceId, ", ", lan != nullptr ? "LAN" : "no LAN",
                          ")=", rc);
    });
    return;
  }
  const bool inLan = lan != nullptr;
  // The next answer may arrive after lanAddress is gone, so the callback gets a copy of its own.
  const std::optional<std::string> lanCopy =
      lan != nullptr ? std::optional<std::string>(lan) : std::nullopt;
  // Cameras without the private stream are asked for their play parameters first; the connect
  // waits for that answer and is given up if no server comes back.
  CameraInfoBridge::sendP2PCommandToIPC(
      deviceId, [this, deviceId, inLan, lanCopy, gate](std::optional<std::string> server,
                                                       std::optional<std::string> localUrl) {
        if (!server) {
          platform::log::info(kTag, "no play parameters for ", deviceId, "; not connected");
          return;
        }
        runGated(gate, [&] {
          PlayUrlSink sink;
          {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called outside it, so the sink may call setPlayUrlSink()
            // or another locking method without a deadlock.
            sink = playUrlSink_;
          }
          // The sink gets the local URL before the connect starts; a missing URL arrives as empty
          // text.
          if (sink) sink(deviceId, inLan, localUrl.value_or(""));
          const tagAPP_SIGN sign{};
          const int rc = APP_connect(deviceId.c_str(), nullptr, 0, &sign, kConnectFlagsDefault,
                                     lanCopy ? lanCopy->c_str() : nullptr);
          platform::log::info(kTag, "APP_connect(", deviceId, ", without key)=", rc);
        });
      });
}

int JMManagement::disConnectWithDeviceID(const std::string& deviceId) {
  return APP_disconnect(deviceId.c_str());
}

// A battery camera is reached through its parent. For camera B under parent P the message goes to
// device P with B as the sub-device; other cameras are addressed by cameraOnly().
JMManagement::Address JMManagement::batteryAware(const std::string& cameraId) {
  if (CameraInfoBridge::isBatteryCam(cameraId)) return parentForm(cameraId);
  return cameraOnly(cameraId);
}

// Does not test for a battery camera, so the caller must know that the camera has a parent.
JMManagement::Address JMManagement::parentForm(const std::string& cameraId) {
  return {CameraInfoBridge::batteryParentID(cameraId), cameraId};
}

// The common way out for control messages. The payload is copied into a buffer of its own, and an
// empty one is sent as null with size 0. The result of APP_send() is returned as it is;
// startTalkWithDeviceId() takes zero or more as sent.
int JMManagement::send(const Address& to, uint16_t code, std::span<const uint8_t> payload) {
  std::vector<uint8_t> copy(payload.begin(), payload.end());
  return APP_send(to.deviceId.c_str(), to.subDevId ? to.subDevId->c_str() : nullptr, code,
                  copy.empty() ? nullptr : copy.data(), static_cast<int>(copy.size()),
                  APP_MODE_MESSAGE);
}

int JMManagement::playVideoDeviceId(const std::string& deviceId, int resolution) {
  return send(batteryAware(deviceId), E_MSG_VIDEO_START, videoStartPayload(resolution));
}

int JMManagement::stopPlayVideoDeviceId(const std::string& deviceId) {
  const int rc = send(batteryAware(deviceId), E_MSG_VIDEO_STOP, videoStopPayload());
  platform::log::info(kTag, "APP_send(StopPlay)=", rc, " 【", deviceId, "】");
  return rc;
}

int JMManagement::startPlayAudioWithDeviceId(const std::string& deviceId) {
  const int rc = send(batteryAware(deviceId), E_MSG_AUDIO_START, {});
  platform::log::info(kTag, "APP_send(startAudio)=", rc, " 【", deviceId, "】");
  return rc;
}

int JMManagement::stopPlayAudioWithDeviceId(const std::string& deviceId) {
  const int rc = send(batteryAware(deviceId), E_MSG_AUDIO_STOP, {});
  platform::log::info(kTag, "APP_send(stopAudio)=", rc, " 【", deviceId, "】");
  return rc;
}

// Only asks for the talk. The microphone starts in handleTalkAnswer(), which accepts an answer
// only from the camera recorded here, so a failed send must not record one.
int JMManagement::startTalkWithDeviceId(const std::string& deviceId) {
  const int rc = send(batteryAware(deviceId), E_MSG_TALK_START, {});
  if (rc >= 0) {
    std::lock_guard lock(mutex_);
    currentTalkDid_ = deviceId;
  }
  return rc;
}

int JMManagement::stopTalkWithDeviceId(const std::string& deviceId) {
  {
    std::lock_guard lock(mutex_);
    // Forgotten before the stop message goes out: processRecordAudioBuf() then drops blocks that
    // are still being captured. The target stays if it is another camera.
    if (currentTalkDid_ == deviceId) currentTalkDid_.reset();
  }
  const int rc = send(batteryAware(deviceId), E_MSG_TALK_STOP, {});
  platform::log::info(kTag, "app send E_MSG_TALK_START nRet=", rc);
  // mutex_ must be free at this point. reset() waits for the capture thread, and that thread takes
  // mutex_ in currentTalkDid(); holding it here could block both for good.
  std::lock_guard lock(recorderMutex_);
  if (recorder_) {
    platform::log::info(kTag, "delete recorder");
    recorder_.reset();
  }
  return rc;
}

int JMManagement::startSendTalkData() {
  std::lock_guard lock(recorderMutex_);
  // The old capture's thread has ended once reset() returns, so the buffers
  // are free to clear.
  recorder_.reset();
  // Bytes left over from the last talk would otherwise be sent at the start of this one.
  bufferDataSize_ = 0;
  // The rate has to agree with the 8000 that assembleAVHead() writes into each head.
  recorder_ = std::make_unique<JMPcmRecorder>(
      [this](std::span<const uint8_t> pcm) { processRecordAudioBuf(pcm); }, 8000.0);
  recorder_->start();
  return 0;
}

bool JMManagement::isTalkCapturing() const {
  std::lock_guard lock(recorderMutex_);
  return recorder_ && recorder_->isRunning();
}

// Describes one talk block as mono G.711 A-law at 8000 Hz. nDataSize is the body alone, without
// the head. Fields not set here keep what the caller had in them.
void JMManagement::assembleAVHead(tagAVHead& head, int bodySize, uint64_t timeStampMs) {
  head.nCodecID = E_AV_CODEC_G711A;
  head.stParam.audio.nSampleRate = 8000;
  head.stParam.audio.nChannels = 1;
  head.nDataSize = bodySize;
  head.nTimeStamp = timeStampMs;
  head.nFrameFlag = 0;
}

// Runs for each piece of captured sound. PCM is gathered until kTalkBlockBytes are there, encoded
// behind the space left for the head and sent as one message, to whichever camera is the talk
// target at that moment.
void JMManagement::processRecordAudioBuf(std::span<const uint8_t> pcm) {
  platform::log::debug(kTag, "RR ------------size:", pcm.size());
  if (m_pAudioHandleG711_ == nullptr) return;
  // A block larger than the room left is cut to fit; the capture hands on
  // at most one block per call, so nothing is cut in practice.
  const std::size_t take = std::min(pcm.size(), m_pAudioPCMDataBuffer_.size() - bufferDataSize_);
  std::memcpy(m_pAudioPCMDataBuffer_.data() + bufferDataSize_, pcm.data(), take);
  bufferDataSize_ += take;
  // Too little for a block: the bytes stay in the buffer, and the next call adds to them.
  if (bufferDataSize_ < kTalkBlockBytes) return;

  // The encoder writes directly behind the head's place, so head and body form one buffer without
  // another copy.
  uint8_t* body = m_pAudioG711aDataBuffer_.data() + APP_HEAD_SIZE;
  int outLength = static_cast<int>(m_pAudioG711aDataBuffer_.size() - APP_HEAD_SIZE);
  const int encoded = TZ_AudioCodec_Encode(m_pAudioHandleG711_, m_pAudioPCMDataBuffer_.data(),
                                           static_cast<int>(kTalkBlockBytes), body, &outLength);
  // The block is taken off before the result is checked, so a failed encode loses that block only
  // and does not fill the buffer. memmove is needed because the two ranges may overlap.
  bufferDataSize_ -= kTalkBlockBytes;
  std::memmove(m_pAudioPCMDataBuffer_.data(), m_pAudioPCMDataBuffer_.data() + kTalkBlockBytes,
               bufferDataSize_);
  if (encoded <= 0 || outLength <= 0) return;

  const auto target = currentTalkDid();
  if (!target) return;  // talk was stopped meanwhile
  tagAVHead head{};
  // The head is filled in a local struct and copied back, since a byte buffer need not be aligned
  // for tagAVHead.
  std::memcpy(&head, m_pAudioG711aDataBuffer_.data(), sizeof head);
  assembleAVHead(head, outLength, wallClockMilliseconds());
  std::memcpy(m_pAudioG711aDataBuffer_.data(), &head, sizeof head);
  const Address to = batteryAware(*target);
  // The message size includes the head, unlike nDataSize. The call does not use send(), which
  // would copy each block into a new vector.
  const int rc =
      APP_send(to.deviceId.c_str(), to.subDevId ? to.subDevId->c_str() : nullptr, E_MSG_TALK_DATA,
               m_pAudioG711aDataBuffer_.data(), outLength + APP_HEAD_SIZE, APP_MODE_MESSAGE);
  // Send failures (camera not connected) are not fatal: capture goes on.
  if (rc >= 0) talkFramesSent_.fetch_add(1);
}

int JMManagement::changeVideoWithCameraID(const std::string& deviceId, int quality) {
  // Uses the cameraOnly() address for battery cameras too, unlike the video start and stop
  // messages.
  const int rc = send(cameraOnly(deviceId), E_MSG_VIDEO_QUALITY, videoQualityPayload(quality));
  platform::log::info(kTag, "APP_send(videoQuality)=", rc, " 【", deviceId, "】[", quality, "]");
  return rc;
}

int JMManagement::turnPTZCommon(uint8_t command, uint8_t param, const std::string& deviceId) {
  const int rc = send(cameraOnly(deviceId), E_MSG_PTZ, ptzPayload(command, param));
  // The cast makes the log show a number; a uint8_t could be printed as a character.
  platform::log::info(kTag, "APP_send(PTZ)=", rc, " 【", deviceId, "】[", static_cast<int>(command),
                      "]");
  return rc;
}

int JMManagement::wakeUpBatteryCam(const std::string& deviceId) {
  const std::string key = CameraInfoBridge::accessKeyWithCameraId(deviceId).value_or("");
  const uint32_t t1 = wallClockSeconds();
  const uint32_t t2 = wallClockSeconds();
  // The sign bytes are the whole payload, with flag 0 where the connects use 1. The temporary they
  // are in lives until send() returns, and send() copies them.
  return send(parentForm(deviceId), E_MSG_BATTERY_WAKEUP, makeSignBytes(key, t1, t2, 0));
}

int JMManagement::camSleep(const std::string& deviceId) {
  return send(parentForm(deviceId), E_MSG_BATTERY_SLEEP, batterySleepPayload());
}

// This message, the factory reset and the snapshot carry the same payload; only the message code
// tells the camera which one is meant.
int JMManagement::batterySingleUpgade(const std::string& deviceId) {
  return send(cameraOnly(deviceId), E_MSG_BATTERY_UPGRADE, batteryOperationPayload());
}

int JMManagement::batterySingleRefactory(const std::string& deviceId) {
  return send(cameraOnly(deviceId), E_MSG_BATTERY_FACTORY_RESET, batteryOperationPayload());
}

int JMManagement::batterySingleSnapshot(const std::string& deviceId) {
  return send(cameraOnly(deviceId), E_MSG_BATTERY_SNAPSHOT, batteryOperationPayload());
}

int JMManagement::remoteTFCardToggleWithCameraID(const std::string& deviceId, bool on) {
  return send(batteryAware(deviceId), E_MSG_REMOTE_TF_RELAY, remoteTfRelayPayload(on));
}

int JMManagement::openRemoteTFTcpConnection(const std::string& deviceId) {
  // Opening and closing send no payload and differ only in the last number, 31 here and 15 for the
  // close.
  return APPT_send(CameraInfoBridge::sessionDeviceId(deviceId).c_str(), nullptr, 0, 31);
}

int JMManagement::closeRemoteTFTcpConnection(const std::string& deviceId) {
  return APPT_send(CameraInfoBridge::sessionDeviceId(deviceId).c_str(), nullptr, 0, 15);
}

std::optional<std::string> JMManagement::currentTalkDid() const {
  std::lock_guard lock(mutex_);
  return currentTalkDid_;
}

int JMManagement::cb_recv_msg(const char* did, uint32_t msgType, const unsigned char* msg,
                              uint32_t msgSize, const char* subDevId, uint8_t subDevIndex,
                              void* /*user*/) {
  platform::log::debug(kTag, "cb_recv_msg] nMsgType=", msgType, ", nMsgSize=", msgSize,
                       ",pSN=", orNone(did), "  pSubDeviceID=", orNone(subDevId));
  // Loaded once, so the pointer that was tested is the one that is used. With no facade alive the
  // message is dropped and the SDK still gets 0.
  if (JMManagement* self = gCurrent.load())
    self->receiveMessage(did, msgType, msg, msgSize, subDevId, subDevIndex);
  return 0;
}

int JMManagement::cb_recv_av(const char* did, const unsigned char* data, uint32_t dataSize,
                             void* /*user*/, uint8_t type) {
  // The type goes along because receiveAv() uses it to tell A/V packets from other blocks.
  if (JMManagement* self = gCurrent.load()) self->receiveAv(did, data, dataSize, type);
  return 0;
}

void JMManagement::receiveMessage(const char* did, uint32_t msgType, const uint8_t* msg,
                                  uint32_t msgSize, const char* subDevId, uint8_t subDevIndex) {
  // Counted before the checks, so messages includes the dropped ones: 10 messages with 2 dropped
  // means 8 passed them.
  stats_.messages.fetch_add(1);
  // A null payload is accepted only with size 0. The size check for the type comes before the
  // delegate and the talk code read a byte.
  if (did == nullptr || (msg == nullptr && msgSize != 0) ||
      !messageSizeAcceptable(msgType, msgSize)) {
    stats_.droppedMessages.fetch_add(1);
    platform::log::warning(kTag, "message ", msgType, " of ", orNone(did), " with ", msgSize,
                           " payload bytes dropped");
    return;
  }
  if (JMManagementProtocol* delegate = delegate_.load()) {
    delegate->JMReceiveMsgDataWithSN(did, msgType, msg, msgSize, subDevId, subDevIndex);
  }
  // Comes after the delegate, which therefore sees the answer before the microphone starts; it
  // also runs when no delegate is set. did is not null here, as the conversion to std::string
  // requires.
  if (msgType == E_MSG_TALK_START_RESP) handleTalkAnswer(did, {msg, msgSize});
}

void JMManagement::handleTalkAnswer(const std::string& did, std::span<const uint8_t> payload) {
  const auto result = readResultByte(payload);
  if (!result) return;
  platform::log::info(kTag, "RR resp result:", static_cast<int>(*result));
  // Zero is the only result that starts the capture.
  if (*result != 0) return;
  TalkStarter starter;
  {
    std::lock_guard lock(mutex_);
    // Only a talk this client asked this camera for starts the microphone.
    if (currentTalkDid_ != did) {
      platform::log::warning(kTag, "talk answer from ", did,
                             " that was not asked to talk; ignored");
      return;
    }
    starter = talkStarter_;
  }
  // Called after mutex_ is released: startSendTalkData() may wait for an old capture thread that
  // needs this mutex, and a starter may call methods that lock it.
  if (starter) {
    starter(did);
  } else {
    startSendTalkData();
  }
}

void JMManagement::receiveAv(const char* did, const uint8_t* data, uint32_t dataSize,
                             uint8_t type) {
  // Returns before the counters, so these blocks appear in neither avPackets nor droppedAvPackets.
  if (type != APP_SUBDEV_INDEX_NONE) return;  // a raw channel-0 block, not an A/V frame
  stats_.avPackets.fetch_add(1);
  if (did == nullptr || data == nullptr || !avPacketAcceptable({data, dataSize})) {
    stats_.droppedAvPackets.fetch_add(1);
    return;
  }
  // The delegate gets the SDK's buffer without a copy and runs inside the SDK's callback, so slow
  // work there holds the callback up.
  if (JMManagementProtocol* delegate = delegate_.load())
    delegate->JMReceiveAVDataWithSN(did, data, dataSize);
}

}  // namespace camclient::session
