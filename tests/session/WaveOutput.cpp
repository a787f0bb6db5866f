/*
 * Makes OpenAL Soft play into a WAV file instead of a sound card and measures what landed there.
 * The set-up writes a config file and exports its path through the environment, which OpenAL Soft
 * reads when it starts. Reading back goes through ffmpeg to raw 16-bit samples, and the loudness
 * helpers then judge these in fixed windows.
 */
#include "WaveOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <span>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"

namespace camclient::test {
namespace {

// 16000 / 100 gives 160 samples, which is 10 ms.
constexpr std::size_t kWindow = kWaveOutputRate / 100;
constexpr double kAudibleRms = 300.0;

// The caller must keep start + kWindow within the samples, as subspan does not check it.
bool loud(const std::vector<std::int16_t>& samples, std::size_t start) {
  return rms(std::span(samples).subspan(start, kWindow)) > kAudibleRms;
}

}  // namespace

const std::filesystem::path& useWaveOutput() {
  // The static runs the set-up once, so later calls, such as those of readWaveOutput(), only fetch
  // the path.
  static const std::filesystem::path file = [] {
    const auto folder = MediaClips::shared().folder();
    const auto wave = folder / ("openal-" + std::to_string(::getpid()) + ".wav");
    const auto conf = folder / ("openal-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(conf) << "[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\nfrequency="
                        << kWaveOutputRate << "\n[wave]\nfile=" << wave.string() << "\n";
    ::setenv("ALSOFT_CONF", conf.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    return wave;
  }();
  return file;
}

std::vector<std::int16_t> readWaveOutput() {
  const auto pcm = useWaveOutput().string() + ".pcm";
  runFfmpeg({"-i", useWaveOutput().string(), "-f", "s16le", "-ac", "1", "-ar",
             std::to_string(kWaveOutputRate), pcm});
  return pcmSamples(readFileBytes(pcm));
}

std::vector<std::int16_t> audibleStretch(const std::vector<std::int16_t>& samples) {
  // first == size means that no loud window was found yet. Silent or empty input leaves last at 0
  // and so returns nothing.
  std::size_t first = samples.size();
  std::size_t last = 0;
  for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
    if (!loud(samples, at)) continue;
    if (first == samples.size()) first = at;
    last = at + kWindow;
  }
  if (first >= last) return {};
  // Quiet windows in between are kept: loud windows at 320 and 800 return samples 320 to 959.
  return {samples.begin() + static_cast<std::ptrdiff_t>(first),
          samples.begin() + static_cast<std::ptrdiff_t>(last)};
}

int audibleWindows(const std::vector<std::int16_t>& samples) {
  int count = 0;
  // A tail shorter than a window is not counted: 400 samples give windows at 0 and 160, and the
  // last 80 are left out.
  for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow)
    count += loud(samples, at) ? 1 : 0;
  return count;
}

}  // namespace camclient::test
