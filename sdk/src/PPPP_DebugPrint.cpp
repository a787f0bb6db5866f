/*
 * Formats diagnostic text and passes it to one atomically held sink, skipping the formatting while
 * none is set.
 */
#include "sdk/src/PPPP_DebugPrint.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<void (*)(const char*)> debugSink{nullptr};
}  // namespace

void PPPP_SetDebugSink(void (*sink)(const char* line)) { debugSink.store(sink); }

void PPPP_DebugPrint(int /*levelMask*/, const char* format, ...) {
  // A single load keeps the null test and the call on the same pointer.
  void (*sink)(const char*) = debugSink.load();
  if (sink == nullptr) {
    return;
  }
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  sink(line);
}
