#include "testbed/camera-sim/CameraRunner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "sdk/device/APP_Heads.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_ConnectPlan.h"
#include "sdk/tz/TZ_API.h"
#include "testbed/camera-sim/CameraCommands.h"
#include "testbed/camera-sim/ChannelBlocks.h"
#include "testbed/camera-sim/PanTilt.h"
#include "testbed/camera-sim/TalkWaveWriter.h"
#include "testbed/p2p-common/EventLine.h"
#include "testbed/p2p-common/StopSignal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The camera's one millisecond clock: the system's monotonic clock, so that
// a program on the same machine can tell how old a frame is.
uint64_t nowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

// How long the loop rests when nothing came in: short, so that frames leave
// within about a millisecond of their time stamp and commands are answered
// without delay.
constexpr auto kIdleRest = std::chrono::milliseconds(1);

std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// With --block-summary, blocks longer than this are reported by length alone.
constexpr size_t kSummaryAbove = 64;

void printCommand(const camsim::CommandEvent& e, bool summary) {
  EventLine line(e.code == 0 ? "block" : "command");
  if (e.code == 0) {
    line.number("channel", 0);
  } else {
    line.number("code", e.code);
  }
  line.text("head", hex(e.head));
  if (e.redacted) {
    line.boolean("redacted", true);
  } else if (summary && e.code == 0 && e.payload.size() > kSummaryAbove) {
    line.number("length", static_cast<int>(e.payload.size()));
  } else {
    line.text("payload", hex(e.payload));
  }
  if (e.signAccepted) line.boolean("accepted", *e.signAccepted);
  line.print();
}

// A PTZ command moves the head; the move and the new position follow the
// command's own line.
void reportPanTilt(camsim::PanTilt& head, const camsim::CommandEvent& e) {
  if (e.code != camsim::E_MSG_PTZ) return;
  if (const auto move = head.apply(e.payload)) {
    EventLine("ptz")
        .text("direction", move->direction)
        .number("pan", move->pan)
        .number("tilt", move->tilt)
        .print();
  }
}

