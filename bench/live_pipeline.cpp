// Live pipelines under Xvfb: 1080p25 and 720p25 H.264 + AAC streams fed in
// real time into 1 and 4 pipelines, each drawing into a VideoRenderView.
// Prints per case the latency from a picture's packet arriving to the
// picture being painted (p50 / p95 / p99), the pictures dropped by cause and
// the process's CPU use (CPU time over wall time), beside the decode-only
// floor (`ffmpeg -threads 1 -f null` of the same clip) and the cost of
// drawing and painting one 1080p picture against decoding it. Each figure is
// printed with its goal; nothing here fails.

#include <QApplication>
#include <QGridLayout>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/DecodeFloor.h"
#include "fixtures/media/AVPackets.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"
#include "session/JMHandleAVData.h"
#include "session/MainQueueBridge.h"
#include "session/VideoRenderView.h"

namespace {

using namespace camclient;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 25;
constexpr int kSeconds = 12;
constexpr double kFrameIntervalMs = 1000.0 / kFps;

// A test clip with its reference figures. It is filled once by makeStream and then only read, so
// the feeder threads of a case can share one Stream without a lock.
struct Stream {
  const char* name;
  std::filesystem::path clip;
  std::vector<test::StreamPacket> packets;  // video and audio, device-time order
  // Counts the video packets inside packets, without the audio. runCase sizes its arrival table by
  // it and reports painted pictures against it.
  std::size_t videoCount = 0;
  double decodeMsPerPicture = 0;
  double floorCpuShare = 0;  // ffmpeg's CPU seconds for the clip over its length
};

// Decodes the whole clip back to back on the calling thread and divides the total time by the
// pictures that came out. A call that yields no picture still adds its time but not to the count,
// and a clip that yields none gives 0.
double decodeMsPerPicture(const std::filesystem::path& clip) {
  const auto units = test::elementaryPackets(clip);
  // Three halves of a byte per pixel, with the height of 1080 rounded up to a multiple of 16: 1920
  // * 1088 * 3 / 2 = 3,133,440 bytes, which also holds the 720p pictures.
  std::vector<unsigned char> out(1920 * 1088 * 3 / 2);
  CVideoCodec* codec = nullptr;
  TZ_VideoCodec_Create(TZ_VIDEO_H264, &codec);
  int pictures = 0;
  const auto start = Clock::now();
  for (const auto& unit : units) {
    // Passed by address as the room in the buffer, so it is set afresh for every packet.
    std::int64_t length = static_cast<std::int64_t>(out.size());
    int w = 0, h = 0;
    if (TZ_VideoCodec_Decode(codec, unit.data.data(), 0, static_cast<int>(unit.data.size()),
                             out.data(), 0, &length, &w, &h) == 1) {
      ++pictures;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  TZ_VideoCodec_Destroy(&codec);
  return pictures > 0 ? ms / pictures : 0;
}

Stream makeStream(const char* name, int width, int height, int bitRate) {
  Stream s{name, {}, {}, 0, 0, 0};
  s.clip = test::MediaClips::shared().video(
      benchfloor::cameraLikeClip(width, height, kFps, kSeconds * kFps, 2 * kFps, bitRate));
  test::ToneClipSpec tone;
  tone.sampleRate = 16000;
  tone.seconds = kSeconds;
  // Video and audio both start at device time 1000. The feeders in runCase subtract the same 1000
  // to get the offset from their start, so the two places must change together.
  const auto video = test::videoPackets(s.clip, 1000, kFps);
  s.videoCount = video.size();
  s.packets = test::interleave(
      video, test::aacPackets(test::MediaClips::shared().aacTone(tone), 16000, 1000));
  s.decodeMsPerPicture = decodeMsPerPicture(s.clip);
  s.floorCpuShare = benchfloor::decodeFloorShare(s.clip, kSeconds);
  return s;
}

// One tile: a pipeline whose pictures go to a view, tagged with their number
// so that the paint can be matched with the packet's arrival.
struct Tile : session::JMHandleAVDataOutput {
  // Not owned here: the view is a child of the case's window, which deletes it.
  session::VideoRenderView* view = nullptr;
  std::unique_ptr<session::JMHandleAVData> av;
  // Slot 0 stays unused. The feeder thread writes a slot before it hands the packet over, and the
  // paint handler reads it later. The vector gets its full size before feeding starts, so it never
  // reallocates under the two threads.
  std::vector<Clock::time_point> arrival;  // per video packet, 1-based
  std::atomic<std::uint64_t> delivered{0};
  std::vector<double> latencyMs;  // GUI thread only

  void JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width,
                                 int high) override {
    // The increment comes first, so the first picture carries tag 1 and the paint handler can
    // ignore tag 0.
    view->submitPicture({data, static_cast<std::size_t>(size)}, width, high, ++delivered);
  }
};

// Takes the values by copy, so sorting leaves the caller's order alone. The index is p * n rounded
// down: 300 values at p = 0.99 give index 297, the 298th smallest. The cap keeps p = 1 inside the
// vector, and an empty set gives 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Runs one stream through the given number of pipelines at once. One feeder thread per tile plays
// the packets in real time while this thread runs the Qt loop that paints. Afterwards the counters
// and latencies of all tiles are pooled into one report.
void runCase(const Stream& stream, int tiles) {
  QWidget window;
  auto* grid = new QGridLayout(&window);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // Declared after the window, so the tiles are destroyed first and the window then deletes the
  // views.
  std::vector<std::unique_ptr<Tile>> all;
  for (int i = 0; i < tiles; ++i) {
    auto tile = std::make_unique<Tile>();
    tile->view = new session::VideoRenderView(&window);
    grid->addWidget(tile->view, i / 2, i % 2);
    // Numbers 1 to videoCount need videoCount + 1 slots; the second extra one is spare.
    tile->arrival.resize(stream.videoCount + 2);
    all.push_back(std::move(tile));
  }
  // With no margins or spacing, four tiles in two rows of two get 640x360 each.
  window.resize(tiles == 1 ? QSize(960, 540) : QSize(1280, 720));
  window.show();
  // The layout must have given the views their size before the loop below reads width() and
  // height() for the video area.
  if (!QTest::qWaitForWindowExposed(&window, 10000))
    std::printf("  (the window was not exposed)\n");
  for (auto& tile : all) {
    Tile* t = tile.get();
    t->view->setVideoAreaSize(t->view->width(), t->view->height());
    t->view->setPicturePaintedHandler([t](std::uint64_t tag) {
      if (tag == 0 || tag >= t->arrival.size()) return;
      t->latencyMs.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - t->arrival[tag]).count());
    });
    t->av = std::make_unique<session::JMHandleAVData>();
    t->av->setDelegate(t);
    // Format and rate must match the tone made in makeStream: 16000 samples a second.
    t->av->setupAudioPlayerWithBitRate(session::OpenALPlayer::kFormatMono16, 16000);
    t->av->changeAudioDecodeType(259);
    t->av->startPlayVideo();
    t->av->startPlayAudio();
  }

