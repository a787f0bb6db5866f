/*
 * Builds the simulator's SimConfig from a JSON file and command-line options. parseCommandLine
 * walks the arguments twice: the first pass hands the path after --config to applyConfigFile, the
 * second applies the other options to the same object. Single settings are therefore overwritten
 * by an option, while users and faults are appended, so both sources add up. The certificate, key
 * and thread checks come last, once both sources have been read. The number, port and member
 * helpers turn bad input into std::invalid_argument with the option or member named in the text.
 */
#include "testbed/cloud-sim/SimConfig.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace cloudsim {
namespace {

namespace fs = std::filesystem;

std::string resolved(const fs::path& base, const std::string& p) {
  const fs::path path(p);
  return path.is_absolute() ? p : (base / path).string();
}

// Accepts the whole text or nothing. from_chars stops at the first character it cannot use, so
// "80x" converts to 80 but leaves end short of the text and is refused. Empty text and values
// beyond 64 bits are reported in ec, and a leading blank or plus sign fails too.
std::int64_t parseNumber(const std::string& option, const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    throw std::invalid_argument(option + " needs a whole number >= 0, not \"" + text + "\"");
  }
  return value;
}

// 0 asks for any free port; anything else must be a TCP port.
void checkPort(const std::string& option, std::int64_t port) {
  // Callers must run this on the 64-bit value before narrowing it to int: 4294967376 cast first
  // would become 80 and pass.
  if (port < 0 || port > 65535) {
    throw std::invalid_argument(
        option + " must be a port from 1 to 65535 (0: any free port), not " + std::to_string(port));
  }
}

// The options that take a value; anything else starting with "--" is unknown.
bool isValueOption(const std::string& option) {
  // An option listed here also needs a branch in parseCommandLine; without one its value is
  // consumed and the last else there still calls it unknown.
  static const std::set<std::string> kOptions = {"--config",
                                                 "--host",
                                                 "--port",
                                                 "--cert",
                                                 "--key",
                                                 "--port-file",
                                                 "--request-log",
                                                 "--cameras",
                                                 "--access-lifetime",
                                                 "--refresh-lifetime",
                                                 "--clock-window-ms",
                                                 "--threads",
                                                 "--user",
                                                 "--fault"};
  return kOptions.count(option) != 0;
}

// A missing key makes at() throw and a value of another kind makes get() throw; both become one
// message, such as: listen "port" is missing or of the wrong kind.
template <typename T>
T member(const nlohmann::json& j, const char* key, const char* where) {
  try {
    return j.at(key).get<T>();
  } catch (const nlohmann::json::exception&) {
    throw std::invalid_argument(std::string(where) + " \"" + key +
                                "\" is missing or of the wrong kind");
  }
}

// Splits at the first colon only, so a password may contain colons: "ann:a:b" gives the name "ann"
// and the password "a:b". "ann:" gives an empty password, and ":x" is refused for its empty name.
UserAccount userFromText(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    throw std::invalid_argument("--user needs NAME:PASSWORD");
  }
  return {text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace

const char* usageText() {
  return R"(cloud-sim: a simulated cloud (account service and friends) over HTTPS.

Usage: cloud-sim --cert FILE --key FILE [options]

  --config FILE           JSON configuration (see testbed/cloud-sim/README.md);
                          the options below are applied after it
  --host ADDR             listen address (default 127.0.0.1)
  --port N                listen port (default 0: any free port)
  --cert FILE             TLS certificate (PEM)
  --key FILE              TLS private key (PEM)
  --port-file FILE        write the port here once listening
  --request-log FILE      append every request, as one JSON line, to FILE
  --cameras FILE          accounts and their devices (see CameraSet.h); their
                          gateway hosts get device-service servers of their own
  --access-lifetime S     lifetime of issued access tokens in seconds (7200)
  --refresh-lifetime S    lifetime of issued refresh tokens in seconds (2592000)
  --clock-window-ms N     accepted drift of a signature stamp (300000)
  --threads N             worker threads (32)
  --user NAME:PASSWORD    add an account (repeatable)
  --fault JSON            add a scripted fault, e.g.
                          '{"path":"v1/refresh-token","onCall":1,"code":1011}'
  --help                  show this text

Cloud routes: POST /api/<path>. Control routes: GET /sim/health,
GET|DELETE /sim/requests, GET|POST|DELETE /sim/faults, POST /sim/tokens,
POST /sim/users.
)";
}

