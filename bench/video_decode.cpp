// Frames per second of the video codec object decoding H.264 (1080p, 720p)
// and HEVC (1080p) clips made by ffmpeg (a test pattern with sensor-like
// grain at a camera's bit rate), beside FFmpeg decoding the same
// packets in-process without the copy into the caller's buffer, and beside
// `ffmpeg -threads 1 -benchmark` decoding the same file, with the ratios.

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

constexpr int kRuns = 3;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of kRuns: decodes every packet with a fresh codec object.
double codecObjectSeconds(const std::vector<MediaPacket>& packets, unsigned char type, int& pictures) {
    std::vector<unsigned char> out(2304 * 1296 * 3 / 2);
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        CVideoCodec* codec = nullptr;
        TZ_VideoCodec_Create(type, &codec);
        pictures = 0;
        const auto start = Clock::now();
        for (const MediaPacket& p : packets) {
            std::int64_t length = static_cast<std::int64_t>(out.size());
            int w = 0, h = 0;
            if (TZ_VideoCodec_Decode(codec, p.data.data(), 0, static_cast<int>(p.data.size()), out.data(), 0, &length,
                                     &w, &h) == 1) {
                ++pictures;
            }
        }
        best = std::min(best, seconds(Clock::now() - start));
        TZ_VideoCodec_Destroy(&codec);
    }
    return best;
}

// The same packets through libavcodec alone (one thread), pictures left in
// the decoder's frames: what the codec object costs on top is the copy.
double plainFfmpegSeconds(const std::vector<MediaPacket>& packets, AVCodecID id) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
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
        best = std::min(best, seconds(Clock::now() - start));
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    return best;
}

// Real time that `ffmpeg -threads 1 -benchmark` reports for decoding the
// file (best of kRuns).
double ffmpegToolSeconds(const std::filesystem::path& clip) {
    double best = 1e9;
    const std::regex rtime("rtime=([0-9.]+)s");
    for (int run = 0; run < kRuns; ++run) {
        fixtures::ProcessResult r = fixtures::runProcess(
            {"ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-threads", "1", "-i", clip.string(), "-f", "null",
             "-"});
        std::smatch m;
        if (std::regex_search(r.err, m, rtime)) best = std::min(best, std::stod(m[1].str()));
    }
    return best;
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
    int pictures = 0;
    const double object = codecObjectSeconds(packets, hevc ? TZ_VIDEO_HEVC : TZ_VIDEO_H264, pictures);
    const double plain = plainFfmpegSeconds(packets, hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    const double tool = ffmpegToolSeconds(clip);
    const double frames = static_cast<double>(packets.size());
    std::printf("%-12s %5zu frames  CVideoCodec %7.1f fps  libavcodec %7.1f fps  ffmpeg -threads 1 %7.1f fps  "
                "copy cost %5.1f%%  CVideoCodec/ffmpeg %.2f\n",
                name, packets.size(), pictures / object, frames / plain, frames / tool,
                100.0 * (object - plain) / plain, tool / object);
    if (pictures != static_cast<int>(packets.size())) {
        std::printf("  (%d of %zu packets gave a picture)\n", pictures, packets.size());
    }
}

}  // namespace

int main() {
    std::printf("Video decode, one thread, best of %d runs; clips: testsrc2 with grain, made by ffmpeg.\n", kRuns);
    measure("H.264 1080p", grainyClip(VideoCodecKind::H264, 1920, 1080, 250, 4000000));
    measure("H.264 720p", grainyClip(VideoCodecKind::H264, 1280, 720, 250, 2000000));
    measure("HEVC 1080p", grainyClip(VideoCodecKind::Hevc, 1920, 1080, 125, 3000000));
    return 0;
}
