#pragma once
// Time stamps as decimal texts, as the request signature and the session's
// expiry times carry them, and dates formatted from time-stamp texts in the
// local time zone (see DateFormat.h for the patterns).

#include <optional>
#include <string>
#include <string_view>

#include "model/helpers/Date.h"

namespace camclient::model {

// Whole seconds since 1970, truncated toward zero ("-1" for 1.9 s before).
std::string makeSecondsTimestamp(Date date);

// Milliseconds since 1970, rounded to nearest with halves away from zero.
std::string makeMillisecondsTimestamp(Date date);

// A millisecond time-stamp text, truncated toward zero to whole seconds and
// formatted; none when the text is no number or the seconds fit no date.
std::optional<std::string> formatMillisecondsTimestamp(std::string_view pattern,
                                                       std::string_view milliseconds);

// A second time-stamp text (fraction kept) formatted; none as above.
std::optional<std::string> formatSecondsTimestamp(std::string_view pattern,
                                                  std::string_view seconds);

// makeSecondsTimestamp of the date that `dateText` spells in `pattern`; none
// when it does not parse.
std::optional<std::string> secondsTimestampFromDateText(std::string_view pattern,
                                                        std::string_view dateText);

}  // namespace camclient::model
