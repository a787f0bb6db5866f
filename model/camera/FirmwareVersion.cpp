/*
 * Orders two version texts by cutting both at the dots and comparing the parts in pairs, where the
 * first unequal pair decides the result. A text that runs out of parts is filled up with "0", so
 * "1.2" equals "1.2.0". The parts are views into the two arguments, so they hold only as long as
 * those texts do.
 */
#include "model/camera/FirmwareVersion.h"

#include <algorithm>
#include <vector>

namespace camclient::model {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> splitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

int sign(int v) { return (v > 0) - (v < 0); }

// Digit runs as numbers (by length once leading zeros are gone, then digit
// by digit), everything else byte by byte; a prefix sorts first.
int comparePart(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      auto na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // A run of zeros finds nothing and yields npos, which the minimum cuts to the run's length,
      // so "00" becomes empty and equals "0".
      na.remove_prefix(std::min(na.find_first_not_of('0'), na.size()));
      nb.remove_prefix(std::min(nb.find_first_not_of('0'), nb.size()));
      // Without leading zeros more digits mean a larger number, so "9" sorts before "10" with no
      // conversion that could overflow.
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (const int c = na.compare(nb); c != 0) return sign(c);
      i = ei, j = ej;
      continue;
    }
    // Compared unsigned so that bytes above 0x7F sort after ASCII.
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i, ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  const auto pa = splitParts(a), pb = splitParts(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t k = 0; k < n; ++k) {
    const auto x = k < pa.size() ? pa[k] : std::string_view("0");
    const auto y = k < pb.size() ? pb[k] : std::string_view("0");
    if (const int c = comparePart(x, y); c != 0) return c;
  }
  return 0;
}

}  // namespace camclient::model
