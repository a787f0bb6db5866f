#include "AVStreamFeeder.h"

#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/device/APP_Heads.h"

namespace camclient::test {

std::vector<std::uint8_t> avPacket(int codec, std::uint64_t timestamp, std::uint8_t frameFlag, std::uint8_t frameRate,
                                   std::span<const std::uint8_t> payload, int sampleRate, int channels) {
  tagAVHead head{};
  std::memcpy(head.magic, APP_MAGIC_AV, 4);
  head.nReserve1 = 127;
  head.nCodecID = static_cast<std::uint16_t>(codec);
  if (codec == E_AV_CODEC_AAC || codec == E_AV_CODEC_G711A) {
    head.stParam.audio.nSampleRate = static_cast<std::uint16_t>(sampleRate);
    head.stParam.audio.nDataBits = 16;
    head.stParam.audio.nChannels = static_cast<std::uint8_t>(channels);
  }
  head.nDataSize = static_cast<std::int32_t>(payload.size());
  head.nTimeStamp = timestamp;
  head.nFrameFlag = frameFlag;
  head.nFrameRate = frameRate;
  std::vector<std::uint8_t> bytes(sizeof head + payload.size());
  std::memcpy(bytes.data(), &head, sizeof head);
  if (!payload.empty()) std::memcpy(bytes.data() + sizeof head, payload.data(), payload.size());
  return bytes;
}

std::vector<StreamPacket> videoPackets(const std::filesystem::path& clip, std::uint64_t startMs, int fps) {
  std::vector<StreamPacket> out;
  const auto units = elementaryPackets(clip);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint64_t ts = startMs + i * 1000 / static_cast<std::uint64_t>(fps);
    out.push_back({avPacket(E_AV_CODEC_H264, ts, units[i].key ? 0 : 1, static_cast<std::uint8_t>(fps), units[i].data),
                   ts, true});
  }
  return out;
}

std::vector<StreamPacket> aacPackets(const std::filesystem::path& adts, int sampleRate, std::uint64_t startMs) {
  std::vector<StreamPacket> out;
  const auto frames = splitAdtsFrames(readFileBytes(adts));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint64_t ts = startMs + i * 1024 * 1000 / static_cast<std::uint64_t>(sampleRate);
    const auto raw = std::span(frames[i]).subspan(7);
    out.push_back({avPacket(E_AV_CODEC_AAC, ts, 0, 0, raw, sampleRate, 1), ts, false});
  }
  return out;
}

std::vector<StreamPacket> alawPackets(const std::filesystem::path& alaw, int sampleRate, std::uint64_t startMs) {
  std::vector<StreamPacket> out;
  const auto bytes = readFileBytes(alaw);
  const std::size_t chunk = static_cast<std::size_t>(sampleRate) / 25;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::uint64_t ts = startMs + at * 1000 / static_cast<std::uint64_t>(sampleRate);
    const auto part = std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at));
    out.push_back({avPacket(E_AV_CODEC_G711A, ts, 0, 0, part, sampleRate, 1), ts, false});
  }
  return out;
}

std::vector<StreamPacket> interleave(const std::vector<StreamPacket>& a, const std::vector<StreamPacket>& b) {
  std::vector<StreamPacket> out = a;
  out.insert(out.end(), b.begin(), b.end());
  std::stable_sort(out.begin(), out.end(),
                   [](const StreamPacket& x, const StreamPacket& y) { return x.timestamp < y.timestamp; });
  return out;
}

void feed(session::JMHandleAVData& pipeline, const std::vector<StreamPacket>& packets, double speed) {
  if (packets.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t first = packets.front().timestamp;
  for (const StreamPacket& p : packets) {
    const auto due = start + std::chrono::microseconds(static_cast<std::int64_t>((p.timestamp - first) * 1000 / speed));
    std::this_thread::sleep_until(due);
    pipeline.handleAVDataWithSNCode("CAMTEST-000001", p.bytes);
  }
}

void PictureCollector::JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width, int high) {
  Picture picture{width, high, md5Hex({data, static_cast<std::size_t>(size)})};
  {
    std::lock_guard lock(mutex_);
    pictures_.push_back(std::move(picture));
  }
  arrived_.notify_all();
}

std::vector<PictureCollector::Picture> PictureCollector::pictures() const {
  std::lock_guard lock(mutex_);
  return pictures_;
}

bool PictureCollector::waitFor(std::size_t n) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return pictures_.size() >= n; });
}

bool PictureCollector::waitUntilLast(const std::string& md5) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::seconds(30),
                           [&] { return !pictures_.empty() && pictures_.back().md5 == md5; });
}

std::string md5Hex(std::span<const std::uint8_t> bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

}  // namespace camclient::test
