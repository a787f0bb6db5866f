// One small logging facility for the layers above the SDK.
//
// A message has a level, a short tag naming the part that writes it ("http",
// "keychain") and a text. It goes to one process-wide sink, which may be
// replaced (for instance by discardSink() in a program that wants silence, or by
// a test sink that records lines).
//
// Never pass a password, token, access key, sign, secret key or any other
// secret through this facility, not even in part or encoded: sinks write to
// places (terminal, system journal, files) that are not protected like the
// secret store. Log that a secret was present or missing, never its value.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Receives every message at or above the minimum level. May be called from any
// thread, possibly several at once; a sink must be thread-safe.
using Sink = std::function<void(Level level, std::string_view tag, std::string_view message)>;

// Replaces the sink; an empty function installs the discard sink. The default
// sink writes one line per message to standard error.
void setSink(Sink sink);
Sink discardSink();
Sink standardErrorSink();

// Messages below this level are dropped before they are formatted. Default: Info.
void setMinimumLevel(Level level);
Level minimumLevel();
bool enabled(Level level);

void write(Level level, std::string_view tag, std::string_view message);

// Joins the parts with operator<< (no separators) and writes the result when
// the level is enabled: log::warning("http", "status ", code, " from ", host).
template <typename... Parts>
void writeParts(Level level, std::string_view tag, const Parts&... parts) {
  if (!enabled(level)) return;
  std::ostringstream text;
  (text << ... << parts);
  write(level, tag, text.str());
}

template <typename... Parts>
void debug(std::string_view tag, const Parts&... parts) {
  writeParts(Level::Debug, tag, parts...);
}
template <typename... Parts>
void info(std::string_view tag, const Parts&... parts) {
  writeParts(Level::Info, tag, parts...);
}
template <typename... Parts>
void warning(std::string_view tag, const Parts&... parts) {
  writeParts(Level::Warning, tag, parts...);
}
template <typename... Parts>
void error(std::string_view tag, const Parts&... parts) {
  writeParts(Level::Error, tag, parts...);
}

std::string_view levelName(Level level);

}  // namespace platform::log
