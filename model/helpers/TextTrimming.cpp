/*
 * Trims, compares and cuts texts. The trimming functions differ only in the set of code points
 * they pass to one shared template, which decodes the text, moves inward from both ends and copies
 * the bytes between. The blank test builds on the white-space trim, so a text holding only a line
 * break is not blank. Removal and comparison work on bytes, without decoding.
 */
#include "model/helpers/TextTrimming.h"

#include <algorithm>
#include <vector>

#include "model/helpers/Utf8.h"

namespace camclient::model {

namespace {

bool isSpaceSeparatorOrTab(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isNewline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

template <class Pred>
std::string trimWhere(std::string_view text, Pred inSet) {
  // An invalid byte stops the trim even if the set holds U+FFFD, the value it decodes to.
  const auto points = utf8::codePoints(text);
  std::size_t first = 0;
  while (first < points.size() && points[first].valid && inSet(points[first].value)) ++first;
  std::size_t last = points.size();
  while (last > first && points[last - 1].valid && inSet(points[last - 1].value)) --last;
  if (first == last) return {};
  const std::size_t begin = points[first].offset;
  // Offsets count bytes, not code points: for U+3000 followed by "a", begin is 3 and end is 4.
  const std::size_t end = points[last - 1].offset + points[last - 1].length;
  return std::string(text.substr(begin, end - begin));
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isBlank(std::string_view text) { return trimmingWhitespaces(text).empty(); }

std::string trimmingWhitespaces(std::string_view text) {
  return trimWhere(text, isSpaceSeparatorOrTab);
}

std::string trimmingWhitespacesAndNewlines(std::string_view text) {
  return trimWhere(text, [](char32_t c) { return isSpaceSeparatorOrTab(c) || isNewline(c); });
}

std::string trimmingCharactersInString(std::string_view text, std::string_view characters) {
  std::vector<char32_t> set;
  for (const auto& cp : utf8::codePoints(characters)) {
    if (cp.valid) set.push_back(cp.value);
  }
  return trimWhere(text,
                   [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
}

std::string removingOccurrences(std::string_view text, std::string_view target) {
  // An empty target would match at pos without advancing it, and the loop would never end.
  if (target.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const auto hit = text.find(target, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    // The search resumes in the original text, so a match formed by the removal stays: "aabb"
    // without "ab" gives "ab".
    pos = hit + target.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool equalsIgnoringCase(const std::optional<std::string>& first,
                        const std::optional<std::string>& second) {
  if (!first || !second) return !first && !second;
  return std::equal(first->begin(), first->end(), second->begin(), second->end(),
                    [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

}  // namespace camclient::model
