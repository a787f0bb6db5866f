/*
 * Formats a library's version banner into the caller's buffer, then hashes that banner together
 * with the linked FFmpeg versions and appends the hash as Base64. The version number is returned
 * even when no text is written.
 */
#include "sdk/03_UtilityLib/Common/VersionText.h"

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/base64.h>
#include <libavutil/mem.h>
#include <libavutil/sha.h>
#include <libswresample/swresample.h>
}

namespace tz {
namespace {

// The length must exceed this, so 221 is the smallest buffer that gets any text.
constexpr int kMinimumTextLength = 220;

// Base64 of the SHA-256 of the banner and of the FFmpeg library versions
// this build links: 44 characters that change whenever either changes.
void appendFingerprint(const char* banner, char* out, size_t room) {
  struct ShaFree {
    void operator()(AVSHA* s) const { av_free(s); }
  };
  std::unique_ptr<AVSHA, ShaFree> sha(av_sha_alloc());
  char linked[64];
  std::snprintf(linked, sizeof linked, ";avcodec %u;swresample %u", avcodec_version(),
                swresample_version());
  // Stays zero when the hash cannot be set up, so the text still gets its 44 characters.
  std::uint8_t digest[32] = {};
  if (sha && av_sha_init(sha.get(), 256) == 0) {
    av_sha_update(sha.get(), reinterpret_cast<const std::uint8_t*>(banner), std::strlen(banner));
    av_sha_update(sha.get(), reinterpret_cast<const std::uint8_t*>(linked), std::strlen(linked));
    av_sha_final(sha.get(), digest);
  }
  char encoded[AV_BASE64_SIZE(32)];
  if (av_base64_encode(encoded, sizeof encoded, digest, sizeof digest) != nullptr) {
    // strncat writes its terminator beyond the count, hence the extra 1 taken off the room.
    std::strncat(out, encoded, room - std::strlen(out) - 1);
  }
}

}  // namespace

std::uint32_t writeVersionText(const LibraryVersion& v, char* text, int length) {
  if (text != nullptr && length > kMinimumTextLength) {
    std::snprintf(text, static_cast<size_t>(length),
                  "%s codec lib.ver:%d.%d.%d.%d;bulid:%s;fingerprint:", v.name, v.major, v.minor,
                  v.patch, v.build, v.buildDate);
    // At most the first 127 characters of the banner enter the hash.
    char banner[128];
    std::snprintf(banner, sizeof banner, "%s", text);
    appendFingerprint(banner, text, static_cast<size_t>(length));
  }
  return versionNumber(v);
}

}  // namespace tz
