// camera-sim: a camera of our own on the device side of our SDK (see --help).
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/tz/TZ_API.h"
#include "testbed/camera-sim/CameraRunner.h"
#include "testbed/camera-sim/MediaTracks.h"
#include "testbed/camera-sim/ProbeServer.h"
#include "testbed/p2p-common/EventLine.h"
#include "testbed/p2p-common/StopSignal.h"
#include "testbed/p2p-common/TestbedOptions.h"

namespace {

constexpr const char* kHelp =
    R"(Usage: camera-sim --did ID --servers LIST --access-key-file FILE --video N=FILE [options]

Plays a camera for the device layer of our SDK: it logs in to the P2P servers
as device ID, answers LAN searches, and serves one client at a time.

A client that sends the sign (message 150) gets 151 with 0 when the sign's
digest is the MD5 of "t1:t2:access key", 1 otherwise; a refused client is
answered nothing more. Commands and answers:
  256 video start (byte 0: resolution) -> 257 (result, width, height), 149 device
                                          parameters, then the video of that resolution
  258 video stop      260 audio start -> 261 (result, rate, bits, channels), then audio
  262 audio stop      264 talk start  -> 265 (0)       266 talk frames, 268 talk stop
  270 quality (byte 0) switches the video like a new resolution
  272 PTZ moves the head one step (byte 0: 1 up, 2 down, 3 left, 4 right, 0 stop),
                 reported as "ptz" with the direction and the position (pan, tilt)
  146 sleep: reported only              144 wake-up -> 145 (0 when its digest checks)
Blocks on channel 1 are reported and sent back unchanged; blocks on channel 0
are reported.

Video frames are the access units of an H.264 Annex B file, key frames with
their SPS and PPS; audio frames are AAC without ADTS headers or 40 ms of
G.711 A-law. Both are stamped from one millisecond clock, video at the file's
frame rate. A resolution switch goes on from a key frame of the other file.

Options:
  --did ID                the device ID (required)
  --servers LIST          the device's P2P servers, up to three, comma-separated (required)
  --access-key-file FILE  file holding the camera's access key (required; the key
                          never appears on the command line or in the output)
  --video N=FILE          H.264 file played for resolution or quality N; repeatable,
                          at least once; the first one plays for any other number
  --audio FILE            AAC (ADTS, .aac) or G.711 A-law (raw, 8 kHz) audio
  --rc4-msg               RC4 on command payloads, both ways
  --rc4-av                RC4 on the first 2048 bytes of A/V data and channel-1 blocks
  --listen-timeout SEC    time-out of each listen (default 600)
  --probe-v4 ADDR         IPv4 reachability probe target (default 127.0.0.1)
  --probe-v6 ADDR         IPv6 reachability probe target (default ::1)
  --talk-wav FILE         write the talk sound of 266 frames, decoded, to FILE
                          (WAV, 8 kHz mono 16-bit; its header kept current)
  --blocks-file FILE      append the data of every channel-0 block of type 0 to FILE
  --block-summary         events of blocks over 64 bytes give their "length", not their bytes
  --probe-listen HOST:PORT  serve the LAN probe over HTTP there: a POST whose JSON
                          "data"."accessKey" is the camera's key gets
                          {"result":{"deviceId":ID}}, anything else 403; PORT 0
                          takes a free port, which "ready" names in "probePort"
  --help                  this text

Standard output carries one JSON object per line: "ready" (with "probePort"
when it serves the LAN probe), "online" (logged in),
"session" (a client connected), "command" (code, head and payload in hex; a
sign or wake-up shows only whether it checked out), "ptz" (direction, pan,
tilt, each within -50..50), "block", "closed", "talk-lost" (a talk frame that
could not be written),
"listen-failed". SIGINT or SIGTERM closes the session and ends the program.
)";

// Takes the first line of the file as the key and ignores the rest. getline removes only the
// newline, so carriage returns and spaces at the end are stripped by hand: "abc \r\n" gives "abc".
// Spaces in front are kept. A line with nothing left counts as a failure, just like a file that
// cannot be opened.
bool readKey(const std::string& path, std::string& key) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return !key.empty();
}

// Fills `media` from the --video and --audio options. On failure it prints one message to standard
// error and returns false; `media` may then be partly filled, and main() ends without using it.
bool loadMedia(TestbedOptions& opts, CameraMedia& media) {
  try {
    for (const std::string& item : opts.list("video")) {
      // The first '=' splits the item, so a path may hold more of them: "1=a=b.264" is number 1
      // with the path "a=b.264".
      const size_t eq = item.find('=');
      long number = 0;
      // strtol stops at the first character that is not part of a number, so it can read the whole
      // item: "2=day.264" gives 2. Text without a leading number gives 0 and is refused together
      // with zero and negative numbers.
      if (eq == std::string::npos || eq == 0 ||
          (number = std::strtol(item.c_str(), nullptr, 10)) <= 0) {
        std::fprintf(stderr, "camera-sim: --video wants N=FILE, not '%s'\n", item.c_str());
        return false;
      }
      media.videos.emplace(static_cast<int>(number), camsim::loadVideoTrack(item.substr(eq + 1)));
    }
    if (const auto audio = opts.value("audio")) {
      // The name alone picks the loader, and the match is case-sensitive. The size test comes
      // first because size() - 4 would wrap around on a shorter name. Any other name goes to the
      // A-law loader, which refuses a file that opens with an ADTS sync word, so a misnamed AAC
      // file is reported instead of played as noise.
      const bool aac = audio->size() > 4 && audio->substr(audio->size() - 4) == ".aac";
      media.audio = aac ? camsim::loadAacTrack(*audio) : camsim::loadAlawTrack(*audio);
    }
  } catch (const camsim::MediaError& e) {
    std::fprintf(stderr, "camera-sim: %s\n", e.what());
    return false;
  }
  // Reached with no tracks when --video was not given at all. Playout's constructor throws on an
  // empty map, so this case has to end here with a readable message.
  if (media.videos.empty()) {
    std::fprintf(stderr, "camera-sim: at least one --video N=FILE is needed\n");
    return false;
  }
  return true;
}

}  // namespace

