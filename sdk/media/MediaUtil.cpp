/*
 * Small independent helpers for sleeping, wall-clock time, threads, text lookup and sockets. They
 * share no state, and the two lookups return 1 when a value was found and 0 otherwise.
 */
#include "sdk/media/MediaUtil.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
constexpr size_t kMaxQuotedValue = 128;
}

int TZ_MediaLib_Init(const char* /*unused*/) { return 0; }  // FFmpeg 5 needs no registration

void mediaSleepMs(int ms) {
  if (ms <= 0) return;
  timespec rest{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // A signal can cut the sleep short; nanosleep then stores the remaining time in rest, and the
  // loop sleeps on for that.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// This is wall-clock time, so it can jump when the system clock is set.
int64_t mediaNowMs() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return int64_t{now.tv_sec} * 1000 + now.tv_usec / 1000;
}

int mediaStartThread(void* (*routine)(void*), void* argument, bool detached) {
  if (routine == nullptr) return -1;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, routine, argument) != 0) return -1;
  if (detached) pthread_detach(thread);
  return 0;
}

int mediaFindQuotedValue(const char* text, const char* key, char* out, size_t outSize) {
  if (text == nullptr || key == nullptr || out == nullptr || outSize == 0) return 0;
  const size_t keyLength = std::strlen(key);
  for (const char* at = std::strstr(text, key); at != nullptr; at = std::strstr(at + 1, key)) {
    const char* open = at + keyLength;
    // An occurrence without a quote right behind it is skipped. With the key realm= the text
    // realm="cam" gives cam.
    if (*open != '"') continue;
    const char* value = open + 1;
    const char* close = std::strchr(value, '"');
    if (close == nullptr) return 0;
    const size_t length = static_cast<size_t>(close - value);
    // A value that is too long is refused, not cut; out needs room for the terminator.
    if (length > kMaxQuotedValue || length >= outSize) return 0;
    std::memcpy(out, value, length);
    out[length] = '\0';
    return 1;
  }
  return 0;
}

int mediaFindIntegerAfter(const char* text, const char* pattern, int* value) {
  if (text == nullptr || pattern == nullptr || value == nullptr) return 0;
  // Only the first occurrence is tried; strtol then skips blanks and accepts a sign.
  const char* at = std::strstr(text, pattern);
  if (at == nullptr) return 0;
  const char* digits = at + std::strlen(pattern);
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(digits, &end, 10);
  // The int limits matter where long is wider; on failure *value is left unchanged.
  if (end == digits || errno == ERANGE || number < INT_MIN || number > INT_MAX) return 0;
  *value = static_cast<int>(number);
  return 1;
}

void mediaCloseSocket(int* fd) {
  // Since *fd becomes -1 after closing, a repeated call does nothing.
  if (fd == nullptr || *fd < 0) return;
  ::shutdown(*fd, SHUT_RDWR);
  ::close(*fd);
  *fd = -1;
}
