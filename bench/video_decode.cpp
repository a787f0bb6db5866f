// Frames per second of the video codec object decoding H.264 (1080p, 720p)
// and HEVC (1080p) clips made by ffmpeg (a test pattern with sensor-like
// grain at a camera's bit rate), beside FFmpeg decoding the same
// packets in-process without the copy into the caller's buffer, and beside
// `ffmpeg -threads 1 -benchmark` decoding the same file, with the ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/system/Process.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"

namespace {

using camclient::test::MediaClips;
using camclient::test::MediaPacket;
using camclient::test::VideoClipSpec;
using camclient::test::VideoCodecKind;
using Clock = std::chrono::steady_clock;

// Runs of each side, interleaved (object, libavcodec, tool, object, ...), so
// that a change of the machine's load falls on all three alike.
constexpr int kRuns = 5;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One run: decodes every packet with a fresh codec object.
double codecObjectSeconds(const std::vector<MediaPacket>& packets, unsigned char type,
                          int& pictures) {
  std::vector<unsigned char> out(2304 * 1296 * 3 / 2);
  CVideoCodec* codec = nullptr;
  TZ_VideoCodec_Create(type, &codec);
  pictures = 0;
  const auto start = Clock::now();
  for (const MediaPacket& p : packets) {
    std::int64_t length = static_cast<std::int64_t>(out.size());
    int w = 0, h = 0;
    if (TZ_VideoCodec_Decode(codec, p.data.data(), 0, static_cast<int>(p.data.size()), out.data(),
                             0, &length, &w, &h) == 1) {
      ++pictures;
    }
  }
  const double took = seconds(Clock::now() - start);
  TZ_VideoCodec_Destroy(&codec);
  return took;
}

// One run of the same packets through libavcodec alone (one thread), pictures
// left in the decoder's frames: what the codec object costs on top is the copy.
double plainFfmpegSeconds(const std::vector<MediaPacket>& packets, AVCodecID id) {
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto start = Clock::now();
  for (const MediaPacket& p : packets) {
    pkt->data = const_cast<std::uint8_t*>(p.data.data());
    pkt->size = static_cast<int>(p.data.size());
    avcodec_send_packet(ctx, pkt);
    while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
  }
  const double took = seconds(Clock::now() - start);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return took;
}

// One run: the real time that `ffmpeg -threads 1 -benchmark` reports for
// decoding the file; 0 when it reports none.
double ffmpegToolSeconds(const std::filesystem::path& clip) {
  static const std::regex rtime("rtime=([0-9.]+)s");
  fixtures::ProcessResult r =
      fixtures::runProcess({"ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-threads", "1",
                            "-i", clip.string(), "-f", "null", "-"});
  std::smatch m;
  return std::regex_search(r.err, m, rtime) ? std::stod(m[1].str()) : 0.0;
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

// 25 pictures per second, a key frame every 2 s, sensor-like grain, the
// given bit rate.
VideoClipSpec grainyClip(VideoCodecKind codec, int width, int height, int frames, int bitRate) {
  VideoClipSpec settings = camclient::test::videoClipSpec(codec, width, height, frames, 50);
  settings.bitRate = bitRate;
  settings.filter = "noise=alls=10:allf=t";
  return settings;
}

void measure(const char* name, const VideoClipSpec& settings) {
  auto clip = MediaClips::shared().video(settings);
  std::vector<MediaPacket> packets = camclient::test::elementaryPackets(clip);
  const bool hevc = settings.codec == VideoCodecKind::Hevc;
  const double frames = static_cast<double>(packets.size());
  std::printf("%s, %zu frames\n", name, packets.size());
  std::vector<double> objectFps, ratios, copyCosts;
  int pictures = 0;
  for (int run = 0; run < kRuns; ++run) {
    const double object =
        codecObjectSeconds(packets, hevc ? TZ_VIDEO_HEVC : TZ_VIDEO_H264, pictures);
    const double plain = plainFfmpegSeconds(packets, hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    const double tool = ffmpegToolSeconds(clip);
    objectFps.push_back(pictures / object);
    copyCosts.push_back(100.0 * (object - plain) / plain);
    if (tool > 0) ratios.push_back(tool / object);
    std::printf(
        "  run %d: CVideoCodec %7.1f fps  libavcodec %7.1f fps  ffmpeg -threads 1 %7.1f fps  "
        "copy cost %5.1f%%  CVideoCodec/ffmpeg %.2f\n",
        run + 1, pictures / object, frames / plain, tool > 0 ? frames / tool : 0.0,
        copyCosts.back(), tool > 0 ? tool / object : 0.0);
  }
  const Spread fps = spreadOf(objectFps), ratio = spreadOf(ratios), copy = spreadOf(copyCosts);
  std::printf(
      "  median: CVideoCodec %.1f fps (%.1f..%.1f)  CVideoCodec/ffmpeg %.2f (%.2f..%.2f)  "
      "copy cost %.1f%% (%.1f..%.1f)\n",
      fps.median, fps.low, fps.high, ratio.median, ratio.low, ratio.high, copy.median, copy.low,
      copy.high);
  if (pictures != static_cast<int>(packets.size())) {
    std::printf("  (%d of %zu packets gave a picture)\n", pictures, packets.size());
  }
}

}  // namespace

int main() {
  std::printf(
      "Video decode, one thread, %d runs of each side taken in turn (ratio per run, then the "
      "median\n"
      "and the range); goal: CVideoCodec/ffmpeg near 1 and a small copy cost. Clips: testsrc2 "
      "with\n"
      "grain, made by ffmpeg.\n",
      kRuns);
  measure("H.264 1080p", grainyClip(VideoCodecKind::H264, 1920, 1080, 250, 4000000));
  measure("H.264 720p", grainyClip(VideoCodecKind::H264, 1280, 720, 250, 2000000));
  measure("HEVC 1080p", grainyClip(VideoCodecKind::Hevc, 1920, 1080, 125, 3000000));
  return 0;
}