// Ends a running listen when the program is asked to stop, and tells once
// when the servers have taken the camera's login.
class Watcher {
 public:
  Watcher()
      : thread_([this] {
          bool online = false;
          while (!done_) {
            if (stopRequested()) {
              stop_ = true;
              PPPP_Listen_Break();
              return;
            }
            uint8_t loggedIn = 0;
            if (!online && PPPP_LoginStatus_Check(&loggedIn) == 0 && loggedIn == 1) {
              online = true;
              EventLine("online").print();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~Watcher() {
    done_ = true;
    thread_.join();
  }
  bool stop() const { return stop_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Reports a channel-1 block (decrypted, when the camera encrypts A/V) and
// sends it back as it came.
void echoBlock(int session, const CameraSetup& setup, const std::vector<uint8_t>& block,
               uint8_t type) {
  const camsim::CameraConfig& config = setup.config;
  const int length = static_cast<int>(block.size());
  const APPT_HEAD head = makeApptHead(static_cast<uint32_t>(length), type);
  std::vector<uint8_t> plain(block);
  if (config.encryptAv && !config.accessKey.empty()) {
    tz::device::Rc4State state{};
    const size_t n = std::min<size_t>(plain.size(), APP_RC4_BUF_SIZE);
    tz::device::rc4Payload(
        state, tz::device::CipherDirection::Receive,
        {reinterpret_cast<const uint8_t*>(config.accessKey.data()), config.accessKey.size()},
        {plain.data(), n});
  }
  EventLine line("block");
  line.number("channel", 1)
      .text("head", hex({reinterpret_cast<const uint8_t*>(&head), sizeof head}));
  if (setup.blockSummary && static_cast<size_t>(length) > kSummaryAbove) {
    line.number("length", length);
  } else {
    line.text("payload", hex(plain));
  }
  line.print();
  std::vector<uint8_t> echo(sizeof head + static_cast<size_t>(length));
  std::memcpy(echo.data(), &head, sizeof head);
  if (length > 0) std::memcpy(echo.data() + sizeof head, block.data(), static_cast<size_t>(length));
  TZ_SendChannel(session, 1, echo.data(), static_cast<int>(echo.size()));
}

// Serves one client until the session ends or the program is stopped; the
// library's code that ended it (0 when stopped).
int serve(int session, const CameraSetup& setup, const CameraMedia& media, const Watcher& watcher,
          camsim::PanTilt& head, camsim::TalkWaveWriter* talk, std::ofstream* blocks) {
  camsim::Playout playout(media.videos, media.audio ? &*media.audio : nullptr);
  camsim::CameraService service(
      setup.config, playout,
      [session](std::span<const uint8_t> bytes) {
        return PPPP_ChannelWrite(session, 0, reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
      },
      [&head, talk, blocks, &setup](const camsim::CommandEvent& e) {
        printCommand(e, setup.blockSummary);
        reportPanTilt(head, e);
        // A channel-0 block of type 0 (head byte 3) is data for the far end.
        if (blocks != nullptr && e.code == 0 && e.head.size() == 4 && e.head[3] == 0) {
          blocks->write(reinterpret_cast<const char*>(e.payload.data()),
                        static_cast<std::streamsize>(e.payload.size()));
          blocks->flush();
        }
        if (talk != nullptr && e.code == E_MSG_TALK_DATA && !talk->append(e.payload)) {
          EventLine("talk-lost").number("bytes", static_cast<int>(e.payload.size())).print();
        }
      });
  std::vector<uint8_t> buffer(64 * 1024);
  std::vector<uint8_t> chunk(64 * 1024);
  camsim::ChannelBlocks channelOne(MAX_AV_BUF);
  while (!watcher.stop()) {
    service.tick(nowMs());
    int length = static_cast<int>(buffer.size());
    const int r = PPPP_ChannelRead(session, 0, reinterpret_cast<char*>(buffer.data()), &length, 0);
    if (length > 0) service.receive({buffer.data(), static_cast<size_t>(length)}, nowMs());
    if (r < 0 && r != ERROR_PPPP_TIME_OUT) return r;
    // A read that finds nothing waiting does not tell of a closed session;
    // the buffer query does.
    if (const int state = TZ_GetP2PBufSizeUsed(session, 1); state < 0) return state;
    // Channel 1 is read as a stream and cut into blocks here: a framed read
    // gives up after its time budget and hands over a block cut short, which
    // would lose the rest of it and read its data as the next head.
    while (TZ_CheckBufferSize(session, 1, 1) > 0) {
      int got = static_cast<int>(chunk.size());
      const int rc = TZ_RecvChannel(session, 1, chunk.data(), &got, 0, nullptr);
      if (got > 0) channelOne.append({chunk.data(), static_cast<size_t>(got)});
      if (rc != 0 || got <= 0) break;
    }
    while (auto whole = channelOne.next()) echoBlock(session, setup, whole->data, whole->type);
    if (length <= 0) {
      auto until = Clock::now() + kIdleRest;
      if (const auto due = service.nextDueMs()) {
        until = std::min(until, Clock::time_point(std::chrono::milliseconds(*due)));
      }
      std::this_thread::sleep_until(until);
    }
  }
  return 0;
}

std::string modeOf(int session) {
  st_PPPP_SessionInfo info{};
  if (PPPP_GetSessionInfo(session, &info) != 0) return "unknown";
  return info.bMode == 1 ? "relay" : "P2P";
}

}  // namespace

int runCamera(const CameraSetup& setup, const CameraMedia& media) {
  // One talk file for the camera's whole run: every client's talk goes on
  // behind what came before.
  std::unique_ptr<camsim::TalkWaveWriter> talk;
  if (!setup.talkWav.empty()) {
    try {
      talk = std::make_unique<camsim::TalkWaveWriter>(setup.talkWav);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "camera-sim: %s\n", e.what());
      return 1;
    }
  }
  std::unique_ptr<std::ofstream> blocks;
  if (!setup.blocksFile.empty()) {
    blocks = std::make_unique<std::ofstream>(setup.blocksFile, std::ios::binary | std::ios::trunc);
    if (!*blocks) {
      std::fprintf(stderr, "camera-sim: cannot write %s\n", setup.blocksFile.c_str());
      return 1;
    }
  }
  Watcher watcher;
  camsim::PanTilt head;  // the head stays where it was between clients
  EventLine ready("ready");
  ready.text("did", setup.did);
  if (setup.probePort != 0) ready.number("probePort", setup.probePort);
  ready.print();
  while (!watcher.stop()) {
    const int session = TZ_Listen(setup.did.c_str(), 0,
                                  static_cast<int32_t>(setup.listenTimeoutSec | PPPP_FLAG_FAST));
    if (session < 0) {
      EventLine("listen-failed").number("result", session).print();
      if (session == ERROR_PPPP_TIME_OUT) continue;
      return session == ERROR_PPPP_USER_LISTEN_BREAK ? 0 : 1;
    }
    EventLine("session").number("handle", session).text("mode", modeOf(session)).print();
    const int ended = serve(session, setup, media, watcher, head, talk.get(), blocks.get());
    EventLine("closed").number("result", ended).print();
    // Stopping closes the session in an orderly way, so the client hears of it at once.
    if (ended == 0) {
      PPPP_Close(session);
    } else {
      PPPP_ForceClose(session);
    }
  }
  return 0;
}