// Checks options and input files first and starts the SDK only after that, so the early returns
// have nothing to shut down. The exit status is 2 for a bad option, file or server list, 1 when
// standard output cannot be reserved, and otherwise what runCamera() returns.
int main(int argc, char** argv) {
  // The first list holds the options that take a value, the second the plain switches.
  TestbedOptions opts({"did", "servers", "access-key-file", "video", "audio", "listen-timeout",
                       "probe-v4", "probe-v6", "probe-listen", "talk-wav", "blocks-file"},
                      {"rc4-msg", "rc4-av", "block-summary", "help"});
  if (!opts.parse(argc, argv)) {
    std::fprintf(stderr, "camera-sim: %s (see --help)\n", opts.error().c_str());
    return 2;
  }
  // Comes before the check for required options, so that --help works on its own.
  if (opts.has("help")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  CameraSetup setup;
  setup.did = opts.valueOr("did", "");
  setup.servers = opts.valueOr("servers", "");
  setup.config.encryptMessages = opts.has("rc4-msg");
  setup.config.encryptAv = opts.has("rc4-av");
  setup.talkWav = opts.valueOr("talk-wav", "");
  setup.blocksFile = opts.valueOr("blocks-file", "");
  setup.blockSummary = opts.has("block-summary");
  long long timeout = 600;
  // Besides reporting what is missing, this makes sure that the access-key-file value exists,
  // which the code below dereferences without another test.
  if (setup.did.empty() || setup.servers.empty() || !opts.value("access-key-file")) {
    std::fprintf(stderr,
                 "camera-sim: --did, --servers and --access-key-file are required (see --help)\n");
    return 2;
  }
  // The upper limit of 86400 seconds is one day, and the range also guarantees that the cast to
  // uint32_t loses nothing.
  if (!opts.number("listen-timeout", 1, 86400, timeout)) {
    std::fprintf(stderr, "camera-sim: %s\n", opts.error().c_str());
    return 2;
  }
  setup.listenTimeoutSec = static_cast<uint32_t>(timeout);
  // The key has to be read before the probe server is made, since its constructor is handed the
  // key.
  if (!readKey(*opts.value("access-key-file"), setup.config.accessKey)) {
    std::fprintf(stderr, "camera-sim: no access key in %s\n",
                 opts.value("access-key-file")->c_str());
    return 2;
  }
  CameraMedia media;
  if (!loadMedia(opts, media)) return 2;

  // Declared at this level so that the server keeps answering while runCamera() runs. It stays
  // null without --probe-listen, and otherwise its destructor stops the thread when main()
  // returns.
  std::unique_ptr<camsim::ProbeServer> probe;
  if (const auto listen = opts.value("probe-listen")) {
    try {
      probe = std::make_unique<camsim::ProbeServer>(*listen, setup.did, setup.config.accessKey);
      // Asks the server for the port instead of reusing the option's text, because PORT 0 is
      // replaced by the port that was really bound.
      setup.probePort = probe->port();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "camera-sim: %s\n", e.what());
      return 2;
    }
  }

  // The SDK's own diagnostics must not mix with the JSON lines.
  if (!EventLine::reserveStandardOutput()) {
    std::fprintf(stderr, "camera-sim: cannot keep standard output for the event lines\n");
    return 1;
  }
  installStopSignals();
  TZ_Initialize();
  // The defaults are loopback addresses, so without these options the probes are aimed at this
  // machine itself.
  PPPP_SetReachabilityProbe(opts.valueOr("probe-v4", "127.0.0.1").c_str(),
                            opts.valueOr("probe-v6", "::1").c_str());
  const int rc = TZ_SetServInfo(setup.did.c_str(), setup.servers.c_str(), nullptr);
  if (rc != 0) {
    std::fprintf(stderr, "camera-sim: the server list was refused (%d)\n", rc);
    // From TZ_Initialize() on, each way out of main() has to pass through TZ_DeInitialize().
    TZ_DeInitialize();
    return 2;
  }
  // The status is kept in a variable so that the SDK can be shut down before it is returned.
  const int status = runCamera(setup, media);
  TZ_DeInitialize();
  return status;
}
