/*
 * Runs a program with its output redirected into two pipes, each drained by its own thread. The
 * threads add to lines_ and stderr_ under mutex_, and changed_ wakes callers waiting for standard
 * output. Exit handling goes through reap, which stores the result in status_ for later calls. The
 * destructor first ends the child and then joins the readers, which finish when their pipes reach
 * end of file.
 */
#include "testbed/p2p-common/ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

extern char** environ;

namespace testbed {

namespace {

using Clock = std::chrono::steady_clock;

// Members are compared exactly, and extra ones in the event are ignored; an empty `match` accepts
// on the event name alone.
bool matches(const nlohmann::json& event, const std::string& name, const nlohmann::json& match) {
  if (!event.is_object() || event.value("event", std::string()) != name) {
    return false;
  }
  for (const auto& [key, value] : match.items()) {
    if (!event.contains(key) || event[key] != value) {
      return false;
    }
  }
  return true;
}

}  // namespace

// With no '/' in `path`, rfind gives npos and adding 1 wraps to 0, so the whole string becomes the
// name; "bin/tool" gives "tool".
ChildProgram::ChildProgram(const std::string& path, std::vector<std::string> args)
    : name_(path.substr(path.rfind('/') + 1)) {
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // O_CLOEXEC keeps these descriptors from leaking into spawned programs. The dup2 actions below
  // make copies without that flag, so the child still has its standard output and error after
  // exec.
  if (pipe2(out, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  const int rc = posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go, or the readers would never see end of file and the joins in
  // the destructor would hang.
  close(out[1]);
  close(err[1]);
  // posix_spawnp returns the error number itself, so strerror takes rc and not errno. pid_ goes
  // back to -1 because started(), reap and stop test it.
  if (rc != 0) {
    startError_ = "cannot start " + path + ": " + std::strerror(rc);
    pid_ = -1;
    close(out[0]);
    close(err[0]);
    return;
  }
  outReader_ = std::thread([this, fd = out[0]] {
    std::string partial;
    readAll(fd, [&](std::string_view chunk) {
      partial += chunk;
      // A chunk can end in the middle of a line: "ab\ncd" stores "ab" and keeps "cd" until the
      // next chunk completes it.
      for (size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1)) {
        lines_.push_back(partial.substr(0, nl));
      }
      changed_.notify_all();
    });
    // readAll no longer holds the lock here. The unfinished last line and stdoutClosed_ are set
    // under one lock, so a waiter that sees the end also sees that line.
    std::lock_guard lock(mutex_);
    if (!partial.empty()) {
      lines_.push_back(partial);
    }
    stdoutClosed_ = true;
    changed_.notify_all();
  });
  // A separate thread for standard error keeps the child from blocking on one full pipe while the
  // other is being read.
  errReader_ = std::thread(
      [this, fd = err[0]] { readAll(fd, [&](std::string_view chunk) { stderr_ += chunk; }); });
}

ChildProgram::~ChildProgram() {
  stop();
  if (outReader_.joinable()) {
    outReader_.join();
  }
  if (errReader_.joinable()) {
    errReader_.join();
  }
}

// The blocking read happens outside the lock, so callers can look at earlier output meanwhile.
// `take` runs with mutex_ held and must not lock it again. Takes ownership of `fd` and closes it.
template <typename Take>
void ChildProgram::readAll(int fd, Take take) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    std::lock_guard lock(mutex_);
    take(std::string_view(buf, static_cast<size_t>(n)));
  }
  close(fd);
}

std::optional<nlohmann::json> ChildProgram::waitForEvent(const std::string& event, int timeoutMs,
                                                         const nlohmann::json& match, size_t from,
                                                         size_t* index) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(mutex_);
  size_t next = from;
  for (;;) {
    for (; next < lines_.size(); ++next) {
      // The last argument turns off exceptions: a line that is not JSON gives a discarded value,
      // which matches() rejects as no object.
      const auto parsed = nlohmann::json::parse(lines_[next], nullptr, false);
      if (matches(parsed, event, match)) {
        if (index != nullptr) {
          *index = next;
        }
        return parsed;
      }
    }
    // Once the output is closed there is nothing to wait for. After a timeout, lines that arrived
    // in the meantime still get one more scan, since `next` is then below the line count.
    if (stdoutClosed_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (next >= lines_.size()) {
        return std::nullopt;
      }
    }
  }
}

std::optional<std::string> ChildProgram::readLine(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(mutex_);
  // The result is not needed: the check below decides. Lines left over when the output closed are
  // still handed out, one per call.
  changed_.wait_until(lock, deadline,
                      [this] { return nextUnread_ < lines_.size() || stdoutClosed_; });
  if (nextUnread_ >= lines_.size()) {
    return std::nullopt;
  }
  return lines_[nextUnread_++];
}

std::vector<std::string> ChildProgram::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

size_t ChildProgram::lineCount() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::string ChildProgram::errors() const {
  std::lock_guard lock(mutex_);
  return stderr_;
}

std::string ChildProgram::transcript() const {
  std::lock_guard lock(mutex_);
  std::string text = "--- " + name_ + " stdout:\n";
  for (const auto& l : lines_) {
    text += l + "\n";
  }
  return text + "--- " + name_ + " stderr:\n" + stderr_;
}

// Polls for the end of the child every 10 ms. Gives the exit status, -1 for a signal, a failed
// waitpid or no child, and -2 when it still runs at the deadline.
int ChildProgram::reap(int timeoutMs) {
  // waitpid can collect a child only once, so later calls must use the stored status.
  if (status_) {
    return *status_;
  }
  if (pid_ < 0) {
    return -1;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return *status_;
    }
    if (r < 0 && errno != EINTR) {
      status_ = -1;
      return -1;
    }
    // Tested after waitpid, so a timeout of 0 still checks once.
    if (Clock::now() >= deadline) {
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ChildProgram::wait(int timeoutMs) {
  const int rc = reap(timeoutMs);
  if (rc != -2) {
    return rc;
  }
  kill(pid_, SIGKILL);
  // Collects the killed child, so that it does not stay behind as a zombie.
  reap(5000);
  return -1;
}

std::optional<int> ChildProgram::exitStatusWithin(int timeoutMs) {
  const int rc = reap(timeoutMs);
  if (rc == -2) {
    return std::nullopt;
  }
  return rc;
}

int ChildProgram::stop() {
  // After the child has been collected the system may give its pid to another process, so no
  // signal may be sent then.
  if (pid_ < 0 || status_) {
    return status_.value_or(-1);
  }
  kill(pid_, SIGTERM);
  const int rc = reap(5000);
  if (rc != -2) {
    return rc;
  }
  kill(pid_, SIGKILL);
  reap(5000);
  return -1;
}

}  // namespace testbed
