// Runs the text and date helpers on arbitrary input: the bytes are split at
// the first two newlines into a pattern or marker, a text, and the rest. No
// helper may read outside its input, whatever its length or encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "model/camera/Capability.h"
#include "model/camera/DeviceSettingModels.h"
#include "model/camera/FirmwareVersion.h"
#include "model/helpers/DateFormat.h"
#include "model/helpers/Substrings.h"
#include "model/helpers/TextParsing.h"
#include "model/helpers/TextTrimming.h"
#include "model/helpers/Timestamps.h"
#include "model/helpers/UrlText.h"

namespace {

using namespace camclient::model;

// Cuts at the first newline and moves rest past it: "a\nb" yields "a" and leaves "b". Without a
// newline the whole remainder is the piece and rest becomes empty, so later pieces are empty too.
// That case is split off because npos + 1 wraps to 0 and would hand out the same text again.
std::string_view nextPiece(std::string_view& rest) {
  const auto at = rest.find('\n');
  const auto piece = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
  return piece;
}

}  // namespace

// Runs once before the first input. POSIX offsets count westward, so -8 means eight hours ahead of
// UTC; pinning the zone keeps local-time results the same on each machine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "<+08>-8", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto first = nextPiece(rest);
  const auto second = nextPiece(rest);
  const auto third = rest;

  (void)substringAfterMarkerWithLength(first, third.size() % 64, second);
  (void)substringBetween(second, first, third);
  (void)substringBeforeMarker(second, first);
  (void)substringAfterMarker(second, first);
  (void)trimmingCharactersInString(second, first);
  (void)trimmingWhitespacesAndNewlines(second);
  (void)isBlank(second);
  (void)removingOccurrences(second, first);
  (void)parseIntValue(second);
  (void)parseDoubleValue(second);

  (void)formatMillisecondsTimestamp(first, second);
  (void)formatSecondsTimestamp(first, second);
  (void)secondsTimestampFromDateText(first, second);
  if (const auto date = parseDate(second, first)) (void)formatDate(*date, first);

  const auto encoded = percentEncodeQueryValue(second);
  // Decoding must give back the exact text that was encoded; an empty encoding is exempt from the
  // check.
  if (!encoded.empty() && percentDecode(encoded) != second) std::abort();
  (void)percentDecode(second);
  (void)makeBase64UrlSafe(second);

  (void)compareVersions(first, second);
  // Swapping the arguments must negate the result, so equal versions have to give 0 both ways.
  if (compareVersions(first, second) != -compareVersions(second, first)) std::abort();

  // These helpers take no argument and work on a field, so the text is stored there first.
  WCapability capability;
  capability.qualities = std::string(second);
  (void)capability.qualitiesArr();
  Policy policy;
  policy.startTime = std::string(second);
  (void)policy.formatStartTime();
  return 0;
}
