// OpenAL Soft's wave-file back end for the sound tests: every test process
// writes what the shared output device played to a file of its own, which a
// test reads back (as 16 kHz mono samples) once every player has let go of
// the device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace camclient::test {

inline constexpr int kWaveOutputRate = 16000;

// Points OpenAL Soft at the wave back end; call before the first OpenAL use
// of the process. Returns the file the device writes.
const std::filesystem::path& useWaveOutput();

// The samples written so far, mixed to mono at kWaveOutputRate.
std::vector<std::int16_t> readWaveOutput();

// The samples of the first stretch that holds sound (10 ms windows above a
// small level), from its first to its last loud window.
std::vector<std::int16_t> audibleStretch(const std::vector<std::int16_t>& samples);

// Number of 10 ms windows that hold sound.
int audibleWindows(const std::vector<std::int16_t>& samples);

}  // namespace camclient::test
