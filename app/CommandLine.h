// camclient's command-line options: --deployment FILE (or --deployment=FILE),
// --help, --version. Anything else is refused with a one-line reason, which
// the entry point prints before it exits with status 2.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace camclient::app {

struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::optional<std::string> deploymentFile;  // with Run: the file asked for, if any
  std::string error;                          // with Refuse: why, one line
};

// `args` are the program's arguments without the program name.
CommandLine parseCommandLine(std::span<const char* const> args);

// The text --help prints.
std::string usageText();

}  // namespace camclient::app
