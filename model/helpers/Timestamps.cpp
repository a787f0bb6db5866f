/*
 * Converts between dates and time-stamp texts. Dates become decimal texts by dropping or rounding
 * the fraction and then passing through a saturating integer conversion. Time-stamp texts are
 * parsed as doubles and handed to formatDate, and a text that fails to parse yields none before
 * that call.
 */
#include "model/helpers/Timestamps.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/helpers/DateFormat.h"
#include "model/helpers/TextParsing.h"

namespace camclient::model {

namespace {

// A whole-valued double as a 64-bit integer, saturated at the ends of the
// range (and 0 for NaN) instead of overflowing.
std::int64_t saturatingInt64(double whole) {
  if (std::isnan(whole)) return 0;
  // The limit is 2^63, which a double holds exactly, unlike the largest 64-bit integer. Hence >=
  // here but < below, where -2^63 itself still fits.
  if (whole >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (whole < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(whole);
}

}  // namespace

std::string makeSecondsTimestamp(Date date) {
  return std::to_string(saturatingInt64(std::trunc(date.secondsSince1970)));
}

std::string makeMillisecondsTimestamp(Date date) {
  // Scaling comes before rounding so that milliseconds survive: 1.2346 s becomes 1234.6 and then
  // "1235".
  return std::to_string(saturatingInt64(std::round(date.secondsSince1970 * 1000.0)));
}

std::optional<std::string> formatMillisecondsTimestamp(std::string_view pattern,
                                                       std::string_view milliseconds) {
  const auto value = parseDoubleValue(milliseconds);
  if (!value) return std::nullopt;
  const double seconds = std::trunc(*value / 1000.0);
  // std::from_chars also accepts "inf" and "nan"; this test turns them into none, as it does
  // seconds outside the signed 64-bit range.
  if (!std::isfinite(seconds) || seconds < -9223372036854775808.0 ||
      seconds >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return formatDate(Date{seconds}, pattern);
}

std::optional<std::string> formatSecondsTimestamp(std::string_view pattern,
                                                  std::string_view seconds) {
  const auto value = parseDoubleValue(seconds);
  if (!value) return std::nullopt;
  return formatDate(Date{*value}, pattern);
}

std::optional<std::string> secondsTimestampFromDateText(std::string_view pattern,
                                                        std::string_view dateText) {
  const auto date = parseDate(dateText, pattern);
  if (!date) return std::nullopt;
  return makeSecondsTimestamp(*date);
}

}  // namespace camclient::model
