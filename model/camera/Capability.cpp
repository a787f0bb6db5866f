/*
 * Parses the resolution text with one splitter used twice, at commas for the items and then at
 * colons within each item.
 */
#include "model/camera/Capability.h"

#include <string_view>

#include "model/helpers/TextTrimming.h"

namespace camclient::model {

namespace {

// Every piece between separators, empty pieces kept.
std::vector<std::string_view> splitAll(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

std::vector<QualityModel> WCapability::qualitiesArr() const {
  std::vector<QualityModel> list;
  if (!qualities) return list;
  for (const auto item : splitAll(*qualities, ',')) {
    const auto parts = splitAll(item, ':');
    // "1:HD" gives two parts and is kept; "HD" gives one and "1:HD:x" three, so both are skipped.
    // Empty text yields one empty piece, which fails here too.
    if (parts.size() != 2) continue;
    list.emplace_back(trimmingWhitespaces(parts[1]), trimmingWhitespaces(parts[0]));
  }
  return list;
}

}  // namespace camclient::model
