/*
 * Cuts pieces out of a text around markers, with endOfMarker as the shared search whose offset
 * each function turns into a range. Offsets are in bytes; only the function that takes a length
 * counts UTF-16 units, so it alone validates and decodes the text. Results are copies that do not
 * depend on the argument.
 */
#include "model/helpers/Substrings.h"

#include "model/helpers/Utf8.h"

namespace camclient::model {

namespace {

// Byte offset just after the first `marker` in `text`, from `from` on.
std::optional<std::size_t> endOfMarker(std::string_view text, std::string_view marker,
                                       std::size_t from = 0) {
  // find() would report an empty marker as a hit at `from`.
  if (marker.empty()) return std::nullopt;
  const auto hit = text.find(marker, from);
  if (hit == std::string_view::npos) return std::nullopt;
  return hit + marker.size();
}

}  // namespace

std::optional<std::string> substringAfterMarkerWithLength(std::string_view marker,
                                                          std::size_t length,
                                                          std::string_view text) {
  if (!utf8::isValid(text)) return std::nullopt;
  const auto start = endOfMarker(text, marker);
  if (!start) return std::nullopt;
  std::size_t units = 0;
  std::size_t offset = *start;
  while (units < length) {
    if (offset >= text.size()) return std::nullopt;
    const auto cp = utf8::decodeAt(text, offset);
    // Characters beyond U+FFFF count as two units, so "a" and an emoji together make 3.
    units += utf8::utf16Units(cp.value);
    offset += cp.length;
  }
  if (units != length) return std::nullopt;  // the count ends inside a surrogate pair
  return std::string(text.substr(*start, offset - *start));
}

std::optional<std::string> substringBetween(std::string_view text, std::string_view start,
                                            std::string_view end) {
  const auto from = endOfMarker(text, start);
  if (!from) return std::nullopt;
  if (end.empty()) return std::nullopt;
  // Searching after the start marker lets both markers be equal: "|a|b" with "|" twice gives "a".
  const auto until = text.find(end, *from);
  if (until == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(*from, until - *from));
}

std::optional<std::string> substringBeforeMarker(std::string_view text, std::string_view marker) {
  const auto after = endOfMarker(text, marker);
  if (!after) return std::nullopt;
  // Steps back over the marker to where it begins.
  return std::string(text.substr(0, *after - marker.size()));
}

std::optional<std::string> substringAfterMarker(std::string_view text, std::string_view marker) {
  const auto after = endOfMarker(text, marker);
  if (!after) return std::nullopt;
  return std::string(text.substr(*after));
}

}  // namespace camclient::model
