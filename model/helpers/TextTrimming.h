#pragma once
// Trimming and comparing texts. "White space" is the Unicode space
// separators (U+0020, U+00A0, U+2000..U+200A, ...) and the tab; "new lines"
// are U+000A..U+000D, U+0085, U+2028 and U+2029.

#include <optional>
#include <string>
#include <string_view>

namespace camclient::model {

// True when nothing is left after removing white space (not line breaks)
// from both ends.
bool isBlank(std::string_view text);

// Without leading and trailing white space; line breaks stay.
std::string trimmingWhitespaces(std::string_view text);

// Without leading and trailing white space and line breaks.
std::string trimmingWhitespacesAndNewlines(std::string_view text);

// Without leading and trailing characters that occur in `characters`.
std::string trimmingCharactersInString(std::string_view text, std::string_view characters);

// `text` with every occurrence of `target` removed (an empty target removes nothing).
std::string removingOccurrences(std::string_view text, std::string_view target);

// Both none, or both present and equal when ASCII letter case is ignored.
// A present first text with a missing second one is not equal.
bool equalsIgnoringCase(const std::optional<std::string>& first,
                        const std::optional<std::string>& second);

}  // namespace camclient::model
