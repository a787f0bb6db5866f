// p2p-cli: connects to a device through the P2P library, or plays the device
// (see --help).
#include <arpa/inet.h>

#include <cstdio>
#include <string>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/src/PPPP_DebugPrint.h"
#include "testbed/p2p-cli/CliSetup.h"
#include "testbed/p2p-common/Endpoint.h"
#include "testbed/p2p-common/EventLine.h"
#include "testbed/p2p-common/StopSignal.h"

namespace {

// The ranges and defaults quoted here are set separately, in main and in runConnect, runListen and
// runCamera, so a change there has to be repeated in this text.
constexpr const char* kHelp = R"(Usage: p2p-cli --did ID --servers ADDR[,ADDR,ADDR] [options]
       p2p-cli --listen --did ID --servers ADDR[,ADDR,ADDR] [options]
       p2p-cli --camera --did ID --servers ADDR[,ADDR,ADDR] --access-key-file FILE [options]

Connects to the device ID through its P2P servers with the P2P library and
prints one JSON line: {"event":"connect","did":...,"result":N,"session":{...}}
where result is the session handle (0 or more) or the library's error code,
and session gives the mode ("P2P" or "relay") and the peer's address.

With --listen it plays the device instead: it logs in to the servers and
waits for clients, one session after another, echoing on every channel what
it receives. Each step is a JSON line: "listening", "ready", "closed",
"listen-failed" (with the library's code; a time-out listens again).

With --camera it goes through the device layer instead, as the client does:
it connects with the camera's sign (made from the access key in FILE, which
never appears in the output), asks for video with command 256 and prints one
line {"event":"camera","status":N,"width":W,"height":H,"videoFrames":N,...}
once --frames video frames arrived or --timeout passed: status 10 connected,
2 the camera refused the sign (wrong access key), 4 offline, 5 time-out.

Camera options:
  --access-key-file FILE  the camera's access key (required)
  --frames N         video frames to wait for, 1..100000 (default 25)
  --resolution N     byte 0 of the video start command (default 1)
  --rc4-msg, --rc4-av  RC4 on commands / on A/V data, as the camera has it

Connect options:
  --flags N          connect flags (default 7): 0x1 LAN search, 0x2 P2P,
                     0x4 relay, 0x1000000 fast strategy without network
                     detection, 0x2000000 multicast LAN search
  --local-ip IP      the device's LAN address, for a unicast LAN search
  --echo BYTES       after connecting, send BYTES on each channel and check
                     that the same bytes come back (the peer must echo)
  --channels LIST    channels for --echo (default 0,1,2,3)
  --echo-timeout SEC how long --echo waits for its bytes to come back,
                     1..3600 (default 60)
  --timeout SEC      limit of the whole connect, network detection included
                     (with --camera: of the whole run),
                     1..3600, also handed to the library (default 15); when
                     it passes, the connect is broken off and the line says
                     "timedOut":true with the library's code

Listen options:
  --timeout SEC      time-out of each listen, 1..86400 (default 600)
  --fast             fast ticks and no network detection
  --multicast        multicast announcements on the LAN
  --no-login         do not log in to the servers (LAN only)
  --sessions N       serve N sessions, then end (default 0: until stopped)
  --no-echo          keep sessions open without echoing

Common options:
  --did ID           the device ID (required)
  --servers LIST     the device's P2P servers: one to three IPv4 addresses,
                     comma-separated (required)
  --port N           local UDP port (connect: the session's; listen: detection's)
  --port-range L-H   draw session ports from L..H (at least 64 ports, 1..65535)
  --probe-v4 ADDR    IPv4 reachability probe target (default 127.0.0.1)
  --probe-v6 ADDR    IPv6 reachability probe target (default ::1)
  --log              one line per set-up datagram the library sends, on standard error
  --help             this text

SIGINT or SIGTERM ends a listen.
)";

// Goes to standard error because standard output is kept for the JSON event lines.
void printLogLine(const char* line) { std::fprintf(stderr, "%s\n", line); }

// Parses "LOW-HIGH" and stores it only if the whole text is valid, so common is unchanged on
// failure. Both ends count towards the span: 5000-5063 is 64 ports and passes, 5000-5062 is 63 and
// fails. Low may not be 0, because setUpLibrary takes portLow 0 to mean that no range was given.
bool readPortRange(const std::string& text, CliCommon& common) {
  unsigned low = 0;
  unsigned high = 0;
  // Catches trailing text: "5000-5100x" fills three fields instead of two and is refused. The test
  // for high < low must come before the subtraction, which is unsigned and would wrap to a huge
  // span.
  char extra = 0;
  // The library draws from at least 64 ports.
  if (std::sscanf(text.c_str(), "%u-%u%c", &low, &high, &extra) != 2 || low > 65535 ||
      high > 65535 || low == 0 || high < low || high - low + 1 < 64) {
    return false;
  }
  common.portLow = static_cast<int>(low);
  common.portHigh = static_cast<int>(high);
  return true;
}

}  // namespace

