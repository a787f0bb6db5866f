#pragma once
// The version banner each codec library writes for its GetVersion call.

#include <cstdint>

namespace tz {

struct LibraryVersion {
  const char* name;  // "Audio" or "Video"
  int major, minor, patch, build;
  const char* buildDate;
};

// The version as one number: major, minor, patch and build bytes.
constexpr std::uint32_t versionNumber(const LibraryVersion& v) {
  return (std::uint32_t(v.major) << 24) | (std::uint32_t(v.minor) << 16) |
         (std::uint32_t(v.patch) << 8) | std::uint32_t(v.build);
}

// Writes "<name> codec lib.ver:a.b.c.d;bulid:<date>;fingerprint:" and a
// 44-character build fingerprint into text when text is not null and length
// is more than 220; returns the version number either way.
std::uint32_t writeVersionText(const LibraryVersion& version, char* text, int length);

}  // namespace tz
