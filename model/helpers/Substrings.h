#pragma once
// Substrings around markers. Markers are found by a literal, case-sensitive
// search for their first occurrence; an empty marker never occurs. Results
// never reach past the text: where the text is too short the answer is none.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace camclient::model {

// The `length` UTF-16 units that follow the first `marker`; none when the
// marker does not occur, when fewer units follow it, when the count would
// end inside a character, or when the text is not valid UTF-8.
std::optional<std::string> substringAfterMarkerWithLength(std::string_view marker,
                                                          std::size_t length,
                                                          std::string_view text);

// The text between the first `start` and the first `end` after it.
std::optional<std::string> substringBetween(std::string_view text, std::string_view start,
                                            std::string_view end);

// The text before the first `marker`; none when the marker does not occur.
std::optional<std::string> substringBeforeMarker(std::string_view text, std::string_view marker);

// The text from the end of the first `marker` to the end.
std::optional<std::string> substringAfterMarker(std::string_view text, std::string_view marker);

}  // namespace camclient::model