// Members that are present overwrite what config holds, absent ones leave it alone, and users and
// faults are appended. A bad member throws partway with the earlier ones already applied, so
// config should be discarded after a failure.
void applyConfigFile(const std::string& path, SimConfig& config) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read the configuration file " + path);
  // With exceptions turned off, a syntax error yields a discarded value. That is not an object
  // either, so the one test below refuses broken JSON as well as a valid array or number.
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) throw std::invalid_argument(path + " is not a JSON object");
  // Made absolute before taking the parent, because a bare name such as sim.json has an empty
  // parent path.
  const fs::path base = fs::absolute(fs::path(path)).parent_path();

  for (const auto& [key, value] : j.items()) {
    if (key == "listen") {
      // Host and port may be given singly; the missing one keeps its earlier value.
      if (value.contains("host")) config.server.host = member<std::string>(value, "host", "listen");
      if (value.contains("port")) {
        const auto port = member<std::int64_t>(value, "port", "listen");
        checkPort("listen.port", port);
        config.server.port = static_cast<int>(port);
      }
    } else if (key == "tls") {
      // Unlike the listen section, this one needs both members: a certificate without a key
      // throws.
      config.server.certFile = resolved(base, member<std::string>(value, "cert", "tls"));
      config.server.keyFile = resolved(base, member<std::string>(value, "key", "tls"));
    } else if (key == "portFile") {
      config.portFile = resolved(base, value.get<std::string>());
    } else if (key == "requestLog") {
      config.requestLog = resolved(base, value.get<std::string>());
    } else if (key == "cameras") {
      config.camerasFile = resolved(base, value.get<std::string>());
    } else if (key == "clockWindowMs") {
      config.server.clockWindowMs = value.get<std::int64_t>();
    } else if (key == "threads") {
      config.server.threads = value.get<std::size_t>();
    } else if (key == "tokens") {
      if (value.contains("accessExpiresIn")) {
        config.lifetimes.accessSeconds = member<std::int64_t>(value, "accessExpiresIn", "tokens");
      }
      if (value.contains("refreshExpiresIn")) {
        config.lifetimes.refreshSeconds = member<std::int64_t>(value, "refreshExpiresIn", "tokens");
      }
    } else if (key == "users") {
      for (const auto& u : value) {
        config.users.push_back({member<std::string>(u, "username", "user"),
                                member<std::string>(u, "password", "user")});
      }
    } else if (key == "faults") {
      for (const auto& f : value) config.faults.push_back(FaultRule::fromJson(f));
    } else {
      // An unknown key is no error here, so a misspelt section name also ends up in extra and
      // changes no setting.
      config.extra[key] = value;
    }
  }
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  SimConfig& c = cl.config;
  // The file first, so that options override it wherever they stand.
  for (int i = 1; i + 1 < argc; ++i) {
    // The loop bound guarantees that a value follows; a trailing --config without one is refused
    // by the second loop. Several files are applied in order, so the last one wins for single
    // settings.
    if (std::string(argv[i]) == "--config") applyConfigFile(argv[i + 1], c);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    // Handled before the isValueOption test because it takes no value. Parsing goes on afterwards,
    // so a bad option still throws even when help was asked for.
    if (opt == "--help" || opt == "-h") {
      cl.helpRequested = true;
      continue;
    }
    if (opt.rfind("--", 0) != 0) {
      throw std::invalid_argument("unexpected argument \"" + opt + "\" (see --help)");
    }
    if (!isValueOption(opt)) throw std::invalid_argument("unknown option " + opt + " (see --help)");
    if (i + 1 >= argc) throw std::invalid_argument(opt + " needs a value (see --help)");
    // Advancing i consumes the value whatever it looks like: in "--port -5" the -5 reaches
    // parseNumber, which refuses it, instead of being read as an argument of its own.
    const std::string value = argv[++i];
    if (opt == "--config") {
      // read above
    } else if (opt == "--host") {
      c.server.host = value;
    } else if (opt == "--port") {
      const std::int64_t port = parseNumber(opt, value);
      checkPort(opt, port);
      c.server.port = static_cast<int>(port);
    } else if (opt == "--cert") {
      c.server.certFile = value;
    } else if (opt == "--key") {
      c.server.keyFile = value;
    } else if (opt == "--port-file") {
      c.portFile = value;
    } else if (opt == "--request-log") {
      c.requestLog = value;
    } else if (opt == "--cameras") {
      c.camerasFile = value;
    } else if (opt == "--access-lifetime") {
      c.lifetimes.accessSeconds = parseNumber(opt, value);
    } else if (opt == "--refresh-lifetime") {
      c.lifetimes.refreshSeconds = parseNumber(opt, value);
    } else if (opt == "--clock-window-ms") {
      c.server.clockWindowMs = parseNumber(opt, value);
    } else if (opt == "--threads") {
      c.server.threads = static_cast<std::size_t>(parseNumber(opt, value));
    } else if (opt == "--user") {
      c.users.push_back(userFromText(value));
    } else if (opt == "--fault") {
      const auto j = nlohmann::json::parse(value, nullptr, false);
      if (j.is_discarded()) throw std::invalid_argument("--fault needs a JSON object");
      c.faults.push_back(FaultRule::fromJson(j));
    } else {
      throw std::invalid_argument("unknown option " + opt + " (see --help)");
    }
  }
  // Either source may supply these, so they can only be checked now. A request for help is exempt,
  // which lets --help work alone.
  if (!cl.helpRequested && (c.server.certFile.empty() || c.server.keyFile.empty())) {
    throw std::invalid_argument("a TLS certificate and key are needed (--cert, --key)");
  }
  // Tests the final value, since a zero can come from the file as well as from the option; a pool
  // without workers would never run a request.
  if (c.server.threads == 0) throw std::invalid_argument("--threads must be at least 1");
  return cl;
}

}  // namespace cloudsim
