// A program run as a child process by a test or a benchmark (a test-bed
// program such as p2p-server, p2p-relay or p2p-cli, or any other): started in
// the calling thread's network namespace, its standard output read line by
// line (for the test-bed programs each a JSON event), its standard error kept
// for failure messages, and ended with SIGTERM (then SIGKILL) when the object
// goes. Needs nothing from GoogleTest.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testbed {

class ChildProgram {
 public:
  // Starts the program at `path` (looked up in PATH unless it holds a '/')
  // with `args`; `started()` tells whether that worked.
  ChildProgram(const std::string& path, std::vector<std::string> args);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ >= 0; }
  pid_t pid() const { return pid_; }
  // Why it could not be started.
  const std::string& startError() const { return startError_; }

  // The first event line at or after line `from` whose "event" is `event`
  // and whose members include every member of `match`, waiting up to
  // `timeoutMs`. Its index goes to `index` when given.
  std::optional<nlohmann::json> waitForEvent(const std::string& event, int timeoutMs,
                                             const nlohmann::json& match = nlohmann::json::object(),
                                             size_t from = 0, size_t* index = nullptr);
  // The next standard-output line (without the newline) that readLine has not
  // handed out yet, waiting up to `timeoutMs`; nothing when none came in time
  // or the output ended.
  std::optional<std::string> readLine(int timeoutMs);
  // Every standard-output line so far, and the number of them.
  std::vector<std::string> lines() const;
  size_t lineCount() const;
  // Standard error so far (the datagram log with --log), and the whole story
  // for failure messages.
  std::string errors() const;
  std::string transcript() const;

  // Waits for the program to end by itself: its exit status, or -1 when it
  // did not end in time (it is then killed) or was killed by a signal.
  int wait(int timeoutMs);
  // Waits up to `timeoutMs` for it to end, leaving it running otherwise: its
  // exit status (-1 when a signal ended it), or nothing while it still runs.
  std::optional<int> exitStatusWithin(int timeoutMs);
  // SIGTERM, up to 5 s for it to end, then SIGKILL; the exit status.
  int stop();

 private:
  // Reads `fd` to its end, handing each chunk to `take` under the lock.
  template <typename Take>
  void readAll(int fd, Take take);
  int reap(int timeoutMs);

  std::string name_;
  std::string startError_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  size_t nextUnread_ = 0;  // the line readLine hands out next
  std::string stderr_;
  bool stdoutClosed_ = false;
  std::thread outReader_;
  std::thread errReader_;
};

}  // namespace testbed
