// What the live benchmarks measure the client against: camera-like H.264
// clips (sensor grain at a fixed bit rate), the CPU the process has used, and
// the decode-only floor of a clip, the CPU ffmpeg spends decoding it on one
// thread with no display, as a share of one core while the clip plays in
// real time.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "fixtures/media/MediaClips.h"
#include "fixtures/system/Process.h"

namespace benchfloor {

// Settings of a clip like a camera's stream: grain that changes every frame
// (so that every picture costs what a real one does) behind `filter`, which
// may be empty, for example "hue=h=90" to tell streams apart.
inline camclient::test::VideoClipSpec cameraLikeClip(int width, int height, int fps, int frames,
                                                     int keyInterval, int bitRate,
                                                     const std::string& filter = {}) {
  camclient::test::VideoClipSpec clip = camclient::test::videoClipSpec(
      camclient::test::VideoCodecKind::H264, width, height, frames, keyInterval);
  clip.fps = fps;
  clip.bitRate = bitRate;
  clip.filter = (filter.empty() ? std::string() : filter + ",") + "noise=alls=10:allf=t";
  return clip;
}

// CPU seconds (user + system) used so far by `who` (RUSAGE_SELF: this process).
inline double cpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1e6 +
         static_cast<double>(usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user + system) that ffmpeg spends decoding the raw H.264 clip
// on one thread, the best of three runs; 0 when ffmpeg printed no figures.
inline double ffmpegDecodeCpu(const std::filesystem::path& clip) {
  const std::regex times("utime=([0-9.]+)s stime=([0-9.]+)s");
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto r =
        fixtures::runProcess({"ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-threads", "1",
                              "-f", "h264", "-i", clip.string(), "-f", "null", "-"});
    std::smatch m;
    if (!std::regex_search(r.err, m, times)) continue;
    const double seconds = std::stod(m[1].str()) + std::stod(m[2].str());
    best = best > 0 ? std::min(best, seconds) : seconds;
  }
  return best;
}

// The decode-only floor of a clip that plays for `seconds`: the share of
// one core its decoding takes in real time.
inline double decodeFloorShare(const std::filesystem::path& clip, double seconds) {
  return seconds > 0 ? ffmpegDecodeCpu(clip) / seconds : 0;
}

}  // namespace benchfloor
