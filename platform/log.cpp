#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform::log {
namespace {

// Constant-initialised, so it exists before and outlives every object whose
// constructor or destructor logs. An empty sink means the default one.
struct SinkHolder {
  std::mutex mutex;
  std::shared_ptr<const Sink> sink;
};
constinit SinkHolder gHolder;

SinkHolder& holder() { return gHolder; }

void writeToStandardError(Level level, std::string_view tag, std::string_view message);

std::atomic<int> gMinimumLevel{static_cast<int>(Level::Info)};

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "debug";
    case Level::Info:
      return "info";
    case Level::Warning:
      return "warning";
    case Level::Error:
      return "error";
  }
  return "?";
}

Sink discardSink() {
  return [](Level, std::string_view, std::string_view) {};
}

namespace {

void writeToStandardError(Level level, std::string_view tag, std::string_view message) {
  // One fprintf per line so that lines of concurrent writers do not interleave.
  const std::string_view name = levelName(level);
  std::fprintf(stderr, "[%.*s] %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(tag.size()), tag.data(), static_cast<int>(message.size()),
               message.data());
}

}  // namespace

Sink standardErrorSink() { return &writeToStandardError; }

void setSink(Sink sink) {
  auto next = std::make_shared<const Sink>(sink ? std::move(sink) : discardSink());
  std::lock_guard lock(holder().mutex);
  holder().sink = std::move(next);
}

void setMinimumLevel(Level level) { gMinimumLevel.store(static_cast<int>(level)); }

Level minimumLevel() { return static_cast<Level>(gMinimumLevel.load()); }

bool enabled(Level level) { return static_cast<int>(level) >= gMinimumLevel.load(); }

void write(Level level, std::string_view tag, std::string_view message) {
  if (!enabled(level)) return;
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(holder().mutex);
    sink = holder().sink;
  }
  // Called outside the lock: a sink may itself be slow or replace the sink.
  if (sink) {
    (*sink)(level, tag, message);
  } else {
    writeToStandardError(level, tag, message);
  }
}

}  // namespace platform::log
