/*
 * Appends time-stamped text lines to a file chosen by day and hour. Both entry points differ only
 * in where the time comes from and meet in logAt, which builds path and line from the same
 * std::tm. Each call opens, writes and closes the file, so no descriptor or other state is kept
 * between calls.
 */
#include "sdk/src/PPPP_Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kMaxMessageLength = 201;

std::string dayLogPath(const char* folder, const std::tm& when) {
  char name[32];
  // Day 7 at 15 hours gives "/0715.log". The month is not part of the name, so later months append
  // to the same file.
  std::snprintf(name, sizeof name, "/%02d%02d.log", when.tm_mday, when.tm_hour);
  return std::string(folder) + name;
}

std::string dayLogLine(const std::tm& when, const char* format, va_list args) {
  // The extra byte is for the NUL, which leaves 201 characters of text.
  char message[kMaxMessageLength + 1];
  if (std::vsnprintf(message, sizeof message, format, args) < 0) {
    message[0] = '\0';
  }
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d]", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  return std::string(stamp) + "Loging - " + message + "\n";
}

// One write() on an O_APPEND file, so lines from several threads or
// processes never interleave within a line.
void appendLine(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return;
  }
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    // An interrupted write is retried; a short one continues from `done`.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void logAt(const char* folder, const std::tm& when, const char* format, va_list args) {
  if (folder == nullptr || format == nullptr) {
    return;
  }
  appendLine(dayLogPath(folder, when), dayLogLine(when, format, args));
}

}  // namespace

void LogToFile(const char* folder, const char* format, ...) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  logAt(folder, local, format, args);
  va_end(args);
}

void LogToFileAt(const char* folder, const std::tm& when, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logAt(folder, when, format, args);
  va_end(args);
}