// Used by runConnect and runListen, which both give up with exit code 1 when it returns false;
// runCamera starts the device layer with APP_init instead.
bool setUpLibrary(const CliCommon& common) {
  if (common.log) {
    // Set before PPPP_Initialize so that the sink is already in place while the library starts.
    PPPP_SetDebugSink(printLogLine);
  }
  PPPP_Initialize("testbed");
  PPPP_SetReachabilityProbe(common.probeV4.c_str(), common.probeV6.c_str());
  // The casts lose nothing, since readPortRange has limited both ends to 65535.
  if (common.portLow != 0 && PPPP_SetUDPPortRange(static_cast<uint16_t>(common.portLow),
                                                  static_cast<uint16_t>(common.portHigh)) != 0) {
    std::fprintf(stderr, "p2p-cli: the library refused the port range %d-%d\n", common.portLow,
                 common.portHigh);
    return false;
  }
  // Builds the form "p=A,B;" for two servers A and B. runCamera hands APP_setServInfo the bare
  // comma-separated list instead.
  std::string list = "p=";
  for (size_t i = 0; i < common.servers.size(); ++i) {
    if (i > 0) list += ',';
    list += common.servers[i];
  }
  list += ";";
  const int rc = PPPP_SetServInfo(common.did.c_str(), list.c_str());
  if (rc != 0) {
    std::fprintf(stderr, "p2p-cli: the server list was refused (%d)\n", rc);
    return false;
  }
  return true;
}

// Returns a JSON object for the callers to embed as raw text. If the library has no information on
// the session, the object holds only a null mode, so the event line still stays valid JSON.
std::string sessionFacts(int session) {
  st_PPPP_SessionInfo info{};
  EventLine facts;
  if (PPPP_GetSessionInfo(session, &info) != 0) {
    return facts.null("mode").str();
  }
  // Here 1 stands for relay and other values print as P2P. The mode in the device layer's status
  // message is numbered differently: runCamera prints 1 as P2P and 2 as relay.
  facts.text("mode", info.bMode == 1 ? "relay" : "P2P")
      .text("remote", endpointText(info.RemoteAddr))
      .text("local", endpointText(info.MyLocalAddr))
      .text("wan", endpointText(info.MyWanAddr));
  return facts.str();
}

// Checks the options shared by the commands, then hands over to one of them, whose return value
// becomes the exit code. Bad options give 2 before the library is touched.
int main(int argc, char** argv) {
  // The first set holds the options that carry a value, read with value, valueOr, number or list;
  // the second holds the switches, which are only tested with has.
  TestbedOptions opts(
      {"did", "servers", "flags", "local-ip", "echo", "channels", "timeout", "sessions", "port",
       "port-range", "probe-v4", "probe-v6", "access-key-file", "frames", "resolution"},
      {"listen", "camera", "fast", "multicast", "no-login", "no-echo", "log", "help", "rc4-msg",
       "rc4-av"});
  if (!opts.parse(argc, argv)) {
    std::fprintf(stderr, "p2p-cli: %s (see --help)\n", opts.error().c_str());
    return 2;
  }
  // Handled before the required options are checked, so --help works alone, and before standard
  // output is reserved for event lines.
  if (opts.has("help")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  const bool listen = opts.has("listen");
  CliCommon common;
  common.did = opts.valueOr("did", "");
  common.servers = opts.list("servers");
  // Passing the current value as the fallback keeps the loopback default from CliCommon when the
  // option is absent.
  common.probeV4 = opts.valueOr("probe-v4", common.probeV4);
  common.probeV6 = opts.valueOr("probe-v6", common.probeV6);
  common.log = opts.has("log");
  // Must be set before opts.number reads --timeout below, since this is the value that stands when
  // the option is absent.
  common.timeoutSec = listen ? 600 : 15;
  if (common.did.empty() || common.servers.empty()) {
    std::fprintf(stderr, "p2p-cli: --did and --servers are required (see --help)\n");
    return 2;
  }
  if (common.servers.size() > 3) {
    std::fprintf(stderr, "p2p-cli: --servers takes one to three addresses, not %zu\n",
                 common.servers.size());
    return 2;
  }
  // inet_pton accepts only dotted IPv4 text, so a host name or an IPv6 address is refused here,
  // before it can become part of a server list.
  for (const auto& server : common.servers) {
    in_addr address{};
    if (inet_pton(AF_INET, server.c_str(), &address) != 1) {
      std::fprintf(stderr, "p2p-cli: --servers wants IPv4 addresses, not '%s'\n", server.c_str());
      return 2;
    }
  }
  // The port limit makes the later casts to uint16_t exact. The time-out limit depends on the
  // command: up to a day for a listen, an hour otherwise.
  if (!opts.number("port", 0, 65535, common.port) ||
      !opts.number("timeout", 1, listen ? 86400 : 3600, common.timeoutSec)) {
    std::fprintf(stderr, "p2p-cli: %s\n", opts.error().c_str());
    return 2;
  }
  // Without the option the ports stay 0 and setUpLibrary leaves the library's own range alone.
  if (const auto range = opts.value("port-range"); range && !readPortRange(*range, common)) {
    std::fprintf(stderr,
                 "p2p-cli: --port-range wants LOW-HIGH within 1-65535 spanning at least 64 ports, "
                 "not '%s'\n",
                 range->c_str());
    return 2;
  }
  // The library's own diagnostics must not mix with the JSON lines.
  if (!EventLine::reserveStandardOutput()) {
    std::fprintf(stderr, "p2p-cli: cannot keep standard output for the event lines\n");
    return 1;
  }
  // Has to come before runListen, whose StopWatcher polls stopRequested.
  installStopSignals();
  // Tested first, so --camera wins if --listen is given as well.
  if (opts.has("camera")) return runCamera(common, opts);
  return listen ? runListen(common, opts) : runConnect(common, opts);
}
