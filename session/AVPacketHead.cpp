/*
 * Checks a packet's size, copies out its head and returns the needed fields with a view of the
 * bytes behind it; the view borrows the packet's memory, so the packet must outlive it.
 */
#include "session/AVPacketHead.h"

#include <cstring>

#include "sdk/device/APP_Heads.h"

namespace camclient::session {

std::optional<AVPacketFields> readAVPacket(std::span<const std::uint8_t> packet,
                                           AVPacketProblem* problem) {
  const auto fail = [problem](AVPacketProblem why) {
    if (problem != nullptr) *problem = why;
    return std::nullopt;
  };
  if (packet.size() < sizeof(tagAVHead)) return fail(AVPacketProblem::ShorterThanHead);
  tagAVHead head;
  // Copied because the packet's bytes need not be aligned for tagAVHead.
  std::memcpy(&head, packet.data(), sizeof head);
  const auto payload = packet.subspan(sizeof head);
  // A head that claims 100 bytes with only 80 behind it fails here, as does a negative size.
  if (head.nDataSize < 0 || static_cast<std::size_t>(head.nDataSize) > payload.size()) {
    return fail(AVPacketProblem::BodyBeyondPacket);
  }
  if (problem != nullptr) *problem = AVPacketProblem::None;
  AVPacketFields fields;
  fields.codec = head.nCodecID;
  fields.timestamp = head.nTimeStamp;
  fields.frameFlag = head.nFrameFlag;
  fields.frameRate = head.nFrameRate;
  if (isAudioCodec(fields.codec)) {
    fields.sampleRate = head.stParam.audio.nSampleRate;
    fields.channels = head.stParam.audio.nChannels;
  }
  fields.payload = payload;
  return fields;
}

bool isAudioCodec(int codec) { return codec == E_AV_CODEC_G711A || codec == E_AV_CODEC_AAC; }

}  // namespace camclient::session