  // Both baselines are taken after the window and pipelines are set up, so that work stays out of
  // the CPU figure.
  const double cpuBefore = benchfloor::cpuSeconds();
  const auto wallBefore = Clock::now();
  // Starts at the full count, before any thread exists, so it cannot read as zero while feeders
  // are still being created.
  std::atomic<int> feeding{tiles};
  std::vector<std::thread> feeders;
  for (auto& tile : all) {
    feeders.emplace_back([&stream, &feeding, t = tile.get()] {
      const auto start = Clock::now();
      std::size_t video = 0;
      for (const auto& p : stream.packets) {
        // The deadline is counted from the start and not from the previous packet, so delays do
        // not add up: timestamp 1040 is due 40 ms after the start. A feeder that has fallen behind
        // does not sleep and catches up.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(p.timestamp - 1000));
        // Stamped before the hand-over, so the latency includes the time spent in the call below.
        // Audio packets do not advance the number.
        if (p.video) t->arrival[++video] = Clock::now();
        t->av->handleAVDataWithSNCode("BENCH-000001", p.bytes);
      }
      --feeding;
    });
  }
  // The event loop sleeps until the main queue or the check timer wakes it.
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (feeding == 0) QTimer::singleShot(500, &loop, &QEventLoop::quit);
    if (feeding == 0) check.stop();
  });
  check.start(50);
  loop.exec();
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  const double cpu = benchfloor::cpuSeconds() - cpuBefore;
  // The feeders use the tiles' pipelines, so they must have ended before the loop below destroys
  // those.
  for (auto& f : feeders) f.join();

  std::vector<double> latency;
  session::JMHandleAVData::Stats sum;
  std::uint64_t replaced = 0, presented = 0;
  for (auto& tile : all) {
    tile->av->stopPlayVideo();
    tile->av->setDelegate(nullptr);
    // Must be read before the pipeline is destroyed at the end of this loop body.
    const auto s = tile->av->stats();
    sum.droppedBacklog += s.droppedBacklog;
    sum.videoBeforeKeyFrame += s.videoBeforeKeyFrame;
    sum.videoDecodeFailed += s.videoDecodeFailed;
    sum.videoSizeChangeNotKey += s.videoSizeChangeNotKey;
    sum.picturesDecoded += s.picturesDecoded;
    sum.picturesRendered += s.picturesRendered;
    sum.audioLate += s.audioLate;
    sum.audioBlocksPlayed += s.audioBlocksPlayed;
    const auto v = tile->view->stats();
    replaced += v.replaced;
    presented += v.presented;
    latency.insert(latency.end(), tile->latencyMs.begin(), tile->latencyMs.end());
    tile->av.reset();
  }
  const double p50 = percentile(latency, 0.50), p95 = percentile(latency, 0.95),
               p99 = percentile(latency, 0.99);
  const double fed = static_cast<double>(stream.videoCount) * tiles;
  std::printf("%s x %d: %zu of %.0f pictures painted\n", stream.name, tiles, latency.size(), fed);
  std::printf(
      "  latency arrival->painted  p50 %6.1f ms (goal <= %.1f = one interval + decode)  p95 %6.1f "
      "ms  "
      "p99 %6.1f ms (goal <= %.1f = two intervals)\n",
      p50, kFrameIntervalMs + stream.decodeMsPerPicture, p95, p99, 2 * kFrameIntervalMs);
  std::printf(
      "  dropped: backlog %llu, before key frame %llu, decode failed %llu, size change %llu, "
      "replaced before paint %llu, not rendered %llu; audio late %llu (played %llu)\n",
      (unsigned long long)sum.droppedBacklog, (unsigned long long)sum.videoBeforeKeyFrame,
      (unsigned long long)sum.videoDecodeFailed, (unsigned long long)sum.videoSizeChangeNotKey,
      (unsigned long long)replaced,
      (unsigned long long)(sum.picturesDecoded - sum.picturesRendered),
      (unsigned long long)sum.audioLate, (unsigned long long)sum.audioBlocksPlayed);
  // The floor is for one clip, so it grows with the tiles: a share of 0.05 makes 0.20 for four. A
  // case using 2.5 CPU seconds in 12.5 s of wall time also has 0.20, which gives a ratio of 1.00.
  const double floor = stream.floorCpuShare * tiles;
  std::printf(
      "  CPU %.1f%% of one core (decode-only floor %.1f%%, ratio %.2f; goal for 4 x 1080p <= "
      "1.15)\n",
      100 * cpu / wall, 100 * floor, floor > 0 ? (cpu / wall) / floor : 0);
  (void)presented;
}

