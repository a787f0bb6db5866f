/*
 * Handles one client's traffic: incoming bytes become reported events and answers, and media that
 * has come due goes out as A/V frames. receive() fills buffer_ and runs the parser, whose
 * callbacks come back through Sink; handle() reports a message, applies the sign check and passes
 * ordinary commands to serve(), which drives the playout and answers. tick() takes due frames from
 * that same playout and sends them. Both directions share rc4_, and answers and frames share out_,
 * without a lock, so calls must come one at a time.
 */
#include "testbed/camera-sim/CameraService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sdk/device/APP_Heads.h"
#include "sdk/src/md5.h"
#include "testbed/camera-sim/CameraCommands.h"

namespace camsim {

// Holds a plain reference, which is enough because receive() makes a new Sink for each call and
// drops it on return.
class CameraService::Sink : public tz::device::StreamSink {
 public:
  explicit Sink(CameraService& service) : service_(service) {}
  void onMessage(const tz::device::ReceivedMessage& m) override {
    service_.handle(m, service_.nowMs_);
  }
  void onAvFrame(const uint8_t* frame, uint32_t size) override {
    service_.handleTalkFrame(frame, size);
  }
  void onBlock(const uint8_t* data, uint32_t length, uint8_t type) override {
    // The code stays 0, which tells the event listener that this is a block and not a command. The
    // head is rebuilt from length and type, as the callback does not carry it.
    CommandEvent e;
    const APPT_HEAD head = makeApptHead(length, type);
    e.head.assign(reinterpret_cast<const uint8_t*>(&head),
                  reinterpret_cast<const uint8_t*>(&head) + 4);
    e.payload.assign(data, data + length);
    service_.events_(e);
  }

