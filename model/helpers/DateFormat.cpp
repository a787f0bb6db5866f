/*
 * Converts between dates and patterned text, with one tokenizer serving both directions so that
 * they read a pattern alike. Formatting floors the date to whole seconds, takes its local calendar
 * fields and writes them token by token. Parsing walks the tokens while a Reader consumes the
 * text, checks the ranges, then computes the seconds itself when an offset was read or leaves
 * local time to mktime. Date addition changes the calendar fields, lets mktime normalize them and
 * ends in the formatter.
 */
#include "model/helpers/DateFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace camclient::model {

namespace {

// A run of one letter is a single token, so "yyyy" has the letter y and count 4.
struct Token {
  bool isField;
  char letter;       // for a field
  int count;         // for a field
  std::string text;  // for a literal
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters outside this set count as literal text, so the T in "yyyy-MM-ddTHH" needs no quotes.
bool isKnownField(char c) {
  return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's' || c == 'Z';
}

std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> tokens;
  auto appendLiteral = [&](std::string_view s) {
    // Literal text is added to a preceding literal token, so two literals never stand side by
    // side.
    if (tokens.empty() || tokens.back().isField) tokens.push_back({false, 0, 0, {}});
    tokens.back().text.append(s);
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        appendLiteral("'");
        i += 2;
        continue;
      }
      // A quoted literal runs to the next lone quote; '' inside it is a quote.
      std::size_t j = i + 1;
      std::string text;
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            text.push_back('\'');
            j += 2;
            continue;
          }
          // Steps over the closing quote; without one, the literal takes the rest of the pattern.
          ++j;
          break;
        }
        text.push_back(pattern[j++]);
      }
      appendLiteral(text);
      i = j;
    } else if (isAsciiLetter(c) && isKnownField(c)) {
      std::size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      tokens.push_back({true, c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      appendLiteral(pattern.substr(i, 1));
      ++i;
    }
  }
  return tokens;
}

// The width counts digits only and never shortens a number: -5 at width 4 gives "-0005", 2024 at
// width 1 gives "2024".
std::string padded(std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Whole seconds of a date, or none when they do not fit a 64-bit time.
std::optional<std::int64_t> wholeSeconds(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  // Flooring picks the second that contains the moment also before 1970, so -0.5 becomes -1 and
  // not 0.
  const double floored = std::floor(seconds);
  // The bounds lie just inside the 64-bit range, because converting a double beyond it is
  // undefined.
  if (floored < -9.2e18 || floored > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(floored);
}

std::optional<std::tm> localFields(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  // Fails when the year does not fit the int in std::tm.
  if (localtime_r(&t, &fields) == nullptr) return std::nullopt;
  return fields;
}

std::string formatFields(const std::tm& tm, std::string_view pattern) {
  std::string out;
  const std::int64_t year = std::int64_t{tm.tm_year} + 1900;
  for (const auto& token : tokenize(pattern)) {
    if (!token.isField) {
      out += token.text;
      continue;
    }
    switch (token.letter) {
      case 'y':
        out += token.count == 2 ? padded((year < 0 ? -year : year) % 100, 2)
                                : padded(year, token.count);
        break;
      case 'M':
        out += padded(tm.tm_mon + 1, token.count);
        break;
      case 'd':
        out += padded(tm.tm_mday, token.count);
        break;
      case 'H':
        out += padded(tm.tm_hour, token.count);
        break;
      case 'm':
        out += padded(tm.tm_min, token.count);
        break;
      case 's':
        out += padded(tm.tm_sec, token.count);
        break;
      case 'Z': {
        // Seconds east of UTC. The sign is written first and the rest uses the magnitude, so
        // -12600 gives 210 minutes and "-0330".
        const long offset = tm.tm_gmtoff;
        const long minutes = (offset < 0 ? -offset : offset) / 60;
        out += offset < 0 ? '-' : '+';
        out += padded(minutes / 60, 2) + padded(minutes % 60, 2);
        break;
      }
    }
  }
  return out;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years too, so year -1 falls in era -1 and `yoe` stays within 0 to
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The fraction gives the days before each month counted from March, for example (153 * 1 + 2) /
  // 5 = 31 for April.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era 4 gives 584388
  // and `doe` is 135080, which add up to 719468 and leave 0.
  return era * 146097 + doe - 719468;
}

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table.
int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A cursor over a text it does not own. A failed match leaves the position where it was, and
// `pos_` must not pass the end, so callers of skip() peek first.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool literal(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  // One to `maxDigits` decimal digits.
  std::optional<int> number(std::size_t maxDigits) {
    std::size_t n = 0;
    int value = 0;
    // Stopping at `maxDigits` lets fields stand without separators: "20240115" under "yyyyMMdd"
    // reads as 2024, 1 and 15. The widths passed here, at most 4, also keep `value` from
    // overflowing.
    while (n < maxDigits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_, ++n;
    }
    if (n == 0) return std::nullopt;
    return value;
  }
  std::optional<char> peek() const {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
  }
  void skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// "Z", or a sign with hh, hhmm or hh:mm; seconds east of UTC.
std::optional<long> readOffset(Reader& in) {
  const auto sign = in.peek();
  if (!sign) return std::nullopt;
  if (*sign == 'Z') {
    in.skip();
    return 0L;
  }
  if (*sign != '+' && *sign != '-') return std::nullopt;
  in.skip();
  const auto hours = in.number(2);
  if (!hours || *hours > 23) return std::nullopt;
  int minutes = 0;
  // The colon and the minutes are optional: "+05:30" and "+0530" both give (5 * 60 + 30) * 60 =
  // 19800, and "+05" gives 18000.
  if (in.peek() == ':') in.skip();
  if (const auto next = in.peek(); next && *next >= '0' && *next <= '9') {
    const auto m = in.number(2);
    if (!m || *m > 59) return std::nullopt;
    minutes = *m;
  }
  const long offset = (*hours * 60L + minutes) * 60L;
  return *sign == '-' ? -offset : offset;
}

}  // namespace

std::optional<std::string> formatDate(Date date, std::string_view pattern) {
  const auto seconds = wholeSeconds(date.secondsSince1970);
  if (!seconds) return std::nullopt;
  const auto fields = localFields(*seconds);
  if (!fields) return std::nullopt;
  return formatFields(*fields, pattern);
}

std::optional<Date> parseDate(std::string_view text, std::string_view pattern) {
  std::int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::optional<long> offset;
  Reader in(text);
  for (const auto& token : tokenize(pattern)) {
    if (!token.isField) {
      if (!in.literal(token.text)) return std::nullopt;
      continue;
    }
    if (token.letter == 'Z') {
      offset = readOffset(in);
      if (!offset) return std::nullopt;
      continue;
    }
    // Apart from the year, the letter count does not matter here: "M" and "MM" both accept one or
    // two digits.
    const std::size_t width = token.letter == 'y' ? (token.count == 2 ? 2 : 4) : 2;
    const auto value = in.number(width);
    if (!value) return std::nullopt;
    switch (token.letter) {
      case 'y':
        // Two-digit years all fall in 2000 to 2099.
        year = token.count == 2 ? 2000 + *value : *value;
        break;
      case 'M':
        month = *value;
        break;
      case 'd':
        day = *value;
        break;
      case 'H':
        hour = *value;
        break;
      case 'm':
        minute = *value;
        break;
      case 's':
        second = *value;
        break;
    }
  }
  if (!in.done()) return std::nullopt;
  // Checked after the loop because the day's limit depends on a month and year that may come later
  // in the pattern. The month test must precede daysInMonth, and mktime would otherwise roll
  // February 30 into March.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  if (offset) {
    const std::int64_t days = daysFromCivil(year, month, day);
    // The offset is subtracted to reach UTC, so 12:00 at +0200 becomes 10:00.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - *offset;
    return Date{static_cast<double>(seconds)};
  }
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // mktime sets it on success; -1 is also a valid time
  const std::time_t t = std::mktime(&tm);
  if (tm.tm_wday < 0) return std::nullopt;
  return Date{static_cast<double>(t)};
}