// Drawing one 1080p picture into a 640 x 360 view and painting it, against
// decoding it.
void drawingCost(const Stream& stream) {
  session::VideoRenderView view;
  // The same size as one tile of the four-tile window in runCase.
  view.resize(640, 360);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view, 10000)) std::printf("  (the view was not exposed)\n");
  view.setVideoAreaSize(640, 360);
  const auto units = test::elementaryPackets(stream.clip);
  std::vector<unsigned char> picture(1920 * 1088 * 3 / 2);
  CVideoCodec* codec = nullptr;
  TZ_VideoCodec_Create(TZ_VIDEO_H264, &codec);
  std::int64_t length = static_cast<std::int64_t>(picture.size());
  int w = 0, h = 0;
  TZ_VideoCodec_Decode(codec, units[0].data.data(), 0, static_cast<int>(units[0].data.size()),
                       picture.data(), 0, &length, &w, &h);
  TZ_VideoCodec_Destroy(&codec);
  constexpr int kRounds = 200;
  double present = 0, paint = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = Clock::now();
    view.PresentFrameData(picture.data(), w, h);
    const auto t1 = Clock::now();
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // out of the timing.
    view.repaint();
    const auto t2 = Clock::now();
    present += std::chrono::duration<double, std::milli>(t1 - t0).count();
    paint += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  present /= kRounds;
  paint /= kRounds;
  std::printf(
      "Drawing a %dx%d picture into a 640x360 view: render %.2f ms + paint %.2f ms = %.2f ms, "
      "%.0f%% of its decode (%.2f ms; goal <= 25%%)\n",
      w, h, present, paint, present + paint, 100 * (present + paint) / stream.decodeMsPerPicture,
      stream.decodeMsPerPicture);
}

}  // namespace

int main(int argc, char** argv) {
  // Sound is mixed in real time by OpenAL Soft's silent back end, so its
  // CPU cost counts as it would with a sound card.
  setenv("ALSOFT_DRIVERS", "null", 1);
  QApplication app(argc, argv);
  session::installMainQueueBridge();
  std::printf(
      "Live pipelines: H.264 + AAC (16 kHz) at %d fps, %d s, fed in real time; one process, "
      "Xvfb's own CPU not counted.\n",
      kFps, kSeconds);
  // Both streams are prepared before any case runs, so building clips and measuring their floors
  // does not disturb the live figures.
  const Stream fullHd = makeStream("1080p25", 1920, 1080, 4000000);
  const Stream hd = makeStream("720p25", 1280, 720, 2000000);
  for (const Stream* s : {&fullHd, &hd}) {
    std::printf(
        "%s: decode %.2f ms a picture; ffmpeg -threads 1 decode-only floor %.1f%% of one core\n",
        s->name, s->decodeMsPerPicture, 100 * s->floorCpuShare);
  }
  drawingCost(fullHd);
  for (int tiles : {1, 4}) {
    for (const Stream* s : {&fullHd, &hd}) runCase(*s, tiles);
  }
  session::removeMainQueueBridge();
  return 0;
}
