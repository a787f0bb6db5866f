/*
 * Checks the conversions between dates, timestamp texts and formatted local times. Making a
 * timestamp turns a Date into whole seconds or milliseconds, formatting reads such a text and
 * writes it by a pattern, and parsing goes from a patterned text back to seconds. Formatting and
 * zoneless parsing depend on the process time zone, so those tests set a ScopedTimeZone before
 * their first conversion. Unreadable or unrepresentable input to formatting and parsing gives
 * none.
 */
#include <gtest/gtest.h>

#include "fixtures/model/ScopedTimeZone.h"
#include "model/helpers/DateFormat.h"
#include "model/helpers/Timestamps.h"

namespace camclient::model {
namespace {

using camclient::testing::ScopedTimeZone;

// The two units round differently: 1.9 s gives "1" second but "1900" milliseconds. Rounding the
// milliseconds also absorbs binary error, since 1700000000.123 has no exact double and truncation
// could lose a unit.
TEST(Timestamps, SecondsAndMillisecondsRoundAsTheSignatureNeeds) {
  struct Case {
    double seconds;
    const char* secondsText;
    const char* millisecondsText;
  } const cases[] = {
      {1.0005, "1", "1001"},                      // half a millisecond rounds away from zero
      {1.0004, "1", "1000"}, {1.9, "1", "1900"},  // seconds truncate toward zero
      {-1.9, "-1", "-1900"}, {-0.0005, "0", "-1"},
      {0, "0", "0"},         {1700000000.123, "1700000000", "1700000000123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(makeSecondsTimestamp(Date{c.seconds}), c.secondsText);
    EXPECT_EQ(makeMillisecondsTimestamp(Date{c.seconds}), c.millisecondsText);
  }
}

// Converting an out-of-range double to an integer is undefined in C++, so the value must be
// limited before the cast. Values too large or too small stop at the 64-bit ends, and NaN, which
// has no nearest end, becomes "0".
TEST(Timestamps, DatesBeyondTheIntegerRangeSaturateInsteadOfOverflowing) {
  EXPECT_EQ(makeSecondsTimestamp(Date{1e300}), "9223372036854775807");
  EXPECT_EQ(makeMillisecondsTimestamp(Date{-1e300}), "-9223372036854775808");
  EXPECT_EQ(makeSecondsTimestamp(Date{std::numeric_limits<double>::quiet_NaN()}), "0");
}

// Milliseconds are first cut to whole seconds: 59999 becomes 59 s and stays in minute 00:00.
// Unlike the functions that make timestamps, formatting refuses an excessive value such as "1e40"
// instead of limiting it.
TEST(Timestamps, FormatsMillisecondTextsInTheLocalZone) {
  ScopedTimeZone utc("UTC0");
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  } const cases[] = {
      {"0", "1970.01.01 00:00"},
      {"59999", "1970.01.01 00:00"},  // just under a minute truncates
      {"60000", "1970.01.01 00:01"},
      {"-1500", "1969.12.31 23:59"},  // toward zero: -1 s
      {"1588321800000", "2020.05.01 08:30"},
      {"1.5e12", "2017.07.14 02:40"},
      {"x", std::nullopt},
      {"", std::nullopt},
      {" 0", std::nullopt},
      {"1e40", std::nullopt},  // whole seconds beyond 64 bits
      {"inf", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatMillisecondsTimestamp("yyyy.MM.dd HH:mm", c.text), c.expected);
  }
}

TEST(Timestamps, FollowTheLocalZoneAndItsDaylightSaving) {
  {
    // POSIX zone strings count the offset westward, so "-8" means eight hours ahead of UTC; the
    // part in angle brackets is just the zone's name.
    ScopedTimeZone east("<+08>-8");
    EXPECT_EQ(formatMillisecondsTimestamp("yyyy.MM.dd HH:mm", "0"), "1970.01.01 08:00");
    EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm:ssZ", "0"), "1970-01-01 08:00:00+0800");
  }
  {
    // Daylight saving runs from the second Sunday of March to the first Sunday of November. The
    // offset must therefore come from the formatted date, not from today: July gives -0400 and
    // January -0500.
    ScopedTimeZone newYork("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm Z", "1593606600"), "2020-07-01 08:30 -0400");
    EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm Z", "1577871000"), "2020-01-01 04:30 -0500");
  }
}

TEST(Timestamps, FormatsSecondTextsWithTheirFraction) {
  ScopedTimeZone utc("UTC0");
  EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm:ss", "1588321800.9"), "2020-05-01 08:30:00");
  // Second texts round down: -0.5 falls into the second before the epoch. Truncating toward zero
  // would give 00:00:00 of 1970.
  EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm:ss", "-0.5"), "1969-12-31 23:59:59");
  EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm:ss", "abc"), std::nullopt);
  EXPECT_EQ(formatSecondsTimestamp("yyyy-MM-dd HH:mm:ss", "1e300"), std::nullopt);
}

TEST(Timestamps, ParsesDateTextsWithAPattern) {
  // A zone other than UTC shows which rows depend on it. An offset in the text decides by itself,
  // so the first four rows name the same instant, while the pattern without Z reads 16:30 as local
  // time and subtracts eight hours.
  ScopedTimeZone east("<+08>-8");
  constexpr auto kIso = "yyyy-MM-dd'T'HH:mm:ssZ";
  struct Case {
    const char* pattern;
    const char* text;
    std::optional<std::string> seconds;
  } const cases[] = {
      {kIso, "2020-05-01T08:30:00+0000", "1588321800"},
      {kIso, "2020-05-01T16:30:00+0800", "1588321800"},
      {kIso, "2020-05-01T03:30:00-05:00", "1588321800"},
      {kIso, "2020-05-01T08:30:00Z", "1588321800"},
      {kIso, "1969-12-31T23:59:59+0000", "-1"},
      {"yyyy-MM-dd HH:mm:ss", "2020-05-01 16:30:00", "1588321800"},  // local time, +08
      {kIso, "2020-05-01 08:30:00+0000", std::nullopt},              // no T
      {kIso, "2020-05-01T08:30:00", std::nullopt},                   // no zone
      {kIso, "2020-05-01T08:30:00+0000x", std::nullopt},             // text left over
      {kIso, "2020-13-01T08:30:00+0000", std::nullopt},
      {kIso, "2021-02-29T08:30:00+0000", std::nullopt},
      {kIso, "2020-02-29T24:00:00+0000", std::nullopt},
      {kIso, "", std::nullopt},
      {kIso, "2020-05-01T08:30:0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Impossible dates such as month 13, 29 February 2021 or hour 24 are refused, not carried over
    // into the next month or day.
    EXPECT_EQ(secondsTimestampFromDateText(c.pattern, c.text), c.seconds);
  }
}

TEST(DateFormat, PatternLettersLiteralsAndQuotes) {
  ScopedTimeZone utc("UTC0");
  const Date date{1588321805};  // 2020-05-01 08:30:05
  EXPECT_EQ(formatDate(date, "yyyy-MM-dd HH:mm:ss"), "2020-05-01 08:30:05");
  EXPECT_EQ(formatDate(date, "yy/M/d H:m:s"), "20/5/1 8:30:5");
  // Quoted text is copied as it is, and a doubled quote stands for one apostrophe both inside and
  // outside quotes.
  EXPECT_EQ(formatDate(date, "'at' HH 'o''clock' ''"), "at 08 o'clock '");
  EXPECT_EQ(formatDate(date, "dd.MM."), "01.05.");
  EXPECT_EQ(dayString(date), "2020-05-01");
  EXPECT_EQ(minuteString(date), "2020-05-01 08:30");
  EXPECT_EQ(timeString(date), "08:30");
  EXPECT_EQ(formatDate(Date{std::numeric_limits<double>::infinity()}, "yyyy"), std::nullopt);
}

// Years and months are added first, the day is then limited to the length of the new month, and
// the days come last. For 13 months and -31 days, 2020-01-31 moves to 2021-02-28 and then back to
// 2021-01-28; taking the days first would end on 2021-01-31.
TEST(DateFormat, AddsCalendarComponentsWithoutWrapping) {
  ScopedTimeZone utc("UTC0");
  const Date jan31{1580466600};  // 2020-01-31 10:30
  constexpr auto kPattern = "yyyy-MM-dd HH:mm";
  EXPECT_EQ(formatDateByAdding(jan31, 0, 1, 0, kPattern),
            "2020-02-29 10:30");  // clamped to the month
  EXPECT_EQ(formatDateByAdding(jan31, 1, 1, 0, kPattern), "2021-02-28 10:30");
  EXPECT_EQ(formatDateByAdding(jan31, 0, 0, 1, kPattern), "2020-02-01 10:30");  // days carry over
  EXPECT_EQ(formatDateByAdding(jan31, 0, -2, 0, kPattern), "2019-11-30 10:30");
  EXPECT_EQ(formatDateByAdding(jan31, 0, 13, -31, kPattern), "2021-01-28 10:30");
  // A year that cannot be represented gives none instead of wrapping around.
  EXPECT_EQ(formatDateByAdding(jan31, INT32_MAX, 0, 0, kPattern), std::nullopt);
}

}  // namespace
}  // namespace camclient::model
