#pragma once
// Diagnostic lines of the media library. Like every diagnostic sink of the
// SDK it discards what it is given; the format is still checked by the
// compiler so that a wrong argument shows up at build time.

namespace tz::media {

[[gnu::format(printf, 1, 2)]] inline void mediaLog(const char* /*format*/, ...) {}

}  // namespace tz::media
