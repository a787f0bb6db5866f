/*
 * Reads the arguments from left to right into one result and stops at the first that is wrong, so
 * a bad option is refused even after --help.
 */
#include "app/CommandLine.h"

#include <string_view>

namespace camclient::app {

CommandLine parseCommandLine(std::span<const char* const> args) {
  constexpr std::string_view kDeployment = "--deployment";
  CommandLine line;
  // Drops a file name already read, so a refusal carries only its reason.
  auto refuse = [&](std::string why) {
    line.action = CommandLine::Action::Refuse;
    line.deploymentFile.reset();
    line.error = std::move(why);
    return line;
  };
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A null entry is read as an empty argument, which ends up refused as an unknown option.
    const std::string_view arg = args[i] ? args[i] : "";
    std::optional<std::string> file;
    if (arg == kDeployment) {
      if (i + 1 >= args.size() || !args[i + 1] || !*args[i + 1])
        return refuse("--deployment needs a file name");
      // Steps over the file name so that the loop does not read it as an option; it is taken as it
      // stands, even when it begins with dashes.
      file = args[++i];
    } else if (arg.starts_with(kDeployment) && arg.size() > kDeployment.size() &&
               arg[kDeployment.size()] == '=') {
      // Only the first equals sign separates: --deployment=a=b names the file a=b, whereas
      // --deploymentx is unknown.
      file = std::string(arg.substr(kDeployment.size() + 1));
      if (file->empty()) return refuse("--deployment needs a file name");
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      return refuse("unknown option '" + std::string(arg) + "'");
    }
    if (file) {
      if (line.deploymentFile) return refuse("--deployment given more than once");
      line.deploymentFile = std::move(file);
    }
  }
  // Decided after the loop so that order does not matter: --help wins over --version either way
  // round.
  if (help)
    line.action = CommandLine::Action::Help;
  else if (version)
    line.action = CommandLine::Action::Version;
  return line;
}

std::string usageText() {
  return "Usage: camclient [--deployment FILE] [--help] [--version]\n"
         "\n"
         "Desktop client for the cameras of a cloud account.\n"
         "\n"
         "  --deployment FILE  the cloud to use (service addresses and an optional\n"
         "                     certificate authority to trust); without it\n"
         "                     $CAMCLIENT_DEPLOYMENT, else the built-in deployment\n"
         "  --help             this text\n"
         "  --version          the version, then exit\n";
}

}  // namespace camclient::app
