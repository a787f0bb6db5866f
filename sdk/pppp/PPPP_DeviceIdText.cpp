/*
 * Rewrites a typed device ID into groups of capitals and digits joined by dashes, and checks the
 * form of a finished one. The two functions do not call each other; they share the character tests
 * and the 64-character limit on what is read.
 */
#include "sdk/pppp/PPPP_DeviceIdText.h"

#include <cstring>

namespace {

constexpr size_t kMaxRead = 64;

enum class Kind { None, Letter, Digit };

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int PPPP_FormatDID(const char* in, char* out, size_t outSize) {
  if (in == nullptr || out == nullptr) {
    return 0;
  }
  size_t written = 0;
  auto put = [&](char c) {
    if (written < outSize) {
      out[written++] = c;
      return true;
    }
    return false;
  };
  Kind previous = Kind::None;
  for (size_t i = 0; i < kMaxRead && in[i] != '\0'; ++i) {
    char c = in[i];
    if (c == '-') {
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    const Kind kind = isCapital(c) ? Kind::Letter : isDigit(c) ? Kind::Digit : Kind::None;
    if (kind == Kind::None) {
      break;
    }
    const bool startsGroup = kind != previous;
    // The first character gets a dash only when it is a digit, later ones at each change of kind:
    // "12ab" gives "-1", "2", "-A", "B".
    const bool dashFirst = previous == Kind::None ? kind == Kind::Digit : startsGroup;
    // The dash and its character are written separately, so a full buffer can end in a dash:
    // "abc1" with outSize 4 gives "ABC-".
    if ((dashFirst && !put('-')) || !put(c)) {
      break;
    }
    previous = kind;
  }
  return static_cast<int>(written);
}

int PPPP_CheckDIDFormat(const char* text) {
  if (text == nullptr || !isCapital(text[0])) {
    return -1;
  }
  const size_t n = strnlen(text, kMaxRead);
  int dashes = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '-') {
      ++dashes;
    } else if (!isCapital(c) && !isDigit(c)) {
      return -1;
    }
  }
  return dashes == 2 ? 0 : -1;
}
