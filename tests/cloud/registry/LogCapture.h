#pragma once
// Records the log lines written while it lives (the default sink returns
// afterwards), so that a test can see what was reported and that no secret
// was.

#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace camclient::cloud::testing {

class LogCapture {
 public:
  LogCapture() {
    platform::log::setSink(
        [this](platform::log::Level, std::string_view tag, std::string_view message) {
          std::lock_guard lock(mutex_);
          lines_.push_back(std::string(tag) + ": " + std::string(message));
        });
  }
  ~LogCapture() { platform::log::setSink(platform::log::standardErrorSink()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines that contain `text`.
  std::vector<std::string> linesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& line : lines()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace camclient::cloud::testing
