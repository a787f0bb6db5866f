#pragma once
// Numbers and flags spelled by whole texts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace camclient::model {

// A decimal 64-bit integer: an optional "+" or "-", then one or more digits,
// nothing else (no spaces); none on overflow.
std::optional<std::int64_t> parseIntValue(std::string_view text);

// The double that the whole text spells ('.' as decimal point, whatever the
// locale), an optional leading sign included; none otherwise or on overflow.
std::optional<double> parseDoubleValue(std::string_view text);

// The same in single precision.
std::optional<float> parseFloatValue(std::string_view text);

// False for a blank text and for exactly "0", true for everything else.
bool boolValueOfText(std::string_view text);

}  // namespace camclient::model
