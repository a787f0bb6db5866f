/*
 * Turns a whole text into a number or a flag. The three number parsers share one template, which
 * strips a leading plus sign and accepts a result only when std::from_chars has consumed every
 * character; the flag parser needs just a blank test.
 */
#include "model/helpers/TextParsing.h"

#include <charconv>
#include <system_error>

#include "model/helpers/TextTrimming.h"

namespace camclient::model {

namespace {

template <class T>
std::optional<T> parseWhole(std::string_view text) {
  // from_chars takes a "-" but not a "+"; a "+" may only precede a digit or a point.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without the sign check "+-5" would lose its plus and parse as -5.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  const auto* begin = text.data();
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The pointer check rejects trailing text: "12a" converts to 12 but stops before the "a".
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> parseIntValue(std::string_view text) {
  return parseWhole<std::int64_t>(text);
}

std::optional<double> parseDoubleValue(std::string_view text) { return parseWhole<double>(text); }

std::optional<float> parseFloatValue(std::string_view text) { return parseWhole<float>(text); }

bool boolValueOfText(std::string_view text) { return !(isBlank(text) || text == "0"); }

}  // namespace camclient::model