std::optional<std::string> dayString(Date date) { return formatDate(date, "yyyy-MM-dd"); }
std::optional<std::string> minuteString(Date date) { return formatDate(date, "yyyy-MM-dd HH:mm"); }
std::optional<std::string> timeString(Date date) { return formatDate(date, "HH:mm"); }

std::optional<std::string> formatDateByAdding(Date date, int years, int months, int days,
                                              std::string_view pattern) {
  const auto seconds = wholeSeconds(date.secondsSince1970);
  if (!seconds) return std::nullopt;
  const auto start = localFields(*seconds);
  if (!start) return std::nullopt;
  // Set aside because std::tm holds whole seconds, and added back after mktime.
  const double fraction = date.secondsSince1970 - static_cast<double>(*seconds);

  std::int64_t year = std::int64_t{start->tm_year} + 1900 + years;
  std::int64_t monthIndex = std::int64_t{start->tm_mon} + months;  // 0-based, may leave 0..11
  // Division rounds down, so one month before January has index -1, which takes one year off and
  // becomes 11, December.
  year += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  monthIndex = ((monthIndex % 12) + 12) % 12;
  if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX) return std::nullopt;
  const int month = static_cast<int>(monthIndex) + 1;

  std::tm tm = *start;
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = month - 1;
  // The day is limited before `days` is added, so January 31, 2024 plus one month and one day
  // passes February 29 and ends on March 1.
  tm.tm_mday = std::min(start->tm_mday, daysInMonth(year, month));
  // Tests against the limits before adding, since signed overflow is undefined.
  if ((days > 0 && tm.tm_mday > INT32_MAX - days) || (days < 0 && tm.tm_mday < INT32_MIN - days))
    return std::nullopt;
  // May leave the month; mktime carries it over, turning January 32 into February 1.
  tm.tm_mday += days;
  // The new date may lie on the other side of a clock change, so the starting date's flag must not
  // be kept.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;
  const std::time_t t = std::mktime(&tm);
  if (tm.tm_wday < 0) return std::nullopt;
  return formatDate(Date{static_cast<double>(t) + fraction}, pattern);
}

}  // namespace camclient::model
