/*
 * Runs a private pulseaudio daemon through shell commands and lets this process's OpenAL Soft
 * record from it. The daemon, pactl and paplay all get the assignments from environment(), so they
 * meet at the one socket inside folder_. The constructor does not throw on a failed step: it
 * leaves running_ false and a reason in why_, and playRaw() then refuses to play.
 */
#include "session/support/PulseSoundServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace sessiontest {
namespace {

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

PulseSoundServer::PulseSoundServer() {
  if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("paplay")) {
    why_ = "pulseaudio, pactl or paplay is not installed (scripts/install-deps.sh installs them)";
    return;
  }
  folder_ = std::filesystem::temp_directory_path() / ("talk-pulse-" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same id could still hold its socket and pid file.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_ / "run");
  std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
  // Assignments in front of a shell command hold for that command alone, so this process keeps its
  // own HOME. With -n the default start script is not read, which leaves just the two modules
  // loaded here, and the idle time of -1 keeps the daemon alive without clients.
  const std::string start = environment() +
                            " pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes"
                            " --load='module-null-sink sink_name=s'"
                            " --load='module-native-protocol-unix auth-anonymous=1 socket=" +
                            (folder_ / "native").string() + "' >" +
                            (folder_ / "server.log").string() + " 2>&1";
  if (std::system(start.c_str()) != 0) {
    why_ = "the sound server did not start (see " + (folder_ / "server.log").string() + ")";
    return;
  }
  // The server is up once it answers.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Asks about every 100 ms, for up to 20 seconds.
  while (std::system((environment() + " pactl info >/dev/null 2>&1").c_str()) != 0) {
    if (std::chrono::steady_clock::now() > until) {
      why_ = "the sound server never answered";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Set before the environment changes below, which a failed start does not reach.
  running_ = true;
  // OpenAL Soft in this process captures from the sink's monitor.
  ::setenv("ALSOFT_DRIVERS", "pulse", 1);
  ::setenv("PULSE_SERVER", ("unix:" + (folder_ / "native").string()).c_str(), 1);
  ::setenv("PULSE_SOURCE", "s.monitor", 1);
}

PulseSoundServer::~PulseSoundServer() {
  if (running_) (void)std::system((environment() + " pactl exit >/dev/null 2>&1").c_str());
  ::unsetenv("PULSE_SOURCE");
  ::unsetenv("PULSE_SERVER");
  // folder_ is still empty when the constructor gave up over a missing program, and then there is
  // nothing to delete.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string PulseSoundServer::environment() const {
  return "HOME='" + folder_.string() + "' XDG_RUNTIME_DIR='" + (folder_ / "run").string() +
         "' XDG_CONFIG_HOME='" + (folder_ / "config").string() +
         "' PULSE_SERVER='unix:" + (folder_ / "native").string() + "'";
}

bool PulseSoundServer::playRaw(const std::filesystem::path& pcm, int rate) {
  if (!running_) return false;
  const std::string play =
      environment() +
      " paplay --device=s --raw --format=s16le --channels=1 --rate=" + std::to_string(rate) + " '" +
      pcm.string() + "' >/dev/null 2>&1 &";
  // The trailing & lets the shell return at once, so the test can go on while the sound plays.
  return std::system(play.c_str()) == 0;
}

}  // namespace sessiontest
