// Two device-ID text helpers of the P2P library. Nothing in the library
// calls them; they are kept for callers that show or check a device ID.
#pragma once

#include <cstddef>

// Reads up to 64 characters of `in` and writes them to `out` as groups of
// capital letters and of digits joined by "-" ("abc123def" -> "ABC-123-DEF",
// "12ab" -> "-12-AB"). Lower-case letters are raised, a "-" in the input is
// skipped, any other character ends the text. No terminator is written, and
// never more than `outSize` characters. Returns the count written.
int PPPP_FormatDID(const char* in, char* out, size_t outSize);

// 0 when the text starts with a capital letter, holds only capitals, digits
// and "-" and exactly two "-" among its first 64 characters; else -1.
int PPPP_CheckDIDFormat(const char* text);
