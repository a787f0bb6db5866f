/*
 * Formats a policy's stored start and end times for display through one shared helper.
 */
#include "model/camera/DeviceSettingModels.h"

#include "model/helpers/TextTrimming.h"
#include "model/helpers/Utf8.h"

namespace camclient::model {

namespace {

OptionalText formatClockTime(const OptionalText& stored) {
  // The length is tested with colons still in place: "08:30" passes, but "0830" is refused.
  if (!stored || utf8::codePoints(*stored).size() <= 4) return std::nullopt;
  const std::string digits = removingOccurrences(*stored, ":");
  const auto characters = utf8::codePoints(digits);
  // A time made mostly of colons has too few characters left to read.
  if (characters.size() < 4) return std::nullopt;
  // Offsets come from whole characters, so a cut never splits a multi-byte one; "08:30:00" becomes
  // "083000", then "08:30".
  const std::size_t hoursEnd = characters[2].offset;
  const std::size_t minutesEnd = characters[3].offset + characters[3].length;
  return digits.substr(0, hoursEnd) + ":" + digits.substr(hoursEnd, minutesEnd - hoursEnd);
}

}  // namespace

OptionalText Policy::formatStartTime() const { return formatClockTime(startTime); }

OptionalText Policy::formatEndTime() const { return formatClockTime(endTime); }

}  // namespace camclient::model
