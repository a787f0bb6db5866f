/*
 * Reads text lines from a file and sorts each into header, entry or other, with very short lines
 * and # comments giving a default result.
 */
#include "sdk/src/ConfLineParser.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool isLeadingBlank(char c) { return c == ' ' || c == '\t'; }
bool isTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Counted after trimming, so "[a]" and "a=b" just qualify, while "a=" gives the default result. It
// also keeps front() and the header's substr in range.
constexpr std::size_t kShortestMeaningfulLine = 3;

}  // namespace

std::string_view trimConfText(std::string_view text) {
  while (!text.empty() && isLeadingBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isTrailingBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool confNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

ConfLine parseConfLine(std::string_view rawLine) {
  const std::string_view line = trimConfText(rawLine);
  if (line.size() < kShortestMeaningfulLine || line.front() == '#') {
    return {};
  }
  if (line.front() == '[' && line.back() == ']') {
    return {ConfLineKind::Header, trimConfText(line.substr(1, line.size() - 2)), {}};
  }
  // Splits at the first "=", so "k = a=b" gives the name "k" and the value "a=b".
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) {
    return {ConfLineKind::Other, {}, {}};
  }
  return {ConfLineKind::Entry, trimConfText(line.substr(0, equals)),
          trimConfText(line.substr(equals + 1))};
}

ConfLineReader::~ConfLineReader() { std::free(buffer_); }

std::optional<std::string_view> ConfLineReader::next() {
  // getline reuses and may move this buffer, so a returned view holds only until the next call.
  // End of file and a read error both give nullopt; failed() tells them apart.
  const ssize_t length = ::getline(&buffer_, &capacity_, file_);
  if (length < 0) {
    return std::nullopt;
  }
  return std::string_view(buffer_, static_cast<std::size_t>(length));
}

bool ConfLineReader::failed() const { return std::ferror(file_) != 0; }
