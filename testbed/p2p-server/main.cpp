// p2p-server: the test bed's P2P server (see --help).
#include <cstdio>
#include <string>

#include "sdk/pppp/PPPP_Proto.h"
#include "testbed/p2p-common/Endpoint.h"
#include "testbed/p2p-common/StopSignal.h"
#include "testbed/p2p-common/TestbedOptions.h"
#include "testbed/p2p-server/P2PServer.h"

namespace {

constexpr const char* kHelp = R"(Usage: p2p-server [options]

Plays the P2P servers of a device for the P2P library's client and device
sides. Each listening address acts as one server (a device has three); all of
them share one table of logged-in devices. Answers:
  MSG_HELLO        -> MSG_HELLO_ACK with the address the request came from
  MSG_DEV_LGN(_CRC) -> MSG_DEV_LGN_ACK(_CRC), and the device is remembered
  MSG_P2P_REQ      -> MSG_P2P_REQ_ACK (0 logged in, -1 unknown, -2 not online)
                      and MSG_PUNCH_TO to the client and to the device
  MSG_LIST_REQ1    -> MSG_LIST_REQ_ACK with the relay list
  MSG_RLY_REQ      -> MSG_RLY_REQ_ACK, and MSG_RLY_TO to the device and the client
  MSG_SDEV_LGN(_CRC) -> MSG_SDEV_LGN_ACK(_CRC) with the sender's address (scrambled
                      in the CRC form); the sender heads the relay list from then on

Options:
  --listen ADDR[,ADDR...]  IPv4 addresses to serve on (default 127.0.0.1); repeatable
  --port N                 UDP port (default 60722)
  --relay IP:PORT          a relay to hand out in MSG_LIST_REQ_ACK; repeatable
  --hello-ack IP:PORT      answer MSG_HELLO with this address instead of the observed one
  --hello-from-port N      answer MSG_HELLO from port N of the listening address
  --no-punch               accept MSG_P2P_REQ but send no MSG_PUNCH_TO
  --offline                answer every MSG_P2P_REQ with -2 (not online)
  --refuse CODE            answer every MSG_P2P_REQ with CODE (-1 invalid ID, -3 invalid prefix, ...)
  --login-result CODE      answer device logins with CODE (default 0, logged in)
  --online-window SEC      a device whose last login is older reads "not online" (default 60)
  --relay-service ID       send MSG_SDEV_RUN to device ID whenever it logs in; repeatable
  --log                    one line per datagram received and sent, on standard error
  --help                   this text

Standard output carries one JSON object per line: {"event":"ready",...} once
every address is bound, {"event":"login",...} when a device logs in from a new
address, {"event":"relay-service",...} when a relay service registers from a
new address. SIGINT or SIGTERM ends the program.
)";

// Turns the parsed options into the server's configuration. On a bad value it prints one line to
// standard error and returns false; config may then be partly filled, and main leaves without
// using it.
bool readConfig(TestbedOptions& opts, P2PServerConfig& config) {
  long long port = PPPP_SERVER_PORT;
  // -1 lies outside the accepted 1 to 65535, so it still stands here after the checks only if the
  // option was not given.
  long long helloFrom = -1;
  long long refuse = 0;
  long long loginResult = 0;
  long long window = 60;
  // The ranges are what make the later narrowing casts lossless: 65535 still fits uint16_t, and
  // -128 to 127 is exactly int8_t. The chain stops at the first bad number, so the error printed
  // is the one for that option.
  if (!opts.number("port", 1, 65535, port) ||
      !opts.number("hello-from-port", 1, 65535, helloFrom) ||
      !opts.number("refuse", -128, 127, refuse) ||
      !opts.number("login-result", -128, 127, loginResult) ||
      !opts.number("online-window", 1, 86400, window)) {
    std::fprintf(stderr, "p2p-server: %s\n", opts.error().c_str());
    return false;
  }
  auto listen = opts.list("listen");
  if (listen.empty()) {
    listen.push_back("127.0.0.1");
  }
  for (const auto& text : listen) {
    const auto at = parseEndpoint(text, static_cast<uint16_t>(port));
    if (!at || text.find(':') != std::string::npos) {
      std::fprintf(stderr, "p2p-server: --listen wants IPv4 addresses, not '%s'\n", text.c_str());
      return false;
    }
    config.listen.push_back(*at);
  }
  for (const auto& text : opts.list("relay")) {
    const auto relay = parseEndpoint(text, 0);
    // The fallback port handed to parseEndpoint is 0, so a relay given without a port shows up as
    // sin_port 0 and is refused. Zero reads the same in either byte order, so no conversion is
    // needed for the test.
    if (!relay || relay->sin_port == 0) {
      std::fprintf(stderr, "p2p-server: --relay wants IP:PORT, not '%s'\n", text.c_str());
      return false;
    }
    config.relays.push_back(*relay);
  }
  if (const auto text = opts.value("hello-ack")) {
    const auto addr = parseEndpoint(*text, 0);
    if (!addr) {
      std::fprintf(stderr, "p2p-server: --hello-ack wants IP:PORT, not '%s'\n", text->c_str());
      return false;
    }
    config.helloAckAddress = *addr;
  }
  if (helloFrom > 0) {
    config.helloAnswerPort = static_cast<uint16_t>(helloFrom);
  }
  config.punch = !opts.has("no-punch");
  // --offline is applied before --refuse, so with both given the code from --refuse wins:
  // --offline --refuse -3 answers -3. With neither, p2pResult keeps the configuration's own
  // default.
  if (opts.has("offline")) {
    config.p2pResult = -2;
  }
  // Asks whether the option is present instead of looking at the number, because 0 is within the
  // accepted range and is also what refuse holds when the option is missing.
  if (opts.has("refuse")) {
    config.p2pResult = static_cast<int8_t>(refuse);
  }
  config.loginResult = static_cast<int8_t>(loginResult);
  config.onlineWindow = std::chrono::seconds(window);
  config.relayServiceDids = opts.list("relay-service");
  config.log = opts.has("log");
  return true;
}

}  // namespace

// Exit status 2 means a bad command line, 1 that the server could not open, and 0 that help was
// printed or run() returned.
int main(int argc, char** argv) {
  // The first list names the options that take a value, the second the bare switches. A new option
  // needs its name here, its reading in readConfig and its line in kHelp.
  TestbedOptions opts({"listen", "port", "relay", "hello-ack", "hello-from-port", "refuse",
                       "login-result", "online-window", "relay-service"},
                      {"no-punch", "offline", "log", "help"});
  if (!opts.parse(argc, argv)) {
    std::fprintf(stderr, "p2p-server: %s (see --help)\n", opts.error().c_str());
    return 2;
  }
  // Help is looked for before the values are checked, so --help --port 0 still prints the text.
  if (opts.has("help")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  P2PServerConfig config;
  if (!readConfig(opts, config)) {
    return 2;
  }
  // The handlers are in place before open(), so a script that sends SIGTERM as soon as it sees the
  // ready event meets them and not the default action.
  installStopSignals();
  P2PServer server(std::move(config));
  if (!server.open()) {
    std::fprintf(stderr, "p2p-server: %s\n", server.error().c_str());
    return 1;
  }
  server.run();
  return 0;
}
