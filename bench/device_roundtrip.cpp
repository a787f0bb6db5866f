// Round trips through the device layer against simulated cameras on
// loopback, through the P2P test bed:
//   - command: from APP_send of a command (264, talk start) to the camera's
//     answer (265) reaching the message callback;
//   - frame: from the time stamp of a video frame (the camera's clock is the
//     system's monotonic clock, and a frame leaves when it is due) to the
//     frame reaching the A/V callback;
// with 1 and with 4 cameras connected at once (all four streaming during the
// frame figures).
//
//   device_roundtrip [commands per camera, default 200] [seconds of video, default 5]
//
// It moves into a network namespace of its own (the protocol's ports are
// fixed; it needs root): the P2P servers (127.0.0.1-3) and the cameras are
// processes of their own, the client is this process.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "sdk/device/APP_API.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "testbed/p2p-common/ChildProgram.h"

using Clock = std::chrono::steady_clock;
using testbed::ChildProgram;

namespace {

// Serves as the server's listen list and as the server list of both the cameras and the client, so
// all sides agree.
constexpr const char* kServers = "127.0.0.1,127.0.0.2,127.0.0.3";
constexpr const char* kKey = "bench-access-key";

// A new network namespace starts with its loopback interface down, so the flags of lo are read,
// IFF_UP is added and the result is written back. If any step fails the answer is false and main
// skips the benchmark.
bool ownNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int skt = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq lo{};
  std::memcpy(lo.ifr_name, "lo", 3);
  bool up = ioctl(skt, SIOCGIFFLAGS, &lo) == 0;
  lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
  up = up && ioctl(skt, SIOCSIFFLAGS, &lo) == 0;
  close(skt);
  return up;
}

// On Linux the steady clock is the system-wide monotonic clock, so these values can be compared
// with time stamps made in the camera processes.
double nowMs() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// What the callbacks saw, per camera.
struct Observed {
  // Held for each access to the other fields, in the callbacks as well as in measure.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, int32_t> status;
  std::map<std::string, int> answers;  // 265 answers so far
  std::vector<double> frameLatencyMs;
  // While false, onAv drops the latency of arriving frames.
  bool collectFrames = false;
};
Observed gSeen;

int onMessage(const char* did, uint32_t type, const unsigned char* payload, uint32_t size,
              const char*, uint8_t, void*) {
  std::lock_guard lock(gSeen.mutex);
  if (type == E_MSG_CONN_STATUS && size >= 4) {
    std::memcpy(&gSeen.status[did], payload, 4);
  } else if (type == 265) {
    ++gSeen.answers[did];
  }
  // Wakes the waiter for any message type; its condition is checked again each time, so unrelated
  // messages do no harm.
  gSeen.changed.notify_all();
  return 0;
}

