/*
 * Builds a JSON object member by member in body_ and prints it as a single line. Each adding
 * method writes the key through key(), then the value, and returns the object so calls can be
 * chained. print() writes to the reserved stream once reserveStandardOutput() has set one, and to
 * stdout before that.
 */
#include "testbed/p2p-common/EventLine.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {
// The copy of standard output that reserveStandardOutput() made, if any;
// set once at start-up, before other threads run.
std::FILE*& reservedStream() {
  static std::FILE* stream = nullptr;
  return stream;
}
// Where event lines go.
std::FILE* outputStream() { return reservedStream() ? reservedStream() : stdout; }
}  // namespace

EventLine::EventLine(std::string_view event) { text("event", event); }

void EventLine::key(std::string_view name) {
  // A comma goes before each member except the first.
  if (!body_.empty()) {
    body_ += ",";
  }
  body_ += quote(name) + ":";
}

EventLine& EventLine::text(std::string_view k, std::string_view value) {
  key(k);
  body_ += quote(value);
  return *this;
}

EventLine& EventLine::number(std::string_view k, long long value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

EventLine& EventLine::boolean(std::string_view k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

EventLine& EventLine::null(std::string_view k) {
  key(k);
  body_ += "null";
  return *this;
}

EventLine& EventLine::raw(std::string_view k, std::string_view json) {
  key(k);
  body_ += json;
  return *this;
}

void EventLine::print() const {
  // Shared by all EventLine objects, so lines from several threads do not mix.
  static std::mutex m;
  const std::string line = str();
  std::lock_guard lock(m);
  std::FILE* out = outputStream();
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

bool EventLine::reserveStandardOutput() {
  if (reservedStream()) return true;
  // Text still buffered must leave now, or it would come out on standard error after the switch.
  std::fflush(stdout);
  const int events = ::dup(STDOUT_FILENO);
  if (events < 0) return false;
  std::FILE* stream = ::fdopen(events, "w");
  if (!stream) {
    ::close(events);
    return false;
  }
  // The copy had to be made first, because dup2 replaces what descriptor 1 refers to. On failure
  // fclose also closes the copied descriptor.
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fclose(stream);
    return false;
  }
  reservedStream() = stream;
  return true;
}

std::string EventLine::quote(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
