// cloud-cli: signs in against a deployment (the simulated cloud, say) and
// performs the session's requests from the command line.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cloud/Deployment.h"
#include "cloud/Login.h"
#include "cloud/TokenRecordStore.h"
#include "cloud/UACNetManager.h"
#include "platform/dispatch.h"
#include "platform/keychain.h"
#include "platform/log.h"
#include "platform/user_defaults.h"
#include "testbed/cloud-cli/CliOutput.h"
#include "testbed/cloud-cli/DeviceCommands.h"

namespace {

using namespace camclient::cloud;

// Goes to standard error with status 0 on --help. The limits 1 to 3600, the defaults 60 and 5 and
// the PTZ numbers are written out here by hand, so a change to parseSeconds, to the option structs
// or to ptzDirections() has to be made here too.
const char* kUsage = R"(cloud-cli: talks to the cloud as the client does.

Usage: cloud-cli [--deployment FILE] [--timeout SECONDS] [--settle SECONDS]
                 [--keychain-service NAME] [--verbose] COMMAND [options]

Commands:
  signin --username NAME [--password-file FILE]
                 challenge and sign-in; the password is read from FILE or,
                 without it, from the first line of standard input
  refresh        refreshes the stored session's tokens
  status         the stored session
  signout        local sign-out (the server is not told)
  devices        fills the registry from the cloud and prints every device:
                 ids, names, types, online state, capabilities, qualities,
                 P2P servers (never an access key)
  play --device ID [--quality N] [--type local|upnp|p2p]
                 asks for the camera's play parameters (default type p2p);
                 N is one of the qualities `devices` lists for the camera
  ptz --device ID --direction D
                 sends a PTZ move (10 up, 11 down, 8 left, 9 right)

Options:
  --timeout SECONDS  how long to wait for the cloud, 1 to 3600 (default 60)
  --settle SECONDS   how long the device commands wait for devices that have
                     not reported once the cloud has gone quiet, 1 to 3600
                     (default 5; a device without information never reports)
  --verbose          the client's debug lines on standard error (requests,
                     HTTP statuses); without it only warnings and errors

The session is kept in the settings under $XDG_CONFIG_HOME and in the secret
store under the application's service name, or NAME with --keychain-service
(so that several runs at once keep sessions apart). The secret store is the
desktop session's Secret Service (gnome-keyring, say); without one, signin
fails. scripts/test-session.sh COMMAND runs a command with a private one.

The deployment is chosen by --deployment, else $CAMCLIENT_DEPLOYMENT, else the
application's own. Results are printed as JSON on standard output; the token
record only by its public fields. Exit status: 0 done, 1 the cloud refused or
did not answer, 2 bad usage or configuration.
)";

// `timeoutSeconds` serves the session commands and is copied into `device` before a device command
// runs; the settle time goes straight into `device`.
struct Options {
  std::string command;
  std::string username;
  std::string passwordFile;
  int timeoutSeconds = 60;
  std::string keychainService;
  cloudcli::DeviceOptions device;
};

// Asks Login afresh each time, so the session printed is the one left after the command, a logout
// included.
nlohmann::json sessionJson() {
  return {{"signedIn", Login::isLogin()},
          {"username",
           Login::curUsername() ? nlohmann::json(*Login::curUsername()) : nlohmann::json(nullptr)},
          {"token", cloudcli::publicFields(Login::userOauth())}};
}

// Runs the main queue until the completion has run or the time is up.
bool waitFor(const bool& done, int seconds) {
  // `done` stays a reference throughout: the completion changes it while the queue runs, and a
  // copy would stay false until the time is up.
  return platform::mainQueue().runUntil([&] { return done; }, std::chrono::seconds(seconds));
}

// `done` has to be tested first: without an answer `error` is empty as well, and a timeout would
// be printed as success. On an error the session is printed beside it.
int finish(cloudcli::ResultStream& out, bool done, const std::optional<ErrorModel>& error,
           int timeout) {
  if (!done) {
    out.print({{"error", {{"message", "no answer within " + std::to_string(timeout) + " s"}}}});
    return 1;
  }
  if (error) {
    out.print({{"error", cloudcli::errorJson(*error)}, {"session", sessionJson()}});
    return 1;
  }
  out.print(sessionJson());
  return 0;
}

// No value means that nothing could be read; an empty first line is a value, the empty password.
// Only the first line counts, and one closing carriage return is dropped, so "abc\r\n" gives
// "abc".
std::optional<std::string> readPassword(const std::string& file) {
  std::string line;
  if (file.empty()) {
    if (!std::getline(std::cin, line)) return std::nullopt;
  } else {
    std::ifstream in(file);
    if (!in || !std::getline(in, line)) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Whole seconds from 1 to 3600, or none.
std::optional<int> parseSeconds(const std::string& text) {
  int value = 0;
  // from_chars stops at the first character that is no digit, so `end` has to be the end of the
  // text: "5s" reads 5 and is refused. "+5" does not parse, "99999999999" overflows into `ec`, and
  // "-3" parses but falls below 1.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 3600) {
    return std::nullopt;
  }
  return value;
}

// Sign-in is of no use when its tokens cannot be kept: later commands would
// find no session. A secret store that cannot be reached is said at once.
std::optional<std::string> secretStoreProblem(const std::string& service) {
  // The account list is fetched only to see whether the store answers; the accounts are not used.
  // A missing service gets its own message because the user can start one, and no value means that
  // the store answered.
  const auto probe = platform::keychain::accounts(service);
  if (probe.status.error == platform::keychain::Error::NoService) {
    return "no secret service is running in this session (" + probe.status.message +
           "); run inside a desktop session with a keyring, or under scripts/test-session.sh";
  }
  if (!probe.ok()) return "the secret store refused access: " + probe.status.message;
  return std::nullopt;
}

}  // namespace

