// Recording through the pipeline into MP4 files, checked with ffprobe.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "AVStreamFeeder.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/system/TempDir.h"
#include "sdk/device/E_AV_CODEC.h"
#include "session/JMHandleAVData.h"

namespace {

using camclient::session::JMHandleAVData;
using namespace camclient::test;

// A synthetic camera stream, H.264 pictures at 25 frames a second plus a tone in AAC or G.711, is
// fed through the pipeline while it records, and ffprobe then reads the resulting files. Recording
// owns the pipeline with both loops running. Packets pass through the decode loop before they
// reach the file, so a test that counts frames drains first, then stops the recording, and probes
// the file last. The failure tests use paths that cannot be created and a tiny mounted file system
// that fills up.
double durationOf(const std::filesystem::path& file) {
  return std::stod(
      runFfprobe({"-show_entries", "format=duration", "-of", "csv=p=0", file.string()}));
}

// ffprobe reads the stream through and counts its packets, so the result is what the file really
// holds. Empty output makes stoi throw, which fails the test.
int videoPacketsIn(const std::filesystem::path& file) {
  return std::stoi(runFfprobe({"-select_streams", "v:0", "-count_packets", "-show_entries",
                               "stream=nb_read_packets", "-of", "csv=p=0", file.string()}));
}

// Sound and pictures start at the same device time and are merged into one packet list. Four
// seconds give 100 pictures, with a key frame every 25, so one at the start of each second.
std::vector<StreamPacket> cameraStream(int codec, double seconds, std::uint64_t startMs) {
  const auto frames = static_cast<int>(seconds * 25);
  const auto clip =
      MediaClips::shared().video(videoClipSpec(VideoCodecKind::H264, 320, 240, frames, 25));
  ToneClipSpec tone;
  tone.seconds = seconds;
  const auto audio = codec == E_AV_CODEC_AAC
                         ? aacPackets(MediaClips::shared().aacTone(tone), 8000, startMs)
                         : alawPackets(MediaClips::shared().alawTone(tone), 8000, startMs);
  return interleave(videoPackets(clip, startMs), audio);
}

struct Recording {
  JMHandleAVData av;
  explicit Recording(int audioCodec) {
    // The codec is chosen before the loops start, so that the first packet already meets the right
    // decoder.
    av.changeAudioDecodeType(audioCodec);
    av.startPlayVideo();
    av.startPlayAudio();
  }
  // Packets reach the recording from the decode loop: wait until it has
  // taken all of them.
  void drain(std::uint64_t videoPackets) {
    // The wait ends after about 30 seconds (1500 times 20 ms) without reporting anything; the
    // caller's own checks on counts then fail.
    for (int i = 0; i < 1500 && av.recordStats().videoWritten < videoPackets; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

TEST(PipelineRecording, RecordsPicturesAndSoundOfEitherCodec) {
  struct Case {
    int codec;
    const char* audioName;
  };
  for (const Case c : {Case{E_AV_CODEC_AAC, "aac"}, Case{E_AV_CODEC_G711A, "pcm_alaw"}}) {
    SCOPED_TRACE(c.audioName);
    fixtures::TempDir dir;
    const auto path = dir.path() / "record.mp4";
    Recording r(c.codec);
    // The first packets flow before the recording: the file's audio is the stream's codec.
    const auto stream = cameraStream(c.codec, 4.0, 1000);
    // These six packets include the key frame at time 0, which therefore passes before the
    // recording begins. The file has to wait for the key frame at 1 s and gets 75 of the 100
    // pictures.
    feed(r.av, std::vector<StreamPacket>(stream.begin(), stream.begin() + 6));
    for (int i = 0; i < 500 && r.av.stats().audioBlocksDecoded == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(r.av.startLocalRecord(path.string()), 0);
    // A second start during a recording answers 1 and leaves the running one alone, as the checks
    // on the file below confirm.
    EXPECT_EQ(r.av.startLocalRecord(path.string()), 1);
    feed(r.av, std::vector<StreamPacket>(stream.begin() + 6, stream.end()), 2.0);
    r.drain(75);
    EXPECT_EQ(r.av.stopLocalRecord(), 0);
    EXPECT_FALSE(r.av.isRecording());

    EXPECT_EQ(probeStreamValue(path, "codec_name", "v:0"), "h264");
    EXPECT_EQ(probeStreamValue(path, "codec_name", "a:0"), c.audioName);
    EXPECT_EQ(probeStreamValue(path, "width", "v:0"), "320");
    EXPECT_NEAR(durationOf(path), 3.0, 0.4);  // from the first key frame at 1 s
    EXPECT_EQ(videoPacketsIn(path), 75);
    EXPECT_GT(r.av.recordStats().audioWritten, 0u);
    EXPECT_EQ(r.av.recordStats().writeFailures, 0u);
  }
}

TEST(PipelineRecording, EachSplitWritesAFileOfItsOwnAndLosesNoFrame) {
  struct Case {
    const char* name;
    bool providerRepeatsPath;
  };
  for (const Case c :
       {Case{"named by the owner", false}, Case{"owner repeats the first path", true}}) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    const auto first = dir.path() / "2026-12-19_101500.mp4";
    int next = 0;
    Recording r(E_AV_CODEC_AAC);
    r.av.setRecordSplitInterval(std::chrono::milliseconds(1500));
    // The provider is asked for the parts after the first. It uses locals by reference, and they
    // are declared before r so that they outlive the pipeline that holds the lambda.
    r.av.setNextRecordPathProvider([&] {
      return c.providerRepeatsPath
                 ? first.string()
                 : (dir.path() / ("part-" + std::to_string(++next) + ".mp4")).string();
    });
    // Device time crosses the 32-bit boundary during the recording.
    const std::uint64_t start = (std::uint64_t(1) << 32) - 2'000;
    ASSERT_EQ(r.av.startLocalRecord(first.string()), 0);
    feed(r.av, cameraStream(E_AV_CODEC_AAC, 5.0, start), 2.0);
    r.drain(125);
    r.av.stopLocalRecord();

    const auto files = r.av.recordFiles();
    // Key frames come at 0, 1, 2, 3 and 4 s. The 1.5 s interval is first exceeded at the key frame
    // at 2 s and again at 4 s, which gives two splits and three files of 50, 50 and 25 pictures.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], first.string());
    int frames = 0;
    // A split waits for the key frame after 1.5 s: parts of 2, 2 and 1 s.
    for (std::size_t i = 0; i < files.size(); ++i) {
      ASSERT_TRUE(std::filesystem::exists(files[i])) << files[i];
      frames += videoPacketsIn(files[i]);
      EXPECT_NEAR(durationOf(files[i]), i < 2 ? 2.0 : 1.0, 0.3) << files[i];
    }
    EXPECT_EQ(frames, 125);
    // When the provider keeps returning the first path, this shows that later parts were not
    // written over it: it still has its own 50 pictures.
    EXPECT_EQ(videoPacketsIn(first), 50);
    EXPECT_EQ(r.av.recordStats().splits, 2u);
  }
}

TEST(PipelineRecording, StoppedWhileFramesArriveTheFileStaysPlayable) {
  fixtures::TempDir dir;
  const auto path = dir.path() / "stopped.mp4";
  Recording r(E_AV_CODEC_AAC);
  ASSERT_EQ(r.av.startLocalRecord(path.string()), 0);
  const auto stream = cameraStream(E_AV_CODEC_AAC, 4.0, 1000);
  std::thread feeder([&] { feed(r.av, stream, 2.0); });
  // Stopped after a second of pictures, with three more seconds on the way.
  r.drain(25);
  r.av.stopLocalRecord();
  // The feeder uses stream and r by reference, so it must end before they go. Packets it delivers
  // after the stop must not raise the written count.
  feeder.join();
  const auto written = r.av.recordStats().videoWritten;
  EXPECT_GE(written, 25u);
  EXPECT_LT(written, 100u);
  EXPECT_EQ(probeStreamValue(path, "codec_name", "v:0"), "h264");
  // The counter and the file must agree: a picture counted as written but missing from the file
  // would show here.
  EXPECT_EQ(videoPacketsIn(path), static_cast<int>(written));
  // Stopping the pictures also ends a recording.
  ASSERT_EQ(r.av.startLocalRecord((dir.path() / "again.mp4").string()), 0);
  r.av.stopPlayVideo();
  EXPECT_FALSE(r.av.isRecording());
}

// A small file system of its own: one that fills up during the recording,
// or a read-only one (permissions do not stop root).
class TmpfsDisk {
 public:
  explicit TmpfsDisk(unsigned long flags = 0) {
    folder_ = dir_.path() / "disk";
    std::filesystem::create_directory(folder_);
    // Mounting needs privileges. A failure is kept in mounted_ rather than thrown, so that each
    // test can decide whether to skip or to leave out a case.
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, "size=32k") == 0;
  }
  ~TmpfsDisk() {
    // The destructor body runs before dir_ is destroyed, so the mount is gone when the temporary
    // folder is removed. MNT_DETACH lets the unmount succeed even if a file on it is still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  fixtures::TempDir dir_;
  std::filesystem::path folder_;
  bool mounted_ = false;
};

TEST(PipelineRecording, AFolderThatTakesNoFileFailsTheStart) {
  fixtures::TempDir dir;
  const auto plainFile = dir.path() / "plain-file";
  { std::ofstream(plainFile) << "x"; }
  TmpfsDisk readOnly(MS_RDONLY);
  std::vector<std::pair<const char*, std::filesystem::path>> cases = {
      {"below a file", plainFile / "record.mp4"},
      {"missing folder", dir.path() / "missing" / "record.mp4"},
  };
  // Without the right to mount, the two other cases still run.
  if (readOnly.mounted())
    cases.emplace_back("read-only file system", readOnly.folder() / "record.mp4");
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    Recording r(E_AV_CODEC_AAC);
    EXPECT_EQ(r.av.startLocalRecord(path.string()),
              camclient::session::AVRecorder::kCannotCreateFile);
    EXPECT_FALSE(r.av.isRecording());
    EXPECT_TRUE(r.av.recordFiles().empty());
    // Frames that follow are not taken for a recording.
    feed(r.av, cameraStream(E_AV_CODEC_AAC, 0.5, 1000));
    EXPECT_FALSE(r.av.isRecording());
    EXPECT_EQ(r.av.recordStats().videoWritten, 0u);
  }
  // A writable folder still records.
  Recording r(E_AV_CODEC_AAC);
  ASSERT_EQ(r.av.startLocalRecord((dir.path() / "good.mp4").string()), 0);
  EXPECT_TRUE(r.av.isRecording());
  r.av.stopLocalRecord();
}

TEST(PipelineRecording, ADiskThatFillsIsCountedAndThePicturesGoOn) {
  TmpfsDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const auto path = disk.folder() / "full.mp4";
  PictureCollector collector;
  // The collector is declared before the pipeline that points to it, so it is destroyed after it.
  Recording r(E_AV_CODEC_AAC);
  r.av.setDelegate(&collector);
  ASSERT_EQ(r.av.startLocalRecord(path.string()), 0);
  feed(r.av, cameraStream(E_AV_CODEC_AAC, 4.0, 1000), 2.0);
  // Four seconds at 25 frames a second are 100 pictures. All of them must reach the delegate
  // although the 32 KB disk cannot hold the recording.
  EXPECT_TRUE(collector.waitFor(100));
  r.av.stopLocalRecord();
  r.av.setDelegate(nullptr);
  EXPECT_GT(r.av.recordStats().writeFailures, 0u);
  EXPECT_FALSE(r.av.isRecording());
}

}  // namespace
