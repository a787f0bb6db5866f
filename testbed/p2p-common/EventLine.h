// One JSON object per line on standard output: how the test-bed programs tell
// tests and people what happened ({"event":"ready",...}). Lines are written
// whole and flushed at once, from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class EventLine {
 public:
  // An object with "event": `event`.
  explicit EventLine(std::string_view event);
  // An object without an "event" member.
  EventLine() = default;

  EventLine& text(std::string_view key, std::string_view value);
  EventLine& number(std::string_view key, long long value);
  EventLine& boolean(std::string_view key, bool value);
  EventLine& null(std::string_view key);
  // A value that is already JSON (an array or object).
  EventLine& raw(std::string_view key, std::string_view json);

  std::string str() const { return "{" + body_ + "}"; }
  void print() const;

  static std::string quote(std::string_view value);

  // From now on event lines alone go to standard output, and whatever else
  // the process writes there (the SDK's diagnostics) goes to standard error,
  // so that a reader of standard output sees nothing but JSON lines. False
  // (and nothing changed) when the descriptors cannot be rearranged.
  static bool reserveStandardOutput();

 private:
  void key(std::string_view name);
  std::string body_;
};
