// A PulseAudio server of the test's own, in a temporary runtime folder: one
// null sink "s" whose monitor is the capture source OpenAL Soft is pointed
// at (its PulseAudio back end, through the environment of this process).
// A tone played into the sink is what the client's microphone hears.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sessiontest {

class PulseSoundServer {
 public:
  // Starts the server; `why()` tells what failed when it did not start.
  PulseSoundServer();
  ~PulseSoundServer();
  PulseSoundServer(const PulseSoundServer&) = delete;
  PulseSoundServer& operator=(const PulseSoundServer&) = delete;

  bool running() const { return running_; }
  const std::string& why() const { return why_; }
  // Plays raw signed 16-bit mono PCM at `rate` into the sink, in the
  // background; false when the player could not be started.
  bool playRaw(const std::filesystem::path& pcm, int rate);

 private:
  std::string environment() const;

  std::filesystem::path folder_;
  bool running_ = false;
  std::string why_;
};

}  // namespace sessiontest