 private:
  CameraService& service_;
};

// The playout is kept by reference and must outlive the service.
CameraService::CameraService(CameraConfig config, Playout& playout, Writer writer, EventSink events)
    : config_(std::move(config)),
      playout_(playout),
      write_(std::move(writer)),
      events_(std::move(events)),
      buffer_(MAX_AV_BUF),
      scratch_(APP_RC4_BUF_SIZE) {}

void CameraService::receive(std::span<const uint8_t> bytes, uint64_t nowMs) {
  // Set before parsing, because Sink::onMessage is given no time and reads it from here.
  nowMs_ = nowMs;
  tz::device::StreamRules rules;
  rules.decryptMessages = config_.encryptMessages;
  rules.decryptAv = config_.encryptAv;
  rules.key = {reinterpret_cast<const uint8_t*>(config_.accessKey.data()),
               config_.accessKey.size()};
  Sink sink(*this);
  while (!bytes.empty()) {
    // Input larger than the free room is taken in several passes. Each pass relies on the parser
    // lowering held_ as it uses up data: with a full buffer n would be 0 and the loop would not
    // advance.
    const size_t n = std::min(bytes.size(), buffer_.size() - static_cast<size_t>(held_));
    std::memcpy(buffer_.data() + held_, bytes.data(), n);
    held_ += static_cast<int>(n);
    bytes = bytes.subspan(n);
    tz::device::parseHeldStream(buffer_.data(), held_, rules, rc4_, scratch_, sink, stats_);
  }
}

// The payload starts with a 16-byte MD5 digest, followed by two 32-bit numbers at offsets 16 and
// 20. The digest must match the text made of both numbers in decimal and the access key, joined by
// colons: 5 and 7 give "5:7:" and then the key. Bytes 24 to 31 must be present but are not looked
// at.
bool CameraService::signChecksOut(std::span<const uint8_t> payload) const {
  if (payload.size() < 32) return false;
  uint32_t t1 = 0;
  uint32_t t2 = 0;
  std::memcpy(&t1, payload.data() + 16, 4);
  std::memcpy(&t2, payload.data() + 20, 4);
  const std::string text = std::to_string(t1) + ":" + std::to_string(t2) + ":" + config_.accessKey;
  uint8_t digest[16];
  MD5Buffer(text.data(), text.size(), digest);
  return std::memcmp(digest, payload.data(), 16) == 0;
}

void CameraService::handle(const tz::device::ReceivedMessage& m, uint64_t nowMs) {
  CommandEvent e;
  e.code = m.type;
  e.head.assign(reinterpret_cast<const uint8_t*>(m.head),
                reinterpret_cast<const uint8_t*>(m.head) + APP_HEAD_SIZE);
  const std::span<const uint8_t> payload{m.payload, m.size};
  const bool isSign = m.type == E_MSG_CONN_TOKEN || m.type == E_MSG_BATTERY_WAKEUP;
  if (isSign) {
    // The payload stays empty, so a listener that prints events gets the verdict but not the sign.
    e.redacted = true;
    e.signAccepted = signChecksOut(payload);
  } else {
    e.payload.assign(payload.begin(), payload.end());
  }
  events_(e);

  if (m.type == E_MSG_CONN_TOKEN) {
    // Each connection sign decides afresh, so a good one after a bad one lifts the refusal.
    refused_ = !*e.signAccepted;
    const uint8_t result[4] = {static_cast<uint8_t>(refused_ ? 1 : 0), 0, 0, 0};
    answer(E_MSG_CONN_TOKEN_RESP, result, sizeof result);
    return;
  }
  // This comes after the report, so a refused client's commands still show up as events. A wake-up
  // is then left unanswered too; its own verdict never changes refused_.
  if (refused_) return;
  if (m.type == E_MSG_BATTERY_WAKEUP) {
    const uint8_t result[4] = {static_cast<uint8_t>(*e.signAccepted ? 0 : 1), 0, 0, 0};
    answer(E_MSG_BATTERY_WAKEUP_RESP, result, sizeof result);
    return;
  }
  serve(m.type, payload, nowMs);
}

void CameraService::serve(uint16_t code, std::span<const uint8_t> payload, uint64_t nowMs) {
  switch (code) {
    case E_MSG_VIDEO_START: {
      const int resolution = payload.empty() ? kDefaultResolution : payload[0];
      if (playout_.videoOn()) {
        playout_.selectVideo(resolution);
      } else {
        playout_.startVideo(resolution, nowMs);
      }
      // Read after the switch or start, so that both answers below carry the size of the track now
      // selected.
      const VideoTrack& track = playout_.currentVideo();
      tagMSG_VIDEO_START_RESP resp{};
      resp.param.video.width = static_cast<uint16_t>(track.width);
      resp.param.video.height = static_cast<uint16_t>(track.height);
      answer(E_MSG_VIDEO_START_RESP, &resp, sizeof resp);
      tagMSG_DEV_PARAM_SET params{};
      params.v_nWidth[0] = static_cast<uint16_t>(track.width);
      params.v_nHeight[0] = static_cast<uint16_t>(track.height);
      if (const AudioTrack* audio = playout_.audio()) {
        params.a_nSampleRate = static_cast<uint16_t>(audio->sampleRate);
        params.a_nDataBit = 16;
        params.a_nChn = static_cast<uint8_t>(audio->channels);
      }
      answer(E_MSG_DEV_PARAMS, &params, sizeof params);
      break;
    }
    case E_MSG_VIDEO_STOP:
      playout_.stopVideo();
      break;
    case E_MSG_VIDEO_QUALITY:
      // Without a running video the request is dropped, not remembered for the next start.
      if (!payload.empty() && playout_.videoOn()) playout_.selectVideo(payload[0]);
      break;
    case E_MSG_AUDIO_START: {
      tagMSG_VIDEO_START_RESP resp{};
      if (const AudioTrack* audio = playout_.audio()) {
        playout_.startAudio(nowMs);
        resp.param.audio.sampleRate = static_cast<uint16_t>(audio->sampleRate);
        resp.param.audio.sampleBits = 16;
        resp.param.audio.channels = static_cast<uint8_t>(audio->channels);
      } else {
        resp.result = -1;  // a camera without a microphone
      }
      answer(E_MSG_AUDIO_START_RESP, &resp, sizeof resp);
      break;
    }
    case E_MSG_AUDIO_STOP:
      playout_.stopAudio();
      break;
    case E_MSG_TALK_START: {
      const uint8_t result[4] = {0, 0, 0, 0};
      answer(E_MSG_TALK_START_RESP, result, sizeof result);
      break;
    }
    default:  // talk stop, PTZ, sleep and the rest: reported only
      break;
  }
}

// The size counts the head as well, so it must be at least APP_HEAD_SIZE; a frame of exactly that
// size gives an empty payload.
void CameraService::handleTalkFrame(const uint8_t* frame, uint32_t size) {
  CommandEvent e;
  e.code = E_MSG_TALK_DATA;
  e.head.assign(frame, frame + APP_HEAD_SIZE);
  e.payload.assign(frame + APP_HEAD_SIZE, frame + size);
  events_(e);
}

void CameraService::answer(uint16_t type, const void* payload, size_t size) {
  MSG_HEAD head{};
  std::memcpy(head.magic, APP_MAGIC_MSG, 4);
  head.nEncryMethodOfMsg = config_.encryptMessages ? 1 : 0;
  head.nEncryMethodOfAV = config_.encryptAv ? 1 : 0;
  head.nMsgType = type;
  head.nMsgSize = static_cast<uint32_t>(size);
  head.nSubDevIndex = APP_SUBDEV_INDEX_NONE;
  out_.resize(APP_HEAD_SIZE + size);
  std::memcpy(out_.data(), &head, sizeof head);
  std::memcpy(out_.data() + APP_HEAD_SIZE, payload, size);
  // Encryption runs in place on the payload alone. The head stays readable, since its flags tell
  // the client which parts are encrypted.
  if (config_.encryptMessages && !config_.accessKey.empty()) {
    tz::device::rc4Payload(
        rc4_, tz::device::CipherDirection::Send,
        {reinterpret_cast<const uint8_t*>(config_.accessKey.data()), config_.accessKey.size()},
        {out_.data() + APP_HEAD_SIZE, size});
  }
  write_(out_);
}

void CameraService::tick(uint64_t nowMs) {
  nowMs_ = nowMs;
  // While the client is refused, due frames are not taken from the playout. Otherwise the loop
  // drains all that are due, so a late tick catches up in one call.
  if (refused_) return;
  while (auto frame = playout_.takeDue(nowMs)) sendFrame(*frame);
}

void CameraService::sendFrame(const DueFrame& frame) {
  tagAVHead head{};
  std::memcpy(head.magic, APP_MAGIC_AV, 4);
  head.nCodecID = frame.codec;
  if (frame.video) {
    head.stParam.video.nWidth = static_cast<uint16_t>(frame.width);
    head.stParam.video.nHeight = static_cast<uint16_t>(frame.height);
    head.nFrameRate = static_cast<uint8_t>(frame.fps);
  } else {
    head.stParam.audio.nSampleRate = static_cast<uint16_t>(frame.sampleRate);
    head.stParam.audio.nDataBits = 16;
    head.stParam.audio.nChannels = static_cast<uint8_t>(frame.channels);
  }
  // Counts the media data alone, without the head.
  head.nDataSize = static_cast<int32_t>(frame.bytes->size());
  head.nTimeStamp = frame.timestampMs;
  head.nFrameFlag = frame.key ? E_VIDEO_FRAME_FLAG_I : 1;
  out_.resize(APP_HEAD_SIZE + frame.bytes->size());
  std::memcpy(out_.data(), &head, sizeof head);
  std::memcpy(out_.data() + APP_HEAD_SIZE, frame.bytes->data(), frame.bytes->size());
  if (config_.encryptAv && !config_.accessKey.empty()) {
    // Data beyond the first APP_RC4_BUF_SIZE bytes goes out plain; a shorter frame is encrypted
    // whole. The cipher works on the copy in out_, which leaves the bytes behind the frame's
    // pointer unchanged.
    const size_t n = std::min<size_t>(frame.bytes->size(), APP_RC4_BUF_SIZE);
    tz::device::rc4Payload(
        rc4_, tz::device::CipherDirection::Send,
        {reinterpret_cast<const uint8_t*>(config_.accessKey.data()), config_.accessKey.size()},
        {out_.data() + APP_HEAD_SIZE, n});
  }
  write_(out_);
}

}  // namespace camsim
