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

bool writeEntry(std::FILE* out, std::string_view key, std::string_view value) {
    return writeText(out, key) && writeText(out, "=") && writeText(out, value) &&
           writeText(out, "\n");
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

// Copies `source` (null: empty) into a replacement for `path` through
// `edit`, which writes each line or its change, then moves it into place.
// `edit(line, out)` returns false on a write error; `finish(out, endsWithLineBreak)`
// writes what goes at the end.
template <typename Edit, typename Finish>
int rewriteFile(const char* path, std::FILE* source, Edit edit, Finish finish) {
    ReplacementFile replacement(path);
    if (!replacement.isOpen()) {
        return kTempFileFailed;
    }
    if (source != nullptr && !replacement.copyPermissionsFrom(::fileno(source))) {
        return kWriteFailed;
    }
    std::FILE* out = replacement.stream();
    bool endsWithLineBreak = true;
    if (source != nullptr) {
        ConfLineReader reader(source);
        while (const auto line = reader.next()) {
            if (!edit(*line, out)) {
                return kWriteFailed;
            }
            endsWithLineBreak = line->back() == '\n';
        }
        if (reader.failed()) {
            return kSourceFailed;
        }
    }
    if (!finish(out, endsWithLineBreak)) {
        return kWriteFailed;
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
    ConfSectionTracker tracker(section);
    bool written = false;
    auto edit = [&](std::string_view raw, std::FILE* out) {
        if (written) {
            return writeText(out, raw);
        }
        const ConfLine line = parseConfLine(raw);
        if (line.kind == ConfLineKind::Header) {
            if (tracker.inWanted()) {
                // The wanted section ends without the key: add it as its last line.
                written = true;
                return writeEntry(out, key, value) && writeText(out, raw);
            }
            tracker.enter(line.name);
        } else if (tracker.isWantedKey(line, key)) {
            written = true;
            return writeEntry(out, key, value);
        }
        return writeText(out, raw);
    };
    auto finish = [&](std::FILE* out, bool endsWithLineBreak) {
        if (written) {
            return true;
        }
        // A last line without its line end must not run into what follows.
        if (!endsWithLineBreak && !writeText(out, "\n")) {
            return false;
        }
        if (!tracker.inWanted() &&
            !(writeText(out, "[") && writeText(out, section) && writeText(out, "]\n"))) {
            return false;
        }
        return writeEntry(out, key, value);
    };
    return rewriteFile(path, source.get(), edit, finish);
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
    ConfSectionTracker tracker(section);
    bool done = false;
    auto edit = [&](std::string_view raw, std::FILE* out) {
        if (done) {
            return writeText(out, raw);
        }
        const ConfLine line = parseConfLine(raw);
        if (line.kind == ConfLineKind::Header) {
            if (tracker.inWanted()) {
                done = true;
            } else {
                tracker.enter(line.name);
            }
        } else if (tracker.isWantedKey(line, key)) {
            done = true;
            return true;
        }
        return writeText(out, raw);
    };
    auto finish = [](std::FILE*, bool) { return true; };
    return rewriteFile(path, source.get(), edit, finish);
}
