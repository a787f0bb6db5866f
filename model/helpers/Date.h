#pragma once
// A point in time as seconds since 1970-01-01 00:00 UTC, fraction kept, the
// form the text and date helpers work on.

#include <chrono>
#include <compare>

namespace camclient::model {

struct Date {
  double secondsSince1970 = 0;

  static Date now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(since).count()};
  }

  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace camclient::model
