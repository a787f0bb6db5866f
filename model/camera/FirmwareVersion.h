#pragma once
// Ordering of firmware version texts such as "1.9.0" and "1.10.0".

#include <string_view>

namespace camclient::model {

// Negative, zero or positive as `a` is older than, the same as or newer than
// `b`. The texts are compared part by part at each "."; a missing part counts
// as "0". Within a part, runs of digits compare as numbers of any length
// (leading zeros ignored) and other characters as text, so 1.10.0 is newer
// than 1.9.0 and 1.02 equals 1.2.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace camclient::model
