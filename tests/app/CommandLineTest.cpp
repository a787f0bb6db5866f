// camclient's options: the parser's answers, and the real binary's exit
// status and output for the paths that end before any window opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "app/CommandLine.h"
#include "app/Version.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/TempDir.h"

namespace camclient::app {
namespace {

using Action = CommandLine::Action;

// One row of the parser table. The args are the words after the program name, so an empty list
// stands for a plain start. The expected deployment is compared for every action except Refuse,
// and errorPart for Refuse alone, so the other field in a row is just filler.
struct ParseCase {
  std::vector<const char*> args;
  Action action;
  std::optional<std::string> deployment;
  std::string errorPart;  // with Refuse: a part of the reason
};

TEST(CommandLineTest, ParsesEachForm) {
  // The rows also fix which option wins: Refuse beats Help and Help beats Version, whatever the
  // order. {"--version", "--help"} gives Help, while {"--help", "--bogus"} is refused. A
  // deployment file given along with --version is still reported, and "--deployments" is refused,
  // as a longer word is not taken for the option.
  const std::vector<ParseCase> cases = {
      {{}, Action::Run, std::nullopt, ""},
      {{"--deployment", "/d.json"}, Action::Run, "/d.json", ""},
      {{"--deployment=/d.json"}, Action::Run, "/d.json", ""},
      {{"--help"}, Action::Help, std::nullopt, ""},
      {{"-h"}, Action::Help, std::nullopt, ""},
      {{"--version"}, Action::Version, std::nullopt, ""},
      {{"--version", "--help"}, Action::Help, std::nullopt, ""},
      {{"--deployment", "/d.json", "--version"}, Action::Version, "/d.json", ""},
      {{"--frobnicate"}, Action::Refuse, std::nullopt, "unknown option '--frobnicate'"},
      {{"extra"}, Action::Refuse, std::nullopt, "unknown option 'extra'"},
      {{"--help", "--bogus"}, Action::Refuse, std::nullopt, "'--bogus'"},
      {{"--deployment"}, Action::Refuse, std::nullopt, "needs a file name"},
      {{"--deployment", ""}, Action::Refuse, std::nullopt, "needs a file name"},
      {{"--deployment="}, Action::Refuse, std::nullopt, "needs a file name"},
      {{"--deployment", "a", "--deployment", "b"}, Action::Refuse, std::nullopt, "more than once"},
      {{"--deployments"}, Action::Refuse, std::nullopt, "unknown option"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    if (c.action != Action::Refuse) {
      EXPECT_EQ(line.deploymentFile, c.deployment);
    } else {
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
      // The reason must stay on one line, because the binary test below counts exactly one newline
      // on stderr after a refusal.
      EXPECT_EQ(line.error.find('\n'), std::string::npos);
    }
  }
}

// One run of the binary. outPart and errPart are searched for as substrings, and an empty one is
// found in any text, so "" leaves that stream unchecked.
struct BinaryCase {
  std::vector<std::string> args;
  int status;
  std::string outPart;
  std::string errPart;
};

// The real camclient: what it prints and how it ends before any window.
TEST(CommandLineTest, BinaryAnswersOptionsAndRefusesBadDeployments) {
  fixtures::TempDir dir;
  const auto notJson = dir.path() / "broken.json";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the client is started on it.
  std::ofstream(notJson) << "{ this is not json";
  const auto httpOnly = dir.path() / "http.json";
  // Well-formed JSON, so this row gets past the check that broken.json fails. It expects just the
  // "camclient: " prefix and status 2, leaving the wording of the reason open.
  std::ofstream(httpOnly) << R"({"uacUrl": "http://127.0.0.1/api"})";
  const std::string binary = std::string(CAMCLIENT_BIN_DIR) + "/camclient";
  const std::vector<BinaryCase> cases = {
      {{"--help"}, 0, "Usage: camclient", ""},
      {{"--version"}, 0, std::string("camclient ") + kVersion, ""},
      {{"--bogus"}, 2, "", "camclient: unknown option '--bogus'"},
      {{"--deployment"}, 2, "", "--deployment needs a file name"},
      {{"--deployment", (dir.path() / "missing.json").string()},
       2,
       "",
       "cannot read the deployment file"},
      {{"--deployment", notJson.string()}, 2, "", "is not a JSON object"},
      {{"--deployment", httpOnly.string()}, 2, "", "camclient: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.back());
    const auto result = fixtures::runProcess(argv);
    EXPECT_EQ(result.exitCode, c.status) << result.out << result.err;
    EXPECT_NE(result.out.find(c.outPart), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
    if (c.status == 2) {
      // One line, no usage dump.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
  }
}

}  // namespace
}  // namespace camclient::app
