#pragma once
// Formatting and parsing dates with a pattern in the process's local time
// zone (TZ). Pattern letters: y (year; "yy" its last two digits), M (month),
// d (day), H (hour 0-23), m (minute), s (second), each padded to the number
// of letters; Z (UTC offset as +hhmm). 'text' is literal text and '' a
// quote; every other character stands for itself.

#include <optional>
#include <string>
#include <string_view>

#include "model/helpers/Date.h"

namespace camclient::model {

// None when the date has no calendar form (not finite, or beyond the years
// the system's calendar handles).
std::optional<std::string> formatDate(Date date, std::string_view pattern);

// The date that `text` spells in `pattern`, the whole text consumed and every
// field in range; local time unless the pattern has a Z field. Fields the
// pattern lacks default to 1970-01-01 00:00:00.
std::optional<Date> parseDate(std::string_view text, std::string_view pattern);

// formatDate with "yyyy-MM-dd", "yyyy-MM-dd HH:mm" and "HH:mm".
std::optional<std::string> dayString(Date date);
std::optional<std::string> minuteString(Date date);
std::optional<std::string> timeString(Date date);

// The date plus years, months and days in the Gregorian calendar (a day past
// the end of the new month becomes its last day; the time of day stays),
// formatted with `pattern`; none when the calendar gives no date.
std::optional<std::string> formatDateByAdding(Date date, int years, int months, int days,
                                              std::string_view pattern);

}  // namespace camclient::model