int onAv(const char*, const unsigned char* data, uint32_t size, void*, uint8_t) {
  // Taken before the lock, so time spent waiting for the mutex is not counted as latency.
  const double arrived = nowMs();
  tagAVHead head;
  if (size < sizeof head) return 0;
  std::memcpy(&head, data, sizeof head);
  if (head.nCodecID != 2) return 0;
  std::lock_guard lock(gSeen.mutex);
  if (gSeen.collectFrames)
    gSeen.frameLatencyMs.push_back(arrived - static_cast<double>(head.nTimeStamp));
  return 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1,
                    static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Returns only after the program has reported the named event, so whatever is started next can
// rely on it. On failure the transcript goes to stderr and the result is null.
std::unique_ptr<ChildProgram> launch(const char* program, std::vector<std::string> args,
                                     const char* event) {
  auto p = std::make_unique<ChildProgram>(std::string(CAMCLIENT_BIN_DIR) + "/" + program,
                                          std::move(args));
  if (!p->started() || !p->waitForEvent(event, 20000)) {
    std::fprintf(stderr, "%s did not start\n%s", program, p->transcript().c_str());
    return nullptr;
  }
  return p;
}

// The condition runs with gSeen.mutex held, so it may read gSeen directly but must not lock the
// mutex itself. The result is false if the time runs out first.
bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
  std::unique_lock lock(gSeen.mutex);
  return gSeen.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

// One line of figures for `cameras` connected cameras.
bool measure(int cameras, int commands, int videoSeconds, const std::string& keyFile,
             const std::string& clip, std::unique_ptr<ChildProgram>& server) {
  std::vector<std::unique_ptr<ChildProgram>> cams;
  std::vector<std::string> dids;
  for (int c = 0; c < cameras; ++c) {
    // The camera count is part of the id: the single camera is BENCH-100-CAM, the third of four
    // BENCH-402-CAM. Status and answers left in gSeen by the first round therefore cannot satisfy
    // a wait in the second.
    dids.push_back("BENCH-" + std::to_string(cameras) + "0" + std::to_string(c) + "-CAM");
    // Noted before the launch, so the search for the login covers all that the server prints from
    // then on.
    const size_t from = server->lineCount();
    cams.push_back(launch("camera-sim",
                          {"--did", dids.back(), "--servers", kServers, "--access-key-file",
                           keyFile, "--video", "1=" + clip},
                          "online"));
    if (!cams.back() || !server->waitForEvent("login", 10000, {{"did", dids.back()}}, from))
      return false;
  }
  const tagAPP_SIGN sign{};
  // Starts the connections without waiting in between; the single wait below then covers them all.
  for (const std::string& did : dids) {
    APP_setServInfo(did.c_str(), kServers);
    APP_connect(did.c_str(), nullptr, 0, &sign, 7, nullptr);
  }
  if (!waitFor(
          [&] {
            return std::all_of(dids.begin(), dids.end(), [](const std::string& d) {
              return gSeen.status.count(d) && gSeen.status[d] == E_CONN_STATUS_CONNECTED;
            });
          },
          30000)) {
    std::fprintf(stderr, "not every camera connected\n");
    return false;
  }

  std::vector<double> commandMs;
  // One command is in flight at a time, even with several cameras. Four cameras and 200 commands
  // give 800 samples.
  for (int i = 0; i < commands; ++i) {
    for (const std::string& did : dids) {
      int before = 0;
      {
        std::lock_guard lock(gSeen.mutex);
        // Read before sending, because an answer arriving ahead of this line would be counted as
        // old and the wait would time out.
        before = gSeen.answers[did];
      }
      const double t0 = nowMs();
      APP_send(did.c_str(), nullptr, 264, nullptr, 0, 127);
      if (!waitFor([&] { return gSeen.answers[did] > before; }, 5000)) {
        std::fprintf(stderr, "no answer from %s\n", did.c_str());
        return false;
      }
      // Includes the time this thread takes to wake up after the callback's notification.
      commandMs.push_back(nowMs() - t0);
    }
  }

  uint8_t start[4] = {1, 0, 0, 0};
  for (const std::string& did : dids) APP_send(did.c_str(), nullptr, 256, start, 4, 127);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the first key frames
  {
    std::lock_guard lock(gSeen.mutex);
    gSeen.collectFrames = true;
  }
  std::this_thread::sleep_for(std::chrono::seconds(videoSeconds));
  std::vector<double> frameMs;
  {
    std::lock_guard lock(gSeen.mutex);
    gSeen.collectFrames = false;
    // Done under the same lock that ends collecting, so no late frame slips in, and the shared
    // vector is left empty for the next round.
    frameMs.swap(gSeen.frameLatencyMs);
  }
  for (const std::string& did : dids) APP_disconnect(did.c_str());

  // The command maximum is read without a check for emptiness: this relies on at least one camera
  // and on main raising the command count to at least 1.
  std::printf("%7d %9.2f %9.2f %9.2f %8zu %9.2f %9.2f %9.2f\n", cameras, percentile(commandMs, 0.5),
              percentile(commandMs, 0.99), *std::max_element(commandMs.begin(), commandMs.end()),
              frameMs.size(), percentile(frameMs, 0.5), percentile(frameMs, 0.99),
              frameMs.empty() ? 0 : *std::max_element(frameMs.begin(), frameMs.end()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 in atoi and is then raised to 1.
  const int commands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int videoSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Comes before anything else is started: unshare moves only the calling thread, while threads
  // and child processes created afterwards inherit the new namespace.
  if (!ownNetwork()) {
    std::printf("device_roundtrip: skipped: no network namespace of its own (run as root)\n");
    return 0;
  }
  camclient::test::VideoClipSpec settings;
  settings.width = 640;
  settings.height = 360;
  settings.fps = 25;
  settings.frames = 100;
  settings.keyInterval = 25;
  const std::string clip = camclient::test::MediaClips::shared().video(settings).string();
  const std::filesystem::path keyFile =
      camclient::test::MediaClips::shared().folder() / "bench-key";
  // The temporary stream closes at the end of the statement, so the key is on disk before a camera
  // is told to read it.
  std::ofstream(keyFile) << kKey;

  // One server process serves both rounds.
  auto server = launch("p2p-server", {"--listen", kServers}, "ready");
  if (!server) return 1;
  tagAPP_ENV env{};
  env.pCbMsg = onMessage;
  env.pCbAv = onAv;
  APP_init(&env);
  PPPP_SetReachabilityProbe("127.0.0.1", "::1");
  std::printf(
      "device_roundtrip: command = APP_send(264) to answer 265 in the message callback;\n"
      "frame = video frame time stamp to the A/V callback (640x360, 25 fps); times in ms\n");
  std::printf("%7s %9s %9s %9s %8s %9s %9s %9s\n", "cameras", "cmd p50", "cmd p99", "cmd max",
              "frames", "frm p50", "frm p99", "frm max");
  bool ok = true;
  for (int cameras : {1, 4})
    ok = measure(cameras, commands, videoSeconds, keyFile.string(), clip, server) && ok;
  APP_deInit();
  return ok ? 0 : 1;
}