// Options are parsed first; then output, storage and deployment are set up, in that order, before
// a command touches the session or the cloud.
int main(int argc, char** argv) {
  Options o;
  bool verbose = false;
  std::string deploymentFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves `i` on to the value, so the loop does not take it for an argument of its own: after
    // `--timeout 30` it goes on behind the 30. It must run once per option. The next word is taken
    // even if it starts with a dash.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    auto secondsValue = [&] {
      const std::string text = value();
      const auto seconds = parseSeconds(text);
      if (!seconds)
        throw std::invalid_argument(a + " wants whole seconds from 1 to 3600, not '" + text + "'");
      return *seconds;
    };
    try {
      if (a == "--help" || a == "-h") {
        std::fputs(kUsage, stderr);
        return 0;
      } else if (a == "--deployment") {
        deploymentFile = value();
      } else if (a == "--timeout") {
        o.timeoutSeconds = secondsValue();
      } else if (a == "--settle") {
        o.device.settleSeconds = secondsValue();
      } else if (a == "--verbose") {
        verbose = true;
      } else if (a == "--keychain-service") {
        o.keychainService = value();
      } else if (a == "--username") {
        o.username = value();
      } else if (a == "--password-file") {
        o.passwordFile = value();
      } else if (a == "--device") {
        o.device.deviceId = value();
      } else if (a == "--quality") {
        o.device.quality = value();
      } else if (a == "--type") {
        o.device.playType = value();
      } else if (a == "--direction") {
        o.device.direction = value();
      } else if (o.command.empty() && !a.starts_with("-")) {
        // The first bare word is the command; a second one falls through to the unknown-argument
        // error.
        o.command = a;
      } else {
        throw std::invalid_argument("unknown argument " + a);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cloud-cli: %s (see --help)\n", e.what());
      return 2;
    }
  }
  // Made before the client code below runs, so that its debug lines are already kept out of the
  // result.
  cloudcli::ResultStream out(verbose);
  if (verbose) platform::log::setMinimumLevel(platform::log::Level::Debug);
  // The name has to match the store Login uses, because the probe and the read-back at sign-in go
  // to the secret store directly.
  const std::string keychainService =
      o.keychainService.empty() ? std::string(kKeychainService) : o.keychainService;

  if (!o.keychainService.empty())
    Login::useStorage(platform::UserDefaults::standard(), o.keychainService);

  // Holds a pointer into `deploymentFile`, which must stay unchanged until installDeployment is
  // done.
  std::vector<const char*> deploymentArgs;
  if (!deploymentFile.empty()) deploymentArgs = {"--deployment", deploymentFile.c_str()};
  std::string error;
  if (!installDeployment(deploymentArgs, error)) {
    std::fprintf(stderr, "cloud-cli: %s\n", error.c_str());
    return 2;
  }

  bool done = false;
  std::optional<ErrorModel> result;
  auto completion = [&](std::optional<ErrorModel> e) {
    result = std::move(e);
    done = true;
  };

  if (o.command == "signin") {
    if (o.username.empty()) {
      std::fprintf(stderr, "cloud-cli: signin needs --username\n");
      return 2;
    }
    const auto password = readPassword(o.passwordFile);
    if (!password) {
      std::fprintf(stderr, "cloud-cli: no password given\n");
      return 2;
    }
    // Asked before the request goes out, so the cloud opens no session that could not be kept.
    if (const auto problem = secretStoreProblem(keychainService)) {
      out.print({{"error", {{"message", "cannot keep a session: " + *problem}}}});
      return 1;
    }
    UACNetManager::sharedInstance().login_password_complete(
        o.username, *password, [&](std::optional<ErrorModel> e) {
          // An empty string is passed in place of the password. This runs before `done` is set, so
          // it is over when the token record is read back below.
          if (!e) Login::doLogin_password(o.username, "");
          completion(std::move(e));
        });
    const bool answered = waitFor(done, o.timeoutSeconds);
    if (answered && !result && !platform::keychain::read(keychainService, kTokenRecordItem).ok()) {
      // Signed in at the cloud, but the tokens are not kept: not a session.
      Login::doLogout();
      out.print(
          {{"error",
            {{"message", "signed in, but the secret store did not keep the session's tokens"}}},
           {"session", sessionJson()}});
      return 1;
    }
    return finish(out, answered, result, o.timeoutSeconds);
  }
  if (o.command == "refresh") {
    if (!Login::isLogin()) {
      out.print({{"error", {{"message", "no open session"}}}, {"session", sessionJson()}});
      return 1;
    }
    UACNetManager::sharedInstance().refreshAccessTokenWithComplete(completion);
    // `result` is passed by reference, so finish sees what the completion stored during waitFor,
    // whichever argument is evaluated first.
    return finish(out, waitFor(done, o.timeoutSeconds), result, o.timeoutSeconds);
  }
  if (o.command == "status") {
    out.print(sessionJson());
    return 0;
  }
  if (cloudcli::isDeviceCommand(o.command)) {
    o.device.timeoutSeconds = o.timeoutSeconds;
    return cloudcli::runDeviceCommand(o.command, o.device, out);
  }
  if (o.command == "signout") {
    Login::doLogout();
    out.print(sessionJson());
    return 0;
  }
  // The temporary string behind c_str() lives until fprintf has returned.
  std::fprintf(stderr, "cloud-cli: %s (see --help)\n",
               o.command.empty() ? "no command given" : ("unknown command " + o.command).c_str());
  return 2;
}
