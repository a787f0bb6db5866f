// Snapshots of the next picture: the JPEG on disk is compared with the test
// pattern by region colour.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AVStreamFeeder.h"
#include "TestPattern.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/system/TempDir.h"
#include "sdk/device/E_AV_CODEC.h"
#include "session/JMHandleAVData.h"

namespace {

using camclient::session::JMHandleAVData;
using namespace camclient::test;

// A clip of the four-quadrant pattern (red, green / blue, white; "lime" is
// ffmpeg's full green).
std::filesystem::path patternClip() {
  // Four 160x120 tiles are joined in pairs side by side and the pairs stacked, giving 320x240. Two
  // seconds at 25 frames a second are 50 frames, with a key frame every 25. Headers are repeated
  // at key frames, so decoding can begin at either one, and without B frames the pictures leave in
  // the order they arrive.
  return MediaClips::shared().make(
      "quadrants-320x240.h264",
      {"-f",
       "lavfi",
       "-i",
       "color=red:s=160x120:d=2,format=yuv420p[a];color=lime:s=160x120:d=2[b];"
       "color=blue:s=160x120:d=2[c];color=white:s=160x120:d=2[d];"
       "[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack",
       "-frames:v",
       "50",
       "-r",
       "25",
       "-pix_fmt",
       "yuv420p",
       "-c:v",
       "libx264",
       "-profile:v",
       "baseline",
       "-g",
       "25",
       "-bf",
       "0",
       "-x264-params",
       "repeat-headers=1",
       "-f",
       "h264"});
}

// The caller of capturePicture names just a folder, so the tests find the saved file by its
// extension.
std::vector<std::filesystem::path> jpegsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".jpg") out.push_back(entry.path());
  }
  return out;
}

// The lock is needed because a callback may run on a pipeline thread while the test polls size().
struct Results {
  std::mutex mutex;
  std::vector<std::pair<int, bool>> calls;  // request number, got an image
  void add(int request, const QImage& image) {
    std::lock_guard lock(mutex);
    calls.emplace_back(request, !image.isNull());
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

void expectPatternImage(const QImage& image) {
  // A null image stops here, before any pixel is sampled. ASSERT leaves this helper but not the
  // test that called it.
  ASSERT_EQ(image.size(), QSize(320, 240));
  for (Quadrant q :
       {Quadrant::TopLeft, Quadrant::TopRight, Quadrant::BottomLeft, Quadrant::BottomRight}) {
    const QColor seen = meanColourAt(image, image.rect(), q);
    // The wide tolerance allows for the colour changes of H.264 and JPEG coding; the four colours
    // are far enough apart to stay distinct.
    EXPECT_TRUE(closeTo(seen, quadrantColour(q), 70)) << int(q) << " " << describe(seen);
  }
}

bool waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the final sleep, so a result that arrives during it still counts. The
  // whole wait is about 30 seconds.
  return done();
}

TEST(PipelineSnapshot, TheLastRequestWinsAndEveryCallbackIsAnsweredOnce) {
  fixtures::TempDir dir;
  const auto first = dir.path() / "first";
  const auto second = dir.path() / "second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  Results results;
  QImage delivered;
  {
    // The inner scope destroys the pipeline before the results are read. That triggers the answer
    // to request 3, and results and delivered, declared outside, are still there for the
    // callbacks.
    JMHandleAVData av;
    av.startPlayVideo();
    // Two requests before the next picture: the first one is answered at once
    // with a failure, the second gets the picture.
    av.capturePicture(first.string(), [&](const QImage& image) { results.add(1, image); });
    av.capturePicture(second.string(), [&](const QImage& image) {
      results.add(2, image);
      // This is set after the result is counted, so the wait for two results does not prove it is
      // filled; it is read only once the pipeline is gone.
      delivered = image;
    });
    feed(av, videoPackets(patternClip(), 1000), 2.0);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    // A request that no picture serves is answered when the pipeline goes.
    av.stopPlayVideo();
    av.capturePicture(first.string(), [&](const QImage& image) { results.add(3, image); });
  }
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results.calls[0], std::make_pair(1, false));
  EXPECT_EQ(results.calls[1], std::make_pair(2, true));
  EXPECT_EQ(results.calls[2], std::make_pair(3, false));
  // The replaced request and the unserved one both named this folder, and neither may leave a file
  // in it.
  EXPECT_TRUE(jpegsIn(first).empty());
  const auto saved = jpegsIn(second);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(probeStreamValue(saved[0], "codec_name"), "mjpeg");
  expectPatternImage(QImage(QString::fromStdString(saved[0].string())));
  expectPatternImage(delivered);
}

TEST(PipelineSnapshot, CaptureLastFrameWritesTheWaitingPictureToThePath) {
  fixtures::TempDir dir;
  const auto path = dir.path() / "last.jpg";
  JMHandleAVData av;
  // Nothing waits yet: nothing is written.
  av.captureLastFrame(path.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Pictures wait while the render loop runs behind (a slow delegate).
  struct SlowDelegate : camclient::session::JMHandleAVDataOutput {
    void JMVideoDataOutputWithData(const std::uint8_t*, long long, int, int) override {
      // 200 ms for each picture is five times the 40 ms between frames, so decoded pictures pile
      // up behind the delegate.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  } slow;
  av.setDelegate(&slow);
  av.startPlayVideo();
  feed(av, videoPackets(patternClip(), 1000), 4.0);
  av.captureLastFrame(path.string());
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(path); }));
  // The file can exist before all of its bytes are written, so a second wait lasts until it loads
  // as an image.
  ASSERT_TRUE(waitUntil([&] { return !QImage(QString::fromStdString(path.string())).isNull(); }));
  expectPatternImage(QImage(QString::fromStdString(path.string())));
  av.stopPlayVideo();
  // slow is declared after av and is destroyed first, so the pipeline must let go of it here.
  av.setDelegate(nullptr);
}

}  // namespace
