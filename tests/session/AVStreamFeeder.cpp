/*
 * Plays recorded packets into a pipeline in real time and gathers what comes out, so that tests
 * can compare pictures by checksum. The pipeline's output call appends under a mutex and wakes the
 * waiting functions, which give up after 30 seconds and return whether their condition was met.
 */
#include "AVStreamFeeder.h"

#include <QCryptographicHash>
#include <chrono>
#include <thread>

namespace camclient::test {

void feed(session::JMHandleAVData& pipeline, const std::vector<StreamPacket>& packets,
          double speed) {
  if (packets.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t first = packets.front().timestamp;
  for (const StreamPacket& p : packets) {
    // Due times count from the common start, so a late packet doesn't delay those after it.
    // Timestamps are milliseconds: 40 ms after the first at speed 2 is due after 20,000
    // microseconds.
    const auto due = start + std::chrono::microseconds(
                                 static_cast<std::int64_t>((p.timestamp - first) * 1000 / speed));
    std::this_thread::sleep_until(due);
    pipeline.handleAVDataWithSNCode("CAMTEST-000001", p.bytes);
  }
}

void PictureCollector::JMVideoDataOutputWithData(const std::uint8_t* data, long long size,
                                                 int width, int high) {
  // Hashed before the lock is taken, so readers aren't held up; the pixels themselves are not
  // kept.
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
  return QCryptographicHash::hash(
             QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
             QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

}  // namespace camclient::test
