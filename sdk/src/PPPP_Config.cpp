#include "sdk/src/PPPP_Config.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/src/ConfLineParser.h"
#include "sdk/src/ReplacementFile.h"

namespace {

constexpr int kCannotOpen = -1;
constexpr int kTempFileFailed = -1;
constexpr int kSourceFailed = -2;
constexpr int kWriteFailed = -3;
constexpr int kBufferTooSmall = -3;
constexpr int kBadArgument = -4;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr openForReading(const char* path) { return FilePtr(std::fopen(path, "re")); }

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// A section and key that, written as "[section]" and "key=...", read back as
// that section and that entry.
bool isWritableName(const char* section, const char* key) {
  if (section == nullptr || key == nullptr) {
    return false;
  }
  const std::string_view trimmedSection = trimConfText(section);
  const std::string_view trimmedKey = trimConfText(key);
  return !trimmedSection.empty() && !hasLineBreak(section) && !trimmedKey.empty() &&
         !hasLineBreak(key) && std::strchr(key, '=') == nullptr && trimmedKey.front() != '#' &&
         trimmedKey.front() != '[';
}

bool writeText(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Formats a printf-style value of any length.
bool formatValue(std::string& value, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    return false;
  }
  value.resize(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(value.data(), value.size(), format, args);
  value.resize(static_cast<std::size_t>(length));
  return true;
}

// Copies the configuration `source` (null: empty) into a replacement for
// `path`, writing `entry` (a whole line, or "" to drop the key) in place of
// the first entry `key` of the first `section`, or before the header that
// ends that section without one; after that the rest is copied unchanged.
// With `appendIfMissing`, an entry not placed that way goes at the end,
// after a header for its section unless the file ends inside it.
int rewriteEntry(const char* path, std::FILE* source, const char* section, const char* key,
                 std::string_view entry, bool appendIfMissing) {
  ReplacementFile replacement(path);
  if (!replacement.isOpen()) {
    return kTempFileFailed;
  }
  if (source != nullptr && !replacement.copyPermissionsFrom(::fileno(source))) {
    return kWriteFailed;
  }
  std::FILE* out = replacement.stream();
  ConfSectionTracker tracker(section);
  bool placed = false;
  bool endsWithLineBreak = true;
  if (source != nullptr) {
    ConfLineReader reader(source);
    while (const auto raw = reader.next()) {
      endsWithLineBreak = raw->back() == '\n';
      std::string_view copy = *raw;
      if (!placed) {
        const ConfLine line = parseConfLine(*raw);
        if (line.kind == ConfLineKind::Header && tracker.inWanted()) {
          placed = true;  // the section ends without the key
          if (!writeText(out, entry)) {
            return kWriteFailed;
          }
        } else if (line.kind == ConfLineKind::Header) {
          tracker.enter(line.name);
        } else if (tracker.isWantedKey(line, key)) {
          placed = true;
          copy = entry;
        }
      }
      if (!writeText(out, copy)) {
        return kWriteFailed;
      }
    }
    if (reader.failed()) {
      return kSourceFailed;
    }
  }
  if (!placed && appendIfMissing) {
    // A last line without its line end must not run into what follows.
    const bool appended = (endsWithLineBreak || writeText(out, "\n")) &&
                          (tracker.inWanted() || (writeText(out, "[") && writeText(out, section) &&
                                                  writeText(out, "]\n"))) &&
                          writeText(out, entry);
    if (!appended) {
      return kWriteFailed;
    }
  }
  return replacement.commit() ? 0 : kWriteFailed;
}

}  // namespace

int ConfGetValue(const char* path, const char* section, const char* key, const char* format, ...) {
  if (path == nullptr || section == nullptr || key == nullptr || format == nullptr) {
    return kBadArgument;
  }
  const FilePtr file = openForReading(path);
  if (!file) {
    return kCannotOpen;
  }
  ConfSectionTracker tracker(section);
  ConfLineReader reader(file.get());
  while (const auto raw = reader.next()) {
    const ConfLine line = parseConfLine(*raw);
    if (line.kind == ConfLineKind::Header) {
      tracker.enter(line.name);
    } else if (tracker.isWantedKey(line, key)) {
      const std::string value(line.value);
      va_list args;
      va_start(args, format);
      const int converted = std::vsscanf(value.c_str(), format, args);
      va_end(args);
      // An empty value converts nothing; EOF would read as "cannot open".
      return converted == EOF ? 0 : converted;
    }
  }
  return reader.failed() ? kCannotOpen : 0;
}

int ConfGetSection(const char* path, const char* section, char* out, std::size_t outSize) {
  if (path == nullptr || section == nullptr || out == nullptr || outSize == 0) {
    return kBadArgument;
  }
  out[0] = '\0';
  const FilePtr file = openForReading(path);
  if (!file) {
    return kCannotOpen;
  }
  ConfSectionTracker tracker(section);
  ConfLineReader reader(file.get());
  bool found = false;
  std::size_t used = 0;
  std::string entry;
  while (const auto raw = reader.next()) {
    const ConfLine line = parseConfLine(*raw);
    if (line.kind == ConfLineKind::Header) {
      found = tracker.enter(line.name) || found;
      continue;
    }
    if (!tracker.inWanted() || line.kind != ConfLineKind::Entry) {
      continue;
    }
    entry.assign(section).append(" ").append(line.name).append(" ").append(line.value).append("\n");
    if (entry.size() >= outSize - used) {
      return kBufferTooSmall;
    }
    std::memcpy(out + used, entry.data(), entry.size());
    used += entry.size();
    out[used] = '\0';
  }
  if (reader.failed()) {
    return kCannotOpen;
  }
  return found ? 1 : 0;
}

int ConfSetValue(const char* path, const char* section, const char* key, const char* format, ...) {
  if (path == nullptr || format == nullptr || !isWritableName(section, key)) {
    return kBadArgument;
  }
  std::string value;
  va_list args;
  va_start(args, format);
  const bool formatted = formatValue(value, format, args);
  va_end(args);
  if (!formatted || hasLineBreak(value)) {
    return kBadArgument;
  }

  const FilePtr source = openForReading(path);
  if (!source) {
    return kSourceFailed;
  }
  const std::string entry = std::string(key) + "=" + value + "\n";
  return rewriteEntry(path, source.get(), section, key, entry, true);
}

int ConfDeleteKey(const char* path, const char* section, const char* key) {
  if (path == nullptr || !isWritableName(section, key)) {
    return kBadArgument;
  }
  const FilePtr source = openForReading(path);
  // Only a file that does not exist counts as empty; one that exists but
  // cannot be read must not be replaced by an empty file.
  if (!source && errno != ENOENT) {
    return kSourceFailed;
  }
  return rewriteEntry(path, source.get(), section, key, "", false);
}
