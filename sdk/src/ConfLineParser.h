#pragma once
// Line-level reading of the SDK's sectioned configuration files: what one
// line is (section header, key=value entry, or something to copy as it is)
// and a reader that hands out whole lines of any length.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

enum class ConfLineKind {
  Ignored,  // shorter than three characters after trimming, or a "#" comment
  Header,   // "[name]"
  Entry,    // "key = value"
  Other,    // anything else; belongs to no entry
};

struct ConfLine {
  ConfLineKind kind = ConfLineKind::Ignored;
  std::string_view name;   // section of a header, key of an entry (trimmed)
  std::string_view value;  // value of an entry (trimmed)
};

// Strips spaces and tabs in front and spaces, tabs, CR and LF at the end.
std::string_view trimConfText(std::string_view text);

// Section names and keys compare without regard to (ASCII) case.
bool confNamesEqual(std::string_view a, std::string_view b);

ConfLine parseConfLine(std::string_view rawLine);

// Hands out the lines of an open stream one by one, each with its line end
// when it has one, so that a copy written back is byte for byte the same.
class ConfLineReader {
 public:
  explicit ConfLineReader(std::FILE* file) : file_(file) {}
  ~ConfLineReader();
  ConfLineReader(const ConfLineReader&) = delete;
  ConfLineReader& operator=(const ConfLineReader&) = delete;

  // The next line, valid until the following call; nothing at the end of
  // the stream or on a read error.
  std::optional<std::string_view> next();
  // True when reading stopped because of an error rather than the end.
  bool failed() const;

 private:
  std::FILE* file_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
};

// Tracks which section the lines of a file belong to.
class ConfSectionTracker {
 public:
  explicit ConfSectionTracker(std::string_view wanted) : wanted_(trimConfText(wanted)) {}
  // Feeds one header; returns true when it opens the wanted section.
  bool enter(std::string_view headerName) {
    inWanted_ = confNamesEqual(headerName, wanted_);
    return inWanted_;
  }
  bool inWanted() const { return inWanted_; }
  bool isWantedKey(const ConfLine& line, std::string_view key) const {
    return inWanted_ && line.kind == ConfLineKind::Entry &&
           confNamesEqual(line.name, trimConfText(key));
  }

 private:
  std::string_view wanted_;
  bool inWanted_ = false;
};
