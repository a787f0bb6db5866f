// p2p-relay: the test bed's relay server (see --help).
#include <cstdio>

#include "testbed/p2p-common/Endpoint.h"
#include "testbed/p2p-common/StopSignal.h"
#include "testbed/p2p-common/TestbedOptions.h"
#include "testbed/p2p-relay/P2PRelay.h"

namespace {

// The defaults and ranges named here are repeated in main() and P2PRelayConfig, so a change to one
// has to be made in the others too.
constexpr const char* kHelp = R"(Usage: p2p-relay --listen IP:PORT [options]

Plays a relay server for the P2P library. On the control address it answers
MSG_RLY_HELLO with MSG_RLY_HELLO_ACK and MSG_RLY_PORT with MSG_RLY_PORT_ACK,
opening for each a relay port of its own with a fresh MagicWord. When the
client and the device have both sent MSG_RLY_PKT with that MagicWord to the
relay port, both get MSG_RLY_RDY and every datagram between them is forwarded
(datagrams from anyone else are dropped). When neither side has sent anything
for the idle time, both get MSG_CLOSE and the relay port closes.

Options:
  --listen IP:PORT     the control address (required; port 0 picks a free one)
  --loss PCT           drop this share of forwarded datagrams (0-100, default 0)
  --duplicate PCT      send this share twice
  --reorder PCT        hold this share back and send it after the next one
  --seed N             seed of the impairments (default 1)
  --idle-close-ms N    idle time before the close (default 5100)
  --log                one line per datagram received, sent and forwarded, on standard error
  --help               this text

Standard output carries one JSON object per line: {"event":"ready",...} once
bound, {"event":"relaying",...} when a pair is joined, {"event":"closed",...}
when a relay port closes. SIGINT or SIGTERM ends the program.
)";

// Reads a whole percentage and turns it into the 0..1 probability that LinkImpairment compares its
// draws with: 25 becomes 0.25. On failure `out` keeps its value and the caller prints
// opts.error().
bool percent(TestbedOptions& opts, const char* name, double& out) {
  long long v = 0;
  if (!opts.number(name, 0, 100, v)) {
    return false;
  }
  out = static_cast<double>(v) / 100.0;
  return true;
}

}  // namespace

// Exit codes: 0 after --help or a normal stop, 1 when the control address cannot be bound, 2 for
// bad usage.
int main(int argc, char** argv) {
  // The first list holds the options read with a value, the second the plain switches tested with
  // has().
  TestbedOptions opts({"listen", "loss", "duplicate", "reorder", "seed", "idle-close-ms"},
                      {"log", "help"});
  if (!opts.parse(argc, argv)) {
    std::fprintf(stderr, "p2p-relay: %s (see --help)\n", opts.error().c_str());
    return 2;
  }
  // Handled before the check for --listen, so that --help works alone.
  if (opts.has("help")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  P2PRelayConfig config;
  const auto listen = opts.value("listen");
  if (!listen) {
    std::fprintf(stderr, "p2p-relay: --listen IP:PORT is required\n");
    return 2;
  }
  // The port is part of the address: "0" asks for a free one, none is an error.
  const auto at = listen->find(':') != std::string::npos ? parseEndpoint(*listen, 0) : std::nullopt;
  // Covers both a missing colon and text that parseEndpoint() rejects.
  if (!at) {
    std::fprintf(stderr, "p2p-relay: --listen wants IP:PORT, not '%s'\n", listen->c_str());
    return 2;
  }
  config.listen = *at;
  long long seed = 1;
  long long idle = 5100;
  // The chain stops at the first option that fails, so later ones are not read.
  if (!percent(opts, "loss", config.rates.loss) ||
      !percent(opts, "duplicate", config.rates.duplicate) ||
      !percent(opts, "reorder", config.rates.reorder) ||
      !opts.number("seed", 0, 0xFFFFFFFFLL, seed) ||
      !opts.number("idle-close-ms", 100, 3600000, idle)) {
    std::fprintf(stderr, "p2p-relay: %s\n", opts.error().c_str());
    return 2;
  }
  // The range check above caps the seed at 0xFFFFFFFF, so the cast loses nothing.
  config.seed = static_cast<uint32_t>(seed);
  config.idleClose = std::chrono::milliseconds(idle);
  config.log = opts.has("log");
  // Comes before open() and run(), so that a signal during serving ends the loop through
  // stopRequested() and the remaining pairs still get their MSG_CLOSE.
  installStopSignals();
  P2PRelay relay(config);
  if (!relay.open()) {
    std::fprintf(stderr, "p2p-relay: %s\n", relay.error().c_str());
    return 1;
  }
  relay.run();
  return 0;
}
